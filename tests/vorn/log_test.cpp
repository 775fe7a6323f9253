// The renderer log and console reports: the log file's lines, coloured
// console warnings, Vulkan result reports, validation messages kept once, and
// the report list. Console output is captured from standard output.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host_memory_checker.h"

namespace {

namespace fs = std::filesystem;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// String macros, so that they join with neighbouring literals at compile time. The sequence
// selects bold yellow on an ANSI terminal, and RESET returns to normal text.
#define YELLOW "\x1b[1;33m"
#define RESET "\x1b[0m"

// Reads in binary mode so that line ends are compared as they were written. A file that cannot be
// opened gives an empty string, not an error.
std::string ReadFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives each test an empty folder, a log path inside it and an allocator of its own. The allocator
// must be empty again at the end, so a test has to free each string, message set and report list
// it makes.
class VornLog : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(allocator, nullptr);
        // The process id and the test name keep runs that happen at the same time out of each
        // other's folders.
        folder = fs::temp_directory_path() /
                 ("vorn_log_test_" + std::to_string(getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        ASSERT_EQ(vorn__set_log_path(allocator, &log_path, folder.c_str()), 1);
    }
    void TearDown() override {
        // Must come before the block count below, because the path itself is a block of this
        // allocator.
        vorn_FreeString(allocator, &log_path);
        EXPECT_EQ(allocator->used_blocks, 0u);
        fs::remove_all(folder);
    }

    // Declared before the pointer below, which is initialised from it; members are initialised in
    // the order of declaration.
    StandaloneAllocator memory{1 << 20, 0};
    vorn_allocator *allocator = memory.allocator;
    fs::path folder;
    char *log_path = nullptr;
};

TEST_F(VornLog, PathIsFolderSlashFileName) {
    EXPECT_EQ(std::string(log_path), folder.string() + "/vorn_log.txt");
    char *p = nullptr;
    ASSERT_EQ(vorn__set_log_path(allocator, &p, "./"), 1);
    EXPECT_STREQ(p, ".//vorn_log.txt");  // the default folder gives a doubled slash
    // A null folder clears the path and must release the earlier string, or the block count in
    // TearDown would not be zero.
    ASSERT_EQ(vorn__set_log_path(allocator, &p, nullptr), 1);
    EXPECT_EQ(p, nullptr);
}

TEST_F(VornLog, LogStartsFreshAndCollectsLines) {
    CaptureStdout();
    ASSERT_EQ(vorn__create_log(log_path), 1);
    vorn__log(log_path, "Create standard pipelines\n");
    vorn__log(log_path, "Pool %d of %s\n", 3, "Device");
    EXPECT_EQ(GetCapturedStdout(), "");  // informational lines go to the file only
    EXPECT_EQ(ReadFile(folder / "vorn_log.txt"), "Start of Log\nCreate standard pipelines\nPool 3 of Device\n");

    ASSERT_EQ(vorn__create_log(log_path), 1);  // a new device truncates the file
    EXPECT_EQ(ReadFile(folder / "vorn_log.txt"), "Start of Log\n");
}

TEST_F(VornLog, BackslashesInThePathNameTheSameFile) {
    // Only the separators change, and the result is read back through the ordinary path, so both
    // spellings have to reach the same file.
    std::string backslashed = folder.string();
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    char *path = nullptr;
    ASSERT_EQ(vorn__set_log_path(allocator, &path, backslashed.c_str()), 1);
    ASSERT_EQ(vorn__create_log(path), 1);
    vorn__log(path, "Create standard pipelines\n");
    EXPECT_EQ(ReadFile(folder / "vorn_log.txt"), "Start of Log\nCreate standard pipelines\n");
    vorn_FreeString(allocator, &path);
}

TEST_F(VornLog, UnwritableLogIsReportedOnceAndLinesAreDropped) {
    char *missing = nullptr;
    // Neither "no" nor "such" exists under the folder, so opening the log fails. Setting the path
    // still succeeds, because it does not touch the disk.
    ASSERT_EQ(vorn__set_log_path(allocator, &missing, (folder / "no" / "such").c_str()), 1);
    CaptureStdout();
    EXPECT_EQ(vorn__create_log(missing), 0);
    // Logging to a path that cannot be opened, or to null, drops the line silently. Only the
    // creation call reports, so the console holds one message after three calls.
    vorn__log(missing, "lost\n");
    vorn__log(nullptr, "lost too\n");
    EXPECT_EQ(GetCapturedStdout(), "Could Not Create Log file!\n");
    EXPECT_FALSE(fs::exists(folder / "no"));
    CaptureStdout();
    EXPECT_EQ(vorn__create_log(nullptr), 0);
    EXPECT_EQ(GetCapturedStdout(), "Could Not Create Log file!\n");
    vorn_FreeString(allocator, &missing);
}

TEST_F(VornLog, WarningsAreYellowWithTheResetAfterTheNewline) {
    vorn__create_log(log_path);
    CaptureStdout();
    // Goes to the console only, while the next call writes to both. That is why the log below
    // holds just the second text, and without colour sequences.
    vorn__console_warning("Fence wait timed out.\n");
    vorn__log_warning(log_path, "Unable to create window surface!\n");
    EXPECT_EQ(GetCapturedStdout(),
              YELLOW "Fence wait timed out.\n" RESET YELLOW "Unable to create window surface!\n" RESET);
    EXPECT_EQ(ReadFile(folder / "vorn_log.txt"), "Start of Log\nUnable to create window surface!\n");
}

// The sign of the result chooses the wording: negative values are errors, positive ones warnings.
// On the console the result's name follows the reset, uncoloured on a line of its own; in the log
// it is part of the one line. The code -12345 has no name but is still an error by its sign.
TEST_F(VornLog, VulkanResults) {
    struct Case {
        i32 result;
        const char *console;
        const char *log;
    };
    const Case cases[] = {
        {-4, YELLOW "Vorn Vulkan Error in x.cpp at line 7\n" RESET "ERROR_DEVICE_LOST\n",
         "Vorn Vulkan Error: ERROR_DEVICE_LOST in x.cpp at line 7\n"},
        {1000001003, YELLOW "Vorn Vulkan Warning: in x.cpp at line 7\n" RESET "SUBOPTIMAL_KHR\n",
         "Vorn Vulkan Warning: SUBOPTIMAL_KHR in x.cpp at line 7\n"},
        {2, YELLOW "Vorn Vulkan Warning: in x.cpp at line 7\n" RESET "TIMEOUT\n",
         "Vorn Vulkan Warning: TIMEOUT in x.cpp at line 7\n"},
        {-1000001004, YELLOW "Vorn Vulkan Error in x.cpp at line 7\n" RESET "ERROR_OUT_OF_DATE_KHR\n",
         "Vorn Vulkan Error: ERROR_OUT_OF_DATE_KHR in x.cpp at line 7\n"},
        {-12345, YELLOW "Vorn Vulkan Error in x.cpp at line 7\n" RESET "UNKNOWN_ERROR\n",
         "Vorn Vulkan Error: UNKNOWN_ERROR in x.cpp at line 7\n"},
    };
    for (const Case &c : cases) {
        // Truncates the file for each case, so the comparison below sees one header and one line,
        // not the lines of earlier cases.
        vorn__create_log(log_path);
        CaptureStdout();
        vorn__log_vulkan_result_to(log_path, c.result, "x.cpp", 7);
        EXPECT_EQ(GetCapturedStdout(), c.console) << c.result;
        EXPECT_EQ(ReadFile(folder / "vorn_log.txt"), std::string("Start of Log\n") + c.log) << c.result;
    }
    // Without a log path only the console hears of it.
    CaptureStdout();
    vorn__log_vulkan_result_to(nullptr, -1, "y.cpp", 1);
    EXPECT_EQ(GetCapturedStdout(), YELLOW "Vorn Vulkan Error in y.cpp at line 1\n" RESET "ERROR_OUT_OF_HOST_MEMORY\n");
}

TEST_F(VornLog, ResultNames) {
    // The value -13 has a name of its own, ERROR_UNKNOWN, which must not be confused with
    // UNKNOWN_ERROR, the answer for values without a name, such as 7.
    const std::pair<i32, const char *> names[] = {
        {0, "SUCCESS"},
        {-3, "ERROR_INITIALIZATION_FAILED"},
        {-13, "ERROR_UNKNOWN"},
        {-1000069000, "ERROR_OUT_OF_POOL_MEMORY"},
        {1000297000, "PIPELINE_COMPILE_REQUIRED"},
        {-1000174001, "ERROR_NOT_PERMITTED_KHR"},
        {1000268003, "OPERATION_NOT_DEFERRED_KHR"},
        {7, "UNKNOWN_ERROR"},
    };
    for (const auto &[value, name] : names) EXPECT_STREQ(vorn__vk_result_to_string(value), name) << value;
}

TEST_F(VornLog, PrintFrameGraphOnlyPrintsItsNotice) {
    CaptureStdout();
    // Null is enough here, since this build prints the notice in place of a graph.
    vorn_PrintFrameGraph(nullptr);
    EXPECT_EQ(GetCapturedStdout(),
              "--- Printing the frame graph is only available in debug mode or if you define VORN_DEBUGGING ---\n");
}

// Two independent flags are at work: 0x20 prints the message and 0x40 keeps it. The set is shared
// by all the cases, so their order matters: 0x20 must run while nothing is kept, and 0x60 finds
// the message that 0x40 kept.
TEST_F(VornLog, ValidationErrorsArePrintedEachTimeAndKeptOnce) {
    vorn_validation_messages set;
    vorn__init_validation_messages(&set, allocator);
    const char *message = "Error: duplicate resource name";
    struct Case {
        u32 flags;
        const char *console;
        u32 kept;
    };
    const Case cases[] = {
        {0, "", 0},
        {0x20, YELLOW "Vorn Validation Error: Error: duplicate resource name\n" RESET, 0},
        {0x40, "", 1},
        {0x60, YELLOW "Vorn Validation Error: Error: duplicate resource name\n" RESET, 1},
    };
    for (const Case &c : cases) {
        CaptureStdout();
        // Reported twice on purpose: the console text must appear twice, while the kept count does
        // not grow with the repeat.
        vorn__report_validation_error_in(&set, c.flags, message);
        vorn__report_validation_error_in(&set, c.flags, message);
        EXPECT_EQ(GetCapturedStdout(), std::string(c.console) + c.console) << c.flags;
        EXPECT_EQ(vorn__validation_message_count(&set), c.kept) << c.flags;
    }
    // Renderer errors carry no id, so the hash of their text serves as the key.
    EXPECT_STREQ(vorn__find_validation_message(&set, vorn__hash_text(message)), message);
    vorn__free_validation_messages(&set);
}

TEST_F(VornLog, LayerMessagesKeepTheirFirstTextPerId) {
    vorn_validation_messages set;
    vorn__init_validation_messages(&set, allocator);
    // A negative id becomes a very large unsigned key, 0xFFFFFFFFFFFFFFF9 for -7, and so sorts
    // behind 1 and 3 although it arrived first.
    EXPECT_EQ(vorn__keep_validation_message(&set, (u64)(i64)-7, "first"), 1);
    // A result of 0 means that the id is already there; the first text stays and the new one is
    // ignored.
    EXPECT_EQ(vorn__keep_validation_message(&set, (u64)(i64)-7, "second"), 0);
    EXPECT_EQ(vorn__keep_validation_message(&set, 3, "three"), 1);
    EXPECT_EQ(vorn__keep_validation_message(&set, 1, "one"), 1);
    EXPECT_STREQ(vorn__find_validation_message(&set, (u64)(i64)-7), "first");
    // Slots are handed out in order of arrival, so the third message is in slot 2, whatever the
    // place of its key in the sorted list.
    EXPECT_EQ(set.last_index, 2u);
    // Keys stay sorted whatever the order of arrival.
    for (u32 i = 1; i < vorn__vector_count(set.keys); ++i) EXPECT_LT(set.keys[i - 1].key, set.keys[i].key);

    // A message taken away frees its slot for the next new one.
    EXPECT_EQ(vorn__forget_validation_message(&set, 3), 1);
    EXPECT_EQ(vorn__forget_validation_message(&set, 3), 0);
    EXPECT_EQ(vorn__find_validation_message(&set, 3), nullptr);
    EXPECT_EQ(vorn__validation_message_count(&set), 2u);
    EXPECT_EQ(vorn__keep_validation_message(&set, 99, "ninety-nine"), 1);
    // Id 3 had slot 1, and that slot is used again for 99 before the storage grows.
    EXPECT_EQ(set.last_index, 1u);
    EXPECT_EQ(vorn__keep_validation_message(&set, 3, "three again"), 1);
    // No freed slot is left, so id 3 comes back in a new one at the end: slots 0 to 2 hold -7, 99
    // and 1, and slot 3 holds "three again".
    EXPECT_EQ(set.last_index, 3u);
    EXPECT_STREQ(vorn__find_validation_message(&set, 3), "three again");
    EXPECT_EQ(vorn__validation_message_count(&set), 4u);
    vorn__free_validation_messages(&set);

    // A zeroed set has no allocator, so keeping a message fails with -1, distinct from the 0 for a
    // duplicate. Freeing such a set must also be harmless.
    vorn_validation_messages never_initialised = {};
    EXPECT_EQ(vorn__keep_validation_message(&never_initialised, 1, "x"), -1);
    vorn__free_validation_messages(&never_initialised);
}

TEST_F(VornLog, ReportsArePrintedWithTheirCounts) {
    vorn_report_list list;
    vorn__init_report_list(&list, allocator);
    CaptureStdout();
    // An empty list prints nothing, not even the heading, and neither does a null list.
    vorn__print_reports(&list);
    vorn__print_reports(nullptr);
    EXPECT_EQ(GetCapturedStdout(), "");

    ASSERT_EQ(vorn__add_report(&list, "buffer too small", "buffers.cpp", "vorn_GrowBuffer", 40), 1);
    ASSERT_EQ(vorn__add_report(&list, "image not ready", "images.cpp", "vorn_CreateImage", 12), 1);
    // Equal to the first report in every argument, so it raises that entry's count to 2 and adds
    // no second entry. The entry keeps its place ahead of the image report.
    ASSERT_EQ(vorn__add_report(&list, "buffer too small", "buffers.cpp", "vorn_GrowBuffer", 40), 1);
    CaptureStdout();
    vorn__print_reports(&list);
    const char *dashes = "-------------------------------------------------\n";
    EXPECT_EQ(GetCapturedStdout(),
              std::string("--- Vorn Reports ---\n\n") +
                  "Count: 2. Message in file [buffers.cpp] function [vorn_GrowBuffer] on line 40: buffer too small\n" +
                  dashes +
                  "Count: 1. Message in file [images.cpp] function [vorn_CreateImage] on line 12: image not ready\n" +
                  dashes + "\n");
    vorn__free_report_list(&list);
}

}  // namespace
