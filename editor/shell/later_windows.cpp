// The windows and per-frame actions that DrawUI calls and whose subsystems
// are still to come. Each window is an empty placeholder with the name its
// subsystem gives it, so that the workspace is complete and the layouts
// place every window; the actions do nothing. The subsystems replace these
// definitions one by one.
#include <imgui.h>

#include "editor/shell/editor.h"
#include "editor/shell/notifications.h"

namespace fyr_editor {

namespace {

// True when the window shows this frame.
bool PlaceholderWindow(Editor *editor, const char *name) {
    const bool shown = editor->BeginDockedWindow(name, nullptr);
    editor->EndDockedWindow();
    return shown;
}

// Tells the user that a command's subsystem is not there yet.
void NotAvailable(Editor *editor, const char *command) {
    editor->PushNotification(nullptr, "Not available", "%s is not available yet.", command);
}

}  // namespace

// Dragging a section or group header collects nothing yet.
void CollectSectionCopyItems(void *, Editor *, fyr_effect_descriptor *, fyr_effect_descriptor *) {}
void CollectGroupCopyItems(void *, Editor *, fyr_effect_descriptor *, fyr_effect_descriptor *) {}

void Editor::RemoveDeletedShapes() {}
void Editor::MoveThings() {}
void Editor::FinishShapeImport() {}
void Editor::DrawImportShapeDialog() {}
void Editor::DrawBakingProgress() {}
void Editor::RunFileOperations() {}
void Editor::RecoveryAutoSave() {}
void Editor::FlattenLibraryTree() {}
void Editor::DrawShapesTab() {}

// Commands whose subsystems are still to come: they say so and do nothing.
void Editor::OpenLibrary() { NotAvailable(this, "Opening a library"); }
bool Editor::SaveLibrary() {
    NotAvailable(this, "Saving");
    return false;
}
void Editor::CutItem() { NotAvailable(this, "Cut"); }
void Editor::PasteItem() { NotAvailable(this, "Paste"); }
void Editor::MoveItemUp() { NotAvailable(this, "Move Up"); }
void Editor::MoveItemDown() { NotAvailable(this, "Move Down"); }
// The library window draws its title from the library every frame.
void Editor::UpdateLibraryTabTitle() {}
bool Editor::SelectEffect(fyr_effect_descriptor *) { return false; }
void Editor::SelectEmitter(fyr_effect_descriptor *, fyr_effect_descriptor *) {}
fyr_effect_descriptor *Editor::InsertItem(fyr_effect_descriptor *, bool *, fyr_effect_descriptor *) { return nullptr; }

// The commands whose subsystems are still to come: the menu shows them
// disabled and the shortcuts pass them over. A subsystem that defines one
// removes it from this list and its stub below.
bool Editor::CommandAvailable(EditorCommand command) const {
    switch (command) {
    case EditorCommand::kOpenLibrary:
    case EditorCommand::kOpenRecent:
    case EditorCommand::kImportLibrary:
    case EditorCommand::kLoadParticleShape:
    case EditorCommand::kSaveLibrary:
    case EditorCommand::kSaveLibraryAs:
    case EditorCommand::kExportSpriteData:
    case EditorCommand::kRedo:
    case EditorCommand::kCut:
    case EditorCommand::kPaste:
    case EditorCommand::kClone:
    case EditorCommand::kMoveUp:
    case EditorCommand::kMoveDown:
    case EditorCommand::kDelete:
    case EditorCommand::kPathUndo:
    case EditorCommand::kInsertItem:
    case EditorCommand::kCount: return false;
    }
    return true;
}

void Editor::AddRecentFile(const char *) {}
void Editor::ImportShapeFromFile() {}
bool Editor::CanRedo() { return false; }
void Editor::Redo(bool) {}
void Editor::CloneItem() {}
void Editor::DeleteItem() {}
void Editor::RelinkMissingImages(fyr_effect_descriptor *) {}
void Editor::UndoPathChange(fyr_emitter_path *) {}
void Editor::RedoPathChange(fyr_emitter_path *) {}

void Editor::SelectFlatRow(i32 row) {
    if (row >= 0 && (u32)row < flat_rows.count) selected_item = *fyr__vector_at<fyr_effect_descriptor *>(&flat_rows, (u32)row);
}


void Editor::DrawEffectLibrary() {
    const bool named = library && library->has_file && library->file_name.data[0];
    fyr_str256 title;
    fyr__str_setf(&title, "%s###effect_library_tab", named ? library->file_name.data : "Unsaved Effect Library");
    PlaceholderWindow(this, title.data);
}

void Editor::DrawImportLibrary() { PlaceholderWindow(this, "Import Window"); }
// The views say when they are visible, so that DrawUI brings the right one
// to the front for the current effect.
void Editor::DrawAnimationTab() {
    if (PlaceholderWindow(this, "Animation")) animation_view_visible = 1;
}
void Editor::DrawHistoryTab() { PlaceholderWindow(this, "History"); }
void Editor::DrawHelpWindow() { PlaceholderWindow(this, "Help"); }
void Editor::DrawInsightsTab() { PlaceholderWindow(this, "Insights"); }
void Editor::DrawAuthorNotesTab() { PlaceholderWindow(this, "Author Notes"); }

}  // namespace fyr_editor
