// The editor record's share for the preset emitter library and its hover
// preview (preset_library.cpp, add_items.cpp, preset_menus.cpp). Plain data:
// every member starts zero.
#pragma once

#include <sparkweave/sparkweave.h>

namespace fyr_editor {

struct PresetLibraryState {
    // The presets offered by "Add Effect" and "Add Emitter": loaded once at
    // start-up from the resources package; null when it could not be read.
    fyr_effect_library *preset_library;
    // The preset emitter the preset stage plays for the hover preview.
    fyr_effect_descriptor *preset_hover_emitter;
    // Seconds of preview play time that drive the "Trails" presets' figure.
    f32 preset_trail_seconds;
};

}  // namespace fyr_editor
