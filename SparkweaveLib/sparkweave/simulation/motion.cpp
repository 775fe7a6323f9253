// Particle motion: the twelve variants of the four-lane position update, the
// noise steps and the path point.
#include <cfloat>

#include "sparkweave/model/graph_eval.h"
#include "sparkweave/model/graphs.h"
#include "sparkweave/model/library.h"
#include "sparkweave/simulation/kernels.h"

namespace {

// Value of an emitter-level graph at the emitter's age (1 when the emitter
// has no graphs at all).
f32 emitter_value(const fyr_graph_set *set, u32 index, const fyr_emitter_state *emitter) {
    const fyr_graph *graph = fyr__kernel_graph(set, index);
    if (!graph) return 1.0f;
    return fyr__evaluate_graph(graph, emitter->age, emitter->age_seconds);
}

// The 32-bit integer mix of the white noise.
inline fyr_i32x4 mix_x4(fyr_i32x4 x) {
    x = _mm_xor_si128(x, _mm_srli_epi32(x, 15));
    x = fyr__mullo_i32x4(x, _mm_set1_epi32((i32)0x85EBCA6Bu));
    x = _mm_xor_si128(x, _mm_srli_epi32(x, 13));
    x = fyr__mullo_i32x4(x, _mm_set1_epi32((i32)0xC2B2AE35u));
    return _mm_xor_si128(x, _mm_srli_epi32(x, 16));
}

// A mixed value as a fraction in [-0.5, 0.5).
inline fyr_f32x4 signed_fraction_x4(fyr_i32x4 x) { return _mm_mul_ps(_mm_cvtepi32_ps(x), _mm_set1_ps(2.3283064e-10f)); }

// Sum of two mixed fractions weighted by s0 and s.
inline fyr_f32x4 smooth_pair_x4(fyr_i32x4 u, fyr_i32x4 w, u32 salt, fyr_f32x4 s0, fyr_f32x4 s) {
    const fyr_i32x4 k = _mm_set1_epi32((i32)salt);
    return _mm_add_ps(_mm_mul_ps(signed_fraction_x4(mix_x4(_mm_xor_si128(u, k))), s0),
                      _mm_mul_ps(signed_fraction_x4(mix_x4(_mm_xor_si128(w, k))), s));
}

// Four-lane Catmull-Rom point of per-lane segments (gathered node by node).
inline void path_segment_x4(const fyr_emitter_path *path, fyr_i32x4 segment, fyr_f32x4 t, fyr_f32x4 *x,
                            fyr_f32x4 *y, fyr_f32x4 *z) {
    alignas(16) i32 seg[4];
    _mm_store_si128((__m128i *)seg, segment);
    const f32 *nx = path->point_arrays.x, *ny = path->point_arrays.y, *nz = path->point_arrays.z;
    alignas(16) f32 px[4][4], py[4][4], pz[4][4];
    for (u32 k = 0; k < 4; ++k) {
        const i32 i = seg[k];
        for (u32 n = 0; n < 4; ++n) {
            px[n][k] = nx[i + n];
            py[n][k] = ny[i + n];
            pz[n][k] = nz[i + n];
        }
    }
    *x = fyr__catmull_rom_x4(_mm_load_ps(px[0]), _mm_load_ps(px[1]), _mm_load_ps(px[2]), _mm_load_ps(px[3]), t);
    *y = fyr__catmull_rom_x4(_mm_load_ps(py[0]), _mm_load_ps(py[1]), _mm_load_ps(py[2]), _mm_load_ps(py[3]), t);
    *z = fyr__catmull_rom_x4(_mm_load_ps(pz[0]), _mm_load_ps(pz[1]), _mm_load_ps(pz[2]), _mm_load_ps(pz[3]), t);
}

// The approximate arc tangent A(u) = pi/4 u - u (|u| - 1)(0.2447 + 0.0663 |u|).
inline fyr_f32x4 atan_approx_x4(fyr_f32x4 u) {
    const fyr_f32x4 a = fyr__abs_x4(u);
    const fyr_f32x4 poly = _mm_add_ps(_mm_set1_ps(0.2447f), _mm_mul_ps(_mm_set1_ps(0.0663f), a));
    return _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(0.7853982f), u),
                      _mm_mul_ps(_mm_mul_ps(u, _mm_sub_ps(a, _mm_set1_ps(1.0f))), poly));
}

