// The renderer as the editor drives it while its library-load thread works:
// the main thread runs frames on the shared headless context (device update,
// begin, a cached graph, end) while one thread makes shape images with
// pixels, reads some back, hands some to the frames through texture indices
// and frees them (deferred or at once), and makes and frees buffers with a
// storage index; a second thread copies through one-time command buffers; a
// third makes and destroys headless contexts, as exports do. Every read-back
// must be exact, every frame must see the texels of the images it was given,
// every submission must hold its queue's mutex, the validation layer
// (synchronisation included) must stay silent, and once the threads are done
// and the device has updated, every image slot is free again.
#include <gtest/gtest.h>

#include <vorn_vulkan/vorn.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "support/test_device.h"
#include "vorn_vulkan/backend/vk_types.h"
#include "../sanitizer_build.h"

namespace {

#if defined(FYR_TEST_THREAD_SANITIZER)
// Under ThreadSanitizer the CPU driver draws on the submitting thread: its own
// rasteriser threads end their fences in a way the sanitizer reports (inside
// the driver, with none of our code on either side). Set before the shared
// device is made; a value given by the caller's environment is kept.
const int kDriverThreads = setenv("LP_NUM_THREADS", "0", 0);
#endif

constexpr u32 kFrames = 80;
constexpr u32 kWords = 16;  // words the compute pass writes each frame
constexpr u64 kWordBytes = kWords * 4;
constexpr u32 kSheetSide = 16;
constexpr u32 kTargetSide = 32;
constexpr u32 kNone = VORN_NO_BINDLESS_INDEX;
constexpr u32 kMinimumRounds = 6;  // of each thread, however soon the frames are done

// --- Shaders (the global set: binding 1 textures, 5 storage buffers) ---

// Word 0: the shape's first texel, the others the frame's number. (A compute
// pass reads images of the graph as storage images: the sampled sheet is read
// by the render pass only.)
const char *const kSample = R"(#version 450
#extension GL_EXT_nonuniform_qualifier : require
#extension GL_EXT_samplerless_texture_functions : require
layout(local_size_x = 16) in;
layout(set = 0, binding = 1) uniform texture2D textures[];
layout(set = 0, binding = 5) buffer Words { uint words[]; } buffers[];
layout(push_constant) uniform Push { uint target; uint shape; uint frame; } push;
void main() {
    uint i = gl_GlobalInvocationID.x;
    uint value = push.frame * 1000u + i;
    if (i == 0u) value = packUnorm4x8(texelFetch(textures[nonuniformEXT(push.shape)], ivec2(0), 0));
    buffers[nonuniformEXT(push.target)].words[i] = value;
}
)";
const char *const kFullScreen = R"(#version 450
void main() { gl_Position = vec4(vec2((gl_VertexIndex << 1) & 2, gl_VertexIndex & 2) * 2.0 - 1.0, 0.0, 1.0); }
)";
const char *const kBlend = R"(#version 450
#extension GL_EXT_nonuniform_qualifier : require
#extension GL_EXT_samplerless_texture_functions : require
layout(set = 0, binding = 1) uniform texture2D textures[];
layout(push_constant) uniform Push { uint sheet; uint shape; } push;
layout(location = 0) out vec4 result;
vec4 tiled(uint index) {
    ivec2 size = textureSize(textures[nonuniformEXT(index)], 0);
    return texelFetch(textures[nonuniformEXT(index)], ivec2(gl_FragCoord.xy) % size, 0);
}
void main() { result = mix(tiled(push.sheet), tiled(push.shape), 0.5); }
)";

// --- Texels ---

// The bytes of an image of the loading thread: distinct for each serial.
std::vector<u8> pattern(u32 width, u32 height, u32 serial) {
    std::vector<u8> bytes((size_t)width * height * 4);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = (u8)(i * 7 + serial * 31 + (i >> 5));
    return bytes;
}

// The first texel as the shader packs it (red in the low byte).
u32 first_texel(const std::vector<u8> &bytes) {
    return bytes[0] | (u32)bytes[1] << 8 | (u32)bytes[2] << 16 | (u32)bytes[3] << 24;
}

