// Particle lifetimes and effect duration.
//
// Both scans sample graphs along their time axis. Node frames come from
// library files unchecked, so the scans never step past the end of the time
// axis (20000 ms) and count in integers: a frame of 1e9 or infinity costs at
// most 20000 steps, and non-finite samples are left out of the result.

#include <cmath>

#include "sparkweave/model/lifetimes.h"
#include "sparkweave/core/containers.h"
#include "sparkweave/model/graph_eval.h"
#include "sparkweave/model/graph_types.h"
#include "sparkweave/model/graphs.h"
#include "sparkweave/model/library.h"
#include "sparkweave/model/records.h"

// Frame rate for the length of a graph whose nodes all sit at x 0.
#define FYR__LIFETIME_GRAPH_RATE 60.0f

// The graph of `type` in the descriptor's attribute set, or null when the set
// is missing or does not hold that type.
static const fyr_graph *fyr__lifetime_graph(fyr_effect_descriptor *d, u32 type) {
    if (!d || !d->library || d->graph_set_index == FYR_INVALID_INDEX ||
        d->graph_set_index >= d->library->graph_sets.count)
        return nullptr;
    fyr_graph_set *set = fyr__get_graph_set(d->library, d->graph_set_index);
    if (set->set_kind < 0) return nullptr;
    u32 index = fyr__get_graph_set_index_of_type((u32)set->set_kind, type);
    if (index == FYR_INVALID_INDEX || index >= set->graphs.count) return nullptr;
    const fyr_graph *graph = fyr__get_set_graph(set, index);
    return graph->graph_type == type ? graph : nullptr;
}

// A graph's value at x on its Bezier curve; `fallback` without the graph, 0
// without nodes.
static inline f32 fyr__curve_at(const fyr_graph *graph, f32 x, f32 fallback) {
    if (!graph) return fallback;
    return fyr__get_graph_node_count(graph) ? fyr__evaluate_graph_curve(graph, x) : 0.0f;
}
static inline f32 fyr__first_value(const fyr_graph *graph) { return graph ? fyr__get_graph_first_value(graph) : 0.0f; }
static inline f32 fyr__last_value(const fyr_graph *graph) { return graph ? fyr__get_graph_last_value(graph) : 0.0f; }
static inline f32 fyr__last_frame(const fyr_graph *graph) {
    return graph ? fyr__get_graph_length(graph, FYR__LIFETIME_GRAPH_RATE) : 0.0f;
}

// The parent effect of an emitter, when it has one with an effect set.
static fyr_effect_descriptor *fyr__parent_effect(fyr_effect_descriptor *d) {
    fyr_effect_descriptor *parent = d ? d->parent : nullptr;
    return parent && parent->type == FYR_DESCRIPTOR_EFFECT ? parent : nullptr;
}

static bool fyr__is_lifetime_emitter(const fyr_effect_descriptor *d) {
    return d->type == FYR_DESCRIPTOR_PARTICLE_EMITTER || d->type == FYR_DESCRIPTOR_RIBBON_EMITTER;
}

static u32 fyr__emission_type(fyr_effect_descriptor *d) {
    fyr_emitter_properties *properties = fyr__get_emitter_properties(d);
    return properties ? properties->emission_type : EmissionType_Point;
}

// Whole milliseconds a scan takes while x < limit (or x <= limit when
// inclusive), capped at the end of the time axis; NaN gives no step.
static u32 fyr__scan_step_count(f32 limit, f32 step, bool inclusive) {
    if (!(limit >= 0.0f)) return 0;  // negative or NaN
    if (limit > FYR_GRAPH_TIME_RANGE_END) limit = FYR_GRAPH_TIME_RANGE_END;
    f32 steps = limit / step;
    u32 whole = (u32)steps;  // at most 20000
    if (inclusive) return whole + 1;
    return (f32)whole < steps ? whole + 1 : whole;
}

// A closed range of values.
struct fyr__life_bounds {
    f32 low, high;
};

