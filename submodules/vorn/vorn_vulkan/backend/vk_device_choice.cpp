// Choosing the physical device: which GPUs are suitable, which one to take,
// the limits the renderer sizes itself by, and the compatibility report that
// checks the features the renderer cannot do without and lists the optional
// features the GPU offers.
//
// The rules themselves live in small functions over plain values, so that
// they can be checked without several GPUs; the functions that talk to Vulkan
// gather those values and write the log.
#include "vk_types.h"

#include "../debug/log.h"

#include <cstddef>
#include <cstring>

// ---------------------------------------------------------------------------
// Rules over plain values

i32 vorn__choose_physical_device(const vorn_device_candidate *candidates, u32 count) {
    // Stays -1 until a device passes the suitability test, then keeps the first such index as the
    // fallback while the search for a discrete GPU goes on. An integrated GPU followed by two
    // discrete ones, all suitable, gives 1; if neither discrete GPU is suitable, the result is 0.
    i32 first_suitable = -1;
    for (u32 i = 0; i < count; ++i) {
        const vorn_device_candidate *candidate = &candidates[i];
        // Suitability is tested before the type, so a discrete GPU that lacks an extension or
        // anisotropy does not win over a suitable integrated one.
        if (!candidate->has_extensions || !candidate->has_anisotropy) continue;
        if (candidate->device_type == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU) return (i32)i;
        if (first_suitable < 0) first_suitable = (i32)i;
    }
    return first_suitable;
}

// Only counts that both colour and depth attachments support are usable
// together, so the choice is made from the counts common to both masks.
u32 vorn__multisample_count(u32 colour_counts, u32 depth_counts) {
    u32 common = colour_counts & depth_counts;
    // Each sample count flag has the value of its count, so the bit found is also the number
    // returned. Colour counts 0x0F and depth counts 0x07 share 0x07: the loop passes 64, 32, 16
    // and 8 and returns 4.
    for (u32 count = VK_SAMPLE_COUNT_64_BIT; count >= VK_SAMPLE_COUNT_2_BIT; count >>= 1) {
        if (common & count) return count;
    }
    // One sample, that is no multisampling, is the answer when no higher count is shared.
    return 1;
}

// Folds separate VkBool32 answers from two structures into one mask, which the compatibility
// report stores in device->supported_features and the log tests label by label. A set bit says
// that the GPU offers the feature, not that a logical device has it enabled.
u32 vorn__supported_features(const VkPhysicalDeviceFeatures *features, const VkPhysicalDeviceVulkan12Features *v12) {
    u32 bits = 0;
    if (features->multiDrawIndirect) bits |= VORN_FEATURE_MULTI_DRAW_INDIRECT;
    if (v12->bufferDeviceAddress) bits |= VORN_FEATURE_BUFFER_DEVICE_ADDRESS;
    if (v12->shaderStorageBufferArrayNonUniformIndexing) bits |= VORN_FEATURE_NONUNIFORM_STORAGE_BUFFER;
    if (v12->shaderUniformBufferArrayNonUniformIndexing) bits |= VORN_FEATURE_NONUNIFORM_UNIFORM_BUFFER;
    if (v12->shaderStorageImageArrayNonUniformIndexing) bits |= VORN_FEATURE_NONUNIFORM_STORAGE_IMAGE;
    if (features->samplerAnisotropy) bits |= VORN_FEATURE_ANISOTROPY;
    if (features->fillModeNonSolid) bits |= VORN_FEATURE_WIREFRAME;
    if (features->imageCubeArray) bits |= VORN_FEATURE_CUBE_ARRAY;
    if (features->tessellationShader) bits |= VORN_FEATURE_TESSELLATION;
    if (features->geometryShader) bits |= VORN_FEATURE_GEOMETRY_SHADER;
    if (features->shaderInt64) bits |= VORN_FEATURE_SHADER_INT64;
    if (features->fragmentStoresAndAtomics) bits |= VORN_FEATURE_FRAGMENT_STORES;
    return bits;
}

