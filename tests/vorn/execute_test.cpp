// Executing frame graphs on lavapipe with validation (synchronisation
// validation included): immediate graphs run with vorn_FlushFrameGraph on the
// shared headless context, graphs run at frame end, and a windowed context
// whose frames go on after a flush on a headless context of the same device.
#include <gtest/gtest.h>

#include <vorn_vulkan/backend/platform_table.h>
#include <vorn_vulkan/backend/vk_submit.h>
#include <vorn_vulkan/backend/vk_types.h>
#include <vorn_vulkan/graph/commands.h>
#include <vorn_vulkan/graph/execute.h>
#include <vorn_vulkan/vorn.h>

#include <GLFW/glfw3.h>

#include <string>
#include <vector>

#include "descriptors_test_spirv.h"
#include "support/shared_context_test.h"
#include "support/test_device.h"
#include "support/window_device.h"

namespace {

constexpr u32 kWords = 100;
constexpr u64 kBytes = kWords * 4;

using vorn_test::take_validation_error;

// What the pass tasks below use and count.
struct task_state {
    vorn_compute *fill = nullptr;
    u32 compute_calls = 0;
    u32 graphics_calls = 0;
    u32 transfer_calls = 0;
};

// Fills the pass's output buffer "Words" with i * 3 + 1 (the fill shader,
// through the buffer's bindless index).
void fill_words(vorn_command_list *list, void *user_data) {
    auto *state = (task_state *)user_data;
    state->compute_calls += 1;
    vorn_resource_node *words = vorn_GetPassOutputResource(list, "Words");
    u32 index = vorn_GetTransientBufferBindlessIndex(list, words);
    if (!state->fill || index == VORN_NO_BINDLESS_INDEX) return;
    const u32 push[2] = {index, kWords};
    vorn_cmd_BindComputePipeline(list, state->fill);
    vorn_cmd_SendPushConstants(list, push, sizeof push);
    vorn_cmd_DispatchCompute(list, (kWords + 63) / 64, 1, 1);
}

void copy_words(vorn_command_list *list, void *user_data) {
    ((task_state *)user_data)->transfer_calls += 1;
    vorn_buffer *source = vorn_GetPassInputBuffer(list, "Words");
    vorn_buffer *destination = vorn_GetPassOutputBuffer(list, "Read back");
    if (source && destination) vorn_cmd_CopyBuffer(list, source, destination, kBytes);
}

void count_compute(vorn_command_list *, void *user_data) { ((task_state *)user_data)->compute_calls += 1; }

// Ends the thread's graph with a transfer pass "Copy" that copies the
// transient buffer "Words" into the host-visible `read_back`; the graph
// signals `timeline`.
vorn_frame_graph *end_with_copy_to_host(vorn_resource_node *words, vorn_buffer *read_back, task_state *state,
                                        vorn_execution_timeline *timeline) {
    vorn_resource_node *target = vorn_ImportBufferResource("Read back", read_back, nullptr);
    vorn_FlagResourceAsEssential(target);
    vorn_BeginTransferPass("Copy");
    vorn_ConnectInput(words);
    vorn_ConnectOutput(target);
    vorn_SetPassTask(copy_words, state);
    vorn_EndPass();
    vorn_SignalTimeline(timeline);
    return vorn_EndFrameGraph();
}
void count_graphics(vorn_command_list *, void *user_data) { ((task_state *)user_data)->graphics_calls += 1; }

// A pass begun with `begin` that writes the essential transient buffer `name`.
vorn_resource_node *writing_pass(vorn_pass_node *(*begin)(const char *), const char *pass, const char *name,
                                 task_state *state, vorn_pass_callback task) {
    vorn_buffer_resource_info info{0, kBytes};
    vorn_resource_node *node = vorn_AddTransientBufferResource(name, &info);
    vorn_FlagResourceAsEssential(node);
    begin(pass);
    vorn_ConnectOutput(node);
    vorn_SetPassTask(task, state);
    vorn_EndPass();
    return node;
}

vorn_resource_node *compute_pass(const char *pass, const char *name, task_state *state,
                                 vorn_pass_callback task = count_compute) {
    return writing_pass(vorn_BeginComputePass, pass, name, state, task);
}

// A render pass "Draw" that writes a buffer and touches no attachment.
void draw_pass(task_state *state) { writing_pass(vorn_BeginRenderPass, "Draw", "Drawn", state, count_graphics); }

class Execute : public vorn_test::SharedContextTest {};

TEST_F(Execute, FlushGivesZeroForAnEmptyGraphAndTwoForAnInvalidOne) {
    ASSERT_EQ(vorn_BeginImmediateFrameGraph(context, "Empty", nullptr), 1);
    vorn_frame_graph *empty = vorn_EndFrameGraph();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->status, VORN_GRAPH_NO_PASSES);
    EXPECT_EQ(vorn_FlushFrameGraph(empty), 0);
    EXPECT_EQ(vorn__current_builder(), nullptr) << "the flush ends the builder with the graph's arena";

