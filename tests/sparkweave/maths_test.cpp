// Maths toolkit: golden values for quaternions (both Euler conventions),
// packed quaternions, curves, packing, colour conversion and the random
// generator; four-lane simplex noise against a scalar reference; the
// icosphere tables against a straightforward reference build.
#include <sparkweave/core/maths.h>
#include <sparkweave/core/memory.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "simplex_reference.h"

namespace {

// Each test calls a toolkit function and compares the result with known values, an algebraic
// identity, or a slower calculation written here in plain scalar code. For packed quaternions,
// ReferencePacked builds its expectation from ReferenceHalfAngle, and Unpack turns the four-lane
// result into integers that can be compared with it. For the icosphere tables, ReferenceIcospheres
// repeats the build with standard containers, and the results are compared byte for byte. The
// icosphere tables are state shared across the process, so the test that checks them frees them
// before it starts and again at the end.
class Maths : public ::testing::Test {
protected:
    // Runs before each test of the fixture, so the call is repeated within one process. The
    // argument is 64 * 2^20 = 67108864.
    void SetUp() override { fyr_InitialiseMemory(64ull << 20); }
};

// Compares component by component, w first. A quaternion and its negation describe the same
// rotation, but the negated one fails here, so the sign is part of what is checked.
void ExpectQuaternionNear(fyr_quaternion q, f32 w, f32 x, f32 y, f32 z) {
    EXPECT_NEAR(q.w, w, 1e-4f);
    EXPECT_NEAR(q.x, x, 1e-4f);
    EXPECT_NEAR(q.y, y, 1e-4f);
    EXPECT_NEAR(q.z, z, 1e-4f);
}

TEST_F(Maths, QuaternionProductAndScalarEulerConvention) {
    const fyr_quaternion identity = {1, 0, 0, 0};
    // Deliberately not of unit length (the squares add up to 0.890625), so a product that
    // normalised its result would fail the identity checks.
    const fyr_quaternion q = {0.5f, -0.25f, 0.75f, 0.125f};
    ExpectQuaternionNear(fyr__quaternion_multiply(identity, q), q.w, q.x, q.y, q.z);
    ExpectQuaternionNear(fyr__quaternion_multiply(q, identity), q.w, q.x, q.y, q.z);
    // Hamilton: i j = k, j i = -k.
    const fyr_quaternion i = {0, 1, 0, 0}, j = {0, 0, 1, 0};
    ExpectQuaternionNear(fyr__quaternion_multiply(i, j), 0, 0, 0, 1);
    ExpectQuaternionNear(fyr__quaternion_multiply(j, i), 0, 0, 0, -1);

    // A quarter turn has a half angle of pi/4, whose sine and cosine are both 0.7071. That is why
    // h stands in w as well as on the turning axis. The arguments run pitch, yaw, roll.
    const f32 h = 0.70710678f, half_pi = 1.5707964f;
    ExpectQuaternionNear(fyr__euler_to_quaternion(0, 0, 0), 1, 0, 0, 0);
    // Scalar convention: roll acts about x, pitch about y, yaw about z.
    ExpectQuaternionNear(fyr__euler_to_quaternion(0, 0, half_pi), h, h, 0, 0);
    ExpectQuaternionNear(fyr__euler_to_quaternion(half_pi, 0, 0), h, 0, h, 0);
    ExpectQuaternionNear(fyr__euler_to_quaternion(0, half_pi, 0), h, 0, 0, h);
    // Mixed angles against the formula evaluated in double.
    const double p = 0.3, y = -1.1, r = 2.0;
    // With one angle at a time, each triple product that holds the minor term contains a zero sine
    // and vanishes. Only three non-zero angles together show whether the signs between the terms
    // are right.
    const double cp = cos(p / 2), sp = sin(p / 2), cy = cos(y / 2), sy = sin(y / 2), cr = cos(r / 2), sr = sin(r / 2);
    ExpectQuaternionNear(fyr__euler_to_quaternion((f32)p, (f32)y, (f32)r), (f32)(cp * cy * cr + sp * sy * sr),
                         (f32)(cp * cy * sr - sp * sy * cr), (f32)(sp * cy * cr + cp * sy * sr),
                         (f32)(cp * sy * cr - sp * cy * sr));
}

// The packed builder's stated algorithm with an exact square root in place of
// the processor's reciprocal square root estimate.
void ReferenceHalfAngle(f32 h, f32 *s, f32 *c) {
    // The sign is dropped here and put back on the sine at the end; the cosine is even and needs
    // no correction. The next line removes whole turns by truncation, leaving a within about 0 to
    // 2 pi.
    f32 a = fabsf(h);
    a = a - 6.2831855f * (f32)(i32)(a * 0.1591549f);
    // Folds the angle into the quarter turn around 0 where the polynomial holds. The result may be
    // negative, which does no harm because only its square is used. For a = 4, x is -0.858, the
    // polynomial gives 0.654, and the negation below makes it -0.654, the cosine of 4.
    f32 x = a >= 4.712389f ? 6.2831855f - a : a >= 1.570796f ? 3.1415927f - a : a;
    const f32 c2 = x * x;
    // At x = 0 this gives 0.9999933 rather than 1, so the sine derived from it is about 0.00366
    // instead of 0. Scaled by 32767, that is the 120 seen in the all-zero case.
    f32 cosine = 0.9999933f + c2 * (-0.49991244f + c2 * (0.041487746f - 0.0012712094f * c2));
    if (a >= 1.570796f && a < 4.712389f) cosine = -cosine;
    // The square root loses the sign, so two flips restore it: one for the second half of the
    // turn, one for a negative input. For h = -4 the root 0.757 becomes -0.757 and then 0.757
    // again, which is the sine of -4.
    f32 sine = sqrtf(1.0f - cosine * cosine);
    if (a > 3.1415927f) sine = -sine;
    if (h < 0) sine = -sine;
    *s = sine;
    *c = cosine;
}

// Combines the three half angles in the sprite convention and writes x, y, z, w in that order. The
// casts truncate towards zero rather than round, so 32766.3 becomes 32766.
void ReferencePacked(f32 pitch, f32 yaw, f32 roll, i32 out[4]) {
    f32 sp, cp, sy, cy, sr, cr;
    ReferenceHalfAngle(pitch * 0.5f, &sp, &cp);
    ReferenceHalfAngle(yaw * 0.5f, &sy, &cy);
    ReferenceHalfAngle(roll * 0.5f, &sr, &cr);
    out[0] = (i32)((cr * cy * sp + cp * sy * sr) * 32767.0f);
    out[1] = (i32)((cr * cp * sy - cy * sp * sr) * 32767.0f);
    out[2] = (i32)((cy * cp * sr - cr * sy * sp) * 32767.0f);
    out[3] = (i32)((cy * cp * cr + sy * sp * sr) * 32767.0f);
}

// x, y, z, w of lane k as signed values.
void Unpack(const u64 packed, i32 out[4]) {
    // The cast to i16 brings back the sign of each 16-bit field: 0x8001 becomes -32767. The shift
    // binds tighter than the mask, so each field is moved down before it is cut out.
    out[0] = (i16)(packed & 0xFFFF);
    out[1] = (i16)(packed >> 16 & 0xFFFF);
    out[2] = (i16)(packed >> 32 & 0xFFFF);
    out[3] = (i16)(packed >> 48 & 0xFFFF);
}

// Checks three things in turn: the exact look of a zero rotation, which component each angle
// drives, and a grid of mixed angles against both the stated algorithm and true trigonometry.
TEST_F(Maths, PackedQuaternionsFollowTheSpriteConvention) {
    // All zero: w 32766 and x, y, z about 120 (the polynomial peaks below 1).
    u64 packed[4];
    fyr__store_packed_quaternion_x4(packed, fyr__euler_to_packed_quaternion_x4(_mm_setzero_ps(), _mm_setzero_ps(),
                                                                               _mm_setzero_ps()));
    for (int k = 0; k < 4; ++k) {
        i32 q[4];
        Unpack(packed[k], q);
        EXPECT_EQ(q[3], 32766);
        // The tolerance covers the small cross terms. With all half-angle sines near 0.00366, x
        // comes to about 120.4 and y to about 119.5, because the product of two sines is added in
        // one and subtracted in the other.
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(q[c], 120, 2) << c;
    }

    // Sprite convention: pitch acts about x, yaw about y, roll about z.
    const f32 half_pi = 1.5707964f;
    struct axis_case {
        f32 pitch, yaw, roll;
        int axis;  // component that carries sin(pi/4)
    };
    const axis_case axes[] = {{half_pi, 0, 0, 0}, {0, half_pi, 0, 1}, {0, 0, half_pi, 2}};
    for (const axis_case &a : axes) {
        fyr__store_packed_quaternion_x4(packed, fyr__euler_to_packed_quaternion_x4(
                                                    _mm_set1_ps(a.pitch), _mm_set1_ps(a.yaw), _mm_set1_ps(a.roll)));
        i32 q[4];
        Unpack(packed[0], q);
        // The sine of pi/4 times 32767 is about 23170, and w carries the equal cosine. The four
        // lanes got the same input, so reading lane 0 is enough here.
        EXPECT_NEAR(q[a.axis], 23170, 40) << a.axis;
        EXPECT_NEAR(q[3], 23170, 40);
    }

    // Many angles, every quadrant, negative and beyond a full turn: the
    // stated algorithm within the reciprocal square root estimate's error,
    // and the true rotation within the polynomial's.
    const f32 angles[] = {-7.5f, -4.0f, -3.2f, -1.0f, -0.001f, 0.0f, 0.4f, 1.6f, 3.0f, 3.3f, 4.8f, 6.2f, 9.0f, 13.0f};
    const int n = sizeof(angles) / sizeof(angles[0]);
    for (int i = 0; i < n; ++i) {
        // Gives 14 * 5 = 70 batches of four, or 280 angle triples. Yaw and roll take different
        // list entries in each lane, so a result that leaked between lanes would show.
        for (int j = 0; j < n; j += 3) {
            // _mm_load_ps needs 16-byte alignment and may fault without it.
            alignas(16) f32 pitch[4], yaw[4], roll[4];
            for (int k = 0; k < 4; ++k) {
                pitch[k] = angles[i];
                yaw[k] = angles[(j + k) % n];
                roll[k] = angles[(i + j + 2 * k) % n];
            }
            fyr__store_packed_quaternion_x4(packed, fyr__euler_to_packed_quaternion_x4(
                                                        _mm_load_ps(pitch), _mm_load_ps(yaw), _mm_load_ps(roll)));
            for (int k = 0; k < 4; ++k) {
                SCOPED_TRACE(testing::Message() << pitch[k] << " " << yaw[k] << " " << roll[k]);
                i32 got[4], want[4];
                Unpack(packed[k], got);
                ReferencePacked(pitch[k], yaw[k], roll[k], want);
                const double cp = cos(pitch[k] / 2.0), sp = sin(pitch[k] / 2.0), cy = cos(yaw[k] / 2.0),
                             sy = sin(yaw[k] / 2.0), cr = cos(roll[k] / 2.0), sr = sin(roll[k] / 2.0);
                // The same formula as ReferencePacked, but with library sines and cosines in
                // double and no truncation. It measures the total error of the method, hence the
                // wider limit: 400 of 32767 is about 1.2 percent, against 0.1 percent for 32.
                const double exact[4] = {cr * cy * sp + cp * sy * sr, cr * cp * sy - cy * sp * sr,
                                         cy * cp * sr - cr * sy * sp, cy * cp * cr + sy * sp * sr};
                for (int c = 0; c < 4; ++c) {
                    EXPECT_NEAR(got[c], want[c], 32) << c;
                    EXPECT_NEAR(got[c], exact[c] * 32767.0, 400) << c;
                }
            }
        }
    }
}

// Sweeps about three turns either side of zero, so range reduction and both signs are covered.
// Only lane 0 is read. The looser sine limit follows from taking a square root: a cosine 1e-5
// short of 1 gives a sine of about 0.0045 where it should be 0.
TEST_F(Maths, FourLaneSineAndCosineTrackTheLibraryForms) {
    for (f32 a = -20.0f; a <= 20.0f; a += 0.037f) {
        fyr_f32x4 s, c;
        fyr__sincos_x4(_mm_set1_ps(a), &s, &c);
        EXPECT_NEAR(_mm_cvtss_f32(c), cosf(a), 2e-5f) << a;
        // The sine derived from the cosine loses accuracy near the peaks.
        EXPECT_NEAR(_mm_cvtss_f32(s), sinf(a), 5e-3f) << a;
    }
}

TEST_F(Maths, CatmullRomPointsAndGradients) {
    const fyr_vec3 p0 = {0, 0, 0}, p1 = {1, 2, 3}, p2 = {4, -2, 5}, p3 = {7, 1, -1};
    auto expect_vec = [](fyr_vec3 v, fyr_vec3 e, f32 tol) {
        EXPECT_NEAR(v.x, e.x, tol);
        EXPECT_NEAR(v.y, e.y, tol);
        EXPECT_NEAR(v.z, e.z, tol);
    };
    // The curve runs from p1 to p2; p0 and p3 only shape it. The gradient at each end is half the
    // difference of the two neighbours, so at p1 it is (2, -1, 2.5).
    expect_vec(fyr__catmull_rom_3d(p0, p1, p2, p3, 0), p1, 1e-6f);
    expect_vec(fyr__catmull_rom_3d(p0, p1, p2, p3, 1), p2, 1e-6f);
    expect_vec(fyr__catmull_rom_gradient_3d(p0, p1, p2, p3, 0),
               {(p2.x - p0.x) / 2, (p2.y - p0.y) / 2, (p2.z - p0.z) / 2}, 1e-6f);
    expect_vec(fyr__catmull_rom_gradient_3d(p0, p1, p2, p3, 1),
               {(p3.x - p1.x) / 2, (p3.y - p1.y) / 2, (p3.z - p1.z) / 2}, 1e-6f);

    // Node-array and four-float forms agree with the point forms; the
    // gradient is the derivative of the point.
    const f32 xs[6] = {9, p0.x, p1.x, p2.x, p3.x, 9}, ys[6] = {9, p0.y, p1.y, p2.y, p3.y, 9},
              zs[6] = {9, p0.z, p1.z, p2.z, p3.z, 9};
    // 0.125 is exact in binary, so the loop takes nine values and lands on 1 itself.
    for (f32 t = 0; t <= 1.0f; t += 0.125f) {
        SCOPED_TRACE(t);
        const fyr_vec3 point = fyr__catmull_rom_3d(p0, p1, p2, p3, t);
        // A tolerance of 0 demands equality, so the node-array form has to do the same float
        // operations as the point form. The gradient form below is allowed a small rounding
        // difference.
        expect_vec(fyr__catmull_rom_3d_soa(xs, ys, zs, 1, t), point, 0);
        const fyr_vec3 gradient = fyr__catmull_rom_gradient_3d(p0, p1, p2, p3, t);
        expect_vec(fyr__catmull_rom_gradient_3d_soa(_mm_loadu_ps(xs + 1), _mm_loadu_ps(ys + 1), _mm_loadu_ps(zs + 1), t),
                   gradient, 1e-5f);
        // A central difference over 2e-3. At the ends it samples slightly outside 0 to 1, where
        // the cubic still has values. Dividing by so small a step magnifies rounding, hence the
        // wide tolerance.
        const f32 e = 1e-3f;
        const fyr_vec3 a = fyr__catmull_rom_3d(p0, p1, p2, p3, t - e), b = fyr__catmull_rom_3d(p0, p1, p2, p3, t + e);
        expect_vec(gradient, {(b.x - a.x) / (2 * e), (b.y - a.y) / (2 * e), (b.z - a.z) / (2 * e)}, 2e-2f);
        alignas(16) f32 lanes[4];
        _mm_store_ps(lanes, fyr__catmull_rom_x4(_mm_set1_ps(p0.y), _mm_set1_ps(p1.y), _mm_set1_ps(p2.y),
                                                _mm_set1_ps(p3.y), _mm_set1_ps(t)));
        EXPECT_NEAR(lanes[3], point.y, 1e-5f);
    }
}

TEST_F(Maths, SimplexNoiseFourLanesMatchTheScalarReference) {
    // Zero where the offsets from the cell origin are all 0, such as (n, n, n).
    alignas(16) f32 out[4];
    // _mm_setr_ps fills lane 0 first, so lane k has the same whole number on each axis: 0, 1, -3
    // and 200. The result must be exactly zero, not just small.
    _mm_store_ps(out, fyr__simplex_noise_x4(_mm_setr_ps(0, 1, -3, 200), _mm_setr_ps(0, 1, -3, 200),
                                            _mm_setr_ps(0, 1, -3, 200)));
    for (int k = 0; k < 4; ++k) EXPECT_EQ(out[k], 0.0f) << k;

    fyr_random_state rng;
    // A fixed seed makes a failure repeatable. Points lie within 4 of the origin for the first
    // 10000 rounds and within 300 after that.
    fyr_SeedRandom(&rng, 99);
    f32 low = 0, high = 0;
    for (int n = 0; n < 20000; ++n) {
        alignas(16) f32 x[4], y[4], z[4];
        for (int k = 0; k < 4; ++k) {
            // Negative coordinates, cell borders and points far from the origin.
            const f32 span = n < 10000 ? 8.0f : 600.0f;
            x[k] = fyr_RandomFloat(&rng, span) - span / 2;
            y[k] = fyr_RandomFloat(&rng, span) - span / 2;
            z[k] = fyr_RandomFloat(&rng, span) - span / 2;
            if (n % 7 == 0) x[k] = y[k];  // ties between the offsets
        }
        _mm_store_ps(out, fyr__simplex_noise_x4(_mm_load_ps(x), _mm_load_ps(y), _mm_load_ps(z)));
        for (int k = 0; k < 4; ++k) {
            // Exact equality, so a change in the order of float operations on either side can fail
            // here even when the noise looks the same. ASSERT stops at the first mismatch instead
            // of reporting thousands.
            ASSERT_EQ(out[k], fyr_test::reference_simplex(x[k], y[k], z[k])) << x[k] << " " << y[k] << " " << z[k];
            low = std::min(low, out[k]);
            high = std::max(high, out[k]);
        }
    }
    EXPECT_GE(low, -1.0f);
    EXPECT_LE(high, 1.0f);
    EXPECT_LT(low, -0.5f);  // the noise spans its range
    EXPECT_GT(high, 0.5f);
}

// Calls the batched form on three separate sets of points, with different coordinates in each, so
// results returned under the wrong evaluation or lane are caught.
TEST_F(Maths, ThreeSimplexEvaluationsAtOnceMatchTheScalarReference) {
    fyr_random_state rng;
    fyr_SeedRandom(&rng, 7);
    for (int n = 0; n < 5000; ++n) {
        // The innermost array is 16 bytes long, so aligning the whole block also aligns each
        // p[e][a] for _mm_load_ps.
        alignas(16) f32 p[3][3][4];  // evaluation, axis, lane
        for (int e = 0; e < 3; ++e)
            for (int k = 0; k < 4; ++k) {
                const f32 span = n < 2500 ? 6.0f : 700.0f;
                for (int a = 0; a < 3; ++a) p[e][a][k] = fyr_RandomFloat(&rng, span) - span / 2;
                // Ties and borders are set after all three axes are drawn, otherwise the draw
                // would overwrite them. When n is a multiple of 55 both apply to the same points.
                if (n % 5 == 0) p[e][1][k] = p[e][0][k];  // ties between the offsets
                if (n % 11 == 0) p[e][2][k] = std::floor(p[e][2][k]);  // cell borders
            }
        fyr_f32x4 x[3], y[3], z[3], out[3];
        for (int e = 0; e < 3; ++e) {
            x[e] = _mm_load_ps(p[e][0]);
            y[e] = _mm_load_ps(p[e][1]);
            z[e] = _mm_load_ps(p[e][2]);
        }
        fyr__simplex_noise_3x4(x, y, z, out);
        for (int e = 0; e < 3; ++e) {
            alignas(16) f32 got[4];
            _mm_store_ps(got, out[e]);
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(got[k], fyr_test::reference_simplex(p[e][0][k], p[e][1][k], p[e][2][k]))
                    << "evaluation " << e << " lane " << k;
        }
    }
}

TEST_F(Maths, Lengths) {
    EXPECT_EQ(fyr__vec3_length({3, 4, 0}), 5.0f);
    EXPECT_EQ(fyr__vec3_length({0, 0, 0}), 0.0f);
    // Steps through seven decades in factors of 1.7. Comparing the ratio makes the limit relative,
    // 0.2 percent, so short vectors are judged as strictly as long ones.
    for (f32 s = 1e-3f; s < 1e4f; s *= 1.7f) {
        const fyr_vec3 v = {s, -0.5f * s, 0.25f * s};
        const f32 exact = fyr__vec3_length(v);
        EXPECT_NEAR(fyr__fast_vec3_length(v) / exact, 1.0f, 0.002f) << s;
    }
    // Zero length needs its own check, since the ratio would divide by zero. A NaN, as from
    // multiplying zero by an infinite reciprocal root, would fail it.
    EXPECT_NEAR(fyr__fast_vec3_length({0, 0, 0}), 0.0f, 1e-12f);
}

TEST_F(Maths, RandomGoldenSequenceAndRanges) {
    fyr_random_state rng;
    fyr_SeedRandom(&rng, 12345);
    // An output is the sum of the two state words before they advance, so the first golden value
    // follows from the seeded state: 0x6072 + 0x181c865468 = 0x181c86b4da.
    EXPECT_EQ(rng.s0, 0x6072ull);
    EXPECT_EQ(rng.s1, 0x181c865468ull);
    // Outputs of xorshift128+ (23, 18, 5) for seed 12345, worked out by hand
    // from the step's formula.
    const u64 golden[8] = {0x181c86b4daull,      0x4101f45d61ull,      0xc0e4040ff7daff0ull, 0x242ac041090a9c39ull,
                           0x30fba40b08eb51beull, 0x2d514897d382149full, 0x117478de7ef01885ull, 0xb1470d7455dda1a8ull};
    // Drawing advances the state, so each of the three sequences starts from a fresh copy of the
    // seeded one.
    fyr_random_state copy = rng;
    for (u64 g : golden) EXPECT_EQ(fyr__random_step(&copy), g);
    // The same stream as floats and integers.
    const f32 floats[8] = {5.6138800275107315e-09f, 1.5135769970697766e-08f, 0.04709245264530182f,
                           0.14127732813358307f,    0.19133973121643066f,    0.17702153325080872f,
                           0.06818347424268723f,    0.6924903988838196f};
    copy = rng;
    for (f32 f : floats) EXPECT_EQ(fyr_RandomFloat(&copy, 1.0f), f);
    // Each is the float above times 100, truncated: 0.0471 gives 4 and 0.6925 gives 69.
    const u32 integers[8] = {0, 0, 4, 14, 19, 17, 6, 69};
    copy = rng;
    for (u32 i : integers) EXPECT_EQ(fyr_RandomInteger(&copy, 100), i);

    // Seed 0 draws only zeros.
    fyr_SeedRandom(&rng, 0);
    EXPECT_EQ(rng.s0, 0u);
    EXPECT_EQ(rng.s1, 0u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(fyr_RandomFloat(&rng, 10.0f), 0.0f);

    // Rounding reaches max exactly: an output of 2^64 - 1 becomes 1.0.
    rng = {~0ull, 0};
    EXPECT_EQ(fyr_RandomFloat(&rng, 5.0f), 5.0f);
    rng = {~0ull, 0};
    EXPECT_EQ(fyr_RandomInteger(&rng, 7), 7u);

    fyr_SeedRandom(&rng, 0xDEADBEEFull);
    for (int i = 0; i < 100000; ++i) {
        const f32 f = fyr_RandomFloat(&rng, 3.0f);
        ASSERT_GE(f, 0.0f);
        ASSERT_LE(f, 3.0f);
        ASSERT_LE(fyr_RandomInteger(&rng, 1), 1u);
    }
}

// Red goes into the lowest byte and alpha into the highest, and scaling truncates: 0.5 * 255 =
// 127.5 becomes 0x7F, and 0.999 * 255 = 254.7 becomes 0xFE.
TEST_F(Maths, Packing) {
    struct colour_case {
        fyr_color c;
        u32 packed;
    };
    const colour_case colours[] = {
        {{1, 0.5f, 0, 1}, 0xFF007FFFu},
        {{2, 1e30f, 1.0f, 0}, 0x00FFFFFFu},     // above 1 saturates
        {{0.999f, 0.001f, 0.25f, 0.75f}, 0xBF3F00FEu},
        {{-0.5f, 0, 0, 0}, 0x00000081u},        // trunc(-127.5) = -127, low 8 bits
    };
    for (const colour_case &c : colours) EXPECT_EQ(fyr__pack_color_rgba8(c.c), c.packed) << std::hex << c.packed;

    EXPECT_EQ(fyr__pack_snorm16x2(1, -1, 1), 0x80017FFFu);
    EXPECT_EQ(fyr__pack_snorm16x2(0.5f, 0.25f, 2), 0x0FFF1FFFu);
    EXPECT_EQ(fyr__pack_snorm16x2(0, 0, 1), 0u);
    // The unsigned form scales by 65535 and also truncates, so 0.5 gives 32767, the 0x7FFF in the
    // high half.
    EXPECT_EQ(fyr__pack_unorm16x2(1, 0.5f), 0x7FFFFFFFu);
    EXPECT_EQ(fyr__pack_unorm16x2(0, 1), 0xFFFF0000u);
    EXPECT_EQ(fyr__pack_unorm16x2(0.25f, 0), 16383u);
}

TEST_F(Maths, ColourConversion) {
    struct hsv_case {
        f32 h, s, v, r, g, b;
    };
    const hsv_case cases[] = {
        {360, 1, 1, 1, 0, 0},        // 360 is treated as 0
        {0, 1, 1, 1, 0, 0},     {60, 1, 1, 1, 1, 0},    {120, 1, 1, 0, 1, 0},      {180, 1, 1, 0, 1, 1},
        {240, 1, 1, 0, 0, 1},   {300, 1, 1, 1, 0, 1},   {30, 0.5f, 0.8f, 0.8f, 0.6f, 0.4f},
        {200, 0, 0.3f, 0.3f, 0.3f, 0.3f},                // no saturation: grey
        {359, 1, 1, 1, 0, 1.0f / 60.0f},
    };
    for (const hsv_case &c : cases) {
        SCOPED_TRACE(c.h);
        const fyr_vec3 rgb = fyr__hsv_to_rgb(c.h, c.s, c.v);
        EXPECT_NEAR(rgb.x, c.r, 1e-6f);
        EXPECT_NEAR(rgb.y, c.g, 1e-6f);
        EXPECT_NEAR(rgb.z, c.b, 1e-6f);
        // The way back is tested only where the hue can be recovered. Hue 360 would return as 0,
        // and a grey has no hue to return.
        if (c.h >= 0 && c.h < 360 && c.s > 0) {
            const fyr_vec3 hsv = fyr__rgb_to_hsv(c.r, c.g, c.b);
            EXPECT_NEAR(hsv.x, c.h, 1e-4f);
            EXPECT_NEAR(hsv.y, c.s, 1e-6f);
            EXPECT_NEAR(hsv.z, c.v, 1e-6f);
        }
    }
    const fyr_vec3 grey = fyr__rgb_to_hsv(0.4f, 0.4f, 0.4f);
    EXPECT_EQ(grey.x, 0.0f);
    EXPECT_EQ(grey.y, 0.0f);
    EXPECT_EQ(grey.z, 0.4f);
    // When the largest channel is negative, saturation is 0 and value is that channel, but hue is
    // NaN. Code that may pass such colours has to expect it.
    const fyr_vec3 negative = fyr__rgb_to_hsv(-1.0f, -0.5f, -0.2f);
    EXPECT_TRUE(std::isnan(negative.x));
    EXPECT_EQ(negative.y, 0.0f);
    EXPECT_EQ(negative.z, -0.2f);
}

TEST_F(Maths, ClockAndAngles) {
    // Dividing the counter by a million puts it in the same unit as the millisecond clock. The two
    // outer readings bracket the inner ones, and LE is used because all four can fall within one
    // millisecond.
    const i64 before = (i64)(fyr__platform_counter() / 1000000u);
    const i64 a = fyr__current_time_ms();
    const i64 b = fyr__current_time_ms();
    const i64 after = (i64)(fyr__platform_counter() / 1000000u);
    EXPECT_LE(before, a);
    EXPECT_LE(a, b);
    EXPECT_LE(b, after);

    EXPECT_EQ(fyr_DegreesToRadians(180.0f), 180.0f * 0.017453292f);
    EXPECT_EQ(fyr_RadiansToDegrees(1.0f), 57.29578f);
}

// Icosphere built the plain way: an ordered map of edges, then a stable sort
// of each level by y, highest first.
std::vector<std::vector<fyr_vec3>> ReferenceIcospheres() {
    f32 X, Z;
    // Given as bit patterns so that the starting points are fixed to the last bit. The tables are
    // later compared with memcmp, where a one-bit difference would fail.
    const u32 xb = 0x3F069650u, zb = 0x3F59C440u;
    memcpy(&X, &xb, 4);
    memcpy(&Z, &zb, 4);
    std::vector<fyr_vec3> points = {{-X, 0, Z}, {X, 0, Z},  {-X, 0, -Z}, {X, 0, -Z}, {0, Z, X},  {0, Z, -X},
                                    {0, -Z, X}, {0, -Z, -X}, {Z, X, 0},  {-Z, X, 0}, {Z, -X, 0}, {-Z, -X, 0}};
    // The order of faces and of their corners decides the order in which midpoints are made.
    // Points of equal height keep that order in the sorted tables, so rearranging this list would
    // break the byte comparison.
    std::vector<std::array<u32, 3>> faces = {
        {0, 4, 1},  {0, 9, 4},  {9, 5, 4},  {4, 5, 8},  {4, 8, 1},  {8, 10, 1}, {8, 3, 10},
        {5, 3, 8},  {5, 2, 3},  {2, 7, 3},  {7, 10, 3}, {7, 6, 10}, {7, 11, 6}, {11, 0, 6},
        {0, 1, 6},  {6, 1, 10}, {9, 0, 11}, {9, 11, 2}, {9, 2, 5},  {7, 2, 11}};
    std::map<u64, u32> edges;
    auto mid = [&](u32 a, u32 b) {
        // The smaller index goes into the high half, so an edge has one key whichever way a face
        // walks it: (2, 1) and (1, 2) both give 1 << 32 | 2. Without this, neighbouring faces
        // would each add their own midpoint.
        const u64 key = a < b ? ((u64)a << 32 | b) : ((u64)b << 32 | a);
        auto it = edges.find(key);
        if (it != edges.end()) return it->second;
        // The sum is not halved, because scaling it to unit length gives the same direction either
        // way.
        fyr_vec3 m = {points[a].x + points[b].x, points[a].y + points[b].y, points[a].z + points[b].z};
        const f32 l = sqrtf(m.x * m.x + m.y * m.y + m.z * m.z);
        m = {m.x / l, m.y / l, m.z / l};
        points.push_back(m);
        edges[key] = (u32)points.size() - 1;
        return (u32)points.size() - 1;
    };
    std::vector<std::vector<fyr_vec3>> tables;
    for (int level = 0; level < 6; ++level) {
        std::vector<std::array<u32, 3>> next;
        for (auto f : faces) {
            // Each edge adds one point, so the 12 corners and 30 edges of the start give 42
            // points, and the 120 edges after that give 162.
            const u32 ab = mid(f[0], f[1]), bc = mid(f[1], f[2]), ca = mid(f[2], f[0]);
            next.push_back({f[0], ab, ca});
            next.push_back({f[1], bc, ab});
            next.push_back({f[2], ca, bc});
            next.push_back({ab, bc, ca});
        }
        faces.swap(next);
        // Sorts a copy. The faces and the edge map hold indices into points, so sorting points
        // itself would corrupt the next level.
        std::vector<fyr_vec3> table = points;
        std::stable_sort(table.begin(), table.end(), [](const fyr_vec3 &a, const fyr_vec3 &b) { return a.y > b.y; });
        tables.push_back(table);
    }
    return tables;
}

TEST_F(Maths, IcosphereTables) {
    // Frees first, so that the unbuilt state can be checked whatever ran before. In that state the
    // point count is 0.
    fyr__free_icospheres();
    EXPECT_FALSE(fyr__icospheres_built());
    EXPECT_EQ(fyr__icosphere_point_count(0), 0u);
    fyr__make_icospheres();
    ASSERT_TRUE(fyr__icospheres_built());

    const u32 sizes[6] = {42, 162, 642, 2562, 10242, 40962};
    const auto reference = ReferenceIcospheres();
    for (u32 t = 0; t < 6; ++t) {
        SCOPED_TRACE(t);
        const u32 n = fyr__icosphere_point_count(t);
        const fyr_vec3 *p = fyr__icosphere_points(t);
        ASSERT_EQ(n, sizes[t]);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ((uintptr_t)p % 16, 0u);
        for (u32 i = 0; i < n; ++i) {
            ASSERT_NEAR(fyr__vec3_length(p[i]), 1.0f, 1e-6f) << i;
            if (i) {
                ASSERT_GE(p[i - 1].y, p[i].y) << i;
            }
        }
        // The midpoint of the top edge is the pole.
        EXPECT_NEAR(p[0].y, 1.0f, 1e-6f);
        EXPECT_NEAR(p[n - 1].y, -1.0f, 1e-6f);
        // Same points in the same order (equal y keep the order of making).
        ASSERT_EQ(reference[t].size(), n);
        // A bytewise match is stricter than comparing floats: even 0.0 and -0.0 differ. The build
        // has to add, normalise and order its points exactly as the reference does.
        EXPECT_EQ(memcmp(reference[t].data(), p, n * sizeof(fyr_vec3)), 0);
    }
    EXPECT_EQ(fyr__icosphere_points(6), nullptr);
    EXPECT_EQ(fyr__icosphere_point_count(6), 0u);

    // Rebuilding gives the same tables and frees the old ones.
    const fyr_vec3 first = fyr__icosphere_points(5)[123];
    fyr__make_icospheres();
    EXPECT_EQ(memcmp(&first, &fyr__icosphere_points(5)[123], sizeof(first)), 0);
    fyr__free_icospheres();
    EXPECT_FALSE(fyr__icospheres_built());
}

// Runs a single subdivision step on hand-made input small enough to follow by index.
TEST_F(Maths, SubdivisionSharesEdgeMidpoints) {
    // Two triangles sharing the edge (1, 2): five new points, not six.
    fyr_icosphere_edge_map edges = {};
    fyr_icosphere_points points = {};
    fyr_icosphere_triangles triangles = {}, scratch = {};
    const fyr_vec3 start[4] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, -1, 0}};
    // The array is allocated rather than pointed at start, because it is full at 4 of 4 points and
    // has to grow, and it is released through the allocator at the end.
    points.data = (fyr_vec3 *)fyr__allocate_aligned(sizeof(start), 16);
    memcpy(points.data, start, sizeof(start));
    points.count = points.capacity = 4;
    triangles.data = (fyr_icosphere_triangle *)fyr__allocate_aligned(3 * sizeof(fyr_icosphere_triangle), 16);
    triangles.data[0] = {0, 1, 2};
    triangles.data[1] = {2, 1, 3};
    triangles.data[2] = {0, 1, 99};  // names a point that does not exist: dropped
    triangles.count = triangles.capacity = 3;
    EXPECT_TRUE(fyr__subdivide_icosphere(&edges, &points, &triangles, &scratch));
    // Four starting points, three midpoints from the first face and two from the second make 9.
    // The dropped face adds neither points nor triangles, so two faces give 8 triangles.
    EXPECT_EQ(points.count, 9u);
    ASSERT_EQ(triangles.count, 8u);
    // Face (a, b, c) becomes (a, ab, ca), (b, bc, ab), (c, ca, bc), (ab, bc, ca).
    const u32 ab = 4, bc = 5, ca = 6;
    const fyr_icosphere_triangle want[4] = {{0, ab, ca}, {1, bc, ab}, {2, ca, bc}, {ab, bc, ca}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(triangles.data[i].a, want[i].a);
        EXPECT_EQ(triangles.data[i].b, want[i].b);
        EXPECT_EQ(triangles.data[i].c, want[i].c);
    }
    // The second face (2, 1, 3) reuses the shared midpoint: (2, bc, m23), (1, m13, bc), ...
    EXPECT_EQ(triangles.data[4].a, 2u);
    EXPECT_EQ(triangles.data[4].b, bc);
    EXPECT_EQ(triangles.data[5].c, bc);
    EXPECT_NEAR(points.data[ab].x, 0.70710678f, 1e-6f);
    EXPECT_NEAR(points.data[ab].y, 0.70710678f, 1e-6f);
    // The caller owns the buffers the step allocates or grows, including the scratch list and both
    // arrays of the edge map. The pointers are read from the structs here because growth can have
    // replaced them.
    fyr_allocator *allocator = fyr__get_allocator();
    fyr_FreeMemory(allocator, points.data);
    fyr_FreeMemory(allocator, triangles.data);
    fyr_FreeMemory(allocator, scratch.data);
    fyr_FreeMemory(allocator, edges.keys);
    fyr_FreeMemory(allocator, edges.values);
}

}  // namespace
