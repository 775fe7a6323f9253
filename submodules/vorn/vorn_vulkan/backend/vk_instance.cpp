// The Vulkan side of a new device: the instance (with the Khronos validation
// layer when asked for and installed), the debug messenger and its callback,
// then the choice of GPU, the logical device and the pipeline cache.
#include "vk_types.h"

#include "../debug/log.h"
#include "../resources/device_memory.h"

#include <cstdio>
#include <cstring>

// Allocation-stamp commands of the Vulkan calls made here.
#define STAMP_COMMAND_INSTANCE 2u
#define STAMP_COMMAND_DEBUG_MESSENGER 4u

// Messages the callback treats apart.
#define IGNORED_MESSAGE_ID ((i32)0x675DC32E)
#define DESCRIPTOR_SET_MISMATCH_ID ((i32)0x215F02CD)

// ---------------------------------------------------------------------------
// Validation layer and messenger

i32 vorn__vk_check_validation_layer(vorn_device *device) {
    // Two calls to the same function: the first gives the number of layers, the second fills an
    // array of that length. A failed call, no layers at all or a failed allocation all count as
    // not installed, and settle_validation then turns validation off.
    u32 count = 0;
    if (vkEnumerateInstanceLayerProperties(&count, nullptr) != VK_SUCCESS || !count) return 0;
    auto *layers = (VkLayerProperties *)vorn__allocate_or_grow(device->allocator, count * sizeof(VkLayerProperties));
    if (!layers) return 0;
    i32 found = 0;
    // Non-negative results include VK_INCOMPLETE, returned when more layers appeared between the
    // two calls; count then holds the number written, so the loop reads filled entries alone.
    if (vkEnumerateInstanceLayerProperties(&count, layers) >= 0) {
        for (u32 i = 0; i < count && !found; ++i) found = !strcmp(layers[i].layerName, VORN_VK_VALIDATION_LAYER);
    }
    vorn__allocator_free(device->allocator, layers);
    return found;
}

// Every severity but information, every message type, to the device's callback.
static VkDebugUtilsMessengerCreateInfoEXT messenger_create_info(vorn_device *device) {
    VkDebugUtilsMessengerCreateInfoEXT info{};
    info.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
    info.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_VERBOSE_BIT_EXT |
                           VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT |
                           VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    info.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                       VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    info.pfnUserCallback = vorn__vk_debug_callback;
    // The callback gets this pointer back as user_data and reaches the log path, flags and message
    // list through it, so the device has to outlive both the messenger and the instance created
    // with this info.
    info.pUserData = device;
    return info;
}

// A failed messenger is reported and the device goes on without it.
static void create_debug_messenger(vorn_device *device) {
    vorn_vk_device *vk = device->backend;
    vorn__log(device->log_path, "Enabling validation layers\n\n");
    vorn__stamp(&device->stamp, vorn__stamp_word(STAMP_COMMAND_DEBUG_MESSENGER, VORN_ALLOCATION_CATEGORY_DEVICE));
    // Extension functions are fetched through the instance, which must already exist with the
    // debug utils extension enabled. A null pointer becomes VK_ERROR_EXTENSION_NOT_PRESENT below,
    // so a missing function and a failed creation take the same path.
    auto create =
        (PFN_vkCreateDebugUtilsMessengerEXT)vkGetInstanceProcAddr(vk->instance, "vkCreateDebugUtilsMessengerEXT");
    VkDebugUtilsMessengerCreateInfoEXT info = messenger_create_info(device);
    VkResult result =
        create ? create(vk->instance, &info, &vk->callbacks, &vk->messenger) : VK_ERROR_EXTENSION_NOT_PRESENT;
    vorn__vk_store_result(&vk->last_result, result);
    if (result != VK_SUCCESS) {
        vk->messenger = VK_NULL_HANDLE;
        VORN_LOG_VK_RESULT(device, result);
    }
    // Fetched whether or not the messenger was made, since naming objects does not depend on it.
    vk->set_object_name =
        (PFN_vkSetDebugUtilsObjectNameEXT)vkGetInstanceProcAddr(vk->instance, "vkSetDebugUtilsObjectNameEXT");
}

