// Pacing of the main loop. Presenting does not always wait for the display
// (a driver without a blocking present, vertical sync off), so the loop
// waits between passes itself: to the monitor's refresh interval while
// anything moves or the user works, and, once the editor has been idle for
// a while, on the window's events with a long time-out, so that an idle
// editor costs next to nothing and wakes at once on input.
#pragma once

#include <sparkweave/core/platform.h>

namespace fyr_editor {

// The refresh interval when the monitor tells none: 60 Hz.
constexpr u32 kDefaultRefreshIntervalUs = 16667;
// After the last input the loop keeps the refresh rate this long, so that
// the interface settles (hover states, tooltips, closing popups).
constexpr u64 kActiveAfterInputUs = 1000000;
// An idle editor passes at most this often.
constexpr u64 kIdlePassIntervalUs = 250000;
// A wait on events that ends this much before its time-out was cut short by
// an event.
constexpr u64 kWakeSlackUs = 2000;

// How the loop waits before its next pass.
struct PassWait {
    u64 wait_us;     // 0: the next pass starts at once
    bool on_events;  // wait on the window's events (any event ends it)
};

// The wait after a pass that started at `pass_started_us` and ends at
// `now_us`; `animating`: something moves on its own (a playing preview, a
// file operation, a notification, text input).
PassWait ChoosePassWait(u64 now_us, u64 pass_started_us, u64 last_input_us, u32 refresh_interval_us, bool animating);

// The refresh interval of a monitor's refresh rate in Hz; rates of 0 or
// below (unknown) and above 1000 give kDefaultRefreshIntervalUs.
u32 RefreshIntervalUs(int refresh_rate);

}  // namespace fyr_editor
