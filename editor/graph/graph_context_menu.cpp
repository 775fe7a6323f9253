// The graph plot's context popup (node commands, adding and clearing nodes,
// scaling to the loop length) and the presets popup.
#include <cmath>
#include <cstdio>

#include "editor/graph/graph_editor.h"
#include "editor/graph/graph_editor_maths.h"
#include "editor/properties/property_row_common.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

// Turns radians into degrees for display: 1.5708 becomes 90. Dividing by it turns typed degrees
// back.
constexpr f64 kDegreesPerRadian = 360.0 / 6.2831855;

// One row of the presets popup: preset goes to ApplyGraphPreset, while code is passed to
// CommitGraphEdit as the kind of edit.
struct PresetItem {
    const char *label;
    i32 preset;
    i32 code;
};

// The table's order is the order on screen and does not follow the numbers, so label, preset and
// code must be moved together.
constexpr PresetItem kPresetItems[] = {
    {"Linear Ascend##graph_presets", 11, 108},      {"Linear Descend##graph_presets", 12, 109},
    {"Circle Ascend##graph_presets", 2, 110},       {"Circle Descend##graph_presets", 1, 111},
    {"Expo Descend##graph_presets", 4, 113},        {"Expo Ascend##graph_presets", 3, 112},
    {"Rise and Fall##graph_presets", 5, 118},       {"Fall and Rise##graph_presets", 6, 119},
    {"Bell Curve##graph_presets", 7, 114},          {"Bell Curve Inverse##graph_presets", 8, 115},
    {"S Curve Ascend##graph_presets", 9, 116},      {"S Curve Descend##graph_presets", 10, 117},
};

// The graph's own range_kind chooses the default, so the same call serves any graph in the menu.
void ResetToDefault(fyr_graph *graph) { fyr__reset_graph_nodes(graph, 0, (u32)graph->range_kind, true); }

// Overtime graphs get no Delete or Curve command, apart from types 53 and 54. NodeSection still
// offers the others the axis inputs.
bool NodeCommandsApply(const fyr_graph *graph) {
    return !fyr__is_overtime_graph(graph) || graph->graph_type == 53 || graph->graph_type == 54;
}

// Delete and Curve for graphs whose nodes the user may add and remove.
void DeleteAndCurve(Editor *editor, GraphEditorSelection *selection, fyr_graph *graph, fyr_graph_node *node) {
    // The node at index 0 cannot be deleted, so the graph keeps its starting node.
    if (node->position_index != 0 && ImGui::MenuItem("Delete Node")) {
        fyr__delete_graph_node(graph, node);
        if (fyr__get_graph_node_count(graph) == 0) ResetToDefault(graph);
        // The node is gone, so no pointer or id to it may remain. NodeSection also reads the
        // cleared context_node as the sign to stop.
        selection->context_node = selection->popup_node = nullptr;
        selection->active_node_id = -1;
        CommitGraphEdit(editor, selection, graph, kGraphNodeDeleted, nullptr, 4);
        ImGui::CloseCurrentPopup();
        return;
    }
    bool curve = node->flags & FYR_GRAPH_NODE_CURVE;
    if (!ImGui::Checkbox("Curve", &curve)) return;
    if (curve && !(node->flags & FYR_GRAPH_NODE_CURVE_HANDLES)) {
        // New handles lie level with the node, at an equal distance on both sides. In an overtime
        // graph a node at 0.5 gets handles near 0.17 and 0.83; in others a node at 200 gets 100
        // and 300. The clamp below then corrects them within the graph.
        const f32 d = fyr__is_overtime_graph(graph) ? 1.0f / 3.0f : 100.0f;
        node->right_x = node->frame + d, node->right_y = node->value;
        node->left_x = node->frame - d, node->left_y = node->value;
        node->flags |= FYR_GRAPH_NODE_CURVE;
        fyr__set_graph_node_curve(node);
        fyr__clamp_graph_handles(graph);
    } else if (!curve) {
        // Clearing both flags means the next switch to a curve does not take the present handles
        // for existing ones.
        fyr__compute_node_handles(graph, node->position_index);
        node->flags &= ~(FYR_GRAPH_NODE_CURVE | FYR_GRAPH_NODE_CURVE_HANDLES);
    } else {
        // The node already has handles, so they are kept as they are and just the curve flag is
        // set.
        node->flags |= FYR_GRAPH_NODE_CURVE;
    }
    CommitGraphEdit(editor, selection, graph, kGraphNodeCurveToggled, node, 4);
}

