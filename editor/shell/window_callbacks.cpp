// The main window's close, size and input callbacks. Closing waits for
// background file work, keeps the window's geometry in "config.cfg" and asks
// before unsaved changes are lost; a size change keeps the interface's
// windows in proportion to the main window (x by its width, y by its
// height); keys, buttons and characters are queued for the toolkit frames.
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>

#include "editor/shell/confirm_popup.h"
#include "editor/shell/editor.h"
#include "editor/shell/startup.h"

namespace fyr_editor {

namespace {

// Main-window sides below this are transient (minimised, being mapped).
constexpr int kSmallestArrangedSide = 100;

// Dismisses the editor's popups the way the Escape key does.
void DismissPopups(Editor *editor) {
    editor->escape_pressed = 1;
    editor->ClosePopupIfRequested();
}

// The window's maximised state, size and position, and the outline option
// kept with them.
void StoreWindowGeometry(Editor *editor, GLFWwindow *window) {
    fyr_storage_map *settings = &editor->settings;
    fyr__set_data_value_bool(settings, "draw_outlines", editor->draw_outlines ? 1 : 0);
    fyr__set_data_value_bool(settings, "window_maximised", glfwGetWindowAttrib(window, GLFW_MAXIMIZED) ? 1 : 0);
    int width = 0, height = 0, x = 0, y = 0;
    glfwGetWindowSize(window, &width, &height);
    glfwGetWindowPos(window, &x, &y);
    fyr__set_data_value_int(settings, "window_width", width);
    fyr__set_data_value_int(settings, "window_height", height);
    fyr__set_data_value_int(settings, "window_x", x);
    fyr__set_data_value_int(settings, "window_y", y);
}

// The toolkit rounds a window's position down in every frame. Scaling the
// rounded values would let the rounding add up over a series of sizes, so
// each window keeps the exact rectangle its last scaling gave it (in its
// own state storage, which lives as long as the window) and the next
// scaling starts from that while the window still shows it.
struct ArrangedKeys {
    ImGuiID x, y, width, height, kept;
};

const ArrangedKeys &Keys() {
    static const ArrangedKeys keys = {ImHashStr("##arranged x"), ImHashStr("##arranged y"),
                                      ImHashStr("##arranged width"), ImHashStr("##arranged height"),
                                      ImHashStr("##arranged")};
    return keys;
}

// The value shown, or the kept exact one when the shown one is it or its
// rounding.
f32 Exact(f32 shown, f32 kept) { return shown == kept || shown == ImFloor(kept) ? kept : shown; }

// The window's rectangle (x, y, width, height) to scale from.
ImVec4 ArrangedRect(ImGuiWindow *window) {
    const ImVec4 shown(window->Pos.x, window->Pos.y, window->SizeFull.x, window->SizeFull.y);
    ImGuiStorage &storage = window->StateStorage;
    const ArrangedKeys &keys = Keys();
    if (!storage.GetBool(keys.kept)) return shown;
    const ImVec4 exact(Exact(shown.x, storage.GetFloat(keys.x)), Exact(shown.y, storage.GetFloat(keys.y)),
                       Exact(shown.z, storage.GetFloat(keys.width)), Exact(shown.w, storage.GetFloat(keys.height)));
    return exact;
}

void KeepArrangedRect(ImGuiWindow *window, const ImVec4 &rect) {
    ImGuiStorage &storage = window->StateStorage;
    const ArrangedKeys &keys = Keys();
    storage.SetFloat(keys.x, rect.x);
    storage.SetFloat(keys.y, rect.y);
    storage.SetFloat(keys.width, rect.z);
    storage.SetFloat(keys.height, rect.w);
    storage.SetBool(keys.kept, true);
}

// Scales every window of the toolkit about the main viewport's corner: x
// and widths by `scale.x`, y and heights by `scale.y`.
void ScaleToolkitWindows(ImVec2 scale) {
    ImGuiContext &g = *ImGui::GetCurrentContext();
    const ImVec2 origin = ImGui::GetMainViewport()->Pos;
    for (ImGuiWindow *window : g.Windows) {
        const ImVec4 from = ArrangedRect(window);
        const ImVec4 to((from.x - origin.x) * scale.x + origin.x, (from.y - origin.y) * scale.y + origin.y,
                        from.z * scale.x, from.w * scale.y);
        const ImVec2 content = window->ContentSize;
        window->Pos = ImVec2(to.x, to.y);
        window->Size = window->SizeFull = ImVec2(to.z, to.w);
        window->ContentSize = ImVec2(content.x * scale.x, content.y * scale.y);
        KeepArrangedRect(window, to);
    }
}

}  // namespace

void Editor::OnWindowClose(GLFWwindow *window) {
    if (Editor *editor = static_cast<Editor *>(glfwGetWindowUserPointer(window))) editor->CloseMainWindow(window);
}

void Editor::OnWindowSize(GLFWwindow *window, int width, int height) {
    if (Editor *editor = static_cast<Editor *>(glfwGetWindowUserPointer(window))) editor->ResizeMainWindow(width, height);
}

void Editor::OnKey(GLFWwindow *window, int key, int, int action, int) {
    Editor *editor = static_cast<Editor *>(glfwGetWindowUserPointer(window));
    // A held key's repeats change nothing: the toolkit repeats held keys.
    if (editor && action != GLFW_REPEAT) editor->input_queue.PushKey(key, action == GLFW_PRESS);
}

void Editor::OnMouseButton(GLFWwindow *window, int button, int action, int) {
    Editor *editor = static_cast<Editor *>(glfwGetWindowUserPointer(window));
    if (!editor) return;
    double x = 0.0, y = 0.0;
    glfwGetCursorPos(window, &x, &y);
    editor->input_queue.PushButton(button, action == GLFW_PRESS, ImVec2((f32)x, (f32)y));
}

void Editor::OnCharacter(GLFWwindow *window, unsigned int character) {
    if (Editor *editor = static_cast<Editor *>(glfwGetWindowUserPointer(window)))
        editor->input_queue.PushCharacter(character);
}

void Editor::InstallInputCallbacks(GLFWwindow *window) {
    glfwSetKeyCallback(window, OnKey);
    glfwSetMouseButtonCallback(window, OnMouseButton);
    glfwSetCharCallback(window, OnCharacter);
}

void Editor::CloseMainWindow(GLFWwindow *window) {
    // A save or load still running on its thread must finish first: the
    // user interface calls again once the thread has been collected.
    if (file_op_thread || recovery_thread) {
        close_requested.exchange(1);
        glfwSetWindowShouldClose(window, GLFW_FALSE);
        return;
    }
    DismissPopups(this);
    // Settings are written whatever the answer to the question below; the
    // recovery offer is withdrawn only when the window really closes, so
    // that a cancelled close still recovers after a crash.
    const bool unsaved = library && library->modified;
    StoreWindowGeometry(this, window);
    if (!unsaved) fyr__set_data_value_bool(&settings, "try_autorecover", 0);
    if (glfwGetKey(window, GLFW_KEY_F10) == GLFW_PRESS) {
        SetDefaultSettings();
        SetLastFileDefault(this);
    }
    if (!SaveSettings()) fprintf(stderr, "The settings could not be written to %s\n", settings_path.CStr());
    if (unsaved) {
        glfwSetWindowShouldClose(window, GLFW_FALSE);
        AskToConfirm(kConfirmClose);
        return;
    }
    glfwSetWindowShouldClose(window, GLFW_TRUE);
}

void Editor::ResizeMainWindow(int width, int height) {
    // A minimised window reports 0, and a window being mapped or shrunk to
    // nothing passes through sizes like 1 x 1: the interface's windows keep
    // their arrangement, and the next real size compares with the one
    // before them (scaling down to such a size and back would crush every
    // window to the toolkit's smallest and then blow it up).
    if (width < kSmallestArrangedSide || height < kSmallestArrangedSide) return;
    const i32 previous_width = previous_window_width, previous_height = previous_window_height;
    previous_window_width = width;
    previous_window_height = height;
    if (previous_width <= 0 || previous_height <= 0 || !ImGui::GetCurrentContext()) return;
    if (previous_width == width && previous_height == height) return;
    ScaleToolkitWindows(ImVec2((f32)width / (f32)previous_width, (f32)height / (f32)previous_height));
}

}  // namespace fyr_editor