// The range widened by far more than the rounding of the curve, sum and
// product below can add to values of up to `scale` in size.
static fyr__life_bounds fyr__widen(fyr__life_bounds b, f32 scale) {
    const f32 slack = 1e-4f * fmaxf(scale, fmaxf(fabsf(b.low), fabsf(b.high)));
    return {b.low - slack, b.high + slack};
}

// The value at parameters (t1, t2, t3) of the cubic polar form of the control
// values: the control values of the curve between parameters a and b are
// those at (a, a, a), (a, a, b), (a, b, b) and (b, b, b).
static f32 fyr__blossom(const f32 c[4], f32 t1, f32 t2, f32 t3) {
    f32 d[3];
    for (u32 i = 0; i < 3; ++i) d[i] = c[i] + (c[i + 1] - c[i]) * t1;
    for (u32 i = 0; i < 2; ++i) d[i] = d[i] + (d[i + 1] - d[i]) * t2;
    return d[0] + (d[1] - d[0]) * t3;
}

// Bounds of a span's values at whole milliseconds a .. b (both inside it):
// the hull of the control values of the piece of curve between them.
static fyr__life_bounds fyr__span_bounds(const fyr_graph_curve_span &s, f32 a, f32 b) {
    f32 scale = 0.0f;
    for (f32 c : s.c) scale = fmaxf(scale, fabsf(c));
    if (!(s.width > 0.0f)) return fyr__widen({s.c[0], s.c[0]}, scale);
    const f32 ta = (a - s.from) / s.width, tb = (b - s.from) / s.width;
    const f32 q[4] = {fyr__blossom(s.c, ta, ta, ta), fyr__blossom(s.c, ta, ta, tb), fyr__blossom(s.c, ta, tb, tb),
                      fyr__blossom(s.c, tb, tb, tb)};
    return fyr__widen({fminf(fminf(q[0], q[1]), fminf(q[2], q[3])), fmaxf(fmaxf(q[0], q[1]), fmaxf(q[2], q[3]))},
                      scale);
}

static fyr__life_bounds fyr__bounds_product(fyr__life_bounds a, fyr__life_bounds b) {
    const f32 p[4] = {a.low * b.low, a.low * b.high, a.high * b.low, a.high * b.high};
    return fyr__widen({fminf(fminf(p[0], p[1]), fminf(p[2], p[3])), fmaxf(fmaxf(p[0], p[1]), fmaxf(p[2], p[3]))},
                      0.0f);
}

// A graph's curve read at ascending x; `fallback` without the graph, 0 without
// nodes (as fyr__curve_at), with the span its reads use.
struct fyr__lifetime_curve {
    fyr_graph_curve_walk walk;
    f32 fallback;
    bool has_graph;
    fyr_graph_curve_span span;
    fyr__lifetime_curve(const fyr_graph *graph, f32 fallback_value)
        : walk{graph, 1}, fallback(fallback_value), has_graph(graph != nullptr), span{} {}
    f32 at(f32 x) { return has_graph ? fyr__walk_graph_curve(&walk, x) : fallback; }
    // Moves to x and keeps the span from there up to *end; false when unusable.
    bool move_to(f32 x, f32 *end) {
        if (has_graph) return fyr__walk_graph_curve_span(&walk, x, &span, end);
        span = {0.0f, 0.0f, {fallback, fallback, fallback, fallback}};
        *end = INFINITY;
        return true;
    }
};

