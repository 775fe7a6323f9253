// The renderer's log and console reports.
//
// The log is a plain-text file, "vorn_log.txt" in a folder chosen when the
// device is built. It is created with "Start of Log\n" and then re-opened for
// every line, so that nothing is lost when the process dies; a line whose
// file cannot be opened is dropped. The device owns the log path (a renderer
// string, null for no log); the functions here take the path itself.
//
// Warnings go to standard output in bold yellow; the reset code follows the
// warning's own newline. Each line is written with one call, so lines from
// different threads do not mix.
#pragma once

#include "../core/strings.h"

#include <cstdarg>

#define VORN_LOG_FILE_NAME "vorn_log.txt"

// Sets *log_path to "<folder>/vorn_log.txt" (always with a slash between,
// even when the folder ends in one). A null folder frees the path to null.
// 1 on success, 0 when memory cannot be had (the old path stays).
i32 vorn__set_log_path(vorn_allocator *allocator, char **log_path, const char *folder);
// Creates the log (truncating it) with "Start of Log\n". When it cannot be
// created, prints the line "Could Not Create Log file!" on the console and
// returns 0.
i32 vorn__create_log(const char *log_path);
// Appends one printf-formatted line (the format carries its own newline).
// Nothing happens for a null path or a file that cannot be opened.
void vorn__log(const char *log_path, const char *format, ...) __attribute__((format(printf, 2, 3)));
void vorn__log_v(const char *log_path, const char *format, va_list args);
// Prints a printf-formatted console warning in bold yellow.
void vorn__console_warning(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The same, and the same text appended to the log.
void vorn__log_warning(const char *log_path, const char *format, ...) __attribute__((format(printf, 2, 3)));

// The name of a Vulkan result without its leading "VK_" ("ERROR_DEVICE_LOST");
// "UNKNOWN_ERROR" for values the renderer does not name.
const char *vorn__vk_result_to_string(i32 result);
// Reports a Vulkan result that is not success, with the source location of
// the call that returned it. Errors (below 0):
//   console: yellow "Vorn Vulkan Error in <file> at line <line>\n", then "<name>\n"
//   log:     "Vorn Vulkan Error: <name> in <file> at line <line>\n"
// Other results read "Warning" in place of "Error" ("Vorn Vulkan Warning: in
// ..." on the console). The log line is written only when a path is set.
void vorn__log_vulkan_result_to(const char *log_path, i32 result, const char *file, i32 line);

struct vorn_frame_graph;
// Prints the notice that printing frame graphs needs a debugging build.
void vorn_PrintFrameGraph(vorn_frame_graph *graph);
