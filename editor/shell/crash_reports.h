// Crash reports. When the editor crashes it writes, into the "crashes" folder
// of the per-user folder, a dump (".dmp": signal, registers, back trace, the
// top of the crashing stack and the memory map, as text) and a short text
// report (".txt") with the same base name, tells the user on standard error
// (and in a dialog when a display and zenity are there) and ends with exit
// code 3. At the next start the newest report is zipped with the logs and
// offered once.
//
// Names: "FYREditor-<version>-YYYYMMDD-HHMMSS.{dmp,txt,zip}", the version
// keeping only 0-9, A-Z and a-z (anything else becomes '_').
#pragma once

#include <sparkweave/core/platform.h>

#include <string>

#include "editor/platform/crash_signals.h"

namespace fyr_editor {

class Editor;

constexpr u32 kCrashPathSize = 260;     // paths, with the terminator
constexpr u32 kCrashVersionSize = 64;   // 63 characters of the version
constexpr u32 kCrashGpuSize = 256;      // 255 characters of the GPU line
constexpr u32 kCrashTextSize = 4096;    // the text report: at most 4095 bytes
constexpr u32 kCrashMessageSize = 772;  // the message: at most 771 characters

// --- At start-up and once the renderer device exists ---------------------

// "<user folder>crashes", the folder the reports go in (a separator is put
// between the two when the user folder does not end in one).
std::string CrashesFolder(const std::string &user_folder);
// Makes that folder, prepares everything a crash needs (file name prefix,
// version, local time offset, the dialog program) and installs the handlers.
// Without the folder nothing is written at a crash.
void InstallCrashHandler(const char *user_folder, const char *version);
// Keeps at most 255 characters for the "GPU: " line; null is ignored.
void SetCrashReportGpuName(const char *description);
// The GPU line kept ("" when none).
std::string GetCrashReportGpuName();

// --- Building blocks of a report (safe inside a signal handler) ----------

// "<crashes folder>/FYREditor-<sanitised version>-" into `out`; false (and
// `out` empty) when a file name made from it would not fit in 259 characters.
bool BuildCrashPrefix(const char *crashes_folder, const char *version, char *out, u32 size);

struct CrashTime {
    i32 year, month, day, hour, minute, second;
};
// Civil time of `seconds` since the epoch, `utc_offset` seconds east of UTC.
CrashTime CrashLocalTime(i64 seconds, i64 utc_offset);
// prefix + YYYYMMDD-HHMMSS + extension, cut to the buffer.
void BuildCrashFileName(char *out, u32 size, const char *prefix, const CrashTime &time, const char *extension);

// The name of an exception code ("UNKNOWN" for codes without one).
const char *CrashExceptionName(u32 code);

// What the text report says.
struct CrashTextInput {
    const char *version;
    const char *gpu;          // "" or null: no "GPU: " line
    u64 thread_id;
    const CrashEvent *event;  // null: no exception lines
    const char *dump_path;
    bool dump_written;
};
// The report's lines, CR LF ended, cut to size - 1 bytes. Returns its length.
u32 FormatCrashText(const CrashTextInput &input, char *out, u32 size);
// Writes the text report of the installed state to `text_path`; nothing when
// the file cannot be made.
bool WriteCrashText(const CrashEvent *event, const char *text_path, const char *dump_path, bool dump_written);
// The message shown to the user, cut to size - 1 characters.
u32 FormatCrashMessage(const char *dump_path, bool dump_written, char *out, u32 size);

// Writes the dump and the text report, shows the message and ends the
// process with exit code 3. The signal layer calls it on the first crashing
// thread only; when that thread faults again while writing, it is called once
// more (`event->repeated`) and carries on after the part that faulted.
[[noreturn]] void WriteCrashReportAndExit(const CrashEvent *event);

// --- At the next start ----------------------------------------------------

// The newest ".dmp" (by last-write time) in "<user folder>crashes"; true with
// its path and file name when its name differs from `last_seen`.
bool FindNewCrashReport(const std::string &user_folder, const std::string &last_seen, std::string *path,
                        std::string *name);
// Zips the dump, its ".txt" when there, and each existing extra file into the
// dump's path with ".zip" (an existing zip is reused). True with the zip's
// path when the dump went in and the archive was finished.
bool ZipCrashReport(const std::string &dump_path, const std::string *extra_paths, u32 extra_count,
                    std::string *zip_path);

// Looks for a report newer than the setting "last_crash_report_seen". When
// there is one: sets crash_notice_pending, crash_report_path and _name (the
// zip's when zipping worked, with crash_report_zipped) and keeps the dump's
// name for that setting, which Editor::MarkCrashReportSeen stores once the
// user has seen the notice. True when there is a report.
bool CheckForCrashReport(Editor *editor);

// Opens the folder that holds `path` in the file manager (xdg-open; a file
// manager cannot be asked to select the file). Nothing for an empty path.
void ShowInExplorer(const std::string &path);

// Starts a program with an argument vector (null-terminated, argv[0] is the
// program looked up in PATH); false when it could not be started. The
// default runs it without a shell and does not wait for it.
typedef bool (*ProgramLauncher)(const char *const *argv, void *user);
// Replaces the launcher (tests); null restores the default.
void SetProgramLauncher(ProgramLauncher launcher, void *user);

}  // namespace fyr_editor
