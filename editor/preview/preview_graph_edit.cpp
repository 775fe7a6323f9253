// What an edited attribute graph brings up to date: its compiled form, the
// lookup data the renderer reads, the emitters' longest particle life and
// the instances the preview plays.
#include "editor/preview/preview_state.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

void MarkLookupDataDirty(Editor *editor) {
    for (u8 &dirty : editor->lookup_data_dirty) dirty = 1;
}

namespace {

// Applies the graph's first node again at its own place, so that its value
// and handles keep to the graph's rules.
void ReapplyFirstNode(fyr_graph *graph) {
    if (fyr__get_graph_node_count(graph) == 0) return;
    fyr_graph_node *node = fyr__get_graph_node(graph, 0);
    f32 x = node->frame, value = node->value;
    fyr__move_graph_node(graph, node, &x, &value);
    if (graph->flags & FYR_GRAPH_MULTI_NODE) fyr__smooth_around_graph_node(graph, fyr__get_graph_node(graph, 0));
}

bool IsSampledGraph(const fyr_graph *graph) {
    return fyr__is_overtime_graph(graph) || fyr__is_factor_graph(graph) || fyr__is_overlength_graph(graph);
}

bool IsLifeGraph(u32 type) { return type == FYR_GRAPH_BASE_LIFE || type == FYR_GRAPH_VARIATION_LIFE; }

// The emitter's longest particle life changed: recompute it and hand it to
// its live instance.
void UpdateMaxLife(Editor *editor, fyr_effect_descriptor *emitter) {
    if (editor->preview_stage) fyr_WaitForStageUpdate(editor->preview_stage);
    fyr__update_emitter_max_life(emitter);
    editor->SyncPreviewEmitterLife(emitter);
}

}  // namespace

void Editor::CommitGraphEdit(fyr_graph *graph) {
    if (!graph) return;
    ReapplyFirstNode(graph);
    const u32 type = graph->graph_type;
    if (IsSampledGraph(graph)) {
        fyr__compile_easing_graph(graph);
        if (HasCurrentEmitter()) {
            MarkLookupDataDirty(this);
            fyr__update_graph_lookup_data(current_emitter);
            if (type == FYR_GRAPH_FACTOR_LIFE) UpdateMaxLife(this, current_emitter);
            SetUpPreviewForEmitter(current_emitter, !resimulate_on_edit);
        } else if (HasCurrentRibbon()) {
            fyr__update_graph_lookup_data(current_ribbon);
            if (fyr_emitter_path *path = fyr__get_emitter_path(current_ribbon)) RefreshPreviewRibbons(path);
            MarkLookupDataDirty(this);
        }
    } else if (IsLifeGraph(type)) {
        if (HasCurrentEmitter()) {
            UpdateMaxLife(this, current_emitter);
            fyr__update_graph_lookup_data(current_emitter);
            MarkLookupDataDirty(this);
        } else if (HasCurrentRibbon()) {
            fyr__update_graph_lookup_data(current_ribbon);
            MarkLookupDataDirty(this);
        }
    }
}

}  // namespace fyr_editor
