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

// The commands whose subsystems are still to come: the menu shows them
// disabled and the shortcuts pass them over. A subsystem that defines one
// removes it from this list and its stub below.
bool Editor::CommandAvailable(EditorCommand command) const {
    switch (command) {
    case EditorCommand::kCount: return false;
    default: break;
    }
    return true;
}

// The views say when they are visible, so that DrawUI brings the right one
// to the front for the current effect.
void Editor::DrawAnimationTab() {
    if (PlaceholderWindow(this, "Animation")) animation_view_visible = 1;
}

}  // namespace fyr_editor
