// The main loop on a real window (an X server is started when none is named)
// with a clock the tests set: a stall runs the ticks it is worth, publishes
// the preview stage's update once with their whole time and draws the
// interface once per tick; a frame that cannot begin runs no tick and keeps
// its time for the next one; the status bar says what the preview does.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <vorn_vulkan/backend/vk_types.h>
#include <vorn_vulkan/device/frame.h>

#include "../sparkweave/library_text.h"
#include "../vorn/support/test_device.h"
#include "../vorn/support/window_device.h"
#include "editor/shell/device_loss.h"
#include "editor/files/file_ops.h"
#include "support/editor_test.h"
#include "editor/shell/editor.h"
#include "editor/shell/startup.h"
#include "editor/ui/dock/dock.h"
#include "render/ui/imgui_textures.h"

namespace {

using fyr_editor::Editor;

constexpr u64 kMillisecondNs = 1000000;

u64 TestClock(void *user) { return *(const u64 *)user; }

// An editor on the window's device and context with its user-interface
// renderer, the toolkit's window back end, a tick timer of 60 updates a
// second and a preview stage, under a clock that only the test moves.
class MainLoopTest : public vorn_test::WindowContextTest {
protected:
    MainLoopTest() : WindowContextTest(320, 200, "Sparkweave main loop") {}
    void SetUp() override {
        WindowContextTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        vorn_SetClockHook(TestClock, &now_ns);
        fyr_InitialiseMemory(64ull << 20);
        editor = std::make_unique<Editor>();
        editor->device = device;
        editor->context = context;
        editor->window = handles;
        ASSERT_TRUE(fyr_editor::CreateImGuiPipeline(context, &editor->imgui_renderer));
        fyr_dock::Initialize();  // as the editor's start does
        ImGui::GetIO().IniFilename = nullptr;
        fyr_editor::UpdateImGuiTextures(&editor->imgui_renderer);
        ASSERT_TRUE(ImGui_ImplGlfw_InitForVulkan(handles.window, true));
        ASSERT_NE(vorn_CreateTimer(&editor->tick_timer, 60.0), nullptr);
        editor->tick_ms = 1000.0f / 60.0f;
        editor->tick_us = editor->tick_ms * 1000.0f;
        editor->update_mode = 1;
        fyr_stage_info info;
        fyr_CreateStageInfo(&info, 0);
        editor->preview_stage = fyr_CreateStage(&info);
        ASSERT_NE(editor->preview_stage, nullptr);
        editor->ResetFrameTiming();
    }
    void TearDown() override {
        if (editor) {
            fyr_editor::ShutDownEditorInterface(editor.get());
            fyr_FreeStage(editor->preview_stage);
            fyr_FreeLibrary(editor->library);
        }
        vorn_SetClockHook(nullptr, nullptr);
        WindowContextTest::TearDown();
    }
    void Advance(u64 milliseconds) { now_ns += milliseconds * kMillisecondNs; }
    // Interface frames drawn so far (the toolkit counts its frames).
    int InterfaceFrames() { return ImGui::GetFrameCount(); }
    fyr_stage *Stage() {
        fyr_WaitForStageUpdate(editor->preview_stage);
        return editor->preview_stage;
    }

