// Image collections: adding bitmaps, raw pixels and sprite-sheet frames,
// removing bitmaps, packing them into texture-array layers with stb_rect_pack,
// and binding the regions to the uploaded image.
//
// Every add is all or nothing: a refused add returns null and leaves the
// collection (and the caller's bitmap) as they were. Only bitmaps whose pixels
// cover their header in the collection's format are stored, so packing can
// copy every stored bitmap without checks of its own.
#include "bitmap.h"
#include "image.h"
#include "index_allocator.h"

#include <stb_rect_pack.h>
#include <vulkan/vulkan.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// --- Regions ---

vorn_atlas_region *vorn_NewAtlasRegion(vorn_atlas_region *region) {
    if (!region) return nullptr;
    *region = vorn_atlas_region{};
    region->u_max = 1.0f;
    region->v_max = 1.0f;
    region->frames = 1;
    return region;
}

vorn_region_dimensions vorn_RegionDimensions(const vorn_atlas_region *region) {
    return {region->width, region->height};
}

u32 vorn_RegionLayerIndex(const vorn_atlas_region *region) { return region->layer; }

vorn_vec4 vorn_RegionUV(const vorn_atlas_region *region) {
    return {region->u_min, region->v_min, region->u_max, region->v_max};
}

static u32 image_index_of(vorn_handle image, u32 binding) {
    vorn_image *object = (vorn_image *)vorn_GetByHandle(&image);
    if (!object || !vorn__has_tag(object, VORN_KIND_IMAGE) || binding >= VORN_IMAGE_BINDLESS_SLOTS)
        return VORN_NO_BINDLESS_INDEX;
    return object->bindless_indices[binding];
}

void vorn_BindAtlasRegionToImage(vorn_atlas_region *region, u32 layer_value, vorn_handle image, u32 binding) {
    if (!region) return;
    region->image_index = image_index_of(image, binding);
    region->layer_value = layer_value;
}

u32 vorn_BindImageCollectionToImage(vorn_image_collection *collection, u32 layer_value, vorn_handle image,
                                    u32 binding) {
    if (!collection) return 0;
    u32 index = image_index_of(image, binding);
    for (u32 i = 0; i < collection->count; ++i) {
        collection->regions[i].image_index = index;
        collection->regions[i].layer_value = layer_value;
    }
    return collection->count;
}

// --- Collections ---

vorn_image_collection vorn_CreateImageCollection(u32 format, u32 capacity) {
    vorn_image_collection collection = {};
    collection.format = format;
    if (capacity == 0) return collection;
    collection.bitmaps = (vorn_bitmap *)calloc(capacity, sizeof(vorn_bitmap));
    collection.regions = (vorn_atlas_region *)calloc(capacity, sizeof(vorn_atlas_region));
    if (collection.bitmaps && collection.regions) {
        collection.capacity = capacity;
    } else {
        free(collection.bitmaps);
        free(collection.regions);
        collection.bitmaps = nullptr;
        collection.regions = nullptr;
    }
    return collection;
}

static u32 room_of(const vorn_image_collection *collection) {
    return collection->count < collection->capacity ? collection->capacity - collection->count : 0;
}

// True when the bitmap's pixels cover its header and the header agrees with
// its format: what packing needs to copy it row by row.
static bool bitmap_is_sound(const vorn_bitmap *bitmap) {
    vorn_format_info info = vorn__format_info(bitmap->format);
    return bitmap->pixels && bitmap->width && bitmap->height && info.bytes_per_pixel &&
           bitmap->bytes_per_pixel == info.bytes_per_pixel &&
           bitmap->stride == (u64)bitmap->width * info.bytes_per_pixel &&
           bitmap->size >= (u64)bitmap->stride * bitmap->height;
}

static void raise_largest(vorn_image_collection *collection, u32 width, u32 height) {
    if (width > collection->largest_width) collection->largest_width = width;
    if (height > collection->largest_height) collection->largest_height = height;
}

// Stores a sound bitmap (converted to the collection's format in place when
// needed) in the next slot with a new region. Null, nothing stored, when the
// collection is full or the bitmap cannot be converted.
static vorn_atlas_region *append_bitmap(vorn_image_collection *collection, vorn_bitmap *bitmap) {
    if (room_of(collection) == 0) {
        printf("Image collection full (%u bitmaps)\n", collection->capacity);
        return nullptr;
    }
    if (bitmap->format != collection->format && !vorn_ConvertBitmap(bitmap, collection->format, 255, 1)) {
        printf("Bitmap format %u cannot be converted to format %u\n", bitmap->format, collection->format);
        return nullptr;
    }
    u32 index = collection->count;
    vorn_atlas_region *region = vorn_NewAtlasRegion(&collection->regions[index]);
    region->width = bitmap->width;
    region->height = bitmap->height;
    region->index = index;
    collection->bitmaps[index] = *bitmap;
    collection->count = index + 1;
    return region;
}

