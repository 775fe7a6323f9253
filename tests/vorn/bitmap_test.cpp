// Bitmaps and image collections on the host: channel conversions, the alpha
// mask, sprite-sheet cutting, removal, packing into layers (positions, UVs,
// layer counts, pixels), binding regions to an image, and the refusal of
// inputs whose sizes or pixels cannot be trusted.
#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host_memory_checker.h"

namespace {

// The first four hold one byte per channel and are the formats the tests convert between. RGBA16F
// can be allocated but its channels are wider than a byte, and BC1 has no size per pixel, so the
// two stand for different refusals.
constexpr u32 R8 = 9, RG8 = 16, RGB8 = 23, RGBA8 = 37, RGBA16F = 97, BC1 = 131;

// A collection freed at the end of the test.
struct Collection {
    // Public, so that a test can copy the plain struct as a snapshot without a second destructor
    // run. Pass the wrapper itself by reference or through get(): a copy of it would free the same
    // contents twice.
    vorn_image_collection c;
    Collection(u32 format, u32 capacity) : c(vorn_CreateImageCollection(format, capacity)) {}
    ~Collection() { vorn_FreeImageCollection(&c); }
    vorn_image_collection *operator->() { return &c; }
    vorn_image_collection *get() { return &c; }
};

// The parentheses matter: they ask for `size` copies of `value`, where braces would make a list of
// two elements.
std::vector<u8> filled(u64 size, u8 value) { return std::vector<u8>(size, value); }

// Adds a width x height RGBA8 bitmap whose every byte is `value`.
vorn_atlas_region *add_filled(vorn_image_collection *collection, u32 width, u32 height, u8 value) {
    // The product is widened before it is multiplied, so a large size does not wrap at 32 bits.
    // The vector dies on return, so callers that look at the pixels later rely on the collection
    // having copied them.
    std::vector<u8> pixels = filled((u64)width * height * 4, value);
    return vorn_AddImageCollectionPixels(collection, pixels.data(), pixels.size(), width, height, RGBA8);
}

// The packed pixel (4 bytes) at (x, y) of a layer.
const u8 *packed_pixel(const vorn_image_collection *collection, u32 layer, u32 x, u32 y) {
    // `offset` counts from the start of packed_pixels, and rows are `stride` bytes apart, not
    // bitmap width. In a 1024-wide layer with stride 4096, pixel (0, 49) is 49 x 4096 = 200704
    // bytes into its layer. The factor 4 limits this to RGBA8 collections.
    const vorn_bitmap_header &description = collection->layers[layer];
    return collection->packed_pixels + description.offset + (u64)y * description.stride + (u64)x * 4;
}

// --- Conversions ---

struct ConversionCase {
    u32 from;
    std::vector<u8> pixel;
    u32 to;
    // Value for an alpha channel that the target has and the source lacks; the other cases must
    // ignore it.
    u8 fill;
    std::vector<u8> expected;
};

TEST(BitmapConversion, ChannelMappings) {
    // One or two channels mean grey, or grey and alpha, so {10, 20} widens to {10, 10, 10, 20}.
    // Narrowing takes the first channel as it is, with no luminance, and RG8 keeps alpha as its
    // second: {10, 20, 30, 40} gives {10, 40}.
    const ConversionCase cases[] = {
        {R8, {10}, RGBA8, 255, {10, 10, 10, 255}},
        {RG8, {10, 20}, RGBA8, 255, {10, 10, 10, 20}},
        {RGB8, {10, 20, 30}, RGBA8, 7, {10, 20, 30, 7}},
        {RGBA8, {10, 20, 30, 40}, R8, 0, {10}},
        {RGBA8, {10, 20, 30, 40}, RG8, 0, {10, 40}},
        {RGBA8, {10, 20, 30, 40}, RGB8, 0, {10, 20, 30}},
        {RGB8, {10, 20, 30}, RG8, 99, {10, 99}},
        {R8, {10}, RGB8, 0, {10, 10, 10}},
    };
    for (const ConversionCase &test : cases) {
        SCOPED_TRACE(testing::Message() << test.from << " -> " << test.to);
        // Two pixels, so that the second shows the layout of the rows.
        vorn_bitmap bitmap;
        ASSERT_EQ(vorn_CreateBitmap(&bitmap, 2, 1, test.from), 1);
        memcpy(bitmap.pixels, test.pixel.data(), test.pixel.size());
        memcpy(bitmap.pixels + test.pixel.size(), test.pixel.data(), test.pixel.size());
        ASSERT_EQ(vorn_ConvertBitmap(&bitmap, test.to, test.fill, 1), 1);
        // With one byte per channel, the length of the expected pixel is the channel count and the
        // bytes per pixel as well. Rows are tight: two RGB8 pixels give a stride of 6, not 8.
        u32 n = (u32)test.expected.size();
        EXPECT_EQ(bitmap.format, test.to);
        EXPECT_EQ(bitmap.channels, n);
        EXPECT_EQ(bitmap.bytes_per_pixel, n);
        EXPECT_EQ(bitmap.stride, 2 * n);
        EXPECT_EQ(bitmap.size, 2u * n);
        EXPECT_EQ(std::vector<u8>(bitmap.pixels, bitmap.pixels + n), test.expected);
        // The second pixel must start n bytes in, by the target's spacing; a conversion that kept
        // the source's spacing would pass the check above and fail here.
        EXPECT_EQ(std::vector<u8>(bitmap.pixels + n, bitmap.pixels + 2 * n), test.expected);
        vorn_FreeBitmap(&bitmap);
    }
}

TEST(BitmapConversion, OneChannelCollectionBitmapBecomesOpaqueGrey) {
    vorn_bitmap bitmap;
    ASSERT_EQ(vorn_CreateBitmap(&bitmap, 4, 4, R8), 1);
    // Values run from 3 to 243, so they fit a byte and all differ, and a pixel that lands in the
    // wrong place is noticed.
    for (u32 i = 0; i < 16; ++i) bitmap.pixels[i] = (u8)(i * 16 + 3);
    Collection collection(RGBA8, 1);
    // The collection's own format sets the target, and the missing alpha is filled with 255. A
    // successful add takes the bitmap over, so the test does not free it; after a refused add the
    // caller still has to.
    vorn_atlas_region *region = vorn_AddImageCollectionBitmap(collection.get(), &bitmap);
    ASSERT_NE(region, nullptr);
    const vorn_bitmap &stored = collection->bitmaps[0];
    ASSERT_EQ(stored.format, RGBA8);
    for (u32 i = 0; i < 16; ++i) {
        u8 v = (u8)(i * 16 + 3);
        const u8 *p = stored.pixels + i * 4;
        EXPECT_EQ(std::vector<u8>(p, p + 4), (std::vector<u8>{v, v, v, 255})) << "pixel " << i;
    }
}

TEST(BitmapConversion, RefusalsLeaveTheBitmapAsItWas) {
    vorn_bitmap bitmap;
    ASSERT_EQ(vorn_CreateBitmap(&bitmap, 2, 2, RGBA8), 1);
    // Kept to show that neither the no-op nor the refusals put a new buffer in place of the old
    // one.
    u8 *pixels = bitmap.pixels;
    // Having nothing to do counts as success, so a caller need not compare formats first.
    EXPECT_EQ(vorn_ConvertBitmap(&bitmap, RGBA8, 255, 1), 1) << "already the target";
    EXPECT_EQ(vorn_ConvertBitmap(&bitmap, RGBA16F, 255, 1), 0) << "not one byte per channel";
    EXPECT_EQ(vorn_ConvertBitmap(&bitmap, R8, 255, 0), 0) << "only byte channels are converted";
    EXPECT_EQ(vorn_ConvertBitmap(&bitmap, BC1, 255, 1), 0) << "no size";
    EXPECT_EQ(bitmap.pixels, pixels);
    EXPECT_EQ(bitmap.format, RGBA8);
    vorn_FreeBitmap(&bitmap);
    vorn_bitmap empty = {};
    // A format that converts well elsewhere, so the refusal does not come from the format.
    empty.format = R8;
    EXPECT_EQ(vorn_ConvertBitmap(&empty, RGBA8, 255, 1), 0) << "no pixels";
}

TEST(BitmapConversion, BorrowedPixelsAreNotFreedAndTheNewOnesAreOwned) {
    u8 borrowed[4] = {1, 2, 3, 4};
    // Filled by hand because vorn_CreateBitmap would allocate pixels of its own. The header must
    // agree with itself: stride 4 x height 1 = size 4.
    vorn_bitmap bitmap = {};
    bitmap.width = 4;
    bitmap.height = 1;
    bitmap.channels = bitmap.bytes_per_pixel = 1;
    bitmap.stride = 4;
    bitmap.size = 4;
    bitmap.format = R8;
    bitmap.pixels = borrowed;
    bitmap.borrowed = 1;
    ASSERT_EQ(vorn_ConvertBitmap(&bitmap, RG8, 9, 1), 1);
    // The result lives in a new buffer, so the flag has to be cleared; left set, it would keep
    // vorn_FreeBitmap from releasing that buffer.
    EXPECT_EQ(bitmap.borrowed, 0u);
    EXPECT_EQ(std::vector<u8>(bitmap.pixels, bitmap.pixels + 8), (std::vector<u8>{1, 9, 2, 9, 3, 9, 4, 9}));
    // The source array is only read; the wider result could not fit in its 4 bytes.
    EXPECT_EQ(borrowed[0], 1);
    vorn_FreeBitmap(&bitmap);  // ASan: the stack array is never freed, the new pixels are
}

struct AlphaCase {
    u32 format;
    std::vector<u8> pixel;
    std::vector<u8> expected;
};

TEST(BitmapConversion, AlphaMask) {
    // For RGBA8 the colour turns white and alpha becomes the smaller of alpha and luminance: pure
    // red has luminance 76 (about 0.299 x 255), so min(200, 76) = 76. RGB8 has no alpha and gets
    // the luminance in all three channels. RG8 turns its grey to 255 and keeps its alpha, and R8
    // stays as it is.
    const AlphaCase cases[] = {
        {RGBA8, {255, 0, 0, 200}, {255, 255, 255, 76}},
        {RGBA8, {255, 255, 255, 10}, {255, 255, 255, 10}},  // alpha below the luminance stays
        {RGBA8, {0, 0, 0, 255}, {255, 255, 255, 0}},
        {RGB8, {255, 0, 0}, {76, 76, 76}},
        {RG8, {5, 6}, {255, 6}},
        {R8, {5}, {5}},
    };
    for (const AlphaCase &test : cases) {
        SCOPED_TRACE(testing::Message() << "format " << test.format);
        vorn_bitmap bitmap;
        ASSERT_EQ(vorn_CreateBitmap(&bitmap, 1, 1, test.format), 1);
        memcpy(bitmap.pixels, test.pixel.data(), test.pixel.size());
        EXPECT_EQ(vorn_ConvertBitmapToAlpha(&bitmap), 1);
        // The format does not change here, and for a 1 x 1 bitmap `size` is one pixel, so the
        // comparison covers the length too.
        EXPECT_EQ(std::vector<u8>(bitmap.pixels, bitmap.pixels + bitmap.size), test.expected);
        vorn_FreeBitmap(&bitmap);
    }
}

TEST(Bitmap, CopyReplacesTheDestinationWithAnOwnedCopy) {
    vorn_bitmap source, destination;
    ASSERT_EQ(vorn_CreateBitmap(&source, 3, 2, RGB8), 1);
    // The destination must be a valid bitmap before the copy, because its old pixels are released.
    // It differs in size and format to show that the whole header is replaced.
    ASSERT_EQ(vorn_CreateBitmap(&destination, 1, 1, R8), 1);
    for (u32 i = 0; i < source.size; ++i) source.pixels[i] = (u8)i;
    ASSERT_EQ(vorn_CopyToBitmap(&source, &destination), 1);  // ASan: the old 1 x 1 pixels are freed
    EXPECT_NE(destination.pixels, source.pixels);
    // 3 x 2 pixels of 3 bytes, with no padding between rows.
    EXPECT_EQ(destination.size, 18u);
    EXPECT_EQ(destination.format, (u32)RGB8);
    EXPECT_EQ(memcmp(destination.pixels, source.pixels, 18), 0);
    vorn_FreeBitmap(&source);
    vorn_FreeBitmap(&destination);
    // Freeing clears the pointer, so the header does not go on naming released memory.
    EXPECT_EQ(destination.pixels, nullptr);
}

// --- Sprite sheets and removal ---

TEST(ImageCollection, SpriteSheetIsCutRowByRow) {
    // Each pixel of the 256 x 256 sheet holds the column and row of its frame.
    std::vector<u8> sheet(256 * 256 * 4);
    for (u32 y = 0; y < 256; ++y)
        for (u32 x = 0; x < 256; ++x) {
            u8 *p = &sheet[(y * 256 + x) * 4];
            // The last two bytes are the position within the frame, so a cut that is off by a few
            // pixels shows as well as one in the wrong order. The pixel at (130, 70) holds {2, 1,
            // 2, 6}.
            p[0] = (u8)(x / 64), p[1] = (u8)(y / 64), p[2] = (u8)(x % 64), p[3] = (u8)(y % 64);
        }
    Collection collection(RGBA8, 16);
    add_filled(collection.get(), 8, 8, 1);  // the frames do not start at 0
    vorn_atlas_region *first =
        vorn_AddImageCollectionAnimation(collection.get(), sheet.data(), 256, 256, 64, 64, 10, RGBA8);
    // The result points at the first new frame inside the collection's own array, and the other
    // frames follow it directly.
    ASSERT_EQ(first, &collection->regions[1]);
    ASSERT_EQ(collection->count, 11u);
    // The size of the whole sheet counts here, not the 64 x 64 of its frames.
    EXPECT_EQ(collection->largest_width, 256u);
    EXPECT_EQ(collection->largest_height, 256u);
    // The sheet is 256 / 64 = 4 frames wide, so frame 4 opens row 1, and the ten frames end
    // halfway through row 2.
    const u32 rows[10] = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2};
    for (u32 i = 0; i < 10; ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << i);
        const vorn_atlas_region &region = collection->regions[1 + i];
        // `index` is the place in the whole collection, not in the animation, while `frames`
        // repeats the full length of 10 in each frame's region.
        EXPECT_EQ(region.index, 1 + i);
        EXPECT_EQ(region.frames, 10u);
        EXPECT_EQ(region.width, 64u);
        EXPECT_EQ(region.height, 64u);
        const vorn_bitmap &frame = collection->bitmaps[1 + i];
        // Checking the first and the last pixel fixes both corners of the cut; the last must read
        // 63, 63 as its position in the frame.
        const u8 *last = frame.pixels + frame.size - 4;  // its bottom-right pixel
        EXPECT_EQ(std::vector<u8>(frame.pixels, frame.pixels + 4), (std::vector<u8>{(u8)(i % 4), (u8)rows[i], 0, 0}));
        EXPECT_EQ(std::vector<u8>(last, last + 4), (std::vector<u8>{(u8)(i % 4), (u8)rows[i], 63, 63}));
    }
}

