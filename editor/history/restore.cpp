// Undo and redo: moving a root effect to any entry of its own history. The
// effect and its subtree go back to the base snapshot, the changes of
// entries 1 to the target are replayed, the derived data (colour ramps,
// compiled graphs, lookup data, paired-emitter marks, the path index, the
// GPU copies) is brought up to date, and the selection is restored.
//
// The selection is restored by setting the selection pointers; restarting
// the preview on the selection and opening the entry's graph in the graph
// editor belong to the selection commands and the graph editor.
#include "editor/history/emitter_links.h"
#include "editor/history/history.h"
#include "editor/library/effect_records.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

// A live item that is not hidden and lies under no hidden item.
bool IsShownItem(fyr_effect_descriptor *item) {
    if (!IsLiveItem(item)) return false;
    for (fyr_effect_descriptor *d = item; d; d = d->parent)
        if (fyr__is_hidden(d)) return false;
    return true;
}

bool IsRecordEntry(EffectEditorRecord *record, const HistoryEntry *entry) {
    const HistoryEntry *first = fyr__vector_data<HistoryEntry>(&record->history);
    return first && entry >= first && entry < first + record->history.count;
}

// Whether an entry from 1 to `last` shifts the hue.
bool ReplaysHueEntry(EffectEditorRecord *record, u32 last) {
    for (u32 i = 1; i <= last && i < record->history.count; ++i)
        if (fyr__vector_at<HistoryEntry>(&record->history, i)->kind == kHistoryHue) return true;
    return false;
}

// Calls `visit` on every effect of the subtree (the item included).
template <class Visit> void WalkEffects(fyr_effect_descriptor *item, Visit &&visit) {
    ForEachInSubtree(item, [&visit](fyr_effect_descriptor *d) {
        if (d->type == FYR_DESCRIPTOR_EFFECT) visit(d);
    });
}

void RefreshRestoredGraphs(Editor *editor, fyr_effect_descriptor *effect) {
    // Every effect of the subtree: a sub-effect's emitters have ramps too.
    WalkEffects(effect, [](fyr_effect_descriptor *e) { fyr__update_effect_color_ramps(e); });
    fyr__compile_descriptor_graphs(effect, true);
    if (fyr__is_emitter(effect)) fyr__update_graph_lookup_data(effect);
    for (u32 i = 0; i < effect->children.count; ++i)
        editor->UpdateLookupDataTree(fyr__descriptor_at(&effect->children, i));
}

void RefreshRestoredLinks(Editor *editor, fyr_effect_descriptor *effect) {
    fyr__rebuild_library_index(effect->library);
    // Links restored with the hash of an older name point at their partner's
    // current path; then the partners are marked and the flags that depend
    // on them (and on the restored settings) are derived again.
    RepairEmitterLinks(editor, effect);
    if (effect->type == FYR_DESCRIPTOR_EFFECT) {
        fyr__mark_paired_emitters(effect);
        for (u32 i = 0; i < effect->children.count; ++i)
            editor->MarkPairedEmittersTree(fyr__descriptor_at(&effect->children, i));
    }
    WalkEffects(effect, [](fyr_effect_descriptor *e) { fyr__update_child_emitter_flags(e); });
}

void UploadRestoredEffect(Editor *editor, fyr_effect_descriptor *effect) {
    editor->UploadColorRamps();
    WalkEffects(effect, [](fyr_effect_descriptor *e) { fyr__update_children_color_ramp_indices(e); });
    editor->UploadEmitterGpuProperties(editor->context, &editor->preview_render, editor->library);
}

// Selects the item through the selection commands, which restart the
// preview: an emitter with its record's parent; a folder only becomes the
// selected item, it never plays.
void SelectRestoredItem(Editor *editor, fyr_effect_descriptor *item) {
    if (fyr__is_emitter(item)) {
        const EffectEditorRecord *record = editor->GetEffectRecord(fyr__get_descriptor_user_data(item));
        editor->SelectEmitter(item, record ? record->parent : item->parent);
        return;
    }
    editor->selected_item = item;
    editor->current_emitter = nullptr;
    if (item->type == FYR_DESCRIPTOR_FOLDER) return;
    editor->SelectEffect(item);
}

