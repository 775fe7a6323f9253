// The pool allocator under concurrent use: eight threads allocate, free and
// reallocate on one allocator; each checks that its blocks keep their
// contents (no block is handed out twice), and at the end the pool is one
// free block again. The global allocator's thread caches under four threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "sparkweave/core/memory.h"

#include "private_pool.h"

namespace {

struct Live {
    u8 *p;
    u64 size;
    u8 fill;
};

bool intact(const Live &b) {
    for (u64 i = 0; i < b.size; ++i)
        if (b.p[i] != b.fill) return false;
    return true;
}

}  // namespace

TEST(MemoryThreads, EightThreadsEndWithOneFreeBlock) {
    fyr_test::PrivatePool pool(8u << 20);
    fyr_allocator *a = pool.allocator;

    std::atomic<int> damaged{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t]() {
            std::mt19937 random(100 + t);
            std::vector<Live> live;
            for (int step = 0; step < 20000; ++step) {
                u32 op = random() % 10;
                if (op < 4 || live.empty()) {
                    u64 size = 16 + random() % (random() % 4 ? 256 : 4096);
                    u8 *p = (u8 *)(op == 0 ? fyr_AllocateAligned(a, size, 64) : fyr__pool_allocate(a, size));
                    if (!p) continue;
                    Live b{p, size, (u8)(random() | 1)};
                    memset(p, b.fill, size);
                    live.push_back(b);
                } else if (op < 8) {
                    size_t i = random() % live.size();
                    if (!intact(live[i])) damaged++;
                    fyr_FreeMemory(a, live[i].p);
                    live[i] = live.back();
                    live.pop_back();
                } else {
                    size_t i = random() % live.size();
                    Live &b = live[i];
                    u64 n = op == 8 ? 16 + random() % b.size : b.size + random() % 2048;
                    u8 *p = (u8 *)fyr_Reallocate(a, b.p, n);
                    if (!p) continue;
                    u64 kept = n < b.size ? n : b.size;
                    for (u64 k = 0; k < kept; ++k)
                        if (p[k] != b.fill) {
                            damaged++;
                            break;
                        }
                    b = Live{p, n, (u8)(random() | 1)};
                    memset(p, b.fill, n);
                }
            }
            for (const Live &b : live) {
                if (!intact(b)) damaged++;
                fyr_FreeMemory(a, b.p);
            }
        });
    }
    for (std::thread &t : threads) t.join();

    EXPECT_EQ(damaged.load(), 0);
    pool.expect_whole();
}

// The global allocator's small blocks go through a cache per thread. Four
// threads churn small blocks (handing some to each other to free): no block
// is handed out twice, the counts take parked blocks as free while the
// threads live, and each thread's cache is back in the pool once it ends.
TEST(MemoryThreads, ThreadCachesCountAsFreeAndGoBackWhenTheirThreadEnds) {
    fyr_InitialiseMemory(64ull << 20);
    fyr_allocator *a = fyr__get_allocator();
    ASSERT_NE(a, nullptr);
    fyr__flush_thread_cache();
    const u32 used_before = a->used_block_count;
    const u32 raw_before = a->used_block_count.raw;
    const u64 free_before = a->total_free_size;

    std::atomic<int> damaged{0};
    std::atomic<u32> done{0};
    std::atomic<bool> finish{false};
    std::vector<std::vector<Live>> handed(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t]() {
            std::mt19937 random(300 + t);
            std::vector<Live> live;
            for (int step = 0; step < 40000; ++step) {
                if (live.size() < 200 || random() % 2) {
                    const u64 size = 1 + random() % 600;  // cached sizes and a little beyond
                    Live b{(u8 *)fyr__allocate(size), size, (u8)(random() | 1)};
                    if (!b.p) continue;
                    memset(b.p, b.fill, size);
                    live.push_back(b);
                } else {
                    const size_t i = random() % live.size();
                    if (!intact(live[i])) damaged++;
                    const bool small = fyr__block_size(fyr__block_of(live[i].p)) <= FYR_CACHE_LARGEST_BLOCK;
                    EXPECT_EQ(fyr_FreeMemory(a, live[i].p), 1);
                    // (A larger block may have merged with a free neighbour:
                    // freeing it twice is not caught.)
                    if (small) EXPECT_EQ(fyr_FreeMemory(a, live[i].p), 0) << "a parked block is not freed twice";
                    live[i] = live.back();
                    live.pop_back();
                }
            }
            // Half of what is left is freed by the next thread.
            handed[(t + 1) % 4].assign(live.begin(), live.begin() + live.size() / 2);
            live.erase(live.begin(), live.begin() + live.size() / 2);
            done++;
            while (done.load() < 4) std::this_thread::yield();
            for (const Live &b : handed[t]) {
                if (!intact(b)) damaged++;
                fyr_FreeMemory(a, b.p);
            }
            for (const Live &b : live) fyr_FreeMemory(a, b.p);
            done++;
            // Parked blocks count as free while their thread lives.
            while (!finish.load()) std::this_thread::yield();
        });
    }
    while (done.load() < 8) std::this_thread::yield();
    EXPECT_EQ(a->used_block_count, used_before);
    EXPECT_GT(a->used_block_count.raw, raw_before) << "the threads' caches hold blocks";
    finish = true;
    for (std::thread &t : threads) t.join();

    EXPECT_EQ(damaged.load(), 0);
    EXPECT_EQ(a->used_block_count.raw, raw_before) << "each cache went back when its thread ended";
    EXPECT_EQ(a->used_block_count, used_before);
    EXPECT_EQ(a->total_free_size, free_before);
}
