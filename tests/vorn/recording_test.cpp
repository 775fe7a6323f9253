// Recording through command lists: the public vorn_cmd_* calls and the
// back-end operations behind them, recorded into one-time command buffers
// (a command list pointed at the one-time VkCommandBuffer) and checked by
// reading the results back. Runs on lavapipe with validation and
// synchronisation validation on; the program fails at exit when any
// validation message was kept.
#include "descriptors_test_spirv.h"
#include "image_test_support.h"
#include "support/test_device.h"

#include <vorn_vulkan/backend/vk_recording.h>
#include <vorn_vulkan/graph/commands.h>
#include <vorn_vulkan/graph/frame_graph.h>
#include <vorn_vulkan/graph/graph_memory.h>
#include <vorn_vulkan/resources/layer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A command list recording into a one-time command buffer of the shared
// context's device.
struct OneTimeList {
    // Null until begin() succeeds; end() hands it over for submission, so each object serves one
    // recording.
    vorn_imm_recorder *recorder = nullptr;
    VkCommandBuffer buffer = VK_NULL_HANDLE;  // the word the list's recorder points at
    vorn_command_list list = {};

    // Returns false when there is no shared context or no command buffer could be begun. Tests
    // assert on the result, since the list is not filled in then.
    bool begin(u32 queue_type) {
        vorn_context *context = vorn_test::context();
        if (!context) return false;
        recorder = vorn_imm_BeginCommandBuffer(context->device, queue_type);
        if (!recorder) return false;
        buffer = recorder->buffer;
        list.context = context;
        list.device = context->device;
        // The list keeps a pointer to the member above, not the handle itself. The object must
        // therefore stay where it is, without being copied or moved, until recording is over.
        list.recorder = &buffer;
        return true;
    }
    // Makes every write so far visible to the host, submits and waits.
    bool end() {
        // This barrier has to be the last command before submission: waiting for the GPU alone
        // does not make its writes visible to reads through mapped memory.
        image_test::make_visible_to_host(buffer, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_ACCESS_MEMORY_WRITE_BIT);
        return vorn_imm_EndCommandBuffer(recorder) == 1;
    }
};

class Recording : public testing::Test {
protected:
    // The device is taken from the context, so a missing context stops here before it is
    // dereferenced.
    void SetUp() override {
        context = vorn_test::context();
        ASSERT_NE(context, nullptr);
        device = context->device;
    }
    // Checked after each test, so a validation message is charged to the test that caused it. This
    // is also what catches an invalid command that a test expects to be left out of the recording.
    void TearDown() override { EXPECT_EQ(vorn_test::validation_messages(device), ""); }

    // The bytes may be fewer than the size but must not exceed it; an empty vector leaves the
    // contents unset. A failed creation is reported here and null is returned, so callers assert
    // on the pointer again before using it.
    vorn_buffer *host_buffer(u64 size, const std::vector<u8> &bytes) {
        vorn_buffer *buffer = image_test::host_buffer(device, size);
        EXPECT_NE(buffer, nullptr);
        if (buffer && !bytes.empty()) memcpy(vorn_BufferData(buffer), bytes.data(), bytes.size());
        return buffer;
    }

    vorn_context *context = nullptr;
    vorn_device *device = nullptr;
};

// --- Pure helpers ---

