// The editor's settings: every key of "config.cfg" with its type and default,
// in the order in which the defaults are set. The editor record's `settings`
// map holds one typed entry per key; `setting_types` tells the loader how to
// read each key's value.
#pragma once

#include <sparkweave/sparkweave.h>

namespace fyr_editor {

// Keys of the settings table, and how many of them the editor types itself
// (the others are property keys of the particle library with the same type).
constexpr u32 kSettingCount = 68;
constexpr u32 kEditorTypedSettingCount = 54;

// One key of the settings table.
struct SettingDefault {
    const char *key;
    u32 type;            // fyr_data_type: string, int, float, bool or color
    f64 number;          // default of a number, bool (0 or 1) or colour
    const char *text;    // default of a string; for a path in the user
                         // folder, the name that follows the folder
    u8 in_user_folder;   // the default is `user_folder` + `text`
    u8 typed_by_editor;  // registered by Editor::RegisterSettingTypes
};

// The table in default order (kSettingCount rows).
const SettingDefault *SettingDefaults(u32 *count);

// Reading a loaded value of the settings store; a key that is not in the
// store reads as false, the fallback or null.
bool SettingOn(const fyr_storage_map *settings, const char *key);
i32 IntSetting(const fyr_storage_map *settings, const char *key, i32 fallback = 0);
f32 FloatSetting(const fyr_storage_map *settings, const char *key, f32 fallback = 0.0f);
// A string setting that holds a path; null when it is empty or missing.
const char *PathSetting(const fyr_storage_map *settings, const char *key);

}  // namespace fyr_editor
