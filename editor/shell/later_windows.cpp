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

}  // namespace

const PropertyItem *FindPropertyItem(const char *) { return nullptr; }

void Editor::RemoveDeletedShapes() {}
void Editor::MoveThings() {}
void Editor::FinishShapeImport() {}
void Editor::DrawMainMenuBar() {}
void Editor::HandleShortcuts() {}
void Editor::DrawIconBar() {}
void Editor::DrawImportShapeDialog() {}
void Editor::DrawBakingProgress() {}
void Editor::RunFileOperations() {}
void Editor::DrawConfirmPopup() {}
void Editor::DrawErrorPopup() {}
void Editor::DrawAboutWindow() {}
void Editor::RecoveryAutoSave() {}
void Editor::FlattenLibraryTree() {}
void Editor::DrawShapesTab() {}

void Editor::SelectFlatRow(i32 row) {
    if (row >= 0 && (u32)row < flat_rows.count) selected_item = *fyr__vector_at<fyr_effect_descriptor *>(&flat_rows, (u32)row);
}

bool Editor::DrawGraphsWindow() { return PlaceholderWindow(this, "Graphs###graphs1"); }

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
void Editor::DrawProperties() { PlaceholderWindow(this, "Properties"); }
void Editor::DrawHistoryTab() { PlaceholderWindow(this, "History"); }
void Editor::DrawHelpWindow() { PlaceholderWindow(this, "Help"); }
void Editor::DrawInsightsTab() { PlaceholderWindow(this, "Insights"); }
void Editor::DrawAuthorNotesTab() { PlaceholderWindow(this, "Author Notes"); }

}  // namespace fyr_editor
