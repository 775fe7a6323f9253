// The popup "camera_controls": the current effect's camera settings edited
// row by row, then applied to the camera it was opened for.
#include <imgui.h>

#include "editor/core/icons.h"
#include "editor/preview/preview_camera.h"
#include "editor/preview/preview_toolbar.h"
#include "editor/shell/editor.h"
#include "editor/shell/main_loop_steps.h"
#include "editor/ui/widgets/widgets.h"

namespace fyr_editor {

namespace {

constexpr u32 kCopyIcon = 0xF4CC;
constexpr u32 kPasteIcon = 0xF687;
constexpr u32 kCameraSpeedTooltip = 382;
constexpr u32 kEffectOffsetTooltip = 383;
constexpr u32 kAttachTooltip = 384;
constexpr u32 kCopyCameraTooltip = 387;
constexpr f32 kDisabledAlpha = 0.35f;
// The range "camera_mouse_sensitivity" is kept to when the settings are read.
constexpr f32 kMostMouseSensitivity = 10.0f;
// The order carries meaning: DrawTextureScaleCombo computes the scale as 1 << index, so entries
// must keep doubling. The combo is also given the count 3 by hand.
constexpr const char *kTextureScaleNames[] = {"1:1", "2:1", "4:1"};

// Choosing another view mode: the ray becomes the camera's front, the
// uniform follows, and the effect is placed along the front.
void ChangeViewMode(Editor *editor, CameraSettings *settings, vorn_camera *camera, i32 mode) {
    // The mode is stored first because the uniform and the placement below both depend on it.
    settings->view_mode = mode;
    // Refreshes camera->front, which the next lines use as the ray.
    ApplyCameraSettings(settings, camera);
    editor->pick_ray = {camera->front.x, camera->front.y, camera->front.z};
    editor->UploadPreviewCameraUniforms();
    // In 2D Flat this returns the front vector itself as the position, so a front of (0, 0, -1)
    // puts the effect at (0, 0, -1).
    editor->effect_position = PlaceEffectAlongRay(camera->position, camera->front, settings);
    if (StageHasEffects(editor->preview_stage))
        fyr_SetEffectPosition(editor->preview_stage, (u32)editor->preview_effect_index, editor->effect_position);
}

void DrawViewModeCombo(Editor *editor, CameraSettings *settings, vorn_camera *camera) {
    // When BeginCombo returns false the list is closed, and EndCombo must not be called. A mode
    // without a name shows an empty label.
    if (!ImGui::BeginCombo("View Mode", ViewModeName(settings->view_mode))) return;
    u32 count = 0;
    const ViewModeEntry *names = ViewModeNames(&count);
    for (u32 i = 0; i < count; ++i) {
        const bool current = names[i].mode == settings->view_mode;
        // Picking the mode already in use does nothing, so the effect is not moved from where it
        // was placed.
        if (ImGui::Selectable(names[i].name, current) && !current)
            ChangeViewMode(editor, settings, camera, names[i].mode);
        if (current) ImGui::SetItemDefaultFocus();
    }
    ImGui::EndCombo();
}

void DrawEffectOffset(Editor *editor, CameraSettings *settings) {
    fyr_widgets::DragFloatClamped("Effect Z Offset", &settings->effect_z_offset, 0.05f, -kMostEffectZOffset,
                                  kMostEffectZOffset, "%.2f");
    // The effect moves only while this row is being edited, so merely opening the popup leaves it
    // in place. It slides along the last pick ray: camera z 7.5, ray z -1 and offset 6 give z 1.5.
    // Unlike PlaceEffectAlongRay, the floor does not stop it.
    if (ImGui::IsItemActive()) {
        const vorn_vec3 p = editor->preview_camera.position;
        const fyr_vec3 ray = editor->pick_ray;
        const f32 d = settings->effect_z_offset;
        editor->effect_position = {p.x + ray.x * d, p.y + ray.y * d, p.z + ray.z * d};
        if (StageHasEffects(editor->preview_stage))
            fyr_SetEffectPosition(editor->preview_stage, (u32)editor->preview_effect_index, editor->effect_position);
    }
    editor->ShowTooltip(kEffectOffsetTooltip);
}

void DrawTextureScaleCombo(Editor *editor) {
    ImGui::SetNextItemWidth(150.0f);
    i32 index = editor->preview_texture_scale_index;
    if (!ImGui::Combo("Preview Texture Scale", &index, kTextureScaleNames, 3)) return;
    editor->preview_texture_scale_index = index;
    // Indices 0, 1 and 2 give scales 1, 2 and 4.
    editor->preview_texture_scale = 1 << index;
    fyr__set_data_value_int(&editor->settings, "preview_texture_scale", editor->preview_texture_scale);
}

// Rows of Perspective and Isometric.
void DrawFreeCameraRows(Editor *editor, CameraSettings *settings) {
    // Edits three floats starting at position_x, so position_x, position_y and position_z must
    // stay adjacent and in this order in the record.
    fyr_widgets::DragFloatNClamped("Position", &settings->position_x, 3, 0.05f, -kMostCameraPosition,
                                   kMostCameraPosition, "%.2f");
    DragCameraAngle("Pitch", &settings->pitch, 0.5f, -kMostPitch, kMostPitch, fyr_widgets::kAngleDialPointer,
                    editor->tick_seconds);
    DragCameraAngle("Yaw", &settings->yaw, 0.5f, -kMostYaw, kMostYaw, fyr_widgets::kAngleDialPointer,
                    editor->tick_seconds);
    fyr_widgets::DragFloatClamped("Camera Speed", &settings->camera_speed, 0.05f, 0.0f, kMostCameraSpeed, "%.2f");
    editor->ShowTooltip(kCameraSpeedTooltip);
    // PlaceEffectAlongRay uses a fixed distance of 1 in Isometric, so the offset would have no
    // effect on placing there.
    if (settings->view_mode != kViewModeIsometric) DrawEffectOffset(editor, settings);
    ImGui::Separator();
    DrawTextureScaleCombo(editor);
    fyr_widgets::DragFloatClamped("Floor Height", &settings->floor_height, 0.01f, -kMostFloorHeight, kMostFloorHeight,
                                  "%.2f");
    // ImGui checkboxes edit a bool while the record stores bytes, so each flag goes through a
    // local copy and is written back only on a click.
    bool hide = settings->hide_floor != 0, attach = settings->attach_effect_to_camera != 0;
    if (ImGui::Checkbox("Hide Floor", &hide)) settings->hide_floor = hide;
    // Has to remain the last widget of this function. DrawCameraControls asks ImGui about the last
    // item right after the call, both for the attach tooltip and to restart the effect when the
    // box is cleared.
    if (ImGui::Checkbox("Attach Effect To Camera", &attach)) settings->attach_effect_to_camera = attach;
}

void DrawSensitivity(Editor *editor) {
    ImGui::Separator();
    fyr_widgets::DragFloatClamped("Mouse Sensitivity", &editor->camera_mouse_sensitivity, 0.001f, 0.0f,
                                  kMostMouseSensitivity, "%.3f");
    // The negated test also catches NaN, which fails every comparison; both NaN and negative
    // values become 0 before being stored.
    if (!(editor->camera_mouse_sensitivity >= 0.0f)) editor->camera_mouse_sensitivity = 0.0f;
    // Stored on each frame the popup is drawn, whether or not the value changed.
    fyr__set_data_value_float(&editor->settings, "camera_mouse_sensitivity", editor->camera_mouse_sensitivity);
}

void DrawClipboardButtons(Editor *editor, CameraSettings *settings) {
    ImGui::SameLine();
    DrawToolbarSeparator(editor);
    ImGui::SameLine();
    // The text after ## is not shown; it gives the icon button its own ImGui id.
    if (ImGui::Button(IconLabel(kCopyIcon, "##copycamerasettings").data)) {
        CopyCameraToClipboard(settings, editor->camera_clipboard);
        editor->camera_clipboard_filled = 1;
    }
    editor->ShowTooltip(kCopyCameraTooltip);
    ImGui::SameLine();
    // Read after the copy button, so a copy enables paste within the same frame. The one local
    // then decides both the style push and its pop, which keeps ImGui's style stack balanced.
    const bool filled = editor->camera_clipboard_filled != 0;
    // Scales the current alpha instead of replacing it: a style alpha of 0.8 becomes 0.28.
    if (!filled) ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * kDisabledAlpha);
    ImGui::BeginDisabled(!filled);
    if (ImGui::Button(IconLabel(kPasteIcon, "##pastecamerasettings").data))
        PasteCameraFromClipboard(editor->camera_clipboard, settings);
    ImGui::EndDisabled();
    if (!filled) ImGui::PopStyleVar();
}

}  // namespace

