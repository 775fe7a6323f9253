// The tool sections of the "Edit Path" window that change the node list as
// a whole (Path Length, Path Looping, Relax Nodes), the Transform panel and
// Free Draw with its camera snap.
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "editor/paths/path_vectors.h"
#include "editor/paths/path_widgets.h"
#include "editor/shell/editor.h"
#include "editor/ui/widgets/widgets.h"

namespace fyr_editor {

namespace {

// Runs `op` on the shown nodes; stores, rebuilds and snapshots on a change.
template <class Op> bool EditShownNodes(Editor *editor, fyr_emitter_path *path, Op op) {
    if (!path) return false;
    // `op` works on a copy of the node list, so when it returns false the path stays exactly as it
    // was.
    PathNodeList nodes = ShownNodes(path);
    if (!op(&nodes)) return false;
    // ApplyPathNodes can still refuse the edited list, and its result is handed on, so true means
    // that the new nodes are stored. The snapshot is taken after the rebuild and so holds the
    // state after the edit, not the one before.
    return editor->ApplyPathNodes(path, nodes, true);
}

}  // namespace

void Editor::ExtendPath(fyr_emitter_path *path, bool at_end) {
    // The extend functions write to this copy of the selection. It goes back to the members only
    // once the edit is stored; copying it back after a refused edit could leave the selection
    // pointing at nodes the path does not have.
    NodeRange range = {selected_node_first, selected_node_last};
    const bool done = EditShownNodes(this, path, [&](PathNodeList *nodes) {
        return (at_end ? ExtendNodesEnd(nodes, path_extend_count, &range)
                       : ExtendNodesStart(nodes, path_extend_count, &range)) > 0;
    });
    if (!done) return;
    selected_node_first = range.first;
    selected_node_last = range.last;
}

bool Editor::ClosePathWithExtraNodes(fyr_emitter_path *path) {
    return EditShownNodes(this, path, [](PathNodeList *nodes) { return CloseWithExtraNodes(nodes); });
}

bool Editor::ClosePathWithExistingNodes(fyr_emitter_path *path, i32 budget) {
    return EditShownNodes(this, path, [budget](PathNodeList *nodes) { return CloseWithExistingNodes(nodes, budget); });
}

void Editor::DrawPathLengthTool(fyr_emitter_path *path) {
    ImGui::PushItemWidth(200.0f);
    // Both casts keep the subtraction signed, so a path over the limit gives a negative number
    // that max() lifts to 4. With the limit of 1024 named in the tooltip, 1000 nodes leave 24 and
    // 1022 nodes still offer 4; ApplyPathNodes then refuses a list that ends up too long.
    const i32 room = std::max(4, (i32)kMaxPathNodes - (i32)path->path_node_count);
    fyr_widgets::DragIntClamped("Nodes to Add##path_node_extend_count", &path_extend_count, 1.0f, 4, room);
    PathTooltip(this, "The number of nodes to add or use when extending or closing the path. The maximum number of "
                      "nodes is 1024 so the maximum number available on the slider excludes the nodes already in "
                      "the path.");
    ImGui::PopItemWidth();
    if (PathActionButton("Add node count to end of path##path_extend")) ExtendPath(path, true);
    PathTooltip(this, "Extend the path by adding the specified number of nodes to the end, continuing in the "
                      "current path direction.");
    if (PathActionButton("Add node count to start of path##path_prepend")) ExtendPath(path, false);
    PathTooltip(this, "Extend the path by adding the specified number of nodes to the start, continuing in the "
                      "reverse path direction.");
}

void Editor::DrawPathLoopingTool(fyr_emitter_path *path) {
    if (PathActionButton("Close path with extra nodes##path_close_path")) ClosePathWithExtraNodes(path);
    PathTooltip(this, "Close the path by adding new interpolated nodes from the end back to the start, creating a "
                      "loop.");
    // The budget is path_extend_count, the value set by the "Nodes to Add" field of the Path
    // Length section, so a change there also changes how this button reshapes the path.
    if (PathActionButton("Close path with existing nodes only##path_form_loop"))
        ClosePathWithExistingNodes(path, path_extend_count);
    PathTooltip(this, "Close the path by reshaping the existing trailing nodes to form a loop back to the start "
                      "without adding new nodes.");
}

void Editor::DrawRelaxNodesTool(fyr_emitter_path *path) {
    ImGui::PushItemWidth(150.0f);
    fyr_widgets::DragIntClamped("Iterations##smoothing_iterations", &relax_iterations, 0.1f, 1, 100);
    PathTooltip(this, "Number of smoothing passes. More iterations produces a smoother result. Each pass moves "
                      "interior nodes toward the midpoint of their neighbors.");
    fyr_widgets::DragFloatClamped("Strength##smoothing_strength", &relax_strength, 0.01f, 0.01f, 1.0f, "%.2f");
    PathTooltip(this, "How much each node moves toward its neighbors' midpoint per iteration. Lower values give "
                      "subtler smoothing, 1.0 fully snaps to the midpoint each pass.");
    ImGui::PopItemWidth();
    if (PathActionButton("Apply##apply_smoothing")) {
        // The range is passed on as it stands, so with nothing selected RelaxNodes receives -1 for
        // both ends.
        const NodeRange range = {selected_node_first, selected_node_last};
        EditShownNodes(this, path, [&](PathNodeList *nodes) {
            return RelaxNodes(nodes, range, relax_iterations, relax_strength);
        });
    }
    PathTooltip(this, "Apply Laplacian smoothing to the selected nodes (or all nodes if none are selected). First "
                      "and last nodes in the range are kept fixed.");
}

// `axis` uses the numbering of path_gizmo_hover_axis, where 3, 4 and 5 are X, Y and Z; other
// values are ignored. The nodes are moved to the pivot's coordinate on that axis.
void Editor::FlattenPathAxis(fyr_emitter_path *path, i32 axis) {
    if (!path || path->nodes.count == 0 || axis < 3 || axis > 5) return;
    const i32 component = axis - 3;
    fyr_path_node offset = PathOffsetNode(path);
    fyr_path_node pivot = ToNode(path_pivot[1]);
    // The pivot includes the path offset while the shown nodes do not, so the offset is taken out
    // before the two are compared. A pivot at Y 3 with an offset of 1 gives a target of 2.
    const f32 target = Component(&pivot, component) - Component(&offset, component);
    PathNodeList nodes = ShownNodes(path);
    // The falloff count applies only to the "Weighted" scale type, which is 1; "Whole Path" passes
    // 0.
    const i32 influence = path_scale_type == 1 ? path_influence_nodes : 0;
    FlattenNodes(&nodes, component, target, {selected_node_first, selected_node_last}, influence);
    // No snapshot is taken here. The flatten button in DrawScaleValues pushes one after the call,
    // and a new caller has to do the same for the step to be undoable.
    ApplyPathNodes(path, nodes, false);
}

void Editor::SnapCameraToDrawPlane(fyr_emitter_path *path) {
    vorn_camera *camera = &preview_camera;
    const fyr_path_node base = {effect_position.x, effect_position.y, effect_position.z};
    fyr_path_node centre = base;
    f32 distance = 7.5f;
    // Without nodes the camera aims at the effect position from 7.5 units away. The test also has
    // to come before nodes[0] is read below.
    if (path && path->nodes.count > 0) {
        const fyr_path_node offset = PathOffsetNode(path) + base;
        const PathNodeList nodes = ShownNodes(path);
        fyr_path_node low = nodes[0], high = nodes[0];
        for (const fyr_path_node &n : nodes) {
            low = {std::min(low.x, n.x), std::min(low.y, n.y), std::min(low.z, n.z)};
            high = {std::max(high.x, n.x), std::max(high.y, n.y), std::max(high.z, n.z)};
        }
        centre = (low + high) * 0.5f + offset;
        // The distance follows the diagonal of the bounding box. A box of 4 by 0 by 3 has a
        // diagonal of 5 and gives 7.5; the floor of 2 keeps a single node, whose box has no size,
        // at a distance of 3.
        distance = 1.5f * std::max(2.0f, Length(high - low));
    }
    // Indexed by drawing_plane: 0 backs off along Y for XZ, 1 along Z for XY and 2 along X for YZ.
    // The pitch and yaw at the same index turn the camera back to the centre, so the three tables
    // must change together.
    const fyr_path_node lift[3] = {{0.0f, distance, 0.0f}, {0.0f, 0.0f, distance}, {distance, 0.0f, 0.0f}};
    // The pitch of -89.9 stops just short of straight down, where the view direction would be
    // parallel to the vertical axis.
    const f32 pitch[3] = {-89.9f, 0.0f, 0.0f}, yaw[3] = {0.0f, -90.0f, 180.0f};
    if (drawing_plane >= 0 && drawing_plane <= 2) {
        const fyr_path_node at = centre + lift[drawing_plane];
        camera->position = {at.x, at.y, at.z};
        vorn_CameraSetPitch(camera, pitch[drawing_plane]);
        vorn_CameraSetYaw(camera, yaw[drawing_plane]);
    }
    vorn_CameraUpdateFront(camera);
}

void Editor::ClearPathNodes(fyr_emitter_path *path) {
    // This first push keeps the nodes as they are before the clear, including changes that have no
    // snapshot yet, so that undo can bring them back. `path` must not be null here.
    PushPathSnapshot(path);
    path->nodes.count = 0;
    path->path_node_count = path->edit_node_count = 0;
    RebuildPath(path);
    selected_node_first = selected_node_last = -1;
    path_tool_changed = 1;
    PushPathSnapshot(path);
}

void Editor::DrawFreeDrawTool(fyr_emitter_path *path) {
    static const char *const kPlanes[3] = {"XZ (Top)##free_draw_xz", "XY (Front)##free_draw_xy", "YZ (Side)##free_draw_yz"};
    static const char *const kShort[3] = {"XZ", "XY", "YZ"};
    ImGui::PushItemWidth(150.0f);
    for (i32 plane = 0; plane < 3; ++plane) {
        if (plane > 0) ImGui::SameLine();
        // The second test skips a click on the plane already chosen, so the camera snaps only when
        // the plane changes.
        if (ImGui::RadioButton(kPlanes[plane], drawing_plane == plane) && drawing_plane != plane) {
            drawing_plane = plane;
            SnapCameraToDrawPlane(path);
        }
        PathTooltip(this, "Choose the drawing plane. XZ draws top-down, XY draws from the front, YZ draws from the "
                          "side. The camera will snap to face the selected plane.");
    }
    fyr_widgets::DragFloatClamped("Distance##free_draw_distance", &free_draw_distance, 0.001f, 0.01f, 10.0f, "%.3f");
    PathTooltip(this, "Minimum distance between nodes when drawing. Hold left mouse in the preview and drag to draw. "
                      "A new node is added whenever the cursor moves beyond this distance from the last placed node.");
    ImGui::PopItemWidth();
    if (PathActionButton("Clear Path##free_draw_clear")) ClearPathNodes(path);
    PathTooltip(this, "Remove all nodes from the path so you can draw from scratch.");
    // The fallback to XZ affects only the text below; drawing_plane itself keeps its value.
    const i32 plane = drawing_plane >= 0 && drawing_plane <= 2 ? drawing_plane : 0;
    ImGui::TextWrapped("Hold left mouse in the preview to draw nodes on the %s plane.", kShort[plane]);
}

}  // namespace fyr_editor
