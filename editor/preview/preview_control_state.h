// How the preview plays: pausing, stepping, modes and play time.
// Plain data, zero at start (start values that are not zero are set by the
// Editor constructor): a base of the editor record (editor/shell/editor.h),
// so its fields are reached as `editor->name`.
#pragma once

#include <sparkweave/sparkweave.h>
#include <vorn_vulkan/vorn.h>

namespace fyr_editor {

struct PreviewControlState {
    u8 paused;
    u8 step_once;
    u8 scrub_pending;
    u8 stage_update_published;
    u8 animation_playing;
    u8 sprite_data_playing;
    u8 preset_preview_open;
    u8 dpi_changed;
    u8 magenta_mask;
    i32 preview_mode;  // 0 effect, 1 animation, 2 sprite data
    i32 zero_time_updates;
    f32 autoplay_counter;  // seconds
    f32 trail_timeout;     // seconds
    f32 preview_time_ms;
    f32 effect_duration_ms;
    fyr_storage_map debug_values;  // f32 by name, for display only
};

}  // namespace fyr_editor
