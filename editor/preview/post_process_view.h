// Which post-processing applies this frame, read from the editor record into
// the plain record of the bloom and tone-mapping passes (render/preview/
// post_process_passes.h).
#pragma once

#include "render/preview/camera_maths.h"
#include "render/preview/post_process_passes.h"

namespace fyr_editor {

class Editor;

// The settings record the bloom chain applies: the current effect's
// sprite-sheet settings in the animation preview (mode 1), else its preview
// settings; null without a live current effect or its editor record.
const PostProcessSettings *BloomSettingsRecord(Editor *editor);
// The record the tone mapping applies: the sprite sheet's while it is shown,
// else the preview's; null as above.
const PostProcessSettings *TonemapSettingsRecord(Editor *editor);

// Where the blur centres (0 to 1 across the image): with "Use Effect
// Position" and a radial blur above 0, `position` projected through the
// uniform onto a width x height image, divided by the size; otherwise the
// record's own centre.
void ResolveBlurCenter(PostProcessSettings *settings, fyr_vec3 position, f32 width, f32 height,
                       const FyrUniform &uniform);

// The passes' record from the editor's state now.
void FillPostProcessPassData(Editor *editor, PostProcessPassData *data);

}  // namespace fyr_editor