// Pairs the name to log with the place of the flag, so that the check is one loop over a table.
struct required_feature {
    const char *name;
    size_t offset;  // of its VkBool32 in VkPhysicalDeviceVulkan12Features
};

// Making the name and the offset from one argument keeps the logged name and the tested field the
// same, and a misspelt field does not compile.
#define REQUIRED(field) {#field, offsetof(VkPhysicalDeviceVulkan12Features, field)}
// The binding flags of bindless layouts rest on the partially-bound and update-after-bind entries,
// so dropping one would admit GPUs on which those flags are invalid. Uniform buffers are left out
// because vorn__vk_bindless_binding_flags asks about them separately. synchronization2 lives in
// another structure and is passed to the check as an argument.
static const required_feature required_features[] = {
    REQUIRED(shaderSampledImageArrayNonUniformIndexing),
    REQUIRED(descriptorBindingPartiallyBound),
    REQUIRED(runtimeDescriptorArray),
    REQUIRED(descriptorBindingSampledImageUpdateAfterBind),
    REQUIRED(descriptorBindingStorageImageUpdateAfterBind),
    REQUIRED(descriptorBindingStorageBufferUpdateAfterBind),
    REQUIRED(timelineSemaphore),
};
#undef REQUIRED

// Goes through every requirement instead of stopping at the first miss, so that the log names all
// the missing ones; the fatal line and the console warning then come once.
i32 vorn__check_minimum_requirements(const char *log_path, const VkPhysicalDeviceVulkan12Features *v12, u32 synchronization2) {
    i32 meets = 1;
    for (const required_feature &feature : required_features) {
        VkBool32 present;
        // Copies the flag out by its byte offset, which works for whichever field the table names
        // without a branch per feature.
        memcpy(&present, (const u8 *)v12 + feature.offset, sizeof present);
        if (present) continue;
        vorn__log(log_path, "  MISSING (required): %s\n", feature.name);
        meets = 0;
    }
    if (!synchronization2) {
        vorn__log(log_path, "  MISSING (required): %s\n", "synchronization2");
        meets = 0;
    }
    if (!meets) {
        vorn__log(log_path, "Fatal: GPU does not meet the Vorn minimum spec (see MISSING lines above).\n");
        vorn__console_warning("GPU does not meet the Vorn minimum spec. See the log for the missing feature(s).\n");
    }
    return meets;
}

struct optional_feature_label {
    u32 bit;
    // Used as the format string itself, so it must hold exactly one %s, which takes yes or no.
    const char *line;
};

// Image cube arrays have no line of their own.
static const optional_feature_label optional_feature_labels[] = {
    {VORN_FEATURE_MULTI_DRAW_INDIRECT, "  multi_draw_indirect: %s\n"},
    {VORN_FEATURE_BUFFER_DEVICE_ADDRESS, "  buffer_device_address: %s\n"},
    {VORN_FEATURE_NONUNIFORM_STORAGE_BUFFER, "  nonuniform_storage_buffer_indexing: %s\n"},
    {VORN_FEATURE_NONUNIFORM_UNIFORM_BUFFER, "  nonuniform_uniform_buffer_indexing: %s\n"},
    {VORN_FEATURE_NONUNIFORM_STORAGE_IMAGE, "  nonuniform_storage_image_indexing: %s\n"},
    {VORN_FEATURE_ANISOTROPY, "  anisotropic_filtering: %s\n"},
    {VORN_FEATURE_WIREFRAME, "  wireframe: %s\n"},
    {VORN_FEATURE_TESSELLATION, "  tessellation (opt-in): %s\n"},
    {VORN_FEATURE_GEOMETRY_SHADER, "  geometry_shader (opt-in): %s\n"},
    {VORN_FEATURE_SHADER_INT64, "  shader_int64 (opt-in): %s\n"},
    {VORN_FEATURE_FRAGMENT_STORES, "  fragment_stores_and_atomics (opt-in): %s\n"},
};

