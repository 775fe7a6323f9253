// The path's overlay as plain geometry: the curve, the extrusion outline,
// the node points, the path transform gizmos and the hovered-node marker,
// written into the widget lists from a plain description of the path and
// its editing state (the editor fills it each frame; a benchmark or a test
// fills it by hand).
#pragma once

#include "editor/viewport/viewport_maths.h"
#include "render/preview/widget_geometry.h"

namespace fyr_editor {

struct PathOverlayInput {
    NodeArrays display;  // the nodes as displayed, relative to the effect position
    NodeArrays points;   // the nodes in path space (the transform gizmos work there)
    const fyr_path_node *preview;  // the shaping tool's result in path space, or null
    i32 preview_count;
    i32 count;
    vorn_vec3 effect;  // the effect position
    vorn_vec3 camera;  // the preview camera's position
    bool outlines;
    bool node_editing;
    bool transform_open;
    i32 first, last;  // the selection, -1 none
    i32 hovered;      // hovered node, -1 none
    i32 menu_node;    // node of the context menu, -1 none
    i32 gizmo_mode;   // 0 move, 1 rotate, 2 scale
    i32 translation_type, rotation_type, scale_type, influence;
    vorn_vec3 pivot;  // world
    GizmoAxis hover_axis, drag_axis;
    PathNodeFrame frame;
    i32 extrusion_type;  // 0 arc, 1 linear
    f32 arc_size, arc_offset, extrusion;
    PathPlacement placement;
};

// Curve samples per span so that the whole curve of `count` nodes stays
// well inside the segment list: 10, fewer for long paths.
i32 PathCurveSteps(i32 count);
void AddPathOverlay(WidgetLists *lists, const PathOverlayInput &in);
// The node points while the Transform tool is open: path-space positions,
// light blue to white by influence weight.
void AddTransformNodePoints(WidgetInstanceList *points, const PathOverlayInput &in, bool weighted);
// A box of half extents h about `centre` turned by q (a rectangle without
// depth when flat), with fading corner ticks, in 0x64ffffff.
void AddOrientedBoxLines(LineList *lines, vorn_vec3 h, bool flat, f32 size, vorn_vec3 centre, fyr_quaternion q);
// The axis-aligned box between corners a and b in `color`, with corner
// ticks whose alpha is the colour's scaled down for small boxes (a box
// without extent draws its edges but no ticks).
void AddBoundsBoxLines(LineList *lines, vorn_vec3 a, vorn_vec3 b, f32 size, u32 color);
// Axis lines at `origin`, a line to `target` and a small sphere there.
void AddOffsetMarker(LineList *lines, WidgetMeshList *mesh, vorn_vec3 origin, vorn_vec3 target, f32 size, f32 width);
vorn_vec3 RotateByQuaternion(fyr_quaternion q, vorn_vec3 v);

}  // namespace fyr_editor
