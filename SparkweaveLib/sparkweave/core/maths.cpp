/*
 * Computes the library's numeric work: quaternions from Euler angles, Catmull-Rom curves, simplex
 * noise, random numbers, packed colours and vectors, HSV conversion and point sets on the unit
 * sphere. Noise runs in three ordered steps over one struct: setup writes corner offsets and keys,
 * hash replaces the keys with gradient indices, finish sums the corners. The sphere tables come
 * from repeatedly splitting an icosahedron's faces, with an edge map that lets neighbouring faces
 * share a midpoint. Lasting state in these functions is limited to the noise tables, filled at
 * start-up and then only read, and the sphere tables, which are built and freed through the
 * library's allocator without a lock.
 */
#include "sparkweave/core/maths.h"

#include <cmath>
#include <cstring>

#include "sparkweave/core/memory.h"

// ---------------------------------------------------------------------------
// Four-lane sine and cosine

void fyr__sincos_x4(fyr_f32x4 angle, fyr_f32x4 *sine, fyr_f32x4 *cosine) { fyr__sincos_inline_x4(angle, sine, cosine); }

// ---------------------------------------------------------------------------
// Quaternions

fyr_quaternion fyr__quaternion_multiply(fyr_quaternion a, fyr_quaternion b) {
    // The product depends on the order of its operands: used as q v q*, the result turns by b
    // first and then by a.
    fyr_quaternion r;
    r.w = a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z;
    r.x = a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y;
    r.y = a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x;
    r.z = a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w;
    return r;
}

// Each angle contributes a half-angle quaternion: roll about x, pitch about y, yaw about z. The
// expanded product is yaw * pitch * roll, so roll is applied first. A yaw of 90 degrees alone
// gives cy = sy = 0.7071, so w = z = 0.7071 and x = y = 0.
fyr_quaternion fyr__euler_to_quaternion(f32 pitch, f32 yaw, f32 roll) {
    const f32 cp = cosf(pitch * 0.5f), sp = sinf(pitch * 0.5f);
    const f32 cy = cosf(yaw * 0.5f), sy = sinf(yaw * 0.5f);
    const f32 cr = cosf(roll * 0.5f), sr = sinf(roll * 0.5f);
    fyr_quaternion q;
    q.w = cp * cy * cr + sp * sy * sr;
    q.x = cp * cy * sr - sp * sy * cr;
    q.y = sp * cy * cr + cp * sy * sr;
    q.z = cp * sy * cr - sp * cy * sr;
    return q;
}

// Angles are in radians, one rotation per lane. The axes are assigned differently from
// fyr__euler_to_quaternion: here pitch turns about x, yaw about y and roll about z, so this x, y,
// z equal that function's y, z, x. The two results cannot be exchanged without reordering the
// components.
fyr_packed_quaternion_x4 fyr__euler_to_packed_quaternion_x4(fyr_f32x4 pitch, fyr_f32x4 yaw, fyr_f32x4 roll) {
    const fyr_f32x4 half = _mm_set1_ps(0.5f);
    fyr_f32x4 sp, cp, sy, cy, sr, cr;
    fyr__sincos_x4(_mm_mul_ps(pitch, half), &sp, &cp);
    fyr__sincos_x4(_mm_mul_ps(yaw, half), &sy, &cy);
    fyr__sincos_x4(_mm_mul_ps(roll, half), &sr, &cr);

    fyr_f32x4 x = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(cr, cy), sp), _mm_mul_ps(_mm_mul_ps(cp, sy), sr));
    fyr_f32x4 y = _mm_sub_ps(_mm_mul_ps(_mm_mul_ps(cr, cp), sy), _mm_mul_ps(_mm_mul_ps(cy, sp), sr));
    fyr_f32x4 z = _mm_sub_ps(_mm_mul_ps(_mm_mul_ps(cy, cp), sr), _mm_mul_ps(_mm_mul_ps(cr, sy), sp));
    fyr_f32x4 w = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(cy, cp), cr), _mm_mul_ps(_mm_mul_ps(sy, sp), sr));

    // Components in -1..1 become signed 16-bit values by truncation, so 0.7071 gives 23169
    // (0x5A81) and both ends map to plus or minus 32767.
    const fyr_f32x4 scale = _mm_set1_ps(32767.0f);
    const fyr_i32x4 low16 = _mm_set1_epi32(0xFFFF);
    // x and z go into low halves and need the mask: -1.0 converts to 0xFFFF8001, whose upper bits
    // would otherwise overwrite the partner in the OR. y and w need none, because the shift by 16
    // discards those bits.
    fyr_i32x4 ix = _mm_and_si128(_mm_cvttps_epi32(_mm_mul_ps(x, scale)), low16);
    fyr_i32x4 iy = _mm_cvttps_epi32(_mm_mul_ps(y, scale));
    fyr_i32x4 iz = _mm_and_si128(_mm_cvttps_epi32(_mm_mul_ps(z, scale)), low16);
    fyr_i32x4 iw = _mm_cvttps_epi32(_mm_mul_ps(w, scale));

    fyr_packed_quaternion_x4 r;
    r.first = _mm_or_si128(ix, _mm_slli_epi32(iy, 16));
    r.second = _mm_or_si128(iz, _mm_slli_epi32(iw, 16));
    return r;
}

void fyr__store_packed_quaternion_x4(u64 *out, fyr_packed_quaternion_x4 q) {
    // Interleaving turns the two vectors into four consecutive 64-bit values, each with x in the
    // lowest 16 bits, then y, z and w. The stores accept any alignment, and out must have room for
    // four values.
    _mm_storeu_si128((__m128i *)out, _mm_unpacklo_epi32(q.first, q.second));
    _mm_storeu_si128((__m128i *)(out + 2), _mm_unpackhi_epi32(q.first, q.second));
}

// ---------------------------------------------------------------------------
// Catmull-Rom

