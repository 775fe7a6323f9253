// The editor record's start values.
#include "editor/shell/editor.h"

#include <cstring>

namespace fyr_editor {

Editor::Editor() : EditorMembers() {
    key_repeat_delay = 25;
    key_repeat_interval = 5;
    key_repeat_counter = 6;
    hovered_path_node = -1;
    node_menu_node = -1;
    path_index = -1;
    camera_settings_index = -1;
    bookmark_context_index = -1;
    bookmark_drag_index = -1;
    emitter_gizmo_hover_axis = emitter_gizmo_drag_axis = path_gizmo_drag_axis = kGizmoNone;
    range_anchor_node = -1;
    emitter_display_scale = {1.0f, 1.0f, 1.0f};
    path_node_frame = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    ui_scale = 1.0f;
    confirm_text = TextLiteral("You have unsaved changes...");
    error_text = TextLiteral("Something went wrong");
    please_wait_text = TextLiteral("Please wait...");
    file_op_message = TextLiteral("Please wait...");
    file_op_code = 1;
    // No recovery copy until a library names its path (NewLibrary, a load).
    next_record_uid = 1;
    grid_scale = 1.0f;
    grid_fade_start = 50.0f;
    grid_fade_end = 150.0f;
    tonemap_on = 1;
    bloom_enabled = 1;
    // A new record's camera defaults are those of an effect's preview camera.
    fyr__init_camera_settings(&default_camera_settings, 1);
    SetPathEditStartValues(this);
}

}  // namespace fyr_editor
