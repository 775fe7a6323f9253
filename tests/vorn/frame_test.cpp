// The frame cycle on contexts without a window: waiting for the frame in
// flight about to be reused (with its time-out and callback), the frame
// arena's consolidation, release lists carried out two frames later, queues
// given back at the end of a frame, and the per-name frame-graph semaphores.
#include <gtest/gtest.h>

#include <vorn_vulkan/backend/vk_types.h>
#include <vorn_vulkan/device/frame.h>
#include <vorn_vulkan/device/frame_graph_semaphores.h>

#include <string>
#include <vector>

#include "support/test_device.h"

namespace {

// A headless context of its own per test, with a short fence time-out so
// that a wait that never ends gives up at once.
class Frames : public ::testing::Test {
  protected:
    void SetUp() override {
        device = vorn_test::device();
        ASSERT_NE(device, nullptr);
        vorn_context_create_info info = vorn_CreateContextInfo();
        info.fence_timeout_ms = 1;
        info.max_fence_wait_ms = 5;
        context = vorn_CreateHeadlessContext(device, &info);
        ASSERT_NE(context, nullptr);
    }
    void TearDown() override {
        if (context) vorn_DestroyContext(context);
    }

    // Runs one whole frame; the frame in flight it used.
    u32 run_frame() {
        EXPECT_EQ(vorn_BeginFrame(context), 1);
        u32 fif = context->current_fif;
        vorn_EndFrame(context, nullptr);
        return fif;
    }