fyr_vec3 fyr__catmull_rom_3d(fyr_vec3 p0, fyr_vec3 p1, fyr_vec3 p2, fyr_vec3 p3, f32 t) {
    // The curve runs from p1 at t = 0 to p2 at t = 1; p0 and p3 only shape it. The weights add up
    // to 2, which the factor 0.5 corrects: at t = 0.5 they are -0.125, 1.125, 1.125 and -0.125.
    const f32 t2 = t * t, t3 = t2 * t;
    const f32 w0 = 2.0f * t2 - t3 - t;
    const f32 w1 = 3.0f * t3 - 5.0f * t2 + 2.0f;
    const f32 w2 = 4.0f * t2 - 3.0f * t3 + t;
    const f32 w3 = t3 - t2;
    fyr_vec3 r;
    r.x = 0.5f * (w0 * p0.x + w1 * p1.x + w2 * p2.x + w3 * p3.x);
    r.y = 0.5f * (w0 * p0.y + w1 * p1.y + w2 * p2.y + w3 * p3.y);
    r.z = 0.5f * (w0 * p0.z + w1 * p1.z + w2 * p2.z + w3 * p3.z);
    return r;
}

// i is the index of the first control point, so elements i to i + 3 must exist and the curve runs
// between points i + 1 and i + 2.
fyr_vec3 fyr__catmull_rom_3d_soa(const f32 *x, const f32 *y, const f32 *z, u32 i, f32 t) {
    return fyr__catmull_rom_3d({x[i], y[i], z[i]}, {x[i + 1], y[i + 1], z[i + 1]}, {x[i + 2], y[i + 2], z[i + 2]},
                               {x[i + 3], y[i + 3], z[i + 3]}, t);
}

// Derivative of fyr__catmull_rom_3d with respect to t, not normalised. The weights add up to 0, so
// moving all points together changes nothing. At t = 0 it is (p2 - p0) / 2 and at t = 1 it is (p3
// - p1) / 2, which is why adjoining segments meet with the same slope.
fyr_vec3 fyr__catmull_rom_gradient_3d(fyr_vec3 p0, fyr_vec3 p1, fyr_vec3 p2, fyr_vec3 p3, f32 t) {
    const f32 t2 = t * t;
    const f32 w0 = 4.0f * t - 3.0f * t2 - 1.0f;
    const f32 w1 = 9.0f * t2 - 10.0f * t;
    const f32 w2 = 8.0f * t - 9.0f * t2 + 1.0f;
    const f32 w3 = 3.0f * t2 - 2.0f * t;
    fyr_vec3 r;
    r.x = 0.5f * (w0 * p0.x + w1 * p1.x + w2 * p2.x + w3 * p3.x);
    r.y = 0.5f * (w0 * p0.y + w1 * p1.y + w2 * p2.y + w3 * p3.y);
    r.z = 0.5f * (w0 * p0.z + w1 * p1.z + w2 * p2.z + w3 * p3.z);
    return r;
}

// Adds in pairs, which can round differently in the last bits from a left-to-right scalar sum.
static inline f32 fyr__horizontal_sum(fyr_f32x4 v) {
    // (v0 + v1) + (v2 + v3)
    fyr_f32x4 pairs = _mm_add_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtss_f32(_mm_add_ss(pairs, _mm_movehl_ps(pairs, pairs)));
}

// Each vector holds one coordinate of the four control points, p0 in lane 0. The weights are those
// of fyr__catmull_rom_gradient_3d with the 0.5 already multiplied in; only the order of the
// additions differs.
fyr_vec3 fyr__catmull_rom_gradient_3d_soa(fyr_f32x4 x, fyr_f32x4 y, fyr_f32x4 z, f32 t) {
    const f32 t2 = t * t;
    fyr_f32x4 w = _mm_setr_ps(4.0f * t - 3.0f * t2 - 1.0f, 9.0f * t2 - 10.0f * t, 8.0f * t - 9.0f * t2 + 1.0f,
                              3.0f * t2 - 2.0f * t);
    w = _mm_mul_ps(w, _mm_set1_ps(0.5f));
    fyr_vec3 r;
    r.x = fyr__horizontal_sum(_mm_mul_ps(w, x));
    r.y = fyr__horizontal_sum(_mm_mul_ps(w, y));
    r.z = fyr__horizontal_sum(_mm_mul_ps(w, z));
    return r;
}

// ---------------------------------------------------------------------------
// Simplex noise

// The permutation of improved Perlin noise, repeated to 512 entries, and the
// same entries modulo 12 (the gradient index of a corner).
static const u8 fyr__noise_permutation[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142,
    8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203,
    117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165,
    71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,
    55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,
    18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250,
    124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189,
    28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
    129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
    242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114,
    67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};

namespace {
// The permutation is stored twice over so that a sum of two bytes, at most 255 + 255 = 510, can
// index it without being masked.
struct fyr_noise_tables {
    u8 perm[512];
    u8 perm_mod12[512];
    // The two inner steps of the corner hash in one look-up:
    // inner[(b << 8) | c] = perm[b + perm[c]] for b and c in 0..255.
    u8 inner[256 * 256];
    // perm must be complete before inner is filled, since each entry of inner takes two look-ups
    // in it.
    fyr_noise_tables() {
        for (int i = 0; i < 512; ++i) {
            perm[i] = fyr__noise_permutation[i & 255];
            perm_mod12[i] = (u8)(perm[i] % 12);
        }
        for (int b = 0; b < 256; ++b)
            for (int c = 0; c < 256; ++c) inner[(b << 8) | c] = perm[b + perm[c]];
    }
};
// Filled by a constructor at program start. Static initialisers in other source files may run
// earlier, so they must not evaluate noise.
const fyr_noise_tables fyr__noise_tables;
}  // namespace

