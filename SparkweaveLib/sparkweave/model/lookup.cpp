// The graph lookup table and the colour ramp atlas.
//
// The lookup table flattens every easing graph of every live emitter into a
// 48-byte record the shaders read in one go. Each emitter reserves 31 records
// but slots are handed out densely, so the reserve past the last written
// record is zeroed to keep every upload byte-for-byte deterministic.
//
// Colour ramps are baked into 256-texel rows of half floats. Rows are shared
// between graph sets whose ramps hash alike; the hash covers everything the
// bake reads (colour nodes, blend factor, heat response and interpolation
// mode), so two sets share a row only when their rows are identical.

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include <cmath>
#include <cstring>

#include "sparkweave/model/lookup.h"
#include "sparkweave/model/color_spaces.h"
#include "sparkweave/core/memory.h"
#include "sparkweave/core/store.h"
#include "sparkweave/model/graph_eval.h"
#include "sparkweave/model/graph_types.h"
#include "sparkweave/model/graphs.h"
#include "sparkweave/model/library.h"
#include "sparkweave/model/records.h"

static_assert(sizeof(fyr_color_ramp_page) == 40, "colour ramp page record layout");

// ---------------------------------------------------------------------------
// Graph lookup table
// ---------------------------------------------------------------------------

void fyr__write_graph_lookup_record(fyr_graph_lookup_record *record, const fyr_graph *graph) {
    memset(record, 0, sizeof(*record));
    u32 count = fyr__get_graph_node_count(graph);
    bool bezier = (graph->flags & FYR_GRAPH_USE_BEZIER_SAMPLING) != 0;
    if (count > 0) {
        const fyr_graph_node *start = fyr__get_graph_node(graph, 0);
        f32 start_value = start->value;
        if (count > 1) {
            const fyr_graph_node *end = fyr__get_graph_node(graph, 1);
            f32 end_value = end->value;
            record->end_value = end_value;
            record->start_handle = bezier ? start->right_y : start_value + (end_value - start_value) * (1.0f / 3.0f);
            record->end_handle = bezier ? end->left_y : start_value + (end_value - start_value) * (2.0f / 3.0f);
        } else {
            // A lone node: the end is 0, and so is the end handle.
            record->start_handle = bezier ? start->right_y : start_value + (0.0f - start_value) * (1.0f / 3.0f);
        }
        record->start_value = start_value;
    }
    record->oscillator_frequency = graph->oscillator_frequency;
    record->oscillator_amplitude = graph->oscillator_amplitude;
    record->oscillator_offset_x = graph->oscillator_offset_x;
    record->oscillator_offset_y = graph->oscillator_offset_y;
    record->easing_type = graph->easing_type;
    record->flags = graph->flags & (FYR_GRAPH_USE_BEZIER_SAMPLING | FYR_GRAPH_ENABLE_OSCILLATOR);
}

static bool fyr__is_lookup_emitter(const fyr_effect_descriptor *d) {
    return d->type == FYR_DESCRIPTOR_PARTICLE_EMITTER || d->type == FYR_DESCRIPTOR_RIBBON_EMITTER;
}

// The attribute set of an emitter, or null when its index does not name one.
static fyr_graph_set *fyr__emitter_attribute_set(fyr_effect_descriptor *d) {
    fyr_effect_library *library = d->library;
    if (!library || d->graph_set_index == FYR_INVALID_INDEX || d->graph_set_index >= library->graph_sets.count)
        return nullptr;
    return fyr__get_graph_set(library, d->graph_set_index);
}

// Writes the emitter's easing graphs from `slot` on, at most one reserve's
// worth; returns the number written.
static u32 fyr__write_emitter_lookup_records(fyr_graph_lookup_record *table, u32 slot, fyr_effect_descriptor *d) {
    fyr_graph_set *set = fyr__emitter_attribute_set(d);
    if (!set) return 0;
    u32 written = 0;
    u32 graph_count = fyr__get_set_graph_count(set);
    for (u32 i = 0; i < graph_count && written < FYR_LOOKUP_RECORDS_PER_EMITTER; ++i) {
        const fyr_graph *graph = fyr__get_set_graph(set, i);
        if (!fyr__is_easing_graph_type(graph->graph_type)) continue;
        fyr__write_graph_lookup_record(&table[slot + written], graph);
        ++written;
    }
    return written;
}

