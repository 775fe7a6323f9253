// Graph lookup table rebuild and colour ramp baking, each beside a plain copy
// of the bytes it produces.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include <sparkweave/sparkweave.h>

#include "../tests/sparkweave/effect_tree.h"

namespace {

using fyr_test::add_particle_emitter;

// 100 effects of 10 particle emitters each, built once.
fyr_effect_library *thousand_emitters() {
    // Kept across calls, so the benchmarks here share one library and the 1,000 emitters are added
    // only on the first call.
    static fyr_effect_library *library = nullptr;
    if (library) return library;
    fyr_InitialiseMemory(256ull << 20);
    library = fyr_CreateLibrary();
    char name[32];
    for (int e = 0; e < 100; ++e) {
        snprintf(name, sizeof(name), "Effect%d", e);
        fyr_effect_descriptor *effect = fyr__add_effect(library, name);
        for (int k = 0; k < 10; ++k) {
            snprintf(name, sizeof(name), "E%d", k);
            add_particle_emitter(effect, name);
        }
    }
    return library;
}

void BM_LookupRebuild(benchmark::State &state) {
    thousand_emitters();
    for (auto _ : state) {
        fyr__rebuild_graph_lookup_data();
        benchmark::DoNotOptimize(fyr_GetGraphLookupData());
    }
    // The size is read once, after the loop, and stands for every iteration because the graphs do
    // not change between rebuilds.
    state.SetBytesProcessed((int64_t)state.iterations() * fyr_GetGraphLookupDataSize());
}
BENCHMARK(BM_LookupRebuild);

void BM_LookupRebuild_Baseline(benchmark::State &state) {
    thousand_emitters();
    // One untimed rebuild comes before the size and the source pointer are read, so both describe
    // the same table while the loop copies it.
    fyr__rebuild_graph_lookup_data();
    u32 size = fyr_GetGraphLookupDataSize();
    std::vector<u8> destination(size);
    const void *source = fyr_GetGraphLookupData();
    for (auto _ : state) {
        memcpy(destination.data(), source, size);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * size);
}
BENCHMARK(BM_LookupRebuild_Baseline);

// An OKLCH set with a few stops per colour graph.
fyr_graph_set *oklch_set() {
    fyr_effect_library *library = thousand_emitters();
    // First child of the first effect. Its graph set belongs to the shared library, so the edits
    // below outlast this call.
    fyr_effect_descriptor *emitter = fyr__descriptor_at(&fyr_GetLibraryEffect(library, 0)->children, 0);
    fyr_graph_set *set = fyr__get_graph_set(library, emitter->graph_set_index);
    set->color_interpolation_mode = FYR_COLOR_MODE_OKLCH;
    const u32 colour_graphs[3] = {33, 34, 35};
    for (u32 c = 0; c < 3; ++c) {
        fyr_graph *graph = fyr__get_set_graph(set, colour_graphs[c]);
        // The benchmark body can run several times while the iteration count is being chosen;
        // without the clear, each run would add five more nodes to the same graphs.
        fyr__clear_graph_nodes(graph);
        for (u32 n = 0; n < 5; ++n) {
            // Positions run from 0 to 1 in quarters. As 7 and 5 share no factor, each graph takes
            // all five levels once, out of order: c = 0 gives 0, 0.5, 1, 0.25, 0.75.
            f32 x = n * 0.25f, v = (f32)((n * 7 + c * 3) % 5) / 4.0f;
            fyr__insert_graph_node(graph, x, v, 0, x, v, x, v);
        }
        fyr__reindex_graph_nodes(graph);
    }
    return set;
}

void BM_OklchBake(benchmark::State &state) {
    fyr_graph_set *set = oklch_set();
    fyr_color_ramp_registry registry = {};
    // The registry starts zeroed, so a slot has to be allocated before page 0 is fetched.
    fyr__allocate_paged_slot(&registry, set);
    fyr_color_ramp_page *page = fyr__vector_at<fyr_color_ramp_page>(&registry.pages, 0);
    for (auto _ : state) {
        fyr__bake_color_ramp(set, page, 0);
        benchmark::DoNotOptimize(page->pixels);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * FYR_COLOR_RAMP_ROW_PITCH);
    fyr__free_color_ramp_registry(&registry);
}
BENCHMARK(BM_OklchBake);

void BM_OklchBake_Baseline(benchmark::State &state) {
    // Both vectors are filled on construction, which keeps the cost of first touching their memory
    // out of the timed loop.
    std::vector<u8> source(FYR_COLOR_RAMP_ROW_PITCH, 1), destination(FYR_COLOR_RAMP_ROW_PITCH);
    for (auto _ : state) {
        memcpy(destination.data(), source.data(), FYR_COLOR_RAMP_ROW_PITCH);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * FYR_COLOR_RAMP_ROW_PITCH);
}
BENCHMARK(BM_OklchBake_Baseline);

}  // namespace
