// Default nodes of attribute graphs for new sets and for graphs that a
// library load left without nodes.
#include "sparkweave/model/graph_defaults.h"

#include "sparkweave/model/graph_eval.h"
#include "sparkweave/model/graphs.h"
#include "sparkweave/model/library.h"

// ---------------------------------------------------------------------------
// Default tables, one row per graph in set index order. The value of the
// two-node kinds (23, 29) is not used.

static const fyr_graph_default fyr__effect_defaults[] = {
    // type, kind, value, fill kind, fill value
    {0, 0, 1.0f, 0, 1.0f},  // global_life
    {1, 0, 1.0f, 0, 1.0f},  // global_amount
    {2, 0, 1.0f, 0, 1.0f},  // global_velocity
    {3, 0, 1.0f, 0, 1.0f},  // global_noise
    {4, 0, 1.0f, 0, 1.0f},  // global_width
    {5, 0, 1.0f, 0, 1.0f},  // global_height
    {6, 0, 1.0f, 0, 1.0f},  // global_weight
    {7, 2, 1.0f, 2, 1.0f},  // global_roll_spin
    {8, 2, 1.0f, 2, 1.0f},  // global_pitch_spin
    {9, 2, 1.0f, 2, 1.0f},  // global_yaw_spin
    {10, 0, 1.0f, 0, 1.0f},  // global_stretch
    {11, 0, 1.0f, 0, 1.0f},  // global_overall_scale
    {12, 0, 1.0f, 0, 1.0f},  // global_intensity
    {13, 0, 1.0f, 0, 1.0f},  // global_splatter
    {14, 0, 1.0f, 0, 1.0f},  // global_emitter_width
    {15, 0, 1.0f, 0, 1.0f},  // global_emitter_height
    {16, 0, 1.0f, 0, 1.0f},  // global_emitter_depth
};

static const fyr_graph_default fyr__particle_emitter_defaults[] = {
    // type, kind, value, fill kind, fill value
    {17, 3, 0.0f, 3, 0.0f},  // property_emission_pitch
    {18, 3, 0.0f, 3, 0.0f},  // property_emission_yaw
    {19, 5, 0.0f, 5, 0.0f},  // property_emission_range
    {20, 6, 0.0f, 6, 0.0f},  // property_splatter
    {21, 6, 1.0f, 6, 1.0f},  // property_emitter_width
    {22, 6, 1.0f, 6, 1.0f},  // property_emitter_height
    {23, 6, 1.0f, 6, 1.0f},  // property_emitter_depth
    {24, 6, 0.0f, 6, 0.0f},  // property_extrusion
    {25, 4, 6.2831855f, 4, 6.2831855f},  // property_arc_size
    {26, 4, 0.0f, 4, 0.0f},  // property_arc_offset
    {27, 8, 1000.0f, 8, 1000.0f},  // base_life
    {28, 9, 1.0f, 9, 1.0f},  // base_amount
    {29, 10, 0.0f, 10, 0.0f},  // base_velocity
    {30, 6, 0.1f, 6, 0.1f},  // base_width
    {31, 6, 0.1f, 6, 0.1f},  // base_height
    {32, 11, 0.0f, 11, 0.0f},  // base_weight
    {33, 15, 0.0f, 15, 0.0f},  // base_pitch_spin
    {34, 15, 0.0f, 15, 0.0f},  // base_yaw_spin
    {35, 15, 0.0f, 15, 0.0f},  // base_roll_spin
    {36, 0, 0.0f, 0, 0.0f},  // base_noise_offset
    {37, 8, 0.0f, 8, 0.0f},  // variation_life
    {38, 9, 0.0f, 9, 0.0f},  // variation_amount
    {39, 10, 0.0f, 10, 0.0f},  // variation_velocity
    {40, 6, 0.0f, 6, 0.0f},  // variation_width
    {41, 6, 0.0f, 6, 0.0f},  // variation_height
    {42, 12, 0.0f, 12, 0.0f},  // variation_weight
    {43, 0, 0.0f, 0, 0.0f},  // variation_path_trajectory_scale
    {44, 16, 0.0f, 16, 0.0f},  // variation_pitch_spin
    {45, 16, 0.0f, 16, 0.0f},  // variation_yaw_spin
    {46, 16, 0.0f, 16, 0.0f},  // variation_roll_spin
    {47, 13, 0.0f, 13, 0.0f},  // variation_noise_offset
    {48, 14, 300.0f, 14, 300.0f},  // variation_noise_resolution
    {49, 14, 1.0f, 14, 1.0f},  // variation_motion_randomness
    {50, 20, 1.0f, 20, 1.0f},  // overtime_red
    {51, 20, 1.0f, 20, 1.0f},  // overtime_green
    {52, 20, 1.0f, 20, 1.0f},  // overtime_blue
    {53, 26, 0.0f, 26, 0.0f},  // overtime_blendfactor
    {55, 0, 1.0f, 0, 1.0f},  // overtime_velocity_adjuster
    {57, 28, 1.0f, 28, 1.0f},  // overtime_intensity
    {58, 26, 1.0f, 26, 0.0f},  // overtime_alpha_sharpness
    {59, 26, 1.0f, 26, 1.0f},  // overtime_curved_alpha
    {54, 28, 1.0f, 28, 1.0f},  // overtime_heat_response
    {60, 29, 0.0f, 29, 0.0f},  // overtime_gradient_mapper
    {61, 22, 1.0f, 22, 1.0f},  // overtime_velocity
    {62, 27, 1.0f, 27, 1.0f},  // overtime_width
    {63, 27, 1.0f, 27, 1.0f},  // overtime_height
    {65, 23, 0.0f, 23, 0.0f},  // overtime_weight
    {66, 21, 0.0f, 21, 1.0f},  // overtime_pitch_spin
    {67, 21, 0.0f, 21, 1.0f},  // overtime_yaw_spin
    {68, 21, 0.0f, 21, 1.0f},  // overtime_roll_spin
    {69, 27, 0.0f, 27, 0.0f},  // overtime_stretch
    {70, 19, 20.0f, 18, 0.0f},  // overtime_velocity_turbulance (20: the top of kind 19)
    {71, 27, 0.0f, 27, 0.0f},  // overtime_direction_turbulance
    {72, 24, 0.0f, 24, 0.0f},  // overtime_direction
    {73, 27, 1.0f, 27, 1.0f},  // overtime_noise_resolution
    {74, 27, 0.0f, 27, 0.0f},  // overtime_motion_randomness
    {85, 27, 1.0f, 27, 1.0f},  // factor_life
    {86, 27, 1.0f, 27, 1.0f},  // factor_size
    {87, 27, 1.0f, 27, 1.0f},  // factor_velocity
    {88, 27, 1.0f, 27, 1.0f},  // factor_intensity
};

