// The remote mode of the host allocator, without a GPU: shadow regions stand
// for device memory pools (plain host arrays play the pools' mapped memory),
// and every check walks the blocks and compares their ranges with a model of
// the ranges handed out.
#include <vorn_vulkan/vorn.h>
#include <vorn_vulkan/resources/device_memory.h>

#include "host_memory_checker.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr u64 kMinimum = 1024;  // the remote minimum allocation (minimum block)
// Smaller than kMinimum, so a request can be aligned without being a whole number of minimum
// blocks, such as 3 * 1024 + 256 bytes.
constexpr u64 kAlignment = 256;

// A remote allocator over `pool_count` fake pools of `pool_size` bytes each.
class RemoteRanges : public ::testing::Test {
  protected:
    // Each test calls this once, before its first take(): it initialises the remote allocator,
    // which must be done before a region can be added. All pools share the one owner.
    void add_pools(u32 pool_count, u64 pool_size, bool host_visible = false) {
        owner.tag = vorn__make_tag(VORN_KIND_BUFFER_ALLOCATOR);
        owner.alignment = kAlignment;
        owner.info.memory_properties = host_visible ? 0x6u : 0x1u;
        owner.remote = remote;
        vorn__init_remote_allocator(remote, &owner, kMinimum);
        for (u32 i = 0; i < pool_count; ++i) {
            pools.push_back(new vorn_device_memory_pool());
            pools.back()->size = pool_size;
            pools.back()->allocator = &owner;
            if (host_visible) {
                // Growing the outer vector moves the inner ones, which keep their heap storage, so
                // the mapped pointers of earlier pools stay valid.
                bytes.emplace_back(pool_size, 0);
                pools.back()->mapped = bytes.back().data();
            }
            // The region is host memory for the block headers and records only. Its size follows
            // from the pool's size and the minimum block, and it is separate from the pool's own
            // bytes.
            u64 size = vorn__shadow_region_size(pool_size, kMinimum);
            void *region = vorn__allocate_or_grow(host.allocator, size);
            ASSERT_NE(region, nullptr);
            vorn__add_remote_region(remote, region, size, pools.back(), pool_size);
            regions.push_back(region);
        }
    }
    // Runs before the members are destroyed, so the regions can still go back to the host
    // allocator they came from.
    void TearDown() override {
        for (void *region : regions) vorn__allocator_free(host.allocator, region);
        for (vorn_device_memory_pool *pool : pools) delete pool;
    }

    // The first block of the pool laid out in region i.
    vorn_block_header *first_block(u32 i) { return (vorn_block_header *)((u8 *)regions[i] - 8); }

    struct Range {
        u64 offset, size;
        bool used;
    };
    // Follows the blocks in address order until one of size zero ends the walk. The offsets and
    // sizes come from the records and count pool bytes, not the host bytes the blocks themselves
    // occupy.
    std::vector<Range> ranges_of(u32 i) {
        std::vector<Range> ranges;
        for (vorn_block_header *block = first_block(i); vorn__block_size(block); block = vorn__block_next(block)) {
            vorn_buffer *record = vorn__remote_record(block);
            ranges.push_back({record->offset, record->size, !vorn__block_is_free(block)});
            if (record->memory_pool != pools[i]) ranges.back().size = ~0ull;  // wrong pool: fails below
        }
        return ranges;
    }

    // Every pool is cut into contiguous ranges that add up to the pool, no
    // two free ranges lie side by side, the used ranges are exactly the
    // model's, and the allocator's free bytes are the free ranges' sum.
    std::string check() {
        // Keyed by pool and offset together, because each pool starts again at offset 0.
        std::map<std::pair<const vorn_device_memory_pool *, u64>, u64> used;
        for (auto &[buffer, size] : live) used[{buffer->memory_pool, buffer->offset}] = size;
        u64 free_bytes = 0;
        u32 used_count = 0;
        for (u32 i = 0; i < pools.size(); ++i) {
            u64 next = 0;
            bool previous_free = false;
            for (const Range &range : ranges_of(i)) {
                if (range.size == ~0ull) return "a range names another pool";
                if (range.offset != next) return "ranges are not contiguous";
                if (!range.used && previous_free) return "two free ranges lie side by side";
                if (range.used) {
                    auto found = used.find({pools[i], range.offset});
                    if (found == used.end()) return "a used range the model does not know";
                    // Larger is allowed, since a rest below the minimum stays with its range: a
                    // request of 3328 bytes can own 4096.
                    if (range.size < found->second) return "a range smaller than its request";
                    ++used_count;
                } else {
                    free_bytes += range.size;
                }
                previous_free = !range.used;
                next = range.offset + range.size;
            }
            if (next != pools[i]->size) return "the ranges do not add up to the pool";
        }
        // Every used range was found in the model, so equal counts mean none is missing. Two live
        // buffers on the same offset would share one map entry and also show up here as a
        // difference.
        if (used_count != live.size()) return "a handed-out range is missing";
        if (free_bytes != remote->free_bytes) return "free bytes differ from the free ranges";
        return "";
    }

