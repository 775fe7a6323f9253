// The sprite and ribbon templates of a particle render-resource set.
#include "render/pipelines/set_pipelines.h"

#include "render/pipelines/vertex_layouts.h"

namespace fyr_editor {
namespace {

vorn_pipeline_template *NewSceneTemplate(vorn_device *device, const char *name, vorn_handle vertex,
                                         vorn_handle fragment, void (*add_layout)(vorn_pipeline_template *)) {
    vorn_pipeline_template *t = vorn_CreatePipelineTemplate(device, name);
    vorn_SetPipelineShaders(t, vertex, fragment);
    add_layout(t);
    vorn_blend_state blend;
    vorn_SetPipelineBlendState(t, *vorn_PreMultiplyBlendState(&blend));
    vorn_SetPipelineDepthTest(t, 1, 0);
    return t;
}

}  // namespace

// The sprite shaders read their sprites from the layer's storage buffer:
// no vertex input.
vorn_pipeline_template *CreateSpriteSetPipeline(vorn_device *device, vorn_handle vertex, vorn_handle fragment) {
    return NewSceneTemplate(device, "Sparkweave pipeline", vertex, fragment, vorn_SetPipelineDisableVertexInput);
}

vorn_pipeline_template *CreateRibbonSetPipeline(vorn_device *device, vorn_handle vertex, vorn_handle fragment) {
    return NewSceneTemplate(device, "ribbon render pipeline", vertex, fragment, AddRibbonVertexLayout);
}

}  // namespace fyr_editor
