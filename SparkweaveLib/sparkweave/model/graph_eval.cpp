/*
 * Turns attribute graphs into numbers along two routes. Multi-node curves are searched for the
 * pair of nodes around x and blended there as a cubic, a straight line or in linear light. Easing
 * graphs are cut to two nodes and shaped by an easing function. Compiling an easing graph also
 * spreads its values over four-lane constants, which the 4-wide evaluator reads instead of the
 * nodes, so a graph must be compiled before that evaluator runs and again after an edit. The node
 * searches rely on nodes being in ascending x order. Compiling a library ends by copying colour
 * ramp positions into the emitters' GPU records.
 */
#include "sparkweave/model/graph_eval.h"

#include <cmath>
#include <cstring>

#include "sparkweave/core/maths.h"
#include "sparkweave/model/library.h"
#include "sparkweave/model/lookup.h"
#include "sparkweave/model/records.h"

namespace {

// ---------------------------------------------------------------------------
// Easing functions. The scalar and the 4-wide form of each type compute the
// same operations in the same order, so their results agree bit for bit.

f32 ease_constant(f32) { return 0.0f; }
// Cubic: x 0.5 gives 0.125.
f32 ease_in_quad(f32 x) { return x * x * x; }
// The cubic of ease_in_quad turned around both axes: x 0.5 gives u 0.5 and 1 - 0.125 = 0.875.
f32 ease_out_quad(f32 x) {
    f32 u = 1.0f - x;
    return 1.0f - u * u * u;
}
// Slow at both ends: x 0.25 gives 0.0625 and x 0.75 gives 0.9375. Both branches give 0.5 at x 0.5,
// so the curve has no step.
f32 ease_in_out_cubic(f32 x) {
    if (x < 0.5f) return 4.0f * x * x * x;
    f32 u = 2.0f - 2.0f * x;
    return 1.0f - u * u * u * 0.5f;
}
f32 ease_linear(f32 x) { return x; }
f32 ease_smooth_step(f32 x) { return (3.0f - 2.0f * x) * x * x; }
f32 ease_out_in_cubic(f32 x) {
    if (x < 0.5f) return (2.0f - 2.0f * x) * x;
    f32 d = x - 0.5f;
    return 2.0f * d * d + 0.5f;
}

__m128 ease_constant_x4(__m128) { return _mm_setzero_ps(); }
__m128 ease_in_quad_x4(__m128 x) { return _mm_mul_ps(_mm_mul_ps(x, x), x); }
__m128 ease_out_quad_x4(__m128 x) {
    const __m128 one = _mm_set1_ps(1.0f);
    __m128 u = _mm_sub_ps(one, x);
    return _mm_sub_ps(one, _mm_mul_ps(_mm_mul_ps(u, u), u));
}
// Branches switch at x <= 0.5; both meet at 0.5.
__m128 ease_in_out_cubic_x4(__m128 x) {
    // Products are grouped from left to right as in the scalar form. Float multiplication is not
    // associative, so regrouping could change the last bits.
    __m128 low = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(4.0f), x), x), x);
    __m128 u = _mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(_mm_set1_ps(2.0f), x));
    __m128 high =
        _mm_sub_ps(_mm_set1_ps(1.0f), _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(u, u), u), _mm_set1_ps(0.5f)));
    // Both branches are computed for all lanes, and the all-ones or all-zeros mask picks one per
    // lane. The scalar form takes its upper branch at exactly 0.5, which gives the same 0.5.
    __m128 use_low = _mm_cmple_ps(x, _mm_set1_ps(0.5f));
    return _mm_or_ps(_mm_and_ps(use_low, low), _mm_andnot_ps(use_low, high));
}
__m128 ease_linear_x4(__m128 x) { return x; }
__m128 ease_smooth_step_x4(__m128 x) {
    __m128 a = _mm_sub_ps(_mm_set1_ps(3.0f), _mm_mul_ps(_mm_set1_ps(2.0f), x));
    return _mm_mul_ps(_mm_mul_ps(a, x), x);
}
__m128 ease_out_in_cubic_x4(__m128 x) {
    __m128 low = _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(_mm_set1_ps(2.0f), x)), x);
    __m128 d = _mm_sub_ps(x, _mm_set1_ps(0.5f));
    __m128 high = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(2.0f), d), d), _mm_set1_ps(0.5f));
    __m128 use_low = _mm_cmple_ps(x, _mm_set1_ps(0.5f));
    return _mm_or_ps(_mm_and_ps(use_low, low), _mm_andnot_ps(use_low, high));
}

