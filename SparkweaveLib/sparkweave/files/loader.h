// Loading effect libraries: a package whose "data.txt" describes the whole
// library as lines of text (images, folders, effects, emitters, their key
// lines, graph nodes, graph attributes and path nodes), read into a new
// fyr_effect_library.
#pragma once

#include "sparkweave/core/platform.h"
#include "sparkweave/model/library.h"
#include "sparkweave/model/shapes.h"
#include "sparkweave/files/keys.h"

struct fyr_package;

// Context codes of "data.txt" (written as decimal lines).
#define FYR_CODE_EFFECT_BEGIN 0xFFFF00u
#define FYR_CODE_EFFECT_END 0xFFFF01u
#define FYR_CODE_EMITTER_BEGIN 0xFFFF02u
#define FYR_CODE_EMITTER_END 0xFFFF03u
#define FYR_CODE_GRAPH_NODES_BEGIN 0xFFFF04u
#define FYR_CODE_GRAPH_NODES_END 0xFFFF05u
#define FYR_CODE_IMAGES_BEGIN 0xFFFF06u
#define FYR_CODE_IMAGES_END 0xFFFF07u
#define FYR_CODE_SETTINGS_BEGIN 0xFFFF08u
#define FYR_CODE_SETTINGS_END 0xFFFF09u
#define FYR_CODE_END_OF_DATA 0xFFFF0Cu
#define FYR_CODE_FOLDER_BEGIN 0xFFFF0Du
#define FYR_CODE_FOLDER_END 0xFFFF0Eu
#define FYR_CODE_PREVIEW_CAMERA_BEGIN 0xFFFF0Fu
#define FYR_CODE_PREVIEW_CAMERA_END 0xFFFF10u
#define FYR_CODE_RIBBON_BEGIN 0xFFFF19u
#define FYR_CODE_RIBBON_END 0xFFFF1Au
#define FYR_CODE_GRAPH_ATTRIBUTES_BEGIN 0xFFFF1Bu
#define FYR_CODE_GRAPH_ATTRIBUTES_END 0xFFFF1Cu
#define FYR_CODE_PATH_NODES_BEGIN 0xFFFF1Du
#define FYR_CODE_PATH_NODES_END 0xFFFF1Eu
// Contexts in which key lines are assigned: bit (code - 0xFFFF00) of the mask.
#define FYR_PROPERTY_CONTEXT_MASK 0x200A105u

// Items nested deeper than this (folders, effects, emitters, sub-effects)
// are skipped whole, with FYR_LOAD_STATUS_MALFORMED.
#define FYR_MAX_LOAD_DEPTH 64u

// Image sizes an image line may give (width and height).
#define FYR_MAX_IMAGE_SIZE 16384u

// The caller's shape loader, called once per image line whose entry exists:
// (image name, the record being built, the entry's bytes, their count, user
// data). It decodes the bytes and sets record->image to its image object; a
// record whose image stays null is not added. When decoding fails it may
// take the bytes as raw 4-channel pixels only when fyr__is_raw_pixel_image
// holds for them.
typedef void (*fyr_shape_loader)(const char *name, fyr_image_record *record, const void *bytes, u32 byte_count,
                                 void *user_data);

// Loads the package at `path`. Null only when the library is not initialised
// (a message on standard error says so) or memory runs out; the status
// (fyr_GetLibraryLoadStatus) is 0, FYR_LOAD_STATUS_NO_DATA_FILE, a package
// load error (64 to 1024), or FYR_LOAD_STATUS_MALFORMED with
// FYR_LOAD_STATUS_NOTHING_READ and FYR_LOAD_STATUS_OLD_VERSION as they apply.
fyr_effect_library *fyr_LoadEffectLibrary(const char *path, fyr_shape_loader shape_loader,
                                          fyr_shape_frame_callback shape_data_callback, void *user_data);
// The same from a copy of `length` bytes of a package image.
fyr_effect_library *fyr_LoadEffectLibraryFromMemory(const void *image, u32 length, fyr_shape_loader shape_loader,
                                                    fyr_shape_frame_callback shape_data_callback, void *user_data);

// Reads the package's "data.txt" into the (new, empty) library and returns
// the status bits.
u32 fyr__load_library_text(fyr_package *package, fyr_effect_library *library, fyr_shape_loader shape_loader,
                           fyr_shape_frame_callback shape_data_callback, void *user_data);
// Reads library text held in memory (no images: image lines find no entry).
u32 fyr__load_library_text_from_memory(const char *text, u64 length, fyr_effect_library *library,
                                       fyr_shape_frame_callback shape_data_callback);

// Whether `byte_count` bytes can be the raw 4-channel pixels of the record's
// image: the count is exactly width x height x 4 and both sizes are valid.
bool fyr__is_raw_pixel_image(const fyr_image_record *record, u64 byte_count);
