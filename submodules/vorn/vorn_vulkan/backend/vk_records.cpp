// Zeroed back-end records of the device, the contexts and their command-queue
// records. The device and context records carry the Vulkan allocation
// callbacks that route the driver's host allocations to their owner.
#include "vk_types.h"

#include <cstring>

// Allocation callbacks that route the driver's host memory to `owner`.
static VkAllocationCallbacks callbacks_of(void *owner, PFN_vkAllocationFunction allocate,
                                          PFN_vkReallocationFunction reallocate, PFN_vkFreeFunction free) {
    VkAllocationCallbacks callbacks{};
    callbacks.pUserData = owner;
    callbacks.pfnAllocation = allocate;
    callbacks.pfnReallocation = reallocate;
    callbacks.pfnFree = free;
    return callbacks;
}

vorn_vk_device *vorn__vk_new_device_backend(vorn_device *device) {
    vorn_vk_device *backend = (vorn_vk_device *)vorn__allocate_zeroed(device->allocator, sizeof(vorn_vk_device));
    if (backend)
        backend->callbacks = callbacks_of(device, vorn__vk_device_allocate, vorn__vk_device_reallocate,
                                          vorn__vk_device_free);
    return backend;
}

vorn_vk_context *vorn__vk_new_context_backend(vorn_context *context) {
    vorn_vk_context *backend = (vorn_vk_context *)vorn__allocate_zeroed(context->allocator, sizeof(vorn_vk_context));
    if (backend)
        backend->callbacks = callbacks_of(context, vorn__vk_context_allocate, vorn__vk_context_reallocate,
                                          vorn__vk_context_free);
    return backend;
}

vorn_vk_context_queue *vorn__vk_new_context_queue_backend(vorn_context *context) {
    return (vorn_vk_context_queue *)vorn__allocate_zeroed(context->allocator, sizeof(vorn_vk_context_queue));
}
