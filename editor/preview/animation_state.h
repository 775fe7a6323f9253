// The Animation tab and the export of sprite sheets (editor/preview/
// animation_*.cpp): the tab's view and popups, the image processor of the
// export and what the last export measured.
// Plain data, zero at start: a base of the editor record (editor/shell/
// editor.h), so its fields are reached as `editor->name`.
#pragma once

#include <sparkweave/sparkweave.h>

#include "render/preview/sprite_sheet_export.h"

namespace fyr_editor {

struct AnimationState {
    ImageProcessor image_processor;   // made with the sprite-data objects
    u32 sprite_sheet_size[2];         // width and height of the last export's sheet
    f32 animation_view_zoom;          // the canvas zoom; 0 until the tab first draws (then 1)
    u8 animation_popup_open;          // one of the tab's popups was drawn this frame
    u8 show_frame_border;
    u8 animation_moving;              // a position, offset, zoom or scale control is dragged
    fyr_vec2 animation_view_size;     // the canvas, at least 1 x 1
    fyr_vec2 animation_view_half_size;
    // The last export: seconds spent rendering frames and writing files, and
    // the files written.
    f64 export_render_seconds;
    f64 export_write_seconds;
    u32 export_files_written;
};

}  // namespace fyr_editor