// The three curves of a lifetime, (base + variation) * global.
struct fyr__life_curves {
    fyr__lifetime_curve base, variation, global;
    f32 at(u32 x) {
        const f32 fx = (f32)x;
        return (base.at(fx) + variation.at(fx)) * global.at(fx);
    }
    // Moves to x; returns the end of the whole milliseconds (at most count)
    // over which all three keep their spans, and sets *known when the spans
    // are usable for bounds.
    u32 move_to(u32 x, u32 count, bool *known) {
        const f32 fx = (f32)x;
        f32 be = INFINITY, ve = INFINITY, ge = INFINITY;
        *known = base.move_to(fx, &be) && variation.move_to(fx, &ve) && global.move_to(fx, &ge);
        const f32 end = *known ? fminf(fminf(be, ve), ge) : fx + 1.0f;
        const u32 last = end >= (f32)count ? count : (u32)ceilf(end);
        return last > x ? last : x + 1;
    }
    // The highest life the spans can give at whole milliseconds a .. b.
    f32 high(u32 a, u32 b) const {
        const f32 fa = (f32)a, fb = (f32)b;
        const fyr__life_bounds lb = fyr__span_bounds(base.span, fa, fb);
        const fyr__life_bounds lv = fyr__span_bounds(variation.span, fa, fb);
        const fyr__life_bounds sum = fyr__widen({lb.low + lv.low, lb.high + lv.high}, 0.0f);
        const f32 h = fyr__bounds_product(sum, fyr__span_bounds(global.span, fa, fb)).high;
        return std::isfinite(h) ? h : INFINITY;
    }
};

static void fyr__keep_largest(f32 l, f32 *result) {
    if (std::isfinite(l) && l > *result) *result = l;
}

// Reads the whole milliseconds a .. b of one set of spans, passing over any
// half whose bound lies below the largest life found so far.
static void fyr__scan_life_range(fyr__life_curves &curves, u32 a, u32 b, f32 *result) {
    if (curves.high(a, b) < *result) return;
    if (b - a < 32) {
        for (u32 x = a; x <= b; ++x) fyr__keep_largest(curves.at(x), result);
        return;
    }
    const u32 middle = a + (b - a) / 2;
    fyr__scan_life_range(curves, a, middle, result);
    fyr__scan_life_range(curves, middle + 1, b, result);
}

// The largest finite (base + variation) * global over whole milliseconds
// 0 .. count - 1; 0 when none is above 0. The first and last millisecond of
// every stretch where the three curves keep their segments are read first;
// then the parts of each stretch whose bounds lie below the largest value
// found cannot hold the largest value and are passed over. The result is that
// of reading every millisecond.
static f32 fyr__scan_largest_life(const fyr_graph *base, const fyr_graph *variation, const fyr_graph *global,
                                  u32 count) {
    fyr__life_curves ends{{base, 0.0f}, {variation, 0.0f}, {global, 1.0f}};
    f32 result = 0.0f;
    bool known = false;
    for (u32 x = 0; x < count;) {
        const u32 end = ends.move_to(x, count, &known);
        fyr__keep_largest(ends.at(x), &result);
        fyr__keep_largest(ends.at(end - 1), &result);
        x = end;
    }
    fyr__life_curves whole{{base, 0.0f}, {variation, 0.0f}, {global, 1.0f}};
    for (u32 x = 0; x < count;) {
        const u32 end = whole.move_to(x, count, &known);
        if (known)
            fyr__scan_life_range(whole, x, end - 1, &result);
        else
            for (u32 i = x; i < end; ++i) fyr__keep_largest(whole.at(i), &result);
        x = end;
    }
    return result;
}

f32 fyr__scan_emitter_max_life(fyr_effect_descriptor *emitter, u32 *steps) {
    u32 taken = 0;
    f32 result = 0.0f;
    if (emitter && fyr__is_lifetime_emitter(emitter)) {
        const fyr_graph *base = fyr__lifetime_graph(emitter, FYR_GRAPH_BASE_LIFE);
        const fyr_graph *variation = fyr__lifetime_graph(emitter, FYR_GRAPH_VARIATION_LIFE);
        fyr_effect_descriptor *parent = fyr__parent_effect(emitter);
        const fyr_graph *global = parent ? fyr__lifetime_graph(parent, FYR_GRAPH_GLOBAL_LIFE) : nullptr;
        f32 b = fyr__last_frame(base), v = fyr__last_frame(variation);

        f32 factor = 1.0f;
        if (emitter->type == FYR_DESCRIPTOR_PARTICLE_EMITTER &&
            fyr__emission_type(emitter) == EmissionType_OtherEmitter) {
            const fyr_graph *factor_life = fyr__lifetime_graph(emitter, FYR_GRAPH_FACTOR_LIFE);
            factor = factor_life ? fyr__get_graph_max_value(factor_life) : 1.0f;
        }

        if (b + v > 0.0f) {
            taken = fyr__scan_step_count(fmaxf(b, v), 1.0f, false);
            result = fyr__scan_largest_life(base, variation, global, taken);
        } else {
            result = fyr__first_value(base) + fyr__first_value(variation);
            if (parent && global) result *= fyr__get_graph_max_value(global);
        }
        result *= factor;
    }
    if (steps) *steps = taken;
    return result;
}