TEST(RecordingHelpers, ClipTruncatesTheScissorAndCutsWhatLiesBeforeTheOrigin) {
    struct Case {
        f32 x, y, width, height;
        vorn_scissor expected;
    };
    // Fractions are dropped towards zero, so 100.9 becomes 100 and -5.5 becomes -5. A negative
    // origin moves to 0 and the width shrinks by the same amount, 100 - 5 = 95; at -200 nothing is
    // left and the width stops at 0. The huge width is held at the largest signed 32-bit value.
    const Case cases[] = {
        {10.7f, 20.2f, 100.9f, 50.5f, {10, 20, 100, 50}},
        {0.0f, 0.0f, 64.0f, 64.0f, {0, 0, 64, 64}},
        {-5.5f, 3.0f, 100.0f, 10.0f, {0, 3, 95, 10}},    // -5 cut off the width
        {-200.0f, 0.0f, 100.0f, 10.0f, {0, 0, 0, 10}},   // wholly before the origin
        {1.0f, 1.0f, -4.0f, NAN, {1, 1, 0, 0}},           // no negative or NaN sizes
        {0.0f, 0.0f, 1e20f, 8.0f, {0, 0, 2147483647u, 8}},
    };
    for (const Case &c : cases) {
        vorn_scissor s = vorn__clip_scissor(c.x, c.y, c.width, c.height);
        EXPECT_EQ(s.x, c.expected.x) << c.x;
        EXPECT_EQ(s.y, c.expected.y) << c.y;
        EXPECT_EQ(s.width, c.expected.width) << c.width;
        EXPECT_EQ(s.height, c.expected.height) << c.height;
    }
}

TEST(RecordingHelpers, ReaderStagesMipExtentsAndReadOnlyLayouts) {
    // With no reader stage named, the wait falls back to all commands, the widest choice.
    EXPECT_EQ(vorn__reader_pipeline_stages(0), VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT);
    EXPECT_EQ(vorn__reader_pipeline_stages(VORN_STAGE_VERTEX | VORN_STAGE_FRAGMENT),
              VK_PIPELINE_STAGE_2_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT);
    EXPECT_EQ(vorn__reader_pipeline_stages(VORN_STAGE_COMPUTE), VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT);

    // Each level halves the size and rounds down: 100 >> 3 is 12 and 40 >> 3 is 5.
    VkExtent2D mip3 = vorn__mip_extent(100, 40, 3);
    EXPECT_EQ(mip3.width, 12u);
    EXPECT_EQ(mip3.height, 5u);
    // 40 >> 6 would be 0, but an extent is never allowed below 1 because Vulkan has no empty mip
    // levels.
    VkExtent2D tiny = vorn__mip_extent(100, 40, 6);
    EXPECT_EQ(tiny.width, 1u);
    EXPECT_EQ(tiny.height, 1u);

    // GENERAL is accepted along with the layouts that are read-only by name.
    for (VkImageLayout layout : {VK_IMAGE_LAYOUT_GENERAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                                 VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL, VK_IMAGE_LAYOUT_READ_ONLY_OPTIMAL,
                                 VK_IMAGE_LAYOUT_DEPTH_READ_ONLY_OPTIMAL})
        EXPECT_EQ(vorn__layout_is_read_only(layout), 1) << layout;
    // UNDEFINED and the layouts for attachment output, transfer writes and presentation must all
    // be turned down.
    for (VkImageLayout layout : {VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                                 VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR})
        EXPECT_EQ(vorn__layout_is_read_only(layout), 0) << layout;
}

// --- Compute, state and timestamps ---

