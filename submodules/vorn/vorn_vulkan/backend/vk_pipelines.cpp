// Graphics pipelines built from templates for a pass's rendering state: for
// dynamic rendering (the attachment formats chained to the create info) or
// against a cached legacy render pass. Also the table entries of pipelines
// and the switch to legacy render passes.
#include "vk_pipelines.h"

#include "../debug/log.h"
#include "../graph/records.h"
#include "../resources/descriptors.h"
#include "../resources/pipeline.h"
#include "../resources/shader.h"
#include "platform_table.h"
#include "vk_memory.h"
#include "vk_shaders.h"

#include <cstddef>

// Each build takes one path: check that the pipeline has what it needs, turn the template's
// shaders into modules, fill one record of create-info pieces, create the VkPipeline, then destroy
// the modules. The dynamic and legacy builds differ in the render pass handed down that path, null
// for dynamic rendering. The outcome lands in two places: the handle in the pipeline's backend
// record, and a failure flag on its template. That backend record has to exist before a build and
// is freed by the clean-up here. The last functions write these entry points into the platform
// table, dynamic ones first, legacy ones over them.
static constexpr u32 STAMP_GRAPHICS_PIPELINE = vorn__stamp_word(0x12, VORN_ALLOCATION_CATEGORY_RENDERER);

// The template's vertex input descriptions are laid out as Vulkan's, so the
// create info points at them directly.
static_assert(sizeof(vorn_vertex_binding) == sizeof(VkVertexInputBindingDescription), "binding layout");
// Size and last field are pinned here. Swapping two earlier fields of equal size would still
// compile, so their order has to follow Vulkan's by hand.
static_assert(offsetof(vorn_vertex_binding, input_rate) == offsetof(VkVertexInputBindingDescription, inputRate),
              "binding layout");
static_assert(sizeof(vorn_vertex_attribute) == sizeof(VkVertexInputAttributeDescription), "attribute layout");
static_assert(offsetof(vorn_vertex_attribute, offset) == offsetof(VkVertexInputAttributeDescription, offset),
              "attribute layout");

// --- Create-info pieces ---

static void fill_stages(const vorn_pipeline_template *t, VkShaderModule vertex, VkShaderModule fragment,
                        vorn_vk_pipeline_pieces *out) {
    out->stages[0] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
    out->stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    out->stages[0].module = vertex;
    // The entry name is borrowed from the template, which therefore has to outlive the create
    // call.
    out->stages[0].pName = t->vertex_entry;
    // Filled even when the fragment module is null; the stage count set later then keeps Vulkan
    // from reading this entry.
    out->stages[1] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
    out->stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    out->stages[1].module = fragment;
    out->stages[1].pName = t->fragment_entry;
}

