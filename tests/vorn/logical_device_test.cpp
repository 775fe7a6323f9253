// The logical device on lavapipe: its single queue family, queues with their
// command pools and timeline semaphores, legacy render passes and
// re-creation; and a context's default and named command-queue records.
#include "support/test_device.h"

#include <vorn_vulkan/backend/vk_images.h>
#include <vorn_vulkan/backend/vk_types.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Every queue of every family is complete: tag, numbering, back end with its
// VkQueue and command pool, and a timeline semaphore.
void expect_complete_queues(vorn_device *device) {
    vorn_queue_lists *lists = &device->queue_lists;
    for (u32 i = 0; i < vorn__vector_count(lists->families); ++i) {
        vorn_queue_family *family = lists->families[i];
        // The list is indexed by family number and may have empty places, which are skipped.
        if (!family) continue;
        // A failed ASSERT leaves only this helper, not the test that called it, so the caller goes
        // on after a failure here.
        ASSERT_NE(family->queues, nullptr);
        for (u32 j = 0; j < family->queue_count; ++j) {
            vorn_queue *queue = &family->queues[j];
            SCOPED_TRACE(testing::Message() << "family " << i << " queue " << j);
            EXPECT_TRUE(vorn__has_tag(queue, VORN_KIND_QUEUE));
            EXPECT_EQ(queue->index, j);
            EXPECT_EQ(queue->family_index, i);
            EXPECT_EQ(queue->device, device);
            EXPECT_EQ(queue->family, family);
            ASSERT_NE(queue->backend, nullptr);
            EXPECT_NE(queue->backend->queue, (VkQueue)VK_NULL_HANDLE);
            EXPECT_NE(queue->backend->command_pool, (VkCommandPool)VK_NULL_HANDLE);
            EXPECT_EQ(queue->backend->command_buffer, (VkCommandBuffer)VK_NULL_HANDLE);
            EXPECT_TRUE(vorn__has_tag(&queue->timeline, VORN_KIND_EXECUTION_TIMELINE));
            ASSERT_NE(queue->timeline.backend, nullptr) << "every queue has a timeline semaphore";
            EXPECT_NE(queue->timeline.backend->semaphore, (VkSemaphore)VK_NULL_HANDLE);
            // Device creation uploads its own images; nothing it submitted is pending.
            EXPECT_EQ(vorn__vk_wait_timeline(&queue->timeline, 0), 0);
        }
    }
}

TEST(LogicalDevice, LavapipeHasOneFamilyWithOneQueue) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    vorn_queue_lists *lists = &device->queue_lists;
    ASSERT_EQ(vorn__vector_count(lists->families), 1u);
    vorn_queue_family *family = lists->families[0];
    ASSERT_NE(family, nullptr);
    EXPECT_EQ(family->capabilities, 7u);
    EXPECT_EQ(family->queue_count, 1u);
    // One queue and no holder. The count must be back at 1 whenever the tests have released what
    // they acquired.
    EXPECT_EQ(family->free.load(), 1);
    EXPECT_EQ(vorn__vector_count(lists->lists), 1u);
    for (u32 mask = 1; mask < 8; ++mask) {
        // Only single bits and the family's exact capabilities have an entry; the mixed masks 3, 5
        // and 6 stay null. The four entries are served by the single list counted above.
        bool single_or_exact = mask == 1 || mask == 2 || mask == 4 || mask == 7;
        EXPECT_EQ(lists->by_mask[mask] != nullptr, single_or_exact) << "mask " << mask;
    }
    expect_complete_queues(device);
    EXPECT_NE(vorn_test::read_log().find(
                  "Iterate available queues:\nIndex: 0) GRAPHICS, COMPUTE, TRANSFER, SPARSE BINDING, Queue count: 1\n"),
              std::string::npos);
}

TEST(LogicalDevice, UsesDynamicRenderingAndTheEnabledFeatures) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    vorn_vk_device *vk = vorn__vk(device);
    EXPECT_EQ(vk->dynamic_rendering, 1u);
    EXPECT_EQ(device->flags & VORN_DEVICE_FLAG_LEGACY_RENDER_PASSES, 0u);
    EXPECT_NE(vk->cmd_begin_rendering, nullptr);
    EXPECT_NE(vk->cmd_end_rendering, nullptr);
    EXPECT_NE(vk->queue_submit2, nullptr);
    EXPECT_NE(vk->cmd_pipeline_barrier2, nullptr);
    EXPECT_NE(vk->cmd_write_timestamp2, nullptr);
    EXPECT_EQ(vk->memory_budget, 1u);
    // Computed from what was asked for and what the driver supports, so the test does not depend
    // on a fixed set of driver features.
    EXPECT_EQ(device->feature_bits,
              vorn__enabled_features(device->settings.device_feature_bits, device->supported_features));
    std::string log = vorn_test::read_log();
    EXPECT_NE(log.find("Dynamic rendering extension available, using dynamic render passes\nCreating logical device\n"),
              std::string::npos);
}

