// The common form of a property row: widget labels and their search twins,
// the graph button, the graph row (button and drag of the graph's first node
// value) with its commit and queued change, and the sections' after-draw
// callbacks that turn the queued changes into history entries.
#include "editor/properties/property_row_common.h"

#include <imgui.h>

#include <cstdio>

#include "editor/core/disabled_look.h"
#include "editor/core/icons.h"
#include "editor/history/history.h"
#include "editor/history/pending_changes.h"
#include "editor/properties/property_rows.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

// Draws the rows whose value lives in a graph and carries their edits to the history. A row finds
// its owner's graph and lets the drag write straight into the first node value, while the editor's
// property_drag_start keeps the value from before the drag. A release that really changed the
// value queues an entry in the list passed in by the caller. The after-draw callbacks then drain
// that list into history entries for the effect or the emitter, so they must run after the rows
// that fill it.
constexpr f32 kValueWidth = 150.0f;  // pixels, not scaled

// The graph the row edits, and its index in the owner's set.
fyr_graph *RowGraph(Editor *editor, fyr_effect_descriptor *owner, i32 graph_type) {
    return ItemGraphAt(owner, graph_type, ItemGraphIndex(editor, owner, graph_type));
}

// 0 for the effect's rows, 1 for an emitter's (as the angle rows compare).
i32 RowOwnerKind(const fyr_effect_descriptor *owner) {
    return owner && owner->type != FYR_DESCRIPTOR_EFFECT ? 1 : 0;
}

// Whether the graph editor shows this row's graph.
bool RowGraphOpen(Editor *editor, fyr_effect_descriptor *owner, const GraphRowDesc &desc) {
    if (!IsGraphSelected(editor, desc.graph_type)) return false;
    const GraphEditorSelection *selection = editor->current_graph_selection;
    // For graph types from FYR_GRAPH_TRANSFORM_TRANSLATE_X upwards, a matching type is not enough:
    // the selection must also name this owner's transform set. Otherwise the same row of another
    // owner would show as open too.
    if (desc.graph_type >= FYR_GRAPH_TRANSFORM_TRANSLATE_X && owner &&
        selection->slots[0].graph_id.graph_set_index != owner->transform_graph_set_index) {
        return false;
    }
    // An angle graph selected for the effect (0) does not count as open on an emitter's row (1),
    // even though the type matches.
    if (desc.angle && selection->owner_kind != RowOwnerKind(owner)) return false;
    return true;
}

// A graph without nodes has nothing to edit: the row shows 0, disabled.
void DrawEmptyGraphValue(Editor *editor, const char *label, const GraphRowDesc &desc) {
    f32 zero = 0.0f;
    PushDisabledLook();
    // The drag works on a throwaway local, so nothing it does can reach a graph.
    ImGui::DragFloat(label, &zero, desc.speed, desc.minimum, desc.maximum, desc.format ? desc.format : "%.2f");
    PopDisabledLook();
    editor->ShowTooltipWhenDisabled(desc.tooltip, true);
}

// The value widget; true when it was released after a change.
bool DrawGraphValue(Editor *editor, const char *label, f32 *value, const GraphRowDesc &desc) {
    // Read before the widget runs, since the widget may already change the value in the frame it
    // becomes active.
    const f32 before = *value;
    if (desc.angle) {
        fyr_widgets::DragAngle(label, value, editor->tick_seconds, desc.speed, desc.minimum, desc.maximum,
                               desc.format, desc.dial, 0.0f, nullptr);
    } else {
        fyr_widgets::DragFloatClamped(label, value, desc.speed, desc.minimum, desc.maximum,
                                      desc.format ? desc.format : "%.2f");
    }
    // One field serves all rows because ImGui has a single active item at a time.
    if (ImGui::IsItemActivated()) editor->property_drag_start = before;
    // Both queries refer to the item submitted last, so no other widget may come between the drag
    // and these lines. Dragging from 1.0 to 3.0 and back to 1.0 passes this test, but the
    // comparison below still returns false.
    if (!ImGui::IsItemDeactivatedAfterEdit()) return false;
    // A drag that ends where it began changed nothing.
    return *value != editor->property_drag_start;
}

}  // namespace

fyr_str64 MakeWidgetLabel(const char *text, i32 number, const char *suffix) {
    fyr_str64 label;
    // The number comes last so that it falls behind the "##" of the suffix: "Open", 3 and
    // "##amount" give "Open##amount3", which ImGui shows as "Open" while the 3 still separates the
    // ids.
    fyr__str_setf(&label, "%s%s%d", text ? text : "", suffix ? suffix : "", number);
    return label;
}

fyr_str64 RowWidgetLabel(const PropertyItem *item, const char *label, const char *search_label) {
    fyr_str64 out;
    // A null item counts as drawn in its section. The text goes through "%s", so a percent sign in
    // a label is copied as it is.
    if (!item || !item->drawn_in_search_results) fyr__str_setf(&out, "%s", label);
    else if (search_label) fyr__str_setf(&out, "%s", search_label);
    else fyr__str_setf(&out, "%s##search", label);
    return out;
}

fyr_effect_descriptor *RowOwner(const PropertyItem *item, fyr_effect_descriptor *effect,
                                fyr_effect_descriptor *emitter) {
    // A null item, and path and ribbon items as well, resolve to the emitter.
    return item && item->owner_kind == kPropertyOwnerEffect ? effect : emitter;
}