    task_state state;
    ASSERT_EQ(vorn_BeginImmediateFrameGraph(context, "Duplicate", nullptr), 1);
    compute_pass("First", "Twice", &state);
    compute_pass("Second", "Twice", &state);
    vorn_frame_graph *invalid = vorn_EndFrameGraph();
    ASSERT_NE(invalid, nullptr);
    EXPECT_TRUE(take_validation_error(device, "Error: You have tried to add a resource to the graph with the same name"));
    EXPECT_NE(invalid->status & VORN_GRAPH_INVALID, 0u);
    EXPECT_EQ(vorn_FlushFrameGraph(invalid), 2);
    EXPECT_EQ(state.compute_calls, 0u) << "an invalid graph runs nothing";
    EXPECT_EQ(vorn__current_builder(), nullptr);
}

// A compute pass fills a transient storage buffer, a transfer pass copies it
// into an imported host-visible buffer; after the flush the host reads it.
TEST_F(Execute, AnImmediateComputeAndTransferGraphLeavesItsResultForTheHost) {
    vorn_handle shader = vorn_CreateShaderFromSPV(device, "fill_words.comp", descriptors_test::kFillWordsSpirv,
                                                  sizeof descriptors_test::kFillWordsSpirv, VORN_SHADER_COMPUTE);
    ASSERT_NE(shader.value, 0u);
    vorn_handle compute = vorn_CreateCompute(device, "fill words", shader);
    ASSERT_NE(compute.value, 0u);
    vorn_buffer_info info;
    vorn_buffer *read_back = vorn_CreateBuffer(device, kBytes, vorn_CreateBufferInfo(&info, 4, 1));
    ASSERT_NE(read_back, nullptr);
    u32 *words = (u32 *)vorn_BufferData(read_back);
    ASSERT_NE(words, nullptr);
    for (u32 i = 0; i < kWords; ++i) words[i] = 0xDEADBEEF;
    vorn_execution_timeline *timeline = vorn_CreateExecutionTimeline(device);
    ASSERT_NE(timeline, nullptr);

    task_state state;
    state.fill = (vorn_compute *)vorn_GetByHandle(&compute);
    ASSERT_EQ(vorn_BeginImmediateFrameGraph(context, "Fill and read back", nullptr), 1);
    vorn_resource_node *transient = compute_pass("Fill", "Words", &state, fill_words);
    ASSERT_NE(transient, nullptr);
    vorn_frame_graph *graph = end_with_copy_to_host(transient, read_back, &state, timeline);
    ASSERT_NE(graph, nullptr);
    ASSERT_EQ(graph->status, 0u);

    EXPECT_EQ(vorn_FlushFrameGraph(graph), 0);
    EXPECT_EQ(state.compute_calls, 1u);
    EXPECT_EQ(state.transfer_calls, 1u);
    EXPECT_EQ(timeline->value, 1u) << "the last wave signalled the graph's timeline";
    EXPECT_NE(context->wait_timeline[context->current_fif & 1], timeline)
        << "the context does not keep waiting for a timeline the flush waited for";
    for (u32 i = 0; i < kWords; ++i) ASSERT_EQ(words[i], i * 3 + 1) << "word " << i;

    vorn_FreeExecutionTimeline(timeline);
    vorn_FreeBufferNow(read_back);
    vorn_FreeShader(shader);
}