void fyr__rebuild_graph_lookup_data() {
    fyr_global_store *store = fyr__get_global_store();
    if (!store) return;
    fyr_vector *table = &store->graph_lookup_table;
    table->count = 0;
    u32 slot = 0;

    fyr_vector stack;
    fyr__vector_init(&stack);
    u32 library_count = fyr__storage_map_size(&store->library_registry);
    for (u32 l = 0; l < library_count; ++l) {
        fyr_effect_library *library = *fyr__storage_map_at<fyr_effect_library *>(&store->library_registry, l);
        if (!fyr__is_library(library)) continue;
        for (u32 e = 0; e < library->effects.count; ++e) {
            fyr_effect_descriptor *item = fyr__descriptor_at(&library->effects, e);
            if (!item || (item->property_flags & FYR_PROPERTY_ALT_COLOR_LIFETIME_SAMPLING)) continue;
            stack.count = 0;
            if (!fyr__vector_push_back<fyr_effect_descriptor *>(&stack, item)) break;
            while (stack.count > 0) {
                fyr_effect_descriptor *d = *fyr__vector_back<fyr_effect_descriptor *>(&stack);
                --stack.count;
                if (fyr__is_lookup_emitter(d)) {
                    d->lookup_slot = slot;
                    u32 needed = table->count + FYR_LOOKUP_RECORDS_PER_EMITTER;
                    if (!fyr__vector_resize<fyr_graph_lookup_record>(table, needed)) {
                        d->lookup_slot = FYR_INVALID_INDEX;
                        continue;
                    }
                    slot += fyr__write_emitter_lookup_records(fyr__vector_data<fyr_graph_lookup_record>(table), slot, d);
                }
                for (u32 c = 0; c < d->children.count; ++c)
                    fyr__vector_push_back<fyr_effect_descriptor *>(&stack, fyr__descriptor_at(&d->children, c));
            }
        }
    }
    fyr__vector_free(&stack);

    // The reserve beyond the last written record holds zeros, not stale bytes.
    if (table->count > slot)
        memset(fyr__vector_data<fyr_graph_lookup_record>(table) + slot, 0,
               (size_t)(table->count - slot) * sizeof(fyr_graph_lookup_record));
}

void fyr__update_graph_lookup_data(fyr_effect_descriptor *descriptor) {
    if (!descriptor || !fyr__is_lookup_emitter(descriptor)) return;
    fyr_global_store *store = fyr__get_global_store();
    if (!store) return;
    fyr_vector *table = &store->graph_lookup_table;
    // A copy that no rebuild has reached yet has no slot (-1): its records
    // must never land on another emitter's.
    if (descriptor->lookup_slot == FYR_INVALID_INDEX ||
        (u64)descriptor->lookup_slot + FYR_LOOKUP_RECORDS_PER_EMITTER >= (u64)table->count) {
        fyr__rebuild_graph_lookup_data();
        return;
    }
    fyr__write_emitter_lookup_records(fyr__vector_data<fyr_graph_lookup_record>(table), descriptor->lookup_slot,
                                      descriptor);
}

const void *fyr_GetGraphLookupData() {
    fyr_global_store *store = fyr__get_global_store();
    return store ? store->graph_lookup_table.data : nullptr;
}

u32 fyr_GetGraphLookupDataSize() {
    fyr_global_store *store = fyr__get_global_store();
    return store ? store->graph_lookup_table.count * (u32)sizeof(fyr_graph_lookup_record) : 0;
}

// ---------------------------------------------------------------------------
// Half floats
// ---------------------------------------------------------------------------

