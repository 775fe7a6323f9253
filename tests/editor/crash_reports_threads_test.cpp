// Crashes on threads: only the first crashing thread reports, a second crash
// never ends the process under the first one's report, and a stack overflow
// on any thread the program starts is reported. The threads run in forked
// children.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include <sparkweave/core/jobs.h>
#include <sparkweave/sparkweave.h>
#include "../sanitizer_build.h"

#include "editor/platform/clock.h"
#include "editor/shell/crash_reports.h"
#include "support/crash_child.h"
#include "support/editor_test.h"

#if defined(FYR_TEST_ADDRESS_SANITIZER)
// The address sanitizer gives every thread an alternate signal stack of its
// own, which would hide a thread that lacks the program's: these tests run
// without it, as a release build does.
extern "C" const char *__asan_default_options() { return "use_sigaltstack=0"; }
#endif

namespace {

using namespace fyr_editor;
using namespace fyr_editor_test;

void CrashTwoThreadsTogether() {
    std::atomic<int> arrived{0};
    auto crash = [&arrived] {
        InstallThreadCrashStack();
        arrived.fetch_add(1);
        while (arrived.load() < 2) {
        }
        WriteToLowAddress();
    };
    std::thread first(crash), second(crash);
    first.join();
    second.join();
}

TEST(CrashThreadsTest, TwoThreadsCrashingTogetherLeaveOneReport) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        TempFolder user;
        ASSERT_TRUE(ExitedWith(RunCrashingChild(ChildSetupIn(user), CrashTwoThreadsTogether), 3));
        const std::string errors = fyr_test::read_file(user.File("stderr.txt"));
        EXPECT_TRUE(SanitizersQuiet(errors)) << errors;
        const std::vector<std::string> dumps = CrashFiles(user.Path(), ".dmp");
        const std::vector<std::string> texts = CrashFiles(user.Path(), ".txt");
        ASSERT_EQ(dumps.size(), 1u);
        ASSERT_EQ(texts.size(), 1u);
        const std::string text = fyr_test::read_file(texts[0]);
        EXPECT_NE(text.find("\r\nAccess: write to 0x10\r\n"), std::string::npos) << text;
        const std::string last_line = "\r\nMinidump: " + dumps[0] + "\r\n";
        EXPECT_EQ(text.rfind(last_line), text.size() - last_line.size()) << text;
    }
}

// A stack overflow on a thread the program started is handled on the
// alternate stack that the thread start installed (nothing in the thread
// asks for it), and is named as such: on a thread of the editor's own and on
// a worker of the particle library. A thread that runs without the crash
// stack ends the child with 97 before it overflows.
void OverflowUnlessTheCrashStackIsMissing() {
    if (!CrashThreadStackEnd()) _exit(97);
    Recurse(0);
}

void OverflowOnAStartedThread() {
    fyr_thread_handle thread =
        fyr__platform_start_thread([](void *) { OverflowUnlessTheCrashStackIsMissing(); }, nullptr, "overflow");
    fyr__platform_join_thread(thread);
}

// A job that overflows on a worker; the owner never runs it itself, as it
// never waits for its queue.
fyr_work_queue worker_queue;

void OverflowOnALibraryWorker() {
    alarm(120);  // a worker that never takes the job must not hang the test
    fyr_InitialiseMemory(64ull << 20);
    fyr_InitialiseLibrary(3, 0);
    if (fyr__started_worker_count() == 0) _exit(96);
    fyr__add_work_queue_entry(&worker_queue, nullptr, [](fyr_work_queue *, void *) {
        OverflowUnlessTheCrashStackIsMissing();
    });
    for (;;) pause();
}

TEST(CrashThreadsTest, StackOverflowOnAStartedThreadIsReported) {
    const struct {
        const char *name;
        void (*crash)();
    } cases[] = {{"editor thread", OverflowOnAStartedThread}, {"library worker", OverflowOnALibraryWorker}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder user;
        const int status = RunCrashingChild(ChildSetupIn(user), c.crash);
        ASSERT_TRUE(ExitedWith(status, 3)) << (WIFSIGNALED(status) ? "signal " : "exit ")
                                           << (WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
        const std::vector<std::string> texts = CrashFiles(user.Path(), ".txt");
        ASSERT_EQ(texts.size(), 1u);
        const std::string text = fyr_test::read_file(texts[0]);
        EXPECT_NE(text.find("\r\nException: 0xc00000fd (STACK_OVERFLOW)\r\n"), std::string::npos) << text;
    }
}

// The crash time is fixed and the dump's path made a named pipe with a small
// buffer, so that the first crash's report stalls in its dump until the pipe
// is drained. The second thread sees the dump's first bytes arrive, which
// proves the first thread is writing it, and crashes too; the pipe is
// drained only a moment later. The second crash must wait, and the first
// thread's text report must still be written.
constexpr i64 kCrashSeconds = 1700000000;  // 2023-11-14 22:13:20 UTC

void DrainLater(int pipe) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    fcntl(pipe, F_SETFL, fcntl(pipe, F_GETFL) & ~O_NONBLOCK);
    char chunk[4096];
    while (read(pipe, chunk, sizeof chunk) > 0) {
    }
}

void CrashWhileTheFirstReportIsWritten(const std::string &dump_path) {
    const int pipe = open(dump_path.c_str(), O_RDONLY | O_NONBLOCK);
    if (pipe < 0 || fcntl(pipe, F_SETPIPE_SZ, 4096) < 0) _exit(97);
    std::atomic<bool> go{false};
    std::thread first([&go] {
        InstallThreadCrashStack();
        while (!go.load()) {
        }
        std::abort();
    });
    std::thread second([&go, pipe] {
        InstallThreadCrashStack();
        go.store(true);
        char byte;
        while (read(pipe, &byte, 1) != 1) {
        }
        std::thread(DrainLater, pipe).detach();
        WriteToLowAddress();
    });
    first.join();
    second.join();
}

TEST(CrashThreadsTest, SecondCrashWaitsForTheFirstThreadsReport) {
    TempFolder user;
    const std::string dump_path = user.File("crashes/FYREditor-Alpha_33-20231114-221320.dmp");
    CrashChildSetup setup = ChildSetupIn(user);
    setup.time_zone = "UTC";
    const int status = RunCrashingChild(setup, [&dump_path] {
        SetWallClockHook([](void *) { return kCrashSeconds; }, nullptr);
        if (mkfifo(dump_path.c_str(), 0600) != 0) _exit(98);
        CrashWhileTheFirstReportIsWritten(dump_path);
    });
    ASSERT_TRUE(ExitedWith(status, 3));
    const std::string errors = fyr_test::read_file(user.File("stderr.txt"));
    EXPECT_TRUE(SanitizersQuiet(errors)) << errors;
    const std::string text = fyr_test::read_file(user.File("crashes/FYREditor-Alpha_33-20231114-221320.txt"));
    EXPECT_NE(text.find("\r\nException: 0xe0000001 (ABORT/TERMINATE (no SEH exception))\r\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\r\nMinidump: " + dump_path + "\r\n"), std::string::npos) << text;
}

}  // namespace