inline fyr_f32x4 atan2_approx_x4(fyr_f32x4 z, fyr_f32x4 x) {
    const fyr_f32x4 zero = _mm_setzero_ps();
    const fyr_f32x4 pi = _mm_set1_ps(3.1415927f), half_pi = _mm_set1_ps(1.5707964f);
    const fyr_f32x4 a_zx = atan_approx_x4(_mm_div_ps(z, x));
    const fyr_f32x4 a_xz = atan_approx_x4(_mm_div_ps(x, z));
    const fyr_f32x4 flat = fyr__select_x4(
        _mm_cmpgt_ps(x, zero), a_zx,
        fyr__select_x4(_mm_cmpgt_ps(z, zero), _mm_add_ps(a_zx, pi), _mm_sub_ps(a_zx, pi)));
    const fyr_f32x4 steep = fyr__select_x4(_mm_cmpgt_ps(z, zero), _mm_sub_ps(half_pi, a_xz),
                                           _mm_sub_ps(fyr__negate_x4(half_pi), a_xz));
    const fyr_f32x4 angle = fyr__select_x4(_mm_cmplt_ps(fyr__abs_x4(z), fyr__abs_x4(x)), flat, steep);
    const fyr_f32x4 s = _mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(z, z));
    return _mm_and_ps(_mm_cmpneq_ps(s, zero), angle);
}

// Point of the emitter path at path positions p (segments), with the
// extrusion, the emitter handle and the particle's rotation. Positions at or
// past either end are clamped to the path (segment 0 to segments - 1, t 0 to
// 1), so the evaluation never reads past the node arrays.
inline void path_point_x4(const fyr_motion_context *m, const fyr_particle_soa *p, u32 slot, fyr_f32x4 position,
                          fyr_f32x4 *x, fyr_f32x4 *y, fyr_f32x4 *z) {
    if (!m->path) {
        *x = _mm_setzero_ps();
        *y = _mm_setzero_ps();
        *z = _mm_setzero_ps();
    } else {
        const fyr_f32x4 segments = _mm_set1_ps(m->path_segments);
        fyr_f32x4 q = _mm_min_ps(_mm_max_ps(position, _mm_setzero_ps()), segments);
        // NaN positions go to the start.
        q = _mm_and_ps(_mm_cmpord_ps(q, q), q);
        fyr_i32x4 segment = _mm_cvttps_epi32(q);
        const fyr_i32x4 last = _mm_set1_epi32((i32)m->path_segments - 1);
        segment = fyr__select_i32x4(_mm_cmpgt_epi32(segment, last), last, segment);
        const fyr_f32x4 t = _mm_min_ps(_mm_sub_ps(q, _mm_cvtepi32_ps(segment)), _mm_set1_ps(1.0f));
        path_segment_x4(m->path, segment, t, x, y, z);
    }
    const fyr_f32x4 offset = fyr__load_lanes(p->path_offset, slot);
    if (m->path_linear) {
        *x = _mm_add_ps(*x, offset);
    } else {
        const fyr_f32x4 s = _mm_add_ps(_mm_mul_ps(*x, *x), _mm_mul_ps(*z, *z));
        const fyr_f32x4 radius = _mm_and_ps(_mm_cmpgt_ps(s, _mm_setzero_ps()), _mm_mul_ps(s, fyr__rsqrt_x4(s)));
        const fyr_f32x4 angle = _mm_add_ps(atan2_approx_x4(*z, *x), offset);
        fyr_f32x4 sine, cosine;
        fyr__sincos_inline_x4(angle, &sine, &cosine);
        *x = _mm_mul_ps(cosine, radius);
        *z = _mm_mul_ps(sine, radius);
    }
    *x = _mm_add_ps(*x, _mm_set1_ps(m->emitter_handle.x));
    *y = _mm_add_ps(*y, _mm_set1_ps(m->emitter_handle.y));
    *z = _mm_add_ps(*z, _mm_set1_ps(m->emitter_handle.z));
    if (m->rotate_by_particle) fyr__rotate_x4(fyr__load_packed_quaternion_x4(p->quaternion, slot), x, y, z);
}

// The noise field coordinates of four particles: position / r + o.
inline void noise_coordinates_x4(const fyr_motion_context *m, const fyr_particle_soa *p, u32 slot, fyr_f32x4 t,
                                 fyr_f32x4 px, fyr_f32x4 py, fyr_f32x4 pz, fyr_f32x4 *qx, fyr_f32x4 *qy,
                                 fyr_f32x4 *qz) {
    const fyr_f32x4 scale = _mm_set1_ps(m->global_overall_scale);
    const fyr_f32x4 r = _mm_mul_ps(
        _mm_mul_ps(fyr__load_lanes(p->noise_resolution, slot), fyr__sample_lifetime_graph_x4(&m->noise_resolution, t)),
        scale);
    // A zero resolution leaves only the offset (no division by zero).
    const fyr_f32x4 inverse = _mm_and_ps(_mm_cmpneq_ps(r, _mm_setzero_ps()), _mm_div_ps(_mm_set1_ps(1.0f), r));
    const fyr_f32x4 o = _mm_mul_ps(fyr__load_lanes(p->noise_offset, slot), scale);
    *qx = _mm_add_ps(_mm_mul_ps(px, inverse), o);
    *qy = _mm_add_ps(_mm_mul_ps(py, inverse), o);
    *qz = _mm_add_ps(_mm_mul_ps(pz, inverse), o);
}

