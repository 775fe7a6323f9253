// Frames of a window whose submissions or transient memory fail, made to
// fail through the back end's table: whichever submission of a frame fails,
// the frame ends (no wait for a semaphore nothing signals), the next frames
// draw with the cached graph again and the validation layer stays silent; a
// frame without transient memory fails alone; a device that reports itself
// lost is said to be lost, gets nothing more submitted and runs no more
// frames. An in-process watchdog turns a hang into a failure.
#include <gtest/gtest.h>

#include <vorn_vulkan/backend/vk_types.h>
#include <vorn_vulkan/device/frame.h>
#include <vorn_vulkan/vorn.h>

#include <GLFW/glfw3.h>

#include <atomic>
#include <string>

#include "support/test_device.h"
#include "support/watchdog.h"
#include "support/window_device.h"

namespace {

// --- The wrapped submission ---

PFN_vkQueueSubmit2KHR real_submit = nullptr;
std::atomic<u32> submissions_in_frame{0};  // calls since the frame's end began
std::atomic<u32> calls{0};                 // every call
std::atomic<u32> fail_at{0};               // the call of a frame that fails; 0 none
std::atomic<u32> injected{0};              // failures given
std::atomic<bool> lost{false};             // every call reports a lost device

VkResult VKAPI_CALL failing_submit(VkQueue queue, uint32_t count, const VkSubmitInfo2 *infos, VkFence fence) {
    calls += 1;
    u32 k = ++submissions_in_frame;
    if (lost) return VK_ERROR_DEVICE_LOST;
    if (k == fail_at) {
        injected += 1;
        return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    }
    return real_submit(queue, count, infos, fence);
}

// The wrapped allocation of transient backings: the first call fails.
decltype(vorn_platform::create_transient_arena) real_create_arena = nullptr;
std::atomic<u32> arena_calls{0};

vorn_device_memory_pool *failing_create_arena(vorn_device *device, vorn_context *context, u32 category, u64 size) {
    if (++arena_calls == 1) return nullptr;
    return real_create_arena(device, context, category, size);
}

// What the cached graph's passes count.
struct pass_counts {
    u32 drawn = 0;
    u32 computed = 0;
};

void count(vorn_command_list *, void *user_data) { *(u32 *)user_data += 1; }

// The window's graph, cached: a render pass into the swapchain image and a
// compute pass writing a transient buffer side by side (graphics and compute
// slots of one wave), then the sync pass: three submissions on lavapipe.
vorn_frame_graph *window_graph(vorn_context *context, pass_counts *counts) {
    vorn_frame_graph_cache_key key;
    vorn_InitialiseCacheKey(&key, context, nullptr, 0, "Window");
    if (vorn_frame_graph *cached = vorn_GetCachedFrameGraph(context, &key)) return cached;
    if (!vorn_BeginFrameGraph(context, "Window", &key)) return nullptr;
    vorn_ImportSwapchainResource();
    vorn_BeginRenderPass("Clear");
    vorn_ConnectSwapchainOutput();
    vorn_SetPassTask(count, &counts->drawn);
    vorn_EndPass();
    vorn_buffer_resource_info info{0, 256};
    vorn_resource_node *words = vorn_AddTransientBufferResource("Words", &info);
    vorn_FlagResourceAsEssential(words);
    vorn_BeginComputePass("Compute");
    vorn_ConnectOutput(words);
    vorn_SetPassTask(count, &counts->computed);
    vorn_EndPass();
    return vorn_EndFrameGraph();
}

class SubmissionFailure : public vorn_test::WindowContextTest {
  protected:
    SubmissionFailure() : WindowContextTest(320, 200, "Sparkweave failing submissions") {}
    void SetUp() override {
        WindowContextTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        vorn_vk_device *vk = vorn__vk(device);
        real_submit = vk->queue_submit2;
        vk->queue_submit2 = failing_submit;
        calls = 0;
        fail_at = 0;
        injected = 0;
        lost = false;
    }

    // One pass of the main loop; false when begin-frame skipped the frame.
    bool run_frame() {
        glfwPollEvents();
        vorn_UpdateDevice(device);
        if (!vorn_BeginFrame(context)) return false;
        graph = window_graph(context, &counts);
        EXPECT_NE(graph, nullptr);
        submissions_in_frame = 0;
        vorn_EndFrame(context, graph);
        return true;
    }

    // A frame that begins and runs the cached graph to the end.
    bool drawn_frame() {
        u32 computed = counts.computed;
        return run_frame() && graph && graph->status == 0 && counts.computed == computed + 1;
    }

