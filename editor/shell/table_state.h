// The name tables of the property panels and the graph tables
// (name_tables.cpp, editor/graph/).
// Plain data, zero at start (start values that are not zero are set by the
// Editor constructor): a base of the editor record (editor/shell/editor.h),
// so its fields are reached as `editor->name`.
#pragma once

#include <sparkweave/sparkweave.h>
#include <vorn_vulkan/vorn.h>

namespace fyr_editor {

// Graph editor records: one per graph type 0-94.
constexpr u32 kGraphEditorRecordCount = FYR_GRAPH_TYPE_COUNT;

// Graph index tables: effect, particle emitter, ribbon emitter.
constexpr u32 kGraphIndexTableCount = 3;

struct TableState {
    fyr_storage_map billboard_names;
    fyr_storage_map emission_type_names;
    fyr_storage_map ribbon_emission_type_names;
    fyr_storage_map emission_direction_names;
    fyr_storage_map line_behaviour_names;
    fyr_storage_map extrusion_names;
    fyr_storage_map angle_setting_names;
    fyr_storage_map interpolation_names;
    fyr_storage_map ribbon_generation_names;
    fyr_storage_map easing_names;
    fyr_storage_map noise_names;
    fyr_storage_map projection_names;
    fyr_storage_map path_shape_names;
    fyr_storage_map render_option_names;
    fyr_storage_map vector_mode_names;
    fyr_storage_map easing_curves;
    CameraSettings default_camera_settings;
    fyr_vector graph_index_tables[kGraphIndexTableCount];  // i32, 96 each
    fyr_vector graph_editor_records;                       // GraphEditorSelection, 95
};

}  // namespace fyr_editor