u16 fyr__f32_to_f16(f32 value) {
    u32 f;
    memcpy(&f, &value, 4);
    u32 sign = f & 0x80000000u;
    f ^= sign;
    u16 out;
    if (f >= (u32)(127 + 16) << 23) {
        // Too large for a half (or infinite): infinity; NaN stays a quiet NaN.
        out = f > 0x7F800000u ? 0x7E00 : 0x7C00;
    } else if (f < (u32)113 << 23) {
        // Subnormal or zero: let the float adder round to nearest even.
        const u32 magic_bits = (u32)((127 - 15) + (23 - 10) + 1) << 23;
        f32 magic, v;
        memcpy(&magic, &magic_bits, 4);
        memcpy(&v, &f, 4);
        v += magic;
        u32 r;
        memcpy(&r, &v, 4);
        out = (u16)(r - magic_bits);
    } else {
        u32 mantissa_odd = (f >> 13) & 1u;
        f += ((u32)(15 - 127) << 23) + 0xFFFu;
        f += mantissa_odd;
        out = (u16)(f >> 13);
    }
    return (u16)(out | (sign >> 16));
}

// ---------------------------------------------------------------------------
// Colour conversions
// ---------------------------------------------------------------------------

static inline f32 fyr__srgb_decode(f32 v) { return v <= 0.04045f ? v / 12.92f : powf((v + 0.055f) / 1.055f, 2.4f); }

static inline f32 fyr__srgb_encode(f32 c) {
    return c <= 0.0031308f ? 12.92f * c : 1.055f * powf(c, 0.41666666f) - 0.055f;
}

static inline f32 fyr__clamp01(f32 v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

fyr__color3 fyr__srgb_to_oklab(f32 r, f32 g, f32 b) {
    r = fyr__srgb_decode(r);
    g = fyr__srgb_decode(g);
    b = fyr__srgb_decode(b);
    f32 l = cbrtf(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b);
    f32 m = cbrtf(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b);
    f32 s = cbrtf(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b);
    return {{0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
             1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
             0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s}};
}

fyr_color_rgb fyr__oklab_to_srgb(f32 L, f32 a, f32 b) {
    f32 l = L + 0.3963377774f * a + 0.2158037573f * b;
    f32 m = L - 0.1055613458f * a - 0.0638541728f * b;
    f32 s = L - 0.0894841775f * a - 1.2914855480f * b;
    l = l * l * l;
    m = m * m * m;
    s = s * s * s;
    f32 rgb[3] = {4.0767416621f * l - 3.3077115913f * m + 0.2309699292f * s,
                  -1.2684380046f * l + 2.6097574011f * m - 0.3413193965f * s,
                  -0.0041960863f * l - 0.7034186147f * m + 1.7076147010f * s};
    for (f32 &c : rgb) c = fyr__clamp01(fyr__srgb_encode(c > 0.0f ? c : 0.0f));
    return {rgb[0], rgb[1], rgb[2]};
}

fyr__color3 fyr__rgb_to_hsl(f32 r, f32 g, f32 b) {
    f32 mx = fmaxf(r, fmaxf(g, b));
    f32 mn = fminf(r, fminf(g, b));
    f32 d = mx - mn;
    f32 lightness = (mx + mn) * 0.5f;
    if (d < 0.00001f) return {{0.0f, 0.0f, lightness}};
    f32 saturation = d / (1.0f - fabsf(2.0f * lightness - 1.0f));
    f32 hue;
    if (mx == r) {
        hue = fmodf((g - b) / d, 6.0f);
        if (hue < 0.0f) hue += 6.0f;
    } else if (mx == g) {
        hue = (b - r) / d + 2.0f;
    } else {
        hue = (r - g) / d + 4.0f;
    }
    return {{hue / 6.0f, saturation, lightness}};
}

fyr__color3 fyr__hsl_to_rgb(f32 h, f32 s, f32 l) {
    if (s < 0.00001f) return {{l, l, l}};
    f32 c = s * (1.0f - fabsf(2.0f * l - 1.0f));
    f32 h6 = h * 6.0f;
    f32 x = c * (1.0f - fabsf(fmodf(h6, 2.0f) - 1.0f));
    i32 sector = (i32)floorf(h6);
    if (sector < 0) sector = 0;
    if (sector > 5) sector = 5;
    static const u8 pick[6][3] = {{0, 1, 2}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}, {1, 2, 0}, {0, 2, 1}};
    f32 values[3] = {c, x, 0.0f};
    f32 m = l - c * 0.5f;
    fyr__color3 out;
    for (int k = 0; k < 3; ++k) out.c[k] = fyr__clamp01(values[pick[sector][k]] + m);
    return out;
}

