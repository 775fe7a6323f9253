/*
 * Stores animation curves as graphs of nodes kept in buckets, grouped into graph sets that a
 * library owns and descriptors refer to by index. A set index comes from the library's free list
 * or from a new entry, and its graphs are then sized and initialised before nodes go in. Adding or
 * moving nodes clamps them, sorts by frame where the order may change, then renumbers position
 * indexes and re-aims the handles of plain nodes. Neighbour lookups trust those position indexes,
 * so code that changes the node order has to reindex before it uses the neighbour-based clamps.
 * Node pointers name a storage slot, not a lasting node, because sorting copies nodes between
 * slots.
 */
#include "sparkweave/model/graphs.h"

#include <cmath>
#include <cstring>

#include "sparkweave/model/library.h"

namespace {

constexpr f32 kAutomaticFraction = 1.0f / 3.0f;  // plain neighbour: a third of the way
constexpr f32 kCurveNeighbourFraction = 0.5f;    // curve neighbour: halfway to its handle

inline fyr_graph_node *node_at(const fyr_graph *graph, u32 i) { return fyr__get_graph_node(graph, i); }
inline u32 node_count(const fyr_graph *graph) { return graph->nodes.count; }
inline bool has_curve_handles(const fyr_graph_node *node) { return (node->flags & FYR_GRAPH_NODE_CURVE_HANDLES) != 0; }

inline f32 clamp_to(f32 v, f32 lo, f32 hi) {
    // A NaN ends at the minimum.
    v = fmaxf(v, lo);
    // The upper bound is applied last, so it wins if lo is ever greater than hi.
    return fminf(v, hi);
}

// Neighbours by position index (null where there is none).
fyr_graph_node *previous_node(const fyr_graph *graph, const fyr_graph_node *node) {
    u32 i = node->position_index;
    // An index equal to the count is accepted, so a node numbered for the end but not stored yet
    // still finds the current last node as its predecessor.
    if (i == 0 || i > node_count(graph)) return nullptr;
    return node_at(graph, i - 1);
}

fyr_graph_node *next_node(const fyr_graph *graph, const fyr_graph_node *node) {
    u32 i = node->position_index;
    // The first test keeps i + 1 from wrapping: an index of 0xFFFFFFFF would otherwise become 0
    // and pass the second test.
    if (i >= node_count(graph) || i + 1 >= node_count(graph)) return nullptr;
    return node_at(graph, i + 1);
}

// Storage index of a node address (the node must belong to the graph).
u32 storage_index(const fyr_graph *graph, const fyr_graph_node *node) {
    const fyr_bucket_array *nodes = &graph->nodes;
    fyr_bucket **buckets = (fyr_bucket **)nodes->buckets.data;
    for (u32 b = 0; b < nodes->buckets.count; ++b) {
        const fyr_graph_node *first = (const fyr_graph_node *)buckets[b]->elements.data;
        if (node >= first && node < first + nodes->bucket_capacity)
            return b * nodes->bucket_capacity + (u32)(node - first);
    }
    return FYR_INVALID_INDEX;
}

// Empties the nodes but keeps every bucket for reuse.
void empty_nodes(fyr_graph *graph) {
    fyr_bucket_array *nodes = &graph->nodes;
    fyr_bucket **buckets = (fyr_bucket **)nodes->buckets.data;
    // The per-bucket counts must drop along with the total, or later appends would find the
    // buckets still full.
    for (u32 b = 0; b < nodes->buckets.count; ++b) buckets[b]->elements.count = 0;
    nodes->count = 0;
    if (nodes->bucket_capacity == 0) nodes->bucket_capacity = FYR_GRAPH_NODES_PER_BUCKET;
}

fyr_graph_node *append_node(fyr_graph *graph, const fyr_graph_node &node) {
    if (graph->nodes.bucket_capacity == 0) graph->nodes.bucket_capacity = FYR_GRAPH_NODES_PER_BUCKET;
    return fyr__bucket_array_push_back<fyr_graph_node>(&graph->nodes, node);
}

// Appends the node at position index = the old count with the graph's next
// id (taken only when the node is stored); no sorting, no renumbering.
fyr_graph_node *append_with_next_id(fyr_graph *graph, fyr_graph_node node) {
    node.position_index = node_count(graph);
    node.node_id = graph->next_node_id;
    fyr_graph_node *stored = append_node(graph, node);
    if (stored) ++graph->next_node_id;
    return stored;
}

// A node made from the values and clamped to the graph's range; the first
// node of a graph lies at x 0.
fyr_graph_node clamped_node(const fyr_graph *graph, f32 x, f32 value, u32 flags, f32 left_x, f32 left_y, f32 right_x,
                            f32 right_y) {
    // The clamp follows this, so a range whose minimum x is above 0 still moves the first node to
    // that minimum.
    if (node_count(graph) == 0) x = 0.0f;
    fyr_graph_node node = fyr__make_graph_node(x, value, flags, left_x, left_y, right_x, right_y);
    fyr__clamp_graph_node(graph, &node);
    return node;
}

inline void move_toward(f32 *hx, f32 *hy, const fyr_graph_node *node, f32 tx, f32 ty, f32 fraction) {
    *hx = node->frame + (tx - node->frame) * fraction;
    *hy = node->value + (ty - node->value) * fraction;
}

// The right handle of node k toward node k + 1 (its left handle when it is a
// curve node, else its position).
void aim_right_handle(fyr_graph *graph, fyr_graph_node *node, u32 k) {
    fyr_graph_node *next = node_at(graph, k + 1);
    if (has_curve_handles(next))
        move_toward(&node->right_x, &node->right_y, node, next->left_x, next->left_y, kCurveNeighbourFraction);
    else
        move_toward(&node->right_x, &node->right_y, node, next->frame, next->value, kAutomaticFraction);
}

u32 graph_set_count(fyr_effect_library *library) { return library->graph_sets.count; }

// A set index from the free list (last freed first) or a new zero set.
u32 take_graph_set(fyr_effect_library *library) {
    if (library->free_graph_sets.count) {
        // The index is read before the count drops, because the back element is located through
        // the count.
        u32 index = *fyr__vector_back<u32>(&library->free_graph_sets);
        --library->free_graph_sets.count;
        return index;
    }
    library->graph_sets.alignment = 16;
    fyr_graph_set zero;
    memset(&zero, 0, sizeof(zero));
    if (!fyr__vector_push_back<fyr_graph_set>(&library->graph_sets, zero)) return FYR_INVALID_INDEX;
    return graph_set_count(library) - 1;
}

void give_back_graph_set(fyr_effect_library *library, u32 index) {
    fyr__vector_push_back<u32>(&library->free_graph_sets, index);
}

// Sizes the set's graphs and initialises each with 8 nodes per bucket.
bool size_graph_set(fyr_graph_set *set, u32 count) {
    set->graphs.alignment = 16;
    if (!fyr__vector_resize<fyr_graph>(&set->graphs, count)) return false;
    for (u32 i = 0; i < count; ++i) fyr__init_graph(fyr__get_set_graph(set, i), FYR_GRAPH_NODES_PER_BUCKET);
    return true;
}

// Over-time red, green and blue indexes of an emitter set layout.
u32 color_graph_base(i32 kind) { return kind == FYR_GRAPH_SET_PARTICLE_EMITTER ? 33u : 13u; }

}  // namespace