vorn_image_info shape_info(u32 width, u32 height) {
    vorn_image_info info = vorn_CreateImageInfo(width, height);
    info.flags = VORN_IMAGE_DEVICE_LOCAL | VORN_IMAGE_SAMPLED | VORN_IMAGE_TRANSFER_DST;
    return info;
}

// --- What the threads share ---

// The shape the frames sample: handed over by the loading thread, which
// frees the one it replaces (deferred).
struct Shape {
    vorn_handle image = {};
    u32 index = kNone;  // its texture index
    u32 texel = 0;      // its first texel
};

struct Shared {
    vorn_device *device = nullptr;
    std::atomic<bool> stop{false};
    std::mutex lock;
    Shape shape;  // under the lock
    std::promise<vorn_handle> sheet;  // the image the graph imports
};

Shape current_shape(Shared *shared) {
    std::lock_guard<std::mutex> guard(shared->lock);
    return shared->shape;
}

// --- The loading thread ---

struct LoaderCounts {
    std::atomic<u32> rounds{0}, failures{0};
};

// Makes an image of the serial's bytes and reads it back; the empty handle
// (and a failure counted) when either goes wrong.
vorn_handle load_image(Shared *shared, u32 width, u32 height, u32 serial, LoaderCounts *counts) {
    std::vector<u8> pixels = pattern(width, height, serial);
    vorn_image_info info = shape_info(width, height);
    vorn_handle image = vorn_CreateImageWithPixels(shared->device, pixels.data(), pixels.size(), &info);
    if (!image.store) {
        counts->failures += 1;
        return image;
    }
    std::vector<u8> read(pixels.size(), 0);
    if (vorn_CopyImageToMemory(shared->device, image, read.data(), read.size()) != 1 || read != pixels) {
        ADD_FAILURE() << "image " << serial << " (" << width << " x " << height << ") read back wrong";
        counts->failures += 1;
    }
    return image;
}

// Gives the frames a new shape; the one it replaces is freed once the frames
// that sampled it are done. The image is read back before it is handed over:
// from then on only shaders read it.
void hand_over(Shared *shared, vorn_handle image, u32 texel, LoaderCounts *counts) {
    u32 index = vorn_AcquireSampledImageIndex(shared->device, image, VORN_GLOBAL_TEXTURES);
    if (index == kNone) {
        counts->failures += 1;
        vorn_FreeImageNow(image);
        return;
    }
    Shape old;
    {
        std::lock_guard<std::mutex> guard(shared->lock);
        old = shared->shape;
        shared->shape = Shape{image, index, texel};
    }
    if (old.image.store) vorn_FreeImage(old.image);
}

// A buffer given a storage index (a descriptor written into the global set
// while frames bind it) and both given back.
void buffer_round(Shared *shared, u32 round, LoaderCounts *counts) {
    vorn_buffer_info info;
    // Host-cached memory: no other thread's buffers share these pools.
    vorn_buffer *buffer =
        vorn_CreateBuffer(shared->device, 256 + (round % 9) * 48, vorn_CreateBufferInfo(&info, 5, 2));
    u32 index = buffer ? vorn_AcquireStorageBufferIndex(shared->device, buffer) : kNone;
    if (index == kNone) counts->failures += 1;
    vorn_ReleaseStorageBufferIndex(shared->device, index);
    if (round & 1) vorn_FreeBuffer(buffer);
    else vorn_FreeBufferNow(buffer);
}

