// Runs a piece of a test in a forked child process with its standard output
// captured: for what ends the library for the whole process (fyr_Shutdown and
// its leak report).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

namespace fyr_test {

struct ChildResult {
    int exit_code = -1;  // 128 + the signal's number when a signal ended the child
    std::string out;
};

// Runs `body` in a forked child with its standard output captured; the child
// exits with 0 unless the body returns false.
inline ChildResult run_in_child(const std::function<bool()> &body) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return {};
    fflush(stdout);
    pid_t pid = fork();
    if (pid < 0) {
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        return {};
    }
    if (pid == 0) {
        close(pipe_ends[0]);
        dup2(pipe_ends[1], STDOUT_FILENO);
        bool ok = body();
        fflush(stdout);
        _exit(ok ? 0 : 1);
    }
    close(pipe_ends[1]);
    ChildResult result;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipe_ends[0], buffer, sizeof(buffer))) > 0) result.out.append(buffer, (size_t)n);
    close(pipe_ends[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

}  // namespace fyr_test
