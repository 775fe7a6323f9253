// Small numeric toolkit of the particle library: vectors, quaternions,
// Catmull-Rom curves, four-lane simplex noise, packed quaternions, the
// xorshift128+ random generator, colour and value packing, colour space
// conversion, the millisecond clock, angle conversion and the icosphere
// point tables.
//
// Four-lane work uses SSE2 only (the x86-64 baseline): one point or particle
// per lane, branch-free selects by comparison masks.
#pragma once

#include <emmintrin.h>

#include "sparkweave/core/platform.h"

// ---------------------------------------------------------------------------
// Records

struct fyr_vec2 {
    f32 x, y;
};

struct fyr_vec3 {
    f32 x, y, z;
};

struct fyr_vec4 {
    f32 x, y, z, w;
};

// Colour with straight (non-premultiplied) channels, usually 0 to 1.
struct fyr_color {
    f32 r, g, b, a;
};

// Rotation quaternion, stored w first. Rotations apply its conjugate.
struct fyr_quaternion {
    f32 w, x, y, z;
};

// xorshift128+ state: the two 64-bit words. All zero gives only zeros.
struct fyr_random_state {
    u64 s0, s1;
};

// Four lanes of f32 / of 32-bit integers.
typedef __m128 fyr_f32x4;
typedef __m128i fyr_i32x4;

// Four 3D points, one per lane.
struct fyr_vec3x4 {
    fyr_f32x4 x, y, z;
};

// Four packed quaternions: per lane two 32-bit words of signed 16-bit
// normalised values; first = x | y << 16, second = z | w << 16. Lane k's
// 64-bit particle value is first[k] | (u64)second[k] << 32.
struct fyr_packed_quaternion_x4 {
    fyr_i32x4 first;
    fyr_i32x4 second;
};

// ---------------------------------------------------------------------------
// Four-lane helpers (SSE2)

inline fyr_f32x4 fyr__splat_x4(f32 v) { return _mm_set1_ps(v); }
inline fyr_f32x4 fyr__zero_x4() { return _mm_setzero_ps(); }
inline fyr_f32x4 fyr__load_x4(const f32 *p) { return _mm_load_ps(p); }   // 16-byte aligned
inline fyr_f32x4 fyr__loadu_x4(const f32 *p) { return _mm_loadu_ps(p); }
inline void fyr__store_x4(f32 *p, fyr_f32x4 v) { _mm_store_ps(p, v); }   // 16-byte aligned
inline void fyr__storeu_x4(f32 *p, fyr_f32x4 v) { _mm_storeu_ps(p, v); }

// mask ? a : b, per lane; mask lanes are all ones or all zeros.
inline fyr_f32x4 fyr__select_x4(fyr_f32x4 mask, fyr_f32x4 a, fyr_f32x4 b) {
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}
inline fyr_i32x4 fyr__select_i32x4(fyr_i32x4 mask, fyr_i32x4 a, fyr_i32x4 b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

inline fyr_f32x4 fyr__abs_x4(fyr_f32x4 v) { return _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF))); }
inline fyr_f32x4 fyr__negate_x4(fyr_f32x4 v) { return _mm_xor_ps(v, _mm_castsi128_ps(_mm_set1_epi32((i32)0x80000000u))); }

// Floor for values whose magnitude fits a 32-bit integer (SSE2 has no round).
inline fyr_f32x4 fyr__floor_x4(fyr_f32x4 v) {
    fyr_f32x4 t = _mm_cvtepi32_ps(_mm_cvttps_epi32(v));
    return _mm_sub_ps(t, _mm_and_ps(_mm_cmpgt_ps(t, v), _mm_set1_ps(1.0f)));
}

// Truncation toward zero to 32-bit integers.
inline fyr_i32x4 fyr__truncate_x4(fyr_f32x4 v) { return _mm_cvttps_epi32(v); }

