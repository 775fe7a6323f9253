// The Animation window: the current effect recorded into the tab's sprite
// data, played back frame by frame in a frame of fixed pixel size seen
// through the animation camera, with its toolbar, frame row, option popups
// (animation_popups.cpp) and the canvas on which a click places the effect.
// The export itself is animation_export.cpp's.
#include <imgui.h>

#include <cmath>
#include <cstring>

#include "editor/library/effect_records.h"
#include "editor/preview/animation_view.h"
#include "editor/preview/preview_toolbar.h"
#include "editor/shell/editor.h"
#include "editor/shell/main_loop_steps.h"
#include "editor/ui/widgets/widgets.h"
#include "render/ui/image_widgets.h"
#include "editor/frame/main_frame.h"

namespace fyr_editor {

namespace {

constexpr u32 kOptionsIcon = 0xF2F9;
constexpr u32 kCameraIcon = 0xF475;
constexpr u32 kPostIcon = 0xF499;
constexpr u32 kZoomIcon = 0xF670;
constexpr u32 kFitIcon = 0xF620;
constexpr u32 kRefreshIcon = 0xF11C;
constexpr u32 kPlayIcon = 0xF3E5;
constexpr u32 kPauseIcon = 0xF13D;
constexpr u32 kSaveIcon = 0xF3C4;
constexpr f32 kFrameSliderWidth = 250.0f;
constexpr f32 kFrameSliderMinimum = 80.0f;
constexpr i32 kAnimationMode = 1;
// The export popup writes the plain number 1 into export_state, so this value must stay in step
// with it.
constexpr i32 kExportRequested = 1;
constexpr i32 kExporting = 2;
constexpr ImU32 kBorderColor = IM_COL32(50, 255, 50, 175);

// The remainder is taken in 64 bits before narrowing, so the word runs from 0 to 999 and starts
// again: 123456 ms gives 456.
u32 TimeWord() { return (u32)((u64)fyr__current_time_ms() % 1000u); }

// The buttons just mark popups as open by name; the popups themselves are drawn later by
// DrawAnimationContents. ImGui ties a popup's name to the id stack, so opening and drawing must
// happen at the same level of the same window.
void DrawToolbar(Editor *editor, fyr_animation_settings *a) {
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.0f, 0.0f, 0.0f, 0.0f));
    if (ImGui::Button(IconLabel(kOptionsIcon, "##animation_options").data)) ImGui::OpenPopup(kMainOptionsPopup);
    editor->ShowTooltip(377);
    ImGui::SameLine();
    if (ImGui::Button(IconLabel(kCameraIcon, "##animation_camera").data)) ImGui::OpenPopup(kAnimationCameraPopup);
    editor->ShowTooltip(379);
    ImGui::SameLine();
    if (ImGui::Button(IconLabel(kPostIcon, "##animation_post").data)) ImGui::OpenPopup("post_processing_controls");
    editor->ShowTooltip(378);
    ImGui::SameLine();
    if (ImGui::Button(IconLabel(kZoomIcon, "##animation_zoom").data)) ImGui::OpenPopup(kZoomPopup);
    editor->ShowTooltip(380);
    ImGui::SameLine();
    if (ImGui::Button(IconLabel(kFitIcon, "##autofit").data)) FitAndRefresh(editor);
    editor->ShowTooltip(420);
    ImGui::SameLine();
    // Sets a flag instead of recording here. KeepRecordingCurrent acts on it in a later frame,
    // once the preview stage is free.
    if (ImGui::Button(IconLabel(kRefreshIcon, "##refreshanimation").data)) a->animation_flags |= kAnimationRerecord;
    editor->ShowTooltip(421);
    ImGui::SameLine();
    DrawToolbarSeparator(editor);
    ImGui::PopStyleColor();
}