// The uniform flag the graph editor takes for a graph of the item.
u8 RestoredUniformFlag(const fyr_effect_descriptor *item, i32 graph_type) {
    if (item->type == FYR_DESCRIPTOR_EFFECT) return (item->effect_flags & FYR_EFFECT_GLOBAL_UNIFORM_SIZE) ? 1 : 0;
    if (graph_type == 30 || graph_type == 40) return (item->property_flags & FYR_PROPERTY_BASE_UNIFORM_SIZE) ? 1 : 0;
    if (graph_type == 62) return (item->property_flags & FYR_PROPERTY_LIFETIME_UNIFORM_SIZE) ? 1 : 0;
    return 0;
}

// The entry's item again, with the graph the entry changed in the graph
// editor (none when it changed no graph).
void SelectEntryItem(Editor *editor, const HistoryEntry *entry) {
    fyr_effect_descriptor *item = entry->item;
    SelectRestoredItem(editor, item);
    if (entry->graph_index < 0 || entry->graph_type == kHistoryNoGraphType) {
        editor->DeselectGraph();
        return;
    }
    const u32 type = (u32)entry->graph_type;
    editor->SelectGraph(type, (i32)fyr__get_graph_set_index(item, type), RestoredUniformFlag(item, entry->graph_type),
                        0);
}

void ReselectAfterRestore(Editor *editor, fyr_effect_descriptor *previous, const HistoryEntry *entry,
                          fyr_effect_descriptor *effect) {
    if (IsShownItem(previous)) {
        SelectRestoredItem(editor, previous);
    } else if (IsShownItem(entry->item)) {
        SelectEntryItem(editor, entry);
    } else {
        editor->DeselectGraph();
        editor->selected_item = effect;
        editor->SelectEffect(effect);
    }
}

}  // namespace

void Editor::RestoreHistoryEntry(HistoryEntry *entry, fyr_effect_descriptor *effect) {
    if (!entry || !IsLiveItem(effect)) return;
    const u64 uid = fyr__get_descriptor_user_data(effect);
    EffectEditorRecord *record = GetEffectRecord(uid);
    if (!record || !IsRecordEntry(record, entry)) return;
    const u32 index = (u32)(entry - fyr__vector_data<HistoryEntry>(&record->history));

    // The stage's update thread reads the items about to change.
    if (preview_stage) fyr_WaitForStageUpdate(preview_stage);
    fyr_effect_descriptor *previous_selection = selected_item;
    fyr__reindex_children(effect);
    RestoreSnapshot(&record->root_snapshot);
    ResetHueBase(effect);
    ReplayHistoryEntries(entry, record);
    RefreshRestoredGraphs(this, effect);
    // Without a hue entry the restored colours are those the entry was
    // recorded with and the base reset above set every emitter's hue to 0;
    // only the effect's own hue is left to clear. (Shifting by 0 would
    // round every colour through HSV and clamp channels above 1.)
    if (!ReplaysHueEntry(record, index)) {
        record->hue = 0.0f;
        record->hue_factor = 1.0f;
    }
    // Items that replay brought back get records: the map may move, so the
    // record is looked up again afterwards.
    SyncChildRecords(effect, effect);
    record = GetEffectRecord(uid);
    if (!record) return;
    RefreshRestoredLinks(this, effect);
    UploadRestoredEffect(this, effect);

    if (!IsLiveItem(record->root_effect)) {
        fyr_effect_descriptor *root = fyr__get_root_effect(effect);
        record->root_effect = root ? root : effect;
    }
    record->history_position = (i32)index;
    for (u32 i = 0; i < record->history.count; ++i) fyr__vector_at<HistoryEntry>(&record->history, i)->current = 0;
    entry->current = 1;
    record->insights_stale = 1;
    // Every frame in flight uploads the lookup data again.
    for (u8 &dirty : lookup_data_dirty) dirty = 1;

    ReselectAfterRestore(this, previous_selection, entry, effect);
    if (HasCurrentEffect() && current_effect->type == FYR_DESCRIPTOR_EFFECT) RequestSpriteRefresh(current_effect);
}

void Editor::UpdateLookupDataTree(fyr_effect_descriptor *item) {
    ForEachInSubtree(item, [](fyr_effect_descriptor *d) {
        if (fyr__is_emitter(d)) fyr__update_graph_lookup_data(d);
    });
}

void Editor::MarkPairedEmittersTree(fyr_effect_descriptor *item) { WalkEffects(item, fyr__mark_paired_emitters); }

}  // namespace fyr_editor
