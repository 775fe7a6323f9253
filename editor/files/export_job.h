// The sprite-data export's job: everything the export's thread records and
// writes, built on the main thread when the export starts, so that the
// thread reads nothing the user goes on editing (the main thread keeps
// editing the open library while the export runs), and taken back by the
// main thread once the thread has been joined.
#pragma once

#include <sparkweave/sparkweave.h>

namespace fyr_editor {

struct SpriteDataExportJob {
    // Copies of the open library's top-level effects marked for export, in
    // library order, each with the sprite data it had; the thread records
    // the others into this library.
    fyr_effect_library *library;
    fyr_effect_library *source;  // the open library the copies were made from
    fyr_storage_map shapes;      // ShapeRecord: copies of the editor's shapes the copies draw, by key
    fyr_stage *stage;            // the preview stage, recorded on while the thread holds it; null: none
    fyr_vec3 camera;             // the preview stage's camera position when the export started
    u8 measure_bounds;           // 1: the main thread measures the frames' boxes (request 5)
    // Written by the thread: why the export wrote nothing, for the main
    // thread's "Error exporting" notification; null when there is nothing to say.
    const char *notice;
};

// Fills the empty job from the open library (null: none) and the editor's
// shape records. False when memory ran out; the job then holds what was
// copied so far, for FreeExportJob.
bool BuildExportJob(SpriteDataExportJob *job, fyr_effect_library *library, fyr_storage_map *shapes);
// Gives each effect of `library` that has no sprite data the sprite data the
// export recorded for its copy (with the sprite-data settings the recording
// wrote), when `library` is still the one the job was built from and the
// effect still has its path. The job's copies lose what they give.
void TakeRecordedSpriteData(SpriteDataExportJob *job, fyr_effect_library *library);
// Frees the copies and the shapes; the job is empty again.
void FreeExportJob(SpriteDataExportJob *job);

}  // namespace fyr_editor
