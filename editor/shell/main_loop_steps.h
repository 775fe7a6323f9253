// The steps of one pass of the main loop, shared by its files
// (main_loop.cpp, main_loop_ticks.cpp, main_loop_staging.cpp). Main thread
// only.
#pragma once

#include "editor/shell/editor.h"

namespace fyr_editor {

// Length of one animation frame at 60 frames per second, in microseconds.
constexpr f32 kAnimationFrameUs = 16666.666f;

// The records behind an effect's settings indices; null when the effect has
// no record there.
fyr_animation_settings *AnimationSettingsOf(fyr_effect_descriptor *effect);
fyr_sprite_data_settings *SpriteDataSettingsOf(fyr_effect_descriptor *effect);
CameraSettings *PreviewCameraSettingsOf(fyr_effect_descriptor *effect);
// The library's camera-settings record at `index`; null when there is none.
CameraSettings *LibraryCameraSettings(fyr_effect_library *library, i32 index);
// Whether the stage's current effect list has any effect (waits for its
// update); false while a recording thread holds the stage.
bool StageHasEffects(fyr_stage *stage);
// The same, with the index of the first effect of the list in `index`.
bool FirstStageEffect(fyr_stage *stage, u32 *index);

// Camera turning with the right button; true when the camera looks around
// this pass (the cursor is then disabled in the ticks).
bool UpdateCameraTurning(Editor *editor, vorn_camera *camera);
// The right button over a path node: a click opens the node's menu unless
// the gesture becomes a camera turn. Runs inside each toolkit frame, before
// the windows are drawn, so that it sees every frame's clicks once.
void UpdatePathNodeMenu(Editor *editor);
// The fixed-step ticks of the pass: each publishes the preview updates and
// draws the interface.
void RunTimerTicks(Editor *editor, vorn_camera *camera, bool looking);
// Copies this frame's instance data of the current preview mode into the
// buffers of frame in flight `fif`.
void StageInstances(Editor *editor, u32 fif, f32 elapsed_ms);

}  // namespace fyr_editor
