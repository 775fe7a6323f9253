// Host memory handed to the Vulkan driver: requested alignments are met, the
// owner's stamp sits in the first 8 bytes of the allocator's block (where the
// leak listing reads it), reallocation keeps contents, and every block goes
// back.
#include <vorn_vulkan/backend/vk_types.h>
#include <vorn_vulkan/vorn.h>

#include "host_memory_checker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Runs the driver-facing allocate, reallocate and free calls against a real allocator that is new
// for each test. A test usually sets `stamp`, makes a request with it, then has `expect_stamped`
// find the block around the returned address and compare its first bytes with that stamp. The
// stamp must therefore not be renewed between the request and the check. Blocks have to be freed
// before the test ends, because the teardown counts what is still in use.
class DriverMemory : public ::testing::Test {
  protected:
    // Runs before the members are destroyed, so the allocator can still be read here. A test that
    // stops early at a failed ASSERT also reports its unfreed blocks here.
    void TearDown() override {
        vorn_memory_census census = vorn__memory_census(memory.allocator);
        EXPECT_EQ(census.used_blocks, 0u) << "driver blocks left behind";
        EXPECT_EQ(census.driver_blocks, 0u);
    }

    // The usable area of the allocator's used block that holds `p`.
    const u8 *block_holding(const void *p) {
        // The walk ends at the zero-size end marker, so it covers only the pool that `first_pool`
        // points to. An address in another pool gives null.
        for (vorn_block_header *block = memory.allocator->first_pool; vorn__block_size(block) != 0;
             block = vorn__block_next(block)) {
            const u8 *usable = (const u8 *)vorn__block_usable(block);
            // A range test rather than equality: the driver's address lies behind the stamp, and
            // further in when a large alignment pushes it forward. The end is exclusive.
            if (!vorn__block_is_free(block) && p >= usable && p < usable + vorn__block_size(block)) return usable;
        }
        return nullptr;
    }

    // Checks the block of `p` starts with the stamp now current.
    void expect_stamped(const void *p) {
        const u8 *usable = block_holding(p);
        // ASSERT leaves only this helper, not the calling test, and keeps the reads below from
        // using a null pointer.
        ASSERT_NE(usable, nullptr) << "no used block holds the driver's address";
        // The timestamp takes bytes 0 to 3 of the usable area and the tag bytes 4 to 7.
        EXPECT_EQ(vorn__peek(usable, 4), stamp.current.timestamp);
        EXPECT_EQ(vorn__peek(usable + 4, 4), stamp.current.tag);
        EXPECT_TRUE(vorn__is_driver_block(usable));
    }

    // A 4 MiB first region, with growth left on; `FullAllocatorGrowsOnce` relies on that.
    StandaloneAllocator memory{4 << 20, 4 << 20};
    vorn_allocation_stamp stamp{};
};

// Byte i is seed + 7 * i modulo 256, so seed 3 gives 3, 10, 17. As 7 is odd, the pattern repeats
// only after 256 bytes, and contents shifted by less than that are noticed. `holds` must use the
// same formula.
void fill(void *p, u64 size, u8 seed) {
    for (u64 i = 0; i < size; ++i) ((u8 *)p)[i] = (u8)(seed + i * 7);
}
bool holds(const void *p, u64 size, u8 seed) {
    for (u64 i = 0; i < size; ++i)
        if (((const u8 *)p)[i] != (u8)(seed + i * 7)) return false;
    return true;
}

TEST_F(DriverMemory, AllocationsMeetEveryAlignmentAndCarryTheStamp) {
    // The blocks stay live until the end, so no request can be met by reusing an earlier block.
    std::vector<void *> blocks;
    u8 seed = 0;
    for (u64 alignment = 1; alignment <= 4096; alignment <<= 1) {
        for (u64 size : {1ull, 24ull, 1000ull}) {
            // Stamped anew before each request, since `expect_stamped` compares with the stamp
            // current at that moment.
            vorn__stamp(&stamp, vorn__stamp_word(8, VORN_ALLOCATION_CATEGORY_RENDERER));
            void *p = vorn__driver_allocate(memory.allocator, &stamp, size, alignment);
            ASSERT_NE(p, nullptr) << "alignment " << alignment << " size " << size;
            EXPECT_EQ((uintptr_t)p % alignment, 0u) << "alignment " << alignment << " size " << size;
            expect_stamped(p);
            fill(p, size, ++seed);  // the sanitizer reports a write past the block
            blocks.push_back(p);
        }
    }
    for (void *p : blocks) vorn__driver_free(memory.allocator, p);
}

TEST_F(DriverMemory, ReallocationKeepsContentsAndAlignment) {
    struct Case {
        u64 size, alignment, new_size, new_alignment;
    } cases[] = {
        {100, 8, 3000, 8},      // grows in place or moves within the allocator
        {3000, 8, 50, 4},       // shrinks
        {100, 64, 5000, 64},    // a larger alignment than the allocator's
        {100, 8, 200, 256},     // the alignment grows
        {4000, 4096, 10, 16},   // shrinks and keeps a smaller alignment
        {64, 1024, 64, 1},      // a block laid out for a large alignment, reallocated for a small one
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << "/" << c.alignment << " -> " << c.new_size << "/"
                                        << c.new_alignment);
        vorn__stamp(&stamp, vorn__stamp_word(7, VORN_ALLOCATION_CATEGORY_DEVICE));
        void *p = vorn__driver_allocate(memory.allocator, &stamp, c.size, c.alignment);
        ASSERT_NE(p, nullptr);
        fill(p, c.size, 3);
        // A neighbour, so that growing in place is not always possible.
        void *neighbour = vorn__driver_allocate(memory.allocator, &stamp, 16, 8);
        // The new stamp differs in both command and category from the one `p` was allocated with.
        // The check of `q` thus passes only if reallocation writes the stamp again, even when the
        // block stays in place.
        vorn__stamp(&stamp, vorn__stamp_word(8, VORN_ALLOCATION_CATEGORY_RENDERER));
        void *q = vorn__driver_reallocate(memory.allocator, &stamp, p, c.new_size, c.new_alignment);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ((uintptr_t)q % c.new_alignment, 0u);
        // Only the smaller of the two sizes is preserved: 100 bytes for 100 -> 3000, 50 bytes for
        // 3000 -> 50.
        EXPECT_TRUE(holds(q, c.size < c.new_size ? c.size : c.new_size, 3));
        expect_stamped(q);
        // Writing the full new size shows that the block really holds it, not just the bytes
        // carried over.
        fill(q, c.new_size, 5);
        // After a successful reallocation only `q` may be freed; `p` no longer belongs to the
        // caller.
        vorn__driver_free(memory.allocator, q);
        vorn__driver_free(memory.allocator, neighbour);
    }
}

