// The status bar's place along the bottom of the window at a DPI factor, and
// the step button of a paused preview. (Its texts by state are tested with a
// running preview stage in main_loop_test.cpp.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ui_frame_test.h"

namespace fyr_editor_test {
namespace {

class StatusBarTest : public UiFrameTest {
protected:
    void Draw() {
        Frame([&] { editor->DrawStatusBar(); });
    }
};

TEST_F(StatusBarTest, SpansTheBottomOfTheWindow) {
    editor->ui_scale = 1.5f;
    Draw();
    Draw();
    const ImGuiWindow *status = Window("Status");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->Size.x, 1280.0f);
    EXPECT_NEAR(status->Size.y, 37.0f * 1.5f, 1.0f);  // the toolkit keeps whole pixels
    EXPECT_NEAR(status->Pos.y + status->Size.y, 720.0f, 1.0f);
    EXPECT_EQ(status->Pos.x, 0.0f);
}

TEST_F(StatusBarTest, NextFrameStepsAPausedPreview) {
    editor->paused = 1;
    Draw();
    Draw();
    const ImGuiWindow *status = Window("Status");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(editor->step_once, 0);
    // The button is the bar's last item, at its right end.
    ClickWith(ImVec2(status->ContentSize.x - 5.0f + status->Pos.x + ImGui::GetStyle().WindowPadding.x,
                     status->Pos.y + status->Size.y * 0.5f),
              [&] { Draw(); });
    EXPECT_EQ(editor->step_once, 1);
}

}  // namespace
}  // namespace fyr_editor_test