void loader(Shared *shared, LoaderCounts *counts) {
    // The sheet goes to the frames with the first shape already handed over.
    vorn_handle sheet = load_image(shared, kSheetSide, kSheetSide, 0, counts);
    if (sheet.store) {
        vorn_handle first = load_image(shared, 1, 1, 1, counts);
        if (first.store) hand_over(shared, first, first_texel(pattern(1, 1, 1)), counts);
    }
    shared->sheet.set_value(sheet);
    if (!sheet.store) return;
    for (u32 round = 0; round < kMinimumRounds || !shared->stop.load(); ++round) {
        u32 serial = round + 2, width = 1 + (round * 7) % 29, height = 1 + (round * 5) % 13;
        vorn_handle image = load_image(shared, width, height, serial, counts);
        if (image.store) {
            switch (round % 3) {
            case 0: vorn_FreeImageNow(image); break;
            case 1: vorn_FreeImage(image); break;
            default: hand_over(shared, image, first_texel(pattern(width, height, serial)), counts); break;
            }
        }
        buffer_round(shared, round, counts);
        counts->rounds += 1;
    }
}

// --- The copying thread ---

vorn_buffer *make_buffer(vorn_device *device, u64 size, u32 memory_kind) {
    vorn_buffer_info info;
    return vorn_CreateBuffer(device, size, vorn_CreateBufferInfo(&info, 1, memory_kind));
}

// Staging -> device-local -> host-visible, one one-time command buffer per
// copy; true when the bytes came back.
bool copy_round(vorn_device *device, u32 round) {
    const u64 size = 512 + (round % 13) * 64;
    std::vector<u8> bytes(size);
    for (u64 i = 0; i < size; ++i) bytes[i] = (u8)(i * 3 + round);
    vorn_buffer *source = vorn_CreateStagingBuffer(device, size, bytes.data());
    vorn_buffer *middle = make_buffer(device, size, 0);
    vorn_buffer *back = make_buffer(device, size, 1);
    bool done = source && middle && back;
    for (u32 step = 0; done && step < 2; ++step) {
        vorn_imm_recorder *recorder =
            vorn_imm_BeginCommandBuffer(device, step ? VORN_QUEUE_GRAPHICS : VORN_QUEUE_TRANSFER);
        done = recorder && vorn_imm_CopyBuffer(recorder, step ? middle : source, step ? back : middle, size) == 1;
        done = recorder && vorn_imm_EndCommandBuffer(recorder) == 1 && done;
    }
    done = done && memcmp(vorn_BufferData(back), bytes.data(), size) == 0;
    for (vorn_buffer *buffer : {source, middle, back}) {
        if (!buffer) continue;
        if (round & 1) vorn_FreeBuffer(buffer);
        else vorn_FreeBufferNow(buffer);
    }
    return done;
}

void copier(Shared *shared, u32 *rounds, u32 *failures) {
    for (u32 round = 0; round < kMinimumRounds || !shared->stop.load(); ++round) {
        if (!copy_round(shared->device, round)) *failures += 1;
        *rounds += 1;
    }
}

// --- The exporting thread ---

// Makes a headless context, as an export does, and destroys it again, while
// the frames run on the shared context.
void exporter(Shared *shared, u32 *contexts, u32 *failures) {
    for (u32 round = 0; round < 3 || !shared->stop.load(); ++round) {
        vorn_context_create_info info = vorn_CreateContextInfo();
        vorn_context *context = vorn_CreateHeadlessContext(shared->device, &info);
        if (!context) {
            *failures += 1;
            return;
        }
        *contexts += 1;
        vorn_DestroyContext(context);
    }
}

// --- Submissions hold their queue's mutex ---

PFN_vkQueueSubmit2KHR real_submit = nullptr;
vorn_device *checked_device = nullptr;
std::atomic<u32> submissions{0}, unlocked_submissions{0};

vorn_queue *queue_of(vorn_device *device, VkQueue handle) {
    vorn_vector<vorn_queue_family *> families = device->queue_lists.families;
    for (u32 f = 0; f < vorn__vector_count(families); ++f)
        for (u32 q = 0; families[f] && q < families[f]->queue_count; ++q)
            if (families[f]->queues[q].backend->queue == handle) return &families[f]->queues[q];
    return nullptr;
}