TEST(ImageCollection, RemovingTheFirstOfThreeRenumbers) {
    Collection collection(RGBA8, 3);
    add_filled(collection.get(), 10, 10, 1);
    add_filled(collection.get(), 20, 10, 2);
    add_filled(collection.get(), 30, 10, 3);
    vorn_RemoveBitmapFromCollection(collection.get(), 3);  // not below the count: nothing
    ASSERT_EQ(collection->count, 3u);
    vorn_RemoveBitmapFromCollection(collection.get(), 0);
    ASSERT_EQ(collection->count, 2u);
    EXPECT_EQ(collection->regions[0].index, 0u);
    EXPECT_EQ(collection->regions[1].index, 1u);
    // Later entries move down one place, so the 20-wide bitmap is now first. A region pointer held
    // across a removal therefore names another bitmap.
    EXPECT_EQ(collection->regions[0].width, 20u);
    // The bitmaps move together with their regions: the third one added, filled with 3, is now at
    // 1.
    EXPECT_EQ(collection->bitmaps[1].pixels[0], 3);
    EXPECT_EQ(collection->largest_width, 30u) << "removals do not lower the largest size";
    EXPECT_NE(add_filled(collection.get(), 5, 5, 4), nullptr) << "the freed slot takes a new bitmap";
}