// Ties a type code to its display name and to both forms of one curve. The two functions of a row
// must stay in step, since scalar and 4-wide evaluation look them up separately.
struct EasingRow {
    u32 type;
    const char *name;
    fyr_easing_function scalar;
    fyr_easing_function_x4 wide;
};

// One row per easing type with an entry; every other type behaves as the
// identity and has no name.
constexpr EasingRow kEasings[] = {
    {FYR_EASING_CONSTANT, "Constant", ease_constant, ease_constant_x4},
    {FYR_EASING_IN_QUAD, "Ease In Quad", ease_in_quad, ease_in_quad_x4},
    {FYR_EASING_OUT_QUAD, "Ease Out Quad", ease_out_quad, ease_out_quad_x4},
    {FYR_EASING_IN_OUT_CUBIC, "Ease In Out Cubic", ease_in_out_cubic, ease_in_out_cubic_x4},
    {FYR_EASING_LINEAR, "Linear", ease_linear, ease_linear_x4},
    {FYR_EASING_SMOOTH_STEP, "Smooth Step", ease_smooth_step, ease_smooth_step_x4},
    {FYR_EASING_OUT_IN_CUBIC, "Ease Out In Cubic", ease_out_in_cubic, ease_out_in_cubic_x4},
};

// Null for a type without a row; the callers turn that into the linear function or a zeroed name.
const EasingRow *easing_row(u32 type) {
    for (const EasingRow &row : kEasings)
        if (row.type == type) return &row;
    return nullptr;
}

// Indexed by the mode; fyr__get_color_interpolation_name checks against the literal 4, which has
// to follow a change of length.
const char *const kColorInterpolationNames[] = {"Linear SRGB", "OKLCH", "HSL", "Linear RGB"};

// ---------------------------------------------------------------------------
// Evaluation helpers

inline f32 bezier(f32 t, f32 p0, f32 p1, f32 p2, f32 p3) {
    // The four weights add up to 1, so t 0 gives p0, t 1 gives p3 and four equal points give a
    // constant. With points 0, 0, 1, 1 and t 0.25 the result is 0.140625 + 0.015625 = 0.15625.
    f32 u = 1.0f - t;
    return u * u * u * p0 + 3.0f * u * u * t * p1 + 3.0f * u * t * t * p2 + t * t * t * p3;
}

// Amplitude or frequency 0 has to skip the factor altogether: with amplitude 0 and no offset it
// would be 0.5 and halve the value instead of leaving it alone.
inline bool oscillates(const fyr_graph *graph) {
    return graph->easing_type != FYR_EASING_CONSTANT && (graph->flags & FYR_GRAPH_ENABLE_OSCILLATOR) &&
           graph->oscillator_amplitude != 0.0f && graph->oscillator_frequency != 0.0f;
}

inline f32 oscillator_factor(const fyr_graph *graph, f32 phase) {
    // The wave is centred on 0.5 plus the y offset, so amplitude 0.5 without an offset swings the
    // factor between 0 and 1.
    return sinf((phase + graph->oscillator_offset_x) * graph->oscillator_frequency * FYR_GRAPH_OSCILLATOR_TURN) *
               graph->oscillator_amplitude +
           0.5f + graph->oscillator_offset_y;
}

