// Building the viewport widget lists: rotate-gizmo rings (48 segments each)
// into a line list of the real capacity, reported in segments per
// microsecond; the baseline writes the same number of segments with plain
// stores of precomputed values, so the ratio is what the ring maths and the
// capacity checks cost. The translate gizmo's meshes are reported in
// vertices per microsecond beside the same baseline idea.
#include <benchmark/benchmark.h>

#include <vector>

#include "render/preview/widget_geometry.h"

namespace {

using namespace fyr_editor;

constexpr u32 kRings = 150;  // 7200 segments, under the 8192 capacity

const vorn_vec3 kAxes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

void BM_WidgetRingSegments(benchmark::State &state) {
    std::vector<WidgetSegment> segments(kWidgetSegmentCapacity);
    u64 written = 0;
    for (auto _ : state) {
        LineList list = {segments.data(), 0, kWidgetSegmentCapacity, 0};
        for (u32 r = 0; r < kRings / 3; ++r)
            AddRotateGizmoRings(&list, {(f32)r, 0, 0}, 1.0f, kGizmoAxisNone, kGizmoAxisNone, kAxes);
        written += list.count;
        benchmark::DoNotOptimize(segments.data());
    }
    state.counters["segments_per_us"] = benchmark::Counter((double)written / 1e6, benchmark::Counter::kIsRate);
}

void BM_WidgetRingSegments_Baseline(benchmark::State &state) {
    std::vector<WidgetSegment> segments(kWidgetSegmentCapacity);
    const WidgetSegment value = {{0, 0, 0}, {1, 0, 0}, 0xffffffff, 0.02f};
    u64 written = 0;
    for (auto _ : state) {
        const u32 count = kRings * 48;
        for (u32 i = 0; i < count; ++i) segments[i] = value;
        written += count;
        benchmark::DoNotOptimize(segments.data());
    }
    state.counters["segments_per_us"] = benchmark::Counter((double)written / 1e6, benchmark::Counter::kIsRate);
}

void BM_WidgetTranslateGizmoVertices(benchmark::State &state) {
    std::vector<WidgetVertex> vertices(kWidgetVertexCapacity);
    std::vector<u32> indices(kWidgetIndexCapacity);
    u64 written = 0;
    for (auto _ : state) {
        WidgetMeshList list = {vertices.data(), indices.data(), 0, 0, kWidgetVertexCapacity, kWidgetIndexCapacity, 0};
        for (u32 g = 0; g < 100; ++g) AddTranslateGizmo(&list, {(f32)g, 0, 0}, 1.0f, kGizmoAxisNone, kGizmoAxisNone);
        written += list.vertex_count;
        benchmark::DoNotOptimize(vertices.data());
    }
    state.counters["vertices_per_us"] = benchmark::Counter((double)written / 1e6, benchmark::Counter::kIsRate);
}

void BM_WidgetTranslateGizmoVertices_Baseline(benchmark::State &state) {
    std::vector<WidgetVertex> vertices(kWidgetVertexCapacity);
    const WidgetVertex value = {{0, 0, 0}, 0xffffffff};
    u64 written = 0;
    for (auto _ : state) {
        const u32 count = 100 * 3 * (34 + 18);
        for (u32 i = 0; i < count; ++i) vertices[i] = value;
        written += count;
        benchmark::DoNotOptimize(vertices.data());
    }
    state.counters["vertices_per_us"] = benchmark::Counter((double)written / 1e6, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_WidgetRingSegments);
BENCHMARK(BM_WidgetRingSegments_Baseline);
BENCHMARK(BM_WidgetTranslateGizmoVertices);
BENCHMARK(BM_WidgetTranslateGizmoVertices_Baseline);

}  // namespace
