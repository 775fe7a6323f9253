// The pool allocator: size classes, the search and split rules, aligned
// allocation, freeing with merges, reallocation and growth.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "sparkweave/core/memory.h"
#include "sparkweave/core/store.h"

#include "private_pool.h"

namespace {

using fyr_test::PrivatePool;

u64 block_size_of(void *payload) { return fyr__block_size(fyr__block_of(payload)); }

}  // namespace

TEST(MemorySizeClasses, TableAndAdjustedSizes) {
    struct Case {
        u64 size;
        u32 row, list;
    } cases[] = {{16, 0, 2}, {40, 0, 5}, {56, 0, 7}, {64, 6, 0}, {104, 6, 20}, {1000, 9, 30},
                 {1 << 20, 20, 0}, {(1ull << 32) - 8, 31, 31}};
    for (const Case &c : cases) {
        u32 row = 99, list = 99;
        fyr__size_class(c.size, &row, &list);
        EXPECT_EQ(row, c.row) << c.size;
        EXPECT_EQ(list, c.list) << c.size;
    }
    EXPECT_EQ(fyr__adjust_allocation_size(0, 16, 8), 16u);
    EXPECT_EQ(fyr__adjust_allocation_size(17, 16, 8), 24u);
    EXPECT_EQ(fyr__adjust_allocation_size(24, 16, 8), 24u);
    EXPECT_EQ(fyr__adjust_allocation_size(5ull << 30, 16, 8), 1ull << 32);

    PrivatePool pool;
    void *zero = fyr__pool_allocate(pool.allocator, 0);
    void *seventeen = fyr__pool_allocate(pool.allocator, 17);
    ASSERT_TRUE(zero && seventeen);
    EXPECT_EQ(block_size_of(zero), 16u);
    EXPECT_EQ(block_size_of(seventeen), 24u);
    EXPECT_EQ((uintptr_t)zero % 8, 0u);
}

TEST(MemoryPool, RegionLayoutAndEndBlock) {
    PrivatePool pool;
    EXPECT_EQ(pool.allocator->total_pool_size, pool.first_payload());
    fyr_block_header *first = fyr__pool_first_block(pool.region);
    EXPECT_EQ((u8 *)fyr__block_payload(first), (u8 *)pool.region + 8);
    fyr_block_header *end = fyr__next_physical_block(first);
    EXPECT_EQ(fyr__block_size_word(end), 2u);  // size 0, the block before it is free
    EXPECT_EQ(fyr__block_previous(end), first);

    void *all = fyr__pool_allocate(pool.allocator, pool.first_payload());
    ASSERT_EQ(all, fyr__block_payload(first));
    EXPECT_EQ(fyr__block_size_word(end), 0u);
    EXPECT_EQ(fyr__pool_allocate(pool.allocator, 16), nullptr);
    EXPECT_EQ(fyr_FreeMemory(pool.allocator, all), 1);
    EXPECT_EQ(fyr_FreeMemory(pool.allocator, nullptr), 0);
    pool.expect_whole();
}

// Only the head of the request's own list is looked at; a block taken from a
// higher list is split unless the remainder's payload would be 16 bytes or less.
TEST(MemorySearch, OnlyTheListHeadIsExamined) {
    PrivatePool pool;
    fyr_allocator *a = pool.allocator;
    void *big_a = fyr__pool_allocate(a, 1000);  // list (9, 30)
    void *fence1 = fyr__pool_allocate(a, 16);
    void *big_b = fyr__pool_allocate(a, 992);   // list (9, 30)
    void *fence2 = fyr__pool_allocate(a, 16);
    fyr_FreeMemory(a, big_a);
    fyr_FreeMemory(a, big_b);  // head of (9, 30): 992 bytes, then big_a

    void *p = fyr__pool_allocate(a, 1000);
    EXPECT_NE(p, big_a) << "only the list's head may be examined";
    EXPECT_NE(p, big_b);
    EXPECT_EQ(fyr__pool_allocate(a, 992), big_b);
    void *whole = fyr__pool_allocate(a, 992);  // the head now is the 1000-byte block: taken whole
    EXPECT_EQ(whole, big_a);
    EXPECT_EQ(block_size_of(whole), 1000u);
    for (void *x : {p, big_a, big_b, fence1, fence2}) fyr_FreeMemory(a, x);
    pool.expect_whole();
}

TEST(MemorySearch, SplitOnlyWhenTheRemainderExceeds16Bytes) {
    struct Case {
        u64 free_size, request, expected_size;
    } cases[] = {
        {1040, 1000, 1000},  // remainder payload 24: split
        {1032, 1000, 1032},  // remainder payload 16: kept whole
    };
    for (const Case &c : cases) {
        PrivatePool pool;
        fyr_allocator *a = pool.allocator;
        void *block = fyr__pool_allocate(a, c.free_size);
        void *fence = fyr__pool_allocate(a, 16);
        fyr_FreeMemory(a, block);
        void *got = fyr__pool_allocate(a, c.request);
        EXPECT_EQ(got, block) << c.free_size;
        EXPECT_EQ(block_size_of(got), c.expected_size) << c.free_size;
        fyr_FreeMemory(a, got);
        fyr_FreeMemory(a, fence);
        pool.expect_whole();
    }
}

