// Restarting the previewed effect and refreshing the preview after an edit.
#include "editor/preview/preview_state.h"
#include "editor/shell/editor.h"
#include "editor/shell/main_loop_steps.h"

namespace fyr_editor {

fyr_effect_state *PreviewEffectState(fyr_stage *stage, i32 index) {
    if (!stage || index < 0 || (u32)index >= stage->effect_states.count) return nullptr;
    return fyr__get_effect_state(stage, (u32)index);
}

void MarkPreviewEffectAttached(fyr_stage *stage, i32 index, bool attached) {
    fyr_effect_state *instance = PreviewEffectState(stage, index);
    if (!instance) return;
    if (attached) instance->state_flags |= FYR_EFFECT_STATE_NO_INTERPOLATION;
    else instance->state_flags &= ~FYR_EFFECT_STATE_NO_INTERPOLATION;
}

void RenderPreviewLayer(Editor *editor) {
    vorn_layer *layer = editor->preview_render.layer.value ? vorn_GetLayer(editor->preview_render.layer) : nullptr;
    if (!layer) return;
    vorn_ResetLayer(layer);
    editor->RenderParticles(layer);
}

bool Editor::HasCurrentRibbon() {
    if (!current_effect || !current_ribbon) return false;
    if (IsLiveItem(current_ribbon)) return true;
    current_ribbon = nullptr;
    return false;
}

void Editor::ClearSelection() {
    current_effect = nullptr;
    current_emitter = nullptr;
    path_edit = nullptr;
    current_ribbon = nullptr;
    selected_item = nullptr;
    if (preview_stage) fyr_ClearParticles(preview_stage, false);
}

namespace {

// The effect's preview camera record, or null when its index names none.
const CameraSettings *AttachedCamera(fyr_effect_descriptor *effect) {
    const CameraSettings *camera = PreviewCameraSettingsOf(effect);
    return camera && camera->attach_effect_to_camera ? camera : nullptr;
}

// Adds the effect to the stage run ahead by `advance_ms` on top of its own
// warm-up, less the update step that the first publication adds anyway.
void AddEffectRunAhead(fyr_stage *stage, fyr_effect_descriptor *effect, f32 advance_ms, f32 tick_ms) {
    const f32 warmup = effect->warmup_time;
    if (advance_ms > 0.0f) effect->warmup_time = std::max(0.0f, warmup + advance_ms - tick_ms);
    fyr_AddEffectToStage(stage, effect);
    effect->warmup_time = warmup;
}

}  // namespace

void Editor::RestartPreviewEffect(f32 advance_ms) {
    if (!preview_stage) return;
    fyr_WaitForStageUpdate(preview_stage);
    if (HasCurrentEmitter()) fyr__update_emitter_flags(current_emitter);
    if (!HasCurrentEffect()) return;
    fyr_effect_descriptor *effect = current_effect;
    preview_descriptor_count = fyr__count_effects_recursive(effect, 0);
    fyr_ReleaseStageMemory(preview_stage, (i32)effect->release_memory_value);
    // The same seed gives the same particles, so that a re-simulated restart
    // continues the picture the user was watching.
    if (resimulate_on_edit) fyr_SetStageSeed(preview_stage, preview_seed);
    AddEffectRunAhead(preview_stage, effect, advance_ms, tick_ms);
    preview_library = effect->library;
    if (PreviewEffectState(preview_stage, preview_effect_index)) {
        MarkPreviewEffectAttached(preview_stage, preview_effect_index, AttachedCamera(effect) != nullptr);
        // The stage composes the position with the effect's own transform
        // in each update.
        fyr_SetEffectPosition(preview_stage, (u32)preview_effect_index, effect_position);
    }
    preview_time_ms = 0.0f;
    preview_frame_count = 0;
    if (advance_ms > 0.0f) preview_advanced_restart = 1;
}

namespace {

// The emitter whose single-shot flag decides a refresh of kind 4: the
// current particle emitter, else the current ribbon; null without either.
fyr_effect_descriptor *RefreshedEmitter(Editor *editor) {
    if (editor->HasCurrentEmitter()) return editor->current_emitter;
    return editor->HasCurrentRibbon() ? editor->current_ribbon : nullptr;
}

void RefreshInPlace(Editor *editor) {
    if (editor->HasCurrentEmitter()) editor->SetUpPreviewForEmitter(editor->current_emitter, !editor->resimulate_on_edit);
    else if (editor->HasCurrentRibbon()) editor->SyncPreviewEmitter(editor->current_ribbon);
}

}  // namespace

void Editor::RefreshPreview(i32 kind) {
    if (!StageHasEffects(preview_stage)) return;
    const fyr_effect_state *instance = PreviewEffectState(preview_stage, preview_effect_index);
    const f32 advance_ms = resimulate_on_edit && instance ? instance->time_alive : 0.0f;
    if (HasCurrentEmitter()) fyr__update_emitter_flags(current_emitter);
    switch (kind) {
        case kRefreshInPlace:
        case kRefreshInPlaceOther: RefreshInPlace(this); break;
        case kRefreshInPlaceShown:
            RefreshInPlace(this);
            zero_time_updates = paused ? kPausedRefreshFrames : 0;
            break;
        case kRefreshRestart: RestartPreviewEffect(advance_ms); break;
        case kRefreshRestartIfNeeded: {
            const fyr_effect_descriptor *emitter = RefreshedEmitter(this);
            if (paused || (emitter && (emitter->option_flags & FYR_OPTION_SINGLE))) RestartPreviewEffect(advance_ms);
            else RefreshInPlace(this);
            break;
        }
        default: break;
    }
}

}  // namespace fyr_editor