// Expects the mask from vorn__supported_features; a bit without a label is not logged. Dynamic
// rendering has no bit in that mask and comes as its own argument.
void vorn__log_optional_features(const char *log_path, u32 dynamic_rendering, u32 supported) {
    vorn__log(log_path, "Dynamic rendering supported: %s\n", dynamic_rendering ? "yes" : "no (legacy render passes)");
    vorn__log(log_path, "Optional capabilities (supported by hardware):\n");
    for (const optional_feature_label &label : optional_feature_labels) {
        vorn__log(log_path, label.line, (supported & label.bit) ? "yes" : "no");
    }
}

// ---------------------------------------------------------------------------
// Device extensions

// The device's extension names into an array from the device allocator
// (null with *count 0 when there are none or memory cannot be had).
static VkExtensionProperties *list_device_extensions(vorn_device *device, VkPhysicalDevice physical_device,
                                                     u32 *count) {
    *count = 0;
    // With a null array the call only reports the count. A device without extensions ends here
    // too, so callers get either null with 0 or a list to free.
    if (vkEnumerateDeviceExtensionProperties(physical_device, nullptr, count, nullptr) != VK_SUCCESS || !*count) {
        *count = 0;
        return nullptr;
    }
    u64 size = *count * sizeof(VkExtensionProperties);
    auto *list = (VkExtensionProperties *)vorn__allocate_or_grow(device->allocator, size);
    // Only negative results are errors. VK_INCOMPLETE is positive and means that the list grew
    // between the two calls; the entries that fitted are kept, and count then says how many were
    // written.
    if (!list || vkEnumerateDeviceExtensionProperties(physical_device, nullptr, count, list) < 0) {
        vorn__allocator_free(device->allocator, list);
        *count = 0;
        return nullptr;
    }
    return list;
}

// Answers whether the swapchain and synchronisation-2 extensions are both offered and, on the
// side, records two optional extensions in the back end. Without a list the loop does not run and
// the answer is 0.
i32 vorn__vk_check_device_extensions(vorn_device *device, VkPhysicalDevice physical_device) {
    u32 count = 0;
    VkExtensionProperties *list = list_device_extensions(device, physical_device, &count);
    // required goes up by one for each of the two needed names, so 2 means that both were seen;
    // the optional names do not affect the answer.
    u32 required = 0, dynamic_rendering = 0, memory_budget = 0;
    for (u32 i = 0; i < count; ++i) {
        const char *name = list[i].extensionName;
        if (!strcmp(name, VK_KHR_SWAPCHAIN_EXTENSION_NAME)) ++required;
        if (!strcmp(name, VK_KHR_SYNCHRONIZATION_2_EXTENSION_NAME)) ++required;
        if (!strcmp(name, VK_KHR_DYNAMIC_RENDERING_EXTENSION_NAME)) dynamic_rendering = 1;
        if (!strcmp(name, VK_EXT_MEMORY_BUDGET_EXTENSION_NAME)) memory_budget = 1;
    }
    vorn_vk_device *vk = device->backend;
    // While no device is chosen, each candidate tested overwrites these flags, so after the
    // selection they describe the last one tested. Once a device is chosen only that device may
    // change them, which is why the compatibility report runs this check again.
    if (!vk->physical_device || vk->physical_device == physical_device) {
        vk->dynamic_rendering = dynamic_rendering;
        vk->memory_budget = memory_budget;
    }
    vorn__allocator_free(device->allocator, list);
    return required >= 2;
}

void vorn__vk_log_device_name(vorn_device *device, VkPhysicalDevice physical_device) {
    VkPhysicalDeviceProperties properties;
    vkGetPhysicalDeviceProperties(physical_device, &properties);
    vorn__log(device->log_path, "\t%s\n", properties.deviceName);
}

// ---------------------------------------------------------------------------
// Choosing the physical device

