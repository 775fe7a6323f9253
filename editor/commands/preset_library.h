// Where the preset preview places a preset: in front of the preset camera,
// by the name of the preset's category.
#pragma once

#include <vorn_vulkan/vorn.h>

namespace fyr_editor {

// Width and height of the preset preview in pixels.
constexpr f32 kPresetViewSize = 256.0f;

// The world position for a category effect named `category` seen by a
// camera at `eye` with `view` and `projection` (as the preview draws with
// them) at `trail_seconds` of the trail clock.
vorn_vec3 PresetPreviewPosition(const char *category, f32 trail_seconds, vorn_vec3 eye, vorn_mat4 view,
                                vorn_mat4 projection);

}  // namespace fyr_editor
