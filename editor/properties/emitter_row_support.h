// Helpers that the emitter, path and ribbon rows share beyond the common
// row form: history keys, one-line property records, the GPU record upload,
// the size rows' graph button (which passes the uniform-size flag), the
// value drag of a graph row and the joining of row rectangles.
#pragma once

#include <imgui.h>
#include <sparkweave/sparkweave.h>

#include "editor/properties/property_row_common.h"
#include "editor/properties/row_widgets.h"  // RecordRowKey

namespace fyr_editor {

struct EffectEditorRecord;

// The graph of `graph_type` in the item's graph sets; null when it has none.
fyr_graph *RowGraphOf(Editor *editor, fyr_effect_descriptor *item, i32 graph_type);

// The item's editor record; null when it has none.
EffectEditorRecord *RowRecord(Editor *editor, fyr_effect_descriptor *item);

// The emitter's records; null without an emitter or a record.
fyr_emitter_properties *EmitterPropertiesOf(fyr_effect_descriptor *emitter);
fyr_emitter_settings *EmitterSettingsOf(fyr_effect_descriptor *emitter);
fyr_emitter_gpu_data *EmitterGpuOf(fyr_effect_descriptor *emitter);

// The search twin of a label "Text##id": "Text##idsearch".
fyr_str64 SearchTwin(const char *label);

// A row of one flag of the emitter, `flags` naming its option or property
// flags, drawn as RowHistoryFlag does; empty without an emitter.
PropertyRowRect EmitterFlagRow(Editor *editor, const PropertyItem *item, fyr_effect_descriptor *emitter,
                               const char *key, const char *label, u32 fyr_effect_descriptor::*flags, u32 bit,
                               i32 refresh_kind, const char *history_label, u32 tooltip);

// A value picked from the name table `names`: recorded under `key` with the
// value's name, then committed at once with `refresh_kind`.
void RecordChosenValue(Editor *editor, fyr_effect_descriptor *owner, const char *key, const char *history_label,
                       const fyr_storage_map *names, i64 value, i32 refresh_kind);

// The first value of a row's graph, edited by `drag(f32 *)`, a widget drawn
// over the value it is given: over a 0, disabled, when the graph has none.
// The drag's start is kept in the editor for the release test.
struct GraphValueDrag {
    f32 *value;     // null when the graph has none
    bool released;  // released this frame after a change
};
template <class Drag>
GraphValueDrag DragFirstGraphValue(f32 *drag_start, fyr_graph *graph, Drag drag) {
    f32 *value = graph ? fyr__get_graph_first_value_ptr(graph) : nullptr;
    f32 zero = 0.0f;
    if (!value) ImGui::BeginDisabled();
    f32 *edited = value ? value : &zero;
    const f32 before = *edited;
    drag(edited);
    if (!value) ImGui::EndDisabled();
    if (ImGui::IsItemActivated()) *drag_start = before;
    return {value, value && ImGui::IsItemDeactivatedAfterEdit() && *value != *drag_start};
}

// A graph button that opens its graph with the given uniform-size flag
// (the size rows); otherwise as DrawGraphButton.
void DrawSizeGraphButton(Editor *editor, const PropertyItem *item, fyr_effect_descriptor *owner,
                         const GraphRowDesc &desc, u8 uniform, PropertyRowRect *rect);

// A graph row whose button opens the graph with the uniform-size flag; its
// search twin is `desc.search_label`, else the label with "search"
// appended. Committed and queued as DrawGraphRow does.
PropertyRowRect DrawUniformGraphRow(Editor *editor, const PropertyItem *item, fyr_effect_descriptor *owner,
                                    fyr_vector *pending, const GraphRowDesc &desc, u8 uniform);

// `rect` grown to hold `part` (a zero `part` is left out).
void JoinRowRect(PropertyRowRect *rect, const PropertyRowRect &part);

}  // namespace fyr_editor
