// The renderer run the way the editor runs it, for sixty frames in a real
// window: each frame updates the device, begins, fills a GPU instance layer,
// finds its graph in the cache (or declares it: layer upload, a compute pass
// writing a storage image, instances drawn into a colour and a depth target,
// a chain of three compute passes down-sampling through per-mip indices, and
// a last pass that samples the colour target into the swapchain), prints on the
// debug overlay and ends. Half-way the window is resized (and later resized
// back), and once an export-like immediate graph is flushed on a headless
// context of the same device. The validation layer (synchronisation
// included) must stay silent, the device must shut down without leaks, and
// once warmed up the frames must make no images and no device memory.
#include <gtest/gtest.h>

#include <vorn_vulkan/backend/platform_table.h>
#include <vorn_vulkan/vorn.h>

#include <GLFW/glfw3.h>

#include <atomic>
#include <iostream>
#include <string>
#include <tuple>
#include <vector>

#include "support/test_device.h"
#include "support/window_device.h"

namespace {

constexpr u32 kFrames = 60;
constexpr u32 kResizeFrame = 30;      // the window grows before this frame
constexpr u32 kResizeBackFrame = 45;  // and takes its first size again before this one
constexpr u32 kExportFrame = 40;      // the headless export runs inside this frame
constexpr u32 kWidth = 320, kHeight = 200, kWideWidth = 400, kWideHeight = 300;
constexpr u32 kRgba8 = 37;       // R8G8B8A8_UNORM
constexpr u32 kRgba32F = 109;    // R32G32B32A32_SFLOAT
constexpr u32 kNoiseSize = 128;  // the storage image the first compute pass writes
// Half of kNoiseSize, as Down 1 halves the noise into mip 0; the chain then goes 64, 32, 16.
constexpr u32 kMipSize = 64;     // mip 0 of the down-sampled chain
constexpr u32 kMipLevels = 3;

// --- Shaders (the global set: binding 1 sampled images, 6 storage images) ---

const char *const kInstanceVertex = R"(#version 450
layout(location = 0) in vec4 placement;  // x, y, half size, depth
layout(location = 1) in vec4 tint;
layout(location = 0) out vec4 colour;
const vec2 corners[6] = vec2[](vec2(-1, -1), vec2(1, -1), vec2(-1, 1), vec2(-1, 1), vec2(1, -1), vec2(1, 1));
void main() {
    gl_Position = vec4(placement.xy + corners[gl_VertexIndex] * placement.z, placement.w, 1.0);
    colour = tint;
}
)";
const char *const kInstanceFragment = R"(#version 450
layout(location = 0) in vec4 colour;
layout(location = 0) out vec4 result;
void main() { result = colour; }
)";
// The dispatch rounds up to whole groups of 8 by 8, so invocations past the edge of a size that is
// no multiple of 8 leave before they write. Blue is a constant 0.5, which run_export reads back.
const char *const kNoise = R"(#version 450
#extension GL_EXT_nonuniform_qualifier : require
layout(local_size_x = 8, local_size_y = 8) in;
layout(set = 0, binding = 6, rgba8) uniform image2D images[];
layout(push_constant) uniform Push { uint target; uint frame; } push;
void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, imageSize(images[nonuniformEXT(push.target)])))) return;
    vec4 value = vec4(fract(p.x * 0.05 + push.frame * 0.01), fract(p.y * 0.07), 0.5, 1.0);
    imageStore(images[nonuniformEXT(push.target)], p, value);
}
)";
// Averages a 2 by 2 block: target pixel (3, 5) takes source pixels (6, 10), (7, 10), (6, 11) and
// (7, 11). The clamp to the last pixel repeats the edge where a block would reach past a source of
// odd size.
const char *const kDownSample = R"(#version 450
#extension GL_EXT_nonuniform_qualifier : require
layout(local_size_x = 8, local_size_y = 8) in;
layout(set = 0, binding = 6, rgba8) uniform image2D images[];
layout(push_constant) uniform Push { uint source; uint target; } push;
void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, imageSize(images[nonuniformEXT(push.target)])))) return;
    ivec2 last = imageSize(images[nonuniformEXT(push.source)]) - 1;
    vec4 sum = vec4(0.0);
    for (int i = 0; i < 4; ++i)
        sum += imageLoad(images[nonuniformEXT(push.source)], min(2 * p + ivec2(i & 1, i >> 1), last));
    imageStore(images[nonuniformEXT(push.target)], p, sum * 0.25);
}
)";
// One triangle covers the screen: vertex indices 0, 1 and 2 give (-1, -1), (3, -1) and (-1, 3),
// and what lies outside is clipped.
const char *const kFullScreen = R"(#version 450
void main() { gl_Position = vec4(vec2((gl_VertexIndex << 1) & 2, gl_VertexIndex & 2) * 2.0 - 1.0, 0.0, 1.0); }
)";
// texelFetch takes whole pixel coordinates and no sampler, which is what the second extension is
// for. The colour target must therefore be at least as large as the swapchain image.
const char *const kCompose = R"(#version 450
#extension GL_EXT_nonuniform_qualifier : require
#extension GL_EXT_samplerless_texture_functions : require
layout(set = 0, binding = 1) uniform texture2D textures[];
layout(push_constant) uniform Push { uint colour; } push;
layout(location = 0) out vec4 result;
void main() { result = texelFetch(textures[nonuniformEXT(push.colour)], ivec2(gl_FragCoord.xy), 0); }
)";

