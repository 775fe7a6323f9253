// A whole frame graph checked by its pixels: an immediate graph clears a
// transient 64 x 64 colour image, draws a triangle into it (corners and
// colour from push constants, no vertex input), and a compute pass copies it
// with vorn_cmd_CopyImage into an imported image (transfer passes may not
// write images) that the host reads back. The texels must match
// tests/vorn/fixtures/golden/triangle_64.txt within 1 per channel. Runs with
// dynamic rendering on the shared device and with legacy render passes on a
// device of the test's own; validation (synchronisation included) must stay
// silent on both.
#include <gtest/gtest.h>

#include <vorn_vulkan/graph/commands.h>
#include <vorn_vulkan/graph/frame_graph.h>
#include <vorn_vulkan/graph/execute.h>
#include <vorn_vulkan/graph/pass_context.h>
#include <vorn_vulkan/resources/pipeline.h>
#include <vorn_vulkan/vorn.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_device.h"

namespace {

constexpr u32 kSize = 64;
constexpr u32 kRgba8 = 37;  // R8G8B8A8_UNORM

const char *const kVertex = R"(#version 450
layout(push_constant) uniform Triangle { vec4 colour; vec2 corners[3]; } triangle;
void main() { gl_Position = vec4(triangle.corners[gl_VertexIndex], 0.0, 1.0); }
)";
const char *const kFragment = R"(#version 450
layout(push_constant) uniform Triangle { vec4 colour; vec2 corners[3]; } triangle;
layout(location = 0) out vec4 colour;
void main() { colour = triangle.colour; }
)";

// The push constants as the shaders lay them out (vec2 array stride 8).
struct Triangle {
    f32 colour[4];
    f32 corners[3][2];
};
static_assert(sizeof(Triangle) == 40, "the shaders' block");

// Pixel coordinates to clip space on a 64-pixel target.
constexpr f32 ndc(f32 pixels) { return pixels / 32.0f - 1.0f; }
constexpr Triangle kTriangle = {{1.0f, 0.2f, 0.0f, 1.0f},
                                {{ndc(8.0f), ndc(8.0f)}, {ndc(56.5f), ndc(8.0f)}, {ndc(8.0f), ndc(56.5f)}}};

// --- The fixture ---

struct Golden {
    u32 width = 0, height = 0;
    std::vector<u8> texels;       // RGBA8, top row first
    std::map<char, u32> colours;  // run letter -> RGBA packed as bytes r, g, b, a
};

// Reads the run-length fixture: comment lines start with '#'; "size W H";
// "colour L r g b a"; then one line per row of "<count><letter>" runs.
bool read_golden(const std::string &path, Golden *out) {
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first == "size") {
            words >> out->width >> out->height;
            continue;
        }
        if (first == "colour") {
            char letter = 0;
            u32 c[4] = {};
            words >> letter >> c[0] >> c[1] >> c[2] >> c[3];
            out->colours[letter] = c[0] | c[1] << 8 | c[2] << 16 | c[3] << 24;
            continue;
        }
        u64 row_start = out->texels.size();
        for (std::istringstream runs(line); runs >> first;) {
            char *end = nullptr;
            unsigned long count = std::strtoul(first.c_str(), &end, 10);
            auto colour = out->colours.find(*end);
            if (colour == out->colours.end() || end[1]) return false;
            for (unsigned long i = 0; i < count; ++i)
                for (u32 channel = 0; channel < 4; ++channel)
                    out->texels.push_back((u8)(colour->second >> (8 * channel)));
        }
        if (out->texels.size() - row_start != (u64)out->width * 4) return false;
    }
    return out->width && out->texels.size() == (u64)out->width * out->height * 4;
}

std::string fixture_path() {
    return std::string(VORN_TEST_FIXTURES) + "/golden/triangle_64.txt";
}

