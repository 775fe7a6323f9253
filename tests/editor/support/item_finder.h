// Finds where a control of a toolkit window is on the screen, for tests
// that click it: the mouse is moved over the window, bottom row first, one
// frame per point, until the toolkit reports the control hovered.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <functional>

namespace fyr_editor_test {

// The id of a control labelled `label` directly inside the named window.
inline ImGuiID ItemIdIn(const char *window_name, const char *label) {
    ImGuiWindow *window = ImGui::FindWindowByName(window_name);
    return window ? ImHashStr(label, 0, window->ID) : 0;
}

// The same for a control drawn under ImGui::PushID(int `pushed`).
inline ImGuiID ItemIdIn(const char *window_name, int pushed, const char *label) {
    ImGuiWindow *window = ImGui::FindWindowByName(window_name);
    return window ? ImHashStr(label, 0, ImHashData(&pushed, sizeof(pushed), window->ID)) : 0;
}

// A point over control `id` of the named window; false when none is found.
// `run_frame` runs one whole toolkit frame.
inline bool FindItem(const char *window_name, ImGuiID id, const std::function<void()> &run_frame, ImVec2 *point) {
    // Windows that size themselves take a few frames to settle.
    for (int i = 0; i < 3; ++i) run_frame();
    ImGuiWindow *window = ImGui::FindWindowByName(window_name);
    if (!window || !id) return false;
    ImGuiIO &io = ImGui::GetIO();
    const ImVec2 from = window->Pos, size = window->Size;
    constexpr float kStep = 5.0f;
    for (float y = from.y + size.y - 2.0f; y > from.y; y -= kStep) {
        for (float x = from.x + 2.0f; x < from.x + size.x; x += kStep) {
            io.MousePos = ImVec2(x, y);
            run_frame();
            if (ImGui::GetCurrentContext()->HoveredId == id) {
                *point = io.MousePos;
                return true;
            }
        }
    }
    io.MousePos = ImVec2(-1.0f, -1.0f);
    return false;
}

}  // namespace fyr_editor_test