// ---------------------------------------------------------------------------
// Graph sets

u32 fyr__allocate_graph_set(fyr_effect_library *library, i32 kind) {
    // The set is fetched by index only after this call, since a new set may have just been pushed
    // onto the vector.
    u32 index = take_graph_set(library);
    if (index == FYR_INVALID_INDEX) return index;
    fyr_graph_set *set = fyr__get_graph_set(library, index);
    set->set_kind = kind;
    set->graphs.alignment = 16;
    // The range is checked while kind is still signed, so a negative kind cannot turn into a huge
    // unsigned one. A kind outside the range has a count of 0 and returns its index without sizing
    // any graphs.
    u32 count = kind >= FYR_GRAPH_SET_EFFECT && kind <= FYR_GRAPH_SET_RIBBON_EMITTER ? fyr__get_graph_set_size((u32)kind) : 0;
    if (count && !size_graph_set(set, count)) {
        give_back_graph_set(library, index);
        return FYR_INVALID_INDEX;
    }
    return index;
}

// Works like fyr__allocate_graph_set but with a fixed graph count, since the transform kind is not
// sized through the table lookup used there.
u32 fyr__allocate_transform_graph_set(fyr_effect_library *library) {
    u32 index = take_graph_set(library);
    if (index == FYR_INVALID_INDEX) return index;
    fyr_graph_set *set = fyr__get_graph_set(library, index);
    set->set_kind = FYR_GRAPH_SET_TRANSFORM;
    if (!size_graph_set(set, FYR_TRANSFORM_SET_GRAPHS)) {
        give_back_graph_set(library, index);
        return FYR_INVALID_INDEX;
    }
    return index;
}

