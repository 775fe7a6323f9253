/*
 * Holds the constant tables for graph types and range kinds and answers questions about them by
 * indexed lookup. The type table is the source: at compile time it is inverted into one type list
 * per set kind, and at first use it is expanded, together with the aliases, into a list of names.
 * fyr__init_graph_names copies that list into the global store's map, and fyr__find_graph_index
 * reads the map, so a lookup by name needs that call first. The other functions read only the
 * tables and need no set-up. Out-of-range types and kinds give a marker, a null, a zero or a
 * fallback row instead of an index past a table.
 */
#include "sparkweave/model/graph_types.h"

#include <cstring>

#include "sparkweave/core/storage_map.h"
#include "sparkweave/core/store.h"
#include "sparkweave/model/graphs.h"

namespace {

// Short names for the table below.
constexpr u8 N = FYR_GRAPH_NO_SET_INDEX;
// Has the same value as N but belongs to the range kind column. It lies above the last range kind,
// so looking up limits with it selects the fallback row.
constexpr u8 NK = FYR_GRAPH_NO_RANGE_KIND;
constexpr u16 GLB = FYR_GRAPH_CLASS_GLOBAL;
constexpr u16 TRF = FYR_GRAPH_CLASS_TRANSFORM;
constexpr u16 EAS = FYR_GRAPH_CLASS_EASING;
constexpr u16 COL = FYR_GRAPH_CLASS_COLOR;
constexpr u16 DIR = FYR_GRAPH_CLASS_DIRECTION;
// Narrower than ANG: types 72 and 84 carry ANG without ANT, so they count as angle graphs but not
// as angle types.
constexpr u16 ANT = FYR_GRAPH_CLASS_ANGLE_TYPE;
constexpr u16 ANG = FYR_GRAPH_CLASS_ANGLE;
constexpr u16 VAL = FYR_GRAPH_CLASS_VALUE;
// Not the same as the over-time classes: type 72 is over time but has no lifetime bit, while type
// 73 has the lifetime bit without OTT.
constexpr u16 LIF = FYR_GRAPH_CLASS_LIFETIME;
// OTT and OTG differ in two rows: type 55 has only OTT and type 73 has only OTG. Merging the two
// bits would change the answers of the predicates for those types.
constexpr u16 OTT = FYR_GRAPH_CLASS_OVERTIME_TYPE;
constexpr u16 OTG = FYR_GRAPH_CLASS_OVERTIME;
constexpr u16 MOV = FYR_GRAPH_CLASS_MOVEMENT;
constexpr u16 OLG = FYR_GRAPH_CLASS_OVERLENGTH;
constexpr u16 FAC = FYR_GRAPH_CLASS_FACTOR;

// One row per graph type: name, index in the effect, particle emitter, ribbon
// emitter and transform set, range kind of a new graph, classes.
constexpr fyr_graph_type_info kGraphTypes[FYR_GRAPH_TYPE_COUNT + 1] = {
    /*  0 */ {"global_life", {0, N, N, N}, 0, GLB},
    /*  1 */ {"global_amount", {1, N, N, N}, 0, GLB},
    /*  2 */ {"global_velocity", {2, N, N, N}, 0, GLB},
    /*  3 */ {"global_noise", {3, N, N, N}, 0, GLB},
    /*  4 */ {"global_width", {4, N, N, N}, 0, GLB},
    /*  5 */ {"global_height", {5, N, N, N}, 0, GLB},
    /*  6 */ {"global_weight", {6, N, N, N}, 0, GLB},
    /*  7 */ {"global_roll_spin", {7, N, N, N}, 2, GLB},
    /*  8 */ {"global_pitch_spin", {8, N, N, N}, 2, GLB},
    /*  9 */ {"global_yaw_spin", {9, N, N, N}, 2, GLB},
    /* 10 */ {"global_stretch", {10, N, N, N}, 0, GLB},
    /* 11 */ {"global_overall_scale", {11, N, N, N}, 0, GLB},
    /* 12 */ {"global_intensity", {12, N, N, N}, 0, GLB},
    /* 13 */ {"global_splatter", {13, N, N, N}, 0, GLB},
    /* 14 */ {"global_emitter_width", {14, N, N, N}, 0, GLB},
    /* 15 */ {"global_emitter_height", {15, N, N, N}, 0, GLB},
    /* 16 */ {"global_emitter_depth", {16, N, N, N}, 0, GLB},
    /* 17 */ {"property_emission_pitch", {N, 0, N, N}, 3, ANT | ANG},
    /* 18 */ {"property_emission_yaw", {N, 1, N, N}, 3, ANT | ANG},
    /* 19 */ {"property_emission_range", {N, 2, N, N}, 5, ANT | ANG},
    /* 20 */ {"property_splatter", {N, 3, 0, N}, 6, VAL},
    /* 21 */ {"property_emitter_width", {N, 4, 1, N}, 6, VAL},
    /* 22 */ {"property_emitter_height", {N, 5, 2, N}, 6, VAL},
    /* 23 */ {"property_emitter_depth", {N, 6, 3, N}, 6, VAL},
    /* 24 */ {"property_extrusion", {N, 7, 4, N}, 6, VAL},
    /* 25 */ {"property_arc_size", {N, 8, 5, N}, 4, ANT | ANG},
    /* 26 */ {"property_arc_offset", {N, 9, 6, N}, 4, ANT | ANG},
    /* 27 */ {"base_life", {N, 10, 7, N}, 8, VAL},
    /* 28 */ {"base_amount", {N, 11, 8, N}, 9, VAL},
    /* 29 */ {"base_velocity", {N, 12, N, N}, 10, VAL},
    /* 30 */ {"base_width", {N, 13, 9, N}, 6, VAL},
    /* 31 */ {"base_height", {N, 14, N, N}, 6, VAL},
    /* 32 */ {"base_weight", {N, 15, N, N}, 11, VAL},
    /* 33 */ {"base_pitch_spin", {N, 16, N, N}, 15, ANT | ANG},
    /* 34 */ {"base_yaw_spin", {N, 17, N, N}, 15, ANT | ANG},
    /* 35 */ {"base_roll_spin", {N, 18, N, N}, 15, ANT | ANG},
    /* 36 */ {"base_noise_offset", {N, 19, N, N}, 0, VAL},
    /* 37 */ {"variation_life", {N, 20, 10, N}, 8, VAL},
    /* 38 */ {"variation_amount", {N, 21, 11, N}, 9, VAL},
    /* 39 */ {"variation_velocity", {N, 22, N, N}, 10, VAL},
    /* 40 */ {"variation_width", {N, 23, 12, N}, 6, VAL},
    /* 41 */ {"variation_height", {N, 24, N, N}, 6, VAL},
    /* 42 */ {"variation_weight", {N, 25, N, N}, 12, VAL},
    /* 43 */ {"variation_path_trajectory_scale", {N, 26, N, N}, 0, VAL},
    /* 44 */ {"variation_pitch_spin", {N, 27, N, N}, 16, ANT | ANG},
    /* 45 */ {"variation_yaw_spin", {N, 28, N, N}, 16, ANT | ANG},
    /* 46 */ {"variation_roll_spin", {N, 29, N, N}, 16, ANT | ANG},
    /* 47 */ {"variation_noise_offset", {N, 30, N, N}, 13, VAL},
    /* 48 */ {"variation_noise_resolution", {N, 31, N, N}, 14, VAL},
    /* 49 */ {"variation_motion_randomness", {N, 32, N, N}, 14, VAL},
    /* 50 */ {"overtime_red", {N, 33, 13, N}, 20, COL | LIF | OTT | OTG},
    /* 51 */ {"overtime_green", {N, 34, 14, N}, 20, COL | LIF | OTT | OTG},
    /* 52 */ {"overtime_blue", {N, 35, 15, N}, 20, COL | LIF | OTT | OTG},
    /* 53 */ {"overtime_blendfactor", {N, 36, 16, N}, 26, COL | LIF | OTT | OTG},
    /* 54 */ {"overtime_heat_response", {N, 41, 21, N}, 28, COL | LIF | OTT | OTG},
    /* 55 */ {"overtime_velocity_adjuster", {N, 37, N, N}, 0, OTT},
    /* 56 */ {"", {N, N, N, N}, NK, LIF | OTT | OTG},
    /* 57 */ {"overtime_intensity", {N, 38, 17, N}, 28, EAS | LIF | OTT | OTG},
    /* 58 */ {"overtime_alpha_sharpness", {N, 39, 18, N}, 26, EAS | LIF | OTT | OTG},
    /* 59 */ {"overtime_curved_alpha", {N, 40, 19, N}, 26, EAS | LIF | OTT | OTG},
    /* 60 */ {"overtime_gradient_mapper", {N, 42, 20, N}, 29, EAS | LIF | OTT | OTG},
    /* 61 */ {"overtime_velocity", {N, 43, N, N}, 22, EAS | LIF | OTT | OTG | MOV},
    /* 62 */ {"overtime_width", {N, 44, 22, N}, 27, EAS | LIF | OTT | OTG},
    /* 63 */ {"overtime_height", {N, 45, N, N}, 27, EAS | LIF | OTT | OTG},
    /* 64 */ {"overtime_overall_scale", {N, N, 23, N}, 27, EAS | LIF | OTT | OTG},
    /* 65 */ {"overtime_weight", {N, 46, N, N}, 23, EAS | LIF | OTT | OTG | MOV},
    /* 66 */ {"overtime_pitch_spin", {N, 47, N, N}, 21, EAS | LIF | OTT | OTG},
    /* 67 */ {"overtime_yaw_spin", {N, 48, N, N}, 21, EAS | LIF | OTT | OTG},
    /* 68 */ {"overtime_roll_spin", {N, 49, N, N}, 21, EAS | LIF | OTT | OTG},
    /* 69 */ {"overtime_stretch", {N, 50, N, N}, 27, EAS | LIF | OTT | OTG},
    /* 70 */ {"overtime_velocity_turbulance", {N, 51, N, N}, 19, EAS | LIF | OTT | OTG | MOV},
    /* 71 */ {"overtime_direction_turbulance", {N, 52, N, N}, 27, EAS | LIF | OTT | OTG},
    /* 72 */ {"overtime_direction", {N, 53, N, N}, 24, EAS | DIR | ANG | OTT | OTG},
    /* 73 */ {"overtime_noise_resolution", {N, 54, N, N}, 27, EAS | LIF | OTG | MOV},
    /* 74 */ {"overtime_motion_randomness", {N, 55, N, N}, 27, EAS | LIF | OTT | OTG | MOV},
    /* 75 */ {"overtime_uv_offset_y", {N, N, 24, N}, 32, EAS | LIF | OTT | OTG},
    /* 76 */ {"overtime_uv_scale_y", {N, N, 25, N}, 32, EAS | LIF | OTT | OTG},
    /* 77 */ {"overtime_clip_start", {N, N, 26, N}, 26, EAS | LIF | OTT | OTG},
    /* 78 */ {"overtime_clip_end", {N, N, 27, N}, 26, EAS | LIF | OTT | OTG},
    /* 79 */ {"overlength_intensity", {N, N, 28, N}, 28, EAS | VAL | OLG},
    /* 80 */ {"overlength_alpha_sharpness", {N, N, 29, N}, 26, EAS | VAL | OLG},
    /* 81 */ {"overlength_curved_alpha", {N, N, 30, N}, 26, EAS | VAL | OLG},
    /* 82 */ {"overlength_gradient_map", {N, N, 31, N}, 29, EAS | VAL | OLG},
    /* 83 */ {"overlength_width", {N, N, 32, N}, 27, EAS | VAL | OLG},
    /* 84 */ {"overlength_fixed_angle", {N, N, 33, N}, 25, EAS | ANG | VAL | OLG},
    /* 85 */ {"factor_life", {N, 56, N, N}, 27, EAS | VAL | FAC},
    /* 86 */ {"factor_size", {N, 57, N, N}, 27, EAS | VAL | FAC},
    /* 87 */ {"factor_velocity", {N, 58, N, N}, 27, EAS | VAL | FAC},
    /* 88 */ {"factor_intensity", {N, 59, N, N}, 27, EAS | VAL | FAC},
    /* 89 */ {"transform_roll", {N, N, N, 0}, 3, TRF | ANT | ANG},
    /* 90 */ {"transform_pitch", {N, N, N, 1}, 3, TRF | ANT | ANG},
    /* 91 */ {"transform_yaw", {N, N, N, 2}, 3, TRF | ANT | ANG},
    /* 92 */ {"transform_translate_x", {N, N, N, 3}, 7, TRF | VAL},
    /* 93 */ {"transform_translate_y", {N, N, N, 4}, 7, TRF | VAL},
    /* 94 */ {"transform_translate_z", {N, N, N, 5}, 7, TRF | VAL},
    /* 95 */ {"emitterGraphMaxIndex", {N, N, N, N}, NK, VAL},
};

// Set layouts, derived from the type table: the graph type at every index of
// every set kind.
constexpr u32 kSetSizes[FYR_GRAPH_SET_KIND_COUNT] = {FYR_EFFECT_SET_GRAPHS, FYR_PARTICLE_EMITTER_SET_GRAPHS,
                                                     FYR_RIBBON_EMITTER_SET_GRAPHS, FYR_TRANSFORM_SET_GRAPHS};

// The inverse of the type table's index columns: set kind and index give the type. A constexpr
// function builds it, so the static assertions below can check the table before the program runs.
struct SetLayouts {
    // Each row is as wide as the largest set, 60 entries. Shorter sets leave a tail of
    // FYR_GRAPH_NONE, for example entries 34 to 59 of the ribbon emitter row, so readers must stop
    // at the set's own size.
    u8 types[FYR_GRAPH_SET_KIND_COUNT][FYR_PARTICLE_EMITTER_SET_GRAPHS];
    // Number of different slots claimed per set kind, kept only for the static assertions.
    u32 filled[FYR_GRAPH_SET_KIND_COUNT];
};

// Marks all slots as empty, then lets each type claim its slot in the sets that list it. Type 27,
// for example, has indices 10 and 7, so it lands in slot 10 of the particle emitter row and slot 7
// of the ribbon emitter row.
constexpr SetLayouts make_set_layouts() {
    SetLayouts layouts{};
    // Zero cannot mean empty because type 0 is a real graph, so the slots are filled with
    // FYR_GRAPH_NONE before any claim is tested.
    for (u32 kind = 0; kind < FYR_GRAPH_SET_KIND_COUNT; ++kind)
        for (u32 i = 0; i < FYR_PARTICLE_EMITTER_SET_GRAPHS; ++i) layouts.types[kind][i] = FYR_GRAPH_NONE;
    // Stops before row 95, which stands for no graph and belongs to no set.
    for (u32 type = 0; type < FYR_GRAPH_TYPE_COUNT; ++type) {
        for (u32 kind = 0; kind < FYR_GRAPH_SET_KIND_COUNT; ++kind) {
            u8 index = kGraphTypes[type].set_index[kind];
            if (index == N) continue;
            // Only the first claim on an index inside the set is stored and counted. If a row's
            // index is moved by mistake onto another row's slot, its old slot stays empty, the
            // count ends one short and the build stops.
            if (index < kSetSizes[kind] && layouts.types[kind][index] == FYR_GRAPH_NONE) {
                layouts.types[kind][index] = (u8)type;
                ++layouts.filled[kind];
            }
        }
    }
    return layouts;
}

constexpr SetLayouts kSetLayouts = make_set_layouts();
// Every index of every set is held by exactly one type.
static_assert(kSetLayouts.filled[0] == FYR_EFFECT_SET_GRAPHS, "effect set layout");
// When a graph is added to a set, its size constant and the index column must change together, or
// the matching assertion fails.
static_assert(kSetLayouts.filled[1] == FYR_PARTICLE_EMITTER_SET_GRAPHS, "particle emitter set layout");
static_assert(kSetLayouts.filled[2] == FYR_RIBBON_EMITTER_SET_GRAPHS, "ribbon emitter set layout");
static_assert(kSetLayouts.filled[3] == FYR_TRANSFORM_SET_GRAPHS, "transform set layout");

// One row per range kind: the limits (x from 0 for every kind) and the two
// numbers the graph editor steps its widgets by.
struct RangeKindRow {
    // Kinds 0 to 17 run to 20000 and kinds 18 to 33 run to 1, so the choice of kind also decides
    // the scale of a graph's x axis.
    f32 x_max;
    f32 value_min;
    f32 value_max;
    f32 first;
    f32 second;
};

// The position in this array is the kind number stored in the type table, so inserting a row in
// the middle would shift the limits of the types that use later kinds.
constexpr RangeKindRow kRangeKinds[FYR_GRAPH_RANGE_KIND_COUNT] = {
    /*  0 */ {20000.0f, 0.0f, 20.0f, 0.001f, 0.001f},
    /*  1 */ {20000.0f, 1.0f, 1.0f, 1.0f, 0.1f},
    /*  2 */ {20000.0f, -20.0f, 20.0f, 1.0f, 0.1f},
    /*  3 */ {20000.0f, -1080.0f, 1080.0f, 5.0f, 0.1f},
    /*  4 */ {20000.0f, 0.0f, 360.0f, 5.0f, 0.1f},
    /*  5 */ {20000.0f, 0.0f, 360.0f, 5.0f, 0.1f},
    /*  6 */ {20000.0f, 0.0f, 4000.0f, 5.0f, 1.0f},
    /*  7 */ {20000.0f, -4000.0f, 4000.0f, 1.0f, 0.1f},
    /*  8 */ {20000.0f, 0.0f, 100000.0f, 5.0f, 5.0f},
    /*  9 */ {20000.0f, 0.0f, 1000000.0f, 5.0f, 1.0f},
    /* 10 */ {20000.0f, 0.0f, 10000.0f, 5.0f, 1.0f},
    /* 11 */ {20000.0f, -10000.0f, 10000.0f, 5.0f, 1.0f},
    /* 12 */ {20000.0f, 0.0f, 20000.0f, 5.0f, 1.0f},
    /* 13 */ {20000.0f, 0.0f, 10000.0f, 1.0f, 0.1f},
    /* 14 */ {20000.0f, 0.0f, 10000.0f, 1.0f, 0.1f},
    /* 15 */ {20000.0f, -2000.0f, 2000.0f, 5.0f, 1.0f},
    /* 16 */ {20000.0f, 0.0f, 2000.0f, 5.0f, 1.0f},
    /* 17 */ {20000.0f, 0.0f, 22.5f, 0.001f, 0.01f},
    /* 18 */ {1.0f, 0.0f, 200.0f, 5.0f, 1.0f},
    /* 19 */ {1.0f, 0.0f, 20.0f, 0.001f, 0.01f},
    /* 20 */ {1.0f, 0.0f, 255.0f, 0.001f, 1.0f},
    /* 21 */ {1.0f, -20.0f, 20.0f, 0.001f, 0.01f},
    /* 22 */ {1.0f, -20.0f, 20.0f, 0.001f, 0.01f},
    /* 23 */ {1.0f, -20.0f, 20.0f, 0.001f, 0.01f},
    /* 24 */ {1.0f, -4320.0f, 4320.0f, 0.001f, 0.1f},
    /* 25 */ {1.0f, -1080.0f, 1080.0f, 0.001f, 0.01f},
    /* 26 */ {1.0f, 0.0f, 1.0f, 0.001f, 0.001f},
    /* 27 */ {1.0f, 0.0f, 20.0f, 0.05f, 0.05f},
    /* 28 */ {1.0f, 0.0f, 20.0f, 0.001f, 0.001f},
    /* 29 */ {1.0f, 0.0f, 10.0f, 0.001f, 0.001f},
    /* 30 */ {1.0f, -4320.0f, 4320.0f, 1.0f, 0.1f},
    /* 31 */ {1.0f, -1000.0f, 1000.0f, 1.0f, 0.1f},
    /* 32 */ {1.0f, -1000.0f, 1000.0f, 1.0f, 0.1f},
    /* 33 */ {1.0f, 0.0f, 1.0f, 1.0f, 0.1f},
};

// A kind outside the table: its maximum as kind 0, both minimums 0, and the
// editor's steps of "every other kind".
constexpr RangeKindRow kOtherRangeKind = {20000.0f, 0.0f, 20.0f, 1.0f, 0.1f};

// The comparison is unsigned, so -1 passed as a kind becomes a huge number and gets the fallback
// row rather than reading before the table. The reference points to static data and stays valid.
const RangeKindRow &range_row(u32 kind) {
    return kind < FYR_GRAPH_RANGE_KIND_COUNT ? kRangeKinds[kind] : kOtherRangeKind;
}

// Names that stand for another graph, with that graph's set index.
constexpr fyr_graph_name_entry kGraphNameAliases[] = {
    {"global_spin", 7},
    {"global_overal_scale", 11},
    {"base_spin", 18},
    {"emitter_base_spin", 18},
    {"variation_spin", 29},
    {"emitter_variation_spin", 29},
    {"overtime_scale", 44},
    {"emitter_overtime_scale", 44},
    {"overtime_spin", 49},
    {"emitter_overtime_spin", 49},
    {"overtime_opacity", 36},
    {"emitter_overtime_opacity", 36},
    {"ribbon_overtime_overal_scale", 23},
    {"ribbon_overtime_opacity", 16},
    {"property_emitter_roll", 0},
    {"property_emitter_pitch", 1},
    {"property_emitter_yaw", 2},
    {"keyframe_translate_x", 3},
    {"keyframe_translate_y", 4},
    {"keyframe_translate_z", 5},
};
// Alias indices are literals, not derived from the type table. If a set is reordered they must be
// changed by hand: "overtime_scale" holds 44 because type 62 sits at index 44 of the particle
// emitter set.
constexpr u32 kAliasCount = sizeof(kGraphNameAliases) / sizeof(kGraphNameAliases[0]);

// The registrations, built once: every name with its prefix, then the aliases.
struct GraphNameTable {
    // Owns the characters that the entries point to. A copy of the whole struct would still point
    // into the source's text, which is why the table is filled in place and handed out by
    // reference.
    char text[FYR_GRAPH_NAME_COUNT][64];
    fyr_graph_name_entry entries[FYR_GRAPH_NAME_COUNT];
    // Relies on static storage to start at zero; add uses it both as the next free row and as the
    // number of finished entries.
    u32 count;

