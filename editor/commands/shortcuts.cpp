// The keyboard shortcuts: key chords polled once per pass, right after the
// main menu bar whose enable state they reuse. The rows are tested in order
// and the first that matches acts and ends the pass's handling (N released
// excepted). A latched row acts only while the command latch is clear and
// sets it, so a chord held down acts once; the latch is cleared in the first
// pass in which no row matches. While a text field has the keyboard focus the
// rows that would take its own keys (P, Shift+E, N, and Ctrl+Shift+Z to
// Ctrl+D) are passed over.
#include <imgui.h>

#include "editor/shell/editor.h"
#include "editor/ui/keys/keys.h"

namespace fyr_editor {

namespace {

using fyr_keys::Chord;
using fyr_keys::Key;
using fyr_keys::Letter;

// How a row is guarded by the command latch.
enum class Latch : u8 {
    kNone,     // acts in every pass while held (or the command guards itself)
    kGuarded,  // acts while the latch is clear, then sets it
};

struct ShortcutRow {
    Chord chord;
    bool on_release;     // the key let go in this pass, not held
    bool no_text_input;  // passed over while a text field has the focus
    Latch latch;
    bool (*allowed)(Editor *editor);  // a further condition; null when none
    void (*action)(Editor *editor, f32 value);
    f32 value;
    bool stops;  // false: the tests go on after it acts
};

bool ItemSelected(Editor *editor) { return editor->item_selected; }
bool NoFileOperation(Editor *editor) { return !editor->file_op_pending; }
bool PathEdited(Editor *editor) { return editor->PathUndoActive(); }

void TogglePause(Editor *editor, f32) { editor->SetPaused(!editor->paused, false); }
void ShowExportCheckboxes(Editor *editor, f32) { editor->show_export_checkboxes = 1; }
void NewLibrary(Editor *editor, f32) { editor->NewLibraryCommand(); }
void StepPreview(Editor *editor, f32) { editor->step_once = 1; }
void OpenLibrary(Editor *editor, f32) { editor->OpenLibraryCommand(); }
void SaveAs(Editor *editor, f32) { editor->SaveAsCommand(); }
void Save(Editor *editor, f32) {
    if (editor->CommandAvailable(EditorCommand::kSaveLibrary)) editor->SaveLibrary();
}
void ToggleTrails(Editor *editor, f32) { editor->TogglePreviewTrailMode(); }
void ExportSpriteData(Editor *editor, f32) { editor->ExportSpriteDataCommand(); }
void Redo(Editor *editor, f32) {
    if (!PathEdited(editor)) {
        if (editor->CommandAvailable(EditorCommand::kRedo)) editor->Redo(false);
    } else if (editor->CommandAvailable(EditorCommand::kPathUndo)) {
        editor->RedoPathChange(editor->path_edit);
    }
}
void Undo(Editor *editor, f32) {
    if (!PathEdited(editor)) editor->UndoCommand();
    else if (editor->CommandAvailable(EditorCommand::kPathUndo)) editor->UndoPathChange(editor->path_edit);
}
// An edit command that its subsystem may not have yet.
template <EditorCommand command, void (Editor::*method)()>
void Edit(Editor *editor, f32) {
    if (editor->CommandAvailable(command)) (editor->*method)();
}
void Copy(Editor *editor, f32) { editor->CopyItem(); }
bool PasteEnabled(Editor *editor) { return editor->can_paste; }
bool MoveUpEnabled(Editor *editor) { return editor->can_move_up; }
bool MoveDownEnabled(Editor *editor) { return editor->can_move_down; }
void Zoom(Editor *editor, f32 zoom) { editor->SetPreviewZoom(zoom); }
void NewFolder(Editor *editor, f32) { editor->NewFolder(); }

constexpr Chord Ctrl(Key key) { return {key, true, false, false}; }
constexpr Chord CtrlShift(Key key) { return {key, true, true, false}; }
constexpr Chord Plain(Key key) { return {key, false, false, false}; }

constexpr Latch kNone = Latch::kNone;
constexpr Latch kGuarded = Latch::kGuarded;

const ShortcutRow kRows[] = {
    {Plain(Letter('P')), false, true, kGuarded, nullptr, TogglePause, 0, true},
    {{Letter('E'), false, true, true}, false, true, kNone, nullptr, ShowExportCheckboxes, 0, true},
    {Ctrl(Letter('N')), false, false, kNone, nullptr, NewLibrary, 0, true},
    {Plain(Letter('N')), true, true, kNone, nullptr, StepPreview, 0, false},
    {Ctrl(Letter('O')), false, false, kGuarded, NoFileOperation, OpenLibrary, 0, true},
    {CtrlShift(Letter('S')), false, false, kGuarded, NoFileOperation, SaveAs, 0, true},
    {Ctrl(Letter('S')), false, false, kNone, nullptr, Save, 0, true},
    {Ctrl(Letter('T')), false, false, kNone, nullptr, ToggleTrails, 0, true},
    {Ctrl(Letter('B')), false, false, kGuarded, NoFileOperation, ExportSpriteData, 0, true},
    {CtrlShift(Letter('Z')), false, true, kGuarded, nullptr, Redo, 0, true},
    {Ctrl(Letter('Z')), false, true, kGuarded, nullptr, Undo, 0, true},
    {CtrlShift(Letter('C')), false, true, kGuarded, ItemSelected, Edit<EditorCommand::kClone, &Editor::CloneItem>, 0, true},
    {Ctrl(Letter('X')), false, true, kGuarded, ItemSelected, Edit<EditorCommand::kCut, &Editor::CutItem>, 0, true},
    {Ctrl(Letter('C')), false, true, kGuarded, ItemSelected, Copy, 0, true},
    {Ctrl(Letter('V')), false, true, kNone, PasteEnabled, Edit<EditorCommand::kPaste, &Editor::PasteItem>, 0, true},
    {Ctrl(Letter('D')), false, true, kGuarded, ItemSelected, Edit<EditorCommand::kDelete, &Editor::DeleteItem>, 0, true},
    {Ctrl(Key::kUp), false, false, kGuarded, MoveUpEnabled, Edit<EditorCommand::kMoveUp, &Editor::MoveItemUp>, 0, true},
    {Ctrl(Key::kDown), false, false, kGuarded, MoveDownEnabled, Edit<EditorCommand::kMoveDown, &Editor::MoveItemDown>, 0, true},
    {CtrlShift(Letter('F')), false, false, kGuarded, nullptr, NewFolder, 0, true},
    {Plain(fyr_keys::Function(1)), false, false, kGuarded, nullptr, Zoom, 0.25f, true},
    {Plain(fyr_keys::Function(2)), false, false, kGuarded, nullptr, Zoom, 0.5f, true},
    {Plain(fyr_keys::Function(3)), false, false, kGuarded, nullptr, Zoom, 0.75f, true},
    {Plain(fyr_keys::Function(4)), false, false, kGuarded, nullptr, Zoom, 1.0f, true},
    {Plain(fyr_keys::Function(5)), false, false, kGuarded, nullptr, Zoom, 1.5f, true},
    {Plain(fyr_keys::Function(6)), false, false, kGuarded, nullptr, Zoom, 2.0f, true},
    {Plain(fyr_keys::Function(7)), false, false, kGuarded, nullptr, Zoom, 3.0f, true},
    {Plain(fyr_keys::Function(8)), false, false, kGuarded, nullptr, Zoom, 4.0f, true},
    {Plain(fyr_keys::Function(9)), false, false, kGuarded, nullptr, Zoom, 5.0f, true},
};

bool Matches(const ShortcutRow &row, Editor *editor, bool text_input) {
    if (row.no_text_input && text_input) return false;
    if (row.on_release ? !fyr_keys::Released(row.chord.key) : !fyr_keys::ChordDown(row.chord)) return false;
    return !row.allowed || row.allowed(editor);
}

}  // namespace

void Editor::HandleShortcuts() {
    // No edit reaches the library while an effect of it is being baked, nor
    // while a load replaces it: an edit of the library that goes would be
    // lost without a word.
    if (bake_thread || library_busy.load()) return;
    const bool text_input = ImGui::GetIO().WantTextInput;
    if (!text_input) show_export_checkboxes = 0;
    for (const ShortcutRow &row : kRows) {
        if (!Matches(row, this, text_input)) continue;
        if (row.latch == Latch::kGuarded) {
            if (!command_latch) row.action(this, row.value);
            command_latch = 1;
        } else {
            row.action(this, row.value);
        }
        if (row.stops) return;
    }
    command_latch = 0;
}

}  // namespace fyr_editor