// The segment around x: p the node before the first node whose x is above x,
// n that node. False when no node lies beyond x (last is then the last node).
// Walks the buckets directly: nodes are contiguous within a bucket.
struct Segment {
    // A true result of find_segment sets p and n only, a false one sets last only; the other
    // members stay uninitialised.
    const fyr_graph_node *p;
    const fyr_graph_node *n;
    const fyr_graph_node *last;
};

// The graph must hold a node.
inline bool find_segment(const fyr_graph *graph, f32 x, Segment *segment) {
    const fyr_bucket_array *nodes = &graph->nodes;
    fyr_bucket *const *buckets = (fyr_bucket *const *)nodes->buckets.data;
    u32 per_bucket = nodes->bucket_capacity;
    u32 count = nodes->count;
    // Read before the count is looked at, which is why callers must turn away empty graphs first.
    const fyr_graph_node *data = (const fyr_graph_node *)buckets[0]->elements.data;
    const fyr_graph_node *previous = data;
    // The first node is never compared. An x before it therefore still gets the segment of nodes 0
    // and 1, with a negative fraction, and a graph of one node always ends up at last.
    u32 index = 1;
    for (u32 b = 0;;) {
        // Nodes index .. end of this bucket lie contiguously.
        u32 bucket_end = (b + 1) * per_bucket;
        // The last bucket may be partly filled. With 8 nodes to a bucket and 11 nodes, bucket 1
        // ends at 11 rather than 16, and node 8 is its element 0.
        if (bucket_end > count) bucket_end = count;
        for (; index < bucket_end; ++index) {
            const fyr_graph_node *node = data + (index - b * per_bucket);
            // Strictly above, so a node lying exactly at x becomes p with fraction 0 and gives its
            // own value. Of several nodes at that x the last one becomes p.
            if (node->frame > x) {
                segment->p = previous;
                segment->n = node;
                return true;
            }
            // Kept across buckets, since a segment can start in one bucket and end in the next.
            previous = node;
        }
        // Tested before moving on, so no bucket past the last node is touched.
        if (index >= count) break;
        ++b;
        data = (const fyr_graph_node *)buckets[b]->elements.data;
    }
    segment->last = previous;
    return false;
}

inline f32 segment_fraction(const Segment &s, f32 x) {
    // Nodes at x 2 and 6 with x 3 give 1 / 4 = 0.25; x 1, before the first node, gives -0.25.
    // Nothing is clamped.
    f32 width = s.n->frame - s.p->frame;
    // Two nodes at one x (only from unchecked input): the segment has no width.
    return width > 0.0f ? (x - s.p->frame) / width : 0.0f;
}

// Small and negative values take the straight part, which keeps powf away from a negative base.
inline f32 srgb_decode(f32 v) { return v <= 0.04045f ? v / 12.92f : powf((v + 0.055f) / 1.055f, 2.4f); }
inline f32 srgb_encode(f32 c) { return c <= 0.0031308f ? c * 12.92f : 1.055f * powf(c, 0.41666666f) - 0.055f; }

inline fyr_graph_node *node_at(const fyr_graph *graph, u32 i) { return fyr__get_graph_node(graph, i); }

void compile_graph_set(fyr_graph_set *set) {
    for (u32 i = 0; i < set->graphs.count; ++i) fyr__compile_easing_graph(fyr__get_set_graph(set, i));
}