f32 fyr__get_emitter_max_life(fyr_effect_descriptor *emitter) { return fyr__scan_emitter_max_life(emitter, nullptr); }

f32 fyr__update_emitter_max_life(fyr_effect_descriptor *emitter) {
    if (!emitter) return 0.0f;
    emitter->max_life = fyr__get_emitter_max_life(emitter);
    return emitter->max_life;
}

static f32 fyr__set_emitter_life_constant(fyr_effect_descriptor *emitter, u32 type, f32 value) {
    if (!emitter) return 0.0f;
    fyr_graph *graph = (fyr_graph *)fyr__lifetime_graph(emitter, type);
    if (graph) {
        const u32 life_range_kind = 8;
        graph->easing_type = 16;
        fyr__clear_graph_nodes(graph);
        fyr__set_graph_range_kind(graph, life_range_kind);
        fyr__add_graph_node_at(graph, 0.0f, value, 0, 0.0f, 0.0f, 0.0f, 0.0f);
        fyr__set_graph_range_kind(graph, life_range_kind);
        fyr__compile_easing_graph(graph);
    }
    return fyr__update_emitter_max_life(emitter);
}

f32 fyr_SetEmitterBaseLife(fyr_effect_descriptor *emitter, f32 value) {
    return fyr__set_emitter_life_constant(emitter, FYR_GRAPH_BASE_LIFE, value);
}

f32 fyr_SetEmitterLifeVariation(fyr_effect_descriptor *emitter, f32 value) {
    return fyr__set_emitter_life_constant(emitter, FYR_GRAPH_VARIATION_LIFE, value);
}

static bool fyr__is_single_shot(fyr_effect_descriptor *d) { return (d->option_flags & FYR_OPTION_SINGLE) != 0; }
static u32 fyr__single_shot_limit(fyr_effect_descriptor *d) {
    fyr_emitter_properties *properties = fyr__get_emitter_properties(d);
    return properties ? properties->single_shot_limit : 0;
}
static f32 fyr__final_amount(fyr_effect_descriptor *d) {
    return fyr__last_value(fyr__lifetime_graph(d, FYR_GRAPH_BASE_AMOUNT)) +
           fyr__last_value(fyr__lifetime_graph(d, FYR_GRAPH_VARIATION_AMOUNT));
}

bool fyr__is_finite_emitter(fyr_effect_descriptor *emitter) {
    if (!emitter) return true;
    if (fyr__is_single_shot(emitter)) return fyr__single_shot_limit(emitter) != 0;
    return !(fyr__final_amount(emitter) > 0.0f);
}

// A child of the effect that counts towards its duration: a visible emitter
// with a lifetime (null otherwise).
static fyr_effect_descriptor *fyr__counted_child(fyr_effect_descriptor *effect, u32 c) {
    fyr_effect_descriptor *k = fyr__descriptor_at(&effect->children, c);
    return k && fyr__is_lifetime_emitter(k) && !fyr__is_hidden(k) ? k : nullptr;
}

static bool fyr__spawns_on_sibling(fyr_effect_descriptor *k) {
    const u32 emission = fyr__emission_type(k);
    return emission == EmissionType_OtherEmitter || emission == EmissionType_SpawnOnRibbon;
}

// Whether an emitter child spawns without end (Path emitters that cycle a
// limited number of times count as finite).
static bool fyr__spawns_without_end(fyr_effect_descriptor *child) {
    u32 emission = fyr__emission_type(child);
    fyr_emitter_path *path = fyr__get_emitter_path(child);
    if (path && emission == EmissionType_Path && path->path_rotation_range > 0.0f && path->maximum_path_cycles != 0)
        return false;
    if (fyr__is_single_shot(child)) return fyr__single_shot_limit(child) == 0;
    return fyr__final_amount(child) > 0.0f && !fyr__spawns_on_sibling(child);
}

