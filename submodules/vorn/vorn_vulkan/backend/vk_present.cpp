// A frame's use of the swapchain: acquiring the next image, the blank
// submission that moves an image nobody drew into to the present layout, and
// presenting. Queues are shared, so every submission and present holds the
// queue's lock for the length of the call.
#include "vk_swapchain.h"

#include "../debug/log.h"
#include "vk_images.h"

static u32 frame_slot(const vorn_context *context) { return context->current_fif % VORN_FRAMES_IN_FLIGHT; }

static bool has_swapchain(const vorn_swapchain *swapchain) {
    return swapchain && swapchain->backend && swapchain->backend->swapchain &&
           swapchain->image_index < vorn__vector_count(swapchain->backend->render_finished);
}

// --- Acquiring ---

i32 vorn__vk_acquire_next_image(vorn_swapchain *swapchain) {
    if (!swapchain || !swapchain->backend || !swapchain->backend->swapchain) return VORN_ACQUIRE_FAILED;
    vorn_context *context = swapchain->context;
    vorn_vk_device *vk = vorn__vk(context->device);
    VkSemaphore available = swapchain->backend->image_available[frame_slot(context)];
    VkResult result = vkAcquireNextImageKHR(vk->device, swapchain->backend->swapchain, UINT64_MAX, available,
                                            VK_NULL_HANDLE, &swapchain->image_index);
    vorn__vk_note_result(context->device, result);
    if (result == VK_SUCCESS || result == VK_SUBOPTIMAL_KHR) return VORN_ACQUIRE_DONE;
    if (result == VK_ERROR_OUT_OF_DATE_KHR) return VORN_ACQUIRE_OUT_OF_DATE;
    // The semaphore was not signalled: a frame that waited on it would never end.
    VORN_LOG_VK_RESULT(context->device, result);
    return VORN_ACQUIRE_FAILED;
}

// --- Presenting ---

// The queue the record holds, taken from its family when it holds none.
static vorn_queue *held_queue(vorn_context_queue *record) {
    if (!record) return nullptr;
    if (!record->held_queue && record->family) record->held_queue = vorn__acquire_family_queue(record->family);
    vorn_queue *queue = record->held_queue;
    return queue && queue->backend && queue->backend->queue ? queue : nullptr;
}

// True when the window's framebuffer has the swapchain's size.
static bool window_matches_extent(vorn_context *context, const vorn_swapchain *swapchain) {
    i32 framebuffer_width = 0, framebuffer_height = 0, window_width = 0, window_height = 0;
    if (context->window.query_size)
        context->window.query_size(&context->window, &framebuffer_width, &framebuffer_height, &window_width,
                                   &window_height);
    return (u32)framebuffer_width == swapchain->extent[0] && (u32)framebuffer_height == swapchain->extent[1];
}

