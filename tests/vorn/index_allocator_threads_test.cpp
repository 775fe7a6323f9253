// One index allocator shared by eight threads that take and give back indices
// at random, some of them given back by another thread than the one that took
// them. An ownership table (a flag per index) catches an index held by two
// owners at once; at the end every index must come back exactly once.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "host_memory_checker.h"

namespace {

constexpr u64 KiB = 1024;

struct Shared {
    vorn_index_allocator *a;
    u32 count;
    std::unique_ptr<std::atomic<u8>[]> owned;
    std::atomic<u32> double_owned{0};
    std::atomic<u32> refused_give_backs{0};
    std::mutex handed_lock;  // indices left for another thread to give back
    std::vector<u32> handed;
};

void take(Shared *s, std::vector<u32> *held) {
    u32 index = vorn__index_allocator_take(s->a);
    if (index == VORN_NO_BINDLESS_INDEX) return;  // all held at this moment
    if (index >= s->count || s->owned[index].exchange(1) != 0) {
        s->double_owned.fetch_add(1);
        return;
    }
    held->push_back(index);
}

void give_back(Shared *s, u32 index) {
    s->owned[index].store(0);
    if (vorn__index_allocator_give_back(s->a, index) != 1) s->refused_give_backs.fetch_add(1);
}

void worker(Shared *s, u32 seed, u32 steps) {
    std::mt19937 random(seed);
    std::vector<u32> held;
    for (u32 step = 0; step < steps; ++step) {
        u32 choice = random() % 10;
        if (choice < 5 || held.empty()) {
            take(s, &held);
        } else if (choice < 9) {
            size_t i = random() % held.size();
            u32 index = held[i];
            held[i] = held.back();
            held.pop_back();
            give_back(s, index);
        } else {
            std::lock_guard<std::mutex> guard(s->handed_lock);
            if (!s->handed.empty() && random() % 2) {
                held.push_back(s->handed.back());
                s->handed.pop_back();
            } else {
                s->handed.push_back(held.back());
                held.pop_back();
            }
        }
    }
    for (u32 index : held) give_back(s, index);
}

void run_threads(u32 count, u32 threads, u32 steps) {
    StandaloneAllocator host(256 * KiB, 256 * KiB);
    vorn_index_allocator a{};
    ASSERT_EQ(vorn__init_index_allocator(host.allocator, &a, count, VORN_BINDING_SAMPLED_IMAGE), 1);
    Shared s;
    s.a = &a;
    s.count = count;
    s.owned.reset(new std::atomic<u8>[count]());
    std::vector<std::thread> pool;
    for (u32 t = 0; t < threads; ++t) pool.emplace_back(worker, &s, 7 + t, steps);
    for (std::thread &t : pool) t.join();
    for (u32 index : s.handed) give_back(&s, index);

    EXPECT_EQ(s.double_owned.load(), 0u);
    EXPECT_EQ(s.refused_give_backs.load(), 0u);
    // Everything is back: the binding hands out each index once, then is full.
    std::vector<u32> seen(count, 0);
    for (u32 k = 0; k < count; ++k) {
        u32 index = vorn__index_allocator_take(&a);
        ASSERT_LT(index, count);
        ++seen[index];
    }
    EXPECT_EQ(vorn__index_allocator_take(&a), VORN_NO_BINDLESS_INDEX);
    for (u32 i = 0; i < count; ++i) EXPECT_EQ(seen[i], 1u) << i;
    vorn__free_index_allocator(host.allocator, &a);
}

// A small binding is full now and then, so the threads work mostly on the
// free stack; a large one also races on the fresh indices.
TEST(IndexAllocatorThreads, NoIndexHasTwoOwners) {
    struct Case {
        u32 count, steps;
    } cases[] = {{64, 40000}, {1024, 40000}, {1, 20000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        run_threads(c.count, 8, c.steps);
    }
}

// Two threads give the same index back at once: exactly one of them succeeds,
// and the index lies on the free stack once.
TEST(IndexAllocatorThreads, RacingGiveBacksOfOneIndex) {
    StandaloneAllocator host(64 * KiB, 64 * KiB);
    vorn_index_allocator a{};
    ASSERT_EQ(vorn__init_index_allocator(host.allocator, &a, 64, VORN_BINDING_SAMPLER), 1);
    for (u32 round = 0; round < 500; ++round) {
        u32 index = vorn__index_allocator_take(&a);
        ASSERT_NE(index, VORN_NO_BINDLESS_INDEX);
        std::atomic<i32> successes{0};
        std::thread first([&] { successes += vorn__index_allocator_give_back(&a, index); });
        std::thread second([&] { successes += vorn__index_allocator_give_back(&a, index); });
        first.join();
        second.join();
        ASSERT_EQ(successes.load(), 1) << "round " << round;
        ASSERT_EQ(a.stack_count.load(), 1u);
    }
    vorn__free_index_allocator(host.allocator, &a);
}

}  // namespace