// Runs inside the Vulkan call that triggered the message, so it must not make Vulkan calls itself.
// The ignored id leaves before anything is logged; other messages go to the log, and the device's
// flags decide whether they are also printed or kept.
VKAPI_ATTR VkBool32 VKAPI_CALL vorn__vk_debug_callback(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                       VkDebugUtilsMessageTypeFlagsEXT types,
                                                       const VkDebugUtilsMessengerCallbackDataEXT *data,
                                                       void *user_data) {
    (void)types;
    auto *device = (vorn_device *)user_data;
    if (!device || !data) return VK_FALSE;
    i32 id = data->messageIdNumber;
    if (id == IGNORED_MESSAGE_ID) return VK_FALSE;
    const char *message = data->pMessage ? data->pMessage : "";
    vorn__log(device->log_path, "Validation Layer: %s\n", message);
    if (device->flags & VORN_DEVICE_FLAG_PRINT_VALIDATION) {
        vorn__console_warning("%s\n", data->pMessageIdName ? data->pMessageIdName : "");
        // The lock on stdout is held over both printf calls so that messages from several threads
        // do not mix their lines.
        flockfile(stdout);
        printf("Validation Layer: %s / %i\n", message, id);
        printf("-------------------------------------------------------\n");
        funlockfile(stdout);
        fflush(stdout);
    }
    if (id == DESCRIPTOR_SET_MISMATCH_ID) {
        vorn__console_warning("Error: This validation error usually indicates that the descriptor sets that you're "
                              "binding don't match up with the set numbers in your shader.\n");
    }
    // Verbose messages are the loader's and the layers' running commentary
    // (all under id 0), not findings: they are logged but not kept.
    u32 finding = severity >= VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT;
    // The severity bits grow with gravity: verbose is 0x1, information 0x10, warning 0x100 and
    // error 0x1000. Comparing with the warning bit therefore passes warnings and errors, while 0x1
    // gives a finding of 0.
    if ((device->flags & VORN_DEVICE_FLAG_KEEP_VALIDATION) && finding) {
        vorn__keep_validation_message(&device->validation_messages, (u64)(i64)id, message);
    }
    // VK_FALSE lets the call that raised the message go on; VK_TRUE would ask the layer to abort
    // it.
    return VK_FALSE;
}

// ---------------------------------------------------------------------------
// Instance

// Appends a copy of `name` to the device's instance extensions unless it is
// there already. 0 when memory cannot be had.
static i32 add_instance_extension(vorn_device *device, const char *name) {
    for (u32 i = 0; i < vorn__vector_count(device->instance_extensions); ++i) {
        if (!strcmp(device->instance_extensions[i], name)) return 1;
    }
    return vorn__push_string_copy(device->allocator, &device->instance_extensions, name);
}

// Turns validation off when the layer is not installed; whether it stays on.
static u32 settle_validation(vorn_device *device) {
    if (!(device->settings.flags & VORN_DEVICE_FLAG_VALIDATION)) return 0;
    i32 installed = vorn__vk_check_validation_layer(device);
    vorn__log(device->log_path, "Checking for validation support\n");
    if (installed) return 1;
    vorn__log(device->log_path, "Validation layers not supported. Disabling.\n");
    // Clearing the flag in the settings, and not only returning 0, also keeps
    // vorn__vk_initialise_device from creating the messenger later.
    device->settings.flags &= ~VORN_DEVICE_FLAG_VALIDATION;
    return 0;
}

// 1 when the loader offers Vulkan 1.2 or later.
static i32 check_instance_version(vorn_device *device) {
    // This function came with Vulkan 1.1, so a 1.0 loader returns null for it. It is looked up
    // with a null instance because none exists yet.
    auto enumerate_version =
        (PFN_vkEnumerateInstanceVersion)vkGetInstanceProcAddr(VK_NULL_HANDLE, "vkEnumerateInstanceVersion");
    u32 version = 0;
    if (!enumerate_version || enumerate_version(&version) != VK_SUCCESS) {
        vorn__console_warning(
            "Vulkan 1.0 detected (vkEnumerateInstanceVersion not found). Vorn requires Vulkan 1.2+.\n");
        vorn__log(device->log_path,
                  "Vulkan 1.0 detected (vkEnumerateInstanceVersion not found). Vorn requiresVulkan 1.2+.\n");
        return 0;
    }
    // A version packs major from bit 22, minor from bit 12 and patch in the low 12 bits: 1.2.0 is
    // 0x402000, since 1 << 22 is 0x400000 and 2 << 12 is 0x2000. The 0x7F mask drops the variant
    // bits above major. Major weighs more than minor, so the plain comparison below orders
    // versions.
    vorn__log(device->log_path, "System supports Vulkan API Version: %d.%d.%d\n", (int)((version >> 22) & 0x7F),
              (int)((version >> 12) & 0x3FF), (int)(version & 0xFFF));
    if (version < VK_API_VERSION_1_2) {
        vorn__log(device->log_path, "Vorn requires minumum Vulkan version: 1.2+. Version found: %u\n", version);
        return 0;
    }
    return 1;
}

