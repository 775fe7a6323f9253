// The gradient bar of Editor::DrawColorGradient: its popup, the dragging of
// stops, copy and paste, and the presets popup.
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <cstdio>

#include "editor/core/disabled_look.h"
#include "editor/core/icons.h"
#include "editor/graph/color_gradient.h"
#include "editor/properties/property_row_common.h"
#include "editor/shell/editor.h"
#include "editor/ui/widgets/color_picker.h"

namespace fyr_editor {

// Drawn by color_gradient.cpp.
void DrawGradientBarAndMarkers(Editor *editor, GradientEditState *state, fyr_effect_descriptor *emitter,
                               const fyr_graph *r, const fyr_graph *g, const fyr_graph *b, ImVec2 p, f32 c);
GradientEditState *GradientStateOf(Editor *editor, fyr_effect_descriptor *emitter, const fyr_graph *red);

namespace {

// The emitter's ramp baked again and the ramps and emitter data sent to the
// preview, so an edit shows in the frame it is made.
void Rebake(Editor *editor, fyr_effect_descriptor *emitter) {
    // Without a library there is no ramp to bake, and the edit stays in the graphs alone. The
    // order below matters: the ramp is baked before it is uploaded, and the emitter's ramp index
    // is refreshed before the emitter data goes out last.
    if (!editor->library) return;
    fyr__update_color_ramp(editor->library, emitter->graph_set_index);
    editor->UploadColorRamps();
    fyr__update_emitter_color_ramp_index(emitter);
    editor->UploadEmitterGpuProperties(editor->context, &editor->preview_render, editor->library);
}

// Three parallel graphs handled as one list of stops: node i of red, green and blue together make
// stop i. Adding, deleting, sorting and recolouring have to touch all three, or the indices no
// longer line up. The struct holds plain pointers and owns nothing, so it can be built anew for
// one frame.
struct Gradient {
    fyr_graph *r, *g, *b;
    u32 Count() const {
        // The smallest of the three counts, so an index below it exists in all of them: counts of
        // 4, 4 and 3 give 3.
        u32 n = fyr__get_graph_node_count(r);
        n = n < fyr__get_graph_node_count(g) ? n : fyr__get_graph_node_count(g);
        return n < fyr__get_graph_node_count(b) ? n : fyr__get_graph_node_count(b);
    }
    // i must be below Count(), as the nodes are written through without a check. The stop's
    // position is left alone, so no sort is needed afterwards.
    void SetColour(u32 i, const f32 rgb[3]) const {
        fyr__get_graph_node(r, i)->value = rgb[0];
        fyr__get_graph_node(g, i)->value = rgb[1];
        fyr__get_graph_node(b, i)->value = rgb[2];
    }
    void Sort() const {
        fyr__sort_graph_nodes(r);
        fyr__sort_graph_nodes(g);
        fyr__sort_graph_nodes(b);
    }
    void Reset(bool sort) const {
        for (fyr_graph *graph : {r, g, b}) {
            fyr__reset_graph_to_default(graph, 1, 20, true);
            if (sort) fyr__sort_graph_nodes(graph);
        }
    }
};

bool Icon(Editor *editor, u32 glyph, const char *id, u32 tooltip) {
    // ImGui hides the part of a label from ## on, so the button shows the glyph while the id still
    // tells it apart from other buttons with the same glyph.
    char label[48];
    snprintf(label, sizeof(label), "%s%s", IconText(glyph), id);
    const bool pressed = ImGui::Button(label);
    editor->ShowTooltip(tooltip);
    return pressed;
}

// position is a fraction of the bar's width, as DrawColorGradient recorded it when the popup
// opened. Sorting all three graphs keeps the stops in step after the insertion.
void AddStopAt(fyr_effect_descriptor *emitter, const Gradient &gradient, f32 position, const f32 rgb[3]) {
    fyr__add_graph_nodes_xyz(emitter, position, fyr_color{rgb[0], rgb[1], rgb[2], 1});
    gradient.Sort();
}

// The menu shown while no stop is selected. An action sets acted and its own event. Without one,
// the starting value of event is replaced by the result of the copy and paste row, so an idle
// frame reports kGradientNone.
i32 PopupWithoutStop(Editor *editor, GradientEditState *state, fyr_effect_descriptor *emitter, const Gradient &gradient) {
    i32 event = kGradientReset;
    bool acted = false;
    if (Icon(editor, 0xF615, "##openswatchespopup", 367)) ImGui::OpenPopup("color_swatch_popup");
    f32 picked[4];
    DrawColorSwatchPopup(picked, editor->ui_scale);
    if (picked[3] > 0) {
        AddStopAt(emitter, gradient, state->popup_position, picked);
        event = kGradientStopAdded, acted = true;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (Icon(editor, 0xF416, "##opengradientspopup", 368)) ImGui::OpenPopup("color_gradient_popup");
    if (editor->DrawGradientPresetsPopup(emitter, gradient.r, gradient.g, gradient.b)) {
        event = kGradientPresetApplied, acted = true;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (Icon(editor, 0xF429, "##overtime", 369)) {
        const f32 white[3] = {1, 1, 1};
        AddStopAt(emitter, gradient, state->popup_position, white);
        event = kGradientStopAdded, acted = true;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    // Read once, so that the push and pop of the disabled look match even though a flip happens
    // between them. The look does not stop a click by itself, hence the second test of can_flip
    // beside the button.
    const bool can_flip = fyr__get_graph_node_count(gradient.r) >= 2;
    if (!can_flip) PushDisabledLook();
    if (Icon(editor, 0xF2E5, "##flipcolor", 370) && can_flip) {
        for (fyr_graph *graph : {gradient.r, gradient.g, gradient.b}) fyr__reverse_graph_values(graph);
        event = kGradientFlipped, acted = true;
        ImGui::CloseCurrentPopup();
    }
    if (!can_flip) PopDisabledLook();
    ToolbarSeparator(editor);
    ImGui::SameLine();
    if (Icon(editor, 0xF0FC, "##ResetColorOvertime", 365)) {
        gradient.Reset(true);
        event = kGradientReset, acted = true;
        ImGui::CloseCurrentPopup();
    }
    if (acted) state->gradient_changed = 1;
    else event = editor->DrawGradientCopyPaste(emitter, gradient.r, gradient.g, gradient.b);
    return event;
}

// Edits stop i in place. While a colour is being dragged the event stays kGradientNone and
// gradient_changed makes Finish rebake the ramp; letting go gives one kGradientColorAdjusted, so a
// long drag counts as a single edit.
i32 StopPicker(Editor *editor, GradientEditState *state, fyr_effect_descriptor *emitter, const Gradient &gradient,
               u32 i) {
    i32 event = kGradientNone;
    f32 colour[3] = {fyr__get_graph_node_value(gradient.r, i), fyr__get_graph_node_value(gradient.g, i),
                     fyr__get_graph_node_value(gradient.b, i)};
    fyr_graph_set *set = fyr__get_graph_set(editor->library, emitter->graph_set_index);
    // A missing graph set shows as mode 0, and the test of set further down keeps a change from
    // being written to it.
    int mode = set ? (int)set->color_interpolation_mode : 0;
    const int mode_before = mode;
    if (fyr_widgets::ColorPicker3Interp("##color_overtime_picker", colour,
                                        ImGuiColorEditFlags_PickerHueWheel | ImGuiColorEditFlags_NoSidePreview |
                                            ImGuiColorEditFlags_NoSmallPreview,
                                        &mode)) {
        gradient.SetColour(i, colour);
        state->gradient_changed = 1;
    }
    if (ImGui::IsItemDeactivatedAfterEdit()) event = kGradientColorAdjusted;
    // The interpolation mode belongs to the graph set and not to the three graphs, so it is
    // committed here and not through the returned event. The rebake comes first, so the ramp
    // already follows the new mode when the commit is made.
    if (set && mode != mode_before) {
        set->color_interpolation_mode = (u32)mode;
        Rebake(editor, emitter);
        editor->CommitPropertyEdit(4, kCommitAlways, nullptr);
    }
    ImGui::SameLine();
    ImGui::BeginGroup();
    ImGui::ColorButton("##current", ImVec4(colour[0], colour[1], colour[2], 1), ImGuiColorEditFlags_NoPicker,
                       ImVec2(60 * editor->ui_scale, 40 * editor->ui_scale));
    ImGui::Dummy(ImVec2(0, 20));
    ImGui::TextUnformatted("Palette");
    ImGui::Separator();
    // The fourth component is the flag for a click: it starts at 0, a palette button sets it to 1,
    // and the block after the loop tests it.
    f32 picked[4] = {0, 0, 0, 0};
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2, 2));
    for (u32 k = 0; k < kGradientPaletteSize; ++k) {
        const u32 c = kGradientPalette[k];
        char id[24];
        // The colour itself is the button's id, so palette entries have to differ from one
        // another.
        snprintf(id, sizeof(id), "##%u", c);
        if (k % 8 != 0) ImGui::SameLine();
        // Red is in the lowest byte, then green, then blue. 0x00FF8040 gives 64, 128 and 255, or
        // about 0.25, 0.50 and 1.0. The top byte is ignored.
        const ImVec4 v((c & 255) / 255.0f, ((c >> 8) & 255) / 255.0f, ((c >> 16) & 255) / 255.0f, 1);
        if (ImGui::ColorButton(id, v, 0, ImVec2(25 * editor->ui_scale, 25 * editor->ui_scale)))
            picked[0] = v.x, picked[1] = v.y, picked[2] = v.z, picked[3] = 1;
    }
    ImGui::PopStyleVar();
    ImGui::EndGroup();
    if (picked[3] > 0) {
        gradient.SetColour(i, picked);
        state->gradient_changed = 1;
        ImGui::CloseCurrentPopup();
        event = kGradientPaletteColorPicked;
    }
    return event;
}

// The menu for a selected stop, so selected_stop is 0 or more on entry. The buttons come first and
// the picker last, and a picker event replaces the one from the buttons.
i32 PopupWithStop(Editor *editor, GradientEditState *state, fyr_effect_descriptor *emitter, const Gradient &gradient) {
    i32 event = kGradientReset;
    bool acted = false;
    if (Icon(editor, 0xF416, "##opengradientspopup", 368)) ImGui::OpenPopup("color_gradient_popup");
    if (editor->DrawGradientPresetsPopup(emitter, gradient.r, gradient.g, gradient.b)) {
        event = kGradientPresetApplied, acted = true;
        state->gradient_changed = 1;
        ImGui::CloseCurrentPopup();
    }
    ToolbarSeparator(editor);
    // Stop 0 gets no delete button. A higher index means there are at least two stops, so a
    // deletion here cannot empty the ramp.
    if (state->selected_stop > 0) {
        ImGui::SameLine();
        if (Icon(editor, 0xF53E, "##DeleteColorOvertime", 366)) {
            for (fyr_graph *graph : {gradient.r, gradient.g, gradient.b})
                fyr__delete_graph_node(graph, fyr__get_graph_node(graph, (u32)state->selected_stop));
            // The old index now names another stop or none. Both fields are cleared, and the early
            // return keeps the picker below from using them.
            state->selected_stop = state->dragged_stop = -1;
            state->gradient_changed = 1;
            ImGui::CloseCurrentPopup();
            return kGradientStopDeleted;
        }
    }
    ImGui::SameLine();
    if (Icon(editor, 0xF0FC, "##ResetColorOvertime", 365)) {
        gradient.Reset(false);
        state->selected_stop = 0;  // the one stop left
        state->gradient_changed = 1;
        acted = true;
    }
    if (!acted) event = editor->DrawGradientCopyPaste(emitter, gradient.r, gradient.g, gradient.b);
    // The count is read afresh here, because a preset, a reset or a paste above may have left
    // fewer stops than before.
    const u32 i = (u32)state->selected_stop;
    if (i < gradient.Count()) {
        const i32 picker = StopPicker(editor, state, emitter, gradient, i);
        if (picker != kGradientNone) event = picker;
    }
    return event;
}

// Frames without the popup: the selected stop follows the mouse while the
// left button drags it; the release reports one StopMoved.
i32 DragStops(GradientEditState *state, const Gradient &gradient, ImVec2 p, f32 c) {
    // If popup_open is still set here, the popup was showing last frame and has just closed, so
    // its stop is let go. Clearing the flag at the end also lets the next opening record a new
    // popup_position.
    if (state->popup_open) state->selected_stop = -1;
    i32 event = kGradientNone;
    if (ImGui::IsMouseDragging(ImGuiMouseButton_Left) && state->selected_stop > 0 && !state->popup_open) {
        // With the bar starting at x 100 and 400 pixels wide, a mouse at 300 gives 0.5. Stop 0
        // does not get here, so it keeps its place.
        const f32 position = (ImGui::GetIO().MousePos.x - p.x) / c;
        const i32 moved = MoveGradientStop(gradient.r, gradient.g, gradient.b, state->selected_stop, position);
        // The returned index replaces the old one, so the next frame carries on from wherever the
        // stop now stands in the list.
        state->selected_stop = state->dragged_stop = moved;
        state->gradient_changed = 1;
    } else if (state->dragged_stop >= 0) {
        // An index left over without a drag means the button was released. Clearing it keeps the
        // event from being reported again next frame.
        state->dragged_stop = -1;
        event = kGradientStopMoved;
    }
    state->popup_open = 0;
    return event;
}

// Without an event, a pending gradient_changed causes a rebake and nothing more, which is the case
// during a drag. With an event the ramp is rebaked in any case, a ribbon emitter's preview is
// refreshed, and the library is marked modified.
void Finish(Editor *editor, GradientEditState *state, fyr_effect_descriptor *emitter, i32 event) {
    if (event == kGradientNone) {
        if (state->gradient_changed) Rebake(editor, emitter);
        state->gradient_changed = 0;
        return;
    }
    Rebake(editor, emitter);
    if (emitter->type == FYR_DESCRIPTOR_RIBBON_EMITTER)
        if (fyr_emitter_path *path = fyr__get_emitter_path(emitter)) editor->RefreshPreviewRibbons(path);
    editor->MarkLibraryModified();
}

// Turns the item drawn just before the call into a drag source, so it has to come straight after
// that item: the bar in one place, the copy button in the other.
void DragSource(fyr_effect_descriptor *emitter) {
    if (!ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceNoDisableHover |
                                    ImGuiDragDropFlags_SourceNoHoldToOpenOthers))
        return;
    ImGui::Text("%s color overtime gradient of %s", IconText(0xF50B), emitter->name.data);
    const u64 hash = emitter->path_hash;
    // ImGui copies the payload, so the local hash may go out of scope. A drop target receives the
    // emitter's path hash, not the colours.
    ImGui::SetDragDropPayload("dragging_gradient", &hash, sizeof(hash));
    ImGui::EndDragDropSource();
}

}  // namespace

// The popup and the dragging of stops exclude each other within a frame; whichever runs supplies
// the event that Finish acts on and the caller gets. rect receives the bar's screen corners, and
// stays untouched when a null argument or a missing state ends the call early.
i32 Editor::DrawColorGradient(const char *bar_id, fyr_effect_descriptor *emitter, fyr_graph *red, fyr_graph *green,
                              fyr_graph *blue, ImVec2 rect[2]) {
    if (!emitter || !red || !green || !blue) return kGradientNone;
    GradientEditState *state = GradientStateOf(this, emitter, red);
    if (!state) return kGradientNone;
    const Gradient gradient{red, green, blue};
    // Indices kept from an earlier frame may lie past the end if the graphs have shrunk since.
    // They fall back to -1, which means no stop.
    if (state->selected_stop >= (i32)gradient.Count()) state->selected_stop = -1;
    if (state->dragged_stop >= (i32)gradient.Count()) state->dragged_stop = -1;
    // At least 1, because mouse offsets are divided by c. The 40 pixels taken off leave room for
    // the swatch at the right.
    const f32 c = std::fmax(ImGui::GetContentRegionAvail().x - 10 - 30, 1.0f);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(p - ImVec2(2, 2));
    // The hit area reaches 2 pixels past the bar on both sides, while p and c go on describing the
    // bar itself.
    ImGui::InvisibleButton(bar_id, ImVec2(c + 4, 34));
    rect[0] = ImGui::GetItemRectMin();
    rect[1] = ImGui::GetItemRectMax();
    DragSource(emitter);
    DrawGradientBarAndMarkers(this, state, emitter, red, green, blue, p, c);
    i32 event;
    if (ImGui::BeginPopupContextItem()) {
        // Taken on the popup's first frame, so moving the mouse over the menu does not shift the
        // place where a stop will be added. The lower bound keeps a new stop off position 0.
        if (!state->popup_open)
            state->popup_position = std::fmin(std::fmax((ImGui::GetIO().MousePos.x - p.x) / c, 0.001f), 1.0f);
        state->popup_open = 1;
        ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
        ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0, 0, 0, 0));
        ImGui::PushStyleColor(ImGuiCol_BorderShadow, ImVec4(0, 0, 0, 0));
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 6));
        event = state->selected_stop < 0 ? PopupWithoutStop(this, state, emitter, gradient)
                                         : PopupWithStop(this, state, emitter, gradient);
        ImGui::PopStyleVar();
        ImGui::PopStyleColor(3);
        ImGui::EndPopup();
    } else {
        event = DragStops(state, gradient, p, c);
    }
    ImGui::SameLine();
    DrawGradientSwatch(this, state, emitter);
    Finish(this, state, emitter, event);
    return event;
}

