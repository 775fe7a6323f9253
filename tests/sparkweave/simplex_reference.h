// Scalar 3D simplex noise as published (permutation table, twelve gradients,
// one point at a time): the reference the four-lane noise must match exactly,
// and the baseline its benchmark measures against.
#pragma once

#include <cmath>

#include <sparkweave/core/platform.h>

namespace fyr_test {

// Evaluates 3D simplex noise for one point at a time. SimplexTables expands the permutation once
// at start-up, and reference_simplex then only reads it, so equal inputs give equal results. A
// point is skewed onto a cubic grid to find its cell, and the order of its offsets picks two of
// the cell's four corners. Nested permutation lookups hash each corner to a gradient, and the four
// distance-weighted contributions are summed.
inline constexpr u8 kSimplexPermutation[256] = {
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
inline constexpr f32 kSimplexGradients[12][3] = {{1, 1, 0},  {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0},
                                                 {1, 0, 1},  {-1, 0, 1}, {1, 0, -1}, {-1, 0, -1},
                                                 {0, 1, 1},  {0, -1, 1}, {0, 1, -1}, {0, -1, -1}};

// The permutation repeated to 512 entries, and the same entries modulo 12
// (the gradient index of a corner).
struct SimplexTables {
    // The doubled length spares the lookups a wrap: the largest index is 255 + 1 + 255 = 511.
    u8 perm[512];
    u8 mod12[512];
    SimplexTables() {
        for (int i = 0; i < 512; ++i) {
            perm[i] = kSimplexPermutation[i & 255];
            // The first entry, 151, gives 151 % 12 = 7, the gradient {-1, 0, -1}.
            mod12[i] = perm[i] % 12;
        }
    }
};
inline const SimplexTables kSimplexTables;

inline f32 reference_simplex(f32 xin, f32 yin, f32 zin) {
    const u8 *perm = kSimplexTables.perm, *mod12 = kSimplexTables.mod12;
    const f32 F3 = 1.0f / 3.0f, G3 = 1.0f / 6.0f;
    const f32 s = (xin + yin + zin) * F3;
    // floorf is needed for negative coordinates: a plain cast would turn -0.5 into 0 and put the
    // point in the wrong cell.
    const int i = (int)floorf(xin + s), j = (int)floorf(yin + s), k = (int)floorf(zin + s);
    const f32 t = (f32)(i + j + k) * G3;
    const f32 x0 = xin - ((f32)i - t), y0 = yin - ((f32)j - t), z0 = zin - ((f32)k - t);
    int i1, j1, k1, i2, j2, k2;
    // The largest offset is stepped first, then the second largest. Offsets (0.3, 0.2, 0.1) visit
    // corners (1, 0, 0) and (1, 1, 0). Ties fall to the >= branch, so another implementation must
    // break them the same way to match.
    if (x0 >= y0) {
        if (y0 >= z0) { i1 = 1; j1 = 0; k1 = 0; i2 = 1; j2 = 1; k2 = 0; }
        else if (x0 >= z0) { i1 = 1; j1 = 0; k1 = 0; i2 = 1; j2 = 0; k2 = 1; }
        else { i1 = 0; j1 = 0; k1 = 1; i2 = 1; j2 = 0; k2 = 1; }
    } else {
        if (y0 < z0) { i1 = 0; j1 = 0; k1 = 1; i2 = 0; j2 = 1; k2 = 1; }
        else if (x0 < z0) { i1 = 0; j1 = 1; k1 = 0; i2 = 0; j2 = 1; k2 = 1; }
        else { i1 = 0; j1 = 1; k1 = 0; i2 = 1; j2 = 1; k2 = 0; }
    }
    // Each grid step taken adds G3 back for the skew: one for the second corner, two for the
    // third, three for the last, where 3 * G3 is written as 0.5.
    const f32 x1 = x0 - (f32)i1 + G3, y1 = y0 - (f32)j1 + G3, z1 = z0 - (f32)k1 + G3;
    const f32 x2 = x0 - (f32)i2 + 2.0f * G3, y2 = y0 - (f32)j2 + 2.0f * G3, z2 = z0 - (f32)k2 + 2.0f * G3;
    const f32 x3 = x0 - 1.0f + 0.5f, y3 = y0 - 1.0f + 0.5f, z3 = z0 - 1.0f + 0.5f;
    // The mask also maps negative cells into the table, -1 to 255, so the pattern repeats every
    // 256 cells.
    const int ii = i & 255, jj = j & 255, kk = k & 255;
    const int g[4] = {mod12[ii + perm[jj + perm[kk]]], mod12[ii + i1 + perm[jj + j1 + perm[kk + k1]]],
                      mod12[ii + i2 + perm[jj + j2 + perm[kk + k2]]], mod12[ii + 1 + perm[jj + 1 + perm[kk + 1]]]};
    const f32 d[4][3] = {{x0, y0, z0}, {x1, y1, z1}, {x2, y2, z2}, {x3, y3, z3}};
    f32 n[4];
    for (int c = 0; c < 4; ++c) {
        // A corner contributes only within a squared distance of 0.6. The weight is the fourth
        // power of what remains, so it falls smoothly to zero at that edge.
        f32 tc = 0.6f - d[c][0] * d[c][0] - d[c][1] * d[c][1] - d[c][2] * d[c][2];
        if (tc < 0) {
            n[c] = 0;
        } else {
            tc *= tc;
            const f32 *gradient = kSimplexGradients[g[c]];
            n[c] = tc * tc * (gradient[0] * d[c][0] + gradient[1] * d[c][1] + gradient[2] * d[c][2]);
        }
    }
    return 32.0f * (n[0] + n[1] + n[2] + n[3]);
}

}  // namespace fyr_test
