// Maths toolkit figures:
// - BM_MakeIcospheres: building all six icosphere tables with the hashed edge
//   map, beside the same build with a sorted-array edge map (a storage map
//   whose every insert moves the later keys).
// - BM_SimplexNoise: four-lane simplex noise, beside a scalar loop of the
//   published algorithm over the same points.
#include <sparkweave/maths.h>
#include <sparkweave/memory.h>
#include <sparkweave/storage_map.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

void EnsureMemory() { fyr_InitialiseMemory(256ull << 20); }

void BM_MakeIcospheres(benchmark::State &state) {
    EnsureMemory();
    for (auto _ : state) {
        fyr__make_icospheres();
        benchmark::DoNotOptimize(fyr__icosphere_points(5));
    }
    fyr__free_icospheres();
}
BENCHMARK(BM_MakeIcospheres)->Unit(benchmark::kMillisecond);

// The same build with a sorted-array edge map.
void MakeIcospheresSortedEdgeMap() {
    f32 X, Z;
    const u32 xb = 0x3F069650u, zb = 0x3F59C440u;
    memcpy(&X, &xb, 4);
    memcpy(&Z, &zb, 4);
    std::vector<fyr_vec3> points = {{-X, 0, Z}, {X, 0, Z},  {-X, 0, -Z}, {X, 0, -Z}, {0, Z, X},  {0, Z, -X},
                                    {0, -Z, X}, {0, -Z, -X}, {Z, X, 0},  {-Z, X, 0}, {Z, -X, 0}, {-Z, -X, 0}};
    points.reserve(40962);
    std::vector<fyr_icosphere_triangle> faces = {
        {0, 4, 1},  {0, 9, 4},  {9, 5, 4},  {4, 5, 8},  {4, 8, 1},  {8, 10, 1}, {8, 3, 10},
        {5, 3, 8},  {5, 2, 3},  {2, 7, 3},  {7, 10, 3}, {7, 6, 10}, {7, 11, 6}, {11, 0, 6},
        {0, 1, 6},  {6, 1, 10}, {9, 0, 11}, {9, 11, 2}, {9, 2, 5},  {7, 2, 11}};
    fyr_storage_map edges = {};
    auto mid = [&](u32 a, u32 b) {
        const u64 key = a < b ? ((u64)a << 32 | b) : ((u64)b << 32 | a);
        const u32 index = fyr__storage_map_get_index(&edges, key);
        if (index != FYR_INVALID_INDEX) return *fyr__storage_map_at<u32>(&edges, index);
        fyr_vec3 m = {points[a].x + points[b].x, points[a].y + points[b].y, points[a].z + points[b].z};
        const f32 l = sqrtf(m.x * m.x + m.y * m.y + m.z * m.z);
        m = {m.x / l, m.y / l, m.z / l};
        points.push_back(m);
        fyr__storage_map_insert<u32>(&edges, key, (u32)points.size() - 1);
        return (u32)points.size() - 1;
    };
    std::vector<fyr_icosphere_triangle> next;
    for (int level = 0; level < 6; ++level) {
        next.clear();
        for (const fyr_icosphere_triangle &f : faces) {
            const u32 ab = mid(f.a, f.b), bc = mid(f.b, f.c), ca = mid(f.c, f.a);
            next.push_back({f.a, ab, ca});
            next.push_back({f.b, bc, ab});
            next.push_back({f.c, ca, bc});
            next.push_back({ab, bc, ca});
        }
        faces.swap(next);
        std::vector<fyr_vec3> table = points;
        std::stable_sort(table.begin(), table.end(), [](const fyr_vec3 &p, const fyr_vec3 &q) { return p.y > q.y; });
        benchmark::DoNotOptimize(table.data());
    }
    fyr__storage_map_free(&edges);
}

void BM_MakeIcospheres_Baseline(benchmark::State &state) {
    EnsureMemory();
    for (auto _ : state) MakeIcospheresSortedEdgeMap();
}
BENCHMARK(BM_MakeIcospheres_Baseline)->Unit(benchmark::kMillisecond);

