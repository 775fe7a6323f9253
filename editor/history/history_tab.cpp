// The History window: the current effect's undo history, one row per entry,
// with buttons that preview an entry, copy it into the library as a new
// effect, or select the item it changed; a click on an entry's text
// restores it. And the screen ray of the preview that placing effects uses.
#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>

#include "editor/core/icons.h"
#include "editor/history/history.h"
#include "editor/library/effect_records.h"
#include "editor/library/unique_names.h"
#include "editor/preview/preview_camera.h"
#include "editor/shell/editor.h"
#include "editor/ui/widgets/widgets.h"
#include "render/preview/camera_maths.h"

namespace fyr_editor {

// PreviewHistoryEntry uses this to turn the camera position and the centre ray into the position
// of the previewed effect.
fyr_vec3 PlaceAtZOffset(vorn_vec3 origin, vorn_vec3 ray, const CameraSettings *settings);

namespace {

constexpr u32 kPreviewIcon = 0xF54B;
constexpr u32 kSnapshotIcon = 0xF429;
constexpr u32 kGoToIcon = 0xF0C4;
constexpr u32 kMessageIcon = 0xF206;
// Stands in for the caller's origin in a flat view, where ScreenToWorldRay ignores the origin it
// is given.
constexpr vorn_vec3 kFlatEyePoint = {0.0f, 0.0f, 10.0f};

// The record is found through the item's user data on each call. Code that restores an entry calls
// this again afterwards instead of keeping the old pointer, because a restore may rewrite the
// history.
EffectEditorRecord *RecordOf(Editor *editor, fyr_effect_descriptor *item) {
    return editor->GetEffectRecord(fyr__get_descriptor_user_data(item));
}

// Wrapped inside the panel: the window may be narrower than the text.
void Message(const char *text) {
    fyr_widgets::BeginTitledGroupPanel(ImVec2(-1.0f, 0.0f), "%s", IconText(kMessageIcon));
    ImGui::Dummy(ImVec2(1.0f, 1.0f));
    ImGui::TextWrapped("%s", text);
    ImGui::Dummy(ImVec2(1.0f, 1.0f));
    fyr_widgets::EndTitledGroupPanel();
}

// Pushes three colours and one style variable, which PopFlat must take off again. The hovered and
// active button colours are left alone, so the buttons still react to the mouse.
void PushFlat() {
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_BorderShadow, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
}

void PopFlat() {
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(3);
}

bool EntryButton(u32 icon, u32 index) {
    char label[48];
    // ImGui hides what follows ## but counts it in the widget's ID. The icon tells the three
    // buttons of a row apart and the entry index tells the rows apart.
    fyr__snprintf(label, sizeof label, "%s##%u", IconText(icon), index);
    return ImGui::Button(label);
}

// Rows before the current entry are dimmed, undone rows more so.
void PushRowStyle(i32 row, i32 current) {
    // The current row keeps the normal style and pushes nothing. With current 4, row 2 gets text
    // alpha 0.75 and row 6 gets 0.15.
    if (row == current) return;
    ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, row < current ? 0.75f : 0.15f));
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.27f, 0.27f, 0.27f, row < current ? 0.15f : 0.0f));
    ImGui::PushStyleColor(ImGuiCol_BorderShadow, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
}

void PopRowStyle(i32 row, i32 current) {
    // Must skip exactly when PushRowStyle skipped, so both calls need the same row and current
    // values; otherwise ImGui's style stacks go out of balance.
    if (row == current) return;
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(4);
}

// A description that its row cuts shows whole in a tooltip while hovered.
void DescriptionTooltip(const char *label) {
    // Refers to the widget submitted last, so this has to be called before anything else is drawn
    // after the button.
    if (!ImGui::IsItemHovered()) return;
    // The rendered text ends at the ## mark, so the hidden ID part is neither measured nor shown.
    const char *end = ImGui::FindRenderedTextEnd(label);
    // Frame padding takes space on both sides: a button 300 pixels wide with a padding of 4 leaves
    // 292 for the text.
    const f32 room = ImGui::GetItemRectSize().x - 2.0f * ImGui::GetStyle().FramePadding.x;
    if (ImGui::CalcTextSize(label, end).x <= room) return;
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 35.0f);
    ImGui::TextUnformatted(label, end);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

