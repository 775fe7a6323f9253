// What the graph editor shows: one GraphEditorSelection per graph type, built
// once at start-up. A selection names one to three graphs of one library item
// (its slots); two or three slots form an axis group drawn together.
#pragma once

#include <sparkweave/sparkweave.h>

namespace fyr_editor {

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

}  // namespace fyr_editor
