// The main loop, requests and the per-frame interface (main_loop*.cpp,
// requests.cpp, draw_ui.cpp, status_bar.cpp).
// Plain data, zero at start (start values that are not zero are set by the
// Editor constructor): a base of the editor record (editor/shell/editor.h),
// so its fields are reached as `editor->name`.
#pragma once

#include <sparkweave/sparkweave.h>
#include <vorn_vulkan/vorn.h>

#include <atomic>

namespace fyr_editor {

struct MainLoopState {
    u8 frame_timing_started;     // the loop has read its first frame time
    u64 frame_last_time_us;      // clock when the last frame time was read
    u64 frame_second_us;         // frame time gathered towards the next frames_per_second
    u32 frame_second_count;      // passes counted in that time
    u64 pass_started_us;         // clock when the loop's last wait ended; 0 before the first pass
    u64 last_input_us;           // clock when a window event last cut the loop's idle wait short
    u32 refresh_interval_us;     // the monitor's refresh interval; 0 until the window is made
    u32 request_lock;            // spin lock word: posts and write-backs of the request slot
    std::atomic<u32> requests_posted;  // posts that took the slot
    std::atomic<u32> requests_done;    // value of requests_posted at the last write-back
    // What the status bar shows of the preview stage, taken once per pass
    // before the pass publishes its update (TakePreviewStatus), so that the
    // interface never waits for the stage's update thread.
    u8 status_playing;                        // the stage plays an effect
    const fyr_effect_descriptor *status_effect;  // the previewed instance's effect, or null
    i32 status_age_ms;                        // and its age
    u32 status_sprites;
    u32 status_ribbons;
};

}  // namespace fyr_editor
