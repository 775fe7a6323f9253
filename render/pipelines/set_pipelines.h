// The two templates each particle render-resource set makes for itself: its
// sprite pipeline and its ribbon pipeline. The set keeps and frees them.
#pragma once

#include <vorn_vulkan/vorn.h>

namespace fyr_editor {

// "Sparkweave pipeline": the set's sprite shaders ("fyr_vertex.spv",
// "fyr_frag.spv") without vertex input (the vertex shader reads the sprites
// from the layer's storage buffer), premultiplied blending, depth tested and
// not written.
vorn_pipeline_template *CreateSpriteSetPipeline(vorn_device *device, vorn_handle vertex, vorn_handle fragment);
// "ribbon render pipeline": the set's ribbon shaders ("fyr_ribbon_vert.spv",
// "fyr_ribbon_frag.spv") over the ribbon vertex layout, premultiplied
// blending, depth tested and not written.
vorn_pipeline_template *CreateRibbonSetPipeline(vorn_device *device, vorn_handle vertex, vorn_handle fragment);

}  // namespace fyr_editor
