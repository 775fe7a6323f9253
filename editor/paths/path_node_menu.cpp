// The node operations of the path tools and the right-click menu of a path
// node. Each operation works on the nodes as shown (a reversed path keeps
// its node order), checks its guard and, when it changed nodes, rebuilds the
// path.
#include <imgui.h>

#include <utility>

#include "editor/paths/path_widgets.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

// Runs `op` (nodes, range) on the shown nodes and the selection; stores both
// when it changed something.
template <class Op> bool EditSelectedNodes(Editor *editor, fyr_emitter_path *path, Op op) {
    if (!path) return false;
    // `op` edits a copy, so the path keeps its nodes when the operation refuses.
    PathNodeList nodes = ShownNodes(path);
    NodeRange range = {editor->selected_node_first, editor->selected_node_last};
    // The selection is stored only after the nodes were accepted. Otherwise it could hold indices
    // that do not fit the path's node list.
    if (!op(&nodes, &range) || !editor->ApplyPathNodes(path, nodes, false)) return false;
    editor->selected_node_first = range.first;
    editor->selected_node_last = range.last;
    return true;
}

}  // namespace

bool Editor::StraightenSelection(fyr_emitter_path *path) {
    // Straightening and curve fitting keep the node count, so they take the range by value and the
    // selection stays as it is.
    return EditSelectedNodes(this, path, [](PathNodeList *n, NodeRange *r) { return StraightenNodes(n, *r); });
}
bool Editor::CurveFitSelection(fyr_emitter_path *path) {
    return EditSelectedNodes(this, path, [](PathNodeList *n, NodeRange *r) { return CurveFitNodes(n, *r); });
}
// Subdividing and decimating change the node count, so they take the range by pointer and return
// the matching new selection.
bool Editor::SubdivideSelection(fyr_emitter_path *path) { return EditSelectedNodes(this, path, SubdivideNodes); }
bool Editor::DecimateSelection(fyr_emitter_path *path) { return EditSelectedNodes(this, path, DecimateNodes); }
bool Editor::TrimPathEnd(fyr_emitter_path *path, i32 node) {
    // `node` is an index in shown order, like the selection, because the operation runs on the
    // shown nodes.
    return EditSelectedNodes(this, path, [node](PathNodeList *n, NodeRange *r) { return TrimNodesEnd(n, node, r); });
}
bool Editor::TrimPathStart(fyr_emitter_path *path, i32 node) {
    return EditSelectedNodes(this, path, [node](PathNodeList *n, NodeRange *r) { return TrimNodesStart(n, node, r); });
}

void Editor::SetPathOffsetToNode(fyr_emitter_path *path, i32 node) {
    // The position is read from the built points, not from the node list, so the index is checked
    // against both counts.
    if (!path || node < 0 || node >= (i32)path->path_node_count || node >= (i32)path->points.count) return;
    const fyr_path_point_arrays &p = path->point_arrays;
    // Moves the offset back by the node's position: an offset of 1 and a point at 3 give -2.
    path->path_handle_x -= p.x[node];
    path->path_handle_y -= p.y[node];
    path->path_handle_z -= p.z[node];
    RebuildPath(path);
    path_tool_changed = 1;
}

void Editor::SpacePathNodesEvenly(fyr_emitter_path *path) {
    // Fewer than two selected nodes count as no selection, and -1 is then passed for both ends.
    // `path` must not be null here.
    const bool range = selected_node_first >= 0 && selected_node_first < selected_node_last;
    // The library spaces the node list: on a reversed path the shown range
    // maps to the mirrored one.
    const i32 n = (i32)path->nodes.count;
    i32 first = range ? NodeIndexOfShown(path, selected_node_first, n) : -1;
    i32 last = range ? NodeIndexOfShown(path, selected_node_last, n) : -1;
    // Mirroring swaps the ends: on a reversed path of 10 nodes, shown 2 to 5 becomes 7 and 4,
    // which is reordered to 4 and 7.
    if (first > last) std::swap(first, last);
    fyr__space_path_nodes_evenly(path, first, last);
    path->edit_node_count = path->nodes.count;
    RebuildPath(path);
    path_tool_changed = 1;
}

