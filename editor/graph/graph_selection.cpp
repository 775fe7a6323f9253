// Which graphs the graph editor shows: opening, switching and closing the
// graph selection records, the axis groups whose graphs are shown together,
// the size graphs' labels by the uniform flag, and the graph another item
// shows in place of the current one.
#include "editor/graph/graph_selection.h"

#include <imgui.h>

#include "editor/history/history.h"
#include "editor/library/effect_records.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

// The owner kind a selection stores: 0 effect, 1 particle emitter, 2 ribbon.
i32 ItemOwnerKind(const fyr_effect_descriptor *item) {
    // No item counts as an effect, as does a descriptor of another type.
    if (!item) return 0;
    if (item->type == FYR_DESCRIPTOR_PARTICLE_EMITTER) return 1;
    if (item->type == FYR_DESCRIPTOR_RIBBON_EMITTER) return 2;
    return 0;
}

// Particles of the item turn on all three axes (billboarding 1 or 3).
bool TurnsOnThreeAxes(fyr_effect_descriptor *item) {
    if (!item || item->type != FYR_DESCRIPTOR_PARTICLE_EMITTER) return false;
    const fyr_emitter_gpu_data *gpu = fyr__get_emitter_gpu_data(item);
    if (!gpu) return false;
    // Looks at the low two bits alone, so higher bits do not matter: 7 counts as 3 and 6 as 2.
    const u32 option = gpu->billboard_option & 3u;
    return option == 1 || option == 3;
}

// The first slot type and count of the axis group that holds `type`; a
// type outside every group stands alone.
void AxisGroup(i32 type, fyr_effect_descriptor *item, i32 *first, u32 *count) {
    *first = type;
    *count = 1;
    const bool three_axes = TurnsOnThreeAxes(item);
    struct Group { i32 first; u32 count; bool needs_three_axes; };
    // Each entry is a run of consecutive type numbers, given by its first type and its length. The
    // graph types of a group must stay next to each other and in order for the slots to match
    // them.
    static const Group kGroups[] = {
        {FYR_GRAPH_PROPERTY_EMISSION_PITCH, 2, false},       {FYR_GRAPH_PROPERTY_EMITTER_WIDTH, 3, false},
        {FYR_GRAPH_BASE_PITCH_SPIN, 3, true},       {FYR_GRAPH_VARIATION_PITCH_SPIN, 3, true},
        {FYR_GRAPH_OVERTIME_PITCH_SPIN, 3, true},   {FYR_GRAPH_TRANSFORM_ROLL, 3, false},
        {FYR_GRAPH_TRANSFORM_TRANSLATE_X, 3, false},
    };
    for (const Group &group : kGroups) {
        // The run ends before first + count: a group of 3 starting at n holds n, n + 1 and n + 2.
        if (type < group.first || type >= group.first + (i32)group.count) continue;
        // Returns with the defaults set above, so a spin graph is shown by itself when the
        // particles do not turn on three axes.
        if (group.needs_three_axes && !three_axes) return;
        *first = group.first;
        *count = group.count;
        return;
    }
}

// Points one slot at the item's graph of this type. Transform graphs live in a graph set of their
// own, so the set index comes from a different field. Without an item the slot keeps the set index
// it had.
void FillSlot(Editor *editor, GraphSlot *slot, i32 type, fyr_effect_descriptor *item) {
    slot->graph_type = type;
    const i32 index = ItemGraphIndex(editor, item, type);
    // The stored index is unsigned, so a negative result, meaning no graph was found, becomes 0
    // and does not wrap to a huge number.
    slot->graph_id.graph_index = index < 0 ? 0u : (u32)index;
    const bool transform = fyr__is_transform_graph_type((u32)type);
    if (item) slot->graph_id.graph_set_index = transform ? item->transform_graph_set_index : item->graph_set_index;
}

// `timeline` and `angle_display` from the graph of the first slot.
fyr_graph *FirstSlotGraph(Editor *editor, GraphEditorSelection *selection) {
    // Returns null without a library or when slot 0 is marked empty, as DeselectGraph leaves it.
    // Both indices are then checked against their counts, because a selection record can outlive
    // the graphs it refers to.
    if (!editor->library || selection->slots[0].graph_type >= (i32)kNoGraphType) return nullptr;
    const fyr_graph_id id = selection->slots[0].graph_id;
    if (id.graph_set_index >= editor->library->graph_sets.count) return nullptr;
    fyr_graph_set *set = fyr__get_graph_set(editor->library, id.graph_set_index);
    if (id.graph_index >= fyr__get_set_graph_count(set)) return nullptr;
    return fyr__get_graph_by_id(editor->library, id);
}

// Decides by the graph's range: one whose first maximum is 1 or less, such as a 0 to 1 lifetime,
// is not a timeline, and neither is a missing graph.
bool IsTimeline(const fyr_graph *graph) {
    if (!graph) return false;
    f32 range_max[2];
    fyr__get_graph_range_max((u32)graph->range_kind, range_max);
    return range_max[0] > 1.0f;
}

