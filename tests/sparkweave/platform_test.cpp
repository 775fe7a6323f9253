#include <sparkweave/sparkweave.h>

#include <gtest/gtest.h>

#include <atomic>

TEST(Platform, ClockIsMonotonicAndThreadsJoin) {
    u64 a = fyr__platform_counter();
    fyr__platform_sleep_ms(2);
    u64 b = fyr__platform_counter();
    EXPECT_GE(b - a, 2000000u);
    EXPECT_EQ(fyr__platform_frequency(), 1000000000u);
    EXPECT_GE(fyr__platform_processor_count(), 1u);

    std::atomic<int> ran{0};
    fyr_thread_handle t = fyr__platform_start_thread(
        [](void *p) { static_cast<std::atomic<int> *>(p)->fetch_add(1); }, &ran, "Sparkweave Test");
    ASSERT_NE(t, nullptr);
    fyr__platform_join_thread(t);
    EXPECT_EQ(ran.load(), 1);
}