// Leaves zero counts and null pointers when the template turns vertex input off, which suits
// shaders that take no vertex attributes. Otherwise the descriptions are borrowed from the
// template's vectors, so those must not grow or be freed before the pipeline is made.
static void fill_vertex_input(const vorn_pipeline_template *t, vorn_vk_pipeline_pieces *out) {
    out->vertex_input = {VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
    if (t->vertex_input_disabled) return;
    out->vertex_input.vertexBindingDescriptionCount = vorn__vector_count(t->bindings);
    out->vertex_input.pVertexBindingDescriptions = (const VkVertexInputBindingDescription *)t->bindings;
    out->vertex_input.vertexAttributeDescriptionCount = vorn__vector_count(t->attributes);
    out->vertex_input.pVertexAttributeDescriptions = (const VkVertexInputAttributeDescription *)t->attributes;
}

static void fill_fixed_states(const vorn_pipeline_template *t, const vorn_render_target_info *target,
                              vorn_vk_pipeline_pieces *out) {
    out->input_assembly = {VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
    // The template holds Vulkan's own numeric values for its enums, here and in the casts below,
    // so nothing is translated or range-checked.
    out->input_assembly.topology = (VkPrimitiveTopology)t->topology;
    out->viewport = {VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
    // Counts without pointers are enough because viewport and scissor are dynamic. A command
    // buffer has to set both before it draws with the pipeline.
    out->viewport.viewportCount = 1;
    out->viewport.scissorCount = 1;
    out->dynamic_states[0] = VK_DYNAMIC_STATE_VIEWPORT;
    out->dynamic_states[1] = VK_DYNAMIC_STATE_SCISSOR;
    out->dynamic_states[2] = VK_DYNAMIC_STATE_DEPTH_BIAS;
    out->dynamic = {VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
    // Depth bias sits last in the array so that the count alone can drop it: 3 entries with bias
    // enabled, 2 without. When it is listed, the command buffer has to set the bias before
    // drawing.
    out->dynamic.dynamicStateCount = t->depth_bias_enable ? 3 : 2;
    out->dynamic.pDynamicStates = out->dynamic_states;
    VkPipelineRasterizationStateCreateInfo &r = out->rasterization;
    r = {VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
    r.depthClampEnable = t->depth_clamp_enable;
    r.rasterizerDiscardEnable = t->rasterizer_discard_enable;
    r.polygonMode = (VkPolygonMode)t->polygon_mode;
    r.cullMode = t->cull_mode;
    r.frontFace = (VkFrontFace)t->front_face;
    r.depthBiasEnable = t->depth_bias_enable;
    // With bias enabled the state is dynamic, and Vulkan then ignores these three values in favour
    // of those set while recording.
    r.depthBiasConstantFactor = t->depth_bias_constant_factor;
    r.depthBiasClamp = t->depth_bias_clamp;
    r.depthBiasSlopeFactor = t->depth_bias_slope_factor;
    r.lineWidth = t->line_width;
    // A multisampled pass draws with its attachments' sample count.
    out->multisample = {VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
    // Vulkan's sample bits equal the counts they stand for, so a target with 4 samples casts
    // straight to VK_SAMPLE_COUNT_4_BIT. A count of 0 becomes 1, since zero is no valid sample
    // count.
    out->multisample.rasterizationSamples = (VkSampleCountFlagBits)(target->samples ? target->samples : 1);
    VkPipelineDepthStencilStateCreateInfo &d = out->depth_stencil;
    d = {VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
    d.depthTestEnable = t->depth_test_enable;
    d.depthWriteEnable = t->depth_write_enable;
    d.depthCompareOp = (VkCompareOp)t->depth_compare_op;
    d.depthBoundsTestEnable = t->depth_bounds_test_enable;
    d.stencilTestEnable = t->stencil_test_enable;
}

// One blend state per colour attachment of the pass, all the template's. A
// pipeline without a fragment stage still names one per attachment: Vulkan
// wants the counts of the blend state and of the pass to agree.
static void fill_blend(const vorn_pipeline_template *t, u32 color_count, vorn_vk_pipeline_pieces *out) {
    const vorn_blend_state &b = t->blend;
    // Identical entries also keep the pipeline valid on devices without the independentBlend
    // feature, which demands that all attachments blend alike.
    for (u32 i = 0; i < color_count; ++i) {
        VkPipelineColorBlendAttachmentState &a = out->blend_attachments[i];
        a.blendEnable = b.blend_enable;
        a.srcColorBlendFactor = (VkBlendFactor)b.source_color_factor;
        a.dstColorBlendFactor = (VkBlendFactor)b.destination_color_factor;
        a.colorBlendOp = (VkBlendOp)b.color_op;
        a.srcAlphaBlendFactor = (VkBlendFactor)b.source_alpha_factor;
        a.dstAlphaBlendFactor = (VkBlendFactor)b.destination_alpha_factor;
        a.alphaBlendOp = (VkBlendOp)b.alpha_op;
        a.colorWriteMask = b.color_write_mask;
    }
    out->blend = {VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
    // Has no effect while logicOpEnable stays false from the zeroed initialiser.
    out->blend.logicOp = VK_LOGIC_OP_COPY;
    out->blend.attachmentCount = color_count;
    out->blend.pAttachments = color_count ? out->blend_attachments : nullptr;
}

// Caps the count at the eight entries of the blend array: a target with 3 colours gives 3, one
// with 10 gives 8. The blend state and the rendering formats both take this result, so they cannot
// disagree.
static u32 color_count_of(const vorn_render_target_info *target) {
    return target->color_count < 8 ? target->color_count : 8;
}

void vorn__vk_fill_pipeline_pieces(const vorn_pipeline_template *t, const vorn_render_target_info *target,
                                   VkShaderModule vertex, VkShaderModule fragment, VkPipelineLayout layout,
                                   VkRenderPass render_pass, vorn_vk_pipeline_pieces *out) {
    *out = vorn_vk_pipeline_pieces{};
    u32 color_count = color_count_of(target);
    fill_stages(t, vertex, fragment, out);
    fill_vertex_input(t, out);
    fill_fixed_states(t, target, out);
    fill_blend(t, color_count, out);
    out->rendering = {VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
    // The pass's view mask when the template names none: the two must agree.
    out->rendering.viewMask = t->view_mask ? t->view_mask : target->view_mask;
    out->rendering.colorAttachmentCount = color_count;
    // Points into the target, which must stay unchanged until the pipeline is created.
    out->rendering.pColorAttachmentFormats = (const VkFormat *)target->color_formats;
    // A format of 0 is VK_FORMAT_UNDEFINED, which tells Vulkan that the pass has no such
    // attachment. The same holds for stencil.
    out->rendering.depthAttachmentFormat = (VkFormat)target->depth_format;
    out->rendering.stencilAttachmentFormat = (VkFormat)target->stencil_format;
    VkGraphicsPipelineCreateInfo &info = out->info;
    info = {VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
    // The rendering piece is filled in either case but reaches Vulkan only through this chain.
    // With a render pass, formats and view mask come from that pass instead.
    info.pNext = render_pass ? nullptr : &out->rendering;
    // A null fragment module gives a vertex-only pipeline, as used for depth-only passes.
    info.stageCount = fragment ? 2 : 1;
    info.pStages = out->stages;
    info.pVertexInputState = &out->vertex_input;
    info.pInputAssemblyState = &out->input_assembly;
    info.pViewportState = &out->viewport;
    info.pRasterizationState = &out->rasterization;
    info.pMultisampleState = &out->multisample;
    info.pDepthStencilState = &out->depth_stencil;
    info.pColorBlendState = &out->blend;
    info.pDynamicState = &out->dynamic;
    info.layout = layout;
    info.renderPass = render_pass;
    info.subpass = 0;
    info.basePipelineIndex = -1;
}

// --- Building ---

// The module of a template's shader; none (and success) when the handle
// names no shader. A shader without SPIR-V ends the build.
static i32 load_module(vorn_device *device, vorn_handle handle, const char *stage, const char *pipeline_name,
                       VkShaderModule *out) {
    *out = VK_NULL_HANDLE;
    vorn_shader *shader = vorn__shader_of(handle);
    // Success with a null module lets a template go without a fragment shader; the caller has to
    // reject a missing vertex shader itself.
    if (!shader) return 1;
    if (!shader->spirv || !shader->spirv_size) {
        vorn__log(device->log_path,
                  "%s shader [%s] in pipeline [%s] did not have any spv data, make sure it's compiled.\n", stage,
                  shader->name, pipeline_name);
        return 0;
    }
    // The callee reports success as 0, while this function returns nonzero for success, hence the
    // comparison.
    return vorn__vk_create_shader_module(device, shader->spirv, shader->spirv_size, out) == 0;
}

static VkResult create_pipeline(vorn_context *context, const VkGraphicsPipelineCreateInfo *info, VkPipeline *out) {
    vorn_vk_device *vk = vorn__vk(context->device);
    vorn__stamp(&context->stamp, STAMP_GRAPHICS_PIPELINE);
    VkResult result =
        vkCreateGraphicsPipelines(vk->device, vk->pipeline_cache, 1, info, &context->backend->callbacks, out);
    vorn__vk_store_result(&context->backend->last_result, result);
    if (result != VK_SUCCESS) {
        VORN_LOG_VK_RESULT(context->device, result);
        // Uses the callbacks given at creation, as Vulkan requires compatible ones for both calls.
        if (*out) vkDestroyPipeline(vk->device, *out, &context->backend->callbacks);
        *out = VK_NULL_HANDLE;
    }
    return result;
}

// Makes the VkPipeline from the template's shaders; the modules go again
// whatever the outcome.
static VkPipeline make_pipeline(vorn_pipeline *pipeline, vorn_command_list *list, VkRenderPass render_pass) {
    vorn_pipeline_template *t = pipeline->pipeline_template;
    vorn_context *context = pipeline->context;
    vorn_device *device = context->device;
    VkShaderModule vertex = VK_NULL_HANDLE, fragment = VK_NULL_HANDLE;
    VkPipeline handle = VK_NULL_HANDLE;
    // A failed vertex load skips the fragment load. If the fragment load fails, the vertex module
    // already exists, so control still runs through the clean-up below.
    bool ok = load_module(device, t->vertex_shader, "Vertex", t->name, &vertex) &&
              load_module(device, t->fragment_shader, "Fragment", t->name, &fragment);
    if (ok && !vertex) vorn__log(device->log_path, "Pipeline [%s] has no vertex shader.\n", t->name);
    if (ok && vertex) {
        // Lives on the stack in this block, so its inner pointers hold until the create call
        // inside the same block returns.
        vorn_vk_pipeline_pieces pieces;
        VkPipelineLayout layout = (VkPipelineLayout)pipeline->layout->backend->handle;
        vorn__vk_fill_pipeline_pieces(t, &list->render_target, vertex, fragment, layout, render_pass, &pieces);
        // The result can be dropped because a failure leaves the handle null, and callers test
        // that.
        create_pipeline(context, &pieces.info, &handle);
    }
    vorn_vk_device *vk = vorn__vk(device);
    // Vulkan lets modules be destroyed once pipeline creation has returned; the pipeline does not
    // need them afterwards.
    if (vertex) vkDestroyShaderModule(vk->device, vertex, &vk->callbacks);
    if (fragment) vkDestroyShaderModule(vk->device, fragment, &vk->callbacks);
    return handle;
}

// The tests run left to right, each pointer before what is read through it, so their order
// matters. A refusal here returns 0 from the build without touching the template's failure flag.
static bool can_build(vorn_pipeline *pipeline, vorn_command_list *list) {
    return pipeline && list && pipeline->backend && pipeline->context && pipeline->context->backend &&
           vorn__has_tag(pipeline->pipeline_template, VORN_KIND_PIPELINE_TEMPLATE) && pipeline->layout &&
           pipeline->layout->backend && pipeline->layout->backend->handle;
}

// Records the outcome of both builds. A null handle is stored too, so the backend shows no
// pipeline after a failure, and the template is flagged; a later success clears the flag.
// `built_line` is a format string and must hold exactly one %s, for the template's name.
static i32 finish_build(vorn_pipeline *pipeline, VkPipeline handle, const char *built_line) {
    vorn_pipeline_template *t = pipeline->pipeline_template;
    pipeline->backend->handle = (u64)handle;
    if (!handle) {
        t->flags |= VORN_TEMPLATE_BUILD_FAILED;
        return 0;
    }
    vorn__log(pipeline->context->device->log_path, built_line, t->name);
    t->flags &= ~VORN_TEMPLATE_BUILD_FAILED;
    return 1;
}

i32 vorn__vk_build_pipeline(vorn_pipeline *pipeline, vorn_command_list *list) {
    if (!can_build(pipeline, list)) return 0;
    return finish_build(pipeline, make_pipeline(pipeline, list, VK_NULL_HANDLE), "Built pipeline %s\n");
}

// The render pass was made when the pass began; without it there is nothing
// to build against.
i32 vorn__vk_build_legacy_pipeline(vorn_pipeline *pipeline, vorn_command_list *list) {
    if (!can_build(pipeline, list)) return 0;
    vorn_device *device = pipeline->context->device;
    // The lookup never creates a pass. The list's target has to carry the key under which the pass
    // was cached, and a miss counts as a failed build.
    VkRenderPass render_pass = vorn__vk_find_legacy_render_pass(device, list->render_target.key);
    VkPipeline handle = VK_NULL_HANDLE;
    if (render_pass) handle = make_pipeline(pipeline, list, render_pass);
    else vorn__log(device->log_path, "No legacy render pass for pipeline [%s].\n", pipeline->pipeline_template->name);
    return finish_build(pipeline, handle, "Built legacy pipeline %s\n");
}

// The zeroed record means "no pipeline yet", which lets clean-up run on a pipeline that was never
// built.
vorn_vk_handle *vorn__vk_new_pipeline_backend(vorn_context *context) {
    return context ? (vorn_vk_handle *)vorn__allocate_zeroed(context->allocator, sizeof(vorn_vk_handle)) : nullptr;
}

// Safe to repeat, since the backend pointer is cleared at the end, which also makes later builds
// refuse. The GPU must have finished with the pipeline, as Vulkan forbids destroying one in use,
// and nothing here waits for that.
void vorn__vk_cleanup_pipeline_backend(vorn_pipeline *pipeline) {
    if (!pipeline || !pipeline->backend) return;
    vorn_context *context = pipeline->context;
    vorn_vk_device *vk = vorn__vk(context->device);
    if (pipeline->backend->handle && vk && vk->device && context->backend)
        vkDestroyPipeline(vk->device, (VkPipeline)pipeline->backend->handle, &context->backend->callbacks);
    // The record goes back to the context's allocator, the one it was allocated from.
    vorn__allocator_free(context->allocator, pipeline->backend);
    pipeline->backend = nullptr;
}

// --- The table ---

void vorn__vk_fill_pipeline_operations(vorn_platform *t) {
    t->build_pipeline = vorn__vk_build_pipeline;
    t->new_pipeline_backend = vorn__vk_new_pipeline_backend;
    t->cleanup_pipeline_backend = vorn__vk_cleanup_pipeline_backend;
    t->create_render_pass = vorn__vk_create_render_pass;
}

// Has to run after the pipeline entries are filled, because both write `build_pipeline`. In the
// reverse order the dynamic build would return while begin and end stayed legacy, and pipelines
// would be made without the render pass they are drawn in. The backend creation and clean-up
// entries serve both modes and stay as they are.
void vorn__vk_use_legacy_render_passes(vorn_platform *t) {
    t->build_pipeline = vorn__vk_build_legacy_pipeline;
    t->begin_render_pass = vorn__vk_begin_legacy_render_pass;
    t->end_render_pass = vorn__vk_end_legacy_render_pass;
    t->cleanup_legacy_framebuffers = vorn__vk_cleanup_legacy_framebuffers;
}
