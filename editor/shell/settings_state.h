// The settings and their cached values (settings.cpp).
// Plain data, zero at start (start values that are not zero are set by the
// Editor constructor): a base of the editor record (editor/shell/editor.h),
// so its fields are reached as `editor->name`.
#pragma once

#include <sparkweave/sparkweave.h>
#include <vorn_vulkan/vorn.h>

namespace fyr_editor {

struct SettingsState {
    fyr_storage_map settings;  // fyr_data_entry by key
    fyr_property_dictionary setting_types;
    f32 updates_per_second_value;
    i32 update_mode;
    i32 autoplay_effect;
    u8 resimulate_on_edit;
    f32 background_color[4];
    fyr_vec3 background_image_tint;
    fyr_vec2 background_image_scale;
    fyr_vec2 background_image_offset;
    i32 preview_texture_scale_index;  // 0 to 2
};

}  // namespace fyr_editor