void AxisInputs(Editor *editor, GraphEditorSelection *selection, fyr_graph *graph, fyr_graph_node *node) {
    // The fields are filled once per opening of the popup, because copying from the node on each
    // frame would overwrite what is being typed. DrawGraphContextMenu clears the flag while the
    // popup is closed.
    if (!selection->edit_values_valid) {
        selection->value_edit = selection->angle_display ? (f32)(node->value * kDegreesPerRadian) : node->value;
        selection->time_edit = node->frame;
        selection->edit_values_valid = 1;
    }
    ImGui::SetNextItemWidth(150 * editor->ui_scale);
    ImGui::InputFloat("Value Axis", &selection->value_edit, 0, 0, "%.3f");
    // True on the frame a field is left after a change, so half-typed numbers do not move the node
    // and one entry makes one commit.
    bool released = ImGui::IsItemDeactivatedAfterEdit();
    ImGui::SetNextItemWidth(150 * editor->ui_scale);
    ImGui::InputFloat("Time Axis", &selection->time_edit, 0, 0, "%.3f");
    released |= ImGui::IsItemDeactivatedAfterEdit();
    if (!released) return;
    f32 value = selection->value_edit, frame = selection->time_edit;
    if (selection->angle_display) {
        const fyr_graph_range range = fyr__get_graph_range((u32)graph->range_kind);
        // Typed degrees are turned back into radians before the clamp, as the range is applied to
        // the stored value: 90 becomes about 1.5708.
        value = (f32)(value / kDegreesPerRadian);
        value = std::fmin(std::fmax(value, range.value_min), range.value_max);
    }
    // The move may leave the old pointer naming something else, so the node is found again by its
    // id, and context_node takes the result, which can be null.
    const i32 id = (i32)node->node_id;
    fyr__move_graph_node(graph, node, &frame, &value);
    node = FindNodeById(graph, id);
    if (node && IsMultiNodeGraph(graph)) fyr__smooth_around_graph_node(graph, node);
    selection->context_node = node;
    CommitGraphEdit(editor, selection, graph, kGraphNodeMoved, node, NodeEditRefreshKind(graph));
}

void MatchToStart(Editor *editor, GraphEditorSelection *selection, fyr_graph *graph, fyr_graph_node *node) {
    const u32 count = fyr__get_graph_node_count(graph);
    // Offered just for the last node of a graph with two or more. The node's frame is passed
    // unchanged, so it takes the first node's value and keeps its time.
    if (count < 2 || node->position_index != count - 1) return;
    if (!ImGui::MenuItem("Match to Start Node##match_end_start_nodes")) return;
    f32 frame = node->frame, value = fyr__get_graph_first_value(graph);
    fyr__move_graph_node(graph, node, &frame, &value);
    if (IsMultiNodeGraph(graph)) fyr__smooth_around_graph_node(graph, node);
    CommitGraphEdit(editor, selection, graph, kGraphNodeMatchedToStart, node, NodeEditRefreshKind(graph));
}

// context_node is tested again after both steps, because a deletion clears it and a move in
// AxisInputs may fail to find the node again. Using the local pointer past those points could
// reach a node that no longer exists.
void NodeSection(Editor *editor, GraphEditorSelection *selection, fyr_graph *graph) {
    fyr_graph_node *node = selection->context_node;
    if (NodeCommandsApply(graph)) {
        DeleteAndCurve(editor, selection, graph, node);
        if (!selection->context_node) return;  // deleted
    }
    AxisInputs(editor, selection, graph, node);
    ImGui::Separator();
    if (selection->context_node) MatchToStart(editor, selection, graph, selection->context_node);
}

void AddNodeItem(Editor *editor, GraphEditorSelection *selection, fyr_graph *graph, i32 refresh_kind) {
    // Not offered when the popup was opened on a node, nor for graphs that hold a single node.
    if (!IsMultiNodeGraph(graph) || selection->context_node || selection->popup_node) return;
    if (!ImGui::MenuItem("Add Node")) return;
    // The mouse position from the moment the popup opened, in graph units; by now the mouse is
    // over the menu item.
    const f64 x = editor->graph_popup_mouse[0], y = editor->graph_popup_mouse[1];
    fyr_graph_node *node = fyr__add_smoothed_graph_node(graph, (f32)x, (f32)y);
    if (!node) return;
    // MoveAddedNode finds its node through popup_node, so this has to be set before the call.
    selection->popup_node = node;
    selection->active_node_id = (i32)node->node_id;
    node = MoveAddedNode(editor, x, y, selection);
    if (node) CommitGraphEdit(editor, selection, graph, kGraphNodeAdded, node, refresh_kind);
}