// g . (x, y, z) for gradient indices 0..11 without a table: indices 0-3 use
// (x, y), 4-7 (x, z), 8-11 (y, z); bit 0 negates the first term, bit 1 the
// second. Matches the 12 cube-edge gradients in their usual order.
static inline fyr_f32x4 fyr__gradient_dot_x4(fyr_i32x4 g, fyr_f32x4 x, fyr_f32x4 y, fyr_f32x4 z) {
    // The comparisons choose which two coordinates take part and the low bits choose their signs.
    // For g = 6, below8 picks x and below4 fails, so v is z; bit 0 is clear and bit 1 is set,
    // which gives x - z.
    const fyr_i32x4 below4 = _mm_cmplt_epi32(g, _mm_set1_epi32(4));
    const fyr_i32x4 below8 = _mm_cmplt_epi32(g, _mm_set1_epi32(8));
    fyr_f32x4 u = fyr__select_x4(_mm_castsi128_ps(below8), x, y);
    fyr_f32x4 v = fyr__select_x4(_mm_castsi128_ps(below4), y, z);
    const fyr_i32x4 sign = _mm_set1_epi32((i32)0x80000000u);
    fyr_i32x4 flip_u = _mm_slli_epi32(g, 31);  // bit 0 alone is left, in the sign bit
    // Shifting by 30 puts bit 1 in the sign position but leaves bit 0 just below it. Without the
    // mask that bit would flip an exponent bit of v.
    fyr_i32x4 flip_v = _mm_and_si128(_mm_slli_epi32(g, 30), sign);
    u = _mm_xor_ps(u, _mm_castsi128_ps(flip_u));
    v = _mm_xor_ps(v, _mm_castsi128_ps(flip_v));
    return _mm_add_ps(u, v);
}

// One corner's share: (0.6 - r squared) to the fourth power, times the gradient's dot product with
// the offset. It fades to zero at r squared = 0.6, so a corner entering or leaving range causes no
// jump.
static inline fyr_f32x4 fyr__corner_x4(fyr_i32x4 g, fyr_f32x4 x, fyr_f32x4 y, fyr_f32x4 z) {
    fyr_f32x4 t = _mm_sub_ps(_mm_sub_ps(_mm_sub_ps(_mm_set1_ps(0.6f), _mm_mul_ps(x, x)), _mm_mul_ps(y, y)),
                             _mm_mul_ps(z, z));
    // Recorded before t is squared, because squaring makes a negative t positive and a corner out
    // of range would then contribute.
    fyr_f32x4 live = _mm_cmpge_ps(t, _mm_setzero_ps());
    t = _mm_mul_ps(t, t);
    fyr_f32x4 n = _mm_mul_ps(_mm_mul_ps(t, t), fyr__gradient_dot_x4(g, x, y, z));
    return _mm_and_ps(live, n);
}