// Writes the ramp position of every particle emitter's GPU data record in a
// subtree.
void write_ramp_positions(fyr_effect_library *library, fyr_effect_descriptor *descriptor) {
    // Works on the children and below; the descriptor passed in gets no record written itself.
    for (u32 i = 0; i < descriptor->children.count; ++i) {
        fyr_effect_descriptor *child = fyr__vector_at<fyr_effect_descriptor *>(&descriptor->children, i)[0];
        if (!child) continue;
        // An emitter whose set or record index is out of range is passed over, but its own
        // children are still visited.
        if (child->type == FYR_DESCRIPTOR_PARTICLE_EMITTER && child->graph_set_index < library->graph_sets.count &&
            child->gpu_data_index < library->emitter_gpu_data.count) {
            u32 position = (u32)fyr__get_graph_set(library, child->graph_set_index)->color_ramp_position;
            // Repacks the position from 16 bits per part to a layer above an 8-bit row: 0x00020005
            // is layer 2 and row 5 and becomes 0x0205. A row of 256 or more would run into the
            // layer bits.
            u32 layer = (position >> 16) & 0x7FFFu;
            u32 row = position & 0xFFFFu;
            fyr__vector_at<fyr_emitter_gpu_data>(&library->emitter_gpu_data, child->gpu_data_index)
                ->color_ramp_position = layer << 8 | row;
        }
        write_ramp_positions(library, child);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Easing and names

fyr_easing_function fyr__get_easing_function(u32 type) {
    const EasingRow *row = easing_row(type);
    return row ? row->scalar : ease_linear;
}

fyr_easing_function_x4 fyr__get_easing_function_x4(u32 type) {
    const EasingRow *row = easing_row(type);
    return row ? row->wide : ease_linear_x4;
}

fyr_str32 fyr__get_easing_name(u32 type) {
    // Zeroed first because a type without a row returns the name as it is here.
    fyr_str32 name;
    memset(&name, 0, sizeof(name));
    if (const EasingRow *row = easing_row(type)) fyr__str_init(&name, row->name);
    return name;
}

fyr_str32 fyr__get_color_interpolation_name(u32 mode) {
    fyr_str32 name;
    fyr__str_init(&name, mode < 4 ? kColorInterpolationNames[mode] : "Unknown");
    return name;
}

// ---------------------------------------------------------------------------
// Evaluation

f32 fyr__evaluate_graph_curve(const fyr_graph *graph, f32 x) {
    if (graph->nodes.count == 0) return 0.0f;
    Segment s;
    if (!find_segment(graph, x, &s)) return s.last->value;
    f32 t = segment_fraction(s, x);
    // The fraction goes in directly as the curve parameter, so only the y of the handles shapes
    // the result and their x has no effect.
    return bezier(t, s.p->value, s.p->right_y, s.n->left_y, s.n->value);
}

// The node search of find_segment from walk->next on: every node before it
// lay at or below an earlier x, so it lies at or below this one too.
f32 fyr__walk_graph_curve(fyr_graph_curve_walk *walk, f32 x) {
    // Successive calls must pass x values that do not fall, and walk->next must start at 1 or more
    // because node index - 1 is read below.
    const fyr_graph *graph = walk->graph;
    const u32 count = graph->nodes.count;
    if (count == 0) return 0.0f;
    u32 index = walk->next;
    while (index < count && !(node_at(graph, index)->frame > x)) ++index;
    // Kept for the next call, so a whole sweep passes each node once. Once it reaches the node
    // count, later calls return the last value.
    walk->next = index;
    if (index >= count) return node_at(graph, count - 1)->value;
    Segment s;
    s.p = node_at(graph, index - 1);
    s.n = node_at(graph, index);
    f32 t = segment_fraction(s, x);
    return bezier(t, s.p->value, s.p->right_y, s.n->left_y, s.n->value);
}

// Four equal control points give the value for whatever parameter is used, and the infinite end
// says that no later x needs another span.
static bool constant_span(f32 value, fyr_graph_curve_span *span, f32 *end) {
    *span = {0.0f, 0.0f, {value, value, value, value}};
    *end = INFINITY;
    return std::isfinite(value);
}

// Hands out the segment's cubic instead of a value, so that every x from the given one up to, but
// not including, *end can use it without a new search. Span and end are written even when the
// result is false.
bool fyr__walk_graph_curve_span(fyr_graph_curve_walk *walk, f32 x, fyr_graph_curve_span *span, f32 *end) {
    const fyr_graph *graph = walk->graph;
    const u32 count = graph->nodes.count;
    if (count == 0) return constant_span(0.0f, span, end);
    u32 index = walk->next;
    while (index < count && !(node_at(graph, index)->frame > x)) ++index;
    walk->next = index;
    if (index >= count) return constant_span(node_at(graph, count - 1)->value, span, end);
    const fyr_graph_node *p = node_at(graph, index - 1), *n = node_at(graph, index);
    *span = {p->frame, n->frame - p->frame, {p->value, p->right_y, n->left_y, n->value}};
    *end = n->frame;
    // Only the first node can lie beyond x (it is never compared); before it
    // the segment's parameter would fall below 0.
    bool finite = std::isfinite(p->frame) && std::isfinite(n->frame);
    for (f32 c : span->c) finite = finite && std::isfinite(c);
    return finite && p->frame <= x;
}

f32 fyr__evaluate_graph(const fyr_graph *graph, f32 x, f32 phase) {
    if (graph->nodes.count == 0) return 0.0f;
    f32 value = fyr__evaluate_graph_curve(graph, x);
    // The wave follows the separate phase, not x. Phase 0 switches it off, even where the x offset
    // alone would give a sine.
    if (phase != 0.0f && oscillates(graph)) value *= oscillator_factor(graph, phase);
    return value;
}

f32 fyr__evaluate_easing_graph(const fyr_graph *graph, f32 x) {
    u32 count = graph->nodes.count;
    if (count == 0) return 0.0f;
    const fyr_graph_node *start = node_at(graph, 0);
    const fyr_graph_node *end = count > 1 ? node_at(graph, 1) : start;
    // Start 2, end 10 and Ease In Quad at x 0.5: a is 0.125 and the straight blend gives 2 + 8 *
    // 0.125 = 3.
    f32 a = fyr__get_easing_function(graph->easing_type)(x);
    f32 value;
    if (graph->flags & FYR_GRAPH_USE_BEZIER_SAMPLING)
        value = bezier(a, start->value, start->right_y, end->left_y, end->value);
    else
        value = start->value + (end->value - start->value) * a;
    // The eased position drives the wave here, so the easing also bends its timing.
    if (oscillates(graph)) value *= oscillator_factor(graph, a);
    return value;
}

// The easing function is passed in so that it can be looked up once for many calls; it must be the
// one for the graph's easing type to match the scalar evaluator.
__m128 fyr__evaluate_easing_graph_x4(const fyr_graph *graph, fyr_easing_function_x4 easing, __m128 x) {
    const __m128 *c = graph->compiled;
    __m128 a = easing(x);
    __m128 start = c[FYR_GRAPH_COMPILED_START];
    __m128 end = c[FYR_GRAPH_COMPILED_END];
    __m128 value;
    if (graph->flags & FYR_GRAPH_USE_BEZIER_SAMPLING) {
        const __m128 three = _mm_set1_ps(3.0f);
        __m128 u = _mm_sub_ps(_mm_set1_ps(1.0f), a);
        __m128 uu = _mm_mul_ps(u, u);
        __m128 aa = _mm_mul_ps(a, a);
        value = _mm_mul_ps(_mm_mul_ps(uu, u), start);
        value = _mm_add_ps(value, _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(three, uu), a), c[FYR_GRAPH_COMPILED_START_HANDLE]));
        value = _mm_add_ps(value, _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(three, u), aa), c[FYR_GRAPH_COMPILED_END_HANDLE]));
        value = _mm_add_ps(value, _mm_mul_ps(_mm_mul_ps(aa, a), end));
    } else {
        value = _mm_add_ps(start, _mm_mul_ps(_mm_sub_ps(end, start), a));
    }
    // Whether to oscillate is read from the graph's own fields, the amounts from the compiled
    // lanes, so both must be current.
    if (oscillates(graph)) {
        __m128 angle = _mm_mul_ps(_mm_mul_ps(_mm_add_ps(a, c[FYR_GRAPH_COMPILED_OFFSET_X]), c[FYR_GRAPH_COMPILED_FREQUENCY]),
                                  _mm_set1_ps(FYR_GRAPH_OSCILLATOR_TURN));
        __m128 sine, cosine;
        fyr__sincos_x4(angle, &sine, &cosine);
        __m128 factor = _mm_add_ps(_mm_add_ps(_mm_mul_ps(sine, c[FYR_GRAPH_COMPILED_AMPLITUDE]), _mm_set1_ps(0.5f)),
                                   c[FYR_GRAPH_COMPILED_OFFSET_Y]);
        value = _mm_mul_ps(value, factor);
    }
    return value;
}

