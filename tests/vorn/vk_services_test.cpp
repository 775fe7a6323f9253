// Small services of the Vulkan back end: layout kinds, allocation stamps, the
// memory budget report, the format question, the depth format, timestamp
// query pools and the timeline semaphores of execution timelines. The device
// tests run on lavapipe with validation on.
#include <gtest/gtest.h>

#include <vorn_vulkan/backend/vk_types.h>
#include <vorn_vulkan/device/stamp.h>
#include <vorn_vulkan/device/timeline.h>

#include <cstring>

#include "support/test_device.h"

namespace {

// --- Pure tables ---

struct LayoutCase {
    u32 kind;
    // The table varies the format under kinds 1 and 7. It changes the answer for kind 1, while
    // kind 7 gives the depth read-only layout even for a colour format.
    VkFormat format;
    VkImageLayout expected;
};

// For kind 1, D16, D32 and the three combined depth and stencil formats give the depth read-only
// layout, but X8_D24 and S8 alone are treated like colour. Kinds above 8 fall back to UNDEFINED,
// which the rows for 9 and 0xFFFFFFFF pin down.
TEST(VkLayoutKinds, EveryKindMapsToItsVulkanLayout) {
    const LayoutCase cases[] = {
        {0, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_LAYOUT_UNDEFINED},
        {1, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
        {1, VK_FORMAT_D16_UNORM, VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL},
        {1, VK_FORMAT_D32_SFLOAT, VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL},
        {1, VK_FORMAT_D16_UNORM_S8_UINT, VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL},
        {1, VK_FORMAT_D24_UNORM_S8_UINT, VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL},
        {1, VK_FORMAT_D32_SFLOAT_S8_UINT, VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL},
        {1, VK_FORMAT_X8_D24_UNORM_PACK32, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
        {1, VK_FORMAT_S8_UINT, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
        {2, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_LAYOUT_GENERAL},
        {3, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL},
        {4, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL},
        {5, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL},
        {6, VK_FORMAT_D32_SFLOAT, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL},
        {7, VK_FORMAT_D32_SFLOAT, VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL},
        {7, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL},
        {8, VK_FORMAT_B8G8R8A8_SRGB, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR},
        {9, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_LAYOUT_UNDEFINED},
        {0xFFFFFFFFu, VK_FORMAT_D32_SFLOAT, VK_IMAGE_LAYOUT_UNDEFINED},
    };
    for (const LayoutCase &c : cases) {
        // The streamed kind and format name the failing row, as all the rows share this one
        // expectation.
        EXPECT_EQ(vorn__vk_layout_of_kind(c.kind, c.format), (u32)c.expected)
            << "kind " << c.kind << " format " << c.format;
    }
}

// Every tag here ends in 0x4E57, so a timestamp with that low half could be mistaken for one.
// Starting at 0x4E56, the first stamp takes 0x4E56, the second skips 0x4E57 and takes 0x4E58, and
// 0x4E59 is left as the next.
TEST(AllocationStamp, TimestampsSkipValuesThatReadAsATag) {
    vorn_allocation_stamp stamp = {};
    stamp.next_timestamp = 0x4E56;
    // The first argument lands in the top byte of the tag and the second in the byte below it: 6
    // and 2 give 0x06024E57.
    vorn__stamp(&stamp, vorn__stamp_word(6, 2));
    EXPECT_EQ(stamp.current.timestamp, 0x4E56u);
    EXPECT_EQ(stamp.current.tag, 0x06024E57u);
    vorn__stamp(&stamp, vorn__stamp_word(0x15, 2));
    EXPECT_EQ(stamp.current.timestamp, 0x4E58u);
    EXPECT_EQ(stamp.current.tag, 0x15024E57u);
    EXPECT_EQ(stamp.next_timestamp, 0x4E59u);

    // Only the low 16 bits count.
    stamp.next_timestamp = 0x34E57;
    // 0x34E57 is skipped although the whole value differs from 0x4E57, because its low half
    // matches; the stamp gets 0x34E58.
    vorn__stamp(&stamp, vorn__stamp_word(1, 1));
    EXPECT_EQ(stamp.current.timestamp, 0x34E58u);
    EXPECT_EQ(stamp.current.tag, 0x01014E57u);
}

// --- On lavapipe ---

TEST(VkMemoryBudget, ReportsTheOneHeapOfLavapipe) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    // The rest of the test depends on this: with memory_budget at 0 the report stays empty, as the
    // next test shows.
    ASSERT_EQ(device->backend->memory_budget, 1u);
    vorn_memory_budget report = {};
    vorn__vk_get_memory_budget(device, &report);
    EXPECT_EQ(report.supported, 1u);
    ASSERT_EQ(report.heap_count, 1u);
    const vorn_memory_heap_budget &heap = report.heaps[0];
    EXPECT_GT(heap.size, 0u);
    EXPECT_GT(heap.budget, 0u);
    EXPECT_EQ(heap.device_local, 1u);
    // The device-local totals are sums over heaps, so with a single device-local heap they must
    // equal that heap's own figures.
    EXPECT_EQ(report.device_local_size, heap.size);
    EXPECT_EQ(report.device_local_budget, heap.budget);
    EXPECT_EQ(report.device_local_usage, heap.usage);
}

TEST(VkMemoryBudget, LeavesTheReportZeroWithoutTheExtension) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    // The device is shared between tests, so the flag is saved, cleared for one call and put back
    // before anything is checked.
    u32 enabled = device->backend->memory_budget;
    device->backend->memory_budget = 0;
    vorn_memory_budget report = {};
    vorn__vk_get_memory_budget(device, &report);
    device->backend->memory_budget = enabled;
    vorn_memory_budget zero = {};
    // Comparing the bytes of the whole record catches a write to any field, not just to the
    // supported flag.
    EXPECT_EQ(memcmp(&report, &zero, sizeof(report)), 0);
}

struct FormatCase {
    VkFormat format;
    // A mask of features that must all be present. On R8G8B8A8, 0x8 and 0x100 are supported but
    // 0x40 is not, so asking for the three together gives 0. An empty mask gives 1 even for
    // VK_FORMAT_UNDEFINED.
    u32 request;
    i32 expected;
};

TEST(VkFormats, AnswersTheFormatQuestionFromTheTilingFeatures) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    const FormatCase cases[] = {
        {VK_FORMAT_R8G8B8A8_UNORM, 0x8, 1},                 // sampled
        {VK_FORMAT_R8G8B8A8_UNORM, 0x8 | 0x20 | 0x80, 1},   // sampled, colour attachment, transfer source
        {VK_FORMAT_R8G8B8A8_UNORM, 0x8 | 0x100, 1},         // and a transfer destination
        {VK_FORMAT_R8G8B8A8_UNORM, 0x40, 0},                // no depth on a colour format
        {VK_FORMAT_R8G8B8A8_UNORM, 0x8 | 0x40 | 0x100, 0},  // one missing feature decides
        {VK_FORMAT_D32_SFLOAT, 0x40, 1},
        {VK_FORMAT_D32_SFLOAT, 0x20, 0},  // no colour attachment on a depth format
        {VK_FORMAT_UNDEFINED, 0x8, 0},
        {VK_FORMAT_UNDEFINED, 0, 1},  // nothing asked
    };
    for (const FormatCase &c : cases) {
        EXPECT_EQ(vorn__vk_format_supports(device, c.format, c.request), c.expected)
            << "format " << c.format << " request 0x" << std::hex << c.request;
    }
}

TEST(VkFormats, DepthFormatOfLavapipeIsD32Float) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(vorn__vk_find_depth_format(device), (u32)VK_FORMAT_D32_SFLOAT);
    // The format stored at set-up must agree with what a fresh query finds.
    EXPECT_EQ(device->depth_format, (u32)VK_FORMAT_D32_SFLOAT);
}