TEST_F(Recording, AComputeDispatchThroughTheCommandListWritesTheStorageBuffer) {
    vorn_handle shader = vorn_CreateShaderFromSPV(device, "fill_words.comp", descriptors_test::kFillWordsSpirv,
                                                  sizeof descriptors_test::kFillWordsSpirv, VORN_SHADER_COMPUTE);
    ASSERT_NE(shader.value, 0u);
    vorn_handle handle = vorn_CreateCompute(device, "fill words", shader);
    vorn_compute *compute = (vorn_compute *)vorn_GetByHandle(&handle);
    ASSERT_NE(compute, nullptr);
    // The element is the buffer's slot in the global storage buffer array; the shader learns it
    // through the push constants.
    const u32 count = 100, element = 1010;
    // The 0xEE filler matches none of the expected values, so a word the dispatch missed is
    // noticed.
    vorn_buffer *buffer = host_buffer(count * 4, std::vector<u8>(count * 4, 0xEE));
    ASSERT_NE(buffer, nullptr);
    // The descriptor must be in place before the dispatch runs, since the buffer is reached only
    // through this slot.
    device->platform->update_storage_buffer_descriptor(device, VORN_GLOBAL_STORAGE_BUFFERS, element, buffer,
                                                       device->global_set);
    // Two timestamps around the dispatch, through the table's entry.
    vorn_gpu_profiler profiler = {};
    // A capacity of 2 makes slots 0 and 1 valid, and slot 2 the first one to be refused.
    profiler.query_capacity = 2;
    ASSERT_EQ(device->platform->create_query_pools(context, &profiler), 1);

    OneTimeList one;
    ASSERT_TRUE(one.begin(VORN_QUEUE_COMPUTE));
    device->platform->write_timestamp(&one.list, &profiler, 0, 0, 0);
    vorn_cmd_BindComputePipeline(&one.list, compute);
    // The order matters to the shader: first the slot of the buffer, then the number of words.
    const u32 push[2] = {element, count};
    vorn_cmd_SendPushConstants(&one.list, push, sizeof push);
    // The array holds only 8 bytes, so the call has to judge the size before reading through the
    // pointer.
    vorn_cmd_SendPushConstants(&one.list, push, VORN_PUSH_CONSTANT_SIZE + 4);  // beyond the range: not recorded
    // Rounds up to whole groups of 64: (100 + 63) / 64 is 2, while plain division would give 1 and
    // leave words 64 to 99 unwritten.
    vorn_cmd_DispatchCompute(&one.list, (count + 63) / 64, 1, 1);
    device->platform->write_timestamp(&one.list, &profiler, 0, 1, 1);
    device->platform->write_timestamp(&one.list, &profiler, 0, 2, 1);  // beyond the capacity: not recorded
    ASSERT_TRUE(one.end());

    const u32 *words = (const u32 *)vorn_BufferData(buffer);
    // Word 0 must be 1 and word 99 must be 298. The first wrong word ends the test, which avoids a
    // hundred similar failures.
    for (u32 i = 0; i < count; ++i) ASSERT_EQ(words[i], i * 3 + 1) << "word " << i;
    // The results can be read at once because end() has waited for the submission.
    ASSERT_EQ(device->platform->read_timestamps(&profiler, 0, 2), 1);
    // Equal values are accepted, as a short dispatch may begin and end within one timer tick.
    EXPECT_GE(profiler.results[0][1], profiler.results[0][0]);

    device->platform->cleanup_query_pools(&profiler);
    // The profiler is a local made by hand, so the test itself frees the arrays that creating the
    // pools left in it, one result array for each frame in flight and then the queries.
    for (u32 fif = 0; fif < VORN_FRAMES_IN_FLIGHT; ++fif)
        vorn__allocator_free(context->allocator, profiler.results[fif]);
    vorn__allocator_free(context->allocator, profiler.queries);
    // Freeing at once is possible because the GPU has finished with the buffer.
    vorn_FreeBufferNow(buffer);
    vorn__cleanup_compute(compute);
    vorn_FreeShader(shader);
}

// These calls leave nothing to read back. The test passes when recording and submission succeed
// and TearDown finds no validation message.
TEST_F(Recording, ViewportAndScissorCallsRecordCleanly) {
    // The layer is not created through the library; only the scissor and viewport fields are
    // filled in for the call below.
    vorn_layer layer = {};
    layer.scissor_x = 2;
    layer.scissor_y = 3;
    layer.scissor_width = 40;
    layer.scissor_height = 30;
    layer.viewport = vorn_CreateViewport(0, 0, 64, 64, 0, 1);
    OneTimeList one;
    ASSERT_TRUE(one.begin(VORN_QUEUE_GRAPHICS));
    vorn_cmd_Clip(&one.list, 10.7f, 4.2f, 30.5f, 20.9f, 0.0f, 1.0f);
    vorn_cmd_ViewPort(&one.list, vorn_CreateViewport(1, 2, 3, 4, 0, 1));
    vorn_cmd_Scissor(&one.list, vorn_scissor{1, 2, 3, 4});
    vorn_cmd_LayerViewport(&one.list, &layer);
    // The headless context has no swapchain and no extent: nothing is recorded.
    vorn_cmd_SetScreenSizedViewport(&one.list, 0.0f, 1.0f);
    // Depth bias is reached through the platform table, unlike the public calls above.
    device->platform->set_depth_bias(&one.list, 1.0f, 0.0f, 1.0f);
    ASSERT_TRUE(one.end());
}

