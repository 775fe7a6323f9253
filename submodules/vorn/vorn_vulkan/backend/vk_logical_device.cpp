// The logical device: its queue families and queues, the features and
// extensions it is made with (dynamic rendering or legacy render passes),
// its clean-up and its re-creation.
#include "vk_types.h"
#include "vk_pipelines.h"
#include "vk_shaders.h"

#include "../debug/log.h"

#include <cstdio>
#include <cstring>

// Builds the VkDevice of an already chosen physical device and takes it down again. Creation reads
// the queue families, turns them into queue requests in the scratch arena, settles features and
// extensions, creates the device, loads its extension functions and then fetches the queues. Each
// step relies on results the earlier ones left in the device records, so the order matters.
// Clean-up goes the other way, with queues and caches before the VkDevice and the instance last.
// Re-creation joins the two and is refused while objects made on the device are alive.
static constexpr u32 STAMP_LOGICAL_DEVICE = vorn__stamp_word(3, VORN_ALLOCATION_CATEGORY_DEVICE);
static constexpr u32 STAMP_PIPELINE_CACHE = vorn__stamp_word(14, VORN_ALLOCATION_CATEGORY_RENDERER);

// ---------------------------------------------------------------------------
// Pure rules

u32 vorn__enabled_features(u32 requested, u32 supported) {
    // The low eight bits are enabled whenever the GPU supports them, and bits in the opt-in mask
    // need a request as well. With supported 0x3 and requested 0 the result is 0x3, because 0xFF
    // lets both bits through. A requested bit that is not supported never gets in.
    return supported & (0xFFu | (requested & VORN_FEATURE_OPT_IN_MASK));
}

// Gives the opt-in bits that were asked for but are not supported. Requests outside the opt-in
// mask are dropped silently here, so they cause no warning in choose_features.
u32 vorn__unsupported_opt_in_features(u32 requested, u32 supported) {
    return requested & ~supported & VORN_FEATURE_OPT_IN_MASK;
}

// Expects exactly one bit. A combined value such as 0x3 matches no case and gives the default
// text, which is why vorn__queue_flag_text passes the bits one at a time.
static const char *queue_flag_name(u32 bit) {
    switch (bit) {
    case 0x1: return "GRAPHICS";
    case 0x2: return "COMPUTE";
    case 0x4: return "TRANSFER";
    case 0x8: return "SPARSE BINDING";
    case 0x10: return "PROTECTED";
    case 0x20: return "VIDEO_DECODE";
    case 0x40: return "VIDEO_ENCODE";
    case 0x100: return "OPTICAL_FLOW";
    default: return "Unknown Queue Flag";
    }
}

// Writes the names in ascending bit order, so 0x6 becomes "COMPUTE, TRANSFER". The text is
// zero-terminated whenever there is a buffer with room for at least one character, and it is cut
// short when it does not fit.
void vorn__queue_flag_text(u32 flags, char *text, u32 capacity) {
    if (!text || !capacity) return;
    text[0] = 0;
    if (!flags) {
        snprintf(text, capacity, "NONE");
        return;
    }
    u32 used = 0;
    // Shifting the top bit out makes `bit` zero, which ends the loop after all 32 bits.
    for (u32 bit = 1; bit && used < capacity; bit <<= 1) {
        if (!(flags & bit)) continue;
        int written = snprintf(text + used, capacity - used, "%s%s", used ? ", " : "", queue_flag_name(bit));
        if (written < 0) break;
        // snprintf returns the length it wanted to write, not what fitted, so `used` can pass
        // `capacity` and the loop condition then stops. With capacity 10 and flags 0x6, "COMPUTE"
        // gives 7, the next name adds 10 to make 17, and the text ends as "COMPUTE, ".
        used += (u32)written;
    }
}

// ---------------------------------------------------------------------------
// Queue families

static i32 read_queue_families(vorn_device *device) {
    vorn_vk_device *vk = vorn__vk(device);
    u32 count = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(vk->physical_device, &count, nullptr);
    vorn__vector_release(device->allocator, &vk->queue_families);
    // No families counts as success with an empty list; build_logical_device then fails because no
    // graphics family was seen.
    if (!count) return 1;
    if (!vorn__vector_reserve_for(device->allocator, &vk->queue_families, count)) return 0;
    vkGetPhysicalDeviceQueueFamilyProperties(vk->physical_device, &count, vk->queue_families);
    // Vulkan writes the elements directly into the reserved storage, so the vector's own count has
    // to be set by hand, from the count the second call reports.
    vorn__vector_header(vk->queue_families)->count = count;
    return 1;
}

