// The rotate gizmo of the path Transform tool: three rings about the frame
// of the selected range (binormal, normal, tangent), or in Split mode two
// rings about the tangent that turn the nodes before and after the first
// selected node. The frame stays fixed while a rotation is applied.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "editor/viewport/viewport_input.h"

namespace fyr_editor {

namespace {

// Turns path nodes about the pivot, either by dragging a ring or by editing the angle values. When
// idle, UpdatePathRotateGizmo picks a ring under the mouse and a click copies the points to
// scratch buffer 1; without a click, ApplyPathRotateValues turns the nodes by whatever the values
// have gained. During a drag, the total angle is applied to that copy. Both routes keep
// path_tool_values and path_tool_applied equal once a turn is done, and it is their difference
// that triggers a further turn.
constexpr f32 kValueEpsilon = 1e-7f;
constexpr f32 kPi = 3.1415927f;
constexpr f32 kTwoPi = 6.2831855f;
constexpr f32 kDegrees = 57.295776f;
constexpr f32 kRadians = 0.017453292f;

// Space 0 is the pivot compared with the camera and the picking ray; space 1 is the one passed to
// RotateNodes along with the path's own points.
vorn_vec3 Pivot(const Editor *editor, i32 space) {
    return {editor->path_pivot[space].x, editor->path_pivot[space].y, editor->path_pivot[space].z};
}

// Both arrays must be zero: a value typed back to 0 while its applied angle is still 30 has a turn
// of -30 left to make, and that needs the old frame.
bool AllValuesZero(const Editor *editor) {
    for (i32 i = 0; i < 3; ++i)
        if (std::fabs(editor->path_tool_values[i]) > kValueEpsilon ||
            std::fabs(editor->path_tool_applied[i]) > kValueEpsilon)
            return false;
    return true;
}

// The centre of a Split ring (3 start, 4 end), else the pivot.
vorn_vec3 RingCentre(const Editor *editor, GizmoAxis ring, f32 size) {
    const vorn_vec3 pivot = Pivot(editor, 0), t = editor->path_node_frame.tangent;
    if (editor->path_rotation_type != kRotateSplit) return pivot;
    return ring == 3 ? pivot - t * (0.3f * size) : pivot + t * (0.3f * size);
}

vorn_vec3 RingNormal(const Editor *editor, GizmoAxis ring) {
    if (editor->path_rotation_type == kRotateSplit) return editor->path_node_frame.tangent;
    // Rings 3, 4 and 5 map to frame axes 0, 1 and 2; the clamp keeps other codes inside the frame.
    return FrameAxis(editor->path_node_frame, std::clamp(ring - 3, 0, 2));
}

GizmoAxis HoveredRing(Editor *editor, const PickingRay &ray, f32 size, i32 count) {
    if (editor->path_rotation_type != kRotateSplit)
        return PickGizmoRing(ray.origin, ray.direction, Pivot(editor, 0), size, 0.15f * size, editor->path_node_frame);
    // Both tests share this limit, and the first hit narrows it, so the nearer ring wins where the
    // two overlap.
    f32 best = 0.15f * size;
    GizmoAxis code = kGizmoNone;
    const vorn_vec3 t = editor->path_node_frame.tangent;
    // A Split ring can be picked only if there are nodes on its side: with node 0 selected there
    // is nothing before it to turn.
    if (editor->selected_node_first > 0)
        TestGizmoRing(ray.origin, ray.direction, t, size, RingCentre(editor, 3, size), 3, &best, &code);
    if (editor->selected_node_first < count - 1)
        TestGizmoRing(ray.origin, ray.direction, t, size, RingCentre(editor, 4, size), 4, &best, &code);
    return code;
}

}  // namespace

void Editor::UpdatePathRotateGizmo() {
    fyr_emitter_path *path = PathGizmoPath(1);
    if (!path) return;
    const i32 count = UsablePathCount(path);
    const NodeArrays points = PathPoints(path);
    // The frame is recomputed only while no turn is in effect. Otherwise the axes would follow the
    // nodes being turned, and later angles would refer to different axes from the earlier ones.
    if (!path_gizmo_dragging && AllValuesZero(this))
        path_node_frame = ComputePathNodeFrame(points, count, selected_node_first, selected_node_last);
    // The ring radius is a tenth of the camera distance, held to 0.1 .. 3: at distance 20 it is 2,
    // at 50 it stays 3.
    const f32 size = std::clamp(0.1f * Length3(preview_camera.position - Pivot(this, 0)), 0.1f, 3.0f);
    const PickingRay ray = BuildPickingRay(this);
    if (!path_gizmo_dragging) {
        if (preview_hovered) path_gizmo_hover_axis = HoveredRing(this, ray, size, count);
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && path_gizmo_hover_axis != kGizmoNone && preview_hovered) {
            const NodeArrays work = PathScratch(this, 1);
            memcpy(work.x, points.x, sizeof(f32) * count);
            memcpy(work.y, points.y, sizeof(f32) * count);
            memcpy(work.z, points.z, sizeof(f32) * count);
            const GizmoAxis ring = path_gizmo_hover_axis;
            path_gizmo_drag_axis = ring;
            path_gizmo_dragging = 1;
            // The centre is stored because a Split ring's centre depends on the size, which
            // changes with the camera distance; angles of one drag must share one centre.
            path_gizmo_grab_center = RingCentre(this, ring, size);
            path_gizmo_grab_param = path_gizmo_last_angle =
                RingAngle(ray.origin, ray.direction, path_gizmo_grab_center, RingNormal(this, ring));
            path_gizmo_total_angle = 0.0f;
            path_chain_copied = 0;
        } else {
            ApplyPathRotateValues(path);
        }
        return;
    }
    // The release frame returns before the angle is read, so the nodes keep the turn of the last
    // frame with the button held.
    if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
        FinishPathGizmoDrag(path);
        return;
    }
    const GizmoAxis ring = path_gizmo_drag_axis;
    const vorn_vec3 normal = RingNormal(this, ring);
    const f32 angle = RingAngle(ray.origin, ray.direction, path_gizmo_grab_center, normal);
    f32 delta = angle - path_gizmo_last_angle;
    path_gizmo_last_angle = angle;
    // RingAngle jumps by a full turn at +-pi. Going from 3.1 to -3.1 gives -6.2, which becomes
    // about 0.083, the short way round. The sum can therefore pass 180 degrees.
    if (delta > kPi) delta -= kTwoPi;
    else if (delta < -kPi) delta += kTwoPi;
    path_gizmo_total_angle += delta;
    const i32 entry = std::clamp(ring - 3, 0, 2);
    // Setting both arrays leaves no difference, so ApplyPathRotateValues does not repeat the
    // dragged turn afterwards.
    path_tool_values[entry] = path_tool_applied[entry] = path_gizmo_total_angle * kDegrees;
    // The total angle is applied to the grab copy, not a step to the current points, so rounding
    // errors do not build up over a long drag.
    RotateNodes(PathScratch(this, 1), points, count, selected_node_first, selected_node_last, path_influence_nodes,
                path_rotation_type, ring, normal, Pivot(this, 1), path_gizmo_total_angle);
}