// Simplex noise step: v += n / |n| x turbulence x global noise.
inline void simplex_step_x4(const fyr_motion_context *m, const fyr_particle_soa *p, u32 slot, fyr_f32x4 t,
                            fyr_f32x4 px, fyr_f32x4 py, fyr_f32x4 pz, fyr_f32x4 *vx, fyr_f32x4 *vy, fyr_f32x4 *vz) {
    fyr_f32x4 qx, qy, qz;
    noise_coordinates_x4(m, p, slot, t, px, py, pz, &qx, &qy, &qz);
    const fyr_f32x4 a = _mm_add_ps(_mm_set1_ps(100.0f), t);
    const fyr_f32x4 xs[3] = {qx, qx, qx};
    const fyr_f32x4 ys[3] = {qy, _mm_add_ps(qy, a), qy};
    const fyr_f32x4 zs[3] = {qz, qz, _mm_add_ps(qz, a)};
    fyr_f32x4 n[3];
    fyr__simplex_noise_3x4(xs, ys, zs, n);
    const fyr_f32x4 nx = n[0], ny = n[1], nz = n[2];
    const fyr_f32x4 length2 =
        _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, nx), _mm_mul_ps(ny, ny)), _mm_mul_ps(nz, nz)),
                   _mm_set1_ps(1e-12f));
    const fyr_f32x4 f = _mm_mul_ps(_mm_mul_ps(fyr__rsqrt_x4(length2), fyr__sample_lifetime_graph_x4(&m->turbulence, t)),
                                   _mm_set1_ps(m->global_noise));
    *vx = _mm_add_ps(*vx, _mm_mul_ps(nx, f));
    *vy = _mm_add_ps(*vy, _mm_mul_ps(ny, f));
    *vz = _mm_add_ps(*vz, _mm_mul_ps(nz, f));
}

// Curl noise step: the curl of three noise potentials by forward differences.
inline void curl_step_x4(const fyr_motion_context *m, const fyr_particle_soa *p, u32 slot, fyr_f32x4 t, fyr_f32x4 px,
                         fyr_f32x4 py, fyr_f32x4 pz, fyr_f32x4 *vx, fyr_f32x4 *vy, fyr_f32x4 *vz) {
    fyr_f32x4 qx, qy, qz;
    noise_coordinates_x4(m, p, slot, t, px, py, pz, &qx, &qy, &qz);
    const fyr_f32x4 h = _mm_set1_ps(0.05f);
    const fyr_f32x4 u = _mm_add_ps(t, _mm_set1_ps(100.0f));
    const fyr_f32x4 w = _mm_add_ps(t, _mm_set1_ps(200.0f));
    fyr_f32x4 n[3];
    // N1 at q.
    {
        const fyr_f32x4 xs[3] = {qx, qx, qx};
        const fyr_f32x4 ys[3] = {qy, _mm_add_ps(qy, h), qy};
        const fyr_f32x4 zs[3] = {qz, qz, _mm_add_ps(qz, h)};
        fyr__simplex_noise_3x4(xs, ys, zs, n);
    }
    const fyr_f32x4 n1 = n[0], n1_dy = n[1], n1_dz = n[2];
    // N2 at q + (u, u, u).
    const fyr_f32x4 ux = _mm_add_ps(qx, u), uy = _mm_add_ps(qy, u), uz = _mm_add_ps(qz, u);
    {
        const fyr_f32x4 xs[3] = {ux, _mm_add_ps(ux, h), ux};
        const fyr_f32x4 ys[3] = {uy, uy, uy};
        const fyr_f32x4 zs[3] = {uz, uz, _mm_add_ps(uz, h)};
        fyr__simplex_noise_3x4(xs, ys, zs, n);
    }
    const fyr_f32x4 n2 = n[0], n2_dx = n[1], n2_dz = n[2];
    // N3 at q + (w, w, w).
    const fyr_f32x4 wx = _mm_add_ps(qx, w), wy = _mm_add_ps(qy, w), wz = _mm_add_ps(qz, w);
    {
        const fyr_f32x4 xs[3] = {wx, _mm_add_ps(wx, h), wx};
        const fyr_f32x4 ys[3] = {wy, wy, _mm_add_ps(wy, h)};
        const fyr_f32x4 zs[3] = {wz, wz, wz};
        fyr__simplex_noise_3x4(xs, ys, zs, n);
    }
    const fyr_f32x4 n3 = n[0], n3_dx = n[1], n3_dy = n[2];

    const fyr_f32x4 f = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(8.16f), fyr__sample_lifetime_graph_x4(&m->turbulence, t)),
                                   _mm_set1_ps(m->global_noise));
    const fyr_f32x4 d1y = _mm_sub_ps(n1_dy, n1), d1z = _mm_sub_ps(n1_dz, n1);
    const fyr_f32x4 d2x = _mm_sub_ps(n2_dx, n2), d2z = _mm_sub_ps(n2_dz, n2);
    const fyr_f32x4 d3x = _mm_sub_ps(n3_dx, n3), d3y = _mm_sub_ps(n3_dy, n3);
    *vx = _mm_add_ps(*vx, _mm_mul_ps(_mm_sub_ps(d3y, d2z), f));
    *vy = _mm_add_ps(*vy, _mm_mul_ps(_mm_sub_ps(d1z, d3x), f));
    *vz = _mm_add_ps(*vz, _mm_mul_ps(_mm_sub_ps(d2x, d1y), f));
}

