// Shared device queues under threads: eight threads take and give back
// queues of a four-queue family without Vulkan objects, and submit through the
// per-queue lock. No two submissions may ever be inside one queue at once,
// and the bookkeeping counters must come back to where they started.
#include <vorn_vulkan/vorn.h>

#include "host_memory_checker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr u32 kQueues = 4;
constexpr u32 kThreads = 8;
constexpr u32 kRounds = 5000;

class QueueThreads : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(vorn__prepare_queue_lists(&lists, memory.allocator, 1), 1);
        family = vorn__register_queue_family(&lists, memory.allocator, 0, VORN_QUEUE_GRAPHICS | VORN_QUEUE_COMPUTE,
                                             kQueues);
        ASSERT_NE(family, nullptr);
        ASSERT_EQ(vorn__make_queue_array(family, memory.allocator, nullptr), 1);
    }
    void TearDown() override {
        if (family) vorn__free_queue_array(family, memory.allocator);
        vorn__free_queue_lists(&lists, memory.allocator);
    }

    StandaloneAllocator memory{1 << 20, 1 << 20};
    vorn_queue_lists lists{};
    vorn_queue_family *family = nullptr;
    std::atomic<u32> inside[kQueues] = {};
    std::atomic<u32> overlaps{0};
    std::atomic<u32> null_queues{0};
};

TEST_F(QueueThreads, SubmissionsNeverShareAQueueAtOnce) {
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (u32 t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            for (u32 round = 0; round < kRounds; ++round) {
                // Half the threads take by capability, half from the family itself.
                vorn_queue *queue = (t & 1) ? vorn__acquire_family_queue(family)
                                            : vorn__acquire_queue_from_lists(&lists, VORN_QUEUE_COMPUTE);
                if (!queue) {
                    null_queues.fetch_add(1);
                    continue;
                }
                vorn__lock_queue(queue);
                if (inside[queue->index].fetch_add(1) != 0) overlaps.fetch_add(1);
                std::this_thread::yield();  // stay inside long enough for an unlocked overlap to show
                inside[queue->index].fetch_sub(1);
                vorn__unlock_queue(queue);
                vorn__release_queue(&queue);
            }
        });
    }
    go.store(true);
    for (std::thread &thread : threads) thread.join();

    EXPECT_EQ(null_queues.load(), 0u) << "taking a queue never fails while the family has queues";
    EXPECT_EQ(overlaps.load(), 0u) << "two submissions were inside one queue at once";
    EXPECT_EQ(family->free.load(), (i32)kQueues);
    for (u32 j = 0; j < kQueues; ++j) EXPECT_EQ(family->queues[j].in_use.load(), 0u) << "queue " << j;
}

}  // namespace
