// Shape images and GPU shape lists. The caller decodes each particle image
// and packs its frames into texture arrays; the library keeps one image
// record per image (keyed by the hash of the image's bytes), links emitters
// to their records and builds one 48-byte frame record per animation frame
// for the shaders, through a caller-supplied callback.
#pragma once

#include "sparkweave/core/containers.h"
#include "sparkweave/core/platform.h"

struct fyr_effect_library;
struct fyr_storage_map;
struct fyr_animation_manager;

// Frame counts an image may have: whole numbers from 1 to this limit.
#define FYR_MAX_IMAGE_FRAMES 1024u

// One particle image of a library (or, as a copy, of an animation manager).
struct fyr_image_record {
    void *image;             // the caller's image object; a record without one is not kept
    u32 image_index;         // the image's number in the library text
    fyr_str256 name;         // also its entry name in the library package
    u64 image_hash;          // XXH64 (seed 0) of the image's bytes; its key in the map
    f32 width;
    f32 height;
    f32 frame_count;         // animation frames, a whole number
    f32 animation_value;     // 0 for a single-frame image
    u32 alpha_map;           // 0 or 1
    u32 first_shape_index;   // first frame record in the GPU shape list
};

// One frame of an image as the shaders read it (48 bytes, little-endian).
struct fyr_shape_frame {
    f32 uv[4];               // 0: UV rectangle (callback)
    u8 description[8];       // 16: the caller's frame description (callback)
    f32 width;               // 24: image width (builder)
    f32 height;              // 28: image height (builder)
    u32 layer;               // 32: texture array layer (callback)
    f32 frame_count;         // 36: frame count of the image (builder)
    u32 reserved[2];         // 40: zero
};
static_assert(sizeof(fyr_shape_frame) == 48, "shape frames are a GPU format of 48 bytes");

// The caller's GPU-shape callback: fills the UV rectangle, the description
// and the layer of frame frame_index of image.
typedef void (*fyr_shape_frame_callback)(void *image, fyr_shape_frame *frame, u32 frame_index);

// A list of frame records (object tag kind 5).
struct fyr_gpu_shapes {
    u32 tag;
    fyr_vector frames;       // fyr_shape_frame, alignment 16
};

// --- Images of a library -------------------------------------------------

// Whether frame_count is a whole number from 1 to FYR_MAX_IMAGE_FRAMES.
bool fyr__is_valid_image_frame_count(f32 frame_count);
// Insert (or replace) the record under its image hash. Refuses (false,
// nothing changed) a record without an image object or with a frame count
// that fyr__is_valid_image_frame_count rejects.
bool fyr__add_library_image(fyr_effect_library *library, const fyr_image_record *record);
// The record stored under hash, or null.
fyr_image_record *fyr__get_library_image(fyr_effect_library *library, u64 hash);

bool fyr__library_has_image(fyr_effect_library *library, u64 hash);
// Whether some particle emitter of the library (hidden ones included) is
// linked to an image record with this hash.
bool fyr__is_image_in_use(fyr_effect_library *library, u64 hash);
// Remove the record; false when the map does not hold the hash. Emitters'
// image pointers are stale until fyr__link_emitter_images runs again.
bool fyr__remove_library_image(fyr_effect_library *library, u64 hash);
// Link every particle and ribbon emitter to its image record: by image hash,
// else (hash 0) by image index, else the default hash's record. When the
// default hash names no record either, the emitter is left unlinked (image
// null, image_end_frame 0).
void fyr__link_emitter_images(fyr_effect_library *library, u64 default_hash);

// --- GPU shape lists ------------------------------------------------------

// A new, empty list; null when memory cannot be had. Freed by
// fyr_FreeGpuShapes, by its library, or at shut-down.
fyr_gpu_shapes *fyr_CreateGpuShapes();
// Frees the records and the object; ignores null and objects of another kind.
void fyr_FreeGpuShapes(fyr_gpu_shapes *shapes);
// Appends a copy of the 48-byte record.
void fyr_AddGpuShape(fyr_gpu_shapes *shapes, const fyr_shape_frame *frame);
// Count 0; the array stays allocated.
void fyr_ClearGpuShapes(fyr_gpu_shapes *shapes);
const fyr_shape_frame *fyr_GetGpuShapeData(const fyr_gpu_shapes *shapes);
u32 fyr_GetGpuShapeCount(const fyr_gpu_shapes *shapes);
// count x 48
u64 fyr_GetGpuShapeDataSize(const fyr_gpu_shapes *shapes);

fyr_gpu_shapes *fyr_GetLibraryGpuShapes(fyr_effect_library *library);
// Frees the list's array and, when the library has images and a shape
// callback, builds it again from all images.
void fyr_RebuildLibraryGpuShapes(fyr_effect_library *library);
// Builds shapes from the animation manager's image records through the
// callback (defined beside the animation manager, which owns those records).
void fyr_BuildAnimationManagerGpuShapes(fyr_animation_manager *manager, fyr_gpu_shapes *shapes,
                                        fyr_shape_frame_callback callback);

// The builder: one frame record per frame of every record of the map (a
// storage map of fyr_image_record), in the map's value order; writes each
// record's first_shape_index. One frame buffer is reused for all calls, so
// fields the callback leaves alone keep what the previous call wrote.
void fyr__build_gpu_shapes(fyr_storage_map *records, fyr_gpu_shapes *shapes, fyr_shape_frame_callback callback);
// The same over a plain array of records.
void fyr__build_gpu_shapes_from_array(fyr_image_record *records, u32 count, fyr_gpu_shapes *shapes,
                                      fyr_shape_frame_callback callback);
