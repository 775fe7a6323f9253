// The chooser runs as a child process started with posix_spawnp: its
// standard output (the chosen path and a line break) comes back through a
// pipe, its standard input is /dev/null, and its exit status tells an answer
// (0) from a cancel (1) or an error (anything else).
#include "editor/platform/file_dialog.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

extern char **environ;

namespace fyr_editor {

namespace {

std::atomic<FileDialogHook> dialog_hook{nullptr};
std::atomic<void *> dialog_user{nullptr};

const FileDialogResult kCancelled = {false, std::string()};

// Everything the child writes to the pipe, until it closes its end.
std::string ReadAll(int descriptor) {
    std::string out;
    char chunk[4096];
    for (;;) {
        ssize_t n = read(descriptor, chunk, sizeof(chunk));
        if (n > 0) {
            out.append(chunk, (size_t)n);
        } else if (n == 0 || errno != EINTR) {
            return out;
        }
    }
}

// The child's exit status, or -1 when it did not exit normally.
int WaitForExit(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the program with the arguments; false when it could not be started.
// `output` gets its standard output, `status` its exit status.
bool RunChooser(const std::vector<std::string> &arguments, std::string *output, int *status) {
    std::vector<char *> argv;
    for (const std::string &argument : arguments) argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);

    int pipe_ends[2];
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    pid_t child = 0;
    const int error = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_ends[1]);
    if (error != 0) {
        close(pipe_ends[0]);
        return false;
    }
    *output = ReadAll(pipe_ends[0]);
    close(pipe_ends[0]);
    *status = WaitForExit(child);
    return true;
}

}  // namespace

std::vector<std::string> FileDialogArguments(const FileDialogRequest &request) {
    // Values go in "--option=value" form, so a value that starts with '-'
    // is never read as an option.
    std::vector<std::string> arguments = {"zenity", "--file-selection", "--title=" + request.title};
    if (request.save) {
        arguments.push_back("--save");
        arguments.push_back("--confirm-overwrite");
    }
    if (!request.default_path.empty()) arguments.push_back("--filename=" + request.default_path);
    if (!request.pattern.empty()) arguments.push_back("--file-filter=" + request.description + " | " + request.pattern);
    return arguments;
}

FileDialogResult ShowFileDialog(const FileDialogRequest &request) {
    if (FileDialogHook hook = dialog_hook.load(std::memory_order_acquire)) {
        FileDialogResult result = hook(request, dialog_user.load(std::memory_order_relaxed));
        return result.chosen && !result.path.empty() ? result : kCancelled;
    }
    std::string output;
    int status = -1;
    if (!RunChooser(FileDialogArguments(request), &output, &status) || status != 0) return kCancelled;
    // One path and the line break after it.
    if (!output.empty() && output.back() == '\n') output.pop_back();
    if (output.empty() || output.find('\n') != std::string::npos || output.find('\0') != std::string::npos)
        return kCancelled;
    return {true, output};
}

FileDialogResult SaveFileDialog(const std::string &title, const std::string &default_path,
                                const std::string &pattern, const std::string &description) {
    return ShowFileDialog({true, title, default_path, pattern, description});
}

FileDialogResult OpenFileDialog(const std::string &title, const std::string &default_path,
                                const std::string &pattern, const std::string &description) {
    return ShowFileDialog({false, title, default_path, pattern, description});
}

void SetFileDialogHook(FileDialogHook hook, void *user) {
    dialog_user.store(user, std::memory_order_relaxed);
    dialog_hook.store(hook, std::memory_order_release);
}

}  // namespace fyr_editor
