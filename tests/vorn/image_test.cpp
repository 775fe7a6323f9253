// Images, samplers, the default images and the debug font on a real device
// (lavapipe, validation on): uploads and read-back, refused inputs, freeing
// at once and at the end of the frame.
#include <gtest/gtest.h>

#include <vorn_vulkan/debug/font_glyphs.h>
#include <vorn_vulkan/resources/bindless.h>
#include <vorn_vulkan/resources/image.h>
#include <vorn_vulkan/resources/sampler.h>

#include <vector>

#include "support/test_device.h"

namespace {

// No transfer source bit is asked for here, yet the tests read such images back and expect that to
// work.
constexpr u32 kTextureFlags = VORN_IMAGE_DEVICE_LOCAL | VORN_IMAGE_SAMPLED | VORN_IMAGE_TRANSFER_DST;
constexpr u32 kLayoutGeneral = 1;     // VK_IMAGE_LAYOUT_GENERAL
constexpr u32 kLayoutShaderRead = 5;  // VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL

// Gives null once the handle is stale or empty, which the tests use to see whether an image still
// exists. The cast does not check the kind, so pass image handles.
vorn_image *image_of(vorn_handle handle) { return (vorn_image *)vorn_GetByHandle(&handle); }

// Slots handed out and not released (reserved or live).
u32 slots_in_use(const vorn_resource_store &store) {
    // The store's count includes slots already given back, so the free list is taken off: 5 slots
    // with 2 free gives 3. The device's own default images hold slots too, so tests compare with a
    // count taken earlier, not with zero.
    return store.slots.count - vorn__vector_count(store.free_indices);
}

// Test bytes in which a shifted or repeated block shows up. Bytes 0 and 1 are 11 and 48. The i >>
// 8 term stops a repeat every 256 bytes: byte 256 is 12, not 11 again.
std::vector<u8> pattern(u64 size) {
    std::vector<u8> bytes(size);
    for (u64 i = 0; i < size; ++i) bytes[i] = (u8)(i * 37 + (i >> 8) + 11);
    return bytes;
}

// Starts from the library's defaults and replaces the flags outright, so layers and mip levels
// keep their default values until a test changes them. The default format takes 4 bytes a texel,
// which the 17 * 9 * 4 sizes below rely on.
vorn_image_info texture_info(u32 width, u32 height, u32 format = 37) {
    vorn_image_info info = vorn_CreateImageInfo(width, height);
    info.format = format;
    info.flags = kTextureFlags;
    return info;
}

// There is no TearDown, so a test has to free what it creates, or its slots stay taken in the
// stores.
class Images : public ::testing::Test {
  protected:
    void SetUp() override {
        device = vorn_test::device();
        // A fatal failure in SetUp makes gtest skip the test body, so the tests use the device
        // without checking it again.
        ASSERT_NE(device, nullptr);
    }
    vorn_device *device = nullptr;
};

// --- Upload and read-back ---

TEST_F(Images, UploadAndReadBackAreByteExact) {
    // The odd size gives rows of 68 bytes, 612 in all, so row padding left in by either copy would
    // break the comparison.
    vorn_image_info info = texture_info(17, 9);
    std::vector<u8> pixels = pattern(17 * 9 * 4);
    vorn_handle handle = vorn_CreateImageWithPixels(device, pixels.data(), pixels.size(), &info);
    ASSERT_NE(image_of(handle), nullptr);
    std::vector<u8> read(pixels.size(), 0);
    ASSERT_EQ(vorn_CopyImageToMemory(device, handle, read.data(), read.size()), 1);
    EXPECT_EQ(read, pixels);
    // A second upload of the same size replaces the texels.
    std::vector<u8> second(pixels.rbegin(), pixels.rend());
    // The reversed bytes differ from the first upload. Since read still holds the first texels,
    // neither an upload nor a read-back that does nothing can pass the comparison below.
    ASSERT_EQ(vorn_CopyBitmapToImage(device, second.data(), second.size(), handle, 17, 9), 1);
    ASSERT_EQ(vorn_CopyImageToMemory(device, handle, read.data(), read.size()), 1);
    EXPECT_EQ(read, second);
    vorn_FreeImageNow(handle);
}

TEST_F(Images, FullMipChainIsBuiltOnUpload) {
    vorn_image_info info = texture_info(1024, 256);
    // Added with |= so that the transfer destination bit stays; an upload to an image without it
    // is refused.
    info.flags |= VORN_IMAGE_FULL_MIP_CHAIN;
    std::vector<u8> pixels(1024 * 256 * 4, 0x7F);
    vorn_handle handle = vorn_CreateImageWithPixels(device, pixels.data(), pixels.size(), &info);
    vorn_image *image = image_of(handle);
    ASSERT_NE(image, nullptr);
    // The longer side sets the count: 1024 halves ten times to reach 1, which with the base makes
    // 11 levels. The height reaches 1 at level 8 and stays there.
    EXPECT_EQ(image->info.mip_levels, 11u);
    EXPECT_EQ(image->layout, kLayoutShaderRead);  // every mip ready for shaders
    // Sized for level 0 alone, 1024 * 256 * 4 bytes; the smaller levels are not part of the
    // read-back.
    std::vector<u8> read(pixels.size());
    ASSERT_EQ(vorn_CopyImageToMemory(device, handle, read.data(), read.size()), 1);
    EXPECT_EQ(read, pixels);
    EXPECT_EQ(image->layout, kLayoutShaderRead);  // read-back puts mip 0 back
    vorn_FreeImageNow(handle);
}

TEST_F(Images, StorageImagesStartInTheGeneralLayout) {
    vorn_image_info info = texture_info(8, 8);
    // Replaces the texture flags instead of adding to them. Vulkan shaders access storage images
    // in the general layout, and sampling is allowed there too, so one layout serves both uses.
    info.flags = VORN_IMAGE_STORAGE | VORN_IMAGE_SAMPLED;
    vorn_handle handle = vorn_CreateImage(device, &info);
    vorn_image *image = image_of(handle);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->layout, kLayoutGeneral);
    vorn_FreeImageNow(handle);
}

