/*
 * Does the arithmetic behind the graph editor from its arguments alone, without reading editor
 * state. SampleGraphSegment is the core of curve drawing: it eases the position with
 * EvaluateEasing, interpolates the value and multiplies it by OscillatorFactor. For a preset,
 * GraphPresetLength and GraphPresetHeight supply the m and h that ApplyGraphPresetNodes stretches
 * its table of fractions by. For fitting to a loop, LoopScaleFactor supplies the factor for
 * ScaleGraphFrames, and its 0 for "cannot scale" is a value ScaleGraphFrames refuses.
 */
#include "editor/graph/graph_editor_maths.h"

#include <cmath>

namespace fyr_editor {

namespace {

// DrawOscillatorPopup uses the same rounded constant for its preview, so a change here must be
// made there too.
constexpr f64 kTurn = 6.28318;  // the oscillator's turn constant
// One more than the 100 steps that SampleGraphSegment divides by, so that t reaches both 0 and 1
// and neighbouring segments meet at their shared node.
constexpr u32 kSamplesPerSegment = 101;

struct FitRow {
    i32 first, last;
    FitRectangle rectangle;
};

// Both ends of a row are inclusive and no two rows overlap, so their order does not matter. Range
// kind 4 falls in the row 3 to 5 and gets x up to 4000 and y from 0 to 7.
constexpr FitRow kFitRows[] = {
    {0, 0, {4000, 0, 5}},      {10, 10, {4000, 0, 5}},   {1, 1, {4000, 0, 1}},      {2, 2, {4000, -5, 5}},
    {7, 7, {4000, -5, 5}},     {3, 5, {4000, 0, 7}},     {6, 6, {4000, 0, 3}},      {8, 8, {4000, 0, 3000}},
    {9, 9, {4000, 0, 2500}},   {11, 12, {4000, -10, 10}}, {15, 15, {4000, -10, 10}}, {13, 14, {4000, 0, 10}},
    {16, 16, {4000, 0, 10}},   {17, 17, {1, 0, 5}},      {21, 21, {1, 0, 5}},       {27, 29, {1, 0, 5}},
    {18, 18, {1, 0, 200}},     {19, 19, {1, 0, 100}},    {22, 23, {1, -2.5f, 5}},   {24, 24, {1, -76, 76}},
    {30, 30, {1, -76, 76}},    {31, 31, {1, -10, 10}},
};

void Push(fyr_vector *v, f64 value) { fyr__vector_push_back<f64>(v, value); }

// One node of a preset: frame and value as fractions of m and h; a curve node
// has handles, also as fractions.
struct PresetNode {
    f32 x, y;
    bool curve;
    f32 lx, ly, rx, ry;
};

struct PresetRow {
    i32 preset;
    u32 count;
    PresetNode nodes[3];
};

// Rows are found by their preset number, not by position. Handles are positions in the plot, not
// offsets from the node: with m = 1000 and h = 2, preset 5 puts its middle node at (500, 2) with
// handles at (100, 2) and (900, 2).
constexpr PresetRow kPresets[] = {
    {11, 2, {{0, 0, false}, {1, 1, false}}},
    {12, 2, {{0, 1, false}, {1, 0, false}}},
    {2, 2, {{0, 0, false}, {1, 1, true, 0, 1, 1, 1}}},
    {1, 2, {{0, 1, false}, {1, 0, true, 1, 1, 1, 0}}},
    {3, 2, {{0, 0, false}, {1, 1, true, 1, 0, 1, 1}}},
    {4, 2, {{0, 1, false}, {1, 0, true, 0, 0, 1, 1}}},
    {5, 3, {{0, 0, false}, {0.5f, 1, true, 0.1f, 1, 0.9f, 1}, {1, 0, false}}},
    {6, 3, {{0, 1, false}, {0.5f, 0, true, 0.1f, 0, 0.9f, 0}, {1, 1, false}}},
    {7, 3, {{0, 0, true, 0, 0, 0.25f, 0}, {0.5f, 1, true, 0.25f, 1, 0.75f, 1}, {1, 0, true, 0.75f, 0, 1, 0}}},
    {8, 3, {{0, 1, true, 0, 1, 0.25f, 1}, {0.5f, 0, true, 0.25f, 0, 0.75f, 0}, {1, 1, true, 0.75f, 1, 1, 1}}},
    {9, 3, {{0, 0, false}, {0.5f, 0.5f, true, 0.1f, 0.5f, 0.9f, 0.5f}, {1, 1, false}}},
    {10, 3, {{0, 1, false}, {0.5f, 0.5f, true, 0.1f, 0.5f, 0.9f, 0.5f}, {1, 0, false}}},
};

}  // namespace

f32 EvaluateEasing(u32 easing_type, f32 x) {
    switch (easing_type) {
        case 0: return 0;
        case 4: return x * x * x;
        case 5: return 1 - (1 - x) * (1 - x) * (1 - x);
        // The two halves meet at 0.5. For example x = 0.25 gives 4 * 0.015625 = 0.0625, and x =
        // 0.75 gives 1 - 0.125 / 2 = 0.9375.
        case 6: return x < 0.5f ? 4 * x * x * x : 1 - (2 - 2 * x) * (2 - 2 * x) * (2 - 2 * x) / 2;
        case 17: return x * x * (3 - 2 * x);
        case 18: return x < 0.5f ? (2 - 2 * x) * x : 2 * (x - 0.5f) * (x - 0.5f) + 0.5f;
        default: return x;
    }
}

bool CanPasteGraph(i32 clipboard_type, i32 graph_type) {
    // Negative types are turned away before the cast to unsigned, so the family tests never see a
    // wrapped value.
    if (clipboard_type < 0 || graph_type < 0) return false;
    const u32 a = (u32)clipboard_type, b = (u32)graph_type;
    using Family = u8 (*)(u32);
    for (Family family : {fyr__is_angle_graph_type, fyr__is_direction_graph_type, fyr__is_global_graph_type,
                          fyr__is_lifetime_graph_type, fyr__is_value_graph_type})
        if (family(a) && family(b)) return true;
    return a == 55 && b == 55;
}

// Halves round away from zero: 12 becomes 10, while 12.5 becomes 15. The result is not clamped to
// the graph's range.
f32 SnapNodeFrame(f32 frame, bool fine) { return fine ? frame : std::round(frame / 5.0f) * 5.0f; }

f64 SnapNodeValue(f64 value, bool angle, f64 ten_pixel_span) {
    if (angle) {
        // The detour through degrees keeps the step exact: 1 radian is about 57.3 degrees, or 2.55
        // steps, which rounds to 3 steps, 67.5 degrees or about 1.178 radians.
        const f64 degrees = value * 360.0 / 6.2831855;
        return std::round(degrees / 22.5) * 22.5 * 6.2831855 / 360.0;
    }
    const f64 d = std::fabs(ten_pixel_span);
    // Written as a negated comparison so that NaN is caught as well. A span of 0 would give a step
    // of 0 and a division by it.
    if (!(d >= 2.2e-16)) return value;
    // A span of 0.03 has a logarithm of about -1.52, which rounds to -2, so the step is 0.01 and
    // 0.1234 snaps to 0.12.
    const f64 step = std::pow(10.0, std::round(std::log10(d)));
    return std::round(value / step) * step;
}

FitRectangle GraphFitRectangle(i32 range_kind) {
    for (const FitRow &row : kFitRows)
        if (range_kind >= row.first && range_kind <= row.last) return row.rectangle;
    return {1, 0, 1};  // 20, 25, 26 and 32 and above
}

bool IsOscillatorActive(const fyr_graph *graph) {
    // A zero amplitude or frequency counts as inactive. Otherwise such a graph would be multiplied
    // by the constant 0.5 plus offset instead of by 1.
    return (graph->flags & FYR_GRAPH_ENABLE_OSCILLATOR) && graph->oscillator_amplitude != 0 &&
           graph->oscillator_frequency != 0;
}

f64 OscillatorFactor(const fyr_graph *graph, f64 u) {
    if (!IsOscillatorActive(graph)) return 1;
    // With amplitude 0.5 and no offsets the factor swings between 0 and 1, starting from 0.5 at u
    // = 0.
    return std::sin((u + graph->oscillator_offset_x) * graph->oscillator_frequency * kTurn) *
               graph->oscillator_amplitude +
           0.5 + graph->oscillator_offset_y;
}

void SampleGraphSegment(const fyr_graph *graph, u32 easing_type, const fyr_graph_node *p, const fyr_graph_node *n,
                        fyr_vector *xs, fyr_vector *ys, fyr_vector *plain_xs, fyr_vector *plain_ys) {
    const bool multi = graph->flags & FYR_GRAPH_MULTI_NODE;
    const bool bezier = multi || (graph->flags & FYR_GRAPH_USE_BEZIER_SAMPLING);
    const bool oscillates = IsOscillatorActive(graph);
    for (u32 k = 0; k < kSamplesPerSegment; ++k) {
        const f64 t = k / 100.0;
        // x advances evenly with t while the value follows the eased h, which is what makes the
        // easing visible as a curve over time.
        const f64 x = p->frame + (n->frame - p->frame) * t;
        const f64 h = easing_type == 16 ? t : EvaluateEasing(easing_type, (f32)t);
        f64 v;
        if (bezier) {
            const f64 s = 1 - h;
            // A cubic Bezier in the value alone, with the right handle of p and the left handle of
            // n as inner control points; the handles' x plays no part. With values 0 and 1,
            // handles at 0 and 1 and h = 0.25, it gives 0.140625 + 0.015625 = 0.15625.
            v = s * s * s * p->value + 3 * s * s * h * p->right_y + 3 * s * h * h * n->left_y + h * h * h * n->value;
        } else {
            v = p->value + (n->value - p->value) * h;
        }
        const f64 g = OscillatorFactor(graph, multi ? x / 1000.0 : h);
        Push(xs, x);
        Push(ys, v * g);
        if (bezier && oscillates && plain_xs && plain_ys) {
            Push(plain_xs, x);
            Push(plain_ys, v);
        }
    }
}

f32 GraphPresetHeight(i32 range_kind) {
    f32 maximum[2];
    const f32 v = fyr__get_graph_range_max((u32)range_kind, maximum)[1];
    const f32 two_pi = fyr_DegreesToRadians(360);
    // Ranges up to 20 get a height of 1. Larger maxima must equal a table value exactly, for
    // example 2500 gives 2.5, and an unlisted maximum falls back to 1.
    if (v <= 20) return 1;
    struct Row {
        f32 v, h;
    };
    const Row rows[] = {{100000, 1000}, {1080, two_pi}, {180, 180},  {4000, 0.25f}, {10000, 2.5f}, {2000, two_pi},
                        {2500, 2.5f},   {4320, two_pi}, {200, 30},   {360, two_pi}, {5000, 250}};
    for (const Row &row : rows)
        if (v == row.v) return row.h;
    return 1;
}

f32 GraphPresetLength(i32 range_kind, f32 loop) {
    f32 maximum[2];
    const f32 frames = fyr__get_graph_range_max((u32)range_kind, maximum)[0];
    f32 m = frames > 1 ? std::fmin(frames, 5000.0f) : 1;
    // The loop length replaces only the capped length. With a loop of 1200, a range of 20000
    // frames gives 1200, but a range of 3000 stays at 3000.
    if (m == 5000 && loop > 0) m = loop;
    return m;
}

void ApplyGraphPresetNodes(fyr_graph *graph, i32 preset, f32 m, f32 h) {
    const PresetRow *row = nullptr;
    for (const PresetRow &candidate : kPresets)
        if (candidate.preset == preset) row = &candidate;
    // An unknown preset leaves before the reset, so the graph keeps its nodes.
    if (row == nullptr) return;
    fyr__reset_graph_nodes(graph, 0, (u32)graph->range_kind, false);
    for (u32 i = 0; i < row->count; ++i) {
        const PresetNode &p = row->nodes[i];
        fyr_graph_node *node;
        if (preset == 11 || preset == 12) {
            node = fyr__add_graph_node_at(graph, p.x * m, p.y * h, 0, 0, 0, 0, 0);
        } else if (p.curve) {
            node = fyr__insert_graph_node(graph, p.x * m, p.y * h, FYR_GRAPH_NODE_CURVE, p.lx * m, p.ly * h,
                                          p.rx * m, p.ry * h);
            if (node) fyr__set_graph_node_curve(node);
        } else {
            node = fyr__insert_graph_node(graph, p.x * m, p.y * h, 0, 0, 0, 0, 0);
        }
        (void)node;
    }
    fyr__reindex_graph_nodes(graph);
}

f64 LoopScaleFactor(const fyr_graph *graph, f32 loop_length) {
    const u32 count = fyr__get_graph_node_count(graph);
    if (count < 2 || !(loop_length > 0)) return 0;
    // Takes the node at the highest index as the end of the graph, so the nodes must be in frame
    // order. A last frame of 800 and a loop of 1200 give 1.5.
    const f32 last = fyr__get_graph_node(graph, count - 1)->frame;
    if (!(last > 1e-6f)) return 0;
    return loop_length / last;
}

bool ScaleGraphFrames(fyr_graph *graph, f64 factor) {
    if (!(factor > 0) || !std::isfinite(factor)) return false;
    const fyr_graph_range range = fyr__get_graph_range((u32)graph->range_kind);
    const u32 count = fyr__get_graph_node_count(graph);
    for (u32 i = 0; i < count; ++i) {
        fyr_graph_node *node = fyr__get_graph_node(graph, i);
        // The first node is pinned to the start of the range and the others are clamped: with
        // factor 1.5 and x_max 5000, frame 4000 would reach 6000 and stops at 5000. Handles are
        // capped at x_max.
        node->frame = i == 0 ? range.x_min : std::fmin(std::fmax((f32)(node->frame * factor), range.x_min), range.x_max);
        node->left_x = std::fmin((f32)(node->left_x * factor), range.x_max);
        node->right_x = std::fmin((f32)(node->right_x * factor), range.x_max);
    }
    return true;
}

}  // namespace fyr_editor
