// The start of a pass group's rendering with dynamic rendering. The group's
// rendering info keeps the locations of its views and of its render area's
// size, because image callbacks and transient placement fill them anew at
// each execution; they are read here, when the group begins.
#include "vk_recording.h"

#include "vk_types.h"

// The swapchain image is cleared to opaque black.
static const f32 swapchain_clear[4] = {0.0f, 0.0f, 0.0f, 1.0f};

static VkImageView view_at(vorn_image_view **location) {
    return location && *location ? (*location)->view : VK_NULL_HANDLE;
}

// What colour and depth attachments share: the view and its layout, the
// load and store operations, and the resolve target when there is one.
template <class A>
static VkRenderingAttachmentInfo attachment_info(const A *attachment, VkResolveModeFlagBits resolve_mode) {
    VkRenderingAttachmentInfo out = {VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    out.imageView = view_at(attachment->view);
    out.imageLayout = (VkImageLayout)attachment->layout;
    out.loadOp = (VkAttachmentLoadOp)attachment->load_op;
    out.storeOp = (VkAttachmentStoreOp)attachment->store_op;
    VkImageView resolve = view_at(attachment->resolve_view);
    if (resolve) {
        out.resolveMode = resolve_mode;
        out.resolveImageView = resolve;
        out.resolveImageLayout = (VkImageLayout)attachment->resolve_layout;
    }
    return out;
}

static VkRenderingAttachmentInfo color_info(const vorn_color_attachment *attachment) {
    VkRenderingAttachmentInfo out = attachment_info(attachment, VK_RESOLVE_MODE_AVERAGE_BIT);
    const f32 *clear = swapchain_clear;
    if (!attachment->swapchain && attachment->node) clear = attachment->node->clear_color;
    for (u32 c = 0; c < 4; ++c) out.clearValue.color.float32[c] = clear[c];
    return out;
}

// Depth cannot be averaged; every implementation resolves sample zero.
static VkRenderingAttachmentInfo depth_info(const vorn_depth_attachment *attachment) {
    VkRenderingAttachmentInfo out = attachment_info(attachment, VK_RESOLVE_MODE_SAMPLE_ZERO_BIT);
    out.clearValue.depthStencil.depth = attachment->clear_value[0];
    f32 stencil = attachment->clear_value[1];
    out.clearValue.depthStencil.stencil = stencil > 0.0f && stencil < 256.0f ? (u32)stencil : 0u;
    return out;
}

i32 vorn__vk_begin_render_pass(vorn_command_list *list, vorn_rendering_info *info) {
    VkCommandBuffer cb = vorn__vk_list_buffer(list);
    if (!cb || !info || !list->device || !vorn__vk(list->device)->cmd_begin_rendering) return 0;
    u32 count = vorn__vector_count(info->color_attachments);
    if (count > VORN_VK_MAX_COLOR_ATTACHMENTS) return 0;
    VkRenderingAttachmentInfo colors[VORN_VK_MAX_COLOR_ATTACHMENTS];
    for (u32 i = 0; i < count; ++i) colors[i] = color_info(&info->color_attachments[i]);
    VkRenderingAttachmentInfo depth;
    if (info->depth.present) depth = depth_info(&info->depth);
    VkRenderingInfo rendering = {VK_STRUCTURE_TYPE_RENDERING_INFO};
    rendering.renderArea.offset = {info->area_x, info->area_y};
    rendering.renderArea.extent = {info->area_width ? *info->area_width : 0u,
                                   info->area_height ? *info->area_height : 0u};
    rendering.layerCount = 1;
    rendering.viewMask = info->view_mask;
    rendering.colorAttachmentCount = count;
    rendering.pColorAttachments = count ? colors : nullptr;
    rendering.pDepthAttachment = info->depth.present ? &depth : nullptr;
    vorn__vk(list->device)->cmd_begin_rendering(cb, &rendering);
    return 1;
}