// An image only copied to and from (the default info has no use) is made
// without a view, and takes no bindless index.
TEST_F(Images, ImagesWithoutAViewableUseHaveNoDefaultView) {
    vorn_image_info info = vorn_CreateImageInfo(4, 4);
    // The cast makes both list elements u32, as a braced list in a range-for needs a single
    // element type.
    for (u32 flags : {0u, (u32)VORN_IMAGE_TRANSFER_DST}) {
        info.flags = flags;
        vorn_handle handle = vorn_CreateImage(device, &info);
        vorn_image *image = image_of(handle);
        ASSERT_NE(image, nullptr) << flags;
        EXPECT_EQ(image->default_view, nullptr) << flags;
        // A sampled image descriptor needs a view, so without one the call must answer with the
        // no-index value.
        EXPECT_EQ(vorn_AcquireSampledImageIndex(device, handle, VORN_GLOBAL_TEXTURES), VORN_NO_BINDLESS_INDEX);
        vorn_FreeImageNow(handle);
    }
    // Vulkan forbids a view of an image whose usage has no viewable bit, and the validation layer
    // would report an attempt to make one.
    EXPECT_EQ(vorn_test::validation_messages(device), "");
}

TEST_F(Images, CubeImagesGetACubeView) {
    vorn_image_info info = texture_info(4, 4);
    // Twelve layers are two cubes of six faces, so this also covers a cube image with more than
    // one cube.
    info.layers = 12;
    info.flags |= VORN_IMAGE_CUBE;
    vorn_handle handle = vorn_CreateImage(device, &info);
    vorn_image *image = image_of(handle);
    ASSERT_NE(image, nullptr);
    ASSERT_NE(image->default_view, nullptr);
    // The default view is registered in the view store.
    EXPECT_EQ(*(vorn_image_view **)vorn_GetByHandle(&image->default_view->store_handle), image->default_view);
    vorn_FreeImageNow(handle);
}

// --- Refused inputs ---

