// Opening and saving a library in the running editor under an X server,
// through the desktop's real file chooser: Ctrl+O opens it, xdotool types
// the library's path and Enter, and the program reports the library it then
// holds; Ctrl+Shift+S asks for a new name the same way and writes the file
// there, and Ctrl+S writes it again in place. A start after a crash reloads
// the recovery copy, and Yes at close saves it under a name the chooser
// offers beside the copy, never into the copy. Each run has its own time
// limit.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/program_driver.h"
#include "support/program_test.h"

namespace {

using fyr_editor_test::Child;
using fyr_editor_test::Contains;
using fyr_editor_test::EditorProgramTest;
using fyr_editor_test::kProgram;
using fyr_editor_test::kRunSeconds;
using fyr_editor_test::kSmallWindowConfig;
using fyr_editor_test::Rect;
using fyr_editor_test::ProgramDriverTest;
using fyr_editor_test::ProgramInPath;
using fyr_editor_test::RunTool;
using fyr_editor_test::Xdotool;

// How long an input sent with xdotool, or a dialog, may take to show.
constexpr int kInputSeconds = 30;

// Holds the chord down until the chooser titled `title` shows (a press and
// a release sent at once can fall between two frames); its window id, or
// empty.
std::string OpenChooser(const std::string &folder, const std::string &chord, const std::string &title) {
    std::string found;
    Xdotool(folder, {"keydown", chord});
    const bool shown = RunTool({"xdotool", "search", "--sync", "--onlyvisible", "--name", title}, folder, &found) == 0;
    Xdotool(folder, {"keyup", chord});
    return shown ? found.substr(0, found.find('\n')) : std::string();
}

// Types `text` into the chooser's entry over what it holds (`select` picks
// the entry's text: Ctrl+L for the open dialog's location, Ctrl+A for the
// save dialog's name) and presses Enter, until the program reports `line`.
// A chooser that has just appeared may drop the first keys, so the answer
// is typed again while the chooser stays open.
bool AnswerChooser(Child &child, const std::string &folder, const std::string &window, const std::string &select,
                   const std::string &text, const std::string &line) {
    std::string seen;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!Xdotool(folder, {"windowfocus", "--sync", window})) return child.WaitForLine(line, &seen, 1);
        Xdotool(folder, {"key", select});
        Xdotool(folder, {"type", "--delay", "20", text});
        Xdotool(folder, {"key", "Return"});
        if (child.WaitForLine(line, &seen, kInputSeconds)) return true;
    }
    return false;
}

// The command line of the process that shows the X window `window`, its
// arguments separated by newlines; empty when it cannot be read.
std::string WindowCommandLine(const std::string &folder, const std::string &window) {
    std::string pid;
    if (RunTool({"xdotool", "getwindowpid", window}, folder, &pid) != 0) return "";
    std::string line = fyr_test::read_file("/proc/" + pid.substr(0, pid.find('\n')) + "/cmdline");
    for (char &c : line)
        if (c == 0) c = '\n';
    return line;
}

