// The Sparkweave particle editor. The program takes no arguments: it starts
// in a fixed order, runs the main loop until the window closes, and shuts
// down in a fixed order. Everything it makes is kept in the one editor
// record below.
#include <cstdio>
#include <string>
#include <thread>

#include <vorn_vulkan/core/host_heap.h>

#include "editor/platform/paths.h"
#include "editor/shell/crash_reports.h"
#include "editor/shell/editor.h"
#include "editor/shell/settings.h"
#include "editor/shell/startup.h"
#include "render/resources/resource_package.h"
#if defined(FYR_EDITOR_TEST_HOOKS)
#include "FYREditor/test_hooks.h"
#endif

namespace {

// The editor record, alive for the whole process.
fyr_editor::Editor editor;

// Says why the program cannot start, takes down what was made and gives the
// exit code.
int FailStartup(const std::string &message) {
    fyr_editor::ShowStartupError(message);
    fyr_editor::ShutDownEditor(&editor);
    return 1;
}

}  // namespace

int main() {
    using namespace fyr_editor;

    // The C heap keeps the large blocks the Vulkan driver allocates and
    // frees every frame, before anything allocates much.
    vorn_KeepHostHeapResident();

    // The folders, then the crash handler, then the particle library's
    // memory, before anything of the particle library or the editor
    // allocates.
    const StartupFolders folders = ChooseStartupFolders(GetExecutableFolder(), GetUserDataFolder());
    InstallCrashHandler(folders.user_folder.c_str(), kEditorVersion);
    fyr_InitialiseMemory(kParticleMemoryPoolSize);

    // Settings: every default first, then "config.cfg" over them (the loader
    // types the keys through the filled dictionary), brought within the
    // ranges the editor's controls offer.
    SetEditorFolders(&editor, folders);
    editor.SetDefaultSettings();
    SetResourcePackageName(folders.package_path.c_str());
    std::string failure;
    if (!CheckResourcesPackage(folders.package_path, &failure)) return FailStartup(failure);
    SetLastFileDefault(&editor);
    editor.LoadSettings();
    ClampSettingsToRanges(&editor.settings, editor.settings_path.CStr());
    CacheStartupSettings(&editor);
    ApplyFirstRun(&editor, std::thread::hardware_concurrency());
    RotateRendererLog(&editor);

    // The renderer: device, window, context; then the workers and the
    // editor's Init. Without the renderer there is nothing to show, so
    // start-up stops there with a message.
    const RendererStartup renderer = StartEditor(&editor);
    if (renderer != RendererStartup::kReady) return FailStartup(RendererStartupMessage(renderer));
    printf("GPU Memory Budget after startup: %lluMB\n", (unsigned long long)DeviceBudgetMegabytes(editor.device));
    fflush(stdout);

#if defined(FYR_EDITOR_TEST_HOOKS)
    if (!RunTestFrames(&editor))
#endif
        editor.MainLoop();

    ShutDownEditor(&editor);
    return 0;
}