    // The model stores the request raised to the minimum, so 256 bytes are expected to yield at
    // least 1024. A failed take leaves the model as it was.
    vorn_buffer *take(u64 size) {
        vorn_buffer *buffer = vorn__allocator_allocate_remote(remote, size);
        if (buffer) live[buffer] = size < kMinimum ? kMinimum : size;
        return buffer;
    }
    void give_back(vorn_buffer *buffer) {
        live.erase(buffer);
        // The allocator frees by the block's usable pointer, which lies VORN_REMOTE_RECORD_OFFSET
        // bytes before the record that tests hold.
        ASSERT_EQ(vorn__allocator_free(remote, (u8 *)buffer - VORN_REMOTE_RECORD_OFFSET), 1);
        // Reading the record after the free stays within the region, which is held until TearDown.
        EXPECT_FALSE(vorn__buffer_is_live(buffer));
    }
    // The host size passed is constant, as only the pool range changes size. On failure the old
    // buffer stays valid and in the model; on success the caller must use the returned pointer,
    // which may differ from the old one.
    vorn_buffer *resize(vorn_buffer *buffer, u64 size) {
        void *usable = vorn__allocator_reallocate_remote(remote, (u8 *)buffer - VORN_REMOTE_RECORD_OFFSET,
                                                         VORN_REMOTE_HOST_SIZE, size);
        if (!usable) return nullptr;
        live.erase(buffer);
        auto *moved = (vorn_buffer *)((u8 *)usable + VORN_REMOTE_RECORD_OFFSET);
        live[moved] = size < kMinimum ? kMinimum : size;
        return moved;
    }

    // Members are initialised in this order: remote_memory has to come before remote, which is set
    // up inside it.
    StandaloneAllocator host{8 << 20, 8 << 20};
    alignas(16) u8 remote_memory[sizeof(vorn_allocator)];
    vorn_allocator *remote = vorn__allocator_init(remote_memory);
    vorn_buffer_allocator owner{};
    std::vector<vorn_device_memory_pool *> pools;
    std::vector<std::vector<u8>> bytes;
    std::vector<void *> regions;
    // The model: each buffer handed out, with the least size its range must have.
    std::map<vorn_buffer *, u64> live;
};

TEST_F(RemoteRanges, SplitTailStartsWhereTheHeadEndsInTheSamePool) {
    add_pools(1, 64 * kMinimum);
    vorn_buffer *head = take(3 * kMinimum);
    ASSERT_NE(head, nullptr);
    // The block after head in memory is the free remainder of the split, 64 - 3 = 61 minimum
    // blocks.
    vorn_buffer *tail = vorn__remote_record(vorn__block_next(vorn__buffer_block(head)));
    EXPECT_EQ(head->size, 3 * kMinimum);
    EXPECT_EQ(tail->offset, head->offset + head->size);
    EXPECT_EQ(tail->size, 61 * kMinimum);
    EXPECT_EQ(tail->memory_pool, head->memory_pool);
    EXPECT_EQ(check(), "");
}

TEST_F(RemoteRanges, NeighboursFreedMergeIntoOneRangeOfTheirSum) {
    add_pools(1, 64 * kMinimum);
    vorn_buffer *a = take(2 * kMinimum), *b = take(5 * kMinimum), *c = take(kMinimum);
    ASSERT_TRUE(a && b && c);
    give_back(a);
    give_back(b);
    ASSERT_EQ(check(), "");
    // a and b, now one free range, lie before c.
    std::vector<Range> ranges = ranges_of(0);
    // The walk now meets 7 free blocks, 1 used and 56 free, so the first free range is the merged
    // one and not the pool's tail.
    auto first_free = std::find_if(ranges.begin(), ranges.end(), [](const Range &r) { return !r.used; });
    ASSERT_NE(first_free, ranges.end());
    EXPECT_EQ(first_free->size, 7 * kMinimum);
    // c has free ranges on both sides, so this one free must merge twice: 7 + 1 + 56 = 64.
    give_back(c);
    ASSERT_EQ(check(), "");
    EXPECT_EQ(ranges_of(0).size(), 1u) << "everything freed: one range of the whole pool";
}

TEST_F(RemoteRanges, APoolOfNMinimumBlocksHoldsNMinimumBuffers) {
    add_pools(1, 64 * kMinimum);
    // All 64 fit because headers and records live in the shadow region and take nothing from the
    // pool.
    for (u32 i = 0; i < 64; ++i) ASSERT_NE(take(kMinimum), nullptr) << "buffer " << i;
    EXPECT_EQ(take(kMinimum), nullptr);
    EXPECT_EQ(check(), "");
}

