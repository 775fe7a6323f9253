// Installing the crash handlers, the alternate signal stacks and the
// first-crash guard. Everything reached from a handler is async-signal-safe.
#include "editor/platform/crash_signals.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <exception>
#include <typeinfo>

namespace fyr_editor {

namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
// A fault this close to the stack pointer, or just below the thread's stack,
// is taken for a stack overflow.
constexpr uintptr_t kStackOverflowReach = 64 * 1024;
constexpr uintptr_t kBelowStackReach = 1024 * 1024;

std::atomic<CrashCallback> crash_callback{nullptr};
// Kernel thread id of the thread that reports the crash; 0 before any crash.
std::atomic<i64> crash_owner{0};

// The calling thread's stack, noted when its alternate stack was installed.
// Plain data, so a signal handler reads it without any initialisation call.
struct ThreadStackBounds {
    uintptr_t low;
    uintptr_t high;
};
thread_local ThreadStackBounds thread_stack __attribute__((tls_model("initial-exec"))) = {0, 0};

// The alternate stack this layer mapped for the calling thread (one guard
// page below it); unmapped when the thread ends.
struct AltStackOwner {
    void *mapping = nullptr;
    size_t size = 0;
    ~AltStackOwner() {
        if (!mapping) return;
        stack_t current = {};
        if (sigaltstack(nullptr, &current) == 0 && (char *)current.ss_sp >= (char *)mapping &&
            (char *)current.ss_sp < (char *)mapping + size) {
            stack_t off = {};
            off.ss_flags = SS_DISABLE;
            sigaltstack(&off, nullptr);
        }
        munmap(mapping, size);
    }
};
thread_local AltStackOwner alt_stack_owner;

void NoteThreadStackBounds() {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return;
    void *address = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attributes, &address, &size) == 0) {
        thread_stack.low = (uintptr_t)address;
        thread_stack.high = (uintptr_t)address + size;
    }
    pthread_attr_destroy(&attributes);
}

bool HasLargeAltStack() {
    stack_t current = {};
    if (sigaltstack(nullptr, &current) != 0) return false;
    return !(current.ss_flags & SS_DISABLE) && current.ss_size >= kCrashAltStackSize;
}

bool MapAltStack() {
    const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    const size_t size = kCrashAltStackSize + page;
    void *mapping = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (mapping == MAP_FAILED) return false;
    mprotect(mapping, page, PROT_NONE);  // a guard, so that an overrun faults
    stack_t stack = {};
    stack.ss_sp = (char *)mapping + page;
    stack.ss_size = kCrashAltStackSize;
    if (sigaltstack(&stack, nullptr) != 0) {
        munmap(mapping, size);
        return false;
    }
    alt_stack_owner.mapping = mapping;
    alt_stack_owner.size = size;
    return true;
}

u32 CodeOfFloatSignal(int code) {
    switch (code) {
        case FPE_INTDIV: return kCrashCodeIntDivideByZero;
        case FPE_INTOVF: return kCrashCodeIntOverflow;
        case FPE_FLTDIV: return kCrashCodeFloatDivideByZero;
        case FPE_FLTOVF: return kCrashCodeFloatOverflow;
        case FPE_FLTUND: return kCrashCodeFloatUnderflow;
        case FPE_FLTRES: return kCrashCodeFloatInexact;
        case FPE_FLTSUB: return 0xC000008Cu;  // array bounds exceeded
        default: return kCrashCodeFloatInvalid;
    }
}

bool LooksLikeStackOverflow(uintptr_t fault, uintptr_t stack_pointer) {
    if (fault + kStackOverflowReach >= stack_pointer && fault <= stack_pointer + kStackOverflowReach) return true;
    const ThreadStackBounds bounds = thread_stack;
    return bounds.low && fault < bounds.low + kStackOverflowReach && fault + kBelowStackReach >= bounds.low;
}

// Signals sent with kill or raise (si_code <= 0) carry no fault: they are
// reported like abort.
u32 CodeOfSignal(int signal, const siginfo_t *info, uintptr_t stack_pointer) {
    if (info->si_code <= 0) return kCrashCodeAbort;
    switch (signal) {
        case SIGSEGV:
            return LooksLikeStackOverflow((uintptr_t)info->si_addr, stack_pointer) ? kCrashCodeStackOverflow
                                                                                    : kCrashCodeAccessViolation;
        case SIGBUS: return info->si_code == BUS_ADRALN ? kCrashCodeMisaligned : kCrashCodeInPageError;
        case SIGILL:
            return info->si_code == ILL_PRVOPC || info->si_code == ILL_PRVREG ? kCrashCodePrivInstruction
                                                                              : kCrashCodeIllegalInstruction;
        case SIGFPE: return CodeOfFloatSignal(info->si_code);
        default: return kCrashCodeAbort;
    }
}

