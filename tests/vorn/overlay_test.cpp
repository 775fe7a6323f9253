// The debug overlay: the quads text and rectangles add, the frame's limit on
// them, the draw that empties them, and (under an X server) the overlay drawn
// over a frame that writes the swapchain with the validation layer silent.
// Also the shut-down sweep of objects the application left on a device or a
// context.
#include <gtest/gtest.h>

#include <vorn_vulkan/debug/overlay.h>
#include <vorn_vulkan/vorn.h>

#include <GLFW/glfw3.h>

#include <string>

#include "support/graph_passes.h"
#include "support/test_device.h"
#include "support/window_device.h"

namespace {

// A headless context of its own with the overlay, shared by the quad tests.
class OverlayQuads : public ::testing::Test {
  protected:
    // Google Test runs this once, before the first test of the suite. If there is no shared device
    // it returns early and leaves context null, so the assertions in SetUp report the failure in
    // each test.
    static void SetUpTestSuite() {
        vorn_device *device = vorn_test::device();
        if (!device) return;
        vorn_context_create_info info = vorn_CreateContextInfo();
        info.flags = VORN_CONTEXT_CREATE_OVERLAY;
        context = vorn_CreateHeadlessContext(device, &info);
    }
    static void TearDownTestSuite() {
        vorn_DestroyContext(context);
        context = nullptr;
    }
    // The context outlives a single test, so quads added by one test would still be counted in the
    // next. The exact counts expected below depend on the draw here. Both pointers are checked
    // first because draw reads through context, and a fatal failure in SetUp keeps the test body
    // from running.
    void SetUp() override {
        ASSERT_NE(context, nullptr);
        ASSERT_NE(context->overlay, nullptr);
        overlay = context->overlay;
        draw();  // every test starts without quads
    }
    // Draws on a pass context of the headless context: without a swapchain
    // there is nothing to draw into, and the quads are dropped.
    void draw() {
        // The list is value-initialised and gets only its context and device, so it names no graph
        // and no current pass.
        vorn_command_list list{};
        list.context = context;
        list.device = context->device;
        vorn__draw_debug_overlay(&list);
    }

