// The path transform gizmos: while the Transform tool of the "Edit Path"
// window is open, the selected nodes of the current path are moved, rotated
// and scaled about the pivot by dragging the gizmo of the tool's mode, or by
// the values typed into the tool. A drag edits the path's points from the
// copy taken when it began; its release writes the nodes back, rebuilds the
// path and pushes one path snapshot.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "editor/library/effect_records.h"
#include "editor/shell/main_loop_steps.h"
#include "editor/viewport/viewport_input.h"

namespace fyr_editor {

namespace {

// On each call the move and scale updates ask PathGizmoPath for a path fit to edit, then let
// AxisGizmoFrame handle hover, grab and release. While the button is held, the points are worked
// out anew from scratch slot 1, which keeps them as they stood at the grab. With no drag running,
// the Apply methods compare path_tool_values with path_tool_applied and bring the points up to the
// typed values. Both ways end in WriteBackPathPoints, which turns points back into stored nodes.
// The path_gizmo and path_tool fields on Editor carry the state between calls.
constexpr f32 kValueEpsilon = 1e-7f;

void CopyNodes(const NodeArrays &from, const NodeArrays &to, i32 count) {
    memcpy(to.x, from.x, sizeof(f32) * (size_t)count);
    memcpy(to.y, from.y, sizeof(f32) * (size_t)count);
    memcpy(to.z, from.z, sizeof(f32) * (size_t)count);
}

// A tenth of the camera's distance keeps the gizmo about the same size on screen: 1 at distance
// 10, and held at 3 beyond 30. AddTransformGizmo and AddRotateGizmo use the same formula, so
// change them together or the handles will be picked where they are not drawn.
f32 GizmoSize(Editor *editor) {
    const vorn_vec3 pivot = {editor->path_pivot[0].x, editor->path_pivot[0].y, editor->path_pivot[0].z};
    return std::clamp(0.1f * Length3(editor->preview_camera.position - pivot), 0.1f, 3.0f);
}

vorn_vec3 PivotWorld(const Editor *editor) {
    return {editor->path_pivot[0].x, editor->path_pivot[0].y, editor->path_pivot[0].z};
}
// The pivot in the space of the path's points, which is what ScaleNodes needs; picking against the
// mouse ray uses PivotWorld instead.
vorn_vec3 PivotLocal(const Editor *editor) {
    return {editor->path_pivot[1].x, editor->path_pivot[1].y, editor->path_pivot[1].z};
}

bool ValuesChanged(const Editor *editor) {
    for (i32 i = 0; i < 3; ++i)
        if (std::fabs(editor->path_tool_values[i] - editor->path_tool_applied[i]) > kValueEpsilon) return true;
    return false;
}

// The grab: the drag axis and the starting copy of the points.
bool BeginPathDrag(Editor *editor, fyr_emitter_path *path, vorn_vec3 centre, f32 param) {
    const NodeArrays work = PathScratch(editor, 1);
    // Without scratch arrays no drag begins, and the editor state is left untouched.
    if (!work.x) return false;
    CopyNodes(PathPoints(path), work, UsablePathCount(path));
    editor->path_gizmo_drag_axis = editor->path_gizmo_hover_axis;
    editor->path_gizmo_dragging = 1;
    editor->path_gizmo_grab_center = centre;
    editor->path_gizmo_grab_param = param;
    // Slot 1 now holds the start of this drag, so a later typed chain move has to take its own
    // copy.
    editor->path_chain_copied = 0;
    return true;
}

// Hover, grab and release of a world-axis gizmo; true while dragging with
// the button held (the caller then applies the drag).
bool AxisGizmoFrame(Editor *editor, fyr_emitter_path *path, const PickingRay &ray, f32 size) {
    // Returns false on the frame of the grab and on that of the release as well, so a drag is
    // first applied on the frame after the click. The callers look at path_gizmo_dragging to tell
    // a fresh grab, where typed values must wait, from no drag at all.
    const vorn_vec3 pivot = PivotWorld(editor);
    if (!editor->path_gizmo_dragging) {
        if (editor->preview_hovered)
            editor->path_gizmo_hover_axis = PickGizmoAxis(ray.origin, ray.direction, pivot, size, 0.08f * size);
        // The hover axis keeps its last value once the mouse leaves the preview, so the click has
        // to test preview_hovered again.
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && editor->path_gizmo_hover_axis != kGizmoNone &&
            editor->preview_hovered) {
            const vorn_vec3 axis = GizmoAxisDirection(editor->path_gizmo_hover_axis);
            BeginPathDrag(editor, path, pivot, ClosestLineParameter(ray.origin, ray.direction, pivot, axis));
        }
        return false;
    }
    if (ImGui::IsMouseDown(ImGuiMouseButton_Left)) return true;
    editor->FinishPathGizmoDrag(path);
    return false;
}

}  // namespace

