// The main menu bar and a shortcut in the running editor under an X server:
// a click on "File" with xdotool opens its menu (read back from the
// toolkit's popup stack that the program reports), and Ctrl+N held down posts
// the new-library request. The run has its own time limit.
#include <gtest/gtest.h>

#include <string>

#include "support/program_test.h"

namespace {

using fyr_editor_test::Child;
using fyr_editor_test::EditorProgramTest;
using fyr_editor_test::kProgram;
using fyr_editor_test::kRunSeconds;
using fyr_editor_test::kSmallWindowConfig;
using fyr_editor_test::ProgramInPath;
using fyr_editor_test::RunTool;
using fyr_editor_test::Xdotool;

// How long an input sent with xdotool may take to show in the program's
// report: the X server can lose an event, so the test waits, not forever.
constexpr int kInputSeconds = 20;

TEST_F(EditorProgramTest, FileMenuOpensOnAClickAndCtrlNPostsANewLibrary) {
    if (!ProgramInPath("xdotool")) GTEST_SKIP() << "xdotool is needed";
    // No library to load at start: the request slot stays free for New.
    fyr_test::write_file(user + "config.cfg", std::string(kSmallWindowConfig) + "load_last_file=0\n");
    auto changes = environment;
    changes["FYR_TEST_FRAMES"] = "1000000";
    changes["FYR_TEST_PAUSE_FRAME"] = "10";
    changes["FYR_TEST_WATCH"] = "1";
    Child child;
    ASSERT_TRUE(child.Start({kProgram}, changes, temp.Path(), "menu"));
    std::string line;
    ASSERT_TRUE(child.WaitForLine("Paused after frame 10", &line, kRunSeconds)) << child.Out() << child.Err();
    const std::string window = fyr_editor_test::PausedWindow(line);
    const fyr_editor_test::ReportedRect bar = fyr_editor_test::ReportedWindow(child.Out(), "##MainMenuBar");
    ASSERT_TRUE(bar.found) << child.Out();
    ASSERT_GT(bar.height, 0.0f);
    child.Send();

    const std::string x = std::to_string((int)(bar.x + 16)), y = std::to_string((int)(bar.y + bar.height / 2));
    EXPECT_TRUE(Xdotool(temp.Path(), {"windowfocus", "--sync", window}));
    EXPECT_TRUE(Xdotool(temp.Path(), {"mousemove", "--window", window, x, y}));
    EXPECT_TRUE(Xdotool(temp.Path(), {"click", "1"}));
    EXPECT_TRUE(child.WaitForLine("Open popups: ##Menu_00", &line, kInputSeconds)) << child.Out();

    // Held down until the request shows: a press and release sent at once
    // can fall between two frames.
    EXPECT_TRUE(Xdotool(temp.Path(), {"keydown", "ctrl+n"}));
    const bool posted = child.WaitForLine("Request code 1", &line, kInputSeconds);
    EXPECT_TRUE(Xdotool(temp.Path(), {"keyup", "ctrl+n"}));
    EXPECT_TRUE(posted) << child.Out();

    const fyr_editor_test::Exit exit = child.Finish(kRunSeconds);
    ASSERT_TRUE(exit.finished) << "still running after " << kRunSeconds << " s\n" << child.Out();
    EXPECT_FALSE(exit.signalled) << child.Err();
    EXPECT_EQ(exit.code, 0) << child.Out() << child.Err();
    EXPECT_NE(child.Out().find("Successful shutdown of Sparkweave.\n"), std::string::npos) << child.Out();
}

}  // namespace