// A compute pass keeps the images it reads in the GENERAL layout, so the
// sampled-image descriptor it takes describes that layout (a descriptor for
// the read-only layout is an error the validation layer reports).
const char *const kSampleTexel = R"(#version 450
#extension GL_EXT_nonuniform_qualifier : require
#extension GL_EXT_samplerless_texture_functions : require
layout(local_size_x = 1) in;
layout(set = 0, binding = 1) uniform texture2D textures[];
layout(set = 0, binding = 5) buffer Words { uint words[]; } buffers[];
layout(push_constant) uniform Push { uint texture; uint words; } push;
void main() {
    vec4 texel = texelFetch(textures[nonuniformEXT(push.texture)], ivec2(1, 1), 0);
    buffers[nonuniformEXT(push.words)].words[0] = packUnorm4x8(texel);
}
)";

void sample_canvas(vorn_command_list *list, void *user_data) {
    auto *state = (task_state *)user_data;
    state->compute_calls += 1;
    u32 texture = vorn_GetTransientImageBindlessIndex(list, vorn_GetPassInputResource(list, "Canvas"), VORN_GLOBAL_TEXTURES);
    u32 words = vorn_GetTransientBufferBindlessIndex(list, vorn_GetPassOutputResource(list, "Words"));
    if (!state->fill || texture == VORN_NO_BINDLESS_INDEX || words == VORN_NO_BINDLESS_INDEX) return;
    const u32 push[2] = {texture, words};
    vorn_cmd_BindComputePipeline(list, state->fill);
    vorn_cmd_SendPushConstants(list, push, sizeof push);
    vorn_cmd_DispatchCompute(list, 1, 1, 1);
}

// The kinds of the image descriptors written, through the back-end table.
std::vector<u32> image_descriptor_kinds;
decltype(vorn_platform::update_image_descriptor) real_update_image_descriptor = nullptr;
void recording_update_image_descriptor(vorn_device *device, u32 binding, u32 element, u32 kind, vorn_image *image,
                                       vorn_image_view *view, vorn_sampler *sampler, vorn_descriptor_set *set) {
    image_descriptor_kinds.push_back(kind);
    real_update_image_descriptor(device, binding, element, kind, image, view, sampler, set);
}

TEST_F(Execute, AComputePassSamplesAnImageARenderPassCleared) {
    real_update_image_descriptor = device->platform->update_image_descriptor;
    device->platform->update_image_descriptor = recording_update_image_descriptor;
    image_descriptor_kinds.clear();
    vorn_handle shader = vorn_CreateShader(device, kSampleTexel, VORN_SHADER_COMPUTE, "sample texel", nullptr, 0, 1);
    ASSERT_NE(shader.value, 0u);
    vorn_handle compute = vorn_CreateCompute(device, "sample texel", shader);
    ASSERT_NE(compute.value, 0u);
    vorn_buffer_info info;
    vorn_buffer *read_back = vorn_CreateBuffer(device, kBytes, vorn_CreateBufferInfo(&info, 4, 1));
    ASSERT_NE(read_back, nullptr);
    u32 *words = (u32 *)vorn_BufferData(read_back);
    words[0] = 0;
    vorn_execution_timeline *timeline = vorn_CreateExecutionTimeline(device);
    ASSERT_NE(timeline, nullptr);

    task_state state;
    state.fill = (vorn_compute *)vorn_GetByHandle(&compute);
    ASSERT_EQ(vorn_BeginImmediateFrameGraph(context, "Sample in compute", nullptr), 1);
    vorn_image_resource_info canvas_info{37, 0, 8, 8, 1, 1};
    vorn_resource_node *canvas = vorn_AddTransientImageResource("Canvas", &canvas_info);
    vorn_SetResourceClearColor(canvas, 0.25f, 0.5f, 0.75f, 1.0f);
    vorn_BeginRenderPass("Paint");
    vorn_ConnectOutput(canvas);
    vorn_SetPassTask(count_graphics, &state);
    vorn_EndPass();
    vorn_buffer_resource_info words_info{0, kBytes};
    vorn_resource_node *transient = vorn_AddTransientBufferResource("Words", &words_info);
    vorn_BeginComputePass("Sample");
    vorn_ConnectInput(canvas);
    vorn_ConnectOutput(transient);
    vorn_SetPassTask(sample_canvas, &state);
    vorn_EndPass();
    vorn_frame_graph *graph = end_with_copy_to_host(transient, read_back, &state, timeline);
    ASSERT_NE(graph, nullptr);
    ASSERT_EQ(graph->status, 0u);

    EXPECT_EQ(vorn_FlushFrameGraph(graph), 0);
    EXPECT_EQ(state.graphics_calls, 1u);
    EXPECT_EQ(state.compute_calls, 1u);
    const u8 expected[4] = {64, 128, 191, 255};
    for (u32 c = 0; c < 4; ++c) EXPECT_NEAR((words[0] >> (8 * c)) & 0xFF, expected[c], 1) << "channel " << c;
    device->platform->update_image_descriptor = real_update_image_descriptor;
    // The task's descriptor comes first; giving the index back afterwards
    // points it at the default image again.
    ASSERT_FALSE(image_descriptor_kinds.empty());
    EXPECT_EQ(image_descriptor_kinds[0], VORN_BINDING_SAMPLED_IMAGE | VORN_DESCRIPTOR_GENERAL_LAYOUT)
        << "the sampled descriptor describes the GENERAL layout the compute pass reads in";

    vorn_FreeExecutionTimeline(timeline);
    vorn_FreeBufferNow(read_back);
    vorn_FreeShader(shader);
}

