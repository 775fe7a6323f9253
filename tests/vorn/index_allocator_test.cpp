// The index allocator of a binding, on one thread: fresh indices in order,
// released ones first and last-released first, a full binding, a second
// give-back, and the sizes of its arrays for counts that are not whole
// multiples of sixty-four.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "host_memory_checker.h"

namespace {

constexpr u64 KiB = 1024;

// Owns both the host memory and the record that lives in it. The destructor's body runs before its
// members are destroyed, so the arrays go back while `host` still exists; the block count must
// then be zero, which makes each test using this type a leak check too.
struct Allocator {
    StandaloneAllocator host{256 * KiB, 256 * KiB};
    vorn_index_allocator a{};

    explicit Allocator(u32 count, u32 type = VORN_BINDING_SAMPLED_IMAGE) {
        EXPECT_EQ(vorn__init_index_allocator(host.allocator, &a, count, type), 1);
    }
    ~Allocator() {
        vorn__free_index_allocator(host.allocator, &a);
        EXPECT_EQ(host.allocator->used_blocks, 0u);
    }
};

TEST(IndexAllocator, TakesFreshThenReusesReleased) {
    Allocator t(1024);
    EXPECT_EQ(vorn__index_allocator_take(&t.a), 0u);
    EXPECT_EQ(vorn__index_allocator_take(&t.a), 1u);
    EXPECT_EQ(vorn__index_allocator_give_back(&t.a, 0), 1);
    EXPECT_TRUE(vorn__index_allocator_is_free(&t.a, 0));
    // Index 0 waits on the free stack, so it goes out before the fresh index 2, which follows once
    // the stack is empty.
    EXPECT_EQ(vorn__index_allocator_take(&t.a), 0u);
    EXPECT_FALSE(vorn__index_allocator_is_free(&t.a, 0));
    EXPECT_EQ(vorn__index_allocator_take(&t.a), 2u);
}

TEST(IndexAllocator, FullBindingAndOneRelease) {
    Allocator t(1024);
    for (u32 i = 0; i < 1024; ++i) ASSERT_EQ(vorn__index_allocator_take(&t.a), i);
    // With all 1024 indices out, both sources are dry: no fresh index is left and the stack is
    // empty. Giving back 700 makes room for exactly one more take.
    EXPECT_EQ(vorn__index_allocator_take(&t.a), VORN_NO_BINDLESS_INDEX);
    EXPECT_EQ(vorn__index_allocator_give_back(&t.a, 700), 1);
    EXPECT_EQ(vorn__index_allocator_take(&t.a), 700u);
    EXPECT_EQ(vorn__index_allocator_take(&t.a), VORN_NO_BINDLESS_INDEX);
}

TEST(IndexAllocator, GiveBacksThatChangeNothing) {
    Allocator t(64);
    // These takes hand out 0 to 3, so 4 is the lowest index never handed out.
    for (u32 i = 0; i < 4; ++i) vorn__index_allocator_take(&t.a);
    EXPECT_EQ(vorn__index_allocator_give_back(&t.a, 2), 1);
    struct Case {
        u32 index;
        const char *why;
    } cases[] = {
        {2, "already free"},
        {4, "never handed out"},
        {63, "never handed out, last of the binding"},
        {64, "beyond the binding"},
        {VORN_NO_BINDLESS_INDEX, "no index"},
    };
    for (const Case &c : cases) EXPECT_EQ(vorn__index_allocator_give_back(&t.a, c.index), 0) << c.why;
    // Index 2 lies on the stack once: taken once, then fresh indices follow.
    EXPECT_EQ(vorn__index_allocator_take(&t.a), 2u);
    // Had the give-back of 4 or 63 been accepted, that index would come off the stack here, ahead
    // of its turn as a fresh one.
    EXPECT_EQ(vorn__index_allocator_take(&t.a), 4u);
    EXPECT_EQ(vorn__index_allocator_take(&t.a), 5u);
}

TEST(IndexAllocator, ArraySizesAndFullCycleForEveryCount) {
    // `words` is the count divided by 64 and rounded up, so 65 needs 2. `positions` equals the
    // count except for count 1, where the vector holds 8.
    struct Case {
        u32 count, positions, words;
    } cases[] = {{1, 8, 1}, {63, 63, 1}, {64, 64, 1}, {65, 65, 2}, {100, 100, 2}, {256, 256, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        Allocator t(c.count, VORN_BINDING_STORAGE_BUFFER);
        EXPECT_EQ(t.a.capacity, c.count);
        EXPECT_EQ(t.a.type, (u32)VORN_BINDING_STORAGE_BUFFER);
        EXPECT_EQ(vorn__vector_capacity(t.a.free_stack), c.positions);
        EXPECT_EQ(vorn__vector_capacity(t.a.available), c.words);
        EXPECT_EQ(vorn__vector_count(t.a.available), c.words);
        // Fresh indices are not marked in `available`; a bit stands only for an index that was
        // given back, so a new allocator starts with zero words.
        for (u32 w = 0; w < c.words; ++w) EXPECT_EQ(t.a.available[w].load(), 0u);

        for (u32 i = 0; i < c.count; ++i) ASSERT_EQ(vorn__index_allocator_take(&t.a), i);
        EXPECT_EQ(vorn__index_allocator_take(&t.a), VORN_NO_BINDLESS_INDEX);
        // Give every index back, odd ones first; they come back last-released
        // first, each exactly once.
        std::vector<u32> order;
        for (u32 i = 1; i < c.count; i += 2) order.push_back(i);
        for (u32 i = 0; i < c.count; i += 2) order.push_back(i);
        for (u32 i : order) ASSERT_EQ(vorn__index_allocator_give_back(&t.a, i), 1) << i;
        EXPECT_EQ(t.a.stack_count.load(), c.count);
        // For count 5 the order given back is 1, 3, 0, 2, 4, so the takes return 4, 2, 0, 3, 1.
        for (u32 k = 0; k < c.count; ++k) ASSERT_EQ(vorn__index_allocator_take(&t.a), order[c.count - 1 - k]);
        EXPECT_EQ(vorn__index_allocator_take(&t.a), VORN_NO_BINDLESS_INDEX);
        for (u32 w = 0; w < c.words; ++w) EXPECT_EQ(t.a.available[w].load(), 0u);
    }
}

// With capacity 0 even index 0 is out of range, and a null allocator gets the same answers as an
// empty one.
TEST(IndexAllocator, EmptyBindingHandsOutNothing) {
    Allocator t(0);
    EXPECT_EQ(vorn__index_allocator_take(&t.a), VORN_NO_BINDLESS_INDEX);
    EXPECT_EQ(vorn__index_allocator_give_back(&t.a, 0), 0);
    EXPECT_EQ(vorn__index_allocator_take(nullptr), VORN_NO_BINDLESS_INDEX);
    EXPECT_EQ(vorn__index_allocator_give_back(nullptr, 0), 0);
}

// A failed set-up leaves nothing allocated and the record empty.
TEST(IndexAllocator, FailedSetUpLeavesNothing) {
    StandaloneAllocator host(64 * KiB, 64 * KiB, false);
    vorn_index_allocator a{};
    u32 before = host.allocator->used_blocks;
    // Even at one bit per index, 1 << 20 indices need 128 KiB, twice the 64 KiB given to the host
    // allocator above.
    EXPECT_EQ(vorn__init_index_allocator(host.allocator, &a, 1u << 20, VORN_BINDING_SAMPLER), 0);
    EXPECT_EQ(host.allocator->used_blocks, before);
    EXPECT_EQ(a.free_stack, nullptr);
    EXPECT_EQ(a.available, nullptr);
    // The emptied record can still be asked for an index and reports that it has none.
    EXPECT_EQ(vorn__index_allocator_take(&a), VORN_NO_BINDLESS_INDEX);
}

}  // namespace
