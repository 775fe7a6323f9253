// The preview's post-processing and ribbon passes in real frame graphs on
// lavapipe with validation on: the bloom chain's steps per mip count (one
// downsample and the copy for two mips: the composite does the full-size
// upsample step), a 1 x 1 and a zero-size target that still run cleanly, the
// composite's full-size bloom against a CPU reference of the filtered
// upsample, the tone-mapping push block of the default settings against a
// byte fixture, and the live preview's ribbon
// chain: one dispatch per ribbon emitter whose push block carries the
// interpolation fraction of a paused preview (exactly 1), and the ribbon the
// preview pass draws, compared with the reference image
// tests/data/editor/preview_ribbon_128.png (support/reference_image.h says
// how to renew it), in its own colour on any ramp row; and the viewport
// widgets' lines and triangles drawn
// into the tone-mapped target, found by pixel probes.
#include <gtest/gtest.h>

#include <vorn_vulkan/backend/platform_table.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../vorn/support/read_back_pass.h"
#include "editor/preview/preview_uploads.h"
#include "editor/preview/preview_view.h"
#include "render/pipelines/editor_pipelines.h"
#include "render/preview/post_process_passes.h"
#include "render/preview/preview_passes.h"
#include "render/preview/render_resources.h"
#include "render/preview/widget_geometry.h"
#include "support/preview_library.h"
#include "support/reference_image.h"
#include "support/render_set_test.h"

