// Attribute graphs: the graph record, its 36-byte nodes (a point with a left
// and a right Bezier handle, kept in ascending order of x), the graph sets a
// library keeps per descriptor, and every operation that creates, edits,
// copies and frees nodes, graphs and sets.
//
// Graphs carry no lock: the owner of the library edits them on one thread.
#pragma once

#include <emmintrin.h>

#include "sparkweave/core/containers.h"
#include "sparkweave/core/maths.h"
#include "sparkweave/core/platform.h"
#include "sparkweave/model/graph_types.h"

struct fyr_effect_library;
struct fyr_effect_descriptor;

// ---------------------------------------------------------------------------
// Records

// Node flags.
#define FYR_GRAPH_NODE_CURVE 0x1u          // a curve node (the editor's "Curve" switch)
#define FYR_GRAPH_NODE_CURVE_HANDLES 0x8u  // handles are the node's own: automatic handles leave them alone
// Flags of a curve node read from a library text.
#define FYR_GRAPH_NODE_LOADED_CURVE 0x9u

// Graph flags.
#define FYR_GRAPH_USE_BEZIER_SAMPLING 0x1u
#define FYR_GRAPH_ENABLE_OSCILLATOR 0x2u
#define FYR_GRAPH_MULTI_NODE 0x4u

// Nodes per bucket of every library graph.
#define FYR_GRAPH_NODES_PER_BUCKET 8u

// Handle x positions: the left handle two thirds of the way from the previous
// node, the right handle one third of the way to the next node.
#define FYR_GRAPH_LEFT_HANDLE_FRACTION 0.6666667f
#define FYR_GRAPH_RIGHT_HANDLE_FRACTION 0.33333334f

// One node of a graph: 36 bytes.
struct fyr_graph_node {
    f32 frame;           // x: time, or normalised lifetime or length
    f32 value;           // y
    f32 left_x;          // control point of the segment that ends here
    f32 left_y;
    f32 right_x;         // control point of the segment that starts here
    f32 right_y;
    u32 flags;           // FYR_GRAPH_NODE_*
    u32 position_index;  // the node's index, rewritten on every renumbering
    u32 node_id;         // from the graph's next node id; unique within the graph
};
static_assert(sizeof(fyr_graph_node) == 36, "a graph node is 36 bytes");

// One attribute graph. Compiled data comes first and is 16-byte aligned; the
// library keeps graphs in 16-aligned vectors.
struct alignas(16) fyr_graph {
    // Eight 4-wide vectors, each one number in all four lanes: oscillator
    // frequency, amplitude, offset x, offset y; start value, end value, start
    // handle, end handle (FYR_GRAPH_COMPILED_*).
    __m128 compiled[8];
    i32 range_kind;              // fyr_graph_range_kind
    u32 graph_type;              // fyr_graph_type
    u32 easing_type;             // FYR_EASING_* of an easing graph; 16 (Linear) for multi-node graphs
    u32 next_node_id;            // incremented by every node added
    fyr_bucket_array nodes;      // fyr_graph_node, node i in bucket i / 8 at slot i % 8
    f32 oscillator_frequency;
    f32 oscillator_amplitude;
    f32 oscillator_offset_x;
    f32 oscillator_offset_y;
    u32 oscillator_type;         // kept, copied and stored; nothing evaluates it
    u32 flags;                   // FYR_GRAPH_USE_BEZIER_SAMPLING | _ENABLE_OSCILLATOR | _MULTI_NODE
};

// Compiled vector indexes.
#define FYR_GRAPH_COMPILED_FREQUENCY 0
#define FYR_GRAPH_COMPILED_AMPLITUDE 1
#define FYR_GRAPH_COMPILED_OFFSET_X 2
#define FYR_GRAPH_COMPILED_OFFSET_Y 3
#define FYR_GRAPH_COMPILED_START 4
#define FYR_GRAPH_COMPILED_END 5
#define FYR_GRAPH_COMPILED_START_HANDLE 6
#define FYR_GRAPH_COMPILED_END_HANDLE 7

// The graphs of one descriptor.
struct fyr_graph_set {
    fyr_vector graphs;                  // fyr_graph, alignment 16, laid out by set kind
    i32 set_kind;                       // FYR_GRAPH_SET_* (3 for a transform set)
    u32 color_interpolation_mode;       // 0 "Linear SRGB", 1 "OKLCH", 2 "HSL", 3 "Linear RGB"
    i32 color_ramp_position;            // bit 31 owned row, bits 16-30 layer, bits 0-15 row
    u32 reserved;                       // copied with the interpolation mode; nothing reads it
};

// Names one graph of a library.
struct fyr_graph_id {
    u32 graph_index;      // inside its set
    u32 graph_set_index;  // in the library's graph sets
};