bool DragCameraAngle(const char *label, f32 *radians, f32 speed, f32 min_degrees, f32 max_degrees, int dial,
                     f32 tick_seconds) {
    // The dial arrives as an int and is cast to the widget's enum, so callers must pass an
    // AngleDialStyle value. The limits go through in degrees, although the edited value is in
    // radians.
    return fyr_widgets::DragAngle(label, radians, tick_seconds, speed, min_degrees, max_degrees, "%.0f",
                                  (fyr_widgets::AngleDialStyle)dial, 0.0f, nullptr);
}

void Editor::DrawCameraControls(CameraSettings *settings, vorn_camera *camera) {
    // BeginPopup comes last so that a null argument returns before a popup is begun; once it
    // succeeds, the function must reach EndPopup.
    if (!settings || !camera || !ImGui::BeginPopup("camera_controls")) return;
    DrawViewModeCombo(this, settings, camera);
    // Tested after the combo, so a mode chosen this frame already decides which rows are drawn.
    if (settings->view_mode == kViewModePerspective)
        DragCameraAngle("Field of View", &settings->fov, 1.0f, kMinFieldOfView, kMaxFieldOfView,
                        fyr_widgets::kAngleDialArc, tick_seconds);
    else
        fyr_widgets::DragFloatClamped("Zoom", &settings->isometric_scale, 0.1f, kMinCameraZoom, kMaxCameraZoom, "%.1f");
    if (settings->view_mode == kViewModePerspective || settings->view_mode == kViewModeIsometric)
        DrawFreeCameraRows(this, settings);
    ShowTooltip(kAttachTooltip);
    if (ImGui::IsItemDeactivatedAfterEdit() && !settings->attach_effect_to_camera) RestartPreviewEffect(0.0f);
    DrawSensitivity(this);
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    if (ImGui::Button("Reset Defaults")) ResetCameraDefaults(settings);
    DrawClipboardButtons(this, settings);
    // Runs on every frame after all the widgets, so row edits, a reset and a paste reach the
    // camera together. A reset, for example, writes a 60 degree field of view to the record, and
    // this line passes it on in the same frame.
    ApplyCameraSettings(settings, camera);
    // Called before EndPopup, while this popup is still ImGui's current one.
    ClosePopupIfRequested();
    ImGui::EndPopup();
}

}  // namespace fyr_editor