// The frame slider's width: its own, or narrower so that the play and save
// buttons after it stay inside the window (the save button opens the export);
// when even the narrowest slider leaves them no room, the row starts on a
// line of its own.
f32 FrameSliderWidth(const Editor *editor) {
    const ImGuiStyle &style = ImGui::GetStyle();
    // An estimate of what follows the slider: its label, the buttons and separator counted in
    // frame heights, and the gaps between them.
    const f32 after = ImGui::CalcTextSize("Frame").x + 4.0f * ImGui::GetFrameHeight() + 8.0f * style.ItemSpacing.x;
    const f32 widest = kFrameSliderWidth * editor->ui_scale, narrowest = kFrameSliderMinimum * editor->ui_scale;
    // The cursor first moves to the end of the toolbar so that the room left on that line can be
    // measured; NewLine gives the line up when the room is too small.
    ImGui::SameLine();
    if (ImGui::GetContentRegionAvail().x - after < narrowest) ImGui::NewLine();
    // Measured again because the cursor may be on a new line by now.
    const f32 room = ImGui::GetContentRegionAvail().x - after;
    // At a UI scale of 1, a room of 300 gives 250, a room of 150 gives 150 and a room of 50 gives
    // 80.
    return room < widest ? (room > narrowest ? room : narrowest) : widest;
}

void DrawFrameRow(Editor *editor, fyr_animation_settings *a) {
    ImGui::SetNextItemWidth(FrameSliderWidth(editor));
    i32 frame = (i32)a->current_frame;
    // The slider needs a valid range even when the settings hold no frames.
    const i32 last = a->frames > 0 ? (i32)a->frames : 1;
    if (fyr_widgets::SliderIntClamped("Frame", &frame, 1, last)) {
        // Playback would move on from the chosen frame at once, so using the slider pauses it.
        editor->animation_playing = 0;
        a->current_frame = (u32)frame;
    }
    ImGui::SameLine();
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.0f, 0.0f, 0.0f, 0.0f));
    const bool playing = editor->animation_playing != 0;
    // The icon changes with the state, but the text after ## does not, which helps to tell the
    // button's purpose in the code. The state is read once above, so icon and toggle agree.
    if (ImGui::Button(IconLabel(playing ? kPauseIcon : kPlayIcon, "##effect_animation").data))
        editor->animation_playing = !playing;
    ImGui::SameLine();
    DrawToolbarSeparator(editor);
    ImGui::SameLine();
    if (ImGui::Button(IconLabel(kSaveIcon, "##save_animation").data)) ImGui::OpenPopup(kRecordOptionsPopup);
    editor->ShowTooltip(422);
    ImGui::PopStyleColor();
    ImGui::Dummy(ImVec2(0.0f, 1.0f));
}

// The frame shown: frame 1 is the recording's start, each frame one
// sixtieth of a second later.
void FollowCurrentFrame(fyr_animation_settings *a) {
    // The raise to 1 must come before the subtraction below, where an unsigned 0 would wrap. With
    // frames at 0 there is no upper limit to apply. Frame 31 is 30 steps in, half a second.
    if (a->current_frame < 1) a->current_frame = 1;
    if (a->frames && a->current_frame > a->frames) a->current_frame = a->frames;
    a->current_time = (f32)(a->current_frame - 1) * kAnimationFrameMs;
}

// A press on the canvas places the effect where it points in the frame.
void PlaceEffectFromCanvas(Editor *editor, fyr_animation_settings *a, ImVec2 origin) {
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    // Halved as whole numbers, as DrawAnimationCanvas does when it places the image; otherwise odd
    // sizes would put the effect half a pixel off.
    const f32 hw = (f32)((i32)a->frame_width / 2), hh = (f32)((i32)a->frame_height / 2);
    // Undoes the canvas layout. With the origin at 100, a half view of 200, a zoom of 2 and a half
    // frame of 128, a mouse at 340 gives (340 - 100 - 200) / 2 + 128 = 148.
    const f32 x = (mouse.x - origin.x - editor->animation_view_half_size.x) / editor->animation_view_zoom + hw;
    const f32 y = (mouse.y - origin.y - editor->animation_view_half_size.y) / editor->animation_view_zoom + hh;
    PlaceAnimationEffect(editor, a, x, y);
    editor->effect_drag_started = 1;
    editor->animation_moving = 1;
}