static const fyr_graph_default fyr__ribbon_emitter_defaults[] = {
    // type, kind, value, fill kind, fill value
    {20, 6, 0.0f, 6, 0.0f},  // property_splatter
    {21, 6, 0.0f, 6, 1.0f},  // property_emitter_width
    {22, 6, 0.0f, 6, 1.0f},  // property_emitter_height
    {23, 6, 0.0f, 6, 1.0f},  // property_emitter_depth
    {24, 6, 0.0f, 6, 0.0f},  // property_extrusion
    {25, 4, 6.2831855f, 4, 6.2831855f},  // property_arc_size
    {26, 4, 0.0f, 4, 0.0f},  // property_arc_offset
    {27, 8, 1000.0f, 8, 1000.0f},  // base_life
    {28, 9, 1.0f, 9, 1.0f},  // base_amount
    {30, 6, 0.2f, 6, 0.2f},  // base_width
    {37, 8, 0.0f, 8, 0.0f},  // variation_life
    {38, 9, 0.0f, 9, 0.0f},  // variation_amount
    {40, 6, 0.0f, 6, 0.0f},  // variation_width
    {50, 20, 1.0f, 20, 1.0f},  // overtime_red
    {51, 20, 1.0f, 20, 1.0f},  // overtime_green
    {52, 20, 1.0f, 20, 1.0f},  // overtime_blue
    {53, 26, 0.0f, 26, 0.0f},  // overtime_blendfactor
    {57, 28, 1.0f, 28, 1.0f},  // overtime_intensity
    {58, 26, 1.0f, 26, 0.0f},  // overtime_alpha_sharpness
    {59, 26, 1.0f, 26, 1.0f},  // overtime_curved_alpha
    {60, 29, 0.0f, 29, 0.0f},  // overtime_gradient_mapper
    {54, 28, 1.0f, 28, 1.0f},  // overtime_heat_response
    {62, 27, 1.0f, 27, 1.0f},  // overtime_width
    {64, 27, 1.0f, 27, 1.0f},  // overtime_overall_scale
    {75, 32, 0.0f, 27, 0.0f},  // overtime_uv_offset_y
    {76, 32, 1.0f, 27, 1.0f},  // overtime_uv_scale_y
    {77, 26, 0.0f, 26, 0.0f},  // overtime_clip_start
    {78, 26, 1.0f, 26, 1.0f},  // overtime_clip_end
    {79, 28, 1.0f, 28, 1.0f},  // overlength_intensity
    {80, 26, 1.0f, 26, 1.0f},  // overlength_alpha_sharpness
    {81, 26, 1.0f, 26, 1.0f},  // overlength_curved_alpha
    {82, 29, 0.0f, 29, 0.0f},  // overlength_gradient_map
    {83, 27, 1.0f, 27, 1.0f},  // overlength_width
    {84, 25, 0.0f, 25, 0.0f},  // overlength_fixed_angle
};

