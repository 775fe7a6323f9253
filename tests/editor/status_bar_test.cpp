// The status bar's texts by the editor's state, read back from the toolkit's
// log of the frame, and its place along the bottom of the window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ui_frame_test.h"

namespace fyr_editor_test {
namespace {

class StatusBarTest : public UiFrameTest {
protected:
    void SetUp() override {
        UiFrameTest::SetUp();
        editor->library = fyr_CreateLibrary();
        effect = fyr__add_effect(editor->library, "Sparks");
        editor->frames_per_second = 60;
    }
    std::string Text() {
        return LoggedText([&] { editor->DrawStatusBar(); });
    }
    fyr_effect_descriptor *effect = nullptr;
};

TEST_F(StatusBarTest, TextsFollowTheState) {
    struct Case {
        const char *name;
        i32 autoplay;
        u8 trail;
        f32 trail_timeout;
        u8 playing;
        u8 paused;
        u8 file_op;
        i32 mode;
        std::vector<std::string> shown;
        std::vector<std::string> hidden;
    } cases[] = {
        {"idle", 0, 0, 0, 0, 0, 0, 0, {"Autoplay Effect: Disabled", "FPS: 60"}, {"Now Playing", "PAUSED", "Trail"}},
        {"autoplay every", 5, 0, 0, 0, 0, 0, 0, {"Autoplay Effect: Every 5 seconds"}, {}},
        {"autoplay at the end", -1, 0, 0, 0, 0, 0, 0, {"Autoplay Effect: When Effect Ends"}, {}},
        {"trail with timeout", 0, 1, 12, 0, 0, 0, 0, {"Trail Mode Active (Timeout: 12)"}, {}},
        {"trail", 0, 1, 0, 0, 0, 0, 0, {"Trail Mode Active"}, {"Timeout"}},
        {"playing", 0, 0, 0, 1, 0, 0, 0,
         {"Now Playing: Sparks", "Particles: 321", "Ribbons: 7", "FPS: 60"}, {"PAUSED"}},
        {"paused while playing", 0, 0, 0, 1, 1, 0, 0,
         {"Now Playing: Sparks", "PAUSED", " - 1234 millisecs", "Next Frame (N)"}, {"FPS"}},
        {"paused with nothing playing", 0, 0, 0, 0, 1, 0, 0, {"PAUSED", "Next Frame (N)"}, {"millisecs", "FPS"}},
        {"file operation", 0, 0, 0, 1, 1, 1, 0, {"FPS: 60"}, {"Now Playing", "PAUSED"}},
        {"animation mode", 0, 0, 0, 1, 0, 0, 1, {"FPS: 60"}, {"Now Playing", "Particles"}},
    };
    for (const Case &c : cases) {
        editor->autoplay_effect = c.autoplay;
        editor->preview_trail_mode = c.trail;
        editor->trail_timeout = c.trail_timeout;
        editor->status_playing = c.playing;
        editor->status_effect = c.playing ? effect : nullptr;
        editor->status_sprites = 321;
        editor->status_ribbons = 7;
        editor->status_age_ms = 1234;
        editor->paused = c.paused;
        editor->file_op_pending = c.file_op;
        editor->preview_mode = c.mode;
        const std::string text = Text();
        for (const std::string &s : c.shown) EXPECT_NE(text.find(s), std::string::npos) << c.name << ": " << text;
        for (const std::string &s : c.hidden) EXPECT_EQ(text.find(s), std::string::npos) << c.name << ": " << text;
    }
}

TEST_F(StatusBarTest, SpansTheBottomOfTheWindow) {
    editor->ui_scale = 1.5f;
    Text();
    Text();
    const ImGuiWindow *status = Window("Status");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->Size.x, 1280.0f);
    EXPECT_NEAR(status->Size.y, 37.0f * 1.5f, 1.0f);  // the toolkit keeps whole pixels
    EXPECT_NEAR(status->Pos.y + status->Size.y, 720.0f, 1.0f);
    EXPECT_EQ(status->Pos.x, 0.0f);
}

}  // namespace
}  // namespace fyr_editor_test
