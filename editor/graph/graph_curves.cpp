// What the graph editor's steps share (slot graphs, the commit of an edit)
// and the curves: sampled segments, guide lines and the line past the last
// node.
#include <cmath>

#include "editor/graph/graph_editor.h"
#include "editor/graph/graph_editor_maths.h"
#include "editor/properties/property_row_common.h"
#include "editor/shell/editor.h"
#include "editor/ui/plot/plot.h"

namespace fyr_editor {

namespace {

// The range is inclusive at both ends. RefreshColorRamps tests it before anything else, so a graph
// type outside 50 to 54 costs no ramp work on a commit or during a drag.
bool IsColourGraph(const fyr_graph *graph) { return graph->graph_type >= 50 && graph->graph_type <= 54; }

// Does nothing for other graph types, for a selection without an item, or without a library. The
// type test comes first, so for other graph types the selection is not read at all. The ramp is
// rebuilt in the library before the upload, otherwise the upload would send the colours from
// before the edit.
void RefreshColorRamps(Editor *editor, GraphEditorSelection *selection, const fyr_graph *graph) {
    if (!IsColourGraph(graph) || !selection->item || !editor->library) return;
    fyr__update_color_ramp(editor->library, selection->item->graph_set_index);
    editor->UploadColorRamps();
}

const f64 *Doubles(const fyr_vector *v) { return (const f64 *)v->data; }

void ClearSamples(GraphCurveSamples *samples) {
    fyr__vector_clear(&samples->xs);
    fyr__vector_clear(&samples->ys);
}

// Plots the samples from index first to the end of the lists. A slot's lists hold its segments
// back to back: after two segments of 101 samples the third starts at first = 202, and count -
// first is 101 again. The data pointers are taken here, after the pushes, because a growing list
// may move its data.
void PlotSamples(const char *id, const fyr_vector *xs, const fyr_vector *ys, u32 first, const ImVec4 &colour) {
    fyr_plot::SetNextLineStyle(colour, 2);
    fyr_plot::PlotLine(id, Doubles(xs) + first, Doubles(ys) + first, (int)(xs->count - first));
}

void PlotSegment(const char *id, f64 x1, f64 y1, f64 x2, f64 y2, const ImVec4 &colour) {
    const f64 xs[2] = {x1, x2}, ys[2] = {y1, y2};
    fyr_plot::SetNextLineStyle(colour, 2);
    fyr_plot::PlotLine(id, xs, ys, 2);
}

// Slots other than the current one get a fully transparent line, so the callers can plot a guide
// for any slot without testing which one is current.
ImVec4 GuideColour(const GraphEditorSelection *selection, u32 slot) {
    return slot == selection->current_slot ? graph_colours::kGuideLine : graph_colours::kTransparent;
}

}  // namespace

// The slot index wraps after three colours, so slot 4 would take the green of slot 1. A slot that
// is not current keeps its hue and drops its alpha from 200/255 to 32/255.
ImVec4 graph_colours::Slot(u32 slot, bool current) {
    static const ImVec4 kColours[3] = {ImVec4(1, 150 / 255.f, 150 / 255.f, 200 / 255.f),
                                       ImVec4(150 / 255.f, 1, 150 / 255.f, 200 / 255.f),
                                       ImVec4(150 / 255.f, 150 / 255.f, 1, 200 / 255.f)};
    ImVec4 colour = kColours[slot % 3];
    if (!current) colour.w = 32 / 255.f;
    return colour;
}

// Returns null for a slot past either limit, for a type below 0 or from kNoGraphType upwards, and
// without a library. The selection names the graph by id, so the lookup is repeated on each call
// and callers have to test the result.
fyr_graph *SlotGraph(Editor *editor, const GraphEditorSelection *selection, u32 slot) {
    if (!selection || slot >= selection->slot_count || slot >= kGraphSlotCount) return nullptr;
    if (selection->slots[slot].graph_type < 0 || (u32)selection->slots[slot].graph_type >= kNoGraphType) return nullptr;
    if (!editor->library) return nullptr;
    return fyr__get_graph_by_id(editor->library, selection->slots[slot].graph_id);
}

bool IsMultiNodeGraph(const fyr_graph *graph) { return graph->flags & FYR_GRAPH_MULTI_NODE; }

// A negative id is rejected before the cast, since -1 would turn into 4294967295 and be compared
// as a real id.
fyr_graph_node *FindNodeById(fyr_graph *graph, i32 node_id) {
    if (node_id < 0) return nullptr;
    const u32 count = fyr__get_graph_node_count(graph);
    for (u32 i = 0; i < count; ++i) {
        fyr_graph_node *node = fyr__get_graph_node(graph, i);
        if (node->node_id == (u32)node_id) return node;
    }
    return nullptr;
}

i32 NodeEditRefreshKind(const fyr_graph *graph) {
    return fyr__is_overtime_graph(graph) && !fyr__is_movement_overtime_graph(graph) ? 1 : 4;
}

fyr_effect_descriptor *LoopLengthOwner(Editor *editor) {
    if (editor->HasCurrentEmitter()) return editor->current_emitter;
    if (editor->current_ribbon && IsLiveItem(editor->current_ribbon)) return editor->current_ribbon;
    if (editor->HasCurrentEffect()) return editor->current_effect;
    return nullptr;
}

// The graph must already hold its new state, because both the history entry and the ramps are
// built from it. Without an item the history entry is left out, but the commit and the ramp
// refresh still run.
void CommitGraphEdit(Editor *editor, GraphEditorSelection *selection, fyr_graph *graph, i32 code,
                     const fyr_graph_node *node, i32 refresh_kind) {
    if (selection->item) {
        PendingChange change = {};
        change.graph_type = (i32)graph->graph_type;
        change.change_code = code;
        const fyr_graph_node *shown = node ? node : fyr__get_graph_first_node(graph);
        // The node is copied by value, so the entry does not depend on the node staying in the
        // graph. If there is no node to show, the entry keeps the zeroed one from the initialiser.
        if (shown) change.node = *shown;
        change.angle = selection->angle_display;
        editor->RecordPendingChange(selection->item, &change);
    }
    editor->CommitPropertyEdit(refresh_kind, kCommitAlways, graph);
    RefreshColorRamps(editor, selection, graph);
}

// Writes no history entry, so it can run on each frame of a drag and leave the entry to
// CommitGraphEdit at the end. For a colour graph the editor's current selection must not be null.
void RefreshDuringDrag(Editor *editor, fyr_graph *graph) {
    fyr__compile_easing_graph(graph);
    RefreshColorRamps(editor, editor->current_graph_selection, graph);
    if (fyr__is_overtime_graph(graph) && !fyr__is_movement_overtime_graph(graph))
        editor->CommitPropertyEdit(1, kCommitAlways, graph);
}

void DrawGraphCurves(Editor *editor, GraphEditorSelection *selection, u32 easing_type) {
    for (u32 slot = 0; slot < selection->slot_count && slot < 3; ++slot) {
        const fyr_graph *graph = SlotGraph(editor, selection, slot);
        GraphCurveSamples *samples = &editor->curve_samples[slot];
        GraphCurveSamples *plain = &editor->oscillated_curve_samples[slot];
        // Clearing comes before the null test, so a slot whose graph can no longer be found does
        // not keep the samples of the previous frame.
        ClearSamples(samples);
        ClearSamples(plain);
        if (!graph) continue;
        const bool current = slot == selection->current_slot;
        const bool bezier = IsMultiNodeGraph(graph) || (graph->flags & FYR_GRAPH_USE_BEZIER_SAMPLING);
        const u32 count = fyr__get_graph_node_count(graph);
        // Segments are pairs of neighbouring nodes, hence the start at 1. A graph with no node or
        // a single one draws nothing here.
        for (u32 i = 1; i < count; ++i) {
            const fyr_graph_node *p = fyr__get_graph_node(graph, i - 1);
            const fyr_graph_node *n = fyr__get_graph_node(graph, i);
            // The counts are read before sampling, because SampleGraphSegment appends and these
            // mark where the new segment begins.
            const u32 first = samples->xs.count, plain_first = plain->xs.count;
            SampleGraphSegment(graph, easing_type, p, n, &samples->xs, &samples->ys, &plain->xs, &plain->ys);
            PlotSamples("##bez", &samples->xs, &samples->ys, first, graph_colours::Slot(slot, current));
            // The faint curve without the oscillator is needed just where a segment bends. Between
            // two plain nodes of a multi-node graph, DrawNodeConnectingLines already draws that
            // guide as a straight line.
            const bool curve_end = (p->flags & FYR_GRAPH_NODE_CURVE) || (n->flags & FYR_GRAPH_NODE_CURVE);
            if (bezier && IsOscillatorActive(graph) && curve_end)
                PlotSamples("##bez2", &plain->xs, &plain->ys, plain_first, GuideColour(selection, slot));
        }
    }
}

void DrawNodeConnectingLines(Editor *editor, GraphEditorSelection *selection) {
    for (u32 slot = 0; slot < selection->slot_count && slot < 3; ++slot) {
        const fyr_graph *graph = SlotGraph(editor, selection, slot);
        if (!graph) continue;
        const u32 count = fyr__get_graph_node_count(graph);
        for (u32 i = 1; i < count; ++i) {
            const fyr_graph_node *p = fyr__get_graph_node(graph, i - 1);
            const fyr_graph_node *n = fyr__get_graph_node(graph, i);
            // One curve node at either end is enough to bend the segment, and a straight guide
            // would not follow it.
            if ((p->flags | n->flags) & FYR_GRAPH_NODE_CURVE) continue;
            PlotSegment("##connecting_line", p->frame, p->value, n->frame, n->value, GuideColour(selection, slot));
        }
    }
}

void DrawEasingGuideLines(Editor *editor, GraphEditorSelection *selection) {
    for (u32 slot = 0; slot < selection->slot_count && slot < 3; ++slot) {
        const fyr_graph *graph = SlotGraph(editor, selection, slot);
        if (!graph || fyr__get_graph_node_count(graph) < 2) continue;
        const fyr_graph_node *a = fyr__get_graph_node(graph, 0), *b = fyr__get_graph_node(graph, 1);
        PlotSegment("##connecting_line", a->frame, a->value, b->frame, b->value, GuideColour(selection, slot));
    }
}

// Used when the easing is linear with neither Bezier sampling nor an active oscillator. The
// straight line is then the curve itself, so it takes the slot colour and not the guide colour.
void DrawLinearEasingLines(Editor *editor, GraphEditorSelection *selection) {
    for (u32 slot = 0; slot < selection->slot_count && slot < 3; ++slot) {
        const fyr_graph *graph = SlotGraph(editor, selection, slot);
        if (!graph || fyr__get_graph_node_count(graph) < 2) continue;
        const fyr_graph_node *a = fyr__get_graph_node(graph, 0), *b = fyr__get_graph_node(graph, 1);
        PlotSegment("##linear_line", a->frame, a->value, b->frame, b->value,
                    graph_colours::Slot(slot, slot == selection->current_slot));
    }
}

// Holds the last value to the right edge of the view. DrawGraphEditor sets view_fitted after this
// step, so the frame that fits the view draws no such line and the old view limits do not feed
// into the fit.
void DrawLinesPastLastNode(Editor *editor, GraphEditorSelection *selection, f32 range_max_frame) {
    if (!selection->view_fitted) return;
    const fyr_plot::Rect view = fyr_plot::GetPlotLimits();
    for (u32 slot = 0; slot < selection->slot_count && slot < 3; ++slot) {
        const fyr_graph *graph = SlotGraph(editor, selection, slot);
        const fyr_graph_node *last = graph ? fyr__get_graph_last_node(graph) : nullptr;
        if (!last || !(last->frame < range_max_frame) || view.x.max <= last->frame) continue;
        const bool current = slot == selection->current_slot;
        if (!IsOscillatorActive(graph)) {
            PlotSegment("##last_line", last->frame, last->value, view.x.max, last->value,
                        graph_colours::Slot(slot, current));
            continue;
        }
        fyr_vector *xs = &editor->segment_xs, *ys = &editor->segment_ys;
        fyr__vector_clear(xs);
        fyr__vector_clear(ys);
        // 100 steps give 101 points, the last on the view's edge. With the last node at 500 and
        // the edge at 1500 the step is 10, so k = 37 gives x = 870 and the oscillator is read at
        // 0.87.
        const f64 step = (view.x.max - last->frame) / 100.0;
        for (u32 k = 0; k <= 100; ++k) {
            const f64 x = last->frame + step * k;
            fyr__vector_push_back<f64>(xs, x);
            fyr__vector_push_back<f64>(ys, last->value * OscillatorFactor(graph, x / 1000.0));
        }
        PlotSamples("##bez", xs, ys, 0, graph_colours::Slot(slot, current));
        PlotSegment("##connecting_line", last->frame, last->value, view.x.max, last->value,
                    GuideColour(selection, slot));
    }
}

}  // namespace fyr_editor
