// Notifications on screen: the stack at the bottom right (newest lowest),
// leaving one per frame, the OK button, and the crash notice, whose report
// counts as seen only once the user has seen the notice.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor/shell/crash_reports.h"
#include "editor/shell/notifications.h"
#include "editor/shell/theme.h"
#include "support/ui_frame_test.h"

namespace fyr_editor_test {
namespace {

using fyr_editor::Notification;

class NotificationDrawingTest : public UiFrameTest {
protected:
    void DrawFrames(u32 count) {
        for (u32 i = 0; i < count; ++i) Frame([&] { editor->DrawNotifications(); });
    }
    static ImGuiWindow *Notice(u32 id) { return Window(("notification##" + std::to_string(id)).c_str()); }
    u32 Count() const { return editor->notifications.count; }
    // The centre of the `from_bottom`-th button from the bottom of a notice
    // (0: the last one drawn); buttons span the window and stand without
    // spacing.
    static ImVec2 ButtonCentre(const ImGuiWindow *window, int from_bottom) {
        const ImGuiStyle &style = ImGui::GetStyle();
        const f32 height = ImGui::GetFontSize() + 2.0f * style.FramePadding.y;
        const f32 bottom = window->Pos.y + window->Size.y - style.WindowPadding.y;
        return ImVec2(window->Pos.x + window->Size.x * 0.5f, bottom - height * (0.5f + (f32)from_bottom));
    }
    // Frames (each run by `run_frame`) until the list is empty; how many it
    // took (limit + 1 when it never emptied).
    u32 FramesUntilEmpty(u32 limit, const std::function<void()> &run_frame) {
        for (u32 i = 1; i <= limit; ++i) {
            run_frame();
            if (Count() == 0) return i;
        }
        return limit + 1;
    }
};

TEST_F(NotificationDrawingTest, ThreePushedTogetherStackNewestLowestAtTheRight) {
    editor->PushNotification("i", "first", nullptr);
    editor->PushNotification("i", "second", "%s", std::string(150, 'b').c_str());
    editor->PushNotification("i", "third", "%s", std::string(400, 'c').c_str());
    // The first two frames measure; then they ease in by a tenth a frame.
    DrawFrames(2);
    EXPECT_GT(Notice(2)->Pos.y, 720.0f);  // still below the screen
    DrawFrames(200);
    ASSERT_EQ(Count(), 3u);
    const ImGuiWindow *oldest = Notice(0), *middle = Notice(1), *newest = Notice(2);
    ASSERT_TRUE(oldest && middle && newest);
    EXPECT_NEAR(newest->Pos.y + newest->Size.y, 720.0f - 75.0f, 1.0f);
    EXPECT_NEAR(middle->Pos.y + middle->Size.y, newest->Pos.y, 1.0f);
    EXPECT_NEAR(oldest->Pos.y + oldest->Size.y, middle->Pos.y, 1.0f);
    EXPECT_LT(oldest->Size.y, middle->Size.y);
    EXPECT_LT(middle->Size.y, newest->Size.y);
    for (const ImGuiWindow *w : {oldest, middle, newest}) {
        EXPECT_NEAR(w->Pos.x, 1280.0f - 500.0f, 1.0f);
        EXPECT_EQ(w->Size.x, 450.0f);
    }
}

// A long title beside the icon and a long body under it wrap inside the
// window: no text reaches past its padding.
TEST_F(NotificationDrawingTest, TextWrapsInsideTheWindow) {
    std::string words;
    for (int i = 0; i < 40; ++i) words += "property ";
    editor->PushNotification("i", ("Properties Copied to " + words).c_str(), "The following properties:\n%s",
                             words.c_str());
    DrawFrames(5);
    const ImGuiWindow *notice = Notice(0);
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->Size.x, 450.0f);
    EXPECT_LE(notice->ContentSize.x, notice->Size.x - 2.0f * ImGui::GetStyle().WindowPadding.x);
    EXPECT_GT(notice->ContentSize.y, 8.0f * ImGui::GetTextLineHeight()) << "on many lines";
}

// With the editor's theme, whose windows let a little of what is behind
// them through, a message is drawn on an opaque background: the rows of
// the window behind it do not show between its lines.
TEST_F(NotificationDrawingTest, AMessageHidesWhatIsBehindIt) {
    fyr_editor::ApplyTheme();
    ASSERT_LT(ImGui::GetStyle().Colors[ImGuiCol_WindowBg].w, 1.0f);
    editor->PushNotification("i", "Properties Copied", "%s", "Emission Type\nEmitter Width Graph");
    DrawFrames(5);
    const ImGuiWindow *notice = Notice(0);
    ASSERT_NE(notice, nullptr);
    ASSERT_GT(notice->DrawList->VtxBuffer.Size, 0);
    // The window's background is the first thing its draw list holds.
    const ImU32 background = notice->DrawList->VtxBuffer[0].col;
    EXPECT_EQ((background >> IM_COL32_A_SHIFT) & 0xFF, 255u);
}

TEST_F(NotificationDrawingTest, TwoExpiringTogetherLeaveInConsecutiveFrames) {
    editor->PushNotification("i", "one", "%s", "same time");
    editor->PushNotification("i", "two", "%s", "same time");
    DrawFrames(5);
    AdvanceClockMs(3000);  // both are past their 2500 ms
    u32 frame = 0, first_left = 0, second_left = 0;
    while (Count() > 0 && frame < 100) {
        const u32 before = Count();
        DrawFrames(1);
        ++frame;
        if (before == 2 && Count() == 1) first_left = frame;
        if (before == 1 && Count() == 0) second_left = frame;
    }
    ASSERT_NE(first_left, 0u);
    EXPECT_EQ(second_left, first_left + 1);
    // The one that stayed a frame longer kept its body until it went.
    EXPECT_GT(first_left, 5u);
}

TEST_F(NotificationDrawingTest, OkSendsALongNoticeAway) {
    editor->PushNotification("i", "long", "%s", std::string(200, 'x').c_str());  // 11 s, with OK
    ASSERT_EQ(fyr__vector_at<Notification>(&editor->notifications, 0)->show_ok, 1);
    DrawFrames(150);
    const auto draw = [&] { editor->DrawNotifications(); };
    const auto frame = [&] { Frame(draw); };
    EXPECT_EQ(FramesUntilEmpty(40, frame), 41u);  // not by itself yet
    Click(ButtonCentre(Notice(0), 0), draw);
    AdvanceClockMs(1);
    EXPECT_LE(FramesUntilEmpty(40, frame), 40u);
}

TEST_F(NotificationDrawingTest, ShowRelatedPropertyOpensTheLinkedProperty) {
    // Without an entry of the property index for the key there is no link.
    const i32 id = editor->PushPropertyNotification("i", -1, "base_life", "About life", "%s", std::string(200, 'x').c_str());
    EXPECT_EQ(editor->PushPropertyNotification("i", id, "base_life", "About life", nullptr), id);
    ASSERT_EQ(Count(), 1u);
    Notification *notice = fyr__vector_at<Notification>(&editor->notifications, 0);
    EXPECT_EQ(notice->property_link.id_hash, 0u);
    // With one, its button takes the place of "OK" and requests that property.
    fyr_editor::PropertyIndexEntry link{};
    link.section_index = 9;
    link.group_key = fyr_editor::MakePropertyGroupKey(9, 1);
    link.id_hash = fyr__storage_map_key("base_lifetime");
    notice->property_link = link;
    DrawFrames(150);
    Click(ButtonCentre(Notice((u32)id), 0), [&] { editor->DrawNotifications(); });
    EXPECT_EQ(editor->open_property_request.id_hash, link.id_hash);
    EXPECT_EQ(editor->open_property_request.group_key, (9 << 16) + 1);
    AdvanceClockMs(1);
    EXPECT_LE(FramesUntilEmpty(40, [&] { Frame([&] { editor->DrawNotifications(); }); }), 40u);
}

TEST_F(NotificationDrawingTest, ExpiredNoticesSlideOutFasterEveryFrame) {
    editor->PushNotification("i", "t", nullptr);
    DrawFrames(150);
    AdvanceClockMs(2501);
    std::vector<f32> xs;
    for (int i = 0; i < 4; ++i) {
        DrawFrames(1);
        xs.push_back(fyr__vector_at<Notification>(&editor->notifications, 0)->x);
    }
    EXPECT_GT(xs[2] - xs[1], xs[1] - xs[0]);
    EXPECT_GT(xs[3] - xs[2], xs[2] - xs[1]);
}

// --- The crash notice ---

class CrashNoticeTest : public NotificationDrawingTest {
protected:
    void SetUp() override {
        NotificationDrawingTest::SetUp();
        launched.clear();
        fyr_editor::SetProgramLauncher(&CrashNoticeTest::Launch, nullptr);
        editor->user_folder.Set(folder.Path().c_str());
        std::filesystem::create_directories(folder.File("crashes"));
        std::ofstream(folder.File("crashes/FYREditor-x-1.dmp")) << "dump";
        ASSERT_TRUE(fyr_editor::CheckForCrashReport(editor.get()));
    }
    void TearDown() override {
        fyr_editor::SetProgramLauncher(nullptr, nullptr);
        NotificationDrawingTest::TearDown();
    }
    std::string SeenSetting() {
        const fyr_data_entry *entry = fyr__get_data_entry(&editor->settings, "last_crash_report_seen");
        return entry ? entry->text.data : "";
    }
    std::string SeenInFile() { return ReadSettings(folder.File("config.cfg"))["last_crash_report_seen"]; }
    void DrawUI(u32 frames) {
        for (u32 i = 0; i < frames; ++i) editor->DrawUI();
    }
    static bool Launch(const char *const *argv, void *) {
        std::vector<std::string> args;
        for (; *argv; ++argv) args.push_back(*argv);
        launched.push_back(args);
        return true;
    }
    static inline std::vector<std::vector<std::string>> launched;
};

TEST_F(CrashNoticeTest, FolderButtonOpensTheFolderAndMarksTheReportSeen) {
    // Found at start, the report is not yet marked: a start that never shows
    // the notice offers it again.
    EXPECT_EQ(SeenSetting(), "");
    // A posted file operation, held back behind a recovery copy that is
    // still being written (so that none starts here).
    int recovery_copy = 0;
    editor->recovery_thread = &recovery_copy;
    editor->file_op_pending = 1;
    DrawUI(3);
    EXPECT_EQ(Count(), 0u);  // waits for the file operation
    editor->file_op_pending = 0;
    editor->recovery_thread = nullptr;
    DrawUI(150);
    ASSERT_EQ(Count(), 1u);
    const Notification *notice = fyr__vector_at<Notification>(&editor->notifications, 0);
    EXPECT_STREQ(notice->title.data, "FYREditor crashed last time it ran");
    EXPECT_EQ(notice->show_crash_folder, 1);
    EXPECT_EQ(notice->show_ok, 1);
    EXPECT_EQ(SeenSetting(), "");

    ClickWith(ButtonCentre(Notice(notice->id), 1), [&] { editor->DrawUI(); });
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0], (std::vector<std::string>{"xdg-open", folder.Path() + "crashes"}));
    EXPECT_EQ(SeenSetting(), "FYREditor-x-1.dmp");
    EXPECT_EQ(SeenInFile(), "FYREditor-x-1.dmp");
    EXPECT_EQ(Count(), 1u);  // the notice stays until dismissed or timed out
    EXPECT_FALSE(fyr_editor::CheckForCrashReport(editor.get()));
}

TEST_F(CrashNoticeTest, DismissingTheNoticeMarksTheReportSeen) {
    DrawUI(150);
    ASSERT_EQ(Count(), 1u);
    const u32 id = fyr__vector_at<Notification>(&editor->notifications, 0)->id;
    ClickWith(ButtonCentre(Notice(id), 0), [&] { editor->DrawUI(); });  // OK
    EXPECT_EQ(SeenSetting(), "");  // still on screen
    AdvanceClockMs(1);
    EXPECT_LE(FramesUntilEmpty(40, [&] { editor->DrawUI(); }), 40u);
    EXPECT_TRUE(launched.empty());
    EXPECT_EQ(SeenInFile(), "FYREditor-x-1.dmp");
}

}  // namespace
}  // namespace fyr_editor_test
