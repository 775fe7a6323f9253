// The "Preview" window: the toolbar (camera and post-processing popups, solo
// rendering, the view toggles, the sprite-data view and "Resimulate on
// edit"), the playback row, time slider and seed of a resimulated preview,
// and the preview image sized to the window, which takes the mouse for the
// camera and the placement of the effect.
#include <imgui.h>

#include <cmath>

#include "editor/frame/main_frame.h"
#include "editor/library/effect_records.h"
#include "editor/preview/preview_bookmarks.h"
#include "editor/preview/preview_camera.h"
#include "editor/preview/preview_tab_parts.h"
#include "editor/preview/preview_toolbar.h"
#include "editor/shell/editor.h"
#include "editor/shell/main_loop_steps.h"
#include "editor/shell/settings.h"
#include "render/frame/main_frame_graph.h"
#include "render/ui/image_widgets.h"

namespace fyr_editor {

namespace {

// Draws the preview window from top to bottom each frame: the mode takeover, the toolbar, the rows
// of a resimulated preview, then the image. The toolbar comes before the branches that read its
// flags, so a toggle changes the layout within the same frame. The image comes after the rows
// because it takes whatever room they leave. Its size, origin and hover state are stored on the
// editor, which is the state these functions share. Several helpers dereference the current effect
// and rely on the caller having checked that there is one.
constexpr u32 kCameraIcon = 0xF475;
constexpr u32 kPostIcon = 0xF499;
constexpr u32 kSoloIcon = 0xF49A;
constexpr u32 kHandlesIcon = 0xF27F;
constexpr u32 kOutlinesIcon = 0xF101;
constexpr u32 kPostTooltip = 375;
constexpr u32 kResimulateTooltip = 376;
constexpr u32 kOutlinesTooltip = 385;
constexpr u32 kSoloTooltip = 388;
constexpr u32 kSoloDisabledTooltip = 389;

// The window took the focus from another preview mode: back to the effect
// preview, with the camera's uniform and the ray through the effect.
void TakePreviewMode(Editor *editor) {
    // Mode 0 is the effect preview, so the takeover runs once per change of mode and not on each
    // focused frame.
    if (!ImGui::IsWindowFocused() || editor->preview_mode == 0) return;
    editor->preview_mode = 0;
    if (!editor->HasCurrentEffect()) return;
    editor->UploadPreviewCameraUniforms();
    const EffectEditorRecord *record = editor->GetEffectRecord(editor->current_effect->user_data);
    // An effect left in its sprite-data view keeps it: the ray and the restart below are skipped.
    if (record && record->sprite_data_view) return;
    const CameraSettings *settings = editor->GetCurrentCameraSettings();
    const bool flat = settings && settings->view_mode == kViewModeFlat;
    // The image has not been laid out yet this frame, so preview_size is still the size stored by
    // an earlier one.
    editor->RayToWorldPoint(editor->effect_position, editor->preview_size.x, editor->preview_size.y,
                            &editor->preview_camera, flat);
    editor->RestartPreviewEffect(0.0f);
}

void DrawSoloToggle(Editor *editor) {
    // Playing the selected emitter alone overrules solo, so the button is greyed and its tooltip
    // says so instead.
    const bool disabled = editor->only_play_selected_emitter != 0;
    ImGui::BeginDisabled(disabled);
    if (ToolbarToggle(kSoloIcon, "##solo", editor->solo_mode != 0)) {
        editor->solo_mode = !editor->solo_mode;
        editor->ApplySoloSelection();
    }
    ImGui::EndDisabled();
    if (disabled) editor->ShowTooltipWhenDisabled(kSoloDisabledTooltip, true);
    else editor->ShowTooltip(kSoloTooltip);
}

void DrawSpriteDataToggle(Editor *editor) {
    // Needs a current effect, since the click handler dereferences it; DrawToolbar calls this in
    // its live branch.
    if (!ToolbarToggle(0, "Sprite Data Baking", editor->sprite_data_baking != 0)) return;
    editor->sprite_data_baking = !editor->sprite_data_baking;
    // The record keeps the choice for its effect, and TakePreviewMode reads it back from there.
    if (EffectEditorRecord *record = editor->GetEffectRecord(editor->current_effect->user_data))
        record->sprite_data_view = editor->sprite_data_baking;
    // Leaving the sprite-data view starts the live effect from time 0; entering it restarts
    // nothing here.
    if (!editor->sprite_data_baking) editor->RestartPreviewEffect(0.0f);
}

void DrawResimulateCheckbox(Editor *editor) {
    bool on = editor->resimulate_on_edit != 0;
    if (ImGui::Checkbox("Resimulate on edit", &on)) {
        // The field, the stored setting and the restart go together, so the preview never runs on
        // under the previous choice.
        editor->resimulate_on_edit = on;
        fyr__set_data_value_bool(&editor->settings, "resimulate_on_edit", on);
        editor->RestartPreviewEffect(0.0f);
    }
    editor->ShowTooltip(kResimulateTooltip);
}

void DrawToolbar(Editor *editor, bool live) {
    // Flat buttons: ToolbarToggle pushes its active colour over this transparent one. The one
    // colour and two style variables pushed here must match the pops at the end.
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.0f, 0.0f, 0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, ImGui::GetStyle().ItemSpacing.y));
    ImGui::BeginDisabled(!live);
    if (ImGui::Button(IconLabel(kCameraIcon, "##camera").data)) ImGui::OpenPopup("camera_controls");
    ImGui::SameLine();
    if (ImGui::Button(IconLabel(kPostIcon, "##post").data)) ImGui::OpenPopup("post_processing_controls");
    ImGui::EndDisabled();
    editor->ShowTooltipWhenDisabled(kPostTooltip, !live);
    if (live) editor->ShowTooltip(kPostTooltip);
    // The remaining controls act on a current effect and are left out without one, while the two
    // popup buttons above stay visible but greyed.
    if (live) {
        ImGui::SameLine();
        DrawToolbarSeparator(editor);
        ImGui::SameLine();
        DrawSoloToggle(editor);
        ImGui::SameLine();
        editor->DrawViewToggles();
        ImGui::SameLine();
        DrawToolbarSeparator(editor);
        ImGui::SameLine();
        DrawSpriteDataToggle(editor);
        ImGui::SameLine();
        DrawResimulateCheckbox(editor);
    }
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor();
    ImGui::Dummy(ImVec2(0.0f, 1.0f));
}

