// The undo history of a root effect: a base snapshot of the effect's whole
// subtree, taken once at its initial revision, and a list of entries, each
// holding only what one edit changed. Going to entry k restores the base and
// applies the changes of entries 1 to k in order.
#pragma once

#include <sparkweave/sparkweave.h>

#include <cstddef>

namespace fyr_editor {

// The run of a descriptor's fields a snapshot copies as one block: from its
// loop length through its two property flag words (loop length, image frame
// values, record indices, image pointer, angle offsets, the flag words).
constexpr size_t kDescriptorBlockOffset = offsetof(fyr_effect_descriptor, loop_length);
constexpr size_t kDescriptorBlockSize =
    offsetof(fyr_effect_descriptor, option_flags) + sizeof(u32) - kDescriptorBlockOffset;

// The state of one library item and its subtree. The record indices in the
// block name copies made in the library when the snapshot was taken (they
// belong to the library); the snapshot owns only its child list.
struct ItemSnapshot {
    fyr_effect_descriptor *item;
    alignas(8) u8 block[kDescriptorBlockSize];
    fyr_str64 name;
    u32 ribbon_flags;
    u32 effect_flags;
    f32 warmup_time;
    f32 noise_base_offset_range;
    u32 sort_passes;
    f32 emitter_handle[3];
    fyr_vector children;  // ItemSnapshot, in the children's order
};

// How an entry's change is applied.
enum HistoryChangeKind : i32 {
    kHistoryValues = 0,     // "key=value" lines
    kHistoryGraphs = 1,     // named graph-node lines
    kHistoryGraphSetting = 2,  // "graph,key=value" lines
    kHistoryPath = 3,       // the path's nodes
    kHistoryHue = 4,        // a hue shift of the effect
    kHistoryMove = 5,       // a new order of the item's siblings
    kHistoryCollected = 6,  // values, graphs and path of one item together
};

// Graph type of an entry that names no graph.
constexpr i32 kHistoryNoGraphType = 95;

struct HistoryEntry {
    i32 graph_index;  // in the item's graph set; -1 none
    i32 graph_type;   // kHistoryNoGraphType when none
    fyr_effect_descriptor *item;
    fyr_stream change_text;  // lines, each ending with a newline
    i32 kind;                // HistoryChangeKind
    fyr_vector path_nodes;   // fyr_path_node (path changes)
    fyr_vector item_order;   // fyr_effect_descriptor *, the new order of the item's siblings (moves)
    u32 entry_index;
    fyr_str512 description;  // the history tab's text
    fyr_str512 breadcrumb;   // initial revisions only
    f32 hue;                 // degrees (hue entries)
    f32 hue_factor;          // 1 in every new entry
    u64 state_hash;          // XXH64 of the effect's state after the change; 0 for initial revisions
    u8 current;
    u8 image_changed;
    u8 colours_changed;
};

// One queued graph edit: recorded after the frame that made it.
struct PendingChange {
    i32 graph_type;
    i32 change_code;  // 74 to 122 for node edits, 104 for a uniform-size toggle
    fyr_graph_node node;  // the graph's first node when queued
    u8 angle;             // the graph's values are radians, shown in degrees
    u8 zero[3];
};

}  // namespace fyr_editor