// --- Buffers ---

TEST_F(Recording, CopyBufferCopiesTheBytesAndRefusesSizesBeyondEitherBuffer) {
    const u64 size = 3000;
    std::vector<u8> bytes = image_test::pattern(size, 5);
    vorn_buffer *source = host_buffer(size, bytes);
    vorn_buffer *device_copy = image_test::device_buffer(device, size);
    vorn_buffer *destination = host_buffer(size, std::vector<u8>(size, 0));
    // Much smaller than the 3000 bytes asked for later, with a filler that shows whether anything
    // was written.
    vorn_buffer *small = host_buffer(16, std::vector<u8>(16, 0xAB));
    ASSERT_TRUE(source && device_copy && destination && small);

    OneTimeList one;
    ASSERT_TRUE(one.begin(VORN_QUEUE_GRAPHICS));
    vorn_cmd_CopyBuffer(&one.list, source, device_copy, size);
    // The second copy reads what the first one wrote. Commands in one command buffer may overlap,
    // so without this barrier the read could see old bytes, and synchronisation validation would
    // report the hazard.
    VkMemoryBarrier between{VK_STRUCTURE_TYPE_MEMORY_BARRIER};
    between.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    between.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
    vkCmdPipelineBarrier(one.buffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 1, &between, 0,
                         nullptr, 0, nullptr);
    vorn_cmd_CopyBuffer(&one.list, device_copy, destination, size);
    vorn_cmd_CopyBuffer(&one.list, source, small, size);  // too large for the destination: not recorded
    ASSERT_TRUE(one.end());

    // The bytes went host to device to host, so a match proves both copies and their order.
    EXPECT_EQ(image_test::bytes_of(destination, size), bytes);
    EXPECT_EQ(image_test::bytes_of(small, 16), std::vector<u8>(16, 0xAB));
    for (vorn_buffer *b : {source, device_copy, destination, small}) vorn_FreeBufferNow(b);
}

// Upload lists gather their regions in the thread's frame-graph arena: an
// immediate graph on the headless context gives the thread one.
class UploadLists : public Recording {
protected:
    void SetUp() override {
        // The base fixture goes first because it sets the context that the graph needs.
        Recording::SetUp();
        ASSERT_EQ(vorn_BeginImmediateFrameGraph(context, "upload lists", nullptr), 1);
    }
    void TearDown() override {
        // Cleaned up before the base check, so messages raised by the cleanup are caught too. A
        // test may already have done this itself, so the call has to accept being made twice.
        vorn__cleanup_frame_graph_builder();
        Recording::TearDown();
    }
};

TEST_F(UploadLists, TwoRegionsAreCopiedAndTheListIsEmptyAfterwards) {
    // Four small host buffers share one pool, so one list covers both pairs.
    std::vector<u8> first = image_test::pattern(256, 1), second = image_test::pattern(512, 2);
    vorn_buffer *a = host_buffer(256, first), *b = host_buffer(512, second);
    vorn_buffer *c = host_buffer(256, std::vector<u8>(256, 0)), *d = host_buffer(512, std::vector<u8>(512, 0));
    ASSERT_TRUE(a && b && c && d);
    // A list has a single source and a single destination, with regions placed by offset in their
    // pools. Both pairs fit in one list only if the pool is the same.
    ASSERT_EQ(a->memory_pool, d->memory_pool);

    vorn_buffer_upload upload = {};
    OneTimeList one;
    ASSERT_TRUE(one.begin(VORN_QUEUE_TRANSFER));
    EXPECT_EQ(vorn_cmd_UploadBuffer(&one.list, &upload), 0);  // empty: nothing recorded
    vorn_AddCopyCommand(context, &upload, a, c, 256);
    vorn_AddCopyCommand(context, &upload, b, d, 512);
    ASSERT_EQ(vorn__vector_count(upload.regions), 2u);
    EXPECT_EQ(upload.flags, 1u);
    // Recording empties the list, so the same regions cannot be copied twice; the second call
    // below finds nothing and returns 0.
    EXPECT_EQ(vorn_cmd_UploadBuffer(&one.list, &upload), 1);
    EXPECT_EQ(upload.regions, nullptr);
    EXPECT_EQ(upload.source, nullptr);
    EXPECT_EQ(upload.destination, nullptr);
    EXPECT_EQ(vorn_cmd_UploadBuffer(&one.list, &upload), 0);
    ASSERT_TRUE(one.end());

    EXPECT_EQ(image_test::bytes_of(c, 256), first);
    EXPECT_EQ(image_test::bytes_of(d, 512), second);
    for (vorn_buffer *x : {a, b, c, d}) vorn_FreeBufferNow(x);
}

