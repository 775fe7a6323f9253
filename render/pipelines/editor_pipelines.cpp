// The editor's pipeline templates: the sprite billboards of the preview and
// of sprite-data playback, the ground grid, the viewport widgets, the
// full-screen passes of post-processing and the additive copy of the
// user-interface template.
#include "render/pipelines/editor_pipelines.h"

#include "render/pipelines/pipeline_shaders.h"
#include "render/pipelines/vertex_layouts.h"
#include "render/preview/render_resources.h"

namespace fyr_editor {
namespace {

constexpr u32 kCullNone = 0;

vorn_blend_state Premultiplied() {
    vorn_blend_state blend;
    return *vorn_PreMultiplyBlendState(&blend);
}

vorn_blend_state Additive() {
    vorn_blend_state blend;
    return *vorn_AdditiveBlendState(&blend);
}

vorn_pipeline_template *NewTemplate(vorn_device *device, const char *name, vorn_handle vertex, vorn_handle fragment) {
    vorn_pipeline_template *t = vorn_CreatePipelineTemplate(device, name);
    vorn_SetPipelineShaders(t, vertex, fragment);
    return t;
}

// A copy of `source` that differs from it only in the fragment shader.
vorn_pipeline_template *CopyWithFragment(const char *name, vorn_pipeline_template *source, vorn_handle fragment) {
    vorn_pipeline_template *copy = vorn_CopyPipelineTemplate(name, source);
    vorn_SetPipelineFragmentShader(copy, fragment);
    return copy;
}

// A pass over the whole target: the vertex shader makes a triangle from the
// vertex index; default state otherwise.
vorn_pipeline_template *NewFullScreen(vorn_device *device, const char *name, const PipelineShaders &shaders,
                                      vorn_handle fragment) {
    vorn_pipeline_template *t = NewTemplate(device, name, shaders.fullscreen_vertex, fragment);
    vorn_SetPipelineDisableVertexInput(t);
    return t;
}

// Sprites test depth but do not write it, so that overlapping sprites blend.
void MakeBillboardTemplates(vorn_device *device, const PipelineShaders &shaders, PipelineTemplates *templates) {
    vorn_pipeline_template *t =
        NewTemplate(device, "fyr pipeline", shaders.anim_billboard_vertex, shaders.static_sprite_fragment);
    AddSpriteInstanceLayout(t);
    vorn_SetPipelineBlendState(t, Premultiplied());
    vorn_SetPipelineDepthTest(t, 1, 0);
    templates->particle = t;
    templates->solid_billboard = CopyWithFragment("solid billboard template", t, shaders.solid_sprite_fragment);
    templates->alpha_billboard = CopyWithFragment("alpha billboard template", t, shaders.alpha_sprite_fragment);
    templates->compute_billboard = vorn_CopyPipelineTemplate("compute billboard template", t);
}

// The ground quad comes from the vertex index, like a full-screen pass, but
// sits in the scene: depth is tested and written.
vorn_pipeline_template *NewGroundPlane(vorn_device *device, const PipelineShaders &shaders) {
    vorn_pipeline_template *t =
        NewTemplate(device, "Ground Plane", shaders.ground_grid_vertex, shaders.ground_grid_fragment);
    vorn_SetPipelineDisableVertexInput(t);
    vorn_SetPipelineBlendState(t, Premultiplied());
    vorn_SetPipelineDepthTest(t, 1, 1);
    return t;
}

// Widgets write depth and cull nothing, so both faces of their meshes draw.
vorn_pipeline_template *NewWidget(vorn_device *device, const char *name, vorn_handle vertex, vorn_handle fragment,
                                  void (*add_layout)(vorn_pipeline_template *)) {
    vorn_pipeline_template *t = NewTemplate(device, name, vertex, fragment);
    add_layout(t);
    vorn_SetPipelineBlendState(t, Premultiplied());
    vorn_SetPipelineDepthTest(t, 1, 1);
    vorn_SetPipelineCullMode(t, kCullNone);
    return t;
}

void MakeWidgetTemplates(vorn_device *device, const PipelineShaders &shaders, PipelineTemplates *templates) {
    templates->widget =
        NewWidget(device, "Widget Pipeline", shaders.widget_vertex, shaders.widget_fragment, AddWidgetVertexLayout);
    templates->widget_mesh = NewWidget(device, "Widget Mesh Pipeline", shaders.widget_mesh_vertex,
                                       shaders.widget_fragment, AddWidgetMeshLayout);
    templates->widget_line = NewWidget(device, "Widget Line Pipeline", shaders.widget_line_vertex,
                                       shaders.widget_line_fragment, AddWidgetLineLayout);
}

void CreateRepeatSampler(vorn_device *device, EditorPipelines *pipelines) {
    const vorn_sampler_info info = vorn_CreateSamplerInfoRepeat();
    pipelines->repeat_sampler = vorn_CreateSampler(device, &info);
    pipelines->repeat_sampler_index = vorn_AcquireSamplerIndex(device, pipelines->repeat_sampler);
}

}  // namespace

void CreateEditorPipelines(vorn_device *device, vorn_pipeline_template *imgui_template, EditorPipelines *pipelines) {
    const PipelineShaders &shaders = pipelines->shaders;
    PipelineTemplates *templates = &pipelines->templates;
    LoadPipelineShaders(device, &pipelines->shaders);
    MakeBillboardTemplates(device, shaders, templates);
    templates->ground_plane = NewGroundPlane(device, shaders);
    CreateRepeatSampler(device, pipelines);
    MakeWidgetTemplates(device, shaders, templates);
    templates->shape_preview = NewFullScreen(device, "Shape Preview", shaders, shaders.shape_preview_fragment);
    templates->tonemap = NewFullScreen(device, "Tonemap", shaders, shaders.tonemap_fragment);
    // Everything of the user-interface template (its own layout, vertex
    // format, counter-clockwise front face, no depth) but blending additively.
    templates->imgui_sprite_blend = vorn_CopyPipelineTemplate("ImGui Sprite Blend", imgui_template);
    vorn_SetPipelineBlendState(templates->imgui_sprite_blend, Additive());
    templates->pass_through =
        NewFullScreen(device, "pipeline_pass_through", shaders, shaders.composite_bloom_fragment);
    vorn_SetPipelineBlendState(templates->pass_through, Additive());
    templates->composite_soft_particles =
        NewFullScreen(device, "composite_soft_particles", shaders, shaders.composite_soft_particles_fragment);
}

void ReleaseEditorPipelines(EditorPipelines *pipelines) {
    PipelineTemplates &t = pipelines->templates;
    vorn_pipeline_template *all[] = {t.particle,           t.solid_billboard, t.alpha_billboard,
                                     t.compute_billboard,  t.ground_plane,    t.widget,
                                     t.widget_mesh,        t.widget_line,     t.shape_preview,
                                     t.tonemap,            t.imgui_sprite_blend, t.pass_through,
                                     t.composite_soft_particles};
    // Templates first: freeing one takes it off its shaders' lists.
    for (vorn_pipeline_template *pipeline_template : all) vorn_FreePipelineTemplate(pipeline_template);
    FreePipelineShaders(&pipelines->shaders);
    // The sampler gives its bindless index back as it goes.
    vorn__cleanup_sampler((vorn_sampler *)vorn_GetByHandle(&pipelines->repeat_sampler));
    *pipelines = EditorPipelines{};
}

}  // namespace fyr_editor
