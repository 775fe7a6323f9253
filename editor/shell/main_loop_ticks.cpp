// The part of a main-loop pass around its fixed-step ticks: the right mouse
// button over the preview (a path node's menu or a camera turn), and the
// ticks themselves. Each tick publishes the stage updates and draws the whole
// interface; the preview stage gets the whole pending time in the first tick
// of a pass, so it is updated once per pass however many ticks run.
#include <GLFW/glfw3.h>
#include <imgui.h>

#include "editor/shell/main_loop_steps.h"

namespace fyr_editor {

namespace {

GLFWwindow *MainWindow(Editor *editor) { return editor->window.window; }

// The library the previewed effect belongs to (the current library when no
// effect is previewed).
fyr_effect_library *PreviewLibrary(Editor *editor) {
    return editor->HasCurrentEffect() ? editor->current_effect->library : editor->library;
}

bool NoGizmoActive(const Editor *editor) {
    for (i32 state : {editor->emitter_gizmo_hover_axis, editor->emitter_gizmo_drag_axis,
                      editor->path_gizmo_hover_axis, editor->path_gizmo_drag_axis})
        if (state != kGizmoNone) return false;
    return !editor->emitter_gizmo_dragging && !editor->path_gizmo_dragging;
}

// Whether a left drag over the preview may act on the effect itself.
bool PreviewInteractionAllowed(const Editor *editor) {
    return editor->preview_hovered && ImGui::IsMouseDown(ImGuiMouseButton_Left) && NoGizmoActive(editor) &&
           editor->hovered_path_node < 0 && !editor->path_node_grabbed;
}

// An effect attached to the camera moves with it (not in animation mode).
void AttachEffectToCamera(Editor *editor, const vorn_camera *camera) {
    if (editor->preview_mode == 1 || !editor->HasCurrentEffect()) return;
    const CameraSettings *settings = PreviewCameraSettingsOf(editor->current_effect);
    if (!settings || !settings->attach_effect_to_camera || !StageHasEffects(editor->preview_stage)) return;
    editor->effect_position = {camera->position.x, camera->position.y, camera->position.z};
    fyr_SetEffectPosition(editor->preview_stage, (u32)editor->preview_effect_index, editor->effect_position);
}

// The current effect keeps the camera it is previewed with: its animation
// settings in animation mode, its camera settings otherwise.
void WriteCameraBack(Editor *editor, const vorn_camera *camera) {
    if (!editor->HasCurrentEffect()) return;
    if (editor->preview_mode == 1) {
        if (fyr_animation_settings *record = AnimationSettingsOf(editor->current_effect)) {
            record->camera_position_x = camera->position.x;
            record->camera_position_y = camera->position.y;
            record->camera_position_z = camera->position.z;
            record->camera_pitch = camera->pitch;
            record->camera_yaw = camera->yaw;
        }
        return;
    }
    if (CameraSettings *settings = LibraryCameraSettings(PreviewLibrary(editor), editor->camera_settings_index)) {
        settings->position_x = camera->position.x;
        settings->position_y = camera->position.y;
        settings->position_z = camera->position.z;
        settings->pitch = camera->pitch;
        settings->yaw = camera->yaw;
    }
}

// Playing: the pending ticks' whole time; paused: one tick for a single
// step, or no time for a zero-time update or a scrub.
void PublishStageUpdate(Editor *editor, i32 pending) {
    FYR_ZONE("Publish Stage Update");
    vorn_BeginCPUProfileZone(editor->context, "Update Particles");
    if (!editor->paused && editor->preview_mode == 0) {
        fyr_UpdateStage(editor->preview_stage, (f64)pending * editor->tick_ms);
        editor->stage_update_published = 1;
    } else if (editor->step_once) {
        fyr_UpdateStage(editor->preview_stage, editor->tick_ms);
        editor->stage_update_published = 1;
    } else if (editor->zero_time_updates != 0 || editor->scrub_pending) {
        fyr_UpdateStage(editor->preview_stage, 0.0);
        editor->stage_update_published = 1;
    }
    vorn_EndCPUProfileZone(editor->context);
}

void RunTimerTick(Editor *editor, const vorn_camera *camera, i32 pending, int cursor_mode) {
    FYR_ZONE("Timer Tick");
    editor->animation_view_hovered = 0;
    if (!PreviewInteractionAllowed(editor)) editor->dragging_effect = 0;
    AttachEffectToCamera(editor, camera);
    WriteCameraBack(editor, camera);
    if (editor->update_mode != 0 && pending > 0) PublishStageUpdate(editor, pending);
    // Each toolkit frame's clicks are seen once, before the next frame.
    editor->UpdateViewportGizmos();
    if (!editor->free_draw_active) editor->PickPathNode();
    if (editor->preset_preview_open) {
        FYR_ZONE("Publish Preset Stage Update");
        u32 first = 0;
        if (FirstStageEffect(editor->preset_stage, &first)) editor->PositionPresetEffect(first);
        fyr_UpdateStage(editor->preset_stage, (f64)pending * editor->tick_ms);
    }
    editor->DrawUI();
    if (editor->dpi_changed) {
        editor->dpi_changed = 0;
        editor->UpdateDpi();
    }
    if (MainWindow(editor)) glfwSetInputMode(MainWindow(editor), GLFW_CURSOR, cursor_mode);
    if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) editor->path_node_grabbed = 0;
}

}  // namespace

void UpdatePathNodeMenu(Editor *editor) {
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Right) && editor->hovered_path_node >= 0 && editor->preview_hovered) {
        editor->node_menu_pending = 1;
        editor->node_menu_node = editor->hovered_path_node;
    }
    if (!editor->node_menu_pending) return;
    if (ImGui::IsMouseDragging(ImGuiMouseButton_Right)) {
        editor->node_menu_pending = 0;
        editor->node_menu_node = -1;
    } else if (ImGui::IsMouseReleased(ImGuiMouseButton_Right)) {
        editor->node_menu_pending = 0;
        editor->node_menu_open = 1;
    }
}

bool UpdateCameraTurning(Editor *editor, vorn_camera *camera) {
    const bool looking = editor->UpdateMouseMode(&editor->mouse_look, camera);
    if (PreviewInteractionAllowed(editor)) editor->UpdatePreviewInteraction();
    const fyr_vec3 position = {camera->position.x, camera->position.y, camera->position.z};
    if (editor->preview_stage) fyr_SetStageCamera(editor->preview_stage, position, position);
    return looking;
}

void RunTimerTicks(Editor *editor, vorn_camera *camera, bool looking) {
    vorn_TimerAccumulate(&editor->tick_timer);
    i32 pending = vorn_TimerPendingTicks(&editor->tick_timer);
    const int cursor_mode = looking ? GLFW_CURSOR_DISABLED : GLFW_CURSOR_NORMAL;
    while (vorn_TimerDoUpdate(&editor->tick_timer)) {
        RunTimerTick(editor, camera, pending, cursor_mode);
        // Later ticks of the pass publish nothing more to the preview.
        pending = 0;
        vorn_TimerUnAccumulate(&editor->tick_timer);
    }
}

}  // namespace fyr_editor