    pass_counts counts;
    vorn_frame_graph *graph = nullptr;
};

TEST_F(SubmissionFailure, AnyFailedSubmissionOfAFrameEndsItAndTheNextFramesDrawAgain) {
    vorn_test::Watchdog watchdog("frames with a failed submission", 120);
    ASSERT_TRUE(drawn_frame());
    ASSERT_TRUE(drawn_frame());
    vorn_frame_graph *cached = graph;
    const u32 per_frame = submissions_in_frame;
    ASSERT_GE(per_frame, 3u) << "the graphics and compute batches, then the sync pass";

    for (u32 k = 1; k <= per_frame; ++k) {
        fail_at = k;
        ASSERT_TRUE(run_frame()) << "failing submission " << k;
        fail_at = 0;
        EXPECT_EQ(injected, k) << "submission " << k << " failed";
        EXPECT_NE(graph->status & VORN_GRAPH_SUBMISSION_FAILED, 0u);
        u32 drawn = 0;
        for (u32 frame = 0; frame < 4 && drawn < 2; ++frame) drawn += drawn_frame() ? 1 : 0;
        EXPECT_EQ(drawn, 2u) << "frames drawn after failing submission " << k;
        EXPECT_EQ(graph, cached) << "the cached graph runs again";
        EXPECT_EQ(submissions_in_frame, per_frame);
        EXPECT_EQ(vorn_test::validation_messages(device), "") << "after failing submission " << k;
    }
    EXPECT_EQ(vorn_IsDeviceLost(device), 0);
    vorn_WaitForIdleDevice(device);
}

// The first frame cannot have the memory of its transient buffer: it runs
// nothing and presents its image blank; the frames after it draw.
TEST_F(SubmissionFailure, AFrameWithoutTransientMemoryFailsAloneAndTheNextFramesDraw) {
    vorn_test::Watchdog watchdog("frames after a failed allocation", 60);
    real_create_arena = device->platform->create_transient_arena;
    device->platform->create_transient_arena = failing_create_arena;
    arena_calls = 0;
    ASSERT_TRUE(run_frame());
    EXPECT_EQ(arena_calls, 1u);
    EXPECT_NE(graph->status & VORN_GRAPH_PLACEMENT_FAILED, 0u);
    EXPECT_EQ(submissions_in_frame, 1u) << "only the blank transition";
    vorn_frame_graph *cached = graph;
    u32 drawn = 0;
    for (u32 frame = 0; frame < 4; ++frame) drawn += drawn_frame() ? 1 : 0;
    EXPECT_EQ(drawn, 4u);
    EXPECT_EQ(graph, cached);
    device->platform->create_transient_arena = real_create_arena;
    vorn_WaitForIdleDevice(device);
}

TEST_F(SubmissionFailure, ALostDeviceIsReportedOnceAndGetsNothingMore) {
    vorn_test::Watchdog watchdog("frames on a lost device", 60);
    ASSERT_TRUE(drawn_frame());
    ASSERT_TRUE(drawn_frame());
    EXPECT_EQ(vorn_IsDeviceLost(device), 0);

    lost = true;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(run_frame()) << "the frame begins; its first submission finds the device lost";
    EXPECT_EQ(vorn_IsDeviceLost(device), 1);
    const u32 tried = calls;
    for (u32 frame = 0; frame < 5; ++frame) EXPECT_FALSE(run_frame()) << "no frame begins on a lost device";
    EXPECT_EQ(vorn_imm_BeginCommandBuffer(device, VORN_QUEUE_GRAPHICS), nullptr);
    ASSERT_EQ(vorn_BeginImmediateFrameGraph(context, "After the loss", nullptr), 1);
    vorn_buffer_resource_info info{0, 256};
    vorn_resource_node *words = vorn_AddTransientBufferResource("Words", &info);
    vorn_FlagResourceAsEssential(words);
    vorn_BeginComputePass("Compute");
    vorn_ConnectOutput(words);
    vorn_SetPassTask(count, &counts.computed);
    vorn_EndPass();
    vorn_frame_graph *immediate = vorn_EndFrameGraph();
    ASSERT_NE(immediate, nullptr);
    EXPECT_EQ(vorn_FlushFrameGraph(immediate), 2);
    std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(calls, tried) << "nothing more was submitted";

    const std::string message = "The graphics device was lost";
    size_t first = console.find(message);
    EXPECT_NE(first, std::string::npos) << console;
    EXPECT_EQ(console.find(message, first + 1), std::string::npos) << "said once: " << console;
    lost = false;
}

}  // namespace