// A render pass that touches no attachment has no rendering scope, so its
// task is not called; a compute task always is.
TEST_F(Execute, AGraphicsTaskRunsOnlyInsideARenderingScope) {
    task_state state;
    vorn_execution_timeline *timeline = vorn_CreateExecutionTimeline(device);
    ASSERT_NE(timeline, nullptr);
    ASSERT_EQ(vorn_BeginImmediateFrameGraph(context, "No attachments", nullptr), 1);
    draw_pass(&state);
    compute_pass("Compute", "Computed", &state);
    vorn_SignalTimeline(timeline);
    vorn_frame_graph *graph = vorn_EndFrameGraph();
    ASSERT_NE(graph, nullptr);
    ASSERT_EQ(graph->status, 0u);
    EXPECT_EQ(vorn_FlushFrameGraph(graph), 0);
    EXPECT_EQ(state.graphics_calls, 0u);
    EXPECT_EQ(state.compute_calls, 1u);
    vorn_FreeExecutionTimeline(timeline);
}

// A headless context that runs no frames starts its command-queue records
// over after each flush that waited for its work, instead of taking one more
// command buffer per flush.
TEST_F(Execute, FlushesOnAContextWithoutFramesReuseTheirCommandBuffers) {
    vorn_context_create_info info = vorn_CreateContextInfo();
    vorn_context *own = vorn_CreateHeadlessContext(device, &info);
    ASSERT_NE(own, nullptr);
    vorn_execution_timeline *timeline = vorn_CreateExecutionTimeline(device);
    ASSERT_NE(timeline, nullptr);
    task_state state;
    vorn_context_queue *record = nullptr;
    for (u32 flush = 0; flush < 2 * VORN_CONTEXT_QUEUE_BUFFERS; ++flush) {
        ASSERT_EQ(vorn_BeginImmediateFrameGraph(own, "Repeated", nullptr), 1);
        compute_pass("Compute", "Computed", &state);
        vorn_SignalTimeline(timeline);
        vorn_frame_graph *graph = vorn_EndFrameGraph();
        ASSERT_NE(graph, nullptr);
        ASSERT_EQ(graph->status, 0u);
        ASSERT_EQ(vorn__vector_count(graph->waves), 1u);
        for (const vorn_queue_batch &batch : graph->waves[0].batches)
            if (batch.tag) record = batch.command_buffer;
        ASSERT_EQ(vorn_FlushFrameGraph(graph), 0) << "flush " << flush;
    }
    EXPECT_EQ(state.compute_calls, 2 * VORN_CONTEXT_QUEUE_BUFFERS);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(vorn__vector_count(record->backend->buffers[own->current_fif & 1]), VORN_CONTEXT_QUEUE_BUFFERS);
    vorn_FreeExecutionTimeline(timeline);
    vorn_DestroyContext(own);
}

