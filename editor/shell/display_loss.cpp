// The X server going away under the running editor. Xlib calls its
// input/output error handler and ends the process when the handler returns;
// nothing of the window system may be touched any more. The handler keeps
// the user's work (a recovery copy of unsaved changes, offered at the next
// start), writes the settings and ends the program with a message.
#include <X11/Xlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "editor/files/file_ops.h"
#include "editor/platform/paths.h"
#include "editor/shell/editor.h"
#include "editor/shell/startup.h"

namespace fyr_editor {

namespace {

Editor *display_editor = nullptr;
std::atomic<bool> display_lost{false};

// The recovery copy's path as the next start finds it, whatever its
// working folder then.
std::string AbsolutePath(const char *path) {
    if (IsPathSeparator(path[0])) return path;
    char folder[4096];
    if (!getcwd(folder, sizeof folder)) return path;
    return WithTrailingSeparator(folder) + path;
}

// Writes the recovery copy of unsaved work; its path, or empty when there
// was nothing to keep or it could not be written. A file operation still
// running on its thread is left alone: the copy would race with it.
std::string KeepUnsavedWork(Editor *editor) {
    if (!editor->library || !editor->library->modified) return std::string();
    if (editor->WriteRecoveryCopyNow() != kFileOpDone) return std::string();
    return AbsolutePath(editor->recovery_file_name.data);
}

int OnDisplayLost(Display *display) {
    // A second error while the first is handled: nothing more can be kept.
    if (display_lost.exchange(true) || !display_editor) _exit(kDisplayLostExitCode);
    const std::string message = KeepWorkAfterDisplayLoss(display_editor, display ? DisplayString(display) : "");
    fflush(stdout);
    fputs(message.c_str(), stderr);
    fflush(stderr);
    _exit(kDisplayLostExitCode);
}

}  // namespace

std::string KeepWorkAfterDisplayLoss(Editor *editor, const char *display_name) {
    const std::string recovery = KeepUnsavedWork(editor);
    const bool unsaved = editor->library && editor->library->modified;
    if (!recovery.empty()) fyr__set_data_value_string(&editor->settings, "autorecovery_file", recovery.c_str());
    // The next start offers the copy; without unsaved work the run ended as
    // an orderly close does.
    if (!unsaved || !recovery.empty()) fyr__set_data_value_bool(&editor->settings, "try_autorecover", unsaved ? 1 : 0);
    const bool settings_saved = editor->SaveSettings();
    std::string message = "Sparkweave Particle Editor lost its connection to the display";
    if (display_name && *display_name) message += std::string(" (") + display_name + ")";
    message += " and has to close.\n";
    message += settings_saved ? "The settings were saved to " : "The settings could not be saved to ";
    message += std::string(editor->settings_path.CStr()) + ".\n";
    if (!recovery.empty()) {
        message += "The unsaved changes were kept in the recovery copy " + recovery + "; the next start offers it.\n";
    } else if (unsaved) {
        message += "The unsaved changes could not be kept.\n";
    }
    return message;
}

void InstallDisplayLossHandler(Editor *editor) {
    display_editor = editor;
    XSetIOErrorHandler(OnDisplayLost);
}

}  // namespace fyr_editor