vorn_atlas_region *vorn_AddImageCollectionBitmap(vorn_image_collection *collection, vorn_bitmap *bitmap) {
    if (!collection || !bitmap || !bitmap_is_sound(bitmap)) return nullptr;
    vorn_atlas_region *region = append_bitmap(collection, bitmap);
    if (region) raise_largest(collection, bitmap->width, bitmap->height);
    return region;
}

vorn_atlas_region *vorn_AddImageCollectionPixels(vorn_image_collection *collection, const void *pixels,
                                                 u64 byte_count, u32 width, u32 height, u32 format) {
    if (!collection || !pixels || room_of(collection) == 0) return nullptr;
    vorn_bitmap bitmap;
    if (!vorn_CreateBitmap(&bitmap, width, height, format)) return nullptr;
    if (byte_count < bitmap.size) {
        printf("Pixel data of %llu bytes is too small for a %u x %u bitmap\n", (unsigned long long)byte_count, width,
               height);
        vorn_FreeBitmap(&bitmap);
        return nullptr;
    }
    memcpy(bitmap.pixels, pixels, bitmap.size);
    vorn_atlas_region *region = append_bitmap(collection, &bitmap);
    if (!region) {
        vorn_FreeBitmap(&bitmap);
        return nullptr;
    }
    raise_largest(collection, width, height);
    return region;
}

// Frees the bitmaps stored from `first` on and forgets them.
static void drop_from(vorn_image_collection *collection, u32 first) {
    for (u32 i = first; i < collection->count; ++i) {
        vorn_FreeBitmap(&collection->bitmaps[i]);
        collection->bitmaps[i] = vorn_bitmap{};
        collection->regions[i] = vorn_atlas_region{};
    }
    collection->count = first;
}

// Copies frame `frame` of the sheet (row by row, left to right) into a new bitmap.
static bool cut_frame(vorn_bitmap *bitmap, const u8 *sheet, u64 sheet_pitch, u32 columns, u32 frame, u32 frame_width,
                      u32 frame_height, u32 format) {
    if (!vorn_CreateBitmap(bitmap, frame_width, frame_height, format)) return false;
    u64 top = (u64)(frame / columns) * frame_height;
    u64 left_bytes = (u64)(frame % columns) * bitmap->stride;
    for (u32 y = 0; y < frame_height; ++y)
        memcpy(bitmap->pixels + (u64)y * bitmap->stride, sheet + (top + y) * sheet_pitch + left_bytes, bitmap->stride);
    return true;
}

vorn_atlas_region *vorn_AddImageCollectionAnimation(vorn_image_collection *collection, const void *pixels,
                                                    u32 sheet_width, u32 sheet_height, u32 frame_width,
                                                    u32 frame_height, u32 frame_count, u32 format) {
    if (!collection || !pixels || frame_width == 0 || frame_height == 0 || frame_count == 0) return nullptr;
    vorn_format_info info = vorn__format_info(format);
    if (info.bytes_per_pixel == 0) {
        fputs(VORN_BITMAP_FORMAT_MESSAGE, stdout);
        return nullptr;
    }
    u32 columns = sheet_width / frame_width, rows = sheet_height / frame_height;
    if ((u64)columns * rows < frame_count) {
        printf("Sprite sheet of %u x %u holds %llu frames of %u x %u, not %u\n", sheet_width, sheet_height,
               (unsigned long long)columns * rows, frame_width, frame_height, frame_count);
        return nullptr;
    }
    if (room_of(collection) < frame_count) {
        printf("Image collection has room for %u bitmaps, not %u\n", room_of(collection), frame_count);
        return nullptr;
    }
    u32 first = collection->count;
    u64 sheet_pitch = (u64)sheet_width * info.bytes_per_pixel;
    for (u32 frame = 0; frame < frame_count; ++frame) {
        vorn_bitmap bitmap;
        if (!cut_frame(&bitmap, (const u8 *)pixels, sheet_pitch, columns, frame, frame_width, frame_height, format)) {
            drop_from(collection, first);
            return nullptr;
        }
        vorn_atlas_region *region = append_bitmap(collection, &bitmap);
        if (!region) {
            vorn_FreeBitmap(&bitmap);
            drop_from(collection, first);
            return nullptr;
        }
        region->frames = frame_count;
    }
    raise_largest(collection, sheet_width, sheet_height);
    return &collection->regions[first];
}

