// Command pools: one per device queue (for its one-time work), two per
// context (one primary command buffer per frame in flight) and two per
// context command-queue record (ten command buffers per frame in flight).
#include "vk_pipelines.h"
#include "vk_types.h"

#include "../debug/log.h"

#include <cstring>

// Creates, resets and destroys the Vulkan command pools of device queues, contexts and context
// command queues. For the two context kinds, creation stores handles in the record as it goes and
// stops at the first failure, leaving earlier pools in place for the cleanup functions, which skip
// null handles. Shared helpers make these pools and their buffers and pass each result to the
// context. Context queue records must be cleaned up before the context back end, since their pools
// are destroyed with the callbacks held there.
static constexpr u32 STAMP_DEVICE_COMMAND_POOL = vorn__stamp_word(7, VORN_ALLOCATION_CATEGORY_DEVICE);
static constexpr u32 STAMP_COMMAND_POOL = vorn__stamp_word(7, VORN_ALLOCATION_CATEGORY_RENDERER);
static constexpr u32 STAMP_COMMAND_BUFFER = vorn__stamp_word(8, VORN_ALLOCATION_CATEGORY_RENDERER);

// ---------------------------------------------------------------------------
// Device queues

vorn_vk_queue *vorn__vk_create_queue_backend(vorn_device *device, u32 family_index) {
    vorn_vk_device *backend = vorn__vk(device);
    vorn_vk_queue *queue = (vorn_vk_queue *)vorn__allocate_zeroed(device->allocator, sizeof(vorn_vk_queue));
    if (!queue) return nullptr;
    VkCommandPoolCreateInfo info = {VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    info.queueFamilyIndex = family_index;
    // The stamp is written before the Vulkan call because the driver can run the allocation
    // callbacks during that call.
    vorn__stamp(&device->stamp, STAMP_DEVICE_COMMAND_POOL);
    VkResult result = vkCreateCommandPool(backend->device, &info, &backend->callbacks, &queue->command_pool);
    vorn__vk_store_result(&backend->last_result, result);
    if (result != VK_SUCCESS) {
        VORN_LOG_VK_RESULT(device, result);
        // On failure the record is freed here, so the caller gets either a record with a working
        // pool or null, with nothing left to clean up.
        vorn__allocator_free(device->allocator, queue);
        return nullptr;
    }
    return queue;
}

// Does nothing when the queue has no back end, and clears the pointer at the end, so a second call
// is harmless. The pool goes first because its handle lives in the record being freed.
void vorn__vk_cleanup_queue_backend(vorn_device *device, vorn_queue *queue) {
    vorn_vk_queue *record = queue->backend;
    if (!record) return;
    vorn_vk_device *backend = vorn__vk(device);
    if (record->command_pool && backend && backend->device)
        vkDestroyCommandPool(backend->device, record->command_pool, &backend->callbacks);
    vorn__allocator_free(device->allocator, record);
    queue->backend = nullptr;
}

// ---------------------------------------------------------------------------
// Context frame command buffers

// The Vulkan index of the first family with graphics: the family the
// context's default graphics record is made on.
static u32 graphics_family_index(vorn_device *device) {
    vorn_vector<vorn_queue_family *> families = device->queue_lists.families;
    // Null entries are skipped, and the result is the family's own Vulkan index, not its place in
    // the list: if entry 0 lacks graphics and entry 1 has it with family_index 2, this returns 2.
    for (u32 i = 0; i < vorn__vector_count(families); ++i)
        if (families[i] && (families[i]->capabilities & VORN_QUEUE_GRAPHICS)) return families[i]->family_index;
    return 0;
}

// Stores a context-level result; reports it when it is a failure.
static bool context_result(vorn_context *context, VkResult result) {
    vorn__vk_store_result(&context->backend->last_result, result);
    // Only VK_SUCCESS counts as success, so Vulkan's positive status codes would also be logged
    // and returned as false.
    if (result == VK_SUCCESS) return true;
    VORN_LOG_VK_RESULT(context->device, result);
    return false;
}

// `out` must have room for `count` handles. The buffers belong to `pool` and are freed along with
// it.
static bool allocate_primary_buffers(vorn_context *context, VkCommandPool pool, u32 count, VkCommandBuffer *out) {
    VkCommandBufferAllocateInfo info = {VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    info.commandPool = pool;
    info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    info.commandBufferCount = count;
    vorn__stamp(&context->stamp, STAMP_COMMAND_BUFFER);
    return context_result(context, vkAllocateCommandBuffers(vorn__vk(context->device)->device, &info, out));
}

static bool create_pool(vorn_context *context, u32 family_index, VkCommandPoolCreateFlags flags, u32 stamp_word,
                        VkCommandPool *out) {
    VkCommandPoolCreateInfo info = {VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    info.flags = flags;
    info.queueFamilyIndex = family_index;
    vorn__stamp(&context->stamp, stamp_word);
    VkDevice device = vorn__vk(context->device)->device;
    // The pool is made with the context's callbacks, and Vulkan requires compatible ones when it
    // is destroyed, so both context cleanup functions pass the same set.
    return context_result(context, vkCreateCommandPool(device, &info, &context->backend->callbacks, out));
}

i32 vorn__vk_create_frame_command_buffers(vorn_context *context) {
    vorn_vk_context *backend = context->backend;
    u32 family = graphics_family_index(context->device);
    // With flags 0 these command buffers cannot be reset one by one; they are reset through their
    // pool. One pool per frame lets a frame be reset without touching the others.
    for (u32 f = 0; f < VORN_FRAMES_IN_FLIGHT; ++f)
        if (!create_pool(context, family, 0, STAMP_DEVICE_COMMAND_POOL, &backend->frame_command_pools[f])) return 0;
    for (u32 f = 0; f < VORN_FRAMES_IN_FLIGHT; ++f)
        if (!allocate_primary_buffers(context, backend->frame_command_pools[f], 1, &backend->frame_command_buffers[f]))
            return 0;
    return 1;
}

void vorn__vk_cleanup_context_backend(vorn_context *context) {
    vorn_vk_context *backend = context->backend;
    if (!backend) return;
    vorn_vk_device *device_backend = vorn__vk(context->device);
    for (u32 f = 0; f < VORN_FRAMES_IN_FLIGHT; ++f) {
        if (backend->frame_command_pools[f] && device_backend && device_backend->device)
            vkDestroyCommandPool(device_backend->device, backend->frame_command_pools[f], &backend->callbacks);
        backend->frame_command_pools[f] = VK_NULL_HANDLE;
        backend->frame_command_buffers[f] = VK_NULL_HANDLE;
    }
    // This helper is handed the context, so it runs while the back end is still attached, before
    // the record is freed and its pointer cleared.
    vorn__vk_release_legacy_framebuffer_lists(context);
    vorn__allocator_free(context->allocator, backend);
    context->backend = nullptr;
}

// ---------------------------------------------------------------------------
// Context command-queue records

i32 vorn__vk_create_context_queue_pools(vorn_context *context, vorn_context_queue *record) {
    // The caller must already have attached the back-end record and the family, as both are read
    // here without a check.
    vorn_vk_context_queue *backend = record->backend;
    for (u32 f = 0; f < VORN_FRAMES_IN_FLIGHT; ++f) {
        record->current[f] = nullptr;
        if (!create_pool(context, record->family->family_index, VK_COMMAND_POOL_CREATE_TRANSIENT_BIT,
                         STAMP_COMMAND_POOL, &backend->pools[f]))
            return 0;
        if (!vorn__vector_reserve_for(context->allocator, &backend->buffers[f], VORN_CONTEXT_QUEUE_BUFFERS)) return 0;
        // The reserve call makes room without setting the count used below, so the slots are
        // cleared by hand and hold null handles until Vulkan fills them.
        memset(backend->buffers[f], 0, sizeof(VkCommandBuffer) * VORN_CONTEXT_QUEUE_BUFFERS);
        if (!allocate_primary_buffers(context, backend->pools[f], VORN_CONTEXT_QUEUE_BUFFERS, backend->buffers[f]))
            return 0;
        // The count is set only once allocation has succeeded. If it fails for frame 1, frame 0
        // keeps its full list while the list of frame 1 is not marked as filled.
        vorn__vector_header(backend->buffers[f])->count = VORN_CONTEXT_QUEUE_BUFFERS;
    }
    vorn__log(context->device->log_path, "Create context queue command buffer pools\n");
    return 1;
}

// Resets the pool of the current frame in flight, and with it all its command buffers at once;
// none of them may still be pending on the GPU. The return value is the VkResult, so 0 means
// success here, while the create functions return 1 for success.
i32 vorn__vk_reset_context_queue_pool(vorn_context *context, vorn_context_queue *record, u32 release) {
    VkCommandPool pool = record->backend->pools[context->current_fif % VORN_FRAMES_IN_FLIGHT];
    // With `release` set, the pool's memory goes back to the system; otherwise the pool keeps it
    // for the next recording.
    VkCommandPoolResetFlags flags = release ? VK_COMMAND_POOL_RESET_RELEASE_RESOURCES_BIT : 0;
    VkResult result = vkResetCommandPool(vorn__vk(context->device)->device, pool, flags);
    context_result(context, result);
    return result;
}

// Needs `context->backend` still in place, because the callbacks are read from it. The handle
// lists and the record are freed even when there is no device left to destroy the pools on.
void vorn__vk_cleanup_context_queue(vorn_context *context, vorn_context_queue *record) {
    vorn_vk_context_queue *backend = record->backend;
    if (!backend) return;
    vorn_vk_device *device_backend = vorn__vk(context->device);
    for (u32 f = 0; f < VORN_FRAMES_IN_FLIGHT; ++f) {
        // Destroying the pool frees its command buffers.
        if (backend->pools[f] && device_backend && device_backend->device)
            vkDestroyCommandPool(device_backend->device, backend->pools[f], &context->backend->callbacks);
        vorn__vector_release(context->allocator, &backend->buffers[f]);
        record->current[f] = nullptr;
    }
    vorn__allocator_free(context->allocator, backend);
    record->backend = nullptr;
}