void Editor::ApplyPathRotateValues(fyr_emitter_path *path) {
    f32 delta[3];
    bool changed = false;
    for (i32 i = 0; i < 3; ++i) {
        // Only the difference is turned, because the points already contain the applied part: 30
        // applied and 45 typed turns them by 15 more.
        delta[i] = path_tool_values[i] - path_tool_applied[i];
        changed = changed || std::fabs(delta[i]) > kValueEpsilon;
    }
    if (!changed) return;
    const i32 count = UsablePathCount(path);
    const NodeArrays points = PathPoints(path);
    const vorn_vec3 pivot = Pivot(this, 1);
    if (path_rotation_type == kRotateSplit) {
        // Sides 0 and 1 are rings 3 and 4; the third value turns nothing in this mode.
        for (i32 side = 0; side < 2; ++side) {
            const f32 angle = delta[side] * kRadians;
            if (std::fabs(angle) < 1e-9f) continue;
            RotateNodes(points, points, count, selected_node_first, selected_node_last, path_influence_nodes,
                        kRotateSplit, 3 + side, path_node_frame.tangent, pivot, angle);
        }
    } else {
        // The turns follow one another on the same points, binormal first and tangent last.
        // Rotations about different axes do not commute, so another order would give another
        // shape.
        for (i32 k = 0; k < 3; ++k) {
            const f32 angle = delta[k] * kRadians;
            if (std::fabs(angle) < 1e-9f) continue;
            RotateNodes(points, points, count, selected_node_first, selected_node_last, path_influence_nodes,
                        path_rotation_type, 0, FrameAxis(path_node_frame, k), pivot, angle);
        }
    }
    WriteBackPathPoints(path);
    for (i32 i = 0; i < 3; ++i) path_tool_applied[i] = path_tool_values[i];
}

}  // namespace fyr_editor