// The physical devices into an array from the device allocator, or null.
static VkPhysicalDevice *list_physical_devices(vorn_device *device, u32 *count) {
    // The instance must exist before this is called.
    VkInstance instance = device->backend->instance;
    *count = 0;
    if (vkEnumeratePhysicalDevices(instance, count, nullptr) < 0 || !*count) {
        *count = 0;
        return nullptr;
    }
    auto *list = (VkPhysicalDevice *)vorn__allocate_or_grow(device->allocator, *count * sizeof(VkPhysicalDevice));
    // The second call writes the count again, so it is tested again: devices can disappear between
    // the two calls, and an empty list counts as none.
    if (!list || vkEnumeratePhysicalDevices(instance, count, list) < 0 || !*count) {
        vorn__allocator_free(device->allocator, list);
        *count = 0;
        return nullptr;
    }
    return list;
}

// Tests every device and returns the index of the one to take, or -1.
static i32 choose_from(vorn_device *device, const VkPhysicalDevice *list, u32 count) {
    auto *candidates =
        (vorn_device_candidate *)vorn__allocate_or_grow(device->allocator, count * sizeof(vorn_device_candidate));
    // To the caller, running out of memory looks the same as finding no suitable device.
    if (!candidates) return -1;
    // Candidates are filled in the order of the list, so the index chosen among them can be used
    // on the list directly.
    for (u32 i = 0; i < count; ++i) {
        VkPhysicalDeviceProperties properties;
        VkPhysicalDeviceFeatures features;
        vkGetPhysicalDeviceProperties(list[i], &properties);
        vkGetPhysicalDeviceFeatures(list[i], &features);
        candidates[i].device_type = (u32)properties.deviceType;
        // Besides answering, this call writes the optional extension flags of the back end.
        candidates[i].has_extensions = (u32)vorn__vk_check_device_extensions(device, list[i]);
        candidates[i].has_anisotropy = features.samplerAnisotropy ? 1u : 0u;
    }
    i32 chosen = vorn__choose_physical_device(candidates, count);
    vorn__allocator_free(device->allocator, candidates);
    return chosen;
}

static void log_choice(vorn_device *device, VkPhysicalDevice physical_device, u32 count) {
    VkPhysicalDeviceProperties properties;
    vkGetPhysicalDeviceProperties(physical_device, &properties);
    u32 discrete = properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU;
    // A single device was already named in the listing made by vorn__vk_pick_physical_device; with
    // several, the name is repeated to show which one was taken.
    if (count == 1) {
        vorn__log(device->log_path, discrete ? "The one device found is suitable and is a discrete GPU\n"
                                             : "The one device found is suitable\n");
        return;
    }
    vorn__log(device->log_path,
              discrete ? "Found suitable device that is a discrete GPU: \n" : "Found suitable device:\n");
    vorn__vk_log_device_name(device, physical_device);
}

// Keeps the chosen device's properties, features and memory properties and
// the limits the renderer sizes its buffers and allocations by.
static void store_device_limits(vorn_device *device) {
    // Requires vk->physical_device to be set, since each query below asks that device.
    vorn_vk_device *vk = device->backend;
    vkGetPhysicalDeviceProperties(vk->physical_device, &vk->properties);
    vkGetPhysicalDeviceFeatures(vk->physical_device, &vk->features);
    const VkPhysicalDeviceLimits *limits = &vk->properties.limits;
    vk->sample_count =
        vorn__multisample_count(limits->framebufferColorSampleCounts, limits->framebufferDepthSampleCounts);
    // This keeps the device's own minimum for uniform buffers, while buffer_alignment below covers
    // several uses at once.
    device->uniform_buffer_alignment = limits->minUniformBufferOffsetAlignment;
    // 256 is the floor, and a larger limit raises it. The limits are powers of two, so the largest
    // is a multiple of the others and one alignment meets them all: 64, 16, 16 and 64 leave 256,
    // while a uniform buffer limit of 512 gives 512.
    u64 alignment = 256;
    if (limits->minUniformBufferOffsetAlignment > alignment) alignment = limits->minUniformBufferOffsetAlignment;
    if (limits->minStorageBufferOffsetAlignment > alignment) alignment = limits->minStorageBufferOffsetAlignment;
    if (limits->minTexelBufferOffsetAlignment > alignment) alignment = limits->minTexelBufferOffsetAlignment;
    if (limits->nonCoherentAtomSize > alignment) alignment = limits->nonCoherentAtomSize;
    device->buffer_alignment = alignment;
    // write_buffer_descriptor cuts descriptor ranges to this limit and the next.
    device->max_uniform_buffer_range = limits->maxUniformBufferRange;
    device->max_storage_buffer_range = limits->maxStorageBufferRange;
    device->allocation_limit = limits->maxMemoryAllocationCount;
    vkGetPhysicalDeviceMemoryProperties(vk->physical_device, &vk->memory_properties);
}

