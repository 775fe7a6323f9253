// The viewport and path editing state the main loop reads.
// Plain data, zero at start (start values that are not zero are set by the
// Editor constructor): a base of the editor record (editor/shell/editor.h),
// so its fields are reached as `editor->name`.
#pragma once

#include <sparkweave/sparkweave.h>
#include <vorn_vulkan/vorn.h>

#include "editor/viewport/viewport_maths.h"

namespace fyr_editor {

// Points in each of the two path scratch buffers.
constexpr u32 kPathScratchPoints = 2048;

struct WidgetLists;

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
    // The emitter offset gizmo: axis under the mouse and axis dragged
    // (kGizmoNone while inactive), and what the drag started from.
    GizmoAxis emitter_gizmo_hover_axis;
    GizmoAxis emitter_gizmo_drag_axis;
    vorn_vec3 emitter_gizmo_grab_point;
    vorn_vec3 emitter_gizmo_grab_offset;
    f32 emitter_gizmo_grab_param;
    // The path transform gizmos (their hover axis is the path panel's
    // `path_gizmo_hover_axis`).
    GizmoAxis path_gizmo_drag_axis;
    vorn_vec3 path_gizmo_grab_center;
    f32 path_gizmo_grab_param;
    f32 path_gizmo_last_angle;
    f32 path_gizmo_total_angle;
    PathNodeFrame path_node_frame;
    f32 path_tool_applied[3];        // the part of path_tool_values already applied
    f32 path_uniform_scale_applied;  // the part of path_uniform_scale already applied
    u8 path_chain_copied;            // the chain move's starting copy is in the grab buffer
    i32 range_anchor_node;           // Shift range anchor, -1 none
    // [0]: the path's nodes as displayed (emitter transform applied,
    // relative to the effect position), [1]: the points when a gizmo drag
    // or a chain move began.
    fyr_soa_buffer path_scratch_points[2];  // path-point buffers of kPathScratchPoints points
    i32 path_display_count;                 // nodes in path_scratch_points[0]
    f32 animation_zoom;
    vorn_vec3 emitter_display_scale;  // the emitter's scale from its live instance
    // Segments, instances and mesh shapes the last overlay pass dropped.
    u32 overlay_dropped;
};

}  // namespace fyr_editor