    // Makes frame in flight `fif`'s timeline its wait timeline, at a value
    // no submission will reach unless the host signals it.
    vorn_execution_timeline *raise_unsignalled(u32 fif) {
        vorn_execution_timeline *timeline = &context->frame_timelines[fif];
        timeline->value += 1;
        context->wait_timeline[fif] = timeline;
        return timeline;
    }
    vorn_device *device = nullptr;
    vorn_context *context = nullptr;
};

// --- Waiting for the frame in flight ---

struct CallbackLog {
    std::vector<u32> attempts;
    std::vector<u32> elapsed;
    std::vector<u32> answers;  // given in turn
    vorn_execution_timeline *signal_at_first_call = nullptr;
};

u32 log_callback(u32 elapsed_ms, u32 attempt, void *user) {
    CallbackLog *log = (CallbackLog *)user;
    u32 call = (u32)log->attempts.size();
    log->attempts.push_back(attempt);
    log->elapsed.push_back(elapsed_ms);
    return call < log->answers.size() ? log->answers[call] : 0;
}

u32 signal_then_go_on(u32 elapsed_ms, u32 attempt, void *user);

TEST_F(Frames, TheFirstTwoFramesDoNotWaitAndTheThirdWaitsForTheFirst) {
    CallbackLog log;
    vorn_SetFenceTimeoutCallback(context, log_callback, &log);
    EXPECT_EQ(vorn_BeginFrame(context), 1);
    u32 first = context->current_fif;
    vorn_execution_timeline *timeline = raise_unsignalled(first);
    vorn_EndFrame(context, nullptr);

    u32 second = run_frame();  // the other slot: nothing to wait for
    EXPECT_NE(second, first);
    EXPECT_TRUE(log.attempts.empty());
    EXPECT_EQ(context->wait_timeline[first], timeline);

    // The third frame reuses the first one's slot: it waits until the host
    // signals the timeline (from the callback of the first time-out).
    log.answers = {1};
    log.signal_at_first_call = timeline;
    vorn_SetFenceTimeoutCallback(context, signal_then_go_on, &log);
    ASSERT_EQ(vorn_BeginFrame(context), 1);
    EXPECT_EQ(context->current_fif, first);
    EXPECT_EQ(log.attempts, std::vector<u32>({0}));
    EXPECT_EQ(context->wait_timeline[first], nullptr);
    EXPECT_EQ(context->flags & VORN_CONTEXT_WAIT_FAILED, 0u);
    vorn_EndFrame(context, nullptr);
}

u32 signal_then_go_on(u32 elapsed_ms, u32 attempt, void *user) {
    CallbackLog *log = (CallbackLog *)user;
    if (log->attempts.empty())
        vorn_test::signal_timeline(log->signal_at_first_call, log->signal_at_first_call->value);
    return log_callback(elapsed_ms, attempt, user);
}

struct WaitFailure {
    const char *name;
    bool with_semaphore;           // false: a timeline whose semaphore is missing (the wait errs)
    bool with_callback;
    std::vector<u32> answers;
    std::vector<u32> attempts;     // what the callback sees
    const char *console;
};

TEST_F(Frames, AWaitThatDoesNotEndFailsTheFrameAndTheSlotWaitsAgainNextTime) {
    const WaitFailure cases[] = {
        {"callback gives up at the third time-out", true, true, {1, 1, 0}, {0, 1, 2}, "Fence wait timed out.\n"},
        {"no callback: the maximum wait bounds it", true, false, {}, {}, "Fence wait timed out.\n"},
        {"the wait itself fails", false, true, {1}, {}, "Critical error when waiting for the main loop fence.\n"},
    };
    for (const WaitFailure &c : cases) {
        SCOPED_TRACE(c.name);
        CallbackLog log;
        log.answers = c.answers;
        vorn_SetFenceTimeoutCallback(context, c.with_callback ? log_callback : nullptr, &log);
        // Frame n raises its slot's timeline; frame n + 1 uses the other slot.
        EXPECT_EQ(vorn_BeginFrame(context), 1);
        u32 slot = context->current_fif;
        vorn_execution_timeline broken = {};
        vorn_execution_timeline *timeline = raise_unsignalled(slot);
        if (!c.with_semaphore) {
            broken.tag = vorn__make_tag(VORN_KIND_EXECUTION_TIMELINE);
            broken.device = device;
            broken.value = 1;
            context->wait_timeline[slot] = &broken;
        }
        vorn_EndFrame(context, nullptr);
        run_frame();

        context->flags &= ~VORN_CONTEXT_WAIT_FAILED;
        testing::internal::CaptureStdout();
        i32 begun = vorn_BeginFrame(context);
        std::string console = testing::internal::GetCapturedStdout();
        EXPECT_EQ(begun, 0);
        EXPECT_NE(console.find(c.console), std::string::npos) << console;
        EXPECT_EQ(log.attempts, c.attempts);
        for (size_t i = 1; i < log.elapsed.size(); ++i) EXPECT_GE(log.elapsed[i], log.elapsed[i - 1]);
        EXPECT_NE(context->flags & VORN_CONTEXT_WAIT_FAILED, 0u);
        EXPECT_EQ(context->flags & VORN_CONTEXT_IN_FRAME, 0u);
        EXPECT_NE(context->wait_timeline[slot], nullptr) << "the slot must wait again";

        // Once the timeline is reached, the slot's next frame goes on.
        vorn_test::signal_timeline(timeline, timeline->value);
        if (!c.with_semaphore) context->wait_timeline[slot] = timeline;
        vorn_SetFenceTimeoutCallback(context, nullptr, nullptr);
        run_frame();
        EXPECT_EQ(vorn_BeginFrame(context), 1);
        EXPECT_EQ(context->current_fif, slot);
        EXPECT_EQ(context->wait_timeline[slot], nullptr);
        vorn_EndFrame(context, nullptr);
    }
}

// --- The frame's arena and what frames give back ---

TEST_F(Frames, AnArenaThatChainedBlocksStartsItsSlotsNextFrameAsOneBlockOfTheirTotal) {
    ASSERT_EQ(vorn_BeginFrame(context), 1);
    u32 slot = context->current_fif;
    vorn_linear_arena *arena = &context->frame_arenas[slot];
    u64 first = arena->capacity;
    ASSERT_GT(first, 0u);
    // Fill the first block, then two requests that each need a new block.
    ASSERT_NE(vorn__linear_allocate(arena, first), nullptr);
    ASSERT_NE(vorn__linear_allocate(arena, 2 * first), nullptr);
    ASSERT_NE(vorn__linear_allocate(arena, 4 * first), nullptr);
    ASSERT_EQ(vorn__linear_arena_block_count(arena), 3u);
    u64 total = vorn__linear_arena_capacity(arena);
    u64 other = vorn__linear_arena_capacity(&context->frame_arenas[slot ^ 1]);
    vorn_EndFrame(context, nullptr);

    run_frame();  // the other slot's arena is left as it was
    EXPECT_EQ(vorn__linear_arena_capacity(&context->frame_arenas[slot ^ 1]), other);
    EXPECT_EQ(vorn__linear_arena_block_count(arena), 3u);

    ASSERT_EQ(vorn_BeginFrame(context), 1);
    EXPECT_EQ(vorn__linear_arena_block_count(arena), 1u);
    EXPECT_EQ(arena->capacity, total);
    EXPECT_EQ(arena->used, 0u);
    EXPECT_NE(vorn__linear_allocate(arena, total), nullptr) << "the whole total is one block";
    vorn_EndFrame(context, nullptr);
}

// The index allocator of a binding of a layout.
vorn_index_allocator *binding_allocator(vorn_set_layout *layout, u32 binding) {
    for (u32 i = 0; i < vorn__vector_count(layout->bindings) && i < layout->allocator_count; ++i)
        if (layout->bindings[i].binding == binding) return &layout->allocators[i];
    return nullptr;
}

TEST_F(Frames, WhatAFrameReleasesIsGoneAtTheBeginningOfTheFrameTwoLater) {
    vorn_image_info image_info = vorn_CreateImageInfo(8, 8);
    image_info.flags = VORN_IMAGE_SAMPLED | VORN_IMAGE_TRANSFER_DST;
    vorn_handle image_handle = vorn_CreateImage(device, &image_info);
    vorn_sampler_info sampler_info = vorn_CreateSamplerInfo();
    vorn_handle sampler_handle = vorn_CreateSampler(device, &sampler_info);
    vorn_image *image = (vorn_image *)vorn_GetByHandle(&image_handle);
    vorn_sampler *sampler = (vorn_sampler *)vorn_GetByHandle(&sampler_handle);
    ASSERT_NE(image, nullptr);
    ASSERT_NE(sampler, nullptr);
    vorn_set_layout *layout = device->global_layout;
    vorn_index_allocator *indices = binding_allocator(layout, VORN_GLOBAL_TEXTURES);
    ASSERT_NE(indices, nullptr);
    u32 index = vorn__acquire_bindless_index(layout, VORN_GLOBAL_TEXTURES);
    ASSERT_NE(index, VORN_NO_BINDLESS_INDEX);

    // A further view of the image, from the device allocator like every
    // view record; it goes before its image.
    vorn_image_view *view = device->platform->create_image_view(device, image, 1 /* 2D */, 1, 0, 0, 1, nullptr);
    ASSERT_NE(view, nullptr);
    vorn_memory_census with_view = vorn__memory_census(device->allocator);

    ASSERT_EQ(vorn_BeginFrame(context), 1);  // frame n
    vorn__release_at_frame_end(context, view);
    vorn__release_at_frame_end(context, image);
    vorn__release_at_frame_end(context, sampler);
    vorn_bindless_release release = {layout, index, VORN_GLOBAL_TEXTURES};
    vorn_vector<vorn_bindless_release> *bindless = &context->release_lists[context->current_fif].bindless;
    ASSERT_NE(vorn__vector_push_value(context->allocator, bindless, release), nullptr);
    vorn_EndFrame(context, nullptr);

    run_frame();  // frame n + 1: the other slot
    EXPECT_NE(vorn_GetByHandle(&image_handle), nullptr);
    EXPECT_NE(vorn_GetByHandle(&sampler_handle), nullptr);
    EXPECT_FALSE(vorn__index_allocator_is_free(indices, index));

    ASSERT_EQ(vorn_BeginFrame(context), 1);  // frame n + 2
    EXPECT_LT(vorn__memory_census(device->allocator).used_blocks, with_view.used_blocks);
    EXPECT_EQ(vorn_GetByHandle(&image_handle), nullptr);
    EXPECT_EQ(vorn_GetByHandle(&sampler_handle), nullptr);
    EXPECT_TRUE(vorn__index_allocator_is_free(indices, index));
    vorn_release_lists *lists = &context->release_lists[context->current_fif];
    EXPECT_EQ(vorn__vector_count(lists->objects), 0u);
    EXPECT_EQ(vorn__vector_count(lists->bindless), 0u);
    vorn_EndFrame(context, nullptr);
}

// A transient image as the frame graph makes one: outside the device's store,
// its view in the frame's arena; the frame releases a copy of its record.
TEST_F(Frames, ReleasedTransientImagesTakeTheirViewMemoryAndDriverObjectsWithThem) {
    vorn_platform *platform = device->platform;
    vorn_image_info info = vorn_CreateImageInfo(16, 16);
    info.flags = VORN_IMAGE_SAMPLED | VORN_IMAGE_COLOR_ATTACHMENT;
    vorn_memory_census before = vorn__memory_census(device->allocator);

    ASSERT_EQ(vorn_BeginFrame(context), 1);
    u32 slot = context->current_fif;
    vorn_image transient = {};
    transient.tag = vorn__make_tag(VORN_KIND_IMAGE);
    transient.info = vorn__resolve_image_info(&info);
    ASSERT_EQ(platform->create_image(device, nullptr, &transient, 1, 1, transient.info.flags), 1);
    transient.default_view = platform->create_image_view(device, &transient, vorn__default_view_type(&transient.info),
                                                         1, 0, 0, 1, &context->frame_arenas[slot]);
    ASSERT_NE(transient.default_view, nullptr);
    vorn_image_view *view = transient.default_view;
    ASSERT_NE(transient.memory, nullptr) << "a range of an image memory pool";
    vorn_allocator *ranges = transient.memory->memory_pool->allocator->remote;
    u32 ranges_in_use = vorn__memory_census(ranges).used_blocks;
    ASSERT_NE(vorn__vector_push_value(context->allocator, &context->release_lists[slot].transient_images, transient),
              nullptr);
    transient = {};  // the frame's own record goes with the frame
    vorn_EndFrame(context, nullptr);
    run_frame();
    EXPECT_EQ(view->tag, vorn__make_tag(VORN_KIND_IMAGE_VIEW));

    ASSERT_EQ(vorn_BeginFrame(context), 1);
    EXPECT_EQ(view->tag, 0u) << "the view is destroyed";
    vorn_memory_census after = vorn__memory_census(device->allocator);
    EXPECT_EQ(after.used_blocks, before.used_blocks) << "back end, memory range and driver objects all gone";
    EXPECT_EQ(after.driver_blocks, before.driver_blocks);
    EXPECT_EQ(vorn__memory_census(ranges).used_blocks, ranges_in_use - 1) << "the memory range is given back";
    vorn_EndFrame(context, nullptr);
}

// Per-mip views that a pass took in a block the frame's arena grew into: the
// frame two later destroys them before that block goes back.
TEST_F(Frames, PerMipViewsInABlockTheArenaGrewIntoAreDestroyedBeforeTheBlockGoes) {
    vorn_image_info info = vorn_CreateImageInfo(16, 16);
    info.mip_levels = 3;
    info.flags = VORN_IMAGE_SAMPLED | VORN_IMAGE_STORAGE;
    vorn_handle image_handle = vorn_CreateImage(device, &info);
    vorn_image *image = (vorn_image *)vorn_GetByHandle(&image_handle);
    ASSERT_NE(image, nullptr);
    vorn_memory_census before = vorn__memory_census(device->allocator);

    ASSERT_EQ(vorn_BeginFrame(context), 1);
    u32 slot = context->current_fif;
    vorn_linear_arena *arena = &context->frame_arenas[slot];
    ASSERT_NE(vorn__linear_allocate(arena, arena->capacity - arena->used), nullptr);
    // Taken between the arena's blocks, so that emptying the arena cannot
    // join them into its one block of their total: that block is made
    // elsewhere, and the second block's memory is given back for good.
    void *between = vorn__allocate_or_grow(context->allocator, 64);
    ASSERT_NE(between, nullptr);
    vorn_image_view_array *views = device->platform->create_image_views_per_mip(device, image, 1 /* 2D */, 0, 1, arena);
    ASSERT_NE(views, nullptr);
    ASSERT_EQ(vorn__linear_arena_block_count(arena), 2u) << "the views are in the second block";
    ASSERT_NE(vorn__vector_push_value(context->allocator, &context->release_lists[slot].view_arrays, views), nullptr);
    vorn_EndFrame(context, nullptr);
    run_frame();

    ASSERT_EQ(vorn_BeginFrame(context), 1);
    EXPECT_EQ(vorn__linear_arena_block_count(arena), 1u);
    EXPECT_EQ(vorn__memory_census(device->allocator).driver_blocks, before.driver_blocks) << "the views are gone";
    vorn_EndFrame(context, nullptr);
    vorn__allocator_free(context->allocator, between);
    vorn_FreeImageNow(image_handle);
}

// --- The cycle on a context without a window ---

TEST_F(Frames, HeadlessFramesRunWithoutAnImageAndGiveBackTheirQueues) {
    u32 frame_counter = context->frame_counter;
    for (u32 frame = 0; frame < 10; ++frame) {
        ASSERT_EQ(vorn_BeginFrame(context), 1) << "frame " << frame;
        EXPECT_NE(context->flags & VORN_CONTEXT_IN_FRAME, 0u);
        EXPECT_EQ(context->flags & VORN_CONTEXT_IMAGE_ACQUIRED, 0u);
        EXPECT_EQ(context->current_fif, context->frame_counter & 1);
        // A graph's record takes a queue for its submissions.
        vorn_context_queue *record = vorn__get_command_buffer(context, "frame work", 0);
        ASSERT_NE(record, nullptr);
        record->held_queue = vorn__acquire_family_queue(record->family);
        ASSERT_NE(record->held_queue, nullptr);
        i32 free_before = record->family->free.load();
        vorn_EndFrame(context, nullptr);
        EXPECT_EQ(context->flags & (VORN_CONTEXT_IN_FRAME | VORN_CONTEXT_IMAGE_ACQUIRED), 0u);
        EXPECT_EQ(record->held_queue, nullptr);
        EXPECT_EQ(record->family->free.load(), free_before + 1);
    }
    EXPECT_EQ(context->frame_counter, frame_counter + 10);
}

TEST_F(Frames, BeginningAFrameInsideAnOpenOneEndsTheOpenOneFirst) {
    ASSERT_EQ(vorn_BeginFrame(context), 1);
    u32 first = context->frame_counter;
    testing::internal::CaptureStdout();
    EXPECT_EQ(vorn_BeginFrame(context), 1);
    std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("vorn_BeginFrame called again before vorn_EndFrame"), std::string::npos) << console;
    EXPECT_EQ(context->frame_counter, first + 1);
    vorn_EndFrame(context, nullptr);
}