// The chain of else branches draws the items one after another, since an item that was not clicked
// returns false. Nothing clicked ends in the early return, which leaves the selection alone; after
// any action the node pointers are dropped, as the nodes may have been replaced.
void ClearItems(Editor *editor, GraphEditorSelection *selection, fyr_graph *graph) {
    if (selection->slot_count <= 1) {
        if (!ImGui::MenuItem("Clear Graph")) return;
        if (IsMultiNodeGraph(graph)) fyr__reset_graph(graph, 0);
        else fyr__reset_graph_state(graph);
        CommitGraphEdit(editor, selection, graph, kGraphReset, nullptr, 3);
    } else if (ImGui::MenuItem("Clear Highlighted Graph")) {
        ResetToDefault(graph);
        CommitGraphEdit(editor, selection, graph, kGraphReset, nullptr, 3);
    } else if (ImGui::MenuItem("Clear All")) {
        // At most three slots are visited, whatever slot_count says, and empty ones are passed
        // over. Each graph gets its own commit.
        for (u32 slot = 0; slot < selection->slot_count && slot < 3; ++slot) {
            if (fyr_graph *each = SlotGraph(editor, selection, slot)) {
                ResetToDefault(each);
                CommitGraphEdit(editor, selection, each, kGraphReset, nullptr, 3);
            }
        }
    } else if (ImGui::MenuItem("Copy Highlighted to Others")) {
        for (u32 slot = 0; slot < selection->slot_count && slot < 3; ++slot) {
            fyr_graph *each = SlotGraph(editor, selection, slot);
            // The highlighted graph is the source and must not be copied onto itself.
            if (each && each != graph) {
                fyr__copy_graph(graph, each, false);
                fyr__correct_graph_nodes(each);
                CommitGraphEdit(editor, selection, each, kGraphPasted, nullptr, 3);
            }
        }
    } else {
        return;
    }
    selection->popup_node = selection->context_node = nullptr;
}

void LoopItems(Editor *editor, GraphEditorSelection *selection, fyr_graph *graph) {
    fyr_effect_descriptor *owner = LoopLengthOwner(editor);
    if (!owner) return;
    ImGui::Separator();
    // A factor of 0 or less means there is nothing to scale by. It greys out the item, and a
    // disabled item does not report a click.
    const f64 factor = LoopScaleFactor(graph, owner->loop_length);
    if (ImGui::MenuItem("Scale nodes to Loop Length", nullptr, false, factor > 0)) {
        ScaleGraphFrames(graph, factor);
        CommitGraphEdit(editor, selection, graph, kGraphNodesScaledToLoop, nullptr, 4);
    }
    if (!selection->item || !ImGui::MenuItem("Scale all graphs in emitter to Loop Length")) return;
    // Scale first, then one entry holding every graph that changed.
    fyr_graph *changed[256];
    // Counts the filled part of changed. The loop below stops at 256, so the array cannot
    // overflow.
    u32 changed_count = 0;
    const u32 sets[2] = {selection->item->graph_set_index, selection->item->transform_graph_set_index};
    // Two passes: s = 0 is the emitter's own graph set, s = 1 its transform set. A missing set
    // counts as empty.
    for (u32 s = 0; s < 2; ++s) {
        fyr_graph_set *set = fyr__get_graph_set(editor->library, sets[s]);
        const u32 count = set ? fyr__get_set_graph_count(set) : 0;
        for (u32 i = 0; i < count && changed_count < 256; ++i) {
            fyr_graph *each = fyr__get_set_graph(set, i);
            const bool colour = each->graph_type >= 50 && each->graph_type <= 54;
            // In the first set, graphs with a single node and types 50 to 54 are left out; in the
            // transform set all are taken.
            const bool eligible = s == 1 || (IsMultiNodeGraph(each) && !colour);
            const f64 each_factor = eligible ? LoopScaleFactor(each, owner->loop_length) : 0;
            // A factor of 1 would change nothing, so such a graph is kept out of the history entry
            // too.
            if (each_factor <= 0 || each_factor == 1) continue;
            ScaleGraphFrames(each, each_factor);
            fyr__compile_easing_graph(each);
            changed[changed_count++] = each;
        }
    }
    // With nothing changed, no empty entry is added to the history.
    if (changed_count == 0) return;
    HistoryEntry entry;
    editor->BeginGraphHistoryEntry(&entry, selection->item);
    for (u32 i = 0; i < changed_count; ++i) editor->AddGraphToHistoryEntry(&entry, changed[i]);
    editor->CommitHistoryEntryText(&entry, "All graphs scaled to loop length");
    editor->CommitPropertyEdit(4, kCommitAlways, graph);
}