TEST_F(RemoteRanges, ARestBelowTheMinimumStaysWithTheRange) {
    add_pools(1, 4 * kMinimum);
    vorn_buffer *buffer = take(3 * kMinimum + kAlignment);
    ASSERT_NE(buffer, nullptr);
    // Splitting would leave 4096 - 3328 = 768 bytes, less than a minimum block, so the buffer gets
    // the whole pool.
    EXPECT_EQ(buffer->size, 4 * kMinimum);
    EXPECT_EQ(check(), "");
}

TEST_F(RemoteRanges, GrowingMovesWhenTheNextRangeIsUsedAndCarriesHostVisibleBytes) {
    add_pools(1, 64 * kMinimum, true);
    // b takes the range right after a, which keeps a from growing in place.
    vorn_buffer *a = take(2 * kMinimum), *b = take(kMinimum);
    ASSERT_TRUE(a && b);
    u8 *data = (u8 *)a->memory_pool->mapped + a->offset;
    // As 7 is odd, the pattern passes through all 256 byte values before repeating, so bytes left
    // at the array's initial zero are noticed.
    for (u64 i = 0; i < a->size; ++i) data[i] = (u8)(i * 7 + 1);

    vorn_buffer *moved = resize(a, 8 * kMinimum);
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, a);
    EXPECT_EQ(moved->size, 8 * kMinimum);
    const u8 *now = (const u8 *)moved->memory_pool->mapped + moved->offset;
    // Only the old 2 KiB are compared; the grown part has no promised content.
    for (u64 i = 0; i < 2 * kMinimum; ++i) ASSERT_EQ(now[i], (u8)(i * 7 + 1)) << "byte " << i;
    EXPECT_EQ(check(), "");

    // The moved range's successor is free: it grows in place and keeps its offset.
    u64 offset = moved->offset;
    // The ranges are 2 free, 1 for b, 8 moved and 53 free, so growing by 4 takes from the tail and
    // leaves 49.
    vorn_buffer *grown = resize(moved, 12 * kMinimum);
    ASSERT_EQ(grown, moved);
    EXPECT_EQ(grown->offset, offset);
    EXPECT_EQ(grown->size, 12 * kMinimum);
    EXPECT_EQ(check(), "");
    // Shrinking cuts the rest off, which merges with the free range after it.
    ASSERT_EQ(resize(grown, kMinimum), grown);
    EXPECT_EQ(check(), "");
}

TEST_F(RemoteRanges, GrowingBeyondEveryFreeRangeFailsAndKeepsTheRange) {
    add_pools(1, 8 * kMinimum);
    vorn_buffer *a = take(4 * kMinimum);
    ASSERT_NE(a, nullptr);
    // 16 blocks exceed the whole pool of 8, so neither growing in place nor moving can succeed.
    EXPECT_EQ(resize(a, 16 * kMinimum), nullptr);
    EXPECT_TRUE(vorn__buffer_is_live(a));
    EXPECT_EQ(a->size, 4 * kMinimum);
    EXPECT_EQ(check(), "");
}

// Random takes, frees and resizes over three pools; after every step the
// ranges are checked against the model.
TEST_F(RemoteRanges, RandomSplitsAndMergesKeepTheRangesWhole) {
    add_pools(3, 256 * kMinimum);
    // The fixed seed, with plain remainders instead of library distributions, gives the same steps
    // on every platform, so a reported step can be replayed.
    std::mt19937 random(1234);
    std::vector<vorn_buffer *> handed;
    for (u32 step = 0; step < 6000; ++step) {
        u32 action = random() % 10;
        // Sizes run from 256 to 10240 bytes, many of them no multiple of the minimum. One in eight
        // is replaced by 1 to 64 whole minimum blocks.
        u64 size = (1 + random() % 40) * kAlignment;
        if (random() % 8 == 0) size = (1 + random() % 64) * kMinimum;
        if (action < 5 || handed.empty()) {
            // Half of the actions take. A null result only means that no range fits, so it is not
            // a failure.
            if (vorn_buffer *buffer = take(size)) handed.push_back(buffer);
        } else if (action < 8) {
            u32 i = random() % handed.size();
            give_back(handed[i]);
            // The last entry fills the gap, which is fine because the order of the list carries no
            // meaning.
            handed[i] = handed.back();
            handed.pop_back();
        } else {
            u32 i = random() % handed.size();
            if (vorn_buffer *moved = resize(handed[i], size)) handed[i] = moved;
        }
        ASSERT_EQ(check(), "") << "after step " << step;
    }
    for (vorn_buffer *buffer : handed) give_back(buffer);
    ASSERT_EQ(check(), "");
    // With nothing handed out, merging must have brought each pool back to a single range.
    for (u32 i = 0; i < pools.size(); ++i) EXPECT_EQ(ranges_of(i).size(), 1u);
}

}  // namespace
