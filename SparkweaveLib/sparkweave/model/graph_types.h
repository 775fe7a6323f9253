// Graph types and names: the 95 attribute graph types (95 = no graph), the
// graph sets that hold them and each type's index inside its set, the 34
// range kinds that bound a graph's nodes, the graph-name map through which the
// library text finds a graph by name, and the predicates that sort graph types
// into classes.
//
// Everything here is table data: one row per graph type, one row per range
// kind. The set layouts are derived from the type table.
#pragma once

#include "sparkweave/core/containers.h"
#include "sparkweave/core/platform.h"

struct fyr_graph;

// ---------------------------------------------------------------------------
// Graph types

// What a graph drives: 0 to 94; 95 means no graph wherever a type is optional.
typedef u32 fyr_graph_type;

enum : u32 {
    FYR_GRAPH_GLOBAL_LIFE = 0,
    FYR_GRAPH_GLOBAL_AMOUNT = 1,
    FYR_GRAPH_GLOBAL_VELOCITY = 2,
    FYR_GRAPH_GLOBAL_NOISE = 3,
    FYR_GRAPH_GLOBAL_WIDTH = 4,
    FYR_GRAPH_GLOBAL_HEIGHT = 5,
    FYR_GRAPH_GLOBAL_WEIGHT = 6,
    FYR_GRAPH_GLOBAL_ROLL_SPIN = 7,
    FYR_GRAPH_GLOBAL_PITCH_SPIN = 8,
    FYR_GRAPH_GLOBAL_YAW_SPIN = 9,
    FYR_GRAPH_GLOBAL_STRETCH = 10,
    FYR_GRAPH_GLOBAL_OVERALL_SCALE = 11,
    FYR_GRAPH_GLOBAL_INTENSITY = 12,
    FYR_GRAPH_GLOBAL_SPLATTER = 13,
    FYR_GRAPH_GLOBAL_EMITTER_WIDTH = 14,
    FYR_GRAPH_GLOBAL_EMITTER_HEIGHT = 15,
    FYR_GRAPH_GLOBAL_EMITTER_DEPTH = 16,
    FYR_GRAPH_PROPERTY_EMISSION_PITCH = 17,
    FYR_GRAPH_PROPERTY_EMISSION_YAW = 18,
    FYR_GRAPH_PROPERTY_EMISSION_RANGE = 19,
    FYR_GRAPH_PROPERTY_SPLATTER = 20,
    FYR_GRAPH_PROPERTY_EMITTER_WIDTH = 21,
    FYR_GRAPH_PROPERTY_EMITTER_HEIGHT = 22,
    FYR_GRAPH_PROPERTY_EMITTER_DEPTH = 23,
    FYR_GRAPH_PROPERTY_EXTRUSION = 24,
    FYR_GRAPH_PROPERTY_ARC_SIZE = 25,
    FYR_GRAPH_PROPERTY_ARC_OFFSET = 26,
    FYR_GRAPH_BASE_LIFE = 27,
    FYR_GRAPH_BASE_AMOUNT = 28,
    FYR_GRAPH_BASE_VELOCITY = 29,
    FYR_GRAPH_BASE_WIDTH = 30,
    FYR_GRAPH_BASE_HEIGHT = 31,
    FYR_GRAPH_BASE_WEIGHT = 32,
    FYR_GRAPH_BASE_PITCH_SPIN = 33,
    FYR_GRAPH_BASE_YAW_SPIN = 34,
    FYR_GRAPH_BASE_ROLL_SPIN = 35,
    FYR_GRAPH_BASE_NOISE_OFFSET = 36,
    FYR_GRAPH_VARIATION_LIFE = 37,
    FYR_GRAPH_VARIATION_AMOUNT = 38,
    FYR_GRAPH_VARIATION_VELOCITY = 39,
    FYR_GRAPH_VARIATION_WIDTH = 40,
    FYR_GRAPH_VARIATION_HEIGHT = 41,
    FYR_GRAPH_VARIATION_WEIGHT = 42,
    FYR_GRAPH_VARIATION_PATH_TRAJECTORY_SCALE = 43,
    FYR_GRAPH_VARIATION_PITCH_SPIN = 44,
    FYR_GRAPH_VARIATION_YAW_SPIN = 45,
    FYR_GRAPH_VARIATION_ROLL_SPIN = 46,
    FYR_GRAPH_VARIATION_NOISE_OFFSET = 47,
    FYR_GRAPH_VARIATION_NOISE_RESOLUTION = 48,
    FYR_GRAPH_VARIATION_MOTION_RANDOMNESS = 49,
    FYR_GRAPH_OVERTIME_RED = 50,
    FYR_GRAPH_OVERTIME_GREEN = 51,
    FYR_GRAPH_OVERTIME_BLUE = 52,
    FYR_GRAPH_OVERTIME_BLENDFACTOR = 53,
    FYR_GRAPH_OVERTIME_HEAT_RESPONSE = 54,
    FYR_GRAPH_OVERTIME_VELOCITY_ADJUSTER = 55,
    FYR_GRAPH_UNNAMED_56 = 56,  // a number only: no name, no set, no default
    FYR_GRAPH_OVERTIME_INTENSITY = 57,
    FYR_GRAPH_OVERTIME_ALPHA_SHARPNESS = 58,
    FYR_GRAPH_OVERTIME_CURVED_ALPHA = 59,
    FYR_GRAPH_OVERTIME_GRADIENT_MAPPER = 60,
    FYR_GRAPH_OVERTIME_VELOCITY = 61,
    FYR_GRAPH_OVERTIME_WIDTH = 62,
    FYR_GRAPH_OVERTIME_HEIGHT = 63,
    FYR_GRAPH_OVERTIME_OVERALL_SCALE = 64,
    FYR_GRAPH_OVERTIME_WEIGHT = 65,
    FYR_GRAPH_OVERTIME_PITCH_SPIN = 66,
    FYR_GRAPH_OVERTIME_YAW_SPIN = 67,
    FYR_GRAPH_OVERTIME_ROLL_SPIN = 68,
    FYR_GRAPH_OVERTIME_STRETCH = 69,
    FYR_GRAPH_OVERTIME_VELOCITY_TURBULANCE = 70,
    FYR_GRAPH_OVERTIME_DIRECTION_TURBULANCE = 71,
    FYR_GRAPH_OVERTIME_DIRECTION = 72,
    FYR_GRAPH_OVERTIME_NOISE_RESOLUTION = 73,
    FYR_GRAPH_OVERTIME_MOTION_RANDOMNESS = 74,
    FYR_GRAPH_OVERTIME_UV_OFFSET_Y = 75,
    FYR_GRAPH_OVERTIME_UV_SCALE_Y = 76,
    FYR_GRAPH_OVERTIME_CLIP_START = 77,
    FYR_GRAPH_OVERTIME_CLIP_END = 78,
    FYR_GRAPH_OVERLENGTH_INTENSITY = 79,
    FYR_GRAPH_OVERLENGTH_ALPHA_SHARPNESS = 80,
    FYR_GRAPH_OVERLENGTH_CURVED_ALPHA = 81,
    FYR_GRAPH_OVERLENGTH_GRADIENT_MAP = 82,
    FYR_GRAPH_OVERLENGTH_WIDTH = 83,
    FYR_GRAPH_OVERLENGTH_FIXED_ANGLE = 84,
    FYR_GRAPH_FACTOR_LIFE = 85,
    FYR_GRAPH_FACTOR_SIZE = 86,
    FYR_GRAPH_FACTOR_VELOCITY = 87,
    FYR_GRAPH_FACTOR_INTENSITY = 88,
    FYR_GRAPH_TRANSFORM_ROLL = 89,
    FYR_GRAPH_TRANSFORM_PITCH = 90,
    FYR_GRAPH_TRANSFORM_YAW = 91,
    FYR_GRAPH_TRANSFORM_TRANSLATE_X = 92,
    FYR_GRAPH_TRANSFORM_TRANSLATE_Y = 93,
    FYR_GRAPH_TRANSFORM_TRANSLATE_Z = 94,
    FYR_GRAPH_TYPE_COUNT = 95,  // also "no graph" ("emitterGraphMaxIndex")
    FYR_GRAPH_NONE = 95,
};