// 32-bit integer lane product (low 32 bits), SSE2 form.
inline fyr_i32x4 fyr__mullo_i32x4(fyr_i32x4 a, fyr_i32x4 b) {
    __m128i even = _mm_mul_epu32(a, b);
    __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// Reciprocal square root estimate (about 12 bits; the exact bits differ
// between processors).
inline fyr_f32x4 fyr__rsqrt_x4(fyr_f32x4 v) { return _mm_rsqrt_ps(v); }

// Sine and cosine of four angles with the library's polynomial forms: the
// cosine from a folded even polynomial, the sine derived from it through the
// reciprocal square root estimate (sign from the quadrant and the angle's
// sign). Accurate to about 1e-3; cos(0) = 0.9999933.
void fyr__sincos_x4(fyr_f32x4 angle, fyr_f32x4 *sine, fyr_f32x4 *cosine);
// The same, inline, for inner loops that must not pay for a call.
inline void fyr__sincos_inline_x4(fyr_f32x4 angle, fyr_f32x4 *sine, fyr_f32x4 *cosine) {
    const fyr_f32x4 two_pi = _mm_set1_ps(6.2831855f);
    const fyr_f32x4 pi = _mm_set1_ps(3.1415927f);
    const fyr_f32x4 half_pi = _mm_set1_ps(1.570796f);
    const fyr_f32x4 three_half_pi = _mm_set1_ps(4.712389f);
    const fyr_f32x4 one = _mm_set1_ps(1.0f);
    fyr_f32x4 a = fyr__abs_x4(angle);
    a = _mm_sub_ps(a, _mm_mul_ps(two_pi, _mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_mul_ps(a, _mm_set1_ps(0.1591549f))))));
    const fyr_f32x4 from_top = _mm_cmpge_ps(a, three_half_pi);
    const fyr_f32x4 from_mid = _mm_cmpge_ps(a, half_pi);
    const fyr_f32x4 x =
        fyr__select_x4(from_top, _mm_sub_ps(two_pi, a), fyr__select_x4(from_mid, _mm_sub_ps(pi, a), a));
    const fyr_f32x4 c = _mm_mul_ps(x, x);
    fyr_f32x4 cos = _mm_mul_ps(c, _mm_sub_ps(_mm_set1_ps(0.041487746f), _mm_mul_ps(_mm_set1_ps(0.0012712094f), c)));
    cos = _mm_add_ps(_mm_set1_ps(0.9999933f), _mm_mul_ps(c, _mm_add_ps(_mm_set1_ps(-0.49991244f), cos)));
    const fyr_f32x4 negative_cos = _mm_andnot_ps(from_top, from_mid);
    cos = fyr__select_x4(negative_cos, fyr__negate_x4(cos), cos);
    const fyr_f32x4 s2 = _mm_sub_ps(one, _mm_mul_ps(cos, cos));
    fyr_f32x4 sin = _mm_mul_ps(_mm_rsqrt_ps(s2), s2);
    sin = fyr__select_x4(_mm_cmpgt_ps(a, pi), fyr__negate_x4(sin), sin);
    sin = fyr__select_x4(_mm_cmplt_ps(angle, _mm_setzero_ps()), fyr__negate_x4(sin), sin);
    *sine = sin;
    *cosine = cos;
}

// Uniform Catmull-Rom point for four lanes, each lane with its own P0..P3
// and t.
inline fyr_f32x4 fyr__catmull_rom_x4(fyr_f32x4 p0, fyr_f32x4 p1, fyr_f32x4 p2, fyr_f32x4 p3, fyr_f32x4 t) {
    fyr_f32x4 t2 = _mm_mul_ps(t, t);
    fyr_f32x4 t3 = _mm_mul_ps(t2, t);
    fyr_f32x4 two = _mm_set1_ps(2.0f), three = _mm_set1_ps(3.0f);
    // (2t^2 - t^3 - t), (3t^3 - 5t^2 + 2), (4t^2 - 3t^3 + t), (t^3 - t^2)
    fyr_f32x4 w0 = _mm_sub_ps(_mm_sub_ps(_mm_mul_ps(two, t2), t3), t);
    fyr_f32x4 w1 = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(three, t3), _mm_mul_ps(_mm_set1_ps(5.0f), t2)), two);
    fyr_f32x4 w2 = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(_mm_set1_ps(4.0f), t2), _mm_mul_ps(three, t3)), t);
    fyr_f32x4 w3 = _mm_sub_ps(t3, t2);
    fyr_f32x4 s = _mm_add_ps(_mm_add_ps(_mm_mul_ps(w0, p0), _mm_mul_ps(w1, p1)),
                             _mm_add_ps(_mm_mul_ps(w2, p2), _mm_mul_ps(w3, p3)));
    return _mm_mul_ps(_mm_set1_ps(0.5f), s);
}

// ---------------------------------------------------------------------------
// Quaternions

// Hamilton product a times b.
fyr_quaternion fyr__quaternion_multiply(fyr_quaternion a, fyr_quaternion b);

// Euler angles (radians) to a quaternion, the scalar convention used for
// emitter and effect rotations: roll acts about x.
fyr_quaternion fyr__euler_to_quaternion(f32 pitch, f32 yaw, f32 roll);

// Euler angles (radians, four lanes) to packed quaternions, the sprite
// orientation convention: pitch acts about x. Components are scaled by
// 32767 and truncated toward zero.
fyr_packed_quaternion_x4 fyr__euler_to_packed_quaternion_x4(fyr_f32x4 pitch, fyr_f32x4 yaw, fyr_f32x4 roll);

// Writes the four lanes as 64-bit values (first word low) to out[0..3].
void fyr__store_packed_quaternion_x4(u64 *out, fyr_packed_quaternion_x4 q);

// ---------------------------------------------------------------------------
// Catmull-Rom curves (uniform, tension 1/2); the curve runs from P1 to P2.

