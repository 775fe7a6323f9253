/*
 * Implements clock, sleep and thread services on the C++ standard library and pthreads; a started
 * thread's handle owns a heap-allocated std::thread until the join call frees it.
 */
#include "sparkweave/core/platform.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

u64 fyr__platform_counter() {
    return (u64)std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

u64 fyr__platform_frequency() { return 1000000000ull; }

void fyr__platform_sleep_ms(u32 ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

u32 fyr__platform_processor_count() {
    unsigned n = std::thread::hardware_concurrency();
    // hardware_concurrency gives 0 when the count is unknown, so the result is at least 1.
    return n ? n : 1;
}

u64 fyr__platform_thread_id() { return (u64)pthread_self(); }

namespace {
struct thread_start {
    fyr_thread_entry entry;
    void *user_data;
    char name[16];
};
std::atomic<fyr_thread_start_hook> thread_start_hook{nullptr};
}  // namespace

void fyr__platform_set_thread_start_hook(fyr_thread_start_hook hook) {
    thread_start_hook.store(hook, std::memory_order_release);
}

fyr_thread_handle fyr__platform_start_thread(fyr_thread_entry entry, void *user_data, const char *name) {
    std::thread *t = nullptr;
    try {
        thread_start start{entry, user_data, {}};
        // The zeroed array keeps its last byte, so a 20-character name is cut to 15 and stays
        // terminated.
        if (name) strncpy(start.name, name, sizeof(start.name) - 1);  // Linux names hold 15 characters
        // Captured by value, since this frame may be gone before the thread runs.
        t = new std::thread([start]() {
            if (fyr_thread_start_hook hook = thread_start_hook.load(std::memory_order_acquire)) hook();
            if (start.name[0]) pthread_setname_np(pthread_self(), start.name);
            start.entry(start.user_data);
        });
    } catch (...) {
        delete t;
        return nullptr;
    }
    return t;
}

void fyr__platform_join_thread(fyr_thread_handle thread) {
    auto *t = static_cast<std::thread *>(thread);
    if (!t) return;
    if (t->joinable()) t->join();
    // Joined first, because destroying a joinable std::thread terminates the program; the handle
    // is dangling afterwards.
    delete t;
}