TEST_F(DriverMemory, ReallocationOfNullAllocatesAndOfSizeZeroFrees) {
    vorn__stamp(&stamp, vorn__stamp_word(5, VORN_ALLOCATION_CATEGORY_DEVICE));
    void *p = vorn__driver_reallocate(memory.allocator, &stamp, nullptr, 40, 16);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ((uintptr_t)p % 16, 0u);
    EXPECT_EQ(vorn__memory_census(memory.allocator).driver_blocks, 1u);
    // Null is the normal result for size zero, not a failure; the census below proves that the
    // block was freed.
    EXPECT_EQ(vorn__driver_reallocate(memory.allocator, &stamp, p, 0, 16), nullptr);
    EXPECT_EQ(vorn__memory_census(memory.allocator).used_blocks, 0u);
    vorn__driver_free(memory.allocator, nullptr);  // nothing happens
}

TEST_F(DriverMemory, BadRequestsFailAndLoseNothing) {
    void *kept = vorn__driver_allocate(memory.allocator, &stamp, 64, 32);
    ASSERT_NE(kept, nullptr);
    fill(kept, 64, 9);
    EXPECT_EQ(vorn__driver_allocate(memory.allocator, &stamp, 64, 3), nullptr) << "alignment not a power of two";
    EXPECT_EQ(vorn__driver_allocate(memory.allocator, &stamp, 1ull << 40, 8), nullptr) << "larger than any pool";
    // The size is 2^64 - 9, so adding the alignment of 16 would wrap to 7 and look like a tiny
    // request.
    EXPECT_EQ(vorn__driver_allocate(memory.allocator, &stamp, ~0ull - 8, 16), nullptr) << "size overflows";
    // Tried with an alignment below the block's own 32 and then with one above it; both failures
    // must leave `kept` untouched.
    EXPECT_EQ(vorn__driver_reallocate(memory.allocator, &stamp, kept, 1ull << 40, 8), nullptr);
    EXPECT_EQ(vorn__driver_reallocate(memory.allocator, &stamp, kept, 1ull << 40, 64), nullptr);
    EXPECT_TRUE(holds(kept, 64, 9)) << "a failed reallocation keeps the old block";
    // The one used block is `kept`, so the failed requests left nothing half allocated.
    EXPECT_EQ(vorn__memory_census(memory.allocator).used_blocks, 1u);
    vorn__driver_free(memory.allocator, kept);
}

TEST_F(DriverMemory, FullAllocatorGrowsOnce) {
    // 6 MiB cannot fit in the 4 MiB first region, whatever is free there.
    void *big = vorn__driver_allocate(memory.allocator, &stamp, 6 << 20, 4096);
    ASSERT_NE(big, nullptr) << "a pool is added for the request";
    EXPECT_EQ((uintptr_t)big % 4096, 0u);
    vorn__driver_free(memory.allocator, big);

    // The third argument clears the allocator's link to its pool list, so the 64 KiB region is all
    // it has.
    StandaloneAllocator fixed(1 << 16, 0, false);
    EXPECT_EQ(vorn__driver_allocate(fixed.allocator, &stamp, 1 << 20, 8), nullptr) << "no pool can be added";
}

// The device's callbacks reach the device's allocator and stamp.
TEST_F(DriverMemory, DeviceCallbacksUseTheDeviceAllocatorAndStamp) {
    auto device = std::make_unique<vorn_device>();
    // The device borrows the fixture's allocator, which lets the teardown count what the callbacks
    // and the backend leave behind.
    device->allocator = memory.allocator;
    vorn_vk_device *backend = vorn__vk_new_device_backend(device.get());
    ASSERT_NE(backend, nullptr);
    // A reference into the backend's own block, valid only until the backend is freed at the end
    // of the test.
    const VkAllocationCallbacks &callbacks = backend->callbacks;
    vorn__stamp(&device->stamp, vorn__stamp_word(3, VORN_ALLOCATION_CATEGORY_DEVICE));
    void *p = callbacks.pfnAllocation(callbacks.pUserData, 200, 128, VK_SYSTEM_ALLOCATION_SCOPE_OBJECT);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ((uintptr_t)p % 128, 0u);
    // `expect_stamped` reads the fixture's stamp, so the device's is copied there first.
    stamp = device->stamp;
    expect_stamped(p);
    p = callbacks.pfnReallocation(callbacks.pUserData, p, 400, 128, VK_SYSTEM_ALLOCATION_SCOPE_OBJECT);
    ASSERT_NE(p, nullptr);
    callbacks.pfnFree(callbacks.pUserData, p);
    // The backend itself is a block of this allocator and would otherwise be counted as left
    // behind.
    vorn__allocator_free(memory.allocator, backend);
}

}  // namespace
