// What the previews show this frame, as the editor's state decides it: the
// emitter whose shape is previewed, the floor under the particles, and the
// plain record the preview passes of render/ read when they execute.
#pragma once

#include "render/preview/preview_passes.h"

namespace fyr_editor {

class Editor;

// The selected particle emitter, else (with an effect current) the selected
// ribbon emitter; null when neither is live.
fyr_effect_descriptor *SelectedEmitter(Editor *editor);
// That emitter's image record, or null.
const fyr_image_record *SelectedEmitterImage(Editor *editor);
// The size of "Shape Target": that image's; 0 x 0 without an emitter or image.
TargetSize ShapeTargetSize(Editor *editor);

// The floor the background draws: from the current effect's camera settings
// (height 0 and shown without an effect); a sprite sheet on show takes the
// flag from the effect's animation settings, and a seamless sheet never
// shows the floor.
FloorSettings CurrentFloor(Editor *editor);

// The preview passes' record from the editor's state now: colours, grid
// settings, camera, floor, layers, sets and the shape preview. The passes
// draw the live preview with the import library's set when the previewed
// effect comes from the import library.
void FillPreviewPassData(Editor *editor, PreviewPassData *data);

}  // namespace fyr_editor
