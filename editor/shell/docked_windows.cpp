// The one way in and out of an editor window. Every window of the editor
// begins and ends here, and the dock layer (editor/ui/dock) places it: a
// window the workspace's split tree holds fills its leaf while its tab is
// in front, any other floats as the toolkit's own window. Like a docked tab,
// a floating window that appears does not take the focus: the editor brings
// a window to the front only when it asks (FocusWindow).
#include <imgui.h>

#include "editor/shell/editor.h"
#include "editor/ui/dock/dock.h"

namespace fyr_editor {

bool Editor::BeginDockedWindow(const char *name, bool *open, int flags) {
    return fyr_dock::BeginWindow(name, open, (ImGuiWindowFlags)flags | ImGuiWindowFlags_NoFocusOnAppearing);
}

void Editor::EndDockedWindow() { fyr_dock::EndWindow(); }

// The workspace's split tree, laid out over the rest of the host window.
void Editor::DockSpace(unsigned dock_id) { fyr_dock::DockSpace((ImGuiID)dock_id); }

// A docked window's tab comes to the front; a floating window is focused.
void Editor::FocusWindow(const char *name) { fyr_dock::FocusWindow(name); }

}  // namespace fyr_editor
