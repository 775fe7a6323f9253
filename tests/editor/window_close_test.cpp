// The main window's close and size callbacks on a real window under an X
// server: what closing stores in "config.cfg", when it waits for a thread
// and when it asks first, F10 held while closing, and how a size change
// scales the interface's windows.
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "editor/shell/startup.h"
#include "support/child_process.h"
#include "support/editor_test.h"
#include "../vorn/support/window_device.h"

namespace {

using fyr_editor::Editor;
using fyr_editor_test::ReadSettings;
using fyr_editor_test::TempFolder;

constexpr const char *kCloseQuestion = "There are unsaved changes, do you want to save them before closing?";

// A thread that stands for a running save or load until it is released.
struct BackgroundWork {
    std::atomic<bool> release{false};
    fyr_thread_handle thread = nullptr;

    void Start() {
        thread = fyr__platform_start_thread(
            [](void *user) {
                auto *work = static_cast<BackgroundWork *>(user);
                while (!work->release.load()) usleep(1000);
            },
            this, "test file operation");
    }
    void Finish() {
        release.store(true);
        fyr__platform_join_thread(thread);
        thread = nullptr;
    }
};

// A window of 640 x 480 at (40, 60), an editor record with default settings
// and an empty library, and a toolkit context, as the close callback finds
// them while the editor runs.
class WindowCloseTest : public vorn_test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(vorn_window_Create(&handles, 40, 60, 640, 480, 0, "Sparkweave close"), &handles);
        ASSERT_NE(handles.window, nullptr);
        fyr_InitialiseMemory(64ull << 20);
        editor = std::make_unique<Editor>();
        fyr_editor::SetEditorFolders(editor.get(), {"", folder.Path(), "resources.pkg"});
        editor->SetDefaultSettings();
        editor->library = fyr_CreateLibrary();
        ASSERT_NE(editor->library, nullptr);
        editor->previous_window_width = handles.width;
        glfwSetWindowUserPointer(handles.window, editor.get());
        glfwSetWindowCloseCallback(handles.window, Editor::OnWindowClose);
        glfwSetWindowSizeCallback(handles.window, Editor::OnWindowSize);
        toolkit = ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;  // no "imgui.ini" in the working folder
    }
    void TearDown() override {
        if (toolkit) ImGui::DestroyContext(toolkit);
        if (editor) editor->EditorTeardown();
        WindowTest::TearDown();
    }

    // The window system asks to close: GLFW sets the flag, then calls back.
    bool CloseAsTheWindowSystemDoes() {
        glfwSetWindowShouldClose(handles.window, GLFW_TRUE);
        Editor::OnWindowClose(handles.window);
        return glfwWindowShouldClose(handles.window);
    }
    std::map<std::string, std::string> Saved() const { return ReadSettings(folder.File("config.cfg")); }

    TempFolder folder;
    std::unique_ptr<Editor> editor;
    ImGuiContext *toolkit = nullptr;
};

TEST_F(WindowCloseTest, UnmodifiedLibraryStoresTheGeometryAndCloses) {
    fyr__set_data_value_bool(&editor->settings, "try_autorecover", 1);
    editor->draw_outlines = 1;  // switched on in the menu during the run
    editor->confirm_open = 1;
    editor->error_open = 1;
    EXPECT_TRUE(CloseAsTheWindowSystemDoes());
    EXPECT_EQ(editor->confirm_open, 0);
    EXPECT_EQ(editor->error_open, 0);
    EXPECT_EQ(editor->close_requested.load(), 0);
    const auto saved = Saved();
    EXPECT_EQ(saved.at("window_width"), "640");
    EXPECT_EQ(saved.at("window_height"), "480");
    EXPECT_EQ(saved.at("window_x"), "40");
    EXPECT_EQ(saved.at("window_y"), "60");
    EXPECT_EQ(saved.at("window_maximised"), "0");
    EXPECT_EQ(saved.at("try_autorecover"), "0");
    EXPECT_EQ(saved.at("draw_outlines"), "1");
}

// While a save, a load or a recovery copy runs the window stays open and
// nothing is written; the retry once the thread is collected closes it.
TEST_F(WindowCloseTest, RunningFileWorkDefersTheCloseUntilItIsCollected) {
    fyr_thread_handle Editor::*threads[] = {&Editor::file_op_thread, &Editor::recovery_thread};
    for (fyr_thread_handle Editor::*member : threads) {
        BackgroundWork work;
        work.Start();
        ASSERT_NE(work.thread, nullptr);
        editor.get()->*member = work.thread;
        EXPECT_FALSE(CloseAsTheWindowSystemDoes());
        EXPECT_EQ(editor->close_requested.load(), 1);
        EXPECT_FALSE(std::filesystem::exists(folder.File("config.cfg")));
        work.Finish();
        editor.get()->*member = nullptr;
        // What the user interface does once neither thread exists.
        ASSERT_EQ(editor->close_requested.exchange(0), 1);
        Editor::OnWindowClose(handles.window);
        EXPECT_TRUE(glfwWindowShouldClose(handles.window));
        EXPECT_EQ(Saved().at("window_width"), "640");
        std::filesystem::remove(folder.File("config.cfg"));
    }
}

