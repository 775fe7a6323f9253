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

void SelectRestoredItem(Editor *editor, fyr_effect_descriptor *item) {
    editor->selected_item = item;
    if (fyr__is_emitter(item)) {
        // The emitter's root effect becomes current, then the emitter.
        EffectEditorRecord *record = editor->GetEffectRecord(fyr__get_descriptor_user_data(item));
        fyr_effect_descriptor *root = record && IsLiveItem(record->root_effect) ? record->root_effect
                                                                                 : fyr__get_root_effect(item);
        editor->current_effect = root;
        const bool particles = item->type == FYR_DESCRIPTOR_PARTICLE_EMITTER;
        editor->current_emitter = particles ? item : nullptr;
        editor->current_ribbon = particles ? nullptr : item;
        const fyr_emitter_properties *properties = fyr__get_emitter_properties(item);
        const bool on_path = properties && properties->emission_type == EmissionType_Path &&
                             item->emitter_path_index != FYR_INVALID_INDEX;
        editor->path_index = on_path ? (i32)item->emitter_path_index : -1;
        return;
    }
    // A folder is only selected; it never becomes the current effect.
    if (item->type != FYR_DESCRIPTOR_EFFECT) return;
    editor->current_effect = item;
    editor->current_emitter = nullptr;
    editor->current_ribbon = nullptr;
    editor->path_index = -1;
}

void ReselectAfterRestore(Editor *editor, fyr_effect_descriptor *previous, fyr_effect_descriptor *changed,
                          fyr_effect_descriptor *effect) {
    if (IsShownItem(previous)) {
        SelectRestoredItem(editor, previous);
    } else if (IsShownItem(changed)) {
        SelectRestoredItem(editor, changed);
    } else {
        SelectRestoredItem(editor, effect);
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

    ReselectAfterRestore(this, previous_selection, entry->item, effect);
    if (HasCurrentEffect() && current_effect->type == FYR_DESCRIPTOR_EFFECT) RequestSpriteRefresh(current_effect);
}

void Editor::UpdateLookupDataTree(fyr_effect_descriptor *item) {
    ForEachInSubtree(item, [](fyr_effect_descriptor *d) {
        if (fyr__is_emitter(d)) fyr__update_graph_lookup_data(d);
    });
}

void Editor::MarkPairedEmittersTree(fyr_effect_descriptor *item) { WalkEffects(item, fyr__mark_paired_emitters); }

}  // namespace fyr_editor
