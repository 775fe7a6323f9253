// The viewport and path editing state the main loop reads.
// Plain data, zero at start (start values that are not zero are set by the
// Editor constructor): a base of the editor record (editor/shell/editor.h),
// so its fields are reached as `editor->name`.
#pragma once

#include <sparkweave/sparkweave.h>
#include <vorn_vulkan/vorn.h>

namespace fyr_editor {

// Points in each of the two path scratch buffers.
constexpr u32 kPathScratchPoints = 2048;

// Value of the gizmo state words while no gizmo is active.
constexpr i32 kGizmoNone = 6;

struct ViewportState {
    u8 preview_hovered;
    u8 animation_view_hovered;
    u8 path_editing;
    u8 free_draw_active;
    u8 path_node_grabbed;
    u8 node_menu_pending;
    u8 node_menu_open;
    u8 dragging_effect;
    u8 emitter_gizmo_dragging;
    u8 path_gizmo_dragging;
    u8 edit_path_nodes;
    i32 drawing_plane;  // 0 XZ, 1 XY, 2 YZ
    i32 hovered_path_node;  // -1 none
    i32 node_menu_node;     // -1 none
    i32 emitter_gizmo_state[2];  // kGizmoNone while inactive
    i32 path_gizmo_state[3];
    fyr_soa_buffer path_scratch_points[2];  // path-point buffers of kPathScratchPoints points
    f32 animation_zoom;
};

}  // namespace fyr_editor
