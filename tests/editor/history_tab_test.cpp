// The History window in a headless toolkit: its texts stay inside the
// window whatever its width. The message of an effect without changes
// wraps, and an entry whose description its row cuts shows the whole
// description in a tooltip while hovered.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "support/headless_toolkit.h"
#include "support/restore_fixture.h"

namespace fyr_editor_test {
namespace {

class HistoryTabTest : public HistoryRestoreTest {
protected:
    void SetUp() override {
        HistoryRestoreTest::SetUp();
        toolkit_ = CreateHeadlessToolkit();
        ImGui::GetIO().DisplaySize = ImVec2(1280, 720);
        editor->display_size = {1280.0f, 720.0f};
        editor->SetDefaultSettings();
        effect = MakeEffect("Fire", {"Sparks"});
    }
    void TearDown() override {
        ImGui::DestroyContext(toolkit_);
        editor->EditorTeardown();
        library = nullptr;  // freed with the editor
    }
    // One frame of the window at the display's corner, `width` wide.
    void Draw(f32 width) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(width, 300));
        editor->DrawHistoryTab();
        ImGui::Render();
    }
    static const ImGuiWindow *History() { return ImGui::FindWindowByName("History"); }
    // Whether a tooltip showed in the last frame.
    static bool TooltipShown() {
        const ImGuiWindow *tooltip = ImGui::FindWindowByName("##Tooltip_00");
        return tooltip && tooltip->Active;
    }

    fyr_effect_descriptor *effect = nullptr;

private:
    ImGuiContext *toolkit_ = nullptr;
};

TEST_F(HistoryTabTest, TheMessagesWrapInsideANarrowWindow) {
    for (bool current : {false, true}) {
        SCOPED_TRACE(current);
        editor->current_effect = current ? effect : nullptr;
        Draw(180.0f);
        Draw(180.0f);
        const ImGuiWindow *window = History();
        ASSERT_NE(window, nullptr);
        EXPECT_LE(window->ContentSize.x, window->Size.x - 2.0f * ImGui::GetStyle().WindowPadding.x);
        EXPECT_GT(window->ContentSize.y, 3.0f * ImGui::GetTextLineHeight()) << "on several lines";
    }
}

TEST_F(HistoryTabTest, ACutDescriptionShowsWholeInATooltip) {
    StartHistory(effect);
    fyr__get_emitter_properties(Child(effect, 0))->spawn_amount += 10;
    ASSERT_TRUE(RecordValue(Child(effect, 0), "spawn_amount"));
    const std::string description = "Amount per second of the emitter Sparks changed from 10 to 20";
    HistoryEntry *entry = Entry(effect, 1);
    fyr__str_setf(&entry->description, "%s###", description.c_str());
    // The pointer over the right end of the second row's description.
    for (f32 width : {260.0f, 1200.0f}) {
        SCOPED_TRACE(width);
        Draw(width);
        const f32 row = ImGui::GetFrameHeight();
        const f32 first_row = History()->Pos.y + ImGui::GetFrameHeight() + ImGui::GetStyle().WindowPadding.y;
        ImGui::GetIO().MousePos = ImVec2(width - 30.0f, first_row + row * 1.5f + 1.0f);
        Draw(width);
        Draw(width);
        ASSERT_NE(GImGui->HoveredId, 0u);
        EXPECT_EQ(TooltipShown(), width < 1000.0f) << "only a cut description needs it";
        ImGui::GetIO().MousePos = ImVec2(-1.0f, -1.0f);
    }
}

}  // namespace
}  // namespace fyr_editor_test