TEST_F(Images, RefusedCreationsLeaveNoSlotBehind) {
    // Counted before the first refusal. The loop compares after each case, so a slot left behind
    // is reported under the name of the case that left it.
    u32 images = slots_in_use(device->image_store), views = slots_in_use(device->view_store);
    std::vector<u8> pixels = pattern(17 * 9 * 4);
    // One refused creation. The text in what labels failures, and for two cases it is also
    // searched for in the log.
    struct Case {
        const char *what;
        vorn_image_info info;
        u64 bytes;  // uploaded with vorn_CreateImageWithPixels when not 0
    };
    vorn_image_info flat_cube = texture_info(8, 4);
    // Six layers is a valid cube count, so the 8 by 4 shape is the reason for refusal; the next
    // case is square and wrong in its layer count instead.
    flat_cube.layers = 6;
    flat_cube.flags |= VORN_IMAGE_CUBE;
    vorn_image_info five_layer_cube = texture_info(8, 8);
    five_layer_cube.layers = 5;
    five_layer_cube.flags |= VORN_IMAGE_CUBE;
    vorn_image_info no_transfer = texture_info(17, 9);
    no_transfer.flags = VORN_IMAGE_SAMPLED;
    vorn_image_info too_many_layers = texture_info(4, 4);
    too_many_layers.layers = device->max_image_layers + 1;
    // RGBA32F layers of the largest side, more than one allocation can hold.
    vorn_image_info too_many_bytes = texture_info(device->max_image_size, device->max_image_size, 109);
    // Widened before multiplying: with a side of 16384 the product is 2^32, which would wrap to 0
    // in 32 bits and then be divided by.
    const u64 layer_bytes = (u64)device->max_image_size * device->max_image_size * 16;
    // Division rounds down, so one more layer is the smallest count over the limit. With a side of
    // 4096 a layer is 256 MiB, and a 1 GiB limit gives 4 + 1 = 5 layers.
    too_many_bytes.layers = (u32)(device->max_allocation_size / layer_bytes + 1);
    // If this failed, the image would also break the layer limit, and the case would no longer
    // test the allocation limit by itself.
    ASSERT_LE(too_many_bytes.layers, device->max_image_layers);
    // The order matters: entries 0, 4, 5 and 8 are picked by index after the loop, so add new
    // cases at the end or adjust those indices.
    const Case cases[] = {
        {"zero width", texture_info(0, 9), 0},
        {"zero height", texture_info(17, 0), 0},
        {"wider than the device allows", texture_info(device->max_image_size + 1, 1), 0},
        {"taller than the device allows", texture_info(1, device->max_image_size + 1), 0},
        {"more layers than the device allows", too_many_layers, 0},
        {"more bytes than one allocation of the device may hold", too_many_bytes, 0},
        {"cube that is not square", flat_cube, 0},
        {"cube of five layers", five_layer_cube, 0},
        {"one byte short", texture_info(17, 9), pixels.size() - 1},
        {"a format without a texel size", texture_info(17, 9, 13), pixels.size()},
        {"not a transfer destination", no_transfer, pixels.size()},
    };
    for (const Case &c : cases) {
        vorn_handle handle = c.bytes ? vorn_CreateImageWithPixels(device, pixels.data(), c.bytes, &c.info)
                                     : vorn_CreateImage(device, &c.info);
        EXPECT_EQ(handle.value, 0u) << c.what;
        EXPECT_EQ(handle.store, nullptr) << c.what;
        EXPECT_EQ(slots_in_use(device->image_store), images) << c.what;
        EXPECT_EQ(slots_in_use(device->view_store), views) << c.what;
    }
    EXPECT_EQ(vorn_CreateImage(device, nullptr).store, nullptr);
    EXPECT_EQ(vorn_CreateImage(nullptr, &cases[0].info).store, nullptr);
    // 612 is 17 * 9 * 4, the right size for entry 8, so the null pixels are what gets refused.
    EXPECT_EQ(vorn_CreateImageWithPixels(device, nullptr, 612, &cases[8].info).store, nullptr);
    EXPECT_EQ(slots_in_use(device->image_store), images);
    // Limits are checked before the driver is asked (which the validation
    // layer would report), and the log says which one.
    const std::string log = vorn_test::read_log();
    // These two texts must match the library's log wording after "refused: "; rewording one in the
    // table breaks the search.
    for (const char *why : {cases[4].what, cases[5].what})
        EXPECT_NE(log.find(std::string("refused: ") + why), std::string::npos) << why;
}

