// Sanitizer builds poison every pool byte that no caller owns, so that an
// overflow past a pool block or a read after free is reported at the faulting
// access. Other builds skip these tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>

#include "sparkweave/core/containers.h"
#include "sparkweave/core/memory.h"
#include "sparkweave/core/store.h"

#include "private_pool.h"

namespace {

#if defined(FYR_POOL_POISONING)
#define SKIP_WITHOUT_POISONING() (void)0
#else
#define SKIP_WITHOUT_POISONING() GTEST_SKIP() << "pool poisoning is built only with AddressSanitizer"
#endif

// Accesses go through volatile pointers so that the compiler keeps them.
void write_u32(void *address) { *(volatile u32 *)address = 0x12345678u; }
u8 read_u8(const void *address) { return *(const volatile u8 *)address; }

// A pool vector of eight u32: 32 bytes of storage; writes 4 bytes just past it.
void overflow_pool_vector() {
    fyr_vector v = {};
    fyr__vector_reserve<u32>(&v, 8);
    write_u32(fyr__vector_at<u32>(&v, v.capacity));
}

// A 13-byte request lives in a 16-byte block; bytes 13-15 are slack.
void overflow_into_slack() {
    u8 *p = (u8 *)fyr__allocate(13);
    write_u32(p + 12);
}

// 16 bytes past the end land on the next block's header.
void overwrite_next_header() {
    u8 *p = (u8 *)fyr__allocate(64);
    memset(p + 64, 0, 16);
}

void write_before_block() {
    u8 *p = (u8 *)fyr__allocate(64);
    write_u32(p - 4);
}

void read_after_free() {
    u8 *p = (u8 *)fyr__allocate(48);
    fyr_FreeMemory(fyr__get_allocator(), p);
    read_u8(p + 8);
}

// A block that grew in place and then shrank: its old tail is poisoned again.
void read_past_shrunk_block() {
    u8 *p = (u8 *)fyr__allocate(64);
    p = (u8 *)fyr_Reallocate(fyr__get_allocator(), p, 512);
    memset(p, 1, 512);
    p = (u8 *)fyr_Reallocate(fyr__get_allocator(), p, 100);
    read_u8(p + 100);
}

// The pool reports faults at the line that makes them: the top frame of the
// report lies in this file, not inside the allocator.
#define AT_THIS_FILE "[^\n]*\n *#0 [^\n]*memory_poison_test\\.cpp"

}  // namespace

TEST(MemoryPoisonDeathTest, FaultsAreReportedWhereTheyHappen) {
    SKIP_WITHOUT_POISONING();
    fyr_InitialiseMemory(16ull << 20);
    struct Case {
        const char *name;
        void (*fault)();
        const char *report;
    } cases[] = {
        {"4 bytes past a pool vector", overflow_pool_vector, "use-after-poison.*WRITE of size 4" AT_THIS_FILE},
        {"into the slack of a 13-byte block", overflow_into_slack, "use-after-poison.*WRITE of size 4" AT_THIS_FILE},
        {"16 bytes over the next header", overwrite_next_header, "use-after-poison.*WRITE of size 16"},
        {"4 bytes before a block", write_before_block, "use-after-poison.*WRITE of size 4" AT_THIS_FILE},
        {"a read after free", read_after_free, "use-after-poison.*READ of size 1" AT_THIS_FILE},
        {"past a block shrunk in place", read_past_shrunk_block, "use-after-poison.*READ of size 1" AT_THIS_FILE},
    };
    for (const Case &c : cases) EXPECT_DEATH(c.fault(), c.report) << c.name;
}

#if defined(FYR_POOL_POISONING)
namespace {

// Exactly the bytes asked for are addressable; everything else of the pool is
// poisoned: headers, slack, free blocks.
struct PoisonedPool : fyr_test::PrivatePool {
    static constexpr u64 kBytes = 256 << 10;
    std::map<u8 *, u64> live;  // payload -> bytes asked for

    PoisonedPool() : PrivatePool(kBytes) {}