// Only the bookkeeping is checked here. The list is never recorded, so it does not matter that all
// its regions name the same 8 bytes.
TEST_F(UploadLists, RegionsGrowFromSixteenByHalvesAndBadRegionsAreDropped) {
    vorn_buffer *source = host_buffer(64, {}), *destination = host_buffer(64, {});
    vorn_buffer *elsewhere = image_test::device_buffer(device, 64);  // another pool
    ASSERT_TRUE(source && destination && elsewhere);
    // The refusal of a foreign target below means something only if the pools really differ.
    ASSERT_NE(elsewhere->memory_pool, destination->memory_pool);
    vorn_buffer_upload upload = {};
    for (u32 i = 0; i < 16; ++i) vorn_AddCopyCommand(context, &upload, source, destination, 8);
    EXPECT_EQ(vorn__vector_capacity(upload.regions), 16u);
    // The seventeenth region no longer fits, and the capacity grows by half: 16 + 8 = 24.
    vorn_AddCopyCommand(context, &upload, source, destination, 8);
    EXPECT_EQ(vorn__vector_count(upload.regions), 17u);
    EXPECT_EQ(vorn__vector_capacity(upload.regions), 24u);
    // Offsets count from the start of the pool, not of the buffer, because the copy works on the
    // pool's Vulkan buffer.
    EXPECT_EQ(upload.regions[16].source_offset, source->offset);
    EXPECT_EQ(upload.regions[16].destination_offset, destination->offset);
    EXPECT_EQ(upload.regions[16].size, 8u);

    vorn_AddCopyCommand(context, &upload, source, destination, source->size + 1);  // larger than the buffers
    vorn_AddCopyCommand(context, &upload, source, elsewhere, 8);  // a target in another pool
    vorn_AddCopyCommand(context, &upload, source, destination, 0);  // nothing to copy
    vorn_AddCopyCommand(context, &upload, nullptr, destination, 8);
    // All four bad regions were dropped without disturbing the 17 good ones.
    EXPECT_EQ(vorn__vector_count(upload.regions), 17u);
    // The refused region aimed at the other pool must not have replaced the list's target.
    EXPECT_EQ(upload.destination, destination);

    // Without a frame-graph arena the region is dropped.
    vorn__cleanup_frame_graph_builder();
    // A fresh list has no storage yet, so its first region would have to come from the arena that
    // is now gone.
    vorn_buffer_upload other = {};
    vorn_AddCopyCommand(context, &other, source, destination, 8);
    EXPECT_EQ(vorn__vector_count(other.regions), 0u);
    EXPECT_EQ(other.flags, 0u);
    for (vorn_buffer *x : {source, destination, elsewhere}) vorn_FreeBufferNow(x);
}

// --- Images ---

// An image resource as a graph would hand it to a pass: the node carries a
// copy of the image record and points at the image's layout.
vorn_resource_node image_node(vorn_image *image) {
    vorn_resource_node node = {};
    node.kind = VORN_RESOURCE_IMAGE;
    // Later changes to the image do not reach this copy, except for the layout, which is shared
    // through the pointer below. The image must therefore outlive the node.
    node.image = *image;
    node.layout_location = &image->layout;
    return node;
}

