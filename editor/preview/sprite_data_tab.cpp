// The sprite-data view of the Preview window: a bake requested when the
// effect's recording settings changed, otherwise the playback set up for the
// effect, its toolbar (options, re-bake, time slider, play, statistics) and
// the options popup. The preview image below it is the preview tab's.
#include <imgui.h>

#include "editor/core/disabled_look.h"
#include "editor/library/effect_records.h"
#include "editor/preview/preview_camera.h"
#include "editor/preview/preview_toolbar.h"
#include "editor/preview/sprite_data_options.h"
#include "editor/shell/editor.h"
#include "editor/shell/main_loop_steps.h"
#include "editor/ui/widgets/widgets.h"

namespace fyr_editor {

namespace {

constexpr u32 kOptionsIcon = 0xF2F9;
constexpr u32 kRebakeIcon = 0xF11C;
constexpr u32 kPauseIcon = 0xF13D;
constexpr u32 kPlayIcon = 0xF3E5;
constexpr u32 kInfoIcon = 0xF206;
constexpr u32 kSeedIcon = 0xF159;
constexpr u32 kOptionsTooltip = 377;
constexpr u32 kRebakeTooltip = 421;
constexpr u32 kSeedTooltip = 423;
constexpr u32 kLoopTooltip = 425;
constexpr u32 kLengthTooltip = 426;
constexpr u32 kOffsetTooltip = 428;
constexpr u32 kExtraTooltip = 429;
constexpr u32 kAutoSetTooltip = 436;
constexpr u32 kMatchTooltip = 437;
constexpr u32 kCompressedTooltip = 438;
constexpr u32 kRateTooltip = 439;
constexpr u32 kExportTooltip = 440;
constexpr u32 kInterpolationTooltip = 444;
// DrawSpriteDataToolbar opens the popup by this name and DrawOptionsPopup begins it by the same
// one. ImGui hashes it with the id stack, so both calls must be made in the same window at the
// same stack level.
constexpr const char *kOptionsPopup = "sprite_data_mainoptions";
// Widths before scaling; they are multiplied by ui_scale where they are used.
constexpr f32 kSliderWidth = 500.0f;
constexpr f32 kOptionWidth = 200.0f;

// The effect's recorded sprite data, or null.
fyr_sprite_data *RecordedData(fyr_effect_descriptor *effect) { return fyr_GetSpriteData(effect); }

// "Refresh": the preview shows the edit, the library is modified.
void RefreshAfterOption(Editor *editor, fyr_sprite_data_settings *s) {
    editor->RefreshPreview(0);
    editor->MarkLibraryModified();
    editor->UpdateLibraryTabTitle();
    // The flag is acted on when DrawSpriteDataTab next runs, which is why callers may still write
    // the edited value after this call. It stays set until CollectBake, or a StartBake that gets
    // no thread, clears it.
    s->flags |= kSpriteDataRebake;
}

// Asks ImGui about the last item, so the call has to follow the time slider directly.
void DrawFrameTooltip(fyr_effect_descriptor *effect, const fyr_sprite_data_settings *s) {
    const fyr_sprite_data *data = RecordedData(effect);
    if (!data || !ImGui::IsItemHovered()) return;
    const u32 n = data->compressed.frame_count;
    const f32 duration = data->compressed.animation_length_in_time;
    // Frames are shown counting from 1: 500 ms into a 1000 ms recording of 50 frames gives 25 + 1
    // = 26. At the very end the sum is 51, which the next line cuts to 50.
    u32 frame = duration > 0.0f ? (u32)(s->playback_time / duration * (f32)n) + 1 : 1;
    frame = frame < n ? frame : n;
    u32 sprites = 0;
    const u32 index = frame == n ? n - 1 : frame;
    // For an empty recording n - 1 wraps round to the largest u32; these tests keep such an index
    // away from the vector.
    if (n && index < data->compressed.frames.count)
        sprites = fyr__vector_at<fyr_sprite_data_frame>(&data->compressed.frames, index)->total_sprites;
    ImGui::BeginTooltip();
    ImGui::Text("Current Frame: %u / %u", frame, s->frames_after_compression);
    ImGui::Text("Sprites this Frame: %u", sprites);
    ImGui::EndTooltip();
}

// Compares the compressed recording with the one captured before compression. Like the frame
// tooltip it depends on the last item, here the info button.
void DrawStatsTooltip(fyr_effect_descriptor *effect) {
    const fyr_sprite_data *data = RecordedData(effect);
    if (!data || !ImGui::IsItemHovered()) return;
    ImGui::BeginTooltip();
    if (ImGui::BeginTable("SpriteDataStats", 3)) {
        for (const char *heading : {"Name", "Compressed", "Real"}) ImGui::TableSetupColumn(heading);
        ImGui::TableHeadersRow();
        const fyr_sprite_data_info &c = data->compressed, &r = data->captured;
        // One row per statistic, compressed value first to match the headings. Memory is divided
        // down to whole kilobytes, so 1500 bytes show as 1.
        const u32 rows[3][2] = {{c.frame_count, r.frame_count},
                                {c.total_sprites, r.total_sprites},
                                {c.total_memory_for_sprites / 1024, r.total_memory_for_sprites / 1024}};
        const char *names[3] = {"Frames", "Total Sprites", "Memory Used"};
        for (u32 i = 0; i < 3; ++i) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(names[i]);
            for (u32 v = 0; v < 2; ++v) {
                ImGui::TableNextColumn();
                ImGui::Text(i == 2 ? "%u kb" : "%u", rows[i][v]);
            }
        }
        ImGui::EndTable();
    }
    // Held as a float so that the ratio below is not an integer division: 1024 bytes left of 4096
    // give 75.0%. A recording without sprite memory shows 0 instead of dividing by zero.
    const f32 real = (f32)data->captured.total_memory_for_sprites;
    ImGui::Text("Memory Saved: %.1f%%", real > 0.0f ? (1.0f - data->compressed.total_memory_for_sprites / real) * 100.0f
                                                    : 0.0f);
    ImGui::EndTooltip();
}

void DrawSpriteDataToolbar(Editor *editor, fyr_sprite_data_settings *s) {
    fyr_effect_descriptor *effect = editor->current_effect;
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.0f, 0.0f, 0.0f, 0.0f));
    // Only the horizontal spacing goes, so that the buttons sit side by side. This and the colour
    // above are popped at the end, so a return added in between would have to pop them too.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, ImGui::GetStyle().ItemSpacing.y));
    if (ImGui::Button(IconLabel(kOptionsIcon, "##sprite_data_options").data)) ImGui::OpenPopup(kOptionsPopup);
    editor->ShowTooltip(kOptionsTooltip);
    ImGui::SameLine();
    // Only asks for a new bake; unlike an option edit it does not mark the library modified.
    if (ImGui::Button(IconLabel(kRebakeIcon, "##refreshanimation").data)) s->flags |= kSpriteDataRebake;
    editor->ShowTooltip(kRebakeTooltip);
    ImGui::SameLine();
    DrawToolbarSeparator(editor);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(kSliderWidth * editor->ui_scale);
    // Keeps the slider's upper end from falling below its lower end of 0.01 when the recorded
    // length is zero.
    const f32 range = s->animation_length > 0.01f ? s->animation_length : 0.01f;
    // Moving the slider by hand pauses the playback.
    if (fyr_widgets::SliderFloatClamped("Time (ms)", &s->playback_time, 0.01f, range, "%.2f"))
        editor->sprite_data_playing = 0;
    DrawFrameTooltip(effect, s);
    ImGui::SameLine();
    const bool playing = editor->sprite_data_playing != 0;
    if (ImGui::Button(IconLabel(playing ? kPauseIcon : kPlayIcon, "##effect_animation").data))
        editor->sprite_data_playing = !playing;
    ImGui::SameLine();
    // The click is ignored; the button is there as the hover target of the statistics tooltip.
    ImGui::Button(IconLabel(kInfoIcon, "##sprite_data_info").data);
    DrawStatsTooltip(effect);
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    ImGui::Dummy(ImVec2(0.0f, 1.0f));
}

