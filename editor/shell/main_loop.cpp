// The main loop: one pass per displayed frame. A pass polls the window's
// events, measures the frame time, lets the renderer free what it deferred
// and begins a frame; when the frame begins it advances the preview timing,
// runs the fixed-step ticks (main_loop_ticks.cpp), moves the camera with the
// keys, stages the instance data of the preview (main_loop_staging.cpp),
// builds the frame graph and ends the frame. A pass without a tick draws no
// new interface but still renders and presents.
#include <GLFW/glfw3.h>
#include <imgui.h>

#include "editor/platform/clock.h"
#include "editor/preview/preview_state.h"
#include "editor/preview/preview_uploads.h"
#include "editor/shell/device_loss.h"
#include "editor/shell/main_loop_steps.h"
#include "render/ui/imgui_textures.h"

namespace fyr_editor {

namespace {

// The time between frames in which frames are counted for frames_per_second.
constexpr u64 kFrameCountWindowUs = 1000000;
// play_seconds starts again from 0 above this.
constexpr f32 kPlaySecondsLimit = 4294967296.0f;

bool WindowWantsToClose(const Editor *editor) {
    return !editor->window.window || glfwWindowShouldClose(editor->window.window);
}

// The microseconds since the last pass, added to the editor's accumulators;
// counts the pass towards frames_per_second.
f32 MeasureFrameTime(Editor *editor) {
    if (!editor->frame_timing_started) editor->ResetFrameTiming();
    const u64 elapsed_us = NowMicroseconds() - editor->frame_last_time_us;
    const f32 elapsed = (f32)elapsed_us;
    editor->editor_tick_accumulator += elapsed;
    editor->frame_last_time_us = NowMicroseconds();
    editor->animation_accumulator += elapsed;
    editor->frame_second_us += elapsed_us;
    editor->frame_second_count += 1;
    if (editor->frame_second_us >= kFrameCountWindowUs) {
        editor->frame_second_us -= kFrameCountWindowUs;
        editor->frames_per_second = editor->frame_second_count;
        editor->frame_second_count = 0;
    }
    return elapsed;
}

// In animation mode the current effect's animation advances one frame per
// pass at most, once a frame's time has gathered.
void AdvanceAnimationPlayback(Editor *editor) {
    if (!editor->HasCurrentEffect()) return;
    if (editor->preview_mode != 1 || !editor->animation_playing) {
        editor->animation_accumulator = 0.0f;
        return;
    }
    if (editor->animation_accumulator <= kAnimationFrameUs) return;
    if (fyr_animation_settings *record = AnimationSettingsOf(editor->current_effect)) {
        record->current_frame += 1;
        if (record->current_frame > record->frames) record->current_frame -= record->frames;
    }
    editor->animation_accumulator -= kAnimationFrameUs;
}

// The editor's own tick (at most one per pass): counts ticks and drives the
// key repeat of the list keys.
void RunEditorTick(Editor *editor) {
    if (editor->editor_tick_accumulator < editor->tick_ms * 1000.0f) return;
    editor->editor_tick_count += 1;
    if (editor->editor_tick_accumulator >= 2.0f * editor->tick_us) editor->editor_tick_accumulator = 0.0f;
    else editor->editor_tick_accumulator -= editor->tick_us;
    if (editor->play_seconds > kPlaySecondsLimit) editor->play_seconds = 0.0f;
    editor->CountKeyRepeatTick();
}

// The camera the pass works on; the preview camera's position is remembered
// before it may move.
vorn_camera *ChooseCamera(Editor *editor) {
    if (editor->preview_mode == 1) return &editor->animation_camera;
    const vorn_vec3 position = editor->preview_camera.position;
    editor->previous_camera_position = {position.x, position.y, position.z};
    return &editor->preview_camera;
}

void FinishTicks(Editor *editor) {
    vorn_TimerSet(&editor->tick_timer);
    {
        FYR_ZONE("Upload Lookup Data");
        UploadLookupData(editor);
    }
    vorn_TimerSet(&editor->tick_timer);
    editor->timer_lerp = (f32)vorn_TimerLerp(&editor->tick_timer);
}

// While the right button is down over the preview, W, A, S and D (and the
// Up and Down arrows) fly the camera by the camera speed of the previewed
// effect's camera settings; while a path is edited they pan in its drawing
// plane instead.
void PanInDrawingPlane(vorn_vec3 *position, i32 plane, f32 distance) {
    if (plane < 0 || plane > 2) return;
    // XZ: W and S along x, A and D along z; XY: y and x; YZ: y and -z.
    f32 *up = plane == 0 ? &position->x : &position->y;
    f32 *side = plane == 1 ? &position->x : &position->z;
    const f32 side_sign = plane == 2 ? -1.0f : 1.0f;
    if (ImGui::IsKeyDown(GLFW_KEY_W)) *up += distance;
    if (ImGui::IsKeyDown(GLFW_KEY_S)) *up -= distance;
    if (ImGui::IsKeyDown(GLFW_KEY_A)) *side -= side_sign * distance;
    if (ImGui::IsKeyDown(GLFW_KEY_D)) *side += side_sign * distance;
}

void FlyCamera(vorn_camera *camera, f32 distance) {
    if (ImGui::IsKeyDown(GLFW_KEY_W)) vorn_CameraMoveForward(camera, distance);
    if (ImGui::IsKeyDown(GLFW_KEY_S)) vorn_CameraMoveBackward(camera, distance);
    if (ImGui::IsKeyDown(GLFW_KEY_UP)) vorn_CameraMoveUp(camera, distance);
    if (ImGui::IsKeyDown(GLFW_KEY_DOWN)) vorn_CameraMoveDown(camera, distance);
    if (ImGui::IsKeyDown(GLFW_KEY_A)) vorn_CameraStrafeLeft(camera, distance);
    if (ImGui::IsKeyDown(GLFW_KEY_D)) vorn_CameraStrafeRight(camera, distance);
}

void MoveCameraWithKeys(Editor *editor, vorn_camera *camera, f32 elapsed_ms) {
    CameraSettings *settings = LibraryCameraSettings(editor->library, editor->camera_settings_index);
    if (!settings || !editor->preview_hovered || !ImGui::IsMouseDown(ImGuiMouseButton_Right)) return;
    const f32 distance = elapsed_ms / 1000.0f * settings->camera_speed;
    ImGui::SetWindowFocus(nullptr);
    if (editor->path_editing) PanInDrawingPlane(&camera->position, editor->drawing_plane, distance);
    else FlyCamera(camera, distance);
}

// What follows the ticks' publications: the preview renders the update they
// published, and the stepping flags are consumed by it; with updates matched
// to the display the preview stage advances by the real frame time here and
// renders in every pass.
void RenderPreviewAfterTicks(Editor *editor, f32 elapsed_ms) {
    const bool effect_mode = editor->preview_mode == 0;
    if (editor->update_mode == 0) {
        if (!editor->paused && effect_mode) {
            fyr_UpdateStage(editor->preview_stage, elapsed_ms);
            RenderPreviewLayer(editor);
        } else if (editor->step_once) {
            fyr_UpdateStage(editor->preview_stage, elapsed_ms);
            RenderPreviewLayer(editor);
            editor->step_once = 0;
        }
        return;
    }
    if (!vorn_TimerUpdateWasDone(&editor->tick_timer) || !editor->stage_update_published) return;
    const bool stepping = editor->step_once || editor->zero_time_updates != 0 || editor->scrub_pending;
    if (!editor->paused && effect_mode) {
        RenderPreviewLayer(editor);
    } else if (effect_mode && stepping) {
        RenderPreviewLayer(editor);
        editor->step_once = editor->scrub_pending;
        editor->scrub_pending = 0;
        if (editor->zero_time_updates != 0) editor->zero_time_updates -= 1;
    }
    editor->stage_update_published = 0;
}

// While the preset menu is open, every pass that ran a tick renders the
// preset stage's update into the thumbnail's layer.
void RenderPresetPreview(Editor *editor) {
    if (!editor->preset_preview_open) return;
    editor->UploadPresetCameraUniforms();
    if (!vorn_TimerUpdateWasDone(&editor->tick_timer)) return;
    vorn_ResetLayer(vorn_GetLayer(editor->preset_render.layer));
    editor->RenderPresetParticles();
}

// Space resets the preview and the selection, unless text is being typed.
void HandleSpaceKey(Editor *editor) {
    if (ImGui::IsKeyDown(GLFW_KEY_SPACE) && !ImGui::GetIO().WantTextInput) editor->ResetPreviewAndSelection();
}

void RunFrameBody(Editor *editor, f32 elapsed) {
    FYR_ZONE("Frame Body");
    const f32 elapsed_ms = elapsed / 1000.0f;
    vorn_BeginCPUProfileZone(editor->context, "Update Editor");
    const u32 fif = vorn_CurrentFIF(editor->context);
    // The last pass's update has had a whole frame to finish: taking its
    // results now costs no wait, where the ticks' interface would wait for
    // the update they publish.
    editor->TakePreviewStatus();
    AdvanceAnimationPlayback(editor);
    RunEditorTick(editor);
    RunAutomaticRestarts(editor, elapsed_ms);
    vorn_camera *camera = ChooseCamera(editor);
    editor->DrawViewportOverlays();
    editor->UpdatePathDrawing();
    const bool looking = UpdateCameraTurning(editor, camera);
    RunTimerTicks(editor, camera, looking);
    FinishTicks(editor);
    MoveCameraWithKeys(editor, camera, elapsed_ms);
    // The preview draws with this frame's camera, whatever moved it.
    if (editor->preview_mode == 0 || editor->preview_mode == 2) editor->UploadPreviewCameraUniforms();
    else if (editor->preview_mode == 1) editor->SetUpAnimationCamera();
    RenderPreviewAfterTicks(editor, elapsed_ms);
    HandleSpaceKey(editor);
    RenderPresetPreview(editor);
    StageInstances(editor, fif, elapsed_ms);
    editor->CountRequestFrames();
    vorn_EndCPUProfileZone(editor->context);
    {
        FYR_ZONE("ImGui Texture Upload");
        UpdateImGuiTextures(&editor->imgui_renderer);
    }
    vorn_frame_graph *graph = nullptr;
    {
        FYR_ZONE("Build Frame Graph");
        graph = editor->BuildMainFrameGraph();
    }
    FYR_ZONE("End Frame (Submit)");
    vorn_EndFrame(editor->context, graph);
}

}  // namespace

fyr_animation_settings *AnimationSettingsOf(fyr_effect_descriptor *effect) {
    if (!effect || !effect->library || effect->animation_settings_index >= effect->library->animation_settings.count)
        return nullptr;
    return fyr__get_animation_settings(effect);
}

fyr_sprite_data_settings *SpriteDataSettingsOf(fyr_effect_descriptor *effect) {
    if (!effect || !effect->library ||
        effect->sprite_data_settings_index >= effect->library->sprite_data_settings.count)
        return nullptr;
    return fyr__get_sprite_data_settings(effect);
}

CameraSettings *PreviewCameraSettingsOf(fyr_effect_descriptor *effect) {
    if (!effect || !effect->library || effect->camera_settings_index >= effect->library->camera_settings.count)
        return nullptr;
    return fyr__get_preview_camera_settings(effect);
}

CameraSettings *LibraryCameraSettings(fyr_effect_library *library, i32 index) {
    if (!library || index < 0 || (u32)index >= library->camera_settings.count) return nullptr;
    return fyr__vector_at<CameraSettings>(&library->camera_settings, (u32)index);
}

bool FirstStageEffect(fyr_stage *stage, u32 *index) {
    std::unique_lock<std::mutex> lock;
    if (!stage || !fyr__lock_idle_stage(stage, lock, false)) return false;
    u32 count = 0;
    const fyr_effect_list_entry *list = fyr_GetStageEffectList(stage, &count);
    if (count == 0 || !list) return false;
    *index = list[0].effect_index;
    return true;
}

bool StageHasEffects(fyr_stage *stage) {
    u32 index = 0;
    return FirstStageEffect(stage, &index);
}

void Editor::ResetFrameTiming() {
    frame_timing_started = 1;
    frame_last_time_us = NowMicroseconds();
    frame_second_us = 0;
    frame_second_count = 0;
}

void Editor::MainLoop() {
    if (WindowWantsToClose(this)) return;
    ResetFrameTiming();
    while (RunFramePass()) WaitForNextPass();
}

bool Editor::RunFramePass() {
    {
        FYR_ZONE("Poll Events");
        glfwPollEvents();
    }
    const f32 elapsed = MeasureFrameTime(this);
    {
        FYR_ZONE("Update Device");
        vorn_UpdateDevice(device);
    }
    i32 begun = 0;
    {
        FYR_ZONE("Begin Frame");
        begun = vorn_BeginFrame(context);
    }
    if (begun) RunFrameBody(this, elapsed);
    // A lost device never draws again: say so, save what can be saved, stop.
    else if (vorn_IsDeviceLost(device)) {
        ReportDeviceLoss(this);
        return false;
    }
    return !WindowWantsToClose(this);
}

}  // namespace fyr_editor