// Aligned results are multiples of the alignment; a leading gap that is cut is
// at least 32 bytes and becomes a free block of gap - 16 bytes.
TEST(MemoryAligned, GapTable) {
    struct Case {
        u64 alignment, offset_before;  // the free payload starts this far past an alignment boundary
        u64 expected_gap;
    } cases[] = {
        {8, 0, 0}, {16, 0, 0}, {16, 8, 40}, {32, 8, 56}, {32, 24, 40}, {64, 8, 56}, {64, 40, 88}, {256, 8, 248},
    };
    for (const Case &c : cases) {
        PrivatePool pool;
        fyr_allocator *a = pool.allocator;
        // Move the next free payload to the wanted offset: the pool's first
        // payload is 8 past a 16-byte boundary.
        u8 *first = (u8 *)fyr__block_payload(fyr__pool_first_block(pool.region));
        u64 want = c.offset_before;
        u64 pad = 0;
        while ((((uintptr_t)first + pad + (pad ? 16 : 0)) % c.alignment) != want) pad = pad ? pad + 8 : 16;
        void *spacer = nullptr;
        if (pad) {
            ASSERT_GE(pad, 16u);
            spacer = fyr__pool_allocate(a, pad);
            ASSERT_EQ(block_size_of(spacer), pad);
        }
        u8 *free_payload = first + (pad ? pad + 16 : 0);
        ASSERT_EQ((uintptr_t)free_payload % c.alignment, want);

        void *p = fyr_AllocateAligned(a, 100, c.alignment);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ((uintptr_t)p % c.alignment, 0u) << c.alignment;
        EXPECT_EQ((u64)((u8 *)p - free_payload), c.expected_gap) << c.alignment << " " << c.offset_before;
        EXPECT_GE(block_size_of(p), 100u);
        if (c.expected_gap) {
            fyr_block_header *gap = (fyr_block_header *)(free_payload - 16);
            EXPECT_TRUE(fyr__block_is_free(gap));
            EXPECT_EQ(fyr__block_size(gap), c.expected_gap - 16);
        }
        fyr_FreeMemory(a, p);
        fyr_FreeMemory(a, spacer);
        pool.expect_whole();
    }
}

TEST(MemoryReallocate, InPlaceMoveAndFailure) {
    PrivatePool pool;
    fyr_allocator *a = pool.allocator;

    void *p = fyr_Reallocate(a, nullptr, 40);  // null: allocates
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(block_size_of(p), 40u);
    memset(p, 0xAB, 40);

    void *grown = fyr_Reallocate(a, p, 400);  // the free tail follows: grows in place
    EXPECT_EQ(grown, p);
    EXPECT_EQ(block_size_of(grown), 400u);
    EXPECT_EQ(((u8 *)grown)[39], 0xAB);

    void *fence = fyr__pool_allocate(a, 16);
    void *moved = fyr_Reallocate(a, grown, 800);  // a used block follows: moves
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, grown);
    EXPECT_EQ(((u8 *)moved)[0], 0xAB);
    EXPECT_EQ(((u8 *)moved)[39], 0xAB);

    memset(moved, 0x5C, 800);
    void *too_big = fyr_Reallocate(a, moved, pool.first_payload());
    EXPECT_EQ(too_big, nullptr);
    EXPECT_EQ(((u8 *)moved)[799], 0x5C) << "a failed reallocation keeps the old block";

    EXPECT_EQ(fyr_Reallocate(a, moved, 0), nullptr);  // size 0 frees
    fyr_FreeMemory(a, fence);
    pool.expect_whole();
}

// Shrinking next to a free block merges the cut-off tail into it, so freeing
// everything leaves one block.
TEST(MemoryReallocate, ShrinkMergesWithFreeNeighbour) {
    PrivatePool pool;
    fyr_allocator *a = pool.allocator;
    void *p = fyr__pool_allocate(a, 1024);
    void *q = fyr__pool_allocate(a, 256);
    void *r = fyr__pool_allocate(a, 64);
    fyr_FreeMemory(a, q);  // p is followed by a free 256-byte block
    EXPECT_EQ(fyr_Reallocate(a, p, 200), p);
    fyr_block_header *tail = fyr__next_physical_block(fyr__block_of(p));
    EXPECT_TRUE(fyr__block_is_free(tail));
    EXPECT_EQ(fyr__block_size(tail), 1024u - 200u + 256u);
    EXPECT_FALSE(fyr__block_is_free(fyr__next_physical_block(tail)));

    // Shrinking by less than a block keeps the size.
    EXPECT_EQ(fyr_Reallocate(a, r, 40), r);
    EXPECT_EQ(block_size_of(r), 64u);
    fyr_FreeMemory(a, p);
    fyr_FreeMemory(a, r);
    pool.expect_whole();
}

