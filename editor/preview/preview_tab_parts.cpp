// The playback row, the time slider with its bookmarks and the seed of a
// resimulated preview (preview_tab_parts.h).
#include "editor/preview/preview_tab_parts.h"

#include <imgui.h>

#include <cmath>

#include "editor/library/effect_records.h"
#include "editor/preview/preview_bookmarks.h"
#include "editor/preview/preview_state.h"
#include "editor/preview/preview_toolbar.h"
#include "editor/shell/editor.h"
#include "editor/ui/widgets/widgets.h"

namespace fyr_editor {

namespace {

// Controls the time of the resimulated preview. The buttons, slider and bookmarks share the
// editor's paused flag and scrub_time: while the preview runs, scrub_time follows the instance's
// age, and while it is paused the controls set it. The slider is drawn first, because the
// bookmarks below it are placed and dragged by the track measured from its rectangle. Jumps back
// in time restart the effect at the wanted time, while jumps forward advance the running instance.
constexpr u32 kRestartIcon = 0xF1E8;
constexpr u32 kPlayIcon = 0xF3E5;
constexpr u32 kPauseIcon = 0xF13D;
constexpr u32 kStopIcon = 0xF4D5;
constexpr u32 kStepIcon = 0xF393;
// A bookmark's triangle: half width and height in pixels.
constexpr f32 kMarkHalfWidth = 5.0f;
constexpr f32 kMarkHeight = 8.0f;
// A press becomes a drag past this many pixels.
constexpr f32 kDragThreshold = 2.0f;
constexpr ImU32 kMarkColor = IM_COL32(200, 200, 200, 255);
constexpr ImU32 kMarkHighlight = IM_COL32(255, 200, 80, 255);

// Null without a current effect, so callers test the result before using it.
EffectEditorRecord *CurrentRecord(Editor *editor) {
    return editor->HasCurrentEffect() ? editor->GetEffectRecord(editor->current_effect->user_data) : nullptr;
}

void ResetPreviewLayer(Editor *editor) {
    if (vorn_layer *layer = vorn_GetLayer(editor->preview_render.layer)) vorn_ResetLayer(layer);
}

// The instance's time on the slider: its age less the effect's preview
// offset, never below 0.
f32 InstanceTime(Editor *editor) {
    const f32 offset = editor->HasCurrentEffect() ? editor->current_effect->preview_time_offset : 0.0f;
    // An age of 1500 with an offset of 200 gives 1300; an age of 100 gives -100, which becomes 0.
    const f32 v = (f32)editor->status_age_ms - offset;
    return v > 0.0f ? v : 0.0f;
}

// The slider's geometry for this frame, filled in by DrawTimeSlider once the slider has been drawn
// and passed on to the bookmark functions, which convert between pixels and time with it.
struct Scrubber {
    ScrubberTrack track;
    f32 duration;
    f32 bottom;  // the slider's bottom edge
};

void RestartAt(Editor *editor, f32 time) {
    // While paused nothing else brings the slider to the new time, so it is set along with the
    // restart.
    editor->scrub_time = time;
    editor->RestartPreviewEffect(time);
}

// Press, drag and release of the bookmark `index`, which the left button
// holds.
void DragBookmark(Editor *editor, EffectEditorRecord *record, const Scrubber &s) {
    // Runs each frame, also with no bookmark held, when there is no mark to move.
    PreviewBookmark *mark = BookmarkAt(record, editor->bookmark_drag_index);
    if (!mark) return;
    if (ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
        // A threshold of 0 makes the toolkit report the movement from the first pixel;
        // kDragThreshold then decides.
        const ImVec2 moved = ImGui::GetMouseDragDelta(ImGuiMouseButton_Left, 0.0f);
        // The flag stays set until release, so a drag brought back to its starting point does not
        // turn into a click. A move of 2 pixels is still a click, one of 3 a drag.
        if (fabsf(moved.x) > kDragThreshold || fabsf(moved.y) > kDragThreshold) editor->bookmark_drag_moved = 1;
        if (!editor->bookmark_drag_moved) return;
        // Bookmarks dragged here land on whole milliseconds.
        const f32 time = roundf(ScrubberTimeAt(s.track, ImGui::GetIO().MousePos.x, s.duration));
        SetBookmarkTime(record, editor->bookmark_drag_index, time);
        ImGui::SetTooltip("%.0f ms", time);
        return;
    }
    // Released without a drag, the press was a click and plays from the bookmark. After a drag the
    // new time is already stored.
    if (!editor->bookmark_drag_moved) RestartAt(editor, mark->time);
    editor->bookmark_drag_index = -1;
    editor->bookmark_drag_moved = 0;
}

// Tests the triangle's bounding box, its right and bottom edges excluded: for x = 100 and top = 50
// it covers 95 up to 105 and 50 up to 58.
bool UnderCursor(f32 x, f32 top) {
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    return mouse.x >= x - kMarkHalfWidth && mouse.x < x + kMarkHalfWidth && mouse.y >= top &&
           mouse.y < top + kMarkHeight;
}

// Draws the bookmarks; a click picks one for a drag, a right click opens
// its menu.
void DrawBookmarks(Editor *editor, EffectEditorRecord *record, const Scrubber &s) {
    // The cast turns -1 into the largest u32, so one comparison catches both no bookmark and an
    // index past the end after a deletion.
    if ((u32)editor->bookmark_drag_index >= BookmarkCount(record)) editor->bookmark_drag_index = -1;
    // Taken before the loop, so a click on overlapping bookmarks reaches each of them and the last
    // one drawn, the topmost, is picked.
    const bool pressed = editor->bookmark_drag_index >= 0;
    // An active item, such as the slider being dragged across, keeps the bookmarks from reacting.
    const bool free = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByPopup) && !ImGui::IsAnyItemActive();
    ImDrawList *draw = ImGui::GetWindowDrawList();
    const f32 top = s.bottom + 1.0f;
    for (u32 i = 0; i < BookmarkCount(record); ++i) {
        const f32 x = ScrubberXOf(s.track, BookmarkAt(record, (i32)i)->time, s.duration);
        const bool highlighted = pressed ? editor->bookmark_drag_index == (i32)i : free && UnderCursor(x, top);
        draw->AddTriangleFilled(ImVec2(x - kMarkHalfWidth, top + kMarkHeight), ImVec2(x + kMarkHalfWidth, top + kMarkHeight),
                                ImVec2(x, top), highlighted ? kMarkHighlight : kMarkColor);
        // While one bookmark is held, the others can be neither picked nor opened.
        if (pressed || !highlighted) continue;
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
            editor->bookmark_drag_index = (i32)i;
            editor->bookmark_drag_moved = 0;
        } else if (ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
            editor->bookmark_context_index = (i32)i;
            ImGui::OpenPopup("##bookmark_context");
        }
    }
    DragBookmark(editor, record, s);
}

