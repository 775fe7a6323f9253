// The effect's own property rows: its handle, loop length, warm-up time,
// noise offset range, draw order and hue, and the global size multiplier
// with its uniform toggle.
#include <imgui.h>

#include <cstdio>

#include "editor/core/icons.h"
#include "editor/graph/graph_selection.h"
#include "editor/history/history.h"
#include "editor/history/pending_changes.h"
#include "editor/library/effect_records.h"
#include "editor/properties/property_row_common.h"
#include "editor/properties/property_rows.h"
#include "editor/properties/row_widgets.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

// Draws the effect's own settings and its global size multiplier as ImGui widgets, one function
// per catalogue item. A row returns an empty rectangle when its data is missing; otherwise the
// widget edits the stored value in place, and a commit through the editor or a row helper follows.
// Item queries, rectangles and tooltips refer to the widget drawn last, so they have to follow it
// directly. The size row is built from three helpers and takes its layout from the effect's
// uniform-size bit. Its drags share editor->property_drag_start, which carries the starting value
// from the frame of the click to the frame of the release.
constexpr u32 kUniformIcon = 0xF12A;
constexpr u32 kSplitIcon = 0xF0F7;
// One tooltip for the buttons and drags of both width and height.
constexpr u32 kSizeTooltip = 4;

// A graph button of the size row: opens the graph with the row's uniform
// flag.
void DrawSizeButton(Editor *editor, const PropertyItem *item, fyr_effect_descriptor *effect, const char *button,
                    i32 graph_type, u8 uniform, RowRect *rect) {
    char suffix[64];
    // The same row can be on screen twice, in its section and among the search results, and ImGui
    // needs different ids for the two buttons. "##globalwidth" becomes "##globalwidthsearch" in
    // the results. A null item counts as not being in the results.
    snprintf(suffix, sizeof(suffix), "%s%s", button, item && item->drawn_in_search_results ? "search" : "");
    const u32 glyph = IsGraphSelected(editor, graph_type) ? kGraphOpenIcon : kGraphClosedIcon;
    const fyr_str64 label = MakeWidgetLabel(IconText(glyph), editor->library_row_counter, suffix);
    if (ImGui::Button(label.data))
        editor->SelectGraph((u32)graph_type, (i32)fyr__get_graph_set_index(effect, (u32)graph_type), uniform, 1);
    rect->Add();
    editor->ShowTooltip(kSizeTooltip);
}

// The drag of a size graph's first value: committed on release with
// refresh kind 4, one pending change queued.
void DrawSizeDrag(Editor *editor, const PropertyItem *item, fyr_effect_descriptor *effect, fyr_vector *pending,
                  const char *label, const char *search_label, i32 graph_type, RowRect *rect) {
    // The graph can be missing, and then value is null as well. The drag is still drawn, so the
    // layout does not change.
    fyr_graph *graph = ItemGraphAt(effect, graph_type, ItemGraphIndex(editor, effect, graph_type));
    f32 *value = graph ? fyr__get_graph_first_value_ptr(graph) : nullptr;
    f32 none = 0.0f;
    const fyr_str64 widget = RowWidgetLabel(item, label, search_label);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(kRowValueWidth);
    fyr_widgets::DragFloatClamped(widget.data, value ? value : &none, 0.01f, 0.0f, 999.0f, "%.2f");
    // The drag overwrites the value while it moves, so the starting value has to be saved on the
    // frame the widget becomes active; by the time of release it could no longer be read from the
    // graph.
    if (ImGui::IsItemActivated() && value) editor->property_drag_start = *value;
    // Compares the end with the start, so dragging from 1.00 to 1.50 and back to 1.00 commits
    // nothing. When changed is true, value is set and so graph is too, which the calls in the
    // branch depend on.
    const bool changed = value && ReleasedAfterEdit() && *value != editor->property_drag_start;
    if (changed) {
        editor->CommitPropertyEdit(kRefreshRestartIfNeeded, kCommitOnRelease, graph);
        QueuePendingChange(pending, kGraphValueEdited, graph_type, fyr__get_graph_first_node(graph), true, false);
    }
    rect->Add();
    editor->ShowTooltip(kSizeTooltip);
}