void vorn_RemoveBitmapFromCollection(vorn_image_collection *collection, u32 index) {
    if (!collection || index >= collection->count) return;
    vorn_FreeBitmap(&collection->bitmaps[index]);
    u32 later = collection->count - index - 1;
    memmove(&collection->bitmaps[index], &collection->bitmaps[index + 1], later * sizeof(vorn_bitmap));
    memmove(&collection->regions[index], &collection->regions[index + 1], later * sizeof(vorn_atlas_region));
    collection->count -= 1;
    for (u32 i = index; i < collection->count; ++i) collection->regions[i].index = i;
    collection->bitmaps[collection->count] = vorn_bitmap{};
    collection->regions[collection->count] = vorn_atlas_region{};
}

static void free_packing(vorn_image_collection *collection) {
    free(collection->layers);
    free(collection->packed_pixels);
    free(collection->copy_regions);
    collection->layers = nullptr;
    collection->packed_pixels = nullptr;
    collection->copy_regions = nullptr;
    collection->layer_count = 0;
    collection->packed_size = 0;
}

void vorn_FreeImageCollection(vorn_image_collection *collection) {
    if (!collection) return;
    free(collection->regions);
    for (u32 i = 0; i < collection->count; ++i) vorn_FreeBitmap(&collection->bitmaps[i]);
    free(collection->bitmaps);
    free_packing(collection);
    *collection = vorn_image_collection{};
}

// --- Packing ---

// Where each bitmap went in one packing: its layer (or none) and position.
static constexpr u32 VORN_NOT_PLACED = 0xFFFFFFFFu;
struct vorn_placement {
    u32 layer;
    u32 x;
    u32 y;
};

// A packing in progress: the new layers and pixels, installed only when whole.
struct vorn_packing {
    u32 width;
    u32 height;
    u32 bytes_per_pixel;
    u32 layer_count;
    u64 layer_size;
    vorn_placement *placements;  // one per bitmap
    vorn_bitmap_header *layers;
    u8 *pixels;
    VkBufferImageCopy *copy_regions;
};

// Rectangles for the bitmaps that fit an empty layer with their border; a
// bitmap larger than that is reported and left out, so it can never make
// packing run layer after layer without placing anything.
static u32 make_rectangles(const vorn_image_collection *collection, const vorn_packing *packing, stbrp_rect *rects) {
    u32 count = 0;
    u64 border = 2ull * collection->border;
    for (u32 i = 0; i < collection->count; ++i) {
        const vorn_bitmap *bitmap = &collection->bitmaps[i];
        u64 width = bitmap->width + border, height = bitmap->height + border;
        if (width > packing->width || height > packing->height || bitmap->bytes_per_pixel != packing->bytes_per_pixel) {
            printf("Bitmap %u (%u x %u) does not fit a %u x %u layer\n", i, bitmap->width, bitmap->height,
                   packing->width, packing->height);
            continue;
        }
        rects[count] = stbrp_rect{};
        rects[count].id = (int)i;
        rects[count].w = (stbrp_coord)width;
        rects[count].h = (stbrp_coord)height;
        count += 1;
    }
    return count;
}

// Packs the rectangles layer by layer, each into a fresh target, recording
// where each one went; the rectangles a layer could not take wait for the
// next. The one pass both counts the layers and places, so the two always agree.
static bool place_rectangles(vorn_packing *packing, stbrp_rect *rects, u32 count) {
    stbrp_node *nodes = (stbrp_node *)malloc(sizeof(stbrp_node) * packing->width);
    if (!nodes) return false;
    while (count > 0 && packing->layer_count < VORN_MAXIMUM_COLLECTION_LAYERS) {
        stbrp_context context;
        stbrp_init_target(&context, (int)packing->width, (int)packing->height, nodes, (int)packing->width);
        stbrp_pack_rects(&context, rects, (int)count);
        u32 waiting = 0;
        for (u32 i = 0; i < count; ++i) {
            if (rects[i].was_packed)
                packing->placements[rects[i].id] = {packing->layer_count, (u32)rects[i].x, (u32)rects[i].y};
            else
                rects[waiting++] = rects[i];
        }
        if (waiting == count) break;  // nothing fitted an empty layer: more layers would not help
        packing->layer_count += 1;
        count = waiting;
    }
    free(nodes);
    for (u32 i = 0; i < count; ++i)
        printf("Bitmap %d finds no room in %u layers\n", rects[i].id, VORN_MAXIMUM_COLLECTION_LAYERS);
    return true;
}

