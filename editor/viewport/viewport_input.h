// What the viewport's gizmos, node picking and overlays share: the picking
// ray under the mouse, the preview camera's position and the path scratch
// buffers as node arrays.
#pragma once

#include "editor/shell/editor.h"
#include "editor/viewport/viewport_maths.h"

namespace fyr_editor {

struct PickingRay {
    vorn_vec3 origin;
    vorn_vec3 direction;
};

// The ray under the mouse over the preview canvas, from the preview camera's
// uniform of the last frame and the view mode of the current camera
// settings.
PickingRay BuildPickingRay(Editor *editor);
i32 CurrentViewMode(Editor *editor);
vorn_vec3 EffectPositionOf(const Editor *editor);
// Path scratch buffer `i` (0 displayed nodes, 1 the grab copy), laid out on
// first use; arrays of null when that fails.
NodeArrays PathScratch(Editor *editor, i32 i);
// The path's points.
NodeArrays PathPoints(fyr_emitter_path *path);
// Points of the path the gizmos and picking may use (0 when the arrays do
// not hold them all or the scratch buffers are too small).
i32 UsablePathCount(const fyr_emitter_path *path);

}  // namespace fyr_editor
