// Tooltips shown over controls: the setting that turns them off (unless the
// control forces its tooltip), the variant that also works over disabled
// controls, and the list of the effects an export of sprite data writes.
#include <gtest/gtest.h>

#include <string>

#include "editor/core/icons.h"
#include "support/ui_frame_test.h"

namespace fyr_editor_test {
namespace {

// Each test draws one button under a mouse that stays still, calls a tooltip method right after
// it, and searches the text that call rendered.
class TooltipShowTest : public UiFrameTest {
protected:
    void SetUp() override {
        UiFrameTest::SetUp();
        editor->BuildTooltipTable();
        // The point lies inside the button that Tooltip draws, which spans (10, 10) to (110, 60).
        // Moving either one would leave the button without hover and every tooltip empty.
        ImGui::GetIO().MousePos = ImVec2(30, 30);
    }
    void TooltipsOn(bool on) { fyr__set_data_value_bool(&editor->settings, "show_tool_tips", on ? 1 : 0); }
    // Draws a button under the mouse (disabled when asked), then `show`;
    // the text of the tooltip window, empty when none showed.
    std::string Tooltip(bool disabled, const std::function<void()> &show) {
        std::string text;
        for (int frame = 0; frame < 3; ++frame) {  // the tooltip's window shows from its second frame
            text.clear();
            Frame([&] {
                // Position and size are set in each frame so that the window's own placement
                // cannot move the button away from the mouse.
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(ImVec2(200, 200));
                ImGui::Begin("Controls");
                ImGui::SetCursorScreenPos(ImVec2(10, 10));
                if (disabled) ImGui::BeginDisabled();
                ImGui::Button("control", ImVec2(100, 50));
                // The disabled state ends before `show` runs, but the button stays the last item,
                // which is the one the toolkit's hover test asks about.
                if (disabled) ImGui::EndDisabled();
                // Only `show` is logged, so the button's own label is not in the result. No other
                // item may come between the button and this call.
                text = Logged(show);
                ImGui::End();
            });
        }
        return text;
    }
    const char *Slot(u32 slot) { return *fyr__vector_at<const char *>(&editor->tooltips, slot); }
};

TEST_F(TooltipShowTest, TheSettingTurnsTooltipsOffUnlessForced) {
    const std::string slot_448 = Slot(448);
    EXPECT_NE(Tooltip(false, [&] { editor->ShowTooltip(448); }).find(slot_448), std::string::npos);
    TooltipsOn(false);
    EXPECT_EQ(Tooltip(false, [&] { editor->ShowTooltip(448); }).find(slot_448), std::string::npos);
    // The second argument of ShowTooltip overrides the setting, which is still off here.
    EXPECT_NE(Tooltip(false, [&] { editor->ShowTooltip(446, true); }).find(Slot(446)), std::string::npos);
    // An empty slot shows the icon alone.
    const std::string icon = fyr_editor::IconText(0xF206);
    EXPECT_NE(Tooltip(false, [&] { editor->ShowTooltip(189, true); }).find(icon), std::string::npos);
    // Slot 190 is not forced, so with the setting off not even the icon appears.
    EXPECT_EQ(Tooltip(false, [&] { editor->ShowTooltip(190); }).find(icon), std::string::npos);
}

TEST_F(TooltipShowTest, DisabledControlsShowOnlyTheDisabledVariant) {
    const std::string slot_447 = Slot(447);
    EXPECT_EQ(Tooltip(true, [&] { editor->ShowTooltip(447, true); }).find(slot_447), std::string::npos);
    EXPECT_NE(Tooltip(true, [&] { editor->ShowTooltipWhenDisabled(447, true); }).find(slot_447), std::string::npos);
    // The second argument of ShowTooltipWhenDisabled is a condition, not an override: the tooltip
    // needs both a true argument and the setting, as this line and the last check show.
    EXPECT_EQ(Tooltip(true, [&] { editor->ShowTooltipWhenDisabled(447, false); }).find(slot_447), std::string::npos);
    TooltipsOn(false);
    EXPECT_EQ(Tooltip(true, [&] { editor->ShowTooltipWhenDisabled(447, true); }).find(slot_447), std::string::npos);
}

// Top comes first in the library and the folder Outer last; Outer holds Inner, which holds Deep1
// and then Deep2. Walking from the last entry to the first and into folders gives Deep2, Deep1,
// Top.
TEST_F(TooltipShowTest, ExportListNamesTheMarkedEffectsLastFirstThroughFolders) {
    editor->library = fyr_CreateLibrary();
    fyr_effect_library *library = editor->library;
    const auto mark = [](fyr_effect_descriptor *effect) { effect->effect_flags |= FYR_EFFECT_INCLUDE_IN_SPRITE_DATA_EXPORT; };
    mark(fyr__add_effect(library, "Top"));
    fyr__add_effect(library, "Unmarked");
    fyr_effect_descriptor *outer = fyr__add_folder(library, "Outer");
    fyr_effect_descriptor *inner = fyr_CreateEffectDescriptor(FYR_DESCRIPTOR_FOLDER);
    fyr__set_descriptor_name(inner, "Inner");
    fyr__add_effect_child(outer, inner, FYR_DESCRIPTOR_FOLDER);
    for (const char *name : {"Deep1", "Deep2"}) {
        fyr_effect_descriptor *deep = fyr_CreateEffectDescriptor(FYR_DESCRIPTOR_EFFECT);
        fyr__set_descriptor_name(deep, name);
        mark(fyr__add_sub_effect(inner, deep));
    }
    const std::string text = Tooltip(false, [&] { editor->ShowExportListTooltip(); });
    const size_t header = text.find("The following effects will be exported:");
    const size_t deep2 = text.find("Deep2"), deep1 = text.find("Deep1"), top = text.find("Top");
    // These must end the test on failure: npos is the largest size_t, so a missing name could
    // otherwise pass as the greater side of a comparison below.
    ASSERT_NE(header, std::string::npos) << text;
    ASSERT_NE(deep2, std::string::npos) << text;
    ASSERT_NE(deep1, std::string::npos) << text;
    ASSERT_NE(top, std::string::npos) << text;
    EXPECT_LT(header, deep2);
    EXPECT_LT(deep2, deep1);
    EXPECT_LT(deep1, top);
    EXPECT_EQ(text.find("Unmarked"), std::string::npos);
    TooltipsOn(false);
    EXPECT_EQ(Tooltip(false, [&] { editor->ShowExportListTooltip(); }).find("Top"), std::string::npos);
}

}  // namespace
}  // namespace fyr_editor_test