// ---------------------------------------------------------------------------
// Graph sets

// A set of the kind (17, 60 or 34 graphs for kinds 0, 1, 2, each initialised
// with 8 nodes per bucket): the last index of the library's free list when it
// has one, else a new set appended. Any other kind is stored without graphs.
u32 fyr__allocate_graph_set(fyr_effect_library *library, i32 kind);
// A transform set of 6 graphs (free list first); its set kind is 3.
u32 fyr__allocate_transform_graph_set(fyr_effect_library *library);
// Gives a new effect its attribute set: a sub-effect shares the set of its
// topmost effect ancestor; any other effect gets a new effect set.
void fyr__assign_effect_graphs(fyr_effect_library *library, fyr_effect_descriptor *descriptor);

// Plain lookups without range checks.
fyr_graph_set *fyr__get_graph_set(fyr_effect_library *library, u32 index);
fyr_graph *fyr__get_descriptor_graph(fyr_effect_descriptor *descriptor, u32 n);
fyr_graph *fyr__get_transform_graph(fyr_effect_descriptor *descriptor, u32 n);
// The attribute set index for types below 89, the transform set index above.
u32 fyr__get_graph_set_index(fyr_effect_descriptor *descriptor, u32 type);
fyr_graph *fyr__get_graph_by_id(fyr_effect_library *library, fyr_graph_id id);
// Graph n of a set (no check).
inline fyr_graph *fyr__get_set_graph(fyr_graph_set *set, u32 n) { return (fyr_graph *)set->graphs.data + n; }
inline u32 fyr__get_set_graph_count(const fyr_graph_set *set) { return set->graphs.count; }

// Zero-fills the graph and sets its node bucket capacity.
void fyr__init_graph(fyr_graph *graph, u32 nodes_per_bucket);
// Stores a range kind. Store it before adding nodes that must be clamped to it.
inline void fyr__set_graph_range_kind(fyr_graph *graph, u32 kind) { graph->range_kind = (i32)kind; }

// ---------------------------------------------------------------------------
// Nodes

inline u32 fyr__get_graph_node_count(const fyr_graph *graph) { return graph->nodes.count; }
// Node i (no check).
inline fyr_graph_node *fyr__get_graph_node(const fyr_graph *graph, u32 i) {
    return fyr__bucket_array_at<fyr_graph_node>(&graph->nodes, i);
}

// A node record with the given values, position index and id 0; nothing is
// clamped and no graph is touched.
fyr_graph_node fyr__make_graph_node(f32 x, f32 value, u32 flags, f32 left_x, f32 left_y, f32 right_x, f32 right_y);
// Adds a node at x (0 when the graph is empty), clamped; sorts, renumbers and
// gives automatic handles. Returns the graph's last node after sorting.
fyr_graph_node *fyr__add_graph_node_at(fyr_graph *graph, f32 x, f32 value, u32 flags, f32 left_x, f32 left_y,
                                       f32 right_x, f32 right_y);
// Appends a node at x (0 when the graph is empty), clamped, with position
// index = the old count; no sorting, no renumbering. For callers that add in
// ascending order and renumber once at the end.
fyr_graph_node *fyr__insert_graph_node(fyr_graph *graph, f32 x, f32 value, u32 flags, f32 left_x, f32 left_y,
                                       f32 right_x, f32 right_y);
// Adds a copy of a whole node (not clamped) unless a node with exactly the
// same x exists; sorts and renumbers. The library text reader's way in.
void fyr__add_graph_node(fyr_graph *graph, const fyr_graph_node *node);
// The graph editor's "Add Node": a plain node at x (0 when empty), clamped,
// both handles on it; renumbered with automatic handles. Returns the node.
fyr_graph_node *fyr__add_smoothed_graph_node(fyr_graph *graph, f32 x, f32 value);
// A colour stop: nodes at x with the colour's red, green and blue in the
// descriptor's over-time red, green and blue graphs.
void fyr__add_graph_nodes_xyz(fyr_effect_descriptor *descriptor, f32 x, fyr_color colour);

