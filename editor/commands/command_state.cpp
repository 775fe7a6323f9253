// The enable state of the menu's and the shortcuts' commands, computed once
// per pass before the menus draw so that it describes the state before any
// command of the pass; Undo, and bringing back a deleted top-level item.
#include "editor/library/effect_records.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

// Items beside `item`: its parent's children, or the library's top level.
u32 SiblingCount(const fyr_effect_library *library, const fyr_effect_descriptor *item) {
    return item->parent ? item->parent->children.count : library->effects.count;
}

// Move Up and Move Down by the selected item's kind and position.
void UpdateMoveState(Editor *editor, bool effect_current) {
    editor->can_move_up = editor->can_move_down = 0;
    const fyr_effect_descriptor *item = editor->selected_item;
    if (!editor->item_selected || !editor->library) return;
    u32 last = 0;
    if (item->type == FYR_DESCRIPTOR_FOLDER || !effect_current) last = editor->library->effects.count;
    else if (item->type == FYR_DESCRIPTOR_EFFECT) last = SiblingCount(editor->library, item);
    else if (item->type == FYR_DESCRIPTOR_PARTICLE_EMITTER) last = editor->current_effect->children.count;
    else return;  // ribbon emitters keep their place
    editor->can_move_up = item->position > 0;
    editor->can_move_down = last > 0 && item->position + 1 < last;
}

bool ClipboardHoldsTopLevelKind(const Editor *editor) {
    const fyr_effect_descriptor *item = editor->clipboard_item;
    return IsLiveItem(item) && (item->type == FYR_DESCRIPTOR_EFFECT || item->type == FYR_DESCRIPTOR_FOLDER);
}

// The record of the selected item's root effect (its history), or null.
EffectEditorRecord *SelectedRootRecord(Editor *editor) {
    fyr_effect_descriptor *root = editor->GetRecordRootEffect(editor->selected_item);
    return root ? editor->GetEffectRecord(fyr__get_descriptor_user_data(root)) : nullptr;
}

}  // namespace

void Editor::UpdateCommandState() {
    item_selected = HasSelectedItem() ? 1 : 0;
    const bool effect_current = HasCurrentEffect();
    const EffectEditorRecord *record = item_selected ? SelectedRootRecord(this) : nullptr;
    undo_enabled = effect_current && item_selected && (undo_restores_deleted || (record && record->history_position >= 1));
    redo_enabled = CommandAvailable(EditorCommand::kRedo) && CanRedo();
    can_copy = item_selected;
    can_paste = clipboard_filled && (item_selected || ClipboardHoldsTopLevelKind(this));
    UpdateMoveState(this, effect_current);
    add_emitter_enabled = effect_current;
    ribbon_adds_to_effect =
        effect_current && (!current_effect->parent || current_effect->parent->type == FYR_DESCRIPTOR_FOLDER);
}

void Editor::UndoCommand() {
    if (command_latch) return;
    command_latch = 1;
    if (undo_restores_deleted && deleted_items.count > 0) {
        RestoreDeletedItem(deleted_items.count - 1);
        return;
    }
    if (!HasSelectedItem() || !HasCurrentEffect()) return;
    EffectEditorRecord *record = SelectedRootRecord(this);
    if (!record || record->history_position < 1 || (u32)record->history_position > record->history.count) return;
    RestoreHistoryEntry(fyr__vector_at<HistoryEntry>(&record->history, (u32)record->history_position - 1),
                        current_effect);
}

void Editor::RestoreDeletedItem(u32 index) {
    if (index >= deleted_items.count || !library) return;
    const bool from_undo = undo_restores_deleted && index + 1 == deleted_items.count;
    fyr_effect_descriptor *item = *fyr__vector_at<fyr_effect_descriptor *>(&deleted_items, index);
    fyr__vector_erase<fyr_effect_descriptor *>(&deleted_items, index);
    if (!IsLiveItem(item)) return;
    fyr__unhide_descriptor(item);
    DeselectGraph();
    fyr__rebuild_library_index(library);
    fyr__reindex_library(library);
    SyncLibraryRecords(library);
    RelinkMissingImages(item);
    fyr__compile_descriptor_graphs(item, true);
    UploadColorRamps();
    if (item->type != FYR_DESCRIPTOR_FOLDER) SelectEffect(item);
    selected_item = item;
    undo_restores_deleted = 0;
    if (from_undo && item->type == FYR_DESCRIPTOR_EFFECT) {
        redo_deletes_restored = 1;
        restored_effect_index = item->position;
    }
}

}  // namespace fyr_editor

namespace fyr_editor {

// Every command's subsystem is there; a command that a build leaves out
// answers false here, and the menu shows it disabled and the shortcuts pass
// it over.
bool Editor::CommandAvailable(EditorCommand command) const {
    return command != EditorCommand::kCount;
}

}  // namespace fyr_editor
