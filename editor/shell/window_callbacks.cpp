// The main window's close and size callbacks. Closing waits for background
// file work, keeps the window's geometry in "config.cfg" and asks before
// unsaved changes are lost; a size change keeps the interface's windows in
// proportion to the main window.
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <cstdio>

#include "editor/shell/editor.h"
#include "editor/shell/startup.h"

namespace fyr_editor {

namespace {

constexpr const char *kCloseQuestion = "There are unsaved changes, do you want to save them before closing?";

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

// Scales every window of the toolkit about the main viewport's corner.
void ScaleToolkitWindows(f32 scale) {
    ImGuiContext &g = *ImGui::GetCurrentContext();
    const ImVec2 origin = ImGui::GetMainViewport()->Pos;
    for (ImGuiWindow *window : g.Windows) {
        window->Pos = ImVec2(std::floor((window->Pos.x - origin.x) * scale + origin.x),
                             std::floor((window->Pos.y - origin.y) * scale + origin.y));
        window->Size = ImVec2(std::floor(window->Size.x * scale), std::floor(window->Size.y * scale));
        window->SizeFull = ImVec2(std::floor(window->SizeFull.x * scale), std::floor(window->SizeFull.y * scale));
        window->ContentSize =
            ImVec2(std::floor(window->ContentSize.x * scale), std::floor(window->ContentSize.y * scale));
    }
}

}  // namespace

void Editor::OnWindowClose(GLFWwindow *window) {
    if (Editor *editor = static_cast<Editor *>(glfwGetWindowUserPointer(window))) editor->CloseMainWindow(window);
}

void Editor::OnWindowSize(GLFWwindow *window, int width, int height) {
    if (Editor *editor = static_cast<Editor *>(glfwGetWindowUserPointer(window))) editor->ResizeMainWindow(width, height);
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
        confirm_action = 0;
        confirm_text.Set(kCloseQuestion);
        confirm_open = 1;
        return;
    }
    glfwSetWindowShouldClose(window, GLFW_TRUE);
}

void Editor::ResizeMainWindow(int width, int height) {
    // A minimised window reports a width of 0: its windows keep their size,
    // and the next size compares with the width before it.
    if (width <= 0) return;
    const i32 previous = previous_window_width;
    previous_window_width = width;
    if (previous <= 0 || previous == width || !ImGui::GetCurrentContext()) return;
    ScaleToolkitWindows((f32)width / (f32)previous);
}

}  // namespace fyr_editor
