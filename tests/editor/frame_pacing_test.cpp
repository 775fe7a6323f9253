// The main loop's pacing: the wait after a pass while the editor is busy
// (to the refresh interval) and once it is idle (on events, up to the idle
// interval), and the refresh interval of a monitor's rate.
#include <gtest/gtest.h>

#include "editor/shell/frame_pacing.h"

namespace {

using namespace fyr_editor;

constexpr u32 k60Hz = 16667;
constexpr u64 kStart = 50000000;  // the pass started here (µs)

TEST(FramePacingTest, WaitFollowsTheRefreshIntervalWhileBusyAndEventsWhenIdle) {
    const struct {
        const char *name;
        u64 spent;       // the pass took this long
        u64 since_input; // at its end, this long after the last input
        bool animating;
        PassWait expected;
    } cases[] = {
        // A present that returns at once: the rest of the refresh interval.
        {"quick pass, just after input", 2000, 0, false, {k60Hz - 2000, false}},
        {"quick pass, playing preview", 2000, 60000000, true, {k60Hz - 2000, false}},
        {"input 0.999 s ago", 2000, kActiveAfterInputUs - 1, false, {k60Hz - 2000, false}},
        // A present that waited for the display: no wait on top.
        {"pass took the interval", k60Hz, 0, true, {0, false}},
        {"pass took longer", 40000, 0, true, {0, false}},
        // Idle: nothing moves and no input for a second.
        {"idle", 2000, kActiveAfterInputUs, false, {kIdlePassIntervalUs - 2000, true}},
        {"idle for long", 5000, 3600000000ull, false, {kIdlePassIntervalUs - 5000, true}},
        {"idle, slow pass", kIdlePassIntervalUs + 1, kActiveAfterInputUs, false, {0, true}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const u64 now = kStart + c.spent;
        const PassWait wait = ChoosePassWait(now, kStart, now - c.since_input, k60Hz, c.animating);
        EXPECT_EQ(wait.wait_us, c.expected.wait_us);
        EXPECT_EQ(wait.on_events, c.expected.on_events);
    }
}

TEST(FramePacingTest, RefreshIntervalOfTheMonitorsRate) {
    const std::pair<int, u32> cases[] = {{60, 16667}, {144, 6944}, {30, 33333}, {1000, 1000},
                                         {0, kDefaultRefreshIntervalUs}, {-1, kDefaultRefreshIntervalUs},
                                         {100000, kDefaultRefreshIntervalUs}};
    for (const auto &[rate, interval] : cases) EXPECT_EQ(RefreshIntervalUs(rate), interval) << rate;
}

}  // namespace