// A row of read-back texels as fixture runs: each texel as the letter of the
// fixture colour within 1 per channel, '?' when none is.
std::string runs_of(const Golden &golden, const u8 *row) {
    std::string text;
    char previous = 0;
    u32 count = 0;
    auto flush = [&] {
        if (count) text += (text.empty() ? "" : " ") + std::to_string(count) + previous;
    };
    for (u32 x = 0; x < golden.width; ++x) {
        char letter = '?';
        for (const auto &[name, colour] : golden.colours) {
            bool near = true;
            for (u32 c = 0; c < 4; ++c) near = near && std::abs((int)row[x * 4 + c] - (int)((colour >> (8 * c)) & 0xFF)) <= 1;
            if (near) letter = name;
        }
        if (letter != previous) flush(), previous = letter, count = 0;
        count += 1;
    }
    flush();
    return text;
}

// --- The graph ---

struct Scene {
    vorn_pipeline_template *pipeline_template = nullptr;
    u32 draws = 0, copies = 0;
};

void draw_triangle(vorn_command_list *list, void *user_data) {
    auto *scene = (Scene *)user_data;
    vorn_pipeline *pipeline = vorn_GetPipeline(scene->pipeline_template, list);
    if (!pipeline) return;
    scene->draws += 1;
    vorn_cmd_BindPipeline(list, pipeline);
    vorn_cmd_ViewPort(list, vorn_CreateViewport(0.0f, 0.0f, (f32)kSize, (f32)kSize, 0.0f, 1.0f));
    vorn_cmd_Scissor(list, vorn_scissor{0, 0, kSize, kSize});
    vorn_cmd_SendPushConstants(list, &kTriangle, sizeof kTriangle);
    vorn_cmd_Draw(list, 3, 1, 0, 0);
}

void copy_target(vorn_command_list *list, void *user_data) {
    ((Scene *)user_data)->copies += 1;
    vorn_cmd_CopyImage(list, vorn_GetPassInputResource(list, "Target"), vorn_GetPassOutputResource(list, "Read back"),
                       0, 0);
}

// The shared device (flag 0: dynamic rendering) or a device of the test's
// own with the parameter's flags added.
class GoldenImage : public ::testing::TestWithParam<u32> {
  protected:
    void SetUp() override {
        if (GetParam()) {
            own_device = vorn_test::device_without_log(vorn_test::kDeviceFlags | GetParam());
            ASSERT_NE(own_device, nullptr);
            vorn_context_create_info info = vorn_CreateContextInfo();
            own_context = vorn_CreateHeadlessContext(own_device, &info);
            ASSERT_NE(own_context, nullptr);
        }
        device = own_device ? own_device : vorn_test::device();
        context = own_context ? own_context : vorn_test::context();
        ASSERT_NE(context, nullptr);
        ASSERT_EQ((device->flags & VORN_DEVICE_FLAG_LEGACY_RENDER_PASSES) != 0, GetParam() != 0);
    }
    void TearDown() override {
        vorn__cleanup_frame_graph_builder();
        if (timeline) vorn_FreeExecutionTimeline(timeline);
        if (read_back.value) vorn_FreeImageNow(read_back);
        if (scene.pipeline_template) vorn_FreePipelineTemplate(scene.pipeline_template);
        for (vorn_handle shader : {vertex, fragment})
            if (shader.value) vorn_FreeShader(shader);
        if (own_context) vorn_DestroyContext(own_context);
        if (device) {
            EXPECT_EQ(vorn_test::validation_messages(device), "");
        }
        if (own_device) vorn_DestroyDevice(own_device);
    }

    vorn_device *own_device = nullptr;
    vorn_context *own_context = nullptr;
    vorn_device *device = nullptr;
    vorn_context *context = nullptr;
    vorn_handle vertex = {}, fragment = {}, read_back = {};
    Scene scene;
    vorn_execution_timeline *timeline = nullptr;
};