// White noise: a wandering direction around the base direction d; returns
// the velocity and stores the particle's noise offset.
inline void white_noise_x4(const fyr_motion_context *m, fyr_particle_soa *p, u32 slot, fyr_f32x4 t, fyr_f32x4 speed,
                           fyr_f32x4 dx, fyr_f32x4 dy, fyr_f32x4 dz, fyr_f32x4 *vx, fyr_f32x4 *vy,
                           fyr_f32x4 *vz) {
    const fyr_i32x4 id = fyr__load_lanes_u32(p->uid, slot);
    const fyr_f32x4 g = _mm_set1_ps(m->global_noise);
    // Strength.
    const fyr_f32x4 h = _mm_mul_ps(_mm_mul_ps(g, _mm_set1_ps(m->emitter_motion_randomness)),
                                   fyr__sample_lifetime_graph_x4(&m->motion_randomness, t));
    // Drift of the noise offset and the speed.
    fyr_f32x4 offset = fyr__load_lanes(p->noise_offset, slot);
    const fyr_f32x4 drift =
        signed_fraction_x4(mix_x4(mix_x4(_mm_xor_si128(id, _mm_set1_epi32((i32)m->time_slot)))));
    offset = _mm_add_ps(offset, _mm_mul_ps(_mm_mul_ps(drift, _mm_set1_ps(0.01f)), h));
    speed = _mm_add_ps(speed, _mm_mul_ps(g, offset));
    // Smoothed position along the particle's own random sequence.
    const fyr_f32x4 base =
        _mm_mul_ps(_mm_add_ps(signed_fraction_x4(mix_x4(_mm_xor_si128(id, _mm_set1_epi32(0x27D4EB2F)))),
                              _mm_set1_ps(0.5f)),
                   _mm_set1_ps(256.0f));
    const fyr_f32x4 mpos = _mm_add_ps(
        base, _mm_mul_ps(_mm_mul_ps(fyr__load_lanes(p->noise_resolution, slot), fyr__load_lanes(p->age, slot)),
                         _mm_set1_ps(1.3333333e-5f)));
    const fyr_i32x4 k = _mm_cvttps_epi32(mpos);
    const fyr_f32x4 f = _mm_sub_ps(mpos, _mm_cvtepi32_ps(k));
    const fyr_f32x4 s = _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(3.0f), _mm_mul_ps(_mm_set1_ps(2.0f), f)), _mm_mul_ps(f, f));
    const fyr_f32x4 s0 = _mm_sub_ps(_mm_set1_ps(1.0f), s);
    // The offset from the base direction: the random values of the two
    // neighbouring steps of the sequence, blended smoothly.
    const fyr_i32x4 u = mix_x4(_mm_xor_si128(id, k));
    const fyr_i32x4 w = mix_x4(_mm_xor_si128(id, _mm_add_epi32(k, _mm_set1_epi32(1))));
    const fyr_f32x4 amount = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(1.5f), h), _mm_set1_ps(2.0f));
    const fyr_f32x4 x = _mm_add_ps(dx, _mm_mul_ps(amount, smooth_pair_x4(u, w, 0x1B56C4F9u, s0, s)));
    const fyr_f32x4 y = _mm_add_ps(dy, _mm_mul_ps(amount, smooth_pair_x4(u, w, 0x68E31DA4u, s0, s)));
    const fyr_f32x4 z = _mm_add_ps(dz, _mm_mul_ps(amount, smooth_pair_x4(u, w, 0xB5297A4Du, s0, s)));
    // Normalised (a zero vector stays zero).
    const fyr_f32x4 length2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z));
    const fyr_f32x4 factor =
        _mm_and_ps(_mm_cmpgt_ps(length2, _mm_setzero_ps()), _mm_mul_ps(fyr__rsqrt_x4(length2), speed));
    *vx = _mm_mul_ps(x, factor);
    *vy = _mm_mul_ps(y, factor);
    *vz = _mm_mul_ps(z, factor);
    fyr__store_lanes(p->noise_offset, slot, offset);
}

}  // namespace

