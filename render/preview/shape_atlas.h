// The shape atlas: the texture array a render-resource set's particle
// shaders, the user interface and the shape lists sample shapes from, packed
// from the set's shape image collection; and the single images the Import
// Shape dialog previews a file with.
#pragma once

#include <vorn_vulkan/vorn.h>

namespace fyr_editor {

// Every atlas layer is at least this big, and this much wider and taller
// than the largest bitmap ever added to its collection.
constexpr u32 kShapeAtlasMinimumLayer = 1024;
constexpr u32 kShapeAtlasMargin = 256;

struct ShapeAtlasLayerSize {
    u32 width;
    u32 height;
};

// max(1024, W + 256) by max(1024, H + 256) for the largest width W and
// height H (which may come from different bitmaps).
ShapeAtlasLayerSize ShapeAtlasLayerSizeFor(u32 largest_width, u32 largest_height);

// Packs the collection into a new texture array (layers of the size above),
// takes its sampled-image index in the texture-array binding and binds every
// region to it with `sampler_index`. The handle and index are written also
// on failure (the empty handle and VORN_NO_BINDLESS_INDEX), so that nothing
// names the atlas this one replaces. False when no image was made (an empty
// collection, or layers above the device's largest image size).
bool CreateShapeAtlas(vorn_context *context, vorn_image_collection *collection, u32 sampler_index,
                      vorn_handle *atlas, u32 *atlas_index);

// A single image of width x height RGBA8 pixels for the user interface: the
// image (flags 0x20109), its sampled-image index in the texture-array binding
// and `region` covering it whole, bound with `sampler_index`. False (the
// empty handle, the region zeroed) when the image cannot be made.
bool CreateRegionImage(vorn_device *device, const void *pixels, u32 width, u32 height, u32 sampler_index,
                       vorn_handle *image, vorn_atlas_region *region);

}  // namespace fyr_editor