// Prints only what store_device_limits has saved, so it must run after it.
static void log_memory_properties(vorn_device *device) {
    vorn_vk_device *vk = device->backend;
    const VkPhysicalDeviceMemoryProperties *memory = &vk->memory_properties;
    vorn__log(device->log_path, "Max Memory Allocation Count: %i\n", (int)device->allocation_limit);
    vorn__log(device->log_path, "Memory available in GPU:\n");
    for (u32 i = 0; i < memory->memoryHeapCount; ++i) {
        vorn__log(device->log_path, "    Heap flags: %i, Size: %llu\n", (int)memory->memoryHeaps[i].flags,
                  (unsigned long long)memory->memoryHeaps[i].size);
    }
    vorn__log(device->log_path, "Memory types mapping in GPU:\n");
    for (u32 i = 0; i < memory->memoryTypeCount; ++i) {
        vorn__log(device->log_path, "    %i) Heap Index: %i, Property Flags: %i\n", (int)i,
                  (int)memory->memoryTypes[i].heapIndex, (int)memory->memoryTypes[i].propertyFlags);
    }
}

i32 vorn__vk_pick_physical_device(vorn_device *device) {
    vorn_vk_device *vk = device->backend;
    u32 count = 0;
    VkPhysicalDevice *list = list_physical_devices(device, &count);
    // Covers an enumeration failure, an empty list and a lack of memory alike; the message is the
    // same for all three.
    if (!list) {
        vorn__log(device->log_path, "Fatal: no GPUs with Vulkan support were found.\n");
        vorn__console_warning("No GPUs with Vulkan support were found.\n");
        return 0;
    }
    vorn__log(device->log_path, "Found %i devices\n", (int)count);
    for (u32 i = 0; i < count; ++i) vorn__vk_log_device_name(device, list[i]);
    // Has to be null while candidates are tested: with an earlier choice still in place,
    // vorn__vk_check_device_extensions would record the optional extensions for that device only.
    vk->physical_device = VK_NULL_HANDLE;

    i32 chosen = choose_from(device, list, count);
    // Nothing has been stored as the choice at this point, so physical_device stays null on this
    // path.
    if (chosen < 0) {
        vorn__log(device->log_path,
                  "Fatal: none of the %i Vulkan device(s) found are suitable (missing required extensions or sampler "
                  "anisotropy).\n",
                  (int)count);
        vorn__console_warning("No suitable GPU found. Check the log for details.\n");
        vorn__allocator_free(device->allocator, list);
        return 0;
    }
    log_choice(device, list[chosen], count);
    // Must come before store_device_limits, which queries the device through this field.
    vk->physical_device = list[chosen];
    store_device_limits(device);
    log_memory_properties(device);
    // Only the array is freed. The physical device handles belong to the instance, so the chosen
    // one remains valid.
    vorn__allocator_free(device->allocator, list);
    return 1;
}

// ---------------------------------------------------------------------------
// Compatibility report