// --- Packing ---

TEST(ImageCollectionPacking, LoneBitmapGetsExactUVs) {
    Collection collection(RGBA8, 1);
    std::vector<u8> pixels(100 * 50 * 4);
    // The values wrap at 256, and each 400-byte row starts at a different value than the row above
    // it, so a row taken from its neighbour is noticed.
    for (u64 i = 0; i < pixels.size(); ++i) pixels[i] = (u8)(i * 7);
    vorn_atlas_region *region =
        vorn_AddImageCollectionPixels(collection.get(), pixels.data(), pixels.size(), 100, 50, RGBA8);
    ASSERT_NE(region, nullptr);
    ASSERT_EQ(vorn__pack_image_collection(collection.get(), 1024, 1024), 1u);
    EXPECT_EQ(region->left, 0u);
    EXPECT_EQ(region->top, 0u);
    EXPECT_EQ(region->layer, 0u);
    // UVs are drawn in by half a pixel to the centres of the edge pixels: 0.5 / 1024 on the left
    // and (100 - 0.5) / 1024 on the right. Division by 1024 is exact in floating point, so plain
    // equality works.
    EXPECT_EQ(region->u_min, 0.5f / 1024);
    EXPECT_EQ(region->u_max, 99.5f / 1024);
    EXPECT_EQ(region->v_min, 0.5f / 1024);
    EXPECT_EQ(region->v_max, 49.5f / 1024);
    EXPECT_EQ(region->packed_u_min, 15);  // 15.9995 truncated
    EXPECT_EQ(region->packed_v_min, 15);
    // The packed form scales by 32767 and drops the fraction: 99.5 / 1024 x 32767 = 3183.90
    // becomes 3183, where rounding would give 3184.
    EXPECT_EQ(region->packed_u_max, 3183);
    EXPECT_EQ(region->packed_v_max, 1583);
    // The layer and its upload description.
    EXPECT_EQ(collection->packed_size, 1024u * 1024 * 4);
    EXPECT_EQ(collection->layers[0].stride, 4096u);
    const VkBufferImageCopy &copy = collection->copy_regions[0];
    EXPECT_EQ(copy.bufferOffset, 0u);
    EXPECT_EQ(copy.imageSubresource.baseArrayLayer, 0u);
    EXPECT_EQ(copy.imageExtent.width, 1024u);
    EXPECT_EQ(copy.imageExtent.height, 1024u);
    // Rows land one layer stride apart; the rest of the layer is zero.
    EXPECT_EQ(memcmp(packed_pixel(collection.get(), 0, 0, 49), &pixels[49 * 400], 400), 0);
    // The first pixel to the right of the 100 x 50 bitmap; the next check takes the first one
    // below it.
    EXPECT_EQ(*packed_pixel(collection.get(), 0, 100, 0), 0);
    EXPECT_EQ(*packed_pixel(collection.get(), 0, 0, 50), 0);
}

