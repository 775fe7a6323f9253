// Graph evaluation, easing and compilation. Multi-node graphs evaluate as a
// chain of cubic Bezier segments whose parameter comes in closed form (the
// handle rules keep every handle's x at a third of its segment), optionally
// times an oscillator. Easing graphs are compiled to two nodes plus 4-wide
// vectors inside the graph, and evaluated through an easing function, scalar
// or four lanes at a time.
//
// The evaluators only read the graph: any number of threads may evaluate at
// once. Compilation writes the graph and runs on the library's owning thread.
#pragma once

#include <emmintrin.h>

#include "sparkweave/core/containers.h"
#include "sparkweave/core/platform.h"
#include "sparkweave/model/graphs.h"

struct fyr_effect_library;
struct fyr_effect_descriptor;

// Easing types (a graph's easing_type). Types without an entry behave as
// Linear and have an empty name.
#define FYR_EASING_CONSTANT 0u
#define FYR_EASING_IN_QUAD 4u           // "Ease In Quad": x^3
#define FYR_EASING_OUT_QUAD 5u          // "Ease Out Quad": 1 - (1 - x)^3
#define FYR_EASING_IN_OUT_CUBIC 6u      // "Ease In Out Cubic"
#define FYR_EASING_LINEAR 16u           // "Linear"
#define FYR_EASING_SMOOTH_STEP 17u      // "Smooth Step"
#define FYR_EASING_OUT_IN_CUBIC 18u     // "Ease Out In Cubic"

// The oscillator's turn constant (not the nearest float to 2 pi).
#define FYR_GRAPH_OSCILLATOR_TURN 6.28318f

typedef f32 (*fyr_easing_function)(f32 x);
typedef __m128 (*fyr_easing_function_x4)(__m128 x);

// The scalar and the 4-wide easing function of an easing type (identity for
// types without an entry). Kernels fetch the 4-wide one once per emitter and
// graph.
fyr_easing_function fyr__get_easing_function(u32 type);
fyr_easing_function_x4 fyr__get_easing_function_x4(u32 type);
// Name of an easing type ("Constant" has stored length 9); a type without an
// entry gives an empty string of stored length 0.
fyr_str32 fyr__get_easing_name(u32 type);
// Name of a colour interpolation mode: "Linear SRGB", "OKLCH", "HSL",
// "Linear RGB", or "Unknown" for any other value.
fyr_str32 fyr__get_color_interpolation_name(u32 mode);

// Bezier value of a multi-node graph at x, without oscillator. Needs nodes.
f32 fyr__evaluate_graph_curve(const fyr_graph *graph, f32 x);
// A reader of one multi-node graph's Bezier curve at ascending x: each read
// starts its node search where the last one ended, and gives exactly the value
// fyr__evaluate_graph_curve gives at that x (nodes in any order included).
// Start it with {graph, 1}; x must never go down between reads.
struct fyr_graph_curve_walk {
    const fyr_graph *graph;
    u32 next;  // the first node that can still lie beyond x (never node 0)
};
f32 fyr__walk_graph_curve(fyr_graph_curve_walk *walk, f32 x);
// The segment a walk reads at some x: the curve there is the cubic Bezier of
// the four control values c at parameter (x - from) / width (c[0] alone when
// width is not above 0).
struct fyr_graph_curve_span {
    f32 from, width;
    f32 c[4];
};
// Moves the walk to x as a read would and gives the segment its reads use
// from x up to (not including) *end; past the last node, a constant segment
// of the last node's value with an infinite end. False (span unusable) when a
// number of it is not finite or x lies before the segment's start.
bool fyr__walk_graph_curve_span(fyr_graph_curve_walk *walk, f32 x, fyr_graph_curve_span *span, f32 *end);
// Bezier value times the oscillator factor (applied when phase, easing type,
// amplitude and frequency are not 0 and the oscillator is enabled); 0 for a
// graph without nodes.
f32 fyr__evaluate_graph(const fyr_graph *graph, f32 x, f32 phase);
// Value of a two-node easing graph at x (0 to 1).
f32 fyr__evaluate_easing_graph(const fyr_graph *graph, f32 x);
// Four lanes of an easing graph from its compiled vectors (start, end and
// handles, oscillator), through the given 4-wide easing function.
__m128 fyr__evaluate_easing_graph_x4(const fyr_graph *graph, fyr_easing_function_x4 easing, __m128 x);
// Straight-line interpolation between the node values around x.
f32 fyr__evaluate_graph_linear(const fyr_graph *graph, f32 x);
// The same in linear light: values decoded from the sRGB curve, interpolated,
// encoded again.
f32 fyr__evaluate_graph_linear_light(const fyr_graph *graph, f32 x);
// 0 without nodes; else the last node's x, except 1000 / rate when two or
// more nodes end at x exactly 0.
f32 fyr__get_graph_length(const fyr_graph *graph, f32 rate);

// Copies the four oscillator numbers into compiled vectors 0 to 3.
void fyr__set_graph_oscillator_data(fyr_graph *graph);
// Prepares one graph: multi-node types become Linear multi-node graphs; easing
// types are cut to two nodes (start, end at x 1) and their compiled start,
// end and handle vectors written. An easing graph without nodes is left as it
// is.
void fyr__compile_easing_graph(fyr_graph *graph);
// Compiles every graph of the descriptor's attribute set (a folder compiles its
// children instead); with recursive set, the children follow.
void fyr__compile_descriptor_graphs(fyr_effect_descriptor *descriptor, bool recursive);
// Runs once after a library was read: compiles every graph set, rebuilds the
// colour ramp atlas and writes each particle emitter's ramp position into its
// GPU data record.
void fyr__compile_library_graphs(fyr_effect_library *library);
