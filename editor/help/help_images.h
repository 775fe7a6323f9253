// Images of markdown text: uploaded the first frame they are laid out and
// kept for the run. Each lives in a heap record of its own, so the region's
// address (the toolkit's texture reference) never moves.
#pragma once

#include <imgui.h>
#include <sparkweave/sparkweave.h>
#include <vorn_vulkan/vorn.h>

namespace fyr_editor {

struct HelpImage {
    vorn_atlas_region region;  // its address is the texture reference
    vorn_handle image;
    u8 unusable;               // the entry would not decode or upload: drawn as nothing, not tried again
};

// The largest side of a markdown image, in pixels.
constexpr int kLargestHelpImageSide = 4096;

// The size an image of `width` x `height` pixels is drawn at in
// `available_width`: scaled down to fit, never up.
ImVec2 FitImageSize(f32 width, f32 height, f32 available_width);

}  // namespace fyr_editor
