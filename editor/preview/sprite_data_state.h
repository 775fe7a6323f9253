// Sprite-data playback and baking (editor/preview/sprite_data_*.cpp): the GPU
// objects of the playback, what the playback chain reads each frame, the
// baking thread and the sprite-data view's edit state.
// Plain data, zero at start (start values that are not zero are set by the
// Editor constructor): a base of the editor record (editor/shell/editor.h),
// so its fields are reached as `editor->name`.
#pragma once

#include <sparkweave/sparkweave.h>

#include <atomic>

#include "render/preview/sprite_data_passes.h"

namespace fyr_editor {

struct SpriteDataState {
    SpriteDataGpu sprite_data_gpu;           // made by CreateSpriteDataComputes
    SpriteDataPassData sprite_data_pass;     // the playback chain's record, filled each frame
    fyr_effect_descriptor *sprite_data_effect;  // the effect whose sprite data is set up for playback
    // Baking: requested by the view, started and collected by
    // DrawBakingProgress, run by BakeSpriteDataThread.
    u8 bake_requested;
    std::atomic<u8> bake_done;
    std::atomic<u32> bake_stage;   // the recorder's progress word
    fyr_thread_handle bake_thread;  // null when none
    u32 bake_thread_id;            // 0 when none
    u8 bake_popup_open;
    u8 bake_recorded;              // the last bake's recording succeeded
    u8 bake_compresses;            // the bake's playback speed is below 1 (the popup's four steps)
    // What the thread bakes, taken on the main thread when the bake starts
    // (the selection may change while it runs).
    fyr_effect_descriptor *bake_effect;
    fyr_sprite_data_settings *bake_settings;
    // The sprite-data view.
    u8 sprite_options_open;
    i32 sprite_length_edit;        // "Length" being edited
    f32 sprite_rate_edit;          // "Recording Frame Rate" being edited
    fyr_vec2 sprite_canvas_size;
    u8 sprite_canvas_hovered;
    u8 playback_upload_needed;
    u32 sprite_data_playback_owner;  // set by the animation tab when it used the playback manager
    // The animation tab's synchronous recording (RecordAnimationSpriteData).
    fyr_sprite_data animation_sprite_data;
    u32 animation_length;            // frames recorded
};

}  // namespace fyr_editor
