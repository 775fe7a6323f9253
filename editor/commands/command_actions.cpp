// The commands that the main menu and the keyboard shortcuts share: starting
// file operations, the unsaved-changes question, undo and copy, pausing,
// zoom and the preview's update rate.
#include "editor/core/icons.h"
#include "editor/shell/confirm_popup.h"
#include "editor/shell/editor.h"
#include "editor/shell/settings.h"

namespace fyr_editor {

namespace {

constexpr u32 kNoticeIcon = 0xF206;
constexpr const char *kPauseNotice =
    "Effect preview tab is now paused, tap P again to unpause, and use N while paused to move forward frame by "
    "frame";

enum FileOpCode : i32 { kOpLoad = 1, kOpSaveAs = 3, kOpImport = 5, kOpExportSpriteData = 6 };

bool LibraryModified(const Editor *editor) { return editor->library && editor->library->modified; }

void StartFileOperation(Editor *editor, i32 code, const char *path, const char *message) {
    editor->file_op_code = code;
    editor->file_op_path.Set(path);
    editor->file_op_message.Set(message);
    editor->file_op_pending = 1;
}

// A latched file command may start only while its subsystem is there and no
// file work runs.
bool FileCommandFree(const Editor *editor, EditorCommand command) {
    return !editor->file_op_pending && !editor->LibraryReplaceBlockedReason() && editor->CommandAvailable(command);
}

}  // namespace

void Editor::OpenLibraryCommand() {
    if (command_latch) return;
    if (FileCommandFree(this, EditorCommand::kOpenLibrary)) {
        if (LibraryModified(this)) AskToConfirm(kConfirmOpenLibrary);
        else StartFileOperation(this, kOpLoad, "", "Loading library.");
    }
    command_latch = 1;
}

void Editor::OpenRecentCommand(const char *path) {
    if (!FileCommandFree(this, EditorCommand::kOpenRecent)) return;
    if (LibraryModified(this)) {
        file_op_path.Set(path);
        AskToConfirm(kConfirmOpenPath);
    } else {
        StartFileOperation(this, kOpLoad, path, "Loading library.");
    }
}

void Editor::ImportLibraryCommand() {
    if (command_latch) return;
    if (FileCommandFree(this, EditorCommand::kImportLibrary)) {
        if (preview_stage) fyr_ClearParticles(preview_stage, false);
        // The import open now goes with its shapes and every pointer to it,
        // as when it is finished.
        if (fyr__has_object_tag(import_library, fyr_object_kind_effect_library)) FinishImport();
        import_library = nullptr;
        file_op_done = 0;
        StartFileOperation(this, kOpImport, "", "Importing library...");
    }
    command_latch = 1;
}

void Editor::SaveAsCommand() {
    if (command_latch) return;
    // The recent files take the path once the save has succeeded (the
    // file operation's end), not before.
    if (FileCommandFree(this, EditorCommand::kSaveLibraryAs))
        StartFileOperation(this, kOpSaveAs, library && library->file_path.data ? library->file_path.data : "",
                           "Saving library...");
    command_latch = 1;
}

void Editor::ExportSpriteDataCommand() {
    if (command_latch) return;
    if (FileCommandFree(this, EditorCommand::kExportSpriteData))
        StartFileOperation(this, kOpExportSpriteData, "", "Exporting Sprite Data...");
    command_latch = 1;
}

void Editor::QuitCommand() {
    if (command_latch) return;
    command_latch = 1;
    if (LibraryModified(this)) AskToConfirm(kConfirmClose);
    else if (window.window) OnWindowClose(window.window);
}

void Editor::CopyItem() {
    if (command_latch) return;
    command_latch = 1;
    if (!HasSelectedItem()) return;
    clipboard_item = selected_item;
    clipboard_filled = 1;
}

void Editor::SetPaused(bool paused_now, bool always_notice) {
    paused = paused_now ? 1 : 0;
    if (!paused_now) return;
    if (always_notice) {
        PushNotification(IconText(kNoticeIcon), "Notice", "%s", kPauseNotice);
        return;
    }
    if (!preview_stage || fyr_GetStageSpriteCount(preview_stage) == 0) {
        pause_notice_id = PushNotificationOnce(IconText(kNoticeIcon), pause_notice_id, "Notice", "%s", kPauseNotice);
        return;
    }
    // The frame on screen stays: the particles are drawn once more into the
    // layer's other buffer, which the paused frames go on showing.
    if (vorn_layer *layer = vorn_GetLayer(preview_render.layer)) {
        vorn_ResetLayer(layer);
        RenderParticles(layer);
    }
}

void Editor::SetPreviewZoom(f32 zoom) {
    preview_zoom = zoom;
    fyr__set_data_value_float(&settings, "preview_zoom", zoom);
}

f32 Editor::SetUpdateFrequency(f32 frequency) {
    updates_per_second_value = frequency;
    tick_ms = 1000.0f / frequency;
    tick_us = 1000.0f / frequency * 1000.0f;
    tick_seconds = 1.0f / frequency;
    return 1.0f / frequency;
}

void Editor::TogglePreviewTrailMode() {
    if (command_latch) return;
    command_latch = 1;
    const u8 on = SettingOn(&settings, "preview_trail_mode") ? 0 : 1;
    fyr__set_data_value_bool(&settings, "preview_trail_mode", on);
    preview_trail_mode = on;
}

}  // namespace fyr_editor