// Random allocations, frees and reallocations (shrinking ones included) always
// end, once everything is freed, as one free block per pool.
TEST(MemoryPool, FreeingEverythingLeavesOneBlock) {
    PrivatePool pool;
    fyr_allocator *a = pool.allocator;
    std::mt19937 random(1234);
    std::vector<void *> live;
    for (int step = 0; step < 20000; ++step) {
        u32 op = random() % 8;
        if (op < 3 || live.empty()) {
            u64 size = random() % 2 ? 16 + random() % 256 : 16 + random() % 8192;
            void *p = op == 0 ? fyr_AllocateAligned(a, size, 16u << (random() % 4)) : fyr__pool_allocate(a, size);
            if (p) live.push_back(p);
        } else if (op < 6) {
            size_t i = random() % live.size();
            EXPECT_EQ(fyr_FreeMemory(a, live[i]), 1);
            live[i] = live.back();
            live.pop_back();
        } else {
            size_t i = random() % live.size();
            u64 size = block_size_of(live[i]);
            u64 n = op == 6 ? 16 + random() % (size + 1) : size + 8 + random() % 4096;  // shrink or grow
            if (void *p = fyr_Reallocate(a, live[i], n)) live[i] = p;
        }
    }
    std::shuffle(live.begin(), live.end(), random);
    for (void *p : live) fyr_FreeMemory(a, p);
    pool.expect_whole();
}

// The first block of a pool is freed with its free neighbour without anything
// touching the word in front of the pool.
TEST(MemoryPool, FirstBlockMergesWithoutTouchingTheLeadIn) {
    PrivatePool pool;
    fyr_allocator *a = pool.allocator;
    a->first_pool_lead_in = 0x1122334455667788ull;
    void *first = fyr__pool_allocate(a, 64);
    void *second = fyr__pool_allocate(a, 64);
    EXPECT_EQ(first, fyr__block_payload(fyr__pool_first_block(pool.region)));
    fyr_FreeMemory(a, second);
    fyr_FreeMemory(a, first);
    EXPECT_EQ(a->first_pool_lead_in, 0x1122334455667788ull);
    pool.expect_whole();
}

TEST(MemoryCheckedMemset, StaysInsideThePayload) {
    PrivatePool pool;
    u8 *p = (u8 *)fyr__pool_allocate(pool.allocator, 32);
    memset(p, 1, 32);
    EXPECT_EQ(fyr__checked_memset(p, p + 8, 0, 24), 1);
    EXPECT_EQ(p[7], 1);
    EXPECT_EQ(p[31], 0);
    memset(p, 1, 32);
    EXPECT_EQ(fyr__checked_memset(p, p + 8, 0, 25), 0);
    EXPECT_EQ(p[8], 1);
}

TEST(MemoryGlobal, GrowthNoticeForALargeRequest) {
    fyr_InitialiseMemory(128ull << 20);
    fyr_global_store *store = fyr__get_global_store();
    ASSERT_NE(store, nullptr);
    ASSERT_EQ(store->default_pool_size, 128ull << 20);
    u32 pools = store->pool_count;

    testing::internal::CaptureStdout();
    void *p = fyr__allocate(200ull << 20);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(out, "\033[0mSparkweave Notice: Ran out of memory, creating a new pool of size 268435456. \n\033[0m");
    EXPECT_EQ(store->pool_count, pools + 1);
    EXPECT_EQ(store->pool_sizes[pools], 256ull << 20);
    EXPECT_EQ(fyr_FreeMemory(fyr__get_allocator(), p), 1);
    fyr_pool_census c = fyr__pool_census(fyr__store_pool_region(store, pools));
    EXPECT_EQ(c.used_blocks, 0u);
    EXPECT_EQ(c.free_blocks, 1u);
}

// Requests of 4 GiB or more lie outside the size classes: they fail at once.
TEST(MemoryGlobal, HugeRequestsFailWithoutAddingAPool) {
    fyr_InitialiseMemory(128ull << 20);
    fyr_global_store *store = fyr__get_global_store();
    fyr_allocator *a = fyr__get_allocator();
    u32 pools = store->pool_count;
    void *small = fyr__allocate(64);
    ASSERT_NE(small, nullptr);
    memset(small, 7, 64);

    testing::internal::CaptureStdout();
    EXPECT_EQ(fyr__allocate(5ull << 30), nullptr);
    EXPECT_EQ(fyr__allocate(1ull << 32), nullptr);
    EXPECT_EQ(fyr__allocate_aligned(5ull << 30, 16), nullptr);
    EXPECT_EQ(fyr__pool_allocate(a, 5ull << 30), nullptr);
    EXPECT_EQ(fyr_Reallocate(a, small, 5ull << 30), nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "");
    EXPECT_EQ(store->pool_count, pools);
    EXPECT_EQ(((u8 *)small)[63], 7);
    fyr_FreeMemory(a, small);
}
