// What the effect and emitter rows keep between frames (a base of the editor
// record, editor/shell/editor.h): the area-size drag's changed graphs until
// it is released, the image handle drag, and whether the effect offset drag
// is held (the viewport draws the handle while it is).
#pragma once

#include <sparkweave/sparkweave.h>

namespace fyr_editor {

struct PropertyRowsState {
    u8 area_size_changed[3];     // width, height, depth graphs changed by the held area-size drag
    u8 image_handle_dragging;    // the left button went down on the image and is still held
    u8 image_handle_changed;     // the held handle drag moved the handle
    u8 effect_offset_dragging;   // the effect offset drag is held this frame
};

}  // namespace fyr_editor
