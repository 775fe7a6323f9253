// Transfers and barriers that pass callbacks record: buffer copies, upload
// lists, copies and blits of one mip level between graph resources, the
// compute write barrier and clearing an image.
//
// An image copy moves both images to their transfer layouts and back. The
// barriers into the transfer layouts wait for all earlier commands and their
// writes: the copy cannot know which stage last touched the image, and a
// barrier that waits on nothing would leave the copy racing that work.
#include "vk_recording.h"

#include "../graph/uses.h"
#include "vk_images.h"
#include "vk_memory.h"
#include "vk_submit.h"

#include <cstddef>

// --- Pure helpers ---

u64 vorn__reader_pipeline_stages(u32 shader_stages) {
    u64 stages = 0;
    if (shader_stages & VORN_STAGE_VERTEX) stages |= VK_PIPELINE_STAGE_2_VERTEX_SHADER_BIT;
    if (shader_stages & VORN_STAGE_FRAGMENT) stages |= VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT;
    if (shader_stages & VORN_STAGE_COMPUTE) stages |= VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT;
    return stages ? stages : VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
}

VkExtent2D vorn__mip_extent(u32 width, u32 height, u32 mip) {
    u32 w = mip < 32 ? width >> mip : 0, h = mip < 32 ? height >> mip : 0;
    return VkExtent2D{w ? w : 1u, h ? h : 1u};
}

// --- Buffers ---

static bool fits(const vorn_buffer *buffer, u64 size) { return size <= buffer->size; }

void vorn__vk_copy_buffer(vorn_command_list *list, vorn_buffer *source, vorn_buffer *destination, u64 size) {
    VkCommandBuffer cb = vorn__vk_list_buffer(list);
    VkBuffer from = vorn__vk_pool_buffer(source), to = vorn__vk_pool_buffer(destination);
    if (!cb || !from || !to || !size || !fits(source, size) || !fits(destination, size)) return;
    VkBufferCopy region = {source->offset, destination->offset, size};
    vkCmdCopyBuffer(cb, from, to, 1, &region);
}

// The regions are recorded as they are: an upload region has the layout of a
// Vulkan buffer copy.
static_assert(sizeof(vorn_buffer_copy_region) == sizeof(VkBufferCopy), "region layout");
static_assert(offsetof(vorn_buffer_copy_region, source_offset) == offsetof(VkBufferCopy, srcOffset), "source");
static_assert(offsetof(vorn_buffer_copy_region, destination_offset) == offsetof(VkBufferCopy, dstOffset), "target");
static_assert(offsetof(vorn_buffer_copy_region, size) == offsetof(VkBufferCopy, size), "size");

i32 vorn__vk_upload_buffer(vorn_command_list *list, vorn_buffer_upload *upload) {
    if (!upload || !vorn__vector_count(upload->regions)) return 0;
    VkCommandBuffer cb = vorn__vk_list_buffer(list);
    VkBuffer from = vorn__vk_pool_buffer(upload->source), to = vorn__vk_pool_buffer(upload->destination);
    if (!cb || !from || !to) return 0;  // the list stays for a caller that can record it
    vkCmdCopyBuffer(cb, from, to, vorn__vector_count(upload->regions), (const VkBufferCopy *)upload->regions);
    // The regions live in a frame-graph arena and go with it.
    upload->regions = nullptr;
    upload->source = nullptr;
    upload->destination = nullptr;
    upload->flags = 0;
    return 1;
}

// --- Images of graph resources ---

// The layout the resource is in while the current pass runs: its use by the
// pass when the pass names it, else the layout kept for the image in use.
static u32 layout_now(const vorn_command_list *list, vorn_resource_node *node) {
    if (list->current_pass) {
        vorn_resource_node *root = vorn__first_version(node);
        const vorn_graph_map *maps[2] = {&list->current_pass->inputs, &list->current_pass->outputs};
        for (const vorn_graph_map *map : maps) {
            const vorn_resource_usage *usages = vorn__map_values<vorn_resource_usage>(*map);
            for (u32 i = 0; i < vorn__graph_map_count(map); ++i)
                if (usages[i].node && vorn__first_version(usages[i].node) == root) return usages[i].layout;
        }
    }
    if (node->layout_location) return *node->layout_location;
    return node->image.backend->layout;
}

