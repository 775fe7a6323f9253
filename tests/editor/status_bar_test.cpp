// The status bar's place along the bottom of the window at a DPI factor, and
// the step button of a paused preview. (Its texts by state are tested with a
// running preview stage in main_loop_test.cpp.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/shell/theme.h"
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

// With the editor's theme, whose window padding leaves less than a
// button's height under the bar's padding, the step button still shows its
// whole frame: label and padding, nothing cut by the bar's clipping.
TEST_F(StatusBarTest, NextFrameButtonIsDrawnWhole) {
    fyr_editor::ApplyTheme();
    for (f32 scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        editor->ui_scale = scale;
        editor->paused = 1;
        Draw();
        Draw();
        const ImGuiWindow *status = Window("Status");
        ASSERT_NE(status, nullptr);
        const ImGuiID button = ImHashStr("Next Frame (N)", 0, status->ID);
        const f32 x = status->ContentSize.x - 5.0f + status->Pos.x + ImGui::GetStyle().WindowPadding.x;
        // The rows of the bar where the pointer finds the button.
        f32 top = -1.0f, bottom = -1.0f;
        for (f32 y = status->Pos.y; y < status->Pos.y + status->Size.y; y += 1.0f) {
            ImGui::GetIO().MousePos = ImVec2(x, y);
            Draw();
            if (GImGui->HoveredId != button) continue;
            if (top < 0.0f) top = y;
            bottom = y + 1.0f;
        }
        ImGui::GetIO().MousePos = ImVec2(-1.0f, -1.0f);
        ASSERT_GE(top, 0.0f);
        EXPECT_GE(bottom - top, ImGui::GetFrameHeight());
    }
}

}  // namespace
}  // namespace fyr_editor_test
