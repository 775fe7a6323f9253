// Portable stand-ins for the operating-system services the particle library
// uses: fixed-width types, the spin lock, the monotonic clock, sleeps, the
// processor count and threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

typedef uint8_t u8;
typedef uint16_t u16;
typedef uint32_t u32;
typedef uint64_t u64;
typedef int8_t i8;
typedef int16_t i16;
typedef int32_t i32;
typedef int64_t i64;
typedef float f32;
typedef double f64;

#define FYR_INVALID_INDEX 0xFFFFFFFFu

// A step of a hot loop, inlined into the loop whatever the compiler's own
// estimate of its size.
#define FYR_FORCE_INLINE __attribute__((always_inline)) inline

// A bare compare-and-swap spin lock over a 32-bit word: 0 free, 1 held.
// The word is plain data so that records holding it stay valid when zero-filled.
inline void fyr__spin_lock(volatile u32 *word) {
    auto *w = reinterpret_cast<std::atomic<u32> *>(const_cast<u32 *>(word));
    for (;;) {
        u32 expected = 0;
        if (w->compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed)) return;
        while (w->load(std::memory_order_relaxed) != 0) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
    }
}

inline void fyr__spin_unlock(volatile u32 *word) {
    reinterpret_cast<std::atomic<u32> *>(const_cast<u32 *>(word))->store(0, std::memory_order_release);
}

// Monotonic counter in nanoseconds and its frequency (ticks per second).
u64 fyr__platform_counter();
u64 fyr__platform_frequency();

// Sleeps the calling thread for the given number of milliseconds.
void fyr__platform_sleep_ms(u32 ms);

// Logical processors of this machine (at least 1).
u32 fyr__platform_processor_count();

// Identifier of the calling thread.
u64 fyr__platform_thread_id();

// Threads: a started thread is an opaque handle; null when it could not start.
typedef void *fyr_thread_handle;
typedef void (*fyr_thread_entry)(void *user_data);
// Every thread started here (the workers, the stages' update threads and the
// threads of a program that uses this call) first runs the start hook, when
// one is set, and then its entry.
fyr_thread_handle fyr__platform_start_thread(fyr_thread_entry entry, void *user_data, const char *name);
// The hook each started thread runs first, before its entry (null: none).
// A program sets it before it starts threads, e.g. to give every thread the
// alternate signal stack its crash handler runs on.
typedef void (*fyr_thread_start_hook)();
void fyr__platform_set_thread_start_hook(fyr_thread_start_hook hook);
// Waits without a time limit for the thread to end and releases its handle.
void fyr__platform_join_thread(fyr_thread_handle thread);

// Profiler zones, frame marks and thread names. They compile to nothing unless
// a build defines FYR_PROFILE and supplies the recorder.
#if defined(FYR_PROFILE)
void fyr__profile_zone_begin(const char *name);
void fyr__profile_zone_end();
struct fyr__profile_scope {
    explicit fyr__profile_scope(const char *name) { fyr__profile_zone_begin(name); }
    ~fyr__profile_scope() { fyr__profile_zone_end(); }
};
#define FYR_ZONE_CONCAT2(a, b) a##b
#define FYR_ZONE_CONCAT(a, b) FYR_ZONE_CONCAT2(a, b)
#define FYR_ZONE(name) fyr__profile_scope FYR_ZONE_CONCAT(fyr_zone_, __LINE__)(name)
#else
#define FYR_ZONE(name) ((void)0)
#endif