// One row: three buttons, then the description that restores the entry.
void DrawEntryRow(Editor *editor, fyr_effect_descriptor *effect, u32 row) {
    EffectEditorRecord *record = RecordOf(editor, effect);
    HistoryEntry *entry = fyr__vector_at<HistoryEntry>(&record->history, row);
    const u32 index = entry->entry_index;
    // Read once, so that the push and the pop of the row style below compare against the same
    // position.
    const i32 current = record->history_position;
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    PushFlat();
    const bool preview = EntryButton(kPreviewIcon, index);
    editor->ShowTooltip(351);
    ImGui::SameLine();
    const bool snapshot = EntryButton(kSnapshotIcon, index);
    editor->ShowTooltip(355);
    ImGui::SameLine();
    const bool go_to = EntryButton(kGoToIcon, index);
    editor->ShowTooltip(356);
    PopFlat();
    ImGui::TableSetColumnIndex(1);
    char label[600];
    // Recorded descriptions are finished with ## or ###, so the appended word and index stay
    // invisible and only make the button's ID unique.
    fyr__snprintf(label, sizeof label, "%ssnapshot%u", entry->description.data, index);
    PushRowStyle((i32)row, current);
    // This writes to the shared style directly, so it would left-align every later button too if
    // the centred value were not set again after this one.
    ImGui::GetStyle().ButtonTextAlign = ImVec2(0.0f, 0.5f);
    const bool restore = ImGui::Button(label, ImVec2(-FLT_MIN, 0.0f));
    ImGui::GetStyle().ButtonTextAlign = ImVec2(0.5f, 0.5f);
    PopRowStyle((i32)row, current);
    DescriptionTooltip(label);
    // The clicks are acted on only after the row is drawn, since an action may rewrite the history
    // that the entry pointer leads into. At most one action runs per row.
    if (preview) editor->PreviewHistoryEntry(effect, row);
    else if (snapshot) editor->SnapshotHistoryEntry(effect, row);
    else if (go_to) editor->GoToHistoryEntry(effect, row);
    else if (restore) {
        editor->RestoreHistoryEntry(entry, effect);
        editor->UploadColorRamps();
        editor->RestartPreviewEffect(0.0f);
    }
}

void DrawEntries(Editor *editor, fyr_effect_descriptor *effect) {
    const ImGuiTableFlags flags = ImGuiTableFlags_SizingStretchProp;
    // ImGui wants EndTable only after a BeginTable that returned true, hence the early return.
    if (!ImGui::BeginTable("##history", 2, flags)) return;
    ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_NoResize);
    ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthStretch);
    // Only the rows in view are submitted, which relies on all rows having the same height.
    ImGuiListClipper clipper;
    clipper.Begin((int)RecordOf(editor, effect)->history.count);
    while (clipper.Step()) {
        for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
            // A restore may rewrite the list: stop at its end.
            const EffectEditorRecord *record = RecordOf(editor, effect);
            if (!record || (u32)row >= record->history.count) break;
            DrawEntryRow(editor, effect, (u32)row);
        }
    }
    // Runs once each time the window comes into view, because DrawHistoryTab clears the flag while
    // it is not drawn. At this point the cursor is below the last row, so the list scrolls to its
    // newest entries.
    if (!editor->history_scrolled) {
        editor->history_scrolled = 1;
        ImGui::SetScrollHereY(1.0f);
    }
    ImGui::EndTable();
}

void DrawHistoryBody(Editor *editor) {
    if (!editor->HasCurrentEffect()) {
        editor->current_effect = nullptr;
        Message("Select an emitter in the effects list to see a list of recent changes here.");
        return;
    }
    fyr_effect_descriptor *effect = editor->current_effect;
    const EffectEditorRecord *record = RecordOf(editor, effect);
    if (!record || record->history.count == 0) {
        Message("No changes made to this effect in this session yet.");
        return;
    }
    DrawEntries(editor, effect);
    PushFlat();
    // Drawn after the table, so no row still uses the entries when they are deleted.
    if (ImGui::Button("Delete History")) editor->DeleteHistory(effect);
    PopFlat();
}