    // Walks the pool and compares each byte's state with the live blocks.
    void expect_exact(const char *step) const {
        u8 *begin = (u8 *)region;
        u8 *end = (u8 *)memory + kBytes;
        u8 *addressable_begin = nullptr, *addressable_end = nullptr;
        auto next = live.begin();
        for (u8 *b = begin; b < end; ++b) {
            if (!addressable_end || b >= addressable_end) {
                addressable_begin = next != live.end() ? next->first : end;
                addressable_end = next != live.end() ? next->first + next->second : end;
                if (next != live.end()) ++next;
            }
            bool owned = b >= addressable_begin && b < addressable_end;
            if (__asan_address_is_poisoned(b) == owned) {
                ADD_FAILURE() << step << ": byte " << (b - begin) << (owned ? " of a live block is poisoned"
                                                                           : " is addressable but nobody owns it");
                return;
            }
        }
    }
};

}  // namespace

// Random allocations, aligned allocations, frees and in-place and moving
// reallocations; after each batch of steps the poisoning matches the live
// blocks byte for byte, and with everything freed the whole pool is poisoned.
TEST(MemoryPoison, ExactlyTheRequestedBytesAreAddressable) {
    PoisonedPool pool;
    fyr_allocator *a = pool.allocator;
    std::mt19937 random(77);
    for (int step = 1; step <= 3000; ++step) {
        u32 op = random() % 8;
        if (op < 3 || pool.live.empty()) {
            u64 size = random() % 4 ? random() % 200 : random() % 3000;
            u8 *p = (u8 *)(op == 0 ? fyr_AllocateAligned(a, size, 16u << (random() % 3)) : fyr__pool_allocate(a, size));
            if (p) pool.live[p] = size;
            if (p && size) memset(p, 0xA5, size);
        } else {
            auto it = pool.live.begin();
            std::advance(it, random() % pool.live.size());
            if (op < 6) {
                EXPECT_EQ(fyr_FreeMemory(a, it->first), 1);
                pool.live.erase(it);
            } else {
                u64 size = 1 + random() % (op == 6 ? it->second + 1 : 4000);
                u8 *p = (u8 *)fyr_Reallocate(a, it->first, size);
                if (p) {
                    pool.live.erase(it);
                    pool.live[p] = size;
                    memset(p, 0x5A, size);
                }
            }
        }
        if (step % 250 == 0) pool.expect_exact("after a batch of steps");
    }
    while (!pool.live.empty()) {
        fyr_FreeMemory(a, pool.live.begin()->first);
        pool.live.erase(pool.live.begin());
    }
    pool.expect_exact("with everything freed");
}

// A block's slack may be written through the checked memset, and the walks
// over a pool (census, leak report) read poisoned headers and the poisoned
// payload of a 0-byte block without tripping.
TEST(MemoryPoison, CheckedMemsetAndWalksWorkOnPoisonedMemory) {
    PoisonedPool pool;
    u8 *p = (u8 *)fyr__pool_allocate(pool.allocator, 20);  // a 24-byte block
    u8 *q = (u8 *)fyr__pool_allocate(pool.allocator, 0);
    ASSERT_TRUE(p && q);
    EXPECT_TRUE(__asan_address_is_poisoned(p + 20));
    EXPECT_EQ(fyr__checked_memset(p, p + 16, 0, 8), 1);
    EXPECT_EQ(p[23], 0);
    EXPECT_EQ(fyr__checked_memset(p, p + 16, 0, 9), 0);

    fyr_pool_census census = fyr__pool_census(pool.region);
    EXPECT_EQ(census.used_blocks, 2u);
    EXPECT_EQ(census.free_blocks, 1u);
    testing::internal::CaptureStdout();
    EXPECT_EQ(fyr__print_leak_report(pool.allocator, pool.region), 2u);
    std::string report = testing::internal::GetCapturedStdout();
    EXPECT_NE(report.find("size: 16, offset: "), std::string::npos) << report;
    EXPECT_NE(report.find("Free blocks: 1, Used blocks: 2"), std::string::npos) << report;
    fyr_FreeMemory(pool.allocator, p);
    fyr_FreeMemory(pool.allocator, q);
}
#endif
