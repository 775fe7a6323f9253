// Lifetimes on lavapipe: execution timelines of their own, deferred
// destruction that waits for the frames still using an item, and the reports
// of device shut-down.
#include <vorn_vulkan/vorn.h>
#include <vorn_vulkan/backend/vk_types.h>
#include <vorn_vulkan/resources/device_memory.h>

#include "support/test_device.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;
using vorn_test::without_loader_notices;

// Builds the exact console text of a warning, so a test can compare captured output whole instead
// of searching in it. The newline belongs to the text and therefore comes before the end sequence.
std::string warning(const std::string &text) { return VORN_CONSOLE_WARNING_BEGIN + text + VORN_CONSOLE_WARNING_END; }

// A small sampled image on the device.
vorn_handle make_image(vorn_device *device) {
    vorn_image_info info = vorn_CreateImageInfo(4, 4);
    // This assignment replaces the flags that vorn_CreateImageInfo filled in, so the image has
    // exactly these three.
    info.flags = VORN_IMAGE_DEVICE_LOCAL | VORN_IMAGE_SAMPLED | VORN_IMAGE_TRANSFER_DST;
    return vorn_CreateImage(device, &info);
}

// Counts are compared with the number read at the start, so timelines already alive on the device
// do not disturb the result.
TEST(ExecutionTimelines, ANewTimelineIsAtZeroAndLivesUntilTheSecondUpdateAfterItsFree) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    const i32 live = device->live_timelines.load();
    vorn_execution_timeline *timeline = vorn_CreateExecutionTimeline(device);
    ASSERT_NE(timeline, nullptr);
    EXPECT_EQ(device->live_timelines.load(), live + 1);
    EXPECT_EQ(timeline->value, 0u);
    EXPECT_EQ(vorn__timeline_reached(timeline, 0), 1) << "a graph told to wait on it has nothing to wait for";
    EXPECT_EQ(vorn__timeline_reached(timeline, 1), 0) << "never signalled";

    // The free only queues the timeline. Its memory may still be read after the first update,
    // which the tag check below relies on, but not after the second. From then on the test looks
    // only at the device's counter.
    vorn_FreeExecutionTimeline(timeline);
    vorn_UpdateDevice(device);
    EXPECT_EQ(device->live_timelines.load(), live + 1) << "still alive after one update";
    EXPECT_EQ(timeline->tag, vorn__make_tag(VORN_KIND_EXECUTION_TIMELINE));
    vorn_UpdateDevice(device);
    EXPECT_EQ(device->live_timelines.load(), live);
}

TEST(ExecutionTimelines, AFailedSemaphoreGivesNullAndLeavesNothingBehind) {
    // Both calls must accept null: creation answers with null, and the free does nothing.
    EXPECT_EQ(vorn_CreateExecutionTimeline(nullptr), nullptr);
    vorn_FreeExecutionTimeline(nullptr);

    // A device built by hand, with just a tag, an empty platform table and an allocator, so
    // creation gets past the device check and fails at the semaphore.
    vorn_pool_list pools{};
    vorn_platform table{};  // no back end: the semaphore cannot be made
    vorn_device device{};
    device.tag = vorn__make_tag(VORN_KIND_DEVICE);
    device.platform = &table;
    device.allocator = vorn__create_allocator(&pools, 1 << 20, &device);
    ASSERT_NE(device.allocator, nullptr);
    // Used blocks are counted before the attempt and must be the same after it. A block taken for
    // the timeline and not returned when the semaphore fails would show here.
    const u32 used = vorn__memory_census(device.allocator).used_blocks;
    EXPECT_EQ(vorn_CreateExecutionTimeline(&device), nullptr);
    EXPECT_EQ(device.live_timelines.load(), 0);
    EXPECT_EQ(vorn__memory_census(device.allocator).used_blocks, used);
    vorn__release_pools(&pools);
}

// Deferred items against a context whose frame 0 has a submission the GPU
// has not finished: the frame timeline's value is raised as a submission
// raises it, and the semaphore is signalled from the host later.
struct PendingCase {
    const char *name;
    bool submitted_before_free;  // false: the submission comes later in the frame the items were freed in
};

TEST(DeferredDestruction, ItemsWaitForTheFramesThatMayUseThem) {
    const PendingCase cases[] = {{"submitted before the free", true}, {"submitted after the free", false}};
    vorn_device *device = vorn_test::device();
    vorn_context *context = vorn_test::context();
    ASSERT_TRUE(device && context);
    vorn_execution_timeline *frame = &context->frame_timelines[0];
    for (const PendingCase &c : cases) {
        SCOPED_TRACE(c.name);
        vorn_handle image = make_image(device);
        vorn_buffer_info buffer_info;
        vorn_CreateBufferInfo(&buffer_info, 4, 0);
        vorn_buffer *buffer = vorn_CreateBuffer(device, 256, &buffer_info);
        ASSERT_TRUE(vorn_GetByHandle(&image) && buffer);
        // One past the frame's current value, so it counts as unfinished until the host signals
        // it. With the value at 5, the frame stays pending on 6. The second case starts from the
        // value that the first one left signalled.
        const u64 value = frame->value + 1;

        // The two cases differ only in whether the value rises before or after the frees. In the
        // second, the value seen at the moment of the free is already finished, so going by that
        // value alone would destroy the items too early.
        if (c.submitted_before_free) frame->value = value;
        vorn_FreeImage(image);
        vorn_FreeBuffer(buffer);
        if (!c.submitted_before_free) frame->value = value;
        // More updates than the two that suffice for an item nothing waits on, so survival here
        // can only come from the pending frame.
        for (int update = 0; update < 4; ++update) vorn_UpdateDevice(device);
        EXPECT_NE(vorn_GetByHandle(&image), nullptr) << "destroyed under a pending submission";
        EXPECT_TRUE(vorn__buffer_is_live(buffer)) << "range returned under a pending submission";

        vorn_test::signal_timeline(frame, value);
        // The count of 2 matches the image and the buffer, so no other deferred item may come due
        // in this same update.
        EXPECT_EQ(vorn_UpdateDevice(device), 2u) << "the next update finds the frame done";
        EXPECT_EQ(vorn_GetByHandle(&image), nullptr);
        EXPECT_FALSE(vorn__buffer_is_live(buffer));
    }
}