// --- Counting what the back end makes ---

// The back-end entries that make images and device memory, wrapped to count
// their calls; the originals are called through.
struct Creations {
    std::atomic<u32> images{0}, transient_images{0}, memory{0}, arenas{0};
    decltype(vorn_platform::create_image) create_image = nullptr;
    decltype(vorn_platform::create_transient_image) create_transient_image = nullptr;
    decltype(vorn_platform::allocate_memory) allocate_memory = nullptr;
    decltype(vorn_platform::create_transient_arena) create_transient_arena = nullptr;

    u32 total() const { return images + transient_images + memory + arenas; }
};
// A global, since the platform table holds plain function pointers and the wrappers below have no
// argument through which to reach it.
Creations creations;

i32 count_image(vorn_device *device, vorn_context *context, vorn_image *image, u32 layers, u32 samples, u32 flags) {
    // Counted before the call, so an attempt that fails is counted as well; the same goes for the
    // other wrappers.
    creations.images += 1;
    return creations.create_image(device, context, image, layers, samples, flags);
}
i32 count_transient_image(vorn_device *device, vorn_context *context, vorn_image *image, u32 layers, u32 samples,
                          u32 flags, vorn_transient_image_size *placement) {
    creations.transient_images += 1;
    return creations.create_transient_image(device, context, image, layers, samples, flags, placement);
}
i32 count_memory(vorn_device *device, u64 size, u32 properties, u32 type_bits, vorn_vk_memory_block *block) {
    creations.memory += 1;
    return creations.allocate_memory(device, size, properties, type_bits, block);
}
vorn_device_memory_pool *count_arena(vorn_device *device, vorn_context *context, u32 category, u64 size) {
    creations.arenas += 1;
    return creations.create_transient_arena(device, context, category, size);
}

// The counts start again here because the test runs once per case in the same process. The
// originals are saved before the entries are replaced; wrapping a table twice would save the
// wrappers as originals, and they would call themselves without end.
void wrap_creations(vorn_platform *table) {
    creations.images = creations.transient_images = creations.memory = creations.arenas = 0;
    creations.create_image = table->create_image;
    creations.create_transient_image = table->create_transient_image;
    creations.allocate_memory = table->allocate_memory;
    creations.create_transient_arena = table->create_transient_arena;
    table->create_image = count_image;
    table->create_transient_image = count_transient_image;
    table->allocate_memory = count_memory;
    table->create_transient_arena = count_arena;
}

// --- The scene ---

struct Instance {
    // Read by the vertex shader as attributes 0 and 1, at bytes 0 and 16; make_scene states the
    // same offsets.
    f32 placement[4];  // x, y, half size, depth
    f32 tint[4];
};
static_assert(sizeof(Instance) == 32, "the vertex input's stride");

// Passed to the tasks as user data. A cached graph keeps this address and uses it again in later
// frames, so the scene has to outlive the graphs and stay where it is; the tasks read frame afresh
// each time they run.
struct Scene {
    vorn_device *device = nullptr;
    vorn_context *context = nullptr;
    vorn_layer *layer = nullptr;
    vorn_pipeline_template *instances = nullptr;
    vorn_pipeline_template *compose = nullptr;
    vorn_compute *noise = nullptr;
    vorn_compute *down_sample = nullptr;
    u32 frame = 0;
    // What the tasks saw in the current frame.
    u32 drawn_instances = 0;
    u32 missing = 0;  // pipelines, buffers or indices a task could not have
    u32 composed = 0;
    u32 exported = 0;
};

