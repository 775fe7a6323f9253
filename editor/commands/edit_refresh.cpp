// Keeping the preview in step with edits made in the graph editor: colour
// ramps after a colour graph edit, lookup data, ribbons and paths after an
// emitter graph or path edit.
#include <imgui.h>

#include "editor/commands/library_edits.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

constexpr i32 kFirstColourGraph = 50;
constexpr i32 kLastColourGraph = 54;
constexpr i32 kFirstEasingGraph = 57;
constexpr i32 kLastEasingGraph = 88;

bool InRange(i32 type, i32 first, i32 last) { return type >= first && type <= last; }

}  // namespace

void Editor::RefreshColorRamps(GraphEditorSelection *graph) {
    if (!graph || !library || !InRange(graph->graph_type, kFirstColourGraph, kLastColourGraph)) return;
    fyr_effect_descriptor *item = graph->item;
    if (!IsLiveItem(item)) return;
    fyr__update_color_ramp(library, item->graph_set_index);
    UploadColorRamps();
    fyr__update_emitter_color_ramp_index(item);
    UploadEmitterGpuProperties(context, &preview_render, library);
}

void Editor::RefreshEmitterAfterEdit(GraphEditorSelection *graph, fyr_emitter_path *path, bool force) {
    fyr_effect_descriptor *item = graph && IsLiveItem(graph->item) ? graph->item : nullptr;
    if (item && InRange(graph->graph_type, kFirstEasingGraph, kLastEasingGraph)) {
        MarkLookupDirty(this);
        fyr__update_graph_lookup_data(item);
        if (!path) {
            fyr_emitter_path *own = fyr__get_emitter_path(item);
            if (own && item->type == FYR_DESCRIPTOR_RIBBON_EMITTER) RefreshPreviewRibbons(own);
            return;
        }
    }
    if (!path) return;
    // The path is rebuilt once the widget edit has ended.
    const bool deactivated = ImGui::GetCurrentContext() && ImGui::IsItemDeactivated();
    if (deactivated || force) RebuildPath(path);
}

}  // namespace fyr_editor
