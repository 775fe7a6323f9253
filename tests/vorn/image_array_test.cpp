// Texture arrays of image collections on lavapipe with validation on: the
// packed layers are uploaded (with and without a mip chain) and read back
// layer by layer; refused layer sizes and collections make no image.
#include <gtest/gtest.h>

#include "image_test_support.h"
#include "support/test_device.h"

namespace {

constexpr u32 RGBA8 = 37;

// A collection of three 200 x 100 bitmaps, each of one colour (value, 2 x
// value, 3 x value, 255): two share a 256 x 256 layer, the third needs another.
struct ThreeBitmaps {
    // In a 256 x 256 layer two bitmaps stack to a height of 200, but a third would need 300, and
    // two side by side would need a width of 400.
    vorn_image_collection collection = vorn_CreateImageCollection(RGBA8, 3);
    ThreeBitmaps() {
        for (u8 value = 1; value <= 3; ++value) {
            // Bitmap i of the collection holds value i + 1, which the tests rely on to work out
            // the colour they expect.
            std::vector<u8> pixels(200 * 100 * 4);
            for (u64 i = 0; i < pixels.size(); i += 4)
                pixels[i] = value, pixels[i + 1] = (u8)(2 * value), pixels[i + 2] = (u8)(3 * value), pixels[i + 3] = 255;
            vorn_AddImageCollectionPixels(&collection, pixels.data(), pixels.size(), 200, 100, RGBA8);
        }
    }
    ~ThreeBitmaps() { vorn_FreeImageCollection(&collection); }
};

// Four bytes per texel, rows tightly packed. Texel (255, 255) of a layer 256 wide starts at (255 x
// 256 + 255) x 4 = 262140, the last four of its 262144 bytes.
std::vector<u8> texel(const std::vector<u8> &layer, u32 width, u32 x, u32 y) {
    const u8 *p = &layer[((u64)y * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

struct UploadCase {
    u32 flags;
    // Expected mip levels. 256 halves eight times before it reaches 1, which with the base level
    // makes 9.
    u32 mips;
};

// Creates the array once per set of flags, then compares texels read back from each layer with the
// regions that the packing wrote into the collection.
TEST(ImageArray, LayersAreUploadedWhereTheRegionsSay) {
    vorn_device *device = vorn_test::device();
    vorn_context *context = vorn_test::context();
    ASSERT_NE(context, nullptr);
    const UploadCase cases[] = {
        {0, 9},  // the default flags: full mip chain of a 256 x 256 image
        {VORN_IMAGE_SAMPLED | VORN_IMAGE_TRANSFER_DST | VORN_IMAGE_TRANSFER_SRC | VORN_IMAGE_DEVICE_LOCAL, 1},
    };
    for (const UploadCase &test : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << test.flags);
        ThreeBitmaps three;
        vorn_handle handle = vorn_CreateImageArray(context, &three.collection, 256, 256, test.flags);
        vorn_image *image = (vorn_image *)vorn_GetByHandle(&handle);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->info.layers, 2u);
        EXPECT_EQ(vorn__image_mip_levels(image), test.mips);
        // Neither case names this flag, so creation itself has to add it.
        EXPECT_NE(image->info.flags & VORN_IMAGE_ARRAY_VIEW, 0u);
        // Creation has to leave the image ready for sampling, after the upload and, in the first
        // case, after the mip chain.
        EXPECT_EQ(vorn__vk_get_image_layout(image), (u32)VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        for (u32 layer = 0; layer < 2; ++layer) {
            std::vector<u8> bytes = image_test::read_back(device, image, 0, layer);
            // Stops here on a short read, since texel() indexes the bytes without a bounds check.
            ASSERT_EQ(bytes.size(), 256u * 256 * 4);
            for (u32 i = 0; i < 3; ++i) {
                const vorn_atlas_region &region = three.collection.regions[i];
                // A bitmap is checked only on the layer it was packed into.
                if (region.layer != layer) continue;
                u8 v = (u8)(i + 1);
                std::vector<u8> colour = {v, (u8)(2 * v), (u8)(3 * v), 255};
                EXPECT_EQ(texel(bytes, 256, region.left, region.top), colour) << "bitmap " << i;
                // The opposite corner of a 200 x 100 bitmap lies at +199, +99. Checking both
                // corners catches a wrong offset as well as a wrong row pitch.
                EXPECT_EQ(texel(bytes, 256, region.left + 199, region.top + 99), colour) << "bitmap " << i;
            }
            EXPECT_EQ(texel(bytes, 256, 255, 255), (std::vector<u8>{0, 0, 0, 0})) << "free space is clear";
        }
        vorn_FreeImageNow(handle);
    }
    EXPECT_EQ(vorn_test::validation_messages(device), "");
}

// Each refusal must return an empty handle, leave the collection unpacked and keep the number of
// live images in the store unchanged.
TEST(ImageArray, RefusalsMakeNoImage) {
    vorn_device *device = vorn_test::device();
    vorn_context *context = vorn_test::context();
    ASSERT_NE(context, nullptr);
    // One more than this is the smallest size beyond the limit.
    u32 largest = device->max_image_size;
    struct Case {
        const char *name;
        u32 width, height;
    } cases[] = {
        {"zero width", 0, 256},
        {"zero height", 256, 0},
        {"wider than the device allows", largest + 1, 256},
        {"taller than the device allows", 256, largest + 1},
        {"no bitmap fits", 100, 100},
    };
    // Taken before the first refusal and compared after the last one, so an image left behind by
    // any of them shows up.
    u32 live = vorn__store_live_count(&device->image_store);
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // A fresh collection for each case, so a layer count of 0 speaks for this call alone.
        ThreeBitmaps three;
        // Keeps whatever the refused call prints out of the test log; the text itself is not
        // checked.
        testing::internal::CaptureStdout();
        vorn_handle handle = vorn_CreateImageArray(context, &three.collection, test.width, test.height, 0);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(handle.value, 0u);
        EXPECT_EQ(handle.store, nullptr);
        EXPECT_EQ(three.collection.layer_count, 0u) << "not packed";
    }
    ThreeBitmaps three;
    // A missing context or a missing collection must also give an empty handle.
    EXPECT_EQ(vorn_CreateImageArray(nullptr, &three.collection, 256, 256, 0).store, nullptr);
    EXPECT_EQ(vorn_CreateImageArray(context, nullptr, 256, 256, 0).store, nullptr);
    EXPECT_EQ(vorn__store_live_count(&device->image_store), live);
    EXPECT_EQ(vorn_test::validation_messages(device), "");
}

}  // namespace
