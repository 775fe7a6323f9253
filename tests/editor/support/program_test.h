// The editor program run as a child process under an X server on lavapipe,
// with its per-user folder in a temporary folder and a small window: what
// the end-to-end tests share. Every child runs under a time limit of its own.
#pragma once

#include <signal.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "../../sparkweave/test_files.h"
#include "../../vorn/support/xvfb.h"
#include "child_process.h"
#include "editor_test.h"

namespace fyr_editor_test {

// Each run's own limit. A run of 120 frames takes seconds on lavapipe, also
// under the sanitizers; the limit only stops a run that hangs.
constexpr int kRunSeconds = 240;

// A small window without vertical sync: lavapipe draws it quickly.
constexpr const char *kSmallWindowConfig =
    "window_maximised=0\nwindow_width=640\nwindow_height=400\nwindow_x=0\nwindow_y=0\nsync_refresh_rate=0\n"
    "show_about_at_start=0\n";

#ifdef FYR_EDITOR_PROGRAM
constexpr const char *kProgram = FYR_EDITOR_PROGRAM;
#else
constexpr const char *kProgram = nullptr;
#endif

inline bool Contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// The rectangle of a toolkit window in the report before the pause.
struct ReportedRect {
    float x = 0, y = 0, width = 0, height = 0;
    bool found = false;
};

inline ReportedRect ReportedWindow(const std::string &out, const std::string &name) {
    std::istringstream lines(out);
    ReportedRect rect;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string word, window_name;
        if (!(words >> word) || word != "Window") continue;
        if (!(words >> rect.x >> rect.y >> rect.width >> rect.height)) continue;
        std::getline(words >> std::ws, window_name);
        if (window_name == name) rect.found = true;
        if (rect.found) break;
    }
    return rect;
}

// The X window's id in the line "Paused after frame K (window W)".
inline std::string PausedWindow(const std::string &line) {
    const size_t start = line.find("(window ") + 8;
    return line.substr(start, line.find(')', start) - start);
}

class EditorProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        signal(SIGPIPE, SIG_IGN);
        if (!kProgram) GTEST_SKIP() << "the editor program is not part of this build";
        if (!vorn_test::ensure_display()) GTEST_SKIP() << "no X display";
        ASSERT_FALSE(temp.Path().empty());
        user = temp.Path() + "FYREditor/";
        std::filesystem::create_directories(user);
        fyr_test::write_file(user + "config.cfg", kSmallWindowConfig);
        const std::string data_home = temp.Path().substr(0, temp.Path().size() - 1);
        environment = {{"LOCALAPPDATA", data_home},
                       {"XDG_DATA_HOME", data_home},
                       {"DISPLAY", std::string(getenv("DISPLAY"))},
                       {"VK_ICD_FILENAMES", std::string(VORN_TEST_ICD)},
                       {"FYR_TEST_FRAMES", std::string("120")},
                       {"FYR_TEST_PAUSE_FRAME", std::nullopt}};
    }

    // A run of the program that must end cleanly after its frames (120
    // unless the run asked for another count).
    void ExpectCleanRun(Child &child, const std::string &what, int frames = 120) {
        const Exit exit = child.Finish(kRunSeconds);
        const std::string out = child.Out();
        ASSERT_TRUE(exit.finished) << what << ": still running after " << kRunSeconds << " s\n" << out;
        ASSERT_FALSE(exit.signalled) << what << ": ended by signal " << exit.code << "\n" << child.Err();
        EXPECT_EQ(exit.code, 0) << what << "\n" << out << child.Err();
        EXPECT_TRUE(Contains(out, "Frames run: " + std::to_string(frames) + "\n")) << out;
        // The budget line, with a number of MiB.
        const size_t budget = out.find("GPU Memory Budget after startup: ");
        ASSERT_NE(budget, std::string::npos) << out;
        const std::string number = out.substr(budget + 33, out.find("MB\n", budget) - budget - 33);
        EXPECT_FALSE(number.empty());
        EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << number;
        // Both shut-down reports are clean.
        EXPECT_TRUE(Contains(out, "Successful shutdown of Vorn Device.\n")) << out;
        EXPECT_TRUE(Contains(out, "Successful shutdown of Sparkweave.\n")) << out;
        EXPECT_FALSE(Contains(out, "still used memory blocks")) << out;
        EXPECT_FALSE(Contains(out, "never freed")) << out;
        EXPECT_FALSE(Contains(out, "still live after device cleanup")) << out;
    }

    TempFolder temp;
    std::string user;
    EnvironmentChanges environment;
};

}  // namespace fyr_editor_test