TEST_F(Images, RefusedUploadsAndReadBacksReturnZero) {
    vorn_image_info info = texture_info(17, 9);
    std::vector<u8> pixels = pattern(17 * 9 * 4);
    vorn_handle handle = vorn_CreateImageWithPixels(device, pixels.data(), pixels.size(), &info);
    ASSERT_NE(image_of(handle), nullptr);
    // Uploads: too few bytes (64-bit count), a size beyond the image, no pixels.
    EXPECT_EQ(vorn_CopyBitmapToImage(device, pixels.data(), pixels.size() - 1, handle, 17, 9), 0);
    EXPECT_EQ(vorn_CopyBitmapToImage(device, pixels.data(), pixels.size(), handle, 18, 9), 0);
    EXPECT_EQ(vorn_CopyBitmapToImage(device, pixels.data(), pixels.size(), handle, 17, 0), 0);
    EXPECT_EQ(vorn_CopyBitmapToImage(device, nullptr, pixels.size(), handle, 17, 9), 0);
    EXPECT_EQ(vorn_CopyBitmapToImage(device, pixels.data(), pixels.size(), vorn_handle{}, 17, 9), 0);
    // Read-back: a destination one byte short, no destination, no image.
    std::vector<u8> read(pixels.size(), 0xCD);
    // The buffer is filled with 0xCD beforehand, so a copy that wrote some bytes before checking
    // the size would show in the next comparison.
    EXPECT_EQ(vorn_CopyImageToMemory(device, handle, read.data(), read.size() - 1), 0);
    EXPECT_EQ(read, std::vector<u8>(pixels.size(), 0xCD));  // nothing written
    EXPECT_EQ(vorn_CopyImageToMemory(device, handle, nullptr, read.size()), 0);
    EXPECT_EQ(vorn_CopyImageToMemory(device, vorn_handle{}, read.data(), read.size()), 0);
    vorn_image_info blank_info = texture_info(4, 4);
    vorn_handle blank = vorn_CreateImage(device, &blank_info);  // never written: nothing to read
    // The 612 bytes offered are more than the 64 that a 4 by 4 image needs, so size is not the
    // reason for refusal.
    EXPECT_EQ(vorn_CopyImageToMemory(device, blank, read.data(), read.size()), 0);
    vorn_FreeImageNow(blank);
    // The refused calls changed nothing.
    ASSERT_EQ(vorn_CopyImageToMemory(device, handle, read.data(), read.size()), 1);
    EXPECT_EQ(read, pixels);
    vorn_FreeImageNow(handle);
}

TEST_F(Images, ReadBackRefusesUnknownFormatsAndDepthImages) {
    vorn_image_info unsized = texture_info(4, 4, 13);  // R8_UINT: no size in the table
    vorn_image_info depth = texture_info(4, 4, 126);   // D32_SFLOAT
    for (const vorn_image_info &info : {unsized, depth}) {
        vorn_handle handle = vorn_CreateImage(device, &info);
        // Plain creation accepts format 13, though vorn_CreateImageWithPixels refuses it above: a
        // texel size is needed once bytes are copied. The 1024-byte buffer below is ample, so the
        // format is what read-back refuses.
        ASSERT_NE(image_of(handle), nullptr) << "format " << info.format;
        std::vector<u8> read(1024);
        EXPECT_EQ(vorn_CopyImageToMemory(device, handle, read.data(), read.size()), 0) << "format " << info.format;
        vorn_FreeImageNow(handle);
    }
}

// --- Freeing ---

TEST_F(Images, FreeImageWaitsForTheSecondUpdate) {
    u32 images = slots_in_use(device->image_store), views = slots_in_use(device->view_store);
    vorn_image_info info = texture_info(4, 4);
    vorn_handle handle = vorn_CreateImage(device, &info);
    ASSERT_NE(image_of(handle), nullptr);
    // Queues the image instead of destroying it. The handle still resolves after the first
    // vorn_UpdateDevice and goes stale at the second, when the image and view slots are given
    // back.
    vorn_FreeImage(handle);
    vorn_FreeImage(handle);     // queued once
    vorn_FreeImageNow(handle);  // refused: the queue owns it now
    EXPECT_NE(image_of(handle), nullptr);
    vorn_UpdateDevice(device);
    EXPECT_NE(image_of(handle), nullptr);
    vorn_UpdateDevice(device);
    EXPECT_EQ(image_of(handle), nullptr);
    EXPECT_EQ(slots_in_use(device->image_store), images);
    EXPECT_EQ(slots_in_use(device->view_store), views);
    // A new image may take the slot; the handle stays stale.
    vorn_handle next = vorn_CreateImage(device, &info);
    EXPECT_NE(image_of(next), nullptr);
    EXPECT_EQ(image_of(handle), nullptr);
    // Two more updates are enough to run out a leftover entry, so a second entry queued by the
    // repeated vorn_FreeImage would come due here.
    vorn_UpdateDevice(device);
    vorn_UpdateDevice(device);
    EXPECT_NE(image_of(next), nullptr);  // the earlier queue entry did not reach it
    vorn_FreeImageNow(next);
    EXPECT_EQ(image_of(next), nullptr);
    vorn_FreeImageNow(next);  // stale: nothing happens
    vorn_FreeImage(vorn_handle{});
}

