// Resource stores and handles: slot reservation, activation, release and
// reuse with generations, chunked storage and the empty handle.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "host_memory_checker.h"

namespace {

constexpr u64 KiB = 1024;

// The object type kept in the store under test. Its size is passed to the store as the slot size,
// and the tag is what vorn__has_tag checks.
struct Thing {
    vorn_object_tag tag;
    u32 number;
    vorn_handle self;
    u8 payload[24];
};

struct StoreFixture : testing::Test {
    StandaloneAllocator memory{256 * KiB, 256 * KiB};
    vorn_resource_store store;
    void SetUp() override {
        vorn__init_resource_store(&store, memory.allocator, VORN_KIND_SAMPLER, sizeof(Thing), this);
    }
    // The store is freed while its allocator still exists, so the block count can show whether
    // anything was left behind.
    void TearDown() override {
        vorn__free_resource_store(&store);
        EXPECT_EQ(memory.allocator->used_blocks, 0u) << "the store returned all its memory";
    }
    // Pairs any value with this store, including values the store never gave out, which the
    // malformed and stale cases need.
    vorn_handle handle(u64 value) { return {value, &store}; }
};

// One scripted life of a store: each step acts on a named handle and states
// what it expects.
TEST_F(StoreFixture, Lifecycle) {
    enum Op { add, activate, release, resolves, unchecked_resolves };
    // A value holds the generation above bit 32 and the slot index below, so 0x200000001 is slot 1
    // in its second generation.
    struct Step {
        Op op;
        const char *name;
        u64 expected;  // add: the value; resolves: 1 or 0
    } steps[] = {
        {add, "a", 0x100000000},        // first slot: index 0, generation 1
        {resolves, "a", 0},              // reserved, not live
        {unchecked_resolves, "a", 1},    // creators reach it
        {activate, "a", 0},
        {resolves, "a", 1},
        {add, "b", 0x100000001},
        {activate, "b", 0},
        {release, "a", 0},
        {resolves, "a", 0},
        {unchecked_resolves, "a", 0},    // a released slot is gone for creators too
        {add, "c", 0x200000000},         // slot 0 again, next generation
        {activate, "c", 0},
        {resolves, "c", 1},
        {resolves, "a", 0},              // the stale handle stays stale after reuse
        {release, "b", 0},
        {release, "c", 0},
        {add, "d", 0x300000000},         // last freed first: slot 0
        {add, "e", 0x200000001},         // then slot 1
        {release, "e", 0},
        {release, "e", 0},               // a second release changes nothing
        {add, "f", 0x300000001},
        {add, "g", 0x100000002},         // slot 1 was handed out once, not twice
        {activate, "f", 0},
        {resolves, "f", 1},
        {resolves, "e", 0},
    };
    std::map<std::string, u64> values;
    for (const Step &step : steps) {
        SCOPED_TRACE(std::string(step.name) + " step " + std::to_string(&step - steps));
        switch (step.op) {
        case add: {
            u64 value = vorn__add_store_resource(&store);
            EXPECT_EQ(value, step.expected);
            // Later steps with the same name use this value, so an old name keeps its stale handle
            // after the slot has been given out again.
            values[step.name] = value;
            break;
        }
        case activate: vorn__activate_store_resource(&store, vorn__handle_index(values[step.name])); break;
        // Release goes by index alone, without a generation. The second release of "e" can
        // therefore only be ignored because of the slot's own state.
        case release: vorn__remove_store_resource(&store, vorn__handle_index(values[step.name])); break;
        case resolves: {
            vorn_handle h = handle(values[step.name]);
            EXPECT_EQ(vorn_GetByHandle(&h) != nullptr, step.expected == 1);
            // Lookup through the handle and lookup through the store must agree, for live and for
            // stale values alike.
            EXPECT_EQ(vorn__get_store_resource(&store, h.value), vorn_GetByHandle(&h));
            break;
        }
        case unchecked_resolves:
            EXPECT_EQ(vorn__get_store_resource_unchecked(&store, values[step.name]) != nullptr, step.expected == 1);
            break;
        }
    }
    // Only "f" counts: "d" and "g" were reserved but never activated, and the others were
    // released.
    EXPECT_EQ(vorn__store_live_count(&store), 1u);
}

TEST_F(StoreFixture, EmptyAndMalformedHandlesResolveToNull) {
    u64 value = vorn__add_store_resource(&store);
    vorn__activate_store_resource(&store, vorn__handle_index(value));
    vorn_handle good = handle(value), empty = {}, no_store = {value, nullptr}, zero = {0, &store};
    // Bit 60 lies above the 24-bit generation, so it must not be masked away silently. Index 5 has
    // a plausible generation, but only one slot has been handed out.
    vorn_handle high_bits = handle(value | (1ull << 60)), beyond = handle((1ull << 32) | 5);
    EXPECT_NE(vorn_GetByHandle(&good), nullptr);
    for (const vorn_handle *h : {&empty, &no_store, &zero, &high_bits, &beyond}) EXPECT_EQ(vorn_GetByHandle(h), nullptr);
    EXPECT_EQ(vorn_GetByHandle(nullptr), nullptr);
}

TEST_F(StoreFixture, ObjectsNeverMoveWhenAChunkIsAdded) {
    std::vector<vorn_handle> handles;
    std::vector<Thing *> addresses;
    // A chunk holds 32 slots, so the 33rd add is the one that needs a second chunk.
    for (u32 i = 0; i < 33; ++i) {
        u64 value = vorn__add_store_resource(&store);
        // The slot is reserved but not yet live, so only the unchecked lookup reaches it. The
        // object is filled in first and activated afterwards.
        auto *thing = (Thing *)vorn__get_store_resource_unchecked(&store, value);
        ASSERT_NE(thing, nullptr);
        EXPECT_EQ(thing->tag, 0u) << "a new slot starts zeroed";
        *thing = {vorn__make_tag(VORN_KIND_SAMPLER), i, {value, &store}, {}};
        vorn__activate_store_resource(&store, vorn__handle_index(value));
        handles.push_back({value, &store});
        addresses.push_back(thing);
        EXPECT_EQ(vorn__vector_count(store.slots.chunks), i < 32 ? 1u : 2u);
    }
    for (u32 i = 0; i < 33; ++i) {
        auto *thing = (Thing *)vorn_GetByHandle(&handles[i]);
        // Looked up again once the second chunk exists: the first 32 addresses must be unchanged,
        // since callers hold on to these pointers.
        EXPECT_EQ(thing, addresses[i]);
        EXPECT_EQ(thing->number, i);
        EXPECT_TRUE(vorn__has_tag(thing, VORN_KIND_SAMPLER));
    }
    EXPECT_EQ((uintptr_t)store.slots.chunks[0] % 16, 0u);
    EXPECT_EQ((uintptr_t)store.slots.chunks[1] % 16, 0u);
    // Neighbouring slots are exactly one object apart, with no header or padding between them.
    EXPECT_EQ((u8 *)addresses[1] - (u8 *)addresses[0], (long)sizeof(Thing));
    EXPECT_EQ(vorn__store_live_count(&store), 33u);
}

TEST_F(StoreFixture, SlotIsRetiredAtTheLastGeneration) {
    u64 first = vorn__add_store_resource(&store);
    // Puts the slot on the free list without ever activating it, so that the next add picks it up
    // again.
    vorn__remove_store_resource(&store, 0);
    // Pretend the slot has been handed out 2^24 - 2 times.
    store.generations[0] = (VORN_MAXIMUM_GENERATION - 1) | VORN_STORE_RELEASED_BIT;
    u64 last = vorn__add_store_resource(&store);
    // The add raises the stored generation by one, from the maximum minus 1 to the maximum, which
    // is still a valid handle.
    EXPECT_EQ(last, (u64)VORN_MAXIMUM_GENERATION << 32);
    vorn__activate_store_resource(&store, 0);
    vorn_handle h = handle(last), stale = handle(first);
    EXPECT_NE(vorn_GetByHandle(&h), nullptr);
    EXPECT_EQ(vorn_GetByHandle(&stale), nullptr);
    vorn__remove_store_resource(&store, 0);
    u64 next = vorn__add_store_resource(&store);
    EXPECT_EQ(next, 0x100000001u) << "the retired slot is not handed out again";
    EXPECT_EQ(vorn_GetByHandle(&h), nullptr);
    // This value equals the very first handle. If the generation wrapped round to 1, that old
    // handle would resolve to a new object.
    EXPECT_EQ(vorn__get_store_resource_unchecked(&store, (1ull << 32) | 0), nullptr) << "no wrapped generation";
}

TEST(Store, FullAllocatorGivesNoSlotAndKeepsTheStoreIntact) {
    StandaloneAllocator memory(32 * KiB, 32 * KiB, false);
    vorn_resource_store store;
    vorn__init_resource_store(&store, memory.allocator, VORN_KIND_SHADER, 512, nullptr);
    std::vector<u64> values;
    for (;;) {
        u64 value = vorn__add_store_resource(&store);
        // Zero can stand for failure because generations start at 1, so even slot 0 has a nonzero
        // value.
        if (!value) break;
        vorn__activate_store_resource(&store, vorn__handle_index(value));
        values.push_back(value);
        // Ends the test if the store never reports that memory has run out.
        ASSERT_LT(values.size(), 1000u);
    }
    // 32 objects of 512 bytes take 16 KiB, half of the allocator's memory, so at least that many
    // must fit.
    EXPECT_GE(values.size(), 32u);
    EXPECT_EQ(vorn__add_store_resource(&store), 0u) << "still no memory: still no slot";
    // The failed adds must not have counted a slot that has no storage behind it.
    EXPECT_EQ(store.slots.count, (u32)values.size());
    for (u64 value : values) EXPECT_NE(vorn__get_store_resource(&store, value), nullptr);
    // A released slot can still be handed out.
    vorn__remove_store_resource(&store, vorn__handle_index(values.back()));
    // Reuse needs no new memory: the index stays the same and adding 1 << 32 raises the generation
    // by one.
    EXPECT_EQ(vorn__add_store_resource(&store), values.back() + (1ull << 32));
    EXPECT_EQ(host_memory_checker::check(memory.allocator), "");
    // There is no fixture here, so the store is freed by hand before its allocator goes out of
    // scope. Freeing also clears the tag.
    vorn__free_resource_store(&store);
    EXPECT_EQ(store.tag, 0u);
    EXPECT_EQ(memory.allocator->used_blocks, 0u);
}

}  // namespace