bool fyr__is_finite_effect(fyr_effect_descriptor *effect) {
    if (!effect) return true;
    for (u32 c = 0; c < effect->children.count; ++c) {
        fyr_effect_descriptor *child = fyr__counted_child(effect, c);
        if (child && fyr__spawns_without_end(child)) return false;
    }
    return true;
}

// The effect's global life and amount graphs, which scale every child's.
struct fyr__effect_curves {
    const fyr_graph *global_life, *global_amount;
};

// When the last particle of a single-shot emitter starting at delay d dies.
static f32 fyr__single_shot_end(fyr_effect_descriptor *k, const fyr__effect_curves &g, f32 d) {
    const f32 v = fyr__curve_at(g.global_life, d, 1.0f) *
                      (fyr__first_value(fyr__lifetime_graph(k, FYR_GRAPH_VARIATION_LIFE)) +
                       fyr__first_value(fyr__lifetime_graph(k, FYR_GRAPH_BASE_LIFE))) *
                      (f32)fyr__single_shot_limit(k) +
                  d;
    return std::isfinite(v) ? v : 0.0f;
}

// When the last particle of a spawning emitter starting at delay d dies,
// scanned in steps of s over its amount graphs; adds the steps taken.
static f32 fyr__spawning_end(fyr_effect_descriptor *k, const fyr__effect_curves &g, f32 d, f32 s, u32 *taken) {
    const fyr_graph *base_life = fyr__lifetime_graph(k, FYR_GRAPH_BASE_LIFE);
    const fyr_graph *variation_life = fyr__lifetime_graph(k, FYR_GRAPH_VARIATION_LIFE);
    const fyr_graph *base_amount = fyr__lifetime_graph(k, FYR_GRAPH_BASE_AMOUNT);
    const fyr_graph *variation_amount = fyr__lifetime_graph(k, FYR_GRAPH_VARIATION_AMOUNT);
    const f32 length = fmaxf(fyr__last_frame(base_amount), fyr__last_frame(variation_amount));
    if (!(length > 0.0f)) return 0.0f;
    f32 end = 0.0f;
    const u32 count = fyr__scan_step_count(length, s, true);
    for (u32 i = 0; i < count; ++i) {
        f32 t = i ? (f32)i * s : 0.0f;  // an infinite step still samples t = 0
        f32 o = t + d;
        f32 amount = (fyr__curve_at(variation_amount, t, 0.0f) + fyr__curve_at(base_amount, t, 0.0f)) *
                     fyr__curve_at(g.global_amount, o, 1.0f);
        if (!(amount > 0.0f)) continue;
        f32 v = (fyr__curve_at(variation_life, t, 0.0f) + fyr__curve_at(base_life, t, 0.0f)) *
                    fyr__curve_at(g.global_life, o, 1.0f) +
                o;
        if (std::isfinite(v) && v > end) end = v;
    }
    *taken += count;
    return end;
}

// The index among the effect's children of the sibling child k spawns on
// (FYR_INVALID_INDEX when it has none there).
static u32 fyr__sibling_source_index(fyr_effect_descriptor *effect, fyr_effect_descriptor *k) {
    fyr_emitter_properties *properties = fyr__get_emitter_properties(k);
    if (!properties || properties->paired_emitter_hash == 0 || !k->library) return FYR_INVALID_INDEX;
    fyr_effect_descriptor *partner = fyr__get_library_effect_by_hash(k->library, properties->paired_emitter_hash);
    if (!partner || partner->parent != effect) return FYR_INVALID_INDEX;
    for (u32 j = 0; j < effect->children.count; ++j)
        if (fyr__descriptor_at(&effect->children, j) == partner) return j;
    return FYR_INVALID_INDEX;
}