// ---------------------------------------------------------------------------
// Colour ramps
// ---------------------------------------------------------------------------

// Set indexes of red, green, blue, blend factor and heat response.
struct fyr__ramp_graphs {
    const fyr_graph *red, *green, *blue, *blend, *heat;
};

// The five colour graphs of an emitter set; false for any other set (an
// effect or transform set, or a set without its graphs, such as one on the
// free list).
static bool fyr__get_ramp_graphs(const fyr_graph_set *set, fyr__ramp_graphs *out) {
    u32 first, heat, needed;
    if (set->set_kind == FYR_GRAPH_SET_PARTICLE_EMITTER) {
        first = 33, heat = 41, needed = FYR_PARTICLE_EMITTER_SET_GRAPHS;
    } else if (set->set_kind == FYR_GRAPH_SET_RIBBON_EMITTER) {
        first = 13, heat = 21, needed = FYR_RIBBON_EMITTER_SET_GRAPHS;
    } else {
        return false;
    }
    if (set->graphs.count < needed) return false;
    const fyr_graph *graphs = (const fyr_graph *)set->graphs.data;
    *out = {&graphs[first], &graphs[first + 1], &graphs[first + 2], &graphs[first + 3], &graphs[heat]};
    return true;
}

static inline f32 fyr__ramp_linear(const fyr_graph *graph, f32 x) {
    return fyr__get_graph_node_count(graph) ? fyr__evaluate_graph_linear(graph, x) : 0.0f;
}
static inline f32 fyr__ramp_linear_light(const fyr_graph *graph, f32 x) {
    return fyr__get_graph_node_count(graph) ? fyr__evaluate_graph_linear_light(graph, x) : 0.0f;
}

// Streams the hash input through a small buffer of floats.
struct fyr__ramp_hasher {
    XXH64_state_t state;
    f32 buffer[64];
    u32 used;
};

static void fyr__hasher_flush(fyr__ramp_hasher *h) {
    if (h->used) XXH64_update(&h->state, h->buffer, h->used * sizeof(f32));
    h->used = 0;
}
static inline void fyr__hasher_add(fyr__ramp_hasher *h, f32 v) {
    if (h->used == 64) fyr__hasher_flush(h);
    h->buffer[h->used++] = v;
}
static void fyr__hasher_add_nodes(fyr__ramp_hasher *h, const fyr_graph *graph, bool handles) {
    u32 count = fyr__get_graph_node_count(graph);
    for (u32 i = 0; i < count; ++i) {
        const fyr_graph_node *n = fyr__get_graph_node(graph, i);
        fyr__hasher_add(h, n->frame);
        fyr__hasher_add(h, n->value);
        if (handles) {
            fyr__hasher_add(h, n->left_x);
            fyr__hasher_add(h, n->left_y);
            fyr__hasher_add(h, n->right_x);
            fyr__hasher_add(h, n->right_y);
        }
    }
}
// What the oscillator of a graph evaluated with fyr__evaluate_graph reads.
static void fyr__hasher_add_oscillator(fyr__ramp_hasher *h, const fyr_graph *graph) {
    fyr__hasher_add(h, (f32)graph->easing_type);
    fyr__hasher_add(h, graph->oscillator_frequency);
    fyr__hasher_add(h, graph->oscillator_amplitude);
    fyr__hasher_add(h, graph->oscillator_offset_x);
    fyr__hasher_add(h, graph->oscillator_offset_y);
}