// Erases the node (the order of the others is kept) and renumbers.
void fyr__delete_graph_node(fyr_graph *graph, fyr_graph_node *node);
// First node whose x and value both equal the given node's exactly, or null.
fyr_graph_node *fyr__find_graph_node(fyr_graph *graph, const fyr_graph_node *node);
// Moves a node; x and value come back clamped. True when the order changed;
// the node pointer then addresses whichever node sorting put in its slot.
bool fyr__move_graph_node(fyr_graph *graph, fyr_graph_node *node, f32 *x, f32 *value);
// Sets the left (left true) or right handle to (x, y), in-out: cut to the
// node's side, then the handle rule applies.
void fyr__set_graph_node_handle(fyr_graph *graph, fyr_graph_node *node, bool left, f32 *x, f32 *y);
// Applies the handle rules to both handles of every node.
void fyr__clamp_graph_handles(fyr_graph *graph);
// Sets the curve-handles bit (3); returns true.
bool fyr__set_graph_node_curve(fyr_graph_node *node);
// Tests bit 3 / bit 0.
bool fyr__is_graph_node_curve(const fyr_graph_node *node);
bool fyr__is_graph_node_curve_flag(const fyr_graph_node *node);
// Automatic handles of the node's neighbours and of the node itself, each
// only when it lacks bit 3.
void fyr__smooth_around_graph_node(fyr_graph *graph, fyr_graph_node *node);
// Automatic handles of node `index`.
void fyr__compute_node_handles(fyr_graph *graph, u32 index);
// Position index = index for every node; then, unless an easing graph,
// automatic handles for every node without bit 3, in index order.
void fyr__reindex_graph_nodes(fyr_graph *graph);
// Stable insertion sort by x; true when any node moved. Does not renumber.
bool fyr__sort_graph_nodes(fyr_graph *graph);
// Brings every node back within the graph's rules (positions clamped, curve
// handles clamped and ruled, plain handles on their node).
void fyr__correct_graph_nodes(fyr_graph *graph);
// Removes every node and adds one at x 0 with the value (clamped), then
// renumbers.
void fyr__reset_graph(fyr_graph *graph, f32 value);
// "Clear Graph" of an easing graph: oscillator off and zeroed, bezier
// sampling off, first (and second) node values and inner handle heights 0.
void fyr__reset_graph_state(fyr_graph *graph);
// Exchanges the values of first and last node, second and second-last, ...
void fyr__reverse_graph_values(fyr_graph *graph);
// Removes every node: count 0, buckets beyond the first freed (trimmed).
void fyr__clear_graph_nodes(fyr_graph *graph);

// Clamping and handle rules (FYR_GRAPH_*_HANDLE_FRACTION).
void fyr__clamp_graph_node(const fyr_graph *graph, fyr_graph_node *node);
void fyr__clamp_node_left_handle(fyr_graph *graph, fyr_graph_node *node);
void fyr__clamp_node_right_handle(fyr_graph *graph, fyr_graph_node *node);
void fyr__clamp_graph_handle_point(fyr_graph *graph, fyr_graph_node *node, f32 *x, f32 *y);

// ---------------------------------------------------------------------------
// Copying and freeing

// Replaces the destination's nodes with copies of the source's and copies next
// node id, oscillator, easing type and compiled data. With copy_identity also
// the flags word, range kind and graph type; without it only flag bits 0 and 1.
void fyr__copy_graph(const fyr_graph *source, fyr_graph *destination, bool copy_identity);
// Graph by graph with identity (the destination holds at least as many), then
// the interpolation mode. Kind and ramp position of the destination stay.
void fyr__copy_graph_set(const fyr_graph_set *source, fyr_graph_set *destination);
// Replaces the nodes of the destination's over-time red, green and blue graphs
// (kind 1: indexes 33-35, any other kind: 13-15).
void fyr__copy_emitter_graphs(const fyr_graph_set *source, fyr_graph_set *destination, i32 source_kind,
                              i32 destination_kind);
// Replaces the nodes of a2, b2, c2 with copies of the nodes of a, b, c.
void fyr__copy_graphs_xyz(const fyr_graph *a, const fyr_graph *b, const fyr_graph *c, fyr_graph *a2, fyr_graph *b2,
                          fyr_graph *c2);
// Replaces only the nodes of the destination with copies of the source's.
void fyr__copy_graph_nodes(const fyr_graph *source, fyr_graph *destination);
// Frees every bucket and the bucket list (the bucket capacity stays).
void fyr__free_graph_nodes(fyr_graph *graph);
void fyr__free_graph_set_nodes(fyr_graph_set *set);
// Frees the nodes of every graph and the graphs vector (graph count 0).
void fyr__free_graph_set(fyr_graph_set *set);

// ---------------------------------------------------------------------------
// Accessors

fyr_graph_node *fyr__get_graph_first_node(const fyr_graph *graph);  // null when empty
fyr_graph_node *fyr__get_graph_last_node(const fyr_graph *graph);   // null when empty
f32 fyr__get_graph_first_value(const fyr_graph *graph);             // 0 when empty
f32 fyr__get_graph_last_value(const fyr_graph *graph);              // 0 when empty
f32 *fyr__get_graph_first_value_ptr(fyr_graph *graph);              // null when empty
f32 fyr__get_graph_node_value(const fyr_graph *graph, u32 index);   // no check
// 0 when empty; the first value for a Constant easing graph; else the largest.
f32 fyr__get_graph_max_value(const fyr_graph *graph);