// The layer descriptions, the zeroed packed pixels and one copy region per layer.
static bool make_layers(vorn_packing *packing, u32 format, u32 channels) {
    u32 n = packing->layer_count;
    u64 total = 0;
    if (__builtin_mul_overflow(packing->layer_size, (u64)n, &total)) return false;
    packing->layers = (vorn_bitmap_header *)calloc(n, sizeof(vorn_bitmap_header));
    packing->copy_regions = (VkBufferImageCopy *)calloc(n, sizeof(VkBufferImageCopy));
    packing->pixels = (u8 *)calloc(1, total);
    if (!packing->layers || !packing->copy_regions || !packing->pixels) return false;
    for (u32 i = 0; i < n; ++i) {
        vorn_bitmap_header *layer = &packing->layers[i];
        *layer = {packing->width, packing->height, channels, packing->bytes_per_pixel,
                  packing->width * packing->bytes_per_pixel, packing->layer_size, packing->layer_size * i, format};
        VkBufferImageCopy *copy = &packing->copy_regions[i];
        copy->bufferOffset = layer->offset;
        copy->imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, i, 1};
        copy->imageExtent = {packing->width, packing->height, 1};
    }
    return true;
}

static i16 packed_uv(f32 uv) { return (i16)(uv * 32767.0f); }

// Fills the region of a placed bitmap and copies its pixels into its layer.
static void put_bitmap(vorn_packing *packing, const vorn_bitmap *bitmap, vorn_atlas_region *region,
                       vorn_placement placement, u32 border) {
    u32 x = placement.x + border, y = placement.y + border;
    f32 w = (f32)packing->width, h = (f32)packing->height;
    region->left = x;
    region->top = y;
    region->layer = placement.layer;
    region->u_min = ((f32)x + 0.5f) / w;
    region->u_max = ((f32)x - 0.5f + (f32)bitmap->width) / w;
    region->v_min = ((f32)y + 0.5f) / h;
    region->v_max = ((f32)y - 0.5f + (f32)bitmap->height) / h;
    region->packed_u_min = packed_uv(region->u_min);
    region->packed_v_min = packed_uv(region->v_min);
    region->packed_u_max = packed_uv(region->u_max);
    region->packed_v_max = packed_uv(region->v_max);
    const vorn_bitmap_header *layer = &packing->layers[placement.layer];
    u8 *target = packing->pixels + layer->offset + (u64)y * layer->stride + (u64)x * packing->bytes_per_pixel;
    for (u32 row = 0; row < bitmap->height; ++row)
        memcpy(target + (u64)row * layer->stride, bitmap->pixels + (u64)row * bitmap->stride, bitmap->stride);
}

static void release_packing(vorn_packing *packing) {
    free(packing->placements);
    free(packing->layers);
    free(packing->pixels);
    free(packing->copy_regions);
}

// Sets up a packing of layer_width x layer_height; false when the size is 0,
// does not fit the record's sizes, or the format has no size.
static bool begin_packing(vorn_packing *packing, const vorn_image_collection *collection, u32 layer_width,
                          u32 layer_height) {
    *packing = vorn_packing{};
    vorn_format_info info = vorn__format_info(collection->format);
    u64 stride = (u64)layer_width * info.bytes_per_pixel;
    if (info.bytes_per_pixel == 0 || layer_width == 0 || layer_height == 0 || layer_width > 0x7FFFFFFFu ||
        layer_height > 0x7FFFFFFFu || stride > 0xFFFFFFFFull)
        return false;
    packing->width = layer_width;
    packing->height = layer_height;
    packing->bytes_per_pixel = info.bytes_per_pixel;
    packing->layer_size = stride * layer_height;
    packing->placements = (vorn_placement *)malloc(sizeof(vorn_placement) * collection->count);
    if (!packing->placements) return false;
    for (u32 i = 0; i < collection->count; ++i) packing->placements[i] = {VORN_NOT_PLACED, 0, 0};
    return true;
}

u32 vorn__pack_image_collection(vorn_image_collection *collection, u32 layer_width, u32 layer_height) {
    if (!collection || collection->count == 0) return 0;
    vorn_packing packing;
    if (!begin_packing(&packing, collection, layer_width, layer_height)) {
        release_packing(&packing);
        return 0;
    }
    stbrp_rect *rects = (stbrp_rect *)malloc(sizeof(stbrp_rect) * collection->count);
    u32 count = rects ? make_rectangles(collection, &packing, rects) : 0;
    bool placed = rects && place_rectangles(&packing, rects, count);
    free(rects);
    if (!placed || packing.layer_count == 0 ||
        !make_layers(&packing, collection->format, vorn__format_info(collection->format).channels)) {
        release_packing(&packing);
        return 0;
    }
    for (u32 i = 0; i < collection->count; ++i)
        if (packing.placements[i].layer != VORN_NOT_PLACED)
            put_bitmap(&packing, &collection->bitmaps[i], &collection->regions[i], packing.placements[i],
                       collection->border);
    free_packing(collection);
    collection->layer_count = packing.layer_count;
    collection->layers = packing.layers;
    collection->packed_size = packing.layer_size * packing.layer_count;
    collection->packed_pixels = packing.pixels;
    collection->copy_regions = packing.copy_regions;
    free(packing.placements);
    return collection->layer_count;
}