// An integer drag that keeps to its range and reports the value once its
// widget is released after an edit.
bool DragReleased(const char *label, i32 *value, i32 low, i32 high) {
    // The value follows the drag from frame to frame, but true is returned only in the frame of
    // release, so a long drag leads to one bake and not one for each step.
    fyr_widgets::DragIntClamped(label, value, 1.0f, low, high);
    return ImGui::IsItemDeactivatedAfterEdit();
}

void DrawSeedOptions(Editor *editor, fyr_sprite_data_settings *s) {
    // Typing writes straight into the record; the refresh and the bake wait until the field is
    // left.
    ImGui::InputScalar("Seed", ImGuiDataType_U32, &s->seed);
    if (ImGui::IsItemDeactivatedAfterEdit()) RefreshAfterOption(editor, s);
    editor->ShowTooltip(kSeedTooltip);
    ImGui::SameLine();
    if (ImGui::Button(IconLabel(kSeedIcon, "##generate_seed").data)) {
        s->seed = fyr_RandomInteger(&editor->random_state, 0x7FFFFFFF);
        RefreshAfterOption(editor, s);
    }
}

void DrawLoopOptions(Editor *editor, fyr_sprite_data_settings *s) {
    fyr_effect_descriptor *effect = editor->current_effect;
    if (ImGui::CheckboxFlags("Loop Animation", &s->flags, kSpriteDataLoop)) RefreshAfterOption(editor, s);
    editor->ShowTooltip(kLoopTooltip);
    // Tested after the checkbox above, so switching the loop on hides this option in the same
    // frame. Its bit stays set, but LengthDisabled ignores it while looping.
    if (OffersAutoSetFrames(fyr__is_finite_effect(effect), s->flags)) {
        if (ImGui::CheckboxFlags("Auto Set Frames", &s->flags, kSpriteDataAutoSetFrames)) {
            const bool on = (s->flags & kSpriteDataAutoSetFrames) != 0;
            RefreshAfterOption(editor, s);
            // Switching the option off keeps the present recording, so the flag that
            // RefreshAfterOption has just set is taken back. The library stays marked as modified.
            if (!on) s->flags &= ~kSpriteDataRebake;
        }
        editor->ShowTooltip(kAutoSetTooltip);
    }
    const f32 loop = fyr__get_max_loop_length(effect);
    if (loop > 0.0f && ImGui::Button("Match Length to Effect Loop")) {
        const i32 length = MatchedLoopFrames(loop, editor->tick_ms);
        // A length that already matches costs no new bake. For a 1000 ms loop and 20 ms ticks the
        // match is 50 frames.
        if (length != (i32)s->frames) RefreshAfterOption(editor, s);
        if (s->current_frame > length) s->current_frame = length;
        // A loop shorter than one tick stores 0 here; RequestBake then raises it to 1 through
        // KeepSpriteDataSettingsInRange.
        s->frames = (u32)length;
        // The "Length" drag shows this copy and not the record, so it has to be given the new
        // value as well.
        editor->sprite_length_edit = length;
    }
    if (loop > 0.0f) editor->ShowTooltip(kMatchTooltip);
}

