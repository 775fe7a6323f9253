// The path overlay of the viewport for a 1024-node path with its curve, its
// arc extrusion outline, its node points and the rotate gizmo, written into
// lists of the widget buffers' real capacities: time per pass, and the
// records dropped (the counter "dropped", expected 0). The baseline writes
// as many segments and instances as the pass does with plain stores, so the
// ratio is what the curve maths and the capacity checks cost.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "editor/viewport/path_overlay.h"

namespace {

using namespace fyr_editor;

constexpr i32 kNodes = 1024;

struct Lists {
    std::vector<WidgetSegment> segments = std::vector<WidgetSegment>(kWidgetSegmentCapacity);
    std::vector<WidgetInstance> instances = std::vector<WidgetInstance>(kWidgetInstanceCapacity);
    std::vector<WidgetVertex> vertices = std::vector<WidgetVertex>(kWidgetVertexCapacity);
    std::vector<u32> indices = std::vector<u32>(kWidgetIndexCapacity);
    WidgetLists Begin() {
        WidgetLists lists = {};
        lists.lines = {segments.data(), 0, kWidgetSegmentCapacity, 0};
        lists.instances = {instances.data(), 0, kWidgetInstanceCapacity, 0};
        lists.meshes = {vertices.data(), indices.data(), 0, 0, kWidgetVertexCapacity, kWidgetIndexCapacity, 0};
        return lists;
    }
};

struct Path {
    std::vector<f32> x = std::vector<f32>(kNodes), y = std::vector<f32>(kNodes), z = std::vector<f32>(kNodes);
    Path() {
        for (i32 i = 0; i < kNodes; ++i) {
            x[i] = 0.05f * (f32)i;
            y[i] = std::sin(0.1f * (f32)i);
            z[i] = std::cos(0.07f * (f32)i);
        }
    }
};

PathOverlayInput Input(Path *path) {
    PathOverlayInput in = {};
    in.display = in.points = {path->x.data(), path->y.data(), path->z.data()};
    in.count = kNodes;
    in.camera = {25.0f, 3.0f, 30.0f};
    in.outlines = in.node_editing = in.transform_open = true;
    in.first = 500, in.last = 520;
    in.hovered = in.menu_node = -1;
    in.gizmo_mode = 1;
    in.rotation_type = kRotateWeighted;
    in.influence = 16;
    in.pivot = {25.0f, 0.0f, 0.0f};
    in.hover_axis = in.drag_axis = 6;
    in.frame = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    in.arc_size = 3.1415927f;
    in.placement = {{1, 1, 1}, {0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, true, {0, 0, 0}};
    return in;
}

void BM_PathOverlayPass(benchmark::State &state) {
    Lists lists;
    Path path;
    const PathOverlayInput in = Input(&path);
    u32 dropped = 0, segments = 0, instances = 0;
    for (auto _ : state) {
        WidgetLists l = lists.Begin();
        AddPathOverlay(&l, in);
        dropped = l.lines.dropped + l.instances.dropped + l.meshes.dropped;
        segments = l.lines.count;
        instances = l.instances.count;
        benchmark::DoNotOptimize(lists.segments.data());
    }
    state.counters["dropped"] = dropped;
    state.counters["segments"] = segments;
    state.counters["instances"] = instances;
}

void BM_PathOverlayPass_Baseline(benchmark::State &state) {
    Lists lists;
    Path path;
    WidgetLists probe = lists.Begin();
    AddPathOverlay(&probe, Input(&path));
    const u32 segments = probe.lines.count, instances = probe.instances.count;
    const WidgetSegment segment = {{0, 0, 0}, {1, 0, 0}, 0xffffffff, 0.01f};
    const WidgetInstance instance = {{0, 0, 0}, 0xffffffff, {0.01f, 0.01f, 0.01f}};
    for (auto _ : state) {
        for (u32 i = 0; i < segments; ++i) lists.segments[i] = segment;
        for (u32 i = 0; i < instances; ++i) lists.instances[i] = instance;
        benchmark::DoNotOptimize(lists.segments.data());
        benchmark::DoNotOptimize(lists.instances.data());
    }
    state.counters["segments"] = segments;
}

BENCHMARK(BM_PathOverlayPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PathOverlayPass_Baseline)->Unit(benchmark::kMicrosecond);

}  // namespace