namespace {

// One evaluation of the noise in two halves around the table look-ups, so
// that several evaluations can share one look-up loop.
struct fyr_simplex_x4 {
    // The first index is the corner and the lane is one of four independent points; key and a_key
    // are laid out the same way.
    fyr_f32x4 x[4], y[4], z[4];  // offsets from the four corners
    // Corner keys: (b << 8) | c and a, the cell coordinates of the corner
    // modulo 256; then key holds the corner's gradient index.
    alignas(16) i32 key[4][4];
    // Aligned to 16 bytes because setup and finish use aligned stores and loads on the key arrays.
    alignas(16) i32 a_key[4][4];
};

// Skews the point into the simplex grid, finds its cell and corners.
__attribute__((always_inline)) inline void fyr__simplex_setup_x4(fyr_simplex_x4 *s, fyr_f32x4 x, fyr_f32x4 y,
                                                                 fyr_f32x4 z) {
    // F3 skews a point into a grid of unit cubes and G3 undoes it. Each cube splits into six
    // tetrahedra, so four corners are enough for a point.
    const fyr_f32x4 F3 = _mm_set1_ps(1.0f / 3.0f);
    const fyr_f32x4 G3 = _mm_set1_ps(1.0f / 6.0f);
    const fyr_f32x4 one = _mm_set1_ps(1.0f);

    // Skew into the simplex grid and find the cell.
    fyr_f32x4 sk = _mm_mul_ps(_mm_add_ps(_mm_add_ps(x, y), z), F3);
    fyr_f32x4 fi = fyr__floor_x4(_mm_add_ps(x, sk));
    fyr_f32x4 fj = fyr__floor_x4(_mm_add_ps(y, sk));
    fyr_f32x4 fk = fyr__floor_x4(_mm_add_ps(z, sk));
    // t unskews the cell's origin, so x0, y0 and z0 are distances in the caller's space. For the
    // point (0.5, 0.5, 0.5), sk is 0.5, the cell is (1, 1, 1), t is 0.5 and all three offsets are
    // 0.
    fyr_f32x4 t = _mm_mul_ps(_mm_add_ps(_mm_add_ps(fi, fj), fk), G3);
    fyr_f32x4 x0 = _mm_sub_ps(x, _mm_sub_ps(fi, t));
    fyr_f32x4 y0 = _mm_sub_ps(y, _mm_sub_ps(fj, t));
    fyr_f32x4 z0 = _mm_sub_ps(z, _mm_sub_ps(fk, t));

    // Rank the offsets (ties: x before y before z).
    const fyr_f32x4 all = _mm_castsi128_ps(_mm_set1_epi32(-1));
    // The walk from the first corner to the last steps along the largest offset first. i1, j1, k1
    // mark that step and i2, j2, k2 the first two steps. Offsets (0.4, 0.2, 0.1) visit (0,0,0),
    // (1,0,0), (1,1,0) and (1,1,1). The tie rule makes exactly one flag of the first set and two
    // of the second true, even for equal offsets.
    fyr_f32x4 xy = _mm_cmpge_ps(x0, y0);
    fyr_f32x4 xz = _mm_cmpge_ps(x0, z0);
    fyr_f32x4 yz = _mm_cmpge_ps(y0, z0);
    fyr_f32x4 i1 = _mm_and_ps(xy, xz);
    fyr_f32x4 j1 = _mm_andnot_ps(xy, yz);
    fyr_f32x4 k1 = _mm_andnot_ps(_mm_or_ps(xz, yz), all);
    fyr_f32x4 i2 = _mm_or_ps(xy, xz);
    fyr_f32x4 j2 = _mm_or_ps(_mm_andnot_ps(xy, all), yz);
    fyr_f32x4 k2 = _mm_andnot_ps(_mm_and_ps(xz, yz), all);

    // Corner offsets.
    s->x[0] = x0;
    s->y[0] = y0;
    s->z[0] = z0;
    // Every grid step shifts the unskewed corner by 1/6 on all axes as well, so one step adds G3,
    // two add 1/3 and three add 1/2.
    s->x[1] = _mm_add_ps(_mm_sub_ps(x0, _mm_and_ps(i1, one)), G3);
    s->y[1] = _mm_add_ps(_mm_sub_ps(y0, _mm_and_ps(j1, one)), G3);
    s->z[1] = _mm_add_ps(_mm_sub_ps(z0, _mm_and_ps(k1, one)), G3);
    const fyr_f32x4 G3x2 = _mm_set1_ps(2.0f * (1.0f / 6.0f));
    s->x[2] = _mm_add_ps(_mm_sub_ps(x0, _mm_and_ps(i2, one)), G3x2);
    s->y[2] = _mm_add_ps(_mm_sub_ps(y0, _mm_and_ps(j2, one)), G3x2);
    s->z[2] = _mm_add_ps(_mm_sub_ps(z0, _mm_and_ps(k2, one)), G3x2);
    const fyr_f32x4 half = _mm_set1_ps(0.5f);
    s->x[3] = _mm_add_ps(_mm_sub_ps(x0, one), half);
    s->y[3] = _mm_add_ps(_mm_sub_ps(y0, one), half);
    s->z[3] = _mm_add_ps(_mm_sub_ps(z0, one), half);

    // Corner keys: the cell coordinates modulo 256, b and c packed as
    // b << 8 | c; a corner adds its offset bits and wraps each coordinate
    // again.
    const fyr_i32x4 mask255 = _mm_set1_epi32(255);
    // The floors are whole numbers already, so the conversion loses nothing. The mask also works
    // for negative cells, -1 becoming 255, and makes the noise repeat every 256 cells of the
    // skewed grid.
    const fyr_i32x4 a = _mm_and_si128(_mm_cvttps_epi32(fi), mask255);
    const fyr_i32x4 b = _mm_and_si128(_mm_cvttps_epi32(fj), mask255);
    const fyr_i32x4 c = _mm_and_si128(_mm_cvttps_epi32(fk), mask255);
    const fyr_i32x4 one_i = _mm_set1_epi32(1);
    // Wraps before packing: 255 + 1 must become 0, or a c of 256 would carry into b's bits of the
    // key.
    const fyr_i32x4 a3 = _mm_and_si128(_mm_add_epi32(a, one_i), mask255);
    const fyr_i32x4 b3 = _mm_and_si128(_mm_add_epi32(b, one_i), mask255);
    const fyr_i32x4 c3 = _mm_and_si128(_mm_add_epi32(c, one_i), mask255);
    const auto pack = [](fyr_i32x4 pb, fyr_i32x4 pc) { return _mm_or_si128(_mm_slli_epi32(pb, 8), pc); };
    const auto pick = [](fyr_f32x4 m, fyr_i32x4 on, fyr_i32x4 off) {
        return fyr__select_i32x4(_mm_castps_si128(m), on, off);
    };
    _mm_store_si128((__m128i *)s->key[0], pack(b, c));
    _mm_store_si128((__m128i *)s->key[1], pack(pick(j1, b3, b), pick(k1, c3, c)));
    _mm_store_si128((__m128i *)s->key[2], pack(pick(j2, b3, b), pick(k2, c3, c)));
    _mm_store_si128((__m128i *)s->key[3], pack(b3, c3));
    _mm_store_si128((__m128i *)s->a_key[0], a);
    _mm_store_si128((__m128i *)s->a_key[1], pick(i1, a3, a));
    _mm_store_si128((__m128i *)s->a_key[2], pick(i2, a3, a));
    _mm_store_si128((__m128i *)s->a_key[3], a3);
}

// Gradient indices of the corner keys of `count` evaluations:
// perm_mod12[a + perm[b + perm[c]]] (one lane at a time: SSE2 has no gather).
__attribute__((always_inline)) inline void fyr__simplex_hash_x4(fyr_simplex_x4 *s, u32 count) {
    // Overwrites each key with its gradient index, so it must run exactly once between setup and
    // finish.
    const u8 *inner = fyr__noise_tables.inner;
    const u8 *mod12 = fyr__noise_tables.perm_mod12;
    for (u32 e = 0; e < count; ++e) {
        i32 *key = &s[e].key[0][0];
        const i32 *a_key = &s[e].a_key[0][0];
        // Runs through four corners of four lanes as one flat array of 16.
        for (u32 n = 0; n < 16; ++n) {
            // Both terms are at most 255, so the index stays within the 512 entries.
            u32 g = mod12[(u32)a_key[n] + inner[(u32)key[n]]];
            // Kept scalar: the compiler would otherwise gather the bytes
            // into a vector through the stack, which costs more than it saves.
            __asm__("" : "+r"(g));
            key[n] = (i32)g;
        }
    }
}

// The sum of the four corners' contributions.
__attribute__((always_inline)) inline fyr_f32x4 fyr__simplex_finish_x4(const fyr_simplex_x4 *s) {
    fyr_f32x4 n[4];
    for (u32 k = 0; k < 4; ++k)
        n[k] = fyr__corner_x4(_mm_load_si128((const __m128i *)s->key[k]), s->x[k], s->y[k], s->z[k]);
    // The corner terms are small, as the falloff is at most 0.6 to the fourth power, about 0.13.
    // The factor 32 scales their sum up.
    return _mm_mul_ps(_mm_set1_ps(32.0f), _mm_add_ps(_mm_add_ps(_mm_add_ps(n[0], n[1]), n[2]), n[3]));
}

}  // namespace