f32 fyr__evaluate_graph_linear(const fyr_graph *graph, f32 x) {
    if (graph->nodes.count == 0) return 0.0f;
    Segment s;
    if (!find_segment(graph, x, &s)) return s.last->value;
    return s.p->value + segment_fraction(s, x) * (s.n->value - s.p->value);
}

f32 fyr__evaluate_graph_linear_light(const fyr_graph *graph, f32 x) {
    if (graph->nodes.count == 0) return 0.0f;
    Segment s;
    // The last value is already gamma-encoded and is returned without a round trip.
    if (!find_segment(graph, x, &s)) return s.last->value;
    f32 a = srgb_decode(s.p->value);
    f32 b = srgb_decode(s.n->value);
    // Halfway from 0 to 1 the light is 0.5, which encodes to about 0.735 rather than 0.5.
    return srgb_encode(a + (b - a) * segment_fraction(s, x));
}

f32 fyr__get_graph_length(const fyr_graph *graph, f32 rate) {
    u32 count = graph->nodes.count;
    if (count == 0) return 0.0f;
    f32 last = node_at(graph, count - 1)->frame;
    // Several nodes that all end at x 0 count as one step of the rate: rate 50 gives 20. The rate
    // must not be 0 here. A single node at x 0 has length 0.
    if (count >= 2 && last == 0.0f) return 1000.0f / rate;
    return last;
}

