// Reading images back into host-visible buffers.
#include "vk_readback.h"

#include "../resources/buffer.h"
#include "vk_images.h"
#include "vk_memory.h"

// Copies texels of one image layer into a buffer so the CPU can read them after the submission
// finishes. vorn__vk_record_image_read_back vets the request with can_read, moves the layer to the
// transfer-source layout, lets copy_to_buffer record the copy and its host barrier, then puts the
// old layout back. The checks come first, so a refused request leaves the command buffer
// untouched.
static bool can_read(const vorn_image *image, u32 layer, const vorn_buffer *buffer, u64 size, u32 width,
                     u32 height) {
    if (!vorn__vk_has_image(image) || !vorn__vk_pool_buffer(buffer) || buffer->size < size) return false;
    // An undefined layout has no contents to keep, and Vulkan does not allow a transition back
    // into it afterwards.
    if (image->backend->layout == VK_IMAGE_LAYOUT_UNDEFINED) return false;
    if (layer >= vorn__image_layer_count(image)) return false;
    return width && height && width <= image->backend->width && height <= image->backend->height;
}

static void copy_to_buffer(VkCommandBuffer commands, vorn_image *image, u32 layer, vorn_buffer *buffer, u32 width,
                           u32 height) {
    VkBufferImageCopy region = {};
    // Row length and image height stay 0, which means tightly packed: 4-byte texels at width 10
    // make rows of 40 bytes.
    region.bufferOffset = buffer->offset;
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, layer, 1};
    region.imageExtent = {width, height, 1};
    vkCmdCopyImageToBuffer(commands, image->backend->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                           vorn__vk_pool_buffer(buffer), 1, &region);
    // The host reads the bytes once the submission has completed.
    VkMemoryBarrier to_host = {VK_STRUCTURE_TYPE_MEMORY_BARRIER};
    to_host.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    to_host.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &to_host, 0,
                         nullptr, 0, nullptr);
}

i32 vorn__vk_record_image_read_back(vorn_imm_recorder *recorder, vorn_image *image, u32 layer, vorn_buffer *buffer,
                                    u64 size, u32 width, u32 height) {
    if (!recorder || !can_read(image, layer, buffer, size, width, height)) return 0;
    // Taken before the transition, which may change the tracked layout.
    u32 previous = image->backend->layout;
    if (!vorn__vk_transition_image_layout(recorder, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, 0, 1, layer, 1))
        return 0;
    copy_to_buffer(recorder->buffer, image, layer, buffer, width, height);
    vorn__vk_transition_image_layout(recorder, image, previous, 0, 1, layer, 1);
    return 1;
}