// Reads the chosen device's features into the back end; the answers of the
// synchronisation-2 and dynamic-rendering features come back through the
// out parameters.
static void read_device_features(vorn_vk_device *vk, u32 *synchronization2, u32 *dynamic_rendering) {
    // The structures are linked as features, sync2, rendering, v11, v12, so that one query fills
    // them all. Each needs its sType set, since the driver recognises a link in the chain by it.
    VkPhysicalDeviceVulkan12Features v12{};
    v12.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES;
    VkPhysicalDeviceVulkan11Features v11{};
    v11.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_1_FEATURES;
    v11.pNext = &v12;
    VkPhysicalDeviceDynamicRenderingFeaturesKHR rendering{};
    rendering.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DYNAMIC_RENDERING_FEATURES_KHR;
    rendering.pNext = &v11;
    VkPhysicalDeviceSynchronization2FeaturesKHR sync2{};
    sync2.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SYNCHRONIZATION_2_FEATURES_KHR;
    sync2.pNext = &rendering;
    VkPhysicalDeviceFeatures2 features{};
    features.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
    features.pNext = &sync2;
    vkGetPhysicalDeviceFeatures2(vk->physical_device, &features);

    vk->reported_features = features.features;
    vk->features11 = v11;
    // v11.pNext points at the local v12, which is gone after the return, so the kept copy must not
    // carry that pointer.
    vk->features11.pNext = nullptr;
    vk->features12 = v12;
    vk->features12.pNext = nullptr;
    *synchronization2 = sync2.synchronization2 ? 1u : 0u;
    *dynamic_rendering = rendering.dynamicRendering ? 1u : 0u;
}

static void log_report_header(vorn_device *device) {
    VkPhysicalDeviceDriverProperties driver{};
    driver.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DRIVER_PROPERTIES;
    VkPhysicalDeviceProperties2 properties{};
    properties.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
    // Chains the driver structure so that the same query also yields the driver's name and
    // information text.
    properties.pNext = &driver;
    vkGetPhysicalDeviceProperties2(device->backend->physical_device, &properties);

    const VkPhysicalDeviceProperties *p = &properties.properties;
    // The version packs the major number in bits 22 to 28, the minor in bits 12 to 21 and the
    // patch in the low 12 bits: 0x403113 prints as 1.3.275. The driver version is printed as a
    // plain number because vendors pack it in their own ways.
    u32 api = p->apiVersion;
    vorn__log(device->log_path, "=== Device Compatibility Report ===\n");
    vorn__log(device->log_path, "Device: %s (type %i)\n", p->deviceName, (int)p->deviceType);
    vorn__log(device->log_path, "Vulkan API: %d.%d.%d, Driver version: %u, Vendor: 0x%04X, Device ID: 0x%04X\n",
              (int)((api >> 22) & 0x7F), (int)((api >> 12) & 0x3FF), (int)(api & 0xFFF), p->driverVersion,
              p->vendorID, p->deviceID);
    vorn__log(device->log_path, "Driver: %s (%s)\n", driver.driverName, driver.driverInfo);
}

i32 vorn__vk_device_compatibility_report(vorn_device *device) {
    vorn_vk_device *vk = device->backend;
    u32 synchronization2 = 0, dynamic_rendering_feature = 0;
    // Must run first: the checks below read features12 and reported_features, and set layout
    // creation later takes its uniform buffer rule from features12.
    read_device_features(vk, &synchronization2, &dynamic_rendering_feature);
    log_report_header(device);

    device->meets_minimum = (u32)vorn__check_minimum_requirements(device->log_path, &vk->features12, synchronization2);
    // A GPU below the minimum stops here, before supported_features is set and the optional
    // features are logged.
    if (!device->meets_minimum) return 0;

    device->supported_features = vorn__supported_features(&vk->reported_features, &vk->features12);
    // Called for its side effect, now that a device is chosen: the extension flags may still
    // describe the last candidate tested. The answer is not needed, because only devices that
    // passed this check can be picked.
    vorn__vk_check_device_extensions(device, vk->physical_device);
    // Dynamic rendering needs both the extension and the feature. The line relies on the refresh
    // just above, and when either is missing the log reports legacy render passes.
    vk->dynamic_rendering = vk->dynamic_rendering && dynamic_rendering_feature;
    vorn__log_optional_features(device->log_path, vk->dynamic_rendering, device->supported_features);
    return 1;
}
