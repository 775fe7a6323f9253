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
// The row of a key; null for a key that is not in the table.
const SettingDefault *FindSettingDefault(const char *key);

// The range a numeric setting's control offers. A value outside it (and a
// float that is not a number) would crash the interface or leave it
// unusable, so a loaded value is brought into range: to the nearer end, or
// to the default where the control offers a set of choices rather than a
// span.
enum class OutsideRange : u8 { kNearestEnd, kDefault };
struct SettingRange {
    const char *key;
    f64 low;
    f64 high;
    OutsideRange outside;
};
const SettingRange *SettingRanges(u32 *count);

// Brings every ranged setting of the map into its range (SettingRanges) and
// says on standard error which value of `file` was changed to what. The
// window's geometry is placed within the monitor when the window is made
// (PlaceWindow). Returns how many values were changed.
u32 ClampSettingsToRanges(fyr_storage_map *settings, const char *file);

// The main window's geometry in screen pixels.
struct WindowRect {
    i32 x, y, width, height;
};
// The smallest window the interface is usable in, and the largest side a
// window takes when no monitor is known.
constexpr i32 kSmallestWindowWidth = 320;
constexpr i32 kSmallestWindowHeight = 200;
constexpr i32 kLargestWindowSide = 16384;
// The window as stored, placed within the monitor's work area: no larger
// than the area, no smaller than the smallest usable window (unless the
// area is smaller), and wholly inside the area. An empty area (no monitor
// known) only keeps the size between the smallest window and
// kLargestWindowSide.
WindowRect PlaceWindow(WindowRect stored, WindowRect work_area);

// Reading a loaded value of the settings store; a key that is not in the
// store reads as false, the fallback or null.
bool SettingOn(const fyr_storage_map *settings, const char *key);
i32 IntSetting(const fyr_storage_map *settings, const char *key, i32 fallback = 0);
f32 FloatSetting(const fyr_storage_map *settings, const char *key, f32 fallback = 0.0f);
// A string setting that holds a path; null when it is empty or missing.
const char *PathSetting(const fyr_storage_map *settings, const char *key);

}  // namespace fyr_editor
