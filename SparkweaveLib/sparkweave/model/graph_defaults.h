// Default nodes of attribute graphs: every graph of a new effect, emitter or
// transform set starts from a fixed default (one node, or two for the
// gradient-map and over-time weight graphs), and a library load fills every
// graph that the file gave no node with its fill default.
#pragma once

#include "sparkweave/core/platform.h"
#include "sparkweave/model/graph_types.h"

struct fyr_graph;
struct fyr_effect_descriptor;

// The default of one graph of a set: the default for a new set and the one
// used when a loaded graph is filled (they differ for a few graphs).
struct fyr_graph_default {
    u32 graph_type;
    u32 range_kind;
    f32 value;
    u32 fill_range_kind;
    f32 fill_value;
};

// The default table of a set kind (FYR_GRAPH_SET_EFFECT, _PARTICLE_EMITTER,
// _RIBBON_EMITTER or _TRANSFORM), in set index order; count receives the
// number of graphs. Null (count 0) for any other kind.
const fyr_graph_default *fyr__get_graph_default_table(u32 set_kind, u32 *count);

// Reset every graph of the descriptor's attribute set (effect, particle
// emitter or ribbon emitter set) or transform set to its default for a new
// set: easing Linear, nodes removed, the default node(s) added when nodes is
// true, range kind and graph type stored, graph compiled.
void fyr__reset_effect_graphs(fyr_effect_descriptor *descriptor, bool nodes);
void fyr__reset_emitter_graphs(fyr_effect_descriptor *descriptor, bool nodes);
void fyr__reset_ribbon_emitter_graphs(fyr_effect_descriptor *descriptor, bool nodes);
void fyr__reset_transform_graphs(fyr_effect_descriptor *descriptor, bool nodes);

// Reset one graph: easing Linear, all nodes removed, the default node(s) for
// the range kind and value when nodes is true, range kind stored, graph
// compiled. The graph type stays. Kind 23 gives (0, 0) and the curve node
// (1, 1); kind 29 gives (0, 0) and (1, 1); any other kind (0, value).
void fyr__reset_graph_to_default(fyr_graph *graph, f32 value, u32 range_kind, bool nodes);

// Remove all nodes and, when nodes is true, add the default node(s); easing
// and range kind stay and the graph is not compiled. Only kind 23 gets two
// nodes here; kind 29 gets the single node (0, value).
void fyr__reset_graph_nodes(fyr_graph *graph, f32 value, u32 range_kind, bool nodes);

// Fill every graph without nodes of the descriptor's transform set, then of
// its attribute set (by descriptor type: 0 effect, 1 particle emitter,
// 2 ribbon emitter), with its fill default. Graphs with nodes stay as they
// are. Both sets must exist.
void fyr__fill_empty_graphs(fyr_effect_descriptor *descriptor);