vorn_compute *compute_of(vorn_handle handle) { return (vorn_compute *)vorn_GetByHandle(&handle); }

void dispatch(vorn_command_list *list, vorn_compute *compute, const u32 *push, u32 push_size, u32 width, u32 height) {
    vorn_cmd_BindComputePipeline(list, compute);
    vorn_cmd_SendPushConstants(list, push, push_size);
    // Rounds up to groups of 8 by 8, the local size in both compute shaders: 128 pixels take 16
    // groups, 16 pixels take 2, and 20 would take 3.
    vorn_cmd_DispatchCompute(list, (width + 7) / 8, (height + 7) / 8, 1);
}

void write_noise(vorn_command_list *list, void *user_data) {
    auto *scene = (Scene *)user_data;
    vorn_resource_node *noise = vorn_GetPassOutputResource(list, "Noise");
    u32 index = vorn_GetTransientImageBindlessIndex(list, noise, VORN_GLOBAL_STORAGE_IMAGES);
    // A task has no way to return an error, so a lack is counted in missing and nothing is
    // recorded; the test checks the count after the frame.
    if (index == VORN_NO_BINDLESS_INDEX) {
        scene->missing += 1;
        return;
    }
    const u32 push[2] = {index, scene->frame};
    dispatch(list, scene->noise, push, sizeof push, vorn_GetResourceWidth(noise), vorn_GetResourceHeight(noise));
}

// Down 1 reads the noise into mip 0; Down 2 and Down 3 read the mip above the one they write.
template <u32 kTarget> void down_sample(vorn_command_list *list, void *user_data) {
    // The three passes get the same scene as user data and could not tell from it which mip is
    // theirs, so the mip is a template argument.
    auto *scene = (Scene *)user_data;
    vorn_resource_node *mips = vorn_GetPassOutputResource(list, "Mips");
    vorn_vector<u32> levels = vorn_GetTransientMipBindlessIndexes(list, mips, VORN_GLOBAL_STORAGE_IMAGES);
    u32 source = VORN_NO_BINDLESS_INDEX;
    if (kTarget == 0)
        source = vorn_GetTransientImageBindlessIndex(list, vorn_GetPassInputResource(list, "Noise"),
                                                     VORN_GLOBAL_STORAGE_IMAGES);
    else if (levels)
        source = levels[kTarget - 1];
    // Target mip 2 reads levels[1] and writes levels[2], so the list needs an entry for each of
    // the 3 mips. The null test stands before the count.
    if (!levels || vorn__vector_count(levels) != kMipLevels || source == VORN_NO_BINDLESS_INDEX) {
        scene->missing += 1;
        return;
    }
    const u32 push[2] = {source, levels[kTarget]};
    // The size is that of the mip being written: 64, 32 and 16 pixels a side, or 8, 4 and 2
    // groups.
    dispatch(list, scene->down_sample, push, sizeof push, kMipSize >> kTarget, kMipSize >> kTarget);
}

void draw_instances(vorn_command_list *list, void *user_data) {
    auto *scene = (Scene *)user_data;
    vorn_buffer *instances = vorn_GetPassInputBuffer(list, "Instances");
    if (!instances) {
        scene->missing += 1;
        return;
    }
    // The early return above comes before this, so the zone that is begun here is ended below on
    // each path. The name alternates between Instances 0 and Instances 1.
    vorn_BeginGPUProfileZone(list, "Instances %u", scene->frame & 1);
    vorn_cmd_BindVertexBuffer(list, 0, 1, instances);
    vorn_cmd_SetScreenSizedViewport(list, 0.0f, 1.0f);
    // Takes the layer's draws one after the other until none is left. A draw without a pipeline is
    // passed over, not ended on, and its instances are missing from the sum that the test
    // compares.
    while (vorn_layer_instruction *draw = vorn_NextInstance(scene->layer)) {
        vorn_pipeline *pipeline = vorn_GetPipeline(draw->pipeline, list);
        if (!pipeline) {
            scene->missing += 1;
            continue;
        }
        vorn_cmd_BindPipeline(list, pipeline);
        // Six vertices per instance, the two triangles of the corners table in the vertex shader.
        vorn_cmd_DrawLayerInstructions(list, 6, draw);
        scene->drawn_instances += draw->instance_count;
    }
    vorn_EndGPUProfileZone(list);
}