// ---------------------------------------------------------------------------

fyr_motion_variant fyr__choose_motion_variant(u32 derived, u32 property, i32 end_behaviour) {
    if ((derived & FYR_DERIVED_PATH) &&
        ((derived & FYR_DERIVED_EDGE_TRAVERSAL) || (property & FYR_PROPERTY_USE_PATH_AS_TRAJECTORY))) {
        if (property & FYR_PROPERTY_USE_PATH_AS_TRAJECTORY) return FYR_MOTION_PATH_TRAJECTORY;
        if (end_behaviour != FYR_END_BEHAVIOUR_LOOP) return FYR_MOTION_PATH_KILL;
        return FYR_MOTION_PATH_LOOP;
    }
    if ((derived & (FYR_DERIVED_LINE_STILL | FYR_DERIVED_LINE_MOVING)) && (derived & FYR_DERIVED_PATH_TRAJECTORY))
        return FYR_MOTION_LINE_TRAJECTORY;
    if (!(derived & FYR_DERIVED_ORBITAL)) {
        if (derived & FYR_DERIVED_MOTION_RANDOMNESS) return FYR_MOTION_DIRECTION_WHITE_NOISE;
        if (derived & FYR_DERIVED_SIMPLEX_NOISE) return FYR_MOTION_DIRECTION_SIMPLEX;
        if (derived & FYR_DERIVED_CURL_NOISE) return FYR_MOTION_DIRECTION_CURL;
        return FYR_MOTION_DIRECTION;
    }
    if (derived & FYR_DERIVED_SIMPLEX_NOISE) return FYR_MOTION_ORBITAL_SIMPLEX;
    if (derived & FYR_DERIVED_CURL_NOISE) return FYR_MOTION_ORBITAL_CURL;
    if (derived & FYR_DERIVED_MOTION_RANDOMNESS) return FYR_MOTION_ORBITAL_WHITE_NOISE;
    return FYR_MOTION_ORBITAL;
}

void fyr__setup_motion_context(fyr_control_context *c, fyr_motion_context *m) {
    *m = fyr_motion_context{};
    const fyr_emitter_state *e = c->emitter;
    const fyr_graph_set *set = c->graph_set;
    m->job = c->job;
    m->emitter = c->emitter;
    // Velocity is sampled at the normalised age for every emitter, also for a
    // Path emitter with alt_velocity_lifetime_sampling (only size and colour
    // have path-position forms).
    fyr__prepare_lifetime_graph(&m->velocity, fyr__kernel_graph(set, FYR_EMITTER_GRAPH_VELOCITY));
    fyr__prepare_lifetime_graph(&m->weight, fyr__kernel_graph(set, FYR_EMITTER_GRAPH_WEIGHT));
    fyr__prepare_lifetime_graph(&m->turbulence, fyr__kernel_graph(set, FYR_EMITTER_GRAPH_VELOCITY_TURBULENCE));
    fyr__prepare_lifetime_graph(&m->noise_resolution, fyr__kernel_graph(set, FYR_EMITTER_GRAPH_NOISE_RESOLUTION));
    fyr__prepare_lifetime_graph(&m->motion_randomness, fyr__kernel_graph(set, FYR_EMITTER_GRAPH_MOTION_RANDOMNESS));
    m->velocity_adjuster = emitter_value(set, FYR_EMITTER_GRAPH_VELOCITY_ADJUSTER, e);
    m->global_overall_scale = c->job->global_overall_scale;
    m->global_noise = c->job->global_noise;
    m->emitter_motion_randomness = emitter_value(set, FYR_EMITTER_GRAPH_VARIATION_MOTION_RANDOMNESS, e);
    const f32 slot = e->age / 250.0f;
    m->time_slot = slot > 0.0f && slot < 4.0e9f ? (u32)slot : 0u;
    if (e->option_flags & FYR_OPTION_RELATIVE_POSITION) {
        m->orbit_centre_x = e->emitter_handle.x;
        m->orbit_centre_z = e->emitter_handle.z;
    } else {
        m->orbit_centre_x = e->world_position.x;
        m->orbit_centre_z = e->world_position.z;
    }
    m->emitter_size = e->emitter_size;
    m->emitter_handle = e->emitter_handle;
    m->jump_bits = FYR_PARTICLE_JUMPED;
    // A path needs four points for one segment.
    fyr_emitter_path *path = c->job->path;
    if (path && path->path_node_count >= 4 && path->point_arrays.x && path->points.capacity >= path->path_node_count) {
        m->path = path;
        m->path_segments = (f32)(path->path_node_count - 3);
    }
    m->path_linear = path && path->path_extrusion_type != FYR_PATH_EXTRUSION_ARC ? 1u : 0u;
    if (e->derived_flags & (FYR_DERIVED_LINE_STILL | FYR_DERIVED_LINE_MOVING))
        m->rotate_by_particle = (e->derived_flags & FYR_DERIVED_LINE_MOVING) ? 1u : 0u;
    else
        m->rotate_by_particle = (e->runtime_flags & FYR_RUNTIME_PATH_ROTATION) ? 1u : 0u;
}