namespace {

// One menu item: enabled per its guard, its tooltip, true when chosen.
bool NodeMenuItem(const Editor *editor, const char *label, bool enabled, const char *tooltip) {
    const bool chosen = ImGui::MenuItem(label, nullptr, false, enabled);
    // Has to follow the item directly, since ImGui's hover queries refer to the item submitted
    // last.
    PathTooltip(editor, tooltip);
    return chosen;
}

}  // namespace

void Editor::DrawPathNodeMenuItems(fyr_emitter_path *path) {
    const i32 n = (i32)path->path_node_count, c = node_menu_node;
    // Zero both for a single selected node and for no selection (-1, -1), so the span guards below
    // need no separate test.
    const i32 span = selected_node_last - selected_node_first;
    bool changed = false;
    if (NodeMenuItem(this, "Select All", c >= 3 && c < n - 1, "Select all nodes in the path.")) {
        selected_node_first = 0;
        selected_node_last = n - 1;
    }
    ImGui::Separator();
    if (NodeMenuItem(this, "Set Path Offset To Here", true,
                     "Set the path offset so that this node becomes the origin point of the path."))
        SetPathOffsetToNode(path, c);
    ImGui::Separator();
    // The same limits as in TrimNodesEnd: the smallest allowed node, 3, leaves nodes 0 to 3, which
    // is four nodes.
    if (NodeMenuItem(this, "Trim End To Here", c >= 3 && c < n - 1,
                     "Remove all nodes after this node, trimming the end of the path."))
        changed = TrimPathEnd(path, c);
    // Mirrors the guard of TrimNodesStart: with 10 nodes the largest choice is 6, which leaves
    // nodes 6 to 9.
    if (NodeMenuItem(this, "Trim Start To Here", c >= 1 && c <= n - 4,
                     "Remove all nodes before this node, trimming the start of the path."))
        changed = TrimPathStart(path, c);
    ImGui::Separator();
    if (NodeMenuItem(this, "Straighten Selection", span > 1,
                     "Linearly interpolate between the first and last selected nodes, straightening the path in "
                     "between."))
        changed = StraightenSelection(path);
    if (NodeMenuItem(this, "Curve Fit Selection", span > 1,
                     "Apply smooth Hermite interpolation to the selected nodes, creating a smoother curve through "
                     "them."))
        changed = CurveFitSelection(path);
    ImGui::Separator();
    // Two neighbouring nodes are enough here, because the new node goes between them. The other
    // selection edits need a node in between.
    if (NodeMenuItem(this, "Subdivide Selection", span > 0,
                     "Double the resolution of the selected nodes by inserting catmull-rom midpoints between each "
                     "pair of consecutive nodes."))
        changed = SubdivideSelection(path);
    if (NodeMenuItem(this, "Decimate Selection", span > 1,
                     "Halve the resolution of the selected nodes by removing every other node within the "
                     "selection. The first and last selected nodes are always kept."))
        changed = DecimateSelection(path);
    ImGui::Separator();
    const bool range = selected_node_first >= 0 && selected_node_first < selected_node_last;
    if (NodeMenuItem(this, range ? "Space Selected Nodes Evenly" : "Space All Nodes Evenly", true,
                     "Redistribute path nodes so that each segment has an equal length. When nodes are selected, "
                     "only the selected range is redistributed.")) {
        SpacePathNodesEvenly(path);
        // SpacePathNodesEvenly returns nothing, so the change is recorded by hand.
        changed = true;
    }
    // Taken after the edit, and only if the operation reported success, so a refused one adds no
    // snapshot.
    if (changed) PushPathSnapshot(path);
}

void Editor::DrawPathNodeContextMenu() {
    // A one-shot request. OpenPopup is called here, next to BeginPopup, because ImGui matches the
    // two by the ID stack they are called in.
    if (node_menu_open) {
        node_menu_open = 0;
        ImGui::OpenPopup("##path_node_context_menu");
    }
    const bool open = ImGui::BeginPopup("##path_node_context_menu");
    if (!open) {
        // Once the popup is closed its node is forgotten, unless a pending request still needs the
        // index.
        if (!node_menu_pending) node_menu_node = -1;
        return;
    }
    if (fyr_emitter_path *path = GetCurrentPath()) DrawPathNodeMenuItems(path);
    // Must be called only when BeginPopup returned true, which the early return above ensures.
    ImGui::EndPopup();
}

}  // namespace fyr_editor
