// Saving, recovery copies, the sprite-data export, notifications and the
// per-item records (editor/files/, notifications.cpp, effect_records.cpp).
// Plain data, zero at start (start values that are not zero are set by the
// Editor constructor): a base of the editor record (editor/shell/editor.h),
// so its fields are reached as `editor->name`.
#pragma once

#include <sparkweave/sparkweave.h>
#include <vorn_vulkan/vorn.h>

#include <atomic>

#include "editor/core/text.h"
#include "editor/files/export_job.h"

namespace fyr_editor {

struct EffectEditorRecord;

struct FileState {
    SpriteDataExportJob export_job;  // the running export's (export_job.h); empty between exports
    fyr_animation_manager *export_animation_manager;  // the running export's; null between exports
    fyr_animation_manager *bounds_animation_manager;  // whose frame boxes the main thread computes
    u8 suppress_bounds_request;  // 1: the export computes no boxes (no request 5 to the main thread)
    std::atomic<u8> bounds_measured;  // set by the main thread when it measured the boxes of request 5
    std::atomic<u8> recovery_done;  // set last by the recovery copy's thread
    // Set when the library the running recovery copy was taken of has been
    // saved or replaced meanwhile: the copy's end then notes nothing.
    u8 recovery_copy_outdated;
    fyr_package *save_package;      // built by the main thread for the save's thread; null when none
    fyr_package *recovery_package;  // likewise for the recovery thread, which frees it
    u64 library_edits;              // edits of the library so far (MarkLibraryModified)
    u64 save_edit_count;            // `library_edits` when `save_package` was built
    Text saved_path;                // the file the save's thread wrote, for the main thread to take over
    Text save_dialog_path;          // where a save as's dialog starts, chosen with `save_package`
    u32 recovery_result;            // 0 saved, 1 failed, 2 not enough disk space
    u64 default_shape_key;          // key of the default shape in shape_records
    fyr_storage_map effect_records;  // EffectEditorRecord by uid (the item's user value)
    u64 next_record_uid;             // uid of the next new record; starts at 1
    u32 notifications_lock;          // spin lock word of `notifications`
    u32 file_op_progress_lock;       // spin lock word of `file_op_progress`
    fyr_vec2 display_size;           // size of the window's drawing area in pixels, for notifications (main thread)
};

}  // namespace fyr_editor
