/*
 * Turns shape bitmaps into sampled images with atlas regions bound to them, along two paths: a
 * whole collection packed into one texture array, or one block of pixels made into a single image
 * whose region covers it. Both paths clear their outputs before they check the arguments, take a
 * sampled-image index for the new image, and bind the regions last, once the image exists.
 */
#include "render/preview/shape_atlas.h"

#include <algorithm>

namespace fyr_editor {

namespace {

// Image flags of the preview images: as the user interface's textures.
constexpr u32 kRegionImageFlags = 0x20109u;

u32 LayerSide(u32 largest) {
    // The sum is taken in 64 bits so that a side near the u32 limit is clamped rather than wrapped
    // to a small number. A largest side of 900 gives 1156, and one of 100 gives 1024.
    const u64 side = (u64)largest + kShapeAtlasMargin;
    return (u32)std::min<u64>(std::max<u64>(kShapeAtlasMinimumLayer, side), 0xFFFFFFFFull);
}

}  // namespace

ShapeAtlasLayerSize ShapeAtlasLayerSizeFor(u32 largest_width, u32 largest_height) {
    return {LayerSide(largest_width), LayerSide(largest_height)};
}

bool CreateShapeAtlas(vorn_context *context, vorn_image_collection *collection, u32 sampler_index,
                      vorn_handle *atlas, u32 *atlas_index) {
    *atlas = vorn_handle{};
    *atlas_index = VORN_NO_BINDLESS_INDEX;
    if (!context || !collection || collection->count == 0) return false;
    const ShapeAtlasLayerSize size = ShapeAtlasLayerSizeFor(collection->largest_width, collection->largest_height);
    const vorn_handle image = vorn_CreateImageArray(context, collection, size.width, size.height, 0);
    if (!image.value) return false;
    *atlas = image;
    *atlas_index = vorn_AcquireSampledImageIndex(vorn_GetDevice(context), image, VORN_GLOBAL_TEXTURE_ARRAYS);
    vorn_BindImageCollectionToImage(collection, sampler_index, image, VORN_GLOBAL_TEXTURE_ARRAYS);
    return true;
}

bool CreateRegionImage(vorn_device *device, const void *pixels, u32 width, u32 height, u32 sampler_index,
                       vorn_handle *image, vorn_atlas_region *region) {
    *image = vorn_handle{};
    *region = vorn_atlas_region{};
    if (!device || !pixels || width == 0 || height == 0) return false;
    vorn_image_info info = vorn_CreateImageInfo(width, height);
    info.flags = kRegionImageFlags;
    // Four bytes per pixel. The cast comes first so that the whole product is computed in 64 bits.
    const vorn_handle made = vorn_CreateImageWithPixels(device, pixels, (u64)width * height * 4, &info);
    if (!made.value) return false;
    vorn_AcquireSampledImageIndex(device, made, VORN_GLOBAL_TEXTURE_ARRAYS);
    vorn_NewAtlasRegion(region);
    region->width = width;
    region->height = height;
    vorn_BindAtlasRegionToImage(region, sampler_index, made, VORN_GLOBAL_TEXTURE_ARRAYS);
    *image = made;
    return true;
}

}  // namespace fyr_editor
