// Writing a crash report. Installation prepares every text the crash needs;
// the crash path itself (WriteCrashReportAndExit and what it calls) uses
// fixed buffers and system calls only, so that it works with a corrupted heap
// or an allocator lock held by the crashed thread.
#include "editor/shell/crash_reports.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

#include "editor/platform/clock.h"
#include "editor/shell/support_address.h"

namespace fyr_editor {

namespace {

// What a crash needs, prepared at installation.
struct CrashReportState {
    char prefix[kCrashPathSize];  // empty: no crashes folder, nothing is written
    char version[kCrashVersionSize];
    // Read through `gpu_length`, which is zero until a name is set and while one is being
    // replaced.
    char gpu[kCrashGpuSize];
    std::atomic<u32> gpu_length;
    i64 utc_offset;                       // seconds east of UTC at installation
    char dialog_program[kCrashPathSize];  // zenity when a display is there; else empty
};
// In static storage and so zero until installation: `prefix` is then empty and a report writes no
// files.
CrashReportState state;

// The step being worked on, in the order they run. A fault inside a step enters the handler again,
// which uses this to tell what to skip.
enum CrashStage : i32 { kStageNone, kStageDump, kStageText, kStageMessage, kStageDone };

// The one crash being reported (only the first crashing thread gets here).
struct CrashRun {
    // Volatile so that the change of stage is really stored before the next step, which may fault
    // and lead to this being read again.
    volatile i32 stage;
    bool has_event;
    CrashEvent event;
    // -1 while no dump is open, from StartCrashRun on. It is kept here, not in a local variable,
    // so that CutCrashDump can end the file after a fault.
    int dump_fd;
    // True once the header is in the file whole. A fault in the later parts leaves it true, so a
    // dump cut short still counts as a report.
    bool dump_written;
    char dump_path[kCrashPathSize];
    char text_path[kCrashPathSize];
    // Holds the dump's header first and the text report afterwards. The two stages never need it
    // at the same time.
    char text[kCrashTextSize];
    char message[kCrashMessageSize];
    // The message plus room for the seven characters of "--text=" in front of it.
    char dialog_text[kCrashMessageSize + 16];
    char gpu[kCrashGpuSize];
};
// In static storage because these buffers are large and a crashing thread may have little stack
// left.
CrashRun run;

const char *const kDialogTitle = "--title=FYREditor";
// What a file name adds to the prefix: "YYYYMMDD-HHMMSS.dmp".
constexpr u32 kCrashNameSuffixLength = 19;

void CopyCut(char *out, u32 size, const char *text) {
    CrashBuffer buffer = CrashBufferOver(out, size);
    CrashAppend(&buffer, text);
}

// For values from 0 to 99: 7 gives "07", 12 gives "12". A negative value would turn into a huge
// number in the cast.
void AppendTwoDigits(CrashBuffer *out, i32 value) {
    if (value < 10) CrashAppend(out, "0");
    CrashAppendDecimal(out, (u64)value);
}

// zenity, when a display is there and the program is found in PATH.
void FindDialogProgram(char *out, u32 size) {
    // Empty first, so that each early return and a search without a match leave the dialog off.
    // The message then goes to standard error only.
    out[0] = 0;
    const char *display = std::getenv("DISPLAY");
    const char *search = std::getenv("PATH");
    if (!display || !*display || !search) return;
    std::string paths = search;
    // The `<=` lets an empty last entry be tried: for "/usr/bin:" (size 9) the second round starts
    // at 9 and finds an empty entry, which in PATH means the current folder. After the last entry
    // `start` becomes size + 1 and the loop ends.
    for (size_t start = 0; start <= paths.size();) {
        size_t end = paths.find(':', start);
        if (end == std::string::npos) end = paths.size();
        std::string candidate = paths.substr(start, end - start);
        candidate = (candidate.empty() ? std::string(".") : candidate) + "/zenity";
        // A path too long for `out` is passed over, not cut, since a cut one would name another
        // file.
        if (candidate.size() < size && access(candidate.c_str(), X_OK) == 0) {
            CopyCut(out, size, candidate.c_str());
            return;
        }
        start = end + 1;
    }
}

// Asked for at installation because localtime_r may take locks and read the time zone files, which
// a crash handler must not do. Zero, and so UTC, when the conversion fails. A clock change while
// the editor runs is not followed.
i64 LocalUtcOffset() {
    std::time_t now = std::time(nullptr);
    std::tm local = {};
    return localtime_r(&now, &local) ? (i64)local.tm_gmtoff : 0;
}

void AppendExceptionLines(CrashBuffer *out, const CrashEvent &event) {
    CrashAppend(out, "Exception: 0x");
    CrashAppendHex(out, event.code, 8);
    CrashAppend(out, " (");
    CrashAppend(out, CrashExceptionName(event.code));
    CrashAppend(out, ")\r\n");
    // An abort is raised by the program itself, so the faulting instruction would say nothing
    // about the cause.
    if (event.code == kCrashCodeAbort) {
        CrashAppend(out, "Address: n/a - see the dump's call stack\r\n");
    } else {
        CrashAppend(out, "Address: 0x");
        CrashAppendHex(out, event.address, 1);
        CrashAppend(out, "\r\n");
        char module[kCrashPathSize];
        uintptr_t base = 0;
        if (CrashFindModule(event.address, module, sizeof module, &base)) {
            CrashAppend(out, "Module: ");
            CrashAppend(out, module);
            CrashAppend(out, "+0x");
            // The offset within the module stays comparable between runs, while load addresses
            // change: address 0x7f0000001234 with base 0x7f0000000000 gives +0x1234.
            CrashAppendHex(out, event.address - base, 1);
            CrashAppend(out, "\r\n");
        }
    }
    // Only a memory fault whose kind of access is known gets the last line.
    if (event.code != kCrashCodeAccessViolation || event.access == kCrashAccessNone) return;
    CrashAppend(out, event.access == kCrashAccessRead    ? "Access: read from 0x"
                     : event.access == kCrashAccessWrite ? "Access: write to 0x"
                     : event.access == kCrashAccessExecute ? "Access: execute at 0x"
                                                           : "Access: unknown at 0x");
    CrashAppendHex(out, event.fault_address, 1);
    CrashAppend(out, "\r\n");
}

// The GPU line as kept now (copied: it may be set while a crash is written).
const char *GpuLine(char *out, u32 size) {
    // Pairs with the release stores in SetCrashReportGpuName: a length that is seen here comes
    // with the text stored before it. Zero gives an empty line.
    const u32 length = state.gpu_length.load(std::memory_order_acquire);
    CrashBuffer buffer = CrashBufferOver(out, size);
    CrashAppendRange(&buffer, state.gpu, length);
    return out;
}

// --- The dump ----------------------------------------------------------

void AppendSignalLine(CrashBuffer *out, const CrashEvent &event) {
    // Zero when the report comes from std::terminate and not from a signal.
    if (!event.signal) {
        CrashAppend(out, "Signal: none (std::terminate)\n");
        return;
    }
    CrashAppend(out, "Signal: ");
    CrashAppendDecimal(out, (u64)event.signal);
    CrashAppend(out, " (");
    // The short name without "SIG", such as SEGV. The function is a glibc extension and does not
    // translate the name.
    CrashAppend(out, sigabbrev_np(event.signal));
    CrashAppend(out, "), code ");
    CrashAppendDecimal(out, (u64)(i64)event.signal_code);
    CrashAppend(out, ", fault address 0x");
    CrashAppendHex(out, event.fault_address, 1);
    CrashAppend(out, "\n");
}

// Builds the header in `run.text` and writes it in one go. The register values are not part of it:
// WriteCrashDump writes them under the heading that ends it. False when the header could not be
// written whole.
bool WriteDumpHeader(int fd) {
    CrashBuffer out = CrashBufferOver(run.text, sizeof run.text);
    CrashAppend(&out, "FYREditor crash dump\nVersion: ");
    CrashAppend(&out, state.version);
    CrashAppend(&out, "\nGPU: ");
    CrashAppend(&out, run.gpu);
    CrashAppend(&out, "\nCrashing thread: ");
    CrashAppendDecimal(&out, CrashThreadId());
    CrashAppend(&out, "\n");
    if (run.has_event) {
        AppendSignalLine(&out, run.event);
        CrashAppend(&out, "Exception: 0x");
        CrashAppendHex(&out, run.event.code, 8);
        CrashAppend(&out, " (");
        CrashAppend(&out, CrashExceptionName(run.event.code));
        CrashAppend(&out, ")");
        CrashAppend(&out, run.event.exception_type ? "\nUncaught exception of type: " : "");
        CrashAppend(&out, run.event.exception_type);
        CrashAppend(&out, "\n");
    }
    CrashAppend(&out, "\nRegisters:\n");
    if (!run.has_event || !run.event.context) CrashAppend(&out, "(none: no fault)\n");
    return CrashWriteAll(fd, out.data, out.length);
}

void WriteCrashDump() {
    run.dump_fd = open(run.dump_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (run.dump_fd < 0) return;
    // Set before the parts below, which read registers, stack and memory map and may fault
    // themselves.
    run.dump_written = WriteDumpHeader(run.dump_fd);
    // A dump without a whole header is deleted, or the next start would find the .dmp file and
    // announce it as a report.
    if (!run.dump_written) {
        close(run.dump_fd);
        run.dump_fd = -1;
        unlink(run.dump_path);
        return;
    }
    // From here on each part goes straight to the file, so that what was written before a fault is
    // kept.
    if (run.has_event && run.event.context) CrashWriteRegisters(run.dump_fd, run.event.context);
    CrashWriteText(run.dump_fd, "\nBack trace:\n");
    CrashWriteBacktrace(run.dump_fd);
    CrashWriteText(run.dump_fd, "\nStack (64-bit words from the stack pointer up):\n");
    // Without an event there is no faulting stack pointer, so the listing starts at this
    // function's own frame.
    uintptr_t stack_pointer = run.has_event ? run.event.stack_pointer : (uintptr_t)__builtin_frame_address(0);
    CrashWriteStackTop(run.dump_fd, stack_pointer);
    CrashWriteText(run.dump_fd, "\nMemory map:\n");
    CrashWriteMemoryMap(run.dump_fd);
    close(run.dump_fd);
    run.dump_fd = -1;
}

// A fault while the dump was written: end it with a note and go on.
void CutCrashDump() {
    // Nothing to end if the dump could not be opened or was already closed.
    if (run.dump_fd < 0) return;
    CrashWriteText(run.dump_fd, "\n(the dump stops here: a fault while writing it)\n");
    close(run.dump_fd);
    run.dump_fd = -1;
}

// --- The message ---------------------------------------------------------

void ShowCrashDialog() {
    CrashBuffer text = CrashBufferOver(run.dialog_text, sizeof run.dialog_text);
    CrashAppend(&text, "--text=");
    // The message has Windows line ends; the dialog gets "\n" alone.
    for (const char *at = run.message; *at; ++at)
        if (*at != '\r') CrashAppendRange(&text, at, 1);
    // With --no-markup a path that holds "&" or "<" is shown as it is and not parsed as markup.
    char *const argv[] = {const_cast<char *>("zenity"), const_cast<char *>("--error"),
                          const_cast<char *>("--no-markup"), const_cast<char *>(kDialogTitle), run.dialog_text,
                          nullptr};
    CrashRunAndWait(state.dialog_program, argv);
}

void ShowCrashMessage() {
    const u32 length = FormatCrashMessage(run.dump_path, run.dump_written, run.message, sizeof run.message);
    // Standard error comes first, so the message is out even if the dialog fails.
    CrashWriteAll(2, run.message, length);
    CrashWriteAll(2, "\n", 1);
    if (state.dialog_program[0]) ShowCrashDialog();
}

// --- The stages of a report ---------------------------------------------

void StartCrashRun(const CrashEvent *event) {
    // The event is copied because a later fault enters the handler with an event of its own, while
    // the report must go on describing the first one.
    run.has_event = event != nullptr;
    if (event) run.event = *event;
    run.dump_fd = -1;
    run.dump_written = false;
    run.dump_path[0] = run.text_path[0] = 0;
    GpuLine(run.gpu, sizeof run.gpu);
    // Without a prefix both file stages are skipped. `dump_written` stays false, so the message
    // says that no report could be saved.
    if (!state.prefix[0]) {
        run.stage = kStageMessage;
        return;
    }
    // Both names come from one time and differ only in the extension. The next start relies on
    // that when it looks for the text report beside the dump.
    const CrashTime time = CrashLocalTime(WallClockSeconds(), state.utc_offset);
    BuildCrashFileName(run.dump_path, sizeof run.dump_path, state.prefix, time, ".dmp");
    BuildCrashFileName(run.text_path, sizeof run.text_path, state.prefix, time, ".txt");
    // Set last, once the paths are ready. A fault before this leaves the stage at kStageNone, from
    // which ResumeCrashRun gives up.
    run.stage = kStageDump;
}

// After a fault inside the report: skip the stage that faulted. False when
// nothing is left to try.
bool ResumeCrashRun() {
    if (run.stage == kStageDump) {
        CutCrashDump();
        run.stage = kStageText;
    } else if (run.stage == kStageText) {
        run.stage = kStageMessage;
    } else {
        // The fault came while the run was being set up or while the message was being shown.
        return false;
    }
    return true;
}

// Civil date from days since 1970-01-01 (proleptic Gregorian calendar).
void CivilFromDays(i64 days, CrashTime *time) {
    // Counts from 1 March of year 0 instead, so that a leap day is the last day of its year. Day 0
    // becomes 719468, which is era 4, day 135080 of it, year 369, day 306, month index 10: 1
    // January 1970.
    days += 719468;
    // An era is 400 years or 146097 days. The subtraction makes the division round down for days
    // before year 0.
    const i64 era = (days >= 0 ? days : days - 146096) / 146097;
    const i64 day_of_era = days - era * 146097;
    // Takes the leap days out before dividing by 365.
    const i64 year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const i64 day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    // 0 is March and 11 is February; the 153 days of five months in a row give the uneven month
    // lengths.
    const i64 month_index = (5 * day_of_year + 2) / 153;
    time->day = (i32)(day_of_year - (153 * month_index + 2) / 5 + 1);
    time->month = (i32)(month_index < 10 ? month_index + 3 : month_index - 9);
    // January and February end a year that began in March, so they belong to the next calendar
    // year: 369 + 1600 + 1 = 1970.
    time->year = (i32)(year_of_era + era * 400 + (time->month <= 2));
}

}  // namespace

// May allocate and use the file system, unlike the crash path. The signal handlers go in last, so
// that a crash they catch finds the state complete.
void InstallCrashHandler(const char *user_folder, const char *version) {
    const std::string folder = CrashesFolder(user_folder ? user_folder : "");
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // Cleared before the check, so that a folder which could not be made leaves the files off
    // while the message still works.
    state.prefix[0] = 0;
    if (std::filesystem::is_directory(folder, error))
        BuildCrashPrefix(folder.c_str(), version ? version : "", state.prefix, sizeof state.prefix);
    CopyCut(state.version, sizeof state.version, version ? version : "");
    state.utc_offset = LocalUtcOffset();
    FindDialogProgram(state.dialog_program, sizeof state.dialog_program);
    InstallCrashSignals(WriteCrashReportAndExit);
}

void SetCrashReportGpuName(const char *description) {
    if (!description) return;
    // The length goes to zero before the text changes and gets its new value after it, so that a
    // report started in between has no GPU line instead of a mixed one. The order of these three
    // steps matters.
    state.gpu_length.store(0, std::memory_order_release);
    CopyCut(state.gpu, sizeof state.gpu, description);
    state.gpu_length.store((u32)std::strlen(state.gpu), std::memory_order_release);
}

std::string GetCrashReportGpuName() {
    char line[kCrashGpuSize];
    return GpuLine(line, sizeof line);
}

// Folder "/u/crashes" and version "Alpha 33" give "/u/crashes/FYREditor-Alpha_33-". Characters
// other than ASCII letters and digits become "_", so a version cannot add a folder or a dot.
// False, with `out` empty, when the names would not fit.
bool BuildCrashPrefix(const char *crashes_folder, const char *version, char *out, u32 size) {
    char prefix[kCrashPathSize + 1];
    CrashBuffer buffer = CrashBufferOver(prefix, sizeof prefix);
    CrashAppend(&buffer, crashes_folder);
    CrashAppend(&buffer, "/FYREditor-");
    for (const char *at = version; *at; ++at) {
        const char c = *at;
        const bool kept = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        CrashAppendRange(&buffer, kept ? at : "_", 1);
    }
    CrashAppend(&buffer, "-");
    // Every file name made from it must fit whole: a cut name would lose its
    // extension, and the text report would overwrite the dump.
    const bool fits = buffer.length + kCrashNameSuffixLength < kCrashPathSize;
    CopyCut(out, size, fits ? prefix : "");
    return fits && out[0];
}

CrashTime CrashLocalTime(i64 seconds, i64 utc_offset) {
    const i64 local = seconds + utc_offset;
    i64 days = local / 86400;
    i64 second_of_day = local % 86400;
    // Division rounds towards zero, so times before 1970 need a step back: second 0 at offset
    // -3600 gives day 0 and -3600, corrected to day -1 and 82800, which is 23:00 on 31 December
    // 1969.
    if (second_of_day < 0) {
        second_of_day += 86400;
        --days;
    }
    CrashTime time = {};
    CivilFromDays(days, &time);
    time.hour = (i32)(second_of_day / 3600);
    time.minute = (i32)(second_of_day / 60 % 60);
    time.second = (i32)(second_of_day % 60);
    return time;
}

// Prefix "x-" and 5 March 2024, 09:07:02 give "x-20240305-090702.dmp". The year is not padded, so
// the length reserved in BuildCrashPrefix counts on four digits.
void BuildCrashFileName(char *out, u32 size, const char *prefix, const CrashTime &time, const char *extension) {
    CrashBuffer buffer = CrashBufferOver(out, size);
    CrashAppend(&buffer, prefix);
    CrashAppendDecimal(&buffer, (u64)time.year);
    AppendTwoDigits(&buffer, time.month);
    AppendTwoDigits(&buffer, time.day);
    CrashAppend(&buffer, "-");
    AppendTwoDigits(&buffer, time.hour);
    AppendTwoDigits(&buffer, time.minute);
    AppendTwoDigits(&buffer, time.second);
    CrashAppend(&buffer, extension);
}

const char *CrashExceptionName(u32 code) {
    switch (code) {
        case 0x80000002u: return "DATATYPE_MISALIGNMENT";
        case 0x80000003u: return "BREAKPOINT";
        case 0xC0000005u: return "ACCESS_VIOLATION";
        case 0xC0000006u: return "IN_PAGE_ERROR";
        case 0xC000001Du: return "ILLEGAL_INSTRUCTION";
        case 0xC000008Cu: return "ARRAY_BOUNDS_EXCEEDED";
        case 0xC000008Eu: return "FLT_DIVIDE_BY_ZERO";
        case 0xC0000090u: return "FLT_INVALID_OPERATION";
        case 0xC0000094u: return "INT_DIVIDE_BY_ZERO";
        case 0xC0000096u: return "PRIV_INSTRUCTION";
        case 0xC00000FDu: return "STACK_OVERFLOW";
        case 0xE0000001u: return "ABORT/TERMINATE (no SEH exception)";
        case 0xE06D7363u: return "uncaught C++ exception";
        // The callers print the number beside the name, so an unlisted code can still be looked
        // up.
        default: return "UNKNOWN";
    }
}

// Works from `input` alone, apart from the lookups for the event's address, and returns the length
// of the text. The GPU and exception lines are left out when there is nothing to say.
u32 FormatCrashText(const CrashTextInput &input, char *out, u32 size) {
    CrashBuffer buffer = CrashBufferOver(out, size);
    CrashAppend(&buffer, "FYREditor crash report\r\nVersion: ");
    CrashAppend(&buffer, input.version);
    CrashAppend(&buffer, "\r\n");
    if (input.gpu && input.gpu[0]) {
        CrashAppend(&buffer, "GPU: ");
        CrashAppend(&buffer, input.gpu);
        CrashAppend(&buffer, "\r\n");
    }
    CrashAppend(&buffer, "Crashing thread: ");
    CrashAppendDecimal(&buffer, input.thread_id);
    CrashAppend(&buffer, "\r\n");
    if (input.event) AppendExceptionLines(&buffer, *input.event);
    CrashAppend(&buffer, "Minidump: ");
    CrashAppend(&buffer, input.dump_written ? input.dump_path : "NOT WRITTEN");
    CrashAppend(&buffer, "\r\n");
    return buffer.length;
}

// Overwrites `run.text`, so it must not run until the dump's header is written. The result does
// not hold up the report: the message follows either way.
bool WriteCrashText(const CrashEvent *event, const char *text_path, const char *dump_path, bool dump_written) {
    char gpu[kCrashGpuSize];
    const CrashTextInput input = {state.version, GpuLine(gpu, sizeof gpu), CrashThreadId(), event, dump_path,
                                  dump_written};
    const u32 length = FormatCrashText(input, run.text, sizeof run.text);
    const int fd = open(text_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written = CrashWriteAll(fd, run.text, length);
    close(fd);
    return written;
}

// Depends on the dump alone; a text report that failed does not change the message.
u32 FormatCrashMessage(const char *dump_path, bool dump_written, char *out, u32 size) {
    CrashBuffer buffer = CrashBufferOver(out, size);
    CrashAppend(&buffer, "FYREditor has crashed and needs to close.\r\n\r\n");
    if (dump_written) {
        CrashAppend(&buffer, "A crash report was saved to:\r\n");
        CrashAppend(&buffer, dump_path);
        CrashAppend(&buffer,
                    "\r\n\r\nNext time you start FYREditor it will offer to show you the report so you can email "
                    "it over - it would really help to get this fixed.");
    } else {
        CrashAppend(&buffer, "A crash report could not be saved. Please email ");
        CrashAppend(&buffer, kSupportAddress);
        CrashAppend(&buffer, " with a note about what you were doing when this happened.");
    }
    return buffer.length;
}

// Entered once for the crash and again, with `repeated` set, for a fault inside the report. Each
// stage falls through to the next, and a repeated entry takes up after the one that faulted. Never
// returns.
void WriteCrashReportAndExit(const CrashEvent *event) {
    if (!event || !event->repeated) StartCrashRun(event);
    else if (!ResumeCrashRun()) _exit(3);
    if (run.stage == kStageDump) {
        WriteCrashDump();
        run.stage = kStageText;
    }
    if (run.stage == kStageText) {
        // Uses the copy in `run`, since `event` may describe a later fault inside the report.
        WriteCrashText(run.has_event ? &run.event : nullptr, run.text_path, run.dump_path, run.dump_written);
        run.stage = kStageMessage;
    }
    if (run.stage == kStageMessage) {
        // Moved on before the message is shown, so that a fault in there ends the process instead
        // of showing it again.
        run.stage = kStageDone;
        ShowCrashMessage();
    }
    // _exit runs no destructors or exit handlers, which could hang or fault on a damaged heap.
    _exit(3);
}

}  // namespace fyr_editor
