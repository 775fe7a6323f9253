// The main window's close and size callbacks on a real window under an X
// server: what closing stores in "config.cfg", when it waits for a thread
// and when it asks first, F10 held while closing, and how a size change
// scales the interface's windows.
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>

#include "editor/shell/confirm_popup.h"
#include "editor/shell/startup.h"
#include "support/item_finder.h"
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
        editor->previous_window_height = handles.height;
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

// The question is drawn, and each answer does what it says: Cancel keeps
// the window and the changes, No closes without saving and withdraws the
// recovery offer, Yes writes the library into its file first.
TEST_F(WindowCloseTest, TheCloseQuestionIsShownAndEachAnswerActs) {
    editor->window = handles;
    ImGuiIO &io = ImGui::GetIO();
    io.DisplaySize = ImVec2(640, 480);
    io.DeltaTime = 1.0f / 60.0f;
    io.Fonts->Build();
    const auto frame = [&] {
        ImGui::NewFrame();
        editor->DrawConfirmPopup();
        ImGui::Render();
    };
    const char *popup = fyr_editor::kConfirmPopupName;
    const auto answer = [&](const char *label) {
        ImVec2 point;
        ASSERT_TRUE(fyr_editor_test::FindItem(popup, fyr_editor_test::ItemIdIn(popup, label), frame, &point));
        io.MousePos = point;
        frame();
        io.MouseDown[0] = true;
        frame();
        io.MouseDown[0] = false;
        frame();
    };
    const std::string path = folder.File("kept.fyr");
    editor->library->has_file = 1;
    fyr__stream_set(&editor->library->file_path, path.c_str());
    for (const char *label : {"Cancel##confirmcancel", "No##confirmno", "Yes##confirmyes"}) {
        fyr__set_data_value_bool(&editor->settings, "try_autorecover", 1);
        editor->library->modified = 1;
        EXPECT_FALSE(CloseAsTheWindowSystemDoes());
        frame();
        ASSERT_TRUE(ImGui::FindWindowByName(popup) && ImGui::FindWindowByName(popup)->Active) << label;
        answer(label);
        const bool cancelled = strcmp(label, "Cancel##confirmcancel") == 0;
        const bool saved = strcmp(label, "Yes##confirmyes") == 0;
        EXPECT_EQ(glfwWindowShouldClose(handles.window), !cancelled) << label;
        EXPECT_EQ(Saved().at("try_autorecover"), cancelled ? "1" : "0") << label;
        EXPECT_EQ(editor->library->modified, saved ? 0 : 1) << label;
        EXPECT_EQ(std::filesystem::exists(path), saved) << label;
        glfwSetWindowShouldClose(handles.window, GLFW_FALSE);
        editor->confirm_open = 0;
        frame();
        frame();
    }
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

// A toolkit frame that draws the panel where it is, in a display as large as
// the largest main window of the test.
void RunFrame() {
    ImGui::GetIO().DisplaySize = ImVec2(2400, 900);
    ImGui::NewFrame();
    ImGui::Begin("Panel");
    ImGui::End();
    ImGui::EndFrame();
}

void ExpectRect(const ImGuiWindow *window, f32 x, f32 y, f32 width, f32 height) {
    EXPECT_EQ(window->Pos.x, x);
    EXPECT_EQ(window->Pos.y, y);
    EXPECT_EQ(window->Size.x, width);
    EXPECT_EQ(window->Size.y, height);
    EXPECT_EQ(window->SizeFull.x, width);
    EXPECT_EQ(window->SizeFull.y, height);
}

// The window's rectangle; its position within `position_tolerance`.
void ExpectNear(const ImGuiWindow *window, f32 x, f32 y, f32 width, f32 height, f32 position_tolerance = 0.01f) {
    EXPECT_NEAR(window->Pos.x, x, position_tolerance);
    EXPECT_NEAR(window->Pos.y, y, position_tolerance);
    EXPECT_NEAR(window->SizeFull.x, width, 0.01f);
    EXPECT_NEAR(window->SizeFull.y, height, 0.01f);
    EXPECT_EQ(window->Size.x, window->SizeFull.x);
    EXPECT_EQ(window->Size.y, window->SizeFull.y);
}

// Each size scales x by the new width and y by the new height over the size
// before it, so sizes in a row do not compound and coming back to a size
// brings the windows back to where they were, although the toolkit rounds
// the positions it shows in between; transient sizes (minimised, 1 x 1)
// change nothing.
TEST_F(WindowCloseTest, SizeChangesKeepTheArrangement) {
    ImGuiWindow *panel = MakePanel();
    ASSERT_NE(panel, nullptr);
    editor->previous_window_width = 1600;
    editor->previous_window_height = 900;
    const struct {
        int width, height;
        f32 x, y, w, h;
    } steps[] = {
        {800, 450, 100, 50, 200, 150},   {1, 1, 100, 50, 200, 150},      {800, 900, 100, 100, 200, 300},
        {0, 0, 100, 100, 200, 300},      {1600, 900, 200, 100, 400, 300}, {2400, 600, 300, 66.667f, 600, 200},
        {99, 600, 300, 66.667f, 600, 200}, {1600, 900, 200, 100, 400, 300}, {1, 1, 200, 100, 400, 300},
        {1600, 900, 200, 100, 400, 300},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(std::to_string(step.width) + " x " + std::to_string(step.height));
        Editor::OnWindowSize(handles.window, step.width, step.height);
        ExpectNear(panel, step.x, step.y, step.w, step.h, 1.0f);  // as scaled, or as last shown
        RunFrame();  // the toolkit shows the position rounded down
        ExpectNear(panel, std::floor(step.x), std::floor(step.y), step.w, step.h);
    }
    EXPECT_EQ(editor->previous_window_width, 1600);
    EXPECT_EQ(editor->previous_window_height, 900);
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
    ExpectRect(panel, 100, 100, 200, 300);  // the height stayed
}

}  // namespace