u64 fyr__hash_color_ramp_graphs(fyr_graph_set *set) {
    fyr__ramp_graphs g;
    if (!set || !fyr__get_ramp_graphs(set, &g)) return 0;
    fyr__ramp_hasher h;
    XXH64_reset(&h.state, 0);
    h.used = 0;
    // Colour nodes, then the blend factor's flags and nodes with handles.
    fyr__hasher_add_nodes(&h, g.red, false);
    fyr__hasher_add_nodes(&h, g.green, false);
    fyr__hasher_add_nodes(&h, g.blue, false);
    fyr__hasher_add(&h, (f32)g.blend->flags);
    fyr__hasher_add_nodes(&h, g.blend, true);
    // Everything else the bake reads: the interpolation mode, the blend
    // factor's oscillator and the heat response graph, so that sets whose
    // rows would differ never share one.
    fyr__hasher_add(&h, (f32)set->color_interpolation_mode);
    fyr__hasher_add_oscillator(&h, g.blend);
    fyr__hasher_add(&h, (f32)g.heat->flags);
    fyr__hasher_add_oscillator(&h, g.heat);
    fyr__hasher_add(&h, (f32)fyr__get_graph_node_count(g.heat));
    fyr__hasher_add_nodes(&h, g.heat, true);
    fyr__hasher_flush(&h);
    return XXH64_digest(&h.state);
}

static inline void fyr__write_texel(u8 *pixels, u64 size, u32 row, u32 i, f32 r, f32 g, f32 b, f32 a) {
    u64 offset = (u64)i * FYR_COLOR_RAMP_TEXEL_BYTES + (u64)row * FYR_COLOR_RAMP_ROW_PITCH;
    if (offset + FYR_COLOR_RAMP_TEXEL_BYTES > size) return;
    u16 texel[4] = {fyr__f32_to_f16(r), fyr__f32_to_f16(g), fyr__f32_to_f16(b), fyr__f32_to_f16(a)};
    memcpy(pixels + offset, texel, sizeof(texel));
}

// Where a ramp's texels go: the page's pixels and size, and the row.
struct fyr__ramp_row {
    u8 *pixels;
    u64 size;
    u32 row;
};

// The ramp of the RGB modes: each channel sampled on its own (in linear
// light or as stored), times heat, with the blend graph's alpha.
static void fyr__bake_rgb_ramp(const fyr__ramp_graphs &g, bool linear_light, const fyr__ramp_row &out) {
    const f32 step = 1.0f / 256.0f;
    for (u32 i = 0; i < FYR_COLOR_RAMP_WIDTH - 1; ++i) {
        f32 x = (f32)i * step;
        f32 r, gr, b;
        if (linear_light) {
            r = fyr__ramp_linear_light(g.red, x);
            gr = fyr__ramp_linear_light(g.green, x);
            b = fyr__ramp_linear_light(g.blue, x);
        } else {
            r = fyr__ramp_linear(g.red, x);
            gr = fyr__ramp_linear(g.green, x);
            b = fyr__ramp_linear(g.blue, x);
        }
        f32 heat = fyr__evaluate_graph(g.heat, x, x);
        f32 alpha = fyr__evaluate_graph(g.blend, x, x);
        fyr__write_texel(out.pixels, out.size, out.row, i, r * heat, gr * heat, b * heat, alpha);
    }
}

