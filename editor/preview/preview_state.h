// The state of the live preview that edits bring up to date: how an edit
// reaches the effect playing in the preview stage (copied into the live
// emitter instances, or a restart, optionally re-simulated up to the time
// being watched), and the test that tells the automatic replay the previewed
// effect has finished. The operations themselves are methods of the editor
// record (editor.h, "Preview state").
#pragma once

#include <sparkweave/sparkweave.h>

namespace fyr_editor {

class Editor;

// The editor record's members of the preview state (a base of EditorMembers;
// every member starts zero).
struct PreviewState {
    u32 preview_seed;               // the stage's seed of every restart while "resimulate_on_edit" is on
    u32 preview_descriptor_count;   // descriptors of the previewed effect, counted at each restart
    u32 preview_frame_count;        // frames since the last restart (with `preview_time_ms`, its timer)
    u8 preview_advanced_restart;    // the last restart ran the effect ahead
    i32 free_draw_stroke_has_nodes; // the free-draw stroke being drawn has put down nodes
};

// What RefreshPreview does after an edit.
enum PreviewRefreshKind : i32 {
    kRefreshInPlace = 0,         // copy the edit into the live instances
    kRefreshInPlaceShown = 1,    // the same; a paused preview gets three zero-time updates so it shows
    kRefreshInPlaceOther = 2,    // as 0
    kRefreshRestart = 3,         // restart (re-simulated up to the current time when resimulating)
    kRefreshRestartIfNeeded = 4, // restart a single-shot emitter or a paused preview, else as 0
};

// Zero-time updates a paused preview gets after an in-place refresh of kind 1.
constexpr i32 kPausedRefreshFrames = 3;
// The first milliseconds of an effect, during which it never counts as idle.
constexpr f32 kIdleMinimumAgeMs = 1000.0f;
// Added to a child's spawn delay in the idle test, milliseconds.
constexpr f32 kIdleDelayMarginMs = 100.0f;

// Whether the effect instance `instance_index` of the stage has finished:
// no particle emitter holds particles or is still younger than the
// instance's age, no ribbon emitter has live ribbons, the instance is older
// than a second, older than every child's spawn delay (plus 100 ms), and
// older than the longest time its non-single children spawn for. Waits for
// the stage's running update. False for a missing stage or instance.
bool PreviewStageIsIdle(fyr_stage *stage, u32 instance_index);

// The effect state at `index` of the stage, or null when there is none.
fyr_effect_state *PreviewEffectState(fyr_stage *stage, i32 index);

// Sets or clears the "attached to the camera" mark of the stage's effect
// state at `index`: an attached effect moves with the camera every frame, so
// its motion is not interpolated between updates.
void MarkPreviewEffectAttached(fyr_stage *stage, i32 index, bool attached);

// Marks the graph lookup data for upload in every frame in flight.
void MarkLookupDataDirty(Editor *editor);

// Gives the preview set's layer the particles of the stage's last update
// (nothing without the layer).
void RenderPreviewLayer(Editor *editor);

// The preview's play time and its automatic restarts, once per displayed
// frame (the preset view's trail clock runs whenever nothing is paused);
// while the effect preview plays the play clocks advance; the effect
// restarts when it has finished (autoplay -1), every `autoplay_effect`
// seconds, and, while re-simulating, once the preview time passes the
// effect's length (an endless effect's: the autoplay interval, else 5 s) or
// its end bookmark. Restarts go to the start bookmark while re-simulating.
void RunAutomaticRestarts(Editor *editor, f32 elapsed_ms);

// The instance control flags of a particle emitter state from its emitter's
// current flags and records, as the preview's in-place update sets them:
// computed afresh, keeping the bits of `previous` that the stage owns
// (single shot done, ribbon orientation).
u32 PreviewEmitterControlFlags(const fyr_stage *stage, fyr_effect_descriptor *emitter, u32 previous);

// After an edit of the current effect's settings (seed, camera fit): the
// child emitters' flags brought up to date, the playing preview's current
// emitter or ribbon set up again, and the library marked modified.
void RefreshPreviewAfterEffectEdit(Editor *editor);

// Whether an emission path has a rotation that the particles follow.
bool PathRotates(const fyr_emitter_path *path);

}  // namespace fyr_editor
