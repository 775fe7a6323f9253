// Buffers on lavapipe: presets, which allocator a size goes to, resizing and
// growth, end-of-frame and immediate freeing, dedicated buffers.
#include <vorn_vulkan/vorn.h>
#include <vorn_vulkan/resources/device_memory.h>

#include "support/test_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr u64 KiB = 1ull << 10;
constexpr u64 MiB = 1ull << 20;

vorn_buffer_info info_of(u32 usage_kind, u32 memory_kind) {
    vorn_buffer_info info;
    vorn_CreateBufferInfo(&info, usage_kind, memory_kind);
    return info;
}

// The low bit of frame_counter picks one of the device's two deferred lists. Two counts can be
// compared only while that bit stays the same, so no change of frame may come between them.
u32 queued_count(vorn_device *device) {
    return vorn__vector_count(device->deferred_buffers[device->frame_counter & 1]);
}

TEST(BufferInfo, PresetsGiveUsageAndMemoryFlags) {
    struct Case {
        u32 usage_kind, memory_kind, usage, memory;
    };
    // Memory kinds 0 to 3 give the flags 1, 6, 10 and 0. Usages combine as bits: the 0xA3 of kind
    // 6 is 0x83 | 0x23, the usages of kinds 1 and 4 together.
    const Case cases[] = {
        {1, 0, 0x83, 1},  {2, 1, 0x43, 6},  {3, 1, 0x10, 6}, {4, 2, 0x23, 10}, {5, 0, 0x123, 1},
        {6, 0, 0xA3, 1},  {7, 0, 0x63, 1},  {8, 0, 0x3, 1},  {0, 3, 0x3, 0},
    };
    for (const Case &c : cases) {
        vorn_buffer_info info;
        // The fill makes a field that the call leaves unwritten show up: it would read back as
        // 0xCD bytes and fail the checks for zero.
        memset(&info, 0xCD, sizeof(info));
        EXPECT_EQ(vorn_CreateBufferInfo(&info, c.usage_kind, c.memory_kind), &info);
        EXPECT_EQ(info.buffer_usage, c.usage) << "usage kind " << c.usage_kind;
        EXPECT_EQ(info.memory_properties, c.memory) << "memory kind " << c.memory_kind;
        EXPECT_EQ(info.image_usage, 0u);
        EXPECT_EQ(info.alignment, 0u);
        EXPECT_EQ(info.reserved, 0u);
        EXPECT_EQ(info.memory_type_bits, 0u);
    }
}

TEST(Buffers, TheSmallBufferLimitChoosesTheAllocator) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    vorn_buffer_info info = info_of(4, 0);
    vorn_buffer *small = vorn_CreateBuffer(device, 64 * KiB, &info);
    // One byte past the limit. 64 KiB itself still counts as small, so the two sizes pin the
    // comparison to the exact byte.
    vorn_buffer *large = vorn_CreateBuffer(device, 64 * KiB + 1, &info);
    ASSERT_TRUE(small && large);
    EXPECT_EQ(small->memory_pool->allocator->key.category, VORN_POOL_CATEGORY_SMALL);
    EXPECT_STREQ(small->memory_pool->allocator->name, "Small Device Buffers");
    EXPECT_EQ(large->memory_pool->allocator->key.category, VORN_POOL_CATEGORY_LARGE);
    EXPECT_STREQ(large->memory_pool->allocator->name, "Device Buffers");
    // 65537 bytes are 256 units of 256 and one byte more, so the size becomes 257 * 256 = 65792.
    EXPECT_EQ(vorn_BufferSize(large), 64 * KiB + 256) << "rounded up to the 256-byte alignment";
    EXPECT_EQ(small->state, 0x23u) << "the state word holds the usage";
    vorn_FreeBufferNow(small);
    vorn_FreeBufferNow(large);
}

TEST(Buffers, StagingBuffersCopyTheirData) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    std::vector<u8> data(3000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = (u8)(i * 13);
    vorn_buffer *shared = vorn_CreateStagingBuffer(device, data.size(), data.data());
    vorn_buffer *dedicated = vorn_CreateDedicatedStagingBuffer(device, data.size(), data.data());
    ASSERT_TRUE(shared && dedicated);
    EXPECT_EQ(memcmp(vorn_BufferData(shared), data.data(), data.size()), 0);
    EXPECT_EQ(memcmp(vorn_BufferData(dedicated), data.data(), data.size()), 0);
    EXPECT_EQ(shared->state, 0x3u);
    vorn_FreeBufferNow(shared);
    vorn_FreeBufferNow(dedicated);
}

