// The effect library window in the running editor under an X server: a
// library of three effects is loaded at start, and clicking the rows of the
// window with xdotool selects them, as the program's outline reports.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "../sparkweave/library_text.h"
#include "support/program_driver.h"

namespace {

using fyr_editor_test::Child;
using fyr_editor_test::kProgram;
using fyr_editor_test::kRunSeconds;
using fyr_editor_test::kSmallWindowConfig;
using fyr_editor_test::ProgramInPath;

class LibraryWindowProgramTest : public fyr_editor_test::ProgramDriverTest {
protected:
    // The library window's rectangle in the report before the pause.
    static bool LibraryWindowRect(const std::string &out, float rect[4]) {
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            char name[256] = {};
            if (sscanf(line.c_str(), "Window %f %f %f %f %255[^\n]", &rect[0], &rect[1], &rect[2], &rect[3], name) != 5)
                continue;
            const std::string text = name;
            const std::string tail = "###effect_library_tab";
            if (text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0) return true;
        }
        return false;
    }
    // Clicks at (x, y); the outline line printed for it, or "" when the
    // selection did not change.
    std::string ClickAt(float x, float y) {
        const size_t from = child->Out().size();
        char prefix[64];
        snprintf(prefix, sizeof prefix, "Pointer %.0f %.0f ", x, y);
        Xdotool({"mousemove", "--window", window, std::to_string((int)x), std::to_string((int)y)});
        std::string line;
        WaitAfter(from, prefix, &line, 5);
        const size_t clicked = child->Out().size();
        Xdotool({"click", "1"});
        return WaitAfter(clicked, "Library: ", &line, 2) ? line : std::string();
    }
};

TEST_F(LibraryWindowProgramTest, ClickingARowSelectsIt) {
    if (!ProgramInPath("xdotool")) GTEST_SKIP() << "xdotool is needed";
    const std::string library = temp.File("three.fyr");
    fyr_InitialiseMemory(16ull << 20);
    fyr_test::write_file(library, fyr_test::package_bytes(fyr_test::generated_library_text(3, 2, false)));
    fyr_test::write_file(user + "config.cfg", std::string(kSmallWindowConfig) + "load_last_file=1\nload_last_file_path=" +
                                                  library + "\n");
    auto changes = environment;
    changes["FYR_TEST_FRAMES"] = "1000000";
    changes["FYR_TEST_PAUSE_FRAME"] = "10";
    changes["FYR_TEST_WATCH"] = "1";
    Child running;
    child = &running;
    ASSERT_TRUE(running.Start({kProgram}, changes, temp.Path(), "library_window"));
    std::string line;
    ASSERT_TRUE(running.WaitForLine("Paused after frame 10", &line, kRunSeconds)) << running.Out() << running.Err();
    window = fyr_editor_test::PausedWindow(line);
    float rect[4] = {};
    ASSERT_TRUE(LibraryWindowRect(running.Out(), rect)) << running.Out();
    running.Send();
    EXPECT_TRUE(Xdotool({"windowfocus", "--sync", window}));
    ASSERT_TRUE(WaitAfter(0, "Library three.fyr, 3 items", &line, kRunSeconds)) << running.Out();

    // Down the window's rows: the third effect's row selects it.
    std::vector<std::string> selected;
    for (float y = rect[1] + 8.0f; y < rect[1] + rect[3] && (selected.empty() || selected.back() != "Effect 2");
         y += 6.0f) {
        const std::string outline = ClickAt(rect[0] + 60.0f, y);
        const size_t at = outline.find("selected=");
        if (at != std::string::npos) selected.push_back(outline.substr(at + 9));
    }
    ASSERT_FALSE(selected.empty()) << running.Out();
    EXPECT_EQ(selected.back(), "Effect 2") << running.Out();
    // Rows are met top to bottom.
    EXPECT_EQ(selected.front(), "Effect 0") << running.Out();
    EXPECT_EQ(running.Err().find("ERROR: AddressSanitizer"), std::string::npos) << running.Err();
}

}  // namespace
