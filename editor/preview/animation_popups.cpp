// The Animation window's popups ("mainoptions", "animationzoom",
// "animationrecordoptions", "animation_camera_controls"), the option rules
// they follow, and the camera helpers the tab shares (animation_view.h).
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "editor/preview/animation_view.h"
#include "editor/preview/preview_camera.h"
#include "editor/preview/preview_state.h"
#include "editor/preview/preview_toolbar.h"
#include "editor/shell/editor.h"
#include "editor/shell/main_loop_steps.h"
#include "editor/shell/settings.h"
#include "editor/ui/widgets/widgets.h"

namespace fyr_editor {

namespace {

// Sides above this change by adding or taking away this amount, and sides at or below it by
// halving or doubling, so that the buttons move large frames in even steps.
constexpr f32 kSideStep = 128.0f;
constexpr f32 kMinSide = 16.0f;
constexpr f32 kMaxSide = 1024.0f;
constexpr f32 kOptionWidth = 200.0f;
// The limit shared by the frame offset and the extra frames, in the range check and in the drag
// fields alike.
constexpr i32 kMostFrameOffset = 1000;
constexpr f32 kMinScale = 0.001f;
constexpr f32 kMaxScale = 25.0f;
constexpr f32 kMostOffsetIntoCamera = 100.0f;
constexpr u32 kSeedIcon = 0xF159;
constexpr u32 kCopyIcon = 0xF4CC;
constexpr u32 kPasteIcon = 0xF687;
// The length of the stretch that starts at camera_position_x in the settings and at the first byte
// of CameraSettings. Both records must hold the same fields in the same order over it, so a field
// added to one has to be added to the other and counted here.
constexpr u32 kCameraBytes = 36;
// ImGui::Combo stores the index of the chosen name in color_option, so reordering these names
// changes what saved settings mean.
constexpr const char *kColorNames[] = {"Full Color", "1 Color Alpha", "Grey Scale"};
// The order is stored in export_option in the same way, and AnimationTextureTooLarge tests for
// index 2, the separate images.
constexpr const char *kExportNames[] = {"Sprite Sheet", "Animation Strip", "Separate Images"};

// The work after an option edit: the preview refreshed, the library
// modified.
void AfterOptionEdit(Editor *editor) {
    // The current effect is taken as given here; DrawAnimationContents returns before it draws any
    // popup when there is none.
    fyr__update_child_emitter_flags(editor->current_effect);
    editor->RefreshPreview(0);
    editor->MarkLibraryModified();
    editor->UpdateLibraryTabTitle();
}

fyr_vec3 EffectPosition(const fyr_animation_settings *a) { return {a->position_x, a->position_y, a->position_z}; }

void SetEffectPosition(fyr_animation_settings *a, fyr_vec3 p) {
    a->position_x = p.x;
    a->position_y = p.y;
    a->position_z = p.z;
}

}  // namespace

// One press of a minus button. From 300 the sides run 172, 44, 22 and then 16, where the lower
// limit replaces 11; further presses stay at 16.
f32 HalveFrameSide(f32 side) {
    const f32 next = side > kSideStep ? side - kSideStep : side * 0.5f;
    return next < kMinSide ? kMinSide : next;
}

// One press of a plus button. At exactly 128 doubling and adding agree on 256, and 1000 stops at
// 1024 instead of 1128. It does not undo HalveFrameSide: 100 goes up to 200, but 200 goes down to
// 72.
f32 DoubleFrameSide(f32 side) {
    const f32 next = side > kSideStep ? side + kSideStep : side * 2.0f;
    return next > kMaxSide ? kMaxSide : next;
}

// Brings a settings record into the ranges the controls use before it is recorded. The order
// matters: the sides come first because the longest length is worked out from them, and the length
// comes before the record count that it limits. An export_frame_count of 0 passes through
// unchanged.
void KeepAnimationSettingsInRange(fyr_animation_settings *a, u32 max_side) {
    a->frame_width = std::clamp(a->frame_width, kMinSide, kMaxSide);
    a->frame_height = std::clamp(a->frame_height, kMinSide, kMaxSide);
    a->scale = std::clamp(a->scale, kMinScale, kMaxScale);
    a->animation_offset_into_camera = std::clamp(a->animation_offset_into_camera, 0.0f, kMostOffsetIntoCamera);
    a->frame_offset = std::min(a->frame_offset, (u32)kMostFrameOffset);
    a->extra_frames_count = std::clamp(a->extra_frames_count, 0, kMostFrameOffset);
    a->frames = std::max(a->frames, 1u);
    // A max_side of 0 means the texture limit is not known, and the length then keeps just its
    // lower bound of 1.
    if (max_side) a->frames = std::min(a->frames, (u32)MaxAnimationLength(max_side, a->frame_width, a->frame_height));
    a->export_frame_count = std::min(a->export_frame_count, a->frames);
    // The camera fields go through a CameraSettings copy so that the shared camera range check can
    // be used on them; without the store at the end its corrections would be lost.
    CameraSettings camera = AnimationCameraSettings(a);
    KeepCameraSettingsInRange(&camera);
    StoreAnimationCameraSettings(a, camera);
}

// Zooms strictly between 0.98 and 1.02 become exactly 1, where one frame pixel covers one screen
// unit; 1.01 snaps, 1.02 does not.
f32 SnapAnimationZoom(f32 zoom) { return zoom > 0.98f && zoom < 1.02f ? 1.0f : zoom; }

bool AnimationTextureTooLarge(const fyr_animation_settings *a) {
    // Separate images are not packed into one texture, so the pixel limit does not apply to them.
    if (a->export_option == 2) return false;
    // A record count of 0 stands for the whole animation, the same reading RerecordAnimation gives
    // it.
    const u64 frames = a->export_frame_count ? a->export_frame_count : a->frames;
    // The product is taken in 64 bits: 1024 x 1024 x 5000 is 5,242,880,000 pixels, which would
    // wrap in 32 bits and pass as small.
    return (u64)a->frame_width * (u64)a->frame_height * frames > kMaxExportPixels;
}

// Divides the area of a max_side square by the area of one frame: 4096 with frames of 256 x 256
// gives 16,777,216 / 65,536 = 256 frames.
i32 MaxAnimationLength(u32 max_side, f32 frame_width, f32 frame_height) {
    // Sides below 1 count as 1, which keeps the divisor from being zero. A NaN fails the
    // comparison and counts as 1 too.
    const u64 frame = (u64)(frame_width >= 1.0f ? frame_width : 1.0f) * (u64)(frame_height >= 1.0f ? frame_height : 1.0f);
    const u64 most = (u64)max_side * max_side / frame;
    // The result stays between 1 and the largest i32, so callers can use it as an upper limit
    // without a check of their own; a max_side of 0 gives 1.
    return most < 1 ? 1 : most > 0x7FFFFFFF ? 0x7FFFFFFF : (i32)most;
}

// Returns a copy. Edits to it reach the effect when they are handed to
// StoreAnimationCameraSettings, and reach the live camera through ApplyCameraSettings. The view
// mode and the offset are copied by name, since their names differ between the two records.
CameraSettings AnimationCameraSettings(const fyr_animation_settings *a) {
    CameraSettings camera = {};
    memcpy(&camera, &a->camera_position_x, kCameraBytes);
    camera.view_mode = a->animation_view_mode;
    camera.effect_z_offset = a->animation_offset_into_camera;
    return camera;
}

// The reverse of AnimationCameraSettings. It overwrites the whole camera stretch, so a camera
// field written straight into the settings after the copy was taken is lost when that copy is
// stored.
void StoreAnimationCameraSettings(fyr_animation_settings *a, const CameraSettings &camera) {
    memcpy(&a->camera_position_x, &camera, kCameraBytes);
    a->animation_view_mode = camera.view_mode;
    a->animation_offset_into_camera = camera.effect_z_offset;
}

// Aims the editor's pick ray at the effect's present position. Run it after the position, the
// frame size or the camera changes, because the offset controls move the effect along the stored
// ray.
void PointAnimationPickRay(Editor *editor, const fyr_animation_settings *a) {
    editor->RayToWorldPoint(EffectPosition(a), a->frame_width, a->frame_height, &editor->animation_camera,
                            a->animation_view_mode == kViewModeFlat);
}

// Puts the effect under a point of the frame, with x and y in frame pixels and not screen units;
// PlaceEffectFromCanvas does that conversion.
void PlaceAnimationEffect(Editor *editor, fyr_animation_settings *a, f32 x, f32 y) {
    FyrUniform uniform = {};
    // The ray is worked out from the uniform last written to the preview buffer, so
    // SetUpAnimationCamera must have run for the present camera and frame size.
    if (const void *bytes = vorn_GetUniformBufferData(vorn_GetUniformBuffer(editor->preview_render.uniform_buffer)))
        memcpy(&uniform, bytes, sizeof uniform);
    const bool flat = a->animation_view_mode == kViewModeFlat;
    const vorn_vec3 eye = flat ? kFlatEye : editor->animation_camera.position;
    const vorn_vec3 ray = ScreenPointRay(x, y, a->frame_width, a->frame_height, uniform, eye);
    editor->pick_ray = {ray.x, ray.y, ray.z};
    // Perspective uses the stored depth, so a drag keeps the effect equally far along the ray.
    // With the eye at (0, 0, 10), a ray of (0, 0, -1) and an offset of 3 the effect lands at (0,
    // 0, 7).
    const f32 d = a->animation_view_mode == kViewModePerspective ? a->animation_offset_into_camera : 1.0f;
    // In the flat view the result of ScreenPointRay is taken as the position itself, not as a
    // direction from the eye.
    if (flat) SetEffectPosition(a, {ray.x, ray.y, ray.z});
    else SetEffectPosition(a, {eye.x + ray.x * d, eye.y + ray.y * d, eye.z + ray.z * d});
}

void SetAnimationLayerViewport(Editor *editor, const fyr_animation_settings *a) {
    // The casts drop fractions, and a side that comes out as 0 is raised to 1 so that the viewport
    // is not empty.
    const u32 w = (u32)a->frame_width ? (u32)a->frame_width : 1, h = (u32)a->frame_height ? (u32)a->frame_height : 1;
    if (vorn_layer *layer = vorn_GetLayer(editor->anim_billboard_layer))
        vorn_SetLayerViewport(layer, 0, 0, w, h, (f32)w, (f32)h);
}

// The fit runs first so that the refresh sees the moved camera. When there is nothing recorded to
// fit, AutoFitAnimationCamera changes nothing and the other two steps still run.
void FitAndRefresh(Editor *editor) {
    editor->AutoFitAnimationCamera();
    RefreshPreviewAfterEffectEdit(editor);
    editor->UpdateLibraryTabTitle();
}

void DrawZoomPopup(Editor *editor) {
    if (!ImGui::BeginPopup(kZoomPopup)) return;
    // Popups are drawn before the canvas in the same frame, and HandleCanvasMouse reads this flag
    // to hold back placing the effect while a popup is open.
    editor->animation_popup_open = 1;
    // The lower limit keeps the zoom above 0, which matters because PlaceEffectFromCanvas divides
    // by it. The zoom belongs to the editor and not to the effect, so no edit is committed.
    if (fyr_widgets::SliderFloatClamped("Zoom", &editor->animation_view_zoom, 0.02f, 4.0f, "%.2f"))
        editor->animation_view_zoom = SnapAnimationZoom(editor->animation_view_zoom);
    editor->ClosePopupIfRequested();
    ImGui::EndPopup();
}

namespace {

// One row of minus button, plus button and drag field for a frame side. It returns true in each
// frame that changes the side, so the caller can copy the value into the settings at once.
bool FrameSideControls(Editor *editor, const char *minus, const char *plus, const char *label, f32 *side) {
    bool changed = false;
    if (ImGui::Button(minus)) *side = HalveFrameSide(*side), changed = true;
    ImGui::SameLine();
    if (ImGui::Button(plus)) *side = DoubleFrameSide(*side), changed = true;
    ImGui::SameLine();
    ImGui::SetNextItemWidth(kOptionWidth * editor->ui_scale);
    changed |= fyr_widgets::DragFloatClamped(label, side, 1.0f, kMinSide, kMaxSide, "%.0f");
    // ImGui's item queries concern the last item drawn, here the drag field. A long drag therefore
    // does the refresh work once, when it is let go.
    if (ImGui::IsItemDeactivatedAfterEdit()) AfterOptionEdit(editor);
    return changed;
}

// Edits where the effect stands. Position and depth describe the same place twice, so a change to
// either is carried over to the other through the pick ray.
void DrawPlacementOptions(Editor *editor, fyr_animation_settings *a) {
    const i32 mode = a->animation_view_mode;
    f32 position[3] = {a->position_x, a->position_y, a->position_z};
    // A view mode of 0 is treated like perspective throughout these popups. In the remaining modes
    // two components are offered and z is written back as it was.
    const bool free = mode == kViewModePerspective || mode == kViewModeIsometric || mode == 0;
    const bool moved =
        fyr_widgets::DragFloatNClamped("Position", position, free ? 3 : 2, 0.01f, -99999.0f, 99999.0f, "%.2f");
    if (moved) {
        SetEffectPosition(a, {position[0], position[1], position[2]});
        // The ray has to be aimed at the new position before pick_ray is read below; the old ray
        // would give a wrong depth.
        PointAnimationPickRay(editor, a);
        const vorn_vec3 c = editor->animation_camera.position;
        const fyr_vec3 r = editor->pick_ray;
        // Measures from the point one ray step in front of the camera and then adds that step
        // back. With the camera at (0, 0, 10), a ray of (0, 0, -1) and the effect at (0, 0, 4),
        // the point is (0, 0, 9), the distance 5 and the offset 6.
        const f32 dx = position[0] - (c.x + r.x), dy = position[1] - (c.y + r.y), dz = position[2] - (c.z + r.z);
        a->animation_offset_into_camera = sqrtf(dx * dx + dy * dy + dz * dz) + 1.0f;
    }
    if (ImGui::IsItemActive()) editor->animation_moving = 1;
    if (ImGui::IsItemDeactivatedAfterEdit()) editor->CommitPropertyEdit(0, 1, nullptr);
    editor->ShowTooltip(430);
    if (mode == kViewModePerspective || mode == 0) {
        if (fyr_widgets::DragFloatClamped("Offset Into Frame", &a->animation_offset_into_camera, 0.01f, 0.0f,
                                          kMostOffsetIntoCamera, "%.2f")) {
            const vorn_vec3 c = editor->animation_camera.position;
            const fyr_vec3 r = editor->pick_ray;
            const f32 d = a->animation_offset_into_camera;
            // The effect slides along the unchanged ray, so it gets nearer or farther without
            // leaving its place in the frame.
            SetEffectPosition(a, {c.x + r.x * d, c.y + r.y * d, c.z + r.z * d});
            editor->effect_drag_started = 1;
        }
        editor->ShowTooltip(383);
    } else if (fyr_widgets::DragFloatClamped("Zoom", &a->camera_isometric_scale, 0.01f, kMinCameraZoom, kMaxCameraZoom,
                                             "%.2f")) {
        // The field edits the settings, while the picture is drawn with the separate live camera,
        // so the new scale has to be applied to it as well.
        const CameraSettings camera = AnimationCameraSettings(a);
        ApplyCameraSettings(&camera, &editor->animation_camera);
    }
    // These two queries cover whichever field the branch above drew, the offset or the zoom.
    if (ImGui::IsItemActive()) editor->animation_moving = 1;
    if (ImGui::IsItemDeactivatedAfterEdit()) editor->CommitPropertyEdit(0, 1, nullptr);
}

void DrawSeedAndScale(Editor *editor, fyr_animation_settings *a) {
    ImGui::InputScalar("Seed", ImGuiDataType_U32, &a->seed);
    // The recording depends on the seed, so the edit asks for a new one. Waiting until the field
    // is left avoids a recording for each typed digit.
    if (ImGui::IsItemDeactivatedAfterEdit()) a->animation_flags |= kAnimationRerecord, AfterOptionEdit(editor);
    editor->ShowTooltip(423);
    ImGui::SameLine();
    if (ImGui::Button(IconLabel(kSeedIcon, "##generate_seed").data)) {
        a->seed = fyr_RandomInteger(&editor->random_state, 0x7FFFFFFF);
        a->animation_flags |= kAnimationRerecord;
        AfterOptionEdit(editor);
    }
    ImGui::Spacing();
    fyr_widgets::DragFloatClamped("Scale", &a->scale, 0.01f, kMinScale, kMaxScale, "%.2f");
    if (ImGui::IsItemActive()) editor->animation_moving = 1;
    // Unlike the seed, a new scale refreshes the preview without asking for a new recording.
    if (ImGui::IsItemDeactivatedAfterEdit()) AfterOptionEdit(editor);
    editor->ShowTooltip(431);
}

// Shows one bit of a flag word as a checkbox and leaves the other bits alone: clearing bit 4 of 5
// leaves 1. It returns true just in the frame of the click.
bool FlagCheckbox(const char *label, u32 *flags, u32 bit) {
    bool on = (*flags & bit) != 0;
    if (!ImGui::Checkbox(label, &on)) return false;
    *flags = on ? (*flags | bit) : (*flags & ~bit);
    return true;
}

void DrawLoopOptions(Editor *editor, fyr_animation_settings *a) {
    // DrawAnimationCanvas reads this flag later in the same frame to choose between a single image
    // and tiles.
    FlagCheckbox("Seamless", &a->animation_flags, kAnimationSeamless);
    editor->ShowTooltip(424);
    if (a->animation_flags & kAnimationSeamless) {
        ImGui::SameLine();
        bool border = editor->show_frame_border != 0;
        if (ImGui::Checkbox("Show Frame Border", &border)) editor->show_frame_border = border;
    }
    if (FlagCheckbox("Loop Animation", &a->animation_flags, kAnimationLoop))
        a->animation_flags |= kAnimationRerecord, AfterOptionEdit(editor);
    editor->ShowTooltip(425);
    // Setting the length from the effect makes sense just when the effect ends by itself and is
    // not looped. The flag may stay set while looping is on, which is why DrawLengthOptions tests
    // both.
    if (fyr__is_finite_effect(editor->current_effect) && !(a->animation_flags & kAnimationLoop)) {
        if (FlagCheckbox("Auto Set Frames", &a->animation_flags, kAnimationAutoSetFrames)) {
            editor->CommitPropertyEdit(0, 1, nullptr);
            // Switching the option on asks for a recording; switching it off keeps the length
            // reached so far.
            if (a->animation_flags & kAnimationAutoSetFrames) a->animation_flags |= kAnimationRerecord;
        }
        editor->ShowTooltip(436);
    }
}

// The length is dragged in editor->animation_length and moved into the settings on release, so the
// recording and its frame count still match during the drag. RerecordAnimation loads the working
// value again from the settings.
void DrawLengthOptions(Editor *editor, fyr_animation_settings *a) {
    const bool auto_set = (a->animation_flags & kAnimationAutoSetFrames) && !(a->animation_flags & kAnimationLoop);
    const i32 most = MaxAnimationLength(vorn_GetMaxImageSize(editor->context), a->frame_width, a->frame_height);
    i32 length = (i32)editor->animation_length;
    ImGui::BeginDisabled(auto_set);
    fyr_widgets::DragIntClamped("Length", &length, 1.0f, 1, most);
    // The lower bound comes before the cast, as a negative number would turn into a huge unsigned
    // one.
    editor->animation_length = (u32)(length < 1 ? 1 : length);
    if (ImGui::IsItemDeactivatedAfterEdit()) {
        AfterOptionEdit(editor);
        // KeepRecordingCurrent has already run when the popups are drawn, so the recording starts
        // in the next frame at the earliest.
        a->animation_flags |= kAnimationRerecord;
        a->frames = editor->animation_length;
        // A shorter length pulls the frame shown and the record count with it: going from 120 to
        // 60 frames moves frame 90 to 60.
        if (a->current_frame > a->frames) a->current_frame = a->frames;
        if (a->export_frame_count > a->frames) a->export_frame_count = a->frames;
    }
    ImGui::EndDisabled();
    editor->ShowTooltip(426);
    i32 record = (i32)a->export_frame_count;
    // The upper limit is the working length, so it follows a drag of the field above before that
    // drag is finished.
    fyr_widgets::DragIntClamped("Frames to Record", &record, 1.0f, 1, (i32)editor->animation_length);
    a->export_frame_count = (u32)(record < 1 ? 1 : record);
    if (ImGui::IsItemDeactivatedAfterEdit()) AfterOptionEdit(editor);
    editor->ShowTooltip(427);
    i32 offset = (i32)a->frame_offset;
    fyr_widgets::DragIntClamped("Offset", &offset, 1.0f, 0, kMostFrameOffset);
    a->frame_offset = (u32)(offset < 0 ? 0 : offset);
    if (ImGui::IsItemDeactivatedAfterEdit()) AfterOptionEdit(editor), a->animation_flags |= kAnimationRerecord;
    editor->ShowTooltip(428);
    // The extra frames are offered for looped animations, so the row ends here for the others.
    if (!(a->animation_flags & kAnimationLoop)) return;
    fyr_widgets::DragIntClamped("Record Extra Frames", &a->extra_frames_count, 1.0f, 0, kMostFrameOffset);
    if (ImGui::IsItemDeactivatedAfterEdit()) editor->CommitPropertyEdit(0, 1, nullptr), a->animation_flags |= kAnimationRerecord;
    editor->ShowTooltip(429);
}

void DrawMaskOptions(Editor *editor) {
    bool masked = SettingOn(&editor->settings, "animation_magenta_mask");
    const bool always = SettingOn(&editor->settings, "animation_magenta_mask_always");
    // The second option overrides the first, which is greyed out but keeps its stored value for
    // when the override is switched off.
    ImGui::BeginDisabled(always);
    if (ImGui::Checkbox("Draw Masked When Moving or Scaling", &masked))
        fyr__set_data_value_int(&editor->settings, "animation_magenta_mask", masked ? 1 : 0);
    ImGui::EndDisabled();
    editor->ShowTooltip(433);
    bool on = always;
    if (ImGui::Checkbox("Always Draw Masked", &on))
        fyr__set_data_value_int(&editor->settings, "animation_magenta_mask_always", on ? 1 : 0);
    editor->ShowTooltip(434);
}

}  // namespace

void Editor::DrawAnimationMainOptions(fyr_animation_settings *a) {
    if (!ImGui::BeginPopup(kMainOptionsPopup)) return;
    animation_popup_open = 1;
    ImGui::PushItemWidth(kOptionWidth * ui_scale);
    // The rows edit the working frame size, which RerecordAnimation loads from the settings. The
    // ids after ## keep the two pairs of buttons apart although their visible labels are the same.
    bool resized = FrameSideControls(this, "-##halfframewidth", "+##doubleframewidth", "Frame Width",
                                     &sprite_sheet_frame_size.x);
    // With |= the second row is drawn even when the first has changed; a short-circuiting || would
    // skip it for that frame.
    resized |= FrameSideControls(this, "-##halfframeheight", "+##doubleframeheight", "Frame Height",
                                 &sprite_sheet_frame_size.y);
    if (resized) {
        a->frame_width = sprite_sheet_frame_size.x;
        a->frame_height = sprite_sheet_frame_size.y;
        // DrawAnimationContents set the viewport from the old size earlier in the frame, so it is
        // set again before the canvas is drawn.
        SetAnimationLayerViewport(this, a);
    }
    DrawPlacementOptions(this, a);
    DrawSeedAndScale(this, a);
    DrawLoopOptions(this, a);
    DrawLengthOptions(this, a);
    DrawMaskOptions(this);
    ImGui::PopItemWidth();
    ClosePopupIfRequested();
    ImGui::EndPopup();
}

void Editor::DrawAnimationRecordOptions(fyr_animation_settings *a) {
    if (!ImGui::BeginPopup(kRecordOptionsPopup)) return;
    animation_popup_open = 1;
    ImGui::Combo("Color Options", &a->color_option, kColorNames, 3);
    ImGui::Combo("Save As", &a->export_option, kExportNames, 3);
    FlagCheckbox("Transparency", &a->animation_flags, kAnimationTransparency);
    // Tested after the Save As list, so choosing separate images enables the button in the same
    // frame.
    const bool too_large = AnimationTextureTooLarge(a);
    ImGui::BeginDisabled(too_large);
    if (ImGui::Button("Export Animation")) {
        animation_playing = 0;
        // The popup just leaves a request. RunRequestedExport comes before the popups in the frame
        // and picks it up in the next one, which gives the waiting message a chance to appear
        // first.
        a->export_state = 1;
        please_wait_text.Set("Exporting the animation...");
        please_wait_open = 1;
        // A close request left from an earlier wait would otherwise shut the new message.
        please_wait_close = 0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndDisabled();
    if (too_large)
        ImGui::TextUnformatted("Current frame size and number of frames would result in a texture that is too large. "
                               "\nReduce the size or save as individual images.");
    ClosePopupIfRequested();
    ImGui::EndPopup();
}

namespace {

void DrawCameraViewMode(Editor *editor, fyr_animation_settings *a, CameraSettings *c, vorn_camera *camera) {
    if (!ImGui::BeginCombo("View Mode", ViewModeName(c->view_mode))) return;
    u32 count = 0;
    const ViewModeEntry *names = ViewModeNames(&count);
    for (u32 i = 0; i < count; ++i) {
        if (!ImGui::Selectable(names[i].name, names[i].mode == c->view_mode)) continue;
        c->view_mode = names[i].mode;
        // Both the isometric and the flat view count as isometric for the camera, so the flag has
        // to change together with the mode.
        c->isometric = c->view_mode == kViewModeIsometric || c->view_mode == kViewModeFlat;
        if (c->view_mode != kViewModeFlat) continue;
        // SetUpAnimationCamera reads the view mode from the settings and not from the working
        // copy, so the copy has to be stored before that call.
        StoreAnimationCameraSettings(a, *c);
        ApplyCameraSettings(c, camera);
        editor->SetUpAnimationCamera();
        a->position_x = editor->pick_ray.x, a->position_y = editor->pick_ray.y, a->position_z = editor->pick_ray.z;
    }
    ImGui::EndCombo();
}

// The rows follow the view mode: perspective gets the angles, the depth and the floor height,
// isometric gets zoom and position, and flat gets the zoom alone.
void DrawCameraRows(Editor *editor, fyr_animation_settings *a, CameraSettings *c) {
    const bool perspective = c->view_mode == kViewModePerspective || c->view_mode == 0;
    if (!perspective) {
        // The same range as the options' Zoom on the same field: a scale of
        // 0 would leave the orthographic projection without a size.
        fyr_widgets::DragFloatClamped("Zoom", &c->isometric_scale, 0.01f, kMinCameraZoom, kMaxCameraZoom, "%.2f");
        if (ImGui::IsItemActive()) editor->animation_moving = 1;
    } else {
        DragCameraAngle("Field of View", &c->fov, 1.0f, kMinFieldOfView, kMaxFieldOfView, fyr_widgets::kAngleDialArc,
                        editor->tick_seconds);
    }
    if (perspective || c->view_mode == kViewModeIsometric)
        fyr_widgets::DragFloatNClamped("Position", &c->position_x, 3, 0.05f, -kMostCameraPosition, kMostCameraPosition,
                                       "%.2f");
    if (perspective) {
        DragCameraAngle("Pitch", &c->pitch, 0.5f, -kMostPitch, kMostPitch, fyr_widgets::kAngleDialPointer,
                        editor->tick_seconds);
        DragCameraAngle("Yaw", &c->yaw, 0.5f, -kMostYaw, kMostYaw, fyr_widgets::kAngleDialPointer,
                        editor->tick_seconds);
        if (fyr_widgets::DragFloatClamped("Effect Z Offset", &c->effect_z_offset, 0.05f, 0.0f, 100.0f, "%.2f")) {
            const vorn_vec3 p = editor->animation_camera.position;
            const fyr_vec3 r = editor->pick_ray;
            const f32 d = c->effect_z_offset;
            // The working copy holds the offset but not the effect's place, so the position goes
            // straight into the settings.
            a->position_x = p.x + r.x * d, a->position_y = p.y + r.y * d, a->position_z = p.z + r.z * d;
            editor->animation_moving = 1;
        }
        editor->ShowTooltip(383);
        ImGui::Separator();
        fyr_widgets::DragFloatClamped("Floor Height", &c->floor_height, 0.01f, -kMostFloorHeight, kMostFloorHeight,
                                      "%.2f");
    }
    if (perspective || c->view_mode == kViewModeIsometric) {
        bool hide = c->hide_floor != 0;
        if (ImGui::Checkbox("Hide Floor", &hide)) c->hide_floor = hide;
    }
}

// The buttons work on the caller's copy. They come after the rows, so copying takes in edits made
// in this same frame, and a reset or paste is stored by the caller right afterwards.
void DrawCameraButtons(Editor *editor, CameraSettings *c) {
    ImGui::Separator();
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    if (ImGui::Button("Reset Defaults")) ResetCameraDefaults(c);
    ImGui::SameLine();
    DrawToolbarSeparator(editor);
    ImGui::SameLine();
    if (ImGui::Button(IconLabel(kCopyIcon, "##copycamerasettings").data)) {
        CopyCameraToClipboard(c, editor->camera_clipboard);
        editor->camera_clipboard_filled = 1;
    }
    ImGui::SameLine();
    ImGui::BeginDisabled(!editor->camera_clipboard_filled);
    if (ImGui::Button(IconLabel(kPasteIcon, "##pastecamerasettings").data))
        PasteCameraFromClipboard(editor->camera_clipboard, c);
    ImGui::EndDisabled();
}

}  // namespace

// Takes a copy of the camera, lets the rows and buttons edit it, then stores and applies it in
// each frame the popup is open, edited or not. Pass the editor's animation_camera, as that is the
// camera SetUpAnimationCamera builds the uniform from.
void Editor::DrawAnimationCameraControls(fyr_animation_settings *a, vorn_camera *camera) {
    if (!ImGui::BeginPopup(kAnimationCameraPopup)) return;
    animation_popup_open = 1;
    CameraSettings c = AnimationCameraSettings(a);
    DrawCameraViewMode(this, a, &c, camera);
    DrawCameraRows(this, a, &c);
    DrawCameraButtons(this, &c);
    // The order counts: SetUpAnimationCamera reads the mode and frame size from the settings and
    // the view from the live camera, so both must be current before it runs.
    StoreAnimationCameraSettings(a, c);
    ApplyCameraSettings(&c, camera);
    SetUpAnimationCamera();
    ClosePopupIfRequested();
    ImGui::EndPopup();
}

// --- Auto-fit ---

namespace {

fyr_vec3 Sub(fyr_vec3 a, fyr_vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
f32 Dot(fyr_vec3 a, fyr_vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
fyr_vec3 Cross(fyr_vec3 a, fyr_vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
f32 Length(fyr_vec3 v) { return sqrtf(Dot(v, v)); }
// A vector shorter than 0.0001 has no usable direction and would divide by almost zero. That
// happens for a camera at the origin or one looking along its up vector.
fyr_vec3 Normalised(fyr_vec3 v, fyr_vec3 fallback) {
    const f32 l = Length(v);
    return l < 0.0001f ? fallback : fyr_vec3{v.x / l, v.y / l, v.z / l};
}

// The union of the recorded frames' boxes (frames of radius 0 left out),
// moved by the effect position. False when no frame has a box.
bool RecordedBounds(fyr_animation_manager *manager, u64 path_hash, fyr_vec3 at, fyr_vec3 *low, fyr_vec3 *high) {
    const fyr_sprite_data_info *entry = fyr__storage_map_get<fyr_sprite_data_info>(&manager->effects, path_hash);
    bool any = false;
    // A missing entry skips the loop, so an effect without a recording returns false with low and
    // high untouched.
    for (u32 i = 0; entry && i < entry->frames.count; ++i) {
        const fyr_sprite_data_frame *frame = fyr__vector_at<fyr_sprite_data_frame>(&entry->frames, i);
        if (!(frame->radius > 0.0f)) continue;
        const fyr_vec3 lo = {frame->min_corner[0] + at.x, frame->min_corner[1] + at.y, frame->min_corner[2] + at.z};
        const fyr_vec3 hi = {frame->max_corner[0] + at.x, frame->max_corner[1] + at.y, frame->max_corner[2] + at.z};
        // The first box is taken whole, so the caller's starting values do not count towards the
        // union.
        if (!any) *low = lo, *high = hi;
        // With boxes of -1 to 2 and 0 to 5 along x and the effect at 10, the moved boxes are 9 to
        // 12 and 10 to 15, and the union is 9 to 15.
        low->x = fminf(low->x, lo.x), low->y = fminf(low->y, lo.y), low->z = fminf(low->z, lo.z);
        high->x = fmaxf(high->x, hi.x), high->y = fmaxf(high->y, hi.y), high->z = fmaxf(high->z, hi.z);
        any = true;
    }
    return any;
}

// The view's directions in world space: front points away from the eye, right and up span the
// picture.
struct FitAxes {
    fyr_vec3 front, right, up;
};

// Gives the directions the fit measures along. Flat has fixed axes, isometric looks from the
// camera position towards the origin, and the other modes take the front of the live camera.
FitAxes AxesFor(i32 mode, const vorn_camera *camera) {
    if (mode == kViewModeFlat) return {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}};
    FitAxes axes;
    const fyr_vec3 position = {camera->position.x, camera->position.y, camera->position.z};
    if (mode == kViewModeIsometric) axes.front = Normalised({-position.x, -position.y, -position.z}, {0, 0, -1});
    else axes.front = {camera->front.x, camera->front.y, camera->front.z};
    axes.right = Normalised(Cross(axes.front, {camera->up.x, camera->up.y, camera->up.z}), {1, 0, 0});
    // Right is perpendicular to front after the cross product above, so this product needs no
    // normalising.
    axes.up = Cross(axes.right, axes.front);
    return axes;
}

}  // namespace

// Sets the zoom or the camera distance from the recorded boxes while keeping the viewing
// direction. Without a current effect, a live manager or a recorded box it returns and leaves the
// settings alone.
void Editor::AutoFitAnimationCamera() {
    fyr_animation_settings *a = HasCurrentEffect() ? AnimationSettingsOf(current_effect) : nullptr;
    if (!a || !HasLiveAnimationManager()) return;
    const fyr_vec3 at = {a->position_x, a->position_y, a->position_z};
    fyr_vec3 low = {}, high = {};
    if (!RecordedBounds(animation_manager, current_effect->path_hash, at, &low, &high)) return;
    const fyr_vec3 c = {(low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f, (low.z + high.z) * 0.5f};
    const FitAxes axes = AxesFor(a->animation_view_mode, &animation_camera);
    f32 half_width = 0.0f, half_height = 0.0f, nearest = 3.0e38f;
    // Each bit of k picks the low or high end of one axis, so 0 to 7 visit all corners; k = 5
    // takes high x, low y and high z.
    for (u32 k = 0; k < 8; ++k) {
        const fyr_vec3 corner = {(k & 1) ? high.x : low.x, (k & 2) ? high.y : low.y, (k & 4) ? high.z : low.z};
        const fyr_vec3 d = Sub(corner, c);
        half_width = fmaxf(half_width, fabsf(Dot(d, axes.right)));
        half_height = fmaxf(half_height, fabsf(Dot(d, axes.up)));
        // Depth is measured from the centre of the box, so the side facing the camera gives a
        // negative number.
        nearest = fminf(nearest, Dot(d, axes.front));
    }
    const f32 aspect = a->frame_height > 0.0f ? a->frame_width / a->frame_height : 1.0f;
    if (a->animation_view_mode == kViewModeIsometric || a->animation_view_mode == kViewModeFlat) {
        // This branch measures from the origin, so the distance of the box centre counts too: a
        // centre 2 up with a half height of 1 needs 3.
        const f32 by_height = fabsf(Dot(c, axes.up)) + half_height;
        // Dividing by the aspect turns a width into the height that goes with it: 4 across in a
        // frame twice as wide as high needs 2.
        const f32 by_width = (fabsf(Dot(c, axes.right)) + half_width) / (aspect > 0.0f ? aspect : 1.0f);
        a->camera_isometric_scale = fmaxf(fmaxf(by_height, by_width), 0.01f);
    } else {
        // The field of view goes straight into tanf, so it is stored in radians.
        const f32 t = tanf(a->camera_fov * 0.5f);
        const f32 tt = t > 0.0001f ? t : 0.0001f;
        const f32 distance = fmaxf(fmaxf(half_height / tt, half_width / (tt * aspect)) * 0.2f - nearest, 0.5f);
        // The eye is set back from the box centre against the viewing direction, so the centre
        // stays in the middle of the picture.
        a->camera_position_x = c.x - distance * axes.front.x;
        a->camera_position_y = c.y - distance * axes.front.y;
        a->camera_position_z = c.z - distance * axes.front.z;
    }
    const CameraSettings camera = AnimationCameraSettings(a);
    ApplyCameraSettings(&camera, &animation_camera);
    if (a->animation_view_mode == kViewModePerspective) {
        // The depth runs from the new eye to the effect's position and not to the box centre,
        // because the placement controls use it to put the effect back along the ray.
        const fyr_vec3 eye = {a->camera_position_x, a->camera_position_y, a->camera_position_z};
        a->animation_offset_into_camera = Length(Sub(eye, at));
    }
}

}  // namespace fyr_editor