    static inline vorn_context *context = nullptr;
    vorn_debug_overlay *overlay = nullptr;
};

// The flag given at creation (VORN_CONTEXT_CREATE_OVERLAY) and the one kept in context->flags
// (VORN_CONTEXT_OVERLAY) are separate constants; this test checks that the first leads to the
// second. Each frame in flight has its own pair of buffers, and the vertex buffer must also give a
// CPU pointer to its data.
TEST_F(OverlayQuads, AContextWithTheFlagHasItsBuffersShadersAndTemplate) {
    EXPECT_NE(context->flags & VORN_CONTEXT_OVERLAY, 0u);
    for (u32 f = 0; f < VORN_FRAMES_IN_FLIGHT; ++f) {
        EXPECT_GE(vorn_BufferSize(overlay->vertex_buffers[f]), VORN_OVERLAY_VERTEX_BYTES);
        EXPECT_GE(vorn_BufferSize(overlay->index_buffers[f]), VORN_OVERLAY_INDEX_BYTES);
        EXPECT_NE(vorn_BufferData(overlay->vertex_buffers[f]), nullptr);
    }
    EXPECT_NE(vorn_GetByHandle(&overlay->vertex_shader), nullptr);
    EXPECT_NE(vorn_GetByHandle(&overlay->fragment_shader), nullptr);
    ASSERT_NE(overlay->pipeline_template, nullptr);
    EXPECT_STREQ(overlay->pipeline_template->name, "Debug Overlay Pipeline");
}

// The newline adds no quad: two visible characters give 2 * 4 = 8 vertices and 2 * 6 = 12 indices.
// The returned pen stands after the B, one 8-pixel cell right of the starting x (10 + 8 = 18) and
// one line down (20 + 8 = 28).
TEST_F(OverlayQuads, ANewlineContinuesEightPixelsLowerAtTheStartingX) {
    vorn_vec2 pen = vorn__overlay_text(context, "A\nB", 10.0f, 20.0f, 0xFF00FF00u);
    ASSERT_EQ(overlay->vertex_count, 8u);
    ASSERT_EQ(overlay->index_count, 12u);
    EXPECT_EQ(pen.x, 18.0f);
    EXPECT_EQ(pen.y, 28.0f);
    const vorn_overlay_vertex *v = overlay->vertices;
    // Corners clockwise from the top left; the mirrored font layers put u = 1 on the left.
    const vorn_overlay_vertex a[4] = {{10, 20, 1, 0, 0xFF00FF00u, 'A' - 32},
                                      {18, 20, 0, 0, 0xFF00FF00u, 'A' - 32},
                                      {18, 28, 0, 1, 0xFF00FF00u, 'A' - 32},
                                      {10, 28, 1, 1, 0xFF00FF00u, 'A' - 32}};
    for (u32 i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(v[i].x, a[i].x);
        EXPECT_EQ(v[i].y, a[i].y);
        EXPECT_EQ(v[i].u, a[i].u);
        EXPECT_EQ(v[i].v, a[i].v);
        EXPECT_EQ(v[i].colour, a[i].colour);
        EXPECT_EQ(v[i].glyph, a[i].glyph);
        // Vertices 4 to 7 belong to the B. They are compared with the corners of the A, moved down
        // by 8 and not sideways, which shows that x went back to 10 and did not continue from 18.
        EXPECT_EQ(v[4 + i].x, a[i].x) << "the second line starts at x again";
        EXPECT_EQ(v[4 + i].y, a[i].y + 8.0f);
        EXPECT_EQ(v[4 + i].glyph, (u32)('B' - 32));
    }
}

// A glyph number is the character code minus 32, for codes 32 to 127: '~' is 126 - 32 = 94 and
// 0x7F is 127 - 32 = 95. Codes outside that range give 31, which is '?' (63 - 32). The bytes 0xC3
// and 0xFF are negative where char is signed, so they check the range test on that side too.
TEST_F(OverlayQuads, EachCharacterTakesItsGlyphAndOthersTheQuestionMark) {
    struct glyph_case {
        const char *text;
        u32 glyph;
    };
    const glyph_case cases[] = {{" ", 0}, {"?", 31}, {"~", 94}, {"\x7f", 95}, {"\t", 31}, {"\x01", 31}, {"\xC3", 31},
                                {"\xFF", 31}};
    for (const glyph_case &c : cases) {
        SCOPED_TRACE(c.glyph);
        // Empties the previous case's quad, so that the four vertices checked below are the ones
        // this case added.
        draw();
        vorn__overlay_text(context, c.text, 0, 0, 0xFFFFFFFFu);
        ASSERT_EQ(overlay->vertex_count, 4u);
        for (u32 i = 0; i < 4; ++i) EXPECT_EQ(overlay->vertices[i].glyph, c.glyph);
    }
}

// Two characters go in first so that the rectangle does not start at vertex 0. With n = 8 and
// first_index = 12, its indices must be 8, 9, 10, 10, 11, 8; indices counted from the rectangle's
// own first vertex would pass only in an empty frame.
TEST_F(OverlayQuads, ARectangleIsFourBlockVerticesAndTwoTriangles) {
    vorn__overlay_text(context, "ab", 0, 0, 0xFFFFFFFFu);
    const u32 n = overlay->vertex_count;
    const u32 first_index = overlay->index_count;
    vorn__overlay_rect(context, 6, 16, 380, 46, 0xCC000000u);
    ASSERT_EQ(overlay->vertex_count, n + 4);
    ASSERT_EQ(overlay->index_count, first_index + 6);
    // Each row is x, y, u, v, clockwise from the top left. The far corner is position plus size: 6
    // + 380 = 386 and 16 + 46 = 62. Here u grows from left to right, the reverse of the text
    // quads.
    const f32 corners[4][4] = {{6, 16, 0, 0}, {386, 16, 1, 0}, {386, 62, 1, 1}, {6, 62, 0, 1}};
    for (u32 i = 0; i < 4; ++i) {
        const vorn_overlay_vertex &v = overlay->vertices[n + i];
        EXPECT_EQ(v.glyph, VORN_OVERLAY_GLYPH_BLOCK);
        EXPECT_EQ(v.colour, 0xCC000000u);
        EXPECT_EQ(v.x, corners[i][0]);
        EXPECT_EQ(v.y, corners[i][1]);
        EXPECT_EQ(v.u, corners[i][2]);
        EXPECT_EQ(v.v, corners[i][3]);
    }
    const u32 expected[6] = {n, n + 1, n + 2, n + 2, n + 3, n};
    for (u32 i = 0; i < 6; ++i) EXPECT_EQ(overlay->indices[first_index + i], expected[i]);
}

// The formatted text is "frame 7: ok", 11 characters. The two spaces count as well, since a space
// takes a quad with glyph 0, so the totals are 44 vertices and 66 indices. After the draw both the
// counters and the lengths of the vectors must be zero.
TEST_F(OverlayQuads, ADrawEmptiesTheFrameSoLaterQuadsGoToTheNextOne) {
    vorn_DebugOverlayPrintf(context, 4, 4, 0xFFFFFFFFu, "frame %d: %s", 7, "ok");
    EXPECT_EQ(overlay->vertex_count, 4u * 11);
    EXPECT_EQ(overlay->index_count, 6u * 11);
    draw();
    EXPECT_EQ(overlay->vertex_count, 0u);
    EXPECT_EQ(overlay->index_count, 0u);
    EXPECT_EQ(vorn__vector_count(overlay->vertices), 0u);
    EXPECT_EQ(vorn__vector_count(overlay->indices), 0u);
    vorn__overlay_rect(context, 0, 0, 1, 1, 0xFFFFFFFFu);
    EXPECT_EQ(overlay->vertex_count, 4u);
    EXPECT_EQ(overlay->indices[0], 0u) << "indices start again from the first vertex";
}

// Of 2000 characters 1023 remain, as many as a 1024-byte buffer holds beside its terminator. The
// draw that follows empties the frame, so the second half measures the quad limit from zero.
TEST_F(OverlayQuads, PrintfTextIsCutAtItsBufferAndQuadsBeyondTheBuffersAreDropped) {
    std::string long_text(2000, 'x');
    vorn_DebugOverlayPrintf(context, 0, 0, 0xFFFFFFFFu, "%s", long_text.c_str());
    EXPECT_EQ(overlay->vertex_count, 4u * 1023);
    draw();

    // The counter is compared as a difference, so drops counted before this point do not matter.
    // Of 50000 rectangles 43690 are kept and 6310 are counted as dropped.
    const u64 dropped = overlay->dropped_quads;
    for (u32 i = 0; i < 50000; ++i) vorn__overlay_rect(context, (f32)(i % 300), 10, 2, 2, 0xFFFFFFFFu);
    EXPECT_EQ(overlay->vertex_count, 4u * VORN_OVERLAY_MAX_QUADS);
    EXPECT_EQ(overlay->index_count, 6u * VORN_OVERLAY_MAX_QUADS);
    EXPECT_EQ(VORN_OVERLAY_MAX_QUADS, 43690u);
    EXPECT_EQ(overlay->dropped_quads - dropped, 50000u - 43690u);
    // The quad limit has to keep both lists within the GPU buffers. At the limit there are 6 *
    // 43690 = 262140 indices of 4 bytes, or 1048560 bytes. A larger limit or a larger vertex type
    // needs larger buffers.
    EXPECT_LE((u64)overlay->vertex_count * sizeof(vorn_overlay_vertex), vorn_BufferSize(overlay->vertex_buffers[0]));
    EXPECT_LE((u64)overlay->index_count * sizeof(u32), vorn_BufferSize(overlay->index_buffers[0]));
}

// Callers need not test for the overlay themselves: both calls accept a context without one, and
// the printf call accepts a null context too. Neither may create an overlay on demand, which the
// last check confirms.
TEST(OverlayOff, AContextWithoutTheFlagHasNoOverlayAndPrintfDoesNothing) {
    vorn_context *context = vorn_test::context();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->overlay, nullptr);
    EXPECT_EQ(context->flags & VORN_CONTEXT_OVERLAY, 0u);
    vorn_DebugOverlayPrintf(context, 0, 0, 0xFFFFFFFFu, "nothing %d", 1);
    vorn__overlay_rect(context, 0, 0, 10, 10, 0xFFFFFFFFu);
    vorn_DebugOverlayPrintf(nullptr, 0, 0, 0xFFFFFFFFu, "nothing");
    EXPECT_EQ(context->overlay, nullptr);
}