TEST_F(Images, DestroyedImagesGiveTheirIndicesBack) {
    vorn_image_info info = texture_info(4, 4);
    // Both images exist before either is freed, so they sit in different slots, and the equal
    // index below comes from reusing the bindless index, not the image slot.
    vorn_handle first = vorn_CreateImage(device, &info), second = vorn_CreateImage(device, &info);
    u32 index = vorn_AcquireSampledImageIndex(device, first, VORN_GLOBAL_TEXTURES);
    ASSERT_NE(index, VORN_NO_BINDLESS_INDEX);
    EXPECT_EQ(image_of(first)->bindless_indices[VORN_GLOBAL_TEXTURES], index);
    vorn_FreeImageNow(first);
    // Gives the same index only if freeing the first image released it and the allocator hands
    // released indices out again.
    EXPECT_EQ(vorn_AcquireSampledImageIndex(device, second, VORN_GLOBAL_TEXTURES), index);
    vorn_FreeImageNow(second);

    vorn_sampler_info sampler_info = vorn_CreateSamplerInfo();
    vorn_handle sampler = vorn_CreateSampler(device, &sampler_info);
    u32 sampler_index = vorn_AcquireSamplerIndex(device, sampler);
    ASSERT_NE(sampler_index, VORN_NO_BINDLESS_INDEX);
    // Takes the sampler down at once, with no wait for device updates, and must release its
    // bindless index as freeing an image does.
    vorn__cleanup_sampler((vorn_sampler *)vorn_GetByHandle(&sampler));
    vorn_handle again = vorn_CreateSampler(device, &sampler_info);
    EXPECT_EQ(vorn_AcquireSamplerIndex(device, again), sampler_index);
    vorn__cleanup_sampler((vorn_sampler *)vorn_GetByHandle(&again));
}

// --- Samplers ---

TEST_F(Images, SamplersAreMadeAndTakenDown) {
    u32 samplers = slots_in_use(device->sampler_store);
    vorn_sampler_info info = vorn_CreateSamplerInfoRepeat();
    info.anisotropy_enable = 1;
    info.max_anisotropy = 1.0e6f;  // held to the device's limit
    vorn_handle handle = vorn_CreateSampler(device, &info);
    vorn_sampler *sampler = (vorn_sampler *)vorn_GetByHandle(&handle);
    ASSERT_NE(sampler, nullptr);
    // 0 is VK_SAMPLER_ADDRESS_MODE_REPEAT.
    EXPECT_EQ(sampler->info.address_u, 0u);
    // Creation does not take a bindless index; the sampler gets one when vorn_AcquireSamplerIndex
    // is called.
    EXPECT_EQ(sampler->bindless_index, VORN_NO_BINDLESS_INDEX);
    // The sampler pointer must not be used after this call; the check that follows goes through
    // the handle, which has to be stale.
    vorn__cleanup_sampler(sampler);
    EXPECT_EQ(vorn_GetByHandle(&handle), nullptr);
    EXPECT_EQ(slots_in_use(device->sampler_store), samplers);
    EXPECT_EQ(vorn_CreateSampler(device, nullptr).store, nullptr);
}

// --- What the device makes ---

TEST_F(Images, DefaultImagesAreOpaqueMagenta) {
    const std::vector<u8> magenta = {0xFF, 0x00, 0xFF, 0xFF};
    vorn_image *flat = device->default_image_2d, *cube = device->default_image_cube;
    ASSERT_NE(flat, nullptr);
    ASSERT_NE(cube, nullptr);
    // The mask leaves the upper 16 flag bits unchecked. The two expected values differ in bit
    // 0x400 alone.
    EXPECT_EQ(flat->info.flags & 0xFFFFu, 0x109u);
    EXPECT_EQ(cube->info.flags & 0xFFFFu, 0x509u);
    // Four bytes hold one texel. As read-back refuses a short destination, success here also shows
    // that the image is a single texel.
    std::vector<u8> read(4);
    ASSERT_EQ(vorn_CopyImageToMemory(device, flat->handle, read.data(), read.size()), 1);
    EXPECT_EQ(read, magenta);
    for (u32 layer = 0; layer < 6; ++layer) {
        // Cleared for each face, so a copy that writes nothing cannot pass on the magenta left by
        // the face before.
        read.assign(4, 0);
        ASSERT_EQ(vorn__copy_image_layer_to_memory(device, cube, layer, read.data(), read.size()), 1);
        EXPECT_EQ(read, magenta) << "cube layer " << layer;
    }
    // lavapipe has cube-array views; the view is in the view store.
    ASSERT_TRUE(device->feature_bits & VORN_FEATURE_CUBE_ARRAY);
    ASSERT_NE(device->default_cube_array_view, nullptr);
    // The view store holds pointers to views, so a lookup gives a pointer to a pointer and is read
    // through once. The image store gives the image itself.
    EXPECT_EQ(*(vorn_image_view **)vorn_GetByHandle(&device->default_cube_array_view->store_handle),
              device->default_cube_array_view);
    // 2D-array bindings show the flat image through an array view of it.
    ASSERT_NE(device->default_array_view, nullptr);
    EXPECT_EQ(device->default_array_view->image, flat);
    EXPECT_EQ(*(vorn_image_view **)vorn_GetByHandle(&device->default_array_view->store_handle),
              device->default_array_view);
}