void compose(vorn_command_list *list, void *user_data) {
    auto *scene = (Scene *)user_data;
    // The index is asked for in the sampled-image binding, where the shader reads it; the compute
    // tasks ask in the storage one.
    u32 colour = vorn_GetTransientImageBindlessIndex(list, vorn_GetPassInputResource(list, "Colour"),
                                                     VORN_GLOBAL_TEXTURES);
    vorn_pipeline *pipeline = vorn_GetPipeline(scene->compose, list);
    if (colour == VORN_NO_BINDLESS_INDEX || !pipeline) {
        scene->missing += 1;
        return;
    }
    vorn_cmd_BindPipeline(list, pipeline);
    vorn_cmd_SetScreenSizedViewport(list, 0.0f, 1.0f);
    vorn_cmd_SendPushConstants(list, &colour, sizeof colour);
    vorn_cmd_Draw(list, 3, 1, 0, 0);
    scene->composed += 1;
}

// The frame's graph as the editor declares it.
vorn_frame_graph *declare_frame(Scene *scene, vorn_frame_graph_cache_key *key) {
    // The calls that follow take no graph: they add to the one begun here until
    // vorn_EndFrameGraph, and connections and tasks go to the pass that is open, so passes are
    // begun and ended one at a time.
    if (vorn_BeginFrameGraph(scene->context, "Soak frame", key) != 1) return nullptr;
    vorn_resource_node *instances = vorn_AddTransientLayerResource("Instances", scene->layer, 0);
    vorn_BeginTransferPass("Upload instances");
    vorn_ConnectOutput(instances);
    vorn_SetPassTask(vorn_UploadInstanceLayerData, scene->layer);
    vorn_EndPass();

    vorn_image_resource_info noise_info = {kRgba8, 0, kNoiseSize, kNoiseSize, 1, 1};
    vorn_resource_node *noise = vorn_AddTransientImageResource("Noise", &noise_info);
    vorn_BeginComputePass("Noise");
    vorn_ConnectOutput(noise);
    vorn_SetPassTask(write_noise, scene);
    vorn_EndPass();

    // Width and height are left at 0, so the size is not fixed here; compose fetches by swapchain
    // pixel, so it has to follow the swapchain, as does the depth target.
    vorn_image_resource_info colour_info = {kRgba8, 0, 0, 0, 1, 1};
    vorn_resource_node *colour = vorn_AddTransientImageResource("Colour", &colour_info);
    vorn_SetResourceClearColor(colour, 0.1f, 0.1f, 0.2f, 1.0f);
    vorn_image_resource_info depth_info = {VORN_DEVICE_DEPTH_FORMAT, 0, 0, 0, 1, 1};
    vorn_resource_node *depth = vorn_AddTransientImageResource("Depth", &depth_info);
    // No pass reads the depth afterwards, so the flag is what keeps it in the graph.
    vorn_FlagResourceAsEssential(depth);
    vorn_BeginRenderPass("Draw instances");
    vorn_ConnectInput(instances);
    vorn_ConnectOutput(colour);
    vorn_ConnectOutput(depth);
    vorn_SetPassTask(draw_instances, scene);
    vorn_EndPass();

    // Kept by its flag: nothing samples the chain's result. (The validation
    // layer of this platform counts every written descriptor of a bindless
    // binding as accessed, so an image whose storage indices of the previous
    // frame are still written would be seen as written by this frame's
    // dispatches and read without a barrier.)
    vorn_image_resource_info mips_info = {kRgba8, 0, kMipSize, kMipSize, kMipLevels, 1};
    vorn_resource_node *mips = vorn_AddTransientImageResource("Mips", &mips_info);
    vorn_FlagResourceAsEssential(mips);
    // The position in the array is the mip written, and the passes must be declared in this order:
    // Down 2 reads what Down 1 wrote.
    const vorn_pass_callback steps[kMipLevels] = {down_sample<0>, down_sample<1>, down_sample<2>};
    const char *names[kMipLevels] = {"Down 1", "Down 2", "Down 3"};
    for (u32 i = 0; i < kMipLevels; ++i) {
        vorn_BeginComputePass(names[i]);
        // From the second step on the same image is input and output, with different mips for
        // reading and writing; the per-mip indices keep the two apart.
        vorn_ConnectInput(i == 0 ? noise : mips);
        vorn_ConnectOutput(mips);
        vorn_SetPassTask(steps[i], scene);
        vorn_EndPass();
    }

    vorn_ImportSwapchainResource();
    vorn_BeginRenderPass("Compose");
    vorn_ConnectInput(colour);
    vorn_ConnectSwapchainOutput();
    vorn_SetPassTask(compose, scene);
    vorn_EndPass();
    return vorn_EndFrameGraph();
}

