// The editor's graphics pipeline templates and what they are made from: the
// shaders loaded from the resources package, one template per way the preview,
// post-processing and viewport widgets draw, and the repeat sampler. All of it
// is made once at start-up by `Editor::CreatePipelines` and kept until
// shut-down; a zero-filled record holds nothing.
#pragma once

#include <vorn_vulkan/vorn.h>

namespace fyr_editor {

// The sixteen shaders the editor's own templates draw with (the per-set
// particle and ribbon shaders are loaded by the render-resource sets).
struct PipelineShaders {
    vorn_handle static_sprite_fragment;            // "fyr_static_sprite_frag.spv"
    vorn_handle solid_sprite_fragment;             // "fyr_solid_sprite.spv"
    vorn_handle alpha_sprite_fragment;             // "fyr_alpha_sprite.spv"
    vorn_handle anim_billboard_vertex;             // "fyr_anim_billboard_vert.spv"
    vorn_handle shape_preview_fragment;            // "fyr_imgui_frag.spv"
    vorn_handle ground_grid_fragment;              // "ground_grid.spv"
    vorn_handle ground_grid_vertex;                // "ground_grid_vert.spv"
    vorn_handle fullscreen_vertex;                 // "fullscreen.spv"
    vorn_handle tonemap_fragment;                  // "tonemap.spv"
    vorn_handle composite_bloom_fragment;          // "composite_bloom_frag.spv"
    vorn_handle composite_soft_particles_fragment; // "composite_soft_particles_frag.spv"
    vorn_handle widget_vertex;                     // "widget_vert.spv"
    vorn_handle widget_fragment;                   // "widget_frag.spv"
    vorn_handle widget_mesh_vertex;                // "widget_mesh_vert.spv"
    vorn_handle widget_line_vertex;                // "widget_line_vert.spv"
    vorn_handle widget_line_fragment;              // "widget_line_frag.spv"
};

// The thirteen templates, each under the name in its comment. Pass tasks get
// the pipeline for their pass with vorn_GetPipeline.
struct PipelineTemplates {
    vorn_pipeline_template *particle;                  // "fyr pipeline"
    vorn_pipeline_template *solid_billboard;           // "solid billboard template"
    vorn_pipeline_template *alpha_billboard;           // "alpha billboard template"
    vorn_pipeline_template *compute_billboard;         // "compute billboard template"
    vorn_pipeline_template *ground_plane;              // "Ground Plane"
    vorn_pipeline_template *widget;                    // "Widget Pipeline"
    vorn_pipeline_template *widget_mesh;               // "Widget Mesh Pipeline"
    vorn_pipeline_template *widget_line;               // "Widget Line Pipeline"
    vorn_pipeline_template *shape_preview;             // "Shape Preview"
    vorn_pipeline_template *tonemap;                   // "Tonemap"
    vorn_pipeline_template *imgui_sprite_blend;        // "ImGui Sprite Blend"
    vorn_pipeline_template *pass_through;              // "pipeline_pass_through"
    vorn_pipeline_template *composite_soft_particles;  // "composite_soft_particles"
};

struct EditorPipelines {
    PipelineShaders shaders;
    PipelineTemplates templates;
    vorn_handle repeat_sampler;  // linear filtering and mipmaps, repeat addressing
    u32 repeat_sampler_index;    // its index in the global set's sampler binding
};

}  // namespace fyr_editor
