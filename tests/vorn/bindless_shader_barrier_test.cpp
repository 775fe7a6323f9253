// Writes followed by shader reads through the global bindless set, in one
// immediate graph on lavapipe with synchronisation validation on. A compute
// pass fills a storage buffer, or a transfer pass uploads a GPU instance
// layer's instances; a render pass that takes the buffer as its input reads
// it in its vertex shader through the buffer's storage index (not as vertex
// input) while the fragment shader also sees the whole storage binding.
// Every shader of the render pass must see the writes, whichever buffers
// they reach; the validation layer stays silent and the drawn colour comes
// from the written words.
#include <gtest/gtest.h>

#include <vorn_vulkan/graph/commands.h>
#include <vorn_vulkan/graph/execute.h>
#include <vorn_vulkan/graph/frame_graph.h>
#include <vorn_vulkan/graph/pass_context.h>
#include <vorn_vulkan/resources/pipeline.h>
#include <vorn_vulkan/vorn.h>

#include <array>
#include <vector>

#include "support/read_back_pass.h"
#include "support/shared_context_test.h"

namespace {

constexpr u32 kSize = 8;
constexpr u32 kRgba8 = 37;

const char *const kFill = R"(#version 450
#extension GL_EXT_nonuniform_qualifier : require
layout(local_size_x = 4) in;
layout(set = 0, binding = 5) writeonly buffer Words { uint words[]; } buffers[];
layout(push_constant) uniform Push { uint words; } push;
void main() { buffers[nonuniformEXT(push.words)].words[gl_GlobalInvocationID.x] = 0xFF0080FFu; }
)";

// A full-screen triangle whose colour is the first written word.
const char *const kVertex = R"(#version 450
#extension GL_EXT_nonuniform_qualifier : require
layout(set = 0, binding = 5) readonly buffer Words { uint words[]; } buffers[];
layout(push_constant) uniform Push { uint words; } push;
layout(location = 0) out vec4 colour;
void main() {
    const vec2 corners[3] = vec2[](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));
    colour = unpackUnorm4x8(buffers[nonuniformEXT(push.words)].words[0]);
    gl_Position = vec4(corners[gl_VertexIndex], 0.0, 1.0);
}
)";
const char *const kFragment = R"(#version 450
#extension GL_EXT_nonuniform_qualifier : require
layout(set = 0, binding = 5) readonly buffer Words { uint words[]; } buffers[];
layout(push_constant) uniform Push { uint words; } push;
layout(location = 0) in vec4 colour;
layout(location = 0) out vec4 result;
void main() { result = colour * float(buffers[nonuniformEXT(push.words)].words.length() > 0); }
)";

struct Scene {
    vorn_compute *fill = nullptr;
    vorn_pipeline_template *draw = nullptr;
    u32 dispatches = 0, draws = 0;
};

void FillWords(vorn_command_list *list, void *user_data) {
    auto *scene = (Scene *)user_data;
    const u32 words = vorn_GetTransientBufferBindlessIndex(list, vorn_GetPassOutputResource(list, "Words"));
    if (words == VORN_NO_BINDLESS_INDEX) return;
    vorn_cmd_BindComputePipeline(list, scene->fill);
    vorn_cmd_SendPushConstants(list, &words, sizeof words);
    vorn_cmd_DispatchCompute(list, 1, 1, 1);
    scene->dispatches += 1;
}

void DrawWithWords(vorn_command_list *list, void *user_data) {
    auto *scene = (Scene *)user_data;
    const u32 words = vorn_GetTransientBufferBindlessIndex(list, vorn_GetPassInputResource(list, "Words"));
    vorn_pipeline *pipeline = vorn_GetPipeline(scene->draw, list);
    if (words == VORN_NO_BINDLESS_INDEX || !pipeline) return;
    vorn_cmd_BindPipeline(list, pipeline);
    vorn_cmd_ViewPort(list, vorn_CreateViewport(0.0f, 0.0f, (f32)kSize, (f32)kSize, 0.0f, 1.0f));
    vorn_cmd_Scissor(list, vorn_scissor{0, 0, kSize, kSize});
    vorn_cmd_SendPushConstants(list, &words, sizeof words);
    vorn_cmd_Draw(list, 3, 1, 0, 0);
    scene->draws += 1;
}

// The draw's shaders and template, the image the host reads the target
// back from and the timeline the graph signals; each test adds its words.
class BindlessShaderBarrier : public vorn_test::SharedContextTest {
  protected:
    void SetUp() override {
        SharedContextTest::SetUp();
        if (HasFatalFailure()) return;
        vertex = vorn_CreateShader(device, kVertex, VORN_SHADER_VERTEX, "bindless vertex", nullptr, 0, 1);
        fragment = vorn_CreateShader(device, kFragment, VORN_SHADER_FRAGMENT, "bindless frag", nullptr, 0, 1);
        ASSERT_NE(vertex.value, 0u);
        ASSERT_NE(fragment.value, 0u);
        scene.draw = vorn_CreatePipelineTemplate(device, "bindless draw");
        vorn_SetPipelineShaders(scene.draw, vertex, fragment);
        read_back = vorn_test::create_read_back_image(device, kSize, kSize, kRgba8);
        ASSERT_NE(read_back.value, 0u);
        timeline = vorn_CreateExecutionTimeline(device);
        ASSERT_NE(timeline, nullptr);
    }
    void TearDown() override {
        if (layer) {
            vorn_WaitForIdleDevice(device);
            vorn__destroy_layer(layer);
        }
        if (timeline) vorn_FreeExecutionTimeline(timeline);
        if (read_back.value) vorn_FreeImageNow(read_back);
        if (scene.draw) vorn_FreePipelineTemplate(scene.draw);
        if (scene.fill) vorn__cleanup_compute(scene.fill);
        for (vorn_handle shader : {fill, vertex, fragment})
            if (shader.value) vorn_FreeShader(shader);
        SharedContextTest::TearDown();
    }

