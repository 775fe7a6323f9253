// The libraries, stages and shape records the editor holds.
// Plain data, zero at start (start values that are not zero are set by the
// Editor constructor): a base of the editor record (editor/shell/editor.h),
// so its fields are reached as `editor->name`.
#pragma once

#include <sparkweave/sparkweave.h>
#include <vorn_vulkan/vorn.h>

namespace fyr_editor {

struct LibraryState {
    fyr_effect_library *library;
    fyr_stage *preview_stage;
    fyr_stage *preset_stage;
    fyr_animation_manager *animation_manager;
    fyr_storage_map shape_records;  // ShapeRecord by image hash
    u8 import_library_loaded;
    fyr_vector graph_flags;  // u8, one per graph type
};

}  // namespace fyr_editor