void DrawGraphButton(Editor *editor, const PropertyItem *item, fyr_effect_descriptor *owner, const GraphRowDesc &desc,
                     PropertyRowRect *rect) {
    const bool effect_row = owner && owner->type == FYR_DESCRIPTOR_EFFECT;
    const i32 counter = effect_row ? editor->library_row_counter : 0;
    char suffix[64];
    // With the id "##globalamount" and counter 0 the label ends in "##globalamount0" in the
    // section and "##globalamountsearch0" in the search results, so the two buttons can be on
    // screen together.
    std::snprintf(suffix, sizeof(suffix), "%s%s", desc.button_id,
                  item && item->drawn_in_search_results ? "search" : "");
    const u32 glyph = RowGraphOpen(editor, owner, desc) ? kGraphOpenIcon : kGraphClosedIcon;
    const fyr_str64 label = MakeWidgetLabel(IconText(glyph), counter, suffix);
    // The button is submitted even without an owner; only the click is then ignored. The glyph was
    // chosen above, so a click can change it in the next frame at the earliest.
    if (ImGui::Button(label.data) && owner) {
        const i32 set_index = (i32)fyr__get_graph_set_index(owner, (u32)desc.graph_type);
        if (desc.angle) {
            editor->SelectAngleGraph((u32)desc.graph_type, set_index, RowOwnerKind(owner));
            if (editor->current_graph_selection) editor->current_graph_selection->angle_display = 1;
        } else {
            editor->SelectGraph((u32)desc.graph_type, set_index, 0, 1);
        }
    }
    // Only the top-left corner is set here; the caller fills in the bottom-right from the widget
    // that ends the row.
    rect->min = ImGui::GetItemRectMin();
    editor->ShowTooltip(desc.button_tooltip ? desc.button_tooltip : desc.tooltip);
}

PropertyRowRect DrawGraphRow(Editor *editor, const PropertyItem *item, fyr_effect_descriptor *owner,
                             fyr_vector *pending_changes, const GraphRowDesc &desc) {
    PropertyRowRect rect = {};
    DrawGraphButton(editor, item, owner, desc, &rect);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(kValueWidth);
    const fyr_str64 label = RowWidgetLabel(item, desc.label, desc.search_label);
    fyr_graph *graph = RowGraph(editor, owner, desc.graph_type);
    // A missing graph and a graph without a first value both lead to the disabled form below.
    f32 *value = graph ? fyr__get_graph_first_value_ptr(graph) : nullptr;
    if (!value) {
        DrawEmptyGraphValue(editor, label.data, desc);
        rect.max = ImGui::GetItemRectMax();
        return rect;
    }
    const bool released = DrawGraphValue(editor, label.data, value, desc);
    // Every mode except kCommitOnRelease calls CommitPropertyEdit in each frame the row is drawn
    // and leaves the mode for that method to interpret.
    const bool commits = desc.commit_mode == kCommitOnRelease ? released : true;
    if (commits) editor->CommitPropertyEdit(desc.refresh_kind, desc.commit_mode, graph);
    // Queued on release whatever the commit mode, so a drag lasting many frames yields one entry.
    if (released) {
        QueuePendingChange(pending_changes, kGraphValueEdited, desc.graph_type, fyr__get_graph_first_node(graph), true,
                           desc.angle != 0);
    }
    rect.max = ImGui::GetItemRectMax();
    editor->ShowTooltip(desc.tooltip);
    return rect;
}

fyr_emitter_path *RibbonPath(fyr_effect_descriptor *emitter) {
    if (!emitter || emitter->type != FYR_DESCRIPTOR_RIBBON_EMITTER) return nullptr;
    // Tested before the fetch, because an emitter with this index has no path to look up.
    if (emitter->emitter_path_index == FYR_INVALID_INDEX) return nullptr;
    return fyr__get_emitter_path(emitter);
}

void RecordPendingChanges(Editor *editor, fyr_effect_descriptor *item, fyr_vector *pending_changes,
                          fyr_emitter_path *ribbon_path) {
    if (!pending_changes) return;
    for (u32 i = 0; i < pending_changes->count; ++i) {
        if (ribbon_path) editor->RefreshPreviewRibbons(ribbon_path);
        editor->RecordPendingChange(item, fyr__vector_at<PendingChange>(pending_changes, i));
    }
    // Without this reset, the next section's after-draw call on the same list would record these
    // changes again, against its own owner.
    pending_changes->count = 0;
}

PropertyRowRect RecordEffectPendingChanges(PropertyItem *, Editor *editor, fyr_effect_descriptor *effect,
                                           fyr_effect_descriptor *, fyr_vector *pending_changes, fyr_emitter_path *) {
    RecordPendingChanges(editor, effect, pending_changes, nullptr);
    return {};
}

PropertyRowRect RecordEmitterPendingChanges(PropertyItem *, Editor *editor, fyr_effect_descriptor *,
                                            fyr_effect_descriptor *emitter, fyr_vector *pending_changes,
                                            fyr_emitter_path *) {
    RecordPendingChanges(editor, emitter, pending_changes, nullptr);
    return {};
}

PropertyRowRect RecordPathPendingChanges(PropertyItem *, Editor *editor, fyr_effect_descriptor *,
                                         fyr_effect_descriptor *emitter, fyr_vector *pending_changes,
                                         fyr_emitter_path *) {
    // For a particle emitter RibbonPath gives null, so nothing is refreshed and this acts like
    // RecordEmitterPendingChanges.
    RecordPendingChanges(editor, emitter, pending_changes, RibbonPath(emitter));
    return {};
}

}  // namespace fyr_editor