// Scalar simplex noise, the published algorithm with its gradient table.
const u8 kPermutation[256] = {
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
const f32 kGradients[12][3] = {{1, 1, 0},  {-1, 1, 0},  {1, -1, 0}, {-1, -1, 0}, {1, 0, 1},  {-1, 0, 1},
                               {1, 0, -1}, {-1, 0, -1}, {0, 1, 1},  {0, -1, 1},  {0, 1, -1}, {0, -1, -1}};
u8 perm[512], mod12[512];

f32 ScalarSimplex(f32 xin, f32 yin, f32 zin) {
    const f32 F3 = 1.0f / 3.0f, G3 = 1.0f / 6.0f;
    const f32 s = (xin + yin + zin) * F3;
    const int i = (int)floorf(xin + s), j = (int)floorf(yin + s), k = (int)floorf(zin + s);
    const f32 t = (f32)(i + j + k) * G3;
    const f32 x0 = xin - ((f32)i - t), y0 = yin - ((f32)j - t), z0 = zin - ((f32)k - t);
    int i1, j1, k1, i2, j2, k2;
    if (x0 >= y0) {
        if (y0 >= z0) { i1 = 1; j1 = 0; k1 = 0; i2 = 1; j2 = 1; k2 = 0; }
        else if (x0 >= z0) { i1 = 1; j1 = 0; k1 = 0; i2 = 1; j2 = 0; k2 = 1; }
        else { i1 = 0; j1 = 0; k1 = 1; i2 = 1; j2 = 0; k2 = 1; }
    } else {
        if (y0 < z0) { i1 = 0; j1 = 0; k1 = 1; i2 = 0; j2 = 1; k2 = 1; }
        else if (x0 < z0) { i1 = 0; j1 = 1; k1 = 0; i2 = 0; j2 = 1; k2 = 1; }
        else { i1 = 0; j1 = 1; k1 = 0; i2 = 1; j2 = 1; k2 = 0; }
    }
    const f32 d[4][3] = {{x0, y0, z0},
                         {x0 - i1 + G3, y0 - j1 + G3, z0 - k1 + G3},
                         {x0 - i2 + 2.0f * G3, y0 - j2 + 2.0f * G3, z0 - k2 + 2.0f * G3},
                         {x0 - 0.5f, y0 - 0.5f, z0 - 0.5f}};
    const int ii = i & 255, jj = j & 255, kk = k & 255;
    const int g[4] = {mod12[ii + perm[jj + perm[kk]]], mod12[ii + i1 + perm[jj + j1 + perm[kk + k1]]],
                      mod12[ii + i2 + perm[jj + j2 + perm[kk + k2]]], mod12[ii + 1 + perm[jj + 1 + perm[kk + 1]]]};
    f32 n = 0;
    for (int c = 0; c < 4; ++c) {
        f32 tc = 0.6f - d[c][0] * d[c][0] - d[c][1] * d[c][1] - d[c][2] * d[c][2];
        if (tc >= 0) {
            tc *= tc;
            n += tc * tc * (kGradients[g[c]][0] * d[c][0] + kGradients[g[c]][1] * d[c][1] + kGradients[g[c]][2] * d[c][2]);
        }
    }
    return 32.0f * n;
}

struct noise_points {
    std::vector<f32> x, y, z, out;
    explicit noise_points(size_t n) : x(n), y(n), z(n), out(n) {
        for (int i = 0; i < 512; ++i) {
            perm[i] = kPermutation[i & 255];
            mod12[i] = perm[i] % 12;
        }
        fyr_random_state rng;
        fyr_SeedRandom(&rng, 7);
        for (size_t i = 0; i < n; ++i) {
            x[i] = fyr_RandomFloat(&rng, 64.0f) - 32.0f;
            y[i] = fyr_RandomFloat(&rng, 64.0f) - 32.0f;
            z[i] = fyr_RandomFloat(&rng, 64.0f) - 32.0f;
        }
    }
};

void BM_SimplexNoise(benchmark::State &state) {
    noise_points p((size_t)state.range(0));
    for (auto _ : state) {
        for (size_t i = 0; i < p.x.size(); i += 4)
            _mm_storeu_ps(&p.out[i], fyr__simplex_noise_x4(_mm_loadu_ps(&p.x[i]), _mm_loadu_ps(&p.y[i]),
                                                            _mm_loadu_ps(&p.z[i])));
        benchmark::DoNotOptimize(p.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SimplexNoise)->Arg(1 << 16);

void BM_SimplexNoise_Baseline(benchmark::State &state) {
    noise_points p((size_t)state.range(0));
    for (auto _ : state) {
        for (size_t i = 0; i < p.x.size(); ++i) p.out[i] = ScalarSimplex(p.x[i], p.y[i], p.z[i]);
        benchmark::DoNotOptimize(p.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SimplexNoise_Baseline)->Arg(1 << 16);

}  // namespace