// ---------------------------------------------------------------------------
// Compilation

void fyr__set_graph_oscillator_data(fyr_graph *graph) {
    // Compiling the easing does not fill these four lanes, so this has to run as well before a
    // 4-wide evaluation with the oscillator on.
    graph->compiled[FYR_GRAPH_COMPILED_FREQUENCY] = _mm_set1_ps(graph->oscillator_frequency);
    graph->compiled[FYR_GRAPH_COMPILED_AMPLITUDE] = _mm_set1_ps(graph->oscillator_amplitude);
    graph->compiled[FYR_GRAPH_COMPILED_OFFSET_X] = _mm_set1_ps(graph->oscillator_offset_x);
    graph->compiled[FYR_GRAPH_COMPILED_OFFSET_Y] = _mm_set1_ps(graph->oscillator_offset_y);
}

void fyr__compile_easing_graph(fyr_graph *graph) {
    // Types without easing keep all their nodes and are only marked for the segment search.
    if (!fyr__is_easing_graph_type(graph->graph_type)) {
        graph->flags |= FYR_GRAPH_MULTI_NODE;
        graph->easing_type = FYR_EASING_LINEAR;
        return;
    }
    u32 count = graph->nodes.count;
    // Graphs still waiting for their nodes (a library being read) stay as they are.
    if (count == 0) return;
    if (count == 1) {
        // A second node: a copy of the first at x 1. Appended directly, so a
        // first node that already lies at x 1 still gets its partner.
        fyr_graph_node copy = *node_at(graph, 0);
        copy.frame = 1.0f;
        copy.position_index = 1;
        copy.node_id = graph->next_node_id;
        // If the node cannot be added, the graph keeps its one node, its id counter and its old
        // compiled lanes.
        if (!fyr__bucket_array_push_back<fyr_graph_node>(&graph->nodes, copy)) return;
        ++graph->next_node_id;
        // The first node may lie beyond x 1, in which case the copy has to come before it;
        // position indices are renewed after the order is settled.
        fyr__sort_graph_nodes(graph);
        fyr__reindex_graph_nodes(graph);
        // Constant easing returns 0, so a straight blend stays at the start value, and it also
        // keeps the oscillator off.
        graph->easing_type = FYR_EASING_CONSTANT;
    } else if (count > 2) {
        *node_at(graph, 1) = *node_at(graph, count - 1);
        // The last node was copied into slot 1 beforehand, so the end value survives the cut:
        // values 1, 4, 6, 3 become 1 and 3.
        graph->nodes.count = 2;
        fyr__bucket_array_trim(&graph->nodes);
    }
    fyr_graph_node *start = node_at(graph, 0);
    fyr_graph_node *end = node_at(graph, 1);
    end->frame = 1.0f;
    end->position_index = 1;
    f32 s = start->value;
    f32 e = end->value;
    graph->compiled[FYR_GRAPH_COMPILED_START] = _mm_set1_ps(s);
    graph->compiled[FYR_GRAPH_COMPILED_END] = _mm_set1_ps(e);
    if (graph->flags & FYR_GRAPH_USE_BEZIER_SAMPLING) {
        graph->compiled[FYR_GRAPH_COMPILED_START_HANDLE] = _mm_set1_ps(start->right_y);
        graph->compiled[FYR_GRAPH_COMPILED_END_HANDLE] = _mm_set1_ps(end->left_y);
    } else {
        // Handles at one and two thirds make the cubic equal to the straight line: start 0 and end
        // 3 give handles 1 and 2.
        graph->compiled[FYR_GRAPH_COMPILED_START_HANDLE] = _mm_set1_ps(s + (e - s) * (1.0f / 3.0f));
        graph->compiled[FYR_GRAPH_COMPILED_END_HANDLE] = _mm_set1_ps(s + (e - s) * (2.0f / 3.0f));
    }
    graph->flags &= ~FYR_GRAPH_MULTI_NODE;
}