// Validation is settled first because its result decides the extension, the layer and the pNext
// chain. Returns 1 with vk->instance set, or 0 when the version is too low, memory for the
// extension name cannot be had or Vulkan refuses.
i32 vorn__vk_create_instance(vorn_device *device) {
    vorn_vk_device *vk = device->backend;
    u32 validation = settle_validation(device);
    if (!check_instance_version(device)) return 0;

    VkApplicationInfo application{};
    application.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    application.pApplicationName = "Vorn";
    application.applicationVersion = 1;
    application.pEngineName = "No Engine";
    application.engineVersion = 1;
    application.apiVersion = VK_API_VERSION_1_2;
    device->api_version = VK_API_VERSION_1_2;
    // This may grow the vector, so it has to come before the vector's count and data go into the
    // create info.
    if (validation && !add_instance_extension(device, VK_EXT_DEBUG_UTILS_EXTENSION_NAME)) return 0;

    // With validation, the instance's own creation and destruction report to
    // the callback too, and synchronisation hazards are checked.
    VkDebugUtilsMessengerCreateInfoEXT messenger = messenger_create_info(device);
    // The order matters: best practices comes second, so a count of 1 enables synchronisation
    // checks alone and a count of 2 enables both.
    VkValidationFeatureEnableEXT enables[2] = {VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT,
                                               VK_VALIDATION_FEATURE_ENABLE_BEST_PRACTICES_EXT};
    VkValidationFeaturesEXT features{};
    features.sType = VK_STRUCTURE_TYPE_VALIDATION_FEATURES_EXT;
    features.enabledValidationFeatureCount = (device->settings.flags & VORN_DEVICE_FLAG_BEST_PRACTICES) ? 2u : 1u;
    features.pEnabledValidationFeatures = enables;
    // The chain runs from the instance info to the messenger info to the features, and is linked
    // in only with validation on. All three are locals that have to live until vkCreateInstance
    // returns.
    messenger.pNext = &features;

    const char *layer = VORN_VK_VALIDATION_LAYER;
    VkInstanceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pNext = validation ? &messenger : nullptr;
    info.pApplicationInfo = &application;
    info.enabledLayerCount = validation ? 1u : 0u;
    info.ppEnabledLayerNames = validation ? &layer : nullptr;
    info.enabledExtensionCount = vorn__vector_count(device->instance_extensions);
    info.ppEnabledExtensionNames = device->instance_extensions;
    for (u32 i = 0; i < info.enabledExtensionCount; ++i) {
        vorn__log(device->log_path, "Extension: %s\n\n", device->instance_extensions[i]);
    }

    vorn__stamp(&device->stamp, vorn__stamp_word(STAMP_COMMAND_INSTANCE, VORN_ALLOCATION_CATEGORY_DEVICE));
    VkResult result = vkCreateInstance(&info, &vk->callbacks, &vk->instance);
    vorn__vk_store_result(&vk->last_result, result);
    if (result != VK_SUCCESS) {
        vk->instance = VK_NULL_HANDLE;
        return 0;
    }
    vorn__log(device->log_path, "Validating Vulkan Instance\n");
    return 1;
}

// ---------------------------------------------------------------------------
// The whole set-up

// The largest heap of the chosen device in bytes.
static u64 largest_heap(const VkPhysicalDeviceMemoryProperties *memory) {
    u64 largest = 0;
    for (u32 i = 0; i < memory->memoryHeapCount; ++i)
        if (memory->memoryHeaps[i].size > largest) largest = memory->memoryHeaps[i].size;
    return largest;
}

// The image, framebuffer and allocation limits and the multiview view count
// of the chosen device.
static void read_device_limits(vorn_device *device) {
    VkPhysicalDeviceVulkan11Properties v11{};
    v11.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_1_PROPERTIES;
    VkPhysicalDeviceProperties2 properties{};
    properties.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
    properties.pNext = &v11;
    vkGetPhysicalDeviceProperties2(device->backend->physical_device, &properties);
    const VkPhysicalDeviceLimits &limits = properties.properties.limits;
    device->max_image_size = limits.maxImageDimension2D;
    device->max_image_size_3d = limits.maxImageDimension3D;
    device->max_image_layers = limits.maxImageArrayLayers;
    device->max_framebuffer_width = limits.maxFramebufferWidth;
    device->max_framebuffer_height = limits.maxFramebufferHeight;
    // The heaps come from the backend's stored memory_properties, not from a query here, so those
    // have to be filled in before this function runs.
    u64 heap = largest_heap(&device->backend->memory_properties);
    u64 allocation = v11.maxMemoryAllocationSize;
    // The smaller of the two limits, with 0 taken as not known: a heap of 8 GiB and an allocation
    // limit of 4 GiB give 4 GiB, a limit of 0 gives the heap, and a heap of 0 gives the limit.
    device->max_allocation_size = heap && (!allocation || heap < allocation) ? heap : allocation;
    device->max_multiview_view_count = v11.maxMultiviewViewCount;
}

// The steps build on one another, and the first that fails ends the set-up with 0. Nothing made up
// to then is destroyed in this function, so an instance or messenger already made is still in the
// backend when it returns.
i32 vorn__vk_initialise_device(vorn_device *device) {
    if (!vorn__vk_create_instance(device)) return 0;
    // Tested after the instance is made, because settle_validation may have cleared the flag on
    // the way.
    if (device->settings.flags & VORN_DEVICE_FLAG_VALIDATION) create_debug_messenger(device);
    if (!vorn__vk_pick_physical_device(device)) return 0;
    if (!vorn__vk_device_compatibility_report(device)) return 0;
    if (!vorn__vk_create_logical_device(device)) return 0;
    read_device_limits(device);
    vorn__set_default_pool_sizes(device);
    return vorn__vk_create_pipeline_cache(device) == VK_SUCCESS;
}
