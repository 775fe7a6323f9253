// Tests of the editor's own windows without a window: an editor record over
// a headless toolkit of 1280 x 720, a clock the test sets, the default
// settings, and helpers that run frames with held keys or a click and read
// back the text drawn.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <string>

#include "support/editor_test.h"
#include "support/headless_toolkit.h"

namespace fyr_editor_test {

// GLFW's codes of the keys the editor's windows read; the window back end
// maps the toolkit's keys to them the same way.
constexpr int kGlfwKeyEscape = 256;
constexpr int kGlfwKeyRight = 262;
constexpr int kGlfwKeyLeft = 263;
constexpr int kGlfwKeyDown = 264;
constexpr int kGlfwKeyUp = 265;

class UiFrameTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        vorn_SetClockHook(&UiFrameTest::Ticks, &ticks_);
        toolkit_ = CreateHeadlessToolkit();
        ImGuiIO &io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1280, 720);
        io.KeyMap[ImGuiKey_Escape] = kGlfwKeyEscape;
        io.KeyMap[ImGuiKey_RightArrow] = kGlfwKeyRight;
        io.KeyMap[ImGuiKey_LeftArrow] = kGlfwKeyLeft;
        io.KeyMap[ImGuiKey_DownArrow] = kGlfwKeyDown;
        io.KeyMap[ImGuiKey_UpArrow] = kGlfwKeyUp;
        editor->display_size = {1280.0f, 720.0f};
        editor->SetDefaultSettings();
        editor->settings_path.Set(folder.File("config.cfg").c_str());
        editor->imgui_ini_path.Set(folder.File("imgui.ini").c_str());
    }
    void TearDown() override {
        ImGui::DestroyContext(toolkit_);
        vorn_SetClockHook(nullptr, nullptr);
        editor->EditorTeardown();
    }

    // The clock, in milliseconds.
    void SetClockMs(u64 ms) { ticks_ = ms * 1000000ull; }
    void AdvanceClockMs(u64 ms) { ticks_ += ms * 1000000ull; }

    // One toolkit frame around `draw`.
    void Frame(const std::function<void()> &draw) {
        ImGui::NewFrame();
        draw();
        ImGui::Render();
    }
    // Inside a frame: the text `draw` rendered. The log ends on the
    // clipboard, which the test holds.
    static std::string Logged(const std::function<void()> &draw) {
        std::string text;
        ImGuiIO &io = ImGui::GetIO();
        io.ClipboardUserData = &text;
        io.SetClipboardTextFn = [](void *user, const char *logged) { *static_cast<std::string *>(user) = logged; };
        ImGui::LogToClipboard();
        draw();
        ImGui::LogFinish();
        io.SetClipboardTextFn = nullptr;
        io.ClipboardUserData = nullptr;
        return text;
    }
    void SetKey(int glfw_key, bool down) { ImGui::GetIO().KeysDown[glfw_key] = down; }
    // Presses the left button at `point` in one frame and releases it in the
    // next, each frame run by `run_frame`; the mouse then moves away.
    void ClickWith(ImVec2 point, const std::function<void()> &run_frame) {
        ClickAt(point, run_frame);
        ImGui::GetIO().MousePos = ImVec2(-1.0f, -1.0f);
    }
    // The same with frames around `draw`.
    void Click(ImVec2 point, const std::function<void()> &draw) {
        ClickWith(point, [&] { Frame(draw); });
    }
    static ImGuiWindow *Window(const char *name) { return ImGui::FindWindowByName(name); }

    TempFolder folder;

private:
    static u64 Ticks(void *user) { return *static_cast<u64 *>(user); }
    u64 ticks_ = 1000ull * 1000000000ull;
    ImGuiContext *toolkit_ = nullptr;
};

}  // namespace fyr_editor_test