// The colour stops of the OKLCH and HSL modes: every distinct node x of the
// three colour graphs, sorted, with the colour there in the mode's space (one
// black stop at 0 without nodes). Returns the stop count.
static u32 fyr__collect_colour_stops(const fyr__ramp_graphs &g, u32 mode, f32 stops[256], fyr__color3 colours[256]) {
    u32 stop_count = 0;
    const fyr_graph *colour_graphs[3] = {g.red, g.green, g.blue};
    for (const fyr_graph *graph : colour_graphs) {
        u32 count = fyr__get_graph_node_count(graph);
        for (u32 n = 0; n < count && stop_count < 256; ++n) {
            f32 x = fyr__get_graph_node(graph, n)->frame;
            bool near = false;
            for (u32 s = 0; s < stop_count && !near; ++s) near = fabsf(stops[s] - x) < 0.0001f;
            if (!near) stops[stop_count++] = x;
        }
    }
    for (u32 s = 1; s < stop_count; ++s) {
        f32 v = stops[s];
        u32 k = s;
        for (; k > 0 && stops[k - 1] > v; --k) stops[k] = stops[k - 1];
        stops[k] = v;
    }
    if (stop_count == 0) {
        stops[0] = 0.0f;
        colours[0] = {{0.0f, 0.0f, 0.0f}};
        return 1;
    }
    for (u32 s = 0; s < stop_count; ++s) {
        f32 r = fyr__ramp_linear(g.red, stops[s]);
        f32 gr = fyr__ramp_linear(g.green, stops[s]);
        f32 b = fyr__ramp_linear(g.blue, stops[s]);
        colours[s] = mode == FYR_COLOR_MODE_OKLCH ? fyr__srgb_to_oklab(r, gr, b) : fyr__rgb_to_hsl(r, gr, b);
    }
    return stop_count;
}

// Fraction f of the way from stop colour a to b: component by component in
// OKLab, along the shorter way round the hue circle in HSL.
static fyr__color3 fyr__mix_colour_stops(const fyr__color3 &a, const fyr__color3 &b, f32 f, u32 mode) {
    fyr__color3 c;
    if (mode == FYR_COLOR_MODE_OKLCH) {
        for (int k = 0; k < 3; ++k) c.c[k] = a.c[k] + (b.c[k] - a.c[k]) * f;
        return c;
    }
    f32 dh = b.c[0] - a.c[0];
    if (dh > 0.5f) dh -= 1.0f;
    else if (dh < -0.5f) dh += 1.0f;
    f32 h = a.c[0] + dh * f;
    h -= floorf(h);
    if (h >= 1.0f) h = 0.0f;
    c.c[0] = h;
    c.c[1] = a.c[1] + (b.c[1] - a.c[1]) * f;
    c.c[2] = a.c[2] + (b.c[2] - a.c[2]) * f;
    return c;
}

// The ramp of the OKLCH and HSL modes: the colour between the stops around
// each texel, back in RGB, times heat, with the blend graph's alpha.
static void fyr__bake_stop_ramp(const fyr__ramp_graphs &g, u32 mode, const fyr__ramp_row &out) {
    const f32 step = 1.0f / 256.0f;
    f32 stops[256];
    fyr__color3 colours[256];
    const u32 stop_count = fyr__collect_colour_stops(g, mode, stops, colours);
    // x only grows, so both stop indices only move forward.
    u32 lower = 0, upper = 0;
    for (u32 i = 0; i < FYR_COLOR_RAMP_WIDTH - 1; ++i) {
        f32 x = (f32)i * step;
        f32 alpha = fyr__evaluate_graph(g.blend, x, x);
        while (lower + 1 < stop_count && stops[lower + 1] <= x) ++lower;
        while (upper + 1 < stop_count && stops[upper] < x) ++upper;
        fyr__color3 c;
        if (lower == upper || fabsf(stops[upper] - stops[lower]) < 0.0001f)
            c = colours[lower];
        else
            c = fyr__mix_colour_stops(colours[lower], colours[upper],
                                      (x - stops[lower]) / (stops[upper] - stops[lower]), mode);
        f32 heat = fyr__evaluate_graph(g.heat, x, x);
        fyr__color3 rgb;
        if (mode == FYR_COLOR_MODE_OKLCH) {
            fyr_color_rgb o = fyr__oklab_to_srgb(c.c[0], c.c[1], c.c[2]);
            rgb = {{o.r, o.g, o.b}};
        } else {
            rgb = fyr__hsl_to_rgb(c.c[0], c.c[1], c.c[2]);
        }
        fyr__write_texel(out.pixels, out.size, out.row, i, rgb.c[0] * heat, rgb.c[1] * heat, rgb.c[2] * heat, alpha);
    }
}

