// The file dialog layer: the chooser's argument vector, a real child process
// (a stand-in "zenity" first on PATH that logs its arguments and answers as
// told) whose answer, cancel, failure or absence come back as a path or a
// cancel, a call from a worker thread, and the scripted hook.
#include <sys/stat.h>

#include <cstdlib>
#include <thread>

#include "../sparkweave/test_files.h"
#include "editor/platform/file_dialog.h"
#include "support/editor_test.h"

namespace fyr_editor_test {
namespace {

using fyr_editor::FileDialogRequest;
using fyr_editor::FileDialogResult;

// A default path that a shell would take apart: blanks, quotes, a command
// substitution, and a leading '-'.
const std::string kAwkwardPath = "-x/My \"Effects\"/$(touch pwned) 'a'.fyr";

// The arguments a stand-in logged, one per NUL-terminated piece.
std::vector<std::string> LoggedArguments(const std::string &log) {
    // A piece ends at its NUL, so an empty argument is kept as an empty string, while text after
    // the last NUL is dropped. "a\0\0b\0" gives "a", "" and "b".
    std::vector<std::string> arguments;
    size_t start = 0;
    for (size_t end; (end = log.find('\0', start)) != std::string::npos; start = end + 1)
        arguments.push_back(log.substr(start, end - start));
    return arguments;
}

class FileDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char *path = getenv("PATH");
        // Copied at once, because the pointer from getenv may no longer be valid after the setenv
        // below.
        saved_path_ = path ? path : "";
        // PATH is replaced and not extended, so a zenity installed on the machine cannot be found
        // and open a real window.
        setenv("PATH", folder.Path().c_str(), 1);
        setenv("FAKE_ZENITY_LOG", folder.File("arguments").c_str(), 1);
        setenv("FAKE_ZENITY_RUN_IN", folder.Path().c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", saved_path_.c_str(), 1);
        unsetenv("FAKE_ZENITY_LOG");
        unsetenv("FAKE_ZENITY_ANSWER");
        unsetenv("FAKE_ZENITY_STATUS");
        unsetenv("FAKE_ZENITY_RUN_IN");
        // The hook is shared by the whole process and its user pointer may lead to a local of the
        // test, so it must not outlive the test.
        fyr_editor::SetFileDialogHook(nullptr, nullptr);
    }

    // Puts the stand-in chooser first on PATH; it answers FAKE_ZENITY_ANSWER
    // and exits with FAKE_ZENITY_STATUS.
    void InstallStandIn() {
        // The script logs the word zenity before its own arguments, which gives the log the same
        // shape as the vector from FileDialogArguments. It adds no newline to the answer, so a
        // test that wants one includes it.
        const std::string script = folder.File("zenity");
        fyr_test::write_file(
            script,
            "#!/bin/sh\n"
            "cd \"$FAKE_ZENITY_RUN_IN\"\n"
            "for argument in zenity \"$@\"; do printf '%s\\0' \"$argument\"; done > \"$FAKE_ZENITY_LOG\"\n"
            "printf '%s' \"$FAKE_ZENITY_ANSWER\"\n"
            "exit \"${FAKE_ZENITY_STATUS:-0}\"\n");
        // A file that was merely written is not executable, and the chooser could not be started.
        chmod(script.c_str(), 0755);
    }

    // The child inherits these variables, so they must be set before the dialog is called.
    void Answer(const std::string &answer, int status) {
        setenv("FAKE_ZENITY_ANSWER", answer.c_str(), 1);
        setenv("FAKE_ZENITY_STATUS", std::to_string(status).c_str(), 1);
    }

