// Buffers a frame in flight released: the device may still read them until
// that frame in flight comes round again, so they wait on the context's list
// for it and are destroyed then.
#include "vk_types.h"

i32 vorn__vk_release_frame_buffer(vorn_context *context, VkBuffer buffer) {
    vorn_vk_context *backend = context->backend;
    if (!backend || buffer == VK_NULL_HANDLE) return 0;
    if (vorn__vector_push_value(context->allocator, &backend->released_buffers[context->current_fif & 1], buffer))
        return 1;
    // No room to wait on: wait for the device instead.
    vorn_WaitForIdleDevice(context->device);
    vkDestroyBuffer(vorn__vk(context->device)->device, buffer, &backend->callbacks);
    return 0;
}

void vorn__vk_destroy_frame_buffers(vorn_context *context, u32 fif) {
    vorn_vk_context *backend = context->backend;
    vorn_vk_device *device_backend = vorn__vk(context->device);
    if (!backend || fif >= VORN_FRAMES_IN_FLIGHT) return;
    vorn_vector<VkBuffer> *list = &backend->released_buffers[fif];
    for (u32 i = 0; i < vorn__vector_count(*list); ++i)
        if (device_backend && device_backend->device)
            vkDestroyBuffer(device_backend->device, (*list)[i], &backend->callbacks);
    // The list is freed rather than kept: few frames release buffers, and the
    // context's clean-up leaves nothing behind this way.
    vorn__vector_release(context->allocator, list);
}
