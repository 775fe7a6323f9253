// The user interface: scale, fonts, layouts, list rows, popups and the
// per-frame flags of the windows.
// Plain data, zero at start (start values that are not zero are set by the
// Editor constructor): a base of the editor record (editor/shell/editor.h),
// so its fields are reached as `editor->name`.
#pragma once

#include <sparkweave/sparkweave.h>
#include <vorn_vulkan/vorn.h>

#include "editor/core/text.h"
#include "editor/ui/keys/input_queue.h"

struct ImFont;

namespace fyr_editor {

struct EffectEditorRecord;

struct InterfaceState {
    f32 ui_scale;
    f32 menu_bar_height;
    ImFont *title_font;
    ImFont *large_heading_font;
    fyr_str64 pending_layout;
    fyr_storage_map window_layouts;  // WindowLayout by name
    fyr_vector flat_rows;
    i32 row_cursor;
    u8 row_select_pending;
    u8 row_select_done;
    u8 escape_pressed;
    u8 effect_view_visible;
    u8 animation_view_visible;
    u8 sprite_data_view_visible;
    u8 focus_import_window;
    u8 properties_focused_once;
    u8 graphs_window_active;
    u8 shape_import_ready;
    u8 shape_import_dialog_open;
    u8 close_popup_requested;
    u8 rename_name_taken;
    u8 can_copy;
    u8 can_paste;
    u8 can_move_up;
    u8 can_move_down;
    u8 confirm_open;
    u8 error_open;
    u8 about_open;
    u8 about_shown;  // the About window is up until the user dismisses it
    u8 please_wait_open;
    u8 please_wait_close;
    i32 confirm_action;
    Text confirm_text;
    Text error_text;
    Text please_wait_text;
    fyr_vector notifications;  // Notification, oldest first
    i32 next_notification_id;
    EffectEditorRecord *reveal_record;
    f64 reveal_time;  // microseconds
    u8 reveal_active;
    // Input events of the main window waiting for their toolkit frame.
    fyr_keys::InputQueue input_queue;
};

}  // namespace fyr_editor
