// Helpers of the image and transfer tests: images made through the back end
// and taken down again, buffers with known bytes, and reading an image back
// through a one-time copy into a host-visible buffer.
#pragma once

#include <vorn_vulkan/backend/platform_table.h>
#include <vorn_vulkan/backend/vk_images.h>
#include <vorn_vulkan/backend/vk_memory.h>
#include <vorn_vulkan/device/one_time.h>
#include <vorn_vulkan/resources/buffer.h>
#include <vorn_vulkan/resources/device_memory.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace image_test {

inline vorn_image_info info(u32 width, u32 height, u32 mips, u32 format, u32 flags) {
    vorn_image_info info = {};
    info.width = width;
    info.height = height;
    info.depth = 1;
    info.mip_levels = mips;
    info.layers = 1;
    info.format = format;
    info.samples = 1;
    info.flags = flags;
    return info;
}

constexpr u32 kTransferImage = VORN_IMAGE_SAMPLED | VORN_IMAGE_TRANSFER_SRC | VORN_IMAGE_TRANSFER_DST;

// Makes the VkImage and its memory through the device's table.
inline bool create(vorn_device *device, vorn_image *image, const vorn_image_info &description) {
    *image = vorn_image{};
    image->tag = vorn__make_tag(VORN_KIND_IMAGE);
    image->info = description;
    return device->platform->create_image(device, nullptr, image, vorn__image_layer_count(image), 1,
                                          description.flags) == 1;
}

// Takes down what create made: the back end with its own block, and the pool range.
inline void destroy(vorn_image *image) {
    vorn__vk_cleanup_image_backend(image);
    if (image->memory) vorn_FreeBufferNow(image->memory);
    image->memory = nullptr;
}

inline vorn_buffer *host_buffer(vorn_device *device, u64 size) {
    vorn_buffer_info info = {};
    vorn_CreateBufferInfo(&info, 4, 1);  // storage, host visible and coherent
    return vorn_CreateBuffer(device, size, &info);
}

inline vorn_buffer *device_buffer(vorn_device *device, u64 size) {
    vorn_buffer_info info = {};
    vorn_CreateBufferInfo(&info, 4, 0);  // storage, device local
    return vorn_CreateBuffer(device, size, &info);
}

inline std::vector<u8> pattern(u64 size, u32 seed) {
    std::vector<u8> bytes(size);
    for (u64 i = 0; i < size; ++i) bytes[i] = (u8)((i * 31 + seed * 7 + (i >> 8)) & 0xFF);
    return bytes;
}

inline std::vector<u8> bytes_of(vorn_buffer *buffer, u64 size) {
    const u8 *data = (const u8 *)vorn_BufferData(buffer);
    return data ? std::vector<u8>(data, data + size) : std::vector<u8>();
}

// Makes the writes of `stages` (with `accesses`) recorded so far visible to
// the host once the command buffer is done.
inline void make_visible_to_host(VkCommandBuffer buffer, VkPipelineStageFlags stages, VkAccessFlags accesses) {
    VkMemoryBarrier to_host = {VK_STRUCTURE_TYPE_MEMORY_BARRIER};
    to_host.srcAccessMask = accesses;
    to_host.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    vkCmdPipelineBarrier(buffer, stages, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &to_host, 0, nullptr, 0, nullptr);
}

// Records a copy of one mip of one layer into `buffer` (the image must be in
// TRANSFER_SRC_OPTIMAL), made visible to the host.
inline void record_image_to_buffer(vorn_imm_recorder *recorder, vorn_image *image, u32 mip, vorn_buffer *buffer,
                                   u32 layer = 0) {
    VkBufferImageCopy region = {};
    region.bufferOffset = buffer->offset;
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, mip, layer, 1};
    u32 width = image->info.width >> mip, height = image->info.height >> mip;
    region.imageExtent = {width ? width : 1, height ? height : 1, 1};
    vkCmdCopyImageToBuffer(recorder->buffer, image->backend->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                           buffer->memory_pool->backend->buffer, 1, &region);
    make_visible_to_host(recorder->buffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT);
}

// The texels of one mip of one layer (4 bytes each), read through a one-time
// copy; the whole image is left in TRANSFER_SRC_OPTIMAL.
inline std::vector<u8> read_back(vorn_device *device, vorn_image *image, u32 mip, u32 layer = 0) {
    u32 width = image->info.width >> mip, height = image->info.height >> mip;
    u64 size = (u64)(width ? width : 1) * (height ? height : 1) * 4;
    vorn_buffer *buffer = host_buffer(device, size);
    EXPECT_NE(buffer, nullptr);
    if (!buffer) return {};
    vorn_imm_recorder *recorder = vorn_imm_BeginCommandBuffer(device, VORN_QUEUE_GRAPHICS);
    EXPECT_NE(recorder, nullptr);
    std::vector<u8> bytes;
    if (recorder) {
        EXPECT_EQ(vorn__vk_transition_image_layout(recorder, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, 0,
                                                   vorn__image_mip_levels(image), 0, vorn__image_layer_count(image)),
                  1);
        record_image_to_buffer(recorder, image, mip, buffer, layer);
        EXPECT_EQ(vorn_imm_EndCommandBuffer(recorder), 1);
        bytes = bytes_of(buffer, size);
    }
    vorn_FreeBufferNow(buffer);
    return bytes;
}

}  // namespace image_test