// Tests for the button being held and not just clicked, so the effect follows the pointer during a
// drag. While a popup is open a press places nothing; the release clears the flag, and a popup
// that is still open sets it again in the next frame.
void HandleCanvasMouse(Editor *editor, fyr_animation_settings *a, ImVec2 origin, bool hovered) {
    if (hovered) {
        editor->preview_hovered = 1;
        if (ImGui::IsMouseDown(ImGuiMouseButton_Left) && !editor->animation_popup_open)
            PlaceEffectFromCanvas(editor, a, origin);
        else if (ImGui::IsMouseReleased(ImGuiMouseButton_Left) && editor->animation_popup_open)
            editor->animation_popup_open = 0;
        else
            editor->effect_drag_started = 0;
    } else if (!ImGui::IsMouseDown(ImGuiMouseButton_Right)) {
        // Reached when the right button is up, so a right-button drag that leaves the canvas still
        // counts as hovering until it ends.
        editor->preview_hovered = 0;
    }
}

// One image of the frame at `at`, `size` on screen; the callback once.
void DrawFrameImage(Editor *editor, ImVec2 at, ImVec2 size, bool callback) {
    ImGui::SetCursorScreenPos(at);
    DrawImageAspectFit(&editor->sprite_sheet_image_region, size.x, size.y, callback ? SpriteSheetImageCallback : nullptr,
                       editor);
}

// Repeats the frame over the canvas in whole steps from the centre tile, whose corner is given.
// Needs a size above 0 in both directions, as the tile counts are divided by it.
void DrawTiles(Editor *editor, ImVec2 origin, ImVec2 corner, ImVec2 size) {
    const ImVec2 view = ImVec2(editor->animation_view_size.x, editor->animation_view_size.y);
    // With the origin at 0, the corner at 100, tiles of 64 and a view of 256, i runs from -3 to 3
    // and covers -92 to 356. The spare tiles at the edges are cut off by the caller's clip
    // rectangle.
    const i32 first_x = -(i32)ceilf((corner.x - origin.x) / size.x) - 1;
    const i32 end_x = (i32)ceilf((origin.x + view.x - corner.x) / size.x) + 1;
    const i32 first_y = -(i32)ceilf((corner.y - origin.y) / size.y) - 1;
    const i32 end_y = (i32)ceilf((origin.y + view.y - corner.y) / size.y) + 1;
    // However many tiles are drawn, just the first passes SpriteSheetImageCallback.
    bool first = true;
    for (i32 j = first_y; j < end_y; ++j)
        for (i32 i = first_x; i < end_x; ++i) {
            DrawFrameImage(editor, ImVec2(corner.x + (f32)i * size.x, corner.y + (f32)j * size.y), size, first);
            first = false;
        }
    // Drawn after the tiles so that it lies on top, and around the centre tile, the one that
    // PlaceEffectFromCanvas measures from.
    if (editor->show_frame_border)
        ImGui::GetWindowDrawList()->AddRect(corner, ImVec2(corner.x + size.x, corner.y + size.y), kBorderColor, 0.0f, 0,
                                            2.0f);
}

}  // namespace