// The trail mode circles the effect round the origin by the preview clock.
bool TrailApplies(Editor *editor) {
    // The trail waits until trail_timeout has run down to 0 or below, and needs an effect on the
    // stage to move.
    return SettingOn(&editor->settings, "preview_trail_mode") && editor->trail_timeout <= 0.0f &&
           StageHasEffects(editor->preview_stage);
}

void ApplyTrail(Editor *editor) {
    if (!TrailApplies(editor)) return;
    const f32 t = editor->play_seconds;
    // The position depends on the clock alone, so a repeated call at the same time changes
    // nothing. At t = 0 it is (5, -5, 0); x stays within 10 of the origin, y and z within 5, and
    // the path repeats after 8 pi, about 25 seconds.
    const fyr_vec3 position = {5.0f * cosf(0.5f * t) + 5.0f * sinf(1.5f * t), -5.0f * cosf(1.25f * t),
                               -5.0f * sinf(1.5f * t)};
    fyr_SetEffectPosition(editor->preview_stage, (u32)editor->preview_effect_index, position);
}

void UpdateHover(Editor *editor, bool hovered) {
    if (hovered) {
        editor->preview_hovered = 1;
        // A held left button may be placing the effect, so the trail must not move it and the drag
        // flag must survive.
        if (ImGui::IsMouseDown(ImGuiMouseButton_Left)) return;
        ApplyTrail(editor);
        editor->effect_drag_started = 0;
    } else if (TrailApplies(editor)) {
        editor->preview_hovered = 0;
        ApplyTrail(editor);
        editor->effect_drag_started = 0;
    } else if (!editor->mouse_looking && !PreviewRightButtonDown(editor)) {
        editor->preview_hovered = 0;
    }
}

// A collapsed window can leave zero or negative room; at least one pixel keeps the later
// conversions to u32 and the viewport valid.
f32 AtLeastOne(f32 value) { return value >= 1.0f ? value : 1.0f; }

