// What one-time command buffers record: layout transitions (with access and
// stage masks chosen from the layouts and the queue's capabilities), buffer
// copies, buffer-to-image copies and mip chains. Images keep their current
// layout in their back end; every transition recorded here updates it.
#include "vk_images.h"

#include "../resources/buffer.h"
#include "../resources/device_memory.h"
#include "vk_memory.h"

#include <cstring>

// --- Layout masks ---

u32 vorn__vk_layout_access_mask(u32 layout) {
    switch (layout) {
    // The old contents of an undefined image are discarded, so there are no earlier writes to make
    // available.
    case VK_IMAGE_LAYOUT_UNDEFINED: return 0;
    case VK_IMAGE_LAYOUT_GENERAL: return VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
    case VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL:
        return VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    case VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL:
        return VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    case VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL:
        return VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_SHADER_READ_BIT;
    case VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL: return VK_ACCESS_SHADER_READ_BIT;
    case VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL: return VK_ACCESS_TRANSFER_READ_BIT;
    case VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL: return VK_ACCESS_TRANSFER_WRITE_BIT;
    case VK_IMAGE_LAYOUT_PRESENT_SRC_KHR: return VK_ACCESS_MEMORY_READ_BIT;
    // Layouts without a case get the broad memory accesses, which supported_access lets through
    // for whatever stage is chosen.
    default: return VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
    }
}

// Stages of shader reads on a queue of the given capabilities.
static u32 shader_read_stages(u32 capabilities) {
    // Graphics is tested first, so a queue with both graphics and compute gets all three shader
    // stages, and a compute-only queue just the compute stage. Any other queue gets the bottom of
    // the pipe, since a barrier may not name shader stages that its queue family lacks.
    if (capabilities & VORN_QUEUE_GRAPHICS)
        return VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT |
               VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;
    if (capabilities & VORN_QUEUE_COMPUTE) return VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;
    return VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT;
}

// The stage has to be one the recording queue supports, so the answer depends on its capabilities
// as well as on the layout. A colour attachment gives colour output on a graphics queue and the
// bottom of the pipe on a transfer queue.
u32 vorn__vk_layout_stage_mask(u32 layout, u32 capabilities) {
    bool graphics = (capabilities & VORN_QUEUE_GRAPHICS) != 0;
    switch (layout) {
    // As a source stage, the top of the pipe waits for no earlier work, which suits contents that
    // are discarded.
    case VK_IMAGE_LAYOUT_UNDEFINED: return VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT;
    case VK_IMAGE_LAYOUT_GENERAL:
        return (capabilities & (VORN_QUEUE_GRAPHICS | VORN_QUEUE_COMPUTE)) ? VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT
                                                                            : VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT;
    case VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL:
    case VK_IMAGE_LAYOUT_PRESENT_SRC_KHR:
        return graphics ? VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT : VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT;
    case VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL:
        return graphics ? VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT
                        : VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT;
    case VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL:
    case VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL: return shader_read_stages(capabilities);
    case VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL:
    // Graphics, compute and transfer queues all support the transfer stage, so no capability is
    // tested.
    case VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL: return VK_PIPELINE_STAGE_TRANSFER_BIT;
    default: return VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT;
    }
}

// The aspect a barrier on the whole image names: depth-only and stencil-only
// formats take their own aspect (a colour aspect on them is an invalid
// barrier), combined formats both.
u32 vorn__vk_transition_aspect(u32 format) { return vorn__vk_image_aspects(format).barrier; }

// --- Transitions ---

// A barrier may only name accesses that one of its stages performs: the top
// and bottom of the pipe perform none, and the shader stages do not read
// depth attachments (the read-only depth layout pairs the two).
static u32 supported_access(u32 stages) {
    const u32 shader_stages = VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT |
                              VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;
    const u32 test_stages = VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
    // Vulkan allows the general memory accesses with any stage, so they are in the mask from the
    // start and the rest is added by stage.
    u32 access = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
    if (stages & shader_stages) access |= VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
    if (stages & test_stages)
        access |= VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    if (stages & VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT)
        access |= VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    if (stages & VK_PIPELINE_STAGE_TRANSFER_BIT) access |= VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_TRANSFER_WRITE_BIT;
    return access;
}

// True when [base, base + count) is a non-empty range of [0, total).
static bool range_inside(u32 base, u32 count, u32 total) { return base < total && count && count <= total - base; }