// A few hundred instances in two draws, moving from frame to frame.
void fill_layer(Scene *scene) {
    vorn_ResetLayer(scene->layer);
    // Between 200 and 399 instances, below the layer's 512: frame 0 gives 200, frame 5 gives 385
    // and frame 6 gives 222.
    const u32 count = 200 + (scene->frame * 37) % 200;
    std::vector<Instance> items(count);
    for (u32 i = 0; i < count; ++i) {
        // t runs from 0 to 100/101, which puts x between -0.9 and about 0.88; y ends at about 0.93
        // and the half size is 0.04, so the squares stay inside the clip volume.
        f32 t = (f32)((i * 7 + scene->frame) % 101) / 101.0f;
        items[i] = {{t * 1.8f - 0.9f, (f32)(i % 23) / 12.0f - 0.9f, 0.04f, (f32)(i % 10) / 10.0f},
                    {t, 1.0f - t, (f32)(i & 1), 1.0f}};
    }
    const u32 half = count / 2;
    vorn_StartInstanceDrawing(scene->layer, scene->instances);
    vorn_DrawInstanceBlock(scene->layer, items.data(), half);
    vorn_StartInstanceDrawing(scene->layer, scene->instances);
    vorn_DrawInstanceBlock(scene->layer, items.data() + half, count - half);
}

// --- The export: an immediate graph on a headless context of the device ---

void export_noise(vorn_command_list *list, void *user_data) {
    // Works in this graph as well because the task looks its output up by the name Noise.
    write_noise(list, user_data);
    ((Scene *)user_data)->exported += 1;
}

void copy_export(vorn_command_list *list, void *) {
    vorn_cmd_CopyImage(list, vorn_GetPassInputResource(list, "Noise"), vorn_GetPassOutputResource(list, "Export"),
                       0, 0);
}

// Flushes the export graph and reads a texel of its result back: blue is 0.5
// wherever the noise was written.
void run_export(Scene *scene) {
    vorn_context_create_info info = vorn_CreateContextInfo();
    vorn_context *headless = vorn_CreateHeadlessContext(scene->device, &info);
    ASSERT_NE(headless, nullptr);
    vorn_image_info image_info = {kNoiseSize, kNoiseSize, 1, 1, 1, kRgba8, 0, 1,
                                  VORN_IMAGE_SAMPLED | VORN_IMAGE_STORAGE | VORN_IMAGE_TRANSFER_SRC |
                                      VORN_IMAGE_TRANSFER_DST};
    vorn_handle target = vorn_CreateImage(scene->device, &image_info);
    vorn_execution_timeline *timeline = vorn_CreateExecutionTimeline(scene->device);
    ASSERT_NE(timeline, nullptr);
    // The frame's own graph was ended before this is called, so the graph builder is free for a
    // second one although the frame is still open.
    ASSERT_EQ(vorn_BeginImmediateFrameGraph(headless, "Soak export", nullptr), 1);
    // The flag is for the copy that follows; the noise in the frame's graph is not copied and does
    // without it.
    vorn_image_resource_info noise_info = {kRgba8, VORN_IMAGE_RESOURCE_TRANSFER_SRC, kNoiseSize, kNoiseSize, 1, 1};
    vorn_resource_node *noise = vorn_AddTransientImageResource("Noise", &noise_info);
    vorn_resource_node *destination = vorn_ImportImageResource("Export", (vorn_image *)vorn_GetByHandle(&target),
                                                               nullptr);
    vorn_BeginComputePass("Export noise");
    vorn_ConnectOutput(noise);
    vorn_SetPassTask(export_noise, scene);
    vorn_EndPass();
    vorn_BeginComputePass("Export copy");
    vorn_ConnectInput(noise);
    vorn_ConnectOutput(destination);
    vorn_SetPassTask(copy_export, nullptr);
    vorn_EndPass();
    vorn_SignalTimeline(timeline);
    vorn_frame_graph *graph = vorn_EndFrameGraph();
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->status, 0u);
    EXPECT_EQ(vorn_FlushFrameGraph(graph), 0);
    vorn__cleanup_frame_graph_builder();
    EXPECT_EQ(scene->exported, 1u);
    std::vector<u8> texels(kNoiseSize * kNoiseSize * 4, 0);
    EXPECT_EQ(vorn_CopyImageToMemory(scene->device, target, texels.data(), texels.size()), 1);
    // The byte is the blue of pixel (9, 5): (5 * 128 + 9) * 4 + 2 = 2598. Half of 255 is 127.5,
    // which may be stored as 127 or 128, so the tolerance is 1.
    EXPECT_NEAR(texels[(5 * kNoiseSize + 9) * 4 + 2], 128, 1) << "the export's noise reached the image";
    vorn_FreeExecutionTimeline(timeline);
    vorn_FreeImageNow(target);
    vorn_DestroyContext(headless);
}

