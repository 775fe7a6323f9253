// Start-up of the renderer: the windowing library, the renderer device, the
// main window and its context; and what the program says when one of them
// cannot be had.
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "editor/platform/crash_signals.h"
#include "editor/shell/frame_pacing.h"
#include "editor/shell/gpu_description.h"
#include "editor/shell/settings.h"
#include "editor/shell/startup.h"

namespace fyr_editor {

namespace {

// The windowing library's last error, kept for the start-up message.
char last_window_error[512];

void KeepWindowSystemError(int code, const char *description) {
    snprintf(last_window_error, sizeof last_window_error, "%s (GLFW error 0x%X)", description ? description : "",
             (unsigned)code);
    fprintf(stderr, "Windowing error: %s\n", last_window_error);
}

// A size from the settings; anything below 1 takes the default, so a bad
// value in "config.cfg" cannot keep the window from opening.
i32 WindowSide(const Editor *editor, const char *key, i32 fallback) {
    const i32 value = IntSetting(&editor->settings, key);
    return value >= 1 ? value : fallback;
}

// The primary monitor's work area (the screen less panels and docks); all
// zero when no monitor is known.
WindowRect MonitorWorkArea() {
    WindowRect area = {};
    if (GLFWmonitor *monitor = glfwGetPrimaryMonitor())
        glfwGetMonitorWorkarea(monitor, &area.x, &area.y, &area.width, &area.height);
    return area;
}

// The stored geometry placed on the monitor, with its top edge at least 5
// down; the settings keep the placed values, so a window stored off the
// screen or larger than it is saved as it was shown.
WindowRect PlaceMainWindow(Editor *editor) {
    fyr_storage_map *settings = &editor->settings;
    const WindowRect stored = {IntSetting(settings, "window_x"), IntSetting(settings, "window_y"),
                               WindowSide(editor, "window_width", 1920), WindowSide(editor, "window_height", 1080)};
    WindowRect placed = PlaceWindow(stored, MonitorWorkArea());
    placed.y = StartupWindowY(placed.y);
    fyr__set_data_value_int(settings, "window_x", placed.x);
    fyr__set_data_value_int(settings, "window_y", placed.y);
    fyr__set_data_value_int(settings, "window_width", placed.width);
    fyr__set_data_value_int(settings, "window_height", placed.height);
    return placed;
}

}  // namespace

RendererStartup CreateRendererDevice(Editor *editor) {
    glfwSetErrorCallback(KeepWindowSystemError);
    if (glfwInit() != GLFW_TRUE) return RendererStartup::kNoWindowSystem;
    InstallDisplayLossHandler(editor);
    const std::string log_folder = WithoutTrailingSeparators(editor->user_folder.CStr());
    u32 extension_count = 0;
    const char **extensions = glfwGetRequiredInstanceExtensions(&extension_count);
    vorn_device_builder *builder = vorn_BeginVulkanDevice(kDeviceBuilderFlags);
    if (!builder) return RendererStartup::kNoDevice;
    if (extensions) vorn_AddDeviceBuilderExtensions(builder, extensions, extension_count);
    vorn_SetDeviceBuilderMemoryPoolSize(builder, kRendererHostPoolSize);
    if (!log_folder.empty()) vorn_DeviceBuilderLogPath(builder, log_folder.c_str());
    editor->device = vorn_EndDeviceBuilder(builder);
    StoreGpuDescription(editor->device);
    // Without the window system's surface extensions no window can be drawn
    // into, so such a device is as good as none.
    if (!extensions) return RendererStartup::kNoDevice;
    return editor->device ? RendererStartup::kReady : RendererStartup::kNoDevice;
}


RendererStartup CreateMainWindow(Editor *editor) {
    static char title[kWindowTitleSize];
    FormatWindowTitle(title);
    const WindowRect placed = PlaceMainWindow(editor);
    vorn_context_create_info info = vorn_CreateContextInfo();
    info.width = (u32)placed.width;
    info.height = (u32)placed.height;
    info.x = placed.x;
    info.y = placed.y;
    info.frame_graph_allocation_size = kFrameGraphAllocationSize;
    if (SettingOn(&editor->settings, "sync_refresh_rate")) info.flags |= VORN_CONTEXT_CREATE_VSYNC;
    info.title = title;
    vorn_window_Create(&editor->window, (u32)info.x, (u32)info.y, (i32)info.width, (i32)info.height,
                       SettingOn(&editor->settings, "window_maximised") ? 1 : 0, title);
    if (!editor->window.window) return RendererStartup::kNoWindow;
    editor->previous_window_width = editor->window.width;
    editor->previous_window_height = editor->window.height;
    const GLFWvidmode *mode = glfwGetVideoMode(glfwGetPrimaryMonitor());
    editor->refresh_interval_us = RefreshIntervalUs(mode ? mode->refreshRate : 0);
    editor->context = vorn_CreateContext(editor->device, &editor->window, &info);
    return editor->context ? RendererStartup::kReady : RendererStartup::kNoContext;
}

RendererStartup StartEditor(Editor *editor) {
    RendererStartup renderer = CreateRendererDevice(editor);
    if (renderer == RendererStartup::kReady) renderer = CreateMainWindow(editor);
    if (renderer != RendererStartup::kReady) return renderer;
    // The memory exists already: the workers start without a pool of their
    // own.
    fyr_InitialiseLibrary((i32)fyr_GetRecommendedWorkerCount(), 0);
    editor->main_thread_id = (u32)fyr__platform_thread_id();
    editor->Init();
    ImGui::GetIO().IniFilename = editor->imgui_ini_path.CStr();
    return RendererStartup::kReady;
}

std::string RendererStartupMessage(RendererStartup failure) {
    std::string message = "Sparkweave Particle Editor cannot start: ";
    switch (failure) {
    case RendererStartup::kReady: return std::string();
    case RendererStartup::kNoWindowSystem:
        message += "the windowing system could not be started (is a display available? DISPLAY names it).";
        break;
    case RendererStartup::kNoDevice:
        message += "no graphics device with Vulkan 1.2 or later could be opened (a Vulkan driver is needed).";
        break;
    case RendererStartup::kNoWindow: message += "the main window could not be created."; break;
    case RendererStartup::kNoContext:
        message += "the main window could not be prepared for drawing (no Vulkan surface or swapchain).";
        break;
    }
    if (last_window_error[0]) message += std::string("\nWindowing system: ") + last_window_error;
    return message;
}

void ShowStartupError(const std::string &message) {
    fprintf(stderr, "%s\n", message.c_str());
    fflush(stderr);
    const char *display = getenv("DISPLAY");
    if (!display || !*display) return;
    // A dialog only where it can be seen; without zenity the start fails
    // and the error stays on standard error alone.
    std::string text = "--text=" + message;
    char *const argv[] = {const_cast<char *>("zenity"), const_cast<char *>("--error"),
                          const_cast<char *>("--no-markup"), const_cast<char *>("--title=Sparkweave Particle Editor"),
                          text.data(), nullptr};
    CrashRunAndWait("zenity", argv);
}

u64 DeviceBudgetMegabytes(vorn_device *device) {
    vorn_memory_budget budget;
    vorn_GetDeviceMemoryBudget(&budget, device);
    u64 bytes = 0;
    for (u32 i = 0; i < budget.heap_count && i < VORN_MAXIMUM_MEMORY_HEAPS; ++i)
        if (budget.heaps[i].device_local) bytes += budget.heaps[i].budget;
    return bytes >> 20;
}

}  // namespace fyr_editor
