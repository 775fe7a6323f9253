// Crashing on purpose in a forked child: the child installs the crash handler
// over a given user folder and crashes; the parent waits for it and reads
// what it left in "<user folder>crashes".
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../../sparkweave/test_files.h"
#include "editor/shell/crash_reports.h"
#include "support/editor_test.h"

namespace fyr_editor_test {

// What the child does before it crashes.
struct CrashChildSetup {
    std::string user_folder;
    std::string stderr_path;  // the child's standard error goes here
    const char *gpu = nullptr;  // a GPU line to store, or none
    std::string path;     // PATH for the child ("" keeps it)
    bool display = false;  // false: DISPLAY unset, so no dialog
    const char *time_zone = nullptr;  // TZ for the child, or the parent's
};

// A child whose user folder is `user`, with its standard error in
// "stderr.txt" there.
inline CrashChildSetup ChildSetupIn(const TempFolder &user) {
    CrashChildSetup setup;
    setup.user_folder = user.Path();
    setup.stderr_path = user.File("stderr.txt");
    return setup;
}

// Runs `crash` in a child with the handler installed; returns the child's
// wait status. A child that survives its crash ends with 99.
inline int RunCrashingChild(const CrashChildSetup &setup, const std::function<void()> &crash) {
    const pid_t child = fork();
    if (child == 0) {
        FILE *errors = std::fopen(setup.stderr_path.c_str(), "w");
        if (errors) dup2(fileno(errors), 2);
        if (setup.display) setenv("DISPLAY", ":99", 1);
        else unsetenv("DISPLAY");
        if (!setup.path.empty()) setenv("PATH", setup.path.c_str(), 1);
        if (setup.time_zone) {
            setenv("TZ", setup.time_zone, 1);
            tzset();
        }
        fyr_editor::InstallCrashHandler(setup.user_folder.c_str(), "Alpha 33");
        if (setup.gpu) fyr_editor::SetCrashReportGpuName(setup.gpu);
        crash();
        _exit(99);
    }
    int status = -1;
    while (child > 0 && waitpid(child, &status, 0) < 0) {
    }
    return status;
}

inline bool ExitedWith(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

// The files in "<user folder>crashes" with the given extension, sorted.
inline std::vector<std::string> CrashFiles(const std::string &user_folder, const char *extension) {
    std::vector<std::string> files;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(user_folder + "crashes", error))
        if (entry.path().extension() == extension) files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// No sanitizer spoke in the child's standard error.
inline bool SanitizersQuiet(const std::string &errors) {
    return errors.find("Sanitizer") == std::string::npos && errors.find("runtime error") == std::string::npos;
}

// Every line ends in CR LF, and a CR is never anywhere else.
inline bool HasCrLfLines(const std::string &text) {
    if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return false;
    }
    return true;
}

// Recursion that overflows the calling thread's stack (the limit is volatile
// so that the compiler cannot see the recursion never ends).
inline volatile u32 recursion_limit = ~0u;
__attribute__((noinline)) inline u32 Recurse(u32 depth) {
    volatile char pad[256];
    pad[0] = (char)depth;
    if (depth >= recursion_limit) return (u32)pad[0];
    return Recurse(depth + 1) + (u32)pad[0];
}

// A write to address 0x10, which no process maps. Not watched by the thread
// sanitizer: two threads doing it at once are meant to crash, not to race.
__attribute__((no_sanitize("thread"))) inline void WriteToLowAddress() {
    volatile uintptr_t address = 0x10;
    *(volatile int *)address = 1;
}

}  // namespace fyr_editor_test
