/*
 * Writes the renderer's text log and console warnings, and names Vulkan result codes for both. The
 * variadic functions pack their arguments into a va_list and pass them to two workers, one
 * appending to the file and one printing to stdout; a warning meant for both goes through each in
 * turn. The only data kept here is a constant name table, so callers pass the log path each time.
 * The path is built first, then the log is created, then lines are appended; creating it later
 * would discard them.
 */
#include "log.h"

#include "../core/platform.h"

#include <cstdio>
#include <vulkan/vulkan_core.h>

// No folder means no log, which counts as success. The folder "/tmp" gives "/tmp/vorn_log.txt".
i32 vorn__set_log_path(vorn_allocator *allocator, char **log_path, const char *folder) {
    if (!folder) {
        vorn_FreeString(allocator, log_path);
        return 1;
    }
    return vorn_SetStringf(allocator, log_path, "%s/%s", folder, VORN_LOG_FILE_NAME);
}

i32 vorn__create_log(const char *log_path) {
    // A null path takes the same way out as a file that cannot be opened: the notice and 0.
    FILE *file = log_path ? vorn__open_file(log_path, "wb") : nullptr;
    if (!file) {
        fputs("Could Not Create Log file!\n", stdout);
        fflush(stdout);
        return 0;
    }
    fputs("Start of Log\n", file);
    fclose(file);
    return 1;
}

// Uses up args: a caller that needs them again must pass a copy.
void vorn__log_v(const char *log_path, const char *format, va_list args) {
    if (!log_path) return;
    FILE *file = vorn__open_file(log_path, "ab");
    if (!file) return;
    vfprintf(file, format, args);
    fclose(file);
}

void vorn__log(const char *log_path, const char *format, ...) {
    va_list args;
    va_start(args, format);
    vorn__log_v(log_path, format, args);
    va_end(args);
}

// One warning under the stdout lock, so that warnings from several threads
// do not mix.
static void console_warning_v(const char *format, va_list args) {
    // The lock is recursive, so the stdio calls below can take it again on this thread without
    // deadlock.
    flockfile(stdout);
    fputs(VORN_CONSOLE_WARNING_BEGIN, stdout);
    vfprintf(stdout, format, args);
    fputs(VORN_CONSOLE_WARNING_END, stdout);
    funlockfile(stdout);
    // Flushing shows the warning at once even when stdout is a fully buffered pipe or file.
    fflush(stdout);
}

void vorn__console_warning(const char *format, ...) {
    va_list args;
    va_start(args, format);
    console_warning_v(format, args);
    va_end(args);
}

void vorn__log_warning(const char *log_path, const char *format, ...) {
    va_list args, copy;
    va_start(args, format);
    // vfprintf leaves the list it was given unusable, so the log needs its own copy, taken before
    // the console output.
    va_copy(copy, args);
    console_warning_v(format, args);
    vorn__log_v(log_path, format, copy);
    va_end(copy);
    va_end(args);
}

struct result_name {
    i32 value;
    const char *name;
};