// An effect at the top or directly inside a folder gets a set of its own, while anything nested
// deeper shares the set of its topmost ancestor. The index is copied at this moment, so that
// ancestor must have been assigned first. In folder, effect A, emitter, effect B, the walk from B
// ends at A and B takes A's index.
void fyr__assign_effect_graphs(fyr_effect_library *library, fyr_effect_descriptor *descriptor) {
    fyr_effect_descriptor *parent = descriptor->parent;
    if (parent && parent->type != FYR_DESCRIPTOR_FOLDER) {
        // The topmost effect above: stop below a folder or at the top.
        fyr_effect_descriptor *top = descriptor;
        while (top->parent && top->parent->type != FYR_DESCRIPTOR_FOLDER) top = top->parent;
        if (top != descriptor) {
            descriptor->graph_set_index = top->graph_set_index;
            return;
        }
    }
    descriptor->graph_set_index = fyr__allocate_graph_set(library, FYR_GRAPH_SET_EFFECT);
}

fyr_graph_set *fyr__get_graph_set(fyr_effect_library *library, u32 index) {
    return fyr__vector_at<fyr_graph_set>(&library->graph_sets, index);
}

// n counts within the descriptor's own set; transform graphs live in a separate set and are
// numbered from 0 again.
fyr_graph *fyr__get_descriptor_graph(fyr_effect_descriptor *descriptor, u32 n) {
    return fyr__get_set_graph(fyr__get_graph_set(descriptor->library, descriptor->graph_set_index), n);
}

fyr_graph *fyr__get_transform_graph(fyr_effect_descriptor *descriptor, u32 n) {
    return fyr__get_set_graph(fyr__get_graph_set(descriptor->library, descriptor->transform_graph_set_index), n);
}

// Types from FYR_GRAPH_FIRST_TRANSFORM_TYPE upward belong to the transform set, all lower ones to
// the ordinary set.
u32 fyr__get_graph_set_index(fyr_effect_descriptor *descriptor, u32 type) {
    return type < FYR_GRAPH_FIRST_TRANSFORM_TYPE ? descriptor->graph_set_index : descriptor->transform_graph_set_index;
}

fyr_graph *fyr__get_graph_by_id(fyr_effect_library *library, fyr_graph_id id) {
    return fyr__get_set_graph(fyr__get_graph_set(library, id.graph_set_index), id.graph_index);
}

// Buckets the graph already holds are not released here, so a filled graph must be freed first.
// Ids start again from 0.
void fyr__init_graph(fyr_graph *graph, u32 nodes_per_bucket) {
    memset((void *)graph, 0, sizeof(*graph));
    // This has to follow the memset, which would otherwise wipe the bucket setup.
    fyr__bucket_array_init(&graph->nodes, nodes_per_bucket);
}

// ---------------------------------------------------------------------------
// Clamping and handle rules

void fyr__clamp_graph_node(const fyr_graph *graph, fyr_graph_node *node) {
    fyr_graph_range range = fyr__get_graph_range((u32)graph->range_kind);
    node->value = clamp_to(node->value, range.value_min, range.value_max);
    node->frame = clamp_to(node->frame, range.x_min, range.x_max);
}

// Only the height of the handle is free. Its x is derived from the gap to the previous node, so
// whatever left_x held before is replaced; a node with no predecessor keeps its left_x.
void fyr__clamp_node_left_handle(fyr_graph *graph, fyr_graph_node *node) {
    fyr_graph_range range = fyr__get_graph_range((u32)graph->range_kind);
    node->left_y = clamp_to(node->left_y, range.value_min, range.value_max);
    if (fyr_graph_node *previous = previous_node(graph, node))
        node->left_x = previous->frame + (node->frame - previous->frame) * FYR_GRAPH_LEFT_HANDLE_FRACTION;
}

// Mirror of the left case: right_x is derived from the gap to the next node and survives unchanged
// only when there is none.
void fyr__clamp_node_right_handle(fyr_graph *graph, fyr_graph_node *node) {
    fyr_graph_range range = fyr__get_graph_range((u32)graph->range_kind);
    node->right_y = clamp_to(node->right_y, range.value_min, range.value_max);
    if (fyr_graph_node *next = next_node(graph, node))
        node->right_x = node->frame + (next->frame - node->frame) * FYR_GRAPH_RIGHT_HANDLE_FRACTION;
}

