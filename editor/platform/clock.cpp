#include "editor/platform/clock.h"

#include <atomic>
#include <ctime>

namespace fyr_editor {

namespace {

std::atomic<WallClockHook> wall_clock_hook{nullptr};
std::atomic<void *> wall_clock_user{nullptr};

// The renderer's clock scaled to `per_second` units; 128-bit so that large
// tick counts do not overflow.
u64 ScaledCounter(u64 per_second) {
    u64 frequency = vorn__perf_frequency();
    return frequency ? (u64)((unsigned __int128)vorn__perf_counter() * per_second / frequency) : 0;
}

}  // namespace

u64 NowMicroseconds() { return ScaledCounter(1000000u); }

u32 NowMilliseconds() { return (u32)ScaledCounter(1000u); }

i64 WallClockSeconds() {
    if (WallClockHook hook = wall_clock_hook.load(std::memory_order_acquire))
        return hook(wall_clock_user.load(std::memory_order_relaxed));
    return (i64)std::time(nullptr);
}

void SetWallClockHook(WallClockHook hook, void *user) {
    wall_clock_user.store(user, std::memory_order_relaxed);
    wall_clock_hook.store(hook, std::memory_order_release);
}

}  // namespace fyr_editor