// Searched from the top by value, so the order of rows carries no meaning; a new result needs just
// one row.
static const result_name result_names[] = {
    {VK_SUCCESS, "SUCCESS"},
    {VK_NOT_READY, "NOT_READY"},
    {VK_TIMEOUT, "TIMEOUT"},
    {VK_EVENT_SET, "EVENT_SET"},
    {VK_EVENT_RESET, "EVENT_RESET"},
    {VK_INCOMPLETE, "INCOMPLETE"},
    {VK_ERROR_OUT_OF_HOST_MEMORY, "ERROR_OUT_OF_HOST_MEMORY"},
    {VK_ERROR_OUT_OF_DEVICE_MEMORY, "ERROR_OUT_OF_DEVICE_MEMORY"},
    {VK_ERROR_INITIALIZATION_FAILED, "ERROR_INITIALIZATION_FAILED"},
    {VK_ERROR_DEVICE_LOST, "ERROR_DEVICE_LOST"},
    {VK_ERROR_MEMORY_MAP_FAILED, "ERROR_MEMORY_MAP_FAILED"},
    {VK_ERROR_LAYER_NOT_PRESENT, "ERROR_LAYER_NOT_PRESENT"},
    {VK_ERROR_EXTENSION_NOT_PRESENT, "ERROR_EXTENSION_NOT_PRESENT"},
    {VK_ERROR_FEATURE_NOT_PRESENT, "ERROR_FEATURE_NOT_PRESENT"},
    {VK_ERROR_INCOMPATIBLE_DRIVER, "ERROR_INCOMPATIBLE_DRIVER"},
    {VK_ERROR_TOO_MANY_OBJECTS, "ERROR_TOO_MANY_OBJECTS"},
    {VK_ERROR_FORMAT_NOT_SUPPORTED, "ERROR_FORMAT_NOT_SUPPORTED"},
    {VK_ERROR_FRAGMENTED_POOL, "ERROR_FRAGMENTED_POOL"},
    {VK_ERROR_UNKNOWN, "ERROR_UNKNOWN"},
    {VK_ERROR_OUT_OF_POOL_MEMORY, "ERROR_OUT_OF_POOL_MEMORY"},
    {VK_ERROR_INVALID_EXTERNAL_HANDLE, "ERROR_INVALID_EXTERNAL_HANDLE"},
    {VK_ERROR_FRAGMENTATION, "ERROR_FRAGMENTATION"},
    {VK_ERROR_INVALID_OPAQUE_CAPTURE_ADDRESS, "ERROR_INVALID_OPAQUE_CAPTURE_ADDRESS"},
    {VK_PIPELINE_COMPILE_REQUIRED, "PIPELINE_COMPILE_REQUIRED"},
    {VK_ERROR_SURFACE_LOST_KHR, "ERROR_SURFACE_LOST_KHR"},
    {VK_ERROR_NATIVE_WINDOW_IN_USE_KHR, "ERROR_NATIVE_WINDOW_IN_USE_KHR"},
    {VK_SUBOPTIMAL_KHR, "SUBOPTIMAL_KHR"},
    {VK_ERROR_OUT_OF_DATE_KHR, "ERROR_OUT_OF_DATE_KHR"},
    {VK_ERROR_INCOMPATIBLE_DISPLAY_KHR, "ERROR_INCOMPATIBLE_DISPLAY_KHR"},
    {VK_ERROR_VALIDATION_FAILED_EXT, "ERROR_VALIDATION_FAILED_EXT"},
    {VK_ERROR_INVALID_SHADER_NV, "ERROR_INVALID_SHADER_NV"},
    {VK_ERROR_INVALID_DRM_FORMAT_MODIFIER_PLANE_LAYOUT_EXT, "ERROR_INVALID_DRM_FORMAT_MODIFIER_PLANE_LAYOUT_EXT"},
    {VK_ERROR_NOT_PERMITTED_KHR, "ERROR_NOT_PERMITTED_KHR"},
    {VK_ERROR_FULL_SCREEN_EXCLUSIVE_MODE_LOST_EXT, "ERROR_FULL_SCREEN_EXCLUSIVE_MODE_LOST_EXT"},
    {VK_THREAD_IDLE_KHR, "THREAD_IDLE_KHR"},
    {VK_THREAD_DONE_KHR, "THREAD_DONE_KHR"},
    {VK_OPERATION_DEFERRED_KHR, "OPERATION_DEFERRED_KHR"},
    {VK_OPERATION_NOT_DEFERRED_KHR, "OPERATION_NOT_DEFERRED_KHR"},
};

// The returned strings are literals: they stay valid for the whole run and must not be freed.
const char *vorn__vk_result_to_string(i32 result) {
    for (const result_name &r : result_names)
        if (r.value == result) return r.name;
    return "UNKNOWN_ERROR";
}

void vorn__log_vulkan_result_to(const char *log_path, i32 result, const char *file, i32 line) {
    const char *name = vorn__vk_result_to_string(result);
    // Passing null for %s is undefined, so a missing file name gets a placeholder.
    if (!file) file = "(unknown file)";
    // Vulkan's error codes are negative and its other codes are not: VK_ERROR_DEVICE_LOST (-4)
    // reads "Error", VK_TIMEOUT (2) "Warning".
    const char *kind = result < 0 ? "Error" : "Warning";
    // Held over both prints, so that another thread's output cannot come between the location and
    // the result's name.
    flockfile(stdout);
    // The colour macros are pasted into the format here, so they must be string literals without
    // percent signs.
    if (result < 0)
        printf(VORN_CONSOLE_WARNING_BEGIN "Vorn Vulkan Error in %s at line %d\n" VORN_CONSOLE_WARNING_END, file, line);
    else
        printf(VORN_CONSOLE_WARNING_BEGIN "Vorn Vulkan Warning: in %s at line %d\n" VORN_CONSOLE_WARNING_END, file,
               line);
    printf("%s\n", name);
    funlockfile(stdout);
    fflush(stdout);
    // The file is written after the lock is released, so other threads can print meanwhile.
    vorn__log(log_path, "Vorn Vulkan %s: %s in %s at line %d\n", kind, name, file, line);
}

// Does not read the graph, so null will do.
void vorn_PrintFrameGraph(vorn_frame_graph *graph) {
    (void)graph;
    fputs("--- Printing the frame graph is only available in debug mode or if you define VORN_DEBUGGING ---\n", stdout);
    fflush(stdout);
}
