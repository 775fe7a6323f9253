// The recovery auto-save: at most every two minutes a copy of the open
// library is written in the background beside its file (an unsaved library's
// in the per-user folder) as "<name>.fyr_r", so that the next start after a
// crash can offer it. The main thread builds the copy's package; the
// recovery thread only writes it. The note in the settings that names the
// copy lasts only while the library it was taken of is open and unsaved.
#include <cstdio>
#include <string>

#include "editor/files/library_load.h"
#include "editor/platform/clock.h"
#include "editor/shell/editor.h"
#include "editor/shell/file_folders.h"
#include "editor/shell/notifications.h"
#include "editor/shell/settings.h"

namespace fyr_editor {

namespace {

constexpr const char *kStillRecoveryText =
    "You're still working from a recovery file. It's recommended that you save this file as a normal fyr file, or "
    "just load a new effects file if you don't need any of these recoverd changes";

void RecoveryThread(void *user_data) { static_cast<Editor *>(user_data)->SaveRecoveryPackage(); }

// Joins the finished copy's thread and says how it went.
void CollectRecoveryCopy(Editor *editor) {
    fyr__platform_join_thread(editor->recovery_thread);
    editor->recovery_thread = nullptr;
    editor->recovery_done.store(0);
    const u32 result = editor->recovery_result;
    editor->recovery_result = 0;
    if (result == kFileOpNoSpace) {
        editor->PushTimedNotification(2000, kIconAlert, "WARNING", " Not enough disk space to save recovery file!");
    } else if (result != kFileOpDone) {
        editor->PushTimedNotification(2000, kIconAlert, "WARNING", "Unable to save the recovery file!");
    } else if (!editor->recovery_copy_outdated) {
        fyr__set_data_value_bool(&editor->settings, "try_autorecover", 1);
        fyr__set_data_value_string(&editor->settings, "autorecovery_file", editor->recovery_file_name.data);
        editor->SaveSettings();
    }
}

// Builds the copy's package and starts its thread.
void StartRecoveryCopy(Editor *editor) {
    if (GetFileExtension(editor->library->file_name.data) == kRecoveryExtension)
        editor->PushNotification(kIconAlert, "WARNING", "%s", kStillRecoveryText);
    if (!editor->PrepareRecoveryCopy()) return;
    editor->recovery_done.store(0);
    editor->recovery_copy_outdated = 0;
    editor->recovery_thread = fyr__platform_start_thread(RecoveryThread, editor, "Recovery Save");
    if (editor->recovery_thread) return;
    fyr_FreePackage(editor->recovery_package);
    editor->recovery_package = nullptr;
}

}  // namespace

void Editor::SetRecoveryFileName(const char *library_path) {
    const std::string name = ReplaceExtension(library_path ? library_path : "", kRecoveryExtension);
    const bool fits = !name.empty() && name.size() < sizeof(recovery_file_name.data);
    fyr__str_set(&recovery_file_name, fits ? name.c_str() : "");
    // A folder that takes no new file turns the copies off until the next
    // library names another.
    recovery_enabled = fits && IsFileFolderWritable(name) ? 1 : 0;
}

void Editor::NameUnsavedRecoveryFile() {
    if (user_folder.Empty()) {
        SetRecoveryFileName("");
        return;
    }
    SetRecoveryFileName((std::string(user_folder.CStr()) + kUnsavedRecoveryName).c_str());
}

void Editor::WithdrawRecoveryNote() {
    recovery_copy_outdated = 1;
    if (!SettingOn(&settings, "try_autorecover")) return;
    fyr__set_data_value_bool(&settings, "try_autorecover", 0);
    fyr__set_data_value_string(&settings, "autorecovery_file", "");
    if (!SaveSettings()) fprintf(stderr, "The settings could not be written to %s\n", settings_path.CStr());
}

void Editor::NoteLibraryFile(bool recovered) {
    if (library && library->file_path.data) AddRecentFile(library->file_path.data);
    if (!recovered) WithdrawRecoveryNote();
}

void Editor::RecoveryAutoSave() {
    if (recovery_thread && recovery_done.load(std::memory_order_acquire)) CollectRecoveryCopy(this);
    // A file operation, a pending one or a save dialog: the interval starts
    // again once it is over.
    if (file_op_pending || auto_save_blocked.load()) return;
    const u32 now = NowMilliseconds();
    if (file_op_thread || bake_thread) {
        last_save_time_ms.store(now);
        return;
    }
    if (!recovery_enabled || recovery_thread || now - last_save_time_ms.load() <= kRecoveryIntervalMs) return;
    last_save_time_ms.store(now);
    if (library && library->effects.count > 0) StartRecoveryCopy(this);
}

}  // namespace fyr_editor
