// Deferred destruction judged by what the GPU read, not by the validation
// layer (which does not follow bindless descriptors or ranges of a shared
// buffer): a buffer, an image and a storage-buffer index freed in frame i
// are still read right by frame i + 1, even when that frame runs on the GPU
// only after the second device update since the free and new objects have
// been made meanwhile. Runs on lavapipe with validation on.
#include <gtest/gtest.h>

#include <vorn_vulkan/vorn.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "support/shared_context_test.h"

namespace {

constexpr u32 kNone = VORN_NO_BINDLESS_INDEX;
constexpr u32 kOldWord = 0xb0b0b0b0u, kOldTexel = 0x44332211u;
constexpr u32 kNewWord = 0xc0c0c0c0u;

// Word 0 of the source buffer and the image's first texel go to words 0 and
// 1 of the result buffer.
const char *const kCopy = R"(#version 450
#extension GL_EXT_nonuniform_qualifier : require
#extension GL_EXT_samplerless_texture_functions : require
layout(local_size_x = 1) in;
layout(set = 0, binding = 1) uniform texture2D textures[];
layout(set = 0, binding = 5) buffer Words { uint words[]; } buffers[];
layout(push_constant) uniform Push { uint source; uint image; uint result; } push;
void main() {
    uint word = buffers[nonuniformEXT(push.source)].words[0];
    uint texel = packUnorm4x8(texelFetch(textures[nonuniformEXT(push.image)], ivec2(0), 0));
    buffers[nonuniformEXT(push.result)].words[0] = word;
    buffers[nonuniformEXT(push.result)].words[1] = texel;
}
)";

// A host-visible storage buffer of 256 bytes whose first word is `word`,
// and its storage index.
struct Words {
    vorn_buffer *buffer = nullptr;
    u32 index = kNone;
};

Words make_words(vorn_device *device, u32 word) {
    vorn_buffer_info info;
    Words words;
    words.buffer = vorn_CreateBuffer(device, 256, vorn_CreateBufferInfo(&info, 4, 1));
    if (!words.buffer) return words;
    memset(vorn_BufferData(words.buffer), 0, 256);
    memcpy(vorn_BufferData(words.buffer), &word, 4);
    words.index = vorn_AcquireStorageBufferIndex(device, words.buffer);
    return words;
}

// A 1 x 1 sampled image and its texture index; filled with `texel`
// unless it is 0 (an upload waits for the queue, which a held frame blocks).
struct Texel {
    vorn_handle image = {};
    u32 index = kNone;
};

Texel make_texel(vorn_device *device, u32 texel) {
    vorn_image_info info = vorn_CreateImageInfo(1, 1);
    info.flags = VORN_IMAGE_DEVICE_LOCAL | VORN_IMAGE_SAMPLED | VORN_IMAGE_TRANSFER_DST;
    Texel made;
    made.image = texel ? vorn_CreateImageWithPixels(device, &texel, 4, &info) : vorn_CreateImage(device, &info);
    if (made.image.store) made.index = vorn_AcquireSampledImageIndex(device, made.image, VORN_GLOBAL_TEXTURES);
    return made;
}

struct Reads {
    vorn_compute *copy = nullptr;
    u32 push[3] = {kNone, kNone, kNone};  // source, image, result of the next frame
};

void copy_task(vorn_command_list *list, void *user_data) {
    auto *reads = (Reads *)user_data;
    vorn_cmd_BindComputePipeline(list, reads->copy);
    vorn_cmd_SendPushConstants(list, reads->push, sizeof reads->push);
    vorn_cmd_DispatchCompute(list, 1, 1, 1);
}

class DeferredReads : public vorn_test::SharedContextTest {
  protected:
    void SetUp() override {
        SharedContextTest::SetUp();
        if (HasFatalFailure()) return;
        shader = vorn_CreateShader(device, kCopy, VORN_SHADER_COMPUTE, "deferred reads", nullptr, 0, 1);
        compute = vorn_CreateCompute(device, "deferred reads", shader);
        reads.copy = (vorn_compute *)vorn_GetByHandle(&compute);
        ASSERT_NE(reads.copy, nullptr);
        held = vorn_CreateExecutionTimeline(device);
        ASSERT_NE(held, nullptr);
    }
    void TearDown() override {
        vorn_WaitForIdleDevice(device);
        if (reads.copy) vorn__cleanup_compute(reads.copy);
        vorn_FreeShader(shader);
        if (held) vorn_FreeExecutionTimeline(held);
        for (int i = 0; i < 4; ++i) vorn_UpdateDevice(device);
        SharedContextTest::TearDown();
    }