namespace {

using fyr_editor::PostProcessPassData;

constexpr u32 kHalfFloatRgba = 97;
constexpr u32 kRgba8 = 37;
constexpr u32 kSide = 128;

// What the passes recorded, in order: 'C' a mip copy, 'D' a dispatch.
struct Recorded {
    std::string steps;
    std::vector<u32> groups_x;
    std::vector<std::vector<u8>> pushes;
};
Recorded recorded;
vorn_platform saved_table;

void CountDispatch(vorn_command_list *list, u32 x, u32 y, u32 z) {
    recorded.steps += 'D';
    recorded.groups_x.push_back(x);
    saved_table.dispatch_compute(list, x, y, z);
}
void CountCopy(vorn_command_list *list, vorn_resource_node *source, vorn_resource_node *destination, u32 mip,
               u32 stages) {
    recorded.steps += 'C';
    saved_table.copy_image_mip(list, source, destination, mip, stages);
}
void CountPush(vorn_command_list *list, const void *data, u32 size) {
    recorded.pushes.emplace_back((const u8 *)data, (const u8 *)data + size);
    saved_table.send_push_constants(list, data, size);
}

// A pass that only clears its output.
void ClearOnly(vorn_command_list *, void *) {}

// The size the targets are given when the graph executes, as the main frame
// graph's size callbacks give them (a preview without area gives 0 x 0).
u32 executed_side = 0;
vorn_image_view *ExecutedSize(vorn_context *, vorn_resource_node *node) {
    vorn_SetResourceWidth(node, executed_side);
    vorn_SetResourceHeight(node, executed_side);
    return nullptr;
}

// --- A CPU reference of the bloom chain for two mips without a threshold ---

// RGBA floats, row by row.
struct FloatImage {
    u32 width = 0, height = 0;
    std::vector<f32> texels;
    const f32 *At(i32 x, i32 y) const {
        x = std::clamp(x, 0, (i32)width - 1);
        y = std::clamp(y, 0, (i32)height - 1);
        return &texels[((u32)y * width + (u32)x) * 4];
    }
};

// Exact for the values the test images hold (small multiples of 1/8).
u16 ExactHalf(f32 value) {
    if (value == 0.0f) return 0;
    int exponent = 0;
    const f32 mantissa = std::frexp(value, &exponent);  // 0.5 <= mantissa < 1
    return (u16)((u32)(exponent + 14) << 10 | ((u32)(mantissa * 2048.0f) & 0x3FF));
}

// What a linear, clamp-to-edge sampler returns at (u, v).
void Bilinear(const FloatImage &image, f32 u, f32 v, f32 *out) {
    const f32 x = u * (f32)image.width - 0.5f, y = v * (f32)image.height - 0.5f;
    const f32 x0 = std::floor(x), y0 = std::floor(y), fx = x - x0, fy = y - y0;
    const f32 weights[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
    const f32 *taps[4] = {image.At((i32)x0, (i32)y0), image.At((i32)x0 + 1, (i32)y0), image.At((i32)x0, (i32)y0 + 1),
                          image.At((i32)x0 + 1, (i32)y0 + 1)};
    for (u32 c = 0; c < 4; ++c) {
        out[c] = 0.0f;
        for (u32 t = 0; t < 4; ++t) out[c] += weights[t] * taps[t][c];
    }
}

// The first downsample step without threshold: four bilinear taps half a
// smaller texel apart.
FloatImage Downsampled(const FloatImage &image) {
    FloatImage half{std::max(image.width / 2, 1u), std::max(image.height / 2, 1u), {}};
    half.texels.resize((size_t)half.width * half.height * 4);
    const f32 tx = 1.0f / (f32)half.width, ty = 1.0f / (f32)half.height;
    for (u32 y = 0; y < half.height; ++y) {
        for (u32 x = 0; x < half.width; ++x) {
            f32 *out = &half.texels[((size_t)y * half.width + x) * 4];
            for (const f32 dy : {-0.5f, 0.5f}) {
                for (const f32 dx : {-0.5f, 0.5f}) {
                    f32 tap[4];
                    Bilinear(image, ((f32)x + 0.5f + dx) * tx, ((f32)y + 0.5f + dy) * ty, tap);
                    for (u32 c = 0; c < 4; ++c) out[c] += 0.25f * tap[c];
                }
            }
            for (u32 c = 0; c < 4; ++c) out[c] = std::max(out[c], 0.0f);
        }
    }
    return half;
}

// The full-size upsample step from the smaller "Upsampler" and "Downsampler"
// mips: a 3 x 3 tent of bilinear taps of `up` and one tap of `down`, halved.
void Upsampled(const FloatImage &up, const FloatImage &down, u32 width, u32 height, u32 x, u32 y, f32 *out) {
    const f32 tx = 1.0f / (f32)width, ty = 1.0f / (f32)height;
    const f32 u = ((f32)x + 0.5f) * tx, v = ((f32)y + 0.5f) * ty;
    f32 sum[4] = {}, tap[4];
    for (i32 j = -1; j <= 1; ++j) {
        for (i32 i = -1; i <= 1; ++i) {
            const f32 weight = (i == 0 ? 2.0f : 1.0f) * (j == 0 ? 2.0f : 1.0f) / 16.0f;
            Bilinear(up, u + (f32)i * tx, v + (f32)j * ty, tap);
            for (u32 c = 0; c < 4; ++c) sum[c] += weight * tap[c];
        }
    }
    Bilinear(down, u, v, tap);
    for (u32 c = 0; c < 4; ++c) out[c] = std::max(0.5f * (sum[c] + tap[c]), 0.0f);
}

// A fixed pattern of values 0 to 4 in steps of 1/8, opaque.
FloatImage TestPattern(u32 width, u32 height) {
    FloatImage image{width, height, std::vector<f32>((size_t)width * height * 4)};
    for (u32 y = 0; y < height; ++y) {
        for (u32 x = 0; x < width; ++x) {
            f32 *t = &image.texels[((size_t)y * width + x) * 4];
            for (u32 c = 0; c < 3; ++c) t[c] = (f32)((x * 7 + y * 13 + c * 5 + x * y) % 33) / 8.0f;
            t[3] = 1.0f;
        }
    }
    return image;
}

class PostProcessPassesTest : public fyr_editor_test::RenderSetTest {
protected:
    void SetUp() override {
        RenderSetTest::SetUp();
        if (HasFatalFailure()) return;
        fyr_editor::CreateEditorPipelines(device, nullptr, &pipelines);
        fyr_editor::CreateBloomComputes(device, &computes);
        ASSERT_NE(computes.downsampler.value, 0u);
        ASSERT_NE(computes.upsampler.value, 0u);
        set = &editor->preview_render;
        MakeSet(set);
        timeline = vorn_CreateExecutionTimeline(device);
        data.bloom = data.tonemap = fyr_editor::PostProcessDefaults();
        data.sampler_index = set->sampler_index;
        data.computes = &computes;
        data.pipelines = &pipelines;
        data.uniform_buffer = set->uniform_buffer;
        data.widget_layer = set->layer;
        saved_table = *device->platform;
        device->platform->dispatch_compute = CountDispatch;
        device->platform->copy_image_mip = CountCopy;
        device->platform->send_push_constants = CountPush;
        recorded = Recorded{};
    }
    void TearDown() override {
        if (device && saved_table.dispatch_compute) *device->platform = saved_table;
        saved_table = vorn_platform{};
        vorn__cleanup_frame_graph_builder();
        if (device) vorn_WaitForIdleDevice(device);
        if (read_back.value) vorn_FreeImageNow(read_back);
        if (source.value) vorn_FreeImageNow(source);
        if (timeline) vorn_FreeExecutionTimeline(timeline);
        fyr_editor::FreeBloomComputes(&computes);
        fyr_editor::ReleaseEditorPipelines(&pipelines);
        fyr_editor::FreeRibbonStagingBuffers(&editor->preview_ribbon_staging);
        fyr_editor::FreeGraphLookupBuffers(device, &editor->lookup_buffers);
        if (editor->preview_stage) fyr_FreeStage(editor->preview_stage);
        RenderSetTest::TearDown();
    }

    // A cleared "Preview Tab Target" of that size, bloomed with `mips` mip
    // levels and tone-mapped over a cleared background, executed once.
    // With `resize`, every target is declared 1 x 1 and sized by a callback
    // to `width` (square) when the graph executes.
    void RunBloom(u32 width, u32 height, u32 mips, bool resize = false, bool read_tonemapped = false) {
        ASSERT_EQ(vorn_BeginImmediateFrameGraph(editor->context, "Bloom", nullptr), 1);
        vorn_resource_image_callback callback = resize ? ExecutedSize : nullptr;
        executed_side = width;
        if (resize) width = height = 1;
        const vorn_image_resource_info image_info = {kHalfFloatRgba, 3, width, height, 1, 1};
        vorn_resource_node *image = vorn_AddTransientImageResource("Preview Tab Target", &image_info);
        const vorn_image_resource_info background_info = {kRgba8, 64, width, height, 1, 1};
        vorn_resource_node *background = vorn_AddTransientImageResource("Background Target", &background_info);
        if (callback) {
            vorn_SetResourceImageCallback(image, callback);
            vorn_SetResourceImageCallback(background, callback);
        }
        vorn_BeginRenderPass("Preview Pass");
        vorn_ConnectOutput(image);
        vorn_ConnectOutput(background);
        vorn_SetPassTask(ClearOnly, nullptr);
        vorn_EndPass();
        const vorn_image_resource_info bloom_info = {kHalfFloatRgba, 3, width, height, mips, 1};
        const vorn_image_resource_info composite_info = {kHalfFloatRgba, 64, width, height, 1, 1};
        vorn_resource_node *composite =
            fyr_editor::AddBloomPasses(image, &bloom_info, &composite_info, callback, nullptr, &data);
        const vorn_image_resource_info tonemapped_info = {kHalfFloatRgba, 64, width, height, 1, 1};
        vorn_resource_node *tonemapped = vorn_AddTransientImageResource("Tonemapped Target", &tonemapped_info);
        if (callback) vorn_SetResourceImageCallback(tonemapped, callback);
        vorn_FlagResourceAsEssential(tonemapped);
        vorn_BeginRenderPass("Tonemap Pass");
        vorn_ConnectInput(composite);
        vorn_ConnectInput(background);
        vorn_ConnectOutput(tonemapped);
        vorn_SetPassTask(fyr_editor::TonemapPassTask, &data);
        vorn_EndPass();
        if (read_tonemapped) {
            read_back = vorn_test::create_read_back_image(device, width, height, kHalfFloatRgba);
            ASSERT_NE(read_back.value, 0u);
            vorn_test::add_read_back_pass("Read Back", tonemapped, "Read back", read_back);
        }
        Flush();
    }

    // `image` uploaded as "Preview Tab Target", bloomed with two mips, and
    // "Composite Target" read back.
    void RunComposite(const FloatImage &image) {
        std::vector<u16> halves(image.texels.size());
        for (size_t i = 0; i < halves.size(); ++i) halves[i] = ExactHalf(image.texels[i]);
        vorn_image_info info = {image.width, image.height, 1, 1, 1, kHalfFloatRgba, 0, 1,
                                VORN_IMAGE_SAMPLED | VORN_IMAGE_TRANSFER_SRC | VORN_IMAGE_TRANSFER_DST};
        source = vorn_CreateImageWithPixels(device, halves.data(), halves.size() * 2, &info);
        ASSERT_NE(source.value, 0u);
        ASSERT_EQ(vorn_BeginImmediateFrameGraph(editor->context, "Composite", nullptr), 1);
        vorn_resource_node *rendered =
            vorn_ImportImageResource("Preview Tab Target", (vorn_image *)vorn_GetByHandle(&source), nullptr);
        const vorn_image_resource_info bloom_info = {kHalfFloatRgba, 3, image.width, image.height, 2, 1};
        const vorn_image_resource_info composite_info = {kHalfFloatRgba, 64, image.width, image.height, 1, 1};
        vorn_resource_node *composite =
            fyr_editor::AddBloomPasses(rendered, &bloom_info, &composite_info, nullptr, nullptr, &data);
        vorn_FlagResourceAsEssential(composite);
        read_back = vorn_test::create_read_back_image(device, image.width, image.height, kHalfFloatRgba);
        ASSERT_NE(read_back.value, 0u);
        vorn_test::add_read_back_pass("Read Back", composite, "Read back", read_back);
        Flush();
    }

    void Flush() {
        vorn_SignalTimeline(timeline);
        vorn_frame_graph *graph = vorn_EndFrameGraph();
        ASSERT_NE(graph, nullptr);
        ASSERT_EQ(graph->status, 0u);
        ASSERT_EQ(vorn_FlushFrameGraph(graph), 0);
        vorn_WaitForIdleDevice(device);
    }

    // The preview stage playing the fixture's static ribbon (of the library
    // text given), its data staged for this frame in flight, the lookup table
    // uploaded.
    void ShowRibbon(const std::string &text = fyr_editor_test::PreviewRibbonText(1.0f)) {
        fyr_editor::CreateRibbonStagingBuffers(editor->context, &editor->preview_ribbon_staging);
        fyr_editor::CreateGraphLookupBuffers(editor->context, &editor->lookup_buffers);
        fyr_effect_library *library = fyr_editor_test::LoadPreviewLibrary(editor.get(), set, text);
        libraries.push_back(library);
        ASSERT_NE(library, nullptr);
        editor->lookup_data_dirty[vorn_CurrentFIF(editor->context) % 2] = 1;
        fyr_editor::UploadLookupData(editor.get());
        fyr_stage_info info;
        fyr_CreateStageInfo(&info, 0);
        info.max_ribbon_segments = 4096;
        info.max_ribbons = 64;
        fyr_stage *stage = editor->preview_stage = fyr_CreateStage(&info);
        ASSERT_NE(stage, nullptr);
        fyr_SetStageSeed(stage, 7);  // the same ribbon every run, for the reference image
        ASSERT_GE(fyr_AddEffectToStage(stage, fyr_GetLibraryEffect(library, 0)), 0);
        for (u32 tick = 0; tick < 20; ++tick) fyr_UpdateStage(stage, 1000.0 / 60.0);
        ASSERT_TRUE(fyr_StageHasRibbons(stage));
        // Six units in front of the arc, looking along +z.
        vorn_camera camera;
        vorn_CreateCamera(&camera);
        camera.position = {0.0f, 0.75f, -6.0f};
        camera.yaw = 1.5707964f;
        vorn_CameraUpdateFront(&camera);
        fyr_editor::WriteFyrUniform(set->uniform_buffer, &camera, (f32)kSide, (f32)kSide, &set->timer);
        fyr_SetStageCamera(stage, {0.0f, 0.75f, -6.0f}, {0.0f, 0.75f, -6.0f});
        vorn_SetLayerViewport(vorn_GetLayer(set->layer), 0, 0, kSide, kSide, (f32)kSide, (f32)kSide);
        const u32 f = vorn_CurrentFIF(editor->context) % 2;
        const fyr_editor::RibbonStagingBuffers &staging = editor->preview_ribbon_staging;
        fyr_CopyRibbonData(stage, vorn_BufferData(staging.segments[f]), vorn_BufferSize(staging.segments[f]),
                           vorn_BufferData(staging.instances[f]), vorn_BufferSize(staging.instances[f]),
                           vorn_BufferData(staging.emitters[f]), vorn_BufferSize(staging.emitters[f]));
    }

    vorn_resource_node *Buffer(const char *name, u32 flags, u64 size) {
        const vorn_buffer_resource_info info = {flags, size};
        return vorn_AddTransientBufferResource(name, &info);
    }

    // The preview's ribbon chain and preview pass as the main frame graph
    // declares them, "Preview Tab Target" read back into `read_back`.
    void RunRibbons(fyr_editor::PreviewPassData *passes) {
        fyr_stage *stage = editor->preview_stage;
        ASSERT_EQ(vorn_BeginImmediateFrameGraph(editor->context, "Preview ribbons", nullptr), 1);
        vorn_resource_node *segments = Buffer(fyr_editor::kRibbonSegmentBufferName, 0, fyr_GetRibbonSegmentBufferSize(stage));
        vorn_resource_node *instances =
            Buffer(fyr_editor::kRibbonInstanceBufferName, 0, fyr_GetRibbonInstanceBufferSize(stage));
        vorn_resource_node *emitters = Buffer(fyr_editor::kRibbonEmitterBufferName, 0, fyr_GetRibbonEmitterBufferSize(stage));
        vorn_resource_node *vertices = Buffer(fyr_editor::kRibbonVertexBufferName, VORN_BUFFER_RESOURCE_VERTEX,
                                              fyr_GetRibbonVertexBufferSize(stage, 0));
        vorn_resource_node *indices =
            Buffer(fyr_editor::kRibbonIndexBufferName, VORN_BUFFER_RESOURCE_INDEX, fyr_GetRibbonIndexBufferSize(stage));
        const vorn_image_resource_info target_info = {kHalfFloatRgba, 0, kSide, kSide, 1, 1};
        vorn_resource_node *target = vorn_AddTransientImageResource("Preview Tab Target", &target_info);
        vorn_BeginTransferPass("Transfer Ribbon Data");
        for (vorn_resource_node *node : {segments, instances, emitters}) vorn_ConnectOutput(node);
        vorn_SetPassTask(fyr_editor::TransferRibbonDataTask, &passes->ribbons);
        vorn_EndPass();
        vorn_BeginComputePass("Compute Ribbons");
        for (vorn_resource_node *node : {segments, instances, emitters}) vorn_ConnectInput(node);
        vorn_ConnectOutput(vertices);
        vorn_ConnectOutput(indices);
        vorn_SetPassTask(fyr_editor::ComputeRibbonsTask, &passes->ribbons);
        vorn_EndPass();
        vorn_BeginRenderPass("Preview Pass");
        vorn_ConnectInput(vertices);
        vorn_ConnectInput(indices);
        vorn_ConnectOutput(target);
        vorn_SetPassTask(fyr_editor::PreviewPassTask, passes);
        vorn_EndPass();
        read_back = vorn_test::create_read_back_image(device, kSide, kSide, kHalfFloatRgba);
        ASSERT_NE(read_back.value, 0u);
        vorn_test::add_read_back_pass("Read Back", target, "Read back", read_back);
        Flush();
    }

    fyr_editor::EditorPipelines pipelines = {};
    fyr_editor::BloomComputes computes = {};
    fyr_editor::ParticleRenderResources *set = nullptr;
    vorn_execution_timeline *timeline = nullptr;
    PostProcessPassData data = {};
    vorn_handle read_back = {};
    vorn_handle source = {};
};

// The chain's steps by mip count: n - 1 downsample dispatches, then the copy
// of the smallest mip, then n - 1 upsample dispatches down to the full-size
// mip; 8 x 8 threads a group, over half-size mips from the first step on, and
// one thread a 2 x 2 block of texels in the upsample. A 1 x 1 or zero-size target
// keeps one mip (the renderer's clamp), so nothing is bloomed, and still runs
// cleanly (the fixture fails on any validation message).
TEST_F(PostProcessPassesTest, TheBloomChainRunsOneStepPerMipEachWay) {
    const struct {
        u32 width, height, mips;
        bool resized;  // sized by a callback when the graph executes
        std::string steps;
        std::vector<u32> groups_x;
    } cases[] = {
        {64, 48, 2, false, "DCD", {4, 4}},
        {64, 48, 4, false, "DDDCDDD", {4, 2, 1, 1, 2, 4}},
        {1, 1, 2, false, "", {}},
        {0, 0, 2, true, "", {}},
        {40, 40, 3, true, "DDCDD", {3, 2, 2, 3}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", " << c.mips << " mips");
        recorded = Recorded{};
        RunBloom(c.width, c.height, c.mips, c.resized);
        if (HasFatalFailure()) return;
        EXPECT_EQ(recorded.steps, c.steps);
        EXPECT_EQ(recorded.groups_x, c.groups_x);
    }
}

// The composite adds the full-size upsample step ("Upsampler" mip 0): its
// bloom term matches the filtered upsample worked out on the CPU from the
// image, both for a size twice the half-size mip (the shader's fixed-weight
// path, four texels a thread) and for odd sizes (the filtered taps, a block
// cut by the edge); 14 x 10 has odd half-size mips: the fixed-weight path
// with its last blocks clamped at the smaller mips' edge. The half-size mip and the full-size bloom are stored as
// half floats, so the two agree to half-float precision.
TEST_F(PostProcessPassesTest, TheCompositesBloomMatchesTheFilteredUpsample) {
    data.bloom.bloom_threshold = 0.0f;
    data.bloom.bloom_knee = 0.0f;
    data.bloom.bloom_alpha = 0.5f;
    for (const auto &[width, height] : {std::pair<u32, u32>{12, 8}, {13, 9}, {14, 10}}) {
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        const FloatImage image = TestPattern(width, height);
        RunComposite(image);
        if (HasFatalFailure()) return;
        std::vector<u16> halves(image.texels.size());
        ASSERT_EQ(vorn_CopyImageToMemory(device, read_back, halves.data(), halves.size() * 2), 1);
        vorn_FreeImageNow(read_back);
        vorn_FreeImageNow(source);
        read_back = source = vorn_handle{};
        const FloatImage down = Downsampled(image);
        u32 off = 0;
        f32 worst = 0.0f;
        for (u32 y = 0; y < height; ++y) {
            for (u32 x = 0; x < width; ++x) {
                f32 bloom[4];
                Upsampled(down, down, width, height, x, y, bloom);  // the copy makes "Upsampler" mip 1 the same
                for (u32 c = 0; c < 3; ++c) {
                    const size_t i = ((size_t)y * width + x) * 4 + c;
                    const f32 expected = image.texels[i] + 0.5f * bloom[c];
                    const f32 error = std::fabs(fyr_editor_test::HalfToFloat(halves[i]) - expected);
                    worst = std::max(worst, error);
                    off += error > 2.0e-3f * expected + 1.0e-3f;
                }
            }
        }
        EXPECT_EQ(off, 0u) << "largest difference " << worst;
    }
}

// Threshold and knee go to the first downsample only; the composite sends
// the bloom alpha.
TEST_F(PostProcessPassesTest, TheThresholdAppliesOnceAndTheCompositeSendsTheAlpha) {
    data.bloom.bloom_threshold = 2.5f;
    data.bloom.bloom_knee = 0.25f;
    data.bloom.bloom_alpha = 0.75f;
    RunBloom(64, 64, 3);
    if (HasFatalFailure()) return;
    std::vector<fyr_editor::BloomPushConstants> blooms;
    const fyr_editor::CompositePushConstants *composite = nullptr;
    for (const std::vector<u8> &push : recorded.pushes) {
        if (push.size() == sizeof(fyr_editor::BloomPushConstants)) {
            blooms.emplace_back();
            memcpy(&blooms.back(), push.data(), push.size());
        } else if (push.size() == sizeof(fyr_editor::CompositePushConstants)) {
            composite = (const fyr_editor::CompositePushConstants *)push.data();
        }
    }
    ASSERT_EQ(blooms.size(), 4u) << "two steps down, two up";
    EXPECT_EQ(blooms[0].threshold, 2.5f);
    EXPECT_EQ(blooms[0].knee, 0.25f);
    for (u32 i = 1; i < 4; ++i) EXPECT_EQ(blooms[i].threshold + blooms[i].knee, 0.0f) << "step " << i;
    ASSERT_NE(composite, nullptr);
    EXPECT_EQ(composite->bloom_alpha, 0.75f);
}

std::vector<u8> ReadHexFixture(const char *name) {
    std::ifstream file(std::string(FYR_TEST_DATA_DIR) + "/editor/" + name);
    std::vector<u8> bytes;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string word;
        while (words >> word) bytes.push_back((u8)std::stoul(word, nullptr, 16));
    }
    return bytes;
}

TEST(TonemapBlock, TheDefaultSettingsGiveTheFixtureBytes) {
    const fyr_editor::TonemapPushConstants block =
        fyr_editor::MakeTonemapConstants(fyr_editor::PostProcessDefaults(), 7, 9, true, 3, 64, 32, 0);
    const std::vector<u8> fixture = ReadHexFixture("tonemap_default_block.txt");
    ASSERT_EQ(fixture.size(), sizeof block);
    EXPECT_EQ(memcmp(fixture.data(), &block, sizeof block), 0);
    // Without a background or an output: index and flag 0, no reciprocals.
    const fyr_editor::TonemapPushConstants bare =
        fyr_editor::MakeTonemapConstants(fyr_editor::PostProcessDefaults(), 7, 0, false, 3, 0, 0, 1);
    EXPECT_EQ(bare.has_background, 0u);
    EXPECT_EQ(bare.inverse_width, 0.0f);
    EXPECT_EQ(bare.magenta_mask, 1u);
}

// The live preview's ribbon chain: one dispatch for the one ribbon emitter,
// whose push block carries exactly 1.0 as the interpolation fraction while
// the preview is paused, and the preview pass draws the ribbon.
TEST_F(PostProcessPassesTest, APausedPreviewsRibbonsGetFullInterpolationAndAreDrawn) {
    ShowRibbon();
    if (HasFatalFailure()) return;
    editor->paused = 1;
    editor->timer_lerp = 0.25f;
    fyr_editor::PreviewPassData passes = {};
    fyr_editor::FillPreviewPassData(editor.get(), &passes);
    passes.preview_layer = vorn_handle{};  // the ribbons alone
    EXPECT_EQ(passes.ribbons.lerp, 1.0f);
    RunRibbons(&passes);
    if (HasFatalFailure()) return;

    EXPECT_EQ(recorded.groups_x.size(), 1u) << "one dispatch per ribbon emitter";
    u32 ribbon_pushes = 0;
    for (const std::vector<u8> &push : recorded.pushes) {
        if (push.size() != sizeof(fyr_ribbon_dispatch_header)) continue;
        ++ribbon_pushes;
        f32 lerp = 0.0f;
        memcpy(&lerp, push.data() + 88, 4);
        EXPECT_EQ(lerp, 1.0f);
    }
    EXPECT_EQ(ribbon_pushes, 2u) << "the dispatch and the draw";

    std::vector<u16> halves(kSide * kSide * 4);
    ASSERT_EQ(vorn_CopyImageToMemory(device, read_back, halves.data(), halves.size() * 2), 1);
    const std::vector<u8> pixels = fyr_editor_test::HalfTexelsToBytes(halves);
    u32 lit = 0;
    for (u64 i = 0; i < pixels.size(); i += 4) lit += std::max({pixels[i], pixels[i + 1], pixels[i + 2]}) > 16;
    EXPECT_GT(lit, 20u) << "the ribbon lights the preview target";
    // Edges may round differently between drivers: a few pixels may differ.
    EXPECT_LE(fyr_editor_test::CompareWithPngReference(pixels, kSide, kSide, "preview_ribbon_128.png", 8), 16u);
}

// A ribbon whose colour ramp is the second row of the library's atlas (the
// first is the red particle emitter's) is drawn in its own colour, blue.
TEST_F(PostProcessPassesTest, ARibbonOnTheSecondRampRowIsDrawnInItsOwnColour) {
    ShowRibbon(fyr_editor_test::RedEmitterBlueRibbonText());
    if (HasFatalFailure()) return;
    fyr_editor::PreviewPassData passes = {};
    fyr_editor::FillPreviewPassData(editor.get(), &passes);
    passes.preview_layer = vorn_handle{};  // the ribbons alone
    RunRibbons(&passes);
    if (HasFatalFailure()) return;
    std::vector<u16> halves(kSide * kSide * 4);
    ASSERT_EQ(vorn_CopyImageToMemory(device, read_back, halves.data(), halves.size() * 2), 1);
    const std::vector<u8> pixels = fyr_editor_test::HalfTexelsToBytes(halves);
    EXPECT_GT(fyr_editor_test::CountColourFamily(pixels, 2), 20u) << "the blue ribbon";
    EXPECT_EQ(fyr_editor_test::CountColourFamily(pixels, 0), 0u) << "nothing takes the red emitter's row";
}

// The widget lists drawn over the tone-mapped image: a red line above the
// middle and a green cone below it, seen from six units away, land in the
// "Tonemapped Target" in their own colours and places; the corners keep the
// cleared background.
TEST_F(PostProcessPassesTest, WidgetLinesAndTrianglesAreDrawnIntoTheToneMappedTarget) {
    fyr_editor::WidgetGeometryBuffers widgets = {};
    fyr_editor::CreateWidgetGeometryBuffers(device, &widgets);
    vorn_camera camera;
    vorn_CreateCamera(&camera);
    camera.position = {0.0f, 0.0f, -6.0f};
    camera.yaw = 1.5707964f;
    vorn_CameraUpdateFront(&camera);
    fyr_editor::WriteFyrUniform(set->uniform_buffer, &camera, (f32)kSide, (f32)kSide, &set->timer);
    vorn_SetLayerViewport(vorn_GetLayer(set->layer), 0, 0, kSide, kSide, (f32)kSide, (f32)kSide);
    constexpr u32 kRed = 0xff0000ffu, kGreen = 0xff00ff00u;
    fyr_editor::WidgetLists lists = fyr_editor::BeginWidgetLists(&widgets, vorn_CurrentFIF(editor->context) % 2);
    ASSERT_TRUE(fyr_editor::AddLine(&lists.lines, {-1.5f, 0.8f, 0.0f}, {1.5f, 0.8f, 0.0f}, kRed, 6.0f));
    ASSERT_TRUE(fyr_editor::AddConeMesh(&lists.meshes, {0.0f, -1.4f, 0.0f}, {0.0f, -0.4f, 0.0f}, 0.5f, kGreen, 16));
    fyr_editor::EndWidgetLists(lists, &widgets);
    data.widgets = &widgets;
    RunBloom(kSide, kSide, 2, false, true);
    data.widgets = nullptr;
    fyr_editor::FreeWidgetGeometryBuffers(&widgets);
    if (HasFatalFailure()) return;

    std::vector<u16> halves(kSide * kSide * 4);
    ASSERT_EQ(vorn_CopyImageToMemory(device, read_back, halves.data(), halves.size() * 2), 1);
    const std::vector<u8> pixels = fyr_editor_test::HalfTexelsToBytes(halves);
    struct Probe {
        u32 count = 0;
        f64 rows = 0.0;
        f64 columns = 0.0;
    } red, green;
    u32 dark_corners = 0;
    for (u32 y = 0; y < kSide; ++y) {
        for (u32 x = 0; x < kSide; ++x) {
            const u8 *p = &pixels[(y * kSide + x) * 4];
            Probe *probe = p[0] > 160 && p[1] < 60 && p[2] < 60   ? &red
                         : p[1] > 160 && p[0] < 60 && p[2] < 60 ? &green
                                                                  : nullptr;
            if (probe) {
                ++probe->count;
                probe->rows += y;
                probe->columns += x;
            }
            const bool corner = (x < 6 || x >= kSide - 6) && (y < 6 || y >= kSide - 6);
            if (corner && std::max({p[0], p[1], p[2]}) < 24) ++dark_corners;
        }
    }
    EXPECT_GT(red.count, 60u) << "the line is drawn";
    EXPECT_GT(green.count, 60u) << "the cone is drawn";
    EXPECT_EQ(dark_corners, 4u * 36u) << "the corners keep the background";
    if (!red.count || !green.count) return;
    // Screen rows grow downwards: the line lies above the cone, both
    // about the middle column.
    EXPECT_LT(red.rows / red.count, kSide * 0.5);
    EXPECT_GT(green.rows / green.count, kSide * 0.5);
    EXPECT_NEAR(red.columns / red.count, kSide * 0.5, 4.0);
    EXPECT_NEAR(green.columns / green.count, kSide * 0.5, 4.0);
}

}  // namespace