// Vulkan hands pUserData back to each memory callback, so this pointer decides whose allocator
// serves the driver. The device's callbacks must carry the device and the context's callbacks the
// context; swapping them would charge memory to the wrong owner.
TEST(VkBackendRecords, CallbacksRouteDriverMemoryToTheirOwner) {
    vorn_context *context = vorn_test::context();
    ASSERT_NE(context, nullptr);
    vorn_device *device = context->device;
    EXPECT_EQ(device->backend->callbacks.pUserData, device);
    EXPECT_EQ(device->backend->callbacks.pfnAllocation, &vorn__vk_device_allocate);
    EXPECT_EQ(context->backend->callbacks.pUserData, context);
    EXPECT_EQ(context->backend->callbacks.pfnFree, &vorn__vk_context_free);
}

// Frees what a successful set-up of the query pools took from the context.
void free_query_record(vorn_context *context, vorn_gpu_profiler *profiler) {
    // The query record holds the same result pointers as the profiler, so each array is freed
    // once, through the profiler, and then the record itself.
    for (u32 fif = 0; fif < VORN_FRAMES_IN_FLIGHT; ++fif) vorn__allocator_free(context->allocator, profiler->results[fif]);
    vorn__allocator_free(context->allocator, profiler->queries);
    *profiler = {};
}