// --- Device-idle waits between graphs of different shapes ---

u32 idle_waits = 0;
i32 (*real_wait_device_idle)(vorn_device *) = nullptr;
i32 counting_wait_device_idle(vorn_device *device) {
    idle_waits += 1;
    return real_wait_device_idle(device);
}

// Frames of the headless context: a cached compute graph, or one of another
// shape, whose render pass and compute pass run side by side on two queue
// slots (two waves: the second holds the sync pass).
vorn_frame_graph *frame_graph(vorn_context *context, task_state *state, bool other_shape) {
    const char *name = other_shape ? "Other shape" : "Cached";
    vorn_frame_graph_cache_key key;
    vorn_InitialiseCacheKey(&key, context, nullptr, 0, name);
    if (vorn_frame_graph *cached = vorn_GetCachedFrameGraph(context, &key)) return cached;
    if (!vorn_BeginFrameGraph(context, name, &key)) return nullptr;
    compute_pass("Compute", "Computed", state);
    if (other_shape) draw_pass(state);
    return vorn_EndFrameGraph();
}

TEST_F(Execute, OnlyAGraphOfAnotherShapeWaitsForTheDevice) {
    real_wait_device_idle = device->platform->wait_device_idle;
    device->platform->wait_device_idle = counting_wait_device_idle;
    task_state state;
    u32 waves = 0;
    auto run_frame = [&](bool other_shape) {
        ASSERT_EQ(vorn_BeginFrame(context), 1);
        vorn_frame_graph *graph = frame_graph(context, &state, other_shape);
        ASSERT_NE(graph, nullptr);
        ASSERT_EQ(graph->status, 0u);
        waves = vorn__vector_count(graph->waves);
        vorn_EndFrame(context, graph);
        EXPECT_NE(graph->flags & VORN_GRAPH_EXECUTED, 0u);
        EXPECT_EQ(context->flags & VORN_CONTEXT_WAIT_FAILED, 0u);
    };
    run_frame(false);
    idle_waits = 0;
    for (u32 frame = 0; frame < 4; ++frame) run_frame(false);
    EXPECT_EQ(idle_waits, 0u) << "the same cached graph every frame";
    EXPECT_EQ(state.compute_calls, 5u) << "the cached graph's task runs in every frame";
    run_frame(true);
    EXPECT_EQ(waves, 2u) << "the render and compute passes run side by side, then the sync pass";
    EXPECT_EQ(idle_waits, 1u) << "a graph of another shape waits once";
    EXPECT_EQ(state.compute_calls, 6u);
    device->platform->wait_device_idle = real_wait_device_idle;
    // The frames in flight are done before the next test uses the context.
    vorn_WaitForIdleDevice(device);
}

// A frame's graph that signals a timeline of its own raises the frame's
// timeline too, so that whatever waits for the frame's work (begin-frame,
// deferred destruction) also waits for this graph.
TEST_F(Execute, AFrameGraphWithItsOwnTimelineAlsoRaisesTheFramesTimeline) {
    vorn_execution_timeline *own = vorn_CreateExecutionTimeline(device);
    ASSERT_NE(own, nullptr);
    task_state state;
    for (u32 frame = 0; frame < 3; ++frame) {
        ASSERT_EQ(vorn_BeginFrame(context), 1);
        u32 fif = context->current_fif & 1;
        u64 frame_value = context->frame_timelines[fif].value;
        ASSERT_EQ(vorn_BeginFrameGraph(context, "Own timeline", nullptr), 1);
        compute_pass("Compute", "Computed", &state);
        vorn_SignalTimeline(own);
        vorn_frame_graph *graph = vorn_EndFrameGraph();
        ASSERT_NE(graph, nullptr);
        vorn_EndFrame(context, graph);
        EXPECT_EQ(own->value, frame + 1u);
        EXPECT_EQ(context->frame_timelines[fif].value, frame_value + 1) << "frame " << frame;
        EXPECT_EQ(context->wait_timeline[fif], own);
    }
    EXPECT_EQ(state.compute_calls, 3u);
    vorn_WaitForIdleDevice(device);
    for (u32 frame = 0; frame < 2; ++frame) {  // the slots stop naming the timeline before it goes
        ASSERT_EQ(vorn_BeginFrame(context), 1);
        vorn_EndFrame(context, nullptr);
    }
    vorn_FreeExecutionTimeline(own);
}

