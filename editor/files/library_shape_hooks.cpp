// The shape hook of library loads (library_load.h): what a load does with
// the images of a package. The load's worker only keeps each image's stored
// bytes (it must not touch the image collections the frames in flight draw
// from); the main thread decodes them into the set's collection once the
// library being replaced is gone, then builds the atlas.
#include <cstring>

#include "editor/files/library_load.h"
#include "editor/shapes/shape_library.h"
#include "editor/shell/editor.h"
#include "render/preview/gpu_uploads.h"

namespace fyr_editor {

namespace {

// Stands in for an image's regions until the main thread decodes it: the
// loader keeps only image records that have an image object.
const vorn_atlas_region kNoRegions[FYR_MAX_IMAGE_FRAMES] = {};

constexpr u32 kLoadedShapeCapacity = 1024;

// Decodes one loaded shape into the set's collection and `records`; false
// when it was refused.
bool InstallShape(Editor *editor, ParticleRenderResources *set, fyr_effect_library *target, fyr_storage_map *records,
                  ShapeRecord *shape) {
    fyr_image_record *image = fyr__get_library_image(target, shape->key);
    if (!image) return true;
    const u32 max_size = editor->context ? vorn_GetMaxImageSize(editor->context) : 0;
    const bool added = DecodeAndAddShape(shape->name.data, records, &set->shape_collection, image, shape->data.data,
                                         shape->data.size, max_size);
    // Its emitters fall back to the default shape.
    if (!added) fyr__remove_library_image(target, shape->key);
    return added;
}

}  // namespace

void LibraryShapeLoadCallback(const char *name, fyr_image_record *record, const void *bytes, u32 byte_count,
                              void *user_data) {
    Editor *editor = static_cast<Editor *>(user_data);
    if (!editor || !record || !bytes || byte_count == 0) return;
    ShapeRecord shape;
    memset(&shape, 0, sizeof(shape));
    fyr__str_set(&shape.name, name);
    shape.name_copy = shape.name;
    shape.frame_count = (u32)record->frame_count;
    shape.frame_width = record->width;
    shape.frame_height = record->height;
    shape.alpha_map = (i32)record->alpha_map;
    shape.key = record->image_hash;
    if (!fyr__stream_copy_data(&shape.data, bytes, byte_count)) return;
    if (ShapeRecord *old = fyr__storage_map_get<ShapeRecord>(&editor->loaded.shapes, shape.key))
        fyr__stream_free(&old->data);
    fyr__storage_map_insert<ShapeRecord>(&editor->loaded.shapes, shape.key, shape);
    record->image = (void *)kNoRegions;
}

// Without a renderer (tests of the record alone) the stored bytes are kept
// as records, undecoded, and the images draw nothing.
static void KeepUndecodedShapes(fyr_storage_map *records, fyr_storage_map *shapes) {
    for (u32 i = 0; i < fyr__storage_map_size(shapes); ++i) {
        ShapeRecord *shape = fyr__storage_map_at<ShapeRecord>(shapes, i);
        if (ShapeRecord *old = fyr__storage_map_get<ShapeRecord>(records, shape->key)) fyr__stream_free(&old->data);
        fyr__storage_map_insert<ShapeRecord>(records, shape->key, *shape);
        shape->data = {};
    }
    ClearShapeRecords(shapes, false);
}

void Editor::InstallLoadedShapes(ParticleRenderResources *set, fyr_effect_library *target, fyr_storage_map *shapes,
                                 bool current) {
    if (!context && !set->shape_collection.regions) {
        KeepUndecodedShapes(current ? &shape_records : &import_shape_records, shapes);
        fyr_RebuildLibraryGpuShapes(target);
        return;
    }
    if (set->shape_atlas_image.value) vorn_FreeImage(set->shape_atlas_image);
    set->shape_atlas_image = vorn_handle{};
    vorn_FreeImageCollection(&set->shape_collection);
    set->shape_collection = MakeShapeCollectionInfo(kLoadedShapeCapacity);
    fyr_storage_map *records = current ? &shape_records : &import_shape_records;
    ClearShapeRecords(records, false);
    u32 refused = 0;
    for (u32 i = 0; i < fyr__storage_map_size(shapes); ++i) {
        ShapeRecord *shape = fyr__storage_map_at<ShapeRecord>(shapes, i);
        if (InstallShape(this, set, target, records, shape)) continue;
        ++refused;
        PushNotification(nullptr, "Shape not loaded",
                         "The shape %s could not be read; its emitters draw the default shape.", shape->name.data);
    }
    ClearShapeRecords(shapes, false);
    if (refused) target->load_status |= kLoadStatusShapeRefused;
    if (current) SetUpLibraryShapes(set, target, records, &default_shape_region, &default_shape_key);
    else SetUpLibraryShapes(set, target, records, &import_default_shape_region, &import_default_shape_key);
    if (context) UploadEmitterGpuProperties(context, set, target);
}

}  // namespace fyr_editor
