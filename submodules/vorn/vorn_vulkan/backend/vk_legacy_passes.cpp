// Legacy render passes for devices that draw without dynamic rendering: one
// VkRenderPass per distinct attachment description of a pass group, cached in
// the device by the description's hash; framebuffers (and single-mip views of
// attachments that have several mips) made per frame and destroyed when the
// frame in flight comes round again; beginning and ending such a pass.
#include "vk_pipelines.h"

#include "../debug/log.h"
#include "../graph/records.h"
#include "vk_images.h"
#include "vk_recording.h"

// --- What a render pass is made of ---

static VkImageLayout layout_or(u32 layout, VkImageLayout fallback) {
    // 0 is VK_IMAGE_LAYOUT_UNDEFINED, which Vulkan does not allow as a final layout, so an unset
    // layout is replaced by the fallback.
    return layout ? (VkImageLayout)layout : fallback;
}

// Initial and final layout are the same, so the pass itself makes no transition and the image must
// be in that layout when the pass begins. Stencil contents are neither loaded nor stored. A sample
// count equals its flag bit: 4 is VK_SAMPLE_COUNT_4_BIT.
static VkAttachmentDescription attachment(u32 format, u32 samples, u32 load_op, u32 store_op, VkImageLayout layout) {
    VkAttachmentDescription a{};
    a.format = (VkFormat)format;
    a.samples = (VkSampleCountFlagBits)samples;
    a.loadOp = (VkAttachmentLoadOp)load_op;
    a.storeOp = (VkAttachmentStoreOp)store_op;
    a.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    a.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    a.initialLayout = layout;
    a.finalLayout = layout;
    return a;
}