void TrackPopupTiming(Editor *editor, GraphEditorSelection *selection, fyr_graph *graph, f64 mouse_x, f64 mouse_y) {
    // Time and mouse position are recorded on the first frame alone. CloseWhenLeft measures from
    // that time, and AddNodeItem places the new node at that position.
    if (!editor->graph_popup_open) {
        editor->graph_popup_open_time = fyr__current_time_ms();
        editor->graph_popup_mouse[0] = mouse_x;
        editor->graph_popup_mouse[1] = mouse_y;
    }
    // DrawGraphContextMenu clears popup_node at the end of the frame, so it is looked up again
    // here from the active id. It also serves as context_node when none is set.
    if (fyr_graph_node *node = FindNodeById(graph, selection->active_node_id)) selection->popup_node = node;
    if (selection->popup_node && !selection->context_node) selection->context_node = selection->popup_node;
    editor->graph_popup_open = 1;
}

void CloseWhenLeft(Editor *editor) {
    // The popup closes by itself once the mouse has been over it, has left, and more than 1000 ms
    // have passed since it opened. Opened at 5000 and left at 5600, it stays until just after
    // 6000. The flag makes an active input field count as hovered, so typing does not close it.
    if (ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem)) editor->graph_popup_hovered = 1;
    else if (editor->graph_popup_hovered && fyr__current_time_ms() - editor->graph_popup_open_time > 1000)
        ImGui::CloseCurrentPopup();
}

}  // namespace

void Editor::DrawGraphContextMenu(GraphEditorSelection *selection, f64 mouse_x, f64 mouse_y) {
    fyr_graph *graph = CurrentGraph(this, selection);
    // While the popup is closed, its state is cleared on each call, so the next opening starts
    // with fresh input values, a new time and no old node.
    if (!graph || !ImGui::BeginPopupContextItem("##graph_context")) {
        selection->edit_values_valid = 0;
        graph_popup_open = graph_popup_hovered = 0;
        selection->context_node = nullptr;
        selection->popup_node = nullptr;
        return;
    }
    // Has to run before the sections, as it settles which node they work on. context_node is
    // tested afterwards, and again within the sections, because an earlier one may clear it.
    TrackPopupTiming(this, selection, graph, mouse_x, mouse_y);
    if (selection->context_node) NodeSection(this, selection, graph);
    AddNodeItem(this, selection, graph, selection->slot_count <= 1 ? 3 : 4);
    ClearItems(this, selection, graph);
    if (selection->loop_menu) LoopItems(this, selection, graph);
    CloseWhenLeft(this);
    ImGui::EndPopup();
    selection->popup_node = nullptr;
}

// Moves the node held in popup_node to x, y and returns it under its new address, or null if it
// cannot be found again. On null AddNodeItem makes no commit.
fyr_graph_node *MoveAddedNode(Editor *editor, f64 x, f64 y, GraphEditorSelection *selection) {
    fyr_graph *graph = CurrentGraph(editor, selection);
    fyr_graph_node *node = selection->popup_node;
    if (!graph || !node) return nullptr;
    f32 f = (f32)x, v = (f32)y;
    const i32 id = (i32)node->node_id;
    fyr__move_graph_node(graph, node, &f, &v);
    node = FindNodeById(graph, id);
    if (!node) {
        printf("Node not found!\n");
        return nullptr;
    }
    selection->popup_node = node;
    if (IsMultiNodeGraph(graph)) fyr__smooth_around_graph_node(graph, node);
    return node;
}

void ApplyGraphPreset(Editor *editor, fyr_graph *graph, i32 preset) {
    const fyr_effect_descriptor *owner = LoopLengthOwner(editor);
    // Without an owner of a loop length, 0 is passed and GraphPresetLength has just the range kind
    // to go by.
    const f32 m = GraphPresetLength(graph->range_kind, owner ? owner->loop_length : 0);
    ApplyGraphPresetNodes(graph, preset, m, GraphPresetHeight(graph->range_kind));
}

// Someone else has to open "graph_preset_list"; until then this returns at once. Selecting a
// preset leaves the popup open, so several can be tried in a row, each with its own commit.
void DrawGraphPresetPopup(Editor *editor, GraphEditorSelection *selection) {
    if (!ImGui::BeginPopup("graph_preset_list")) return;
    fyr_graph *graph = CurrentGraph(editor, selection);
    bool applied = false;
    for (const PresetItem &item : kPresetItems) {
        // Without a graph the list stays empty, since the test comes before the item is drawn.
        if (!graph || !ImGui::Selectable(item.label, false, ImGuiSelectableFlags_DontClosePopups)) continue;
        ApplyGraphPreset(editor, graph, item.preset);
        fyr__clamp_graph_handles(graph);
        // The preset lays out new nodes, so the old active id is dropped before the commit.
        selection->active_node_id = -1;
        CommitGraphEdit(editor, selection, graph, item.code, nullptr, 4);
        applied = true;
    }
    (void)applied;
    ImGui::EndPopup();
}

}  // namespace fyr_editor