// --- The validation canary ---

// The buffers of the canary's passes: what both copy from, what the first
// pass declares it writes, and what the second declares it writes.
struct canary_buffers {
    vorn_buffer *source = nullptr;
    vorn_buffer *shared = nullptr;
    vorn_buffer *own = nullptr;
};

void copy_declared(vorn_command_list *list, void *user_data) {
    auto *buffers = (canary_buffers *)user_data;
    vorn_cmd_CopyBuffer(list, buffers->source, vorn_GetPassOutputBuffer(list, "Shared"), kBytes);
}

// Writes its declared output, and the first pass's output behind the graph's back.
void copy_undeclared(vorn_command_list *list, void *user_data) {
    auto *buffers = (canary_buffers *)user_data;
    vorn_cmd_CopyBuffer(list, buffers->source, vorn_GetPassOutputBuffer(list, "Own"), kBytes);
    vorn_cmd_CopyBuffer(list, buffers->source, buffers->shared, kBytes);
}

// The tests take "no validation message" as a sign that the graph's
// barriers were right; that only holds while synchronisation validation
// sees a real hazard. A write the graph was not told about is one.
TEST_F(Execute, AnUndeclaredWriteGivesASynchronisationHazardMessage) {
    vorn_buffer_info info;
    canary_buffers buffers;
    buffers.source = vorn_CreateBuffer(device, kBytes, vorn_CreateBufferInfo(&info, 4, 1));
    buffers.shared = vorn_CreateBuffer(device, kBytes, vorn_CreateBufferInfo(&info, 4, 1));
    buffers.own = vorn_CreateBuffer(device, kBytes, vorn_CreateBufferInfo(&info, 4, 1));
    ASSERT_TRUE(buffers.source && buffers.shared && buffers.own);
    vorn_execution_timeline *timeline = vorn_CreateExecutionTimeline(device);
    ASSERT_NE(timeline, nullptr);

    ASSERT_EQ(vorn_BeginImmediateFrameGraph(context, "Canary", nullptr), 1);
    vorn_resource_node *source = vorn_ImportBufferResource("Source", buffers.source, nullptr);
    vorn_resource_node *shared = vorn_ImportBufferResource("Shared", buffers.shared, nullptr);
    vorn_resource_node *own = vorn_ImportBufferResource("Own", buffers.own, nullptr);
    vorn_FlagResourceAsEssential(shared);
    vorn_FlagResourceAsEssential(own);
    const struct {
        const char *name;
        vorn_resource_node *output;
        vorn_pass_callback task;
    } passes[] = {{"Declared", shared, copy_declared}, {"Undeclared", own, copy_undeclared}};
    for (const auto &pass : passes) {
        vorn_BeginTransferPass(pass.name);
        vorn_ConnectInput(source);
        vorn_ConnectOutput(pass.output);
        vorn_SetPassTask(pass.task, &buffers);
        vorn_EndPass();
    }
    vorn_SignalTimeline(timeline);
    vorn_frame_graph *graph = vorn_EndFrameGraph();
    ASSERT_NE(graph, nullptr);
    ASSERT_EQ(graph->status, 0u);
    EXPECT_EQ(vorn_FlushFrameGraph(graph), 0);
    EXPECT_TRUE(vorn_test::take_validation_message_with(device, "SYNC-HAZARD-WRITE-AFTER-WRITE"))
        << vorn_test::validation_messages(device);

    vorn_FreeExecutionTimeline(timeline);
    for (vorn_buffer *buffer : {buffers.source, buffers.shared, buffers.own}) vorn_FreeBufferNow(buffer);
}