// The layout is held in two places, the back end and the image itself, and both are written here
// so that they stay equal. It is one value per image, not one per mip or layer.
static void set_layout(vorn_image *image, u32 layout) {
    image->backend->layout = layout;
    image->layout = layout;
}

// Records the barrier and nothing else: the tracked layout is untouched, so callers that change an
// image's layout for good must follow with set_layout.
void vorn__vk_record_image_barrier(VkCommandBuffer buffer, VkImage image, const VkImageSubresourceRange &range,
                                   const vorn_vk_layout_change &change) {
    VkImageMemoryBarrier barrier = {VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    barrier.srcAccessMask = change.source_access;
    barrier.dstAccessMask = change.destination_access;
    barrier.oldLayout = (VkImageLayout)change.from;
    barrier.newLayout = (VkImageLayout)change.to;
    // Ignored on both sides means that the barrier does not hand the image from one queue family
    // to another.
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = range;
    vkCmdPipelineBarrier(buffer, change.source_stage, change.destination_stage, 0, 0, nullptr, 0, nullptr, 1,
                         &barrier);
}

i32 vorn__vk_transition_image_layout(vorn_imm_recorder *recorder, vorn_image *image, u32 new_layout, u32 base_mip,
                                     u32 mip_count, u32 base_layer, u32 layer_count) {
    // Vulkan does not allow a transition into the undefined layout, which is valid only as the old
    // one.
    if (!recorder || !vorn__vk_has_image(image) || new_layout == VK_IMAGE_LAYOUT_UNDEFINED) return 0;
    // With 10 mips, base 8 and count 2 pass and count 3 fails. The check compares against what is
    // left after the base, so a huge count cannot wrap round; VK_REMAINING_MIP_LEVELS is therefore
    // refused, and callers must give real counts.
    if (!range_inside(base_mip, mip_count, vorn__image_mip_levels(image))) return 0;
    if (!range_inside(base_layer, layer_count, vorn__image_layer_count(image))) return 0;
    // This is the layout as of the last recorded transition, not what the GPU has reached. Command
    // buffers touching the same image must therefore execute in the order they were recorded.
    u32 old_layout = image->backend->layout;
    u32 source_stage = vorn__vk_layout_stage_mask(old_layout, recorder->capabilities);
    u32 destination_stage = vorn__vk_layout_stage_mask(new_layout, recorder->capabilities);
    // Example for the read-only depth layout on a graphics queue: its accesses are
    // depth-attachment read and shader read, its stages are the shader ones, so the mask drops the
    // attachment read and leaves shader read.
    vorn_vk_layout_change change = {old_layout,
                                    new_layout,
                                    vorn__vk_layout_access_mask(old_layout) & supported_access(source_stage),
                                    vorn__vk_layout_access_mask(new_layout) & supported_access(destination_stage),
                                    source_stage,
                                    destination_stage};
    VkImageSubresourceRange range = {vorn__vk_transition_aspect(image->backend->format), base_mip, mip_count,
                                     base_layer, layer_count};
    vorn__vk_record_image_barrier(recorder->buffer, image->backend->image, range, change);
    // Updated only after the barrier is recorded, so a refused transition leaves the tracked
    // layout as it was.
    set_layout(image, new_layout);
    return 1;
}

i32 vorn__vk_transition_image(vorn_imm_recorder *recorder, vorn_image *image, u32 layout_kind, u32 base_mip,
                              u32 mip_count, u32 base_layer, u32 layer_count) {
    // Tested here although the next function checks the image too, because the image's format is
    // read before that call.
    if (!image) return 0;
    u32 layout = vorn__vk_layout_of_kind(layout_kind, image->info.format);
    return vorn__vk_transition_image_layout(recorder, image, layout, base_mip, mip_count, base_layer, layer_count);
}

u32 vorn__vk_get_image_layout(vorn_image *image) {
    return (image && image->backend) ? image->backend->layout : (u32)VK_IMAGE_LAYOUT_UNDEFINED;
}

// --- Buffer copies ---

// True when [offset, offset + size) lies inside the buffer.
static bool inside(const vorn_buffer *buffer, u64 offset, u64 size) {
    // The offset is compared first so that the subtraction cannot wrap. In a buffer of 256 bytes,
    // offset 200 with size 56 fits and size 57 does not.
    return offset <= buffer->size && size <= buffer->size - offset;
}

i32 vorn__vk_imm_copy_buffer(vorn_imm_recorder *recorder, vorn_buffer *source, vorn_buffer *destination, u64 size,
                             u64 source_offset, u64 destination_offset) {
    // A zero size is refused because Vulkan does not allow empty copy regions.
    if (!recorder || !vorn__vk_pool_buffer(source) || !vorn__vk_pool_buffer(destination) || size == 0) return 0;
    if (!inside(source, source_offset, size) || !inside(destination, destination_offset, size)) return 0;
    VkBufferCopy region = {};
    // A buffer is a range inside its pool's VkBuffer, while the caller's offsets count from the
    // start of that range. A buffer at 4096 with a source offset of 64 is read from 4160.
    region.srcOffset = source->offset + source_offset;
    region.dstOffset = destination->offset + destination_offset;
    region.size = size;
    vkCmdCopyBuffer(recorder->buffer, vorn__vk_pool_buffer(source), vorn__vk_pool_buffer(destination), 1, &region);
    return 1;
}

i32 vorn__vk_copy_buffer_regions_to_image(vorn_imm_recorder *recorder, const VkBufferImageCopy *regions, u32 count,
                                          vorn_buffer *buffer, u64 offset, vorn_image *image) {
    // The scratch block has a fixed size. This assertion and the count limit below together keep
    // the loop within it, so raising the region maximum may need a larger scratch size.
    static_assert(VORN_MAXIMUM_COPY_REGIONS * sizeof(VkBufferImageCopy) <= VORN_COPY_SCRATCH_SIZE, "regions fit");
    if (!recorder || !regions || count == 0 || count > VORN_MAXIMUM_COPY_REGIONS) return 0;
    if (!vorn__vk_pool_buffer(buffer) || !vorn__vk_has_image(image)) return 0;
    vorn_device *device = recorder->device;
    // The caller's regions are const and count from its own offset, so they are adjusted in a
    // temporary copy.
    VkBufferImageCopy *scratch = (VkBufferImageCopy *)vorn__allocate_or_grow(device->allocator, VORN_COPY_SCRATCH_SIZE);
    if (!scratch) return 0;
    for (u32 i = 0; i < count; ++i) {
        scratch[i] = regions[i];
        // Three offsets add up: a buffer at 1024, a call offset of 256 and a region offset of 512
        // read from 1792 in the pool's VkBuffer.
        scratch[i].bufferOffset += buffer->offset + offset;
    }
    // The layout is stated, not looked up: the caller must have moved the image to the transfer
    // destination layout first.
    vkCmdCopyBufferToImage(recorder->buffer, vorn__vk_pool_buffer(buffer), image->backend->image,
                           VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, count, scratch);
    // Vulkan reads the regions while the command is being recorded, so the scratch copy need not
    // outlive the call.
    vorn__allocator_free(device->allocator, scratch);
    return 1;
}

// Fills the first mip of the first layer, colour aspect only. The row length and image height stay
// 0, which tells Vulkan that the texels are tightly packed for the given width and height.
i32 vorn__vk_copy_buffer_to_image(vorn_imm_recorder *recorder, vorn_buffer *buffer, u64 offset, vorn_image *image,
                                  u32 width, u32 height) {
    if (!recorder || !vorn__vk_pool_buffer(buffer) || !vorn__vk_has_image(image)) return 0;
    VkBufferImageCopy region = {};
    region.bufferOffset = buffer->offset + offset;
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    // A stored depth of 0 counts as 1, as Vulkan does not allow an extent with a zero side.
    region.imageExtent = {width, height, image->backend->depth ? image->backend->depth : 1u};
    // The tracked layout is passed on, so the image must already be in one that Vulkan accepts as
    // a copy destination, such as transfer destination or general.
    vkCmdCopyBufferToImage(recorder->buffer, vorn__vk_pool_buffer(buffer), image->backend->image,
                           (VkImageLayout)image->backend->layout, 1, &region);
    return 1;
}

// --- Mip chains ---

static void mip_barrier(VkCommandBuffer buffer, VkImage image, u32 mip, u32 layers, VkImageLayout from,
                        VkImageLayout to, VkAccessFlags source_access, VkAccessFlags destination_access,
                        VkPipelineStageFlags destination_stage) {
    // The source stage is fixed to transfer because what comes before is a copy or a blit. The
    // barrier covers one mip across all given layers.
    vorn__vk_record_image_barrier(buffer, image, {VK_IMAGE_ASPECT_COLOR_BIT, mip, 1, 0, layers},
                                  {(u32)from, (u32)to, source_access, destination_access,
                                   VK_PIPELINE_STAGE_TRANSFER_BIT, destination_stage});
}

// The width and height are those of the source, mip - 1; the destination size is worked out here.
static void blit_mip(VkCommandBuffer buffer, VkImage image, u32 mip, u32 layers, i32 width, i32 height) {
    VkImageBlit blit = {};
    blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, mip - 1, 0, layers};
    blit.srcOffsets[1] = {width, height, 1};
    blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, mip, 0, layers};
    // Sides halve rounding down but not below 1, as Vulkan sizes mips: 5 by 1 becomes 2 by 1.
    blit.dstOffsets[1] = {width > 1 ? width / 2 : 1, height > 1 ? height / 2 : 1, 1};
    vkCmdBlitImage(buffer, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                   &blit, VK_FILTER_LINEAR);
}