void fyr__compile_descriptor_graphs(fyr_effect_descriptor *descriptor, bool recursive) {
    if (!descriptor) return;
    fyr_effect_library *library = descriptor->library;
    // A folder always descends, whatever recursive says, because it has no graphs of its own.
    if (descriptor->type == FYR_DESCRIPTOR_FOLDER) {
        for (u32 i = 0; i < descriptor->children.count; ++i)
            fyr__compile_descriptor_graphs(fyr__vector_at<fyr_effect_descriptor *>(&descriptor->children, i)[0], true);
        return;
    }
    if (library && descriptor->graph_set_index < library->graph_sets.count)
        compile_graph_set(fyr__get_graph_set(library, descriptor->graph_set_index));
    if (recursive)
        for (u32 i = 0; i < descriptor->children.count; ++i)
            fyr__compile_descriptor_graphs(fyr__vector_at<fyr_effect_descriptor *>(&descriptor->children, i)[0], true);
}

void fyr__compile_library_graphs(fyr_effect_library *library) {
    for (u32 s = 0; s < library->graph_sets.count; ++s) {
        fyr_graph_set *set = fyr__get_graph_set(library, s);
        for (u32 g = 0; g < set->graphs.count; ++g) {
            fyr_graph *graph = fyr__get_set_graph(set, g);
            // Set for every graph first; a successful easing compile clears it again, so an easing
            // graph without nodes keeps it.
            graph->flags |= FYR_GRAPH_MULTI_NODE;
            // Tested before the easing types, so this graph stays a multi-node curve whatever
            // fyr__is_easing_graph_type says of it.
            if (graph->graph_type == FYR_GRAPH_OVERTIME_BLENDFACTOR) {
                graph->easing_type = FYR_EASING_LINEAR;
            } else if (fyr__is_easing_graph_type(graph->graph_type)) {
                fyr__compile_easing_graph(graph);
                fyr__set_graph_oscillator_data(graph);
            }
        }
    }
    fyr__rebuild_color_ramp_registry(library);
    // Runs after the registry rebuild, so the GPU records receive the ramp positions the sets hold
    // from then on.
    for (u32 i = 0; i < library->effects.count; ++i) {
        fyr_effect_descriptor *item = fyr__vector_at<fyr_effect_descriptor *>(&library->effects, i)[0];
        if (item) write_ramp_positions(library, item);
    }
}