// Four independent points, one per lane; fyr__simplex_noise_3x4 runs the same steps for twelve.
fyr_f32x4 fyr__simplex_noise_x4(fyr_f32x4 x, fyr_f32x4 y, fyr_f32x4 z) {
    fyr_simplex_x4 s;
    fyr__simplex_setup_x4(&s, x, y, z);
    fyr__simplex_hash_x4(&s, 1);
    return fyr__simplex_finish_x4(&s);
}

// Equivalent to three calls of fyr__simplex_noise_x4, but with a single look-up loop over all 48
// corners. All inputs are read before the first result is written, so out may overlap them.
void fyr__simplex_noise_3x4(const fyr_f32x4 x[3], const fyr_f32x4 y[3], const fyr_f32x4 z[3], fyr_f32x4 out[3]) {
    fyr_simplex_x4 s[3];
#pragma GCC unroll 3
    for (u32 e = 0; e < 3; ++e) fyr__simplex_setup_x4(&s[e], x[e], y[e], z[e]);
    fyr__simplex_hash_x4(s, 3);
#pragma GCC unroll 3
    for (u32 e = 0; e < 3; ++e) out[e] = fyr__simplex_finish_x4(&s[e]);
}

// ---------------------------------------------------------------------------
// Lengths

f32 fyr__vec3_length(fyr_vec3 v) { return sqrtf(v.x * v.x + v.y * v.y + v.z * v.z); }

// Estimates 1 / sqrt(q) from the float's bit pattern, refines it with one Newton step and inverts
// it. The relative error is below about 0.2 percent: (3, 4, 0) gives about 5.008. A zero vector
// gives about 5e-20 rather than exactly 0.
f32 fyr__fast_vec3_length(fyr_vec3 v) {
    const f32 q = v.x * v.x + v.y * v.y + v.z * v.z;
    u32 bits;
    memcpy(&bits, &q, 4);
    bits = 0x5F3759DFu - (bits >> 1);
    f32 r;
    memcpy(&r, &bits, 4);
    r = r * (1.5f - 0.5f * q * r * r);
    return 1.0f / r;
}

// ---------------------------------------------------------------------------
// Random numbers

f32 fyr__random_unit(fyr_random_state *state) {
    const u64 out = fyr__random_step(state);
    // The product can round up to exactly 1.0 when it is narrowed to f32, so the range includes
    // both ends.
    return (f32)((f64)out * 0x1p-64);
}

// Fills the state with one xorshift128+ step taken from the pair (seed, 2 * seed), so equal seeds
// give equal sequences. Seed 1 yields s0 = 2 and u = 0x800001, hence s1 = 0x800023.
void fyr_SeedRandom(fyr_random_state *state, u64 seed) {
    const u64 x = seed;
    const u64 y = seed * 2;
    const u64 u = x ^ (x << 23);
    state->s0 = y;
    state->s1 = u ^ y ^ (u >> 18) ^ (y >> 5);
}

// max itself is a possible result, since the unit value can be 1.0.
f32 fyr_RandomFloat(fyr_random_state *state, f32 max) { return fyr__random_unit(state) * max; }

u32 fyr_RandomInteger(fyr_random_state *state, u32 max) {
    // As f32 holds 24 significant bits, a max above 2^24 may be rounded here and not every integer
    // below it can come up.
    const f32 v = fyr__random_unit(state) * (f32)max;
    // v lies in [0, max]; truncation toward zero.
    return (u32)(u64)v;
}

// ---------------------------------------------------------------------------
// Packing

// Truncation toward zero as the processor's conversion does it: values out of
// the 32-bit range (and NaN) give 0x80000000.
static inline i32 fyr__truncate_f32(f32 v) { return _mm_cvtt_ss2si(_mm_set_ss(v)); }

static inline i64 fyr__truncate_f64(f64 v) {
    // The limits lie just inside plus and minus 2^63, beyond which the cast is undefined. The
    // negated test catches NaN too, as every comparison with NaN is false.
    if (!(v > -9.2e18 && v < 9.2e18)) return INT64_MIN;
    return (i64)v;
}

// Red takes the lowest byte and alpha the highest. Fractions are dropped, so 0.5 gives 127.5 and
// is stored as 127.
u32 fyr__pack_color_rgba8(fyr_color colour) {
    // Capped before the conversion, so that any value above 1 (however
    // large) saturates to 255.
    auto channel = [](f32 v) -> u32 {
        const f32 scaled = v * 255.0f;
        if (scaled >= 255.0f) return 255u;
        return (u32)fyr__truncate_f32(scaled) & 0xFFu;
    };
    return channel(colour.r) | channel(colour.g) << 8 | channel(colour.b) << 16 | channel(colour.a) << 24;
}

// scale is the magnitude that maps to 32767: -1 with a scale of 2 gives -16383.5, truncated to
// -16383 and stored as 0xC001. A scale of 0 makes the quotient infinite or NaN, and the conversion
// then leaves 0 in that half.
u32 fyr__pack_snorm16x2(f32 a, f32 b, f32 scale) {
    const u32 lo = (u32)fyr__truncate_f32(a * 32767.0f / scale) & 0xFFFFu;
    const u32 hi = (u32)fyr__truncate_f32(b * 32767.0f / scale) & 0xFFFFu;
    return lo | hi << 16;
}

// The product is formed in f64, where 24 bits times 16 bits is exact, so rounding cannot lift a
// value to the next step before truncation. An input of 0.5 gives 0x7FFF and 1 gives 0xFFFF.
u32 fyr__pack_unorm16x2(f32 a, f32 b) {
    // The low half is kept to 16 bits so that an input above 1 cannot spill
    // into the high half.
    const u32 lo = (u32)fyr__truncate_f64((f64)a * 65535.0) & 0xFFFFu;
    // Needs no mask, because the shift by 16 drops everything above its low 16 bits.
    const u32 hi = (u32)fyr__truncate_f64((f64)b * 65535.0);
    return lo | hi << 16;
}