TEST(VkQueryPools, CreateResetReadNothingAndCleanUp) {
    vorn_context *context = vorn_test::context();
    ASSERT_NE(context, nullptr);
    // Counted before the pools are made, because the shared context already holds blocks of its
    // own.
    u32 used_before = vorn__memory_census(context->allocator).used_blocks;

    vorn_gpu_profiler profiler = {};
    profiler.query_capacity = 16;
    ASSERT_EQ(vorn__vk_create_query_pools(context, &profiler), 1);
    vorn_vk_query_record *record = profiler.queries;
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->device, context->device->backend->device);
    EXPECT_EQ(profiler.timestamp_period, context->device->backend->properties.limits.timestampPeriod);
    for (u32 fif = 0; fif < VORN_FRAMES_IN_FLIGHT; ++fif) {
        EXPECT_NE(record->pools[fif], VK_NULL_HANDLE);
        // Must be an assertion, since the loop below reads through this pointer.
        ASSERT_EQ(profiler.results[fif], record->results[fif]);
        for (u32 q = 0; q < profiler.query_capacity; ++q) EXPECT_EQ(profiler.results[fif][q], 0u);
    }
    // Three blocks: the query record and one result array for each of the two frames in flight.
    EXPECT_EQ(vorn__memory_census(context->allocator).used_blocks, used_before + 3);

    vorn__vk_reset_query_pool(&profiler, 1);
    // Asking for no timestamps succeeds although nothing has been written to the pools.
    EXPECT_EQ(vorn__vk_read_timestamps(&profiler, 0, 0), 1);
    // More queries than the pools hold would write past the result array.
    EXPECT_EQ(vorn__vk_read_timestamps(&profiler, 0, profiler.query_capacity + 1), 0);
    // Only frames 0 and 1 have pools, so index 2 is refused.
    EXPECT_EQ(vorn__vk_read_timestamps(&profiler, 2, 1), 0);

    // Clean-up destroys the pools and nulls their handles but leaves the record and the result
    // arrays allocated. That is why record can still be read below, and why free_query_record must
    // follow before the block count returns to its start.
    vorn__vk_cleanup_query_pools(&profiler);
    EXPECT_EQ(record->pools[0], VK_NULL_HANDLE);
    EXPECT_EQ(record->pools[1], VK_NULL_HANDLE);
    vorn__vk_cleanup_query_pools(&profiler);  // a second clean-up finds nothing to destroy
    free_query_record(context, &profiler);
    EXPECT_EQ(vorn__memory_census(context->allocator).used_blocks, used_before);
}