// The overtime velocity graph of a path emitter follows its trajectory flag.
void SetTrajectoryRange(Editor *editor) {
    // Works on the current emitter rather than the selection's item, and does nothing without one.
    // The range kind is set both ways, so turning the flag off also takes effect the next time the
    // graph is opened.
    if (!editor->HasCurrentEmitter()) return;
    fyr_effect_descriptor *emitter = editor->GetCurrentEmitter();
    fyr_graph *graph = ItemGraphAt(emitter, FYR_GRAPH_OVERTIME_VELOCITY,
                                   ItemGraphIndex(editor, emitter, FYR_GRAPH_OVERTIME_VELOCITY));
    if (!graph) return;
    const bool trajectory = emitter->property_flags & FYR_PROPERTY_USE_PATH_AS_TRAJECTORY;
    fyr__set_graph_range_kind(graph, trajectory ? FYR_GRAPH_RANGE_PATH_TRAJECTORY_VELOCITY : 22u);
}

}  // namespace

// The records are indexed by graph type, one for each. The negative test has to come before the
// cast, which would turn -1 into a large number; a type outside the list gives null.
GraphEditorSelection *GraphSelectionRecord(Editor *editor, i32 graph_type) {
    if (graph_type < 0 || (u32)graph_type >= editor->graph_editor_records.count) return nullptr;
    return fyr__vector_at<GraphEditorSelection>(&editor->graph_editor_records, (u32)graph_type);
}

bool IsGraphSelected(Editor *editor, i32 graph_type) {
    GraphEditorSelection *record = GraphSelectionRecord(editor, graph_type);
    // Compares record addresses, which works because a graph type maps to a single record.
    return record && editor->current_graph_selection == record;
}

// Writes into current_graph_selection, so callers must set that first. The whole axis group is
// loaded even though one type was asked for, and current_slot marks the one asked for.
void FillGraphSelectionSlots(Editor *editor, i32 graph_type, fyr_effect_descriptor *item) {
    GraphEditorSelection *selection = editor->current_graph_selection;
    if (!selection) return;
    i32 first = graph_type;
    u32 count = 1;
    AxisGroup(graph_type, item, &first, &count);
    for (u32 i = 0; i < count; ++i) FillSlot(editor, &selection->slots[i], first + (i32)i, item);
    selection->slot_count = count;
    // The offset inside the group: opening the third graph of a group of three gives slot 2, and a
    // graph that stands alone gives 0.
    selection->current_slot = (u32)(graph_type - first);
}

// Maps the graph type shown now to the one `item` can show in its place. kNoGraphType means there
// is none, which is also the answer for types not listed here.
i32 ResolveGraphType(i32 graph_type, fyr_effect_descriptor *item) {
    const fyr_emitter_properties *properties =
        item && item->type == FYR_DESCRIPTOR_PARTICLE_EMITTER ? fyr__get_emitter_properties(item) : nullptr;
    // Without an item the flags are 0, so the size graphs come back as asked.
    const u32 flags = item ? item->property_flags : 0;
    switch (graph_type) {
        case 21: case 22: case 23:
            // A point emitter has no graph to show from this group, and a line emitter has just
            // the one, so 21 and 23 both become 22. An item without emitter properties keeps the
            // type asked for.
            if (properties && properties->emission_type == EmissionType_Point) return (i32)kNoGraphType;
            if (properties && properties->emission_type == EmissionType_Line) return 22;
            return graph_type;
        case 17: case 18: case 89: case 90: case 91: case 92: case 93: case 94: return graph_type;
        // With uniform size one graph drives both axes, so 31 falls back to 30. The two size cases
        // below work the same way, each with its own flag.
        case 30: case 31: return flags & FYR_PROPERTY_BASE_UNIFORM_SIZE ? 30 : graph_type;
        case 40: case 41: return flags & FYR_PROPERTY_BASE_UNIFORM_SIZE ? 40 : graph_type;
        case 62: case 63: return flags & FYR_PROPERTY_LIFETIME_UNIFORM_SIZE ? 62 : graph_type;
        default: return (i32)kNoGraphType;
    }
}

