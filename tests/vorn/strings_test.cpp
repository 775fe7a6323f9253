// Renderer strings: counts with the terminator, exact reallocation sizes,
// appending, texts that name the string itself, and allocation failure.
#include <gtest/gtest.h>

#include <string>

#include "host_memory_checker.h"

namespace {

// Every test starts with a null s, and TearDown frees s before it counts blocks. A block left
// behind by a reallocation or a failed call therefore fails the test that caused it, even when the
// text came out right.
class VornStrings : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_NE(allocator, nullptr); }
    void TearDown() override {
        vorn_FreeString(allocator, &s);
        EXPECT_EQ(allocator->used_blocks, 0u) << "a string was leaked";
    }
    // Stops the allocator from adding pools: the next large request fails.
    void NoGrowth() { allocator->pools = nullptr; }

    StandaloneAllocator memory{1 << 20, 0};
    // Must stay below memory: members initialise in declaration order, and this copies a pointer
    // out of it.
    vorn_allocator *allocator = memory.allocator;
    char *s = nullptr;
};

TEST_F(VornStrings, AppendCountsTheTerminatorOnce) {
    EXPECT_EQ(vorn_AppendStringf(allocator, &s, "%s", "ab"), 2);
    EXPECT_EQ(vorn_StringCount(s), 3u);
    EXPECT_EQ(vorn_AppendStringf(allocator, &s, "c"), 1);
    EXPECT_EQ(vorn_StringCount(s), 4u);
    EXPECT_STREQ(s, "abc");
    EXPECT_EQ(vorn__vector_capacity(s), 4u);  // grown to exactly what is needed
    // "12-345" adds six characters to a count of 4, giving 10; the old terminator is overwritten,
    // not counted again.
    EXPECT_EQ(vorn_AppendStringf(allocator, &s, "%d-%d", 12, 345), 6);
    EXPECT_STREQ(s, "abc12-345");
    EXPECT_EQ(vorn_StringCount(s), 10u);
}

TEST_F(VornStrings, AppendingNothingFailsAndChangesNothing) {
    // Success returns the number of characters added, so an append that adds none reports -1, not
    // 0, and a null string stays null.
    EXPECT_EQ(vorn_AppendStringf(allocator, &s, "%s", ""), -1);
    EXPECT_EQ(s, nullptr);
    vorn_SetString(allocator, &s, "x");
    EXPECT_EQ(vorn_AppendStringf(allocator, &s, "%s", ""), -1);
    EXPECT_EQ(vorn_StringCount(s), 2u);
}

TEST_F(VornStrings, SetReallocatesOnlyWhenTooSmall) {
    struct Step {
        const char *text;
        u32 count, capacity;
    };
    const Step steps[] = {
        {"hello", 6, 6},          // new: exactly the size
        {"hi", 3, 6},             // fits: keeps the block
        {"", 1, 6},               // empty in a block that has room
        {"a longer text", 14, 14},
    };
    // The steps share one string, so their order matters: "hi" and "" reuse the 6 left by "hello",
    // and 14 exceeds it and reallocates.
    for (const Step &step : steps) {
        ASSERT_EQ(vorn_SetString(allocator, &s, step.text), 1);
        EXPECT_STREQ(s, step.text);
        EXPECT_EQ(vorn_StringCount(s), step.count) << step.text;
        EXPECT_EQ(vorn__vector_capacity(s), step.capacity) << step.text;
    }
    // A null text takes the string back to null, which makes the empty text below start without a
    // block to reuse.
    ASSERT_EQ(vorn_SetString(allocator, &s, nullptr), 1);
    EXPECT_EQ(s, nullptr);
    ASSERT_EQ(vorn_SetString(allocator, &s, ""), 1);  // an empty text in a new string takes 8
    EXPECT_EQ(vorn_StringCount(s), 1u);
    EXPECT_EQ(vorn__vector_capacity(s), 8u);
}

TEST_F(VornStrings, FormattedSetAndLongTexts) {
    ASSERT_EQ(vorn_SetStringf(allocator, &s, "%s/%s", "./", "vorn_log.txt"), 1);
    EXPECT_STREQ(s, ".//vorn_log.txt");
    // 2 + 1 + 12 characters and the terminator make 16.
    EXPECT_EQ(vorn_StringCount(s), 16u);
    std::string big(5000, 'q');
    ASSERT_EQ(vorn_SetStringf(allocator, &s, "<%s>", big.c_str()), 1);
    EXPECT_EQ(std::string(s), "<" + big + ">");
    EXPECT_EQ(vorn_StringCount(s), 5003u);
    EXPECT_EQ(vorn_AppendStringf(allocator, &s, "%s", big.c_str()), 5000);
    EXPECT_EQ(strlen(s), 10002u);
}

TEST_F(VornStrings, TheStringMayNameItself) {
    vorn_SetString(allocator, &s, "ab");
    // Both arguments point into the string being grown, so they must be read before its block is
    // released or overwritten.
    EXPECT_EQ(vorn_AppendStringf(allocator, &s, "%s%s", s, s), 4);
    EXPECT_STREQ(s, "ababab");
    ASSERT_EQ(vorn_SetStringf(allocator, &s, "[%s]", s), 1);
    EXPECT_STREQ(s, "[ababab]");
    // The source begins one byte inside the string it replaces, so the two texts overlap.
    ASSERT_EQ(vorn_SetString(allocator, &s, s + 1), 1);
    EXPECT_STREQ(s, "ababab]");
}

TEST_F(VornStrings, FailedAllocationKeepsTheOldString) {
    vorn_SetString(allocator, &s, "keep me");
    NoGrowth();
    // 2 MiB, twice the 1 MiB the fixture's memory is created with.
    std::string huge(2 << 20, 'z');
    EXPECT_EQ(vorn_SetString(allocator, &s, huge.c_str()), 0);
    EXPECT_STREQ(s, "keep me");
    EXPECT_EQ(vorn_SetStringf(allocator, &s, "%s", huge.c_str()), 0);
    EXPECT_STREQ(s, "keep me");
    EXPECT_EQ(vorn_AppendStringf(allocator, &s, "%s", huge.c_str()), -1);
    EXPECT_STREQ(s, "keep me");
    EXPECT_EQ(vorn_StringCount(s), 8u);
    EXPECT_EQ(vorn_AppendStringf(allocator, &s, "!"), 1);  // small requests still fit
    EXPECT_STREQ(s, "keep me!");
}

}  // namespace