    u64 now_ns = 1000 * kMillisecondNs;
    std::unique_ptr<Editor> editor;
};

TEST_F(MainLoopTest, AStallRunsItsTicksWithOnePublicationOfTheirWholeTime) {
    // A pass with no time gone: no tick and no interface, but a frame.
    ASSERT_TRUE(editor->RunFramePass());
    const int frames = InterfaceFrames();
    EXPECT_EQ(Stage()->elapsed, 0.0);

    // 50 ms at 60 updates a second: three ticks, three interface frames, and
    // the preview stage updated once by the three ticks' time.
    Advance(50);
    ASSERT_TRUE(editor->RunFramePass());
    EXPECT_EQ(InterfaceFrames() - frames, 3);
    EXPECT_EQ(editor->tick_timer.update_count, 3);
    EXPECT_NEAR(Stage()->elapsed, 3.0 * editor->tick_ms, 1e-9);
    EXPECT_NEAR(Stage()->elapsed, 50.0, 1e-4);
    // A second update would have added the first one's step.
    EXPECT_EQ(Stage()->stage_time, 0.0f) << "one publication";
    EXPECT_EQ(editor->stage_update_published, 0) << "consumed after the ticks";
    // The editor's own tick runs once and drops the rest of a long stall.
    EXPECT_EQ(editor->editor_tick_count, 1u);
    EXPECT_EQ(editor->editor_tick_accumulator, 0.0f);

    // Less than a tick: a frame without interface or publication; then the
    // remainder makes one tick of one tick's time.
    Advance(10);
    ASSERT_TRUE(editor->RunFramePass());
    EXPECT_EQ(InterfaceFrames() - frames, 3);
    EXPECT_NEAR(Stage()->elapsed, 50.0, 1e-4);
    Advance(7);
    ASSERT_TRUE(editor->RunFramePass());
    EXPECT_EQ(InterfaceFrames() - frames, 4);
    EXPECT_NEAR(Stage()->elapsed, editor->tick_ms, 1e-6);
    EXPECT_EQ(editor->editor_tick_count, 2u);

    // One compiled graph for the frames without interface, one for those
    // with it, reused from then on.
    for (u32 pass = 0; pass < 3; ++pass) {
        Advance(17);
        ASSERT_TRUE(editor->RunFramePass());
    }
    EXPECT_EQ(vorn__vector_count(context->graph_cache), 2u);

    // Once a second has passed, the passes counted in it are the frame rate.
    EXPECT_EQ(editor->frames_per_second, 0u);
    Advance(900);
    ASSERT_TRUE(editor->RunFramePass());
    EXPECT_EQ(editor->frames_per_second, 8u);

    // The window's close flag ends the loop.
    glfwSetWindowShouldClose(handles.window, GLFW_TRUE);
    EXPECT_FALSE(editor->RunFramePass());
}

TEST_F(MainLoopTest, AFrameThatCannotBeginRunsNoTickAndKeepsItsTime) {
    ASSERT_TRUE(editor->RunFramePass());
    const int frames = InterfaceFrames();

    // Without a swapchain and a window to make one for, frames cannot begin.
    vorn_WaitForIdleDevice(device);
    vorn__destroy_swapchain(context->swapchain);
    GLFWwindow *window = context->window.window;
    context->window.window = nullptr;
    testing::internal::CaptureStdout();
    Advance(50);
    ASSERT_TRUE(editor->RunFramePass());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(InterfaceFrames(), frames);
    EXPECT_EQ(editor->editor_tick_count, 0u);
    EXPECT_EQ(editor->editor_tick_accumulator, 50000.0f);
    EXPECT_EQ(editor->animation_accumulator, 50000.0f);
    EXPECT_EQ(editor->tick_timer.accumulator, 0.0);
    EXPECT_EQ(Stage()->elapsed, 0.0) << "nothing published";

    // The next frame that begins runs the ticks of the time kept.
    context->window.window = window;
    ASSERT_TRUE(editor->RunFramePass());
    EXPECT_EQ(InterfaceFrames() - frames, 3);
    EXPECT_EQ(editor->editor_tick_count, 1u);
    EXPECT_NEAR(Stage()->elapsed, 50.0, 1e-4);
}

// The status bar's text for one state of the preview, as the toolkit logs it.
struct StatusCase {
    const char *name;
    i32 autoplay;
    u8 paused;
    u8 file_op_pending;
    u8 trail_mode;
    bool playing;
    std::vector<std::string> shown;
    std::vector<std::string> not_shown;
    f32 trail_timeout = 3;
    i32 preview_mode = 0;
};

TEST_F(MainLoopTest, TheStatusBarSaysWhatThePreviewDoes) {
    const std::string bytes = fyr_test::package_bytes(fyr_test::generated_library_text(1, 1, false));
    editor->library = fyr_LoadEffectLibraryFromMemory(bytes.data(), (u32)bytes.size(), nullptr, nullptr, nullptr);
    ASSERT_NE(editor->library, nullptr);
    fyr_effect_descriptor *effect = fyr_GetLibraryEffect(editor->library, 0);
    const std::string playing = std::string("Now Playing: ") + effect->name.data;
    editor->frames_per_second = 42;
    const StatusCase cases[] = {
        {"playing every 2 s", 2, 0, 0, 0, false, {"Autoplay Effect: Every 2 seconds", "FPS: 42"}, {"PAUSED", "Now"}},
        {"paused, autoplay off", 0, 1, 0, 0, false, {"Autoplay Effect: Disabled", "PAUSED", "Next Frame (N)"},
         {"FPS", "millisecs"}},
        {"trail mode", -1, 0, 0, 1, false, {"Autoplay Effect: When Effect Ends", "Trail Mode Active (Timeout: 3)"}, {}},
        {"paused during a file operation", 0, 1, 1, 0, true, {"FPS: 42"}, {"PAUSED", "Now Playing"}},
        {"an effect playing", 0, 0, 0, 0, true, {playing, "Particles: ", "Ribbons: 0", "FPS: 42"}, {"PAUSED"}},
        {"an effect paused", 0, 1, 0, 0, true, {playing, "PAUSED", " millisecs", "Next Frame (N)"}, {"FPS"}},
        {"trail mode without a timeout", 0, 0, 0, 1, false, {"Trail Mode Active"}, {"Timeout"}, 0},
        {"the animation view", 0, 1, 0, 0, true, {"FPS: 42"}, {"Now Playing", "Particles", "PAUSED"}, 3, 1},
    };
    for (const StatusCase &c : cases) {
        SCOPED_TRACE(c.name);
        editor->autoplay_effect = c.autoplay;
        editor->paused = c.paused;
        editor->file_op_pending = c.file_op_pending;
        editor->preview_trail_mode = c.trail_mode;
        editor->trail_timeout = c.trail_timeout;
        editor->preview_mode = c.preview_mode;
        fyr_ClearParticles(editor->preview_stage, false);
        if (c.playing) {
            ASSERT_GE(fyr_AddEffectToStage(editor->preview_stage, effect), 0);
            fyr_UpdateStage(editor->preview_stage, 16.0);
        }
        editor->TakePreviewStatus();
        // Twice: the bar takes its place at the bottom once it knows its height.
        // The toolkit ends a log with the window it ran through and hands the
        // text to the clipboard, which the test takes over.
        std::string text;
        ImGuiIO &io = ImGui::GetIO();
        const auto set_clipboard = io.SetClipboardTextFn;
        void *clipboard_user = io.ClipboardUserData;
        io.ClipboardUserData = &text;
        io.SetClipboardTextFn = [](void *user, const char *logged) { *(std::string *)user = logged; };
        editor->display_size = {320.0f, 200.0f};  // the frame takes it from the context
        for (u32 frame = 0; frame < 2; ++frame) {
            io.DisplaySize = ImVec2(320, 200);
            ImGui::NewFrame();
            ImGui::LogToClipboard();
            editor->DrawStatusBar();
            ImGui::Render();
        }
        io.SetClipboardTextFn = set_clipboard;
        io.ClipboardUserData = clipboard_user;
        for (const std::string &shown : c.shown) EXPECT_NE(text.find(shown), std::string::npos) << shown << " in " << text;
        for (const std::string &hidden : c.not_shown) EXPECT_EQ(text.find(hidden), std::string::npos) << hidden;
        ImGuiWindow *bar = ImGui::FindWindowByName("Status");
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->Pos.x, 0.0f);
        EXPECT_EQ(bar->Pos.y + bar->Size.y, 200.0f);
        EXPECT_EQ(bar->Size.x, 320.0f);
    }
}

