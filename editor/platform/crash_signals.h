// The POSIX side of crash handling: handlers for the fatal signals and for
// std::terminate that run on an alternate signal stack, a guard that lets only
// the first crashing thread report, and small writers that are safe inside a
// signal handler (fixed buffers, plain system calls, no allocation, no locks).
//
// A crash is described by a CrashEvent whose code follows the exception codes
// the crash report names (access violation, stack overflow, ...); crashes that
// come without a fault (abort, terminate) carry kCrashCodeAbort.
#pragma once

#include <sparkweave/core/platform.h>

#include <cstddef>
#include <cstdint>
#include <ucontext.h>

namespace fyr_editor {

// Exception codes of a crash.
constexpr u32 kCrashCodeMisaligned = 0x80000002u;
constexpr u32 kCrashCodeAccessViolation = 0xC0000005u;
constexpr u32 kCrashCodeInPageError = 0xC0000006u;
constexpr u32 kCrashCodeIllegalInstruction = 0xC000001Du;
constexpr u32 kCrashCodeFloatDivideByZero = 0xC000008Eu;
constexpr u32 kCrashCodeFloatInexact = 0xC000008Fu;
constexpr u32 kCrashCodeFloatInvalid = 0xC0000090u;
constexpr u32 kCrashCodeFloatOverflow = 0xC0000091u;
constexpr u32 kCrashCodeFloatUnderflow = 0xC0000093u;
constexpr u32 kCrashCodeIntDivideByZero = 0xC0000094u;
constexpr u32 kCrashCodeIntOverflow = 0xC0000095u;
constexpr u32 kCrashCodePrivInstruction = 0xC0000096u;
constexpr u32 kCrashCodeStackOverflow = 0xC00000FDu;
constexpr u32 kCrashCodeAbort = 0xE0000001u;  // abort, terminate: no fault record

// How a faulting access touched memory (access violations only).
enum CrashAccess : i32 {
    kCrashAccessNone = -2,     // not an access fault: no access line
    kCrashAccessUnknown = -1,  // a fault whose kind the processor did not tell
    kCrashAccessRead = 0,
    kCrashAccessWrite = 1,
    kCrashAccessExecute = 8,
};

// Size of the alternate signal stack of each thread.
constexpr size_t kCrashAltStackSize = 64 * 1024;

// One crash as the handlers saw it.
struct CrashEvent {
    i32 signal;               // 0 for std::terminate
    i32 signal_code;          // si_code of the signal
    u32 code;                 // exception code (kCrashCode...)
    uintptr_t address;        // the faulting instruction; 0 when unknown
    uintptr_t fault_address;  // the address an access fault touched
    i32 access;               // CrashAccess
    uintptr_t stack_pointer;  // where the crashing thread's stack was
    const ucontext_t *context;   // registers; null for terminate
    const char *exception_type;  // mangled type of an uncaught C++ exception, or null
    u8 repeated;  // the reporting thread faulted again while reporting
};

// Called with the crash by the first crashing thread, and again when that
// thread faults a second time while reporting (`repeated` set). Must not
// return; when it does, the process ends with exit code 3.
typedef void (*CrashCallback)(const CrashEvent *event);

// Installs the handlers for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT
// (SA_SIGINFO | SA_ONSTACK | SA_NODEFER) and for std::terminate, gives the
// calling thread its alternate stack, makes every thread started through the
// particle library's platform layer install its own first, and loads what
// the back trace needs. False when a handler could not be installed.
bool InstallCrashSignals(CrashCallback callback);

// Reports a crash the program found itself, as a fatal signal would: through
// the first-crash guard to the callback; ends the process with exit code 3.
[[noreturn]] void RaiseCrash(const CrashEvent &event);

// Gives the calling thread a 64 KiB alternate signal stack (unless it has one
// at least that large) and notes its stack bounds, so that a stack overflow on
// it can be reported. Every thread the editor starts runs it first (threads
// started through fyr__platform_start_thread do so by its start hook); the
// stack is released when the thread ends. False when no stack could be had.
bool InstallThreadCrashStack();

// The kernel's id of the calling thread.
u64 CrashThreadId();
// The end (highest address) of the calling thread's stack as noted by
// InstallThreadCrashStack; 0 when unknown.
uintptr_t CrashThreadStackEnd();

// --- Writers that are safe inside a signal handler ---------------------

// Text built in a caller's fixed buffer: keeps at most capacity - 1
// characters, always terminated; what does not fit is cut.
struct CrashBuffer {
    char *data;
    u32 capacity;
    u32 length;
};
CrashBuffer CrashBufferOver(char *data, u32 capacity);
void CrashAppend(CrashBuffer *buffer, const char *text);
void CrashAppendRange(CrashBuffer *buffer, const char *text, u32 count);
void CrashAppendDecimal(CrashBuffer *buffer, u64 value);
// Lower-case hexadecimal with at least `min_digits` digits.
void CrashAppendHex(CrashBuffer *buffer, u64 value, u32 min_digits);

// Writes all of `data` (retrying short writes); false on an error.
bool CrashWriteAll(int fd, const void *data, size_t size);
bool CrashWriteText(int fd, const char *text);

// The file name (without folder) of the loaded module that holds `address`
// and the module's base address; false when the address lies in no file
// mapping or the module's path is not 1 to 259 characters long.
bool CrashFindModule(uintptr_t address, char *name, u32 name_size, uintptr_t *base);

// Sections of the crash dump.
void CrashWriteRegisters(int fd, const ucontext_t *context);
void CrashWriteBacktrace(int fd);
// The stack above `stack_pointer` as 64-bit words, at most 64 KiB, up to the
// end of the thread's stack or the first unreadable byte.
void CrashWriteStackTop(int fd, uintptr_t stack_pointer);
// Copies the process's memory map.
void CrashWriteMemoryMap(int fd);

// Starts `path` with the argument vector (no shell) and waits for it to end.
// False when it could not be started.
bool CrashRunAndWait(const char *path, char *const argv[]);

}  // namespace fyr_editor
