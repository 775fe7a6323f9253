// Shape records, decoding stored shapes and the load callbacks.
#include "editor/shapes/shape_library.h"

#include <stb_image.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "editor/shapes/shape_names.h"
#include "editor/shell/editor.h"
#include "render/preview/gpu_uploads.h"
#include "render/preview/shape_atlas.h"

namespace fyr_editor {

namespace {

// Returns the record the caller then fills in with FillRecord. A record already under the key
// comes back with its stored bytes as they are, and the passed bytes are ignored.
ShapeRecord *NewOrExistingRecord(fyr_storage_map *map, const void *bytes, u64 byte_count, u64 key) {
    if (ShapeRecord *existing = fyr__storage_map_get<ShapeRecord>(map, key)) return existing;
    ShapeRecord record;
    memset(&record, 0, sizeof(record));
    // A byte count of 0 skips the copy and leaves an empty stream. A failed copy returns before
    // the map has been touched.
    if (byte_count && !fyr__stream_copy_data(&record.data, bytes, byte_count)) return nullptr;
    ShapeRecord *stored = fyr__storage_map_insert<ShapeRecord>(map, key, record);
    // Until the insert succeeds, the copied bytes belong only to the local record, so a failed
    // insert has to free them here.
    if (!stored) fyr__stream_free(&record.data);
    return stored;
}

// Overwrites all but the stored bytes and preview_frame. A record filled a second time with fewer
// frames may therefore keep a preview_frame past its end, which TileRegion in the Shapes tab
// allows for.
void FillRecord(ShapeRecord *record, vorn_atlas_region *region, const char *name, f32 frame_width,
                f32 frame_height, i32 alpha_map, u32 frame_count, f32 image_value, u64 key) {
    record->region = region;
    MakeShapeName(&record->name, name);
    record->name_copy = record->name;
    record->frame_width = frame_width;
    record->frame_height = frame_height;
    record->alpha_map = alpha_map;
    record->frame_count = frame_count;
    record->image_value = image_value;
    record->key = key;
}

// The raw-pixel form of stored bytes: a copy on the process heap.
bool RawPixels(const void *bytes, u64 byte_count, const fyr_image_record *record, vorn_bitmap *out) {
    if (!record || !fyr__is_raw_pixel_image(record, byte_count)) return false;
    // The copy must be a heap block of its own: AddLoadedShape passes the bitmap to
    // vorn_FreeBitmap, while the stored bytes stay with the caller.
    u8 *pixels = (u8 *)malloc(byte_count);
    if (!pixels) return false;
    memcpy(pixels, bytes, byte_count);
    *out = ShapeBitmap(pixels, (u32)record->width, (u32)record->height);
    return true;
}

// Without a graphics context this gives 0, which ShapeSideLimit takes as an unknown device limit.
u32 DeviceMaxImageSize(Editor *editor) { return editor->context ? vorn_GetMaxImageSize(editor->context) : 0; }

// The common body of the three load callbacks.
void LoadShapeInto(Editor *editor, const char *name, fyr_image_record *record, const void *bytes, u32 byte_count,
                   fyr_storage_map *map, vorn_image_collection *collection) {
    if (DecodeAndAddShape(name, map, collection, record, bytes, byte_count, DeviceMaxImageSize(editor))) return;
    editor->shape_load_failures.fetch_add(1);
    editor->PushNotification(nullptr, "Shape not loaded",
                             "The shape %s could not be read; its emitters draw the default shape.", name ? name : "");
}

}  // namespace

vorn_bitmap ShapeBitmap(u8 *pixels, u32 width, u32 height) {
    vorn_bitmap bitmap = {};
    bitmap.width = width;
    bitmap.height = height;
    bitmap.channels = 4;
    bitmap.bytes_per_pixel = 4;
    bitmap.stride = width * 4;
    // Widened before multiplying, since 32 bits can overflow: 40000 x 40000 x 4 is 6400000000,
    // above the 32-bit maximum of 4294967295.
    bitmap.size = (u64)width * height * 4;
    bitmap.format = kShapeCollectionFormat;
    bitmap.pixels = pixels;
    return bitmap;
}

u64 AddShapeImageRecord(fyr_storage_map *map, vorn_atlas_region *region, const char *name, const void *bytes,
                        u64 byte_count, f32 frame_width, f32 frame_height, i32 alpha_map, u64 key) {
    // The region test runs before anything is created, so a region that already has a record
    // leaves the map unchanged.
    for (u32 i = 0; i < fyr__storage_map_size(map); ++i)
        if (fyr__storage_map_at<ShapeRecord>(map, i)->region == region) return 0;
    ShapeRecord *record = NewOrExistingRecord(map, bytes, byte_count, key);
    if (!record) return 0;
    FillRecord(record, region, name, frame_width, frame_height, alpha_map, 1, 0.0f, key);
    return key;
}

u64 AddShapeAnimationRecord(fyr_storage_map *map, vorn_atlas_region *region, const char *name, const void *bytes,
                            u64 byte_count, f32 frame_width, f32 frame_height, i32 alpha_map, u32 frame_count,
                            f32 image_value, u64 key) {
    ShapeRecord *record = NewOrExistingRecord(map, bytes, byte_count, key);
    if (!record) return 0;
    FillRecord(record, region, name, frame_width, frame_height, alpha_map, frame_count, image_value, key);
    return key;
}

// Compares lengths first and then bytes, so case matters and a mere prefix does not match. The
// result is the first match in map order.
ShapeRecord *FindShapeByName(fyr_storage_map *map, const char *name, u64 except_key) {
    if (!map || !name) return nullptr;
    const size_t length = strlen(name);
    for (u32 i = 0; i < fyr__storage_map_size(map); ++i) {
        ShapeRecord *record = fyr__storage_map_at<ShapeRecord>(map, i);
        if (except_key && record->key == except_key) continue;
        // The stored length counts the terminator: "star" is stored as 5 and compared as 4. The
        // test for 0 keeps a nameless record from wrapping round to a huge length.
        const size_t stored = record->name.length ? record->name.length - 1 : 0;
        if (stored == length && memcmp(record->name.data, name, length) == 0) return record;
    }
    return nullptr;
}

u32 ShapeSideLimit(u32 max_image_size) {
    u32 limit = FYR_MAX_IMAGE_SIZE;
    // The first comparison keeps the unsigned subtraction from wrapping. A size of 0 fails it, so
    // the library's own limit stands.
    if (max_image_size > kShapeAtlasMargin && max_image_size - kShapeAtlasMargin < limit)
        limit = max_image_size - kShapeAtlasMargin;
    return limit;
}

bool ShapeSizeFits(u64 width, u64 height, u32 max_image_size) {
    if (width == 0 || height == 0) return false;
    const u64 limit = ShapeSideLimit(max_image_size);
    return width <= limit && height <= limit;
}

bool DecodeShapeBytes(const void *bytes, u64 byte_count, const fyr_image_record *record, u32 max_image_size,
                      vorn_bitmap *out) {
    *out = vorn_bitmap{};
    // stb_image takes the length as an int, so larger counts are refused before the narrowing
    // casts below.
    if (!bytes || byte_count == 0 || byte_count > (u64)INT_MAX) return false;
    const stbi_uc *data = (const stbi_uc *)bytes;
    int width = 0, height = 0, channels = 0;
    // The size is checked before any pixel is decoded.
    if (!stbi_info_from_memory(data, (int)byte_count, &width, &height, &channels))
        return RawPixels(bytes, byte_count, record, out) && ShapeSizeFits(out->width, out->height, max_image_size);
    if (!ShapeSizeFits((u64)width, (u64)height, max_image_size)) return false;
    // The last argument asks for four channels whatever the file holds, which matches the 4 bytes
    // per pixel ShapeBitmap assumes. `channels` still reports the file's own count and is not
    // used.
    stbi_uc *pixels = stbi_load_from_memory(data, (int)byte_count, &width, &height, &channels, 4);
    // A readable header does not prove that the pixel data is whole, so the decode can still fail
    // here.
    if (!pixels) return false;
    *out = ShapeBitmap(pixels, (u32)width, (u32)height);
    return true;
}

bool AddLoadedShape(const char *name, fyr_storage_map *map, vorn_image_collection *collection,
                    fyr_image_record *record, vorn_bitmap *bitmap, const void *bytes, u64 byte_count) {
    // The image record keeps its frame count as a float. Values up to 1 give a single image, and
    // fractions are cut: 6.0 gives 6, 1.5 gives 1.
    const u32 frames = record->frame_count > 1.0f ? (u32)record->frame_count : 1;
    vorn_atlas_region *region = nullptr;
    if (frames > 1)
        region = vorn_AddImageCollectionAnimation(collection, bitmap->pixels, bitmap->width, bitmap->height,
                                                  (u32)record->width, (u32)record->height, frames,
                                                  kShapeCollectionFormat);
    else
        region = vorn_AddImageCollectionPixels(collection, bitmap->pixels, bitmap->size, bitmap->width,
                                               bitmap->height, kShapeCollectionFormat);
    // Freed whether or not the collection took the shape, so neither the code below nor the caller
    // may read the pixels again. The records get the stored bytes, not these pixels.
    vorn_FreeBitmap(bitmap);
    // A refusal leaves the image record's pointer as it was and adds no shape record.
    if (!region) return false;
    record->image = region;
    if (!map) return true;
    if (frames > 1)
        AddShapeAnimationRecord(map, region, name, bytes, byte_count, record->width, record->height,
                                (i32)record->alpha_map, frames, 0.0f, record->image_hash);
    else
        AddShapeImageRecord(map, region, name, bytes, byte_count, record->width, record->height,
                            (i32)record->alpha_map, record->image_hash);
    return true;
}

bool DecodeAndAddShape(const char *name, fyr_storage_map *map, vorn_image_collection *collection,
                       fyr_image_record *record, const void *bytes, u64 byte_count, u32 max_image_size) {
    vorn_bitmap bitmap;
    if (!DecodeShapeBytes(bytes, byte_count, record, max_image_size, &bitmap)) return false;
    // The conversion has to come between decoding and adding, because AddLoadedShape hands the
    // pixels to the collection and frees them. The image record must not be null here, even though
    // decoding accepts a null one.
    if (record->alpha_map) vorn_ConvertBitmapToAlpha(&bitmap);
    return AddLoadedShape(name, map, collection, record, &bitmap, bytes, byte_count);
}

void PresetShapeLoadCallback(const char *name, fyr_image_record *record, const void *bytes, u32 byte_count,
                             void *user) {
    Editor *editor = (Editor *)user;
    LoadShapeInto(editor, name, record, bytes, byte_count, &editor->shape_records,
                  &editor->preset_render.shape_collection);
}

void RemoveCollectionRegions(vorn_image_collection *collection, u32 first, u32 count, fyr_storage_map *map,
                             fyr_effect_library *library) {
    if (!collection || !collection->regions || first >= collection->count) return;
    // Written as a subtraction so that first + count cannot overflow. With 10 regions, first 7 and
    // count 5, only 3 are removed.
    if (count > collection->count - first) count = collection->count - first;
    // The index stays at `first` because the regions behind close up after each removal.
    for (u32 i = 0; i < count; ++i) vorn_RemoveBitmapFromCollection(collection, first);
    // These are the addresses the later regions had before the removal. The end comes from the
    // capacity, so it still covers the old last region once the collection's count has fallen.
    vorn_atlas_region *later = collection->regions + first + count;
    vorn_atlas_region *end = collection->regions + collection->capacity;
    // With first 2 and count 3, a pointer to region 7 moves to region 4, while pointers to regions
    // 1 and 3 stay. Null pointers and pointers into another collection fall outside the range and
    // are left alone.
    const auto shift = [&](void **pointer) {
        vorn_atlas_region *region = (vorn_atlas_region *)*pointer;
        if (region >= later && region < end) *pointer = region - count;
    };
    for (u32 i = 0; map && i < fyr__storage_map_size(map); ++i)
        shift((void **)&fyr__storage_map_at<ShapeRecord>(map, i)->region);
    for (u32 i = 0; library && i < fyr__storage_map_size(&library->images); ++i)
        shift(&fyr__storage_map_at<fyr_image_record>(&library->images, i)->image);
}

// Splits the tile into equal strips, one per frame. Over a tile 64 wide with 8 frames, a pointer
// 20 from the left gives 2.5, so frame 2.
i32 HoveredShapeFrame(f32 x, f32 left, f32 width, u32 frame_count) {
    if (frame_count <= 1 || !(width > 0.0f)) return 0;
    const f32 at = (x - left) / width * (f32)frame_count;
    if (!(at > 0.0f)) return 0;
    // The right edge itself would give 8 of 8 frames, one too many, so it is held at 7. Testing
    // before the cast also keeps a far-off pointer from overflowing the integer.
    if (at >= (f32)(frame_count - 1)) return (i32)frame_count - 1;
    return (i32)at;
}

}  // namespace fyr_editor