// The page-fault error code tells a write (bit 1) and an instruction fetch
// (bit 4) apart from a read; other traps (a general protection fault) say
// nothing about the access.
i32 AccessOfFault(const ucontext_t *context) {
#if defined(__x86_64__)
    if (!context || context->uc_mcontext.gregs[REG_TRAPNO] != 14) return kCrashAccessUnknown;
    const greg_t error = context->uc_mcontext.gregs[REG_ERR];
    if (error & 0x10) return kCrashAccessExecute;
    return (error & 0x2) ? kCrashAccessWrite : kCrashAccessRead;
#else
    (void)context;
    return kCrashAccessUnknown;
#endif
}

void ReadContext(const ucontext_t *context, CrashEvent *event) {
#if defined(__x86_64__)
    event->address = (uintptr_t)context->uc_mcontext.gregs[REG_RIP];
    event->stack_pointer = (uintptr_t)context->uc_mcontext.gregs[REG_RSP];
#elif defined(__aarch64__)
    event->address = (uintptr_t)context->uc_mcontext.pc;
    event->stack_pointer = (uintptr_t)context->uc_mcontext.sp;
#else
    (void)context;
    (void)event;
#endif
}

CrashEvent EventOfSignal(int signal, const siginfo_t *info, const ucontext_t *context) {
    CrashEvent event = {};
    event.signal = signal;
    event.signal_code = info->si_code;
    event.fault_address = (uintptr_t)info->si_addr;
    event.stack_pointer = (uintptr_t)__builtin_frame_address(0);
    event.context = context;
    if (context) ReadContext(context, &event);
    if (!event.address && signal != SIGSEGV && signal != SIGBUS) event.address = event.fault_address;
    event.code = CodeOfSignal(signal, info, event.stack_pointer);
    event.access = event.code == kCrashCodeAccessViolation ? AccessOfFault(context) : kCrashAccessNone;
    return event;
}

// Only the first crashing thread reports. Any other crashing thread waits
// here for good: the reporting thread ends the process when it is done, and
// ending it from here would cut its report short.
[[noreturn]] void DeliverCrash(CrashEvent *event) {
    const i64 self = (i64)CrashThreadId();
    i64 owner = 0;
    if (!crash_owner.compare_exchange_strong(owner, self, std::memory_order_acq_rel)) {
        if (owner != self)
            for (;;) pause();
        event->repeated = 1;
    }
    if (CrashCallback callback = crash_callback.load(std::memory_order_acquire)) callback(event);
    _exit(3);
}

void OnCrashSignal(int signal, siginfo_t *info, void *context) {
    CrashEvent event = EventOfSignal(signal, info, (const ucontext_t *)context);
    DeliverCrash(&event);
}

[[noreturn]] void OnTerminate() {
    CrashEvent event = {};
    event.code = kCrashCodeAbort;
    event.access = kCrashAccessNone;
    event.stack_pointer = (uintptr_t)__builtin_frame_address(0);
    if (const std::type_info *type = abi::__cxa_current_exception_type()) event.exception_type = type->name();
    DeliverCrash(&event);
}

}  // namespace

u64 CrashThreadId() { return (u64)syscall(SYS_gettid); }

void RaiseCrash(const CrashEvent &event) {
    CrashEvent copy = event;
    copy.repeated = 0;
    DeliverCrash(&copy);
}

bool InstallThreadCrashStack() {
    NoteThreadStackBounds();
    return HasLargeAltStack() || MapAltStack();
}

bool InstallCrashSignals(CrashCallback callback) {
    crash_callback.store(callback, std::memory_order_release);
    bool installed = InstallThreadCrashStack();
    // Every thread started from here on (the particle library's workers and
    // stage update threads, the editor's file threads) installs its own
    // alternate stack first, so that a stack overflow on it is reported.
    fyr__platform_set_thread_start_hook([] { InstallThreadCrashStack(); });
    // The first back trace loads the unwinder's library; do it now rather
    // than inside a crash.
    void *frame[1];
    backtrace(frame, 1);
    std::set_terminate(OnTerminate);
    struct sigaction action = {};
    action.sa_sigaction = OnCrashSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int signal : kCrashSignals) installed &= sigaction(signal, &action, nullptr) == 0;
    return installed;
}

uintptr_t CrashThreadStackEnd() { return thread_stack.high; }

}  // namespace fyr_editor
