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

}  // namespace fyr_editor