// Limits a point to the graph's range and then to the span between the neighbouring nodes, so a
// handle cannot reach past either of them. Unlike the two handle clamps above, it keeps an x that
// already fits.
void fyr__clamp_graph_handle_point(fyr_graph *graph, fyr_graph_node *node, f32 *x, f32 *y) {
    fyr_graph_range range = fyr__get_graph_range((u32)graph->range_kind);
    *y = clamp_to(*y, range.value_min, range.value_max);
    *x = clamp_to(*x, range.x_min, range.x_max);
    fyr_graph_node *next = next_node(graph, node);
    if (next && *x > next->frame) *x = next->frame;
    fyr_graph_node *previous = previous_node(graph, node);
    if (previous && *x < previous->frame) *x = previous->frame;
}

// Curve and plain nodes are both treated. The clamps read only the frames of neighbours, never
// their handles, so the visiting order does not matter.
void fyr__clamp_graph_handles(fyr_graph *graph) {
    u32 count = node_count(graph);
    for (u32 i = 0; i < count; ++i) {
        fyr_graph_node *node = node_at(graph, i);
        fyr__clamp_node_left_handle(graph, node);
        fyr__clamp_node_right_handle(graph, node);
    }
}

// Overwrites the node's handles without checking its own flags, so callers filter out curve nodes
// first. For a node at (6, 0) after a plain node at (0, 9), the left handle becomes (4, 3). The
// outer handle of the first or last node is left alone, having no neighbour to aim at.
void fyr__compute_node_handles(fyr_graph *graph, u32 index) {
    u32 count = node_count(graph);
    if (index >= count) return;
    fyr_graph_node *node = node_at(graph, index);
    if (index > 0) {
        if (index + 1 < count) aim_right_handle(graph, node, index);
        fyr_graph_node *previous = node_at(graph, index - 1);
        if (has_curve_handles(previous))
            move_toward(&node->left_x, &node->left_y, node, previous->right_x, previous->right_y,
                        kCurveNeighbourFraction);
        else
            move_toward(&node->left_x, &node->left_y, node, previous->frame, previous->value, kAutomaticFraction);
    } else if (count == 1) {
        // A lone node has nothing to aim at, so both handles fall onto the node itself.
        node->left_x = node->right_x = node->frame;
        node->left_y = node->right_y = node->value;
    } else {
        aim_right_handle(graph, node, 0);
    }
}

// Curve nodes keep the handles they have, and easing graphs get new numbers but no new handles.
// Handles of plain neighbours are never read in the calculation, so one pass in any order is
// enough.
void fyr__reindex_graph_nodes(fyr_graph *graph) {
    u32 count = node_count(graph);
    for (u32 i = 0; i < count; ++i) node_at(graph, i)->position_index = i;
    if (fyr__is_easing_graph_type(graph->graph_type)) return;
    for (u32 i = 0; i < count; ++i)
        if (!has_curve_handles(node_at(graph, i))) fyr__compute_node_handles(graph, i);
}

// Insertion sort, which is cheap for a list that is already nearly in order. It returns true if
// any node changed slot; position indexes are then out of date and existing node pointers may
// refer to other nodes. With frames 0, 5, 3 the 5 shifts to slot 2, the 3 lands in slot 1 and the
// result is true.
bool fyr__sort_graph_nodes(fyr_graph *graph) {
    u32 count = node_count(graph);
    bool moved = false;
    for (u32 i = 1; i < count; ++i) {
        fyr_graph_node lifted = *node_at(graph, i);
        u32 j = i;
        while (j > 0) {
            fyr_graph_node *before = node_at(graph, j - 1);
            // The strict comparison keeps nodes with equal frames in their existing order, so a
            // newly appended node ends up behind its equals. A NaN frame also stops the shift.
            if (!(before->frame > lifted.frame)) break;
            *node_at(graph, j) = *before;
            --j;
        }
        if (j != i) {
            *node_at(graph, j) = lifted;
            moved = true;
        }
    }
    return moved;
}

// ---------------------------------------------------------------------------
// Adding nodes

fyr_graph_node fyr__make_graph_node(f32 x, f32 value, u32 flags, f32 left_x, f32 left_y, f32 right_x, f32 right_y) {
    fyr_graph_node node;
    node.frame = x;
    node.value = value;
    node.left_x = left_x;
    node.left_y = left_y;
    node.right_x = right_x;
    node.right_y = right_y;
    node.flags = flags;
    // Index and id are placeholders; the code that stores the node assigns the real ones.
    node.position_index = 0;
    node.node_id = 0;
    return node;
}