TEST(Buffers, HostVisibleReallocationKeepsTheBytes) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    vorn_buffer_info info = info_of(4, 1);
    vorn_buffer *buffer = vorn_CreateBuffer(device, 4 * KiB, &info);
    ASSERT_NE(buffer, nullptr);
    // Make the range after the buffer a used one, so that growing must move.
    std::vector<vorn_buffer *> neighbours;
    // A free block behind the buffer could let it grow in place, and the pointer check below would
    // fail. New buffers may land in other gaps first, so the loop goes on until the following
    // block is taken; the limit keeps it from running for ever.
    while (vorn__block_is_free(vorn__block_next(vorn__buffer_block(buffer)))) {
        neighbours.push_back(vorn_CreateBuffer(device, 1 * KiB, &info));
        ASSERT_NE(neighbours.back(), nullptr);
        ASSERT_LT(neighbours.size(), 5000u);
    }
    u8 *data = (u8 *)vorn_BufferData(buffer);
    for (u32 i = 0; i < 4 * KiB; ++i) data[i] = (u8)(i * 31 + 7);
    vorn_buffer *old = buffer;
    ASSERT_EQ(vorn__reallocate_buffer(&buffer, 40 * KiB), 1);
    EXPECT_NE(buffer, old);
    EXPECT_FALSE(vorn__buffer_is_live(old)) << "the old range of host-visible memory is free at once";
    EXPECT_EQ(vorn_BufferSize(buffer), 40 * KiB);
    EXPECT_EQ(buffer->state, 0x23u);
    // The mapping moved with the buffer, so the earlier data pointer must not be used again. Only
    // the first 4 KiB are compared, as the test wrote nothing to the other 36 KiB.
    data = (u8 *)vorn_BufferData(buffer);
    for (u32 i = 0; i < 4 * KiB; ++i) ASSERT_EQ(data[i], (u8)(i * 31 + 7)) << "byte " << i;
    vorn_FreeBufferNow(buffer);
    for (vorn_buffer *neighbour : neighbours) vorn_FreeBufferNow(neighbour);
}

TEST(Buffers, DeviceLocalReallocationLeavesTheOldBufferForTwoUpdates) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    vorn_buffer_info info = info_of(1, 0);
    vorn_buffer *buffer = vorn_CreateBuffer(device, 2 * KiB, &info);
    ASSERT_NE(buffer, nullptr);
    vorn_UpdateDevice(device);
    vorn_buffer *old = buffer;
    // Unlike the host-visible case above, the old range is not released by the move. It waits in a
    // deferred list and goes with the second update from here.
    ASSERT_EQ(vorn__reallocate_buffer(&buffer, 20 * KiB), 1);
    EXPECT_NE(buffer, old);
    EXPECT_EQ(vorn_BufferSize(buffer), 20 * KiB);
    EXPECT_EQ(buffer->state, 0x83u) << "the new buffer keeps the state word";
    EXPECT_TRUE(vorn__buffer_is_live(old));
    EXPECT_GE(vorn_UpdateDevice(device), 0u);
    EXPECT_TRUE(vorn__buffer_is_live(old)) << "still valid after the next update";
    EXPECT_GE(vorn_UpdateDevice(device), 1u);
    EXPECT_FALSE(vorn__buffer_is_live(old)) << "gone after the one after that";
    EXPECT_TRUE(vorn__buffer_is_live(buffer));
    vorn_FreeBufferNow(buffer);
}

TEST(Buffers, FreeingTwiceQueuesOnceAndFreeNowRefusesAQueuedBuffer) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    vorn_buffer_info info = info_of(2, 0);
    vorn_buffer *buffer = vorn_CreateBuffer(device, 512, &info);
    ASSERT_NE(buffer, nullptr);
    u32 before = queued_count(device);
    vorn_FreeBuffer(buffer);
    // The first call sets VORN_BUFFER_FREE_PENDING in the state word, beside the usage bits. The
    // second must not add another entry, which would release the same range twice.
    vorn_FreeBuffer(buffer);
    EXPECT_EQ(queued_count(device), before + 1);
    EXPECT_TRUE(buffer->state & VORN_BUFFER_FREE_PENDING);

    // Releasing the buffer now would leave its entry in the deferred list, which would later free
    // a range that might have a new owner. So the call has to leave the buffer alive.
    vorn_FreeBufferNow(buffer);
    EXPECT_TRUE(vorn__buffer_is_live(buffer)) << "the queued buffer was freed at once";
    vorn_buffer *replacement = vorn_CreateBuffer(device, 512, &info);
    ASSERT_NE(replacement, nullptr);
    EXPECT_NE(replacement, buffer);
    EXPECT_EQ(vorn__reallocate_buffer(&buffer, 4 * KiB), 0) << "a queued buffer is not resized";

    // One update for each of the two deferred lists: after both, the queued buffer is gone
    // whichever list held it.
    vorn_UpdateDevice(device);
    vorn_UpdateDevice(device);
    EXPECT_FALSE(vorn__buffer_is_live(buffer));
    EXPECT_TRUE(vorn__buffer_is_live(replacement)) << "the list freed only what was queued";
    vorn_FreeBufferNow(replacement);
    vorn_FreeBuffer(nullptr);
    vorn_FreeBufferNow(nullptr);
}

