// Start-up: the fixed values, the folders and the settings the rest of
// start-up reads.
#include "editor/shell/startup.h"

#include <cstdio>
#include <filesystem>

#include "editor/platform/paths.h"
#include "editor/shell/settings.h"
#include "render/resources/resource_entries.h"
#include "render/resources/resource_package.h"

namespace fyr_editor {

i32 StartupWindowY(i32 y) { return y < kSmallestWindowY ? kSmallestWindowY : y; }

// The index is the power of two of the scale, so shifting 1 by it rebuilds the scale: 4 gives
// index 2 and 1 << 2 = 4, while 3 falls through to index 0 and scale 1. Both outputs therefore
// agree for every input.
void ChoosePreviewTextureScale(i32 scale, i32 *out_scale, i32 *out_index) {
    // The divisors of the combo's "1:1", "2:1" and "4:1".
    const i32 index = scale == 2 ? 1 : scale == 4 ? 2 : 0;
    *out_scale = 1 << index;
    *out_index = index;
}

// The result is never 0: 0 to 3 processors give 1, 4 give 2 and 7 give 3.
u32 SuggestedThreadCount(u32 processors) { return processors >= 4 ? processors / 2 : 1; }

// The empty test comes first because back() on an empty string is undefined. A folder made up of
// separators alone, such as "/", ends as an empty string.
std::string WithoutTrailingSeparators(std::string folder) {
    while (!folder.empty() && IsPathSeparator(folder.back())) folder.pop_back();
    return folder;
}

// Taking the array by reference keeps its length in the type, so sizeof gives the whole buffer and
// not the size of a pointer.
void FormatWindowTitle(char (&out)[kWindowTitleSize]) {
    snprintf(out, sizeof out, "Sparkweave Particle Editor %s", kEditorVersion);
}

// Paths are joined by plain concatenation, so `program_folder` must already end in a separator.
StartupFolders ChooseStartupFolders(const std::string &program_folder, const std::string &user_data_folder) {
    StartupFolders folders;
    // "./" is what GetExecutableFolder gives when the program's path cannot
    // be read: only then is the package looked for in the working folder.
    folders.package_path = program_folder + "resources.pkg";
    // With an error code, exists() reports failure as false instead of throwing, so a folder that
    // cannot be examined counts as one without the package. `package_path` stays set either way
    // and can still be named in the error message.
    std::error_code error;
    if (std::filesystem::exists(folders.package_path, error)) folders.exe_folder = program_folder;
    folders.user_folder = user_data_folder.empty() ? std::string("./") : user_data_folder;
    return folders;
}

bool CheckResourcesPackage(const std::string &package_path, std::string *message) {
    if (!GetResourcePackage()) {
        *message = "Sparkweave Particle Editor cannot start: its resources package " + package_path +
                   " is missing or damaged. It belongs beside the program; installing the editor again puts it back.";
        return false;
    }
    u32 count = 0;
    const char *const *names = RequiredResourceEntries(&count);
    // The entries are checked first, even in a build that carries on without them; the build's
    // choice only matters once the check has failed.
    if (CheckResourceEntries(names, count) || !MissingResourcesStopStartup()) return true;
    *message = "Sparkweave Particle Editor cannot start: its resources package " + package_path +
               " lacks the entries listed above.";
    return false;
}

// No separator is added before the file names, so `user_folder` must end in one: "./" gives
// "./imgui.ini". Run this before SetLastFileDefault and RotateRendererLog, which read the folders
// back from the record.
void SetEditorFolders(Editor *editor, const StartupFolders &folders) {
    editor->exe_folder.Set(folders.exe_folder.c_str());
    editor->user_folder.Set(folders.user_folder.c_str());
    editor->imgui_ini_path.Set(folders.user_folder.c_str());
    editor->imgui_ini_path.Appendf("imgui.ini");
    editor->settings_path.Set(folders.user_folder.c_str());
    editor->settings_path.Appendf("config.cfg");
}

void SetLastFileDefault(Editor *editor) {
    const std::string path = std::string(editor->exe_folder.CStr()) + "Effects.fyr";
    // The strict comparison leaves room for the terminating null. The present value is not looked
    // at, so a call made after loading saved settings would replace the loaded path.
    if (path.size() < sizeof(fyr_str512::data)) fyr__set_data_value_string(&editor->settings, "load_last_file_path", path.c_str());
}

// These are copies: a later change to the settings map does not reach the fields until they are
// set again.
void CacheStartupSettings(Editor *editor) {
    const fyr_storage_map *settings = &editor->settings;
    editor->background_color[0] = FloatSetting(settings, "background_color_red");
    editor->background_color[1] = FloatSetting(settings, "background_color_green");
    editor->background_color[2] = FloatSetting(settings, "background_color_blue");
    editor->background_color[3] = 1.0f;
    editor->background_image_tint = {FloatSetting(settings, "background_image_tint_red"),
                                     FloatSetting(settings, "background_image_tint_green"),
                                     FloatSetting(settings, "background_image_tint_blue")};
    editor->background_image_scale = {FloatSetting(settings, "background_image_scale_x"),
                                      FloatSetting(settings, "background_image_scale_y")};
    editor->background_image_offset = {FloatSetting(settings, "background_image_offset_x"),
                                       FloatSetting(settings, "background_image_offset_y")};
    editor->camera_mouse_sensitivity = FloatSetting(settings, "camera_mouse_sensitivity");
    editor->preview_zoom = FloatSetting(settings, "preview_zoom");
    // From 1 up this is a number of seconds, 0 turns autoplay off, and a negative value means when
    // the effect ends, as the status bar shows it.
    editor->autoplay_effect = IntSetting(settings, "autoplay_effect");
    editor->update_mode = IntSetting(settings, "update_mode");
    editor->resimulate_on_edit = SettingOn(settings, "resimulate_on_edit");
    ChoosePreviewTextureScale(IntSetting(settings, "preview_texture_scale"), &editor->preview_texture_scale,
                              &editor->preview_texture_scale_index);
}

bool ApplyFirstRun(Editor *editor, u32 processors) {
    if (!SettingOn(&editor->settings, "first_run")) return false;
    editor->first_run_layout_pending = 1;
    // Clearing the entry makes a second call return false, so a thread count changed later is not
    // overwritten.
    fyr__set_data_value_bool(&editor->settings, "first_run", 0);
    fyr__set_data_value_int(&editor->settings, "max_threads", (i32)SuggestedThreadCount(processors));
    return true;
}

void RotateRendererLog(Editor *editor) {
    const std::string moved = RotateLogFile(std::string(editor->user_folder.CStr()) + "vorn_log.txt");
    Text path = {};
    path.Set(moved.c_str());
    // Once pushed, the text belongs to `rotated_logs`, and EditorTeardown frees it with the list;
    // freeing it here too would release it twice. Only a failed push leaves it to this function.
    if (!fyr__vector_push_back<Text>(&editor->rotated_logs, path)) path.Free();
}

}  // namespace fyr_editor
