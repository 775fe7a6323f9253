// The renderer's host allocator shared by eight threads: random allocate,
// aligned allocate, reallocate and free, with blocks handed between threads
// and pools added while other threads allocate. Afterwards the invariant
// checker must find the allocator consistent and the walk no block in use.
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "host_memory_checker.h"

namespace {

constexpr u64 KiB = 1024;

// One block owned by a single thread at a time. Byte i must hold seed + i modulo 256, so seed 250
// puts 4 in byte 10; a block overwritten through another one is then likely to show.
struct Live {
    u8 *p;
    u64 size;
    u8 seed;
};

void fill(const Live &l) {
    for (u64 i = 0; i < l.size; ++i) l.p[i] = (u8)(l.seed + i);
}
// Compares no more than the smaller of size and l.size, so the same check serves a block that has
// just grown or shrunk.
bool holds(const Live &l, u64 size) {
    for (u64 i = 0; i < size && i < l.size; ++i)
        if (l.p[i] != (u8)(l.seed + i)) return false;
    return true;
}

// Blocks passed from one thread to another, to be checked and freed there.
struct Exchange {
    std::mutex lock;
    std::vector<Live> blocks;
};

// Runs a weighted mix of steps out of 20: 7 allocate, 2 allocate aligned, 3 reallocate, 1 gives a
// block away, 1 takes one and 6 free. Faults are counted in *errors, which belongs to this thread,
// and the main thread reports them after the join.
void worker(vorn_allocator *a, Exchange *exchange, u32 seed, u32 steps, std::vector<Live> *left, int *errors) {
    std::mt19937 random(seed);
    // Sizes are spread evenly over their logarithm, from 2 bytes to about 16 KiB, so about half of
    // them are 128 bytes or less.
    std::uniform_real_distribution<double> log_size(0.0, std::log(16.0 * KiB));
    std::vector<Live> live;
    for (u32 step = 0; step < steps; ++step) {
        u32 choice = random() % 20;
        u64 size = (u64)std::exp(log_size(random)) + 1;
        u8 byte = (u8)random();
        // An empty list forces an allocation, so the branches below that index live or take its
        // back have an element to use.
        if (choice < 7 || live.empty()) {
            Live l = {(u8 *)vorn__allocate_or_grow(a, size), size, byte};
            if (!l.p) { ++*errors; return; }
            fill(l);
            live.push_back(l);
        } else if (choice < 9) {
            u64 alignment = 1ull << (random() % 10);
            Live l = {(u8 *)vorn__allocate_aligned_or_grow(a, size, alignment), size, byte};
            if (!l.p || (uintptr_t)l.p % alignment) { ++*errors; return; }
            fill(l);
            live.push_back(l);
        } else if (choice < 12) {
            Live &l = live[random() % live.size()];
            if (!holds(l, l.size)) ++*errors;
            u8 *p = (u8 *)vorn__reallocate_or_grow(a, l.p, size);
            if (!p) { ++*errors; return; }
            // The block may have moved, so the pointer is replaced before the check. l.size is
            // still the old size here: going from 100 to 40 bytes compares 40, going from 40 to
            // 100 also compares 40.
            l.p = p;
            if (!holds(l, size)) ++*errors;
            l = {p, size, byte};
            fill(l);
        } else if (choice < 13) {
            std::lock_guard<std::mutex> guard(exchange->lock);
            exchange->blocks.push_back(live.back());
            live.pop_back();
        } else if (choice < 14) {
            Live l = {};
            {
                std::lock_guard<std::mutex> guard(exchange->lock);
                // Leaving through continue also releases the lock. A block that is taken gets
                // copied out, so its check and free run without holding the exchange.
                if (exchange->blocks.empty()) continue;
                l = exchange->blocks.back();
                exchange->blocks.pop_back();
            }
            if (!holds(l, l.size)) ++*errors;
            if (vorn__allocator_free(a, l.p) != 1) ++*errors;
        } else {
            size_t i = random() % live.size();
            if (!holds(live[i], live[i].size)) ++*errors;
            if (vorn__allocator_free(a, live[i].p) != 1) ++*errors;
            // The last entry fills the gap, which avoids shifting the others; their order has no
            // meaning.
            live[i] = live.back();
            live.pop_back();
        }
    }
    *left = live;
}

TEST(HostMemoryThreads, EightThreadsKeepEveryInvariant) {
    StandaloneAllocator s(256 * KiB, 256 * KiB);
    vorn_allocator *a = s.allocator;
    constexpr u32 threads = 8, steps = 20000;
    Exchange exchange;
    // Both vectors get their full length before a thread starts, because the threads keep pointers
    // to the elements.
    std::vector<std::vector<Live>> left(threads);
    std::vector<int> errors(threads, 0);
    std::vector<std::thread> pool;
    for (u32 t = 0; t < threads; ++t)
        pool.emplace_back(worker, a, &exchange, 100 + t, steps, &left[t], &errors[t]);
    for (std::thread &t : pool) t.join();
    for (u32 t = 0; t < threads; ++t) EXPECT_EQ(errors[t], 0) << "thread " << t;

    // Checked while the leftover blocks are still in use, and again below once they are freed.
    EXPECT_EQ(host_memory_checker::check(a), "");
    EXPECT_GT(s.pools.count, 1u) << "the threads should have grown the allocator";
    for (auto &blocks : left)
        for (Live &l : blocks) {
            EXPECT_TRUE(holds(l, l.size));
            vorn__allocator_free(a, l.p);
        }
    for (Live &l : exchange.blocks) vorn__allocator_free(a, l.p);
    EXPECT_EQ(host_memory_checker::check(a), "");
    testing::internal::CaptureStdout();
    vorn_PrintMemoryBlocks(a, nullptr, 1, 0, 0, 0);
    std::string walk = testing::internal::GetCapturedStdout();
    EXPECT_NE(walk.find("Used blocks: 0\n"), std::string::npos) << walk;
}

// Many threads find a small allocator full at once: each may add a pool, and
// the owner's pool list must record every one of them.
TEST(HostMemoryThreads, ConcurrentGrowthRecordsEveryPool) {
    StandaloneAllocator s(64 * KiB, 64 * KiB);
    constexpr u32 threads = 8;
    std::vector<std::vector<void *>> blocks(threads);
    std::vector<std::thread> pool;
    for (u32 t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            // Nothing is freed meanwhile, so 8 x 64 x 8 KiB = 4 MiB must be held at once. Each
            // thread appends only to its own list, so the lists need no lock.
            for (u32 i = 0; i < 64; ++i) blocks[t].push_back(vorn__allocate_or_grow(s.allocator, 8 * KiB));
        });
    for (std::thread &t : pool) t.join();
    for (auto &list : blocks)
        for (void *p : list) EXPECT_NE(p, nullptr);
    // Compares the allocator's own count with the owner's; a pool lost in a race between two
    // growing threads would make them differ.
    EXPECT_EQ(s.allocator->pool_count, s.pools.count);
    EXPECT_EQ(host_memory_checker::check(s.allocator), "");
    for (auto &list : blocks)
        for (void *p : list) vorn__allocator_free(s.allocator, p);
    EXPECT_EQ(s.allocator->used_blocks, 0u);
}

}  // namespace
