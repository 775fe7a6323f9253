// Frames of a context with a window (an X server is started when none is
// named): every frame acquires a swapchain image and, with nothing drawn,
// moves it to the present layout and presents it, with the validation layer
// (synchronisation validation included) silent throughout.
#include <gtest/gtest.h>

#include <vorn_vulkan/backend/vk_types.h>
#include <vorn_vulkan/device/frame.h>

#include <GLFW/glfw3.h>

#include <string>

#include "support/test_device.h"
#include "support/window_device.h"

namespace {

// Per test a 320 x 200 window, a device of its own and a context for the window.
class WindowFrames : public vorn_test::WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(vorn_window_Create(&handles, 0, 0, 320, 200, 0, "Sparkweave frames"), &handles);
        ASSERT_NE(handles.window, nullptr);
        device = vorn_test::make_window_device(VORN_DEVICE_FLAG_VALIDATION | VORN_DEVICE_FLAG_KEEP_VALIDATION, nullptr);
        ASSERT_NE(device, nullptr);
        vorn_context_create_info info = vorn_CreateContextInfo();
        info.width = 320;
        info.height = 200;
        context = vorn_CreateContext(device, &handles, &info);
        ASSERT_NE(context, nullptr);
    }
    void TearDown() override {
        if (context) vorn_DestroyContext(context);
        if (device) {
            EXPECT_EQ(vorn_test::validation_messages(device), "");
            vorn_DestroyDevice(device);
        }
        WindowTest::TearDown();
    }

    vorn_device *device = nullptr;
    vorn_context *context = nullptr;
};

TEST_F(WindowFrames, AHundredBlankFramesArePresentedWithoutValidationMessages) {
    ASSERT_NE(context->swapchain, nullptr);
    u32 image_count = vorn__vector_count(context->swapchain->images);
    ASSERT_GT(image_count, 0u);

    u64 values_before = context->frame_timelines[0].value + context->frame_timelines[1].value;
    for (u32 frame = 0; frame < 100; ++frame) {
        ASSERT_EQ(vorn_BeginFrame(context), 1) << "frame " << frame;
        EXPECT_NE(context->flags & VORN_CONTEXT_IMAGE_ACQUIRED, 0u);
        EXPECT_NE(context->flags & VORN_CONTEXT_IN_FRAME, 0u);
        EXPECT_LT(context->swapchain->image_index, image_count);
        EXPECT_EQ(context->swapchain->flags & VORN_SWAPCHAIN_RECREATED, 0u);
        vorn_EndFrame(context, nullptr);
        EXPECT_EQ(context->flags & (VORN_CONTEXT_IMAGE_ACQUIRED | VORN_CONTEXT_IN_FRAME), 0u);
        EXPECT_EQ(context->queues[0]->held_queue, nullptr) << "the frame's queue is given back";
        glfwPollEvents();
    }
    // Each blank frame's submission raised its frame in flight's timeline.
    EXPECT_EQ(context->frame_timelines[0].value + context->frame_timelines[1].value, values_before + 100);
    EXPECT_EQ(context->flags & VORN_CONTEXT_WAIT_FAILED, 0u);
    EXPECT_EQ(vorn_test::validation_messages(device), "");
}

// A window that changes size makes the frame cycle build the swapchain again
// (at acquisition or presentation); the frames after it draw at the new size.
TEST_F(WindowFrames, AResizedWindowGetsANewSwapchainWithinAFewFrames) {
    for (u32 frame = 0; frame < 3; ++frame) {
        ASSERT_EQ(vorn_BeginFrame(context), 1);
        vorn_EndFrame(context, nullptr);
    }
    glfwSetWindowSize(handles.window, 400, 300);
    u32 skipped = 0, drawn_at_new_size = 0;
    for (u32 frame = 0; frame < 20 && drawn_at_new_size < 3; ++frame) {
        glfwPollEvents();
        if (!vorn_BeginFrame(context)) {
            ++skipped;
            continue;
        }
        ASSERT_NE(context->swapchain, nullptr);
        EXPECT_EQ(context->swapchain->flags & VORN_SWAPCHAIN_RECREATED, 0u) << "cleared by the frame begun on it";
        if (context->swapchain->extent[0] == 400 && context->swapchain->extent[1] == 300) ++drawn_at_new_size;
        vorn_EndFrame(context, nullptr);
    }
    EXPECT_EQ(drawn_at_new_size, 3u);
    EXPECT_LE(skipped, 1u) << "at most the frame whose acquisition found the old swapchain out of date";
    EXPECT_EQ(context->flags & VORN_CONTEXT_SWAPCHAIN_LOST, 0u);
    EXPECT_EQ(vorn_test::validation_messages(device), "");
}

// --- Pipelines across resizes ---

const char *const kFullScreen = R"(#version 450
void main() { gl_Position = vec4(vec2((gl_VertexIndex << 1) & 2, gl_VertexIndex & 2) * 2.0 - 1.0, 0.0, 1.0); }
)";
const char *const kFlat = R"(#version 450
layout(location = 0) out vec4 result;
void main() { result = vec4(0.2, 0.4, 0.8, 1.0); }
)";

// Counts the pipelines and swapchains the back end builds.
u32 pipeline_builds = 0, swapchains_made = 0;
i32 (*real_build_pipeline)(vorn_pipeline *, vorn_command_list *) = nullptr;
i32 (*real_create_swapchain)(vorn_context *) = nullptr;
i32 counting_build_pipeline(vorn_pipeline *pipeline, vorn_command_list *list) {
    pipeline_builds += 1;
    return real_build_pipeline(pipeline, list);
}
i32 counting_create_swapchain(vorn_context *context) {
    swapchains_made += 1;
    return real_create_swapchain(context);
}

