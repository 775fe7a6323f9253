// Small services of the Vulkan back end: the memory budget report, the format
// question, layout kinds, the depth format, debug names and the timestamp
// query pools of GPU profiling.
#include "vk_types.h"

#include <cstring>

// --- Memory budget ---

void vorn__vk_get_memory_budget(vorn_device *device, vorn_memory_budget *out) {
    vorn_vk_device *backend = vorn__vk(device);
    // Without budget support `out` is left untouched, so the caller must have cleared `supported`
    // to tell the two cases apart.
    if (!backend || !backend->memory_budget) return;
    VkPhysicalDeviceMemoryBudgetPropertiesEXT budget = {};
    budget.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MEMORY_BUDGET_PROPERTIES_EXT;
    VkPhysicalDeviceMemoryProperties2 properties = {};
    properties.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MEMORY_PROPERTIES_2;
    // The budget figures are filled in only because their structure is chained here; without the
    // link they would stay zero.
    properties.pNext = &budget;
    vkGetPhysicalDeviceMemoryProperties2(backend->physical_device, &properties);

    const VkPhysicalDeviceMemoryProperties *memory = &properties.memoryProperties;
    u32 count = memory->memoryHeapCount;
    // The driver's heap count is capped so that the loop below stays within
    // VORN_MAXIMUM_MEMORY_HEAPS entries.
    if (count > VORN_MAXIMUM_MEMORY_HEAPS) count = VORN_MAXIMUM_MEMORY_HEAPS;
    out->supported = 1;
    out->heap_count = count;
    for (u32 i = 0; i < count; ++i) {
        vorn_memory_heap_budget *heap = &out->heaps[i];
        heap->size = memory->memoryHeaps[i].size;
        heap->budget = budget.heapBudget[i];
        heap->usage = budget.heapUsage[i];
        heap->device_local = (memory->memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT) ? 1u : 0u;
        // Only device-local heaps go into the totals: with 8 GiB on the device and 16 GiB on the
        // host, the size grows by 8 GiB. The totals are added to what `out` already holds, so it
        // must come in zeroed.
        if (!heap->device_local) continue;
        out->device_local_size += heap->size;
        out->device_local_budget += heap->budget;
        out->device_local_usage += heap->usage;
    }
}

// --- Formats ---

// Request bits of the format question and the feature each one needs.
#define VORN_FORMAT_LINEAR 0x2u
#define VORN_FORMAT_TRANSFER_DST_QUESTION 0x100u
static const u32 vorn__format_requirements[][2] = {
    {0x8u, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT},
    {0x10u, VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT},
    {0x20u, VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT},
    {0x40u, VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT},
    {0x80u, VK_FORMAT_FEATURE_TRANSFER_SRC_BIT},
};

i32 vorn__vk_format_supports(vorn_device *device, u32 format, u32 request) {
    vorn_vk_device *backend = vorn__vk(device);
    if (!backend || !backend->physical_device) return 0;
    VkFormatProperties properties = {};
    vkGetPhysicalDeviceFormatProperties(backend->physical_device, (VkFormat)format, &properties);
    // A format can support different uses per tiling, so the whole request is judged against one
    // of the two feature sets.
    u32 features = (request & VORN_FORMAT_LINEAR) ? properties.linearTilingFeatures : properties.optimalTilingFeatures;
    for (const auto &requirement : vorn__format_requirements) {
        // One missing feature refuses the request: 0x28 asks for sampled and colour attachment
        // use, and a format that can only be sampled gives 0.
        if ((request & requirement[0]) && !(features & requirement[1])) return 0;
    }
    // Reached only when the features asked for above are present, so 0x110 needs storage and
    // transfer-destination support together.
    if (request & VORN_FORMAT_TRANSFER_DST_QUESTION) return (features & VK_FORMAT_FEATURE_TRANSFER_DST_BIT) ? 1 : 0;
    // A request with none of the feature bits ends here too, and so gives 1 for whatever format
    // was passed.
    return 1;
}

static bool vorn__is_depth_read_format(u32 format) {
    switch (format) {
    case VK_FORMAT_D16_UNORM:
    case VK_FORMAT_D32_SFLOAT:
    case VK_FORMAT_D16_UNORM_S8_UINT:
    case VK_FORMAT_D24_UNORM_S8_UINT:
    case VK_FORMAT_D32_SFLOAT_S8_UINT: return true;
    default: return false;  // X8_D24_UNORM_PACK32 and S8_UINT are read as shader images
    }
}

