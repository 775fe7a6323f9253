// Start-up and shut-down of the editor program. FYREditor/main.cpp runs these
// steps in their fixed order: the folders, the crash handler, the particle
// library's memory, the settings, the renderer's log, device, window and
// context, the worker threads, the editor, the main loop, and then the
// shut-down. The benchmark of the idle editor runs the same steps.
#pragma once

#include <string>

#include "editor/shell/editor.h"

namespace fyr_editor {

// The version the crash reports, the window title and the About window show.
constexpr const char *kEditorVersion = "Alpha 33";
// The particle library's first memory pool: 128 MiB.
constexpr u64 kParticleMemoryPoolSize = 0x8000000;
// The renderer device builder's flags: the memory-budget report.
constexpr u32 kDeviceBuilderFlags = 1024;
// The renderer device's first host pool: 32 MiB.
constexpr u64 kRendererHostPoolSize = 0x2000000;
// Each frame-in-flight arena of the main window's frame graphs: 4 MiB.
constexpr u64 kFrameGraphAllocationSize = 0x400000;
// The window's top edge is kept this far down, so its title bar stays on the
// screen.
constexpr i32 kSmallestWindowY = 5;
// The window title's fixed buffer.
constexpr u32 kWindowTitleSize = 64;

// --- Values of start-up -----------------------------------------------------

// The window's y position: `y`, raised to at least 5.
i32 StartupWindowY(i32 y);
// "preview_texture_scale": 1, 2 and 4 (the divisors of the preview's "1:1",
// "2:1" and "4:1") stay and give the index 0, 1 and 2; any other value
// becomes scale 1, index 0.
void ChoosePreviewTextureScale(i32 scale, i32 *out_scale, i32 *out_index);
// The worker-thread count suggested on the first run: half the logical
// processors (rounded down) from 4 processors on, else 1.
u32 SuggestedThreadCount(u32 processors);
// `folder` without its trailing '/' and '\' characters ("./" gives ".").
std::string WithoutTrailingSeparators(std::string folder);
// "Sparkweave Particle Editor Alpha 33" into `out` (cut to 63 characters).
void FormatWindowTitle(char (&out)[kWindowTitleSize]);

// Where the editor works from.
struct StartupFolders {
    // The program's folder with its trailing separator when "resources.pkg"
    // lies in it, else empty (files named from it are then relative to the
    // working folder).
    std::string exe_folder;
    // The per-user folder with its trailing separator; "./" when none.
    std::string user_folder;
    // The resources package: "resources.pkg" in the program's folder. Only
    // a program whose folder cannot be read at all looks in the working
    // folder, so a package lying in the working folder is never taken in
    // place of the program's own.
    std::string package_path;
};
// From the program's folder (GetExecutableFolder: "./" when it cannot be
// read) and the per-user folder (GetUserDataFolder: empty when none).
StartupFolders ChooseStartupFolders(const std::string &program_folder, const std::string &user_data_folder);

// Opens the resources package named at start-up and checks the entries
// start-up needs. False with the message when the package cannot be opened
// (the editor has no shaders or fonts without it), or when an entry is
// missing and this build stops on that (MissingResourcesStopStartup).
bool CheckResourcesPackage(const std::string &package_path, std::string *message);

// --- Settings (after the particle library's memory exists) ---------------

// Stores the folders in the record and sets the paths of "imgui.ini" and
// "config.cfg" in the per-user folder.
void SetEditorFolders(Editor *editor, const StartupFolders &folders);
// Points "load_last_file_path" at "Effects.fyr" in `exe_folder` (in place of
// the default in the per-user folder). A path that does not fit the entry
// leaves the entry as it is.
void SetLastFileDefault(Editor *editor);
// Caches the settings that start-up and the main loop read directly.
void CacheStartupSettings(Editor *editor);
// On the first run ("first_run" true): sets `first_run_layout_pending` and
// stores "first_run" = false and "max_threads" = the suggested count for
// `processors`. Nothing on later runs. True when it was the first run.
bool ApplyFirstRun(Editor *editor, u32 processors);
// Moves the renderer's previous log aside ("vorn_log.txt" in the per-user
// folder becomes "vorn_log.prev.txt") and lists the moved log's path in
// `rotated_logs`.
void RotateRendererLog(Editor *editor);

// --- The renderer ---------------------------------------------------------

// What went wrong while the renderer came up.
enum class RendererStartup { kReady, kNoWindowSystem, kNoDevice, kNoWindow, kNoContext };

// Starts the windowing library and makes the renderer device (log in the
// per-user folder), then hands the GPU's description to the crash reporter.
// kNoWindowSystem or kNoDevice when that failed.
RendererStartup CreateRendererDevice(Editor *editor);
// Makes the main window and its context from the settings: size, position
// (y at least 5), maximised, vertical sync, title. kNoWindow or kNoContext
// when that failed.
RendererStartup CreateMainWindow(Editor *editor);
// The renderer (CreateRendererDevice, then CreateMainWindow), then the
// particle library's workers (over the memory that exists already), the
// main thread's id, the editor's Init and "imgui.ini" in the per-user
// folder. Anything but kReady stops before the workers start.
RendererStartup StartEditor(Editor *editor);
// The message for a failed start-up, with the windowing library's last error
// when it reported one.
std::string RendererStartupMessage(RendererStartup failure);

// Shows an error that stops the editor (at start-up, or a lost device): on
// standard error, and in a dialog (zenity --error) when a display is named
// and the program is there.
void ShowStartupError(const std::string &message);

// The exit code of a program whose display went away.
constexpr int kDisplayLostExitCode = 1;
// From here on a lost connection to the X server ends the program in order:
// the handler keeps the work (KeepWorkAfterDisplayLoss), prints its message
// on standard error and exits with kDisplayLostExitCode. Set once the
// windowing library has opened its display.
void InstallDisplayLossHandler(Editor *editor);
// What the program keeps when its display is gone, without touching the
// window system: a recovery copy of unsaved changes (named in
// "autorecovery_file", with "try_autorecover" set, so the next start offers
// it), or "try_autorecover" cleared when nothing was unsaved; then the
// settings are written. Gives the message for the user.
std::string KeepWorkAfterDisplayLoss(Editor *editor, const char *display_name);

// The sum of the device-local heaps' budgets in MiB (0 when the device does
// not report budgets).
u64 DeviceBudgetMegabytes(vorn_device *device);

// --- Shut-down --------------------------------------------------------------

// Takes everything down in order: the resources package, the toolkit's
// window back end, the editor's pipelines and the user-interface renderer,
// the context, then the window, the renderer device and the windowing
// library, the editor's containers, the record itself (ResetEditorRecord)
// and last the particle library (its report of blocks still in use). Safe
// after a start-up that stopped half way.
void ShutDownEditor(Editor *editor);
// Its first part, the user interface's: the toolkit's window back end, then
// (with the device idle) the editor's pipelines and the user-interface
// renderer with the toolkit's context. Safe on a record that has none of
// them.
void ShutDownEditorInterface(Editor *editor);
// Puts the record back to its start values, so that no pointer into freed
// memory stays in it. Run after EditorTeardown.
void ResetEditorRecord(Editor *editor);

}  // namespace fyr_editor
