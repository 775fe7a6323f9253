// The editor record's members of the preview camera and the Preview tab:
// plain data, zero at start (the non-zero start values are set by the
// Editor constructor). The record reaches them as its own members.
#pragma once

#include <sparkweave/sparkweave.h>

namespace fyr_editor {

// The cursor as mouse look last saw it, in window pixels.
struct MouseLook {
    f64 last_x, last_y;
    f64 delta_x, delta_y;  // previous position minus current position
};

// Bytes of the camera clipboard: position, pitch, yaw, field of view, floor
// height, isometric scale, the isometric and hide-floor bytes and two spare.
constexpr u32 kCameraClipboardSize = 36;

// Seconds the trail mode leaves the effect where a drag put it.
constexpr f32 kTrailPauseSeconds = 4.0f;

struct PreviewCameraState {
    // Camera (editor/preview/preview_camera*.cpp)
    fyr_vec3 pick_ray;         // the last screen ray (a point minus the eye), or the camera's front
    MouseLook mouse_look;
    u8 camera_clipboard[kCameraClipboardSize];
    u8 camera_clipboard_filled;
    u8 effect_drag_started;
    u8 mouse_looking;          // the right button turns the camera this frame    // the restart of a left-button drag's first frame was done
    // Preview tab (editor/preview/preview_tab*.cpp)
    fyr_vec2 preview_size;            // display size of the preview image, at least 1 x 1
    fyr_vec2 preview_half_size;
    fyr_vec2 preview_screen_origin;   // screen position of the image's top-left corner
    fyr_vec2 preview_mouse_position;  // the cursor relative to that corner
    f32 scrub_time;                   // ms shown by the time slider
    u8 scrub_advanced;                // the current slider edit moved the effect forward
    u8 solo_mode;
    u8 show_emitter_handles;
    u8 sprite_data_baking;            // the window shows the sprite-data view
    f32 bookmark_insert_time;         // ms, where "Insert bookmark" puts a bookmark
    i32 bookmark_context_index;       // -1 none
    i32 bookmark_drag_index;          // -1 none
    u8 bookmark_drag_moved;
};

}  // namespace fyr_editor