    TempFolder folder;

private:
    std::string saved_path_;
};

// Each element reaches the program as one argument, so nothing is quoted. The path follows
// "--filename=" in the same element, so its leading '-' cannot be taken for an option.
TEST_F(FileDialogTest, ArgumentsKeepEveryValueInOnePiece) {
    const FileDialogRequest save = {true, "Save effect library", kAwkwardPath, "*.fyr", "Sparkweave Files"};
    EXPECT_EQ(fyr_editor::FileDialogArguments(save),
              (std::vector<std::string>{"zenity", "--file-selection", "--title=Save effect library", "--save",
                                        "--confirm-overwrite", "--filename=" + kAwkwardPath,
                                        "--file-filter=Sparkweave Files | *.fyr"}));
    // An empty default path and pattern leave out their arguments, and without `save` the
    // overwrite question goes too.
    const FileDialogRequest open = {false, "Open", "", "", ""};
    EXPECT_EQ(fyr_editor::FileDialogArguments(open),
              (std::vector<std::string>{"zenity", "--file-selection", "--title=Open"}));
}

// The newline after the answer is removed, and the rest of the path comes back unchanged, blanks
// and '$' included.
TEST_F(FileDialogTest, ChooserRunsWithoutAShellAndItsAnswerComesBack) {
    InstallStandIn();
    Answer("/tmp/My Effects/$(touch pwned).fyr\n", 0);
    const FileDialogResult result =
        fyr_editor::SaveFileDialog("Save effect library", kAwkwardPath, "*.fyr", "Sparkweave Files");
    EXPECT_TRUE(result.chosen);
    EXPECT_EQ(result.path, "/tmp/My Effects/$(touch pwned).fyr");
    EXPECT_EQ(
        LoggedArguments(fyr_test::read_file(folder.File("arguments"))),
        fyr_editor::FileDialogArguments({true, "Save effect library", kAwkwardPath, "*.fyr", "Sparkweave Files"}));
    // Nothing ran the command substitution.
    struct stat info;
    EXPECT_NE(stat(folder.File("pwned").c_str(), &info), 0);
}

// An answer counts only with exit status 0 and a single line that is not empty. The "error" case
// prints a usable path but exits with 5, so the status decides.
TEST_F(FileDialogTest, CancelFailureEmptyAnswerOrNoChooserCountAsCancelled) {
    InstallStandIn();
    struct Case {
        const char *what;
        std::string answer;
        int status;
    } cases[] = {
        {"cancel", "", 1}, {"error", "/tmp/x.fyr\n", 5}, {"empty answer", "\n", 0}, {"two lines", "/a\n/b\n", 0},
    };
    for (const Case &c : cases) {
        Answer(c.answer, c.status);
        const FileDialogResult result = fyr_editor::OpenFileDialog("Open", "", "*.fyr", "Sparkweave Files");
        EXPECT_FALSE(result.chosen) << c.what;
        // The path must be empty as well, so a caller that looks only at the path does not pick up
        // a refused answer.
        EXPECT_EQ(result.path, "") << c.what;
    }
    // No chooser program at all.
    setenv("PATH", folder.File("empty").c_str(), 1);
    // With no zenity to be found on PATH, the call has to return a cancel and not fail in another
    // way.
    EXPECT_FALSE(fyr_editor::SaveFileDialog("Save", "", "*.fyr", "Sparkweave Files").chosen);
}

TEST_F(FileDialogTest, WorkerThreadCanAsk) {
    InstallStandIn();
    Answer("/tmp/from a worker.fyrsd\n", 0);
    // Starts as not chosen, so a true can come only from the worker. The join below makes its
    // write visible before the checks read it.
    FileDialogResult result = {false, ""};
    std::thread worker(
        [&] { result = fyr_editor::SaveFileDialog("Save Sprite Data", "", "*.fyrsd", "Sparkweave Files"); });
    worker.join();
    EXPECT_TRUE(result.chosen);
    EXPECT_EQ(result.path, "/tmp/from a worker.fyrsd");
}

// The title does two jobs: it is handed back through `user` to show that the request arrived, and
// "empty" selects an empty path.
FileDialogResult Scripted(const FileDialogRequest &request, void *user) {
    *static_cast<std::string *>(user) = request.title;
    // `chosen` stays true even for the empty path, so the cancel the test expects must be made by
    // the dialog layer and not by this hook.
    return {true, request.title == "empty" ? "" : "/scripted.fyr"};
}

TEST_F(FileDialogTest, HookGivesScriptedAnswersAndAnEmptyOneIsACancel) {
    std::string seen;
    fyr_editor::SetFileDialogHook(Scripted, &seen);
    FileDialogResult result = fyr_editor::SaveFileDialog("Save", "", "*.fyr", "Sparkweave Files");
    EXPECT_EQ(seen, "Save");
    EXPECT_TRUE(result.chosen);
    EXPECT_EQ(result.path, "/scripted.fyr");
    result = fyr_editor::SaveFileDialog("empty", "", "*.fyr", "Sparkweave Files");
    EXPECT_FALSE(result.chosen);
}

}  // namespace
}  // namespace fyr_editor_test