i32 vorn__vk_present(vorn_context *context, vorn_context_queue *record) {
    vorn_swapchain *swapchain = context->swapchain;
    vorn_queue *queue = held_queue(record);
    if (!has_swapchain(swapchain) || !queue) return 0;
    vorn_vk_swapchain *backend = swapchain->backend;
    VkPresentInfoKHR info = {VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
    info.waitSemaphoreCount = 1;
    info.pWaitSemaphores = &backend->render_finished[swapchain->image_index];
    info.swapchainCount = 1;
    info.pSwapchains = &backend->swapchain;
    info.pImageIndices = &swapchain->image_index;
    vorn__lock_queue(queue);
    VkResult result = vkQueuePresentKHR(queue->backend->queue, &info);
    vorn__unlock_queue(queue);
    vorn__vk_note_result(context->device, result);

    bool toggle = (context->flags & VORN_CONTEXT_TOGGLE_VSYNC) != 0;
    if (!toggle && result != VK_ERROR_OUT_OF_DATE_KHR && !swapchain->resize) {
        if (result != VK_SUBOPTIMAL_KHR || window_matches_extent(context, swapchain)) return 1;
    }
    swapchain->resize = 0;
    if (toggle) context->flags = (context->flags ^ VORN_CONTEXT_VSYNC) & ~VORN_CONTEXT_TOGGLE_VSYNC;
    return 0;
}

// --- The blank submission ---

static bool checked(vorn_context *context, VkResult result) {
    vorn__vk_note_result(context->device, result);
    if (result != VK_SUCCESS) VORN_LOG_VK_RESULT(context->device, result);
    return result == VK_SUCCESS;
}

// Records the acquired image's move from UNDEFINED to the present layout.
static bool record_transition(vorn_context *context, VkCommandBuffer buffer, VkImage image) {
    VkCommandBufferBeginInfo begin = {VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    if (!checked(context, vkBeginCommandBuffer(buffer, &begin))) return false;
    VkImageMemoryBarrier barrier = {VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    barrier.newLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(buffer, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0, nullptr,
                         0, nullptr, 1, &barrier);
    return checked(context, vkEndCommandBuffer(buffer));
}

// Submits the buffer: waits for the image (unless a submission of the frame
// already waited for it: the acquire's semaphore is then spent, and a second
// wait would never end), signals the image's render-finished semaphore and
// the frame's timeline at `value`.
static bool submit_transition(vorn_context *context, vorn_queue *queue, VkCommandBuffer buffer, u64 value,
                              bool wait_for_image) {
    vorn_swapchain *swapchain = context->swapchain;
    vorn_vk_swapchain *backend = swapchain->backend;
    u32 fif = frame_slot(context);
    VkSemaphoreSubmitInfo wait = {VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO};
    wait.semaphore = backend->image_available[fif];
    wait.stageMask = VK_PIPELINE_STAGE_2_TOP_OF_PIPE_BIT;
    VkCommandBufferSubmitInfo command = {VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO};
    command.commandBuffer = buffer;
    VkSemaphoreSubmitInfo signals[2] = {{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO},
                                        {VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO}};
    signals[0].semaphore = backend->render_finished[swapchain->image_index];
    signals[0].stageMask = VK_PIPELINE_STAGE_2_BOTTOM_OF_PIPE_BIT;
    signals[1].semaphore = context->frame_timelines[fif].backend->semaphore;
    signals[1].value = value;
    signals[1].stageMask = VK_PIPELINE_STAGE_2_BOTTOM_OF_PIPE_BIT;
    VkSubmitInfo2 info = {VK_STRUCTURE_TYPE_SUBMIT_INFO_2};
    info.waitSemaphoreInfoCount = wait_for_image ? 1 : 0;
    info.pWaitSemaphoreInfos = wait_for_image ? &wait : nullptr;
    info.commandBufferInfoCount = 1;
    info.pCommandBufferInfos = &command;
    info.signalSemaphoreInfoCount = 2;
    info.pSignalSemaphoreInfos = signals;
    vorn__lock_queue(queue);
    VkResult result = vorn__vk(context->device)->queue_submit2(queue->backend->queue, 1, &info, VK_NULL_HANDLE);
    vorn__unlock_queue(queue);
    return checked(context, result);
}

i32 vorn__vk_submit_present_transition(vorn_context *context, i32 wait_for_image) {
    vorn_swapchain *swapchain = context->swapchain;
    u32 fif = frame_slot(context);
    vorn_execution_timeline *timeline = &context->frame_timelines[fif];
    if (!has_swapchain(swapchain) || !context->backend || !timeline->backend) return 0;
    vorn_vk_device *vk = vorn__vk(context->device);
    if (!checked(context, vkResetCommandPool(vk->device, context->backend->frame_command_pools[fif], 0))) return 0;
    vorn_queue *queue = held_queue(context->queues[0]);
    if (!queue) return 0;
    VkCommandBuffer buffer = context->backend->frame_command_buffers[fif];
    VkImage image = swapchain->images[swapchain->image_index].backend->image;
    if (!record_transition(context, buffer, image)) return 0;
    // The value is kept only once the submission that signals it went in, so
    // that no frame waits for a value nothing will signal.
    u64 value = timeline->value + 1;
    if (!submit_transition(context, queue, buffer, value, wait_for_image != 0)) return 0;
    timeline->value = value;
    context->wait_timeline[fif] = timeline;
    return 1;
}
