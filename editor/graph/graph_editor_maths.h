// The graph editor's arithmetic, kept apart from drawing: easing curves, the
// snapping of dragged nodes, the view rectangle a graph is first fitted to,
// curve sampling, the graph presets and the scaling of nodes to a loop length.
#pragma once

#include <sparkweave/sparkweave.h>

namespace fyr_editor {

// The value of an easing type at x in [0, 1] (the particle library's easing
// functions; types without a function give x, Constant gives 0).
f32 EvaluateEasing(u32 easing_type, f32 x);

// Whether a graph copied from a graph of type `clipboard_type` may be pasted
// over a graph of type `graph_type`: both angle graphs, both the direction
// graph, both effect globals, both lifetime graphs, both value graphs, or
// both of type 55.
bool CanPasteGraph(i32 clipboard_type, i32 graph_type);

// A dragged node's frame: the nearest multiple of 5 unless `fine`.
f32 SnapNodeFrame(f32 frame, bool fine);
// A dragged value with snapping on: angles (radians) to the nearest 22.5
// degrees; other values to the nearest multiple of the power of ten nearest
// to `ten_pixel_span` (the value distance of 10 pixels); unchanged when that
// span is below 2.2e-16.
f64 SnapNodeValue(f64 value, bool angle, f64 ten_pixel_span);

// The rectangle (from x 0) a graph of a range kind is first fitted to.
struct FitRectangle {
    f32 x_max, y_min, y_max;
};
FitRectangle GraphFitRectangle(i32 range_kind);

// The oscillator factor of a graph at u (seconds for multi-node graphs, the
// eased parameter for easing graphs); 1 when the oscillator is not active.
bool IsOscillatorActive(const fyr_graph *graph);
f64 OscillatorFactor(const fyr_graph *graph, f64 u);

// Appends 101 samples of the segment from node `previous` to `next` to the
// sample lists (f64 each; `oscillated` may be null): eased by `easing_type`,
// Bezier values for multi-node or Bezier-sampled graphs, times the
// oscillator factor. `plain_*` receive the values without the oscillator
// when both are given and the oscillator is active.
void SampleGraphSegment(const fyr_graph *graph, u32 easing_type, const fyr_graph_node *previous,
                        const fyr_graph_node *next, fyr_vector *xs, fyr_vector *ys, fyr_vector *plain_xs,
                        fyr_vector *plain_ys);

// The height and length of a preset for a graph of this range kind; `loop`
// is the loop length of the graph's owner (0 when none).
f32 GraphPresetHeight(i32 range_kind);
f32 GraphPresetLength(i32 range_kind, f32 loop);
// Replaces the graph's nodes by preset 1-12 of height h and length m.
void ApplyGraphPresetNodes(fyr_graph *graph, i32 preset, f32 m, f32 h);

// Multiplies every node frame and handle x by `factor`, keeping the frames
// inside the graph's range and the first node at the range's start; false
// (nothing changed) when the factor is not a finite positive number.
bool ScaleGraphFrames(fyr_graph *graph, f64 factor);
// Loop length / the last node's frame, or 0 when the graph cannot be scaled
// (fewer than two nodes, or a last frame at or below 0).
f64 LoopScaleFactor(const fyr_graph *graph, f32 loop_length);

}  // namespace fyr_editor
