// Vulkan side of graphics pipelines, and of the legacy render passes and
// framebuffers that a device without dynamic rendering draws with.
#pragma once

#include "vk_types.h"

struct vorn_pipeline;
struct vorn_pipeline_template;
struct vorn_command_list;
struct vorn_rendering_info;
struct vorn_render_target_info;
struct vorn_platform;

// --- Graphics pipelines ---

// The create-info pieces of a graphics pipeline for a template under a
// rendering state. They point into the record itself, so it is filled in
// place and must not move before the pipeline is made.
struct vorn_vk_pipeline_pieces {
    VkPipelineShaderStageCreateInfo stages[2];
    VkPipelineVertexInputStateCreateInfo vertex_input;
    VkPipelineInputAssemblyStateCreateInfo input_assembly;
    VkPipelineViewportStateCreateInfo viewport;
    VkDynamicState dynamic_states[3];
    VkPipelineDynamicStateCreateInfo dynamic;
    VkPipelineRasterizationStateCreateInfo rasterization;
    VkPipelineMultisampleStateCreateInfo multisample;
    VkPipelineDepthStencilStateCreateInfo depth_stencil;
    VkPipelineColorBlendAttachmentState blend_attachments[8];
    VkPipelineColorBlendStateCreateInfo blend;
    VkPipelineRenderingCreateInfo rendering;
    VkGraphicsPipelineCreateInfo info;
};
// Fills the pieces. `fragment` may be null (one stage). Without a render
// pass the rendering formats are chained for dynamic rendering; with one the
// pipeline names it (subpass 0) and chains nothing.
void vorn__vk_fill_pipeline_pieces(const vorn_pipeline_template *pipeline_template,
                                   const vorn_render_target_info *target, VkShaderModule vertex,
                                   VkShaderModule fragment, VkPipelineLayout layout, VkRenderPass render_pass,
                                   vorn_vk_pipeline_pieces *out);

i32 vorn__vk_build_pipeline(vorn_pipeline *pipeline, vorn_command_list *list);
i32 vorn__vk_build_legacy_pipeline(vorn_pipeline *pipeline, vorn_command_list *list);
vorn_vk_handle *vorn__vk_new_pipeline_backend(vorn_context *context);
void vorn__vk_cleanup_pipeline_backend(vorn_pipeline *pipeline);

// --- Legacy render passes and framebuffers ---

// What a legacy render pass of a pass group is made of: attachments (colour,
// then the resolves of resolved colour attachments, then depth) and the one
// subpass's references.
struct vorn_vk_legacy_pass_layout {
    VkAttachmentDescription attachments[17];
    u32 attachment_count;
    VkAttachmentReference colors[8];
    VkAttachmentReference resolves[8];  // used when `resolved`
    VkAttachmentReference depth;
    u32 color_count;
    u32 resolved;   // 1 when any colour attachment is resolved
    u32 has_depth;
};
// Fills the layout from a group's rendering info; 0 for more than eight
// colour attachments.
i32 vorn__vk_legacy_pass_layout(const vorn_rendering_info *info, vorn_vk_legacy_pass_layout *out);
// Clear values in attachment order: each colour attachment's clear colour,
// one zero per resolved attachment, then depth and stencil. Returns how many.
u32 vorn__vk_legacy_clear_values(const vorn_rendering_info *info, VkClearValue *out, u32 capacity);

// The cached render pass of the info's hash, made on first use; null when it
// cannot be made (nothing is cached then).
VkRenderPass vorn__vk_get_legacy_render_pass(vorn_device *device, const vorn_rendering_info *info);
// The cached render pass of a key; null when there is none.
VkRenderPass vorn__vk_find_legacy_render_pass(vorn_device *device, u64 key);
// A render pass from a rendering state, cached under key 0 unless one is
// there already. Nothing in the renderer calls it.
void vorn__vk_create_render_pass(vorn_device *device, const vorn_render_target_info *info);
// A framebuffer of the info's attachment views for this frame in flight;
// null on failure.
VkFramebuffer vorn__vk_create_legacy_framebuffer(vorn_context *context, VkRenderPass render_pass,
                                                 const vorn_rendering_info *info, u32 width, u32 height);
// The view of an attachment with one mip level; for an image of several, a
// view of mip 0 made for this frame in flight. Null on failure.
VkImageView vorn__vk_get_legacy_attachment_view(vorn_context *context, const vorn_image_view *view);
void vorn__vk_cleanup_legacy_framebuffers(vorn_context *context, u32 fif);
// The same for every frame in flight, freeing the lists (context clean-up).
void vorn__vk_release_legacy_framebuffer_lists(vorn_context *context);
void vorn__vk_cleanup_legacy_render_passes(vorn_device *device);
i32 vorn__vk_begin_legacy_render_pass(vorn_command_list *list, vorn_rendering_info *info);
void vorn__vk_end_legacy_render_pass(vorn_command_list *list);

// --- The table ---

// The pipeline entries of the table (dynamic rendering).
void vorn__vk_fill_pipeline_operations(vorn_platform *table);
// Swaps in the legacy pipeline build and render-pass begin and end, and
// fills the legacy framebuffer clean-up.
void vorn__vk_use_legacy_render_passes(vorn_platform *table);
