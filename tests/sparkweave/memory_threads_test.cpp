// The pool allocator under concurrent use: eight threads allocate, free and
// reallocate on one allocator; each checks that its blocks keep their
// contents (no block is handed out twice), and at the end the pool is one
// free block again.
#include <gtest/gtest.h>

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