void DrawLengthOptions(Editor *editor, fyr_sprite_data_settings *s) {
    // Read once, so that the push and the pop of the disabled look always pair up.
    const bool disabled = LengthDisabled(s->flags);
    if (disabled) PushDisabledLook();
    // The drag works on an editor field because it lasts many frames, while the record takes the
    // length only on release.
    if (DragReleased("Length", &editor->sprite_length_edit, kMinSpriteDataLength, kMaxSpriteDataLength)) {
        RefreshAfterOption(editor, s);
        ApplySpriteDataLength(s, editor->sprite_length_edit);
    }
    if (disabled) PopDisabledLook();
    editor->ShowTooltip(kLengthTooltip);
    i32 compressed = (i32)s->frames_after_compression;
    if (DragReleased("Compressed Length", &compressed, MinCompressedLength(s), (i32)s->frames)) {
        ApplyCompressedLength(s, compressed);
        s->flags |= kSpriteDataRebake;
    }
    editor->ShowTooltip(kCompressedTooltip);
    ImGui::Text("Compression Amount: %i%%", CompressionPercent(s));
    fyr_widgets::DragFloatClamped("Recording Frame Rate", &editor->sprite_rate_edit, 1.0f, kMinRecordingRate,
                                  kMaxRecordingRate, "%.0f");
    if (ImGui::IsItemDeactivatedAfterEdit()) {
        RefreshAfterOption(editor, s);
        s->recording_frame_rate = LimitRecordingRate(editor->sprite_rate_edit);
        // The field takes back the limited rate, so it shows what will be recorded: 500 would
        // become 240 and NaN 60.
        editor->sprite_rate_edit = s->recording_frame_rate;
    }
    editor->ShowTooltip(kRateTooltip);
}

void DrawOffsetOptions(Editor *editor, fyr_sprite_data_settings *s) {
    // Edited as a signed copy. The lower end of 0 matters beyond the display, since a negative
    // offset would make NeverBaked true and the next bake would reset the record to its defaults.
    i32 offset = (i32)s->frame_offset;
    if (fyr_widgets::DragIntClamped("Offset", &offset, 1.0f, 0, kMaxFrameOffset)) {
        s->frame_offset = (u32)offset;
        RefreshAfterOption(editor, s);
    }
    editor->ShowTooltip(kOffsetTooltip);
    // Hidden without a loop, but the stored count is kept and shows again once the loop is
    // switched on.
    if (s->flags & kSpriteDataLoop) {
        i32 extra = (i32)s->extra_frames_count;
        if (fyr_widgets::DragIntClamped("Record Extra Frames", &extra, 1.0f, 0, kMaxFrameOffset)) {
            s->extra_frames_count = (u32)extra;
            RefreshAfterOption(editor, s);
        }
        editor->ShowTooltip(kExtraTooltip);
    }
}

