// Building the sprite-data export's job on the main thread and taking its
// recordings back (see export_job.h).
#include "editor/files/export_job.h"

#include <cstring>

#include "editor/shapes/shape_record.h"
#include "editor/shell/editor.h"
#include "editor/shell/main_loop_steps.h"

namespace fyr_editor {

namespace {

bool IsCopiedChild(const fyr_effect_descriptor *item) {
    return item && (item->type == FYR_DESCRIPTOR_PARTICLE_EMITTER || item->type == FYR_DESCRIPTOR_RIBBON_EMITTER ||
                    item->type == FYR_DESCRIPTOR_EFFECT);
}

// Puts back on the copy and everything below it what cloning changes but
// the recording reads, as the source has it: the option flags (a copy is
// enabled; the preview may have disabled items of the source), the path and
// its hash (which the spawn pairs and the recording's name), and the
// emitters' longest life. Folders are not copied, so children are matched in
// order past them. False when the trees do not match.
bool KeepRecordedState(const fyr_effect_descriptor *source, fyr_effect_descriptor *copy) {
    copy->option_flags = source->option_flags;
    copy->path = source->path;
    copy->path_hash = source->path_hash;
    copy->max_life = source->max_life;
    u32 copied = 0;
    for (u32 i = 0; i < source->children.count; ++i) {
        const fyr_effect_descriptor *child = fyr__descriptor_at(&source->children, i);
        if (!IsCopiedChild(child)) continue;
        if (copied >= copy->children.count) return false;
        if (!KeepRecordedState(child, fyr__descriptor_at(&copy->children, copied++))) return false;
    }
    return copied == copy->children.count;
}

// The copies' images take the frame numbers the source library gave them,
// which ribbons record.
void KeepImageFrames(fyr_effect_library *copies, fyr_effect_library *source) {
    for (u32 i = 0; i < fyr__storage_map_size(&copies->images); ++i) {
        fyr_image_record *image = fyr__storage_map_at<fyr_image_record>(&copies->images, i);
        if (const fyr_image_record *from = fyr__get_library_image(source, image->image_hash))
            image->first_shape_index = from->first_shape_index;
    }
}

// A copy of the editor's shape of every image below `item` that the job does
// not hold yet. False when memory ran out.
bool CopyShapes(const fyr_effect_descriptor *item, fyr_storage_map *shapes, fyr_storage_map *copies) {
    if (const fyr_image_record *image = (const fyr_image_record *)item->image) {
        const ShapeRecord *shape = fyr__storage_map_get<ShapeRecord>(shapes, image->image_hash);
        if (shape && !fyr__storage_map_get<ShapeRecord>(copies, shape->key)) {
            ShapeRecord copy = *shape;
            memset(&copy.data, 0, sizeof(copy.data));
            if (!fyr__stream_copy_data(&copy.data, shape->data.data, shape->data.size) ||
                !fyr__storage_map_insert<ShapeRecord>(copies, shape->key, copy)) {
                fyr__stream_free(&copy.data);
                return false;
            }
        }
    }
    for (u32 i = 0; i < item->children.count; ++i)
        if (!CopyShapes(fyr__descriptor_at(&item->children, i), shapes, copies)) return false;
    return true;
}

// The copy's own sprite data record, when the source effect has one.
bool CopySpriteData(fyr_effect_descriptor *source, fyr_effect_descriptor *copy) {
    const fyr_sprite_data *data = fyr_GetSpriteData(source);
    if (!data) return true;
    fyr_sprite_data own;
    if (!fyr__copy_sprite_data(&own, data)) return false;
    if (fyr__storage_map_insert<fyr_sprite_data>(&copy->library->sprite_data, copy->path_hash, own)) return true;
    fyr__free_sprite_data(&own);
    return false;
}

bool IsExported(fyr_effect_descriptor *item) {
    return item->type == FYR_DESCRIPTOR_EFFECT && (item->effect_flags & FYR_EFFECT_INCLUDE_IN_SPRITE_DATA_EXPORT) &&
           !fyr__is_hidden(item);
}

}  // namespace

bool BuildExportJob(SpriteDataExportJob *job, fyr_effect_library *library, fyr_storage_map *shapes) {
    job->source = library;
    job->library = fyr_CreateLibrary();
    if (!job->library) return false;
    const u32 count = library ? fyr_GetLibraryEffectCount(library) : 0;
    // Every copy first: adding one re-indexes the paths of those before it.
    for (u32 i = 0; i < count; ++i) {
        fyr_effect_descriptor *item = fyr_GetLibraryEffect(library, i);
        if (!IsExported(item)) continue;
        fyr_effect_descriptor *copy = fyr__clone_effect_tree(item, job->library, 0);
        if (!copy) return false;
        fyr__add_effect_to_library(job->library, copy);
    }
    u32 copied = 0;
    for (u32 i = 0; i < count; ++i) {
        fyr_effect_descriptor *item = fyr_GetLibraryEffect(library, i);
        if (!IsExported(item)) continue;
        fyr_effect_descriptor *copy = fyr_GetLibraryEffect(job->library, copied++);
        if (!KeepRecordedState(item, copy) || !CopySpriteData(item, copy) || !CopyShapes(copy, shapes, &job->shapes))
            return false;
    }
    KeepImageFrames(job->library, library);
    return true;
}

void TakeRecordedSpriteData(SpriteDataExportJob *job, fyr_effect_library *library) {
    if (!job->library || !library || library != job->source) return;
    for (u32 i = 0; i < fyr_GetLibraryEffectCount(job->library); ++i) {
        fyr_effect_descriptor *copy = fyr_GetLibraryEffect(job->library, i);
        fyr_sprite_data *recorded = fyr_GetSpriteData(copy);
        fyr_effect_descriptor *effect = fyr__get_library_effect_by_hash(library, copy->path_hash);
        if (!recorded || recorded->captured.frame_count == 0 || !IsLiveItem(effect) || fyr_GetSpriteData(effect))
            continue;
        fyr_sprite_data_settings *to = SpriteDataSettingsOf(effect);
        const fyr_sprite_data_settings *from = SpriteDataSettingsOf(copy);
        if (!to || !from || !fyr__storage_map_insert<fyr_sprite_data>(&library->sprite_data, effect->path_hash, *recorded))
            continue;
        // The record belongs to the open library now.
        memset(recorded, 0, sizeof(*recorded));
        to->frames = from->frames;
        to->frames_after_compression = from->frames_after_compression;
        to->animation_length = from->animation_length;
        to->recording_frame_rate = from->recording_frame_rate;
    }
}

void FreeExportJob(SpriteDataExportJob *job) {
    fyr_FreeLibrary(job->library);  // ignores null
    ClearShapeRecords(&job->shapes, true);
    memset(job, 0, sizeof(*job));
}

}  // namespace fyr_editor