// Reports kGradientRampPasted after a paste and kGradientNone otherwise, also after a copy, since
// copying alters no ramp. Both buttons close the current popup, so the call belongs inside one.
// The clipboard is the editor's, so a ramp can be carried from one emitter to another.
i32 Editor::DrawGradientCopyPaste(fyr_effect_descriptor *emitter, fyr_graph *red, fyr_graph *green, fyr_graph *blue) {
    ToolbarSeparator(this);
    ImGui::SameLine();
    if (Icon(this, 0xF4CC, "##copygradient", 415)) {
        fyr__copy_graph(red, &gradient_clipboard[0], true);
        fyr__copy_graph(green, &gradient_clipboard[1], true);
        fyr__copy_graph(blue, &gradient_clipboard[2], true);
        gradient_clipboard_full = 1;
        ImGui::CloseCurrentPopup();
    }
    DragSource(emitter);
    ImGui::SameLine();
    const bool full = gradient_clipboard_full;
    if (!full) PushDisabledLook();
    const bool pasted = Icon(this, 0xF687, "##pastegradient", 416) && full;
    if (!full) PopDisabledLook();
    if (!pasted) return kGradientNone;
    fyr__copy_graph_nodes(&gradient_clipboard[0], red);
    fyr__copy_graph_nodes(&gradient_clipboard[1], green);
    fyr__copy_graph_nodes(&gradient_clipboard[2], blue);
    ImGui::CloseCurrentPopup();
    return kGradientRampPasted;
}

}  // namespace fyr_editor
