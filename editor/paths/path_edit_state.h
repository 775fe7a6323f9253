// What the editor keeps while an emission path is edited in the preview
// (plain data, zero at start; SetPathEditStartValues sets the rest):
// the selected node range, the gizmo point, the open tool of the "Edit
// Path" window with its parameters, the node clipboard, the generators'
// preview and the export and import texts. A base of the editor record
// (editor/shell/editor.h), so its fields are reached as `editor->name`.
//
// The path toolbar's own toggle is `edit_path_nodes`, the Free Draw tool's
// `path_editing` with its plane `drawing_plane`, a stroke in progress
// `free_draw_active` (viewport_state.h); each emitter's undo list of path
// snapshots lives in its EffectEditorRecord (`path_undo`, the current entry
// `path_undo_position`, the entry last recorded in the effect history
// `path_undo_mark`, and `path_edit_flags`, indexed by PathEditFlag).
#pragma once

#include <sparkweave/sparkweave.h>

#include <string>

#include "editor/paths/path_nodes.h"

namespace fyr_editor {

// The open tool of the "Edit Path" window.
enum PathTool : i32 {
    kPathToolNone = -1,
    kPathToolLength = 0,
    kPathToolLooping = 1,
    kPathToolRelax = 2,
    kPathToolTransform = 3,
    kPathToolSpiral = 4,
    kPathToolBend = 5,
    kPathToolWave = 6,
    kPathToolFreeDraw = 7,
    kPathToolCount = 8,
};

// The per-emitter flags of `EffectEditorRecord::path_edit_flags`.
enum PathEditFlag : i32 {
    kPathFlagWindowOpen = 0,     // the "Edit Path" window is open
    kPathFlagToolPreview = 1,    // a bend, spiral or wave preview is shown instead of the path
    kPathFlagTransformOpen = 2,  // the Transform tool is open (the path gizmos apply)
};

struct PathEditState {
    i32 selected_node_first;  // -1: no selection
    i32 selected_node_last;
    i32 active_path_node;    // -1: the middle of the selected range
    i32 path_pivot_node;
    fyr_vec3 path_pivot[2];  // the gizmo point in world space, then in path space
    u8 path_tool_changed;     // the generators compute their preview again
    i32 path_tool;
    f32 free_draw_distance;
    fyr_vector path_clipboard;    // fyr_path_node, in shown order
    fyr_vector path_work_nodes;   // fyr_path_node: the generators' preview, in path space
    i32 preset_path_node_count;
    // Transform tool
    i32 path_gizmo_mode;      // 0 translate, 1 rotate, 2 scale
    i32 path_translation_type;
    i32 path_rotation_type;
    i32 path_scale_type;
    i32 path_influence_nodes;
    f32 path_tool_values[3];
    f32 path_uniform_scale;
    i32 path_transform_selection;
    i32 path_gizmo_hover_axis;
    // Shaping tools
    i32 path_extend_count;
    i32 relax_iterations;
    f32 relax_strength;
    BendParameters bend;
    SpiralParameters spiral;
    WaveParameters wave;
    // Export and import
    i32 path_export_format;
    fyr_vector path_export_text;  // char, zero-terminated (PathText)
    i32 path_export_snapshot;
    fyr_vector path_import_text;  // char, zero-terminated, grows as typed
    fyr_str256 path_import_error;
    bool path_import_ok;
};

// The text of a char vector of the path state ("" when empty), and setting
// it; the record holds no member with a destructor, so its texts and node
// lists are the particle library's vectors (freed by FreePathEditState).
const char *PathText(const fyr_vector *text);
void SetPathText(fyr_vector *text, const std::string &value);
PathNodeList PathNodesOf(const fyr_vector *nodes);
void SetPathNodes(fyr_vector *nodes, const PathNodeList &value);
void FreePathEditState(PathEditState *state);
// The start values that are not zero (the Editor constructor sets them).
void SetPathEditStartValues(PathEditState *state);

}  // namespace fyr_editor
