// The editor's side of the preview camera: the per-frame "fyr uniform" of
// the preview and of the preset preview, the screen ray through a world
// point, mouse look with the right button and placing the effect with the
// left button. Main thread only.
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <cstring>

#include "editor/commands/preset_library.h"
#include "editor/library/effect_records.h"
#include "editor/preview/preview_camera.h"
#include "editor/preview/preview_toolbar.h"
#include "editor/shell/editor.h"
#include "editor/shell/main_loop_steps.h"

namespace fyr_editor {

namespace {

constexpr u64 kMillisecondsWord = 1000;

// The stage's tick in seconds: set when the stage is made, so it is read
// without waiting for a running update.
f32 StageStep(const fyr_stage *stage) { return stage ? (f32)(stage->frame_length / 1000.0) : 0.0f; }

// The remainder is taken in 64 bits before narrowing, so the result stays within 0 to 999 and
// wraps once a second: 12345 ms gives 345.
u32 TimeWord() { return (u32)((u64)fyr__current_time_ms() % kMillisecondsWord); }

void WriteUniform(vorn_handle buffer, const FyrUniform &uniform) {
    // A buffer without a data pointer is skipped, leaving nothing written for that frame.
    if (void *data = vorn_GetUniformBufferData(vorn_GetUniformBuffer(buffer))) memcpy(data, &uniform, sizeof uniform);
}

void SetToolkitMouse(bool on) {
    ImGuiIO &io = ImGui::GetIO();
    // With NoMouse set, ImGui widgets ignore the mouse, so a drag that turns the camera cannot
    // hover or press them. Both early returns of UpdateMouseMode clear the flag again; a new exit
    // there has to do the same or the interface stays deaf to the mouse.
    if (on) io.ConfigFlags &= ~ImGuiConfigFlags_NoMouse;
    else io.ConfigFlags |= ImGuiConfigFlags_NoMouse;
}

void SetRawMouseMotion(Editor *editor) {
    // Support is asked for first because GLFW raises an error when this mode is set on a platform
    // without it.
    if (editor->window.window && glfwRawMouseMotionSupported())
        glfwSetInputMode(editor->window.window, GLFW_RAW_MOUSE_MOTION, GLFW_TRUE);
}

}  // namespace

FyrUniform Editor::MakePreviewCameraUniform(const CameraSettings *settings) {
    PreviewUniformInputs inputs = {};
    inputs.view_mode = settings->view_mode;
    inputs.display_size = preview_size;
    inputs.render_size = preview_render_size;
    inputs.time_word = TimeWord();
    // A paused preview uses a fixed 1 in place of the timer's fraction, so the value holds still
    // between frames. The preset view below uses 0 when paused.
    inputs.lerp = paused ? 1.0f : timer_lerp;
    inputs.step = StageStep(preview_stage);
    return MakePreviewUniform(&preview_camera, inputs);
}

void Editor::UploadPreviewCameraUniforms() {
    // Without current settings the buffer keeps what was last uploaded.
    if (const CameraSettings *settings = GetCurrentCameraSettings())
        WriteUniform(preview_render.uniform_buffer, MakePreviewCameraUniform(settings));
}

void Editor::UploadPresetCameraUniforms() {
    PreviewUniformInputs inputs = {};
    inputs.view_mode = kViewModePerspective;
    inputs.display_size = inputs.render_size = {kPresetViewSize, kPresetViewSize};
    inputs.time_word = TimeWord();
    inputs.lerp = paused ? 0.0f : timer_lerp;
    inputs.step = StageStep(preview_stage);
    WriteUniform(preset_render.uniform_buffer, MakePreviewUniform(&preset_camera, inputs));
}

fyr_vec3 Editor::RayToWorldPoint(fyr_vec3 point, f32 width, f32 height, const vorn_camera *camera, bool flat) {
    FyrUniform uniform = {};
    // The matrices come from the last uniform uploaded for the main preview, not from the camera
    // passed in, so UploadPreviewCameraUniforms has to run first after a camera change. If the
    // buffer has no data, the uniform stays zeroed.
    if (const void *data = vorn_GetUniformBufferData(vorn_GetUniformBuffer(preview_render.uniform_buffer)))
        memcpy(&uniform, data, sizeof uniform);
    const vorn_vec3 eye = flat ? kFlatEye : camera->position;
    const vorn_vec3 ray = RayThroughWorldPoint({point.x, point.y, point.z}, width, height, uniform, eye);
    // Besides being returned, the ray is kept for the popup's offset row, which slides the effect
    // along it.
    pick_ray = {ray.x, ray.y, ray.z};
    return pick_ray;
}

bool Editor::UpdateMouseMode(MouseLook *look, vorn_camera *camera) {
    f64 x = 0.0, y = 0.0;
    ReadPreviewCursor(this, &x, &y);
    if (!preview_hovered) {
        mouse_looking = 0;
        // The position is tracked even outside the preview, so that coming back does not make the
        // view jump. If the cursor leaves at x 100 and returns at 400, the first delta covers just
        // the last frame's movement, not 300 pixels.
        look->last_x = x;
        look->last_y = y;
        SetToolkitMouse(true);
        return false;
    }
    // Previous minus current: a move from 400 to 390 gives +10. This also runs with the button up,
    // so the first frame of a press turns by one frame's movement only.
    look->delta_x = look->last_x - x;
    look->delta_y = look->last_y - y;
    look->last_x = x;
    look->last_y = y;
    // The right button is left to the node menu while one is pending or node_menu_node holds an
    // index of 0 or more.
    const bool button_free = !node_menu_pending && node_menu_node < 0;
    mouse_looking = button_free && PreviewRightButtonDown(this);
    if (!mouse_looking) {
        SetToolkitMouse(true);
        return false;
    }
    SetRawMouseMotion(this);
    SetToolkitMouse(false);
    TurnPreviewCamera(camera, look->delta_x, look->delta_y, camera_mouse_sensitivity, path_editing != 0);
    return true;
}

void Editor::PlaceEffectUnderCursor(const CameraSettings *settings) {
    // The uniform is built afresh from the settings instead of being read back from the buffer, so
    // the ray matches the camera as it is now, even before the next upload.
    const FyrUniform uniform = MakePreviewCameraUniform(settings);
    const vorn_vec3 eye = PreviewEye(&preview_camera, settings->view_mode);
    const vorn_vec3 ray = ScreenPointRay(preview_mouse_position.x, preview_mouse_position.y, preview_size.x,
                                         preview_size.y, uniform, eye);
    pick_ray = {ray.x, ray.y, ray.z};
    // The ray is cast from the view mode's eye, but the distance along it is measured from the
    // camera's own position.
    effect_position = PlaceEffectAlongRay(preview_camera.position, ray, settings);
    dragging_effect = 1;
}

void Editor::UpdatePreviewInteraction() {
    if (preview_mode == 1 || path_editing) return;
    // Reset on every call that gets this far, so the count starts over for as long as the drag
    // lasts.
    autoplay_counter = 0.0f;
    const ImVec2 cursor = ImGui::GetIO().MousePos;
    // Turns screen coordinates into image coordinates: a cursor at (500, 300) with the image's
    // corner at (200, 100) becomes (300, 200).
    preview_mouse_position = {cursor.x - preview_screen_origin.x, cursor.y - preview_screen_origin.y};
    const bool stage_has_effect = StageHasEffects(preview_stage);
    const CameraSettings *settings = GetCurrentCameraSettings();
    if (!settings) return;
    // Attaching needs a playing effect. With none on the stage, a current effect still gets its
    // position from the cursor in the branch below.
    if (stage_has_effect && settings->attach_effect_to_camera) {
        const vorn_vec3 p = preview_camera.position;
        effect_position = {p.x, p.y, p.z};
    } else if (HasCurrentEffect() || stage_has_effect) {
        PlaceEffectUnderCursor(settings);
    }
    if (stage_has_effect) {
        fyr_SetEffectPosition(preview_stage, (u32)preview_effect_index, effect_position);
        MarkPreviewEffectAttached(preview_stage, preview_effect_index, settings->attach_effect_to_camera != 0);
    }
    // The restart and the trail pause happen once per drag; while effect_drag_started stays set,
    // later frames only move the effect.
    if (effect_drag_started) return;
    RestartPreviewAfterDrag();
    effect_drag_started = 1;
    trail_timeout = kTrailPauseSeconds;
}

void Editor::RestartPreviewAfterDrag() {
    const EffectEditorRecord *record = HasCurrentEffect() ? GetEffectRecord(current_effect->user_data) : nullptr;
    // Restarts from the record's restart time when resimulation is on and a record exists,
    // otherwise from 0.
    RestartPreviewEffect(resimulate_on_edit && record ? record->restart_time : 0.0f);
}

}  // namespace fyr_editor
