// One-time command buffers and the timeline waits they end with.
//
// Queues are shared, so a recorder cannot use anything of its queue's but the
// VkQueue itself (under the queue's lock) and the queue's timeline: each
// recorder makes a transient command pool of its own on the queue's family.
// Ending raises the queue's timeline value and submits under the queue's
// lock, so the value the recorder waits for is its own submission's.
#include "vk_images.h"

#include "../debug/log.h"
#include "../device/one_time.h"
#include "../resources/descriptors.h"
#include "vk_memory.h"
#include "vk_timeline.h"
#include "platform_table.h"

static constexpr u32 STAMP_COMMAND_POOL = vorn__stamp_word(7, VORN_ALLOCATION_CATEGORY_DEVICE);
static constexpr u32 STAMP_COMMAND_BUFFER = vorn__stamp_word(8, VORN_ALLOCATION_CATEGORY_DEVICE);
// How long ending waits for the device to finish the work.
static constexpr u64 ONE_TIME_WAIT_US = 1000000000ull;

// --- Timeline waits ---

i32 vorn__vk_wait_timeline_value(vorn_execution_timeline *timeline, u64 value, u64 timeout_us) {
    u64 timeout_ns = timeout_us > UINT64_MAX / 1000 ? UINT64_MAX : timeout_us * 1000;
    return vorn__vk_wait_timeline_ns(timeline, value, timeout_ns);
}

i32 vorn__vk_wait_timeline(vorn_execution_timeline *timeline, u64 timeout_us) {
    return vorn__vk_wait_timeline_value(timeline, timeline ? timeline->value : 0, timeout_us);
}

// --- The recorder's pool and command buffer ---

// Records a result and reports it when it is a failure; true on success.
static bool checked(vorn_device *device, VkResult result) {
    vorn__vk_note_result(device, result);
    if (result != VK_SUCCESS) VORN_LOG_VK_RESULT(device, result);
    return result == VK_SUCCESS;
}

