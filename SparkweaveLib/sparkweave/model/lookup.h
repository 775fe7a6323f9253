// The graph lookup table (one 48-byte GPU record per easing graph of every
// particle and ribbon emitter of every live library) and the colour ramp
// atlas (rows of 256 half-float RGBA texels in layers of 256 rows).
#pragma once

#include "sparkweave/core/containers.h"
#include "sparkweave/core/platform.h"
#include "sparkweave/core/storage_map.h"

struct fyr_effect_descriptor;
struct fyr_effect_library;
struct fyr_graph_set;
struct fyr_graph;

// One easing graph as the shaders read it: 48 bytes, little-endian.
struct alignas(16) fyr_graph_lookup_record {
    f32 start_value;      // first node's value
    f32 start_handle;     // right handle height of node 0 with bezier sampling, else a third of the way
    f32 end_handle;       // left handle height of node 1 with bezier sampling, else two thirds of the way
    f32 end_value;        // second node's value (0 for a one-node graph)
    f32 oscillator_frequency;
    f32 oscillator_amplitude;
    f32 oscillator_offset_x;
    f32 oscillator_offset_y;
    u32 easing_type;
    u32 flags;            // use_bezier_sampling | enable_oscillator (graph flags AND 3)
    u32 reserved[2];      // zero
};
static_assert(sizeof(fyr_graph_lookup_record) == 48, "graph lookup record is a 48-byte GPU format");

// Records each emitter reserves in the table (21 are written for a particle
// emitter, 16 for a ribbon emitter).
#define FYR_LOOKUP_RECORDS_PER_EMITTER 31u
#define FYR_LOOKUP_PARTICLE_RECORDS 21u
#define FYR_LOOKUP_RIBBON_RECORDS 16u

// Colour ramp atlas geometry.
#define FYR_COLOR_RAMP_WIDTH 256u
#define FYR_COLOR_RAMP_ROWS 256u
#define FYR_COLOR_RAMP_TEXEL_BYTES 8u
#define FYR_COLOR_RAMP_ROW_PITCH 2048u
#define FYR_COLOR_RAMP_PAGE_SIZE 524288u
// Bit 31 of a ramp position: the graph set owns its row.
#define FYR_COLOR_RAMP_OWNED 0x80000000u

// Colour interpolation modes of an emitter's ramp.
#define FYR_COLOR_MODE_LINEAR_SRGB 0u
#define FYR_COLOR_MODE_OKLCH 1u
#define FYR_COLOR_MODE_HSL 2u
#define FYR_COLOR_MODE_LINEAR_RGB 3u

// One atlas layer: 256 rows of 256 texels, each four half floats (RGBA).
struct fyr_color_ramp_page {
    u32 width;            // 256
    u32 height;           // 256
    u32 bytes_per_texel;  // 8
    u32 one;              // 1
    u32 row_pitch;        // 2048
    u32 zero;             // 0
    u64 size;             // 524288
    void *pixels;         // 512 KiB from the pool, 16-byte aligned
};

// A colour ramp atlas: the map from colour ramp hash to ramp position, the
// layers in layer order and the rows handed out so far (row n lies in layer
// n / 256 at row n mod 256).
struct fyr_color_ramp_registry {
    fyr_storage_map ramp_map;   // of u32 positions
    fyr_vector pages;           // of fyr_color_ramp_page
    u32 row_count;
};

// Graph lookup table ---------------------------------------------------------

// Rebuilds the whole table from every live library and hands out slots.
void fyr__rebuild_graph_lookup_data();
// Rewrites one emitter's records at its slot; rebuilds everything when the
// emitter has no valid slot.
void fyr__update_graph_lookup_data(fyr_effect_descriptor *descriptor);
// Writes one lookup record from an easing graph.
void fyr__write_graph_lookup_record(fyr_graph_lookup_record *record, const fyr_graph *graph);
// Address of the first record and the table's size in bytes.
const void *fyr_GetGraphLookupData();
u32 fyr_GetGraphLookupDataSize();

// Colour ramps ----------------------------------------------------------------

u64 fyr__hash_color_ramp_graphs(fyr_graph_set *set);
void fyr__bake_color_ramp(fyr_graph_set *set, fyr_color_ramp_page *layer, u32 row);
u32 fyr__allocate_paged_slot(fyr_color_ramp_registry *registry, fyr_graph_set *set);
// The set's ramp row in the registry: the row of an equal ramp already there,
// else a new row (baked now) that later equal ramps share.
u32 fyr__shared_color_ramp_row(fyr_color_ramp_registry *registry, fyr_graph_set *set);
void fyr__rebuild_color_ramp_registry(fyr_effect_library *library);
bool fyr__update_color_ramp(fyr_effect_library *library, u32 set_index);
bool fyr__update_effect_color_ramps(fyr_effect_descriptor *descriptor);
// Frees every page and empties the registry.
void fyr__free_color_ramp_registry(fyr_color_ramp_registry *registry);

// Layer n of a ramp atlas (a library's or an animation manager's), or null;
// and how many layers it has.
fyr_color_ramp_page *fyr__get_color_ramp_page(fyr_color_ramp_registry *registry, u32 n);
u32 fyr__get_color_ramp_page_count(const fyr_color_ramp_registry *registry);
fyr_color_ramp_page *fyr_GetColorRampBitmap(fyr_effect_library *library, u32 n);
u32 fyr_GetColorRampBitmapCount(fyr_effect_library *library);

// OKLab to gamma-encoded sRGB, each channel clamped to 0..1.
struct fyr_color_rgb {
    f32 r, g, b;
};
fyr_color_rgb fyr__oklab_to_srgb(f32 L, f32 a, f32 b);
// f32 to IEEE 754 half, rounding to nearest even.
u16 fyr__f32_to_f16(f32 value);
