// The editor record's members of the preview's post-processing
// (editor/preview/post_process_*.cpp): the bloom computes, made with the
// layers at start-up and freed with the render resources. Plain data, zero
// at start; a base of the editor record (editor/shell/editor.h). The switch
// "Enable Bloom" (`bloom_enabled`) and the tone-mapping switch are the main
// frame graph's view members (preview_render_state.h); the settings records
// belong to each effect's editor record.
#pragma once

#include "render/preview/post_process_passes.h"

namespace fyr_editor {

struct PostProcessState {
    BloomComputes bloom_computes;  // "Downsampler Compute" and "Upsampler Compute"
};

}  // namespace fyr_editor