namespace {

// The loop constants of one block's position update.
struct motion_constants {
    fyr_f32x4 zero, scale, step_ms, step_seconds, adjusted, has_step, size_x, size_y, size_z, segments;
};

FYR_FORCE_INLINE motion_constants motion_constants_of(const fyr_control_context *c, const fyr_motion_context *m) {
    motion_constants k;
    k.zero = _mm_setzero_ps();
    k.scale = _mm_set1_ps(m->global_overall_scale);
    k.step_ms = c->step_ms;
    k.step_seconds = c->step_seconds;
    k.adjusted = _mm_mul_ps(k.step_seconds, _mm_set1_ps(m->velocity_adjuster));
    k.has_step = _mm_cmpgt_ps(k.step_ms, k.zero);
    k.size_x = _mm_set1_ps(m->emitter_size.x);
    k.size_y = _mm_set1_ps(m->emitter_size.y);
    k.size_z = _mm_set1_ps(m->emitter_size.z);
    k.segments = _mm_set1_ps(m->path_segments);
    return k;
}

// Path as trajectory: the velocity graph gives the path position directly.
FYR_FORCE_INLINE void path_trajectory_x4(const fyr_motion_context *m, const motion_constants &k,
                                         fyr_particle_soa *p, u32 slot, fyr_f32x4 t, fyr_f32x4 base_velocity) {
    const fyr_f32x4 position = _mm_mul_ps(fyr__sample_lifetime_graph_x4(&m->velocity, t), k.segments);
    fyr_f32x4 x, y, z;
    path_point_x4(m, p, slot, position, &x, &y, &z);
    fyr__store_lanes(p->position_x, slot, _mm_mul_ps(_mm_mul_ps(k.size_x, base_velocity), x));
    fyr__store_lanes(p->position_y, slot, _mm_mul_ps(_mm_mul_ps(k.size_y, base_velocity), y));
    fyr__store_lanes(p->position_z, slot, _mm_mul_ps(_mm_mul_ps(k.size_z, base_velocity), z));
    fyr__store_lanes(p->path_position, slot, position);
}

// Travel along the path at the particle's speed; past an end the particle
// jumps back to the start (Loop) or dies.
template <bool Loop>
FYR_FORCE_INLINE void path_travel_x4(const fyr_motion_context *m, const motion_constants &k, fyr_particle_soa *p,
                                     u32 slot, fyr_f32x4 t, fyr_f32x4 base_velocity) {
    const fyr_f32x4 zero = k.zero, segments = k.segments;
    const fyr_f32x4 speed = _mm_mul_ps(fyr__sample_lifetime_graph_x4(&m->velocity, t), base_velocity);
    const fyr_f32x4 raw = _mm_add_ps(fyr__load_lanes(p->path_position, slot), _mm_mul_ps(speed, k.step_seconds));
    fyr_f32x4 position;
    const fyr_f32x4 outside = _mm_or_ps(_mm_cmpge_ps(raw, segments), _mm_cmplt_ps(raw, zero));
    fyr_i32x4 flags = fyr__load_lanes_u32(p->flags, slot);
    if constexpr (Loop) {
        // Wrap into [0, segments) however far the particle went.
        const fyr_f32x4 has_length = _mm_cmpgt_ps(segments, zero);
        const fyr_f32x4 turns = fyr__floor_x4(_mm_div_ps(raw, segments));
        position = _mm_sub_ps(raw, _mm_mul_ps(turns, segments));
        position = _mm_max_ps(_mm_min_ps(position, segments), zero);
        position = _mm_and_ps(has_length, position);
        flags = _mm_or_si128(flags, _mm_and_si128(_mm_castps_si128(outside), _mm_set1_epi32((i32)m->jump_bits)));
    } else {
        position = _mm_max_ps(raw, zero);
        flags = _mm_or_si128(flags, _mm_and_si128(_mm_castps_si128(outside), _mm_set1_epi32((i32)FYR_PARTICLE_DEAD)));
    }
    fyr__store_lanes_u32(p->flags, slot, flags);
    fyr_f32x4 x, y, z;
    path_point_x4(m, p, slot, position, &x, &y, &z);
    fyr__store_lanes(p->position_x, slot, _mm_mul_ps(k.size_x, x));
    fyr__store_lanes(p->position_y, slot, _mm_mul_ps(k.size_y, y));
    fyr__store_lanes(p->position_z, slot, _mm_mul_ps(k.size_z, z));
    fyr__store_lanes(p->path_position, slot, position);
}

// Line as trajectory: a point along the emitter's line, turned with the
// particle when the line moves.
FYR_FORCE_INLINE void line_trajectory_x4(const fyr_motion_context *m, const motion_constants &k, fyr_particle_soa *p,
                                         u32 slot, fyr_f32x4 t, fyr_f32x4 base_velocity) {
    fyr_f32x4 x = k.zero, z = k.zero;
    fyr_f32x4 y = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(base_velocity, k.scale), k.size_y),
                             fyr__sample_lifetime_graph_x4(&m->velocity, t));
    if (m->rotate_by_particle) fyr__rotate_x4(fyr__load_packed_quaternion_x4(p->quaternion, slot), &x, &y, &z);
    fyr__store_lanes(p->position_x, slot, x);
    fyr__store_lanes(p->position_y, slot, y);
    fyr__store_lanes(p->position_z, slot, z);
}