// First and last types of the classes.
#define FYR_GRAPH_FIRST_EASING_TYPE 57u
#define FYR_GRAPH_LAST_EASING_TYPE 88u
#define FYR_GRAPH_FIRST_TRANSFORM_TYPE 89u

// ---------------------------------------------------------------------------
// Graph sets

// Set kinds. A transform set carries kind 3 of its own, so that a set record
// reused from a library's free list never passes for an emitter set.
#define FYR_GRAPH_SET_EFFECT 0
#define FYR_GRAPH_SET_PARTICLE_EMITTER 1
#define FYR_GRAPH_SET_RIBBON_EMITTER 2
#define FYR_GRAPH_SET_TRANSFORM 3
#define FYR_GRAPH_SET_KIND_COUNT 4

// Graphs per set kind.
#define FYR_EFFECT_SET_GRAPHS 17u
#define FYR_PARTICLE_EMITTER_SET_GRAPHS 60u
#define FYR_RIBBON_EMITTER_SET_GRAPHS 34u
#define FYR_TRANSFORM_SET_GRAPHS 6u

// "No index in this set" in the type table.
#define FYR_GRAPH_NO_SET_INDEX 0xFFu
// "No range kind" in the type table (types 56 and 95).
#define FYR_GRAPH_NO_RANGE_KIND 0xFFu