// --- The test ---

struct SoakCase {
    // Becomes the end of the test's name, so Google Test wants letters, digits and underscores,
    // and no name twice.
    const char *name;
    u32 context_flags;
    u32 device_flags;
};

class Soak : public vorn_test::WindowTest, public ::testing::WithParamInterface<SoakCase> {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        // A skip or failure in the base does not leave this function by itself, and without a
        // window the rest cannot be done.
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(vorn_window_Create(&handles, 0, 0, (i32)kWidth, (i32)kHeight, 0, "Sparkweave soak"), &handles);
        // Begins before the device is made and ends after it is destroyed, so the device's
        // shutdown message is in it. The flag tells TearDown that there is a capture to end.
        testing::internal::CaptureStdout();
        capturing = true;
        device = vorn_test::make_window_device(
            VORN_DEVICE_FLAG_VALIDATION | VORN_DEVICE_FLAG_KEEP_VALIDATION | GetParam().device_flags, nullptr);
        ASSERT_NE(device, nullptr);
        vorn_context_create_info info = vorn_CreateContextInfo();
        info.width = kWidth;
        info.height = kHeight;
        info.flags = GetParam().context_flags;
        context = vorn_CreateContext(device, &handles, &info);
        ASSERT_NE(context, nullptr);
        scene.device = device;
        scene.context = context;
        make_scene();
    }

    void make_scene() {
        // The order matters: the shaders are picked by position below, 0 and 1 for the instances,
        // 2 and 3 for the computes, 4 and 5 for compose.
        for (auto [source, kind, name] : {std::tuple{kInstanceVertex, VORN_SHADER_VERTEX, "soak instances"},
                                          std::tuple{kInstanceFragment, VORN_SHADER_FRAGMENT, "soak tint"},
                                          std::tuple{kNoise, VORN_SHADER_COMPUTE, "soak noise"},
                                          std::tuple{kDownSample, VORN_SHADER_COMPUTE, "soak down-sample"},
                                          std::tuple{kFullScreen, VORN_SHADER_VERTEX, "soak full screen"},
                                          std::tuple{kCompose, VORN_SHADER_FRAGMENT, "soak compose"}}) {
            // Stored before it is checked, so that TearDown finds the ones made before a failure;
            // it passes over an empty handle.
            shaders.push_back(vorn_CreateShader(device, source, kind, name, nullptr, 0, 1));
            ASSERT_NE(shaders.back().value, 0u) << name;
        }
        scene.instances = vorn_CreatePipelineTemplate(device, "soak instances");
        vorn_SetPipelineShaders(scene.instances, shaders[0], shaders[1]);
        vorn_SetPipelineDepthTest(scene.instances, 1, 1);
        vorn_AddVertexInputBindingDescription(scene.instances, 0, sizeof(Instance), 1);
        vorn_AddVertexAttribute(scene.instances, 0, 0, kRgba32F, 0);
        vorn_AddVertexAttribute(scene.instances, 0, 1, kRgba32F, 16);
        computes[0] = vorn_CreateCompute(device, "soak noise", shaders[2]);
        computes[1] = vorn_CreateCompute(device, "soak down-sample", shaders[3]);
        scene.noise = compute_of(computes[0]);
        scene.down_sample = compute_of(computes[1]);
        ASSERT_NE(scene.noise, nullptr);
        ASSERT_NE(scene.down_sample, nullptr);
        scene.compose = vorn_CreatePipelineTemplate(device, "soak compose");
        vorn_SetPipelineShaders(scene.compose, shaders[4], shaders[5]);
        vorn_SetPipelineDisableVertexInput(scene.compose);
        scene.layer = vorn_GetLayer(vorn_CreateGPUInstanceLayer(context, "soak layer", sizeof(Instance), 512));
        ASSERT_NE(scene.layer, nullptr);
        ASSERT_EQ(vorn_AcquireInstanceLayerBufferIndex(device, scene.layer), 1);
    }

    void TearDown() override {
        if (context) {
            // After a fatal failure the test can leave in mid-frame; the frame is closed without a
            // graph, and the device must be idle before anything it uses is freed.
            if (context->flags & VORN_CONTEXT_IN_FRAME) vorn_EndFrame(context, nullptr);
            vorn_WaitForIdleDevice(device);
        }
        if (scene.instances) vorn_FreePipelineTemplate(scene.instances);
        if (scene.compose) vorn_FreePipelineTemplate(scene.compose);
        for (vorn_handle compute : computes)
            if (vorn_compute *made = compute_of(compute)) vorn__cleanup_compute(made);
        for (vorn_handle shader : shaders)
            if (shader.value) vorn_FreeShader(shader);
        if (context) vorn_DestroyContext(context);  // the layer goes with it
        if (device) {
            // Read after the context is gone, so its destruction is covered, and while the device
            // still exists.
            EXPECT_EQ(vorn_test::validation_messages(device), "");
            vorn_DestroyDevice(device);
        }
        if (capturing) {
            std::string console = testing::internal::GetCapturedStdout();
            if (device) {
                EXPECT_NE(console.find("Successful shutdown of Vorn Device."), std::string::npos) << console;
                EXPECT_EQ(console.find(VORN_CONSOLE_WARNING_BEGIN), std::string::npos)
                    << "no warning on the console: " << console;
            }
            // The test's own failures went to the captured console too.
            if (HasFailure()) std::cout << console;
        }
        WindowTest::TearDown();
    }

    // Pumps window events until the window reports the new framebuffer size.
    void resize(u32 width, u32 height) {
        // The window system may apply the size later, so it is polled, up to 100 times with waits
        // of at most 10 ms, about a second. The comparison counts on one framebuffer pixel per
        // screen coordinate.
        glfwSetWindowSize(handles.window, (int)width, (int)height);
        for (u32 i = 0; i < 100; ++i) {
            glfwPollEvents();
            int w = 0, h = 0;
            glfwGetFramebufferSize(handles.window, &w, &h);
            if ((u32)w == width && (u32)h == height) return;
            glfwWaitEventsTimeout(0.01);
        }
        ADD_FAILURE() << "the window did not take the size " << width << " x " << height;
    }

    vorn_device *device = nullptr;
    vorn_context *context = nullptr;
    bool capturing = false;
    Scene scene;
    std::vector<vorn_handle> shaders;
    vorn_handle computes[2] = {};
};

