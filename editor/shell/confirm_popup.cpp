// The unsaved-changes confirmation and the error popup.
#include "editor/shell/confirm_popup.h"

#include "editor/shell/editor.h"

namespace fyr_editor {

const char *ConfirmQuestion(int action) {
    switch (action) {
    case kConfirmNewLibrary: return "There are unsaved changes, do you want to save them before creating a new library?";
    case kConfirmOpenLibrary:
    case kConfirmOpenPath: return "There are unsaved changes, do you want to save them before opening?";
    default: return "There are unsaved changes, do you want to save them before closing?";
    }
}

void Editor::AskToConfirm(i32 action) {
    confirm_action = action;
    confirm_text.Set(ConfirmQuestion(action));
    confirm_open = 1;
}

const char *Editor::LibraryReplaceBlockedReason() const { return nullptr; }
void Editor::NewLibraryCommand() {}
void Editor::ShowErrorPopup(const char *text) {
    error_text.Set(text);
    error_open = 1;
}
void Editor::DrawConfirmPopup() {}
void Editor::DrawErrorPopup() {}

}  // namespace fyr_editor
