// Writers for crash reports that are safe inside a signal handler: text in
// fixed buffers, plain system calls, no allocation and no locks.
#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include "editor/platform/crash_signals.h"

namespace fyr_editor {

namespace {

constexpr u32 kModulePathLimit = 260;  // module paths of 1 to 259 characters
constexpr uintptr_t kStackDumpBytes = 64 * 1024;
// A multiple of 32, the bytes in one printed line, so a full chunk gives exactly 16 lines and none
// is split between two chunks.
constexpr u32 kStackChunkBytes = 512;

// Reads /proc/self/maps a line at a time through fixed buffers.
struct MapsReader {
    int fd;
    // The unread bytes are chunk[begin] up to but not including chunk[end]. Equal values make
    // NextMapsLine refill, so both must be set equal before its first call.
    u32 begin;
    u32 end;
    u32 length;
    bool cut;  // the line was longer than `line` holds
    char chunk[4096];
    char line[512];
};

// False at the end of the file.
bool NextMapsLine(MapsReader *reader) {
    reader->length = 0;
    reader->cut = false;
    // Tells an empty line from the end of the file, and lets a last line without a newline still
    // count as a line.
    bool consumed = false;
    for (;;) {
        if (reader->begin == reader->end) {
            ssize_t count = read(reader->fd, reader->chunk, sizeof reader->chunk);
            if (count < 0 && errno == EINTR) continue;
            // A read error ends the text just as the end of the file does.
            if (count <= 0) break;
            reader->begin = 0;
            reader->end = (u32)count;
        }
        consumed = true;
        char c = reader->chunk[reader->begin++];
        if (c == '\n') break;
        // One byte stays free for the terminator, so 511 characters are kept. The rest of a longer
        // line is still consumed, so that the next call starts on a new line.
        if (reader->length + 1 < sizeof reader->line) reader->line[reader->length++] = c;
        else reader->cut = true;
    }
    reader->line[reader->length] = 0;
    return consumed;
}

struct MapsEntry {
    uintptr_t start;
    uintptr_t end;
    uintptr_t offset;
    // Points into the reader's `line`, so the next NextMapsLine call overwrites it.
    const char *path;  // "" for anonymous memory
};

// Returns the position after the last digit, or null when there is no digit. "7f10-" stores 0x7f10
// and returns the "-". Only lower-case digits count.
const char *ParseHex(const char *text, uintptr_t *value) {
    uintptr_t result = 0;
    const char *at = text;
    for (;; ++at) {
        char c = *at;
        u32 digit = c >= '0' && c <= '9' ? (u32)(c - '0') : c >= 'a' && c <= 'f' ? (u32)(c - 'a' + 10) : 16u;
        if (digit == 16) break;
        result = result * 16 + digit;
    }
    *value = result;
    return at == text ? nullptr : at;
}

// At the end of the text it stays on the terminator, so calls can be chained over missing fields.
const char *SkipField(const char *text) {
    while (*text && *text != ' ') ++text;
    while (*text == ' ') ++text;
    return text;
}

// "start-end perms offset device inode   path"
bool ParseMapsLine(const char *line, MapsEntry *entry) {
    const char *at = ParseHex(line, &entry->start);
    if (!at || *at != '-') return false;
    at = ParseHex(at + 1, &entry->end);
    if (!at || *at != ' ') return false;
    at = SkipField(at + 1);  // permissions
    at = ParseHex(at, &entry->offset);
    if (!at) return false;
    // Parsing stopped on the space after the offset. Without stepping over it, the first SkipField
    // would skip only that space and `path` would start at the inode.
    at = SkipField(SkipField(at + (*at == ' ')));  // device, inode
    entry->path = at;
    return true;
}

bool SameText(const char *a, const char *b) {
    while (*a && *a == *b) ++a, ++b;
    // The loop stops at a difference or at the end of `a`; the characters are equal there only if
    // both texts ended together.
    return *a == *b;
}

u32 CopyText(char *out, u32 size, const char *text) {
    u32 length = 0;
    while (text[length] && length + 1 < size) {
        out[length] = text[length];
        ++length;
    }
    if (size) out[length] = 0;
    return length;
}

const char *FileNameOf(const char *path) {
    const char *name = path;
    for (const char *at = path; *at; ++at)
        if (*at == '/' || *at == '\\') name = at + 1;
    return name;
}

u32 TextLength(const char *text) {
    u32 length = 0;
    while (text[length]) ++length;
    return length;
}

void AppendWord(CrashBuffer *line, u64 value) {
    CrashAppend(line, " ");
    CrashAppendHex(line, value, 16);
}

// One line of four 64-bit words, with the address of the first.
void FormatStackLine(CrashBuffer *out, uintptr_t address, const u64 *words) {
    CrashAppend(out, "0x");
    CrashAppendHex(out, address, 16);
    CrashAppend(out, ":");
    for (u32 i = 0; i < 4; ++i) AppendWord(out, words[i]);
    CrashAppend(out, "\n");
}

// Copies from our own memory without faulting: an unreadable address makes
// the system call fail instead of raising a signal.
bool ReadOwnMemory(uintptr_t address, void *out, size_t size) {
    struct iovec local = {out, size};
    struct iovec remote = {(void *)address, size};
    // A short count is a failure too, so a block that runs into unreadable memory is refused
    // whole.
    return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == (ssize_t)size;
}

}  // namespace

CrashBuffer CrashBufferOver(char *data, u32 capacity) {
    CrashBuffer buffer = {data, capacity, 0};
    if (capacity) data[0] = 0;
    return buffer;
}

void CrashAppendRange(CrashBuffer *buffer, const char *text, u32 count) {
    if (!buffer->capacity) return;
    // `length` never passes capacity - 1, which leaves room for the terminator written below.
    for (u32 i = 0; i < count && text[i] && buffer->length + 1 < buffer->capacity; ++i)
        buffer->data[buffer->length++] = text[i];
    buffer->data[buffer->length] = 0;
}

void CrashAppend(CrashBuffer *buffer, const char *text) {
    if (text) CrashAppendRange(buffer, text, ~0u);
}

void CrashAppendDecimal(CrashBuffer *buffer, u64 value) {
    char digits[24];
    u32 count = 0;
    do {
        // Digits come out lowest first, so they fill the array from its end: 305 puts 5, 0 and 3
        // at indexes 23, 22 and 21, and the text starts at 21. The largest u64 needs 20 digits.
        digits[sizeof digits - 1 - count++] = (char)('0' + value % 10);
        value /= 10;
    } while (value);
    CrashAppendRange(buffer, digits + sizeof digits - count, count);
}

void CrashAppendHex(CrashBuffer *buffer, u64 value, u32 min_digits) {
    char digits[16];
    u32 count = 0;
    do {
        digits[sizeof digits - 1 - count++] = "0123456789abcdef"[value & 0xF];
        value >>= 4;
    } while (value && count < sizeof digits);
    // Pads on the left: 0x2f with min_digits 4 becomes "002f". A minimum above 16 still gives 16
    // digits.
    for (; count < min_digits && count < sizeof digits; ++count) digits[sizeof digits - 1 - count] = '0';
    CrashAppendRange(buffer, digits + sizeof digits - count, count);
}

bool CrashWriteAll(int fd, const void *data, size_t size) {
    const char *at = (const char *)data;
    while (size) {
        ssize_t written = write(fd, at, size);
        if (written < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as an error, since retrying it could loop forever.
        if (written <= 0) return false;
        at += written;
        size -= (size_t)written;
    }
    return true;
}

bool CrashWriteText(int fd, const char *text) { return CrashWriteAll(fd, text, TextLength(text)); }

bool CrashFindModule(uintptr_t address, char *name, u32 name_size, uintptr_t *base) {
    static_assert(sizeof(MapsReader) < 8192, "the reader lives on the signal stack");
    MapsReader reader;
    reader.fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (reader.fd < 0) return false;
    reader.begin = reader.end = 0;
    char module_path[kModulePathLimit] = "";
    uintptr_t module_start = 0;
    bool found = false;
    while (!found && NextMapsLine(&reader)) {
        MapsEntry entry;
        if (!ParseMapsLine(reader.line, &entry)) continue;
        const u32 path_length = TextLength(entry.path);
        const bool module = !reader.cut && entry.path[0] == '/' && path_length < kModulePathLimit;
        // A module is usually mapped in several pieces. The start of its offset-0 piece is kept as
        // the base for later pieces with the same path. With that piece at 0x400000 and another at
        // 0x452000 with offset 0x51000, the base is 0x400000, while start minus offset would give
        // 0x401000. That subtraction serves only when no such piece was seen last.
        if (module && entry.offset == 0) {
            CopyText(module_path, sizeof module_path, entry.path);
            module_start = entry.start;
        }
        if (address < entry.start || address >= entry.end) continue;
        // Mappings do not overlap, so no later line can hold the address.
        if (!module) break;
        *base = SameText(module_path, entry.path) ? module_start : entry.start - entry.offset;
        CopyText(name, name_size, FileNameOf(entry.path));
        found = true;
    }
    close(reader.fd);
    return found;
}

void CrashWriteRegisters(int fd, const ucontext_t *context) {
#if defined(__x86_64__)
    // The order must match the indexes of `gregs`, because the loop below pairs names and values
    // by position.
    static const char *const kNames[NGREG] = {"r8",  "r9",  "r10", "r11",    "r12",    "r13", "r14",    "r15",
                                              "rdi", "rsi", "rbp", "rbx",    "rdx",    "rax", "rcx",    "rsp",
                                              "rip", "efl", "csgsfs", "err", "trapno", "oldmask", "cr2"};
    char text[2048];
    CrashBuffer out = CrashBufferOver(text, sizeof text);
    for (u32 i = 0; i < NGREG; ++i) {
        CrashAppend(&out, kNames[i]);
        CrashAppend(&out, " 0x");
        CrashAppendHex(&out, (u64)context->uc_mcontext.gregs[i], 16);
        // Four registers to a line; the last one closes its line even when the row is not full.
        CrashAppend(&out, (i % 4 == 3 || i + 1 == NGREG) ? "\n" : "  ");
    }
    CrashWriteAll(fd, out.data, out.length);
#else
    (void)context;
    CrashWriteText(fd, "(not recorded on this processor)\n");
#endif
}

void CrashWriteBacktrace(int fd) {
    void *frames[64];
    int count = backtrace(frames, 64);
    // Writes straight to the descriptor, where backtrace_symbols would allocate its result with
    // malloc.
    backtrace_symbols_fd(frames, count, fd);
}

void CrashWriteStackTop(int fd, uintptr_t stack_pointer) {
    // Rounds down to a 32-byte line, so 0x1238 becomes 0x1220 and a few bytes below the stack
    // pointer may be shown too.
    uintptr_t at = stack_pointer & ~(uintptr_t)31;
    uintptr_t end = at + kStackDumpBytes;
    const uintptr_t stack_end = CrashThreadStackEnd();
    // An unknown end is 0 and fails the first test; the 64 KiB limit and the first failed read
    // then bound the dump.
    if (stack_end > at && stack_end < end) end = stack_end;
    u64 words[kStackChunkBytes / 8];
    // A formatted line takes 88 characters, so 96 for each of the 16 lines also leaves room for
    // the terminator.
    char text[kStackChunkBytes / 32 * 96];
    for (; at < end; at += kStackChunkBytes) {
        const uintptr_t bytes = end - at < kStackChunkBytes ? end - at : kStackChunkBytes;
        if (!ReadOwnMemory(at, words, bytes)) return;
        CrashBuffer out = CrashBufferOver(text, sizeof text);
        for (uintptr_t line = 0; line + 32 <= bytes; line += 32) FormatStackLine(&out, at + line, words + line / 8);
        if (!CrashWriteAll(fd, out.data, out.length)) return;
    }
}

void CrashWriteMemoryMap(int fd) {
    int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0) return;
    char chunk[4096];
    for (;;) {
        ssize_t count = read(maps, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0 || !CrashWriteAll(fd, chunk, (size_t)count)) break;
    }
    close(maps);
}

bool CrashRunAndWait(const char *path, char *const argv[]) {
    pid_t child = 0;
    // `argv` must end with a null pointer. A `path` without a slash is looked up in PATH.
    if (posix_spawnp(&child, path, nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The exit status is not passed on: true means only that the program was started.
    return true;
}

}  // namespace fyr_editor
