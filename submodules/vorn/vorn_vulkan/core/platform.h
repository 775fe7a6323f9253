// The renderer's portable platform layer: spin locks, mutexes, the
// high-resolution clock (with a hook tests can set), blocks from the
// operating system, files and folders, thread ids and console colours.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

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

// Spin locks: a 32-bit word, 0 free and 1 held, valid when zero-filled. A
// waiter spins with the processor's pause hint for a short while, then yields
// its time slice so that a preempted holder can run.
void vorn__spin_lock(std::atomic<u32> *word);
bool vorn__spin_try_lock(std::atomic<u32> *word);
void vorn__spin_unlock(std::atomic<u32> *word);

// A mutex that stays valid where it lies (records are zero-filled, then the
// mutex is initialised in place and destroyed before the memory goes back).
struct vorn_mutex {
    alignas(8) unsigned char storage[64];
};
void vorn__mutex_init(vorn_mutex *m);
void vorn__mutex_destroy(vorn_mutex *m);
void vorn__mutex_lock(vorn_mutex *m);
void vorn__mutex_unlock(vorn_mutex *m);
// Takes the mutex when it is free: true when taken; false when any thread,
// the calling one included, holds it (the POSIX try-lock rule).
bool vorn__mutex_try_lock(vorn_mutex *m);

// The high-resolution clock in ticks of 1 / vorn__perf_frequency() seconds
// (nanoseconds here). A clock hook, when set, replaces the steady clock for the
// whole process: tests use it to drive timers and frame waits with set times.
typedef u64 (*vorn_clock_hook)(void *user);
u64 vorn__perf_counter(void);
u64 vorn__perf_frequency(void);
void vorn_SetClockHook(vorn_clock_hook hook, void *user);

// Blocks from the operating system, aligned to at least 16 bytes.
void *vorn__os_alloc(u64 size, u64 alignment);
void vorn__os_free(void *block);

// Files and folders. Paths take either separator.
FILE *vorn__open_file(const char *path, const char *mode);
// 1 when the folder was made, 2 when it already existed, 0 on failure.
i32 vorn__make_directory(const char *path);

u64 vorn__thread_id(void);
void vorn__sleep_ms(u32 milliseconds);

// Console warnings are bold yellow on standard output.
#define VORN_CONSOLE_WARNING_BEGIN "\x1b[1;33m"
#define VORN_CONSOLE_WARNING_END "\x1b[0m"