// After a copy an image goes back to the layout it was in; an image that had
// none (UNDEFINED) stays in the transfer layout, which becomes its layout.
static u32 layout_after(vorn_resource_node *node, u32 before, u32 transfer_layout) {
    if (before != VK_IMAGE_LAYOUT_UNDEFINED && before != VK_IMAGE_LAYOUT_PREINITIALIZED) return before;
    if (node->layout_location) *node->layout_location = transfer_layout;
    node->image.backend->layout = transfer_layout;
    return transfer_layout;
}

static VkImageMemoryBarrier2 mip_barrier(vorn_resource_node *node, u32 mip, u32 from, u32 to) {
    VkImageMemoryBarrier2 barrier = {VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
    barrier.oldLayout = (VkImageLayout)from;
    barrier.newLayout = (VkImageLayout)to;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = node->image.backend->image;
    u32 aspect = node->image.backend->barrier_aspect;
    if (!aspect) aspect = VK_IMAGE_ASPECT_COLOR_BIT;
    barrier.subresourceRange = {aspect, mip, 1, 0, 1};
    return barrier;
}

// The aspect copies and blits name: depth for depth images, else colour.
static VkImageAspectFlags copy_aspect(const vorn_resource_node *node) {
    return (node->image.backend->barrier_aspect & VK_IMAGE_ASPECT_DEPTH_BIT) ? VK_IMAGE_ASPECT_DEPTH_BIT
                                                                            : VK_IMAGE_ASPECT_COLOR_BIT;
}

// What a mip copy or blit works on, once both images check out.
struct mip_transfer {
    VkCommandBuffer cb;
    VkImage source, destination;
    VkImageSubresourceLayers source_layers, destination_layers;
    VkExtent2D extent;  // the source mip's, lowered to the destination's
};

static bool usable_mip(const vorn_resource_node *node, u32 mip) {
    return node && vorn__vk_has_image(&node->image) && mip < vorn__image_mip_levels(&node->image);
}

// Moves both images to the transfer layouts, lets `transfer` record the copy,
// and moves them back.
static void transfer_mip(vorn_command_list *list, vorn_resource_node *source, vorn_resource_node *destination,
                         u32 mip, u32 reader_stages, void (*transfer)(const mip_transfer &)) {
    VkCommandBuffer cb = vorn__vk_list_buffer(list);
    if (!cb || !list->device || !vorn__vk(list->device)->cmd_pipeline_barrier2) return;
    if (!usable_mip(source, mip) || !usable_mip(destination, mip)) return;
    u32 source_layout = layout_now(list, source), destination_layout = layout_now(list, destination);
    VkImageMemoryBarrier2 to_transfer[2] = {
        mip_barrier(source, mip, source_layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL),
        mip_barrier(destination, mip, destination_layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL)};
    for (VkImageMemoryBarrier2 &b : to_transfer) {
        b.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
        b.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
        b.dstStageMask = VK_PIPELINE_STAGE_2_TRANSFER_BIT;
    }
    to_transfer[0].dstAccessMask = VK_ACCESS_2_TRANSFER_READ_BIT;
    to_transfer[1].dstAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
    vorn__vk_record_dependency(vorn__vk(list->device), cb, nullptr, 0, to_transfer, 2);

    VkExtent2D from = vorn__mip_extent(source->image.info.width, source->image.info.height, mip);
    VkExtent2D to = vorn__mip_extent(destination->image.info.width, destination->image.info.height, mip);
    VkExtent2D extent = {from.width < to.width ? from.width : to.width,
                         from.height < to.height ? from.height : to.height};
    mip_transfer work = {cb,
                         source->image.backend->image,
                         destination->image.backend->image,
                         {copy_aspect(source), mip, 0, 1},
                         {copy_aspect(destination), mip, 0, 1},
                         extent};
    transfer(work);

    VkImageMemoryBarrier2 back[2] = {
        mip_barrier(source, mip, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                    layout_after(source, source_layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL)),
        mip_barrier(destination, mip, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                    layout_after(destination, destination_layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL))};
    back[0].srcAccessMask = VK_ACCESS_2_TRANSFER_READ_BIT;
    back[1].srcAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
    for (VkImageMemoryBarrier2 &b : back) {
        b.srcStageMask = VK_PIPELINE_STAGE_2_TRANSFER_BIT;
        b.dstStageMask = vorn__reader_pipeline_stages(reader_stages);
        b.dstAccessMask = VK_ACCESS_2_SHADER_READ_BIT;
    }
    vorn__vk_record_dependency(vorn__vk(list->device), cb, nullptr, 0, back, 2);
}

static void copy_mip(const mip_transfer &work) {
    VkImageCopy region = {};
    region.srcSubresource = work.source_layers;
    region.dstSubresource = work.destination_layers;
    region.extent = {work.extent.width, work.extent.height, 1};
    vkCmdCopyImage(work.cb, work.source, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, work.destination,
                   VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
}

static void blit_mip(const mip_transfer &work) {
    VkImageBlit region = {};
    region.srcSubresource = work.source_layers;
    region.dstSubresource = work.destination_layers;
    region.srcOffsets[1] = {(i32)work.extent.width, (i32)work.extent.height, 1};
    region.dstOffsets[1] = region.srcOffsets[1];
    vkCmdBlitImage(work.cb, work.source, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, work.destination,
                   VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region, VK_FILTER_NEAREST);
}

void vorn__vk_copy_image_mip(vorn_command_list *list, vorn_resource_node *source, vorn_resource_node *destination,
                             u32 mip, u32 reader_stages) {
    transfer_mip(list, source, destination, mip, reader_stages, copy_mip);
}

void vorn__vk_blit_image_mip(vorn_command_list *list, vorn_resource_node *source, vorn_resource_node *destination,
                             u32 mip, u32 reader_stages) {
    transfer_mip(list, source, destination, mip, reader_stages, blit_mip);
}

// Compute writes of one mip made visible to later compute reads and writes
// (a later dispatch that writes again must not overtake this one either).
void vorn__vk_image_write_barrier(vorn_command_list *list, vorn_resource_node *node, u32 mip) {
    VkCommandBuffer cb = vorn__vk_list_buffer(list);
    if (!cb || !usable_mip(node, mip)) return;
    vorn__vk_record_image_barrier(cb, node->image.backend->image, {VK_IMAGE_ASPECT_COLOR_BIT, mip, 1, 0, 1},
                                  {VK_IMAGE_LAYOUT_GENERAL, VK_IMAGE_LAYOUT_GENERAL, VK_ACCESS_SHADER_WRITE_BIT,
                                   VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT,
                                   VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT});
}

// Compute writes to any memory made visible to the shader reads and writes
// of every later command: for dispatches that reach their resources through
// the bindless arrays, where the device cannot tell which of the described
// images and buffers a dispatch touches.
void vorn__vk_compute_memory_barrier(vorn_command_list *list) {
    VkCommandBuffer cb = vorn__vk_list_buffer(list);
    if (!cb) return;
    VkMemoryBarrier barrier = {VK_STRUCTURE_TYPE_MEMORY_BARRIER};
    barrier.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
    vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 1, &barrier, 0,
                         nullptr, 0, nullptr);
}

// --- Clearing ---

static void whole_image_barrier(VkCommandBuffer cb, VkImage image, const vorn_vk_layout_change &change) {
    vorn__vk_record_image_barrier(
        cb, image, {VK_IMAGE_ASPECT_COLOR_BIT, 0, VK_REMAINING_MIP_LEVELS, 0, VK_REMAINING_ARRAY_LAYERS}, change);
}

// Clears mip 0 of layer 0 to zeros. The whole image passes through
// TRANSFER_DST and returns to the layout it had, so that the layout the
// image keeps stays true; an image without one (UNDEFINED) keeps TRANSFER_DST.
i32 vorn__vk_clear_image(vorn_command_list *list, vorn_image *image) {
    VkCommandBuffer cb = vorn__vk_list_buffer(list);
    if (!cb || !vorn__vk_has_image(image) || image->backend->barrier_aspect != VK_IMAGE_ASPECT_COLOR_BIT) return 0;
    VkImage handle = image->backend->image;
    u32 before = image->backend->layout;
    whole_image_barrier(cb, handle,
                        {before, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_ACCESS_MEMORY_WRITE_BIT,
                         VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                         VK_PIPELINE_STAGE_TRANSFER_BIT});
    VkClearColorValue zero = {};
    VkImageSubresourceRange range = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdClearColorImage(cb, handle, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1, &range);
    if (before == VK_IMAGE_LAYOUT_UNDEFINED || before == VK_IMAGE_LAYOUT_PREINITIALIZED) {
        image->backend->layout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        image->layout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        return 1;
    }
    whole_image_barrier(cb, handle,
                        {VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, before, VK_ACCESS_TRANSFER_WRITE_BIT,
                         VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                         VK_PIPELINE_STAGE_ALL_COMMANDS_BIT});
    return 1;
}
