// The editor's settings: their defaults, their key types, and the load and
// save of "config.cfg".
#include "editor/shell/settings.h"

#include <cstdio>

#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

constexpr u32 kString = fyr_data_type_string;
constexpr u32 kInt = fyr_data_type_int;
constexpr u32 kFloat = fyr_data_type_float;
constexpr u32 kBool = fyr_data_type_bool;
constexpr u32 kColour = fyr_data_type_color;

// Opaque magenta: red in the lowest byte, alpha in the highest.
constexpr f64 kMagenta = 0xFFFF00FFu;

// Editor-typed keys.
constexpr SettingDefault Number(const char *key, u32 type, f64 value) { return {key, type, value, "", 0, 1}; }
constexpr SettingDefault String(const char *key) { return {key, kString, 0.0, "", 0, 1}; }
// Keys whose type the particle library's property dictionary gives.
constexpr SettingDefault LibraryNumber(const char *key, u32 type, f64 value) { return {key, type, value, "", 0, 0}; }

constexpr SettingDefault kSettings[] = {
    Number("only_play_selected_emitter", kBool, 0),
    Number("load_examples", kBool, 1),
    Number("load_last_file", kBool, 1),
    {"load_last_file_path", kString, 0.0, "Effects.fyr", 1, 1},
    String("recent1"),
    String("recent2"),
    String("recent3"),
    String("recent4"),
    String("last_export_zip_path"),
    String("last_export_fyr_path"),
    Number("background_color_red", kFloat, 0.094),
    Number("background_color_green", kFloat, 0.11),
    Number("background_color_blue", kFloat, 0.12),
    Number("background_image_tint_red", kFloat, 1.0),
    Number("background_image_tint_green", kFloat, 1.0),
    Number("background_image_tint_blue", kFloat, 1.0),
    Number("use_checker_background", kBool, 1),
    Number("preview_zoom", kFloat, 1.0),
    Number("preview_texture_scale", kInt, 1),
    Number("updates_per_second", kFloat, 60.0),
    Number("update_mode", kInt, 2),
    String("background_image"),
    Number("use_background_image", kBool, 0),
    Number("background_image_scale_x", kFloat, 1.0),
    Number("background_image_scale_y", kFloat, 1.0),
    Number("background_image_offset_x", kFloat, 0.0),
    Number("background_image_offset_y", kFloat, 0.0),
    Number("autoplay_effect", kInt, -1),
    Number("sync_refresh_rate", kBool, 1),
    Number("window_maximised", kBool, 1),
    Number("window_width", kInt, 1920),
    Number("window_height", kInt, 1080),
    Number("window_x", kInt, 0),
    Number("window_y", kInt, 0),
    Number("show_emitter_positions", kBool, 1),
    Number("dpi_factor", kFloat, 1.0),
    Number("graph_lookup_mode", kInt, 1),
    Number("show_tool_tips", kBool, 1),
    Number("preview_trail_mode", kBool, 0),
    String("autorecovery_file"),
    Number("try_autorecover", kBool, 0),
    String("last_crash_report_seen"),
    LibraryNumber("animation_magenta_mask", kBool, 1),
    LibraryNumber("animation_magenta_mask_always", kBool, 0),
    LibraryNumber("camera_position_x", kFloat, 0.0),
    LibraryNumber("camera_position_y", kFloat, 3.5),
    LibraryNumber("camera_position_z", kFloat, 7.5),
    LibraryNumber("camera_pitch", kFloat, -30.0),
    LibraryNumber("camera_yaw", kFloat, -90.0),
    LibraryNumber("camera_fov", kFloat, 60.0),
    LibraryNumber("camera_floor_height", kFloat, -5.0),
    LibraryNumber("camera_isometric", kBool, 0),
    LibraryNumber("camera_isometric_scale", kFloat, 5.0),
    LibraryNumber("camera_free_speed", kFloat, 5.0),
    LibraryNumber("camera_ray_offset", kFloat, 6.0),
    Number("camera_mouse_sensitivity", kFloat, 0.05),
    Number("draw_outlines", kBool, 0),
    Number("first_run", kBool, 1),
    Number("max_threads", kInt, 0),
    Number("use_texture_filtering", kBool, 1),
    Number("sprite_data_tab_use_compute", kInt, 1),
    Number("show_help_window", kBool, 1),
    Number("show_about_at_start", kBool, 1),
    LibraryNumber("resimulate_on_edit", kBool, 0),
    Number("path_node_scale", kFloat, 1.0),
    Number("path_node_color", kColour, kMagenta),
    Number("path_line_size", kFloat, 3.0),
    Number("path_line_color", kColour, kMagenta),
};