// Neither option asks for a bake. The first is a flag of the effect itself, the second a setting
// of the editor and not of the sprite-data record.
void DrawExportOptions(Editor *editor) {
    fyr_effect_descriptor *effect = editor->current_effect;
    ImGui::CheckboxFlags("Include In Export", &effect->effect_flags, FYR_EFFECT_INCLUDE_IN_SPRITE_DATA_EXPORT);
    editor->ShowTooltip(kExportTooltip);
    const char *modes[2] = {"No Interpolation", "GPU Interpolation"};
    // Every stored value other than 1 is shown as "No Interpolation".
    i32 mode = editor->sprite_data_tab_use_compute == 1 ? 1 : 0;
    if (ImGui::Combo("Interpolation Mode", &mode, modes, 2)) {
        editor->sprite_data_tab_use_compute = mode;
        fyr__set_data_value_int(&editor->settings, "sprite_data_tab_use_compute", mode);
    }
    editor->ShowTooltip(kInterpolationTooltip);
}

void DrawOptionsPopup(Editor *editor, fyr_sprite_data_settings *s) {
    // Cleared before the early return, so the field is 1 only if the popup was open the last time
    // this ran.
    editor->sprite_options_open = 0;
    // ImGui wants EndPopup only after a BeginPopup that returned true.
    if (!ImGui::BeginPopup(kOptionsPopup)) return;
    editor->sprite_options_open = 1;
    ImGui::PushItemWidth(kOptionWidth * editor->ui_scale);
    DrawSeedOptions(editor, s);
    // Comes before the length options, which read the loop and auto-set flags and the length that
    // this call may have changed.
    DrawLoopOptions(editor, s);
    DrawLengthOptions(editor, s);
    DrawOffsetOptions(editor, s);
    DrawExportOptions(editor);
    ImGui::PopItemWidth();
    editor->ClosePopupIfRequested();
    ImGui::EndPopup();
}

}  // namespace

// Runs in stages, each of which may end the frame's work: nothing during a bake, then the request
// for a bake, then the playback set-up, and last the widgets. An edit made in the widgets is
// therefore acted on at the next call.
void Editor::DrawSpriteDataTab() {
    preview_mode = 2;
    sprite_data_drawn = 1;
    // Nothing of the effect is read while it is being baked.
    if (bake_thread || !HasCurrentEffect()) return;
    fyr_sprite_data_settings *s = SpriteDataSettingsOf(current_effect);
    if (!s) return;
    // Another effect was set up last, so its tables have to be replaced. With a bake due this can
    // wait, as CollectBake asks for the upload itself.
    if (current_effect != sprite_data_effect && !(s->flags & kSpriteDataRebake)) playback_upload_needed = 1;
    // The playback is seen through the effect's own preview camera.
    if (const CameraSettings *camera = GetCurrentCameraSettings()) ApplyCameraSettings(camera, &preview_camera);
    // Taken on every call until the bake is collected; RequestBake ignores the repeats. Returning
    // here also keeps the options from being edited meanwhile.
    if (s->flags & kSpriteDataRebake) {
        RequestBake(s);
        return;
    }
    // A non-zero owner means the animation tab has used the shared playback manager since, so its
    // contents are no longer this effect's.
    if (playback_upload_needed || sprite_data_playback_owner) {
        // The null record selects the effect's own recording. The result can be ignored: after a
        // failure sprite_data_ready is 0 and FillSpriteDataPass hands the chain no manager.
        SetUpSpriteDataPlayback(current_effect, nullptr, s->frames_after_compression);
        sprite_data_playback_owner = 0;
        playback_upload_needed = 0;
    }
    DrawCameraControls(GetCurrentCameraSettings(), &preview_camera);
    if (EffectEditorRecord *record = GetEffectRecord(current_effect->user_data))
        DrawPostProcessingControls(&record->preview_post);
    // Drawn before the popup, so that a click on the options button opens it in the same frame.
    DrawSpriteDataToolbar(this, s);
    DrawOptionsPopup(this, s);
}

void Editor::RequestBake(fyr_sprite_data_settings *s) {
    if (bake_requested) return;
    // A new record gets the defaults and any other is brought into range, so the recorder starts
    // from usable lengths and rates.
    if (NeverBaked(s)) GiveSpriteDataDefaults(s);
    else KeepSpriteDataSettingsInRange(s);
    // Copied after the correction: a stored length of 20000 has become 10000 by now.
    sprite_length_edit = (i32)s->frames;
    // Still 1 from the previous bake, as CollectBake leaves it set. DrawBakingProgress starts a
    // thread only while it is 0, so without this reset a second bake would never begin.
    bake_done.store(0);
    bake_requested = 1;
}

}  // namespace fyr_editor