    // One frame of the loop as the editor runs it (update, begin, graph,
    // end) reading `source` and `image` into `result`; when `hold` is set,
    // its GPU work waits for the held timeline.
    void run_frame(const Words &source, const Texel &image, const Words &result, bool hold) {
        vorn_UpdateDevice(device);
        ASSERT_EQ(vorn_BeginFrame(context), 1);
        reads.push[0] = source.index;
        reads.push[1] = image.index;
        reads.push[2] = result.index;
        vorn_frame_graph *graph = copy_graph();
        ASSERT_NE(graph, nullptr);
        ASSERT_EQ(graph->status, 0u);
        if (hold) {
            held->value += 1;
            graph->wait_timeline = held;  // stands in for a GPU a frame behind
        }
        vorn_EndFrame(context, graph);
        graph->wait_timeline = nullptr;
    }

    vorn_frame_graph *copy_graph() {
        vorn_frame_graph_cache_key key;
        vorn_InitialiseCacheKey(&key, context, nullptr, 0, "Deferred reads");
        if (vorn_frame_graph *cached = vorn_GetCachedFrameGraph(context, &key)) return cached;
        if (vorn_BeginFrameGraph(context, "Deferred reads", &key) != 1) return nullptr;
        vorn_buffer_resource_info info{0, 16};
        vorn_resource_node *marker = vorn_AddTransientBufferResource("Marker", &info);
        vorn_FlagResourceAsEssential(marker);
        vorn_BeginComputePass("Copy");
        vorn_ConnectOutput(marker);
        vorn_SetPassTask(copy_task, &reads);
        vorn_EndPass();
        return vorn_EndFrameGraph();
    }

    static void expect_read(const Words &result, u32 word, u32 texel, const char *frame) {
        const u32 *words = (const u32 *)vorn_BufferData(result.buffer);
        EXPECT_EQ(words[0], word) << frame << ": the freed buffer's word";
        EXPECT_EQ(words[1], texel) << frame << ": the freed image's texel";
    }

    static void free_words(vorn_device *device, Words *words) {
        vorn_ReleaseStorageBufferIndexDeferred(device, words->index);
        vorn_FreeBuffer(words->buffer);
    }

    vorn_handle shader = {}, compute = {};
    vorn_execution_timeline *held = nullptr;
    Reads reads;
};

TEST_F(DeferredReads, TheFrameAfterTheFreeReadsTheFreedItemsEvenWhenItRunsAfterTheSecondUpdate) {
    Words results[2] = {make_words(device, 0), make_words(device, 0)};
    Words source = make_words(device, kOldWord);
    Texel image = make_texel(device, kOldTexel);
    ASSERT_TRUE(results[0].index != kNone && results[1].index != kNone && source.index != kNone);
    ASSERT_NE(image.index, kNone);

    run_frame(source, image, results[0], false);  // frame i, which frees what it used
    free_words(device, &source);
    vorn_FreeImage(image.image);
    run_frame(source, image, results[1], true);   // frame i + 1, held back on the device

    // The second update since the free; then new objects of the same kinds,
    // which would take the freed range and indices were they given back.
    vorn_UpdateDevice(device);
    Words other = make_words(device, kNewWord);
    Texel other_image = make_texel(device, 0);
    ASSERT_TRUE(other.index != kNone && other_image.index != kNone);
    EXPECT_NE(other.index, source.index) << "the index frame i + 1 reads is still taken";
    EXPECT_NE(other_image.index, image.index) << "the texture index frame i + 1 reads is still taken";
    EXPECT_NE(vorn_GetByHandle(&image.image), nullptr) << "the image frame i + 1 reads is still alive";

    vorn_test::signal_timeline(held, held->value);
    vorn_WaitForIdleDevice(device);
    expect_read(results[0], kOldWord, kOldTexel, "frame i");
    expect_read(results[1], kOldWord, kOldTexel, "frame i + 1");

    // Once the frames are done, the next update gives everything back.
    vorn_UpdateDevice(device);
    EXPECT_EQ(vorn_GetByHandle(&image.image), nullptr);
    EXPECT_FALSE(vorn__buffer_is_live(source.buffer));

    free_words(device, &other);
    vorn_FreeImage(other_image.image);
    for (Words &result : results) free_words(device, &result);
}