// Maps a small kind number to a Vulkan layout. The format matters for kind 1 alone: D32_SFLOAT
// gives the depth read-only layout, a colour format the shader read-only one. Kind 7 gives the
// depth read-only layout for whatever format is passed.
u32 vorn__vk_layout_of_kind(u32 kind, u32 format) {
    switch (kind) {
    case 1:
        return vorn__is_depth_read_format(format) ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL
                                                  : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    case 2: return VK_IMAGE_LAYOUT_GENERAL;
    case 3: return VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    case 4: return VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    case 5: return VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    case 6: return VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    case 7: return VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL;
    case 8: return VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    // Kind 0 and unknown numbers end here. Undefined works as the old layout of a transition,
    // where it lets the contents be dropped, but Vulkan does not accept it as the new one.
    default: return VK_IMAGE_LAYOUT_UNDEFINED;
    }
}

u32 vorn__vk_find_depth_format(vorn_device *device) {
    // Listed in order of preference, as the first supported one wins: 32-bit float depth without
    // stencil comes first, 16-bit depth with stencil last. A caller that needs stencil must check
    // the format it gets.
    static const VkFormat candidates[] = {VK_FORMAT_D32_SFLOAT, VK_FORMAT_D32_SFLOAT_S8_UINT,
                                          VK_FORMAT_D24_UNORM_S8_UINT, VK_FORMAT_D16_UNORM,
                                          VK_FORMAT_D16_UNORM_S8_UINT};
    vorn_vk_device *backend = vorn__vk(device);
    if (!backend || !backend->physical_device) return VK_FORMAT_UNDEFINED;
    for (VkFormat format : candidates) {
        VkFormatProperties properties = {};
        vkGetPhysicalDeviceFormatProperties(backend->physical_device, format, &properties);
        // Only optimal tiling is asked about, so the answer does not hold for a linear image.
        if (properties.optimalTilingFeatures & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT) return format;
    }
    return VK_FORMAT_UNDEFINED;
}

u32 vorn__vk_get_max_sample_count(vorn_device *device) {
    vorn_vk_device *backend = vorn__vk(device);
    // The count stored in the device's back end is returned as it is; 0 means that there is no
    // back end.
    return backend ? backend->sample_count : 0;
}

// --- Debug names ---

void vorn__vk_set_object_name(vorn_device *device, u32 object_type, u64 handle, const char *name) {
    vorn_vk_device *backend = vorn__vk(device);
    // The name function is looked up only when validation is on.
    if (!backend || !backend->set_object_name || !backend->device) return;
    VkDebugUtilsObjectNameInfoEXT info = {};
    info.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_OBJECT_NAME_INFO_EXT;
    // The type must match the kind of object behind the 64-bit handle, since the number alone does
    // not tell Vulkan what it names.
    info.objectType = (VkObjectType)object_type;
    info.objectHandle = handle;
    info.pObjectName = name;
    backend->set_object_name(backend->device, &info);
}

// --- Timestamp query pools ---

// Destroys the pools that exist and frees the result arrays and the record
// (a set-up that fails part-way gives everything back).
static void vorn__vk_free_query_record(vorn_context *context, vorn_vk_query_record *record) {
    // The record is allocated zeroed, so frames that set-up never reached have null pools and
    // arrays and are skipped.
    for (u32 fif = 0; fif < VORN_FRAMES_IN_FLIGHT; ++fif) {
        if (record->pools[fif]) vkDestroyQueryPool(record->device, record->pools[fif], &record->backend->callbacks);
        if (record->results[fif]) vorn__allocator_free(context->allocator, record->results[fif]);
    }
    vorn__allocator_free(context->allocator, record);
}

// Creates frame `fif`'s pool, resets it from the host and gives it a zeroed
// result array. 1 on success.
static i32 vorn__vk_create_query_pool(vorn_context *context, vorn_vk_query_record *record, u32 capacity, u32 fif) {
    VkQueryPoolCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO;
    info.queryType = VK_QUERY_TYPE_TIMESTAMP;
    info.queryCount = capacity;
    VkResult result = vkCreateQueryPool(record->device, &info, &record->backend->callbacks, &record->pools[fif]);
    vorn__vk_store_result(&record->backend->last_result, result);
    if (result != VK_SUCCESS) {
        // The handle's value is not to be relied on after a failure; nulling it keeps
        // vorn__vk_free_query_record from destroying a pool that was never made.
        record->pools[fif] = VK_NULL_HANDLE;
        VORN_LOG_VK_RESULT(context->device, result);
        return 0;
    }
    // New queries are in an undefined state and must be reset before their first use. Resetting
    // from the host needs no command buffer, but does need the device's hostQueryReset feature.
    vkResetQueryPool(record->device, record->pools[fif], 0, capacity);
    u64 bytes = (u64)capacity * sizeof(u64);
    record->results[fif] = (u64 *)vorn__allocate_zeroed(context->allocator, bytes);
    // The pool made above stays in the record; the caller releases it with the rest of the record.
    if (!record->results[fif]) return 0;
    return 1;
}