// ---------------------------------------------------------------------------
// Colour conversion

fyr_vec3 fyr__hsv_to_rgb(f32 h, f32 s, f32 v) {
    // Without saturation the hue has no effect, so the result is grey and h is not read.
    if (s <= 0.0f) return {v, v, v};
    // Hue is in degrees; 360 and above count as 0 and are not reduced modulo 360.
    const f32 hh = (h < 360.0f ? h : 0.0f) / 60.0f;
    // The sector tells which channel is highest and which is lowest, and f is the position within
    // it. For h = 90, s = v = 1, hh is 1.5, so sector 1 with q = 0.5 returns (0.5, 1, 0).
    const i32 sector = fyr__truncate_f32(hh);
    const f32 f = hh - (f32)sector;
    const f32 p = v * (1.0f - s);
    const f32 q = v * (1.0f - s * f);
    const f32 t = v * (1.0f - s * (1.0f - f));
    switch (sector) {
        case 0: return {v, t, p};
        case 1: return {q, v, p};
        case 2: return {p, v, t};
        case 3: return {p, q, v};
        case 4: return {t, p, v};
        default: return {v, p, q};
    }
}

fyr_vec3 fyr__rgb_to_hsv(f32 r, f32 g, f32 b) {
    f32 max = r > g ? r : g;
    max = max > b ? max : b;
    f32 min = r < g ? r : g;
    min = min < b ? min : b;
    const f32 delta = max - min;
    fyr_vec3 out = {0.0f, 0.0f, max};
    // Near-grey input returns hue and saturation 0 here, before delta is used as a divisor.
    if (delta < 0.00001f) return out;
    if (max > 0.0f) {
        out.y = delta / max;
        f32 h;
        // The highest channel selects a 120-degree span centred on its own hue. On ties red goes
        // before green and green before blue.
        if (r >= max)
            h = (g - b) / delta;
        else if (g >= max)
            h = 2.0f + (b - r) / delta;
        else
            h = 4.0f + (r - g) / delta;
        h *= 60.0f;
        // Reds leaning to blue come out negative: (1, 0, 0.5) gives -0.5, then -30, and finally
        // 330 degrees.
        if (h < 0.0f) h += 360.0f;
        out.x = h;
    } else {
        out.y = 0.0f;
        // Reached only when no channel is above zero and they still differ, where a saturation
        // ratio would have no meaning.
        out.x = NAN;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Clock and angles

i64 fyr__current_time_ms() {
    // 128-bit product: counter x 1000 overflows 64 bits after months of uptime.
    const unsigned __int128 ms = (unsigned __int128)fyr__platform_counter() * 1000u / fyr__platform_frequency();
    return (i64)ms;
}

f32 fyr_DegreesToRadians(f32 degrees) { return degrees * 0.017453292f; }
f32 fyr_RadiansToDegrees(f32 radians) { return radians * 57.29578f; }

// ---------------------------------------------------------------------------
// Icospheres

namespace {
struct fyr_icosphere_table {
    fyr_vec3 *points;
    u32 count;
};
// Entry n holds the points after n + 1 subdivisions; the plain icosahedron is not kept. Each entry
// owns its array until fyr__free_icospheres.
fyr_icosphere_table fyr__icosphere_tables[FYR_ICOSPHERE_LEVELS];
}  // namespace

// Splitting every face in four n times gives 10 * 4^n + 2 points: 42 for n = 1 and 40962 for n =
// 6.
static const u32 fyr__icosphere_sizes[FYR_ICOSPHERE_LEVELS] = {42, 162, 642, 2562, 10242, 40962};

// Grows an array by half, to at least 8 and at least `needed`: a capacity of 100 with 120 needed
// becomes 150. Only the first `count` elements are carried over, so a count of 0 discards the
// contents. On failure the old array and capacity remain in place.
template <typename T>
static bool fyr__ico_reserve(T **data, u32 *capacity, u32 count, u64 needed) {
    if (needed <= *capacity) return true;
    // A limit of 2^30 elements keeps the capacity within u32 and the point indices small enough
    // for the edge keys.
    if (needed > 0x40000000ull) return false;
    u64 n = (u64)*capacity + *capacity / 2;
    if (n < 8) n = 8;
    if (n < needed) n = needed;
    T *fresh = (T *)fyr__allocate_aligned(n * sizeof(T), 16);
    if (!fresh) return false;
    if (count) memcpy(fresh, *data, (u64)count * sizeof(T));
    if (*data) fyr_FreeMemory(fyr__get_allocator(), *data);
    *data = fresh;
    *capacity = (u32)n;
    return true;
}

// Slots are taken from the low bits, while the smaller point index sits in the key's high half.
// Multiplication carries only upwards, so the shifts are what bring that half into the slot
// number.
static inline u64 fyr__edge_hash(u64 key) {
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdull;
    key ^= key >> 33;
    return key;
}

// Makes room for `entries` keys at a load of at most one half.
static bool fyr__edge_map_reserve(fyr_icosphere_edge_map *map, u64 entries) {
    // Capacity stays a power of two, because slots are found by masking with capacity - 1. Room
    // for 40950 entries needs at least 81900 slots and doubles up to 131072. The half-empty table
    // also guarantees that every probe reaches a free slot.
    u64 capacity = map->capacity ? map->capacity : 1024;
    while (entries * 2 > capacity) capacity *= 2;
    if (capacity == map->capacity) return true;
    if (capacity > 0x80000000ull) return false;
    u64 *keys = (u64 *)fyr__allocate_aligned(capacity * sizeof(u64), 16);
    u32 *values = (u32 *)fyr__allocate_aligned(capacity * sizeof(u32), 16);
    // One of the two allocations may have succeeded and has to be returned; the map itself has not
    // been touched yet.
    if (!keys || !values) {
        if (keys) fyr_FreeMemory(fyr__get_allocator(), keys);
        if (values) fyr_FreeMemory(fyr__get_allocator(), values);
        return false;
    }
    // Only the keys are cleared: a value is read only where its key is non-zero.
    memset(keys, 0, capacity * sizeof(u64));
    for (u32 i = 0; i < map->capacity; ++i) {
        if (!map->keys[i]) continue;
        // Entries are placed anew, as a larger mask gives many keys a different slot.
        u64 slot = fyr__edge_hash(map->keys[i]) & (capacity - 1);
        while (keys[slot]) slot = (slot + 1) & (capacity - 1);
        keys[slot] = map->keys[i];
        values[slot] = map->values[i];
    }
    if (map->keys) fyr_FreeMemory(fyr__get_allocator(), map->keys);
    if (map->values) fyr_FreeMemory(fyr__get_allocator(), map->values);
    map->keys = keys;
    map->values = values;
    map->capacity = (u32)capacity;
    return true;
}

static void fyr__edge_map_free(fyr_icosphere_edge_map *map) {
    if (map->keys) fyr_FreeMemory(fyr__get_allocator(), map->keys);
    if (map->values) fyr_FreeMemory(fyr__get_allocator(), map->values);
    // Back to the all-zero empty map, from which fyr__edge_map_reserve can start again.
    memset(map, 0, sizeof(*map));
}

// Index of the midpoint of edge (a, b), made and entered on first use. The
// map and the point list have room (see fyr__subdivide_icosphere).
static u32 fyr__edge_midpoint(fyr_icosphere_edge_map *map, fyr_icosphere_points *points, u32 a, u32 b) {
    // Stored plus one, so that 0 can mark an empty slot (indices stay below
    // 2^30, so the sum cannot wrap).
    const u64 key = (a < b ? ((u64)a << 32 | b) : ((u64)b << 32 | a)) + 1;
    // The order of a and b does not matter: edges (5, 2) and (2, 5) share the key 0x200000006, so
    // the second face along an edge finds the first one's point instead of adding a duplicate.
    u32 slot = (u32)fyr__edge_hash(key) & (map->capacity - 1);
    while (map->keys[slot]) {
        if (map->keys[slot] == key) return map->values[slot];
        slot = (slot + 1) & (map->capacity - 1);
    }
    const fyr_vec3 pa = points->data[a], pb = points->data[b];
    // The sum is not halved, since scaling to length 1 cancels the factor. This puts the new point
    // on the unit sphere.
    fyr_vec3 m = {pa.x + pb.x, pa.y + pb.y, pa.z + pb.z};
    const f32 length = sqrtf(m.x * m.x + m.y * m.y + m.z * m.z);
    if (length > 0.0f) {  // a zero-length sum is kept as it is
        m.x /= length;
        m.y /= length;
        m.z /= length;
    }
    const u32 index = points->count++;
    points->data[index] = m;
    map->keys[slot] = key;
    map->values[slot] = index;
    ++map->count;
    return index;
}

// Replaces the face list with one four times as long and appends the new midpoints to the points;
// existing points keep their indices. The edge map and both lists are passed on from level to
// level.
bool fyr__subdivide_icosphere(fyr_icosphere_edge_map *edges, fyr_icosphere_points *points,
                              fyr_icosphere_triangles *triangles, fyr_icosphere_triangles *scratch) {
    // Room for the worst case (three new edges per face) before anything
    // changes, so that running out of memory leaves the inputs as they were.
    const u64 new_edges = (u64)triangles->count * 3;
    if (!fyr__ico_reserve(&points->data, &points->capacity, points->count, points->count + new_edges) ||
        !fyr__edge_map_reserve(edges, edges->count + new_edges) ||
        !fyr__ico_reserve(&scratch->data, &scratch->capacity, 0, (u64)triangles->count * 4))
        return false;
    scratch->count = 0;
    // Taken before any midpoint is added, so a face is checked against the points it could validly
    // refer to. Faces with an index out of range are left out of the new list.
    const u32 existing = points->count;
    for (u32 f = 0; f < triangles->count; ++f) {
        const fyr_icosphere_triangle face = triangles->data[f];
        if (face.a >= existing || face.b >= existing || face.c >= existing) continue;
        const u32 ab = fyr__edge_midpoint(edges, points, face.a, face.b);
        const u32 bc = fyr__edge_midpoint(edges, points, face.b, face.c);
        const u32 ca = fyr__edge_midpoint(edges, points, face.c, face.a);
        fyr_icosphere_triangle *out = scratch->data + scratch->count;
        // Three corner triangles and the middle one, all wound in the same direction as the
        // original face.
        out[0] = {face.a, ab, ca};
        out[1] = {face.b, bc, ab};
        out[2] = {face.c, ca, bc};
        out[3] = {ab, bc, ca};
        scratch->count += 4;
    }
    // Exchanges the buffers instead of copying faces; the old list becomes the next call's scratch
    // space.
    fyr_icosphere_triangles swap = *triangles;
    *triangles = *scratch;
    *scratch = swap;
    return true;
}

// Stable merge sort by y, highest first.
static bool fyr__sort_points_by_y(fyr_vec3 *points, u32 count) {
    if (count < 2) return true;
    fyr_vec3 *scratch = (fyr_vec3 *)fyr__allocate_aligned((u64)count * sizeof(fyr_vec3), 16);
    if (!scratch) return false;
    // Each pass merges sorted runs from one buffer into the other and then swaps their roles.
    fyr_vec3 *from = points, *to = scratch;
    for (u32 width = 1; width < count; width *= 2) {
        for (u32 lo = 0; lo < count; lo += 2 * width) {
            // Both ends are capped for a short last run. With 5 points and width 2, the run at 4
            // gets mid = hi = 5 and is copied unchanged.
            const u32 mid = lo + width < count ? lo + width : count;
            const u32 hi = lo + 2 * width < count ? lo + 2 * width : count;
            // The right run wins only when its y is strictly greater, which keeps points of equal
            // height in their earlier order.
            u32 i = lo, j = mid, o = lo;
            while (i < mid && j < hi) to[o++] = (from[j].y > from[i].y) ? from[j++] : from[i++];
            while (i < mid) to[o++] = from[i++];
            while (j < hi) to[o++] = from[j++];
        }
        fyr_vec3 *t = from;
        from = to;
        to = t;
    }
    // After an odd number of passes the result lies in scratch: 5 points take widths 1, 2 and 4,
    // so it is copied back.
    if (from != points) memcpy(points, from, (u64)count * sizeof(fyr_vec3));
    fyr_FreeMemory(fyr__get_allocator(), scratch);
    return true;
}

// Clears each entry after freeing it, so a repeated call finds nothing to free and the query
// functions report empty tables.
void fyr__free_icospheres() {
    for (u32 i = 0; i < FYR_ICOSPHERE_LEVELS; ++i) {
        if (fyr__icosphere_tables[i].points) fyr_FreeMemory(fyr__get_allocator(), fyr__icosphere_tables[i].points);
        fyr__icosphere_tables[i].points = nullptr;
        fyr__icosphere_tables[i].count = 0;
    }
}

// Table 0 is filled first, so this can already be true while a build is still working on the later
// levels. A failed build resets it.
bool fyr__icospheres_built() { return fyr__icosphere_tables[0].count != 0; }

// The pointer is valid until the tables are freed or rebuilt; it is null for a table number out of
// range.
const fyr_vec3 *fyr__icosphere_points(u32 table) {
    return table < FYR_ICOSPHERE_LEVELS ? fyr__icosphere_tables[table].points : nullptr;
}

u32 fyr__icosphere_point_count(u32 table) {
    return table < FYR_ICOSPHERE_LEVELS ? fyr__icosphere_tables[table].count : 0;
}

// Frees earlier tables first, so pointers obtained before a rebuild must not be used afterwards.
// Success is reported only through fyr__icospheres_built.
void fyr__make_icospheres() {
    fyr__free_icospheres();

    f32 X, Z;
    // Set by bit pattern to fix the exact floats. X squared plus Z squared is 1, so the twelve
    // starting vertices lie on the unit sphere like the midpoints added later.
    const u32 x_bits = 0x3F069650u, z_bits = 0x3F59C440u;  // 0.5257311, 0.8506508
    memcpy(&X, &x_bits, 4);
    memcpy(&Z, &z_bits, 4);
    const fyr_vec3 vertices[12] = {{-X, 0, Z}, {X, 0, Z},  {-X, 0, -Z}, {X, 0, -Z}, {0, Z, X},  {0, Z, -X},
                                   {0, -Z, X}, {0, -Z, -X}, {Z, X, 0},  {-Z, X, 0}, {Z, -X, 0}, {-Z, -X, 0}};
    static const fyr_icosphere_triangle faces[20] = {
        {0, 4, 1},  {0, 9, 4},  {9, 5, 4},  {4, 5, 8},  {4, 8, 1},  {8, 10, 1}, {8, 3, 10},
        {5, 3, 8},  {5, 2, 3},  {2, 7, 3},  {7, 10, 3}, {7, 6, 10}, {7, 11, 6}, {11, 0, 6},
        {0, 1, 6},  {6, 1, 10}, {9, 0, 11}, {9, 11, 2}, {9, 2, 5},  {7, 2, 11}};

    // Everything is sized for the last level up front: the points, both face
    // lists and an edge map for every edge at a load of at most one half.
    const u32 last_points = fyr__icosphere_sizes[FYR_ICOSPHERE_LEVELS - 1];
    // Every level multiplies the faces by four, hence two bits of shift per level: 20 * 4^6 =
    // 81920.
    const u32 last_faces = 20u << (2 * FYR_ICOSPHERE_LEVELS);
    fyr_icosphere_edge_map edges = {};
    fyr_icosphere_points points = {};
    fyr_icosphere_triangles triangles = {}, scratch = {};
    bool ok = fyr__ico_reserve(&points.data, &points.capacity, 0, last_points) &&
              fyr__ico_reserve(&triangles.data, &triangles.capacity, 0, last_faces) &&
              fyr__ico_reserve(&scratch.data, &scratch.capacity, 0, last_faces) &&
              fyr__edge_map_reserve(&edges, last_points - 12);
    for (u32 i = 0; ok && i < FYR_ICOSPHERE_LEVELS; ++i) {
        fyr__icosphere_tables[i].points =
            (fyr_vec3 *)fyr__allocate_aligned((u64)fyr__icosphere_sizes[i] * sizeof(fyr_vec3), 16);
        ok = fyr__icosphere_tables[i].points != nullptr;
    }
    if (ok) {
        memcpy(points.data, vertices, sizeof(vertices));
        points.count = 12;
        memcpy(triangles.data, faces, sizeof(faces));
        triangles.count = 20;
    }
    for (u32 level = 0; ok && level < FYR_ICOSPHERE_LEVELS; ++level) {
        // The count check also protects the copy below, because each table was allocated for
        // exactly this many points. The first level adds one point for each of the 30 edges: 12 +
        // 30 = 42.
        ok = fyr__subdivide_icosphere(&edges, &points, &triangles, &scratch) &&
             points.count == fyr__icosphere_sizes[level];
        if (!ok) break;
        fyr_icosphere_table *table = &fyr__icosphere_tables[level];
        memcpy(table->points, points.data, (u64)points.count * sizeof(fyr_vec3));
        table->count = points.count;
        // Only the table's copy is sorted. Faces and edge map refer to the working points by
        // index, so reordering those would corrupt the next level.
        ok = fyr__sort_points_by_y(table->points, table->count);
    }

    // The working buffers are released on success and failure alike; only the tables outlive the
    // call.
    fyr_allocator *allocator = fyr__get_allocator();
    if (points.data) fyr_FreeMemory(allocator, points.data);
    if (triangles.data) fyr_FreeMemory(allocator, triangles.data);
    if (scratch.data) fyr_FreeMemory(allocator, scratch.data);
    fyr__edge_map_free(&edges);
    if (!ok) fyr__free_icospheres();  // out of memory: the tables stay empty
}
