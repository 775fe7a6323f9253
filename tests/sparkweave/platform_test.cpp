// The platform layer: the clock, sleeps, processor count and threads, and
// the hook every started thread runs first.
#include <sparkweave/sparkweave.h>

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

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

namespace {

// What the thread-start hook saw: the threads it ran on, in order.
std::mutex hook_lock;
std::condition_variable hook_ran;
std::vector<pthread_t> hooked_threads;

void RecordHookedThread() {
    std::lock_guard<std::mutex> lock(hook_lock);
    hooked_threads.push_back(pthread_self());
    hook_ran.notify_all();
}

// Threads start on their own time: waits (a minute at most) until `count`
// hooks have run, and gives how many ran.
size_t HookedThreadCount(size_t count) {
    std::unique_lock<std::mutex> lock(hook_lock);
    hook_ran.wait_for(lock, std::chrono::minutes(1), [count] { return hooked_threads.size() >= count; });
    return hooked_threads.size();
}

struct HookFixture : testing::Test {
    void SetUp() override {
        hooked_threads.clear();
        fyr__platform_set_thread_start_hook(RecordHookedThread);
    }
    void TearDown() override { fyr__platform_set_thread_start_hook(nullptr); }
};

// The hook runs on the started thread itself, before its entry.
TEST_F(HookFixture, StartedThreadsRunTheHookFirst) {
    struct Seen {
        pthread_t thread;
        size_t hooks_before;
    } seen[3] = {};
    fyr_thread_handle threads[3];
    for (Seen &s : seen) {
        threads[&s - seen] = fyr__platform_start_thread(
            [](void *p) {
                Seen *s = static_cast<Seen *>(p);
                s->thread = pthread_self();
                std::lock_guard<std::mutex> lock(hook_lock);
                s->hooks_before = std::count_if(hooked_threads.begin(), hooked_threads.end(),
                                                [](pthread_t t) { return pthread_equal(t, pthread_self()); });
            },
            &s, "hook test");
        ASSERT_NE(threads[&s - seen], nullptr);
    }
    for (fyr_thread_handle thread : threads) fyr__platform_join_thread(thread);
    EXPECT_EQ(HookedThreadCount(3), 3u);
    for (const Seen &s : seen) {
        EXPECT_EQ(s.hooks_before, 1u) << "the hook ran once on the thread before its entry";
        EXPECT_FALSE(pthread_equal(s.thread, pthread_self()));
    }
}

// The library's workers and a stage's update thread are such threads.
TEST_F(HookFixture, WorkersAndStageThreadsRunTheHook) {
    fyr_InitialiseLibrary(4, 16ull << 20);
    const u32 workers = fyr__started_worker_count();
    ASSERT_GT(workers, 0u);
    EXPECT_EQ(HookedThreadCount(workers), workers);
    fyr_stage_info info;
    fyr_CreateStageInfo(&info, 0);
    fyr_stage *stage = fyr_CreateStage(&info);
    ASSERT_NE(stage, nullptr);
    fyr_UpdateStage(stage, 16.0);
    fyr_WaitForStageUpdate(stage);
    EXPECT_EQ(stage->thread_started, 1);
    EXPECT_EQ(HookedThreadCount(workers + 1u), workers + 1u);
    fyr_FreeStage(stage);
    fyr_Shutdown();
}

}  // namespace