static bool create_pool(vorn_imm_recorder *recorder) {
    vorn_device *device = recorder->device;
    vorn_vk_device *vk = vorn__vk(device);
    VkCommandPoolCreateInfo info = {VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    info.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    info.queueFamilyIndex = recorder->queue->family_index;
    vorn__stamp(&device->stamp, STAMP_COMMAND_POOL);
    VkResult result = vkCreateCommandPool(vk->device, &info, &vk->callbacks, &recorder->pool);
    if (result != VK_SUCCESS) recorder->pool = VK_NULL_HANDLE;
    return checked(device, result);
}

static bool allocate_buffer(vorn_imm_recorder *recorder) {
    vorn_device *device = recorder->device;
    VkCommandBufferAllocateInfo info = {VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    info.commandPool = recorder->pool;
    info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    info.commandBufferCount = 1;
    vorn__stamp(&device->stamp, STAMP_COMMAND_BUFFER);
    VkResult result = vkAllocateCommandBuffers(vorn__vk(device)->device, &info, &recorder->buffer);
    if (result != VK_SUCCESS) recorder->buffer = VK_NULL_HANDLE;
    return checked(device, result);
}

static bool begin_buffer(vorn_imm_recorder *recorder) {
    VkCommandBufferBeginInfo info = {VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    info.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    return checked(recorder->device, vkBeginCommandBuffer(recorder->buffer, &info));
}

// Frees the command buffer and the pool, gives the queue back and frees the
// recorder. The device must not be running the command buffer any more.
static void discard(vorn_imm_recorder *recorder) {
    vorn_device *device = recorder->device;
    vorn_vk_device *vk = vorn__vk(device);
    if (recorder->buffer) vkFreeCommandBuffers(vk->device, recorder->pool, 1, &recorder->buffer);
    if (recorder->pool) vkDestroyCommandPool(vk->device, recorder->pool, &vk->callbacks);
    vorn__release_queue(&recorder->queue);
    vorn__allocator_free(device->allocator, recorder);
}

// --- Beginning and ending ---

// Graphics and compute work sees the device's global descriptor set as set 0
// of the default pipeline layout; transfer work needs no descriptors.
static void bind_global_set(vorn_imm_recorder *recorder, u32 type) {
    vorn_device *device = recorder->device;
    if (type == VORN_QUEUE_TRANSFER || !device->global_set || !device->global_set->handle ||
        !device->default_pipeline_layout || !device->default_pipeline_layout->backend)
        return;
    VkDescriptorSet set = (VkDescriptorSet)device->global_set->handle->handle;
    VkPipelineLayout layout = (VkPipelineLayout)device->default_pipeline_layout->backend->handle;
    if (type == VORN_QUEUE_GRAPHICS)
        vkCmdBindDescriptorSets(recorder->buffer, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, 1, &set, 0, nullptr);
    vkCmdBindDescriptorSets(recorder->buffer, VK_PIPELINE_BIND_POINT_COMPUTE, layout, 0, 1, &set, 0, nullptr);
}

vorn_imm_recorder *vorn_imm_BeginCommandBuffer(vorn_device *device, u32 type) {
    vorn_vk_device *vk = device ? vorn__vk(device) : nullptr;
    // Nothing more is submitted to a lost device.
    if (!vk || !vk->device || vorn_IsDeviceLost(device)) return nullptr;
    vorn_queue *queue = vorn__acquire_device_queue(device, type);
    if (!queue) return nullptr;
    vorn_imm_recorder *recorder =
        (vorn_imm_recorder *)vorn__allocate_zeroed(device->allocator, sizeof(vorn_imm_recorder));
    if (!recorder || !queue->backend || !queue->timeline.backend) {
        if (recorder) vorn__allocator_free(device->allocator, recorder);
        vorn__release_queue(&queue);
        return nullptr;
    }
    recorder->device = device;
    recorder->queue = queue;
    recorder->capabilities = queue->family->capabilities;
    if (!create_pool(recorder) || !allocate_buffer(recorder) || !begin_buffer(recorder)) {
        discard(recorder);
        return nullptr;
    }
    bind_global_set(recorder, type);
    return recorder;
}

// Raises the queue's timeline value and submits, under the queue's lock; a
// failed submission takes the value back (nobody else can have raised it).
static bool submit(vorn_imm_recorder *recorder) {
    vorn_queue *queue = recorder->queue;
    vorn_vk_device *vk = vorn__vk(recorder->device);
    VkCommandBufferSubmitInfo command = {VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO};
    command.commandBuffer = recorder->buffer;
    VkSemaphoreSubmitInfo signal = {VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO};
    signal.semaphore = queue->timeline.backend->semaphore;
    signal.stageMask = VK_PIPELINE_STAGE_2_BOTTOM_OF_PIPE_BIT;
    VkSubmitInfo2 info = {VK_STRUCTURE_TYPE_SUBMIT_INFO_2};
    info.commandBufferInfoCount = 1;
    info.pCommandBufferInfos = &command;
    info.signalSemaphoreInfoCount = 1;
    info.pSignalSemaphoreInfos = &signal;

    vorn__lock_queue(queue);
    recorder->timeline_value = ++queue->timeline.value;
    signal.value = recorder->timeline_value;
    VkResult result = vk->queue_submit2(queue->backend->queue, 1, &info, VK_NULL_HANDLE);
    if (result != VK_SUCCESS) --queue->timeline.value;
    vorn__unlock_queue(queue);
    return checked(recorder->device, result);
}

i32 vorn_imm_EndCommandBuffer(vorn_imm_recorder *recorder) {
    if (!recorder) return 0;
    vorn_device *device = recorder->device;
    if (!checked(device, vkEndCommandBuffer(recorder->buffer)) || !submit(recorder)) {
        discard(recorder);
        return 0;
    }
    i32 waited = vorn__vk_wait_timeline_value(&recorder->queue->timeline, recorder->timeline_value, ONE_TIME_WAIT_US);
    if (waited != 0) {
        // The device may still run the work: it must finish before its
        // command buffer is freed.
        vorn__log_warning(device->log_path, "One-time command buffer did not complete (%s); waiting for the device\n",
                          waited == 1 ? "timed out" : "wait failed");
        vorn__vk_wait_device_idle(device);
    }
    discard(recorder);
    return waited == 0 ? 1 : 0;
}

// --- Recording ---

i32 vorn_imm_CopyBuffer(vorn_imm_recorder *recorder, vorn_buffer *source, vorn_buffer *destination, u64 size) {
    if (!recorder) return 0;
    return recorder->device->platform->imm_copy_buffer(recorder, source, destination, size, 0, 0);
}

i32 vorn_imm_TransitionImage(vorn_imm_recorder *recorder, vorn_image *image, u32 layout_kind, u32 base_mip,
                             u32 mip_count, u32 base_layer, u32 layer_count) {
    if (!recorder || !image) return 0;
    u32 mips = vorn__image_mip_levels(image), layers = vorn__image_layer_count(image);
    if (base_mip >= mips || base_layer >= layers) return 0;
    if (mip_count > mips - base_mip) mip_count = mips - base_mip;
    if (layer_count > layers - base_layer) layer_count = layers - base_layer;
    return recorder->device->platform->transition_image(recorder, image, layout_kind, base_mip, mip_count, base_layer,
                                                        layer_count);
}
