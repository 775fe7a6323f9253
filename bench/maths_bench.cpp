// Maths toolkit figures:
// - BM_MakeIcospheres: building all six icosphere tables with the hashed edge
//   map, beside the same build with a sorted-array edge map (a storage map
//   whose every insert moves the later keys).
// - BM_SimplexNoise: four-lane simplex noise, beside a scalar loop of the
//   published algorithm over the same points.
#include <sparkweave/core/maths.h>
#include <sparkweave/core/memory.h>
#include <sparkweave/core/storage_map.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "../tests/sparkweave/simplex_reference.h"

namespace {

void EnsureMemory() { fyr_InitialiseMemory(256ull << 20); }

void BM_MakeIcospheres(benchmark::State &state) {
    EnsureMemory();
    for (auto _ : state) {
        fyr__make_icospheres();
        // Levels count from 0, so 5 is the last of the six tables.
        benchmark::DoNotOptimize(fyr__icosphere_points(5));
    }
    fyr__free_icospheres();
}
BENCHMARK(BM_MakeIcospheres)->Unit(benchmark::kMillisecond);

// The same build with a sorted-array edge map.
void MakeIcospheresSortedEdgeMap() {
    // The coordinates are given as bit patterns and copied with memcpy, which sets the exact
    // floats with no decimal rounding.
    f32 X, Z;
    const u32 xb = 0x3F069650u, zb = 0x3F59C440u;
    memcpy(&X, &xb, 4);
    memcpy(&Z, &zb, 4);
    std::vector<fyr_vec3> points = {{-X, 0, Z}, {X, 0, Z},  {-X, 0, -Z}, {X, 0, -Z}, {0, Z, X},  {0, Z, -X},
                                    {0, -Z, X}, {0, -Z, -X}, {Z, X, 0},  {-Z, X, 0}, {Z, -X, 0}, {-Z, -X, 0}};
    // Each split adds one point per edge, so six levels take the 12 corners to 10 * 4^6 + 2 =
    // 40962 points and the vector never reallocates.
    points.reserve(40962);
    std::vector<fyr_icosphere_triangle> faces = {
        {0, 4, 1},  {0, 9, 4},  {9, 5, 4},  {4, 5, 8},  {4, 8, 1},  {8, 10, 1}, {8, 3, 10},
        {5, 3, 8},  {5, 2, 3},  {2, 7, 3},  {7, 10, 3}, {7, 6, 10}, {7, 11, 6}, {11, 0, 6},
        {0, 1, 6},  {6, 1, 10}, {9, 0, 11}, {9, 11, 2}, {9, 2, 5},  {7, 2, 11}};
    // One map serves all levels. Every edge of a split face has a midpoint made in that split as
    // an end, so keys from earlier levels cannot match by mistake.
    fyr_storage_map edges = {};
    auto mid = [&](u32 a, u32 b) {
        // The smaller index goes in the high half, so both faces on an edge find the same
        // midpoint: (4, 1) and (1, 4) both give 1 << 32 | 4.
        const u64 key = a < b ? ((u64)a << 32 | b) : ((u64)b << 32 | a);
        const u32 index = fyr__storage_map_get_index(&edges, key);
        if (index != FYR_INVALID_INDEX) return *fyr__storage_map_at<u32>(&edges, index);
        // The sum is not halved, since dividing by its length puts the point on the unit sphere
        // either way.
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
            // Three corner triangles and the middle one replace each face, all in the winding of
            // the original; 20 faces become 80 after the first level.
            next.push_back({f.a, ab, ca});
            next.push_back({f.b, bc, ab});
            next.push_back({f.c, ca, bc});
            next.push_back({ab, bc, ca});
        }
        faces.swap(next);
        // A copy is sorted because the faces and the edge map hold indices into points, which must
        // keep its order for the next level. The stable sort leaves points of equal height in
        // creation order.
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

// The fixed seed gives both noise benchmarks identical inputs, and filling them here keeps the
// random generator out of the timing.
struct noise_points {
    std::vector<f32> x, y, z, out;
    explicit noise_points(size_t n) : x(n), y(n), z(n), out(n) {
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
        // Each step reads and writes four floats, so the point count must be a multiple of four; 6
        // points would run past the end at i = 4. Unaligned loads are used because the vectors
        // promise no 16-byte alignment.
        for (size_t i = 0; i < p.x.size(); i += 4)
            _mm_storeu_ps(&p.out[i], fyr__simplex_noise_x4(_mm_loadu_ps(&p.x[i]), _mm_loadu_ps(&p.y[i]),
                                                            _mm_loadu_ps(&p.z[i])));
        benchmark::DoNotOptimize(p.out.data());
        benchmark::ClobberMemory();
    }
    // Items are points, not four-lane calls, so the rate compares directly with the scalar loop.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SimplexNoise)->Arg(1 << 16);

void BM_SimplexNoise_Baseline(benchmark::State &state) {
    noise_points p((size_t)state.range(0));
    for (auto _ : state) {
        for (size_t i = 0; i < p.x.size(); ++i) p.out[i] = fyr_test::reference_simplex(p.x[i], p.y[i], p.z[i]);
        benchmark::DoNotOptimize(p.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SimplexNoise_Baseline)->Arg(1 << 16);

}  // namespace