TEST(ImageCollectionPacking, BorderKeepsPixelsFreeAroundEachBitmap) {
    Collection collection(RGBA8, 1);
    // The border is read when packing, so it can be set after the collection is made.
    collection->border = 2;
    vorn_atlas_region *region = add_filled(collection.get(), 10, 10, 9);
    ASSERT_EQ(vorn__pack_image_collection(collection.get(), 14, 14), 1u) << "10 + 2 x 2 fits exactly";
    // left and top name the bitmap itself, inside its border, and the UVs follow them: (2 + 0.5) /
    // 14.
    EXPECT_EQ(region->left, 2u);
    EXPECT_EQ(region->top, 2u);
    EXPECT_EQ(region->u_min, 2.5f / 14);
    EXPECT_EQ(*packed_pixel(collection.get(), 0, 1, 2), 0);
    EXPECT_EQ(*packed_pixel(collection.get(), 0, 2, 2), 9);
    // The bitmap's last pixel is 2 + 10 - 1 = 11, so 12 is already border and must be zero.
    EXPECT_EQ(*packed_pixel(collection.get(), 0, 11, 11), 9);
    EXPECT_EQ(*packed_pixel(collection.get(), 0, 12, 11), 0);
}

TEST(ImageCollectionPacking, ThreeThatDoNotShareALayerMakeTwoLayers) {
    Collection collection(RGBA8, 4);
    // Two widths of 200 do not fit side by side in 256, so the bitmaps can only be stacked. Two
    // take 200 rows and a third would need 300, hence two on one layer and one on the next.
    for (u8 value = 1; value <= 3; ++value) add_filled(collection.get(), 200, 100, value);
    ASSERT_EQ(vorn__pack_image_collection(collection.get(), 256, 256), 2u);
    EXPECT_EQ(collection->packed_size, 2u * 256 * 256 * 4);
    // Layers follow each other without gaps, so the second starts one full layer of 262144 bytes
    // in.
    EXPECT_EQ(collection->copy_regions[1].bufferOffset, 256u * 256 * 4);
    EXPECT_EQ(collection->copy_regions[1].imageSubresource.baseArrayLayer, 1u);
    u32 per_layer[2] = {};
    for (u32 i = 0; i < 3; ++i) {
        const vorn_atlas_region &region = collection->regions[i];
        ASSERT_LT(region.layer, 2u);
        per_layer[region.layer] += 1;
        // Each bitmap's own value at both of its corners.
        EXPECT_EQ(*packed_pixel(collection.get(), region.layer, region.left, region.top), i + 1);
        // +199 and +99 reach the last pixel of a 200 x 100 bitmap. If two bitmaps overlapped, the
        // later would overwrite a corner of the earlier.
        EXPECT_EQ(*packed_pixel(collection.get(), region.layer, region.left + 199, region.top + 99), i + 1);
    }
    EXPECT_EQ(per_layer[0], 2u);
    EXPECT_EQ(per_layer[1], 1u);
    // Packing again after an add replaces the earlier packing.
    add_filled(collection.get(), 200, 100, 4);
    // The fourth bitmap fills the free half of the second layer. The count stays 2 because the
    // packing starts afresh; adding to the old one would give more.
    EXPECT_EQ(vorn__pack_image_collection(collection.get(), 256, 256), 2u);
    EXPECT_EQ(collection->layer_count, 2u);
}

