// The graph editor's drawing steps, shared by its files: the Graphs window
// (graph_editor_window.cpp), the curves (graph_curves.cpp), the node tools
// (graph_nodes.cpp) and the context menu and presets (graph_context_menu.cpp).
#pragma once

#include <imgui.h>
#include <sparkweave/sparkweave.h>

#include "editor/graph/graph_selection.h"

namespace fyr_editor {

class Editor;

// History codes of graph edits.
enum GraphChangeCode : i32 {
    kGraphNodeMoved = 74,
    kGraphNodesScaledToLoop = 75,
    kGraphNodeAdded = 76,
    kGraphNodeMatchedToStart = 77,
    kGraphLeftHandleMoved = 78,
    kGraphRightHandleMoved = 79,
    kGraphNodeDeleted = 99,
    kGraphNodeCurveToggled = 101,
    kGraphReset = 103,
    kGraphPresetFirst = 108,
    kGraphPasted = 122,
};

// Ids of the drag tools in a plot.
constexpr int kLoopLineToolId = 30000;
inline int NodeToolId(u32 slot, u32 node_id) { return (int)(slot * 10000 + node_id); }
inline int LeftHandleToolId(u32 slot, u32 node_id) { return (int)node_id - 10000 * (int)(slot + 1); }
inline int RightHandleToolId(u32 slot, u32 node_id) { return (int)node_id - 20000 * (int)(slot + 1); }

// Colours of the graph editor.
namespace graph_colours {
inline const ImVec4 kNode(1.0f, 150 / 255.f, 50 / 255.f, 1.0f);
inline const ImVec4 kEasingHandle(1.0f, 150 / 255.f, 50 / 255.f, 175 / 255.f);
inline const ImVec4 kDragged(75 / 255.f, 175 / 255.f, 75 / 255.f, 1.0f);
inline const ImVec4 kHandleLine(1, 1, 1, 64 / 255.f);
inline const ImVec4 kGuideLine(1, 1, 1, 30 / 255.f);
inline const ImVec4 kLoopLine(1, 0, 0, 200 / 255.f);
inline const ImVec4 kTransparent(0, 0, 0, 0);
ImVec4 Slot(u32 slot, bool current);
}  // namespace graph_colours

// The graph of a slot of the selection in the current library, or null.
fyr_graph *SlotGraph(Editor *editor, const GraphEditorSelection *selection, u32 slot);
// The graph being edited: the current slot's.
inline fyr_graph *CurrentGraph(Editor *editor, const GraphEditorSelection *selection) {
    return SlotGraph(editor, selection, selection->current_slot);
}
bool IsMultiNodeGraph(const fyr_graph *graph);
// The node of a graph with this id, or null.
fyr_graph_node *FindNodeById(fyr_graph *graph, i32 node_id);
// Refresh kind of node and handle edits: 1 for over-time graphs that are not
// movement graphs (the running preview takes the change), else 4.
i32 NodeEditRefreshKind(const fyr_graph *graph);
// The loop-length owner: the current particle emitter, else ribbon emitter,
// else effect; null when none.
fyr_effect_descriptor *LoopLengthOwner(Editor *editor);

// Ends an edit: one history entry with `code` (and a copy of `node`, or of
// the first node) when the selection has an item, then the commit.
void CommitGraphEdit(Editor *editor, GraphEditorSelection *selection, fyr_graph *graph, i32 code,
                     const fyr_graph_node *node, i32 refresh_kind);
// Live refresh during a drag: the graph recompiled and the preview told.
void RefreshDuringDrag(Editor *editor, fyr_graph *graph);

// The body of an easing type's tooltip: the type's curve with a point that
// runs along it once a second, timed by the easing (editor time in
// `easing_preview_time`, advanced by the frame's time).
void DrawEasingPreviewTooltip(Editor *editor, u32 easing_type);

// Plot steps.
void DrawGraphCurves(Editor *editor, GraphEditorSelection *selection, u32 easing_type);
void DrawNodeConnectingLines(Editor *editor, GraphEditorSelection *selection);
void DrawEasingGuideLines(Editor *editor, GraphEditorSelection *selection);
void DrawLinearEasingLines(Editor *editor, GraphEditorSelection *selection);
void DrawLinesPastLastNode(Editor *editor, GraphEditorSelection *selection, f32 range_max_frame);
void DrawGraphNodes(Editor *editor, GraphEditorSelection *selection);
void DrawCurveHandles(Editor *editor, GraphEditorSelection *selection);
void DrawEasingHandles(Editor *editor, GraphEditorSelection *selection);
void DrawLoopLengthLine(Editor *editor, GraphEditorSelection *selection);
void DrawGraphPresetPopup(Editor *editor, GraphEditorSelection *selection);
// Replaces the graph by preset 1-12, sized by its range and the owner's loop.
void ApplyGraphPreset(Editor *editor, fyr_graph *graph, i32 preset);
// Moves a node just added to the plot position, finds it again after sorting.
fyr_graph_node *MoveAddedNode(Editor *editor, f64 x, f64 y, GraphEditorSelection *selection);

}  // namespace fyr_editor