    // Joins prefix and name in the next free row and records the set index beside it. A
    // registration that does not fit is dropped without a report, and the count stays as it was.
    void add(const char *prefix, const char *name, u32 index) {
        if (count >= FYR_GRAPH_NAME_COUNT) return;
        char *out = text[count];
        size_t prefix_length = strlen(prefix);
        size_t name_length = strlen(name);
        // The sum must stay below 64 to leave room for the terminator, so 63 characters is the
        // longest name. "emitter_" with "base_life" takes 8 + 9 = 17 characters and 18 bytes.
        if (prefix_length + name_length >= sizeof(text[0])) return;
        memcpy(out, prefix, prefix_length);
        // The extra byte copies the terminator along with the name.
        memcpy(out + prefix_length, name, name_length + 1);
        entries[count].name = out;
        entries[count].index = index;
        ++count;
    }
};

// Compares the nine characters of the prefix. Matching particle emitter rows get no unprefixed
// name, so "emitter_property_splatter" is registered but plain "property_splatter" is not.
bool is_property_name(const char *name) { return strncmp(name, "property_", 9) == 0; }

// Fills the table in place (its entries point into its own text).
void fill_graph_name_table(GraphNameTable &table) {
    // Each row yields one name per set, plus an unprefixed one for most particle emitter graphs.
    // Type 27 gives "emitter_base_life" and "base_life" with index 10, and "ribbon_base_life" with
    // index 7. Type 56 is in no set and adds nothing.
    for (u32 type = 0; type < FYR_GRAPH_TYPE_COUNT; ++type) {
        const fyr_graph_type_info &row = kGraphTypes[type];
        if (row.set_index[FYR_GRAPH_SET_EFFECT] != N) table.add("", row.name, row.set_index[FYR_GRAPH_SET_EFFECT]);
        if (row.set_index[FYR_GRAPH_SET_PARTICLE_EMITTER] != N) {
            table.add("emitter_", row.name, row.set_index[FYR_GRAPH_SET_PARTICLE_EMITTER]);
            if (!is_property_name(row.name)) table.add("", row.name, row.set_index[FYR_GRAPH_SET_PARTICLE_EMITTER]);
        }
        // Ribbon names are registered only with their prefix, since the plain name already stands
        // for the particle emitter's index, which often differs. Type 64 exists only in the ribbon
        // set and so has no plain name at all.
        if (row.set_index[FYR_GRAPH_SET_RIBBON_EMITTER] != N)
            table.add("ribbon_", row.name, row.set_index[FYR_GRAPH_SET_RIBBON_EMITTER]);
        if (row.set_index[FYR_GRAPH_SET_TRANSFORM] != N)
            table.add("", row.name, row.set_index[FYR_GRAPH_SET_TRANSFORM]);
    }
    // The rows give 17 effect, 60 + 50 particle emitter, 34 ribbon and 6 transform names, 167 in
    // all; the 20 aliases then fill the table to exactly 187. A further name needs a larger
    // FYR_GRAPH_NAME_COUNT, or the last aliases are dropped.
    for (u32 i = 0; i < kAliasCount; ++i) table.add("", kGraphNameAliases[i].name, kGraphNameAliases[i].index);
}

const GraphNameTable &graph_name_table() {
    static GraphNameTable table;
    // The comma expression runs the fill as part of initialising a local static, which the
    // language performs once even when threads make the first call together. Later calls skip
    // straight to the return.
    static const bool built = (fill_graph_name_table(table), true);
    (void)built;
    return table;
}

// Gives 1 when the type has at least one of the given bits. The result is reduced to 1 or 0 before
// it becomes a u8, because a class bit such as 0x100 would otherwise be cut to zero. Row 95 is
// included in the lookup; larger types give 0.
u8 has_class(u32 type, u16 bits) {
    return type <= FYR_GRAPH_TYPE_COUNT && (kGraphTypes[type].classes & bits) ? 1 : 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Types and sets

const fyr_graph_type_info *fyr__get_graph_type_info(u32 type) {
    // The bound includes 95 because the table has a row for no graph. The pointer refers to static
    // data, so the caller must not free it.
    return type <= FYR_GRAPH_TYPE_COUNT ? &kGraphTypes[type] : nullptr;
}

u32 fyr__get_graph_set_size(u32 set_kind) { return set_kind < FYR_GRAPH_SET_KIND_COUNT ? kSetSizes[set_kind] : 0; }

// The count is optional, but a caller that walks the list needs it: the row behind the pointer is
// 60 entries wide for all kinds and has no end marker of its own for the full particle emitter
// set.
const u8 *fyr__get_graph_set_layout(u32 set_kind, u32 *count) {
    if (set_kind >= FYR_GRAPH_SET_KIND_COUNT) {
        if (count) *count = 0;
        return nullptr;
    }
    if (count) *count = kSetSizes[set_kind];
    return kSetLayouts.types[set_kind];
}

u32 fyr__get_graph_set_type(u32 set_kind, u32 index) {
    // The kind is tested first because it indexes kSetSizes in the second test.
    if (set_kind >= FYR_GRAPH_SET_KIND_COUNT || index >= kSetSizes[set_kind]) return FYR_GRAPH_NONE;
    return kSetLayouts.types[set_kind][index];
}

// Reads the type table directly, the reverse of fyr__get_graph_set_type. For type 27 it gives 10
// with kind 1 and 7 with kind 2.
u32 fyr__get_graph_set_index_of_type(u32 set_kind, u32 type) {
    if (set_kind >= FYR_GRAPH_SET_KIND_COUNT || type >= FYR_GRAPH_TYPE_COUNT) return FYR_INVALID_INDEX;
    u8 index = kGraphTypes[type].set_index[set_kind];
    // The one-byte marker must be translated here, or a caller would take 255 for a real index.
    return index == N ? FYR_INVALID_INDEX : index;
}

fyr_str64 fyr__get_graph_name(u32 type) {
    fyr_str64 name;
    fyr__str_init(&name, type <= FYR_GRAPH_TYPE_COUNT ? kGraphTypes[type].name : "");
    return name;
}

// ---------------------------------------------------------------------------
// Range kinds

fyr_graph_range fyr__get_graph_range(u32 kind) {
    const RangeKindRow &row = range_row(kind);
    // The fields are x minimum, x maximum, value minimum and value maximum. Kind 3 gives 0, 20000,
    // -1080 and 1080; kind 34 gives 0, 20000, 0 and 20.
    return {0.0f, row.x_max, kind < FYR_GRAPH_RANGE_KIND_COUNT ? row.value_min : 0.0f, row.value_max};
}

// The caller must supply room for two floats, which is not checked; kind 20 writes 1 and 255.
f32 *fyr__get_graph_range_max(u32 kind, f32 *out) {
    fyr_graph_range range = fyr__get_graph_range(kind);
    out[0] = range.x_max;
    out[1] = range.value_max;
    return out;
}

f32 *fyr__get_graph_range_min(u32 kind, f32 *out) {
    fyr_graph_range range = fyr__get_graph_range(kind);
    out[0] = range.x_min;
    out[1] = range.value_min;
    return out;
}

// The fallback steps are not those of kind 0, although the limits are: kind 34 gives 1 and 0.1,
// kind 0 gives 0.001 twice. Both pointers are written without a null test.
void fyr__get_graph_type_range(u32 kind, f32 *first, f32 *second) {
    const RangeKindRow &row = range_row(kind);
    *first = row.first;
    *second = row.second;
}

// ---------------------------------------------------------------------------
// The graph-name map

const fyr_graph_name_entry *fyr__get_graph_name_entries(u32 *count) {
    const GraphNameTable &table = graph_name_table();
    if (count) *count = table.count;
    return table.entries;
}

void fyr__init_graph_names() {
    fyr_global_store *store = fyr__get_global_store();
    // Without a store nothing is registered and no error is reported.
    if (!store) return;
    const GraphNameTable &table = graph_name_table();
    for (u32 i = 0; i < table.count; ++i)
        fyr__storage_map_insert<u32>(&store->graph_name_map, fyr__storage_map_key(table.entries[i].name),
                                     table.entries[i].index);
}

u32 fyr__find_graph_index(const char *name, u32 length) {
    fyr_global_store *store = fyr__get_global_store();
    if (!store || !name) return FYR_INVALID_INDEX;
    // This index is the entry's place in the map, not the graph's index; the last line uses it to
    // fetch the stored value. "base_life" gives 10 and "ribbon_base_life" gives 7, so the caller
    // must already know which set the name refers to.
    u32 index = fyr__storage_map_get_index_by_name(&store->graph_name_map, name, length);
    if (index == FYR_INVALID_INDEX) return FYR_INVALID_INDEX;
    return *fyr__storage_map_at<u32>(&store->graph_name_map, index);
}

// ---------------------------------------------------------------------------
// Predicates

u8 fyr__is_global_graph_type(u32 type) { return has_class(type, GLB); }
u8 fyr__is_transform_graph_type(u32 type) { return has_class(type, TRF); }
u8 fyr__is_easing_graph_type(u32 type) { return has_class(type, EAS); }
u8 fyr__is_color_graph_type(u32 type) { return has_class(type, COL); }
u8 fyr__is_direction_graph_type(u32 type) { return has_class(type, DIR); }
// Tests ANT, while fyr__is_angle_graph tests ANG, so type 72 gives 0 here and 1 there.
u8 fyr__is_angle_graph_type(u32 type) { return has_class(type, ANT); }
// Also gives 1 for type 95, so a caller that needs a real graph must rule out FYR_GRAPH_NONE
// itself.
u8 fyr__is_value_graph_type(u32 type) { return has_class(type, VAL); }
u8 fyr__is_lifetime_graph_type(u32 type) { return has_class(type, LIF); }
u8 fyr__is_overtime_graph_type(u32 type) { return has_class(type, OTT); }

// This and the following predicates take the type from the graph itself, so the pointer must not
// be null.
u8 fyr__is_angle_graph(const fyr_graph *graph) { return has_class(graph->graph_type, ANG); }
// Not interchangeable with fyr__is_overtime_graph_type: a graph of type 55 gives 0 here but 1
// there, and type 73 the reverse.
u8 fyr__is_overtime_graph(const fyr_graph *graph) { return has_class(graph->graph_type, OTG); }
u8 fyr__is_movement_overtime_graph(const fyr_graph *graph) { return has_class(graph->graph_type, MOV); }
u8 fyr__is_overlength_graph(const fyr_graph *graph) { return has_class(graph->graph_type, OLG); }
u8 fyr__is_factor_graph(const fyr_graph *graph) { return has_class(graph->graph_type, FAC); }