// Classes of a graph type, one bit each (the predicates below read them).
#define FYR_GRAPH_CLASS_GLOBAL 0x1u
#define FYR_GRAPH_CLASS_TRANSFORM 0x2u
#define FYR_GRAPH_CLASS_EASING 0x4u
#define FYR_GRAPH_CLASS_COLOR 0x8u
#define FYR_GRAPH_CLASS_DIRECTION 0x10u
#define FYR_GRAPH_CLASS_ANGLE_TYPE 0x20u     // angle types: paste compatibility
#define FYR_GRAPH_CLASS_ANGLE 0x40u          // shown in degrees (also direction and fixed angle)
#define FYR_GRAPH_CLASS_VALUE 0x80u
#define FYR_GRAPH_CLASS_LIFETIME 0x100u
#define FYR_GRAPH_CLASS_OVERTIME_TYPE 0x200u
#define FYR_GRAPH_CLASS_OVERTIME 0x400u      // x axis is a lifetime in the graph editor
#define FYR_GRAPH_CLASS_MOVEMENT 0x800u      // movement over-time graphs
#define FYR_GRAPH_CLASS_OVERLENGTH 0x1000u
#define FYR_GRAPH_CLASS_FACTOR 0x2000u

// One row of the type table.
struct fyr_graph_type_info {
    const char *name;                          // as the library stores it ("" for type 56)
    u8 set_index[FYR_GRAPH_SET_KIND_COUNT];    // index per set kind, FYR_GRAPH_NO_SET_INDEX where the set lacks it
    u8 range_kind;                             // kind of a new graph of the type, FYR_GRAPH_NO_RANGE_KIND for none
    u16 classes;                               // FYR_GRAPH_CLASS_*
};

// Row of a type (0 to 95); null above 95.
const fyr_graph_type_info *fyr__get_graph_type_info(u32 type);
// Graph count of a set kind (0 for an unknown kind).
u32 fyr__get_graph_set_size(u32 set_kind);
// Graph types of a set kind in set order (count receives the graph count);
// null for an unknown kind.
const u8 *fyr__get_graph_set_layout(u32 set_kind, u32 *count);
// Graph type at a set index of a set kind; FYR_GRAPH_NONE when out of range.
u32 fyr__get_graph_set_type(u32 set_kind, u32 index);
// Index of a type in a set kind; FYR_INVALID_INDEX when the set lacks it.
u32 fyr__get_graph_set_index_of_type(u32 set_kind, u32 type);