// The returned pointer is the last node by x after sorting, which is the new node only if no other
// lies further right. Adding x 2 to nodes at 0 and 5 returns the one at 5. Null means nothing was
// stored.
fyr_graph_node *fyr__add_graph_node_at(fyr_graph *graph, f32 x, f32 value, u32 flags, f32 left_x, f32 left_y,
                                       f32 right_x, f32 right_y) {
    if (!append_with_next_id(graph, clamped_node(graph, x, value, flags, left_x, left_y, right_x, right_y)))
        return nullptr;
    fyr__sort_graph_nodes(graph);
    fyr__reindex_graph_nodes(graph);
    return fyr__get_graph_last_node(graph);
}

// Leaves order and handles to the caller, which suits filling a graph in bulk: sort and reindex
// once after the last node instead of after each.
fyr_graph_node *fyr__insert_graph_node(fyr_graph *graph, f32 x, f32 value, u32 flags, f32 left_x, f32 left_y,
                                       f32 right_x, f32 right_y) {
    return append_with_next_id(graph, clamped_node(graph, x, value, flags, left_x, left_y, right_x, right_y));
}

// A node whose frame exactly equals an existing one is dropped silently. Otherwise its values,
// flags and handles are taken without clamping, and only its id and position are replaced.
void fyr__add_graph_node(fyr_graph *graph, const fyr_graph_node *node) {
    u32 count = node_count(graph);
    for (u32 i = 0; i < count; ++i)
        if (node_at(graph, i)->frame == node->frame) return;
    if (!append_with_next_id(graph, *node)) return;
    fyr__sort_graph_nodes(graph);
    fyr__reindex_graph_nodes(graph);
}

fyr_graph_node *fyr__add_smoothed_graph_node(fyr_graph *graph, f32 x, f32 value) {
    u32 count = node_count(graph);
    // Handles start at the requested point; the reindex below then aims them at the neighbours
    // unless the graph is an easing type.
    fyr_graph_node node = fyr__make_graph_node(count == 0 ? 0.0f : x, value, 0, x, value, x, value);
    fyr__clamp_graph_node(graph, &node);
    node.node_id = graph->next_node_id;
    u32 index;
    if (count == 0 || !(node_at(graph, 0)->frame > node.frame)) {
        index = count;
        node.position_index = index;
        if (!append_node(graph, node)) return nullptr;
    } else {
        // The first node lies beyond x (a loaded graph that does not start at
        // the axis minimum): in front of the last node whose x is above x.
        u32 passed = 0;
        while (passed < count && node_at(graph, passed)->frame > node.frame) ++passed;
        // The branch was entered because the first node lies beyond x, so passed is at least 1 and
        // this cannot wrap below 0.
        index = passed - 1;
        node.position_index = index;
        if (!fyr__bucket_array_insert<fyr_graph_node>(&graph->nodes, index, node)) return nullptr;
    }
    // The id is consumed only after the node is stored, so a failed insertion leaves no gap in the
    // numbering.
    ++graph->next_node_id;
    fyr__reindex_graph_nodes(graph);
    return node_at(graph, index);
}

void fyr__add_graph_nodes_xyz(fyr_effect_descriptor *descriptor, f32 x, fyr_color colour) {
    if (descriptor->type != FYR_DESCRIPTOR_PARTICLE_EMITTER && descriptor->type != FYR_DESCRIPTOR_RIBBON_EMITTER)
        return;
    // The kind is derived from the descriptor type because the red, green and blue graphs sit at
    // different indexes in the two emitter layouts.
    u32 base = color_graph_base(descriptor->type == FYR_DESCRIPTOR_PARTICLE_EMITTER ? FYR_GRAPH_SET_PARTICLE_EMITTER
                                                                                    : FYR_GRAPH_SET_RIBBON_EMITTER);
    fyr__add_graph_node_at(fyr__get_descriptor_graph(descriptor, base + 0), x, colour.r, 0, 0, 0, 0, 0);
    fyr__add_graph_node_at(fyr__get_descriptor_graph(descriptor, base + 1), x, colour.g, 0, 0, 0, 0, 0);
    fyr__add_graph_node_at(fyr__get_descriptor_graph(descriptor, base + 2), x, colour.b, 0, 0, 0, 0, 0);
}

// ---------------------------------------------------------------------------
// Editing nodes

void fyr__delete_graph_node(fyr_graph *graph, fyr_graph_node *node) {
    fyr__bucket_array_erase<fyr_graph_node>(&graph->nodes, node);
    fyr__reindex_graph_nodes(graph);
}

