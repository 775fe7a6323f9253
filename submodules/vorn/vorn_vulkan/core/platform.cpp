/*
 * Wraps Linux and C++ library calls behind plain functions, so that callers need no system
 * headers. The locks keep their state in memory the caller owns: a single atomic word, or a
 * standard mutex built inside a byte array, which must be initialised before locking and destroyed
 * afterwards. The clock hook is the one piece of state shared by the whole process.
 */
#include "platform.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VORN_PAUSE() _mm_pause()
#else
#define VORN_PAUSE() ((void)0)
#endif

void vorn__spin_lock(std::atomic<u32> *word) {
    for (u32 spins = 0;; ++spins) {
        // Reset on each turn, because a failed exchange writes the value it found into this
        // variable.
        u32 expected = 0;
        // The plain load keeps waiters from writing to the word while it is held. The weak
        // exchange may fail without cause, which the loop absorbs.
        if (word->load(std::memory_order_relaxed) == 0 &&
            word->compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
            return;
        if (spins < 64)
            VORN_PAUSE();
        else
            std::this_thread::yield();
    }
}

bool vorn__spin_try_lock(std::atomic<u32> *word) {
    u32 expected = 0;
    return word->compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
}

// The release store pairs with the acquire in the lock functions, so the next holder sees all
// writes made under the lock.
void vorn__spin_unlock(std::atomic<u32> *word) { word->store(0, std::memory_order_release); }

static_assert(sizeof(std::mutex) <= sizeof(vorn_mutex::storage), "vorn_mutex storage too small");

void vorn__mutex_init(vorn_mutex *m) { new (m->storage) std::mutex(); }
void vorn__mutex_destroy(vorn_mutex *m) { reinterpret_cast<std::mutex *>(m->storage)->~mutex(); }
void vorn__mutex_lock(vorn_mutex *m) { reinterpret_cast<std::mutex *>(m->storage)->lock(); }
void vorn__mutex_unlock(vorn_mutex *m) { reinterpret_cast<std::mutex *>(m->storage)->unlock(); }
bool vorn__mutex_try_lock(vorn_mutex *m) { return reinterpret_cast<std::mutex *>(m->storage)->try_lock(); }

static std::atomic<vorn_clock_hook> clock_hook{nullptr};
static std::atomic<void *> clock_hook_user{nullptr};

u64 vorn__perf_counter(void) {
    if (vorn_clock_hook hook = clock_hook.load(std::memory_order_acquire))
        return hook(clock_hook_user.load(std::memory_order_relaxed));
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return (u64)std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
}

u64 vorn__perf_frequency(void) { return 1000000000ull; }

void vorn_SetClockHook(vorn_clock_hook hook, void *user) {
    // Stored before the hook: a reader that sees the new hook through its acquire load also sees
    // this pointer.
    clock_hook_user.store(user, std::memory_order_relaxed);
    clock_hook.store(hook, std::memory_order_release);
}

void *vorn__os_alloc(u64 size, u64 alignment) {
    if (alignment < 16) alignment = 16;
    void *block = nullptr;
    // posix_memalign refuses an alignment that is not a power of two, so 24 gives null. A size of
    // 0 asks for one byte.
    if (posix_memalign(&block, (size_t)alignment, (size_t)(size ? size : 1)) != 0) return nullptr;
    return block;
}

void vorn__os_free(void *block) { free(block); }

static std::string native_path(const char *path) {
    std::string p = path ? path : "";
    for (char &c : p)
        if (c == '\\') c = '/';
    return p;
}

// The log opens its file for every line: a path without backslashes, the
// usual case, is opened as it is, without a converted copy.
FILE *vorn__open_file(const char *path, const char *mode) {
    if (!path || !mode) return nullptr;
    if (!strchr(path, '\\')) return fopen(path, mode);
    return fopen(native_path(path).c_str(), mode);
}

i32 vorn__make_directory(const char *path) {
    std::error_code ec;
    std::filesystem::path p(native_path(path));
    if (std::filesystem::create_directory(p, ec)) return 1;
    // For a folder that exists, create_directory returns false without an error. The is_directory
    // check tells it from a plain file of that name, which gives 0.
    if (!ec || ec == std::errc::file_exists) return std::filesystem::is_directory(p, ec) ? 2 : 0;
    return 0;
}

u64 vorn__thread_id(void) { return (u64)syscall(SYS_gettid); }

void vorn__sleep_ms(u32 milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
