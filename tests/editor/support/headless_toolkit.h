// A toolkit context with a built font atlas and a display but no window:
// frames run and draw lists are made, nothing is shown. Tests draw their
// widgets inside one host window at the display's corner.
#pragma once

#include <imgui.h>

#include <functional>

#include "editor/ui/dock/dock.h"

namespace fyr_editor_test {

// A new current context of 800 x 600 at 60 frames per second, writing no
// files, with the editor's dock layer registered as the editor does; the
// caller destroys it.
inline ImGuiContext *CreateHeadlessToolkit() {
    ImGuiContext *context = ImGui::CreateContext();
    ImGuiIO &io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = ImVec2(800, 600);
    io.DeltaTime = 1.0f / 60.0f;
    io.Fonts->Build();
    fyr_dock::Initialize();
    return context;
}

// Moves the pointer to `point` in one frame, presses the mouse button (the
// left one unless given) in the next and lets it go in a third, each frame
// run by `run_frame`.
inline void ClickAt(ImVec2 point, const std::function<void()> &run_frame, int button = 0) {
    ImGuiIO &io = ImGui::GetIO();
    io.MousePos = point;
    run_frame();
    io.MouseDown[button] = true;
    run_frame();
    io.MouseDown[button] = false;
    run_frame();
}

// Begins a frame and its 600 x 400 host window; EndHostFrame ends both.
inline void BeginHostFrame() {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(600, 400));
    ImGui::Begin("Host");
}

inline void EndHostFrame() {
    ImGui::End();
    ImGui::Render();
}

}  // namespace fyr_editor_test