fyr_emitter_path *Editor::PathGizmoPath(i32 mode) {
    // A call for another mode leaves before the reset at the end, so it cannot cancel the drag of
    // the gizmo that is in use.
    if (path_gizmo_mode != mode) return nullptr;
    EffectEditorRecord *record = PathEditRecord();
    if (!record) return nullptr;
    fyr_emitter_path *path = nullptr;
    if (record->path_edit_flags[kPathFlagTransformOpen] && path_index >= 0 && effect_view_visible &&
        selected_node_first >= 0 && StageHasEffects(preview_stage) && HasCurrentEffect())
        path = GetCurrentPath();
    // Asks for at least four nodes, a selection that starts inside the path, and scratch arrays,
    // so the callers can use all three without checking.
    if (path && UsablePathCount(path) > 3 && selected_node_first < UsablePathCount(path) && PathScratch(this, 1).x)
        return path;
    path_gizmo_hover_axis = path_gizmo_drag_axis = kGizmoNone;
    path_gizmo_dragging = 0;
    return nullptr;
}

void Editor::WriteBackPathPoints(fyr_emitter_path *path) {
    const i32 count = UsablePathCount(path);
    const NodeArrays points = PathPoints(path);
    const fyr_path_node offset = PathOffsetNode(path);
    PathNodeList shown = ShownNodes(path);
    // The lists are matched by index, so differing lengths mean nothing is written.
    if ((i32)shown.size() != count) return;
    for (i32 i = 0; i < count; ++i) {
        const fyr_path_node p = {points.x[i], points.y[i], points.z[i]};
        // Points are nodes plus the path's offset, so the offset comes off again before storing.
        const fyr_path_node node = {p.x - offset.x, p.y - offset.y, p.z - offset.z};
        // A node whose point did not move keeps its stored value exactly.
        const fyr_path_node rebuilt = {shown[i].x + offset.x, shown[i].y + offset.y, shown[i].z + offset.z};
        // Adding and then subtracting the offset can lose digits: a node at 0.1 with an offset of
        // 1000 would come back as about 0.09998. Comparing against the same sum spares unmoved
        // nodes that drift, which would otherwise build up with each edit.
        if (rebuilt.x != p.x || rebuilt.y != p.y || rebuilt.z != p.z) shown[i] = node;
    }
    if (StoreShownNodes(path, shown)) RebuildPath(path);
}

void Editor::FinishPathGizmoDrag(fyr_emitter_path *path) {
    // The nodes are stored before the snapshot is pushed, so that the snapshot follows the
    // finished drag. Typed values go through WriteBackPathPoints directly and push none here.
    WriteBackPathPoints(path);
    PushPathSnapshot(path);
    path_tool_changed = 1;
    path_gizmo_dragging = 0;
    path_gizmo_drag_axis = kGizmoNone;
}

void Editor::UpdatePathMoveGizmo() {
    fyr_emitter_path *path = PathGizmoPath(0);
    if (!path) return;
    const i32 count = UsablePathCount(path);
    // A last index below the first counts as a selection of one node.
    const i32 first = selected_node_first, last = std::max(selected_node_first, selected_node_last);
    const f32 size = GizmoSize(this);
    const PickingRay ray = BuildPickingRay(this);
    if (!AxisGizmoFrame(this, path, ray, size)) {
        if (!path_gizmo_dragging) ApplyPathMoveValues(path);
        return;
    }
    const vorn_vec3 axis = GizmoAxisDirection(path_gizmo_drag_axis);
    // Measured from the pivot as it stood at the grab, since a pivot that follows the nodes would
    // feed back into the distance. With 0.4 at the grab and 1.5 now, the move is 1.1.
    const f32 delta =
        ClosestLineParameter(ray.origin, ray.direction, path_gizmo_grab_center, axis) - path_gizmo_grab_param;
    // Axis ids 3 to 5 map to components 0 to 2. Setting both arrays alike keeps
    // ApplyPathMoveValues from moving the nodes a second time after the release.
    for (i32 i = 0; i < 3; ++i) path_tool_values[i] = path_tool_applied[i] = i == path_gizmo_drag_axis - 3 ? delta : 0;
    const NodeArrays work = PathScratch(this, 1);
    // Reads the starting copy and writes the live points, so the whole delta is applied once and
    // does not add up from frame to frame.
    if (path_translation_type == 1)
        ChainTranslatePathNodes(work, PathPoints(path), first, last, count, axis * delta);
    else
        WeightedTranslateNodes(work, PathPoints(path), count, first, last, path_influence_nodes, axis * delta);
    SetActivePathNode(path, -1);
}

