// The drag tools of the current graph: node points (or the value line of a
// Constant easing graph), the Bezier handles of curve nodes and of easing
// graphs, and the loop-length line. A drag edits live and ends in one history
// entry on release when something changed.
#include <cmath>

#include "editor/graph/graph_editor.h"
#include "editor/graph/graph_editor_maths.h"
#include "editor/properties/property_row_common.h"
#include "editor/shell/editor.h"
#include "editor/ui/plot/plot.h"

namespace fyr_editor {

namespace {

// Turns an angle in radians into degrees for the tooltip: 1.5707963 times this reads as 90. The
// graph itself keeps radians.
constexpr f64 kDegreesPerRadian = 360.0 / 6.2831855;

// Starts out false for each tool and is filled in by the plot's drag call, so it describes the
// current frame. What must outlast a frame, such as which node is active and whether it has moved,
// lives in GraphEditorSelection.
struct ToolState {
    bool hovered = false;
    bool held = false;
};

// Read afresh at each call, so pressing or releasing Ctrl in the middle of a node drag changes the
// frame step at once.
bool FineSteps() { return ImGui::GetIO().KeyCtrl; }

// A null `frame` leaves the frame line out, which the handles use. `degrees_format` is a printf
// conversion for one double, and sets how many decimals the degrees show.
void ValueTooltip(const GraphEditorSelection *selection, f32 value, const f32 *frame, const char *degrees_format) {
    ImGui::BeginTooltip();
    if (selection->angle_display) {
        char format[48];
        // The format is built in two passes. Here %% becomes a single % and %s takes in the
        // caller's conversion, so "%.1f" gives "Value: %.2f (%.1f degrees)", which the Text call
        // then fills with the numbers.
        snprintf(format, sizeof(format), "Value: %%.2f (%s degrees)", degrees_format);
        ImGui::Text(format, value, value * kDegreesPerRadian);
    } else {
        ImGui::Text("Value: %.2f", value);
    }
    if (frame) ImGui::Text("Frame: %.2f", *frame);
    ImGui::EndTooltip();
}

// The frame and value a held node goes to. Colour graphs lie on a particle's
// lifetime (0 to 1): snapping their frames to steps of 5 would throw every
// dragged node onto an end, where it meets the node already there.
void SnapDraggedNode(Editor *editor, const GraphEditorSelection *selection, const fyr_graph *graph, f64 *f, f64 *v) {
    // Colour graphs are capped at 1 on the right and not snapped. A graph with one node keeps the
    // frame it was given unless it is a colour graph.
    if (fyr__is_color_graph_type(graph->graph_type))
        *f = std::fmin(*f, 1.0);
    else if (IsMultiNodeGraph(graph))
        *f = SnapNodeFrame((f32)*f, FineSteps());
    // The snap setting governs values alone; the frame has already been snapped above whatever the
    // setting is.
    if (!editor->graph_snap) return;
    // Measures how much value 10 pixels cover at the node and hands that to the snapping as a
    // distance, so it follows the zoom. With 200 pixels per 1.0 of value, the distance is 0.05.
    // Pixel y grows downward, hence the fabs.
    const ImVec2 pixel = fyr_plot::PlotToPixels(*f, *v);
    const f64 below = fyr_plot::PixelsToPlot(ImVec2(pixel.x, pixel.y + 10)).y;
    *v = SnapNodeValue(*v, selection->angle_display, std::fabs(below - *v));
}

// Applies one frame of a drag. The position is snapped first, then compared, then stored. Takes an
// id rather than a pointer because the move can change which node a pointer refers to; an id that
// is no longer in the graph does nothing.
void MoveHeldNode(Editor *editor, GraphEditorSelection *selection, fyr_graph *graph, i32 id, f64 x, f64 y) {
    fyr_graph_node *node = FindNodeById(graph, id);
    if (!node) return;
    SnapDraggedNode(editor, selection, graph, &x, &y);
    f32 f = (f32)x, v = (f32)y;
    // Has to be tested before the move, while the node still holds its old position. The flag
    // stays set until release, so a click that moves nothing leaves no history entry.
    if (f != node->frame || v != node->value) selection->drag_changed = 1;
    fyr__move_graph_node(graph, node, &f, &v);
    node = FindNodeById(graph, id);  // sorting may have moved it
    // Needs the pointer looked up again above, or the smoothing could run around whichever node
    // now sits in the old place.
    if (node && IsMultiNodeGraph(graph) && graph->easing_type == 16) fyr__smooth_around_graph_node(graph, node);
    selection->active_node_id = id;
    RefreshDuringDrag(editor, graph);
}

// What every node tool does with its hover and hold state.
void HandleNodeTool(Editor *editor, GraphEditorSelection *selection, fyr_graph *graph, i32 id, f64 x, f64 y,
                    ToolState tool) {
    // The tooltip reads the stored node before the move below, so during a drag it shows the
    // position from the start of this frame.
    if (tool.hovered || tool.held) {
        selection->active_node_id = id;
        if (const fyr_graph_node *node = FindNodeById(graph, id)) ValueTooltip(selection, node->value, &node->frame, "%.1f");
    }
    if (tool.held) {
        // While the node is held the graph changes live, but no history entry is made; that waits
        // for the release branch below.
        MoveHeldNode(editor, selection, graph, id, x, y);
    } else if (selection->drag_changed && selection->active_node_id == id) {
        // Reached on release: the tool is no longer held but the change flag is still set. The id
        // test matters because the other nodes run through here in the same frame and would
        // otherwise commit the drag as theirs. Clearing the flag keeps it to one entry.
        selection->drag_changed = 0;
        CommitGraphEdit(editor, selection, graph, kGraphNodeMoved, FindNodeById(graph, id), NodeEditRefreshKind(graph));
        if (!tool.hovered) selection->active_node_id = -1;
    } else if (!tool.hovered && selection->active_node_id == id) {
        // Back to -1, meaning no active node. LoopLineTakesNoInput tests for this, so a stale id
        // would keep the loop line from taking the mouse.
        selection->active_node_id = -1;
    }
}

// Needs a graph with at least one node, which DrawGraphNodes checks before calling. The line
// stands for the first node's value and can be dragged up and down only.
void DrawConstantLine(Editor *editor, GraphEditorSelection *selection, fyr_graph *graph) {
    const fyr_graph_node *first = fyr__get_graph_node(graph, 0);
    const i32 id = (i32)first->node_id;
    double y = first->value;
    ToolState tool;
    const ImVec4 colour = selection->active_node_id == id ? graph_colours::kDragged
                                                          : graph_colours::Slot(selection->current_slot, true);
    fyr_plot::DragLineY(NodeToolId(selection->current_slot, first->node_id), &y, colour, 2,
                        fyr_plot::DragToolFlags_Delayed, nullptr, &tool.hovered, &tool.held);
    // The node's own frame goes in as x, so the shared node code changes just the value.
    HandleNodeTool(editor, selection, graph, id, first->frame, y, tool);
}

// A handle tool's drag: `left` names the handle stored, `code` the entry on
// release; `shown_x` overrides the handle's x for easing graphs.
struct HandleDesc {
    // Picks the stored pair, left_x and left_y or right_x and right_y. It does not decide the tool
    // id, latch or history code: easing graphs pair a right-hand store with the left tool and the
    // other way round.
    bool left;
    i32 code;
    int tool_id;
    // Points into the selection, so the id of the node whose handle is hovered or held carries
    // over to the next frame. It is -1 when there is none.
    i32 *latch;  // left_handle_node_id or right_handle_node_id
    float radius;
    ImVec4 colour;
    const char *line_id;
};

// Draws one handle and its line, and runs its drag through the same stages as HandleNodeTool:
// latch, live edit, commit on release. Curve handles move in x and y. Easing handles sit at
// `shown_x` and move in y, and `shown_x` is ignored when `easing` is false.
void HandleTool(Editor *editor, GraphEditorSelection *selection, fyr_graph *graph, fyr_graph_node *node,
                const HandleDesc &desc, f64 shown_x, bool easing) {
    const i32 id = (i32)node->node_id;
    f32 *stored_x = desc.left ? &node->left_x : &node->right_x;
    f32 *stored_y = desc.left ? &node->left_y : &node->right_y;
    // Works on copies, so the stored handle changes only through the set call below, while the
    // tool is held.
    double x = easing ? shown_x : *stored_x, y = *stored_y;
    ToolState tool;
    const ImVec4 colour = *desc.latch == id ? graph_colours::kDragged : desc.colour;
    fyr_plot::DragPoint(desc.tool_id, &x, &y, colour, desc.radius, fyr_plot::DragToolFlags_Delayed, nullptr,
                        &tool.hovered, &tool.held);
    if (tool.hovered || tool.held) {
        *desc.latch = id;
        ValueTooltip(selection, (f32)y, nullptr, "%.0f");
    }
    if (tool.held) {
        // An easing handle passes its stored x back unchanged; the x on screen is a display
        // position and must not end up in the graph.
        f32 hx = easing ? *stored_x : (f32)x, hy = (f32)y;
        if ((easing || hx != *stored_x) && hy != *stored_y) selection->drag_changed = 1;
        fyr__set_graph_node_handle(graph, node, desc.left, &hx, &hy);
        if (!easing) fyr__smooth_around_graph_node(graph, node);
        RefreshDuringDrag(editor, graph);
        // Runs on each held frame, apart from the history entry, which is made once on release.
        editor->CommitPropertyEdit(NodeEditRefreshKind(graph), kCommitAlways, graph);
    } else if (selection->drag_changed && *desc.latch == id) {
        // Node and handle drags share the one change flag, so the latch is what tells this handle
        // that the finished drag was its own.
        selection->drag_changed = 0;
        CommitGraphEdit(editor, selection, graph, desc.code, node, NodeEditRefreshKind(graph));
        if (!tool.hovered) *desc.latch = -1;
    } else if (!tool.hovered && *desc.latch == id) {
        *desc.latch = -1;
    }
    // Reads the stored handle again after the edit, so the line ends where the set call left it
    // and not where the mouse asked for it.
    const f64 xs[2] = {node->frame, easing ? shown_x : (f64)*stored_x};
    const f64 ys[2] = {node->value, (f64)*stored_y};
    fyr_plot::SetNextLineStyle(graph_colours::kHandleLine, tool.hovered || tool.held ? 2.0f : 1.0f);
    fyr_plot::PlotLine(desc.line_id, xs, ys, 2);
}

// Copies the slot graphs into the loop snapshots at the start of a drag.
void TakeLoopSnapshots(Editor *editor, GraphEditorSelection *selection) {
    // Bounded by kGraphSlotCount as well as slot_count, since `slot` also indexes the snapshots.
    for (u32 slot = 0; slot < selection->slot_count && slot < kGraphSlotCount; ++slot) {
        const fyr_graph *graph = SlotGraph(editor, selection, slot);
        if (graph) fyr__copy_graph_nodes(graph, &selection->loop_snapshots[slot]);
    }
    // From here on DrawLoopLengthLine keeps the start length fixed and takes no second snapshot
    // until the drag is finished.
    selection->loop_dragging = 1;
}

// Restores each graph from its snapshot before scaling, so the ratio applies to the frames at drag
// start and does not build up. From a start length of 100, a node at frame 40 goes to 60 at length
// 150, then to 80 at 200, not 120.
void ScaleToLoop(Editor *editor, GraphEditorSelection *selection, f32 loop) {
    // Keeps the division below from a zero start length.
    if (!(selection->loop_length_at_drag_start > 0)) return;
    const f64 ratio = loop / selection->loop_length_at_drag_start;
    for (u32 slot = 0; slot < selection->slot_count && slot < kGraphSlotCount; ++slot) {
        fyr_graph *graph = SlotGraph(editor, selection, slot);
        if (!graph) continue;
        fyr__copy_graph_nodes(&selection->loop_snapshots[slot], graph);
        ScaleGraphFrames(graph, ratio);
        fyr__compile_easing_graph(graph);
    }
}

// Runs once on release. The length is compared with the one at drag start, so dragging the line
// away and back records nothing.
void FinishLoopDrag(Editor *editor, GraphEditorSelection *selection, fyr_effect_descriptor *owner) {
    selection->loop_dragging = 0;
    if (owner->loop_length != selection->loop_length_at_drag_start) {
        fyr_str256 key;
        fyr__str_init(&key, "loop_length");
        if (selection->loop_scaling) {
            // The new length and the scaled graphs are one state, so one
            // entry: the history keeps one entry per state.
            editor->BeginCollectedChange(owner);
            // Collected between the begin and finish calls so that the length and the slot graphs
            // land in the same entry.
            editor->CollectValueChange(owner, &key);
            for (u32 slot = 0; slot < selection->slot_count && slot < kGraphSlotCount; ++slot)
                editor->CollectGraphChange(owner, SlotGraph(editor, selection, slot));
            editor->FinishCollectedChange(owner, "Loop length changed to %.0f. Graph was scaled to loop length.",
                                          owner->loop_length);
        } else {
            fyr_str256 label;
            fyr_str32 value_label;
            fyr__str_init(&label, "loop length");
            fyr__str_init(&value_label, "");
            editor->RecordPropertyChange(owner, &key, &label, &value_label);
        }
        editor->CommitPropertyEdit(4, kCommitAlways, nullptr);
    }
    // Outside the test above, so Ctrl pressed in a drag that ended at its starting length does not
    // carry over into the next drag.
    selection->loop_scaling = 0;
}

// Lets nodes win over the loop line where the two overlap: when a node is active, or when the
// mouse is close to the last node and that node lies near the line.
bool LoopLineTakesNoInput(Editor *editor, GraphEditorSelection *selection, f32 loop) {
    if (selection->active_node_id != -1) return true;
    const fyr_graph *graph = CurrentGraph(editor, selection);
    const fyr_graph_node *last = graph ? fyr__get_graph_last_node(graph) : nullptr;
    // Skips the pixel test when the node is far from the line: with a loop of 100, a last node at
    // 84 is 16 frames off and the line keeps its input.
    if (!last || std::fabs(last->frame - loop) > 15) return false;
    const ImVec2 pixel = fyr_plot::PlotToPixels(last->frame, last->value);
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const float dx = mouse.x - pixel.x, dy = mouse.y - pixel.y;
    // Compares squares to avoid a root; 100 means a radius of 10 pixels. An offset of 6 by 8 gives
    // exactly 100 and still counts as on the node.
    return dx * dx + dy * dy <= 100;
}

}  // namespace

void DrawGraphNodes(Editor *editor, GraphEditorSelection *selection) {
    fyr_graph *graph = CurrentGraph(editor, selection);
    if (!graph || fyr__get_graph_node_count(graph) == 0) return;
    if (!IsMultiNodeGraph(graph) && graph->easing_type == 0) {
        DrawConstantLine(editor, selection, graph);
        return;
    }
    // Ids first: a held node may re-sort the list while the tools are drawn.
    u32 ids[64];
    const u32 count = fyr__get_graph_node_count(graph);
    // Works in batches of 64 so the ids fit a fixed array: 150 nodes go as 64, 64 and 22.
    for (u32 start = 0; start < count; start += 64) {
        const u32 n = count - start < 64 ? count - start : 64;
        for (u32 i = 0; i < n; ++i) ids[i] = fyr__get_graph_node(graph, start + i)->node_id;
        for (u32 i = 0; i < n; ++i) {
            // Finds the node by id because an earlier tool in this batch may have moved nodes
            // around.
            const fyr_graph_node *node = FindNodeById(graph, (i32)ids[i]);
            if (!node) continue;
            double x = node->frame, y = node->value;
            ToolState tool;
            const ImVec4 colour = selection->active_node_id == (i32)ids[i] ? graph_colours::kDragged
                                                                           : graph_colours::kNode;
            fyr_plot::DragPoint(NodeToolId(selection->current_slot, ids[i]), &x, &y, colour, 5,
                                fyr_plot::DragToolFlags_Delayed, nullptr, &tool.hovered, &tool.held);
            HandleNodeTool(editor, selection, graph, (i32)ids[i], x, y, tool);
        }
    }
}

// Draws a left handle for each curve node and a right one for each except the last node, which has
// no segment after it. Three curve nodes in a row give five handles.
void DrawCurveHandles(Editor *editor, GraphEditorSelection *selection) {
    fyr_graph *graph = CurrentGraph(editor, selection);
    if (!graph) return;
    const u32 slot = selection->current_slot;
    const u32 count = fyr__get_graph_node_count(graph);
    for (u32 i = 0; i < count; ++i) {
        fyr_graph_node *node = fyr__get_graph_node(graph, i);
        if (!(node->flags & FYR_GRAPH_NODE_CURVE)) continue;
        HandleTool(editor, selection, graph, node,
                   {true, kGraphLeftHandleMoved, LeftHandleToolId(slot, node->node_id), &selection->left_handle_node_id,
                    4, graph_colours::kNode, "##left_curve"},
                   0, false);
        if (i + 1 == count) continue;
        HandleTool(editor, selection, graph, node,
                   {false, kGraphRightHandleMoved, RightHandleToolId(slot, node->node_id),
                    &selection->right_handle_node_id, 4, graph_colours::kNode, "##right_curve"},
                   0, false);
    }
}

// Shows two handles between the first two nodes of an easing graph. The easing type fixes their x:
// if the easing returned its input unchanged, they would stand at 1/3 and 2/3.
void DrawEasingHandles(Editor *editor, GraphEditorSelection *selection) {
    fyr_graph *graph = CurrentGraph(editor, selection);
    if (!graph || graph->easing_type == 0 || fyr__get_graph_node_count(graph) < 2) return;
    const u32 slot = selection->current_slot;
    fyr_graph_node *first = fyr__get_graph_node(graph, 0);
    fyr_graph_node *second = fyr__get_graph_node(graph, 1);
    // This handle leaves the first node to the right, so it is stored as that node's right handle,
    // yet it uses the left tool id, latch and history code. The second node's handle mirrors this.
    HandleTool(editor, selection, graph, first,
               {false, kGraphLeftHandleMoved, LeftHandleToolId(slot, first->node_id), &selection->left_handle_node_id,
                6, graph_colours::kEasingHandle, "##left_curve"},
               1 - EvaluateEasing(graph->easing_type, 2.0f / 3.0f), true);
    HandleTool(editor, selection, graph, second,
               {true, kGraphRightHandleMoved, RightHandleToolId(slot, second->node_id),
                &selection->right_handle_node_id, 6, graph_colours::kEasingHandle, "##right_curve"},
               1 - EvaluateEasing(graph->easing_type, 1.0f / 3.0f), true);
}

void DrawLoopLengthLine(Editor *editor, GraphEditorSelection *selection) {
    fyr_effect_descriptor *owner = LoopLengthOwner(editor);
    if (!owner || !(owner->loop_length > 0)) return;
    // Follows the length while no drag is on and freezes once one starts. On the release frame
    // loop_dragging is still set, so FinishLoopDrag sees the old length.
    if (!selection->loop_dragging) selection->loop_length_at_drag_start = owner->loop_length;
    const bool no_input = LoopLineTakesNoInput(editor, selection, owner->loop_length);
    double x = owner->loop_length;
    ToolState tool;
    fyr_plot::DragLineX(kLoopLineToolId, &x, graph_colours::kLoopLine, 3,
                        no_input ? fyr_plot::DragToolFlags_NoInputs : 0, nullptr, &tool.hovered, &tool.held);
    if (tool.hovered || tool.held) {
        ImGui::SetTooltip("Loop Position: %.0f\nHold CTRL to scale the nodes on this graph as well.",
                          owner->loop_length);
        selection->loop_menu = 1;
    } else if (!editor->graph_popup_open) {
        // An open popup keeps loop_menu as it was, even after the mouse has left the line.
        selection->loop_menu = 0;
    }
    if (!tool.held) {
        // loop_dragging is still set on the first frame without a hold, and FinishLoopDrag clears
        // it, so a drag is finished once.
        if (selection->loop_dragging) FinishLoopDrag(editor, selection, owner);
        return;
    }
    const fyr_graph *graph = CurrentGraph(editor, selection);
    const f32 range_max = graph ? fyr__get_graph_range((u32)graph->range_kind).x_max : 20000;
    // Rounds to steps of 5, then applies the limits: 123 becomes 125, and 2 rounds to 0 and is
    // raised to 5. The graph's range is applied last, so it wins over the minimum of 5.
    owner->loop_length = std::fmin(std::fmax(std::round((f32)x / 5.0f) * 5.0f, 5.0f), range_max);
    // Latches for the rest of the drag: once Ctrl has been down, letting go of it does not stop
    // the scaling.
    if (FineSteps()) selection->loop_scaling = 1;
    // Must come before ScaleToLoop, which overwrites the graphs from these snapshots.
    if (!selection->loop_dragging) TakeLoopSnapshots(editor, selection);
    if (selection->loop_scaling) ScaleToLoop(editor, selection, owner->loop_length);
}

}  // namespace fyr_editor