// --- A lost device ---

VkResult VKAPI_CALL LostDeviceSubmit(VkQueue, uint32_t, const VkSubmitInfo2 *, VkFence) { return VK_ERROR_DEVICE_LOST; }

TEST(DeviceLossMessage, SaysWhatBecameOfTheRecoveryCopy) {
    const struct {
        u32 result;
        const char *says;
    } cases[] = {
        {fyr_editor::kFileOpDone, "A recovery copy of the library was written to /r/copy.fyr."},
        {fyr_editor::kFileOpFailed, "The recovery copy of the library could not be written to /r/copy.fyr."},
        {fyr_editor::kFileOpNoSpace, "could not be written to /r/copy.fyr: the disk is full."},
        {fyr_editor::kFileOpNothingDone, "No recovery copy was written: there was no library to save."},
    };
    for (const auto &c : cases) {
        const std::string message = fyr_editor::DeviceLossMessage(c.result, "/r/copy.fyr");
        EXPECT_EQ(message.rfind("The graphics device was lost", 0), 0u) << message;
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
    }
}

// The frame whose submission finds the device lost ends; the next pass
// cannot begin a frame, writes the recovery copy, shows the error in a
// dialog and on standard error, and ends the loop instead of trying again.
TEST_F(MainLoopTest, ALostDeviceEndsTheLoopWithAnErrorAndARecoveryCopy) {
    const std::string bytes = fyr_test::package_bytes(fyr_test::generated_library_text(1, 1, false));
    editor->library = fyr_LoadEffectLibraryFromMemory(bytes.data(), (u32)bytes.size(), nullptr, nullptr, nullptr);
    ASSERT_NE(editor->library, nullptr);
    fyr_editor_test::TempFolder folder;
    const std::string copy = folder.File("recovery.fyr"), arguments = folder.File("arguments.txt");
    fyr__str_set(&editor->recovery_file_name, copy.c_str());
    fyr_test::write_file(folder.File("zenity"), "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + arguments + "'\n");
    chmod(folder.File("zenity").c_str(), 0755);
    const std::string saved_path = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (folder.Path() + ":" + saved_path).c_str(), 1);
    ASSERT_TRUE(editor->RunFramePass());

    vorn_vk_device *vk = vorn__vk(device);
    const PFN_vkQueueSubmit2KHR real_submit = vk->queue_submit2;
    vk->queue_submit2 = LostDeviceSubmit;
    Advance(17);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(editor->RunFramePass()) << "the frame that finds the device lost ends as any other";
    EXPECT_EQ(vorn_IsDeviceLost(device), 1);
    Advance(17);
    EXPECT_FALSE(editor->RunFramePass()) << "the loop ends";
    const std::string errors = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    vk->queue_submit2 = real_submit;
    setenv("PATH", saved_path.c_str(), 1);

    const std::string expected = fyr_editor::DeviceLossMessage(fyr_editor::kFileOpDone, copy.c_str());
    EXPECT_NE(errors.find(expected), std::string::npos) << errors;
    EXPECT_NE(fyr_test::read_file(arguments).find("--error\n"), std::string::npos);
    EXPECT_NE(fyr_test::read_file(arguments).find("--text=" + expected), std::string::npos);
    EXPECT_EQ(editor->recovery_result, fyr_editor::kFileOpDone);
    EXPECT_FALSE(fyr_test::read_file(copy).empty()) << "the recovery copy was written";
}

}  // namespace