void Editor::ApplyPathMoveValues(fyr_emitter_path *path) {
    if (!ValuesChanged(this)) return;
    const i32 count = UsablePathCount(path);
    const i32 first = selected_node_first, last = std::max(selected_node_first, selected_node_last);
    const NodeArrays points = PathPoints(path);
    // A chain move applies the full typed values to a kept copy, while a weighted move adds only
    // the change to the live points. Going from an applied 2 to a typed 5, the chain shifts the
    // copy by 5 and the weighted move shifts the points by 3.
    if (path_translation_type == 1) {
        const NodeArrays work = PathScratch(this, 1);
        // Copied only for the first typed value; later ones start from the same points.
        if (!path_chain_copied) CopyNodes(points, work, count);
        path_chain_copied = 1;
        const vorn_vec3 values = {path_tool_values[0], path_tool_values[1], path_tool_values[2]};
        ChainTranslatePathNodes(work, points, first, last, count, values);
    } else {
        const vorn_vec3 delta = {path_tool_values[0] - path_tool_applied[0], path_tool_values[1] - path_tool_applied[1],
                                 path_tool_values[2] - path_tool_applied[2]};
        WeightedTranslateNodes(points, points, count, first, last, path_influence_nodes, delta);
    }
    WriteBackPathPoints(path);
    SetActivePathNode(path, -1);
    for (i32 i = 0; i < 3; ++i) path_tool_applied[i] = path_tool_values[i];
}

void Editor::UpdatePathScaleGizmo() {
    fyr_emitter_path *path = PathGizmoPath(2);
    if (!path) return;
    const f32 size = GizmoSize(this);
    const PickingRay ray = BuildPickingRay(this);
    if (!AxisGizmoFrame(this, path, ray, size)) {
        if (!path_gizmo_dragging) ApplyPathScaleValues(path);
        return;
    }
    const i32 a = path_gizmo_drag_axis - 3;
    const vorn_vec3 axis = GizmoAxisDirection(path_gizmo_drag_axis);
    // Dividing by the gizmo's size makes the factor independent of camera distance: at size 1.5, a
    // drag of 0.75 gives 0.5 and so a factor of 1.5.
    const f32 r =
        (ClosestLineParameter(ray.origin, ray.direction, path_gizmo_grab_center, axis) - path_gizmo_grab_param) / size;
    path_tool_values[a] = path_tool_applied[a] = r;
    vorn_vec3 factors = {1.0f, 1.0f, 1.0f};
    Axis3(&factors, a) = 1.0f + r;
    const i32 last = std::max(selected_node_first, selected_node_last);
    ScaleNodes(PathScratch(this, 1), PathPoints(path), UsablePathCount(path), selected_node_first, last,
               path_influence_nodes, path_scale_type == 1, factors, PivotLocal(this));
}

void Editor::ApplyPathScaleValues(fyr_emitter_path *path) {
    // Each factor takes the field from what was applied to what it now
    // says, so the nodes stand scaled by 1 + the value shown.
    auto ratio = [](f32 value, f32 applied) {
        // An applied value of -1 means a factor of 0, which cannot be divided out again, so the
        // factor stays 1.
        if (std::fabs(value - applied) <= kValueEpsilon || std::fabs(1.0f + applied) < 1e-6f) return 1.0f;
        // From an applied 0.5 to a typed 2 this gives 3 / 1.5 = 2, which takes nodes already at
        // 1.5 times to 3 times.
        return (1.0f + value) / (1.0f + applied);
    };
    vorn_vec3 f = {ratio(path_tool_values[0], path_tool_applied[0]), ratio(path_tool_values[1], path_tool_applied[1]),
                   ratio(path_tool_values[2], path_tool_applied[2])};
    const f32 uniform = ratio(path_uniform_scale, path_uniform_scale_applied);
    // The exact compare works because ratio returns a literal 1 for an unchanged field.
    if (f.x == 1.0f && f.y == 1.0f && f.z == 1.0f && uniform == 1.0f) return;
    f = f * uniform;
    const NodeArrays points = PathPoints(path);
    const i32 last = std::max(selected_node_first, selected_node_last);
    ScaleNodes(points, points, UsablePathCount(path), selected_node_first, last, path_influence_nodes,
               path_scale_type == 1, f, PivotLocal(this));
    WriteBackPathPoints(path);
    for (i32 i = 0; i < 3; ++i) path_tool_applied[i] = path_tool_values[i];
    path_uniform_scale_applied = path_uniform_scale;
}

}  // namespace fyr_editor