TEST_P(GoldenImage, ClearTriangleAndCopyMatchTheFixture) {
    Golden golden;
    ASSERT_TRUE(read_golden(fixture_path(), &golden)) << "cannot read " << fixture_path();
    ASSERT_EQ(golden.width, kSize);
    ASSERT_EQ(golden.height, kSize);

    vertex = vorn_CreateShader(device, kVertex, VORN_SHADER_VERTEX, "golden triangle", nullptr, 0, 1);
    fragment = vorn_CreateShader(device, kFragment, VORN_SHADER_FRAGMENT, "golden colour", nullptr, 0, 1);
    ASSERT_NE(vertex.value, 0u);
    ASSERT_NE(fragment.value, 0u);
    scene.pipeline_template = vorn_CreatePipelineTemplate(device, "golden");
    vorn_SetPipelineShaders(scene.pipeline_template, vertex, fragment);

    // Written by the compute pass that copies into it: storage as well.
    vorn_image_info read_back_info = {kSize, kSize, 1, 1, 1, kRgba8, 0, 1,
                                      VORN_IMAGE_SAMPLED | VORN_IMAGE_STORAGE | VORN_IMAGE_TRANSFER_SRC |
                                          VORN_IMAGE_TRANSFER_DST};
    read_back = vorn_CreateImage(device, &read_back_info);
    vorn_image *read_back_image = (vorn_image *)vorn_GetByHandle(&read_back);
    ASSERT_NE(read_back_image, nullptr);
    timeline = vorn_CreateExecutionTimeline(device);
    ASSERT_NE(timeline, nullptr);

    ASSERT_EQ(vorn_BeginImmediateFrameGraph(context, "Golden triangle", nullptr), 1);
    vorn_image_resource_info target_info = {kRgba8, VORN_IMAGE_RESOURCE_TRANSFER_SRC, kSize, kSize, 1, 1};
    vorn_resource_node *target = vorn_AddTransientImageResource("Target", &target_info);
    ASSERT_NE(target, nullptr);
    vorn_SetResourceClearColor(target, 0.25f, 0.5f, 0.75f, 1.0f);
    vorn_BeginRenderPass("Draw");
    vorn_ConnectOutput(target);
    vorn_SetPassTask(draw_triangle, &scene);
    vorn_EndPass();
    vorn_resource_node *destination = vorn_ImportImageResource("Read back", read_back_image, nullptr);
    ASSERT_NE(destination, nullptr);
    vorn_BeginComputePass("Copy");
    vorn_ConnectInput(target);
    vorn_ConnectOutput(destination);
    vorn_SetPassTask(copy_target, &scene);
    vorn_EndPass();
    vorn_SignalTimeline(timeline);
    vorn_frame_graph *graph = vorn_EndFrameGraph();
    ASSERT_NE(graph, nullptr);
    ASSERT_EQ(graph->status, 0u);
    ASSERT_EQ(vorn_FlushFrameGraph(graph), 0);
    EXPECT_EQ(scene.draws, 1u);
    EXPECT_EQ(scene.copies, 1u);

    std::vector<u8> texels(kSize * kSize * 4, 0);
    ASSERT_EQ(vorn_CopyImageToMemory(device, read_back, texels.data(), texels.size()), 1);
    u32 wrong = 0;
    for (u32 y = 0; y < kSize; ++y) {
        const u8 *row = texels.data() + y * kSize * 4, *expected = golden.texels.data() + y * kSize * 4;
        u32 first = kSize * 4;
        for (u32 i = 0; i < kSize * 4 && first == kSize * 4; ++i)
            if (std::abs((int)row[i] - (int)expected[i]) > 1) first = i;
        if (first == kSize * 4) continue;
        wrong += 1;
        const u8 *texel = row + first / 4 * 4;
        if (wrong <= 8)
            ADD_FAILURE() << "row " << y << " is " << runs_of(golden, row) << ", expected " << runs_of(golden, expected)
                          << "; texel " << first / 4 << " is " << (int)texel[0] << " " << (int)texel[1] << " "
                          << (int)texel[2] << " " << (int)texel[3];
    }
    EXPECT_EQ(wrong, 0u) << "rows that differ from the fixture";
}

INSTANTIATE_TEST_SUITE_P(RenderingModes, GoldenImage, ::testing::Values(0u, VORN_DEVICE_FLAG_NO_DYNAMIC_RENDERING),
                         [](const ::testing::TestParamInfo<u32> &info) {
                             return std::string(info.param ? "LegacyRenderPasses" : "DynamicRendering");
                         });

}  // namespace
