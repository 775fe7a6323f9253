// Baking sprite data: the view requests a bake, DrawBakingProgress starts
// the baking thread with the modal popup "Recording Particles", shows the
// recorder's progress and collects the thread once it is done. The thread
// has the main thread clear the preview stage (request 6), then records the
// effect on it. While it exists the main thread reads nothing of the effect
// being baked: the view draws nothing of it, staging skips the sprite data
// and the commands that would change the library are refused.
//
// Also the synchronous recording of the animation tab.
#include <imgui.h>

#include "editor/preview/sprite_data_options.h"
#include "editor/shell/editor.h"
#include "editor/shell/main_loop_steps.h"
#include "editor/shell/notifications.h"

namespace fyr_editor {

namespace {

constexpr const char *kBakePopup = "Recording Particles";
constexpr f32 kBakePopupWidth = 250.0f;
constexpr u32 kAutoSetFrameLimit = 99999;
constexpr f32 kAnimationRateBase = 60.0f;

void BakeSpriteDataThread(void *user_data) { static_cast<Editor *>(user_data)->BakeSpriteData(); }

bool HasToolkit() { return ImGui::GetCurrentContext() != nullptr; }

// The popup: the recorder's stage as a line and a bar of the full width.
void DrawBakePopup(Editor *editor) {
    if (!HasToolkit()) return;
    const bool open = ImGui::IsPopupOpen(kBakePopup);
    if (!editor->bake_popup_open && !open) return;
    if (editor->bake_popup_open && !open) ImGui::OpenPopup(kBakePopup);
    const ImGuiViewport *viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + viewport->Size.x * 0.5f, viewport->Pos.y + viewport->Size.y * 0.5f),
                            ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(kBakePopupWidth * editor->ui_scale, 0.0f));
    if (!ImGui::BeginPopupModal(kBakePopup, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    const BakeProgress progress = BakeProgressOf(editor->bake_stage.load(), editor->bake_compresses != 0);
    if (progress.text) ImGui::TextUnformatted(progress.text);
    ImGui::ProgressBar(progress.fraction, ImVec2(-1.0f, 0.0f));
    // A collected bake closes the popup.
    if (!editor->bake_popup_open) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

}  // namespace

void Editor::StartBake() {
    fyr_sprite_data_settings *s = HasCurrentEffect() ? SpriteDataSettingsOf(current_effect) : nullptr;
    if (!s) {
        bake_requested = 0;
        return;
    }
    main_thread_id = (u32)fyr__platform_thread_id();
    bake_effect = current_effect;
    bake_settings = s;
    bake_compresses = s->playback_speed < 1.0f;
    bake_recorded = 0;
    bake_done.store(0);
    bake_stage.store(FYR_RECORDING_MEASURING);
    sprite_data_ready.store(0);
    if (HasLiveAnimationManager()) fyr_ResetAnimationManager(animation_manager);
    bake_popup_open = 1;
    bake_thread = fyr__platform_start_thread(BakeSpriteDataThread, this, "Sprite Data Baking");
    if (bake_thread) return;
    // Nothing runs: the request goes, so that the view does not ask again
    // until the settings change.
    bake_requested = 0;
    bake_popup_open = 0;
    s->flags &= ~kSpriteDataRebake;
    PushNotification(kIconAlert, "Error", "%s", "The sprite data could not be baked: no thread could be started.");
}

void Editor::CollectBake() {
    fyr__platform_join_thread(bake_thread);
    bake_thread = nullptr;
    bake_thread_id = 0;
    fyr_sprite_data_settings *s = IsLiveItem(bake_effect) ? bake_settings : nullptr;
    if (s) {
        s->flags &= ~kSpriteDataRebake;
        sprite_length_edit = (i32)s->frames;
        sprite_rate_edit = s->recording_frame_rate;
        s->current_frame = 1;
        s->playback_time = 0.0f;
    }
    if (s && !bake_recorded)
        PushNotification(kIconAlert, "Error", "The sprite data of %s could not be recorded.", bake_effect->name.data);
    bake_effect = nullptr;
    bake_settings = nullptr;
    request_frames.store(0);
    playback_upload_needed = 1;
    bake_requested = 0;
    bake_popup_open = 0;
}

void Editor::DrawBakingProgress() {
    // A bake records on the preview stage, which a file operation may be
    // using: it starts once none runs.
    const bool files_idle = !file_op_pending && !file_op_thread && !recovery_thread;
    if (bake_requested && !bake_thread && !bake_done.load() && files_idle) StartBake();
    if (bake_done.load() && bake_thread) CollectBake();
    DrawBakePopup(this);
}

void Editor::BakeSpriteData() {
    bake_thread_id = (u32)fyr__platform_thread_id();
    // The main thread empties the preview stage before it is recorded on; a
    // closing editor withdraws the request and nothing is recorded.
    bool recorded = false;
    if (preview_stage && ClearPreviewStage()) {
        bake_stage.store(FYR_RECORDING_MEASURING);
        recorded = fyr__record_sprite_data(preview_stage, bake_effect, bake_settings, nullptr,
                                           bake_settings->recording_frame_rate, preview_stage->camera, &bake_stage);
    }
    bake_recorded = recorded ? 1 : 0;
    bake_done.store(1);
}

void Editor::RecordAnimationSpriteData(fyr_stage *stage, u32 frames, u32 frame_offset, u32 extra_frames) {
    if (!HasCurrentEffect() || !stage) return;
    fyr_animation_settings *a = AnimationSettingsOf(current_effect);
    if (!a) return;
    fyr__free_sprite_data(&animation_sprite_data);
    if ((a->animation_flags & kSpriteDataAutoSetFrames) && !(a->animation_flags & kSpriteDataLoop) &&
        fyr__is_finite_effect(current_effect))
        frames = kAutoSetFrameLimit;
    const f32 previous_rate = updates_per_second_value;
    const f32 rate = (a->playback_speed > 0.0f ? a->playback_speed : 1.0f) * kAnimationRateBase;
    SetUpdateFrequency(rate);
    stage->recording_length = (f32)frames * 1000.0f / rate - 1.0f;
    fyr_sprite_data_settings s = {};
    s.frames = a->frames;
    s.frame_offset = frame_offset;
    s.extra_frames_count = extra_frames;
    s.seed = a->seed;
    s.flags = a->animation_flags;
    s.playback_speed = 1.0f;
    s.recording_frame_rate = rate;
    fyr_RecordSpriteData(current_effect, &s, &animation_sprite_data, stage, rate, stage->camera);
    a->frames = s.frames;
    animation_length = s.frames;
    SetUpdateFrequency(previous_rate > 0.0f ? previous_rate : kAnimationRateBase);
    fyr_SetStageFlag(stage, false);
}

}  // namespace fyr_editor