static_assert(sizeof(kSettings) / sizeof(kSettings[0]) == kSettingCount, "one row per settings key");

constexpr u32 CountEditorTyped() {
    u32 count = 0;
    for (const SettingDefault &row : kSettings) count += row.typed_by_editor;
    return count;
}
static_assert(CountEditorTyped() == kEditorTypedSettingCount, "the editor types 54 of the keys");

// Sets one row's default. A path in the user folder that does not fit an
// entry's text is left empty rather than cut to the name of another file.
void SetDefault(fyr_storage_map *settings, const SettingDefault &row, const char *user_folder) {
    switch (row.type) {
    case kString: {
        if (!row.in_user_folder) {
            fyr__set_data_value_string(settings, row.key, row.text);
            break;
        }
        char path[sizeof(fyr_str512::data)];
        const int length = snprintf(path, sizeof(path), "%s%s", user_folder, row.text);
        fyr__set_data_value_string(settings, row.key, length >= 0 && (size_t)length < sizeof(path) ? path : "");
        break;
    }
    case kInt: fyr__set_data_value_int(settings, row.key, (i32)row.number); break;
    case kFloat: fyr__set_data_value_float(settings, row.key, (f32)row.number); break;
    case kBool: fyr__set_data_value_bool(settings, row.key, row.number != 0.0 ? 1 : 0); break;
    case kColour: fyr__set_data_value_color(settings, row.key, (u32)row.number); break;
    default: break;
    }
}

}  // namespace

const SettingDefault *SettingDefaults(u32 *count) {
    if (count) *count = kSettingCount;
    return kSettings;
}

bool SettingOn(const fyr_storage_map *settings, const char *key) {
    const fyr_data_entry *entry = fyr__get_data_entry(settings, key);
    return entry && entry->flag;
}

i32 IntSetting(const fyr_storage_map *settings, const char *key, i32 fallback) {
    const fyr_data_entry *entry = fyr__get_data_entry(settings, key);
    return entry ? entry->integer : fallback;
}

f32 FloatSetting(const fyr_storage_map *settings, const char *key, f32 fallback) {
    const fyr_data_entry *entry = fyr__get_data_entry(settings, key);
    return entry ? entry->real : fallback;
}

const char *PathSetting(const fyr_storage_map *settings, const char *key) {
    const fyr_data_entry *entry = fyr__get_data_entry(settings, key);
    return entry && entry->text.data[0] ? entry->text.data : nullptr;
}

void Editor::SetDefaultSettings() {
    for (const SettingDefault &row : kSettings) SetDefault(&settings, row, user_folder.CStr());
}

void Editor::RegisterSettingTypes() {
    for (const SettingDefault &row : kSettings) {
        if (row.typed_by_editor) fyr__add_property_key(&setting_types, row.key, row.type);
    }
}

bool Editor::LoadSettings() {
    if (!setting_types.filled) {
        // Filling starts from an empty map: give back any keys registered
        // before the library's (they are registered again below).
        fyr__storage_map_free(&setting_types.map);
        fyr__init_property_dictionary(&setting_types);
    }
    RegisterSettingTypes();
    return fyr__load_data_file(&setting_types, &settings, settings_path.CStr());
}

bool Editor::SaveSettings() { return fyr__save_data_file(&settings, settings_path.CStr()); }

void Editor::FreeSettings() {
    fyr__free_data_store(&settings);
    fyr__storage_map_free(&setting_types.map);
    setting_types.filled = 0;
}

}  // namespace fyr_editor
