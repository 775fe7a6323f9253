// Fixed-step timer: turns the irregular time between displayed frames into a
// whole number of fixed-length ticks. Once per frame:
//
//   vorn_TimerAccumulate(&t);
//   while (vorn_TimerDoUpdate(&t)) { update(); vorn_TimerUnAccumulate(&t); }
//   vorn_TimerSet(&t);
//   draw(vorn_TimerLerp(&t));
//
// The accumulator is capped at four ticks so that a long stall cannot set off
// an avalanche of catch-up ticks. Times are f64 microseconds read from the
// platform clock (so a clock hook set by a test drives the timer too).
#pragma once

#include "platform.h"

struct vorn_timer {
    f64 update_rate;            // ticks per second
    f64 tick_length;            // microseconds per tick, 1,000,000 / rate
    f64 step;                   // seconds per tick, 1 / rate
    f64 accumulator;            // microseconds not yet consumed by ticks
    f64 current_time;           // microseconds at the last accumulation
    f64 interpolation;          // accumulator / tick length, as last computed
    f64 total_seconds;          // sum of the steps of all ticks run
    f64 total_milliseconds;     // sum of step x 1000 of all ticks run
    f64 max_catch_up;           // microseconds the accumulator may hold: 4 ticks
    i32 update_count;           // ticks run since the last accumulation
};

// The most time one accumulation adds, in microseconds.
#define VORN_TIMER_MAX_DELTA 1000000.0

// Initialises the timer at the given rate (ticks per second) and returns it.
// A rate that is not a positive finite number leaves the timer zeroed (it
// never ticks) with its clock started, and returns null.
vorn_timer *vorn_CreateTimer(vorn_timer *timer, f64 rate);
// Changes the rate: tick length, step and the catch-up cap (four ticks of the
// new rate). The accumulator, clock and totals stay. Returns 0 and changes
// nothing for a rate that is not a positive finite number.
i32 vorn_TimerSetUpdateFrequency(vorn_timer *timer, f64 rate);
// Adds the time since the last accumulation (at most one second, a clock
// that went backwards counting as the same positive time), capped at the
// catch-up limit; resets the update count.
void vorn_TimerAccumulate(vorn_timer *timer);
// 1 when the accumulator holds at least one tick, else 0.
i32 vorn_TimerDoUpdate(const vorn_timer *timer);
// Consumes one tick; returns the new total seconds.
f64 vorn_TimerUnAccumulate(vorn_timer *timer);
// Computes, stores and returns the interpolation factor.
f64 vorn_TimerSet(vorn_timer *timer);
// The stored factor while fewer than two ticks ran since the last
// accumulation, else 1.0.
f64 vorn_TimerLerp(const vorn_timer *timer);
// Whole ticks waiting in the accumulator.
i32 vorn_TimerPendingTicks(const vorn_timer *timer);
// The tick length in microseconds.
f64 vorn_TimerFrameLength(const vorn_timer *timer);
// The step in seconds.
f64 vorn_TimerUpdateTime(const vorn_timer *timer);
// 1 when at least one tick ran since the last accumulation.
i32 vorn_TimerUpdateWasDone(const vorn_timer *timer);

// The platform clock in whole microseconds.
u64 vorn_Microsecs(void);