// The type's name, its stored length counting the terminator ("global_life"
// has 12). 95 gives "emitterGraphMaxIndex"; 56 and anything above 95 give the
// empty string (length 1).
fyr_str64 fyr__get_graph_name(u32 type);

// ---------------------------------------------------------------------------
// Range kinds

// The limits within which a graph's nodes are kept (0 to 33).
typedef u32 fyr_graph_range_kind;
#define FYR_GRAPH_RANGE_KIND_COUNT 34u

// Range kind given to a particle emitter's "overtime_velocity" graph while it
// uses its path as the trajectory (22 otherwise).
#define FYR_GRAPH_RANGE_PATH_TRAJECTORY_VELOCITY 33u

struct fyr_graph_range {
    f32 x_min, x_max;
    f32 value_min, value_max;
};

// The limits of a kind. Any kind above 33 (a negative kind read as unsigned
// included) gives x 0 to 20000 and value 0 to 20.
fyr_graph_range fyr__get_graph_range(u32 kind);
// (x maximum, value maximum) and (x minimum, value minimum) of a kind, written
// into the caller's two floats, which are also the result.
f32 *fyr__get_graph_range_max(u32 kind, f32 *out);
f32 *fyr__get_graph_range_min(u32 kind, f32 *out);
// Two numbers per kind for the graph editor (steps of its drag widgets); they
// carry no behaviour inside the library.
void fyr__get_graph_type_range(u32 kind, f32 *first, f32 *second);

// ---------------------------------------------------------------------------
// The graph-name map (in the global store)

// Number of names the map holds once filled (167 names and 20 aliases).
#define FYR_GRAPH_NAME_COUNT 187u

// One registration: a name and the graph's index inside its set.
struct fyr_graph_name_entry {
    const char *name;
    u32 index;
};

// Fills the global store's graph-name map: key XXH64 (seed 0) of the name,
// value the graph's index inside its set. Called once at library start-up
// (fyr_InitialiseLibrary), before any library text is read; calling it again
// rewrites the same entries.
void fyr__init_graph_names();
// Every registration in the order it is made (count receives the count).
// Built once from the type table and the alias table.
const fyr_graph_name_entry *fyr__get_graph_name_entries(u32 *count);
// Set index registered under a name (length 0 = up to the terminator);
// FYR_INVALID_INDEX when the name is not in the map. The index belongs to the
// set that the name's prefix stands for: readers check it against the graph
// count (and the stored type) of the set they index.
u32 fyr__find_graph_index(const char *name, u32 length = 0);

// ---------------------------------------------------------------------------
// Predicates (1 for true)

u8 fyr__is_global_graph_type(u32 type);      // 0-16
u8 fyr__is_transform_graph_type(u32 type);   // 89-94
u8 fyr__is_easing_graph_type(u32 type);      // 57-88
u8 fyr__is_color_graph_type(u32 type);       // 50-54
u8 fyr__is_direction_graph_type(u32 type);   // 72
u8 fyr__is_angle_graph_type(u32 type);       // 17-19, 25, 26, 33-35, 44-46, 89-91
u8 fyr__is_value_graph_type(u32 type);       // 20-24, 27-32, 36-43, 47-49, 79-88, 92-95
u8 fyr__is_lifetime_graph_type(u32 type);    // 50-54, 56-71, 73-78
u8 fyr__is_overtime_graph_type(u32 type);    // 50-72, 74-78

u8 fyr__is_angle_graph(const fyr_graph *graph);             // angle types, 72 and 84
u8 fyr__is_overtime_graph(const fyr_graph *graph);          // 50-54, 56-78
u8 fyr__is_movement_overtime_graph(const fyr_graph *graph); // 61, 65, 70, 73, 74
u8 fyr__is_overlength_graph(const fyr_graph *graph);        // 79-84
u8 fyr__is_factor_graph(const fyr_graph *graph);            // 85-88