// --- Drawn into a window's frames ---

struct WindowCase {
    u32 device_flags;   // dynamic rendering or legacy render passes
    u32 context_flags;  // the overlay, with or without the profiler panels
};

// A window, a device of its own (validation kept) and a context with the overlay.
class OverlayWindow : public vorn_test::WindowContextTest, public ::testing::WithParamInterface<WindowCase> {
  protected:
    // Google Test sets the parameter before it constructs the fixture, so GetParam can be used in
    // the initialiser list.
    OverlayWindow()
        : WindowContextTest(320, 200, "Sparkweave overlay", GetParam().device_flags, GetParam().context_flags) {}
    // Looks for a pipeline made from the overlay's own template, comparing pointers and skipping
    // empty slots.
    bool overlay_pipeline_built() const {
        for (u32 i = 0; i < vorn__vector_count(context->pipelines); ++i)
            if (context->pipelines[i] && context->pipelines[i]->pipeline_template == context->overlay->pipeline_template)
                return true;
        return false;
    }
};

// Quads are added after vorn_BeginFrame and drawn by vorn_EndFrame, so the counts are checked only
// after that call. The text holds a newline, the last glyph (0x7F) and a tab, which is drawn as a
// question mark.
TEST_P(OverlayWindow, TextOverAFrameThatWritesTheSwapchainIsDrawnValidationClean) {
    for (u32 frame = 0; frame < 4; ++frame) {
        ASSERT_EQ(vorn_BeginFrame(context), 1) << "frame " << frame;
        vorn__overlay_rect(context, 6, 16, 200, 30, 0xCC000000u);
        vorn_DebugOverlayPrintf(context, 10, 19, 0xFFAAAAAAu, "Frame %u\nSecond line \x7f\t", frame);
        ASSERT_EQ(vorn_BeginFrameGraph(context, "Overlay", nullptr), 1);
        ASSERT_NE(vorn_ImportSwapchainResource(), nullptr);
        vorn_BeginRenderPass("Clear");
        vorn_ConnectSwapchainOutput();
        vorn_SetPassTask(vorn_test::no_commands, nullptr);
        vorn_EndPass();
        vorn_frame_graph *graph = vorn_EndFrameGraph();
        ASSERT_NE(graph, nullptr);
        vorn_EndFrame(context, graph);
        EXPECT_EQ(context->overlay->vertex_count, 0u) << "the frame drew its quads";
        EXPECT_EQ(context->overlay->index_count, 0u);
        EXPECT_EQ(context->flags & VORN_CONTEXT_WAIT_FAILED, 0u);
        glfwPollEvents();
    }
    // Empty quad lists alone do not prove that anything was drawn, because a draw without a
    // swapchain empties them as well. A pipeline built from the overlay's template shows that the
    // drawing path was reached.
    EXPECT_TRUE(overlay_pipeline_built());
    // The device is idle before the messages are read, so the work of the last frame is covered
    // too.
    vorn_WaitForIdleDevice(device);
    EXPECT_EQ(vorn_test::validation_messages(device), "");
}

