#include "timer.h"

#include <cmath>

u64 vorn_Microsecs(void) {
    u64 ticks = vorn__perf_counter();
    u64 frequency = vorn__perf_frequency();
    // Split so that the multiplication cannot overflow.
    return ticks / frequency * 1000000ull + ticks % frequency * 1000000ull / frequency;
}

static bool valid_rate(f64 rate) { return std::isfinite(rate) && rate > 0.0; }

static void set_rate(vorn_timer *timer, f64 rate) {
    timer->update_rate = rate;
    timer->tick_length = 1000000.0 / rate;
    timer->step = 1.0 / rate;
    timer->max_catch_up = 4.0 * timer->tick_length;
}

vorn_timer *vorn_CreateTimer(vorn_timer *timer, f64 rate) {
    *timer = {};
    timer->current_time = (f64)vorn_Microsecs();
    if (!valid_rate(rate)) return nullptr;
    set_rate(timer, rate);
    return timer;
}

i32 vorn_TimerSetUpdateFrequency(vorn_timer *timer, f64 rate) {
    if (!valid_rate(rate)) return 0;
    set_rate(timer, rate);
    return 1;
}

void vorn_TimerAccumulate(vorn_timer *timer) {
    f64 now = (f64)vorn_Microsecs();
    timer->update_count = 0;
    f64 delta = fabs(now - timer->current_time);
    if (delta > VORN_TIMER_MAX_DELTA) delta = VORN_TIMER_MAX_DELTA;
    timer->current_time = now;
    f64 accumulator = timer->accumulator + delta;
    timer->accumulator = accumulator < timer->max_catch_up ? accumulator : timer->max_catch_up;
}

// Subtracting ticks one by one from a full accumulator leaves rounding
// errors of a few units in the last place, which would make the last of four
// capped ticks come out a hair short and be lost. Whole ticks are therefore
// counted with a tolerance of a billionth of a tick.
static f64 tick_tolerance(const vorn_timer *timer) { return timer->tick_length * 1e-9; }

// A zeroed timer (tick length 0) never ticks.
i32 vorn_TimerDoUpdate(const vorn_timer *timer) {
    return timer->tick_length > 0.0 && timer->accumulator + tick_tolerance(timer) >= timer->tick_length;
}

f64 vorn_TimerUnAccumulate(vorn_timer *timer) {
    timer->accumulator -= timer->tick_length;
    // A tick taken within the tolerance leaves no negative dust behind.
    if (timer->accumulator < 0.0 && timer->accumulator > -tick_tolerance(timer)) timer->accumulator = 0.0;
    timer->update_count += 1;
    timer->total_seconds += timer->step;
    timer->total_milliseconds += timer->step * 1000.0;
    return timer->total_seconds;
}

f64 vorn_TimerSet(vorn_timer *timer) {
    timer->interpolation = timer->tick_length > 0.0 ? timer->accumulator / timer->tick_length : 0.0;
    return timer->interpolation;
}

f64 vorn_TimerLerp(const vorn_timer *timer) { return timer->update_count < 2 ? timer->interpolation : 1.0; }

i32 vorn_TimerPendingTicks(const vorn_timer *timer) {
    if (!(timer->tick_length > 0.0)) return 0;
    return (i32)((timer->accumulator + tick_tolerance(timer)) / timer->tick_length);
}

f64 vorn_TimerFrameLength(const vorn_timer *timer) { return timer->tick_length; }

f64 vorn_TimerUpdateTime(const vorn_timer *timer) { return timer->step; }

i32 vorn_TimerUpdateWasDone(const vorn_timer *timer) { return timer->update_count > 0; }