TEST(LogicalDevice, DeviceQueueIsSharedAndSubmitsUnderItsLock) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    vorn_queue *first = vorn__acquire_device_queue(device, VORN_QUEUE_GRAPHICS);
    // Asks for another type while the first queue is still held. With a single queue in the family
    // both callers must get the same one, shared, instead of a failure.
    vorn_queue *second = vorn__acquire_device_queue(device, VORN_QUEUE_TRANSFER);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(second, first);
    // Vulkan requires access to a VkQueue to be synchronised by the caller, and vkQueueWaitIdle
    // counts as such access. As the queue may have several holders, holding it is not enough
    // without the lock.
    vorn__lock_queue(first);
    EXPECT_EQ(vkQueueWaitIdle(first->backend->queue), VK_SUCCESS);
    vorn__unlock_queue(first);
    vorn__release_queue(&first);
    vorn__release_queue(&second);
    vorn_WaitForIdleDevice(device);
    // Both acquisitions must have been given back, or later users would find the queue counted as
    // taken.
    EXPECT_EQ(device->queue_lists.families[0]->free.load(), 1);
    EXPECT_EQ(device->queue_lists.families[0]->queues[0].in_use.load(), 0u);
}

// A device of its own: legacy render passes asked for, then made again.
TEST(LogicalDevice, LegacyRenderPassesSurviveRecreation) {
    std::string folder = vorn_test::make_temp_folder("legacy");
    vorn_device_builder *builder =
        vorn_test::begin_device(vorn_test::kDeviceFlags | VORN_DEVICE_FLAG_NO_DYNAMIC_RENDERING);
    vorn_DeviceBuilderLogPath(builder, folder.c_str());
    vorn_device *device = vorn_EndDeviceBuilder(builder);
    ASSERT_NE(device, nullptr);
    // Fetched once and used in both rounds, so re-creation has to refill the same back-end
    // structure and not put another in its place.
    vorn_vk_device *vk = vorn__vk(device);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round ? "made again" : "first made");
        EXPECT_NE(device->flags & VORN_DEVICE_FLAG_LEGACY_RENDER_PASSES, 0u);
        EXPECT_EQ(vk->dynamic_rendering, 0u);
        EXPECT_EQ(vk->cmd_begin_rendering, nullptr);
        EXPECT_EQ(vk->cmd_end_rendering, nullptr);
        // The legacy path gives up only the rendering commands; submission still goes through the
        // newer entry point.
        EXPECT_NE(vk->queue_submit2, nullptr);
        EXPECT_NE(vk->pipeline_cache, (VkPipelineCache)VK_NULL_HANDLE);
        EXPECT_EQ(vorn__vector_count(vk->queue_families), 1u);
        vorn_queue *queue = vorn__acquire_device_queue(device, VORN_QUEUE_GRAPHICS);
        ASSERT_NE(queue, nullptr);
        // Given back within the round, so that no queue is held when the logical device is
        // replaced.
        vorn__release_queue(&queue);
        expect_complete_queues(device);
        if (round == 0) {
            // Not while objects made on the logical device are alive.
            EXPECT_EQ(vorn__vk_recreate_device(device), 0);
            // The refused attempt must leave the existing device in place, since the steps below
            // still work on it.
            EXPECT_NE(vk->device, (VkDevice)VK_NULL_HANDLE);
            // Objects go first, then the memory behind them, and only then can the logical device
            // be made again. The second round checks that queues, pools and the pipeline cache are
            // all back.
            vorn__release_device_objects(device);
            vorn__destroy_device_memory(device);
            ASSERT_EQ(vorn__vk_recreate_device(device), 1);
        }
    }
    std::string log = vorn_test::read_file(folder + "/vorn_log.txt");
    const std::string legacy = "Dynamic rendering not available, using legacy VkRenderPass fallback\n";
    size_t first = log.find(legacy);
    ASSERT_NE(first, std::string::npos);
    // Searching on from just behind the first hit shows that the line was written twice. It also
    // shows that re-creation adds to the log and does not start it afresh.
    EXPECT_NE(log.find(legacy, first + 1), std::string::npos) << "the second device is legacy too";
    EXPECT_EQ(vorn_test::validation_messages(device), "");
    vorn_DestroyDevice(device);
    std::filesystem::remove_all(folder);
}

// ---------------------------------------------------------------------------
// Context command-queue records