// The effect as it was at entry `row`, cloned into the current library;
// the effect itself is restored to its current entry afterwards.
fyr_effect_descriptor *CloneAtEntry(Editor *editor, fyr_effect_descriptor *effect, u32 row) {
    EffectEditorRecord *record = RecordOf(editor, effect);
    // Saved before the first restore, which may move the position.
    const i32 current = record->history_position;
    editor->RestoreHistoryEntry(fyr__vector_at<HistoryEntry>(&record->history, row), effect);
    fyr_effect_descriptor *clone = fyr__clone_effect(effect, editor->library, 10);
    record = RecordOf(editor, effect);
    // Tested against the list as it is after the restore: position 4 passes with 5 entries but not
    // with 4, and a negative position names no entry.
    if (record && current >= 0 && (u32)current < record->history.count)
        editor->RestoreHistoryEntry(fyr__vector_at<HistoryEntry>(&record->history, (u32)current), effect);
    // One upload after both restores matches the effect's final colours. The caller takes charge
    // of the returned clone: a preview keeps it as the scratch effect, a snapshot hands it to the
    // library.
    editor->UploadColorRamps();
    return clone;
}

}  // namespace

fyr_vec3 Editor::ScreenToWorldRay(f32 x, f32 y, f32 width, f32 height, fyr_vec3 origin, bool flat) {
    FyrUniform uniform = {};
    if (const void *data = vorn_GetUniformBufferData(vorn_GetUniformBuffer(preview_render.uniform_buffer)))
        memcpy(&uniform, data, sizeof uniform);
    const vorn_vec3 eye = flat ? kFlatEyePoint : vorn_vec3{origin.x, origin.y, origin.z};
    const vorn_vec3 ray = ScreenPointRay(x, y, width, height, uniform, eye);
    // The ray is also kept in the editor, so each call replaces the previous pick ray.
    pick_ray = {ray.x, ray.y, ray.z};
    return pick_ray;
}

void Editor::PreviewHistoryEntry(fyr_effect_descriptor *effect, u32 row) {
    ClearSelectionPointers();
    path_edit = nullptr;
    // The stage lets go of its particles before the scratch effect they may come from is freed.
    if (preview_stage) fyr_ClearParticles(preview_stage, false);
    if (IsLiveItem(scratch_effect)) fyr__free_effect_descriptor(scratch_effect);
    scratch_effect = CloneAtEntry(this, effect, row);
    // The restores above select the effect again: the preview shows the
    // scratch copy with nothing selected.
    ClearSelectionPointers();
    path_edit = nullptr;
    EffectEditorRecord *record = RecordOf(this, effect);
    fyr__str_set(&current_effect_name, fyr__vector_at<HistoryEntry>(&record->history, row)->description.data);
    // The length counts the terminating zero, so the last character sits at length - 2. "Hue##"
    // has length 6: two passes cut it to "Hue" with length 4, and the loop stops at the e.
    while (current_effect_name.length > 1 && current_effect_name.data[current_effect_name.length - 2] == '#')
        current_effect_name.data[--current_effect_name.length - 1] = 0;
    if (!IsLiveItem(scratch_effect) || !preview_stage) return;
    // ScreenToWorldRay reads the camera back from the uniform buffer, so this must come before it.
    UploadPreviewCameraUniforms();
    fyr_ReleaseStageMemory(preview_stage);
    preview_effect_index = fyr_AddEffectToStage(preview_stage, scratch_effect);
    preview_library = scratch_effect->library;
    const CameraSettings *settings = fyr__get_preview_camera_settings(scratch_effect);
    const vorn_vec3 eye = preview_camera.position;
    const bool flat = settings && settings->view_mode == kViewModeFlat;
    // Aims through the middle of the preview, for example at 400, 300 in a preview of 800 by 600.
    pick_ray = ScreenToWorldRay(preview_size.x * 0.5f, preview_size.y * 0.5f, preview_size.x, preview_size.y,
                                {eye.x, eye.y, eye.z}, flat);
    // Without camera settings the effect keeps the position used last.
    if (settings) effect_position = PlaceAtZOffset(eye, {pick_ray.x, pick_ray.y, pick_ray.z}, settings);
    if (preview_effect_index >= 0) fyr_SetEffectPosition(preview_stage, (u32)preview_effect_index, effect_position);
    autoplay_counter = 0.0f;
}

