// What the overlay pass reads from the live preview: the size of an
// emitter's shape box as its instance plays, and the bounds of recorded
// sprite data at the playback position.
#pragma once

#include "editor/shell/editor.h"

namespace fyr_editor {

// The full width, height and depth of the emitter's shape: with a live
// instance in the preview stage, its size graphs at the instance's age times
// the effect's global emitter size graphs at the effect's age; otherwise the
// size graphs' first values.
vorn_vec3 EmitterShapeExtents(Editor *editor, fyr_effect_descriptor *emitter);

// The recorded bounds of `count` frames at `time` of a playback lasting
// `duration`: with position f = time / duration x count, the box of the
// frame the playback draws (the one after f's integer part; frame 0 for the
// last part of the playback and outside it, as the playback loops), blended
// towards the frame drawn next by f's fraction. False, with nothing
// written, when there is no frame, no duration or no valid time.
bool BlendSpriteDataBounds(const fyr_sprite_data_frame *frames, u32 count, f32 time, f32 duration,
                           vorn_vec3 *min_corner, vorn_vec3 *max_corner);

// The box of the sprite-data preview at its playback position, moved to the
// playback's position (also given): false when the playback manager holds
// no recorded data being played.
bool SpriteDataBoundsNow(Editor *editor, vorn_vec3 *min_corner, vorn_vec3 *max_corner, vorn_vec3 *position);

}  // namespace fyr_editor