TEST_F(Images, DebugFontLayersHoldTheMirroredGlyphs) {
    vorn_image *font = image_of(device->font_image);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->info.width, 8u);
    EXPECT_EQ(font->info.height, 8u);
    // One layer for each code from 32 to 127, so a character's layer is its code minus 32.
    EXPECT_EQ(font->info.layers, 96u);
    EXPECT_EQ(font->info.format, 9u);  // R8_UNORM
    // '!' (layer 1): texel (x, y) is set when bit 7 - x of row y is.
    std::vector<u8> layer(64);
    ASSERT_EQ(vorn__copy_image_layer_to_memory(device, font, '!' - 32, layer.data(), layer.size()), 1);
    // Bit 7 of a glyph row lands in texel 0. The top row of '!' is 0x18, with bits 4 and 3 set,
    // which light texels 3 and 4.
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 8; ++x)
            EXPECT_EQ(layer[y * 8 + x], (vorn__font_glyphs[1][y] >> (7 - x)) & 1 ? 255 : 0) << x << "," << y;
    // The top row of '!' is two pixels in the middle, its bottom row empty.
    EXPECT_EQ(std::vector<u8>(layer.begin(), layer.begin() + 8), std::vector<u8>({0, 0, 0, 255, 255, 0, 0, 0}));
    EXPECT_EQ(std::vector<u8>(layer.end() - 8, layer.end()), std::vector<u8>(8, 0));
    // '!' reads the same either way round; 'F' does not: its top row 0x7F
    // has bits 0 to 6, so the mirrored row leaves only texel 0 clear.
    ASSERT_EQ(vorn__copy_image_layer_to_memory(device, font, 'F' - 32, layer.data(), layer.size()), 1);
    EXPECT_EQ(std::vector<u8>(layer.begin(), layer.begin() + 8),
              std::vector<u8>({0, 255, 255, 255, 255, 255, 255, 255}));
    // Code 127 (layer 95) is a full block.
    ASSERT_EQ(vorn__copy_image_layer_to_memory(device, font, 95, layer.data(), layer.size()), 1);
    EXPECT_EQ(layer, std::vector<u8>(64, 255));
    EXPECT_NE(vorn_GetByHandle(&device->font_sampler), nullptr);
}

TEST_F(Images, DebugFontHoldsItsBindlessIndices) {
    // GTEST_SKIP returns from the test, so the checks below run only where a global layout exists.
    if (!device->global_layout) GTEST_SKIP() << "the device has no global descriptor set yet";
    vorn_image *font = image_of(device->font_image);
    vorn_sampler *sampler = (vorn_sampler *)vorn_GetByHandle(&device->font_sampler);
    ASSERT_NE(font, nullptr);
    ASSERT_NE(sampler, nullptr);
    // Checked before the comparison, which would also hold if both sides were the no-index value;
    // the sampler pair below works the same way.
    EXPECT_NE(device->font_image_index, VORN_NO_BINDLESS_INDEX);
    // The font has 96 layers, so its index is kept under the texture array binding, not the one
    // for plain textures.
    EXPECT_EQ(font->bindless_indices[VORN_GLOBAL_TEXTURE_ARRAYS], device->font_image_index);
    EXPECT_NE(device->font_sampler_index, VORN_NO_BINDLESS_INDEX);
    EXPECT_EQ(sampler->bindless_index, device->font_sampler_index);
}

}  // namespace