VKAPI_ATTR VkResult VKAPI_CALL checking_submit(VkQueue queue, uint32_t count, const VkSubmitInfo2 *infos,
                                               VkFence fence) {
    vorn_queue *owner = queue_of(checked_device, queue);
    submissions += 1;
    if (!owner || vorn__mutex_try_lock(&owner->submit_lock)) {
        unlocked_submissions += 1;
        if (owner) vorn__mutex_unlock(&owner->submit_lock);
    }
    return real_submit(queue, count, infos, fence);
}

// --- The frames ---

struct Expected {
    bool set = false;
    u32 frame = 0, shape = 0;
};

struct Frames {
    vorn_compute *sample = nullptr;
    vorn_pipeline_template *blend = nullptr;
    vorn_buffer *results[2] = {};  // the words of each frame in flight
    Shared *shared = nullptr;
    u32 frame = 0;
    Expected expected[2];
    u64 last_shape = 0;  // the shape image the last frame sampled
    u32 sampled = 0, drawn = 0, missing = 0, shape_changes = 0;
};

vorn_buffer *result_of_slot(vorn_context *context, vorn_resource_node *node) {
    return ((Frames *)vorn_GetResourceUserData(node))->results[context->current_fif & 1];
}

void sample(vorn_command_list *list, void *user_data) {
    auto *frames = (Frames *)user_data;
    u32 words = vorn_GetTransientBufferBindlessIndex(list, vorn_GetPassOutputResource(list, "Words"));
    Shape shape = current_shape(frames->shared);
    if (words == kNone || shape.index == kNone) {
        frames->missing += 1;
        return;
    }
    const u32 push[3] = {words, shape.index, frames->frame};
    vorn_cmd_BindComputePipeline(list, frames->sample);
    vorn_cmd_SendPushConstants(list, push, sizeof push);
    vorn_cmd_DispatchCompute(list, 1, 1, 1);
    vorn_context *context = vorn_GetContext(list);
    Expected &expected = frames->expected[context->current_fif & 1];
    expected = Expected{true, frames->frame, shape.texel};
    if (frames->sampled && shape.image.value != frames->last_shape) frames->shape_changes += 1;
    frames->last_shape = shape.image.value;
    frames->sampled += 1;
}

void copy_out(vorn_command_list *list, void *) {
    vorn_buffer *source = vorn_GetPassInputBuffer(list, "Words");
    vorn_buffer *destination = vorn_GetPassOutputBuffer(list, "Result");
    if (source && destination) vorn_cmd_CopyBuffer(list, source, destination, kWordBytes);
}

void draw(vorn_command_list *list, void *user_data) {
    auto *frames = (Frames *)user_data;
    u32 sheet = vorn_GetTransientImageBindlessIndex(list, vorn_GetPassInputResource(list, "Sheet"),
                                                    VORN_GLOBAL_TEXTURES);
    Shape shape = current_shape(frames->shared);
    vorn_pipeline *pipeline = vorn_GetPipeline(frames->blend, list);
    if (sheet == kNone || shape.index == kNone || !pipeline) {
        frames->missing += 1;
        return;
    }
    const u32 push[2] = {sheet, shape.index};
    vorn_cmd_BindPipeline(list, pipeline);
    vorn_cmd_Clip(list, 0.0f, 0.0f, (f32)kTargetSide, (f32)kTargetSide, 0.0f, 1.0f);
    vorn_cmd_SendPushConstants(list, push, sizeof push);
    vorn_cmd_Draw(list, 3, 1, 0, 0);
    frames->drawn += 1;
}

