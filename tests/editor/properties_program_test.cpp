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

constexpr const char *kConfig =
    "window_maximised=0\nwindow_width=1024\nwindow_height=640\nwindow_x=0\nwindow_y=0\nsync_refresh_rate=0\n"
    "show_about_at_start=0\nload_last_file=0\n";

class PropertiesProgramTest : public fyr_editor_test::ProgramDriverTest {
protected:
    // Points at the item `id`, found down a few columns of `area`.
    bool FindInColumns(const Rect &area, ImGuiID id, std::initializer_list<float> insets) {
        for (float inset : insets)
            if (PointAt(area, id, false, inset)) return true;
        return false;
    }
};

TEST_F(PropertiesProgramTest, AValueTypedIntoARowIsRecordedInTheHistory) {
    if (!fyr_editor_test::ProgramInPath("xdotool")) GTEST_SKIP() << "xdotool is needed";
    Child running;
    ASSERT_TRUE(StartWatched(&running, kConfig, "properties_program")) << running.Out() << running.Err();
    const Rect properties = WindowRect("Properties");
    ASSERT_GT(properties.width, 0) << running.Out();
    running.Send();
    EXPECT_TRUE(Xdotool({"windowfocus", "--sync", window}));

    size_t from = running.Out().size();
    ASSERT_TRUE(ChooseInEdit({"Add Effect With Ribbon"})) << running.Out();
    ASSERT_TRUE(LibraryBecomes(from, "New Ribbon Effect(")) << running.Out();

    const ImGuiID properties_id = ImHashStr("Properties", 0, 0);
    ASSERT_TRUE(FindInColumns(properties, ImHashStr("Effect Attributes Overtime", 0, properties_id), {24.0f, 58.0f}))
        << running.Out();
    Click();
    const ImGuiID group = ImHashStr("Effect Global Multipliers##treenode", 0, properties_id);
    ASSERT_TRUE(FindInColumns(properties, group, {46.0f, 70.0f, 34.0f})) << running.Out();
    Click();

    // A control-click on the drag makes it a text field; the typed value
    // is taken with Return.
    // The value sits right of the row's graph button.
    ASSERT_TRUE(FindInColumns(properties, ImHashStr("Global Amount##global", 0, group), {120.0f, 150.0f, 100.0f}))
        << running.Out();
    from = running.Out().size();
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