TEST(DeferredDestruction, AContextDestroyedMeanwhileNoLongerHoldsItsItems) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    vorn_context_create_info create_info = vorn_CreateContextInfo();
    vorn_context *context = vorn_CreateHeadlessContext(device, &create_info);
    ASSERT_NE(context, nullptr);
    vorn_handle image = make_image(device);
    ASSERT_NE(vorn_GetByHandle(&image), nullptr);

    // Frame 1 is used here, where the test above uses frame 0, so a check that looked at the first
    // frame alone would fail.
    context->frame_timelines[1].value = 1;  // never signalled
    vorn_FreeImage(image);
    vorn_UpdateDevice(device);
    vorn_UpdateDevice(device);
    // Shows that the image really is held by the context. Without this check the test would also
    // pass if the image had gone during the two updates.
    EXPECT_NE(vorn_GetByHandle(&image), nullptr);
    // The pending value goes away with the context, so one more update is enough to destroy the
    // image, although the value was never reached.
    vorn_DestroyContext(context);
    vorn_UpdateDevice(device);
    EXPECT_EQ(vorn_GetByHandle(&image), nullptr);
}

// --- Shut-down reports, on devices of their own ---

struct ShutdownCase {
    const char *name;
    int forgotten_timelines;
    bool item_pending;  // an image still waiting for an unfinished frame when the device goes
    int extra_allocations;  // added to the live device-allocation count, as a memory block never freed would
    // Everything the console must show during shut-down, compared as a whole, so an additional
    // line fails the case too.
    std::string expected;
};

TEST(DeviceShutdown, ReportsExactlyWhatWasNeverFreed) {
    const std::string success = "Successful shutdown of Vorn Device.\n";
    // Shared by the singular and plural reports, which differ only in their beginning: "1
    // execution timeline ... was" against "2 execution timelines ... were".
    const std::string tail = " never freed with vorn_FreeExecutionTimeline. Each one holds a backend semaphore and a "
                             "heap allocation for as long as the device lives.\n";
    const std::string allocations_text =
        " device memory allocations still live after device cleanup. Every vorn__vk_allocate_memory must be matched "
        "by a free before the device is destroyed - a leftover count usually means a memory pool, image backing or "
        "transient arena backing was not released. The driver reclaims these when the process exits, but during a "
        "long run they consume device memory and count against the ";
    // An image still waiting is expected to give no warning, unlike a forgotten timeline: its
    // owner did free it, and the device had merely not destroyed it yet.
    const ShutdownCase cases[] = {
        {"clean", 0, false, 0, success},
        {"one forgotten timeline", 1, false, 0,
         warning("1 execution timeline created with vorn_CreateExecutionTimeline was" + tail) + success},
        {"two forgotten timelines", 2, false, 0,
         warning("2 execution timelines created with vorn_CreateExecutionTimeline were" + tail) + success},
        {"an item still waiting", 0, true, 0, success},
        {"device allocations counted live", 0, false, 2, "" /* filled below: the limit is the device's */},
    };
    for (const ShutdownCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case destroys its device, so each needs a new one.
        vorn_device *device = vorn_test::device_without_log(vorn_test::kPrintingDeviceFlags);
        ASSERT_NE(device, nullptr);

        // Freed properly and gone after the two updates below, so it must not be added to the
        // forgotten ones in the report.
        vorn_execution_timeline *freed = vorn_CreateExecutionTimeline(device);
        vorn_FreeExecutionTimeline(freed);
        for (int i = 0; i < c.forgotten_timelines; ++i) ASSERT_NE(vorn_CreateExecutionTimeline(device), nullptr);
        vorn_UpdateDevice(device);
        vorn_UpdateDevice(device);
        if (c.item_pending) {
            vorn_context_create_info create_info = vorn_CreateContextInfo();
            vorn_context *context = vorn_CreateHeadlessContext(device, &create_info);
            ASSERT_NE(context, nullptr);
            // Nothing signals this value, and the context is left alive, because destroying it
            // would let the image go at the next update.
            context->frame_timelines[0].value = 1;
            vorn_handle image = make_image(device);
            vorn_FreeImage(image);
            vorn_UpdateDevice(device);
            vorn_UpdateDevice(device);
            ASSERT_NE(vorn_GetByHandle(&image), nullptr) << "waits for the frame";
        }
        EXPECT_EQ(device->live_timelines.load(), c.forgotten_timelines) << "the freed timeline is no longer counted";
        EXPECT_EQ(vorn_test::validation_messages(device), "");
        std::string expected = c.expected;
        if (c.extra_allocations) {
            // Only the counter is raised and no memory is allocated, so the report can be tested
            // without leaking anything on the driver.
            device->live_allocations += c.extra_allocations;
            expected = warning(std::to_string(c.extra_allocations) + allocations_text +
                               std::to_string(device->allocation_limit) + " allocation limit.\n") +
                       success;
        }

        // Capture starts just before the destruction, which keeps whatever device creation printed
        // out of the comparison.
        CaptureStdout();
        vorn_DestroyDevice(device);
        EXPECT_EQ(without_loader_notices(GetCapturedStdout()), expected);
    }
}

}  // namespace