fyr_graph_node *fyr__find_graph_node(fyr_graph *graph, const fyr_graph_node *node) {
    u32 count = node_count(graph);
    for (u32 i = 0; i < count; ++i) {
        fyr_graph_node *candidate = node_at(graph, i);
        // Both comparisons are exact, so the values searched for must be the stored, already
        // clamped ones. The first match in storage order wins.
        if (candidate->frame == node->frame && candidate->value == node->value) return candidate;
    }
    return nullptr;
}

// x and value are read as the wish and written back as the clamped result. A true return means the
// order changed, so the caller must look the node up again instead of using its old pointer.
bool fyr__move_graph_node(fyr_graph *graph, fyr_graph_node *node, f32 *x, f32 *value) {
    f32 old_x = node->frame;
    f32 old_value = node->value;
    node->frame = *x;
    node->value = *value;
    u32 slot = storage_index(graph, node);
    // The node in the first slot is pinned to the start of the axis, so it can change its value
    // but not its x.
    if (slot == 0) node->frame = fyr__get_graph_range((u32)graph->range_kind).x_min;
    fyr__clamp_graph_node(graph, node);
    if (has_curve_handles(node)) {
        // The shift is measured after clamping, so the handles follow the real move. Dragging a
        // value from 8 to 15 with a maximum of 10 moves them by 2, not 7.
        f32 dx = node->frame - old_x;
        f32 dy = node->value - old_value;
        node->left_x += dx;
        node->left_y += dy;
        node->right_x += dx;
        node->right_y += dy;
        // The whole graph is clamped because the neighbours' handle positions also depend on this
        // node's frame.
        fyr__clamp_graph_handles(graph);
    }
    *x = node->frame;
    *value = node->value;
    // The results were written back before this sort, since afterwards node may point at a
    // different node's data.
    if (!fyr__sort_graph_nodes(graph)) {
        if (!has_curve_handles(node) && (graph->flags & FYR_GRAPH_MULTI_NODE))
            fyr__compute_node_handles(graph, slot);
        return false;
    }
    fyr__reindex_graph_nodes(graph);
    // The slot may now hold another node than the one moved. The reindex skips handles on easing
    // graphs, so for those this call is what refreshes the slot.
    if (slot < node_count(graph) && !has_curve_handles(node_at(graph, slot))) fyr__compute_node_handles(graph, slot);
    return true;
}

// A handle may not cross to the other side of its node. The side clamp then re-derives x if there
// is a neighbour, so the caller's x lasts only at the outer ends, and the values actually stored
// are written back.
void fyr__set_graph_node_handle(fyr_graph *graph, fyr_graph_node *node, bool left, f32 *x, f32 *y) {
    if (left) {
        if (*x > node->frame) *x = node->frame;
        node->left_x = *x;
        node->left_y = *y;
        fyr__clamp_node_left_handle(graph, node);
        *x = node->left_x;
        *y = node->left_y;
    } else {
        if (*x < node->frame) *x = node->frame;
        node->right_x = *x;
        node->right_y = *y;
        fyr__clamp_node_right_handle(graph, node);
        *x = node->right_x;
        *y = node->right_y;
    }
}

// The handles stay where they were; from now on the automatic placement leaves them alone and
// neighbours aim at them.
bool fyr__set_graph_node_curve(fyr_graph_node *node) {
    node->flags |= FYR_GRAPH_NODE_CURVE_HANDLES;
    return true;
}

bool fyr__is_graph_node_curve(const fyr_graph_node *node) { return (node->flags & FYR_GRAPH_NODE_CURVE_HANDLES) != 0; }

// Tests FYR_GRAPH_NODE_CURVE, the flag fyr__correct_graph_nodes goes by, whereas automatic handle
// placement goes by FYR_GRAPH_NODE_CURVE_HANDLES.
bool fyr__is_graph_node_curve_flag(const fyr_graph_node *node) { return (node->flags & FYR_GRAPH_NODE_CURVE) != 0; }

// Automatic handles look just one node away, so a change to this node can affect only itself and
// its two direct neighbours. The position index must be current.
void fyr__smooth_around_graph_node(fyr_graph *graph, fyr_graph_node *node) {
    u32 index = node->position_index;
    u32 count = node_count(graph);
    if (index >= count) return;
    if (index > 0 && !has_curve_handles(node_at(graph, index - 1))) fyr__compute_node_handles(graph, index - 1);
    if (index + 1 < count && !has_curve_handles(node_at(graph, index + 1))) fyr__compute_node_handles(graph, index + 1);
    if (!has_curve_handles(node)) fyr__compute_node_handles(graph, index);
}