static const fyr_graph_default fyr__transform_defaults[] = {
    // type, kind, value, fill kind, fill value
    {89, 3, 0.0f, 3, 0.0f},  // transform_roll
    {90, 3, 0.0f, 3, 0.0f},  // transform_pitch
    {91, 3, 0.0f, 3, 0.0f},  // transform_yaw
    {92, 7, 0.0f, 7, 0.0f},  // transform_translate_x
    {93, 7, 0.0f, 7, 0.0f},  // transform_translate_y
    {94, 7, 0.0f, 7, 0.0f},  // transform_translate_z
};

const fyr_graph_default *fyr__get_graph_default_table(u32 set_kind, u32 *count) {
    const fyr_graph_default *table = nullptr;
    u32 n = 0;
    switch (set_kind) {
    case FYR_GRAPH_SET_EFFECT:
        table = fyr__effect_defaults;
        n = sizeof(fyr__effect_defaults) / sizeof(fyr__effect_defaults[0]);
        break;
    case FYR_GRAPH_SET_PARTICLE_EMITTER:
        table = fyr__particle_emitter_defaults;
        n = sizeof(fyr__particle_emitter_defaults) / sizeof(fyr__particle_emitter_defaults[0]);
        break;
    case FYR_GRAPH_SET_RIBBON_EMITTER:
        table = fyr__ribbon_emitter_defaults;
        n = sizeof(fyr__ribbon_emitter_defaults) / sizeof(fyr__ribbon_emitter_defaults[0]);
        break;
    case FYR_GRAPH_SET_TRANSFORM:
        table = fyr__transform_defaults;
        n = sizeof(fyr__transform_defaults) / sizeof(fyr__transform_defaults[0]);
        break;
    default:
        break;
    }
    if (count) *count = n;
    return table;
}

// ---------------------------------------------------------------------------
// One graph

// Range kinds whose default is two nodes.
#define FYR__KIND_CURVE_PAIR 23u     // (0, 0) and the curve node (1, 1)
#define FYR__KIND_GRADIENT_PAIR 29u  // (0, 0) and (1, 1)

static void fyr__add_default_node(fyr_graph *graph, f32 x, f32 value, u32 flags, f32 left_x, f32 left_y,
                                  f32 right_x, f32 right_y) {
    // The node goes in exactly as the default gives it. Every default of the
    // tables lies inside its range kind, so a load (which cuts nodes to the
    // range) gives back the same node.
    const fyr_graph_node node = fyr__make_graph_node(x, value, flags, left_x, left_y, right_x, right_y);
    fyr__add_graph_node(graph, &node);
}

// The default node(s) of a kind. Without gradient_pair only kind 23 gets two
// nodes (the graph editor's curve reset gives kind 29 a single node).
static void fyr__add_default_nodes(fyr_graph *graph, f32 value, u32 range_kind, bool gradient_pair) {
    if (range_kind == FYR__KIND_CURVE_PAIR) {
        fyr__add_default_node(graph, 0.0f, 0.0f, 0, 0.0f, 0.0f, 0.0f, 0.0f);
        fyr__add_default_node(graph, 1.0f, 1.0f, FYR_GRAPH_NODE_CURVE_HANDLES, 0.0f, 1.0f, 1.0f, 1.0f);
    } else if (range_kind == FYR__KIND_GRADIENT_PAIR && gradient_pair) {
        fyr__add_default_node(graph, 0.0f, 0.0f, 0, 0.0f, 0.0f, 0.0f, 0.0f);
        fyr__add_default_node(graph, 1.0f, 1.0f, 0, 0.0f, 0.0f, 0.0f, 0.0f);
    } else {
        fyr__add_default_node(graph, 0.0f, value, 0, 0.0f, 0.0f, 0.0f, 0.0f);
    }
}

