// One-time command buffers and what they record: layout transitions with
// masks from the layouts and the queue, buffer copies, buffer-to-image
// copies, mip chains. Device tests run on lavapipe with validation and
// synchronisation validation on, and read every result back.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "image_test_support.h"
#include "support/test_device.h"

namespace {

using image_test::kTransferImage;

// --- Pure tables ---

struct MaskCase {
    VkImageLayout layout;
    // VORN_QUEUE_ bits of the queue that records the barrier. They narrow the stages but not the
    // access mask, whose function does not take them.
    u32 capabilities;
    u32 access;
    u32 stages;
};

// Runs both mask functions over a table of layouts. The same layout appears with different queues
// to show the narrowing: SHADER_READ_ONLY gives vertex, fragment and compute stages on a graphics
// queue, compute alone on a compute queue, and the bottom of the pipe on a transfer queue.
TEST(VkLayoutMasks, AccessAndStagesFollowTheLayoutAndTheQueue) {
    const u32 G = VORN_QUEUE_GRAPHICS | VORN_QUEUE_COMPUTE | VORN_QUEUE_TRANSFER;  // a graphics queue
    const u32 C = VORN_QUEUE_COMPUTE | VORN_QUEUE_TRANSFER;                        // compute only
    const u32 T = VORN_QUEUE_TRANSFER;                                             // transfer only
    // Stands in when the queue has none of the layout's stages, because a barrier may not name a
    // stage its queue family lacks and a mask of 0 is not generally allowed. The last two rows
    // show that layouts without an entry of their own get it too, even on a graphics queue.
    const u32 bottom = VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT;
    const u32 shader_read = VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT |
                            VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;
    // Depth can be read and written both before and after the fragment shader runs, so a barrier
    // has to cover both test stages.
    const u32 tests = VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
    const u32 shader_rw = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
    const u32 colour_rw = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    const u32 depth_rw = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    // A read-only depth image can serve the depth test and be sampled in a shader at the same
    // time, so both reads are in the mask.
    const u32 depth_read = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_SHADER_READ_BIT;
    const MaskCase cases[] = {
        {VK_IMAGE_LAYOUT_UNDEFINED, G, 0, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT},
        {VK_IMAGE_LAYOUT_UNDEFINED, T, 0, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT},
        {VK_IMAGE_LAYOUT_GENERAL, G, shader_rw, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT},
        {VK_IMAGE_LAYOUT_GENERAL, C, shader_rw, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT},
        {VK_IMAGE_LAYOUT_GENERAL, T, shader_rw, bottom},
        {VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, G, colour_rw, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT},
        {VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, C, colour_rw, bottom},
        {VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, G, depth_rw, tests},
        {VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, T, depth_rw, bottom},
        {VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL, G, depth_read, shader_read},
        {VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL, C, depth_read, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT},
        {VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL, T, depth_read, bottom},
        {VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, G, VK_ACCESS_SHADER_READ_BIT, shader_read},
        {VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, C, VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT},
        {VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, T, VK_ACCESS_SHADER_READ_BIT, bottom},
        {VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, T, VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT},
        {VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, G, VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT},
        {VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, G, VK_ACCESS_MEMORY_READ_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT},
        {VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, C, VK_ACCESS_MEMORY_READ_BIT, bottom},
        {VK_IMAGE_LAYOUT_PREINITIALIZED, G, VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT, bottom},
        {VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL, G, VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT, bottom},
    };
    for (const MaskCase &c : cases) {
        EXPECT_EQ(vorn__vk_layout_access_mask(c.layout), c.access) << "layout " << c.layout;
        EXPECT_EQ(vorn__vk_layout_stage_mask(c.layout, c.capabilities), c.stages)
            << "layout " << c.layout << " queue " << c.capabilities;
    }
}

// A barrier on a combined format normally has to name depth and stencil together, so
// D24_UNORM_S8_UINT gives both bits. X8_D24 has 8 unused bits where the stencil would be and gives
// depth alone; formats with neither count as colour.
TEST(VkLayoutMasks, TransitionsTakeTheirAspectFromTheFormat) {
    const u32 D = VK_IMAGE_ASPECT_DEPTH_BIT, S = VK_IMAGE_ASPECT_STENCIL_BIT, C = VK_IMAGE_ASPECT_COLOR_BIT;
    const std::pair<VkFormat, u32> cases[] = {
        {VK_FORMAT_D16_UNORM, D},          {VK_FORMAT_D32_SFLOAT, D},
        {VK_FORMAT_D16_UNORM_S8_UINT, D | S}, {VK_FORMAT_D24_UNORM_S8_UINT, D | S},
        {VK_FORMAT_D32_SFLOAT_S8_UINT, D | S}, {VK_FORMAT_X8_D24_UNORM_PACK32, D},
        {VK_FORMAT_S8_UINT, S},            {VK_FORMAT_R8G8B8A8_UNORM, C},
    };
    for (const auto &c : cases) EXPECT_EQ(vorn__vk_transition_aspect(c.first), c.second) << "format " << c.first;
}

// --- On lavapipe ---

class VkOneTime : public ::testing::Test {
  protected:
    // The fixture does not destroy this device, so whatever a test makes on it has to be released
    // in TearDown.
    void SetUp() override {
        device = vorn_test::device();
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override {
        // This runs after a failed assertion as well, which is why the helpers below register what
        // they make instead of leaving it to the tests.
        for (vorn_image &image : images) image_test::destroy(&image);
        for (vorn_buffer *buffer : buffers) vorn_FreeBufferNow(buffer);
    }
    vorn_image *image(const vorn_image_info &info) {
        // The record is added before it is filled, so that TearDown sees it even if creation
        // fails. On failure the pointer returned is still not null; the tests therefore check its
        // backend.
        images.emplace_back();
        EXPECT_TRUE(image_test::create(device, &images.back(), info));
        return &images.back();
    }
    // Notes the buffer for TearDown and passes it through. A null buffer fails the test and is
    // returned unstored, so callers assert before using it.
    vorn_buffer *keep(vorn_buffer *buffer) {
        EXPECT_NE(buffer, nullptr);
        if (buffer) buffers.push_back(buffer);
        return buffer;
    }
    // A staging buffer holding `bytes`.
    vorn_buffer *staging(const std::vector<u8> &bytes) {
        return keep(vorn_CreateStagingBuffer(device, bytes.size(), bytes.data()));
    }
    vorn_device *device = nullptr;
    // A deque, because adding at its end leaves earlier elements where they are. In a vector, a
    // second image could move the first and break the pointer a test holds.
    std::deque<vorn_image> images;
    std::vector<vorn_buffer *> buffers;
};

TEST_F(VkOneTime, BuffersMakeAByteExactRoundTripThroughDeviceLocalMemory) {
    const u64 size = 3000;
    std::vector<u8> bytes = image_test::pattern(size, 1);
    vorn_buffer *source = staging(bytes);
    // Device-local memory may not be readable by the CPU, so the bytes go through a third,
    // host-visible buffer to be compared.
    vorn_buffer *middle = keep(image_test::device_buffer(device, size));
    vorn_buffer *back = keep(image_test::host_buffer(device, size));
    ASSERT_TRUE(source && middle && back);

    vorn_imm_recorder *recorder = vorn_imm_BeginCommandBuffer(device, VORN_QUEUE_TRANSFER);
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(vorn_imm_CopyBuffer(recorder, source, middle, size), 1);
    // Ending submits the work and waits for it. That is why the next recorder can read the middle
    // buffer without a barrier in this test, and why the final bytes can be compared straight
    // away.
    EXPECT_EQ(vorn_imm_EndCommandBuffer(recorder), 1);

    recorder = vorn_imm_BeginCommandBuffer(device, VORN_QUEUE_GRAPHICS);
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(vorn_imm_CopyBuffer(recorder, middle, back, size), 1);
    EXPECT_EQ(vorn_imm_EndCommandBuffer(recorder), 1);
    EXPECT_EQ(image_test::bytes_of(back, size), bytes);
}

TEST_F(VkOneTime, CopiesWithOffsetsLandWhereAskedAndCopiesPastABufferAreRefused) {
    std::vector<u8> bytes = image_test::pattern(512, 2);
    vorn_buffer *source = staging(bytes);
    vorn_buffer *back = keep(image_test::host_buffer(device, 512));
    ASSERT_TRUE(source && back);
    // Buffers may be larger than asked for, never smaller: their size is the bound.
    ASSERT_GE(source->size, 512u);
    ASSERT_GE(back->size, 512u);
    // A known fill makes stray writes visible: the comparison at the end covers the whole buffer,
    // not just the ranges copied.
    memset(vorn_BufferData(back), 0xEE, back->size);

    vorn_imm_recorder *recorder = vorn_imm_BeginCommandBuffer(device, VORN_QUEUE_GRAPHICS);
    ASSERT_NE(recorder, nullptr);
    // The arguments after the buffers are size, source offset and destination offset: bytes 8 to
    // 107 of the source land at 300 to 399.
    EXPECT_EQ(device->platform->imm_copy_buffer(recorder, source, back, 100, 8, 300), 1);
    // Ends exactly at the end of the destination, which must still be accepted; a bound test that
    // refuses equality would fail here. The range starts at 492 or later, so it does not overlap
    // the first copy.
    EXPECT_EQ(device->platform->imm_copy_buffer(recorder, source, back, 20, 0, back->size - 20), 1);
    // Out of range: nothing recorded (a copy past the buffer would overwrite its pool neighbours).
    EXPECT_EQ(device->platform->imm_copy_buffer(recorder, source, back, 100, source->size - 50, 0), 0);
    // The same on the destination side: 100 bytes starting 50 before the end would run 50 bytes
    // over.
    EXPECT_EQ(device->platform->imm_copy_buffer(recorder, source, back, 100, 0, back->size - 50), 0);
    // Offset plus size wraps around in 64 bits here: (2^64 - 11) + 100 comes out as 89, which
    // would pass a plain comparison of the sum with the buffer size. In the next line the size is
    // the huge one and the sum wraps to 15.
    EXPECT_EQ(device->platform->imm_copy_buffer(recorder, source, back, 100, ~0ull - 10, 0), 0);
    EXPECT_EQ(device->platform->imm_copy_buffer(recorder, source, back, ~0ull, 16, 0), 0);
    EXPECT_EQ(vorn_imm_CopyBuffer(recorder, source, back, source->size + 1), 0);
    // A refused copy does not spoil the recorder: it still ends successfully and the two accepted
    // copies are carried out.
    EXPECT_EQ(vorn_imm_EndCommandBuffer(recorder), 1);

    std::vector<u8> expected(back->size, 0xEE);
    std::copy(bytes.begin() + 8, bytes.begin() + 108, expected.begin() + 300);
    std::copy(bytes.begin(), bytes.begin() + 20, expected.end() - 20);
    EXPECT_EQ(image_test::bytes_of(back, back->size), expected);
}

TEST_F(VkOneTime, AnImageUploadedFromStagingReadsBackByteExact) {
    // An odd size, 17 x 9, with 612 bytes of tightly packed texels, so that a wrong row length
    // would show up in the comparison.
    const u32 width = 17, height = 9;
    std::vector<u8> pixels = image_test::pattern((u64)width * height * 4, 3);
    vorn_buffer *source = staging(pixels);
    vorn_image *target = image(image_test::info(width, height, 1, VK_FORMAT_R8G8B8A8_UNORM, kTransferImage));
    ASSERT_TRUE(source && target->backend);

    vorn_imm_recorder *recorder = vorn_imm_BeginCommandBuffer(device, VORN_QUEUE_GRAPHICS);
    ASSERT_NE(recorder, nullptr);
    // The numbers are the kind of layout, then base mip, mip count, base layer and layer count.
    // Kind 4 is the transfer destination and kind 1, used below, the layout for shader reads.
    EXPECT_EQ(vorn_imm_TransitionImage(recorder, target, 4, 0, 1, 0, 1), 1);
    // The tracked layout changes when the transition is recorded, not when the GPU carries it out,
    // so later commands in the same recorder can rely on it.
    EXPECT_EQ(target->backend->layout, (u32)VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    EXPECT_EQ(device->platform->copy_buffer_to_image(recorder, source, 0, target, width, height), 1);
    EXPECT_EQ(vorn_imm_TransitionImage(recorder, target, 1, 0, 1, 0, 1), 1);
    EXPECT_EQ(vorn_imm_EndCommandBuffer(recorder), 1);
    EXPECT_EQ(device->platform->get_image_layout(target), (u32)VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    // The layout is kept twice, in the image and in its backend record; both must agree after the
    // transition.
    EXPECT_EQ(target->layout, (u32)VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);

    EXPECT_EQ(image_test::read_back(device, target, 0), pixels);
}

TEST_F(VkOneTime, ATransitionOfMoreMipsThanTheImageHasCoversTheMipsItHas) {
    // 512 x 4 with 10 mips; the last is 1 x 1.
    vorn_image *target = image(image_test::info(512, 4, 10, VK_FORMAT_R8G8B8A8_UNORM, kTransferImage));
    std::vector<u8> texel = {1, 2, 3, 4};
    vorn_buffer *source = staging(texel);
    ASSERT_TRUE(target->backend && source);

    vorn_imm_recorder *recorder = vorn_imm_BeginCommandBuffer(device, VORN_QUEUE_GRAPHICS);
    ASSERT_NE(recorder, nullptr);
    // Asks for 16 mips and 4 layers, more than there are. This entry point lowers the counts to
    // what the image has, whereas vorn__vk_transition_image_layout, tested below, refuses such a
    // range.
    EXPECT_EQ(vorn_imm_TransitionImage(recorder, target, 4, 0, 16, 0, 4), 1);
    // Mip 9 is a transfer destination now: the validation layer checks the
    // layout of every mip a copy writes.
    VkBufferImageCopy region = {};
    // Mip 9 is the tenth and last: 512 halved nine times is 1, so the region is a single texel of
    // 4 bytes.
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 9, 0, 1};
    region.imageExtent = {1, 1, 1};
    EXPECT_EQ(device->platform->copy_buffer_regions_to_image(recorder, &region, 1, source, 0, target), 1);
    // From a later base mip the count is lowered to the mips left.
    EXPECT_EQ(vorn_imm_TransitionImage(recorder, target, 3, 4, 16, 0, 1), 1);
    // A base beyond the image is refused.
    EXPECT_EQ(vorn_imm_TransitionImage(recorder, target, 3, 10, 1, 0, 1), 0);
    // The base layer follows the same rule as the base mip: a start beyond the image is refused,
    // not moved back into it.
    EXPECT_EQ(vorn_imm_TransitionImage(recorder, target, 3, 0, 1, 1, 1), 0);
    EXPECT_EQ(vorn_imm_EndCommandBuffer(recorder), 1);
}

TEST_F(VkOneTime, TransitionsToUndefinedOrOutsideTheImageAreRefused) {
    vorn_image *target = image(image_test::info(8, 8, 2, VK_FORMAT_R8G8B8A8_UNORM, kTransferImage));
    ASSERT_NE(target->backend, nullptr);
    vorn_imm_recorder *recorder = vorn_imm_BeginCommandBuffer(device, VORN_QUEUE_GRAPHICS);
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(device->platform->transition_image(recorder, target, 0, 0, 1, 0, 1), 0);  // kind 0: UNDEFINED
    EXPECT_EQ(device->platform->transition_image(recorder, target, 9, 0, 1, 0, 1), 0);  // unknown kind
    // Base 1 with 2 mips would reach a third mip of an image that has two. At this level the range
    // is refused instead of lowered, and so is the layer count of 0 in the next line.
    EXPECT_EQ(vorn__vk_transition_image_layout(recorder, target, VK_IMAGE_LAYOUT_GENERAL, 1, 2, 0, 1), 0);
    EXPECT_EQ(vorn__vk_transition_image_layout(recorder, target, VK_IMAGE_LAYOUT_GENERAL, 0, 1, 0, 0), 0);
    // Refusals must leave the tracked layout alone. Callers do not pass the old layout, so a value
    // changed without a barrier would make the next transition start from a layout the image is
    // not in.
    EXPECT_EQ(target->backend->layout, (u32)VK_IMAGE_LAYOUT_UNDEFINED);
    // Kind 2 is GENERAL. The range covers both mips exactly, which shows that the recorder and the
    // image are still usable after four refusals.
    EXPECT_EQ(device->platform->transition_image(recorder, target, 2, 0, 2, 0, 1), 1);
    EXPECT_EQ(target->backend->layout, (u32)VK_IMAGE_LAYOUT_GENERAL);
    EXPECT_EQ(vorn_imm_EndCommandBuffer(recorder), 1);
}

TEST_F(VkOneTime, ADepthImageMovesToItsReadOnlyLayout) {
    vorn_image *depth = image(image_test::info(16, 16, 1, VK_FORMAT_D32_SFLOAT,
                                               VORN_IMAGE_DEPTH_STENCIL_ATTACHMENT | VORN_IMAGE_SAMPLED));
    ASSERT_NE(depth->backend, nullptr);
    vorn_imm_recorder *recorder = vorn_imm_BeginCommandBuffer(device, VORN_QUEUE_GRAPHICS);
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(vorn_imm_TransitionImage(recorder, depth, 6, 0, 1, 0, 1), 1);  // attachment
    EXPECT_EQ(vorn_imm_TransitionImage(recorder, depth, 1, 0, 1, 0, 1), 1);  // read-only
    // Kind 1 depends on the format: it gave SHADER_READ_ONLY for the colour image above and gives
    // the depth-stencil read-only layout here.
    EXPECT_EQ(depth->backend->layout, (u32)VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL);
    EXPECT_EQ(vorn_imm_EndCommandBuffer(recorder), 1);
}

// A uniform colour in mip 0 stays that colour down the whole chain.
TEST_F(VkOneTime, AMipChainBlitsDownToOneTexelAndEndsReadyForShaders) {
    // The longer side sets the length of the chain: 256 down to 1 takes 9 mips. The height reaches
    // 1 at mip 6 already and has to stay at 1, not drop to 0, for mips 7 and 8.
    const u32 width = 256, height = 64, mips = 9;
    std::vector<u8> red((u64)width * height * 4);
    // The vector starts zeroed, so setting bytes 0 and 3 of a texel gives opaque red. Averaging
    // equal texels changes nothing, so the expected value is exact at each level.
    for (u64 i = 0; i < red.size(); i += 4) red[i] = 255, red[i + 3] = 255;
    vorn_buffer *source = staging(red);
    vorn_image *target = image(image_test::info(width, height, mips, VK_FORMAT_R8G8B8A8_UNORM, kTransferImage));
    ASSERT_TRUE(source && target->backend);

    vorn_imm_recorder *recorder = vorn_imm_BeginCommandBuffer(device, VORN_QUEUE_GRAPHICS);
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(device->platform->generate_mipmaps(recorder, target), 0);  // not yet a transfer destination
    // The whole chain is moved, not just mip 0, because the blits write into the smaller mips as
    // well.
    EXPECT_EQ(vorn_imm_TransitionImage(recorder, target, 4, 0, mips, 0, 1), 1);
    EXPECT_EQ(device->platform->copy_buffer_to_image(recorder, source, 0, target, width, height), 1);
    // Expects its image as a transfer destination with mip 0 filled, and leaves it readable by
    // shaders, so no further transition is recorded before ending.
    EXPECT_EQ(device->platform->generate_mipmaps(recorder, target), 1);
    EXPECT_EQ(device->platform->get_image_layout(target), (u32)VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    EXPECT_EQ(vorn_imm_EndCommandBuffer(recorder), 1);

    // Mip 8 is the last one, 1 x 1, and depends on every blit before it.
    std::vector<u8> last = image_test::read_back(device, target, 8);
    EXPECT_EQ(last, (std::vector<u8>{255, 0, 0, 255}));
    // Mip 4 is 256 / 16 by 64 / 16, a level where both sides are still above 1.
    std::vector<u8> fourth = image_test::read_back(device, target, 4);  // 16 x 4
    ASSERT_EQ(fourth.size(), 16u * 4u * 4u);
    for (u64 i = 0; i < fourth.size(); i += 4) ASSERT_EQ(fourth[i], 255) << "texel " << i / 4;
}

// Splits a 293-texel row into one region per texel, one more than a call accepts. The row is
// therefore completed by two calls: one with 292 regions and one with the single region left.
TEST_F(VkOneTime, RegionCopiesTakeUpTo292RegionsAnd293AreRefused) {
    const u32 width = 293;
    std::vector<u8> texels = image_test::pattern((u64)width * 4, 5);
    vorn_buffer *source = staging(texels);
    vorn_image *target = image(image_test::info(width, 1, 1, VK_FORMAT_R8G8B8A8_UNORM, kTransferImage));
    ASSERT_TRUE(source && target->backend);
    // One region per texel; the buffer offsets are relative to the offset given.
    std::vector<VkBufferImageCopy> regions(width);
    for (u32 i = 0; i < width; ++i) {
        regions[i] = {};
        regions[i].bufferOffset = (u64)i * 4;
        regions[i].imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        regions[i].imageOffset = {(i32)i, 0, 0};
        regions[i].imageExtent = {1, 1, 1};
    }
    // A lambda, so that the same work can run twice. A failed ASSERT inside it leaves the lambda
    // only, not the test.
    auto record = [&] {
        vorn_imm_recorder *recorder = vorn_imm_BeginCommandBuffer(device, VORN_QUEUE_GRAPHICS);
        ASSERT_NE(recorder, nullptr);
        EXPECT_EQ(vorn_imm_TransitionImage(recorder, target, 4, 0, 1, 0, 1), 1);
        // Too many regions are refused as a whole, not cut down to the first 292, and an empty
        // list is refused too.
        EXPECT_EQ(device->platform->copy_buffer_regions_to_image(recorder, regions.data(), 293, source, 0, target), 0);
        EXPECT_EQ(device->platform->copy_buffer_regions_to_image(recorder, regions.data(), 0, source, 0, target), 0);
        // The last texel comes from the same bytes through the offset argument.
        VkBufferImageCopy last = regions[292];
        // The region's own offset is set to 0 and the call's offset to 292 * 4 = 1168, which adds
        // up to the byte position the region had before. If the call's offset were ignored, texel
        // 0 would be copied here.
        last.bufferOffset = 0;
        EXPECT_EQ(device->platform->copy_buffer_regions_to_image(recorder, &last, 1, source, 292 * 4, target), 1);
        // Covers texels 0 to 291. The copy before wrote texel 292 alone, so the two do not overlap
        // and need no barrier between them.
        EXPECT_EQ(device->platform->copy_buffer_regions_to_image(recorder, regions.data(), 292, source, 0, target), 1);
        EXPECT_EQ(vorn_imm_EndCommandBuffer(recorder), 1);
    };
    record();
    // Done again, the same work leaves the device's own host memory as it
    // found it (the first time, the driver sets up what it keeps). The
    // driver's blocks are left out: it frees a finished submission's record on
    // its own thread, a moment after the wait returns.
    auto own_blocks = [&] { return vorn_test::own_used_blocks(device->allocator); };
    u32 before = own_blocks();
    record();
    EXPECT_EQ(own_blocks(), before) << "scratch blocks kept";

    // Compares the full row, so it checks both calls: the 292 regions and the texel placed through
    // the offset argument.
    EXPECT_EQ(image_test::read_back(device, target, 0), texels);
}

TEST_F(VkOneTime, RecordersShareTheQueueAndBeginOnlyForTypesTheDeviceHas) {
    // Neither 0 nor 8 gets a recorder on this device. Callers have to expect null, for a null
    // device as well.
    EXPECT_EQ(vorn_imm_BeginCommandBuffer(device, 0), nullptr);
    EXPECT_EQ(vorn_imm_BeginCommandBuffer(device, 8), nullptr);
    EXPECT_EQ(vorn_imm_BeginCommandBuffer(nullptr, VORN_QUEUE_GRAPHICS), nullptr);
    EXPECT_EQ(vorn_imm_EndCommandBuffer(nullptr), 0);

    // lavapipe has one queue: two recorders held at once share it.
    vorn_imm_recorder *first = vorn_imm_BeginCommandBuffer(device, VORN_QUEUE_GRAPHICS);
    vorn_imm_recorder *second = vorn_imm_BeginCommandBuffer(device, VORN_QUEUE_COMPUTE);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->queue, second->queue);
    // A command pool may not be used by two recordings at the same time without outside locking,
    // so sharing the queue does not extend to the pool.
    EXPECT_NE(first->pool, second->pool);
    EXPECT_EQ(first->capabilities & VORN_QUEUE_GRAPHICS, VORN_QUEUE_GRAPHICS);
    vorn_queue *queue = first->queue;
    // Read while both recorders are open, so the two submissions still to come are the whole
    // difference checked below.
    u64 value = queue->timeline.value;
    // Ended in the opposite order to which they were begun: an open recorder on the same queue
    // must not block another from finishing.
    EXPECT_EQ(vorn_imm_EndCommandBuffer(second), 1);
    EXPECT_EQ(vorn_imm_EndCommandBuffer(first), 1);
    // A submission raises the timeline by one, so two of them give value + 2, and in_use is back
    // at 0 once both recorders have ended.
    EXPECT_EQ(queue->timeline.value, value + 2);
    EXPECT_EQ(queue->in_use.load(), 0u);

    // The queue's timeline has reached its value; a value beyond it times out.
    EXPECT_EQ(vorn__vk_wait_timeline(&queue->timeline, 1000), 0);
    // Nothing further is submitted, so this value is not reached and the wait gives up with 1. The
    // results are 0 for reached, 1 for timed out and 2 for a zeroed timeline, which has nothing to
    // wait on.
    EXPECT_EQ(vorn__vk_wait_timeline_value(&queue->timeline, queue->timeline.value + 1, 1000), 1);
    vorn_execution_timeline none = {};
    EXPECT_EQ(vorn__vk_wait_timeline(&none, 1000), 2);
}

}  // namespace