void fyr__correct_graph_nodes(fyr_graph *graph) {
    u32 count = node_count(graph);
    for (u32 i = 0; i < count; ++i) {
        fyr_graph_node *node = node_at(graph, i);
        fyr__clamp_graph_node(graph, node);
        if (node->flags & FYR_GRAPH_NODE_CURVE) {
            fyr__clamp_graph_handle_point(graph, node, &node->left_x, &node->left_y);
            fyr__clamp_graph_handle_point(graph, node, &node->right_x, &node->right_y);
            fyr__clamp_node_left_handle(graph, node);
            fyr__clamp_node_right_handle(graph, node);
        } else {
            // Without the curve flag both handles collapse onto the node, replacing any automatic
            // placement they had.
            node->left_x = node->right_x = node->frame;
            node->left_y = node->right_y = node->value;
        }
    }
}

// next_node_id is kept, so nodes added later continue the numbering.
void fyr__clear_graph_nodes(fyr_graph *graph) {
    graph->nodes.count = 0;
    fyr__bucket_array_trim(&graph->nodes);
}

void fyr__reset_graph(fyr_graph *graph, f32 value) {
    fyr__clear_graph_nodes(graph);
    // Clearing first makes this the graph's first node, to which the x 0 rule applies. On graphs
    // other than easing ones the reindex then puts both handles on the node, whatever is passed
    // here.
    fyr__add_graph_node_at(graph, 0.0f, value, 0, 0.0f, 0.0f, 0.0f, 0.0f);
}

void fyr__reset_graph_state(fyr_graph *graph) {
    graph->flags &= ~(FYR_GRAPH_USE_BEZIER_SAMPLING | FYR_GRAPH_ENABLE_OSCILLATOR);
    graph->oscillator_frequency = 0.0f;
    graph->oscillator_amplitude = 0.0f;
    graph->oscillator_offset_x = 0.0f;
    graph->oscillator_offset_y = 0.0f;
    u32 count = node_count(graph);
    if (count == 0) return;
    fyr_graph_node *first = node_at(graph, 0);
    // Zeroing the first two values together with the handles that face each other makes the first
    // segment flat at 0. Frames and any later nodes keep what they had.
    first->value = 0.0f;
    first->right_y = 0.0f;
    if (count > 1) {
        fyr_graph_node *second = node_at(graph, 1);
        second->value = 0.0f;
        second->left_y = 0.0f;
    }
}

// Only values change places, while frames, flags, ids and handles stay with their slots. Values 1,
// 2, 3 become 3, 2, 1, the middle one being untouched.
void fyr__reverse_graph_values(fyr_graph *graph) {
    u32 count = node_count(graph);
    // This also protects count - 1 from wrapping on an empty graph.
    if (count < 2) return;
    for (u32 i = 0, j = count - 1; i < j; ++i, --j) {
        fyr_graph_node *a = node_at(graph, i);
        fyr_graph_node *b = node_at(graph, j);
        f32 t = a->value;
        a->value = b->value;
        b->value = t;
    }
}

// ---------------------------------------------------------------------------
// Copying and freeing

void fyr__copy_graph_nodes(const fyr_graph *source, fyr_graph *destination) {
    // Copying onto itself has to stop here, because the destination is emptied before the source
    // is read.
    if (source == destination) return;
    empty_nodes(destination);
    u32 count = node_count(source);
    // Nodes keep their ids, position indexes and handles. If an append fails, the destination is
    // left with the leading nodes copied so far.
    for (u32 i = 0; i < count; ++i)
        if (!append_node(destination, *node_at(source, i))) return;
}

void fyr__copy_graph(const fyr_graph *source, fyr_graph *destination, bool copy_identity) {
    if (source == destination) return;
    fyr__copy_graph_nodes(source, destination);
    destination->next_node_id = source->next_node_id;
    destination->oscillator_frequency = source->oscillator_frequency;
    destination->oscillator_amplitude = source->oscillator_amplitude;
    destination->oscillator_offset_x = source->oscillator_offset_x;
    destination->oscillator_offset_y = source->oscillator_offset_y;
    destination->oscillator_type = source->oscillator_type;
    destination->easing_type = source->easing_type;
    memcpy((void *)destination->compiled, (const void *)source->compiled, sizeof(source->compiled));
    if (copy_identity) {
        destination->flags = source->flags;
        destination->range_kind = source->range_kind;
        destination->graph_type = source->graph_type;
    } else {
        // Without identity the destination keeps its type, its range and its other flags; just
        // these two sampling bits are replaced by the source's, whether set or clear.
        const u32 taken = FYR_GRAPH_USE_BEZIER_SAMPLING | FYR_GRAPH_ENABLE_OSCILLATOR;
        destination->flags = (destination->flags & ~taken) | (source->flags & taken);
    }
}

