// The file-operation dispatcher and the commands that post its operations:
// Open, Save and the recent files. One operation runs at a time on its own
// thread. The main thread does every step that reads or changes the editor
// record: before the thread starts it builds what the thread works on (a
// save's package, the sprite-data export's job), and after the join it takes
// the result over (the saved path, the loaded library, the recorded sprite
// data) and reports it. The thread only asks for a path, reads or writes the
// file, and records the export job's own copies of the effects.
#include <cstring>
#include <string>

#include "editor/core/icons.h"
#include "editor/files/library_load.h"
#include "editor/platform/clock.h"
#include "editor/shell/confirm_popup.h"
#include "editor/commands/library_edits.h"
#include "editor/shell/editor.h"
#include "editor/shell/file_folders.h"
#include "editor/shell/notifications.h"
#include "editor/shell/support_address.h"

namespace fyr_editor {

namespace {

constexpr u32 kRecentFileCount = 4;
constexpr const char *kSaveFailedMessage =
    "Could not save the file, make sure there's enough disk space and that the location your saving to is not "
    "readonly.";
constexpr const char *kStartFailedMessage = "The file operation could not be started.";
constexpr u32 kSaveIcon = 0xF3C4;
constexpr u32 kNoticeIcon = 0xF52D;
constexpr const char *kCrashRecoveredTitle = "FYREditor crashed - your work has been recovered";

// The body of the file-operation thread: the worker of the posted code. The
// main thread changes neither the code nor the path while it runs.
void FileOperationThread(void *user_data) {
    Editor *editor = static_cast<Editor *>(user_data);
    switch (editor->file_op_code) {
    case kFileOpOpen:
    case kFileOpOpenRecovery: editor->LoadLibraryThread(editor->file_op_path.CStr(), true); break;
    case kFileOpSave: editor->WriteLibraryPackage(editor->file_op_path.CStr()); break;
    case kFileOpSaveAs: editor->SaveLibraryAs(); break;
    case kFileOpImport: editor->ImportLibraryThread(editor->file_op_path.CStr(), true); break;
    case kFileOpExport: editor->ExportSpriteData(); break;
    default: editor->FinishFileOperation(kFileOpNothingDone); break;
    }
}

bool IsSave(i32 code) { return code == kFileOpSave || code == kFileOpSaveAs; }
bool IsLoad(i32 code) { return code == kFileOpOpen || code == kFileOpOpenRecovery; }

// The main thread's part before the thread starts; false when the
// operation cannot run (its error is shown).
bool PrepareOperation(Editor *editor) {
    switch (editor->file_op_code) {
    case kFileOpOpen:
    case kFileOpOpenRecovery:
        // The open library stays as it is until the loaded one replaces it
        // (a file that fails leaves it alone).
        editor->library_busy.exchange(1);
        return true;
    case kFileOpSave:
    case kFileOpSaveAs:
        if (editor->PrepareLibrarySave()) return true;
        editor->ShowErrorPopup(kSaveFailedMessage);
        return false;
    case kFileOpImport:
        editor->import_library_loaded = 0;
        editor->focus_import_window = 1;
        return true;
    case kFileOpExport:
        editor->paused = 1;
        if (editor->PrepareSpriteDataExport()) return true;
        editor->ShowErrorPopup(kSaveFailedMessage);
        return false;
    default: return false;
    }
}

// Lets go of a posted operation that did not start.
void DropOperation(Editor *editor) {
    if (IsSave(editor->file_op_code)) editor->CollectLibrarySave();
    if (editor->file_op_code == kFileOpExport) FreeExportJob(&editor->export_job);
    editor->library_busy.exchange(0);
    editor->auto_save_blocked.exchange(0);
    editor->file_op_pending = 0;
    editor->file_op_done = 0;
    editor->file_op_code = 0;
    editor->file_op_result = 0;
    editor->please_wait_close = editor->please_wait_open;
}

void StartOperation(Editor *editor) {
    editor->main_thread_id = (u32)fyr__platform_thread_id();
    editor->auto_save_blocked.exchange(1);
    // A flag left set by a save the confirmation ran on the main thread must
    // not count as this worker's end.
    editor->file_op_done = 0;
    editor->file_op_result = 0;
    if (!PrepareOperation(editor)) return DropOperation(editor);
    editor->please_wait_text.Set(editor->file_op_message.CStr());
    editor->please_wait_open = 1;
    editor->please_wait_close = 0;
    editor->file_op_thread = fyr__platform_start_thread(FileOperationThread, editor, "File Operation");
    if (editor->file_op_thread) return;
    DropOperation(editor);
    editor->ShowErrorPopup(kStartFailedMessage);
}

// The notices of a recovery file's load (operation 4).
void ReportRecoveryLoad(Editor *editor, bool loaded) {
    if (!loaded) {
        editor->PushTimedNotification(2000, IconText(kNoticeIcon), "Error recovering file",
                                      "Failed to auto recover the last open file!");
        return;
    }
    if (!editor->crash_notice_pending) {
        editor->PushTimedNotification(
            5000, IconText(kNoticeIcon), "Recovery file has been loaded",
            "Due to problems with the program not closing properly the last open file has been reloaded at its most "
            "recent auto save point.\n\nUse Save As from the file menu to resave the file, don't leave it as a "
            "fyr_r file to ensure you don't lose any changes!");
        return;
    }
    editor->crash_notice_pending = 0;
    editor->PushTimedNotification(
        3600000, IconText(kNoticeIcon), kCrashRecoveredTitle,
        "The last open file has been reloaded from its most recent auto save point. Use Save As from the file menu "
        "to resave it - don't leave it as a fyr_r file, or you risk losing changes.\n\nA crash report (%s) was also "
        "saved. Please email it to %s with a note about what you were doing - it's the only way this can be "
        "tracked down.%s",
        editor->crash_report_name.CStr(), kSupportAddress,
        editor->crash_report_zipped ? "" : " Send the .txt file next to it as well.");
    fyr__spin_lock(&editor->notifications_lock);
    for (u32 i = editor->notifications.count; i-- > 0;) {
        Notification *notice = fyr__vector_at<Notification>(&editor->notifications, i);
        if (strcmp(notice->title.data, kCrashRecoveredTitle) == 0) {
            notice->show_crash_folder = 1;
            break;
        }
    }
    fyr__spin_unlock(&editor->notifications_lock);
}

// What the joined operation's result means to the user.
void ReportOperation(Editor *editor, i32 code, i32 result) {
    const bool saved = IsSave(code) && result == (i32)kFileOpDone;
    if ((IsLoad(code) || saved) && result == 0) {
        editor->UpdateLibraryTabTitle();
        editor->NoteLibraryFile(code == kFileOpOpenRecovery);
    }
    // A file that did not load: which, and why, one line per status bit.
    if ((IsLoad(code) || code == kFileOpImport) && editor->loaded.status)
        editor->ShowErrorPopup(LoadFailureText(editor->loaded.path.CStr(), editor->loaded.status).c_str());
    if ((IsSave(code) || code == kFileOpExport) && result != 0 && result != (i32)kFileOpNothingDone) {
        editor->ShowErrorPopup(kSaveFailedMessage);
    } else if (code == kFileOpOpenRecovery && result != (i32)kFileOpNothingDone) {
        ReportRecoveryLoad(editor, result == 0);
    } else if (saved) {
        editor->PushTimedNotification(2000, IconText(kSaveIcon), "Effect library has been saved.", nullptr);
    } else if (code == kFileOpExport && result == 0) {
        editor->PushTimedNotification(2000, IconText(kSaveIcon), "Sprite data has been exported.", nullptr);
    }
    if (editor->old_version_loaded) {
        editor->old_version_loaded = 0;
        editor->PushTimedNotification(
            5000, IconText(kNoticeIcon), "Old File Version",
            "File loaded is an old version and may have issues. For example if it contained 2d effects, these are "
            "no longer supported, use a flat view under camera controls instead to render 3d effects as 2d.");
    }
}

void CollectOperation(Editor *editor) {
    fyr__platform_join_thread(editor->file_op_thread);
    editor->file_op_thread = nullptr;
    const i32 code = editor->file_op_code, result = editor->file_op_result;
    // The main thread takes the worker's result over: only it changes the
    // library, its records and its modified flag.
    if (IsSave(code)) {
        editor->CollectLibrarySave();
    } else if (IsLoad(code) && editor->CollectLibraryLoad() && code == kFileOpOpenRecovery) {
        // A reloaded recovery copy is in no library file of the user's: it
        // counts as unsaved, so that closing or replacing it asks first.
        editor->MarkLibraryModified();
    } else if (code == kFileOpImport) {
        editor->CollectImportLibrary();
    } else if (code == kFileOpExport) {
        editor->CollectSpriteDataExport();
    }
    editor->library_busy.exchange(0);
    editor->file_op_pending = 0;
    editor->file_op_done = 0;
    editor->auto_save_blocked.exchange(0);
    editor->last_save_time_ms.store(NowMilliseconds());
    MarkLookupDirty(editor);
    if (code == kFileOpExport) editor->paused = 0;
    if (code == kFileOpImport) editor->focus_import_window = 1;
    ReportOperation(editor, code, result);
    editor->FreeLoadedLibrary();
    editor->file_op_result = 0;
    editor->file_op_code = 0;
    editor->please_wait_close = 1;
    memset(&editor->file_op_progress, 0, sizeof(editor->file_op_progress));
}

}  // namespace

i32 SaveOperationFor(const fyr_effect_library *library) {
    if (!library->has_file || !library->file_path.data || !library->file_path.data[0]) return kFileOpSaveAs;
    const std::string path = library->file_path.data;
    if (GetFileExtension(path) == kRecoveryExtension) return kFileOpSaveAs;
    return IsFileFolderWritable(path) ? kFileOpSave : kFileOpSaveAs;
}

void Editor::RunFileOperations() {
    // A "Please wait..." popup still closing from the last operation stays
    // open with the new operation's message. A request posted before (a new
    // library, say) is carried out first, so that nothing replaces the
    // library under a running operation.
    // A bake records on the preview stage, as an export does: one at a time.
    if (file_op_pending && !file_op_thread && !recovery_thread && !bake_thread && request_code.load() == 0) {
        StartOperation(this);
    } else if (file_op_thread && IsFileOperationFinished()) {
        CollectOperation(this);
    }
}

void Editor::OpenLibrary() {
    if (command_latch) return;
    command_latch = 1;
    if (file_op_pending || LibraryReplaceBlockedReason()) return;
    if (library && library->modified) {
        AskToConfirm(kConfirmOpenLibrary);
        return;
    }
    file_op_code = kFileOpOpen;
    file_op_path.Set("");
    file_op_message.Set("Loading library.");
    file_op_pending = 1;
}

bool Editor::SaveLibrary() {
    if (command_latch || file_op_pending || file_op_thread || !library) return false;
    command_latch = 1;
    file_op_code = SaveOperationFor(library);
    file_op_path.Set(library->file_path.data ? library->file_path.data : "");
    file_op_message.Set(file_op_code == kFileOpSave ? "Saving library..." : "Saving library as...");
    file_op_pending = 1;
    return true;
}

void Editor::AddRecentFile(const char *path) {
    // A recovery copy is never offered again, nor is an empty path.
    if (!path || !path[0] || GetFileExtension(path) == kRecoveryExtension) return;
    char keys[kRecentFileCount][16];
    std::string values[kRecentFileCount];
    for (u32 n = 0; n < kRecentFileCount; ++n) {
        snprintf(keys[n], sizeof keys[n], "recent%u", n + 1);
        if (!fyr__has_data_entry(&settings, keys[n])) fyr__set_data_value_string(&settings, keys[n], "");
        fyr__get_data_entry(&settings, keys[n])->type = 0;
        values[n] = fyr__get_data_string(&settings, keys[n]);
    }
    fyr__set_data_value_string(&settings, "load_last_file_path", path);
    // The entries above the path's own (or all but the last) move down one.
    u32 found = kRecentFileCount - 1;
    for (u32 n = 0; n < kRecentFileCount - 1; ++n)
        if (values[n] == path) found = n;
    for (u32 n = found; n > 0; --n) fyr__set_data_value_string(&settings, keys[n], values[n - 1].c_str());
    fyr__set_data_value_string(&settings, keys[0], path);
}

}  // namespace fyr_editor