TEST(Buffers, GrowBufferRaisesBySteps) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    vorn_buffer_info info = info_of(4, 1);
    struct Case {
        const char *label;
        u64 size, unit, minimum;
        i32 grown;
        u64 after;
    };
    // The new size is the whole units in the old one plus half as many, and at least one more:
    // 1024 / 256 = 4 units become 6, or 1536 bytes, and 1 unit becomes 2. With no whole unit it is
    // eight units, 8 * 2048. A larger minimum wins, so 8 KiB replaces 1536. A unit of 0, or a
    // non-zero minimum below the present size, returns 0 and changes nothing.
    const Case cases[] = {
        {"half as many units again", 1024, 256, 0, 1, 1536},
        {"below one unit: eight units", 1024, 2048, 0, 1, 16 * KiB},
        {"one unit: one more", 1024, 1024, 0, 1, 2048},
        {"raised to the minimum", 1024, 256, 8 * KiB, 1, 8 * KiB},
        {"a minimum below the size", 1024, 256, 512, 0, 1024},
        {"no unit", 1024, 0, 0, 0, 1024},
    };
    for (const Case &c : cases) {
        vorn_buffer *buffer = vorn_CreateBuffer(device, c.size, &info);
        ASSERT_NE(buffer, nullptr) << c.label;
        EXPECT_EQ(vorn_GrowBuffer(&buffer, c.unit, c.minimum), c.grown) << c.label;
        EXPECT_EQ(vorn_BufferSize(buffer), c.after) << c.label;
        vorn_FreeBufferNow(buffer);
    }
    vorn_buffer *buffer = vorn_CreateBuffer(device, 1024, &info);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(vorn_ResizeBufferIfNeeded(&buffer, 512), 0);
    EXPECT_EQ(vorn_ResizeBufferIfNeeded(&buffer, 1024), 1) << "not below the size: nothing to do, success";
    // 3000 bytes need twelve units of 256, hence 3072.
    EXPECT_EQ(vorn_ResizeBufferIfNeeded(&buffer, 3000), 1);
    EXPECT_EQ(vorn_BufferSize(buffer), 3072u);
    vorn_FreeBufferNow(buffer);
}

TEST(Buffers, DedicatedBuffersAreCountedWhileTheyLive) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    vorn_buffer_info info = info_of(4, 0);
    // These totals cover the whole shared device, so later values are checked against the starting
    // ones.
    u32 count = device->dedicated_buffer_count;
    u64 bytes = device->dedicated_buffer_bytes;
    vorn_buffer *buffer = vorn_CreateDedicatedBuffer(device, 100000, &info);
    ASSERT_NE(buffer, nullptr);
    vorn_buffer_allocator *allocator = buffer->memory_pool->allocator;
    EXPECT_EQ(allocator->dedicated, 1u);
    // 100000 / 256 is about 390.6, so 391 units are taken: 391 * 256 = 100096. The device's byte
    // total grows by this rounded figure, not by the request.
    EXPECT_EQ(allocator->pool_size, 100096u) << "the request rounded up to the 256-byte alignment";
    EXPECT_EQ(vorn__vector_count(allocator->pools), 1u);
    EXPECT_GE(vorn_BufferSize(buffer), 100096u);
    EXPECT_EQ(device->dedicated_buffer_count, count + 1);
    EXPECT_EQ(device->dedicated_buffer_bytes, bytes + 100096);

    // Growing moves to a dedicated buffer of its own; the old one waits for
    // the end-of-frame list and still counts until then.
    ASSERT_EQ(vorn__reallocate_buffer(&buffer, 200000), 1);
    // The old allocator is still alive at this point, so a different address does mean a separate
    // allocator. Once the queued buffer is gone, the old pointer must not be followed.
    EXPECT_NE(buffer->memory_pool->allocator, allocator);
    EXPECT_EQ(buffer->memory_pool->allocator->dedicated, 1u);
    EXPECT_EQ(device->dedicated_buffer_count, count + 2);
    vorn_UpdateDevice(device);
    vorn_UpdateDevice(device);
    EXPECT_EQ(device->dedicated_buffer_count, count + 1);
    // Only the new buffer is left: 200000 rounds up to 782 * 256 = 200192.
    EXPECT_EQ(device->dedicated_buffer_bytes, bytes + 200192);
    vorn_FreeBufferNow(buffer);
    EXPECT_EQ(device->dedicated_buffer_count, count);
    EXPECT_EQ(device->dedicated_buffer_bytes, bytes);
}

}  // namespace
