// The renderer's reports from several threads at once: validation messages
// kept once each, log lines and console warnings that stay whole, and report
// counts that add up.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host_memory_checker.h"

namespace {

namespace fs = std::filesystem;

constexpr int kThreads = 8;

// Runs the same body on several threads against one allocator, then checks that it is empty. A
// block lost or counted wrongly under contention shows up in TearDown.
class VornLogThreads : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_NE(allocator, nullptr); }
    void TearDown() override { EXPECT_EQ(allocator->used_blocks, 0u); }

    // Each thread gets its own copy of the body and its number from 0 to 7. All are joined before
    // the return, so the bodies may capture the test's locals by reference and the checks
    // afterwards need no lock.
    template <class F> static void RunThreads(F body) {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) threads.emplace_back(body, t);
        for (std::thread &thread : threads) thread.join();
    }

    StandaloneAllocator memory{1 << 20, 0};
    vorn_allocator *allocator = memory.allocator;
};

TEST_F(VornLogThreads, EachDistinctValidationMessageIsKeptOnce) {
    vorn_validation_messages set;
    vorn__init_validation_messages(&set, allocator);
    // Every thread reports the same 50 renderer errors in its own order and
    // 20 layer messages by id, some ids with a text of its own.
    RunThreads([&](int t) {
        for (int round = 0; round < 8; ++round)
            for (int i = 0; i < 50; ++i) {
                // Since 7 and 50 share no factor, i from 0 to 49 reaches each message once per
                // round. The other terms shift the start: in round 0, thread 0 begins 0, 7, 14 and
                // thread 1 begins 13, 20, 27.
                std::string message = "validation error " + std::to_string((i * 7 + t * 13 + round) % 50);
                vorn__report_validation_error_in(&set, VORN_DEVICE_FLAG_KEEP_VALIDATION, message.c_str());
                if (i < 20) {
                    // The text names its thread, so the threads offer different texts for the same
                    // id, and only the first to arrive may stay.
                    std::string text = "layer message " + std::to_string(i) + " from thread " + std::to_string(t);
                    vorn__keep_validation_message(&set, 0x1000 + (u64)i, text.c_str());
                }
            }
    });
    // 50 renderer errors and 20 layer ids, however often they were reported.
    EXPECT_EQ(vorn__validation_message_count(&set), 70u);
    for (int i = 0; i < 50; ++i) {
        std::string message = "validation error " + std::to_string(i);
        EXPECT_STREQ(vorn__find_validation_message(&set, vorn__hash_text(message.c_str())), message.c_str());
    }
    for (int i = 0; i < 20; ++i) {
        const char *text = vorn__find_validation_message(&set, 0x1000 + (u64)i);
        ASSERT_NE(text, nullptr);
        // With position 0, rfind only tests the beginning of the text. Which thread got there
        // first differs from run to run, so its number is left open.
        EXPECT_EQ(std::string(text).rfind("layer message " + std::to_string(i) + " from thread ", 0), 0u) << text;
    }
    EXPECT_EQ(vorn__vector_count(set.messages), 70u);
    vorn__free_validation_messages(&set);
}

TEST_F(VornLogThreads, LogLinesStayWhole) {
    fs::path folder = fs::temp_directory_path() / ("vorn_log_threads_" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    char *log_path = nullptr;
    ASSERT_EQ(vorn__set_log_path(allocator, &log_path, folder.c_str()), 1);
    ASSERT_EQ(vorn__create_log(log_path), 1);
    // Long enough that a line written in pieces would probably be mixed with others, and free of
    // spaces so that sscanf reads it back as one word.
    const std::string padding(300, '.');
    RunThreads([&](int t) {
        for (int i = 0; i < 200; ++i) vorn__log(log_path, "thread %d line %d %s end\n", t, i, padding.c_str());
    });
    std::ifstream in(folder / "vorn_log.txt");
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, "Start of Log");
    std::set<std::pair<int, int>> seen;
    while (std::getline(in, line)) {
        int t = -1, i = -1;
        char rest[400] = {};
        // The result is 3 as soon as both numbers and the padding are read, even if the end of the
        // line is missing, hence the separate check for " end". The width of 399 leaves room for
        // the terminator in the buffer.
        ASSERT_EQ(sscanf(line.c_str(), "thread %d line %d %399s", &t, &i, rest), 3) << line;
        EXPECT_EQ(std::string(rest), padding) << line;
        EXPECT_TRUE(line.ends_with(" end")) << line;
        // Insertion fails for a pair already seen, so a repeated line is caught here, and a lost
        // one by the total of 8 * 200 = 1600 below.
        EXPECT_TRUE(seen.insert({t, i}).second) << line;
    }
    EXPECT_EQ(seen.size(), (size_t)kThreads * 200);
    vorn_FreeString(allocator, &log_path);
    fs::remove_all(folder);
}

TEST_F(VornLogThreads, ConsoleWarningsStayWhole) {
    testing::internal::CaptureStdout();
    RunThreads([&](int t) {
        for (int i = 0; i < 100; ++i) vorn__console_warning("warning %d of thread %d\n", i, t);
    });
    std::string out = testing::internal::GetCapturedStdout();
    const std::string begin = "\x1b[1;33m", end = "\n\x1b[0m";
    size_t at = 0;
    int count = 0;
    // Walks the output one warning at a time. Each must start exactly where the one before ended,
    // so stray text between two warnings fails at once.
    while (at < out.size()) {
        ASSERT_EQ(out.compare(at, begin.size(), begin), 0) << "at " << at;
        size_t stop = out.find(end, at);
        ASSERT_NE(stop, std::string::npos);
        std::string body = out.substr(at + begin.size(), stop - at - begin.size());
        // An escape character inside the body would mean that another warning began before this
        // one was finished.
        EXPECT_EQ(body.find('\x1b'), std::string::npos) << body;
        at = stop + end.size();
        ++count;
    }
    EXPECT_EQ(count, kThreads * 100);
}

TEST_F(VornLogThreads, ReportCountsAddUp) {
    vorn_report_list list;
    vorn__init_report_list(&list, allocator);
    RunThreads([&](int t) {
        for (int i = 0; i < 300; ++i) vorn__add_report(&list, "message", "file.cpp", "function", i % 10);
    });
    ASSERT_EQ(vorn__vector_count(list.entries), 10u);
    for (u32 i = 0; i < 10; ++i) EXPECT_EQ(list.entries[i].count, kThreads * 30);
    vorn__free_report_list(&list);
}

}  // namespace
