// The renderer's host allocator: size rules, splitting and merging, aligned
// allocation, reallocation, growth by pools, the memory walk, linear arenas,
// and a randomized run against the invariant checker.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "host_memory_checker.h"

namespace {

// Exercises the host allocator from its size arithmetic up to whole random runs, and the linear
// arenas built on top of it. A test typically makes a small standalone allocator, often with
// growth turned off so that block positions can be predicted, and performs a few operations. It
// then compares pointers, block sizes and counters with worked values. `EXPECT_CONSISTENT` follows
// up by walking the pools and free lists, which catches damage that the returned pointers don't
// show. Many expected numbers rest on a 24-byte block header, sizes in multiples of 8 and a
// smallest block of 16 bytes.
constexpr u64 KiB = 1024, MiB = 1024 * 1024;

// Takes the usable address and steps back to the header, so the result means something only while
// a block still starts there.
u64 block_size_of(const void *usable) { return vorn__block_size(vorn__block_of(usable)); }
// Takes the header, not the usable address; callers convert with `vorn__block_of` first.
bool block_is_free(const void *block_header) { return vorn__block_is_free((const vorn_block_header *)block_header); }

// The checker returns an empty string when everything agrees, so a failure prints its description
// of the first mismatch.
#define EXPECT_CONSISTENT(allocator) EXPECT_EQ(host_memory_checker::check(allocator), "")

// Returns what the memory walk prints to stdout. A filter argument of 0 filters nothing, and
// `verbose` 0 leaves only the heading and the counts.
std::string walk_text(vorn_allocator *allocator, i32 verbose = 0, u32 category = 0, u32 command = 0, u32 kind = 0) {
    testing::internal::CaptureStdout();
    vorn_PrintMemoryBlocks(allocator, nullptr, verbose, category, command, kind);
    return testing::internal::GetCapturedStdout();
}

// The size is raised to the minimum, rounded up to the alignment and capped at 2^32: 0 becomes 16,
// 17 becomes 24, 100 with alignment 64 becomes 128, and 2^40 is cut to 2^32.
TEST(HostMemorySizes, AdjustedSizes) {
    struct Case {
        u64 size, minimum, alignment, expected;
    } cases[] = {
        {0, 16, 8, 16}, {17, 16, 8, 24}, {24, 16, 8, 24}, {(1ull << 32) - 1, 16, 8, 1ull << 32},
        {100, 16, 64, 128}, {1ull << 40, 16, 8, 1ull << 32},
    };
    for (const Case &c : cases)
        EXPECT_EQ(vorn__allocator_adjust_size(c.size, c.minimum, c.alignment), c.expected) << c.size;
}

// Below 64 bytes the row is 0 and the list is size / 8, so 56 gives list 7. From 64 on, the row is
// the highest set bit and the list counts 32nds of that power of two: 72 is 8 above 64 in steps of
// 2, list 4; 4224 is 128 above 4096 in steps of 128, list 1.
TEST(HostMemorySizes, SizeClasses) {
    struct Case {
        u64 size;
        u32 row, list;
    } cases[] = {
        {16, 0, 2}, {56, 0, 7}, {64, 6, 0}, {72, 6, 4}, {127, 6, 31}, {4096, 12, 0}, {4224, 12, 1},
        {(1ull << 31) + (1ull << 26), 31, 1}, {(1ull << 32) - 8, 31, 31},
    };
    for (const Case &c : cases) {
        // Preset to values no class has, so an output the call leaves unwritten is noticed.
        u32 row = 99, list = 99;
        vorn__allocator_size_class(c.size, &row, &list);
        EXPECT_EQ(row, c.row) << c.size;
        EXPECT_EQ(list, c.list) << c.size;
    }
}

TEST(HostMemoryBlocks, FreshAllocatorHasOneFreeBlockAndNoUsedOne) {
    StandaloneAllocator s(1 * MiB, 1 * MiB, false);
    ASSERT_NE(s.allocator, nullptr);
    EXPECT_EQ(walk_text(s.allocator, 1), "Current used blocks in VORN memory\n"
                                         "Free blocks: 1, Used blocks: 0\n"
                                         "Device allocations: 0, Renderer Allocations: 0, Filter Allocations: 0\n");
    EXPECT_EQ(s.allocator->used_blocks, 0u);
    EXPECT_EQ(s.allocator->free_blocks, 1u);
    // The two are equal because the pool's first header is not counted in `pool_bytes`; only
    // headers of later blocks are.
    EXPECT_EQ(s.allocator->pool_bytes, s.allocator->free_bytes);
    EXPECT_CONSISTENT(s.allocator);
}

// A free block of `free_size` is made at the front of a fresh pool (a used
// guard block behind it) and asked for `request` bytes.
TEST(HostMemoryBlocks, WholeBlockRule) {
    // The tail is free size - request - 24 for its header. 64 asked for 24 leaves 16, which stays
    // attached; 72 asked for 24 leaves 24, which is split off. 4216 and 4096 share row 12, list 0,
    // so that block is found in the request's own class and handed out uncut.
    struct Case {
        u64 free_size, request, handed_out;
    } cases[] = {
        {64, 40, 64},      // the tail would be 0 bytes
        {64, 24, 64},      // the tail would be exactly 16 bytes: kept whole
        {72, 24, 24},      // a 24-byte tail is cut off
        {80, 32, 32},      //
        {4216, 4096, 4216},  // head of the exact class list: whole, though a 96-byte tail would fit
    };
    for (const Case &c : cases) {
        StandaloneAllocator s(1 * MiB, 1 * MiB, false);
        void *block = vorn__allocator_allocate(s.allocator, c.free_size, 0);
        // Without a used block behind it, the freed block would merge with the rest of the pool
        // and lose its chosen size.
        void *guard = vorn__allocator_allocate(s.allocator, 16, 0);
        ASSERT_EQ(block_size_of(block), c.free_size);
        ASSERT_EQ(vorn__allocator_free(s.allocator, block), 1);
        void *again = vorn__allocator_allocate(s.allocator, c.request, 0);
        // The same address proves that the prepared block was used, so the size checked next is
        // the one the rule decided.
        EXPECT_EQ(again, block) << c.free_size << " asked " << c.request;
        EXPECT_EQ(block_size_of(again), c.handed_out) << c.free_size << " asked " << c.request;
        EXPECT_CONSISTENT(s.allocator);
        vorn__allocator_free(s.allocator, again);
        vorn__allocator_free(s.allocator, guard);
        EXPECT_EQ(s.allocator->used_blocks, 0u);
    }
}

TEST(HostMemoryBlocks, FreeingBetweenTwoFreeBlocksMergesAllThree) {
    StandaloneAllocator s(1 * MiB, 1 * MiB, false);
    void *a = vorn__allocator_allocate(s.allocator, 64, 0);
    void *b = vorn__allocator_allocate(s.allocator, 128, 0);
    void *c = vorn__allocator_allocate(s.allocator, 256, 0);
    // Keeps `c` from merging with the rest of the pool, so the merged size is exactly known.
    void *guard = vorn__allocator_allocate(s.allocator, 16, 0);
    vorn__allocator_free(s.allocator, a);
    vorn__allocator_free(s.allocator, c);
    u32 free_before = s.allocator->free_blocks;
    vorn__allocator_free(s.allocator, b);
    // `a`, `c` and the rest of the pool make three free blocks; freeing `b` joins it with `a` and
    // `c`, which leaves two.
    EXPECT_EQ(s.allocator->free_blocks, free_before - 1);
    EXPECT_TRUE(block_is_free(vorn__block_of(a)));
    // The 48 bytes are the headers of `b` and `c`, which become usable space: 496 in total.
    EXPECT_EQ(block_size_of(a), 64u + 128 + 256 + 48);
    EXPECT_EQ(vorn__block_next(vorn__block_of(a)), vorn__block_of(guard));
    EXPECT_CONSISTENT(s.allocator);
}

TEST(HostMemoryBlocks, FreeRefusesNullDoubleAndForeignPointers) {
    StandaloneAllocator s(1 * MiB, 1 * MiB, false), other(1 * MiB, 1 * MiB, false);
    EXPECT_EQ(vorn__allocator_free(s.allocator, nullptr), 0);
    void *a = vorn__allocator_allocate(s.allocator, 100, 0);
    void *b = vorn__allocator_allocate(s.allocator, 100, 0);
    // The refusal must leave `a` live, as the next line frees it through its own allocator.
    EXPECT_EQ(vorn__allocator_free(other.allocator, a), 0);
    EXPECT_EQ(vorn__allocator_free(s.allocator, a), 1);
    EXPECT_EQ(vorn__allocator_free(s.allocator, a), 0);  // still free
    EXPECT_EQ(vorn__allocator_free(s.allocator, b), 1);  // merges with a's block: a's header is gone
    // `b` now points into one large free block, so neither this free nor the reallocation below
    // may treat it as a used block.
    EXPECT_EQ(vorn__allocator_free(s.allocator, b), 0);
    EXPECT_EQ(vorn__allocator_reallocate(s.allocator, b, 10), nullptr);
    EXPECT_EQ(s.allocator->used_blocks, 0u);
    EXPECT_CONSISTENT(s.allocator);
    EXPECT_CONSISTENT(other.allocator);
}

TEST(HostMemoryAligned, FrontGapBecomesAFreeBlock) {
    StandaloneAllocator s(1 * MiB, 1 * MiB, false);
    void *first = vorn__allocator_allocate(s.allocator, 16, 0);
    ASSERT_EQ((uintptr_t)first % 16, 0u);
    // The free block behind `first` has its usable area 8 bytes off 16.
    u8 *rest = (u8 *)first + 16 + 24;
    // 16 usable bytes plus a 24-byte header put `rest` 40 bytes behind an address aligned to 16,
    // which is 8 off.
    ASSERT_EQ((uintptr_t)rest % 16, 8u);
    u8 *aligned = (u8 *)vorn__allocator_allocate_aligned(s.allocator, 100, 16);
    // The nearest aligned address is `rest` + 8, but a gap must hold a 24-byte header and a
    // 16-byte block. 8 and 24 are too small, so the first gap that works is 40.
    EXPECT_EQ(aligned, rest + 40);
    vorn_block_header *front = vorn__block_of(rest);
    EXPECT_TRUE(block_is_free(front));
    // The 40-byte gap less the 24-byte header of the aligned block.
    EXPECT_EQ(vorn__block_size(front), 16u);
    // Fills the whole request before the check, so a block that is too short would damage the
    // header behind it.
    memset(aligned, 0xAB, 100);
    EXPECT_CONSISTENT(s.allocator);
}

TEST(HostMemoryAligned, EveryAlignmentIsMet) {
    StandaloneAllocator s(4 * MiB, 1 * MiB, false);
    std::vector<void *> blocks;
    for (u64 alignment : {1ull, 8ull, 16ull, 32ull, 64ull, 256ull, 4096ull, 65536ull})
        for (u64 size : {1ull, 24ull, 100ull, 5000ull}) {
            void *p = vorn__allocator_allocate_aligned(s.allocator, size, alignment);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ((uintptr_t)p % alignment, 0u) << alignment;
            memset(p, 0x5A, size);
            blocks.push_back(p);
            // These results are freed with the others, and the loop below expects 1 for each, so a
            // failed small allocation shows up there.
            blocks.push_back(vorn__allocator_allocate(s.allocator, 8, 0));  // shifts the next start
        }
    EXPECT_EQ(vorn__allocator_allocate_aligned(s.allocator, 16, 24), nullptr);  // not a power of two
    EXPECT_CONSISTENT(s.allocator);
    // An aligned address is the usable start of its own block, so the plain free accepts it
    // without knowing the alignment.
    for (void *p : blocks) EXPECT_EQ(vorn__allocator_free(s.allocator, p), 1);
    EXPECT_EQ(s.allocator->used_blocks, 0u);
    EXPECT_CONSISTENT(s.allocator);
}

// Byte i is seed + i modulo 256; `holds` repeats the same formula.
void fill(void *p, u64 size, u8 seed) {
    for (u64 i = 0; i < size; ++i) ((u8 *)p)[i] = (u8)(seed + i);
}
bool holds(const void *p, u64 size, u8 seed) {
    for (u64 i = 0; i < size; ++i)
        if (((const u8 *)p)[i] != (u8)(seed + i)) return false;
    return true;
}

TEST(HostMemoryReallocate, InPlaceAndMovingRules) {
    StandaloneAllocator s(1 * MiB, 1 * MiB, false);
    vorn_allocator *a = s.allocator;

    void *p = vorn__allocator_allocate(a, 400, 0);
    fill(p, 400, 1);
    EXPECT_EQ(vorn__allocator_reallocate(a, p, 100), p) << "smaller keeps the pointer";
    EXPECT_TRUE(holds(p, 100, 1));
    // 100 is rounded up to a multiple of 8.
    EXPECT_EQ(block_size_of(p), 104u);
    EXPECT_CONSISTENT(a);  // the cut-off tail merged with the free block behind it

    EXPECT_EQ(vorn__allocator_reallocate(a, p, 1000), p) << "the free block behind is large enough";
    // Only the first 100 bytes are compared: shrinking gave up the rest, and growing back doesn't
    // restore it.
    EXPECT_TRUE(holds(p, 100, 1));
    EXPECT_CONSISTENT(a);

    void *guard = vorn__allocator_allocate(a, 16, 0);
    // The move below is forced only if `guard` directly follows `p`, so the layout is asserted
    // first.
    ASSERT_EQ(vorn__block_next(vorn__block_of(p)), vorn__block_of(guard));
    // Refilled with another seed over the full 1000 bytes, so the check after the move covers them
    // all.
    fill(p, 1000, 7);
    void *moved = vorn__allocator_reallocate(a, p, 3000);
    EXPECT_NE(moved, p) << "a used block behind: the contents move";
    EXPECT_TRUE(holds(moved, 1000, 7));
    EXPECT_TRUE(block_is_free(vorn__block_of(p)));
    EXPECT_CONSISTENT(a);

    void *fresh = vorn__allocator_reallocate(a, nullptr, 50);
    EXPECT_NE(fresh, nullptr);
    EXPECT_EQ(vorn__allocator_reallocate(a, fresh, 0), nullptr);
    // The freed block may have merged with a neighbour, so its old header either still says free
    // or reads as zero.
    EXPECT_TRUE(block_is_free(vorn__block_of(fresh)) || vorn__block_size_word(vorn__block_of(fresh)) == 0);
    vorn__allocator_free(a, moved);
    vorn__allocator_free(a, guard);
    EXPECT_EQ(a->used_blocks, 0u);
    EXPECT_CONSISTENT(a);
}

TEST(HostMemoryReallocate, FailureLeavesTheBlockAsItWas) {
    StandaloneAllocator s(256 * KiB, 256 * KiB, false);
    void *p = vorn__allocator_allocate(s.allocator, 300, 0);
    void *guard = vorn__allocator_allocate(s.allocator, 16, 0);
    fill(p, 300, 3);
    // 1 MiB exceeds the whole 256 KiB region, so neither growing in place nor moving can work.
    EXPECT_EQ(vorn__allocator_reallocate(s.allocator, p, 1 * MiB), nullptr);
    EXPECT_EQ(vorn__reallocate_or_grow(s.allocator, p, 1 * MiB), nullptr) << "an allocator without an owner cannot grow";
    EXPECT_EQ(vorn__allocator_reallocate(s.allocator, p, 1ull << 32), nullptr);
    EXPECT_TRUE(holds(p, 300, 3));
    // Still 304, which is 300 rounded up to 8: the failed calls neither split nor extended the
    // block.
    EXPECT_EQ(block_size_of(p), 304u);
    EXPECT_EQ(vorn__allocator_free(s.allocator, p), 1);
    EXPECT_EQ(vorn__allocator_free(s.allocator, guard), 1);
    EXPECT_CONSISTENT(s.allocator);
}

// The pool size is doubled until it is strictly above the request, then doubled once more. For 1
// MiB and a request of 4 MiB, 4 is not above 4, so it goes on to 8 and returns 16. A pool size of
// 0 still gives a non-zero result.
TEST(HostMemoryGrowth, PoolSizeRule) {
    struct Case {
        u64 pool_size, request, expected;
    } cases[] = {
        {32 * MiB, 100, 64 * MiB}, {8 * MiB, 100, 16 * MiB}, {64 * MiB, 100, 128 * MiB},
        {1 * MiB, 3 * MiB, 8 * MiB},  // 4 MiB is above the request, 8 MiB above that
        {1 * MiB, 4 * MiB, 16 * MiB}, {0, 0, 2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(vorn__grown_pool_size(c.pool_size, c.request), c.expected) << c.pool_size << " " << c.request;
}

// Fills the allocator's pools so that a request of `size` no longer fits.
std::vector<void *> fill_until_full(vorn_allocator *a, u64 size) {
    // Uses the plain allocate call, which adds no pool and so returns null in the end. The caller
    // has to free the blocks, and smaller requests may still fit afterwards.
    std::vector<void *> blocks;
    while (void *p = vorn__allocator_allocate(a, size, 0)) blocks.push_back(p);
    return blocks;
}

TEST(HostMemoryGrowth, FullAllocatorAddsTheNextPoolSizeAndRetriesOnce) {
    StandaloneAllocator s(64 * KiB, 32 * MiB);
    std::vector<void *> blocks = fill_until_full(s.allocator, 100);
    // Confirms that filling added no pool, so the second one counted below comes from
    // `vorn__allocate_or_grow`.
    ASSERT_EQ(s.pools.count, 1u);
    void *p = vorn__allocate_or_grow(s.allocator, 100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(s.pools.count, 2u);
    // Entry 0 is the first region. The configured 32 MiB is already above the request, so it is
    // doubled once.
    EXPECT_EQ(s.pools.sizes[1], 64 * MiB);
    EXPECT_EQ(s.allocator->pool_count, 2u);
    EXPECT_CONSISTENT(s.allocator);
    // Added before the census, whose used count must include the block from the new pool.
    blocks.push_back(p);
    vorn_memory_census census = vorn__memory_census(s.allocator);
    EXPECT_EQ(census.pools, 2u);
    EXPECT_EQ(census.used_blocks, blocks.size());
    EXPECT_EQ(census.free_bytes, s.allocator->free_bytes);
    // The walk covers the added pool too.
    EXPECT_NE(walk_text(s.allocator).find("Used blocks: " + std::to_string(blocks.size()) + "\n"), std::string::npos);
    for (void *b : blocks) vorn__allocator_free(s.allocator, b);
    // Blocks never merge across pools, so an empty allocator with two pools has two free blocks.
    EXPECT_NE(walk_text(s.allocator).find("Free blocks: 2, Used blocks: 0\n"), std::string::npos);
}

TEST(HostMemoryGrowth, FailuresAreNeverReportedAsSuccess) {
    StandaloneAllocator s(64 * KiB, 64 * KiB);
    EXPECT_EQ(vorn__allocate_or_grow(s.allocator, 1ull << 32), nullptr);
    // The size alone is below 2^32, but the room needed for an alignment of 64 takes it past that
    // limit.
    EXPECT_EQ(vorn__allocate_aligned_or_grow(s.allocator, (1ull << 32) - 16, 64), nullptr);
    EXPECT_EQ(s.pools.count, 1u) << "a request no pool can serve adds nothing";

    // An owner that already holds 64 pools adds none.
    for (u32 i = 1; i < VORN_MAXIMUM_POOLS; ++i) s.pools.regions[i] = nullptr;
    // Only the count is raised, to make the list look full. The entries behind the first are null
    // and own no memory.
    s.pools.count = VORN_MAXIMUM_POOLS;
    EXPECT_EQ(vorn__allocate_or_grow(s.allocator, 1 * MiB), nullptr);
    EXPECT_EQ(s.allocator->pool_count, 1u);
    // Put back so that the request below can grow, and so that the destructor sees the list as it
    // really is.
    s.pools.count = 1;

    // An aligned request grows enough for its alignment slack.
    void *p = vorn__allocate_aligned_or_grow(s.allocator, 200 * KiB, 4096);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ((uintptr_t)p % 4096, 0u);
    vorn__allocator_free(s.allocator, p);
    EXPECT_CONSISTENT(s.allocator);
}

TEST(HostMemoryGrowth, ChildAllocatorTakesItsPoolsFromItsParent) {
    StandaloneAllocator parent(1 * MiB, 1 * MiB);
    vorn_pool_list child_pools{};
    child_pools.pool_size = 64 * KiB;
    // With a source set, the child's regions are blocks of the parent rather than memory from the
    // process heap.
    child_pools.source = parent.allocator;
    vorn_allocator *child = vorn__create_allocator(&child_pools, 64 * KiB, nullptr);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(parent.allocator->used_blocks, 1u);
    void *p = vorn__allocate_or_grow(child, 100 * KiB);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(child_pools.count, 2u);
    // 64 KiB doubles to 128, the first size above 100, and once more to 256.
    EXPECT_EQ(child_pools.sizes[1], 256 * KiB);
    EXPECT_EQ(parent.allocator->used_blocks, 2u);
    EXPECT_CONSISTENT(child);
    // Hands the child's regions back to the parent, and `p` goes with them. `child` lives in that
    // memory, so it must not be used after this, and the call has to come before `parent` is
    // destroyed.
    vorn__release_pools(&child_pools);
    EXPECT_EQ(parent.allocator->used_blocks, 0u);
    EXPECT_CONSISTENT(parent.allocator);
}

TEST(HostMemoryWalk, ListsTaggedBlocksAndCountsDriverAllocations) {
    StandaloneAllocator s(1 * MiB, 1 * MiB, false);
    // The walk is expected to print 42 for the vector, the next number after this one.
    std::atomic<u32> ids{41};
    s.allocator->vector_ids = &ids;
    vorn_vector<u32> numbers = nullptr;
    vorn__vector_push_value<u32>(s.allocator, &numbers, 5u);
    // The tag word holds a marker, the category from bit 16 and the command from bit 24. Command 9
    // prints as Buffer; 30 has no name and prints as UNKNOWN.
    auto *driver = (vorn_host_allocation_tag *)vorn__allocator_allocate(s.allocator, 40, 0);
    *driver = {7, VORN_TAG_MARKER | (VORN_ALLOCATION_CATEGORY_DEVICE << 16) | (9u << 24)};
    auto *renderer = (vorn_host_allocation_tag *)vorn__allocator_allocate(s.allocator, 16, 0);
    *renderer = {8, VORN_TAG_MARKER | (VORN_ALLOCATION_CATEGORY_RENDERER << 16) | (30u << 24)};
    u64 *unknown = (u64 *)vorn__allocator_allocate(s.allocator, 24, 0);
    // Cleared so that leftover bytes can't be read as a tag and give the block a kind.
    unknown[0] = unknown[1] = 0;

    void *vector_block = vorn__vector_header(numbers);
    // The walk prints offsets relative to the allocator's own address.
    long base = (long)(uintptr_t)s.allocator;
    char line[512];
    snprintf(line, sizeof line, "Allocation: %p, id: 42, size: %zu, offset: %zi, type: vector\n", vector_block,
             (size_t)block_size_of(vector_block), (long)(uintptr_t)vector_block - base);
    std::string vector_line = line;
    snprintf(line, sizeof line, "Vulkan allocation: %p, Timestamp: 7, Category: Device, Command: Buffer\n",
             (void *)driver);
    std::string driver_line = line;
    snprintf(line, sizeof line, "Vulkan allocation: %p, Timestamp: 8, Category: Renderer, Command: UNKNOWN\n",
             (void *)renderer);
    std::string renderer_line = line;
    snprintf(line, sizeof line, "Unknown Block - size: 24 (%p) Offset from allocator: %zi\n", (void *)unknown,
             (long)(uintptr_t)unknown - base);
    std::string unknown_line = line;
    const std::string head = "Current used blocks in VORN memory\n";
    // The used blocks are the vector, the two tagged blocks and the unknown one; the rest of the
    // pool is the single free block.
    const std::string counts = "Free blocks: 1, Used blocks: 4\n";

    // The lines come in address order, which here is the order of allocation. In the filtered
    // walks below, the device and renderer counts stay the same, and only the filter count depends
    // on category and command.
    EXPECT_EQ(walk_text(s.allocator, 1), head + vector_line + driver_line + renderer_line + unknown_line + counts +
                                             "Device allocations: 1, Renderer Allocations: 1, Filter Allocations: 0\n");
    // Category and command filters drop the other driver blocks and the unknown one.
    EXPECT_EQ(walk_text(s.allocator, 1, VORN_ALLOCATION_CATEGORY_DEVICE, 9),
              head + vector_line + driver_line + counts +
                  "Device allocations: 1, Renderer Allocations: 1, Filter Allocations: 1\n");
    // A kind filter lists only blocks of that kind.
    EXPECT_EQ(walk_text(s.allocator, 1, 0, 0, VORN_KIND_VECTOR << 16),
              head + vector_line + counts + "Device allocations: 1, Renderer Allocations: 1, Filter Allocations: 0\n");
    // Not verbose: the counts only.
    EXPECT_EQ(walk_text(s.allocator, 0),
              head + counts + "Device allocations: 1, Renderer Allocations: 1, Filter Allocations: 0\n");
    // Releases just the vector; the other three blocks go when `s` releases its pool.
    vorn__vector_release(s.allocator, &numbers);
}

// The cases include both ends of the table: 0 and 27 lie outside the named commands, 1 and 26
// inside.
TEST(HostMemoryWalk, CommandNames) {
    struct Case {
        u32 command;
        const char *name;
    } cases[] = {{0, "UNKNOWN"}, {1, "Surface"}, {3, "Instance"}, {10, "Allocate Memory Pool"},
                 {21, "Image"}, {26, "Compute Pipeline"}, {27, "UNKNOWN"}};
    for (const Case &c : cases) EXPECT_STREQ(vorn__allocation_command_name(c.command), c.name);
}

TEST(LinearArena, ChainsThenConsolidatesAtReset) {
    StandaloneAllocator s(4 * MiB, 4 * MiB);
    vorn_linear_arena arena;
    ASSERT_EQ(vorn__init_linear_arena(&arena, s.allocator, nullptr, 256 * KiB), 1);
    u8 *a = (u8 *)vorn__linear_allocate(&arena, 1);
    u8 *b = (u8 *)vorn__linear_allocate(&arena, 1);
    // A 1-byte request still takes 16 bytes, which keeps the next address aligned to 16.
    EXPECT_EQ(b - a, 16);
    EXPECT_EQ((uintptr_t)a % 16, 0u);

    void *big = vorn__linear_allocate(&arena, 300 * KiB);
    ASSERT_NE(big, nullptr);
    memset(big, 1, 300 * KiB);
    ASSERT_EQ(vorn__linear_arena_block_count(&arena), 2u);
    // The arena's 256 KiB can't hold 300 KiB, so a block of twice that size is chained.
    EXPECT_EQ(arena.next->capacity, 512 * KiB);
    // Rounds the base up to 16; the outer remainder turns a distance of 16 into 0 when the base is
    // already aligned.
    EXPECT_EQ((u8 *)big, arena.next->base + ((16 - (uintptr_t)arena.next->base % 16) % 16));

    vorn__reset_linear_arena(&arena);
    EXPECT_EQ(vorn__linear_arena_block_count(&arena), 1u);
    // The reset replaces the chain by one block with the summed capacity, 256 + 512 KiB, so the
    // same load fits next time without chaining.
    EXPECT_EQ(arena.capacity, 768 * KiB);
    EXPECT_EQ(arena.used, 0u);
    EXPECT_EQ(s.allocator->used_blocks, 1u) << "chained memory and records went back";

    vorn__reset_linear_arena(&arena);
    EXPECT_EQ(arena.capacity, 768 * KiB) << "a single block is only emptied";
    EXPECT_EQ(vorn__linear_allocate(&arena, 1ull << 40), nullptr);
    EXPECT_EQ(vorn__linear_arena_block_count(&arena), 1u) << "an impossible request chains nothing";
    vorn__free_linear_arena(&arena);
    EXPECT_EQ(s.allocator->used_blocks, 0u);
    EXPECT_CONSISTENT(s.allocator);
}

// A fresh block holds a request of its whole capacity wherever the allocator
// places it: the first block, and a block chained for one request.
TEST(LinearArena, AFreshBlockHoldsItsWholeCapacity) {
    // One padding leaves the arena's memory aligned to 16 and the other 8 bytes off. Its full
    // capacity must be available in both cases, so the alignment loss can't come out of it.
    for (u64 padding : {16ull, 24ull}) {  // moves the arena's blocks by 8 bytes
        StandaloneAllocator s(1 * MiB, 1 * MiB, false);
        void *pad = vorn__allocator_allocate(s.allocator, padding, 0);
        vorn_linear_arena arena;
        ASSERT_EQ(vorn__init_linear_arena(&arena, s.allocator, nullptr, 64), 1);
        EXPECT_NE(vorn__linear_allocate(&arena, 64), nullptr) << padding;
        EXPECT_EQ(vorn__linear_arena_block_count(&arena), 1u) << padding;
        // 127 rounds up to 128, twice the first block's 64, so the request fills the chained block
        // completely.
        EXPECT_NE(vorn__linear_allocate(&arena, 127), nullptr) << padding;  // chains a block of 128
        EXPECT_EQ(vorn__linear_arena_block_count(&arena), 2u) << padding;
        vorn__free_linear_arena(&arena);
        vorn__allocator_free(s.allocator, pad);
        EXPECT_EQ(s.allocator->used_blocks, 0u);
        EXPECT_CONSISTENT(s.allocator);
    }
}

TEST(LinearArena, WithoutAnAllocatorItNeverGrows) {
    StandaloneAllocator s(1 * MiB, 1 * MiB, false);
    vorn_linear_arena arena;
    ASSERT_EQ(vorn__init_linear_arena(&arena, s.allocator, nullptr, 1 * KiB), 1);
    // Cleared only after the setup, so the arena keeps its first block but has nowhere to get
    // another.
    arena.allocator = nullptr;
    EXPECT_NE(vorn__linear_allocate(&arena, 1000), nullptr);
    // 1000 of the 1024 bytes are taken, so 100 more can't fit.
    EXPECT_EQ(vorn__linear_allocate(&arena, 100), nullptr);
    // Rounding this size up to 16 would wrap around to almost nothing, so it must be refused
    // before that.
    EXPECT_EQ(vorn__linear_allocate(&arena, ~0ull), nullptr);
    EXPECT_EQ(vorn__linear_arena_block_count(&arena), 1u);
    // The arena has lost its allocator, so the test returns the memory itself.
    vorn__allocator_free(s.allocator, arena.base);

    vorn_linear_arena empty;
    // `empty` starts uninitialized, so the failing setup must still write its fields: the
    // allocation below reads them.
    EXPECT_EQ(vorn__init_linear_arena(&empty, nullptr, nullptr, 1 * KiB), 0);
    EXPECT_EQ(vorn__linear_allocate(&empty, 1), nullptr);
}

// Random allocate / aligned allocate / reallocate / free against the checker,
// with every live block's contents verified before it changes hands.
TEST(HostMemoryProperty, RandomOperationsKeepEveryInvariant) {
    StandaloneAllocator s(256 * KiB, 256 * KiB);
    vorn_allocator *a = s.allocator;
    // One block the test owns; `seed` and `size` are enough to recompute its expected contents.
    struct Live {
        u8 *p;
        u64 size;
        u8 seed;
    };
    std::vector<Live> live;
    // A fixed seed, so the engine yields the same numbers in every run.
    std::mt19937 random(1234);
    // Sizes are drawn evenly on a logarithmic scale from 1 byte to 64 KiB, so about half are below
    // 256 bytes and small blocks are tested as much as large ones.
    std::uniform_real_distribution<double> log_size(0.0, std::log(64.0 * 1024));
    for (u32 step = 0; step < 60000; ++step) {
        u32 choice = random() % 10;
        u64 size = (u64)std::exp(log_size(random));
        u8 seed = (u8)random();
        // Of ten choices, three allocate, one allocates aligned, two reallocate and four free.
        // Allocating and freeing are thus equally likely, except that an empty list always
        // allocates.
        if (choice < 3 || live.empty()) {
            u8 *p = (u8 *)vorn__allocate_or_grow(a, size);
            ASSERT_NE(p, nullptr);
            fill(p, size, seed);
            live.push_back({p, size, seed});
        } else if (choice < 4) {
            // Powers of two from 1 to 4096.
            u64 alignment = 1ull << (random() % 13);
            u8 *p = (u8 *)vorn__allocate_aligned_or_grow(a, size, alignment);
            ASSERT_NE(p, nullptr);
            ASSERT_EQ((uintptr_t)p % alignment, 0u);
            fill(p, size, seed);
            live.push_back({p, size, seed});
        } else if (choice < 6) {
            Live &l = live[random() % live.size()];
            ASSERT_TRUE(holds(l.p, l.size, l.seed));
            u8 *p = (u8 *)vorn__reallocate_or_grow(a, l.p, size ? size : 1);
            ASSERT_NE(p, nullptr);
            // Compared with the old seed over the smaller of both sizes, before the block is
            // filled with the new pattern.
            ASSERT_TRUE(holds(p, std::min(l.size, size ? size : 1), l.seed));
            // `l` refers to the entry in `live`, so this replaces the old pointer, which must not
            // be used again.
            l = {p, size ? size : 1, seed};
            fill(l.p, l.size, l.seed);
        } else {
            size_t i = random() % live.size();
            ASSERT_TRUE(holds(live[i].p, live[i].size, live[i].seed));
            ASSERT_EQ(vorn__allocator_free(a, live[i].p), 1);
            // The last entry fills the hole, which is cheap and harmless because the order of
            // `live` doesn't matter.
            live[i] = live.back();
            live.pop_back();
        }
        // The check walks every block and list, so it runs only on every 2000th step, 30 times in
        // all.
        if (step % 2000 == 0) {
            ASSERT_EQ(host_memory_checker::check(a), "") << "step " << step;
        }
    }
    // Without a second pool the run would not have covered growth, so that is made a condition.
    EXPECT_GT(s.pools.count, 1u) << "the run should have grown the allocator";
    for (Live &l : live) {
        ASSERT_TRUE(holds(l.p, l.size, l.seed));
        vorn__allocator_free(a, l.p);
    }
    EXPECT_CONSISTENT(a);
    EXPECT_NE(walk_text(a).find("Used blocks: 0\n"), std::string::npos);
}

#if defined(VORN_POOL_POISONING)
// The death tests need poisoned pool memory. Without it, a stray access inside a pool hits
// ordinary mapped memory, and nothing stops the process.
constexpr bool kPoisoning = true;
#else
constexpr bool kPoisoning = false;
#endif

TEST(HostMemoryDeathTest, OverflowPastABlockIsCaught) {
    if (!kPoisoning) {
        GTEST_SKIP() << "needs AddressSanitizer";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in a child process, so its damage doesn't reach this one. `volatile`
    // keeps the compiler from dropping the access.
    EXPECT_DEATH(
        {
            StandaloneAllocator s(1 * MiB, 1 * MiB, false);
            volatile u8 *p = (u8 *)vorn__allocator_allocate(s.allocator, 32, 0);
            vorn__allocator_allocate(s.allocator, 32, 0);
            p[32] = 1;  // the next block's header
        },
        "AddressSanitizer");
    // 13 bytes are served from a 16-byte block; the access to byte 13 must be caught although it
    // is still inside that block.
    EXPECT_DEATH(
        {
            StandaloneAllocator s(1 * MiB, 1 * MiB, false);
            volatile u8 *p = (u8 *)vorn__allocator_allocate(s.allocator, 13, 0);
            p[13] = 1;  // slack of the 16-byte block
        },
        "AddressSanitizer");
}

TEST(HostMemoryDeathTest, UseAfterFreeIsCaught) {
    if (!kPoisoning) {
        GTEST_SKIP() << "needs AddressSanitizer";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The second block keeps the freed one from merging with the rest of the pool. Byte 40 lies
    // within the freed 64 bytes, behind the two list links stored in the first 16.
    EXPECT_DEATH(
        {
            StandaloneAllocator s(1 * MiB, 1 * MiB, false);
            volatile u8 *p = (u8 *)vorn__allocator_allocate(s.allocator, 64, 0);
            vorn__allocator_allocate(s.allocator, 16, 0);
            vorn__allocator_free(s.allocator, (void *)p);
            (void)p[40];
        },
        "AddressSanitizer");
}

}  // namespace
