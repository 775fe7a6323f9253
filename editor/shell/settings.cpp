// The editor's settings: their defaults, their key types, and the load and
// save of "config.cfg".
#include "editor/shell/settings.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

// Short names for the library's type codes, used in the table rows and in the cases of SetDefault.
constexpr u32 kString = fyr_data_type_string;
constexpr u32 kInt = fyr_data_type_int;
constexpr u32 kFloat = fyr_data_type_float;
constexpr u32 kBool = fyr_data_type_bool;
constexpr u32 kColour = fyr_data_type_color;

// Opaque magenta: red in the lowest byte, alpha in the highest.
constexpr f64 kMagenta = 0xFFFF00FFu;

// Editor-typed keys.
constexpr SettingDefault Number(const char *key, u32 type, f64 value) { return {key, type, value, "", 0, 1}; }
// A string key starts empty, and PathSetting reads an empty text as null, so such a path counts as
// not set until something stores one.
constexpr SettingDefault String(const char *key) { return {key, kString, 0.0, "", 0, 1}; }
// Keys whose type the particle library's property dictionary gives.
constexpr SettingDefault LibraryNumber(const char *key, u32 type, f64 value) { return {key, type, value, "", 0, 0}; }

// A new row needs kSettingCount raised with it, and kEditorTypedSettingCount too when it is made
// with Number or String. The row for load_last_file_path is written out in full because its
// default is a file name to be joined to the user folder, which neither helper can express.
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

// SettingDefaults hands out kSettingCount as the length of the table, so a mismatch would send its
// callers past the last row or make them miss some.
static_assert(sizeof(kSettings) / sizeof(kSettings[0]) == kSettingCount, "one row per settings key");

// typed_by_editor is 0 or 1, so adding it up counts the rows that RegisterSettingTypes registers.
constexpr u32 CountEditorTyped() {
    u32 count = 0;
    for (const SettingDefault &row : kSettings) count += row.typed_by_editor;
    return count;
}
// Catches a row made with the wrong helper: of the 68 keys, 14 come from LibraryNumber, which
// leaves 54.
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
        // As large as an entry's text, so a path that fits here also fits the entry.
        char path[sizeof(fyr_str512::data)];
        const int length = snprintf(path, sizeof(path), "%s%s", user_folder, row.text);
        // snprintf returns the length the whole path would have had, without the terminating zero.
        // A length equal to the buffer size therefore already means a cut path, and a negative one
        // means an error; both store the empty string.
        fyr__set_data_value_string(settings, row.key, length >= 0 && (size_t)length < sizeof(path) ? path : "");
        break;
    }
    case kInt: fyr__set_data_value_int(settings, row.key, (i32)row.number); break;
    case kFloat: fyr__set_data_value_float(settings, row.key, (f32)row.number); break;
    case kBool: fyr__set_data_value_bool(settings, row.key, row.number != 0.0 ? 1 : 0); break;
    // A 32-bit colour is held exactly by the f64 in the row, so opaque magenta, 0xFFFF00FF, comes
    // back unchanged. The cast has to be unsigned, as that value is above the largest i32.
    case kColour: fyr__set_data_value_color(settings, row.key, (u32)row.number); break;
    default: break;
    }
}

constexpr OutsideRange kNearest = OutsideRange::kNearestEnd;
constexpr OutsideRange kBackToDefault = OutsideRange::kDefault;