// The toggle between one size and separate width and height.
void DrawUniformToggle(Editor *editor, fyr_effect_descriptor *effect, fyr_vector *pending, bool uniform) {
    char label[32];
    snprintf(label, sizeof(label), "%s##global", IconText(uniform ? kUniformIcon : kSplitIcon));
    if (ImGui::Button(label)) {
        // The parameter is the state the row was drawn with, so the click moves the bit to the
        // opposite one. The caller has already chosen its layout for this frame; the other layout
        // appears on the next.
        if (uniform) effect->effect_flags &= ~FYR_EFFECT_GLOBAL_UNIFORM_SIZE;
        else effect->effect_flags |= FYR_EFFECT_GLOBAL_UNIFORM_SIZE;
        QueuePendingChange(pending, kUniformSizeToggled, FYR_GRAPH_GLOBAL_WIDTH, nullptr, true, false);
        fyr_graph *width = ItemGraphAt(effect, FYR_GRAPH_GLOBAL_WIDTH,
                                       ItemGraphIndex(editor, effect, FYR_GRAPH_GLOBAL_WIDTH));
        // The parameter still holds the old state, hence the negation: a click in uniform mode
        // passes false. The label is refreshed only while a graph is selected.
        if (editor->current_graph_selection) GraphDisplayLabel(editor, width, !uniform);
        editor->CommitPropertyEdit(kRefreshRestartIfNeeded, kCommitAlways, width);
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Toggle global uniform scaling");
}

}  // namespace

// Edits the three handle coordinates with one widget. It is given only the address of
// emitter_handle_x and a count of 3, so y and z must directly follow x in the descriptor.
PropertyRowRect DrawEffectOffsetRow(PropertyItem *item, Editor *editor, fyr_effect_descriptor *effect,
                                    fyr_effect_descriptor *, fyr_vector *, fyr_emitter_path *) {
    if (!effect) return {};
    RowRect rect;
    const fyr_str64 label = RowWidgetLabel(item, "Effect Offset", nullptr);
    ImGui::SetNextItemWidth(kRowValueWidth);
    fyr_widgets::DragFloatNClamped(label.data, &effect->emitter_handle_x, 3, 0.01f, 0.0f, 0.0f, "%.2f");
    rect.Add();
    // Written on every frame the row is drawn, so it falls back to 0 on the first such frame after
    // the drag ends.
    editor->effect_offset_dragging = ImGui::IsItemActive() ? 1 : 0;
    if (editor->CommitPropertyEdit(kRefreshRestartIfNeeded, kCommitOnRelease, nullptr)) {
        // All three coordinates are recorded together, even when only one was dragged. Keys and
        // values are matched by position, so both arrays must keep the order x, y, z.
        static const char *const keys[3] = {"emitter_handle_x", "emitter_handle_y", "emitter_handle_z"};
        const f32 values[3] = {effect->emitter_handle_x, effect->emitter_handle_y, effect->emitter_handle_z};
        RecordFloatKeys(editor, effect, "effect handle", keys, values, 3);
    }
    editor->ShowTooltip(234);
    return rect.rect;
}

// The length is a float shown without decimals and moved in steps of 1, from 0 up to
// kRowFloatLimit. Its refresh kind is the conditional restart, where the warm-up time asks for the
// plain one.
PropertyRowRect DrawEffectLoopLengthRow(PropertyItem *item, Editor *editor, fyr_effect_descriptor *effect,
                                        fyr_effect_descriptor *, fyr_vector *, fyr_emitter_path *) {
    if (!effect) return {};
    RowRect rect;
    RowHistoryDragFloat(editor, item, effect, "loop_length", "Effect Loop Length (millisecs)", &effect->loop_length,
                        1.0f, 0.0f, kRowFloatLimit, "%.0f", kRefreshRestartIfNeeded, nullptr, 235, &rect);
    return rect.rect;
}