TEST(FrameCalls, CallsWithoutAContextDoNothing) {
    EXPECT_EQ(vorn_BeginFrame(nullptr), 0);
    vorn_EndFrame(nullptr, nullptr);
    vorn_SetFenceTimeoutCallback(nullptr, nullptr, nullptr);
    vorn__release_at_frame_end(nullptr, nullptr);
}

// --- Frame-graph semaphores ---

TEST_F(Frames, EachGraphNameHasItsOwnSixTimelineSemaphores) {
    vorn_platform *platform = device->platform;
    ASSERT_NE(platform->get_frame_graph_semaphores, nullptr);
    vorn_frame_graph_semaphores *a = platform->get_frame_graph_semaphores(context, "scene");
    vorn_frame_graph_semaphores *b = platform->get_frame_graph_semaphores(context, "overlay");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(platform->get_frame_graph_semaphores(context, "scene"), a);
    EXPECT_EQ(platform->get_frame_graph_semaphores(context, "overlay"), b);
    EXPECT_NE(a, b);
    EXPECT_EQ(platform->get_frame_graph_semaphores(context, nullptr), nullptr);
    EXPECT_EQ(vorn__vector_count(context->graph_semaphores), 2u);
    EXPECT_EQ(vorn__vector_count(context->graph_semaphore_keys), 2u);
    for (vorn_frame_graph_semaphores *record : {a, b}) {
        EXPECT_TRUE(vorn__has_tag(record, VORN_KIND_FRAME_GRAPH_SEMAPHORES));
        for (u32 i = 0; i < VORN_GRAPH_SEMAPHORE_COUNT; ++i) {
            EXPECT_EQ(record->values[i], 0u);
            ASSERT_NE(record->backend[i], VK_NULL_HANDLE);
            u64 value = 99;  // answered only for timeline semaphores
            EXPECT_EQ(vkGetSemaphoreCounterValue(device->backend->device, record->backend[i], &value), VK_SUCCESS);
            EXPECT_EQ(value, 0u);
        }
    }
    for (u32 i = 0; i < VORN_GRAPH_SEMAPHORE_COUNT; ++i)
        for (u32 j = 0; j < VORN_GRAPH_SEMAPHORE_COUNT; ++j) EXPECT_NE(a->backend[i], b->backend[j]);

    // Destroying the context takes them down: no leak report, and the
    // device's validation stays clean (checked at the end of the program).
    testing::internal::CaptureStdout();
    vorn_DestroyContext(context);
    context = nullptr;
    std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(console.find("still used memory blocks"), std::string::npos) << console;
    EXPECT_EQ(vorn_test::validation_messages(device), "");
}

}  // namespace