void fyr__copy_graph_set(const fyr_graph_set *source, fyr_graph_set *destination) {
    if (source == destination) return;
    u32 count = source->graphs.count;
    // Sets of different sizes share only their leading graphs; surplus graphs in the destination
    // keep their contents.
    if (count > destination->graphs.count) count = destination->graphs.count;
    for (u32 i = 0; i < count; ++i)
        fyr__copy_graph(fyr__get_set_graph((fyr_graph_set *)source, i), fyr__get_set_graph(destination, i), true);
    destination->color_interpolation_mode = source->color_interpolation_mode;
    destination->reserved = source->reserved;
}

void fyr__copy_emitter_graphs(const fyr_graph_set *source, fyr_graph_set *destination, i32 source_kind,
                              i32 destination_kind) {
    u32 from = color_graph_base(source_kind);
    u32 to = color_graph_base(destination_kind);
    // All three channels must fit in both sets or nothing is copied: 36 graphs for a particle
    // emitter, 16 for the other layout.
    if (from + 3 > source->graphs.count || to + 3 > destination->graphs.count) return;
    for (u32 c = 0; c < 3; ++c)
        fyr__copy_graph_nodes(fyr__get_set_graph((fyr_graph_set *)source, from + c),
                              fyr__get_set_graph(destination, to + c));
}

void fyr__copy_graphs_xyz(const fyr_graph *a, const fyr_graph *b, const fyr_graph *c, fyr_graph *a2, fyr_graph *b2,
                          fyr_graph *c2) {
    fyr__copy_graph_nodes(a, a2);
    fyr__copy_graph_nodes(b, b2);
    fyr__copy_graph_nodes(c, c2);
}

void fyr__free_graph_nodes(fyr_graph *graph) { fyr__bucket_array_free(&graph->nodes); }

void fyr__free_graph_set_nodes(fyr_graph_set *set) {
    for (u32 i = 0; i < set->graphs.count; ++i) fyr__free_graph_nodes(fyr__get_set_graph(set, i));
}

void fyr__free_graph_set(fyr_graph_set *set) {
    // The nodes must go first, because their buckets can be reached only through the graphs vector
    // freed next. The set's index is not returned to the library's free list here.
    fyr__free_graph_set_nodes(set);
    fyr__vector_free(&set->graphs);
}

// ---------------------------------------------------------------------------
// Accessors

fyr_graph_node *fyr__get_graph_first_node(const fyr_graph *graph) {
    return node_count(graph) ? node_at(graph, 0) : nullptr;
}

fyr_graph_node *fyr__get_graph_last_node(const fyr_graph *graph) {
    u32 count = node_count(graph);
    return count ? node_at(graph, count - 1) : nullptr;
}

f32 fyr__get_graph_first_value(const fyr_graph *graph) {
    return node_count(graph) ? node_at(graph, 0)->value : 0.0f;
}

f32 fyr__get_graph_last_value(const fyr_graph *graph) {
    u32 count = node_count(graph);
    return count ? node_at(graph, count - 1)->value : 0.0f;
}

// Writing through this pointer bypasses the range clamp and leaves handles as they are. It refers
// to the first slot, so a later sort can put another node's value there.
f32 *fyr__get_graph_first_value_ptr(fyr_graph *graph) {
    return node_count(graph) ? &node_at(graph, 0)->value : nullptr;
}

// The index must be below the node count; unlike the first and last value accessors, this one has
// no fallback.
f32 fyr__get_graph_node_value(const fyr_graph *graph, u32 index) { return node_at(graph, index)->value; }

f32 fyr__get_graph_max_value(const fyr_graph *graph) {
    u32 count = node_count(graph);
    if (count == 0) return 0.0f;
    // An easing graph with easing type 0 is represented by its first value alone, even if later
    // nodes are higher.
    if (fyr__is_easing_graph_type(graph->graph_type) && graph->easing_type == 0) return node_at(graph, 0)->value;
    f32 largest = -2147483648.0f;
    // fmaxf ignores a NaN value, so such a node does not spoil the result.
    for (u32 i = 0; i < count; ++i) largest = fmaxf(largest, node_at(graph, i)->value);
    return largest;
}
