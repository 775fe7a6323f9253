// The Preview tab's toolbar buttons and raw mouse state (preview_toolbar.h).
#include "editor/preview/preview_toolbar.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include "editor/core/icons.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

// Builds icon labels and draws the flat buttons and separators from them, and reads the cursor and
// right button from GLFW when the editor has a window, otherwise from ImGui's input.
constexpr u32 kSeparatorIcon = 0xF3F0;
const ImVec4 kActiveColor(0.86f, 0.31f, 0.02f, 0.53f);
constexpr f32 kSeparatorSpace = 10.0f;
constexpr f32 kSeparatorHeight = 5.0f;

}  // namespace

// Returned by value: a caller may pass its data to a button within the same expression but must
// not keep the pointer.
fyr_str64 IconLabel(u32 icon, const char *id) {
    fyr_str64 label;
    fyr__str_setf(&label, "%s%s", icon ? IconText(icon) : "", id);
    return label;
}

void DrawToolbarSeparator(const Editor *editor) {
    // Just the width follows the UI scale: at scale 2 each spacer is 20 x 5.
    const ImVec2 space(kSeparatorSpace * editor->ui_scale, kSeparatorHeight);
    ImGui::Dummy(space);
    ImGui::SameLine();
    ImGui::TextColored(ImVec4(1.0f, 1.0f, 1.0f, 0.1f), "%s", IconText(kSeparatorIcon));
    ImGui::SameLine();
    ImGui::Dummy(space);
}

bool ToolbarToggle(u32 icon, const char *id, bool active) {
    // The pop tests the same unchanged parameter, so the colour stack stays balanced when the
    // caller flips its flag after a click.
    if (active) ImGui::PushStyleColor(ImGuiCol_Button, kActiveColor);
    const bool clicked = ImGui::Button(IconLabel(icon, id).data);
    if (active) ImGui::PopStyleColor();
    return clicked;
}

void ReadPreviewCursor(const Editor *editor, f64 *x, f64 *y) {
    if (editor->window.window) {
        glfwGetCursorPos(editor->window.window, x, y);
        return;
    }
    const ImVec2 position = ImGui::GetIO().MousePos;
    *x = position.x;
    *y = position.y;
}

bool PreviewRightButtonDown(const Editor *editor) {
    if (editor->window.window) return glfwGetMouseButton(editor->window.window, GLFW_MOUSE_BUTTON_RIGHT) == GLFW_PRESS;
    return ImGui::GetIO().MouseDown[ImGuiMouseButton_Right];
}

}  // namespace fyr_editor