    // Into the graph being declared: "Draw" reads `words` (declared as its
    // input) into the target and "Copy" copies the target into the read-back
    // image; then the graph is ended and flushed.
    void DrawAndCopy(vorn_resource_node *words) {
        vorn_image_resource_info target_info = {kRgba8, VORN_IMAGE_RESOURCE_TRANSFER_SRC, kSize, kSize, 1, 1};
        vorn_resource_node *target = vorn_AddTransientImageResource("Target", &target_info);
        vorn_BeginRenderPass("Draw");
        vorn_ConnectInput(words);
        vorn_ConnectOutput(target);
        vorn_SetPassTask(DrawWithWords, &scene);
        vorn_EndPass();
        vorn_test::add_read_back_pass("Copy", target, "Read back", read_back);
        vorn_SignalTimeline(timeline);
        vorn_frame_graph *graph = vorn_EndFrameGraph();
        ASSERT_NE(graph, nullptr);
        ASSERT_EQ(graph->status, 0u);
        EXPECT_EQ(vorn_FlushFrameGraph(graph), 0);
    }

    // Every texel read back is `rgba`.
    void CheckEveryTexel(const std::array<u8, 4> &rgba) {
        std::vector<u8> texels(kSize * kSize * 4, 0);
        ASSERT_EQ(vorn_CopyImageToMemory(device, read_back, texels.data(), texels.size()), 1);
        for (u32 i = 0; i < kSize * kSize; ++i)
            for (u32 c = 0; c < 4; ++c) ASSERT_EQ(texels[i * 4 + c], rgba[c]) << i;
    }

    vorn_handle fill = {}, vertex = {}, fragment = {}, read_back = {};
    Scene scene;
    vorn_execution_timeline *timeline = nullptr;
    vorn_layer *layer = nullptr;
};

TEST_F(BindlessShaderBarrier, ARenderPassSeesWhatAComputePassWroteThroughTheBindlessSet) {
    fill = vorn_CreateShader(device, kFill, VORN_SHADER_COMPUTE, "bindless fill", nullptr, 0, 1);
    ASSERT_NE(fill.value, 0u);
    vorn_handle compute = vorn_CreateCompute(device, "bindless fill", fill);
    scene.fill = (vorn_compute *)vorn_GetByHandle(&compute);
    ASSERT_NE(scene.fill, nullptr);

    ASSERT_EQ(vorn_BeginImmediateFrameGraph(context, "Bindless writes then reads", nullptr), 1);
    vorn_buffer_resource_info words_info = {0, 64};
    vorn_resource_node *words = vorn_AddTransientBufferResource("Words", &words_info);
    vorn_BeginComputePass("Fill");
    vorn_ConnectOutput(words);
    vorn_SetPassTask(FillWords, &scene);
    vorn_EndPass();
    DrawAndCopy(words);
    if (HasFatalFailure()) return;
    EXPECT_EQ(scene.dispatches, 1u);
    EXPECT_EQ(scene.draws, 1u);

    CheckEveryTexel({0xFF, 0x80, 0x00, 0xFF});
}

// The same read of words a transfer pass wrote: a GPU instance layer's
// instances uploaded by the layer's own task, and read by the vertex shader
// through the layer buffer's storage index. The buffer barrier the graph
// places leads to the draw's vertex input; the vertex shader's read must be
// covered all the same.
TEST_F(BindlessShaderBarrier, ARenderPassSeesWhatATransferPassWroteIntoALayerThroughTheBindlessSet) {
    layer = vorn_GetLayer(vorn_CreateGPUInstanceLayer(context, "bindless words", sizeof(u32), 16));
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(vorn_AcquireInstanceLayerBufferIndex(device, layer), 1);
    vorn_ResetLayer(layer);
    std::vector<u32> written(16, 0xFF40C020u);  // read as bytes 20 C0 40 FF
    vorn_StartInstanceDrawing(layer, scene.draw);
    ASSERT_EQ(vorn_DrawInstanceBlock(layer, written.data(), (u32)written.size()), 0);

    ASSERT_EQ(vorn_BeginImmediateFrameGraph(context, "Layer upload then bindless read", nullptr), 1);
    vorn_resource_node *words = vorn_AddTransientLayerResource("Words", layer, 0);
    ASSERT_NE(words, nullptr);
    vorn_BeginTransferPass("Upload");
    vorn_ConnectOutput(words);
    vorn_SetPassTask(vorn_UploadInstanceLayerData, layer);
    vorn_EndPass();
    DrawAndCopy(words);
    EXPECT_EQ(scene.draws, 1u);

    CheckEveryTexel({0x20, 0xC0, 0x40, 0xFF});
}

}  // namespace