// Emitters that spawn on a sibling live on after it: each one's end becomes
// its source's end plus its own largest lifetime, pass by pass until no end
// changes (chains of siblings); adds the steps taken.
static void fyr__resolve_chained_ends(fyr_effect_descriptor *effect, f32 *value, u32 *taken) {
    const u32 child_count = effect->children.count;
    fyr_vector lives;  // largest lifetime of each chained child, computed once
    fyr__vector_init(&lives);
    if (!fyr__vector_resize<f32>(&lives, child_count)) return;
    f32 *life = fyr__vector_data<f32>(&lives);
    for (u32 c = 0; c < child_count; ++c) life[c] = -1.0f;
    bool changed = true;
    for (u32 pass = 0; changed && pass < child_count; ++pass) {
        changed = false;
        for (u32 c = 0; c < child_count; ++c) {
            fyr_effect_descriptor *k = fyr__counted_child(effect, c);
            if (!k || !fyr__spawns_on_sibling(k)) continue;
            const u32 p = fyr__sibling_source_index(effect, k);
            if (p == FYR_INVALID_INDEX) continue;
            f32 e = value[p];
            if (!(e > 0.0f)) continue;
            if (life[c] < 0.0f) {
                u32 scan_steps = 0;
                life[c] = fyr__scan_emitter_max_life(k, &scan_steps);
                *taken += scan_steps;
            }
            f32 chained = life[c] + e;
            if (value[c] < chained && std::isfinite(chained)) {
                value[c] = chained;
                changed = true;
            }
        }
    }
    fyr__vector_free(&lives);
}

f32 fyr__scan_effect_duration(fyr_effect_descriptor *effect, f32 step, u32 *steps) {
    u32 taken = 0;
    if (steps) *steps = 0;
    if (!effect || !fyr__is_finite_effect(effect)) return 0.0f;
    f32 s = step >= 1.0f ? step : 1.0f;  // NaN counts as 1 too
    u32 child_count = effect->children.count;
    if (child_count == 0) return 0.0f;

    fyr_vector values;  // when each child's last particle dies
    fyr__vector_init(&values);
    if (!fyr__vector_resize<f32>(&values, child_count)) return 0.0f;
    f32 *value = fyr__vector_data<f32>(&values);
    for (u32 c = 0; c < child_count; ++c) value[c] = 0.0f;

    const fyr__effect_curves curves{fyr__lifetime_graph(effect, FYR_GRAPH_GLOBAL_LIFE),
                                    fyr__lifetime_graph(effect, FYR_GRAPH_GLOBAL_AMOUNT)};
    for (u32 c = 0; c < child_count; ++c) {
        fyr_effect_descriptor *k = fyr__counted_child(effect, c);
        if (!k || fyr__spawns_on_sibling(k)) continue;
        const f32 d = std::isfinite(k->delay_spawning) ? k->delay_spawning : 0.0f;
        value[c] = fyr__is_single_shot(k) ? fyr__single_shot_end(k, curves, d)
                                          : fyr__spawning_end(k, curves, d, s, &taken);
    }
    fyr__resolve_chained_ends(effect, value, &taken);

    f32 result = 0.0f;
    for (u32 c = 0; c < child_count; ++c) result = fmaxf(result, value[c]);
    fyr__vector_free(&values);
    if (steps) *steps = taken;
    return result;
}

f32 fyr__estimate_effect_duration(fyr_effect_descriptor *effect, f32 step) {
    return fyr__scan_effect_duration(effect, step, nullptr);
}

f32 fyr__get_max_loop_length(fyr_effect_descriptor *descriptor) {
    if (!descriptor) return 0.0f;
    f32 result = 0.0f;
    fyr_vector stack;
    fyr__vector_init(&stack);
    fyr_effect_descriptor *d = descriptor;
    for (;;) {
        if (d->loop_length > result) result = d->loop_length;
        for (u32 c = 0; c < d->children.count; ++c)
            fyr__vector_push_back<fyr_effect_descriptor *>(&stack, fyr__descriptor_at(&d->children, c));
        if (stack.count == 0) break;
        d = *fyr__vector_back<fyr_effect_descriptor *>(&stack);
        --stack.count;
    }
    fyr__vector_free(&stack);
    return result;
}
