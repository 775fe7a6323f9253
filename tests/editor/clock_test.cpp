// The editor's clock follows the renderer's clock hook, scales without
// overflow, and returns to the system clocks when the hooks are cleared.
#include <gtest/gtest.h>

#include "editor/platform/clock.h"

namespace {

u64 FixedTicks(void *user) { return *static_cast<u64 *>(user); }
i64 FixedSeconds(void *user) { return *static_cast<i64 *>(user); }

TEST(EditorClock, HooksDriveTheClocksAndClearingRestoresThem) {
    // 2^40 + 7 ms in nanoseconds (about 35 years): microseconds exceed what a
    // 64-bit product of ticks and 10^6 holds, and milliseconds wrap to 7.
    u64 ticks = ((1ull << 40) + 7) * 1000000ull;
    vorn_SetClockHook(FixedTicks, &ticks);
    EXPECT_EQ(fyr_editor::NowMicroseconds(), ((1ull << 40) + 7) * 1000ull);
    EXPECT_EQ(fyr_editor::NowMilliseconds(), 7u);
    vorn_SetClockHook(nullptr, nullptr);
    EXPECT_LT(fyr_editor::NowMicroseconds(), ((1ull << 40) + 7) * 1000ull);

    i64 seconds = 1234;
    fyr_editor::SetWallClockHook(FixedSeconds, &seconds);
    EXPECT_EQ(fyr_editor::WallClockSeconds(), 1234);
    fyr_editor::SetWallClockHook(nullptr, nullptr);
    EXPECT_GT(fyr_editor::WallClockSeconds(), 1600000000);  // after September 2020
}

}  // namespace
