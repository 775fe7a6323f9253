// The emitter offset gizmo and the hover and click selection of path nodes
// in the preview. Every gizmo follows the same frame: check its
// preconditions (else it goes idle and a drag in progress is dropped), size
// itself by the camera distance, build the picking ray, then hover, grab,
// drag with the button held, and commit on release.
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <vector>

#include "editor/library/effect_records.h"
#include "editor/preview/preview_state.h"
#include "editor/shell/main_loop_steps.h"
#include "editor/viewport/viewport_input.h"

namespace fyr_editor {

namespace {

// The particle emitter whose offset the gizmo moves, or null.
fyr_effect_descriptor *EmitterGizmoTarget(Editor *editor) {
    // A null result also ends a drag in progress, since UpdateEmitterGizmo then clears its drag
    // state.
    if (!editor->HasCurrentEffect() || !editor->show_emitter_handles || !editor->effect_view_visible) return nullptr;
    if (!editor->HasCurrentEmitter()) return nullptr;
    fyr_effect_descriptor *emitter = editor->current_emitter;
    return (emitter->option_flags & FYR_OPTION_EMITTER_HANDLE_AUTO_CENTER) ? nullptr : emitter;
}

vorn_vec3 EmitterOffset(const fyr_effect_descriptor *emitter) {
    return {emitter->emitter_handle_x, emitter->emitter_handle_y, emitter->emitter_handle_z};
}

// Puts the three components into one history entry. It runs on release, after the drag has written
// the emitter, so a drag makes a single entry rather than one per frame.
void RecordEmitterOffset(Editor *editor, fyr_effect_descriptor *emitter) {
    HistoryEntry entry;
    editor->BeginValueHistoryEntry(&entry, emitter);
    for (const char *key : {"emitter_handle_x", "emitter_handle_y", "emitter_handle_z"}) {
        fyr_str256 name;
        fyr__str_init(&name, key);
        editor->AddValueToHistoryEntry(emitter, &entry, &name);
    }
    editor->CommitValueHistoryEntry(emitter, &entry, "emitter offset", "%f, %f, %f", emitter->emitter_handle_x,
                                    emitter->emitter_handle_y, emitter->emitter_handle_z);
}

}  // namespace

void Editor::UpdateViewportGizmos() {
    FYR_ZONE("Gizmo & Widget Update");
    UpdateEmitterGizmo();
    UpdatePathMoveGizmo();
    UpdatePathRotateGizmo();
    UpdatePathScaleGizmo();
}

void Editor::UpdateEmitterGizmo() {
    fyr_effect_descriptor *emitter = EmitterGizmoTarget(this);
    // Dropping the drag here records no history entry, and the offset keeps the value last written
    // to the emitter.
    if (!emitter) {
        emitter_gizmo_hover_axis = emitter_gizmo_drag_axis = kGizmoNone;
        emitter_gizmo_dragging = 0;
        return;
    }
    // The stored offset is relative to the effect, while the camera and ray work with the placed
    // position, so the effect position is added for picking only.
    const vorn_vec3 centre = EmitterOffset(emitter) + EffectPositionOf(this);
    // The axis length follows the camera distance so the handle stays usable: distance 20 gives 3,
    // distance 40 gives 6, cut to 5 below, and anything nearer than about 0.67 gives 0.1.
    const f32 size = std::max(0.1f, 0.15f * Length3(preview_camera.position - centre));
    const f32 length = std::min(size, 5.0f);
    const PickingRay ray = BuildPickingRay(this);
    if (!emitter_gizmo_dragging) {
        // With the mouse outside the preview the last hovered axis is kept, which is why the click
        // test below checks preview_hovered again.
        if (preview_hovered)
            emitter_gizmo_hover_axis = PickGizmoAxis(ray.origin, ray.direction, centre, length, 0.08f * length);
        if (!ImGui::IsMouseClicked(ImGuiMouseButton_Left) || emitter_gizmo_hover_axis == kGizmoNone ||
            !preview_hovered)
            return;
        emitter_gizmo_drag_axis = emitter_gizmo_hover_axis;
        emitter_gizmo_dragging = 1;
        // Remembers where along the axis the handle was taken, so that the emitter does not jump
        // to the cursor when the drag starts.
        emitter_gizmo_grab_param =
            ClosestLineParameter(ray.origin, ray.direction, centre, GizmoAxisDirection(emitter_gizmo_drag_axis));
        emitter_gizmo_grab_offset = EmitterOffset(emitter);
        emitter_gizmo_grab_point = centre;
        return;
    }
    if (ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
        const vorn_vec3 axis = GizmoAxisDirection(emitter_gizmo_drag_axis);
        // Measured from the stored grab point, not from `centre`, which moves with the emitter and
        // would feed the movement back into itself. Grabbed at 0.4 and now at 1.1 on X, t is 0.7
        // and the offset is the grab offset plus 0.7 in x.
        const f32 t = ClosestLineParameter(ray.origin, ray.direction, emitter_gizmo_grab_point, axis) -
                      emitter_gizmo_grab_param;
        const vorn_vec3 offset = emitter_gizmo_grab_offset + axis * t;
        // A still mouse gives the same offset from the same inputs, so the preview is refreshed
        // only on real movement.
        if (offset.x != emitter->emitter_handle_x || offset.y != emitter->emitter_handle_y ||
            offset.z != emitter->emitter_handle_z) {
            emitter->emitter_handle_x = offset.x;
            emitter->emitter_handle_y = offset.y;
            emitter->emitter_handle_z = offset.z;
            RefreshPreview(kRefreshRestartIfNeeded);
        }
        return;
    }
    RecordEmitterOffset(this, emitter);
    emitter_gizmo_dragging = 0;
    emitter_gizmo_drag_axis = kGizmoNone;
}

// Zeroing values and applied together leaves no difference to apply, so the nodes stay where they
// are. With all angles zero the rotate gizmo may also recompute its frame from the current points.
void Editor::ResetPathToolValues() {
    for (i32 i = 0; i < 3; ++i) path_tool_values[i] = path_tool_applied[i] = 0.0f;
    path_uniform_scale = path_uniform_scale_applied = 0.0f;
    path_chain_copied = 0;
}

namespace {

// The nodes as picking sees them: the displayed positions, with the shaping
// tool's preview for the selected range while it is shown.
struct PickNodes {
    // Points into either the editor's scratch buffer 0 or `copy`, so it must not outlive them; a
    // copied PickNodes would still point into the first one's vector.
    NodeArrays arrays;
    std::vector<f32> copy;
};

bool ToolPreviewShown(Editor *editor) {
    EffectEditorRecord *record = editor->PathEditRecord();
    return record && record->path_edit_flags[kPathFlagToolPreview] && editor->selected_node_first >= 0;
}

void FillPickNodes(Editor *editor, i32 count, PickNodes *nodes) {
    nodes->arrays = PathScratch(editor, 0);
    if (!ToolPreviewShown(editor)) return;
    const PathNodeList preview = PathNodesOf(&editor->path_work_nodes);
    nodes->copy.resize(3 * (size_t)count);
    // One block holds the three arrays in turn: with 10 nodes, x takes 0..9, y 10..19 and z
    // 20..29.
    f32 *x = nodes->copy.data(), *y = x + count, *z = y + count;
    for (i32 i = 0; i < count; ++i) {
        // The preview list may be shorter than the path; nodes past its end keep their displayed
        // position.
        const bool selected = i >= editor->selected_node_first && i <= editor->selected_node_last &&
                              i < (i32)preview.size();
        const vorn_vec3 p = selected ? V3(preview[i].x, preview[i].y, preview[i].z) : nodes->arrays.At(i);
        x[i] = p.x, y[i] = p.y, z[i] = p.z;
    }
    // Switched over only after the loop, which still reads the displayed positions through
    // `arrays`.
    nodes->arrays = {x, y, z};
}

}  // namespace

void Editor::PickPathNode() {
    if (path_index < 0 || !(draw_outlines || edit_path_nodes) || preview_mode != 0 || !effect_view_visible) {
        selected_node_first = selected_node_last = hovered_path_node = -1;
        return;
    }
    // During a drag only the hover goes; the selection stays, because the gizmos are working on
    // it.
    if (emitter_gizmo_dragging || dragging_effect || path_gizmo_dragging) {
        hovered_path_node = -1;
        return;
    }
    fyr_emitter_path *path = GetCurrentPath();
    // UsablePathCount accepts a null path and returns 0, so it can run before the null test below.
    // The displayed count is a second limit, since picking reads the displayed nodes.
    const i32 count = std::min(UsablePathCount(path), path_display_count);
    if (!path || count <= 3 || !HasCurrentEffect()) {
        hovered_path_node = -1;
        return;
    }
    if (!PathEditRecord()) return;
    const vorn_vec3 effect = EffectPositionOf(this);
    // The pick radius grows with distance, 0.02 at distance 2, and stops shrinking at 0.005 for
    // distances under 0.5.
    const f32 threshold = std::max(0.005f, 0.01f * Length3(preview_camera.position - effect));
    const PickingRay ray = BuildPickingRay(this);
    PickNodes nodes;
    FillPickNodes(this, count, &nodes);
    // Gizmo handles take precedence over nodes, so a node lying behind a hovered handle is not
    // highlighted.
    const bool gizmo_hovered = emitter_gizmo_hover_axis != kGizmoNone || path_gizmo_hover_axis != kGizmoNone;
    hovered_path_node = preview_hovered && !gizmo_hovered && nodes.arrays.x
                            ? FindNearestNode(ray.origin, ray.direction, nodes.arrays, count, effect, threshold, -1)
                            : -1;
    const bool shift = ImGui::IsKeyDown(GLFW_KEY_LEFT_SHIFT), ctrl = ImGui::IsKeyDown(GLFW_KEY_LEFT_CONTROL);
    // The range anchor lasts only while Shift is held; the next Shift range starts afresh.
    if (!shift) range_anchor_node = -1;
    if (!ImGui::IsMouseClicked(ImGuiMouseButton_Left) || path_node_grabbed || !preview_hovered ||
        emitter_gizmo_hover_axis != kGizmoNone)
        return;
    NodeSelection selection = {selected_node_first, selected_node_last, range_anchor_node, path_pivot_node};
    NodeClick click = {hovered_path_node, -1, shift, ctrl, false};
    EffectEditorRecord *record = PathEditRecord();
    click.pivot_allowed = (path_gizmo_mode == 1 || path_gizmo_mode == 2) && record &&
                          record->path_edit_flags[kPathFlagTransformOpen];
    // A second search that skips the hovered node finds the next nearest within the same
    // threshold, for nodes lying on top of each other.
    if (click.node >= 0 && nodes.arrays.x)
        click.node_beneath =
            FindNearestNode(ray.origin, ray.direction, nodes.arrays, count, effect, threshold, click.node);
    const bool pivot_moved = ApplyNodeClick(&selection, click);
    selected_node_first = selection.first;
    selected_node_last = selection.last;
    range_anchor_node = selection.anchor;
    path_pivot_node = selection.pivot;
    // The selection has been written back by now, so a click on empty space can still change it,
    // but it leaves the active node and the tool values alone.
    if (click.node < 0) return;
    if (pivot_moved) {
        SetActivePathNode(path, click.node);
        // Angles entered so far belong to the old pivot. Clearing both arrays makes later values
        // count from the new one without turning any node now.
        for (i32 i = 0; i < 3; ++i) path_tool_values[i] = path_tool_applied[i] = 0.0f;
    } else {
        SetActivePathNode(path, -1);
    }
    path_tool_changed = 1;
    // While this is set, the click test above ignores further clicks.
    path_node_grabbed = 1;
}

}  // namespace fyr_editor
