// Delete, Move Up and Move Down of the selected item, Redo, the deleted
// items list and relinking images of an item that comes back.
#include "editor/commands/library_edits.h"
#include "editor/library/effect_records.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

bool Shown(fyr_effect_descriptor *item) { return IsLiveItem(item) && !fyr__is_hidden(item); }

// The visible sibling that takes the selection after `item` went: the next
// one after it, else the nearest one before it; null when none is left.
fyr_effect_descriptor *NeighbourOf(fyr_effect_descriptor *item) {
    const fyr_effect_descriptor *parent = item->parent;
    if (!parent) return nullptr;
    u32 at = parent->children.count;
    for (u32 i = 0; i < parent->children.count; ++i)
        if (fyr__descriptor_at(&parent->children, i) == item) at = i;
    for (u32 i = at + 1; i < parent->children.count; ++i)
        if (Shown(fyr__descriptor_at(&parent->children, i))) return fyr__descriptor_at(&parent->children, i);
    for (u32 i = at; i-- > 0;)
        if (Shown(fyr__descriptor_at(&parent->children, i))) return fyr__descriptor_at(&parent->children, i);
    return nullptr;
}

// An effect inside an emitter is hidden and recorded; any other effect, and
// a folder, goes to the deleted items. Nothing stays selected; DrawUI then
// selects the row at the cursor once.
void DeleteEffectOrFolder(Editor *editor, fyr_effect_descriptor *item) {
    const bool in_emitter = item->type == FYR_DESCRIPTOR_EFFECT && item->parent &&
                            item->parent->type != FYR_DESCRIPTOR_FOLDER;
    if (in_emitter) {
        fyr_effect_descriptor *root = editor->HasCurrentEffect() ? editor->current_effect : fyr__get_root_effect(item);
        fyr__hide_descriptor(item);
        RecordHiddenChange(editor, root, item, "deleted", "from emitter");
    } else {
        editor->MoveToDeletedItems(item);
        editor->undo_restores_deleted = 1;
    }
    editor->ClearSelection();
    editor->selected_item = nullptr;
    editor->row_select_pending = 1;
    editor->row_select_done = 0;
}

void DeleteEmitter(Editor *editor, fyr_effect_descriptor *item) {
    fyr_effect_descriptor *root = editor->HasCurrentEffect() ? editor->current_effect : fyr__get_root_effect(item);
    fyr__hide_descriptor(item);
    RecordHiddenChange(editor, root, item, "deleted", "from effect");
    if (IsLiveItem(root)) fyr__reindex_children(root);
    if (fyr_effect_descriptor *next = NeighbourOf(item)) {
        editor->SelectEmitter(next, next->parent);
        editor->selected_item = next;
    } else if (IsLiveItem(root)) {
        editor->SelectEffect(root);
        editor->selected_item = root;
    }
    if (editor->HasCurrentEffect())
        editor->effect_duration_ms = fyr__estimate_effect_duration(editor->current_effect, editor->tick_ms);
}

// Moves an effect or a folder one place among its siblings (the top level
// included) and selects it again through its root effect.
void MoveEffectOrFolder(Editor *editor, fyr_effect_descriptor *item, bool up) {
    fyr_effect_library *library = editor->library;
    if (item->parent) up ? fyr__move_child_up(item) : fyr__move_child_down(item);
    else up ? fyr__move_effect_up(library, item) : fyr__move_effect_down(library, item);
    fyr__reindex_library(library);
    editor->SyncLibraryRecords(library);
    if (item->type == FYR_DESCRIPTOR_EFFECT) {
        fyr_effect_descriptor *root = editor->GetRecordRootEffect(item);
        editor->SelectEffect(IsLiveItem(root) ? root : item);
        editor->selected_item = item;
    }
    editor->current_emitter = nullptr;
    editor->DeselectGraph();
}

void MoveParticleEmitter(Editor *editor, fyr_effect_descriptor *item, bool up) {
    const u32 before = item->position;
    up ? fyr__move_child_up(item) : fyr__move_child_down(item);
    if (item->position == before) return;
    editor->selected_item = item;
    editor->SelectEmitter(item, item->parent);
    editor->SyncLibraryRecords(editor->library);
    editor->DeselectGraph();
    editor->RecordItemMoved(item);
}

void MoveSelectedItem(Editor *editor, bool up) {
    if (editor->command_latch) return;
    editor->command_latch = 1;
    if (!editor->library || !SelectionShown(editor)) return;
    fyr_effect_descriptor *item = editor->selected_item;
    if (editor->preview_stage) fyr_WaitForStageUpdate(editor->preview_stage);
    if (item->type == FYR_DESCRIPTOR_EFFECT || item->type == FYR_DESCRIPTOR_FOLDER) MoveEffectOrFolder(editor, item, up);
    else if (item->type == FYR_DESCRIPTOR_PARTICLE_EMITTER) MoveParticleEmitter(editor, item, up);
    // Ribbon emitters keep their place.
    editor->MarkLibraryModified();
}

