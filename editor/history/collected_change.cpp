// Collected changes: the values, graphs and path of one item recorded into a
// single entry while other code copies them onto the item (a drop of a
// dragged graph or property group onto a library row). Only one is open at a
// time, from BeginCollectedChange to FinishCollectedChange within the
// handling of one drop.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "editor/history/descriptions.h"
#include "editor/history/history.h"
#include "editor/history/recording.h"
#include "editor/library/effect_records.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

constexpr u32 kFormattedTextSize = 256;

}  // namespace

void Editor::BeginCollectedChange(fyr_effect_descriptor *item) {
    fyr_effect_descriptor *root = GetRecordRootEffect(item);
    if (!root) return;
    EffectEditorRecord *root_record = GetEffectRecord(root->user_data);
    if (root_record && root_record->history.count == 0) AddInitialRevision(root);
    // A change left open by its caller is dropped, not leaked.
    FreeHistoryEntryBuffers(&collected_entry);
    collected_entry = NewHistoryEntry(item, kHistoryCollected);
    collecting_change = 1;
    collected_path_changed = 0;
}

void Editor::CollectValueChange(fyr_effect_descriptor *item, const fyr_str256 *key) {
    if (!collecting_change || !item || !key) return;
    AppendValueLine(&collected_entry.change_text, item, key->data);
    if (strcmp(key->data, "image_hash") == 0) collected_entry.image_changed = 1;
}

void Editor::CollectGraphChange(fyr_effect_descriptor *item, fyr_graph *graph) {
    if (!collecting_change || !graph) return;
    fyr__write_graph_nodes_text(&collected_entry.change_text, graph, true);
    if (graph->graph_type >= FYR_GRAPH_OVERTIME_RED && graph->graph_type <= FYR_GRAPH_OVERTIME_RED + 2)
        collected_entry.colours_changed = 1;
}

void Editor::CollectPathChange() {
    if (collecting_change) collected_path_changed = 1;
}

void Editor::FinishCollectedChange(fyr_effect_descriptor *item, const char *format, ...) {
    if (!collecting_change) return;
    collecting_change = 0;
    fyr_effect_descriptor *root = GetRecordRootEffect(item);
    if (!root || (IsEmptyChangeText(&collected_entry.change_text) && !collected_path_changed)) {
        FreeHistoryEntryBuffers(&collected_entry);
        collected_path_changed = 0;
        return;
    }
    char text[kFormattedTextSize + 1];
    va_list list;
    va_start(list, format);
    vsnprintf(text, sizeof(text), format, list);
    va_end(list);
    fyr__str_init(&collected_entry.description, "");
    AppendItemPrefix(&collected_entry.description, item);
    fyr__str_appendf(&collected_entry.description, "%s.", text);
    EndDescription(&collected_entry.description, "###");
    if (collected_path_changed) {
        if (fyr_emitter_path *path = fyr__get_emitter_path(item)) {
            fyr__vector_free(&collected_entry.path_nodes);
            fyr__vector_copy<fyr_path_node>(&collected_entry.path_nodes, &path->nodes);
        }
        collected_path_changed = 0;
    }
    MarkInsightsStale(this, item);
    AddHistoryEntry(root, &collected_entry, false);
    // The history owns the buffers now (or freed them for an unchanged state).
    collected_entry = NewHistoryEntry(nullptr, kHistoryCollected);
    RequestSpriteRefresh(root);
}

}  // namespace fyr_editor