// Same form as the loop length, with its own history key and kRefreshRestart.
PropertyRowRect DrawEffectWarmupTimeRow(PropertyItem *item, Editor *editor, fyr_effect_descriptor *effect,
                                        fyr_effect_descriptor *, fyr_vector *, fyr_emitter_path *) {
    if (!effect) return {};
    RowRect rect;
    RowHistoryDragFloat(editor, item, effect, "warmup_time", "Warm Up Time (millisecs)", &effect->warmup_time, 1.0f,
                        0.0f, kRowFloatLimit, "%.0f", kRefreshRestart, nullptr, 236, &rect);
    return rect.rect;
}

// Uses a step of 0.01 and two decimals, since this value is not in whole milliseconds like the two
// before it.
PropertyRowRect DrawNoiseBaseOffsetRangeRow(PropertyItem *item, Editor *editor, fyr_effect_descriptor *effect,
                                            fyr_effect_descriptor *, fyr_vector *, fyr_emitter_path *) {
    if (!effect) return {};
    RowRect rect;
    RowHistoryDragFloat(editor, item, effect, "noise_base_offset_range", "Base Noise Offset Range",
                        &effect->noise_base_offset_range, 0.01f, 0.0f, kRowFloatLimit, "%.2f", kRefreshRestart,
                        nullptr, 237, &rect);
    return rect.rect;
}

// Age and depth order exclude each other; the depth options show only with
// depth order.
PropertyRowRect DrawDrawOrderRow(PropertyItem *item, Editor *editor, fyr_effect_descriptor *effect,
                                 fyr_effect_descriptor *, fyr_vector *, fyr_emitter_path *) {
    if (!effect) return {};
    RowRect rect;
    // Both order bits live in this one word, so each checkbox below passes the pointer twice: once
    // with its own bit and once with the bit it excludes.
    u32 *flags = &effect->effect_flags;
    RowExclusiveFlag(editor, item, effect, "Draw in Age Order", "draw_order_by_age", flags, FYR_EFFECT_DRAW_ORDER_BY_AGE,
                     "draw_order_by_depth", flags, FYR_EFFECT_DRAW_ORDER_BY_DEPTH, kRefreshRestart, nullptr, 239, &rect);
    RowExclusiveFlag(editor, item, effect, "Draw in Depth Order", "draw_order_by_depth", flags,
                     FYR_EFFECT_DRAW_ORDER_BY_DEPTH, "draw_order_by_age", flags, FYR_EFFECT_DRAW_ORDER_BY_AGE,
                     kRefreshRestart, nullptr, 238, &rect);
    // Reads the flags again after both checkboxes, so ticking depth order brings up its options in
    // the same frame, and ticking age order takes them away.
    if (!(effect->effect_flags & FYR_EFFECT_DRAW_ORDER_BY_DEPTH)) return rect.rect;
    RowHistoryFlag(editor, item, effect, "guaranteed_draw_order", "Guarantee Order Each Frame", &effect->effect_flags,
                   FYR_EFFECT_GUARANTEED_DRAW_ORDER, kRefreshRestart, nullptr, 240, &rect);
    // The sort passes, 0 to 5, are offered only with depth order on and the guarantee off. With
    // the guarantee ticked, the row ends at its checkbox.
    if (effect->effect_flags & FYR_EFFECT_GUARANTEED_DRAW_ORDER) return rect.rect;
    RowHistoryDragUInt(editor, item, effect, "sort_passes", "Extra Sort Passes", &effect->sort_passes, 1.0f, 0, 5,
                       kRefreshRestart, nullptr, 241, &rect);
    return rect.rect;
}