TEST(ImageCollectionPacking, BitmapLargerThanTheLayerIsLeftOut) {
    Collection collection(RGBA8, 3);
    add_filled(collection.get(), 64, 64, 1);
    vorn_atlas_region *large = add_filled(collection.get(), 300, 10, 2);
    collection->border = 1;
    // Without the border, 256 rows would fit exactly; with it, 258 are needed.
    vorn_atlas_region *exact = add_filled(collection.get(), 10, 256, 3);  // 256 + 2 x 1 does not fit
    testing::internal::CaptureStdout();
    u32 layers = vorn__pack_image_collection(collection.get(), 256, 256);
    std::string printed = testing::internal::GetCapturedStdout();
    // A bitmap that does not fit is reported and skipped, and the packing goes on with the rest,
    // so the result counts only the layers made.
    EXPECT_EQ(layers, 1u) << "not 255";
    EXPECT_NE(printed.find("Bitmap 1 (300 x 10) does not fit a 256 x 256 layer"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Bitmap 2 (10 x 256)"), std::string::npos) << printed;
    // These pointers lead into the collection's array, so they must be read before the removal
    // further down shifts its entries.
    for (vorn_atlas_region *region : {large, exact}) {
        EXPECT_EQ(region->u_max, 1.0f) << "the region keeps what it had";
        EXPECT_EQ(region->layer, 0u);
    }
    EXPECT_EQ(collection->regions[0].left, 1u);
    // Nothing that fits: the earlier packing stays.
    vorn_RemoveBitmapFromCollection(collection.get(), 0);
    testing::internal::CaptureStdout();
    // Only the two oversized bitmaps are left, so no layer is made. The result is 0, yet the layer
    // packed earlier and its pixels remain usable.
    EXPECT_EQ(vorn__pack_image_collection(collection.get(), 256, 256), 0u);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(collection->layer_count, 1u);
    EXPECT_NE(collection->packed_pixels, nullptr);
    // A layer size of zero is refused in the same way.
    EXPECT_EQ(vorn__pack_image_collection(collection.get(), 0, 256), 0u);
}

// --- Refused inputs ---

TEST(Bitmap, RefusedSizesAndFormats) {
    struct Case {
        const char *name;
        // The 32-bit case is a row of 0x40000000 x 4 = 2^32 bytes, which would wrap to a stride of
        // 0 in a u32.
        u32 width, height, format;
        const char *message;
    } cases[] = {
        {"zero width", 0, 4, RGBA8, "Bitmap size not supported: 0 x 4\n"},
        {"zero height", 4, 0, RGBA8, "Bitmap size not supported: 4 x 0\n"},
        {"row beyond 32 bits", 0x40000000u, 1, RGBA8, "Bitmap size not supported: 1073741824 x 1\n"},
        {"block format", 4, 4, BC1, "Format not supported for bitmaps\n"},
        {"unlisted format", 4, 4, 1000, "Format not supported for bitmaps\n"},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        vorn_bitmap bitmap = {};
        // A marker value: it survives only if the refusal comes before the header is written.
        bitmap.width = 77;
        testing::internal::CaptureStdout();
        EXPECT_EQ(vorn_AllocateBitmap(&bitmap, test.width, test.height, test.format), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), test.message);
        EXPECT_EQ(bitmap.width, 77u) << "unchanged";
        EXPECT_EQ(bitmap.pixels, nullptr);
    }
}

TEST(ImageCollection, RefusedAddsChangeNothing) {
    std::vector<u8> pixels = filled(64 * 64 * 4, 5);
    const u8 *p = pixels.data();
    vorn_bitmap no_pixels = {};
    vorn_bitmap bad_stride;
    ASSERT_EQ(vorn_CreateBitmap(&bad_stride, 4, 4, RGBA8), 1);
    // A 4-wide RGBA8 row needs 16 bytes, so this header contradicts its own width.
    bad_stride.stride = 8;
    vorn_bitmap wide_channels;
    // Valid in itself, but the collection is RGBA8 and conversion handles only one-byte channels.
    ASSERT_EQ(vorn_CreateBitmap(&wide_channels, 4, 4, RGBA16F), 1);
    struct Case {
        const char *name;
        // Each case runs on a collection with two of its four slots taken. The limits are met
        // closely: 4 x 4 RGBA8 needs 64 bytes and gets 63, a 64 x 64 sheet holds 16 frames of 16 x
        // 16 and is asked for 17, and 3 frames are one more than the free slots.
        std::function<vorn_atlas_region *(vorn_image_collection *)> add;
    } cases[] = {
        {"null bitmap", [](vorn_image_collection *c) { return vorn_AddImageCollectionBitmap(c, nullptr); }},
        {"bitmap without pixels", [&](vorn_image_collection *c) { return vorn_AddImageCollectionBitmap(c, &no_pixels); }},
        {"header not matching", [&](vorn_image_collection *c) { return vorn_AddImageCollectionBitmap(c, &bad_stride); }},
        {"cannot be converted", [&](vorn_image_collection *c) { return vorn_AddImageCollectionBitmap(c, &wide_channels); }},
        {"null pixels", [](vorn_image_collection *c) { return vorn_AddImageCollectionPixels(c, nullptr, 64, 4, 4, RGBA8); }},
        {"byte count one short", [&](vorn_image_collection *c) { return vorn_AddImageCollectionPixels(c, p, 63, 4, 4, RGBA8); }},
        {"pixels of no size", [&](vorn_image_collection *c) { return vorn_AddImageCollectionPixels(c, p, 64, 4, 4, BC1); }},
        {"pixels of zero width", [&](vorn_image_collection *c) { return vorn_AddImageCollectionPixels(c, p, 64, 0, 4, RGBA8); }},
        {"sheet without pixels", [](vorn_image_collection *c) { return vorn_AddImageCollectionAnimation(c, nullptr, 64, 64, 16, 16, 4, RGBA8); }},
        {"zero frame width", [&](vorn_image_collection *c) { return vorn_AddImageCollectionAnimation(c, p, 64, 64, 0, 16, 4, RGBA8); }},
        {"zero frame height", [&](vorn_image_collection *c) { return vorn_AddImageCollectionAnimation(c, p, 64, 64, 16, 0, 4, RGBA8); }},
        {"zero frames", [&](vorn_image_collection *c) { return vorn_AddImageCollectionAnimation(c, p, 64, 64, 16, 16, 0, RGBA8); }},
        {"sheet without a full row", [&](vorn_image_collection *c) { return vorn_AddImageCollectionAnimation(c, p, 64, 8, 16, 16, 1, RGBA8); }},
        {"more frames than the sheet", [&](vorn_image_collection *c) { return vorn_AddImageCollectionAnimation(c, p, 64, 64, 16, 16, 17, RGBA8); }},
        {"more frames than the room", [&](vorn_image_collection *c) { return vorn_AddImageCollectionAnimation(c, p, 64, 64, 16, 16, 3, RGBA8); }},
        {"sheet of no size", [&](vorn_image_collection *c) { return vorn_AddImageCollectionAnimation(c, p, 64, 64, 16, 16, 1, BC1); }},
        {"full collection", [&](vorn_image_collection *c) {
             // These two fill the last slots. They are 2 x 2, below the largest size of 3, because
             // removal does not lower that size again; the refused 4 x 4 would raise it if it were
             // counted.
             vorn_AddImageCollectionPixels(c, p, 16, 2, 2, RGBA8);
             vorn_AddImageCollectionPixels(c, p, 16, 2, 2, RGBA8);
             vorn_atlas_region *fifth = vorn_AddImageCollectionPixels(c, p, 64, 4, 4, RGBA8);
             // Take the two that fitted out again, to see only what the refused add did.
             vorn_RemoveBitmapFromCollection(c, 3);
             // Removed from the end: taking out 2 first would move the other down to 2, and a call
             // for 3 would then do nothing.
             vorn_RemoveBitmapFromCollection(c, 2);
             return fifth;
         }},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        Collection collection(RGBA8, 4);
        add_filled(collection.get(), 2, 2, 1);
        add_filled(collection.get(), 3, 3, 2);
        // A shallow copy, good for the counts and sizes only. Its `regions` still points at the
        // live array, so the entries are copied separately on the next line.
        vorn_image_collection before = collection.c;
        std::vector<vorn_atlas_region> regions(collection->regions, collection->regions + 4);
        testing::internal::CaptureStdout();
        vorn_atlas_region *region = test.add(collection.get());
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(region, nullptr);
        EXPECT_EQ(collection->count, before.count);
        EXPECT_EQ(collection->largest_width, before.largest_width);
        EXPECT_EQ(collection->largest_height, before.largest_height);
        // All four slots are compared, the unused ones too, so a slot that was begun and then
        // given up is noticed.
        EXPECT_EQ(memcmp(collection->regions, regions.data(), sizeof(vorn_atlas_region) * 4), 0);
    }
    // A refused add neither alters nor takes over the bitmap, which is why the two frees below
    // belong here.
    EXPECT_EQ(bad_stride.stride, 8u) << "the caller's bitmaps stay theirs";
    EXPECT_EQ(wide_channels.format, (u32)RGBA16F);
    vorn_FreeBitmap(&bad_stride);
    vorn_FreeBitmap(&wide_channels);
}

// --- Binding regions to an image ---

struct ImageStore : testing::Test {
    // Declared before the store, which allocates from it, so it is also destroyed after it.
    StandaloneAllocator memory{256 * 1024, 256 * 1024};
    vorn_resource_store store;
    vorn_handle image = {};
    void SetUp() override {
        vorn__init_resource_store(&store, memory.allocator, VORN_KIND_IMAGE, sizeof(vorn_image), nullptr);
        // A handle pairs the value given by the store with the store's address, so the store must
        // stay where it is while the handle is in use.
        image = {vorn__add_store_resource(&store), &store};
        vorn_image *record = (vorn_image *)vorn__get_store_resource_unchecked(&store, image.value);
        *record = vorn_image{};
        // The tag and the indices are set after the whole-record assignment, which would otherwise
        // wipe them, and before the record is activated.
        record->tag = vorn__make_tag(VORN_KIND_IMAGE);
        for (u32 &index : record->bindless_indices) index = VORN_NO_BINDLESS_INDEX;
        // The only index this image has: binding 3 is the one that finds something, and the tests
        // use other bindings for the misses.
        record->bindless_indices[3] = 7;
        vorn__activate_store_resource(&store, vorn__handle_index(image.value));
    }
    void TearDown() override {
        // The reverse of SetUp: the image leaves the store before the store gives back its memory.
        vorn__remove_store_resource(&store, vorn__handle_index(image.value));
        vorn__free_resource_store(&store);
    }
};

TEST_F(ImageStore, CollectionRegionsTakeTheImageIndexAndLayerValue) {
    Collection collection(RGBA8, 12);
    for (u32 i = 0; i < 12; ++i) add_filled(collection.get(), 4, 4, (u8)i);
    // The collection has not been packed, so binding does not depend on a packing. The result is
    // the number of regions bound, and all of them get the same layer value.
    EXPECT_EQ(vorn_BindImageCollectionToImage(collection.get(), 5, image, 3), 12u);
    for (u32 i = 0; i < 12; ++i) {
        EXPECT_EQ(collection->regions[i].image_index, 7u) << i;
        EXPECT_EQ(collection->regions[i].layer_value, 5u) << i;
    }
    vorn_atlas_region region;
    vorn_NewAtlasRegion(&region);
    vorn_BindAtlasRegionToImage(&region, 2, image, 3);
    EXPECT_EQ(region.image_index, 7u);
    EXPECT_EQ(region.layer_value, 2u);
    vorn_BindAtlasRegionToImage(&region, 2, image, 1);
    // The region held 7 from the call before. A miss has to overwrite it, or the region would go
    // on naming the earlier image.
    EXPECT_EQ(region.image_index, VORN_NO_BINDLESS_INDEX) << "no index in that binding";
    vorn_BindAtlasRegionToImage(&region, 2, image, 99);
    EXPECT_EQ(region.image_index, VORN_NO_BINDLESS_INDEX);
    vorn_BindAtlasRegionToImage(&region, 2, vorn_handle{}, 3);
    EXPECT_EQ(region.image_index, VORN_NO_BINDLESS_INDEX) << "empty handle";
}

TEST(AtlasRegion, NewRegionAndAccessors) {
    vorn_atlas_region region;
    // Starts from garbage, so a field that vorn_NewAtlasRegion failed to set would not pass for a
    // zero.
    memset(&region, 0xAB, sizeof region);
    vorn_NewAtlasRegion(&region);
    region.width = 3, region.height = 4, region.layer = 2;
    vorn_region_dimensions size = vorn_RegionDimensions(&region);
    vorn_vec4 uv = vorn_RegionUV(&region);
    EXPECT_EQ(size.width, 3u);
    EXPECT_EQ(size.height, 4u);
    EXPECT_EQ(vorn_RegionLayerIndex(&region), 2u);
    // x and y are the minimum corner, z and w the maximum; a new region spans the whole image, 0
    // to 1.
    EXPECT_EQ(uv.x, 0.0f);
    EXPECT_EQ(uv.y, 0.0f);
    EXPECT_EQ(uv.z, 1.0f);
    EXPECT_EQ(uv.w, 1.0f);
    EXPECT_EQ(region.frames, 1u);
    EXPECT_EQ(region.top, 0u);
}

}  // namespace
