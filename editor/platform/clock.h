// The editor's clocks. The monotonic clock reads the renderer's
// high-resolution clock, so a clock hook set on the renderer
// (vorn_SetClockHook) drives the editor's timings too. The wall clock (seconds
// since the epoch, for dated file names) has a hook of its own.
#pragma once

#include <vorn_vulkan/core/platform.h>

namespace fyr_editor {

// Monotonic time since an arbitrary start.
u64 NowMicroseconds();
// The same in milliseconds, wrapping after 2^32 ms: compare with differences.
u32 NowMilliseconds();

// Seconds since 1970-01-01 00:00 UTC.
i64 WallClockSeconds();
// Replaces the wall clock for the whole process; a null hook restores the
// system clock.
typedef i64 (*WallClockHook)(void *user);
void SetWallClockHook(WallClockHook hook, void *user);

}  // namespace fyr_editor
