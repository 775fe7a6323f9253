// The preview's automatic restarts while it plays: when the effect has
// finished (replay on end), every so many seconds, and, while re-simulating,
// when the preview time passes the effect's length or its end bookmark.
#include "editor/library/effect_records.h"
#include "editor/preview/preview_state.h"
#include "editor/shell/editor.h"
#include "editor/shell/main_loop_steps.h"

namespace fyr_editor {

namespace {

// The preview time after which an endless effect restarts, per second of
// the autoplay interval, or in all when there is none.
constexpr f32 kEndlessRestartMs = 5000.0f;

// The current effect's record, or null.
EffectEditorRecord *CurrentRecord(Editor *editor) {
    return editor->HasCurrentEffect() ? editor->GetEffectRecord(fyr__get_descriptor_user_data(editor->current_effect))
                                      : nullptr;
}

// A restart at the start bookmark while re-simulating, else at the start.
f32 StartMarker(Editor *editor) {
    const EffectEditorRecord *record = editor->resimulate_on_edit ? CurrentRecord(editor) : nullptr;
    return record ? record->restart_time : 0.0f;
}

bool ReplayWhenFinished(Editor *editor) {
    return editor->HasCurrentEffect() && editor->autoplay_effect == -1 && StageHasEffects(editor->preview_stage) &&
           PreviewStageIsIdle(editor->preview_stage, (u32)editor->preview_effect_index);
}

// Whole seconds of play: the autoplay interval and the trail timeout.
void CountPlaySecond(Editor *editor) {
    if (editor->second_accumulator < 1000.0f) return;
    if (editor->autoplay_effect > 0) {
        editor->autoplay_counter += 1.0f;
        if (editor->autoplay_counter >= (f32)editor->autoplay_effect) {
            editor->autoplay_counter = 0.0f;
            editor->RestartPreviewEffect(0.0f);
        }
    }
    editor->second_accumulator = 0.0f;
    if (editor->trail_timeout > 0.0f) editor->trail_timeout -= 1.0f;
}

// Re-simulating: the preview time past the effect's length (an endless
// effect's limit) or past the end bookmark.
bool PastTheEnd(Editor *editor) {
    if (!editor->resimulate_on_edit) return false;
    f32 limit = editor->effect_duration_ms;
    if (limit == 0.0f) limit = editor->autoplay_effect > 0 ? (f32)editor->autoplay_effect * 1000.0f : kEndlessRestartMs;
    if (editor->preview_time_ms > limit) return true;
    const EffectEditorRecord *record = CurrentRecord(editor);
    return record && record->restart_length != 0.0f && editor->preview_time_ms > record->restart_length;
}

}  // namespace

void RunAutomaticRestarts(Editor *editor, f32 elapsed_ms) {
    if (editor->paused || editor->preview_mode != 0) return;
    editor->play_seconds += elapsed_ms / 1000.0f;
    editor->second_accumulator += elapsed_ms;
    editor->preview_time_ms += elapsed_ms;
    editor->preview_frame_count += 1;
    if (ReplayWhenFinished(editor)) editor->RestartPreviewEffect(StartMarker(editor));
    CountPlaySecond(editor);
    if (PastTheEnd(editor)) editor->RestartPreviewEffect(StartMarker(editor));
}

}  // namespace fyr_editor
