// The Edit menu: undo and redo, the deleted items, the library edit
// commands and adding items.
#include <imgui.h>

#include <cstdio>

#include "editor/commands/menu_items.h"

namespace fyr_editor {

namespace {

// One item per deleted top-level item; choosing one brings that one back.
void DrawRestoreDeletedMenu(Editor *editor) {
    if (!ImGui::BeginMenu("Restore Deleted Effects", editor->deleted_items.count > 0)) return;
    for (u32 i = 0; i < editor->deleted_items.count; ++i) {
        const fyr_effect_descriptor *item = *fyr__vector_at<fyr_effect_descriptor *>(&editor->deleted_items, i);
        if (!IsLiveItem(item)) continue;
        char label[96];
        snprintf(label, sizeof label, "%s##deleted%u", item->name.data, i);
        if (ImGui::MenuItem(label)) {
            editor->RestoreDeletedItem(i);
            break;
        }
    }
    ImGui::EndMenu();
}

// An edit command on the selection: enabled by `enabled` while its
// subsystem is there.
bool EditItem(const Editor *editor, const char *label, const char *shortcut, bool enabled, EditorCommand command) {
    return CommandItem(label, shortcut, enabled, BlockReason(editor, command));
}

void DrawItemCommands(Editor *editor) {
    const bool selected = editor->item_selected;
    if (EditItem(editor, "Cut", "CTRL+X", selected, EditorCommand::kCut)) editor->CutItem();
    if (ImGui::MenuItem("Copy", "CTRL+C", false, selected)) editor->CopyItem();
    if (EditItem(editor, "Paste", "CTRL+V", editor->can_paste, EditorCommand::kPaste)) editor->PasteItem();
    if (EditItem(editor, "Clone", "CTRL+SHIFT+C", selected, EditorCommand::kClone)) editor->CloneItem();
    if (EditItem(editor, "Move Up", "CTRL+UP", editor->can_move_up, EditorCommand::kMoveUp)) editor->MoveItemUp();
    if (EditItem(editor, "Move Down", "CTRL+DOWN", editor->can_move_down, EditorCommand::kMoveDown))
        editor->MoveItemDown();
}

// Runs a command that leaves the latch to its caller.
void Latched(Editor *editor, void (Editor::*command)()) {
    if (!editor->command_latch) (editor->*command)();
    editor->command_latch = 1;
}

// Adding folders, effects from presets, emitters and ribbons.
void DrawAddItemCommands(Editor *editor) {
    if (ImGui::MenuItem("Add Folder", "CTRL+SHIFT+F")) Latched(editor, &Editor::NewFolder);
    editor->DrawAddEffectMenu("Add New Effect to Library", true, true, false, nullptr);
    const bool can_insert = editor->CommandAvailable(EditorCommand::kInsertItem);
    editor->DrawAddEmitterMenu("Add Emitter", editor->add_emitter_enabled && can_insert, false, nullptr);
    if (ImGui::MenuItem(editor->ribbon_adds_to_effect ? "Add Ribbon" : "Add Effect With Ribbon"))
        Latched(editor, &Editor::NewRibbon);
}

}  // namespace

void DrawEditMenu(Editor *editor) {
    if (!ImGui::BeginMenu("Edit")) return;
    if (ImGui::MenuItem("Undo", "CTRL+Z", false, editor->undo_enabled)) editor->UndoCommand();
    if (EditItem(editor, "Redo", "CTRL+SHIFT+Z", editor->redo_enabled, EditorCommand::kRedo)) editor->Redo(false);
    DrawRestoreDeletedMenu(editor);
    ImGui::Separator();
    DrawItemCommands(editor);
    ImGui::Separator();
    DrawAddItemCommands(editor);
    ImGui::Separator();
    if (EditItem(editor, "Delete", "CTRL+D", editor->item_selected, EditorCommand::kDelete)) editor->DeleteItem();
    ImGui::EndMenu();
}

}  // namespace fyr_editor