// The hue recolours the effect's emitters while the slider moves; one entry
// when it is let go.
PropertyRowRect DrawEffectHueRow(PropertyItem *item, Editor *editor, fyr_effect_descriptor *effect,
                                 fyr_effect_descriptor *, fyr_vector *, fyr_emitter_path *) {
    // The hue is not a field of the effect but of the editor's record for it, looked up through
    // user_data. Without an effect or a record, no slider is drawn.
    EffectEditorRecord *record = effect ? editor->GetEffectRecord(effect->user_data) : nullptr;
    if (!record) return {};
    RowRect rect;
    const fyr_str64 label = RowWidgetLabel(item, "Hue##Effect", "Hue##Effectsearch");
    ImGui::SetNextItemWidth(kRowComboWidth);
    fyr_widgets::SliderFloatClamped(label.data, &record->hue, 0.0f, 360.0f, "%.1f");
    rect.Add();
    // Read while the slider is still the last item, before the commit and the colour work below.
    const bool released = ReleasedAfterEdit();
    if (editor->CommitPropertyEdit(kRefreshInPlace, kCommitLive, nullptr)) {
        // The steps run from source to result: the colours are shifted, the ramps made from them
        // uploaded, the children's ramp indices updated and the GPU records sent last. Only the
        // ramp upload depends on a context.
        editor->ApplyHueShift(effect, record->hue, record->hue_factor);
        if (editor->context) editor->UploadColorRamps();
        fyr__update_children_color_ramp_indices(effect);
        UploadRowGpuRecords(editor);
    }
    if (released) {
        editor->MarkLibraryModified();
        editor->RecordHueChange(effect, record->hue, record->hue_factor);
    }
    editor->ShowTooltip(270);
    return rect.rect;
}

// One size, or width and height apart, by the effect's uniform-size bit.
PropertyRowRect DrawGlobalParticleSizeRow(PropertyItem *item, Editor *editor, fyr_effect_descriptor *effect,
                                          fyr_effect_descriptor *, fyr_vector *pending_changes, fyr_emitter_path *) {
    if (!effect) return {};
    RowRect rect;
    const f32 step = 10.0f * editor->ui_scale;
    if (effect->effect_flags & FYR_EFFECT_GLOBAL_UNIFORM_SIZE) {
        DrawSizeButton(editor, item, effect, "##globalwidth", FYR_GRAPH_GLOBAL_WIDTH, 1, &rect);
        DrawSizeDrag(editor, item, effect, pending_changes, "Global Size##global", "Global Size##globalseach",
                     FYR_GRAPH_GLOBAL_WIDTH, &rect);
        // The rectangle returned covers the graph button and the drag but not the toggle beside
        // them.
        const PropertyRowRect kept = rect.rect;
        ImGui::SameLine(0.0f, step);
        DrawUniformToggle(editor, effect, pending_changes, true);
        return kept;
    }
    // The 0 tells the selection that this graph stands for width alone; the uniform layout above
    // passes 1 for the same graph.
    DrawSizeButton(editor, item, effect, "##globalwidth", FYR_GRAPH_GLOBAL_WIDTH, 0, &rect);
    DrawSizeDrag(editor, item, effect, pending_changes, "Global Width##global", "Global Width##globalseach",
                 FYR_GRAPH_GLOBAL_WIDTH, &rect);
    // Saved so that the height row extends exactly the width row's rectangle; the toggle drawn in
    // between does not count. The result spans both rows.
    const PropertyRowRect width_row = rect.rect;
    ImGui::SameLine(0.0f, step);
    const ImVec2 cursor = ImGui::GetCursorPos();
    // Lowers the toggle so that it sits between the width and height lines. The cursor is raised
    // by the same amount after the button, so the height row starts where it would have without
    // the shift; at a ui_scale of 2 that is 30 pixels down and 30 up.
    ImGui::SetCursorPosY(cursor.y + 15.0f * editor->ui_scale);
    DrawUniformToggle(editor, effect, pending_changes, false);
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() - 15.0f * editor->ui_scale);
    rect.rect = width_row;
    DrawSizeButton(editor, item, effect, "##globalheight", FYR_GRAPH_GLOBAL_HEIGHT, 0, &rect);
    DrawSizeDrag(editor, item, effect, pending_changes, "Global Height##global", "Global Height##globalseach",
                 FYR_GRAPH_GLOBAL_HEIGHT, &rect);
    return rect.rect;
}

}  // namespace fyr_editor