void DrawBookmarkMenu(Editor *editor, EffectEditorRecord *record) {
    if (!ImGui::BeginPopup("##bookmark_context")) return;
    const i32 index = editor->bookmark_context_index;
    // Deletion waits until the popup is closed off, when the mark pointer is no longer in use.
    bool remove = false;
    if (PreviewBookmark *mark = BookmarkAt(record, index)) {
        // Edited as a copy; the change goes through SetBookmarkTime and not straight into the
        // record.
        f32 time = mark->time;
        ImGui::SetNextItemWidth(150.0f);
        if (fyr_widgets::DragFloatClamped("Time##bookmark", &time, 1.0f, 0.0f, 0.0f, "%.0f"))
            SetBookmarkTime(record, index, time);
        bool start = (mark->flags & kBookmarkStart) != 0, end = (mark->flags & kBookmarkEnd) != 0;
        if (ImGui::Checkbox("Set as Start Time##bookmark", &start)) SetBookmarkStart(record, index, start);
        if (ImGui::Checkbox("Set as End Time##bookmark", &end)) SetBookmarkEnd(record, index, end);
        remove = ImGui::MenuItem("Delete##bookmark");
    }
    ImGui::EndPopup();
    if (!remove) return;
    DeleteBookmark(record, index);
    // Forgets the deleted entry, so the menu's index does not go on naming its slot.
    editor->bookmark_context_index = -1;
}

void DrawScrubberMenu(Editor *editor, EffectEditorRecord *record) {
    if (!ImGui::BeginPopup("##scrubber_context")) return;
    // Uses the time saved at the right click, because the mouse has since moved to the menu.
    // Without a record the item does nothing.
    if (ImGui::MenuItem("Insert bookmark") && record) AddBookmark(record, editor->bookmark_insert_time);
    ImGui::EndPopup();
}

// The slider moved the time: forwards runs the effect ahead, backwards
// waits for the release to simulate again from the start.
void ScrubTo(Editor *editor, f32 v) {
    // Unless paused, DrawTimeSlider would overwrite the chosen time with the instance's age on the
    // next frame.
    editor->paused = 1;
    if (editor->scrub_time > v) {
        // From an age of 1000 to a slider time of 1500 this advances 500. Setting scrub_advanced
        // keeps the release from restarting what is already there.
        fyr_AdvanceEffectTime(editor->preview_stage, (u32)editor->preview_effect_index, editor->scrub_time - v);
        editor->scrub_advanced = 1;
        editor->scrub_pending = 1;
    } else {
        editor->scrub_advanced = 0;
    }
}

}  // namespace