TEST_P(Soak, SixtyFramesWithAResizeAndAnExportStaySilentAndStopMakingMemory) {
    // What the create flags asked for is on.
    const u32 asked = GetParam().context_flags;
    EXPECT_NE(context->flags & VORN_CONTEXT_OVERLAY, 0u);
    // Both sides are reduced to true or false, as the create flag and the context's flag need not
    // be the same bit.
    EXPECT_EQ((context->flags & VORN_CONTEXT_GPU_PROFILING) != 0, (asked & VORN_CONTEXT_CREATE_GPU_PROFILING) != 0);
    EXPECT_EQ((context->flags & VORN_CONTEXT_CPU_PROFILING) != 0, (asked & VORN_CONTEXT_CREATE_CPU_PROFILING) != 0);
    wrap_creations(device->platform);
    u32 created_at_20 = 0, created_at_30 = 0;
    i32 live_at_20 = 0, live_at_30 = 0;  // device memory allocations of every path, the wrapped ones and others
    std::vector<u32> skipped, declared_at;
    std::vector<u32> extents;  // swapchain width of each declaration
    for (u32 frame = 0; frame < kFrames; ++frame) {
        if (frame == kResizeFrame) resize(kWideWidth, kWideHeight);
        if (frame == kResizeBackFrame) resize(kWidth, kHeight);
        glfwPollEvents();
        if (frame == 20) created_at_20 = creations.total(), live_at_20 = device->live_allocations.load();
        // The window already has its new size here, but the device has not been updated nor the
        // frame begun, so the images of the new swapchain fall outside the measured frames 20 to
        // 29.
        if (frame == 30) created_at_30 = creations.total(), live_at_30 = device->live_allocations.load();
        vorn_UpdateDevice(device);
        scene.frame = frame;
        if (!vorn_BeginFrame(context)) {
            skipped.push_back(frame);
            continue;
        }
        fill_layer(&scene);
        vorn_frame_graph_cache_key key;
        vorn_InitialiseCacheKey(&key, context, nullptr, 0, "Soak frame");
        vorn_frame_graph *graph = vorn_GetCachedFrameGraph(context, &key);
        // The key is filled from the context and carries its width, so a resize misses the cache.
        // Going back to the first size declares again as well: three declarations are expected,
        // not two.
        if (!graph) {
            graph = declare_frame(&scene, &key);
            declared_at.push_back(frame);
            extents.push_back(key.width);
        }
        ASSERT_NE(graph, nullptr) << "frame " << frame;
        EXPECT_EQ(graph->status, 0u) << "frame " << frame;
        vorn_DebugOverlayPrintf(context, 8.0f, 8.0f, 0xFFFFFFFFu, "Soak frame %u: %u instances", frame,
                                scene.layer->buffers[scene.layer->buffer_index & 1].instance_count);
        if (frame == kExportFrame) run_export(&scene);
        // The low bit of buffer_index picks one of two buffers. The count is taken before
        // vorn_EndFrame, so it is the number fill_layer put in.
        u32 written = scene.layer->buffers[scene.layer->buffer_index & 1].instance_count;
        // Cleared after the export and before vorn_EndFrame, in which the graph's tasks run, so
        // the checks below are about this frame's graph.
        scene.drawn_instances = scene.missing = scene.composed = 0;
        vorn_EndFrame(context, graph);
        EXPECT_EQ(scene.missing, 0u) << "frame " << frame;
        EXPECT_EQ(scene.composed, 1u) << "frame " << frame;
        EXPECT_EQ(scene.drawn_instances, written) << "frame " << frame;
        EXPECT_EQ(context->flags & VORN_CONTEXT_WAIT_FAILED, 0u) << "frame " << frame;
        // A fatal check inside run_export leaves just that function; this stops the test as well.
        if (HasFatalFailure()) return;
    }
    vorn_WaitForIdleDevice(device);

    // Frames are skipped only while the swapchain is made again.
    for (u32 frame : skipped) {
        // Three frames of grace after each resize: 30 to 32 and 45 to 47.
        bool near_resize = (frame >= kResizeFrame && frame < kResizeFrame + 3) ||
                           (frame >= kResizeBackFrame && frame < kResizeBackFrame + 3);
        EXPECT_TRUE(near_resize) << "frame " << frame << " was skipped";
    }
    EXPECT_LE(skipped.size(), 2u);
    // Declared at the first frame and once at each new size; otherwise found in the cache.
    ASSERT_EQ(declared_at.size(), 3u) << "a graph per swapchain";
    EXPECT_EQ(declared_at[0], 0u);
    EXPECT_EQ(extents[0], kWidth);
    EXPECT_EQ(extents[1], kWideWidth);
    EXPECT_EQ(extents[2], kWidth);
    EXPECT_EQ(created_at_30 - created_at_20, 0u) << "images or device memory made in frames 20 to 29 ("
                                                  << creations.images << " images, " << creations.transient_images
                                                  << " transient images, " << creations.memory << " blocks, "
                                                  << creations.arenas << " arenas in all)";
    // Equal live counts alone could hide an allocation matched by a release; the creation counts
    // above show those for the wrapped entries.
    EXPECT_EQ(live_at_30, live_at_20) << "device memory allocations live at frame 20 and at frame 30";
    EXPECT_EQ(scene.exported, 1u);
    if (context->flags & VORN_CONTEXT_GPU_PROFILING) {
        EXPECT_GT(context->gpu_profiler->stat_count, 0u);
    }
    if (context->flags & VORN_CONTEXT_CPU_PROFILING) {
        EXPECT_GT(context->cpu_profiler->stat_count, 0u);
    }
    EXPECT_EQ(context->overlay ? context->overlay->dropped_quads : 0u, 0u);
}

// The overlay is in all three cases, which is why the test expects it without looking at the
// flags; the last case differs in a device flag instead of a context flag.
const SoakCase kCases[] = {
    {"Overlay", VORN_CONTEXT_CREATE_OVERLAY, 0},
    {"OverlayAndProfiling",
     VORN_CONTEXT_CREATE_OVERLAY | VORN_CONTEXT_CREATE_GPU_PROFILING | VORN_CONTEXT_CREATE_CPU_PROFILING, 0},
    {"LegacyRenderPasses", VORN_CONTEXT_CREATE_OVERLAY, VORN_DEVICE_FLAG_NO_DYNAMIC_RENDERING},
};

INSTANTIATE_TEST_SUITE_P(Editor, Soak, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SoakCase> &info) { return std::string(info.param.name); });

}  // namespace