void draw_full_screen(vorn_command_list *list, void *user_data) {
    vorn_pipeline *pipeline = vorn_GetPipeline((vorn_pipeline_template *)user_data, list);
    if (!pipeline) return;
    const u32 *extent = vorn_GetContext(list)->extent;
    vorn_cmd_BindPipeline(list, pipeline);
    vorn_cmd_Clip(list, 0.0f, 0.0f, (f32)extent[0], (f32)extent[1], 0.0f, 1.0f);
    vorn_cmd_Draw(list, 3, 1, 0, 0);
}

vorn_frame_graph *swapchain_graph(vorn_context *context, vorn_pipeline_template *pipeline) {
    vorn_frame_graph_cache_key key;
    vorn_InitialiseCacheKey(&key, context, nullptr, 0, "Resized");
    if (vorn_frame_graph *cached = vorn_GetCachedFrameGraph(context, &key)) return cached;
    if (vorn_BeginFrameGraph(context, "Resized", &key) != 1) return nullptr;
    vorn_ImportSwapchainResource();
    vorn_BeginRenderPass("Full screen");
    vorn_ConnectSwapchainOutput();
    vorn_SetPassTask(draw_full_screen, pipeline);
    vorn_EndPass();
    return vorn_EndFrameGraph();
}

// Resizing never changes what a pipeline is built for (formats, not the
// extent): a storm of resizes makes new swapchains and graphs but builds the
// pipeline once.
TEST_F(WindowFrames, AResizeStormBuildsNoFurtherPipelines) {
    vorn_handle vertex = vorn_CreateShader(device, kFullScreen, VORN_SHADER_VERTEX, "full screen", nullptr, 0, 1);
    vorn_handle fragment = vorn_CreateShader(device, kFlat, VORN_SHADER_FRAGMENT, "flat", nullptr, 0, 1);
    vorn_pipeline_template *pipeline = vorn_CreatePipelineTemplate(device, "full screen");
    ASSERT_NE(pipeline, nullptr);
    vorn_SetPipelineShaders(pipeline, vertex, fragment);
    vorn_SetPipelineDisableVertexInput(pipeline);
    real_build_pipeline = device->platform->build_pipeline;
    real_create_swapchain = device->platform->create_swapchain;
    device->platform->build_pipeline = counting_build_pipeline;
    device->platform->create_swapchain = counting_create_swapchain;
    pipeline_builds = swapchains_made = 0;

    u32 drawn = 0;
    for (u32 frame = 0; frame < 60; ++frame) {
        if (frame % 3 == 1) glfwSetWindowSize(handles.window, 200 + (frame % 7) * 20, 150 + (frame % 5) * 10);
        glfwPollEvents();
        vorn_UpdateDevice(device);
        if (!vorn_BeginFrame(context)) continue;
        vorn_frame_graph *graph = swapchain_graph(context, pipeline);
        ASSERT_NE(graph, nullptr);
        ASSERT_EQ(graph->status, 0u);
        vorn_EndFrame(context, graph);
        drawn += 1;
    }
    EXPECT_GE(swapchains_made, 3u) << "the storm made new swapchains";
    EXPECT_GE(drawn, 30u);
    EXPECT_EQ(pipeline_builds, 1u) << "built for the first frame only";

    vorn_WaitForIdleDevice(device);
    vorn_FreePipelineTemplate(pipeline);
    vorn_FreeShader(vertex);
    vorn_FreeShader(fragment);
}

// When the swapchain cannot be made again, begin-frame skips frames, tries
// again each time and says so once; once it can be made, frames go on.
TEST_F(WindowFrames, ASwapchainThatCannotBeMadeAgainSkipsFramesUntilItCan) {
    ASSERT_EQ(vorn_BeginFrame(context), 1);
    vorn_EndFrame(context, nullptr);

    // Lose the swapchain and its surface, and hide the window they are made for.
    vorn_WaitForIdleDevice(device);
    vorn__destroy_swapchain(context->swapchain);
    ASSERT_EQ(context->swapchain, nullptr);
    GLFWwindow *window = context->window.window;
    context->window.window = nullptr;
    testing::internal::CaptureStdout();
    for (u32 frame = 0; frame < 3; ++frame) EXPECT_EQ(vorn_BeginFrame(context), 0);
    std::string console = testing::internal::GetCapturedStdout();
    const std::string message = "Unable to make the swapchain again";
    size_t first = console.find(message);
    EXPECT_NE(first, std::string::npos) << console;
    EXPECT_EQ(console.find(message, first + 1), std::string::npos) << "said once: " << console;
    EXPECT_NE(context->flags & VORN_CONTEXT_SWAPCHAIN_LOST, 0u);
    EXPECT_EQ(context->flags & VORN_CONTEXT_IN_FRAME, 0u);

    context->window.window = window;
    for (u32 frame = 0; frame < 3; ++frame) {
        ASSERT_EQ(vorn_BeginFrame(context), 1) << "frame " << frame;
        ASSERT_NE(context->swapchain, nullptr);
        EXPECT_EQ(context->swapchain->flags & VORN_SWAPCHAIN_RECREATED, 0u);
        vorn_EndFrame(context, nullptr);
    }
    EXPECT_EQ(context->flags & VORN_CONTEXT_SWAPCHAIN_LOST, 0u);
    EXPECT_EQ(vorn_test::validation_messages(device), "");
}

}  // namespace