// A deferred index is handed out again only after the second update, the
// same as a buffer freed with it; released at once, it is the next one out.
TEST_F(DeferredReads, AStorageIndexReleasedDeferredStaysTakenUntilTheSecondUpdate) {
    Words words = make_words(device, 1);
    ASSERT_NE(words.index, kNone);
    vorn_ReleaseStorageBufferIndexDeferred(device, words.index);
    vorn_UpdateDevice(device);
    u32 taken = vorn_AcquireStorageBufferIndex(device, words.buffer);
    EXPECT_NE(taken, words.index) << "after one update";
    vorn_ReleaseStorageBufferIndex(device, taken);
    vorn_WaitForIdleDevice(device);
    vorn_UpdateDevice(device);
    taken = vorn_AcquireStorageBufferIndex(device, words.buffer);
    EXPECT_EQ(taken, words.index) << "given back by the second update: the next index out";
    vorn_ReleaseStorageBufferIndex(device, taken);
    vorn_ReleaseStorageBufferIndexDeferred(device, kNone);  // nothing
    vorn_FreeBufferNow(words.buffer);
}

// A GPU that is always busy with the previous frame when the device updates
// (as when it sets the pace): each update finds the newest batch and the one
// before it unfinished, yet freed items keep going back, a frame late, and
// none piles up. A second thread finishes each frame a moment after the
// update has begun. On a device of its own without the validation layer: the
// frame timeline is raised by hand and signalled from the host, which the
// layer's semaphore tracking takes for submissions that never come.
TEST(DeferredDrain, ItemsFreedEveryFrameGoBackWhileTheGPURunsAFrameBehind) {
    vorn_device *device = vorn_test::device_without_log(VORN_DEVICE_FLAG_MEMORY_BUDGET);
    ASSERT_NE(device, nullptr);
    vorn_context_create_info create_info = vorn_CreateContextInfo();
    vorn_context *context = vorn_CreateHeadlessContext(device, &create_info);
    ASSERT_NE(context, nullptr);
    vorn_execution_timeline *frame = &context->frame_timelines[0];
    std::atomic<u64> finish{0};
    std::atomic<bool> done{false};
    const u64 first = frame->value;
    std::thread gpu([&] {
        u64 finished = first;
        while (!done.load()) {
            u64 target = finish.load();
            if (target <= finished) {
                std::this_thread::yield();
                continue;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            vorn_test::signal_timeline(frame, target);
            finished = target;
        }
    });
    constexpr u32 kFrames = 12;
    std::vector<vorn_handle> images;
    for (u32 f = 0; f < kFrames; ++f) {
        frame->value = first + f + 1;  // frame f submitted
        vorn_image_info info = vorn_CreateImageInfo(4, 4);
        info.flags = VORN_IMAGE_DEVICE_LOCAL | VORN_IMAGE_SAMPLED;
        images.push_back(vorn_CreateImage(device, &info));
        vorn_FreeImage(images.back());
        if (f) finish = first + f;  // the frame before finishes during the update
        vorn_UpdateDevice(device);
    }
    u32 alive = 0;
    for (vorn_handle &image : images) alive += vorn_GetByHandle(&image) != nullptr;
    EXPECT_LE(alive, 4u) << "the items of the last frames only";
    finish = first + kFrames;
    done = true;
    gpu.join();
    vorn_DestroyContext(context);
    for (u32 update = 0; update < 3; ++update) vorn_UpdateDevice(device);
    for (vorn_handle &image : images) EXPECT_EQ(vorn_GetByHandle(&image), nullptr);
    vorn_DestroyDevice(device);
}

}  // namespace