TEST(SubmitStages, WaitStagesAreTheOnesTheFamilyHas) {
    struct row {
        u32 stages, capabilities, expected;
    } rows[] = {
        {0x80u | 0x800u, 7u, 0x880u},           // a graphics family keeps everything
        {0x80u | 0x800u, 2u, 0x800u},           // compute drops fragment shading
        {0x80u, 2u, 0x10000u},                  // nothing left: every command waits
        {0x800u | 0x1000u, 4u, 0x1000u},        // transfer keeps only transfer
        {0x20000u | 0x4u, 1u, 0x4u},            // the index-input bit never reaches Vulkan
        {0u, 1u, 0x10000u},                     // no cross-queue read: the whole wave waits
        {0x2u, 2u, 0x2u},                       // indirect commands exist on compute
    };
    for (const row &r : rows)
        EXPECT_EQ(vorn__vk_wait_stages_for_family(r.stages, r.capabilities), r.expected)
            << std::hex << r.stages << " on " << r.capabilities;
}

// --- A windowed context of the same device after a flush ---

// The window's context and a headless context on one device, which draws
// with dynamic rendering or, given the parameter's device flag, with legacy
// render passes.
class ExecuteWindow : public vorn_test::WindowContextTest, public ::testing::WithParamInterface<u32> {
  protected:
    ExecuteWindow() : WindowContextTest(320, 200, "Sparkweave execute", GetParam()) {}
    void SetUp() override {
        WindowContextTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ((device->flags & VORN_DEVICE_FLAG_LEGACY_RENDER_PASSES) != 0, GetParam() != 0);
        vorn_context_create_info headless_info = vorn_CreateContextInfo();
        headless = vorn_CreateHeadlessContext(device, &headless_info);
        ASSERT_NE(headless, nullptr);
    }
    void TearDown() override {
        vorn__cleanup_frame_graph_builder();
        if (headless) vorn_DestroyContext(headless);
        WindowContextTest::TearDown();
    }

    vorn_context *headless = nullptr;
};

void count_present_pass(vorn_command_list *, void *user_data) { *(u32 *)user_data += 1; }

TEST_P(ExecuteWindow, AFlushOnAHeadlessContextLeavesTheWindowsFramesRunning) {
    task_state state;
    vorn_execution_timeline *timeline = vorn_CreateExecutionTimeline(device);
    ASSERT_NE(timeline, nullptr);
    ASSERT_EQ(vorn_BeginImmediateFrameGraph(headless, "Export", nullptr), 1);
    compute_pass("Compute", "Computed", &state);
    vorn_SignalTimeline(timeline);
    vorn_frame_graph *graph = vorn_EndFrameGraph();
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(vorn_FlushFrameGraph(graph), 0);
    EXPECT_EQ(state.compute_calls, 1u);

    u32 drawn = 0;
    for (u32 frame = 0; frame < 3; ++frame) {
        ASSERT_EQ(vorn_BeginFrame(context), 1) << "frame " << frame;
        u32 fif = context->current_fif;
        u64 value = context->frame_timelines[fif].value;
        ASSERT_EQ(vorn_BeginFrameGraph(context, "Window", nullptr), 1);
        ASSERT_NE(vorn_ImportSwapchainResource(), nullptr);
        vorn_BeginRenderPass("Clear");
        vorn_ConnectSwapchainOutput();
        vorn_SetPassTask(count_present_pass, &drawn);
        vorn_EndPass();
        vorn_frame_graph *frame_graph = vorn_EndFrameGraph();
        ASSERT_NE(frame_graph, nullptr);
        ASSERT_EQ(frame_graph->status, 0u);
        vorn_EndFrame(context, frame_graph);
        EXPECT_EQ(context->frame_timelines[fif].value, value + 1) << "the graph signalled the frame's timeline";
        EXPECT_EQ(context->wait_timeline[fif], &context->frame_timelines[fif]);
        EXPECT_EQ(context->flags & (VORN_CONTEXT_WAIT_FAILED | VORN_CONTEXT_IMAGE_ACQUIRED), 0u);
        glfwPollEvents();
    }
    EXPECT_EQ(drawn, 3u);
    vorn_WaitForIdleDevice(device);
    vorn_FreeExecutionTimeline(timeline);
}

// With dynamic rendering, and with legacy render passes.
INSTANTIATE_TEST_SUITE_P(RenderingModes, ExecuteWindow, ::testing::Values(0u, VORN_DEVICE_FLAG_NO_DYNAMIC_RENDERING));

}  // namespace
