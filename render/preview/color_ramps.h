// The colour-ramp texture of a render-resource set, built from a library's
// ramp layers; the sprite-data playback builds one the same way from its
// animation manager's own ramps.
#pragma once

#include <sparkweave/sparkweave.h>
#include <vorn_vulkan/vorn.h>

namespace fyr_editor {

// Builds the texture array of a ramp atlas's layers (a plain 256 x 256
// image when it has none) into `image`, binds the regions of `ramps` to it
// with the sampler of `sampler_index` and stores its sampled-image index in
// `texture_index`. The image it replaces is freed through the renderer's
// deferred destruction. On failure the set keeps the texture it had.
void CreateColorRampImage(vorn_context *context, u32 sampler_index, vorn_handle *image,
                          fyr_color_ramp_registry *registry, vorn_image_collection *ramps, u32 *texture_index);
// The same for a library's ramp atlas.
void CreateColorRampImage(vorn_context *context, u32 sampler_index, vorn_handle *image, fyr_effect_library *library,
                          vorn_image_collection *ramps, u32 *texture_index);

}  // namespace fyr_editor
