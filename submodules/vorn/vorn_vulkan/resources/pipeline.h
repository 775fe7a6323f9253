// Pipeline templates and pipelines. A template describes a graphics pipeline
// once, apart from where it will draw: shaders, vertex input, topology,
// rasterisation, depth state, blending and pipeline layout. The Vulkan
// pipeline also depends on the attachments of the pass that draws with it, so
// it is built on first use under a pass's rendering state and kept in the
// context's pipeline cache.
//
// Threads: templates are made, changed and freed on the frame thread
// (context.h): freeing one takes its pipelines out of every context's cache.
#pragma once

#include "../core/resource_store.h"

struct vorn_device;
struct vorn_context;
struct vorn_vk_handle;
struct vorn_pipeline_layout;
struct vorn_command_list;

// The eight words of a Vulkan colour blend attachment state.
struct vorn_blend_state {
    u32 blend_enable;
    u32 source_color_factor;
    u32 destination_color_factor;
    u32 color_op;
    u32 source_alpha_factor;
    u32 destination_alpha_factor;
    u32 alpha_op;
    u32 color_write_mask;
};

struct vorn_vertex_attribute {
    u32 location;
    u32 binding;
    u32 format;
    u32 offset;
};

struct vorn_vertex_binding {
    u32 binding;
    u32 stride;
    u32 input_rate;  // 0 per vertex, 1 per instance
};

// Template flags.
#define VORN_TEMPLATE_BUILD_FAILED 0x4u

struct vorn_pipeline_template {
    vorn_object_tag tag;  // vorn__make_tag(VORN_KIND_PIPELINE_TEMPLATE)
    vorn_device *device;
    const char *name;     // the caller's string
    u32 topology;         // 3 TRIANGLE_LIST
    u32 polygon_mode;     // 0 FILL
    u32 cull_mode;        // 0 NONE
    u32 front_face;       // 1 CLOCKWISE
    f32 line_width;       // 1.0
    u32 depth_clamp_enable;
    u32 rasterizer_discard_enable;
    u32 depth_bias_enable;
    f32 depth_bias_constant_factor;
    f32 depth_bias_clamp;
    f32 depth_bias_slope_factor;
    u32 depth_test_enable;
    u32 depth_write_enable;
    u32 depth_bounds_test_enable;
    u32 stencil_test_enable;
    u32 depth_compare_op;  // 3 LESS_OR_EQUAL
    u32 flags;             // VORN_TEMPLATE_BUILD_FAILED
    u32 view_mask;
    vorn_vector<vorn_vertex_attribute> attributes;  // device allocator
    vorn_vector<vorn_vertex_binding> bindings;      // device allocator
    u32 vertex_input_disabled;
    const char *vertex_entry;    // "main"
    const char *fragment_entry;  // "main"
    vorn_handle vertex_shader;
    vorn_handle fragment_shader;
    vorn_pipeline_layout *layout;  // the device's default pipeline layout
    vorn_blend_state blend;        // premultiplied alpha
};

struct vorn_pipeline {
    vorn_object_tag tag;  // vorn__make_tag(VORN_KIND_PIPELINE)
    vorn_context *context;
    vorn_vk_handle *backend;  // one VkPipeline
    vorn_pipeline_template *pipeline_template;
    vorn_pipeline_layout *layout;
};

vorn_pipeline_template *vorn_CreatePipelineTemplate(vorn_device *device, const char *name);
vorn_pipeline_template *vorn_CopyPipelineTemplate(const char *name, vorn_pipeline_template *source);
// Unregisters the template from its shaders, evicts the pipelines built from
// it and frees it.
void vorn_FreePipelineTemplate(vorn_pipeline_template *pipeline_template);
void vorn_SetPipelineShaders(vorn_pipeline_template *pipeline_template, vorn_handle vertex, vorn_handle fragment);
void vorn_SetPipelineVertexShader(vorn_pipeline_template *pipeline_template, vorn_handle shader);
void vorn_SetPipelineFragmentShader(vorn_pipeline_template *pipeline_template, vorn_handle shader);
void vorn_SetPipelineTopology(vorn_pipeline_template *pipeline_template, u32 topology);
void vorn_SetPipelineCullMode(vorn_pipeline_template *pipeline_template, u32 cull_mode);
void vorn_SetPipelineFrontFace(vorn_pipeline_template *pipeline_template, u32 front_face);
// Also turns off the depth bounds and stencil tests.
void vorn_SetPipelineDepthTest(vorn_pipeline_template *pipeline_template, u32 test, u32 write);
void vorn_SetPipelineBlendState(vorn_pipeline_template *pipeline_template, vorn_blend_state blend);
void vorn_SetPipelineDisableVertexInput(vorn_pipeline_template *pipeline_template);
void vorn_SetPipelineLayout(vorn_pipeline_template *pipeline_template, vorn_pipeline_layout *layout);
vorn_vertex_binding vorn_AddVertexInputBindingDescription(vorn_pipeline_template *pipeline_template, u32 binding,
                                                          u32 stride, u32 input_rate);
void vorn_AddVertexAttribute(vorn_pipeline_template *pipeline_template, u32 binding, u32 location, u32 format,
                             u32 offset);
vorn_blend_state *vorn_AdditiveBlendState(vorn_blend_state *state);
vorn_blend_state *vorn_ImGuiBlendState(vorn_blend_state *state);
vorn_blend_state *vorn_PreMultiplyBlendState(vorn_blend_state *state);
// The pipeline for the command list's current rendering state, built and
// cached on first use; null when it cannot be built.
vorn_pipeline *vorn_GetPipeline(vorn_pipeline_template *pipeline_template, vorn_command_list *list);
// Destroys every pipeline of the context's cache and frees the cache.
void vorn__free_pipeline_cache(vorn_context *context);
// The key of a template's pipeline under a rendering state.
u64 vorn__pipeline_key(const vorn_pipeline_template *pipeline_template, const vorn_command_list *list);
// Takes every pipeline built from the template out of the context's cache;
// each is destroyed when the current frame in flight comes round again, so
// that command buffers still pending may go on using it.
void vorn__evict_template_pipelines(vorn_context *context, const vorn_pipeline_template *pipeline_template);
// Destroys a pipeline (its back end and record), taking it out of its
// context's cache when it is still there.
void vorn__destroy_pipeline(vorn_pipeline *pipeline);