// The ranges of the numeric settings the editor reads, as their controls
// offer them: the colour edits 0 to 1, the zoom keys 0.25 to 5, the
// "Font Scale" menu within 0.5 to 3, the update rates 10 to 240, the
// "Outlines" drags, the preview's texture scales and the menus' choices.
constexpr SettingRange kRanges[] = {
    {"background_color_red", 0.0, 1.0, kNearest},
    {"background_color_green", 0.0, 1.0, kNearest},
    {"background_color_blue", 0.0, 1.0, kNearest},
    {"background_image_tint_red", 0.0, 1.0, kNearest},
    {"background_image_tint_green", 0.0, 1.0, kNearest},
    {"background_image_tint_blue", 0.0, 1.0, kNearest},
    {"preview_zoom", 0.25, 5.0, kNearest},
    {"preview_texture_scale", 1, 4, kBackToDefault},
    {"updates_per_second", 10.0, 240.0, kNearest},
    {"update_mode", 0, 3, kBackToDefault},
    {"background_image_scale_x", 0.01, 100.0, kNearest},
    {"background_image_scale_y", 0.01, 100.0, kNearest},
    {"background_image_offset_x", -100000.0, 100000.0, kNearest},
    {"background_image_offset_y", -100000.0, 100000.0, kNearest},
    {"autoplay_effect", -1, 10, kNearest},
    {"dpi_factor", 0.5, 3.0, kNearest},
    {"camera_mouse_sensitivity", 0.0, 10.0, kNearest},
    {"path_node_scale", 0.0, 1000.0, kNearest},
    {"path_line_size", 0.0, 20.0, kNearest},
};

// The value a ranged setting takes: itself when in range, else as its range
// says.
f64 ValueInRange(f64 value, const SettingRange &range, f64 fallback) {
    // This test comes first because a NaN fails every comparison: it would pass through the checks
    // below and come out as the high end. Infinities take the default as well.
    if (!std::isfinite(value)) return fallback;
    if (value >= range.low && value <= range.high) return value;
    // For example, a preview_texture_scale of 7 lies outside 1 to 4 and goes back to its default
    // 1, while an updates_per_second of 500 becomes 240, the nearer end.
    if (range.outside == OutsideRange::kDefault) return fallback;
    return value < range.low ? range.low : range.high;
}

}  // namespace

const SettingDefault *SettingDefaults(u32 *count) {
    if (count) *count = kSettingCount;
    return kSettings;
}

// Compares the whole key, case included, by walking the table from the start.
const SettingDefault *FindSettingDefault(const char *key) {
    for (const SettingDefault &row : kSettings)
        if (strcmp(row.key, key) == 0) return &row;
    return nullptr;
}

const SettingRange *SettingRanges(u32 *count) {
    // The length is taken from the array itself, so a range can be added without changing a
    // constant.
    if (count) *count = (u32)(sizeof(kRanges) / sizeof(kRanges[0]));
    return kRanges;
}

// Changes the entries of the map in place. The default that ValueInRange may fall back to comes
// from the key's row in kSettings, so a range takes effect only for a key that is also in that
// table.
u32 ClampSettingsToRanges(fyr_storage_map *settings, const char *file) {
    u32 changed = 0;
    for (const SettingRange &range : kRanges) {
        fyr_data_entry *entry = fyr__get_data_entry(settings, range.key);
        const SettingDefault *row = FindSettingDefault(range.key);
        if (!entry || !row) continue;
        const bool real = entry->type == fyr_data_type_float;
        // The entry's own type decides which member is read and written back. An entry that holds
        // neither a float nor an int is left alone.
        if (!real && entry->type != fyr_data_type_int) continue;
        const f64 value = real ? (f64)entry->real : (f64)entry->integer;
        const f64 in_range = ValueInRange(value, range, row->number);
        // A NaN never equals its replacement, so it is still written back, reported and counted.
        if (in_range == value) continue;
        if (real) entry->real = (f32)in_range;
        else entry->integer = (i32)in_range;
        fprintf(stderr, "%s: %s=%g is outside %g to %g; %g is used\n", file ? file : "settings", range.key, value,
                range.low, range.high, in_range);
        ++changed;
    }
    return changed;
}