constexpr u32 kProfiledOverlay =
    VORN_CONTEXT_CREATE_OVERLAY | VORN_CONTEXT_CREATE_GPU_PROFILING | VORN_CONTEXT_CREATE_CPU_PROFILING;
INSTANTIATE_TEST_SUITE_P(Modes, OverlayWindow,
                         ::testing::Values(WindowCase{0, VORN_CONTEXT_CREATE_OVERLAY},
                                           WindowCase{VORN_DEVICE_FLAG_NO_DYNAMIC_RENDERING, VORN_CONTEXT_CREATE_OVERLAY},
                                           WindowCase{0, kProfiledOverlay}));

// --- The shut-down sweep ---

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

using vorn_test::kPrintingDeviceFlags;
using vorn_test::without_loader_notices;

// One object left behind and the whole text that shutdown must then print. A fatal assertion
// inside leave returns from that function only; the test still destroys the device and compares
// the output.
struct LeftoverCase {
    const char *name;
    void (*leave)(vorn_device *device);
    std::string expected;
};

void leave_template(vorn_device *device) {
    vorn_pipeline_template *t = vorn_CreatePipelineTemplate(device, "Forgotten");
    ASSERT_NE(t, nullptr);
    vorn_AddVertexAttribute(t, 0, 0, 103, 0);  // an array of its own as well
}