void Editor::SnapshotHistoryEntry(fyr_effect_descriptor *effect, u32 row) {
    fyr_effect_descriptor *clone = CloneAtEntry(this, effect, row);
    if (!IsLiveItem(clone)) return;
    // User data is the key to an item's editor record. Zeroing it keeps the copy from leading to
    // the source effect's record.
    fyr__set_descriptor_user_data(clone, 0);
    // The name is chosen before the clone joins the list, so the clone's own name does not count
    // as taken.
    const fyr_str64 name = MakeUniqueName(&library->effects, clone->name.data);
    fyr__set_descriptor_name(clone, name.data);
    fyr__add_effect_to_library(library, clone);
    SyncLibraryRecords(library);
    DeselectGraph();
    MarkLibraryModified();
    UpdateLibraryTabTitle();
    SelectEffect(clone);
    selected_item = clone;
    scroll_library_to_end = 1;
    UploadEmitterGpuProperties(context, &preview_render, library);
}

void Editor::GoToHistoryEntry(fyr_effect_descriptor *effect, u32 row) {
    EffectEditorRecord *record = RecordOf(this, effect);
    // Copied by value, so the graph fields can still be read below even if selecting the item
    // changes the history list.
    const HistoryEntry entry = *fyr__vector_at<HistoryEntry>(&record->history, row);
    fyr_effect_descriptor *item = entry.item;
    // The entry may outlast its item: a freed item is no longer live, and a deleted one is kept
    // but hidden. Neither can be selected.
    if (!IsLiveItem(item) || fyr__is_hidden(item)) return;
    if (fyr__is_emitter(item)) {
        const EffectEditorRecord *item_record = RecordOf(this, item);
        SelectEmitter(item, item_record ? item_record->parent : item->parent);
    } else {
        selected_item = item;
        current_emitter = nullptr;
        SelectEffect(item);
    }
    // The entry concerns no graph, so selecting the item is enough.
    if (entry.graph_index == -1) return;
    u8 uniform = 0;
    // An effect has one uniform-size flag for all its graphs. Other items have one for graph types
    // 30 and 40 and another for 62; for the remaining types the value stays 0.
    if (item->type == FYR_DESCRIPTOR_EFFECT) uniform = item->effect_flags & FYR_EFFECT_GLOBAL_UNIFORM_SIZE ? 1 : 0;
    else if (entry.graph_type == 30 || entry.graph_type == 40) uniform = item->property_flags & FYR_PROPERTY_BASE_UNIFORM_SIZE ? 1 : 0;
    else if (entry.graph_type == 62) uniform = item->property_flags & FYR_PROPERTY_LIFETIME_UNIFORM_SIZE ? 1 : 0;
    // The index is looked up again from the graph type; the stored one only served to tell whether
    // there is a graph.
    SelectGraph((u32)entry.graph_type, (i32)fyr__get_graph_set_index(item, (u32)entry.graph_type), uniform, 1);
}

void Editor::DrawHistoryTab() {
    if (!BeginDockedWindow("History", nullptr)) {
        // Lets the list scroll to its end again the next time it is shown. EndDockedWindow is
        // called on this path too, to match the begin call.
        history_scrolled = 0;
        EndDockedWindow();
        return;
    }
    DrawHistoryBody(this);
    EndDockedWindow();
}

}  // namespace fyr_editor
