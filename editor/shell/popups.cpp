// The Escape rule of the editor's popups: the Escape key raises one request,
// and the first popup that checks it in the frame consumes it and closes.
#include <imgui.h>

#include "editor/shell/editor.h"

namespace fyr_editor {

void Editor::ClosePopupIfRequested() {
    // The first popup that honours the key press consumes it, so that no
    // other popup closes on it.
    if (!escape_pressed) return;
    escape_pressed = 0;
    rename_name_taken = 0;
    confirm_open = 0;
    error_open = 0;
    if (shape_import_dialog_open) {
        // Cancels the Import Shape dialog: nothing is imported.
        shape_import_dialog_open = 0;
        close_popup_requested = 1;
    }
    if (ImGui::GetCurrentContext()) ImGui::CloseCurrentPopup();
}

}  // namespace fyr_editor