// The history the selected item belongs to: its root effect's record.
EffectEditorRecord *SelectedHistory(Editor *editor) {
    if (!editor->HasCurrentEffect() || !editor->HasSelectedItem()) return nullptr;
    return editor->GetRootEffectRecord(editor->selected_item);
}

// Redo of an Undo that brought a deleted top-level effect back: the effect
// goes to the deleted items again, and its neighbour at the same position
// is selected.
void DeleteRestoredAgain(Editor *editor) {
    fyr_effect_library *library = editor->library;
    editor->redo_deletes_restored = 0;
    const u32 index = editor->restored_effect_index;
    if (!library || index >= library->effects.count) return;
    fyr_effect_descriptor *effect = fyr__descriptor_at(&library->effects, index);
    if (!Shown(effect)) return;
    if (editor->preview_stage) fyr_ClearParticles(editor->preview_stage, false);
    // It stays in the top-level list, hidden, so that it can come back again.
    editor->MoveToDeletedItems(effect);
    editor->undo_restores_deleted = 1;
    editor->ClearSelection();
    fyr_effect_descriptor *next = nullptr;
    for (u32 i = index; i < library->effects.count && !next; ++i)
        if (Shown(fyr__descriptor_at(&library->effects, i))) next = fyr__descriptor_at(&library->effects, i);
    for (u32 i = index; i-- > 0 && !next;)
        if (Shown(fyr__descriptor_at(&library->effects, i))) next = fyr__descriptor_at(&library->effects, i);
    if (next && next->type == FYR_DESCRIPTOR_EFFECT) editor->SelectEffect(next);
    editor->selected_item = next;
    editor->SyncLibraryRecords(library);
    editor->MarkLibraryModified();
}

}  // namespace

void Editor::DeleteItem() {
    if (command_latch) return;
    command_latch = 1;
    if (!library || !SelectionShown(this)) return;
    fyr_effect_descriptor *item = selected_item;
    fyr__reindex_library(library);
    if (preview_stage) fyr_ClearParticles(preview_stage, false);
    if (fyr__is_emitter(item)) DeleteEmitter(this, item);
    else DeleteEffectOrFolder(this, item);
    SyncLibraryRecords(library);
    MarkLibraryModified();
    DeselectGraph();
    RestartPreviewEffect(0.0f);
}

void Editor::MoveItemUp() { MoveSelectedItem(this, true); }
void Editor::MoveItemDown() { MoveSelectedItem(this, false); }

void Editor::MoveToDeletedItems(fyr_effect_descriptor *item) {
    if (!IsLiveItem(item)) return;
    fyr__push_descriptor(&deleted_items, item);
    fyr__hide_descriptor(item);
}

bool Editor::CanRedo() {
    if (!HasCurrentEffect() || !HasSelectedItem()) return false;
    if (redo_deletes_restored) return true;
    const EffectEditorRecord *record = SelectedHistory(this);
    return record && record->history_position + 1 < (i32)record->history.count;
}

void Editor::Redo(bool path_changes) {
    if (path_changes && PathUndoActive()) {
        RedoPathChange(path_edit);
        return;
    }
    if (redo_deletes_restored) {
        DeleteRestoredAgain(this);
        return;
    }
    EffectEditorRecord *record = SelectedHistory(this);
    if (!record || record->history_position + 1 >= (i32)record->history.count) return;
    fyr_effect_descriptor *root = record->root_effect;
    if (!IsLiveItem(root)) return;
    RestoreHistoryEntry(fyr__vector_at<HistoryEntry>(&record->history, (u32)record->history_position + 1), root);
}

void Editor::RelinkMissingImages(fyr_effect_descriptor *item) {
    if (!IsLiveItem(item) || !library) return;
    // The key is read from the emitter's properties, never through its image
    // pointer, which may name a record that went with its shape.
    fyr_emitter_properties *properties = fyr__is_emitter(item) ? fyr__get_emitter_properties(item) : nullptr;
    if (properties && item->image && !fyr__get_library_image(library, properties->image_hash)) {
        item->image = fyr__get_library_image(library, default_shape_key);
        properties->image_start_frame = 0.0f;
        item->image_end_frame = 0.0f;
    }
    for (u32 i = 0; i < item->children.count; ++i) RelinkMissingImages(fyr__descriptor_at(&item->children, i));
}

}  // namespace fyr_editor