fyr_vec3 fyr__catmull_rom_3d(fyr_vec3 p0, fyr_vec3 p1, fyr_vec3 p2, fyr_vec3 p3, f32 t);
// P0..P3 are nodes i..i+3 of the separate x, y and z arrays.
fyr_vec3 fyr__catmull_rom_3d_soa(const f32 *x, const f32 *y, const f32 *z, u32 i, f32 t);
fyr_vec3 fyr__catmull_rom_gradient_3d(fyr_vec3 p0, fyr_vec3 p1, fyr_vec3 p2, fyr_vec3 p3, f32 t);
// x, y and z each hold that coordinate of P0..P3 in lanes 0..3.
fyr_vec3 fyr__catmull_rom_gradient_3d_soa(fyr_f32x4 x, fyr_f32x4 y, fyr_f32x4 z, f32 t);

// ---------------------------------------------------------------------------
// Noise and lengths

// 3D simplex noise at four points at once; about -1 to 1.
fyr_f32x4 fyr__simplex_noise_x4(fyr_f32x4 x, fyr_f32x4 y, fyr_f32x4 z);
// Three evaluations at once (point e at x[e], y[e], z[e]), each the same as
// fyr__simplex_noise_x4 of that point; cheaper than three calls.
void fyr__simplex_noise_3x4(const fyr_f32x4 x[3], const fyr_f32x4 y[3], const fyr_f32x4 z[3], fyr_f32x4 out[3]);

f32 fyr__vec3_length(fyr_vec3 v);
// Length from the bit-trick inverse square root with one Newton step
// (relative error about 0.2 %).
f32 fyr__fast_vec3_length(fyr_vec3 v);

// ---------------------------------------------------------------------------
// Random numbers: xorshift128+ (23, 18, 5)

// One step: advances the state and returns the sum of the old words.
inline u64 fyr__random_step(fyr_random_state *state) {
    u64 x = state->s0;
    const u64 y = state->s1;
    const u64 out = x + y;
    state->s0 = y;
    x ^= x << 23;
    state->s1 = x ^ y ^ (x >> 18) ^ (y >> 5);
    return out;
}

// One step and its output as a fraction in [0, 1] (1 only by rounding).
f32 fyr__random_unit(fyr_random_state *state);

void fyr_SeedRandom(fyr_random_state *state, u64 seed);
f32 fyr_RandomFloat(fyr_random_state *state, f32 max);
u32 fyr_RandomInteger(fyr_random_state *state, u32 max);

// ---------------------------------------------------------------------------
// Packing and colour

u32 fyr__pack_color_rgba8(fyr_color colour);
u32 fyr__pack_snorm16x2(f32 a, f32 b, f32 scale);
u32 fyr__pack_unorm16x2(f32 a, f32 b);

// (hue in degrees, saturation, value) to (r, g, b) in x, y, z.
fyr_vec3 fyr__hsv_to_rgb(f32 h, f32 s, f32 v);
// (r, g, b) to (hue in degrees, saturation, value) in x, y, z.
fyr_vec3 fyr__rgb_to_hsv(f32 r, f32 g, f32 b);

// ---------------------------------------------------------------------------
// Clock and angles

// Milliseconds of the monotonic performance counter.
i64 fyr__current_time_ms();

f32 fyr_DegreesToRadians(f32 degrees);
f32 fyr_RadiansToDegrees(f32 radians);

// ---------------------------------------------------------------------------
// Icosphere point tables: six levels of a subdivided icosahedron holding
// 42, 162, 642, 2562, 10242 and 40962 unit points, each sorted by y from +1
// down to -1 (equal y keep the order in which the points were made).

#define FYR_ICOSPHERE_LEVELS 6

// Builds the six tables (frees any previous ones first).
void fyr__make_icospheres();
// True when the tables are built.
bool fyr__icospheres_built();
// Points of table 0..5 and their count (null and 0 when not built or out of
// range).
const fyr_vec3 *fyr__icosphere_points(u32 table);
u32 fyr__icosphere_point_count(u32 table);
// Frees the six tables; called when the library shuts down.
void fyr__free_icospheres();

// Edge map of the subdivision: (smaller index << 32 | larger index) to the
// index of the edge's midpoint. Open addressing, kept across all levels.
struct fyr_icosphere_edge_map {
    u64 *keys;    // edge key + 1; 0 marks an empty slot
    u32 *values;
    u32 count;
    u32 capacity;  // power of two, or 0
};

struct fyr_icosphere_triangle {
    u32 a, b, c;
};

// A growable list used while building (storage from the library pool).
struct fyr_icosphere_points {
    fyr_vec3 *data;
    u32 count, capacity;
};
struct fyr_icosphere_triangles {
    fyr_icosphere_triangle *data;
    u32 count, capacity;
};

// One subdivision step: every face becomes four, edge midpoints are shared
// through the edge map (new midpoints are appended to the points). The new
// faces are built in scratch and then swapped into triangles. False, with
// nothing changed, when the pool cannot provide the room; faces naming a
// point that does not exist are dropped.
bool fyr__subdivide_icosphere(fyr_icosphere_edge_map *edges, fyr_icosphere_points *points,
                              fyr_icosphere_triangles *triangles, fyr_icosphere_triangles *scratch);