i32 vorn__vk_create_query_pools(vorn_context *context, vorn_gpu_profiler *profiler) {
    vorn_vk_device *backend = vorn__vk(context->device);
    // Vulkan has no empty query pool.
    if (!backend || !backend->device || profiler->query_capacity == 0) return 0;
    vorn_vk_query_record *record =
        (vorn_vk_query_record *)vorn__allocate_zeroed(context->allocator, sizeof(vorn_vk_query_record));
    if (!record) return 0;
    // The device and back end are kept in the record because cleanup, reset and reading are given
    // the profiler alone.
    record->device = backend->device;
    record->backend = backend;
    for (u32 fif = 0; fif < VORN_FRAMES_IN_FLIGHT; ++fif) {
        if (vorn__vk_create_query_pool(context, record, profiler->query_capacity, fif)) continue;
        // Set-up is all or nothing: the profiler is written only after the loop, so a failure in a
        // later frame leaves it without pointers to freed memory.
        vorn__vk_free_query_record(context, record);
        return 0;
    }
    // The period is in nanoseconds per tick: at 2.0, a difference of 500 ticks is 1000 ns.
    profiler->timestamp_period = backend->properties.limits.timestampPeriod;
    profiler->queries = record;
    // The profiler shares the record's arrays and does not copy them, so what
    // vorn__vk_read_timestamps writes shows up here directly.
    for (u32 fif = 0; fif < VORN_FRAMES_IN_FLIGHT; ++fif) profiler->results[fif] = record->results[fif];
    return 1;
}

void vorn__vk_cleanup_query_pools(vorn_gpu_profiler *profiler) {
    vorn_vk_query_record *record = profiler->queries;
    if (!record) return;
    for (u32 fif = 0; fif < VORN_FRAMES_IN_FLIGHT; ++fif) {
        if (!record->pools[fif]) continue;
        vkDestroyQueryPool(record->device, record->pools[fif], &record->backend->callbacks);
        // With the pool nulled, a repeated cleanup, a reset or a read of this frame stops at its
        // own check. The GPU must be done with the pool before it is destroyed.
        record->pools[fif] = VK_NULL_HANDLE;
    }
}

void vorn__vk_reset_query_pool(vorn_gpu_profiler *profiler, u32 fif) {
    vorn_vk_query_record *record = profiler->queries;
    if (!record || fif >= VORN_FRAMES_IN_FLIGHT || !record->pools[fif]) return;
    // A query must be reset before it is written again, so this belongs before the frame's new
    // timestamps are recorded and after its previous work has finished.
    vkResetQueryPool(record->device, record->pools[fif], 0, profiler->query_capacity);
}

i32 vorn__vk_read_timestamps(vorn_gpu_profiler *profiler, u32 fif, u32 count) {
    // Nothing to read counts as success, even without a record; Vulkan would not accept a read of
    // zero bytes.
    if (count == 0) return 1;
    vorn_vk_query_record *record = profiler->queries;
    // More queries than the pool holds would write past the result array.
    if (!record || fif >= VORN_FRAMES_IN_FLIGHT || !record->pools[fif] || count > profiler->query_capacity) return 0;
    // No wait: the caller reads a frame whose work is done, and queries whose
    // work never ran would otherwise be waited for without end.
    VkResult result = vkGetQueryPoolResults(record->device, record->pools[fif], 0, count, (size_t)count * sizeof(u64),
                                            record->results[fif], sizeof(u64), VK_QUERY_RESULT_64_BIT);
    vorn__vk_store_result(&record->backend->last_result, result);
    // Without a wait, a single unfinished query gives VK_NOT_READY and so 0. The array may then
    // hold a mix of new and old values and should not be used.
    return result == VK_SUCCESS ? 1 : 0;
}
