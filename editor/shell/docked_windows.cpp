// The one way in and out of an editor window. Every window of the editor
// begins and ends here, so the workspace layer that docks windows into the
// host window's split tree takes them over in this one place; until then
// they are the toolkit's own floating windows, placed by the saved settings.
// Like a docked tab, a window that appears does not take the focus: the
// editor brings a window to the front only when it asks (FocusWindow).
#include <imgui.h>

#include "editor/shell/editor.h"

namespace fyr_editor {

bool Editor::BeginDockedWindow(const char *name, bool *open, int flags) {
    return ImGui::Begin(name, open, (ImGuiWindowFlags)flags | ImGuiWindowFlags_NoFocusOnAppearing);
}

void Editor::EndDockedWindow() { ImGui::End(); }

// The split tree of the workspace layer draws here, inside the host window.
void Editor::DockSpace(unsigned dock_id) { (void)dock_id; }

void Editor::FocusWindow(const char *name) { ImGui::SetWindowFocus(name); }

}  // namespace fyr_editor
