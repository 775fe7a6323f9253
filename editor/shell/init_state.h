// Initialisation, fonts and theme (init.cpp, name_tables.cpp, fonts.cpp,
// theme.cpp, new_library.cpp).
// Plain data, zero at start (start values that are not zero are set by the
// Editor constructor): a base of the editor record (editor/shell/editor.h),
// so its fields are reached as `editor->name`.
#pragma once

#include <sparkweave/sparkweave.h>
#include <vorn_vulkan/vorn.h>

struct ImFont;

namespace fyr_editor {

struct InitState {
    u8 draw_outlines;                // "draw_outlines"
    u8 only_play_selected_emitter;   // "only_play_selected_emitter"
    u8 preview_trail_mode;           // "preview_trail_mode"
    i32 sprite_data_tab_use_compute; // "sprite_data_tab_use_compute" as the file had it (1: continuous time)
    u32 path_node_color;             // "path_node_color": packed RGBA, red in the lowest byte
    u32 path_line_color;             // "path_line_color"
    f32 path_node_color_floats[4];   // the same as four floats, each byte / 255
    f32 path_line_color_floats[4];
    f32 path_node_scale;             // "path_node_scale"
    f32 path_line_size;              // "path_line_size"
    fyr_path_point_arrays path_scratch_arrays[2];  // the arrays of `path_scratch_points`
    fyr_stream font_data[4];  // Lato-Regular, Lato-Italic, Lato-Black, Lucide as read; the atlas does not own them
    ImFont *italic_font;      // Lato-Italic 18 px (title_font is Lato-Black 18 px)
    ImFont *small_font;       // Lato-Regular 14 px
    ImFont *heading_fonts[3]; // Lato-Black 28, 23 and 20 px (large_heading_font is the first)
};

}  // namespace fyr_editor