void DrawPreviewImage(Editor *editor) {
    const ImVec2 cursor = ImGui::GetCursorPos();
    const ImVec2 available = ImGui::GetContentRegionAvail();
    editor->preview_size = {AtLeastOne(available.x), AtLeastOne(available.y)};
    editor->preview_half_size = {editor->preview_size.x * 0.5f, editor->preview_size.y * 0.5f};
    // A scale of 0 or less counts as 1. With scale 2, an 800 x 600 image is rendered at 400 x 300
    // and still drawn at 800 x 600.
    const f32 scale = (f32)(editor->preview_texture_scale > 0 ? editor->preview_texture_scale : 1);
    editor->preview_render_size = {AtLeastOne(editor->preview_size.x / scale),
                                   AtLeastOne(editor->preview_size.y / scale)};
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    editor->preview_screen_origin = {origin.x, origin.y};
    // An item under the image catches the mouse, so that a drag on it does not move the window.
    // The hover test must follow directly, as it asks about the last item.
    ImGui::InvisibleButton("preview_canvas", ImVec2(editor->preview_size.x, editor->preview_size.y));
    const bool hovered = ImGui::IsItemHovered();
    const u32 width = (u32)editor->preview_render_size.x, height = (u32)editor->preview_render_size.y;
    if (vorn_layer *layer = vorn_GetLayer(editor->preview_render.layer))
        vorn_SetLayerViewport(layer, 0, 0, width, height, (f32)width, (f32)height);
    UpdateHover(editor, hovered);
    // The button advanced the cursor; going back puts the image on the same rectangle.
    ImGui::SetCursorPos(cursor);
    editor->preview_image_region.width = (u32)editor->preview_size.x;
    editor->preview_image_region.height = (u32)editor->preview_size.y;
    DrawImageAspectFit(&editor->preview_image_region, editor->preview_size.x, editor->preview_size.y,
                       PreviewImageCallback, editor);
}

void DrawPreviewContents(Editor *editor) {
    const bool focused = ImGui::IsWindowFocused();
    TakePreviewMode(editor);
    // Another preview mode owns the preview until this window takes the focus, so not even the
    // toolbar is drawn.
    if (!focused && editor->preview_mode == 1) return;
    // Cleared first, so that CurrentFloor and FillPreviewPassData use the camera's floor flag and
    // the preview layer unless a sheet is drawn later in the frame.
    editor->sprite_sheet_drawn = 0;
    const bool live = editor->HasCurrentEffect();
    DrawToolbar(editor, live);
    // The sprite-data view replaces the rows and returns before live_preview_drawn is set.
    if (editor->sprite_data_baking) {
        editor->DrawSpriteDataTab();
        DrawPreviewImage(editor);
        return;
    }
    if (editor->resimulate_on_edit && live) {
        DrawPlaybackRow(editor);
        if (editor->status_playing) DrawTimeSlider(editor);
        DrawSeedInput(editor);
    }
    ImGui::Dummy(ImVec2(0.0f, 1.0f));
    editor->live_preview_drawn = 1;
    if (live) {
        editor->DrawCameraControls(editor->GetCurrentCameraSettings(), &editor->preview_camera);
        if (EffectEditorRecord *record = editor->GetEffectRecord(editor->current_effect->user_data))
            editor->DrawPostProcessingControls(&record->preview_post);
    }
    if (live) editor->DrawPathNodeContextMenu();
    DrawPreviewImage(editor);
    if (live) editor->DrawPathToolbar();
}

}  // namespace

// The handles toggle changes just the field, while the outlines toggle is also written to the
// settings. The tooltip belongs to the outlines button, the last item drawn.
void Editor::DrawViewToggles() {
    if (ToolbarToggle(kHandlesIcon, "##emitter_handles", show_emitter_handles != 0))
        show_emitter_handles = !show_emitter_handles;
    ImGui::SameLine();
    if (ToolbarToggle(kOutlinesIcon, "##draw_outlines", draw_outlines != 0)) {
        draw_outlines = !draw_outlines;
        fyr__set_data_value_bool(&settings, "draw_outlines", draw_outlines);
    }
    ShowTooltip(kOutlinesTooltip);
}

void Editor::DrawPreviewTab() {
    // The end call runs whether or not the window is open; the visible flag is set just for an
    // open one.
    if (BeginDockedWindow("Preview", nullptr)) {
        effect_view_visible = 1;
        DrawPreviewContents(this);
    }
    EndDockedWindow();
}

}  // namespace fyr_editor
