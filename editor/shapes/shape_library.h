// The shapes of a library as the editor keeps them: a ShapeRecord per shape
// (name, stored bytes, frame geometry, first region) beside the particle
// library's image record of the same key, and the shape's frames in a
// render-resource set's image collection. Plain functions here; the Editor
// methods that work on the open library are declared in editor.h
// (shape_library.cpp, shape_import.cpp).
#pragma once

#include <sparkweave/sparkweave.h>
#include <vorn_vulkan/vorn.h>

#include "editor/shapes/shape_record.h"

namespace fyr_editor {

// Status bit added to a library's load status when one of its shape images
// was refused (short, undecodable or too large); the image's emitters fall
// back to the default shape.
constexpr u32 kLoadStatusShapeRefused = 0x8;
constexpr const char *kShapeRefusedText = "Error loading shapes";

// A new record under `key` (its stored bytes a private copy of `bytes`), or
// the one already there (its stored bytes kept), given the region, the name
// of `name` (a path's file name), the frame size and the alpha flag; 1 frame
// and image value 0. Returns the key; 0 (nothing changed) when a record of
// the map already has this region, or memory ran out.
u64 AddShapeImageRecord(fyr_storage_map *map, vorn_atlas_region *region, const char *name, const void *bytes,
                        u64 byte_count, f32 frame_width, f32 frame_height, i32 alpha_map, u64 key);
// The same for an animated shape of `frame_count` frames (no region test).
u64 AddShapeAnimationRecord(fyr_storage_map *map, vorn_atlas_region *region, const char *name, const void *bytes,
                            u64 byte_count, f32 frame_width, f32 frame_height, i32 alpha_map, u32 frame_count,
                            f32 image_value, u64 key);
// A record of the map named exactly `name`, other than the one under
// `except_key` (0: none excepted); null when there is none.
ShapeRecord *FindShapeByName(fyr_storage_map *map, const char *name, u64 except_key);

// The largest side a shape image may have to be packed into an atlas of a
// device whose largest image side is `max_image_size` (0: unknown, the
// particle library's limit stands in): room is left for the atlas margin.
u32 ShapeSideLimit(u32 max_image_size);
// Whether both sides of a shape image are within that limit (and not 0).
bool ShapeSizeFits(u64 width, u64 height, u32 max_image_size);

// The header of width x height RGBA8 pixels (format 37) on the process heap,
// owned by the bitmap.
vorn_bitmap ShapeBitmap(u8 *pixels, u32 width, u32 height);

// Decodes stored shape bytes into RGBA8 pixels owned by `out` (PNG or JPEG;
// bytes that do not decode are taken as raw pixels of the record's size only
// when their count is exactly width x height x 4). False (nothing
// allocated) for bytes that are neither, or an image too large for the
// device.
bool DecodeShapeBytes(const void *bytes, u64 byte_count, const fyr_image_record *record, u32 max_image_size,
                      vorn_bitmap *out);

// Adds a decoded shape to the collection (frames cut from it when the image
// record has more than one) and its record to the map (`map` may be null);
// points the image record at the first region. The bitmap's pixels are
// freed. False when the collection refused it.
bool AddLoadedShape(const char *name, fyr_storage_map *map, vorn_image_collection *collection,
                    fyr_image_record *record, vorn_bitmap *bitmap, const void *bytes, u64 byte_count);
// Stored shape bytes decoded (DecodeShapeBytes), converted to alpha when the
// image record is an alpha map, and added (AddLoadedShape). False when the
// bytes did not decode or the collection refused them.
bool DecodeAndAddShape(const char *name, fyr_storage_map *map, vorn_image_collection *collection,
                       fyr_image_record *record, const void *bytes, u64 byte_count, u32 max_image_size);

// The preset library's shape loader (user data the editor, main thread, at
// start-up): decodes each shape into the preset set's collection with a
// record in `shape_records`. A refused shape adds to the editor's
// `shape_load_failures` and pushes a notification; its image record stays
// without an image (the loader drops it). Libraries opened and imported
// collect their shapes' bytes on the load's worker (LibraryShapeLoadCallback,
// editor/files/library_load.h) and decode them on the main thread
// (Editor::InstallLoadedShapes).
void PresetShapeLoadCallback(const char *name, fyr_image_record *record, const void *bytes, u32 byte_count,
                             void *editor);

// Removes `count` regions from the collection starting at `first` and moves
// every region pointer of the map's records and the library's image records
// that lay after them down by `count`. The pointers to the removed regions
// are left to the caller.
void RemoveCollectionRegions(vorn_image_collection *collection, u32 first, u32 count, fyr_storage_map *map,
                             fyr_effect_library *library);

// The frame of an animated shape under the pointer at `x` over a tile from
// `left` of `width`, kept within the shape's frames.
i32 HoveredShapeFrame(f32 x, f32 left, f32 width, u32 frame_count);

}  // namespace fyr_editor