void leave_layout(vorn_device *device) {
    vorn_pipeline_layout_builder builder;
    vorn_NewPipelineLayoutBuilder(&builder, device);
    ASSERT_NE(vorn_CreatePipelineLayout(&builder), nullptr);
}

void leave_dedicated_buffer(vorn_device *device) {
    vorn_buffer_info info;
    ASSERT_NE(vorn_CreateDedicatedBuffer(device, 1 << 16, vorn_CreateBufferInfo(&info, 4, 0)), nullptr);
}

// The two leftovers are treated differently: the template is destroyed without a word, while the
// timeline gets a warning. Leaving both shows that the warning counts only the timeline.
void leave_template_and_timeline(vorn_device *device) {
    leave_template(device);
    ASSERT_NE(vorn_CreateExecutionTimeline(device), nullptr);
}

TEST(ShutdownSweep, ObjectsLeftOnADeviceAreDestroyedAndTheShutdownSucceeds) {
    const std::string success = "Successful shutdown of Vorn Device.\n";
    const LeftoverCase cases[] = {
        {"a pipeline template", leave_template, success},
        {"a pipeline layout", leave_layout, success},
        {"a dedicated buffer", leave_dedicated_buffer, success},
        {"a template and a timeline", leave_template_and_timeline,
         VORN_CONSOLE_WARNING_BEGIN "1 execution timeline created with vorn_CreateExecutionTimeline was never freed with "
                                   "vorn_FreeExecutionTimeline. Each one holds a backend semaphore and a heap "
                                   "allocation for as long as the device lives.\n" VORN_CONSOLE_WARNING_END +
             success},
    };
    for (const LeftoverCase &c : cases) {
        SCOPED_TRACE(c.name);
        vorn_device *device = vorn_test::device_without_log(kPrintingDeviceFlags);
        ASSERT_NE(device, nullptr);
        c.leave(device);
        // Capture starts after the object is made, so only what vorn_DestroyDevice prints is
        // compared. The match is exact, so one extra line fails the case.
        CaptureStdout();
        vorn_DestroyDevice(device);
        EXPECT_EQ(without_loader_notices(GetCapturedStdout()), c.expected);
    }
}

// A buffer allocator made in a context's memory and never destroyed goes
// with the context, which then reports no used blocks.
TEST(ShutdownSweep, AnAllocatorLeftInAContextGoesWithTheContext) {
    vorn_device *device = vorn_test::device_without_log(kPrintingDeviceFlags);
    ASSERT_NE(device, nullptr);
    vorn_context_create_info info = vorn_CreateContextInfo();
    vorn_context *context = vorn_CreateHeadlessContext(device, &info);
    ASSERT_NE(context, nullptr);
    vorn_buffer_info buffer_info;
    vorn_CreateBufferInfo(&buffer_info, 4, 0);
    vorn_pool_key key = {buffer_info.memory_properties, VORN_POOL_CATEGORY_LARGE, 0};
    vorn_buffer_allocator *allocator =
        vorn__create_buffer_allocator(device, context, &buffer_info, 0, key, 1 << 20, 0, 0);
    ASSERT_NE(allocator, nullptr);
    // With a pool added, the allocator left behind owns device memory as well as its blocks in the
    // context.
    ASSERT_EQ(vorn__add_device_memory_pool(allocator, 1 << 20, nullptr), 1) << "with a memory pool";

    // One capture spans both calls, so a report of used blocks from the context would appear
    // before the success line and fail the comparison. The context goes first because it was made
    // on this device.
    CaptureStdout();
    vorn_DestroyContext(context);
    vorn_DestroyDevice(device);
    EXPECT_EQ(without_loader_notices(GetCapturedStdout()), "Successful shutdown of Vorn Device.\n");
}

}  // namespace
