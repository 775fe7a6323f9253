// Vulkan handles behind renderer records, for code that records Vulkan
// commands of its own, and whether an image's current layout only reads.
#include "vk_recording.h"

#include "../device/swapchain.h"
#include "../resources/device_memory.h"
#include "vk_images.h"
#include "vk_memory.h"

i32 vorn__layout_is_read_only(u32 layout) {
    switch (layout) {
    case VK_IMAGE_LAYOUT_GENERAL:
    case VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL:
    case VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL:
    case VK_IMAGE_LAYOUT_DEPTH_READ_ONLY_STENCIL_ATTACHMENT_OPTIMAL:
    case VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_STENCIL_READ_ONLY_OPTIMAL:
    case VK_IMAGE_LAYOUT_DEPTH_READ_ONLY_OPTIMAL:
    case VK_IMAGE_LAYOUT_STENCIL_READ_ONLY_OPTIMAL:
    case VK_IMAGE_LAYOUT_READ_ONLY_OPTIMAL: return 1;
    default: return 0;
    }
}

i32 vorn__vk_is_image_layout_read_only(vorn_image *image) {
    return image && image->backend ? vorn__layout_is_read_only(image->backend->layout) : 0;
}

static VkImage swapchain_image(vorn_swapchain *swapchain, u32 index) {
    if (!swapchain || index >= vorn__vector_count(swapchain->images)) return VK_NULL_HANDLE;
    vorn_image *image = &swapchain->images[index];
    return image->backend ? image->backend->image : VK_NULL_HANDLE;
}

// A swapchain resource stands for the image acquired this frame; other image
// resources carry their image's back end, buffers their buffer.
void *vorn__vk_get_resource_handle(vorn_resource_node *node) {
    if (!node) return nullptr;
    if (node->kind & VORN_RESOURCE_IMAGE_KINDS) {
        if (vorn__vk_has_image(&node->image)) return (void *)node->image.backend->image;
        if ((node->kind & VORN_RESOURCE_SWAPCHAIN) && node->swapchain)
            return vorn__vk_get_current_swapchain_image(node->swapchain);
    }
    return (void *)vorn__vk_pool_buffer(node->buffer);
}

void *vorn__vk_get_buffer_handle(vorn_buffer *buffer) { return (void *)vorn__vk_pool_buffer(buffer); }

// Index 0 the pool's VkBuffer, 1 its VkDeviceMemory; null for any other.
void *vorn__vk_get_buffer_pool_handle(vorn_buffer *buffer, u32 index) {
    if (!buffer || !buffer->memory_pool || !buffer->memory_pool->backend) return nullptr;
    vorn_vk_memory_pool *pool = buffer->memory_pool->backend;
    if (index == 0) return (void *)pool->buffer;
    if (index == 1) return (void *)pool->memory;
    return nullptr;
}

void *vorn__vk_get_current_swapchain_image(vorn_swapchain *swapchain) {
    return swapchain ? (void *)swapchain_image(swapchain, swapchain->image_index) : nullptr;
}

// Nothing in the renderer calls the three below; they give the handle asked
// for, or null when there is none.
void *vorn__vk_get_swapchain_image(vorn_swapchain *swapchain, u32 index) {
    return (void *)swapchain_image(swapchain, index);
}

void *vorn__vk_get_swapchain_image_view(vorn_swapchain *swapchain, u32 index) {
    if (!swapchain || index >= vorn__vector_count(swapchain->views) || !swapchain->views[index]) return nullptr;
    return (void *)swapchain->views[index]->view;
}

// `backend` is taken as an array of 64-bit handles (the layout of every
// single-handle back end and of the leading handles of the others).
void *vorn__vk_get_backend_handle(void *backend, u32 index) {
    return backend ? (void *)((const u64 *)backend)[index] : nullptr;
}