// The size is settled before the position, because the furthest allowed position depends on the
// final size. With a work area of 1920 by 1080 at 0,0, a stored window of 2560 by 1440 at 100,100
// becomes 1920 by 1080 at 0,0.
WindowRect PlaceWindow(WindowRect stored, WindowRect area) {
    const bool known = area.width > 0 && area.height > 0;
    const i32 widest = known ? area.width : kLargestWindowSide;
    const i32 tallest = known ? area.height : kLargestWindowSide;
    WindowRect placed = stored;
    // The lower limit gives way to a small area, since std::clamp requires that its low end is not
    // above its high end. In an area 240 wide both ends are 240.
    placed.width = std::clamp(stored.width, std::min(kSmallestWindowWidth, widest), widest);
    placed.height = std::clamp(stored.height, std::min(kSmallestWindowHeight, tallest), tallest);
    // Without an area there is nothing to place the window in, so the stored position is kept.
    if (!known) return placed;
    // In 64 bits: a stored position near the ends of the integers must not
    // wrap round.
    placed.x = (i32)std::clamp<i64>(stored.x, area.x, (i64)area.x + area.width - placed.width);
    // The height is at most the area's by now, so the upper limit cannot fall below area.y. With
    // an area 1040 high starting at 40 and a window 800 high, y may run from 40 to 280.
    placed.y = (i32)std::clamp<i64>(stored.y, area.y, (i64)area.y + area.height - placed.height);
    return placed;
}

bool SettingOn(const fyr_storage_map *settings, const char *key) {
    const fyr_data_entry *entry = fyr__get_data_entry(settings, key);
    return entry && entry->flag;
}

// The fallback stands in only for a missing key. The entry's type is not checked and nothing is
// converted, so ask only for keys whose row is an int; SettingOn and FloatSetting likewise expect
// their own type.
i32 IntSetting(const fyr_storage_map *settings, const char *key, i32 fallback) {
    const fyr_data_entry *entry = fyr__get_data_entry(settings, key);
    return entry ? entry->integer : fallback;
}

f32 FloatSetting(const fyr_storage_map *settings, const char *key, f32 fallback) {
    const fyr_data_entry *entry = fyr__get_data_entry(settings, key);
    return entry ? entry->real : fallback;
}

// The result points at the entry's text in the map and is not a copy, so it must not be used after
// the entry is changed or the store is freed.
const char *PathSetting(const fyr_storage_map *settings, const char *key) {
    const fyr_data_entry *entry = fyr__get_data_entry(settings, key);
    return entry && entry->text.data[0] ? entry->text.data : nullptr;
}

// Overwrites the value of every key in the table, so it belongs before LoadSettings; run
// afterwards, it would replace what the file supplied. `user_folder` must be set by then, as it
// goes into the default path.
void Editor::SetDefaultSettings() {
    for (const SettingDefault &row : kSettings) SetDefault(&settings, row, user_folder.CStr());
}

void Editor::RegisterSettingTypes() {
    for (const SettingDefault &row : kSettings) {
        if (row.typed_by_editor) fyr__add_property_key(&setting_types, row.key, row.type);
    }
}

// Returns false when the file does not exist, otherwise what the library's loader reports. Ranges
// are not applied here: that is the work of ClampSettingsToRanges on the loaded map.
bool Editor::LoadSettings() {
    if (!setting_types.filled) {
        // Filling starts from an empty map: give back any keys registered
        // before the library's (they are registered again below).
        fyr__storage_map_free(&setting_types.map);
        fyr__init_property_dictionary(&setting_types);
    }
    // Has to follow the block above, which empties the type map, and come before the load, which
    // looks up each key's type there.
    RegisterSettingTypes();
    // Before the first close there is no file yet: that is no failure worth
    // a message.
    struct stat info;
    // Only a missing file ends the load quietly. After any other stat error the loader still runs
    // and its result is returned.
    if (stat(settings_path.CStr(), &info) != 0 && errno == ENOENT) return false;
    return fyr__load_data_file(&setting_types, &settings, settings_path.CStr());
}

bool Editor::SaveSettings() { return fyr__save_data_file(&settings, settings_path.CStr()); }

// Clearing `filled` makes a later LoadSettings build the type map afresh. If it stayed set, that
// load would skip the library's keys and register only the editor's own.
void Editor::FreeSettings() {
    fyr__free_data_store(&settings);
    fyr__storage_map_free(&setting_types.map);
    setting_types.filled = 0;
}

}  // namespace fyr_editor
