// Bitmaps and image collections. A bitmap is a block of pixels in host memory
// with its size and Vulkan format. An image collection gathers bitmaps (single
// images, frames cut from a sprite sheet, raw pixel blocks), packs them into
// the layers of a 2D texture array and uploads the result as one image; each
// bitmap has an atlas region telling where it landed.
//
// Pixels and the collection's arrays come from the process heap (malloc and
// free), not from the renderer's allocators: bitmaps are made and freed by
// code that has no device at hand. Bitmaps and collections are plain records
// without locks, used by one thread at a time.
#pragma once

#include "../core/maths.h"
#include "../core/resource_store.h"

struct vorn_context;
struct VkBufferImageCopy;

// Printed (to standard output) when a format has no size in bytes.
#define VORN_BITMAP_FORMAT_MESSAGE "Format not supported for bitmaps\n"
// Texture arrays of a collection have at most this many layers.
#define VORN_MAXIMUM_COLLECTION_LAYERS 255u
// Flags of a texture array made with flags 0: device local, sampled, transfer
// source and destination, full mip chain, 2D-array view.
#define VORN_IMAGE_ARRAY_DEFAULT_FLAGS 0x21189u

struct vorn_bitmap {
    u32 width;
    u32 height;
    u32 channels;
    u32 bytes_per_pixel;
    u32 stride;  // width x bytes per pixel
    u64 size;    // bytes of pixel data: stride x height
    u64 offset;  // position of the data in a larger buffer (layer descriptions); 0 otherwise
    u32 format;  // Vulkan format number
    u8 *pixels;  // process heap
    u32 borrowed;  // non-zero: the pixels belong to someone else and are never freed here
};

// One layer's slice of a collection's packed pixels: a bitmap without pixels.
struct vorn_bitmap_header {
    u32 width;
    u32 height;
    u32 channels;
    u32 bytes_per_pixel;
    u32 stride;
    u64 size;
    u64 offset;  // in the packed pixels
    u32 format;
};

// Where a bitmap landed in its collection's texture array.
struct vorn_atlas_region {
    u32 top;   // pixel position in the layer
    u32 left;
    u32 width;
    u32 height;
    f32 u_min, v_min, u_max, v_max;  // (0, 0, 1, 1) for a new region
    i16 packed_u_min, packed_v_min, packed_u_max, packed_v_max;  // the floats x 32767, truncated
    u32 layer;        // texture-array layer
    u32 frames;       // 1 for a single image; the sheet's frame count for sprite-sheet frames
    u32 index;        // position in the collection
    u32 image_index;  // bindless index of the texture array (set by binding)
    u32 layer_value;  // the value the caller binds with the image
};

struct vorn_image_collection {
    u32 format;  // every bitmap is held in this format
    vorn_bitmap *bitmaps;       // capacity entries
    vorn_atlas_region *regions; // capacity entries
    u32 layer_count;
    vorn_bitmap_header *layers;  // layer_count descriptions
    u64 packed_size;
    u8 *packed_pixels;  // all layers one after another
    VkBufferImageCopy *copy_regions;  // one per layer
    u32 border;    // pixels kept free around each bitmap when packing
    u32 capacity;
    u32 count;
    u32 largest_width;   // of what was added (removals do not lower them)
    u32 largest_height;
};

// --- Bitmaps ---

// Allocates zeroed pixels for width x height in `format` and fills the
// header. 1 on success. 0 when the format has no size (after printing
// VORN_BITMAP_FORMAT_MESSAGE), when the width or height is 0, when a row or
// the whole does not fit the record's sizes, or when memory cannot be had;
// the bitmap is unchanged then.
i32 vorn_AllocateBitmap(vorn_bitmap *bitmap, u32 width, u32 height, u32 format);
// Zeroes the record first, then allocates.
i32 vorn_CreateBitmap(vorn_bitmap *bitmap, u32 width, u32 height, u32 format);
// The destination's own pixels are freed (unless borrowed); it takes the
// source's header and a copy of its pixels, owned. 1 on success; 0 (the
// destination unchanged) for a source without pixels or when memory cannot
// be had.
i32 vorn_CopyToBitmap(const vorn_bitmap *source, vorn_bitmap *destination);
// Frees the pixels unless borrowed; the pointer becomes null.
void vorn_FreeBitmap(vorn_bitmap *bitmap);
// Changes the channel layout in place (for formats of one byte per channel,
// `eight_bit` non-zero): missing colour channels repeat the first, a missing
// alpha is `fill_alpha`. The new pixels are owned by the bitmap. 1 when the
// bitmap is in `format` afterwards; 0 (nothing changed) for a bitmap without
// pixels, a format that is not one byte per channel, or no memory.
i32 vorn_ConvertBitmap(vorn_bitmap *bitmap, u32 format, u8 fill_alpha, u32 eight_bit);
// Turns one-byte-per-channel pixels into an alpha mask in place: with four
// channels the colour becomes white and the alpha the smaller of alpha and
// luminance (0.3 r + 0.59 g + 0.11 b); with three all become the luminance;
// with two the first becomes 255; one channel is left alone. 1 when done.
i32 vorn_ConvertBitmapToAlpha(vorn_bitmap *bitmap);