TEST(VkQueryPools, EmptyCapacityIsRefusedAndTakesNothing) {
    vorn_context *context = vorn_test::context();
    ASSERT_NE(context, nullptr);
    u32 used_before = vorn__memory_census(context->allocator).used_blocks;
    vorn_gpu_profiler profiler = {};
    // The capacity is still zero from the initialiser. The refusal must leave no record behind and
    // no block taken, so a caller has nothing to undo.
    EXPECT_EQ(vorn__vk_create_query_pools(context, &profiler), 0);
    EXPECT_EQ(profiler.queries, nullptr);
    EXPECT_EQ(vorn__memory_census(context->allocator).used_blocks, used_before);
}

// A zeroed profiler has no query record. A count of zero must succeed without touching it, while a
// count of one has to fail rather than follow the null pointer.
TEST(VkQueryPools, ReadingNoTimestampsNeedsNoPools) {
    vorn_gpu_profiler profiler = {};
    EXPECT_EQ(vorn__vk_read_timestamps(&profiler, 0, 0), 1);
    EXPECT_EQ(vorn__vk_read_timestamps(&profiler, 0, 1), 0);
}

TEST(VkTimelines, ATimelineSemaphoreIsCreatedAndDestroyedCleanly) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    // The shared device may already have timelines, such as those of a context, so the test
    // compares with this count rather than with zero.
    i32 live_before = device->live_timelines.load();

    vorn_execution_timeline timeline = {};
    // A value other than zero shows that initialising resets it.
    timeline.value = 7;
    ASSERT_EQ(vorn__initialise_execution_timeline(&timeline, device), 1);
    EXPECT_EQ(timeline.tag, vorn__make_tag(VORN_KIND_EXECUTION_TIMELINE));
    EXPECT_EQ(timeline.device, device);
    EXPECT_EQ(timeline.value, 0u);
    ASSERT_NE(timeline.backend, nullptr);
    ASSERT_NE(timeline.backend->semaphore, VK_NULL_HANDLE);
    // This is the tag that vorn__stamp_word(6, 2) gives in the stamp test. It is checked before
    // further calls on the device can replace the current stamp.
    EXPECT_EQ(device->stamp.current.tag, 0x06024E57u);

    // Starting at 99 tells a counter that was really read as 0 from one the call never wrote.
    u64 counter = 99;
    EXPECT_EQ(vkGetSemaphoreCounterValue(device->backend->device, timeline.backend->semaphore, &counter), VK_SUCCESS);
    EXPECT_EQ(counter, 0u);
    vorn__vk_set_object_name(device, VK_OBJECT_TYPE_SEMAPHORE, (u64)timeline.backend->semaphore, "test timeline");
    EXPECT_EQ(vorn__vk_wait_device_idle(device), 1);

    vorn__cleanup_execution_timeline(&timeline);
    EXPECT_EQ(timeline.backend, nullptr);
    vorn__cleanup_execution_timeline(&timeline);  // nothing left to destroy
    // Checked after both clean-ups, so a second call that lowered the count again would show here.
    EXPECT_EQ(device->live_timelines.load(), live_before);
}

// Uses a device and platform table of its own, and fails in two ways: first with no create
// function in the table, then with the function present but no back end on the device.
TEST(VkTimelines, ADeviceWithoutABackEndGetsNoSemaphore) {
    vorn_platform table = {};
    vorn_device device = {};
    device.platform = &table;
    vorn_execution_timeline timeline = {};
    EXPECT_EQ(vorn__initialise_execution_timeline(&timeline, &device), 0);
    EXPECT_EQ(timeline.backend, nullptr);
    // The tag is set even though initialising failed, so a valid tag alone does not mean that a
    // semaphore exists.
    EXPECT_EQ(timeline.tag, vorn__make_tag(VORN_KIND_EXECUTION_TIMELINE));

    table.create_timeline_semaphore = vorn__vk_create_timeline_semaphore;
    EXPECT_EQ(vorn__initialise_execution_timeline(&timeline, &device), 0);
    EXPECT_EQ(timeline.backend, nullptr);
    // Waiting on a device without a back end reports failure instead of calling Vulkan.
    EXPECT_EQ(vorn__vk_wait_device_idle(&device), 0);
}

}  // namespace