// The create infos and the priority arrays they point to live in the scratch arena, so they must
// be used before vorn__vk_create_logical_device resets it.
struct queue_requests {
    VkDeviceQueueCreateInfo *infos;  // from the scratch arena
    u32 count;
};

// Logs every family, makes the family and list records and asks for every
// queue of each family that has a record.
static i32 register_families(vorn_device *device, queue_requests *requests, bool *has_graphics) {
    vorn_vk_device *vk = vorn__vk(device);
    u32 count = vorn__vector_count(vk->queue_families);
    if (!vorn__prepare_queue_lists(&device->queue_lists, device->allocator, count)) return 0;
    // The extra element keeps the requested size above zero when there are no families.
    requests->infos = (VkDeviceQueueCreateInfo *)vorn__linear_allocate(&device->scratch,
                                                                      sizeof(VkDeviceQueueCreateInfo) * (count + 1));
    if (!requests->infos) return 0;
    vorn__log(device->log_path, "Iterate available queues:\n");
    for (u32 i = 0; i < count; ++i) {
        const VkQueueFamilyProperties *properties = &vk->queue_families[i];
        char text[256];
        vorn__queue_flag_text(properties->queueFlags, text, sizeof text);
        vorn__log(device->log_path, "Index: %i) %s, Queue count: %i\n", (i32)i, text, (i32)properties->queueCount);
        if (properties->queueFlags & VK_QUEUE_GRAPHICS_BIT) *has_graphics = true;
        // 7 covers graphics, compute and transfer (0x1, 0x2 and 0x4). A family with none of them,
        // for example one with only sparse binding (0x8), is logged but gets no record and no
        // queues.
        if (!(properties->queueFlags & 7u)) continue;
        if (!vorn__register_queue_family(&device->queue_lists, device->allocator, i, properties->queueFlags,
                                         properties->queueCount))
            return 0;
        // Vulkan reads one priority for each requested queue through a pointer, so the array must
        // still exist when vkCreateDevice runs; a local array would be gone by then.
        f32 *priorities = (f32 *)vorn__linear_allocate(&device->scratch, sizeof(f32) * properties->queueCount);
        if (!priorities) return 0;
        for (u32 q = 0; q < properties->queueCount; ++q) priorities[q] = 1.0f;
        // `count` moves on only for families that are kept, so the requests are packed without
        // gaps and the position in `infos` can differ from the family index.
        VkDeviceQueueCreateInfo *info = &requests->infos[requests->count++];
        *info = {VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
        info->queueFamilyIndex = i;
        info->queueCount = properties->queueCount;
        info->pQueuePriorities = priorities;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Features and extensions

struct device_features {
    VkPhysicalDeviceFeatures core;
    VkPhysicalDeviceVulkan12Features v12;
    VkPhysicalDeviceDynamicRenderingFeatures dynamic_rendering;
    VkPhysicalDeviceSynchronization2Features sync2;
    VkPhysicalDeviceVulkan11Features v11;
};

// Vulkan's feature fields are VkBool32, so a masked value such as 0x40 has to become exactly
// VK_TRUE.
static VkBool32 bit(u32 set, u32 feature) { return (set & feature) ? VK_TRUE : VK_FALSE; }

// Starts from all zero, so a core feature not named here stays off. The optional ones follow the
// bits chosen by choose_features, while the dynamic indexing ones follow what the GPU reported and
// need no request.
static void fill_core_features(const vorn_vk_device *vk, u32 enabled, VkPhysicalDeviceFeatures *core) {
    *core = {};
    core->multiDrawIndirect = bit(enabled, VORN_FEATURE_MULTI_DRAW_INDIRECT);
    core->samplerAnisotropy = bit(enabled, VORN_FEATURE_ANISOTROPY);
    core->fillModeNonSolid = bit(enabled, VORN_FEATURE_WIREFRAME);
    core->imageCubeArray = bit(enabled, VORN_FEATURE_CUBE_ARRAY);
    core->tessellationShader = bit(enabled, VORN_FEATURE_TESSELLATION);
    core->geometryShader = bit(enabled, VORN_FEATURE_GEOMETRY_SHADER);
    core->shaderInt64 = bit(enabled, VORN_FEATURE_SHADER_INT64);
    core->fragmentStoresAndAtomics = bit(enabled, VORN_FEATURE_FRAGMENT_STORES);
    // Shaders index the global set's arrays with values from push blocks.
    const VkPhysicalDeviceFeatures *reported = &vk->reported_features;
    core->shaderUniformBufferArrayDynamicIndexing = reported->shaderUniformBufferArrayDynamicIndexing;
    core->shaderSampledImageArrayDynamicIndexing = reported->shaderSampledImageArrayDynamicIndexing;
    core->shaderStorageBufferArrayDynamicIndexing = reported->shaderStorageBufferArrayDynamicIndexing;
    core->shaderStorageImageArrayDynamicIndexing = reported->shaderStorageImageArrayDynamicIndexing;
    // Point size in these stages is of use only when tessellation or geometry shaders are enabled,
    // and it must still be reported, since asking for an unsupported feature makes vkCreateDevice
    // fail.
    bool point_size = (enabled & (VORN_FEATURE_TESSELLATION | VORN_FEATURE_GEOMETRY_SHADER)) != 0;
    core->shaderTessellationAndGeometryPointSize =
        point_size && vk->reported_features.shaderTessellationAndGeometryPointSize ? VK_TRUE : VK_FALSE;
}

// Sets three groups: features that are demanded outright, features copied from the GPU's report,
// and features tied to the enabled bits. The assignment below also clears pNext, so the chain has
// to be linked after this call.
static void fill_v12_features(const vorn_vk_device *vk, u32 enabled, VkPhysicalDeviceVulkan12Features *v12) {
    const VkPhysicalDeviceVulkan12Features *reported = &vk->features12;
    *v12 = {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES};
    // The fields set to VK_TRUE are requirements: on a GPU that lacks one of them, vkCreateDevice
    // returns VK_ERROR_FEATURE_NOT_PRESENT and no device is made.
    v12->shaderSampledImageArrayNonUniformIndexing = VK_TRUE;
    v12->descriptorBindingPartiallyBound = VK_TRUE;
    v12->runtimeDescriptorArray = VK_TRUE;
    v12->descriptorBindingSampledImageUpdateAfterBind = VK_TRUE;
    v12->descriptorBindingStorageImageUpdateAfterBind = VK_TRUE;
    v12->descriptorBindingStorageBufferUpdateAfterBind = VK_TRUE;
    v12->timelineSemaphore = VK_TRUE;
    // The copied fields are taken when present and otherwise left off, so their absence does not
    // stop device creation. Code that depends on one has to look at the reported value.
    v12->samplerMirrorClampToEdge = reported->samplerMirrorClampToEdge;
    v12->descriptorBindingUniformBufferUpdateAfterBind = reported->descriptorBindingUniformBufferUpdateAfterBind;
    v12->descriptorBindingUniformTexelBufferUpdateAfterBind =
        reported->descriptorBindingUniformTexelBufferUpdateAfterBind;
    v12->descriptorBindingStorageTexelBufferUpdateAfterBind =
        reported->descriptorBindingStorageTexelBufferUpdateAfterBind;
    v12->descriptorBindingVariableDescriptorCount = reported->descriptorBindingVariableDescriptorCount;
    v12->hostQueryReset = reported->hostQueryReset;
    // The same feature bit decides the usage and allocation flags of pool buffers in
    // vk_memory.cpp, so the device feature and those flags stay in step.
    v12->bufferDeviceAddress = bit(enabled, VORN_FEATURE_BUFFER_DEVICE_ADDRESS);
    v12->shaderStorageBufferArrayNonUniformIndexing = bit(enabled, VORN_FEATURE_NONUNIFORM_STORAGE_BUFFER);
    v12->shaderUniformBufferArrayNonUniformIndexing = bit(enabled, VORN_FEATURE_NONUNIFORM_UNIFORM_BUFFER);
    v12->shaderStorageImageArrayNonUniformIndexing = bit(enabled, VORN_FEATURE_NONUNIFORM_STORAGE_IMAGE);
}

// Chain: Vulkan 1.2, (dynamic rendering,) synchronisation 2, Vulkan 1.1.
static void fill_features(const vorn_vk_device *vk, u32 enabled, bool dynamic_rendering, device_features *f) {
    fill_core_features(vk, enabled, &f->core);
    fill_v12_features(vk, enabled, &f->v12);
    f->v11 = {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_1_FEATURES};
    // Multiview is the one Vulkan 1.1 feature passed on; the others stay zero from the
    // initialiser. This struct's null pNext ends the chain.
    f->v11.multiview = vk->features11.multiview;
    f->sync2 = {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SYNCHRONIZATION_2_FEATURES};
    f->sync2.synchronization2 = VK_TRUE;
    f->sync2.pNext = &f->v11;
    f->dynamic_rendering = {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DYNAMIC_RENDERING_FEATURES};
    f->dynamic_rendering.dynamicRendering = VK_TRUE;
    f->dynamic_rendering.pNext = &f->sync2;
    // The dynamic rendering struct is always filled but linked only when that path was chosen.
    // Without its extension enabled it must not be in the chain, so the chain goes straight on to
    // synchronisation 2.
    f->v12.pNext = dynamic_rendering ? (void *)&f->dynamic_rendering : (void *)&f->sync2;
}

// Chooses the enabled optional features and records them in the device.
static u32 choose_features(vorn_device *device) {
    u32 requested = device->settings.device_feature_bits;
    u32 missing = vorn__unsupported_opt_in_features(requested, device->supported_features);
    if (missing)
        vorn__log(device->log_path,
                  "Requested opt-in features not supported by this GPU (0x%X) - they will be disabled.\n", missing);
    device->feature_bits = vorn__enabled_features(requested, device->supported_features);
    return device->feature_bits;
}

// Fills `names` (room for four) and returns their count; settles the
// memory-budget and dynamic-rendering fields and device flag 0x200.
static u32 choose_extensions(vorn_device *device, const char **names) {
    vorn_vk_device *vk = vorn__vk(device);
    u32 count = 0;
    names[count++] = VK_KHR_SWAPCHAIN_EXTENSION_NAME;
    names[count++] = VK_KHR_SYNCHRONIZATION_2_EXTENSION_NAME;
    // On entry `memory_budget` tells whether the extension was found, and on return whether it is
    // enabled. The old value has to be read before the next line clears it.
    bool budget_noted = vk->memory_budget == 1;
    vk->memory_budget = 0;
    if (device->flags & VORN_DEVICE_FLAG_MEMORY_BUDGET) {
        if (budget_noted) {
            names[count++] = VK_EXT_MEMORY_BUDGET_EXTENSION_NAME;
            vk->memory_budget = 1;
            vorn__log(device->log_path, "Memory budget extension enabled, vorn_GetDeviceMemoryBudget will report per "
                                        "heap budget and usage\n");
        } else {
            vorn__log(device->log_path,
                      "Memory budget was requested but %s does not advertise it, vorn_GetDeviceMemoryBudget will "
                      "report unsupported\n",
                      VK_EXT_MEMORY_BUDGET_EXTENSION_NAME);
        }
    }
    // `dynamic_rendering` is likewise read as a finding and written back below as the choice. Both
    // the GPU's support and the absence of the opt-out flag are needed.
    bool dynamic_rendering = vk->dynamic_rendering == 1 && !(device->flags & VORN_DEVICE_FLAG_NO_DYNAMIC_RENDERING);
    if (dynamic_rendering) {
        names[count++] = VK_KHR_DYNAMIC_RENDERING_EXTENSION_NAME;
        vorn__log(device->log_path, "Dynamic rendering extension available, using dynamic render passes\n");
    } else {
        vorn__log(device->log_path, "Dynamic rendering not available, using legacy VkRenderPass fallback\n");
        // The flag and the platform call switch to VkRenderPass objects. This happens before the
        // device exists, so the choice is settled even if vkCreateDevice then fails.
        device->flags |= VORN_DEVICE_FLAG_LEGACY_RENDER_PASSES;
        vorn__vk_use_legacy_render_passes(device->platform);
    }
    vk->dynamic_rendering = dynamic_rendering ? 1 : 0;
    return count;
}

// ---------------------------------------------------------------------------
// The device and its queues

static i32 create_vk_device(vorn_device *device, const queue_requests *requests) {
    vorn_vk_device *vk = vorn__vk(device);
    u32 enabled = choose_features(device);
    // Four is the most choose_extensions can write: swapchain, synchronisation 2, memory budget
    // and dynamic rendering. A further extension there needs a larger array here.
    const char *extensions[4];
    u32 extension_count = choose_extensions(device, extensions);
    device_features features;
    // Must follow choose_extensions, which settles `dynamic_rendering`. With the earlier value the
    // feature chain could ask for dynamic rendering without its extension.
    fill_features(vk, enabled, vk->dynamic_rendering == 1, &features);
    const char *layers[] = {VORN_VK_VALIDATION_LAYER};
    bool validation = (device->settings.flags & VORN_DEVICE_FLAG_VALIDATION) != 0;

    VkDeviceCreateInfo info = {VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
    info.pNext = &features.v12;
    info.queueCreateInfoCount = requests->count;
    info.pQueueCreateInfos = requests->infos;
    info.enabledLayerCount = validation ? 1 : 0;
    info.ppEnabledLayerNames = validation ? layers : nullptr;
    info.enabledExtensionCount = extension_count;
    info.ppEnabledExtensionNames = extensions;
    // Core features go through this pointer and the rest through pNext. Vulkan permits the two
    // together as long as the chain holds no VkPhysicalDeviceFeatures2, which would carry the core
    // features a second time.
    info.pEnabledFeatures = &features.core;

    vorn__log(device->log_path, "Creating logical device\n");
    vorn__stamp(&device->stamp, STAMP_LOGICAL_DEVICE);
    VkResult result = vkCreateDevice(vk->physical_device, &info, &vk->callbacks, &vk->device);
    vorn__vk_store_result(&vk->last_result, result);
    if (result != VK_SUCCESS) {
        VORN_LOG_VK_RESULT(device, result);
        // A failed call leaves no handle to rely on, so it is set to null; the clean-up tests the
        // handle before it destroys the device.
        vk->device = VK_NULL_HANDLE;
    }
    return vk->device != VK_NULL_HANDLE;
}

// The pointers belong to this VkDevice and must be loaded again for a new one, which re-creation
// does by going through build_logical_device. The KHR names match the extensions enabled in
// choose_extensions.
static void load_device_functions(vorn_vk_device *vk) {
    if (vk->dynamic_rendering) {
        vk->cmd_begin_rendering = (PFN_vkCmdBeginRenderingKHR)vkGetDeviceProcAddr(vk->device, "vkCmdBeginRenderingKHR");
        vk->cmd_end_rendering = (PFN_vkCmdEndRenderingKHR)vkGetDeviceProcAddr(vk->device, "vkCmdEndRenderingKHR");
    } else {
        // On the legacy path the pointers are cleared, so none from an earlier device stays
        // behind.
        vk->cmd_begin_rendering = nullptr;
        vk->cmd_end_rendering = nullptr;
    }
    vk->cmd_pipeline_barrier2 =
        (PFN_vkCmdPipelineBarrier2KHR)vkGetDeviceProcAddr(vk->device, "vkCmdPipelineBarrier2KHR");
    vk->queue_submit2 = (PFN_vkQueueSubmit2KHR)vkGetDeviceProcAddr(vk->device, "vkQueueSubmit2KHR");
    vk->cmd_write_timestamp2 =
        (PFN_vkCmdWriteTimestamp2KHR)vkGetDeviceProcAddr(vk->device, "vkCmdWriteTimestamp2KHR");
}

// Makes the family's queues: the whole array first, before any Vulkan object
// is made, so that a failure part way leaves an array the clean-up can take
// down.
static i32 create_family_queues(vorn_device *device, vorn_queue_family *family) {
    if (!vorn__make_queue_array(family, device->allocator, device)) return 0;
    VkDevice vk_device = vorn__vk(device)->device;
    for (u32 j = 0; j < family->queue_count; ++j) {
        vorn_queue *queue = &family->queues[j];
        queue->backend = vorn__vk_create_queue_backend(device, family->family_index);
        // Returning here leaves the later queues of the array without a back end. The caller's
        // failure path takes down the whole array.
        if (!queue->backend) return 0;
        vorn__initialise_execution_timeline(&queue->timeline, device);  // a queue may go on without its semaphore
        // vkGetDeviceQueue accepts only indices below the count requested for the family. It
        // fetches a queue that came with the device, so the handle is never destroyed by itself.
        vkGetDeviceQueue(vk_device, family->family_index, j, &queue->backend->queue);
    }
    return 1;
}

// Null entries in the family list are skipped. The first failure ends the loop and leaves what was
// made to vorn__vk_destroy_device_queues.
static i32 create_queues(vorn_device *device) {
    vorn_vector<vorn_queue_family *> families = device->queue_lists.families;
    for (u32 i = 0; i < vorn__vector_count(families); ++i)
        if (families[i] && !create_family_queues(device, families[i])) return 0;
    return 1;
}

static i32 build_logical_device(vorn_device *device) {
    if (!read_queue_families(device)) return 0;
    queue_requests requests = {};
    bool has_graphics = false;
    if (!register_families(device, &requests, &has_graphics)) return 0;
    // Checked before vkCreateDevice, so a GPU without a graphics family costs no device creation.
    if (!has_graphics) {
        vorn__log(device->log_path, "Fatal Error: Unable to find graphics queue/present support!\n");
        return 0;
    }
    if (!create_vk_device(device, &requests)) return 0;
    load_device_functions(vorn__vk(device));
    return create_queues(device);
}

// Needs the back-end record and a chosen physical device. Returns 1 on success and 0 on failure,
// and the scratch arena is reset either way, so nothing the caller keeps there survives the call.
i32 vorn__vk_create_logical_device(vorn_device *device) {
    if (!device || !vorn__vk(device) || !vorn__vk(device)->physical_device) return 0;
    i32 ok = build_logical_device(device);
    // The queue requests lived in the scratch arena only for this step.
    vorn__reset_linear_arena(&device->scratch);
    // Half-made queues and records go at once; the VkDevice stays for the
    // back end's clean-up.
    if (!ok) vorn__vk_destroy_device_queues(device);
    return ok;
}

// ---------------------------------------------------------------------------
// Clean-up and re-creation

void vorn__vk_destroy_device_queues(vorn_device *device) {
    // Used after a failed creation, in the final clean-up and before re-creation. After a failure
    // it may meet families without a queue array and queues without a back end. The VkDevice must
    // still exist if any queue has objects on it.
    vorn_queue_lists *lists = &device->queue_lists;
    for (u32 i = 0; i < vorn__vector_count(lists->families); ++i) {
        vorn_queue_family *family = lists->families[i];
        if (!family || !family->queues) continue;
        for (u32 j = 0; j < family->queue_count; ++j) {
            vorn__cleanup_execution_timeline(&family->queues[j].timeline);
            vorn__vk_cleanup_queue_backend(device, &family->queues[j]);
        }
        vorn__free_queue_array(family, device->allocator);
    }
    vorn__free_queue_lists(lists, device->allocator);
}

// The cache starts empty, since no initial data is given. Returns the VkResult, so success is 0
// here, unlike the functions that return 1.
VkResult vorn__vk_create_pipeline_cache(vorn_device *device) {
    vorn_vk_device *vk = vorn__vk(device);
    VkPipelineCacheCreateInfo info = {VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO};
    vorn__stamp(&device->stamp, STAMP_PIPELINE_CACHE);
    VkResult result = vkCreatePipelineCache(vk->device, &info, &vk->callbacks, &vk->pipeline_cache);
    vorn__vk_store_result(&vk->last_result, result);
    if (result != VK_SUCCESS) vk->pipeline_cache = VK_NULL_HANDLE;
    return result;
}

// Clearing the handle makes a second call harmless and lets the re-creation path make a new cache
// in the same field.
static void destroy_pipeline_cache(vorn_vk_device *vk) {
    if (vk->pipeline_cache && vk->device) vkDestroyPipelineCache(vk->device, vk->pipeline_cache, &vk->callbacks);
    vk->pipeline_cache = VK_NULL_HANDLE;
}

static void destroy_messenger(vorn_vk_device *vk) {
    if (!vk->messenger || !vk->instance) return;
    // The messenger's destroy function belongs to an instance extension, so it is looked up
    // through the instance. That is why this has to run before vkDestroyInstance.
    PFN_vkDestroyDebugUtilsMessengerEXT destroy =
        (PFN_vkDestroyDebugUtilsMessengerEXT)vkGetInstanceProcAddr(vk->instance, "vkDestroyDebugUtilsMessengerEXT");
    if (destroy) destroy(vk->instance, vk->messenger, &vk->callbacks);
    vk->messenger = VK_NULL_HANDLE;
}

// Also copes with a creation that stopped part way, as the device, instance, cache and messenger
// handles are each tested before they are destroyed. The order follows ownership: objects of the
// device, the device, then the instance.
void vorn__vk_cleanup_device_backend(vorn_device *device) {
    vorn_vk_device *vk = device ? vorn__vk(device) : nullptr;
    if (!vk) return;
    // Queues own command pools and semaphores of the VkDevice: they go first.
    vorn__vk_destroy_device_queues(device);
    vorn__vk_cleanup_legacy_render_passes(device);
    destroy_pipeline_cache(vk);
    vorn__vk_release_shader_compiler(device);
    destroy_messenger(vk);
    if (vk->device) vkDestroyDevice(vk->device, &vk->callbacks);
    vk->device = VK_NULL_HANDLE;
    if (vk->instance) vkDestroyInstance(vk->instance, &vk->callbacks);
    vk->instance = VK_NULL_HANDLE;
    vorn__vector_release(device->allocator, &vk->queue_families);
    // The record holds the callbacks that the destroy calls above pass to Vulkan, so it can be
    // freed only after the last of them.
    vorn__allocator_free(device->allocator, vk);
    device->backend = nullptr;
}

// True while objects made on the logical device are alive: a VkDevice must
// outlive every object made from it.
static bool holds_device_objects(vorn_device *device) {
    if (device->global_layout || device->global_set || device->default_pipeline_layout) return true;
    if (vorn__vector_count(device->contexts)) return true;
    // The stores are counted only once `stores_ready` is set; before that their contents are not
    // looked at.
    if (device->stores_ready && (vorn__store_live_count(&device->image_store) ||
                                 vorn__store_live_count(&device->sampler_store) ||
                                 vorn__store_live_count(&device->compute_store)))
        return true;
    // The allocator list can contain null entries, so its length alone does not show that an
    // allocator is alive.
    for (u32 i = 0; i < vorn__vector_count(device->buffer_allocators); ++i)
        if (device->buffer_allocators[i]) return true;
    return false;
}

// Replaces the VkDevice and its queues while the instance, messenger and shader compiler stay.
// Returns 1 only when both the new device and its pipeline cache were made.
i32 vorn__vk_recreate_device(vorn_device *device) {
    vorn_vk_device *vk = device ? vorn__vk(device) : nullptr;
    if (!vk || !vk->device) return 0;
    // Tested before anything is destroyed, so a refusal leaves the current device fully usable.
    if (holds_device_objects(device)) {
        vorn__log(device->log_path, "The logical device cannot be made again while objects made on it are alive.\n");
        return 0;
    }
    // Vulkan requires all submitted work to have finished before the queues' objects and the
    // device are destroyed.
    vorn_WaitForIdleDevice(device);
    destroy_pipeline_cache(vk);
    vorn__vk_cleanup_legacy_render_passes(device);
    vorn__vk_destroy_device_queues(device);
    vkDestroyDevice(vk->device, &vk->callbacks);
    // If the new creation fails before vkCreateDevice, this null is what keeps a later clean-up
    // from destroying the old handle a second time.
    vk->device = VK_NULL_HANDLE;
    // The family list is read again (and the old one freed) for the new device.
    if (!vorn__vk_create_logical_device(device)) return 0;
    // The old cache went with the old device, so a new one is needed. If this fails the function
    // returns 0 although the new device exists, and that device stays for the back end's clean-up.
    VkResult result = vorn__vk_create_pipeline_cache(device);
    if (result != VK_SUCCESS) VORN_LOG_VK_RESULT(device, result);
    return result == VK_SUCCESS;
}