// --- Atlas regions ---

// Zero, UV rectangle (0, 0, 1, 1), frames 1. Returns the region.
vorn_atlas_region *vorn_NewAtlasRegion(vorn_atlas_region *region);
struct vorn_region_dimensions {
    u32 width;
    u32 height;
};
vorn_region_dimensions vorn_RegionDimensions(const vorn_atlas_region *region);
u32 vorn_RegionLayerIndex(const vorn_atlas_region *region);
// (u min, v min, u max, v max) as x, y, z, w.
vorn_vec4 vorn_RegionUV(const vorn_atlas_region *region);
// Stores the image's bindless index of `binding` (VORN_NO_BINDLESS_INDEX for
// a stale handle or a binding the image has no slot for) and the layer value
// in the region.
void vorn_BindAtlasRegionToImage(vorn_atlas_region *region, u32 layer_value, vorn_handle image, u32 binding);
// The same for every region of the collection; returns the region count.
u32 vorn_BindImageCollectionToImage(vorn_image_collection *collection, u32 layer_value, vorn_handle image,
                                    u32 binding);

// --- Image collections ---

// A zeroed collection with room for `capacity` bitmaps and regions (both
// arrays null when they cannot be had: every add is then refused).
vorn_image_collection vorn_CreateImageCollection(u32 format, u32 capacity);
// Stores the bitmap (the collection takes over its pixels, unless borrowed),
// converting it in place to the collection's format first. The new region,
// or null (nothing changed) for a null bitmap, one without pixels or with a
// header that does not match its format, one that cannot be converted, or a
// full collection.
vorn_atlas_region *vorn_AddImageCollectionBitmap(vorn_image_collection *collection, vorn_bitmap *bitmap);
// Adds a copy of width x height pixels of `format`. Null (nothing changed)
// for null pixels, a byte count below width x height x bytes per pixel, or
// any refusal of vorn_AddImageCollectionBitmap.
vorn_atlas_region *vorn_AddImageCollectionPixels(vorn_image_collection *collection, const void *pixels,
                                                 u64 byte_count, u32 width, u32 height, u32 format);
// Cuts a sheet of sheet_width x sheet_height pixels of `format` into
// frame_count frames, row by row, left to right, each a bitmap of its own
// whose region has `frames` = frame_count. The first of the new regions, or
// null (nothing changed) for null pixels, a zero frame size or frame count, a
// sheet holding fewer frames than asked, too little room in the collection,
// or a format that has no size or cannot be converted.
vorn_atlas_region *vorn_AddImageCollectionAnimation(vorn_image_collection *collection, const void *pixels,
                                                    u32 sheet_width, u32 sheet_height, u32 frame_width,
                                                    u32 frame_height, u32 frame_count, u32 format);
// Frees the bitmap (unless borrowed) and closes the gap: later bitmaps and
// regions move down by one and are renumbered. Nothing for an index not below
// the count.
void vorn_RemoveBitmapFromCollection(vorn_image_collection *collection, u32 index);
// Frees everything the collection owns and zeroes it.
void vorn_FreeImageCollection(vorn_image_collection *collection);

// Packs the bitmaps into layers of layer_width x layer_height: fills the
// regions (position, layer, UVs), the layer descriptions, the packed pixels
// and one copy region per layer, replacing those of an earlier packing. A
// bitmap that cannot fit an empty layer (with its border), or that finds no
// room in the first VORN_MAXIMUM_COLLECTION_LAYERS layers, is not placed and
// its region keeps what it had. Returns the layer count; 0 (the collection
// unchanged) when nothing could be placed, the layer size is 0, or memory
// cannot be had.
u32 vorn__pack_image_collection(vorn_image_collection *collection, u32 layer_width, u32 layer_height);

// Packs the collection and uploads it as a texture array of that layer size
// (flags 0: VORN_IMAGE_ARRAY_DEFAULT_FLAGS; otherwise the flags with the
// 2D-array view added). Blocks until the upload has finished. The live image
// handle, or an empty handle for a layer size of 0 or above the device's
// largest image size, a failed packing, image, staging buffer or upload.
vorn_handle vorn_CreateImageArray(vorn_context *context, vorn_image_collection *collection, u32 layer_width,
                                  u32 layer_height, u32 flags);
