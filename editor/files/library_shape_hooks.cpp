// The shape hook of library loads (library_load.h): what a load does with
// the images of a package. The shape library replaces both functions with
// ones that decode the images and pack them into the set's atlas; until then
// every image is kept as a shape record of its stored bytes, so that a save
// writes it again, and draws with empty atlas regions.
#include <cstring>

#include "editor/files/library_load.h"
#include "editor/shell/editor.h"
#include "render/preview/gpu_uploads.h"

namespace fyr_editor {

namespace {

// The regions of images whose frames are not in an atlas: one per frame an
// image may have, all empty, for FillGpuShapeFrame to read.
const vorn_atlas_region kNoRegions[FYR_MAX_IMAGE_FRAMES] = {};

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
    shape.image_value = record->animation_value;
    shape.key = record->image_hash;
    if (!fyr__stream_copy_data(&shape.data, bytes, byte_count)) return;
    if (ShapeRecord *old = fyr__storage_map_get<ShapeRecord>(&editor->loaded.shapes, shape.key))
        fyr__stream_free(&old->data);
    fyr__storage_map_insert<ShapeRecord>(&editor->loaded.shapes, shape.key, shape);
    record->image = (void *)kNoRegions;
}

void Editor::InstallLoadedShapes(ParticleRenderResources *set, fyr_effect_library *target, fyr_storage_map *shapes,
                                 bool current) {
    // The open library keeps the records (their bytes move over); an
    // import library's shapes are only drawn.
    for (u32 i = 0; i < fyr__storage_map_size(shapes); ++i) {
        ShapeRecord *shape = fyr__storage_map_at<ShapeRecord>(shapes, i);
        if (!current) continue;
        if (ShapeRecord *old = fyr__storage_map_get<ShapeRecord>(&shape_records, shape->key))
            fyr__stream_free(&old->data);
        fyr__storage_map_insert<ShapeRecord>(&shape_records, shape->key, *shape);
        shape->data = {};
    }
    ClearShapeRecords(shapes, false);
    fyr_RebuildLibraryGpuShapes(target);
    if (!context) return;
    UploadImageData(set, target);
    UploadEmitterGpuProperties(context, set, target);
}

}  // namespace fyr_editor
