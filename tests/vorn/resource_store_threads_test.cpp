// A resource store used by eight threads at once: each creates objects the way
// every creator does (reserve, fill through the unchecked lookup, activate),
// resolves them, releases most of them again and checks that its stale
// handles resolve to null; all threads resolve each other's long-lived
// objects meanwhile.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "host_memory_checker.h"

namespace {

constexpr u64 KiB = 1024;
constexpr u32 kThreads = 8, kRounds = 3000, kPinned = 16;

struct Thing {
    vorn_object_tag tag;
    u32 owner_thread;
    vorn_handle self;
    u64 serial;
};

// Creates an object the way creators do; the empty handle when no slot.
vorn_handle create(vorn_resource_store *store, u32 thread, u64 serial) {
    u64 value = vorn__add_store_resource(store);
    if (!value) return {};
    auto *thing = (Thing *)vorn__get_store_resource_unchecked(store, value);
    if (!thing) return {};
    *thing = {vorn__make_tag(VORN_KIND_LAYER), thread, {value, store}, serial};
    // Activation comes last: tag, owner, self and serial must be in place before the handle
    // resolves, because is_mine may read them from another thread.
    vorn__activate_store_resource(store, vorn__handle_index(value));
    return {value, store};
}

bool is_mine(const vorn_handle &h, u32 thread, u64 serial) {
    // A null lookup fails at once. Otherwise the tag, the handle stored in the object and the
    // thread and serial stamped by create must agree, so a slot that now holds some other object
    // is noticed.
    auto *thing = (const Thing *)vorn_GetByHandle(&h);
    return thing && vorn__has_tag(thing, VORN_KIND_LAYER) && thing->self.value == h.value &&
           thing->owner_thread == thread && thing->serial == serial;
}

TEST(ResourceStoreThreads, CreateResolveReleaseFromEightThreads) {
    StandaloneAllocator memory(256 * KiB, 256 * KiB);
    vorn_resource_store store;
    vorn__init_resource_store(&store, memory.allocator, VORN_KIND_LAYER, sizeof(Thing), nullptr);

    // Sized up front, so the threads write their own ranges without moving the storage: thread 2
    // fills elements 32 to 47.
    std::vector<vorn_handle> pinned(kThreads * kPinned);
    std::atomic<u32> pinned_ready{0};
    std::vector<int> errors(kThreads, 0);
    std::vector<std::thread> threads;
    for (u32 t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            int &error = errors[t];
            for (u32 i = 0; i < kPinned; ++i) pinned[t * kPinned + i] = create(&store, t, i);
            // Pairs with the acquire load in the rounds below: a thread that reads 8 there also
            // sees the handles that all eight threads stored in pinned.
            pinned_ready.fetch_add(1, std::memory_order_release);
            std::vector<std::pair<vorn_handle, u64>> mine;
            for (u32 round = 0; round < kRounds; ++round) {
                // Serials from 1000 up cannot be mistaken for the pinned ones, which run from 0 to
                // 15.
                u64 serial = 1000 + round;
                vorn_handle h = create(&store, t, serial);
                if (!h.value || !is_mine(h, t, serial)) ++error;
                mine.push_back({h, serial});
                // A thread holds at most five short-lived objects, for the moment between the push
                // and this release, and four between rounds.
                if (mine.size() > 4) {
                    vorn_handle old = mine.front().first;
                    mine.erase(mine.begin());
                    vorn__remove_store_resource(&store, vorn__handle_index(old.value));
                    if (vorn_GetByHandle(&old)) ++error;  // stale at once, and for good
                }
                for (auto &[handle, s] : mine)
                    if (!is_mine(handle, t, s)) ++error;
                if (pinned_ready.load(std::memory_order_acquire) == kThreads) {
                    // The neighbour moves on by one per round; in round 7 thread 0 gets (0 + 1 +
                    // 7) % 8 = 0 and checks its own.
                    u32 other = (t + 1 + round) % kThreads, index = round % kPinned;
                    if (!is_mine(pinned[other * kPinned + index], other, index)) ++error;
                }
            }
            for (auto &[handle, s] : mine) vorn__remove_store_resource(&store, vorn__handle_index(handle.value));
        });
    for (std::thread &t : threads) t.join();
    for (u32 t = 0; t < kThreads; ++t) EXPECT_EQ(errors[t], 0) << "thread " << t;

    EXPECT_EQ(vorn__store_live_count(&store), kThreads * kPinned);
    std::set<u32> slots;
    for (u32 i = 0; i < pinned.size(); ++i) {
        EXPECT_TRUE(is_mine(pinned[i], i / kPinned, i % kPinned));
        EXPECT_TRUE(slots.insert(vorn__handle_index(pinned[i].value)).second) << "two objects in one slot";
    }
    // The bound is the most that can be live together: 16 pinned and 5 short-lived objects for
    // each of 8 threads, 8 * 21 = 168, against 24128 created.
    EXPECT_LE(store.slots.count, kThreads * (kPinned + 5)) << "released slots are reused";
    for (const vorn_handle &h : pinned) vorn__remove_store_resource(&store, vorn__handle_index(h.value));
    EXPECT_EQ(vorn__store_live_count(&store), 0u);
    vorn__free_resource_store(&store);
    EXPECT_EQ(memory.allocator->used_blocks, 0u);
    EXPECT_EQ(host_memory_checker::check(memory.allocator), "");
}

}  // namespace