void fyr__reset_graph_to_default(fyr_graph *graph, f32 value, u32 range_kind, bool nodes) {
    graph->easing_type = FYR_EASING_LINEAR;
    fyr__clear_graph_nodes(graph);
    // The kind goes in before the nodes, so nothing is measured against the
    // kind the graph held before.
    fyr__set_graph_range_kind(graph, range_kind);
    if (nodes) fyr__add_default_nodes(graph, value, range_kind, true);
    fyr__compile_easing_graph(graph);
}

void fyr__reset_graph_nodes(fyr_graph *graph, f32 value, u32 range_kind, bool nodes) {
    fyr__clear_graph_nodes(graph);
    if (nodes) fyr__add_default_nodes(graph, value, range_kind, false);
}

// ---------------------------------------------------------------------------
// Sets

static fyr_graph_set *fyr__descriptor_set(fyr_effect_descriptor *descriptor, u32 index) {
    fyr_effect_library *library = descriptor ? descriptor->library : nullptr;
    if (!library || index == FYR_INVALID_INDEX || index >= library->graph_sets.count) return nullptr;
    return fyr__get_graph_set(library, index);
}

// The default table of a set kind, cut to the graphs the set holds.
static const fyr_graph_default *fyr__set_defaults(const fyr_graph_set *set, u32 set_kind, u32 *count) {
    const fyr_graph_default *table = fyr__get_graph_default_table(set_kind, count);
    const u32 graphs = fyr__get_set_graph_count(set);
    if (*count > graphs) *count = graphs;
    return table;
}

// Resets every graph of the set that the table covers, in index order.
static void fyr__reset_set(fyr_graph_set *set, u32 set_kind, bool nodes) {
    if (!set) return;
    u32 count = 0;
    const fyr_graph_default *table = fyr__set_defaults(set, set_kind, &count);
    for (u32 i = 0; i < count; ++i) {
        fyr_graph *graph = fyr__get_set_graph(set, i);
        // The type is stored last: a fresh graph compiles as a multi-node graph.
        fyr__reset_graph_to_default(graph, table[i].value, table[i].range_kind, nodes);
        graph->graph_type = table[i].graph_type;
    }
}

void fyr__reset_effect_graphs(fyr_effect_descriptor *descriptor, bool nodes) {
    fyr__reset_set(fyr__descriptor_set(descriptor, descriptor->graph_set_index), FYR_GRAPH_SET_EFFECT, nodes);
}

void fyr__reset_emitter_graphs(fyr_effect_descriptor *descriptor, bool nodes) {
    fyr__reset_set(fyr__descriptor_set(descriptor, descriptor->graph_set_index), FYR_GRAPH_SET_PARTICLE_EMITTER,
                   nodes);
}

void fyr__reset_ribbon_emitter_graphs(fyr_effect_descriptor *descriptor, bool nodes) {
    fyr__reset_set(fyr__descriptor_set(descriptor, descriptor->graph_set_index), FYR_GRAPH_SET_RIBBON_EMITTER,
                   nodes);
}

void fyr__reset_transform_graphs(fyr_effect_descriptor *descriptor, bool nodes) {
    fyr__reset_set(fyr__descriptor_set(descriptor, descriptor->transform_graph_set_index), FYR_GRAPH_SET_TRANSFORM,
                   nodes);
}

// Gives every graph of the set without nodes its fill default.
static void fyr__fill_set(fyr_graph_set *set, u32 set_kind) {
    if (!set) return;
    u32 count = 0;
    const fyr_graph_default *table = fyr__set_defaults(set, set_kind, &count);
    for (u32 i = 0; i < count; ++i) {
        fyr_graph *graph = fyr__get_set_graph(set, i);
        if (fyr__get_graph_node_count(graph) != 0) continue;
        fyr__reset_graph_to_default(graph, table[i].fill_value, table[i].fill_range_kind, true);
    }
}

void fyr__fill_empty_graphs(fyr_effect_descriptor *descriptor) {
    if (!descriptor) return;
    u32 set_kind;
    switch (descriptor->type) {
    case FYR_DESCRIPTOR_EFFECT: set_kind = FYR_GRAPH_SET_EFFECT; break;
    case FYR_DESCRIPTOR_PARTICLE_EMITTER: set_kind = FYR_GRAPH_SET_PARTICLE_EMITTER; break;
    case FYR_DESCRIPTOR_RIBBON_EMITTER: set_kind = FYR_GRAPH_SET_RIBBON_EMITTER; break;
    default: return;  // folders own no graphs
    }
    fyr__fill_set(fyr__descriptor_set(descriptor, descriptor->transform_graph_set_index), FYR_GRAPH_SET_TRANSFORM);
    fyr__fill_set(fyr__descriptor_set(descriptor, descriptor->graph_set_index), set_kind);
}