off_t FileSize(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

TEST_F(EditorProgramTest, LibraryOpensThroughTheFileChooserAndSavesAsAndInPlace) {
    if (!ProgramInPath("xdotool") || !ProgramInPath("zenity")) GTEST_SKIP() << "xdotool and zenity are needed";
    fyr_test::write_file(user + "config.cfg", std::string(kSmallWindowConfig) + "load_last_file=0\n");
    const std::string library = temp.File("fountain.fyr"), copy = temp.File("fountain_copy.fyr");
    fyr_test::write_file(library, fyr_test::read_file(std::string(FYR_TEST_DATA_DIR) + "/package/fountain.fyr"));
    auto changes = environment;
    changes["FYR_TEST_FRAMES"] = "1000000";
    changes["FYR_TEST_PAUSE_FRAME"] = "10";
    changes["FYR_TEST_WATCH"] = "1";
    Child child;
    ASSERT_TRUE(child.Start({kProgram}, changes, temp.Path(), "files"));
    std::string line;
    ASSERT_TRUE(child.WaitForLine("Paused after frame 10", &line, kRunSeconds)) << child.Out() << child.Err();
    const std::string window = fyr_editor_test::PausedWindow(line);
    child.Send();
    ASSERT_TRUE(Xdotool(temp.Path(), {"windowfocus", "--sync", window}));

    // Open: the chooser runs while "Please wait..." shows, then the library
    // is the file's.
    const std::string open = OpenChooser(temp.Path(), "ctrl+o", "Load Effect Library");
    ASSERT_FALSE(open.empty()) << child.Out();
    EXPECT_TRUE(child.WaitForLine("Open popups: Please wait...", &line, kInputSeconds)) << child.Out();
    EXPECT_TRUE(AnswerChooser(child, temp.Path(), open, "ctrl+l", library, "Library fountain.fyr, 1 items, modified 0"))
        << child.Out();

    // Save as: the chooser starts in the library's folder with its name.
    ASSERT_TRUE(Xdotool(temp.Path(), {"windowfocus", "--sync", window}));
    const std::string save = OpenChooser(temp.Path(), "ctrl+shift+s", "Save effect library");
    ASSERT_FALSE(save.empty()) << child.Out();
    EXPECT_TRUE(AnswerChooser(child, temp.Path(), save, "ctrl+a", "fountain_copy.fyr",
                              "Library fountain_copy.fyr, 1 items, modified 0"))
        << child.Out();
    EXPECT_GT(FileSize(copy), 0);

    // Save in place: no chooser, the same file written again.
    remove(copy.c_str());
    ASSERT_TRUE(Xdotool(temp.Path(), {"windowfocus", "--sync", window}));
    Xdotool(temp.Path(), {"keydown", "ctrl+s"});
    for (int wait = 0; wait < kInputSeconds * 10 && FileSize(copy) <= 0; ++wait) usleep(100000);
    Xdotool(temp.Path(), {"keyup", "ctrl+s"});
    EXPECT_GT(FileSize(copy), 0);

    child.Send();
    const fyr_editor_test::Exit exit = child.Finish(kRunSeconds);
    ASSERT_TRUE(exit.finished) << "still running after " << kRunSeconds << " s\n" << child.Out();
    EXPECT_FALSE(exit.signalled) << child.Err();
    EXPECT_EQ(exit.code, 0) << child.Out() << child.Err();
    const auto config = fyr_editor_test::ReadSettings(user + "config.cfg");
    EXPECT_EQ(config.at("recent1"), copy);
    EXPECT_EQ(config.at("recent2"), library);
}

// The state a crash leaves: the settings name the recovery copy of B. The
// next start reloads it unsaved; after an edit, Yes at close opens the save
// chooser on B's own name beside the copy; the name typed there gets the
// library, the copy and B stay as they were, and the settings open the saved
// file next.
TEST_F(ProgramDriverTest, RecoveredLibraryClosesIntoANewFileNotIntoTheCopy) {
    if (!ProgramInPath("xdotool") || !ProgramInPath("zenity")) GTEST_SKIP() << "xdotool and zenity are needed";
    const std::string b = temp.File("B.fyr"), copy = temp.File("B.fyr_r"), saved = temp.File("C.fyr");
    const std::string fountain = fyr_test::read_file(std::string(FYR_TEST_DATA_DIR) + "/package/fountain.fyr");
    fyr_test::write_file(b, fountain);
    fyr_test::write_file(copy, fountain);
    Child running;
    ASSERT_TRUE(StartWatched(&running,
                             "window_maximised=0\nwindow_width=1024\nwindow_height=640\nwindow_x=0\nwindow_y=0\n"
                             "sync_refresh_rate=0\nshow_about_at_start=0\nload_last_file=1\nload_last_file_path=" +
                                 b + "\ntry_autorecover=1\nautorecovery_file=" + copy + "\n",
                             "recovered"))
        << running.Out() << running.Err();
    running.Send();
    std::string line;
    ASSERT_TRUE(running.WaitForLine("Library B.fyr_r, 1 items, modified 1", &line, kInputSeconds)) << running.Out();

    // An edit: a new folder, the chord held until the program has it.
    ASSERT_TRUE(Xdotool({"windowfocus", "--sync", window}));
    Xdotool({"keydown", "ctrl+shift+f"});
    const bool edited = running.WaitForLine("Library B.fyr_r, 2 items, modified 1", &line, kInputSeconds);
    Xdotool({"keyup", "ctrl+shift+f"});
    ASSERT_TRUE(edited) << running.Out();

    // Closing asks; Yes opens the chooser.
    const size_t from = running.Out().size();
    running.Send();
    Rect popup;
    ASSERT_TRUE(PopupAfter(from, nullptr, &popup)) << running.Out();
    const ImGuiID question = ImHashStr("Are you sure?##confirm", 0, 0);
    const Rect buttons = {popup.x, popup.y + popup.height - 40.0f, popup.width, 34.0f};
    ASSERT_TRUE(PointAtIn(buttons, ImHashStr("Yes##confirmyes", 0, question))) << running.Out();
    Click();
    std::string found;
    ASSERT_EQ(RunTool({"timeout", std::to_string(kInputSeconds), "xdotool", "search", "--sync", "--onlyvisible",
                       "--name", "Save effect library"},
                      temp.Path(), &found),
              0)
        << "no save chooser\n" << running.Out();
    const std::string chooser = found.substr(0, found.find('\n'));
    EXPECT_TRUE(Contains(WindowCommandLine(temp.Path(), chooser), "\n--filename=" + b + "\n"))
        << WindowCommandLine(temp.Path(), chooser);
    EXPECT_TRUE(AnswerChooser(running, temp.Path(), chooser, "ctrl+a", "C.fyr", "Frames run:")) << running.Out();

    const fyr_editor_test::Exit exit = running.Finish(kRunSeconds);
    ASSERT_TRUE(exit.finished) << "still running after " << kRunSeconds << " s\n" << running.Out();
    EXPECT_FALSE(exit.signalled) << running.Err();
    EXPECT_EQ(exit.code, 0) << running.Out() << running.Err();
    EXPECT_EQ(fyr_test::read_file(copy), fountain) << "the copy is not written";
    EXPECT_EQ(fyr_test::read_file(b), fountain);
    EXPECT_TRUE(Contains(fyr_test::read_file(saved), "name=New Folder"));
    const auto config = fyr_editor_test::ReadSettings(user + "config.cfg");
    EXPECT_EQ(config.at("try_autorecover"), "0");
    EXPECT_EQ(config.at("load_last_file_path"), saved);
}

}  // namespace