// Vulkan takes either no resolve array or one entry per colour, so colours without a resolve view
// get VK_ATTACHMENT_UNUSED. With three colours of which only the second resolves, resolves becomes
// unused, 3, unused, and a depth attachment would follow at 4. This has to run after the colours
// are in place, since colour i must be attachment i.
static void add_resolves(const vorn_rendering_info *info, vorn_vk_legacy_pass_layout *out) {
    for (u32 i = 0; i < out->color_count; ++i) {
        const vorn_color_attachment &c = info->color_attachments[i];
        out->resolves[i] = {VK_ATTACHMENT_UNUSED, VK_IMAGE_LAYOUT_UNDEFINED};
        if (!c.resolve_view) continue;
        VkImageLayout layout = layout_or(c.resolve_layout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
        out->resolves[i] = {out->attachment_count, layout};
        out->attachments[out->attachment_count++] =
            attachment(c.format, 1, VK_ATTACHMENT_LOAD_OP_DONT_CARE, VK_ATTACHMENT_STORE_OP_STORE, layout);
    }
}

// Attachments keep the layouts the group's barriers put them in.
i32 vorn__vk_legacy_pass_layout(const vorn_rendering_info *info, vorn_vk_legacy_pass_layout *out) {
    *out = vorn_vk_legacy_pass_layout{};
    u32 count = vorn__vector_count(info->color_attachments);
    // Up to 8 colours, each with a resolve, and one depth make 17 attachments, the length of the
    // view and clear value arrays in this file. With more colours the layout is left empty and 0
    // is returned.
    if (count > 8) return 0;
    u32 samples = info->samples ? info->samples : 1;
    out->color_count = count;
    for (u32 i = 0; i < count; ++i) {
        const vorn_color_attachment &c = info->color_attachments[i];
        VkImageLayout layout = layout_or(c.layout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
        out->colors[i] = {i, layout};
        out->attachments[out->attachment_count++] = attachment(c.format, samples, c.load_op, c.store_op, layout);
        if (c.resolve_view) out->resolved = 1;
    }
    if (out->resolved) add_resolves(info, out);
    // Depth takes the last index, after colours and resolves; gather_views and
    // vorn__vk_legacy_clear_values rely on the same order.
    if (info->depth.present) {
        const vorn_depth_attachment &d = info->depth;
        VkImageLayout layout = layout_or(d.layout, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
        out->has_depth = 1;
        out->depth = {out->attachment_count, layout};
        out->attachments[out->attachment_count++] = attachment(d.format, samples, d.load_op, d.store_op, layout);
    }
    return 1;
}

// Vulkan matches clear values to attachments by index, so the order follows
// vorn__vk_legacy_pass_layout. Values of attachments that are not cleared on load are ignored but
// hold their place. Filling stops at capacity, and the number written is returned.
u32 vorn__vk_legacy_clear_values(const vorn_rendering_info *info, VkClearValue *out, u32 capacity) {
    u32 count = 0, colors = vorn__vector_count(info->color_attachments), resolves = 0;
    for (u32 i = 0; i < colors && count < capacity; ++i) {
        const vorn_color_attachment &c = info->color_attachments[i];
        VkClearValue value{};
        if (c.node)
            for (u32 k = 0; k < 4; ++k) value.color.float32[k] = c.node->clear_color[k];
        out[count++] = value;
        if (c.resolve_view) ++resolves;
    }
    // Placeholders for the resolve attachments: with two colours and one resolve the depth value
    // lands at index 3; without them it would land at 2, the index of the resolve.
    for (u32 i = 0; i < resolves && count < capacity; ++i) out[count++] = VkClearValue{};
    if (info->depth.present && count < capacity) {
        VkClearValue value{};
        value.depthStencil = {info->depth.clear_value[0], 0};
        out[count++] = value;
    }
    return count;
}

// --- Making and caching render passes ---

static VkRenderPass make_render_pass(vorn_device *device, const vorn_vk_legacy_pass_layout *layout, u32 view_mask) {
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = layout->color_count;
    subpass.pColorAttachments = layout->color_count ? layout->colors : nullptr;
    subpass.pResolveAttachments = layout->resolved ? layout->resolves : nullptr;
    subpass.pDepthStencilAttachment = layout->has_depth ? &layout->depth : nullptr;
    const VkPipelineStageFlags stages =
        VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT;
    const VkAccessFlags writes = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    // The first dependency orders this pass after earlier work in the same stages, but its source
    // access of 0 makes no earlier writes available. The second makes the pass's writes available
    // and names no later reader, so work that reads the attachments afterwards needs a barrier of
    // its own.
    VkSubpassDependency dependencies[2] = {
        {VK_SUBPASS_EXTERNAL, 0, stages, stages, 0, writes, 0},
        {0, VK_SUBPASS_EXTERNAL, stages, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, writes, 0, 0},
    };
    VkRenderPassMultiviewCreateInfo multiview{VK_STRUCTURE_TYPE_RENDER_PASS_MULTIVIEW_CREATE_INFO};
    multiview.subpassCount = 1;
    multiview.pViewMasks = &view_mask;
    VkRenderPassCreateInfo info{VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO};
    // A view mask of 0 means no multiview and leaves the struct out. A mask of 3 draws into views
    // 0 and 1, which are layers 0 and 1 of the attachment views.
    info.pNext = view_mask ? &multiview : nullptr;
    info.attachmentCount = layout->attachment_count;
    info.pAttachments = layout->attachments;
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    info.dependencyCount = 2;
    info.pDependencies = dependencies;
    vorn_vk_device *vk = vorn__vk(device);
    VkRenderPass render_pass = VK_NULL_HANDLE;
    VkResult result = vkCreateRenderPass(vk->device, &info, &vk->callbacks, &render_pass);
    vorn__vk_store_result(vk, result);
    if (result == VK_SUCCESS) return render_pass;
    VORN_LOG_VK_RESULT(device, result);
    return VK_NULL_HANDLE;
}

// The key leads to a slot in legacy_passes. The result is null for an unknown key, for an index
// beyond the vector and for a slot that holds no pass, so callers treat all three as not cached.
VkRenderPass vorn__vk_find_legacy_render_pass(vorn_device *device, u64 key) {
    vorn_vk_device *vk = device ? vorn__vk(device) : nullptr;
    if (!vk) return VK_NULL_HANDLE;
    vorn_map_key *entry = vorn__find_key(vk->legacy_pass_keys, key);
    if (!entry || entry->index >= vorn__vector_count(vk->legacy_passes)) return VK_NULL_HANDLE;
    return vk->legacy_passes[entry->index];
}

// Room for one more render pass and key, taken before the pass is made so
// that a made pass is always cached.
static i32 reserve_render_pass(vorn_device *device) {
    vorn_vk_device *vk = vorn__vk(device);
    return vorn__vector_reserve_for(device->allocator, &vk->legacy_passes, vorn__vector_count(vk->legacy_passes) + 1) &&
           vorn__vector_reserve_for(device->allocator, &vk->legacy_pass_keys,
                                    vorn__vector_count(vk->legacy_pass_keys) + 1);
}

static void cache_render_pass(vorn_device *device, u64 key, VkRenderPass render_pass) {
    vorn_vk_device *vk = vorn__vk(device);
    u32 slot = 0;
    // A free slot is reused before the vector grows, and other passes keep their indices either
    // way, so the entries of other keys stay right. The results of the push and the insert are not
    // checked, which is why reserve_render_pass has to come first.
    if (vorn__vector_pop_value(vk->free_legacy_pass_slots, &slot)) {
        vk->legacy_passes[slot] = render_pass;
    } else {
        slot = vorn__vector_count(vk->legacy_passes);
        vorn__vector_push_value(device->allocator, &vk->legacy_passes, render_pass);
    }
    vk->last_legacy_pass_slot = slot;
    // The key can exist already when vorn__vk_find_legacy_render_pass found its slot empty or out
    // of range; the entry is then pointed at the new slot instead of being added twice.
    vorn_map_key *found = vorn__find_key(vk->legacy_pass_keys, key);
    if (found) found->index = slot;
    else vorn__insert_key(device->allocator, &vk->legacy_pass_keys, key, slot);
    vorn__log(device->log_path, "Created legacy VkRenderPass (cache size: %i)\n",
              (i32)vorn__vector_count(vk->legacy_passes));
}

// When Vulkan refuses the pass, nothing is cached, so the next request with the same key tries
// again.
static VkRenderPass make_and_cache(vorn_device *device, u64 key, const vorn_vk_legacy_pass_layout *layout,
                                   u32 view_mask) {
    if (!reserve_render_pass(device)) return VK_NULL_HANDLE;
    VkRenderPass render_pass = make_render_pass(device, layout, view_mask);
    if (render_pass) cache_render_pass(device, key, render_pass);
    return render_pass;
}

VkRenderPass vorn__vk_get_legacy_render_pass(vorn_device *device, const vorn_rendering_info *info) {
    if (!device || !vorn__vk(device) || !info) return VK_NULL_HANDLE;
    // The hash alone decides the match: infos with equal hashes get the same pass without their
    // attachments or view masks being compared, so whatever shapes the pass has to go into the
    // hash.
    if (VkRenderPass found = vorn__vk_find_legacy_render_pass(device, info->hash)) return found;
    vorn_vk_legacy_pass_layout layout;
    if (!vorn__vk_legacy_pass_layout(info, &layout)) return VK_NULL_HANDLE;
    return make_and_cache(device, info->hash, &layout, info->view_mask);
}

// Colour attachments cleared on load and stored, and a depth attachment
// likewise when the state names a depth format.
void vorn__vk_create_render_pass(vorn_device *device, const vorn_render_target_info *target) {
    // This pass is kept under key 0 and made once: while it is cached, later calls return here
    // whatever their target describes. The function returns nothing, so the handle has to be
    // looked up with vorn__vk_find_legacy_render_pass and key 0.
    if (!device || !vorn__vk(device) || !target || vorn__vk_find_legacy_render_pass(device, 0)) return;
    vorn_vk_legacy_pass_layout layout{};
    u32 samples = target->samples ? target->samples : 1;
    // Colours beyond the eighth are dropped here, whereas vorn__vk_legacy_pass_layout refuses such
    // a pass.
    layout.color_count = target->color_count < 8 ? target->color_count : 8;
    for (u32 i = 0; i < layout.color_count; ++i) {
        layout.colors[i] = {i, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
        layout.attachments[layout.attachment_count++] =
            attachment(target->color_formats[i], samples, VK_ATTACHMENT_LOAD_OP_CLEAR, VK_ATTACHMENT_STORE_OP_STORE,
                       VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    }
    if (target->depth_format) {
        layout.has_depth = 1;
        layout.depth = {layout.attachment_count, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
        layout.attachments[layout.attachment_count++] =
            attachment(target->depth_format, samples, VK_ATTACHMENT_LOAD_OP_CLEAR, VK_ATTACHMENT_STORE_OP_STORE,
                       VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
    }
    make_and_cache(device, 0, &layout, target->view_mask);
}

// The GPU must be done with the passes first, as Vulkan forbids destroying one in use. Empty slots
// are skipped, and without a logical device the lists are still released. Passes, keys and free
// slots go together because the keys and free slots refer to passes by index.
void vorn__vk_cleanup_legacy_render_passes(vorn_device *device) {
    vorn_vk_device *vk = device ? vorn__vk(device) : nullptr;
    if (!vk) return;
    for (u32 i = 0; i < vorn__vector_count(vk->legacy_passes); ++i)
        if (vk->legacy_passes[i] && vk->device) vkDestroyRenderPass(vk->device, vk->legacy_passes[i], &vk->callbacks);
    vorn__vector_release(device->allocator, &vk->legacy_passes);
    vorn__vector_release(device->allocator, &vk->legacy_pass_keys);
    vorn__vector_release(device->allocator, &vk->free_legacy_pass_slots);
    vk->last_legacy_pass_slot = 0;
}

// --- Framebuffers of a frame in flight ---

static VkImageView make_mip0_view(vorn_context *context, const vorn_image *image) {
    vorn_vector<VkImageView> *list = &context->backend->legacy_views[context->current_fif & 1];
    // Room is taken before the view is made, so a made view is sure to be on the list that
    // destroys it.
    if (!vorn__vector_reserve_for(context->allocator, list, vorn__vector_count(*list) + 1)) return VK_NULL_HANDLE;
    u32 layers = vorn__image_layer_count(image);
    u32 view_type = layers > 1 ? VK_IMAGE_VIEW_TYPE_2D_ARRAY : VK_IMAGE_VIEW_TYPE_2D;
    VkImageView view = VK_NULL_HANDLE;
    // Mip 0 alone, with all layers: a framebuffer attachment must be a view of exactly one mip
    // level.
    VkResult result = vorn__vk_create_view_handle(context->device, image, view_type, 0, 1, 0, layers, &view);
    if (result != VK_SUCCESS) {
        VORN_LOG_VK_RESULT(context->device, result);
        return VK_NULL_HANDLE;
    }
    vorn__vector_push_value(context->allocator, list, view);
    return view;
}

// An image with one mip level uses the view it already has, through handle when that is set. With
// more levels each call makes a new view that belongs to the current frame in flight, so the
// caller must neither destroy it nor keep it beyond that frame.
VkImageView vorn__vk_get_legacy_attachment_view(vorn_context *context, const vorn_image_view *view) {
    if (!context || !context->backend || !view) return VK_NULL_HANDLE;
    const vorn_image *image = view->image;
    if (!image || vorn__image_mip_levels(image) <= 1) return view->handle ? *view->handle : view->view;
    return vorn__vk_has_image(image) ? make_mip0_view(context, image) : VK_NULL_HANDLE;
}

static VkImageView view_at(vorn_context *context, vorn_image_view *const *location) {
    // The info stores where a view pointer lives, so the view used is the one found there at this
    // moment.
    return location ? vorn__vk_get_legacy_attachment_view(context, *location) : VK_NULL_HANDLE;
}

// The views in render-pass order: colours, resolves, depth. 0 when one is missing.
static u32 gather_views(vorn_context *context, const vorn_rendering_info *info, VkImageView *views) {
    // Views made before a missing one stay on the frame's list and go when that list is cleaned
    // up. A 0 can also mean that the pass has no attachments; the caller tells the two apart.
    u32 count = 0, colors = vorn__vector_count(info->color_attachments);
    if (colors > 8) return 0;
    for (u32 i = 0; i < colors; ++i)
        if (!(views[count++] = view_at(context, info->color_attachments[i].view))) return 0;
    for (u32 i = 0; i < colors; ++i)
        if (info->color_attachments[i].resolve_view &&
            !(views[count++] = view_at(context, info->color_attachments[i].resolve_view)))
            return 0;
    if (info->depth.present && !(views[count++] = view_at(context, info->depth.view))) return 0;
    return count;
}

VkFramebuffer vorn__vk_create_legacy_framebuffer(vorn_context *context, VkRenderPass render_pass,
                                                 const vorn_rendering_info *info, u32 width, u32 height) {
    if (!context || !context->backend || !render_pass || !info) return VK_NULL_HANDLE;
    vorn_vk_device *vk = vorn__vk(context->device);
    vorn_vector<VkFramebuffer> *list = &context->backend->legacy_framebuffers[context->current_fif & 1];
    VkImageView views[17];
    u32 count = gather_views(context, info, views);
    // Having no views is an error only when the info names attachments: no colours and no depth
    // sum to 0 and go on to a framebuffer without attachments, while 2 colours with one view
    // missing stop here.
    if ((!count && vorn__vector_count(info->color_attachments) + info->depth.present) ||
        !vorn__vector_reserve_for(context->allocator, list, vorn__vector_count(*list) + 1))
        return VK_NULL_HANDLE;
    VkFramebufferCreateInfo create{VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO};
    create.renderPass = render_pass;
    create.attachmentCount = count;
    create.pAttachments = views;
    create.width = width;
    create.height = height;
    // One layer even for layered views, as Vulkan requires when the render pass uses multiview;
    // the view mask then picks the layers.
    create.layers = 1;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    VkResult result = vkCreateFramebuffer(vk->device, &create, &vk->callbacks, &framebuffer);
    vorn__vk_store_result(vk, result);
    if (result != VK_SUCCESS) {
        VORN_LOG_VK_RESULT(context->device, result);
        return VK_NULL_HANDLE;
    }
    vorn__vector_push_value(context->allocator, list, framebuffer);
    return framebuffer;
}

// The GPU must have finished that frame in flight, since its command buffers use these objects
// until then. The lists are emptied after the destruction so that a second cleanup finds nothing
// to destroy.
void vorn__vk_cleanup_legacy_framebuffers(vorn_context *context, u32 fif) {
    vorn_vk_context *backend = context ? context->backend : nullptr;
    vorn_vk_device *vk = backend ? vorn__vk(context->device) : nullptr;
    if (!vk || !vk->device || fif >= VORN_FRAMES_IN_FLIGHT) return;
    vorn_vector<VkImageView> views = backend->legacy_views[fif];
    for (u32 i = 0; i < vorn__vector_count(views); ++i) vkDestroyImageView(vk->device, views[i], &vk->callbacks);
    vorn__vector_clear(views);
    vorn_vector<VkFramebuffer> framebuffers = backend->legacy_framebuffers[fif];
    for (u32 i = 0; i < vorn__vector_count(framebuffers); ++i)
        vkDestroyFramebuffer(vk->device, framebuffers[i], &vk->callbacks);
    vorn__vector_clear(framebuffers);
}

void vorn__vk_release_legacy_framebuffer_lists(vorn_context *context) {
    if (!context || !context->backend) return;
    for (u32 f = 0; f < VORN_FRAMES_IN_FLIGHT; ++f) {
        // Destruction comes before the release, because the lists hold the handles that have to be
        // destroyed.
        vorn__vk_cleanup_legacy_framebuffers(context, f);
        vorn__vector_release(context->allocator, &context->backend->legacy_views[f]);
        vorn__vector_release(context->allocator, &context->backend->legacy_framebuffers[f]);
    }
}

// --- Beginning and ending a pass ---

i32 vorn__vk_begin_legacy_render_pass(vorn_command_list *list, vorn_rendering_info *info) {
    VkCommandBuffer command_buffer = vorn__vk_list_buffer(list);
    if (!command_buffer || !info || !list->context || !info->area_width || !info->area_height) return 0;
    vorn_context *context = list->context;
    VkRenderPass render_pass = vorn__vk_get_legacy_render_pass(context->device, info);
    // The area sizes are pointers, so the values used are those they hold at the time of
    // recording.
    u32 width = *info->area_width, height = *info->area_height;
    VkFramebuffer framebuffer =
        render_pass ? vorn__vk_create_legacy_framebuffer(context, render_pass, info, width, height) : VK_NULL_HANDLE;
    // Nothing has been recorded yet at this point, but a render pass made above stays cached for
    // the next attempt.
    if (!framebuffer) return 0;
    VkClearValue clear_values[17];
    VkRenderPassBeginInfo begin{VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
    begin.renderPass = render_pass;
    begin.framebuffer = framebuffer;
    begin.renderArea = {{info->area_x, info->area_y}, {width, height}};
    begin.clearValueCount = vorn__vk_legacy_clear_values(info, clear_values, 17);
    begin.pClearValues = clear_values;
    vkCmdBeginRenderPass(command_buffer, &begin, VK_SUBPASS_CONTENTS_INLINE);
    return 1;
}

// Vulkan allows this only inside a pass, and the check here covers the command buffer alone, so it
// must follow a begin that returned 1.
void vorn__vk_end_legacy_render_pass(vorn_command_list *list) {
    VkCommandBuffer command_buffer = vorn__vk_list_buffer(list);
    if (command_buffer) vkCmdEndRenderPass(command_buffer);
}
