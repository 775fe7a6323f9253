// What the insights reports are written with: appending lines and text to a
// markdown stream, and the tests on attribute graphs that every report rule
// shares (does a graph vary, is it used, how many of its nodes are not 0).
//
// A report stream holds text with its terminating zero, like every text
// stream of the editor. Names of library items are always passed as
// arguments, never as formats.
#pragma once

#include <sparkweave/sparkweave.h>

#include <initializer_list>

namespace fyr_editor {

// The word the per-second value messages use for their unit.
inline constexpr const char *kInsightsUnits = "units";

// The text, then a line break.
void InsightsLine(fyr_stream *out, const char *format, ...) __attribute__((format(printf, 2, 3)));
// The text alone.
void InsightsText(fyr_stream *out, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Empties a text stream, keeping its storage.
void ClearInsightsText(fyr_stream *out);
// Whether the stream holds at least one character before its terminator.
bool HasInsightsText(const fyr_stream *out);
// A report rule: its line, written when it applies.
struct InsightsRule {
    bool applies;
    const char *line;
};
// The lines of the rules that apply, in order, each on a line of its own.
void WriteInsightsRules(fyr_stream *out, std::initializer_list<InsightsRule> rules);
// A section gathered apart: its heading line and its text, when it holds
// any (whether it did).
bool WriteInsightsSection(fyr_stream *out, const char *heading, const fyr_stream *section);

// The item's graph of a type: its transform set's for the transform types,
// its attribute set's for the others; null when the item has no such set
// or its set has no graph of the type.
const fyr_graph *ItemGraphOfType(const fyr_effect_descriptor *item, u32 type);

// Graph values; a missing (null) graph reads as a graph without nodes.
u32 GraphNodeCount(const fyr_graph *graph);
f32 GraphFirstValue(const fyr_graph *graph);  // 0 without nodes
f32 GraphLastValue(const fyr_graph *graph);   // 0 without nodes
f32 GraphLastFrame(const fyr_graph *graph);   // 0 without nodes
f32 GraphNodeValue(const fyr_graph *graph, u32 index);  // 0 past the last node
// Nodes whose value is not 0 (a count).
u32 GraphNonZeroNodes(const fyr_graph *graph);
bool GraphOscillates(const fyr_graph *graph);

// Whether the graph changes its value: an enabled oscillator with a
// frequency and an amplitude that are not 0; else, with two nodes or more,
// a node whose value differs from the node before it, or, when the graph
// samples Bezier curves, a handle of a segment that leaves the height of
// its node.
bool GraphVaries(const fyr_graph *graph);
// Whether the graph takes part: at least one node, and a first value above
// 0 or more than one node.
bool GraphIsUsed(const fyr_graph *graph);

}  // namespace fyr_editor
