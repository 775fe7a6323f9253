// Tick timing, key repeat and the random state of the main loop.
// Plain data, zero at start (start values that are not zero are set by the
// Editor constructor): a base of the editor record (editor/shell/editor.h),
// so its fields are reached as `editor->name`.
#pragma once

#include <sparkweave/sparkweave.h>
#include <vorn_vulkan/vorn.h>

namespace fyr_editor {

struct TimingState {
    f32 tick_ms;
    f32 tick_us;
    f32 tick_seconds;
    f32 editor_tick_accumulator;  // microseconds
    u32 editor_tick_count;
    f32 animation_accumulator;    // microseconds
    u32 frames_per_second;
    f32 play_seconds;
    f32 second_accumulator;       // milliseconds
    f32 timer_lerp;
    u8 key_repeat_armed;
    f32 key_repeat_delay;         // ticks
    f32 key_repeat_interval;
    f32 key_repeat_counter;
    fyr_random_state random_state;
};

}  // namespace fyr_editor
