// Helpers shared by the emitter, path and ribbon rows.
#include "editor/properties/emitter_row_support.h"

#include <imgui.h>

#include <cstdio>

#include "editor/core/icons.h"
#include "editor/graph/graph_selection.h"
#include "editor/history/history.h"
#include "editor/history/pending_changes.h"
#include "editor/library/effect_records.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

// Small helpers that sit between a property row and the library: null-tolerant lookups of an
// emitter's graph and records, widget labels that stay distinct in search results, and ready-made
// flag and graph rows. DrawUniformGraphRow is the longest path: it draws the graph button, lets
// DragFirstGraphValue edit the graph's first value in place, commits, and queues a pending change
// once the drag is released. The drag's start value lives in the editor, because the release comes
// frames after the drag began. Rows report the screen area they used, and an all-zero rectangle
// stands for a row that drew nothing.
fyr_graph *RowGraphOf(Editor *editor, fyr_effect_descriptor *item, i32 graph_type) {
    if (!item) return nullptr;
    return ItemGraphAt(item, graph_type, ItemGraphIndex(editor, item, graph_type));
}

EffectEditorRecord *RowRecord(Editor *editor, fyr_effect_descriptor *item) {
    return item ? editor->GetEffectRecord(fyr__get_descriptor_user_data(item)) : nullptr;
}

fyr_emitter_properties *EmitterPropertiesOf(fyr_effect_descriptor *emitter) {
    return emitter ? fyr__get_emitter_properties(emitter) : nullptr;
}

fyr_emitter_settings *EmitterSettingsOf(fyr_effect_descriptor *emitter) {
    return emitter ? fyr__get_emitter_settings(emitter) : nullptr;
}

fyr_emitter_gpu_data *EmitterGpuOf(fyr_effect_descriptor *emitter) {
    return emitter ? fyr__get_emitter_gpu_data(emitter) : nullptr;
}

fyr_str64 SearchTwin(const char *label) {
    fyr_str64 out;
    // The suffix lands behind the "##", so the visible text stays the same and only the widget's
    // id differs: "Speed##a" becomes "Speed##asearch".
    fyr__str_setf(&out, "%ssearch", label);
    return out;
}

PropertyRowRect EmitterFlagRow(Editor *editor, const PropertyItem *item, fyr_effect_descriptor *emitter,
                               const char *key, const char *label, u32 fyr_effect_descriptor::*flags, u32 bit,
                               i32 refresh_kind, const char *history_label, u32 tooltip) {
    if (!emitter) return {};
    RowRect rect;
    // The member pointer picks which flag word is edited, so one function serves both option_flags
    // and property_flags.
    RowHistoryFlag(editor, item, emitter, key, label, &(emitter->*flags), bit, refresh_kind, history_label, tooltip,
                   &rect);
    return rect.rect;
}

void RecordChosenValue(Editor *editor, fyr_effect_descriptor *owner, const char *key, const char *history_label,
                       const fyr_storage_map *names, i64 value, i32 refresh_kind) {
    // Neither call stores the value, so the caller must have written it to its record before
    // coming here.
    RecordRowKey(editor, owner, key, history_label, RowValueName(names, value, ""));
    editor->CommitPropertyEdit(refresh_kind, kCommitAlways, nullptr);
}

void DrawSizeGraphButton(Editor *editor, const PropertyItem *item, fyr_effect_descriptor *owner,
                         const GraphRowDesc &desc, u8 uniform, PropertyRowRect *rect) {
    char suffix[64];
    // A row can be drawn in its panel and in the search results, and two buttons with one id would
    // clash, so the search copy gets its own suffix.
    std::snprintf(suffix, sizeof(suffix), "%s%s", desc.button_id,
                  item && item->drawn_in_search_results ? "search" : "");
    const u32 glyph = IsGraphSelected(editor, desc.graph_type) ? kGraphOpenIcon : kGraphClosedIcon;
    const fyr_str64 label = MakeWidgetLabel(IconText(glyph), 0, suffix);
    // The button is drawn without an owner too, which keeps the layout steady, but a click then
    // does nothing.
    if (ImGui::Button(label.data) && owner) {
        editor->SelectGraph((u32)desc.graph_type, (i32)fyr__get_graph_set_index(owner, (u32)desc.graph_type), uniform,
                            1);
    }
    // Only the top-left corner is set here; DrawUniformGraphRow adds the bottom-right one after
    // its drag.
    rect->min = ImGui::GetItemRectMin();
    editor->ShowTooltip(desc.tooltip);
}

PropertyRowRect DrawUniformGraphRow(Editor *editor, const PropertyItem *item, fyr_effect_descriptor *owner,
                                    fyr_vector *pending, const GraphRowDesc &desc, u8 uniform) {
    PropertyRowRect rect = {};
    DrawSizeGraphButton(editor, item, owner, desc, uniform, &rect);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(150.0f);
    const fyr_str64 twin = SearchTwin(desc.label);
    const fyr_str64 label = RowWidgetLabel(item, desc.label, desc.search_label ? desc.search_label : twin.data);
    fyr_graph *graph = RowGraphOf(editor, owner, desc.graph_type);
    const GraphValueDrag drag = DragFirstGraphValue(&editor->property_drag_start, graph, [&](f32 *value) {
        fyr_widgets::DragFloatClamped(label.data, value, desc.speed, desc.minimum, desc.maximum, desc.format);
    });
    const bool released = drag.released;
    // In release mode the commit waits for the end of a real change; in other modes it is called
    // on all frames in which the graph has a value.
    const bool commits = desc.commit_mode == kCommitOnRelease ? released : drag.value != nullptr;
    if (commits) editor->CommitPropertyEdit(desc.refresh_kind, desc.commit_mode, graph);
    // A release is reported only when a value exists, so the graph cannot be null here.
    if (released) {
        QueuePendingChange(pending, kGraphValueEdited, desc.graph_type, fyr__get_graph_first_node(graph), true, false);
    }
    rect.max = ImGui::GetItemRectMax();
    editor->ShowTooltip(desc.tooltip);
    return rect;
}

void JoinRowRect(PropertyRowRect *rect, const PropertyRowRect &part) {
    if (part.min.x == 0.0f && part.min.y == 0.0f && part.max.x == 0.0f && part.max.y == 0.0f) return;
    const bool empty = rect->min.x == 0.0f && rect->min.y == 0.0f && rect->max.x == 0.0f && rect->max.y == 0.0f;
    // The top-left corner comes from the first part that drew something and the bottom-right from
    // the latest: (10,20)-(110,40) joined with (10,44)-(200,64) gives (10,20)-(200,64).
    if (empty) rect->min = part.min;
    rect->max = part.max;
}

}  // namespace fyr_editor