// Uploads `bytes` into one mip and leaves the whole image in `layout`.
void fill_mip(vorn_device *device, vorn_image *image, u32 mip, const std::vector<u8> &bytes, u32 layout) {
    // The bytes must be tightly packed and fill the mip exactly, because the copy region below
    // leaves the row length at 0.
    vorn_buffer *staging = vorn_CreateStagingBuffer(device, bytes.size(), bytes.data());
    ASSERT_NE(staging, nullptr);
    vorn_imm_recorder *recorder = vorn_imm_BeginCommandBuffer(device, VORN_QUEUE_GRAPHICS);
    ASSERT_NE(recorder, nullptr);
    u32 mips = vorn__image_mip_levels(image);
    // All mips are moved, not just the one written, so the image keeps a single layout that its
    // record can describe.
    ASSERT_EQ(vorn__vk_transition_image_layout(recorder, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, mips, 0, 1),
              1);
    // The region must have the size of the mip, not of the image: mip 3 of a 100x40 image is 12x5.
    VkExtent2D extent = vorn__mip_extent(image->info.width, image->info.height, mip);
    VkBufferImageCopy region = {};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, mip, 0, 1};
    region.imageExtent = {extent.width, extent.height, 1};
    ASSERT_EQ(vorn__vk_copy_buffer_regions_to_image(recorder, &region, 1, staging, 0, image), 1);
    ASSERT_EQ(vorn__vk_transition_image_layout(recorder, image, layout, 0, mips, 0, 1), 1);
    ASSERT_EQ(vorn_imm_EndCommandBuffer(recorder), 1);
    // The staging buffer can go only now, after the submission that reads it has ended.
    vorn_FreeBufferNow(staging);
}