TEST(ContextQueues, AllDefaultRecordsAreTheGraphicsRecord) {
    vorn_context *context = vorn_test::context();
    ASSERT_NE(context, nullptr);
    ASSERT_NE(context->queues[0], nullptr);
    // All three queue types point to one record, so code that walks the types meets the same
    // record three times. The count of 1 is that of distinct records.
    EXPECT_EQ(context->queues[1], context->queues[0]);
    EXPECT_EQ(context->queues[2], context->queues[0]);
    EXPECT_EQ(context->queue_count, 1u);
    for (u32 t = 0; t < VORN_QUEUE_TYPE_COUNT; ++t) {
        // The type index is the identity, while the table and the family index lead every type to
        // entry 0.
        EXPECT_EQ(context->queue_type_index[t], t);
        EXPECT_EQ(context->queue_type_table[t], 0u);
        EXPECT_EQ(context->queue_family_index[t], 0u);
    }
    vorn_context_queue *record = context->queues[0];
    EXPECT_EQ(record->family, context->device->queue_lists.families[0]);
    ASSERT_NE(record->backend, nullptr);
    for (u32 f = 0; f < VORN_FRAMES_IN_FLIGHT; ++f) {
        EXPECT_NE(record->backend->pools[f], (VkCommandPool)VK_NULL_HANDLE);
        ASSERT_EQ(vorn__vector_count(record->backend->buffers[f]), VORN_CONTEXT_QUEUE_BUFFERS);
        for (u32 b = 0; b < VORN_CONTEXT_QUEUE_BUFFERS; ++b)
            EXPECT_NE(record->backend->buffers[f][b], (VkCommandBuffer)VK_NULL_HANDLE);
        EXPECT_NE(context->backend->frame_command_pools[f], (VkCommandPool)VK_NULL_HANDLE);
        EXPECT_NE(context->backend->frame_command_buffers[f], (VkCommandBuffer)VK_NULL_HANDLE);
    }
}

TEST(ContextQueues, NamedRecordIsResetOnlyOnItsFirstUseInAFrame) {
    vorn_context *context = vorn_test::context();
    ASSERT_NE(context, nullptr);
    vorn_context_queue *record = vorn__get_command_buffer(context, "Named Graph", 0);
    ASSERT_NE(record, nullptr);
    EXPECT_NE(record, context->queues[0]);
    EXPECT_EQ(record->frame_stamp, context->device_frame);
    // A marker set by hand: it survives if the second request leaves the record alone, and falls
    // to 0 if the record is reset.
    record->cursor = 5;  // buffers handed out this frame
    EXPECT_EQ(vorn__get_command_buffer(context, "Named Graph", 0), record);
    EXPECT_EQ(record->cursor, 5u) << "no second reset in the same frame";

    u32 frame = context->device_frame;
    // Moves to the next frame by hand, without running one. The record's stamp then differs from
    // the context's frame, and that is what triggers the reset.
    context->device_frame = frame + 1;
    EXPECT_EQ(vorn__get_command_buffer(context, "Named Graph", 0), record);
    EXPECT_EQ(record->cursor, 0u) << "reset on the first use in the next frame";
    EXPECT_EQ(record->frame_stamp, frame + 1);
    EXPECT_EQ(context->backend->last_result, VK_SUCCESS);
    // The context comes from the test support and is not destroyed here, so its frame number is
    // put back.
    context->device_frame = frame;
}

TEST(ContextQueues, WholeNameIsHashedAndMapsAreKeptPerType) {
    vorn_context *context = vorn_test::context();
    ASSERT_NE(context, nullptr);
    // The two names agree in their first 64 characters and differ only in the last, so a hash over
    // a shortened name would give both the same record.
    std::string prefix(64, 'p');
    vorn_context_queue *a = vorn__get_command_buffer(context, (prefix + "A").c_str(), 0);
    vorn_context_queue *b = vorn__get_command_buffer(context, (prefix + "B").c_str(), 0);
    vorn_context_queue *compute = vorn__get_command_buffer(context, (prefix + "A").c_str(), 1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(compute, nullptr);
    EXPECT_NE(a, b);
    EXPECT_NE(compute, a) << "each queue type has its own map";
    EXPECT_EQ(compute->family, context->queues[1]->family);
    EXPECT_EQ(vorn__get_command_buffer(context, (prefix + "B").c_str(), 0), b);
    // The count is one past the last valid type, so it is the smallest value that must be refused.
    // A null name is refused as well.
    EXPECT_EQ(vorn__get_command_buffer(context, "x", VORN_QUEUE_TYPE_COUNT), nullptr);
    EXPECT_EQ(vorn__get_command_buffer(context, nullptr, 0), nullptr);
}

TEST(ContextQueues, GivingBackClearsEveryHeldQueue) {
    vorn_context *context = vorn_test::context();
    ASSERT_NE(context, nullptr);
    vorn_context_queue *named = vorn__get_command_buffer(context, "Held", 2);
    ASSERT_NE(named, nullptr);
    // Set directly, as if work had been recorded, so that a named and a default record hold a
    // queue at the same time.
    named->held_queue = vorn__acquire_family_queue(named->family);
    context->queues[0]->held_queue = vorn__acquire_family_queue(context->queues[0]->family);
    vorn_queue_family *family = named->family;
    // Each acquisition takes one from the count even when the only queue is already in use: 1,
    // then 0, then -1. A negative count means that the queue is shared.
    EXPECT_EQ(family->free.load(), -1);
    // One call must reach both the default records and those in the maps by name. A record left
    // out would keep the count below 1 and the queue marked as in use.
    vorn__release_context_queues(context);
    EXPECT_EQ(named->held_queue, nullptr);
    EXPECT_EQ(context->queues[0]->held_queue, nullptr);
    EXPECT_EQ(family->free.load(), 1);
    EXPECT_EQ(family->queues[0].in_use.load(), 0u);
}

}  // namespace
