// What the graph editor shows: one GraphEditorSelection per graph type, built
// once at start-up. A selection names one to three graphs of one library item
// (its slots); two or three slots form an axis group drawn together.
#pragma once

#include <sparkweave/sparkweave.h>

namespace fyr_editor {

class Editor;

// Graph type of an empty slot, and the "no graph" type of every table.
constexpr u32 kNoGraphType = FYR_GRAPH_TYPE_COUNT;  // 95
// Entries of the per-type tables: every graph type and the "none" type.
constexpr u32 kGraphTableSize = FYR_GRAPH_TYPE_COUNT + 1;  // 96
// Slots a selection has room for; at most the first three are used.
constexpr u32 kGraphSlotCount = 5;

struct GraphSlot {
    i32 graph_type;         // 95: the slot holds no graph
    fyr_graph_id graph_id;  // the graph in the current library
};

struct alignas(16) GraphEditorSelection {
    GraphSlot slots[kGraphSlotCount];
    u32 current_slot;                     // the highlighted slot, the one that is edited
    u32 slot_count;                       // 1 to 3
    f32 time_edit;                        // edit buffers of the context menu's axes
    f32 value_edit;
    fyr_effect_descriptor *item;          // whose graphs are shown; null when none
    void *path;                           // always null for graphs
    i32 graph_type;                       // the record's own type, fixed at start-up
    fyr_graph_node *popup_node;           // node under the cursor when the context popup opened
    fyr_graph_node *context_node;         // node the context popup acts on
    i32 active_node_id;                   // -1 when none
    i32 left_handle_node_id;              // -1 when none
    i32 right_handle_node_id;             // -1 when none
    fyr_graph loop_snapshots[kGraphSlotCount];  // slot graphs at the start of a loop-length drag
    f32 loop_length_at_drag_start;
    const char *value_axis_label;         // y axis
    const char *path_value_axis_label;    // y axis for a path trajectory (type 61 only)
    const char *time_axis_label;          // x axis
    const char *title;                    // display title
    const char *plot_id;                  // "##" followed by the title
    u8 uniform_size;
    u8 view_fitted;
    u8 angle_display;                     // stored in radians, shown in degrees
    u8 drag_changed;
    u8 timeline;                          // x axis is a time in milliseconds
    u8 loop_menu;
    u8 loop_dragging;
    u8 loop_scaling;
    u8 edit_values_valid;
    i32 owner_kind;                       // 0 effect, 1 particle emitter, 2 ribbon emitter
};

// The editor record's graph selection field (a base of the record). The 95
// records themselves are `graph_editor_records`, indexed by graph type and
// never resized, so pointers to them stay valid.
struct GraphSelectionState {
    GraphEditorSelection *current_graph_selection;  // null: the graph editor shows nothing
};

// The record of a graph type 0-94; null for any other type or before the
// records exist.
GraphEditorSelection *GraphSelectionRecord(Editor *editor, i32 graph_type);
// Whether the graph editor currently shows the record of this graph type.
bool IsGraphSelected(Editor *editor, i32 graph_type);

// Fills the current record's slots, slot count and current slot for a
// requested graph type of `item`: axis groups (emission pitch and yaw;
// emitter width, height and depth; the three spins when particles turn on all
// three axes; the transform angles and translations) get two or three slots,
// every other type one.
void FillGraphSelectionSlots(Editor *editor, i32 graph_type, fyr_effect_descriptor *item);
// The graph type `item` shows in place of `graph_type` when the selection
// moves to it with no remembered graph: kNoGraphType when it has none.
i32 ResolveGraphType(i32 graph_type, fyr_effect_descriptor *item);
// Sets the current record's title and value-axis label for the size graphs
// (types 4, 30, 40, 62) by the uniform flag; other types keep their labels.
void GraphDisplayLabel(Editor *editor, const fyr_graph *graph, bool uniform);

}  // namespace fyr_editor