// Base direction of free motion: the tangent of the orbit around the
// emitter's vertical axis (zero on the axis), or the particle's own.
template <bool Orbital>
FYR_FORCE_INLINE void base_direction_x4(const fyr_motion_context *m, const motion_constants &k,
                                        const fyr_particle_soa *p, u32 slot, fyr_f32x4 px, fyr_f32x4 pz,
                                        fyr_f32x4 *dx, fyr_f32x4 *dy, fyr_f32x4 *dz) {
    if constexpr (Orbital) {
        const fyr_f32x4 zero = k.zero;
        const fyr_f32x4 ox = _mm_sub_ps(px, _mm_set1_ps(m->orbit_centre_x));
        const fyr_f32x4 oz = _mm_sub_ps(pz, _mm_set1_ps(m->orbit_centre_z));
        const fyr_f32x4 s = _mm_add_ps(_mm_mul_ps(oz, oz), _mm_mul_ps(ox, ox));
        const fyr_f32x4 radius = _mm_mul_ps(s, fyr__rsqrt_x4(s));
        const fyr_f32x4 on_circle = _mm_cmpgt_ps(radius, zero);
        *dx = _mm_and_ps(on_circle, _mm_div_ps(fyr__negate_x4(oz), radius));
        *dy = zero;
        *dz = _mm_and_ps(on_circle, _mm_div_ps(ox, radius));
    } else {
        fyr__decode_direction_x4(fyr__load_lanes_u32(p->direction, slot), dx, dy, dz);
    }
}