void Editor::DrawAnimationCanvas(fyr_animation_settings *a) {
    const ImVec2 cursor = ImGui::GetCursorPos();
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImVec2 available = ImGui::GetContentRegionAvail();
    // InvisibleButton does not accept a size of 0, which a collapsed or very small window would
    // give.
    animation_view_size = {available.x >= 1.0f ? available.x : 1.0f, available.y >= 1.0f ? available.y : 1.0f};
    animation_view_half_size = {animation_view_size.x * 0.5f, animation_view_size.y * 0.5f};
    // Turns the empty area into an ImGui item, so that hovering can be asked for and a drag on it
    // does not move the window.
    ImGui::InvisibleButton("animation_canvas", ImVec2(animation_view_size.x, animation_view_size.y));
    HandleCanvasMouse(this, a, origin, ImGui::IsItemHovered());
    const i32 hw = (i32)a->frame_width / 2, hh = (i32)a->frame_height / 2;
    const ImVec2 corner(origin.x + animation_view_half_size.x - (f32)hw * animation_view_zoom,
                        origin.y + animation_view_half_size.y - (f32)hh * animation_view_zoom);
    // The displayed size follows the zoom, while the image region below keeps the frame's own
    // pixel size.
    const ImVec2 size(a->frame_width * animation_view_zoom, a->frame_height * animation_view_zoom);
    sprite_sheet_image_region.width = (u32)a->frame_width;
    sprite_sheet_image_region.height = (u32)a->frame_height;
    ImGui::PushClipRect(origin, ImVec2(origin.x + animation_view_size.x, origin.y + animation_view_size.y), true);
    if (a->animation_flags & kAnimationSeamless) DrawTiles(this, origin, corner, size);
    else DrawFrameImage(this, corner, size, true);
    ImGui::PopClipRect();
    ImGui::SetCursorPos(cursor);
}

// Rebuilds the preview uniform from the live animation camera. Apply new camera settings to
// animation_camera first, and call this before anything that casts a ray from the uniform. Without
// an effect or a buffer it does nothing.
void Editor::SetUpAnimationCamera() {
    const fyr_animation_settings *a = HasCurrentEffect() ? AnimationSettingsOf(current_effect) : nullptr;
    vorn_uniform_buffer *buffer = vorn_GetUniformBuffer(preview_render.uniform_buffer);
    void *bytes = buffer ? vorn_GetUniformBufferData(buffer) : nullptr;
    if (!a || !bytes) return;
    // The whole uniform is replaced at the end, so the old one is copied first to carry its lerp
    // and step over.
    FyrUniform kept = {};
    memcpy(&kept, bytes, sizeof kept);
    PreviewUniformInputs inputs = {};
    inputs.view_mode = a->animation_view_mode;
    const fyr_vec2 frame = {a->frame_width >= 1.0f ? a->frame_width : 1.0f,
                            a->frame_height >= 1.0f ? a->frame_height : 1.0f};
    // Both sizes are the frame's and not the canvas's, so zooming or resizing the window does not
    // alter the projection.
    inputs.display_size = inputs.render_size = frame;
    inputs.time_word = TimeWord();
    inputs.lerp = kept.lerp;
    inputs.step = kept.step_seconds;
    const FyrUniform uniform = MakePreviewUniform(&animation_camera, inputs);
    memcpy(bytes, &uniform, sizeof uniform);
}

// Records the current effect again with its present settings and brings the editor's working
// copies in line with them. Needs a current effect and a free preview stage, both of which
// KeepRecordingCurrent and its caller check.
void Editor::RerecordAnimation(fyr_animation_settings *a) {
    // Comes first because the steps below use the length, the frame size and the camera as they
    // stand after limiting.
    KeepAnimationSettingsInRange(a, vorn_GetMaxImageSize(context));
    const CameraSettings camera = AnimationCameraSettings(a);
    ApplyCameraSettings(&camera, &animation_camera);
    if (a->export_frame_count == 0) a->export_frame_count = a->frames;
    // The option popup edits these working copies, so they are loaded from the settings each time.
    animation_length = a->frames;
    sprite_sheet_frame_size = {a->frame_width, a->frame_height};
    preview_library = current_effect->library;
    RecordAnimationSpriteData(preview_stage, a->frames, a->frame_offset, (u32)a->extra_frames_count);
    // Left set, the flag would start a new recording in each frame and keep KeepRecordingCurrent
    // from setting up playback.
    a->animation_flags &= ~kAnimationRerecord;
    a->playback_clock = 0.0f;
    if (a->export_frame_count > a->frames) a->export_frame_count = a->frames;
    // Copying the open flag asks for a close just when a waiting message is showing.
    please_wait_close = please_wait_open;
    SetUpAnimationCamera();
    PointAnimationPickRay(this, a);
}

