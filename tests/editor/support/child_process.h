// Child processes for the editor's tests: a program run with its standard
// input on a pipe and its standard output and error in files, under a time
// limit; helper programs (xwd, convert, xdotool) run to their end.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../../sparkweave/test_files.h"

extern char **environ;

namespace fyr_editor_test {

// How long a helper program may run.
constexpr int kToolSeconds = 60;

// Variables to set (a value) or to remove (no value) for a child.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

inline std::vector<std::string> ChildEnvironment(const EnvironmentChanges &changes) {
    std::vector<std::string> result;
    for (char **entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (!changes.count(text.substr(0, text.find('=')))) result.push_back(text);
    }
    for (const auto &[name, value] : changes)
        if (value) result.push_back(name + "=" + *value);
    return result;
}

// How a child ended.
struct Exit {
    bool finished = false;  // false: killed at its time limit
    bool signalled = false;
    int code = -1;          // exit code, or the signal
};

// A child process with its standard input on a pipe and its standard output
// and error in files.
class Child {
public:
    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (input_ >= 0) close(input_);
    }

    bool Start(const std::vector<std::string> &arguments, const EnvironmentChanges &changes,
               const std::string &folder, const std::string &name) {
        out_path_ = folder + name + ".out.txt";
        err_path_ = folder + name + ".err.txt";
        int pipe_ends[2];
        if (pipe2(pipe_ends, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[0], STDIN_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        std::vector<std::string> environment = ChildEnvironment(changes);
        std::vector<char *> argv, envp;
        for (const std::string &argument : arguments) argv.push_back(const_cast<char *>(argument.c_str()));
        for (const std::string &variable : environment) envp.push_back(const_cast<char *>(variable.c_str()));
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        const int failed = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(pipe_ends[0]);
        input_ = pipe_ends[1];
        if (failed) pid_ = 0;
        return !failed;
    }

    // Waits for a line of standard output that starts with `prefix`; false
    // when the child ends first or the limit passes.
    bool WaitForLine(const std::string &prefix, std::string *line, int seconds) {
        const std::chrono::steady_clock::time_point limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < limit) {
            std::istringstream lines(Out());
            for (std::string text; std::getline(lines, text);)
                if (text.rfind(prefix, 0) == 0 && !lines.eof()) {
                    *line = text;
                    return true;
                }
            if (waitpid(pid_, nullptr, WNOHANG) != 0) {
                pid_ = 0;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Writes one byte to the child's standard input and keeps it open (a
    // paused run goes on).
    void Send() {
        const char byte = '\n';
        if (input_ >= 0) (void)!write(input_, &byte, 1);
    }

    // Ends the child's standard input (a paused run goes on). A child that
    // has ended already gives the write an error, not this program a
    // SIGPIPE (ignored from the fixture on).
    void Resume() {
        if (input_ < 0) return;
        const char byte = '\n';
        (void)!write(input_, &byte, 1);
        close(input_);
        input_ = -1;
    }

    Exit Finish(int seconds) {
        Resume();
        Exit exit;
        const std::chrono::steady_clock::time_point limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        int status = 0;
        while (pid_ > 0) {
            const pid_t done = waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                pid_ = 0;
                exit.finished = true;
                exit.signalled = WIFSIGNALED(status);
                exit.code = exit.signalled ? WTERMSIG(status) : WEXITSTATUS(status);
                break;
            }
            if (done < 0 || std::chrono::steady_clock::now() >= limit) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                pid_ = 0;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return exit;
    }

    std::string Out() const { return fyr_test::read_file(out_path_); }
    std::string Err() const { return fyr_test::read_file(err_path_); }

private:
    pid_t pid_ = 0;
    int input_ = -1;
    std::string out_path_, err_path_;
};

// Runs a helper program (xwd, convert, xdotool) to its end; its exit code,
// or -1 when it could not run or passed its limit.
inline int RunTool(const std::vector<std::string> &arguments, const std::string &folder,
                   std::string *output = nullptr) {
    Child child;
    static int count = 0;
    const std::string name = "tool" + std::to_string(++count);
    if (!child.Start(arguments, {}, folder, name)) return -1;
    const Exit exit = child.Finish(kToolSeconds);
    if (output) *output = child.Out();
    return exit.finished && !exit.signalled ? exit.code : -1;
}

// Sends keys, clicks or pointer moves with xdotool (its arguments after the
// program's name); true when it ran and succeeded.
inline bool Xdotool(const std::string &folder, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "xdotool");
    return RunTool(arguments, folder) == 0;
}

// Whether a program of that name is in one of PATH's folders.
inline bool ProgramInPath(const char *name) {
    const char *path = getenv("PATH");
    std::istringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && access((folder + "/" + name).c_str(), X_OK) == 0) return true;
    return false;
}

}  // namespace fyr_editor_test