// Unsaved changes: the window stays open behind the question, the geometry
// is written, and the recovery offer stays for the case the user cancels.
TEST_F(WindowCloseTest, UnsavedChangesAskFirstAndKeepTheRecoveryOffer) {
    fyr__set_data_value_bool(&editor->settings, "try_autorecover", 1);
    editor->library->modified = 1;
    EXPECT_FALSE(CloseAsTheWindowSystemDoes());
    EXPECT_EQ(editor->confirm_open, 1);
    EXPECT_EQ(editor->confirm_action, 0);
    EXPECT_STREQ(editor->confirm_text.CStr(), kCloseQuestion);
    const auto saved = Saved();
    EXPECT_EQ(saved.at("window_width"), "640");
    EXPECT_EQ(saved.at("try_autorecover"), "1");
}

// Runs xdotool with the arguments (its output goes to files in `folder`);
// false when it cannot be run or fails.
bool Xdotool(const TempFolder &folder, std::initializer_list<const char *> arguments) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return fyr_editor_test::RunTool(argv, folder.Path()) == 0;
}

// Polls events until GLFW sees F10 in the wanted state (at most about 2 s:
// an event of the X server can be lost).
bool WaitForF10(GLFWwindow *window, int state) {
    for (int i = 0; i < 200; ++i) {
        glfwPollEvents();
        if (glfwGetKey(window, GLFW_KEY_F10) == state) return true;
        usleep(10000);
    }
    return false;
}

TEST_F(WindowCloseTest, HoldingF10StoresEveryDefault) {
    fyr__set_data_value_int(&editor->settings, "max_threads", 5);
    fyr__set_data_value_bool(&editor->settings, "first_run", 0);
    glfwFocusWindow(handles.window);
    if (!Xdotool(folder, {"keydown", "F10"})) GTEST_SKIP() << "xdotool cannot send keys";
    const bool held = WaitForF10(handles.window, GLFW_PRESS);
    const bool closed = held && CloseAsTheWindowSystemDoes();
    Xdotool(folder, {"keyup", "F10"});
    EXPECT_TRUE(WaitForF10(handles.window, GLFW_RELEASE));
    ASSERT_TRUE(held) << "the key press did not reach the window";
    EXPECT_TRUE(closed);
    const auto saved = Saved();
    EXPECT_EQ(saved.at("window_width"), "1920");
    EXPECT_EQ(saved.at("window_height"), "1080");
    EXPECT_EQ(saved.at("window_x"), "0");
    EXPECT_EQ(saved.at("window_y"), "0");
    EXPECT_EQ(saved.at("window_maximised"), "1");
    EXPECT_EQ(saved.at("max_threads"), "0");
    EXPECT_EQ(saved.at("first_run"), "1");
    EXPECT_EQ(saved.at("load_last_file_path"), "Effects.fyr");
}

// One toolkit frame with a floating window at (200, 100), 400 x 300.
ImGuiWindow *MakePanel() {
    ImGuiIO &io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1600, 900);
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char *pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(200, 100));
    ImGui::SetNextWindowSize(ImVec2(400, 300));
    ImGui::Begin("Panel");
    ImGui::End();
    ImGui::EndFrame();
    return ImGui::FindWindowByName("Panel");
}

void ExpectRect(const ImGuiWindow *window, f32 x, f32 y, f32 width, f32 height) {
    EXPECT_EQ(window->Pos.x, x);
    EXPECT_EQ(window->Pos.y, y);
    EXPECT_EQ(window->Size.x, width);
    EXPECT_EQ(window->Size.y, height);
    EXPECT_EQ(window->SizeFull.x, width);
    EXPECT_EQ(window->SizeFull.y, height);
}

// Each size scales by the new width over the one before it, so sizes in a
// row do not compound; a minimised window (width 0) changes nothing.
TEST_F(WindowCloseTest, SizeChangesScaleTheWindowsByTheWidthBeforeThem) {
    ImGuiWindow *panel = MakePanel();
    ASSERT_NE(panel, nullptr);
    editor->previous_window_width = 1600;
    const struct {
        int width;
        f32 x, y, w, h;
    } steps[] = {{800, 100, 50, 200, 150}, {1600, 200, 100, 400, 300}, {0, 200, 100, 400, 300},
                 {1600, 200, 100, 400, 300}, {2400, 300, 150, 600, 450}};
    for (const auto &step : steps) {
        SCOPED_TRACE(step.width);
        Editor::OnWindowSize(handles.window, step.width, 600);
        ExpectRect(panel, step.x, step.y, step.w, step.h);
    }
    EXPECT_EQ(editor->previous_window_width, 2400);
}

// The real size event of the window system reaches the callback.
TEST_F(WindowCloseTest, ResizingTheWindowScalesThroughTheCallback) {
    ImGuiWindow *panel = MakePanel();
    ASSERT_NE(panel, nullptr);
    glfwSetWindowSize(handles.window, 320, 480);
    for (int i = 0; i < 200 && editor->previous_window_width != 320; ++i) {
        glfwPollEvents();
        usleep(10000);
    }
    ASSERT_EQ(editor->previous_window_width, 320);
    ExpectRect(panel, 100, 50, 200, 150);
}

}  // namespace