void fyr__bake_color_ramp(fyr_graph_set *set, fyr_color_ramp_page *layer, u32 row) {
    fyr__ramp_graphs g;
    if (!set || !layer || !layer->pixels || !fyr__get_ramp_graphs(set, &g)) return;
    const fyr__ramp_row out = {(u8 *)layer->pixels, layer->size, row};
    u32 mode = set->color_interpolation_mode;
    if (mode != FYR_COLOR_MODE_OKLCH && mode != FYR_COLOR_MODE_HSL)
        fyr__bake_rgb_ramp(g, mode == FYR_COLOR_MODE_LINEAR_RGB, out);
    else
        fyr__bake_stop_ramp(g, mode, out);

    // The last texel holds the end colour exactly.
    f32 heat = fyr__get_graph_last_value(g.heat);
    fyr__write_texel(out.pixels, out.size, row, FYR_COLOR_RAMP_WIDTH - 1, fyr__get_graph_last_value(g.red) * heat,
                     fyr__get_graph_last_value(g.green) * heat, fyr__get_graph_last_value(g.blue) * heat,
                     fyr__get_graph_last_value(g.blend));
}

// The page holding layer `layer`, added (zero-filled) when it is the next one.
static fyr_color_ramp_page *fyr__get_or_add_ramp_page(fyr_color_ramp_registry *registry, u32 layer) {
    if (layer < registry->pages.count) return fyr__vector_at<fyr_color_ramp_page>(&registry->pages, layer);
    if (layer != registry->pages.count) return nullptr;
    void *pixels = fyr__allocate_aligned(FYR_COLOR_RAMP_PAGE_SIZE, 16);
    if (!pixels) return nullptr;
    // Rows no ramp uses yet upload as zeros, never as stale pool bytes.
    memset(pixels, 0, FYR_COLOR_RAMP_PAGE_SIZE);
    fyr_color_ramp_page page = {FYR_COLOR_RAMP_WIDTH,      FYR_COLOR_RAMP_ROWS, FYR_COLOR_RAMP_TEXEL_BYTES, 1,
                                FYR_COLOR_RAMP_ROW_PITCH, 0,                    FYR_COLOR_RAMP_PAGE_SIZE,   pixels};
    fyr_color_ramp_page *stored = fyr__vector_push_back<fyr_color_ramp_page>(&registry->pages, page);
    if (!stored) fyr_FreeMemory(fyr__get_allocator(), pixels);
    return stored;
}

u32 fyr__allocate_paged_slot(fyr_color_ramp_registry *registry, fyr_graph_set *set) {
    u32 n = registry->row_count;
    u32 layer = n / FYR_COLOR_RAMP_ROWS, row = n % FYR_COLOR_RAMP_ROWS;
    fyr_color_ramp_page *page = fyr__get_or_add_ramp_page(registry, layer);
    // Out of memory even after growing the pool: the set keeps row 0 of
    // layer 0 rather than a position that names no page.
    if (!page) return 0;
    fyr__bake_color_ramp(set, page, row);
    registry->row_count = n + 1;
    return (layer & 0x7FFFu) << 16 | row;
}

u32 fyr__shared_color_ramp_row(fyr_color_ramp_registry *registry, fyr_graph_set *set) {
    const u64 hash = fyr__hash_color_ramp_graphs(set);
    if (const u32 *found = fyr__storage_map_get<u32>(&registry->ramp_map, hash)) return *found;
    const u32 position = fyr__allocate_paged_slot(registry, set);
    fyr__storage_map_insert<u32>(&registry->ramp_map, hash, position);
    return position;
}

// The page and row a ramp position names in a registry, or null.
static fyr_color_ramp_page *fyr__ramp_position_page(fyr_color_ramp_registry *registry, u32 position, u32 *row) {
    u32 layer = (position >> 16) & 0x7FFFu;
    *row = position & 0xFFFFu;
    if (layer >= registry->pages.count || *row >= FYR_COLOR_RAMP_ROWS) return nullptr;
    return fyr__vector_at<fyr_color_ramp_page>(&registry->pages, layer);
}