// Free motion: the base direction at the particle's speed, bent by the
// variant's noise, pulled down by weight, over the part of the tick the
// particle lived.
template <u32 Variant>
FYR_FORCE_INLINE void free_motion_x4(const fyr_motion_context *m, const motion_constants &k, fyr_particle_soa *p,
                                     u32 slot, fyr_f32x4 age, fyr_f32x4 t, fyr_f32x4 base_velocity) {
    constexpr bool kOrbital = Variant >= FYR_MOTION_ORBITAL_SIMPLEX;
    constexpr bool kSimplex = Variant == FYR_MOTION_DIRECTION_SIMPLEX || Variant == FYR_MOTION_ORBITAL_SIMPLEX;
    constexpr bool kCurl = Variant == FYR_MOTION_DIRECTION_CURL || Variant == FYR_MOTION_ORBITAL_CURL;
    constexpr bool kWhite = Variant == FYR_MOTION_DIRECTION_WHITE_NOISE || Variant == FYR_MOTION_ORBITAL_WHITE_NOISE;
    const fyr_f32x4 px = fyr__load_lanes(p->position_x, slot);
    const fyr_f32x4 py = fyr__load_lanes(p->position_y, slot);
    const fyr_f32x4 pz = fyr__load_lanes(p->position_z, slot);
    const fyr_f32x4 speed = _mm_mul_ps(fyr__sample_lifetime_graph_x4(&m->velocity, t), base_velocity);
    const fyr_f32x4 weight =
        _mm_mul_ps(fyr__sample_lifetime_graph_x4(&m->weight, t), fyr__load_lanes(p->base_weight, slot));
    fyr_f32x4 dx, dy, dz;
    base_direction_x4<kOrbital>(m, k, p, slot, px, pz, &dx, &dy, &dz);
    fyr_f32x4 vx, vy, vz;
    if constexpr (kWhite) {
        white_noise_x4(m, p, slot, t, speed, dx, dy, dz, &vx, &vy, &vz);
    } else {
        vx = _mm_mul_ps(dx, speed);
        vy = _mm_mul_ps(dy, speed);
        vz = _mm_mul_ps(dz, speed);
    }
    if constexpr (kSimplex) simplex_step_x4(m, p, slot, t, px, py, pz, &vx, &vy, &vz);
    if constexpr (kCurl) curl_step_x4(m, p, slot, t, px, py, pz, &vx, &vy, &vz);
    vy = _mm_sub_ps(vy, weight);
    // A particle younger than the frame moves for the part it existed.
    // (No movement in a tick of length 0.)
    const fyr_f32x4 partial = _mm_and_ps(k.has_step, _mm_min_ps(_mm_div_ps(age, k.step_ms), _mm_set1_ps(1.0f)));
    const fyr_f32x4 step = _mm_mul_ps(_mm_mul_ps(k.adjusted, partial), k.scale);
    fyr__store_lanes(p->position_x, slot, _mm_add_ps(px, _mm_mul_ps(vx, step)));
    fyr__store_lanes(p->position_y, slot, _mm_add_ps(py, _mm_mul_ps(vy, step)));
    fyr__store_lanes(p->position_z, slot, _mm_add_ps(pz, _mm_mul_ps(vz, step)));
}

}  // namespace

// One motion variant (a fyr_motion_variant) over the lanes of the current
// block; fyr__motion_kernel hands out its instances.
template <u32 Variant>
void fyr__update_particles_position(fyr_control_context *c, fyr_motion_context *shared) {
    // A local copy: the job's constants stay in registers across the loop
    // (the stores to the particle arrays could otherwise alias them).
    const fyr_motion_context local = *shared;
    const fyr_motion_context *m = &local;
    fyr_particle_soa *p = c->particles;
    const motion_constants k = motion_constants_of(c, m);
    for (u32 lane = c->block_begin; lane < c->block_end; lane += 4) {
        const u32 slot = fyr__control_group_slot(c, lane);
        const fyr_f32x4 age = fyr__load_lanes(p->age, slot);
        const fyr_f32x4 t = _mm_mul_ps(age, fyr__load_lanes(p->inverse_max_age, slot));
        const fyr_f32x4 base_velocity = fyr__load_lanes(p->base_velocity, slot);
        if constexpr (Variant == FYR_MOTION_PATH_TRAJECTORY)
            path_trajectory_x4(m, k, p, slot, t, base_velocity);
        else if constexpr (Variant <= FYR_MOTION_PATH_LOOP)
            path_travel_x4<Variant == FYR_MOTION_PATH_LOOP>(m, k, p, slot, t, base_velocity);
        else if constexpr (Variant == FYR_MOTION_LINE_TRAJECTORY)
            line_trajectory_x4(m, k, p, slot, t, base_velocity);
        else
            free_motion_x4<Variant>(m, k, p, slot, age, t, base_velocity);
    }
}

namespace {

// The variants in fyr_motion_variant order.
const fyr_motion_kernel kMotionKernels[FYR_MOTION_VARIANT_COUNT] = {
    fyr__update_particles_position<FYR_MOTION_PATH_TRAJECTORY>,
    fyr__update_particles_position<FYR_MOTION_PATH_KILL>,
    fyr__update_particles_position<FYR_MOTION_PATH_LOOP>,
    fyr__update_particles_position<FYR_MOTION_LINE_TRAJECTORY>,
    fyr__update_particles_position<FYR_MOTION_DIRECTION_WHITE_NOISE>,
    fyr__update_particles_position<FYR_MOTION_DIRECTION_SIMPLEX>,
    fyr__update_particles_position<FYR_MOTION_DIRECTION_CURL>,
    fyr__update_particles_position<FYR_MOTION_DIRECTION>,
    fyr__update_particles_position<FYR_MOTION_ORBITAL_SIMPLEX>,
    fyr__update_particles_position<FYR_MOTION_ORBITAL_CURL>,
    fyr__update_particles_position<FYR_MOTION_ORBITAL_WHITE_NOISE>,
    fyr__update_particles_position<FYR_MOTION_ORBITAL>,
};

}  // namespace

fyr_motion_kernel fyr__motion_kernel(fyr_motion_variant variant) { return kMotionKernels[variant]; }