// Both images have five mips, 0 to 4, so mip 3 exists and mip 5 does not. Source and destination
// are the same size, so the blit does no scaling and must give the same bytes as the copy.
TEST_F(Recording, CopyAndBlitOfMipThreeBetween100x40ImagesMove12x5Texels) {
    struct Case {
        const char *what;
        bool blit;
    };
    for (Case c : {Case{"copy", false}, Case{"blit", true}}) {
        vorn_image source, destination;
        ASSERT_TRUE(image_test::create(device, &source, image_test::info(100, 40, 5, 37, image_test::kTransferImage)));
        ASSERT_TRUE(
            image_test::create(device, &destination, image_test::info(100, 40, 5, 37, image_test::kTransferImage)));
        // 12 * 5 texels of 4 bytes make 240 bytes. Copy and blit use different patterns, so a
        // result left over from the first round cannot pass in the second.
        std::vector<u8> texels = image_test::pattern(12 * 5 * 4, c.blit ? 9 : 3);
        fill_mip(device, &source, 3, texels, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        // Zeroes in the destination make sure that a match comes from the command under test.
        fill_mip(device, &destination, 3, std::vector<u8>(texels.size(), 0), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        vorn_resource_node from = image_node(&source), to = image_node(&destination);

        OneTimeList one;
        ASSERT_TRUE(one.begin(VORN_QUEUE_GRAPHICS));
        if (c.blit) device->platform->blit_image_mip(&one.list, &from, &to, 3, VORN_STAGE_FRAGMENT);
        else vorn_cmd_CopyImage(&one.list, &from, &to, 3, VORN_STAGE_FRAGMENT);
        vorn_cmd_CopyImage(&one.list, &from, &to, 5, 0);  // no mip 5: nothing recorded
        ASSERT_TRUE(one.end());

        // Both images are back in the layout they were in.
        EXPECT_EQ(source.layout, (u32)VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL) << c.what;
        EXPECT_EQ(destination.backend->layout, (u32)VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL) << c.what;
        EXPECT_EQ(image_test::read_back(device, &destination, 3), texels) << c.what;
        image_test::destroy(&source);
        image_test::destroy(&destination);
    }
}

TEST_F(Recording, ClearImageZeroesMipZeroAndKeepsTheImageLayout) {
    vorn_image image;
    ASSERT_TRUE(image_test::create(device, &image, image_test::info(8, 8, 1, 37, image_test::kTransferImage)));
    // The mip starts with a pattern, so zeroes at the end can only come from the clear.
    fill_mip(device, &image, 0, image_test::pattern(8 * 8 * 4, 4), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    OneTimeList one;
    ASSERT_TRUE(one.begin(VORN_QUEUE_GRAPHICS));
    EXPECT_EQ(device->platform->clear_image(&one.list, &image), 1);
    // A null image is refused with 0, and the recording stays valid and is still submitted.
    EXPECT_EQ(device->platform->clear_image(&one.list, nullptr), 0);
    ASSERT_TRUE(one.end());
    // Clearing needs a layout that can be written, so the image has to be moved back to the one it
    // had.
    EXPECT_EQ(image.backend->layout, (u32)VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    EXPECT_EQ(device->platform->is_image_layout_read_only(&image), 1);
    EXPECT_EQ(image_test::read_back(device, &image, 0), std::vector<u8>(8 * 8 * 4, 0));
    image_test::destroy(&image);
}

// A colour attachment cleared by beginning rendering, optionally drawn with
// four samples and resolved into a single-sample image, read back.
TEST_F(Recording, BeginRenderPassClearsToTheResourceColourAndResolvesMultisampledTargets) {
    const u32 size = 16;
    const u32 attachment_flags = image_test::kTransferImage | VORN_IMAGE_COLOR_ATTACHMENT;
    // With one sample the target is rendered to directly. With four, a second image is rendered to
    // and the target receives only the resolved result; the read-back is the same for both.
    for (u32 samples : {1u, 4u}) {
        vorn_image target, multisampled;
        ASSERT_TRUE(image_test::create(device, &target, image_test::info(size, size, 1, 37, attachment_flags)));
        vorn_image *drawn = &target;
        if (samples > 1) {
            // Filled in by hand because the sample count must be set in the record before the
            // image is created, and is passed to the creation call as well.
            multisampled = vorn_image{};
            multisampled.tag = vorn__make_tag(VORN_KIND_IMAGE);
            multisampled.info = image_test::info(size, size, 1, 37, VORN_IMAGE_COLOR_ATTACHMENT);
            multisampled.info.samples = samples;
            ASSERT_EQ(device->platform->create_image(device, nullptr, &multisampled, 1, samples,
                                                     VORN_IMAGE_COLOR_ATTACHMENT),
                      1);
            drawn = &multisampled;
        }
        vorn_image_view *view = device->platform->create_image_view(device, drawn, VK_IMAGE_VIEW_TYPE_2D, 1, 0, 0, 1,
                                                                    nullptr);
        vorn_image_view *resolve_view = nullptr;
        if (samples > 1)
            resolve_view = device->platform->create_image_view(device, &target, VK_IMAGE_VIEW_TYPE_2D, 1, 0, 0, 1,
                                                               nullptr);
        ASSERT_NE(view, nullptr);

        vorn_resource_node node = image_node(drawn);
        // The clear colour is taken from the resource node; the attachment below only says that a
        // clear is wanted.
        vorn_SetResourceClearColor(&node, 0.0f, 1.0f, 0.0f, 1.0f);
        vorn_linear_arena arena = {};
        ASSERT_EQ(vorn__init_linear_arena(&arena, device->allocator, nullptr, 4096), 1);
        vorn_rendering_info info = {};
        vorn_color_attachment color = {};
        color.layout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        color.load_op = VK_ATTACHMENT_LOAD_OP_CLEAR;
        // After the resolve nobody reads the multisampled texels, so they may be discarded. The
        // single-sample target is read back and must be stored.
        color.store_op = samples > 1 ? VK_ATTACHMENT_STORE_OP_DONT_CARE : VK_ATTACHMENT_STORE_OP_STORE;
        color.format = 37;
        // The attachment holds the address of the local pointer, so the view variable has to live
        // until recording is done.
        color.view = &view;
        color.node = &node;
        if (samples > 1) {
            color.resolve_view = &resolve_view;
            color.resolve_layout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        }
        ASSERT_NE(vorn__arena_push(&arena, &info.color_attachments, color), nullptr);
        // The area is also given by address, here into the node's copy of the image record.
        info.area_width = &node.image.info.width;
        info.area_height = &node.image.info.height;
        info.samples = samples;

        OneTimeList one;
        ASSERT_TRUE(one.begin(VORN_QUEUE_GRAPHICS));
        // With one sample both entries are the same image, and the second transition starts from
        // the layout it already has.
        for (vorn_image *image : {&target, drawn})
            ASSERT_EQ(vorn__vk_transition_image_layout(one.recorder, image, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, 0,
                                                       1, 0, 1),
                      1);
        // Nothing is drawn between begin and end, so the colour that is read back comes from the
        // load operation alone.
        ASSERT_EQ(device->platform->begin_render_pass(&one.list, &info), 1);
        device->backend->cmd_end_rendering(one.buffer);
        ASSERT_TRUE(one.end());

        std::vector<u8> green(size * size * 4);
        // Bytes 1 and 3 of each texel are 0xFF and the others 0, which is opaque green.
        for (u32 i = 0; i < size * size; ++i) green[i * 4 + 1] = green[i * 4 + 3] = 0xFF;
        EXPECT_EQ(image_test::read_back(device, &target, 0), green) << samples << " samples";
        vorn__free_linear_arena(&arena);
        // The views are freed before the images they were made from.
        vorn__vk_free_image_view(device, view);
        if (resolve_view) vorn__vk_free_image_view(device, resolve_view);
        if (samples > 1) image_test::destroy(&multisampled);
        image_test::destroy(&target);
    }
}

TEST_F(Recording, HandleGettersGiveTheVulkanHandlesOrNull) {
    vorn_buffer *buffer = host_buffer(64, {});
    ASSERT_NE(buffer, nullptr);
    vorn_platform *t = device->platform;
    // Buffers are parts of a pool, so the handle is that of the pool's Vulkan buffer, and the
    // position inside it has to come from the buffer's offset.
    EXPECT_EQ(t->get_buffer_handle(buffer), (void *)buffer->memory_pool->backend->buffer);
    // The second argument selects the handle: 0 for the buffer, 1 for its memory, and null for an
    // unknown value such as 2.
    EXPECT_EQ(t->get_buffer_pool_handle(buffer, 0), (void *)buffer->memory_pool->backend->buffer);
    EXPECT_EQ(t->get_buffer_pool_handle(buffer, 1), (void *)buffer->memory_pool->backend->memory);
    EXPECT_EQ(t->get_buffer_pool_handle(buffer, 2), nullptr);
    vorn_resource_node node = {};
    node.kind = VORN_RESOURCE_BUFFER;
    node.buffer = buffer;
    // The node's kind decides whether its buffer or its image is looked at.
    EXPECT_EQ(t->get_resource_handle(&node), (void *)buffer->memory_pool->backend->buffer);
    vorn_image image;
    ASSERT_TRUE(image_test::create(device, &image, image_test::info(4, 4, 1, 37, image_test::kTransferImage)));
    vorn_resource_node image_resource = image_node(&image);
    EXPECT_EQ(t->get_resource_handle(&image_resource), (void *)image.backend->image);
    EXPECT_EQ(t->get_resource_handle(nullptr), nullptr);
    // The headless context has no swapchain.
    EXPECT_EQ(t->get_current_swapchain_image(context->swapchain), nullptr);
    // Without a swapchain the getter returns null instead of looking up the index.
    EXPECT_EQ(t->get_swapchain_image_view(nullptr, 0), nullptr);
    image_test::destroy(&image);
    vorn_FreeBufferNow(buffer);
}

}  // namespace
