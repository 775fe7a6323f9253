// The Properties window in the running editor under an X server, driven with
// xdotool: a new effect's "Global Amount" row is opened, a value is typed
// into it (a control-click turns the drag into a text field), and the
// editor's history reports the typed value as the effect's newest entry.
#include <gtest/gtest.h>

#include <string>

#include "support/program_driver.h"

namespace {

using fyr_editor_test::Child;
using fyr_editor_test::Rect;

using PropertiesProgramTest = fyr_editor_test::ProgramDriverTest;

TEST_F(PropertiesProgramTest, AValueTypedIntoARowIsRecordedInTheHistory) {
    if (!fyr_editor_test::ProgramInPath("xdotool")) GTEST_SKIP() << "xdotool is needed";
    Child running;
    ASSERT_TRUE(StartWatched(&running, fyr_editor_test::kDriverWindowConfig, "properties_program"))
        << running.Out() << running.Err();
    const Rect properties = WindowRect("Properties");
    ASSERT_GT(properties.width, 0) << running.Out();
    ASSERT_TRUE(AddRibbonEffect(&running)) << running.Out();
    const ImGuiID group = OpenEffectMultipliers(properties);
    ASSERT_NE(group, 0u) << running.Out();

    // A control-click on the drag makes it a text field; the typed value
    // is taken with Return.
    // The value sits right of the row's graph button.
    ASSERT_TRUE(PointInColumns(properties, ImHashStr("Global Amount##global", 0, group), {120.0f, 150.0f, 100.0f}))
        << running.Out();
    const size_t from = running.Out().size();
    Xdotool({"keydown", "ctrl"});
    Click();
    Xdotool({"keyup", "ctrl"});
    // The field starts with its text selected: typing replaces it. Return
    // is held until the program has run a frame with it.
    Xdotool({"type", "--delay", "100", "2.5"});
    HoveredAt(at_x + 1.0f, at_y);
    Xdotool({"keydown", "Return"});
    HoveredAt(at_x, at_y);
    HoveredAt(at_x + 1.0f, at_y);
    Xdotool({"keyup", "Return"});
    std::string line;
    ASSERT_TRUE(WaitAfter(from, "History: 1 ", &line)) << running.Out();
    EXPECT_NE(line.find("global_amount graph node changed to "), std::string::npos) << line;
    EXPECT_NE(line.find("2.5"), std::string::npos) << line;
    EXPECT_EQ(running.Err().find("ERROR: AddressSanitizer"), std::string::npos) << running.Err();
}

}  // namespace
