// The editor record's share for shapes (editor/shapes/): the import library's
// shape records, the queued deletions, the default shape's regions, the
// Import Shape dialog's pending image and the Shapes tab's rename popup.
// Plain data, zero at start: a base of the editor record
// (editor/shell/editor.h), so its fields are reached as `editor->name`.
// The open library's records (`shape_records`), the default key
// (`default_shape_key`) and the dialog's open and finish flags
// (`shape_import_dialog_open`, `shape_import_ready`) sit with the groups
// that had them first.
#pragma once

#include <sparkweave/sparkweave.h>
#include <vorn_vulkan/vorn.h>

#include <atomic>

#include "editor/core/text.h"

namespace fyr_editor {

struct ShapeRecord;

// The file the Import Shape dialog is working on.
struct PendingShape {
    i32 frame_width;    // pixel size of one frame; the image size when a file is loaded
    i32 frame_height;
    u32 frame_count;    // 1 when a file is loaded
    f32 scale;          // offered by "Scale Image"; 1 after every scaling
    u8 convert_to_white;   // "Convert to White"; kept between imports
    u8 assign_to_emitter;  // the finished shape goes to the current emitter
    u8 image_is_white;     // every pixel's colour bytes are 255
    u8 placed;             // the dialog was placed on the screen's centre
    Text path;             // the chosen file; the shape is named after it
    vorn_bitmap image;     // RGBA8, owned
    vorn_handle preview_images[2];         // as loaded, and converted to alpha
    vorn_atlas_region preview_regions[2];  // each covering its image whole
};

struct ShapeState {
    fyr_storage_map import_shape_records;  // ShapeRecord by key, of the import library
    fyr_vector deleted_shapes;             // u64 keys, removed at the start of the next tick
    vorn_atlas_region *default_shape_region;         // in the preview set's collection
    vorn_atlas_region *import_default_shape_region;  // in the import set's collection
    u64 import_default_shape_key;
    PendingShape pending_shape;
    // The Shapes tab's "Rename Shape" popup.
    fyr_str256 shape_rename_buffer;
    ShapeRecord *shape_rename_record;
    u8 shape_rename_open;
    // Whether the Shapes tab's open context menu offers "Clear Unused
    // Shapes": some shape was unused when the menu opened.
    u8 shape_menu_has_unused;
    // Shapes the load callbacks refused since the last TakeShapeLoadStatus
    // (they run on the loading thread).
    std::atomic<u32> shape_load_failures;
};

}  // namespace fyr_editor