// A compute pass samples the current shape into a transient storage buffer,
// a transfer pass copies that to the slot's result buffer, and a render pass
// clears a transient image and blends the imported sheet and the shape into
// it.
vorn_frame_graph *declare(vorn_context *context, vorn_frame_graph_cache_key *key, Frames *frames,
                          vorn_image *sheet) {
    if (vorn_BeginFrameGraph(context, "Loading frame", key) != 1) return nullptr;
    vorn_resource_node *imported = vorn_ImportImageResource("Sheet", sheet, nullptr);
    vorn_buffer_resource_info words_info{0, kWordBytes};
    vorn_resource_node *words = vorn_AddTransientBufferResource("Words", &words_info);
    vorn_BeginComputePass("Sample");
    vorn_ConnectOutput(words);
    vorn_SetPassTask(sample, frames);
    vorn_EndPass();

    vorn_resource_node *result = vorn_ImportBufferResource("Result", frames->results[0], result_of_slot);
    vorn_SetResourceUserData(result, frames);
    vorn_BeginTransferPass("Copy out");
    vorn_ConnectInput(words);
    vorn_ConnectOutput(result);
    vorn_SetPassTask(copy_out, nullptr);
    vorn_EndPass();

    vorn_image_resource_info target_info = {37, 0, kTargetSide, kTargetSide, 1, 1};
    vorn_resource_node *target = vorn_AddTransientImageResource("Target", &target_info);
    vorn_SetResourceClearColor(target, 0.0f, 0.0f, 0.0f, 1.0f);
    vorn_FlagResourceAsEssential(target);
    vorn_BeginRenderPass("Blend");
    vorn_ConnectInput(imported);
    vorn_ConnectOutput(target);
    vorn_SetPassTask(draw, frames);
    vorn_EndPass();
    return vorn_EndFrameGraph();
}

// The slot's words from the frame that last ran in it, against what that
// frame was given. The number of wrong words.
u32 check_slot(Frames *frames, u32 slot) {
    Expected &expected = frames->expected[slot];
    if (!expected.set) return 0;
    expected.set = false;
    const u32 *words = (const u32 *)vorn_BufferData(frames->results[slot]);
    u32 wrong = 0;
    for (u32 i = 0; i < kWords; ++i) {
        u32 want = i == 0 ? expected.shape : expected.frame * 1000 + i;
        if (words[i] != want) {
            ADD_FAILURE() << "frame " << expected.frame << " word " << i << ": " << std::hex << words[i] << " not "
                          << want;
            wrong += 1;
        }
    }
    return wrong;
}

// The frames, with the sheet imported into their cached graph; each slot's
// words are checked when the slot comes round again, and at the end.
void run_frames(vorn_context *context, Frames *frames, vorn_image *sheet, const LoaderCounts *loaded,
                u32 *wrong_words) {
    vorn_device *device = context->device;
    for (u32 frame = 0; frame < kFrames; ++frame) {
        frames->frame = frame;
        // Half-way, the frames go on with a shape handed over while they ran.
        while (frame == kFrames / 2 && current_shape(frames->shared).image.value == frames->last_shape &&
               loaded->failures.load() == 0)
            std::this_thread::yield();
        vorn_UpdateDevice(device);
        ASSERT_EQ(vorn_BeginFrame(context), 1) << "frame " << frame;
        *wrong_words += check_slot(frames, context->current_fif & 1);
        vorn_frame_graph_cache_key key;
        vorn_InitialiseCacheKey(&key, context, nullptr, 0, "Loading frame");
        vorn_frame_graph *graph = vorn_GetCachedFrameGraph(context, &key);
        if (!graph) graph = declare(context, &key, frames, sheet);
        if (!graph || graph->status) vorn_EndFrame(context, nullptr);
        ASSERT_NE(graph, nullptr) << "frame " << frame;
        ASSERT_EQ(graph->status, 0u) << "frame " << frame;
        vorn_EndFrame(context, graph);
        EXPECT_EQ(context->flags & VORN_CONTEXT_WAIT_FAILED, 0u) << "frame " << frame;
    }
    vorn_WaitForIdleDevice(device);
    for (u32 slot = 0; slot < 2; ++slot) *wrong_words += check_slot(frames, slot);
}

u32 slots_in_use(const vorn_resource_store &store) {
    return store.slots.count - vorn__vector_count(store.free_indices);
}

