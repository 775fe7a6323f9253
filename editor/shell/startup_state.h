// Start-up, window callbacks and shut-down (startup.cpp, window_callbacks.cpp,
// teardown.cpp).
// Plain data, zero at start (start values that are not zero are set by the
// Editor constructor): a base of the editor record (editor/shell/editor.h),
// so its fields are reached as `editor->name`.
#pragma once

#include <sparkweave/sparkweave.h>
#include <vorn_vulkan/vorn.h>

namespace fyr_editor {

struct StartupState {
    f32 camera_mouse_sensitivity;   // "camera_mouse_sensitivity"
    f32 preview_zoom;               // "preview_zoom"
    i32 preview_texture_scale;      // 1 to 3
    u8 first_run_layout_pending;    // the main menu selects the "Modern" layout once
    i32 previous_window_width;      // the main window's width before the last size event; 0 until known
    i32 previous_window_height;     // and its height
};

}  // namespace fyr_editor