void DrawPlaybackRow(Editor *editor) {
    if (ImGui::Button(IconLabel(kRestartIcon, "##preview_tab").data)) {
        editor->scrub_time = 0.0f;
        editor->RestartPreviewEffect(0.0f);
        // The restart leaves the pause as it was, so a paused preview has its layer rendered here
        // to show the new start.
        if (editor->paused) RenderPreviewLayer(editor);
    }
    ImGui::SameLine();
    if (editor->paused) {
        if (ImGui::Button(IconLabel(kPlayIcon, "##play").data)) editor->paused = 0;
    } else if (ImGui::Button(IconLabel(kPauseIcon, "##pause").data)) {
        editor->paused = 1;
        RenderPreviewLayer(editor);
    }
    ImGui::SameLine();
    if (ImGui::Button(IconLabel(kStopIcon, "##stop").data)) {
        // Stop is a pause, a return to time 0 and a reset of the layer.
        editor->paused = 1;
        RestartAt(editor, 0.0f);
        ResetPreviewLayer(editor);
    }
    ImGui::SameLine();
    ImGui::BeginDisabled(!editor->paused);
    if (ImGui::Button(IconLabel(kStepIcon, "##step").data)) {
        editor->step_once = 1;
        // The slider does not follow the instance while paused, so the step moves it by one tick
        // itself.
        editor->scrub_time += editor->tick_ms;
    }
    ImGui::EndDisabled();
}

void DrawTimeSlider(Editor *editor) {
    EffectEditorRecord *record = CurrentRecord(editor);
    const f32 v = InstanceTime(editor);
    // Running, the slider follows the instance; paused, it keeps the time the user chose.
    if (!editor->paused) editor->scrub_time = v;
    Scrubber s = {};
    s.duration = ScrubberDuration(editor->effect_duration_ms, (f32)editor->autoplay_effect);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(kScrubberWidth);
    const bool edited = fyr_widgets::SliderFloatClamped("Time (ms)", &editor->scrub_time, 1.0f, s.duration, "%.0f");
    // Must directly follow the slider, because the rectangle calls refer to the last item drawn.
    s.track = MakeScrubberTrack(ImGui::GetItemRectMin().x, ImGui::GetStyle().GrabMinSize);
    s.bottom = ImGui::GetItemRectMax().y;
    if (edited) ScrubTo(editor, v);
    // The release of a backward scrub: with the instance at 2000 and the slider let go at 500, the
    // effect restarts at 500. A step in progress or a forward scrub is left alone.
    if (ImGui::IsItemDeactivatedAfterEdit() && !editor->step_once && !editor->scrub_advanced && v > editor->scrub_time)
        editor->RestartPreviewEffect(editor->scrub_time);
    if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) {
        // Saved now for the menu, which opens here and is used on later frames.
        editor->bookmark_insert_time = ScrubberTimeAt(s.track, ImGui::GetIO().MousePos.x, s.duration);
        ImGui::OpenPopup("##scrubber_context");
    }
    DrawScrubberMenu(editor, record);
    if (record) {
        DrawBookmarks(editor, record, s);
        DrawBookmarkMenu(editor, record);
    }
    ImGui::SameLine();
    DrawToolbarSeparator(editor);
}

void DrawSeedInput(Editor *editor) {
    ImGui::SetNextItemWidth(100.0f);
    ImGui::InputScalar("Seed##previewseed", ImGuiDataType_U32, &editor->preview_seed);
    // Typing changes the seed at once, but the preview is simulated again when the edit is
    // finished, not at each digit.
    if (!ImGui::IsItemDeactivatedAfterEdit()) return;
    // Read before the refresh, so the test below sees whether an instance was playing at the time
    // of the edit.
    const bool playing = editor->status_playing != 0;
    RefreshPreviewAfterEffectEdit(editor);
    const EffectEditorRecord *record = CurrentRecord(editor);
    if (editor->paused) {
        // Paused, the effect returns to the instance's current time, so the same moment can be
        // compared under the new seed. Running, it starts from the record's restart time.
        if (playing) editor->RestartPreviewEffect(InstanceTime(editor));
    } else {
        editor->RestartPreviewEffect(record ? record->restart_time : 0.0f);
    }
}

}  // namespace fyr_editor