namespace {

// Recording and playback as the settings ask: a re-record while flag 4 is
// set (not while a bake or a file operation uses the preview stage), a new
// playback set-up when the sprite-data view took the playback over.
void KeepRecordingCurrent(Editor *editor, fyr_animation_settings *a) {
    const bool stage_free = !editor->bake_thread && editor->request_code.load() == 0 && !editor->library_busy.load();
    // Owner 1 stands for this tab; any other value means the playback has to be set up again.
    bool set_up = editor->sprite_data_playback_owner != 1;
    if ((a->animation_flags & kAnimationRerecord) && stage_free && editor->preview_stage) {
        editor->RerecordAnimation(a);
        set_up = true;
    }
    // A recording that could not start leaves its flag set, so playback is not set up from old
    // data and the next frame tries again.
    if (!set_up || (a->animation_flags & kAnimationRerecord)) return;
    editor->SetUpSpriteDataPlayback(editor->current_effect, &editor->animation_sprite_data, a->frames);
    editor->sprite_data_playback_owner = 1;
}

void RunRequestedExport(Editor *editor, fyr_animation_settings *a) {
    if (a->export_state != kExportRequested) return;
    editor->animation_playing = 0;
    editor->ExportSpriteSheet("");
    // Moving the state on makes one request start one export, not another in each following frame.
    a->export_state = kExporting;
}

// One frame of the tab. Recording and export requests come first, then the controls and popups,
// and the canvas last, so that it sees this frame's edits and knows whether a popup is open.
void DrawAnimationContents(Editor *editor) {
    if (!editor->HasCurrentEffect()) return;
    fyr_animation_settings *a = AnimationSettingsOf(editor->current_effect);
    if (!a) return;
    // The editor record starts at zero. The negated test also replaces a NaN.
    if (!(editor->animation_view_zoom > 0.0f)) editor->animation_view_zoom = 1.0f;
    const bool focused = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows);
    // Runs once, when the tab gains focus while another preview mode is active: the camera is
    // applied, the uniform built from it, and then the ray aimed.
    if (focused && editor->preview_mode != kAnimationMode) {
        const CameraSettings camera = AnimationCameraSettings(a);
        ApplyCameraSettings(&camera, &editor->animation_camera);
        editor->SetUpAnimationCamera();
        PointAnimationPickRay(editor, a);
        editor->preview_mode = kAnimationMode;
    }
    // An unfocused tab draws nothing while another mode holds the preview.
    if (editor->preview_mode != kAnimationMode) return;
    editor->sprite_sheet_drawn = 1;
    // Cleared before the controls, which set it again while they are held; its value is read at
    // the end of the function.
    editor->animation_moving = 0;
    SetAnimationLayerViewport(editor, a);
    KeepRecordingCurrent(editor, a);
    RunRequestedExport(editor, a);
    DrawToolbar(editor, a);
    DrawFrameRow(editor, a);
    // Follows the frame row because the slider may just have changed the frame.
    FollowCurrentFrame(a);
    editor->DrawAnimationCameraControls(a, &editor->animation_camera);
    if (EffectEditorRecord *record = editor->GetEffectRecord(editor->current_effect->user_data))
        editor->DrawPostProcessingControls(&record->animation_post);
    editor->DrawAnimationMainOptions(a);
    DrawZoomPopup(editor);
    editor->DrawAnimationRecordOptions(a);
    editor->DrawAnimationCanvas(a);
    // The frame is drawn masked (when the setting asks) while the effect is
    // being moved or scaled, not merely while the pointer is over it.
    editor->animation_view_hovered = editor->animation_moving;
}

}  // namespace

void Editor::DrawAnimationTab() {
    if (BeginDockedWindow(kAnimationWindow, nullptr)) {
        animation_view_visible = 1;
        DrawAnimationContents(this);
    }
    // Called whether or not the window opened, as ImGui asks of its own Begin and End.
    EndDockedWindow();
}

}  // namespace fyr_editor