// Swaps the title and axis label of the current selection between the width and size wording.
// Graph types outside the table keep the labels their record already has.
void GraphDisplayLabel(Editor *editor, const fyr_graph *graph, bool uniform) {
    GraphEditorSelection *selection = editor->current_graph_selection;
    if (!selection || !graph) return;
    // In both arrays entry 0 is the wording for separate axes and entry 1 the one for uniform
    // size.
    struct Labels { u32 type; const char *title[2]; const char *value[2]; };
    static const Labels kLabels[] = {
        {FYR_GRAPH_GLOBAL_WIDTH, {"Global Width", "Global Size"}, {"Width Multiplier %", "Size Multiplier %"}},
        {FYR_GRAPH_BASE_WIDTH, {"Base Width", "Base Size"}, {"Width (pixels)", "Size (pixels)"}},
        {FYR_GRAPH_VARIATION_WIDTH, {"Width Variation", "Size Variation"},
         {"Width Variation (pixels)", "Size Variation (pixels)"}},
        {FYR_GRAPH_OVERTIME_WIDTH, {"Width Overtime", "Size Overtime"}, {"Width Multiplier", "Size Multiplier"}},
    };
    for (const Labels &labels : kLabels) {
        if (graph->graph_type != labels.type) continue;
        selection->title = labels.title[uniform ? 1 : 0];
        selection->value_axis_label = labels.value[uniform ? 1 : 0];
        return;
    }
}

// Opens a graph: makes its record current, resets it to one slot, then fills the slots and derives
// the display state from the first graph. An unknown type or no selected item leaves the old
// selection in place.
void Editor::SelectGraph(u32 graph_type, i32 graph_set_index, u8 uniform_size, u8 focus) {
    if (!HasSelectedItem()) return;
    GraphEditorSelection *selection = GraphSelectionRecord(this, (i32)graph_type);
    if (!selection) return;
    current_graph_selection = selection;
    selection->path = nullptr;
    selection->uniform_size = uniform_size;
    selection->slots[0].graph_type = (i32)graph_type;
    // Set before the slots are filled, because FillSlot leaves the set index alone when there is
    // no item.
    selection->slots[0].graph_id.graph_set_index = (u32)graph_set_index;
    selection->active_node_id = -1;
    selection->slot_count = 1;
    selection->current_slot = 0;
    // Global graphs belong to the effect, so they take the effect as their item even while an
    // emitter is selected.
    fyr_effect_descriptor *item = fyr__is_global_graph_type(graph_type) ? current_effect : selected_item;
    selection->item = item;
    FillGraphSelectionSlots(this, (i32)graph_type, item);
    // The effect's transform graphs are opened from the effect's rows while
    // an emitter may be the selected item: the slots keep the owner's set.
    if (fyr__is_transform_graph_type(graph_type)) {
        for (u32 i = 0; i < selection->slot_count; ++i) selection->slots[i].graph_id.graph_set_index = (u32)graph_set_index;
    }
    // Has to come before the timeline test below, which reads the range kind this call may change.
    if (graph_type == FYR_GRAPH_OVERTIME_VELOCITY) SetTrajectoryRange(this);
    fyr_graph *graph = FirstSlotGraph(this, selection);
    selection->timeline = IsTimeline(graph);
    selection->angle_display = graph ? fyr__is_angle_graph(graph) : 0;
    selection->owner_kind = ItemOwnerKind(item);
    GraphDisplayLabel(this, graph, uniform_size != 0);
    if (focus) ImGui::SetWindowFocus("###graphs1");
    if (!item) return;
    // Remembers the graph in the effect's editor record, whichever item of the effect was
    // selected.
    if (EffectEditorRecord *record = GetEffectRecord(selected_item->user_data)) {
        record->last_graph_type = selection->graph_type;
    }
}

// SelectGraph works out the owner kind from the item, so the caller's value has to be written
// after it.
void Editor::SelectAngleGraph(u32 graph_type, i32 graph_set_index, i32 owner_kind) {
    SelectGraph(graph_type, graph_set_index, 0, 1);
    if (current_graph_selection) current_graph_selection->owner_kind = owner_kind;
}

// Changes the shown graph while carrying over the uniform flag, angle display and item of the
// previous selection. Unlike SelectGraph it does not move the window focus or set the owner kind.
void Editor::SwitchSelectedGraph(u32 graph_type) {
    if (!HasSelectedItem()) return;
    // Kept before the current selection is replaced, since its settings are copied further down.
    GraphEditorSelection *previous = current_graph_selection;
    GraphEditorSelection *selection = GraphSelectionRecord(this, (i32)graph_type);
    if (!previous || !selection) return;
    current_graph_selection = selection;
    selection->uniform_size = previous->uniform_size;
    FillGraphSelectionSlots(this, (i32)graph_type, selected_item);
    selection->angle_display = previous->angle_display;
    selection->item = previous->item;
    selection->active_node_id = -1;
    fyr_graph *graph = FirstSlotGraph(this, selection);
    selection->timeline = IsTimeline(graph);
    GraphDisplayLabel(this, graph, previous->uniform_size != 0);
}

void Editor::DeselectGraph() {
    if (!current_graph_selection) return;
    // Marks the record as empty before letting go of it, so that FirstSlotGraph finds no graph
    // there until the slot is filled again.
    current_graph_selection->slots[0].graph_type = (i32)kNoGraphType;
    current_graph_selection = nullptr;
}

}  // namespace fyr_editor
