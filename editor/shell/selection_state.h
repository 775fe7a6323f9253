// What is selected in the library and the preview (selection.cpp).
// Plain data, zero at start (start values that are not zero are set by the
// Editor constructor): a base of the editor record (editor/shell/editor.h),
// so its fields are reached as `editor->name`.
#pragma once

#include <sparkweave/sparkweave.h>
#include <vorn_vulkan/vorn.h>

namespace fyr_editor {

struct SelectionState {
    fyr_effect_descriptor *current_effect;
    fyr_effect_descriptor *current_emitter;
    fyr_effect_descriptor *current_ribbon;
    fyr_effect_descriptor *selected_item;
    fyr_emitter_path *path_edit;
    i32 path_index;             // -1 none
    i32 camera_settings_index;  // -1 none
    i32 preview_effect_index;
    fyr_vec3 effect_position;
};

}  // namespace fyr_editor