// The blits use a linear filter, which Vulkan permits only for formats that report this feature
// for the image's tiling.
static bool filters_linearly(vorn_device *device, u32 format) {
    VkFormatProperties properties = {};
    vkGetPhysicalDeviceFormatProperties(vorn__vk(device)->physical_device, (VkFormat)format, &properties);
    return (properties.optimalTilingFeatures & VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT) != 0;
}

// Fills each mip from the one above it, then leaves the whole image ready for shader reads. All
// mips must be in the transfer destination layout with mip 0 already written. The recorder's queue
// must support graphics, which blits require. An 8 by 2 image with 4 mips goes 8x2, 4x1, 2x1, 1x1.
// A return of 0 means that nothing was recorded.
i32 vorn__vk_generate_mipmaps(vorn_imm_recorder *recorder, vorn_image *image) {
    if (!recorder || !vorn__vk_has_image(image)) return 0;
    // The blits read and write the mips in the transfer layouts.
    if (image->backend->layout != VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL) return 0;
    if (!filters_linearly(recorder->device, image->backend->format)) return 0;
    VkCommandBuffer buffer = recorder->buffer;
    VkImage vk_image = image->backend->image;
    u32 mips = vorn__image_mip_levels(image), layers = vorn__image_layer_count(image);
    i32 width = (i32)image->backend->width, height = (i32)image->backend->height;
    for (u32 mip = 1; mip < mips; ++mip) {
        // The level above was written by the upload or by the previous blit. The barrier makes
        // that write visible before the blit reads it, and moves the level to the source layout.
        mip_barrier(buffer, vk_image, mip - 1, layers, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                    VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT,
                    VK_PIPELINE_STAGE_TRANSFER_BIT);
        blit_mip(buffer, vk_image, mip, layers, width, height);
        // No later blit reads this level, so it takes its final layout now.
        mip_barrier(buffer, vk_image, mip - 1, layers, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                    VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_READ_BIT, VK_ACCESS_SHADER_READ_BIT,
                    VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
        // These steps must match the halving in blit_mip, so that the next source size equals the
        // size just written.
        if (width > 1) width /= 2;
        if (height > 1) height /= 2;
    }
    // The last level is never a blit source, so it is still in the destination layout. For an
    // image with a single mip the loop does not run and this barrier handles mip 0.
    mip_barrier(buffer, vk_image, mips - 1, layers, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT,
                VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
    // Within the loop the levels are in different layouts, which one tracked value cannot
    // describe. It is set once they all agree again.
    set_layout(image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    return 1;
}

// --- Debug names ---

void vorn__vk_set_image_name(vorn_device *device, vorn_image *image, const char *name) {
    if (!vorn__vk_has_image(image)) return;
    vorn__vk_set_object_name(device, VK_OBJECT_TYPE_IMAGE, (u64)image->backend->image, name);
}

void vorn__vk_set_buffer_name(vorn_device *device, vorn_device_memory_pool *pool, const char *name) {
    // The name goes on the pool's VkBuffer, so it covers all the buffers placed in that pool.
    if (!pool || !pool->backend || !pool->backend->buffer) return;
    vorn__vk_set_object_name(device, VK_OBJECT_TYPE_BUFFER, (u64)pool->backend->buffer, name);
}