void fyr__free_color_ramp_registry(fyr_color_ramp_registry *registry) {
    fyr_allocator *allocator = fyr__get_allocator();
    for (u32 i = 0; i < registry->pages.count; ++i) {
        fyr_color_ramp_page *page = fyr__vector_at<fyr_color_ramp_page>(&registry->pages, i);
        if (page->pixels && allocator) fyr_FreeMemory(allocator, page->pixels);
        page->pixels = nullptr;
    }
    fyr__vector_free(&registry->pages);
    fyr__storage_map_free(&registry->ramp_map);
    registry->row_count = 0;
}

void fyr__rebuild_color_ramp_registry(fyr_effect_library *library) {
    if (!library) return;
    fyr_color_ramp_registry *registry = &library->color_ramps;
    fyr__free_color_ramp_registry(registry);
    for (u32 i = 0; i < library->graph_sets.count; ++i) {
        fyr_graph_set *set = fyr__get_graph_set(library, i);
        if (set->set_kind != FYR_GRAPH_SET_PARTICLE_EMITTER && set->set_kind != FYR_GRAPH_SET_RIBBON_EMITTER)
            continue;
        fyr__ramp_graphs g;
        if (!fyr__get_ramp_graphs(set, &g)) {
            // A set without its graphs (freed, waiting for reuse): its old row
            // is gone with the old atlas, so it must not claim one.
            set->color_ramp_position = 0;
            continue;
        }
        set->color_ramp_position = (i32)fyr__shared_color_ramp_row(registry, set);
    }
}

bool fyr__update_color_ramp(fyr_effect_library *library, u32 set_index) {
    if (!library || set_index >= library->graph_sets.count) return false;
    fyr_graph_set *set = fyr__get_graph_set(library, set_index);
    fyr_color_ramp_registry *registry = &library->color_ramps;
    u32 position = (u32)set->color_ramp_position;
    if (position & FYR_COLOR_RAMP_OWNED) {
        u32 row;
        fyr_color_ramp_page *page = fyr__ramp_position_page(registry, position, &row);
        if (page) {
            fyr__bake_color_ramp(set, page, row);
            return false;
        }
        // The owned row lies outside this atlas (it was rebuilt since): take
        // a new one below.
    }
    set->color_ramp_position = (i32)(fyr__allocate_paged_slot(registry, set) | FYR_COLOR_RAMP_OWNED);
    return true;
}

bool fyr__update_effect_color_ramps(fyr_effect_descriptor *descriptor) {
    if (!descriptor || descriptor->type != FYR_DESCRIPTOR_EFFECT) return false;
    bool any_new = false;
    for (u32 c = 0; c < descriptor->children.count; ++c) {
        fyr_effect_descriptor *child = fyr__descriptor_at(&descriptor->children, c);
        if (!child || !fyr__is_lookup_emitter(child) || !child->library) continue;
        if (child->graph_set_index == FYR_INVALID_INDEX) continue;
        if (fyr__update_color_ramp(child->library, child->graph_set_index)) any_new = true;
    }
    return any_new;
}

fyr_color_ramp_page *fyr__get_color_ramp_page(fyr_color_ramp_registry *registry, u32 n) {
    if (!registry || n >= registry->pages.count) return nullptr;
    return fyr__vector_at<fyr_color_ramp_page>(&registry->pages, n);
}

u32 fyr__get_color_ramp_page_count(const fyr_color_ramp_registry *registry) {
    return registry ? registry->pages.count : 0;
}

fyr_color_ramp_page *fyr_GetColorRampBitmap(fyr_effect_library *library, u32 n) {
    return library ? fyr__get_color_ramp_page(&library->color_ramps, n) : nullptr;
}

u32 fyr_GetColorRampBitmapCount(fyr_effect_library *library) {
    return library ? fyr__get_color_ramp_page_count(&library->color_ramps) : 0;
}
