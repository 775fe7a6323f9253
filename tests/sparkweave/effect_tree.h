// Builds small effect libraries in memory: effects with particle emitters made
// the way the editor makes them (every record allocated, graphs reset to their
// defaults), and graphs set to given nodes. Free of the test framework, so the
// benchmarks build their libraries with it too.
#pragma once

#include <initializer_list>
#include <utility>

#include <sparkweave/sparkweave.h>

namespace fyr_test {

inline fyr_graph *set_graph(fyr_effect_library *library, u32 set_index, u32 type) {
    fyr_graph_set *set = fyr__get_graph_set(library, set_index);
    u32 index = fyr__get_graph_set_index_of_type((u32)set->set_kind, type);
    return fyr__get_set_graph(set, index);
}

// Graph of a type in a descriptor's attribute set.
inline fyr_graph *graph_of(fyr_effect_descriptor *d, u32 type) {
    return set_graph(d->library, d->graph_set_index, type);
}

inline fyr_graph_set *set_of(fyr_effect_descriptor *d) { return fyr__get_graph_set(d->library, d->graph_set_index); }

// Replaces the graph's nodes with plain nodes (x, value) in order, with
// automatic handles, and renumbers them; the graph is not compiled.
inline void set_raw_nodes(fyr_graph *graph, std::initializer_list<std::pair<f32, f32>> nodes) {
    fyr__clear_graph_nodes(graph);
    for (auto [x, v] : nodes) fyr__insert_graph_node(graph, x, v, 0, x, v, x, v);
    fyr__reindex_graph_nodes(graph);
}

// set_raw_nodes, then compiled: multi-node graphs end up as the editor
// leaves them.
inline void set_nodes(fyr_graph *graph, std::initializer_list<std::pair<f32, f32>> nodes) {
    set_raw_nodes(graph, nodes);
    fyr__compile_easing_graph(graph);
}

// A particle emitter under `effect`, with all its records and default graphs.
inline fyr_effect_descriptor *add_particle_emitter(fyr_effect_descriptor *effect, const char *name) {
    return fyr__add_particle_emitter(effect, name);
}

// An enabled particle emitter of an emission type under `effect`.
inline fyr_effect_descriptor *add_enabled_emitter(fyr_effect_descriptor *effect, const char *name, u32 emission_type) {
    fyr_effect_descriptor *d = add_particle_emitter(effect, name);
    d->option_flags |= FYR_OPTION_ENABLED;
    fyr__get_emitter_properties(d)->emission_type = emission_type;
    return d;
}

// Repeatable pseudo-random numbers in [0, 1) for generated test data.
struct TestRandom {
    u32 seed;
    f32 next() {
        seed = seed * 1664525u + 1013904223u;
        return (f32)(seed >> 8) / (f32)(1u << 24);
    }
};

// Gives every multi-node graph of a set three nodes spread over its range
// (the middle one a curve node) and an enabled oscillator.
inline void decorate_graph_set(fyr_effect_library *library, u32 set_index, TestRandom &random,
                               f32 frequency_scale = 1.0f) {
    fyr_graph_set *set = fyr__get_graph_set(library, set_index);
    for (u32 g = 0; g < fyr__get_set_graph_count(set); ++g) {
        fyr_graph *graph = fyr__get_set_graph(set, g);
        if (fyr__is_easing_graph_type(graph->graph_type)) continue;
        fyr_graph_range range = fyr__get_graph_range((u32)graph->range_kind);
        for (u32 n = 1; n <= 3; ++n) {
            const f32 x = range.x_min + (range.x_max - range.x_min) * (0.2f * n + 0.05f * random.next());
            const f32 v = range.value_min + (range.value_max - range.value_min) * random.next();
            fyr__add_graph_node_at(graph, x, v, n == 2 ? FYR_GRAPH_NODE_LOADED_CURVE : 0, x - 1, v, x + 1, v);
        }
        graph->oscillator_frequency = frequency_scale * random.next();
        graph->flags |= FYR_GRAPH_ENABLE_OSCILLATOR;
    }
}

}  // namespace fyr_test