TEST(SoakThreads, FramesRunWhileAThreadLoadsImagesAndAnotherCopies) {
    vorn_context *context = vorn_test::context();
    ASSERT_NE(context, nullptr);
    vorn_device *device = context->device;
    const u32 images_before = slots_in_use(device->image_store);

    vorn_handle shaders[3] = {
        vorn_CreateShader(device, kSample, VORN_SHADER_COMPUTE, "soak sample", nullptr, 0, 1),
        vorn_CreateShader(device, kFullScreen, VORN_SHADER_VERTEX, "soak full screen", nullptr, 0, 1),
        vorn_CreateShader(device, kBlend, VORN_SHADER_FRAGMENT, "soak blend", nullptr, 0, 1)};
    for (vorn_handle shader : shaders) ASSERT_NE(shader.value, 0u);
    vorn_handle compute = vorn_CreateCompute(device, "soak sample", shaders[0]);
    Frames frames;
    frames.sample = (vorn_compute *)vorn_GetByHandle(&compute);
    ASSERT_NE(frames.sample, nullptr);
    frames.blend = vorn_CreatePipelineTemplate(device, "soak blend");
    vorn_SetPipelineShaders(frames.blend, shaders[1], shaders[2]);
    vorn_SetPipelineDisableVertexInput(frames.blend);
    for (vorn_buffer *&result : frames.results) {
        result = make_buffer(device, kWordBytes, 1);
        ASSERT_NE(vorn_BufferData(result), nullptr);
    }

    Shared shared;
    shared.device = device;
    frames.shared = &shared;
    std::future<vorn_handle> sheet_made = shared.sheet.get_future();
    LoaderCounts loaded;
    u32 copies = 0, copy_failures = 0;
    real_submit = vorn__vk(device)->queue_submit2;
    checked_device = device;
    vorn__vk(device)->queue_submit2 = checking_submit;
    u32 exported = 0, export_failures = 0;
    std::thread loading(loader, &shared, &loaded);
    std::thread copying(copier, &shared, &copies, &copy_failures);
    std::thread exporting(exporter, &shared, &exported, &export_failures);
    vorn_handle sheet = sheet_made.get();
    vorn_image *sheet_image = (vorn_image *)vorn_GetByHandle(&sheet);
    u32 wrong_words = 0;
    if (sheet_image) run_frames(context, &frames, sheet_image, &loaded, &wrong_words);
    shared.stop.store(true);
    loading.join();
    copying.join();
    exporting.join();
    vorn__vk(device)->queue_submit2 = real_submit;

    EXPECT_NE(sheet_image, nullptr) << "the loading thread made the sheet";
    EXPECT_EQ(loaded.failures.load(), 0u);
    EXPECT_EQ(copy_failures, 0u);
    EXPECT_EQ(export_failures, 0u);
    EXPECT_GE(exported, 3u);
    EXPECT_GT(submissions.load(), kFrames);
    EXPECT_EQ(unlocked_submissions.load(), 0u) << "every submission holds its queue's mutex";
    EXPECT_GE(loaded.rounds.load(), kMinimumRounds);
    EXPECT_GE(copies, kMinimumRounds);
    EXPECT_GT(frames.shape_changes, 0u) << "the frames went on to another shape";
    EXPECT_EQ(frames.missing, 0u);
    EXPECT_EQ(frames.sampled, sheet_image ? kFrames : 0u);
    EXPECT_EQ(frames.drawn, sheet_image ? kFrames : 0u);
    EXPECT_EQ(wrong_words, 0u);

    // Everything goes: what was queued is destroyed by the second update after it.
    if (current_shape(&shared).image.store) vorn_FreeImage(current_shape(&shared).image);
    if (sheet.store) vorn_FreeImage(sheet);
    for (u32 update = 0; update < 3; ++update) vorn_UpdateDevice(device);
    EXPECT_EQ(slots_in_use(device->image_store), images_before) << "every image slot is free again";
    for (vorn_buffer *result : frames.results) vorn_FreeBufferNow(result);
    vorn_FreePipelineTemplate(frames.blend);
    vorn__cleanup_compute(frames.sample);
    for (vorn_handle shader : shaders) vorn_FreeShader(shader);
    EXPECT_EQ(vorn_test::validation_messages(device), "");
}

}  // namespace
