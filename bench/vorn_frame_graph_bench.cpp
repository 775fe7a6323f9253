// Frame graphs: what a frame pays for its graph. BM_FrameGraphCacheHit finds
// a compiled 40-pass graph in the context's cache by its key, as a frame does
// while the window size and settings stay the same; its baseline declares and
// compiles the same graph anew (in an arena of its own, given back each
// iteration), as a frame does after a change. Headless context on the CPU
// Vulkan driver; compilation touches no Vulkan object.
//
// The graph, a frame of a particle editor:
//   upload (transfer)           staging -> instances
//   simulate 0-11 (compute)     instances -> particles i
//   merge 0-3 (compute)         three particle buffers each -> merged k (fan-in)
//   exposure (compute)          merged 0 -> exposure
//   draw 0-7 (render)           merged k (vertices) -> scene colour + depth (one group)
//   bloom 0-11 (render)         a chain of sampled reads: scene, bloom 0 ... -> bloom i
//   tonemap (compute)           scene, bloom 11, exposure -> ldr
//   composite (render)          ldr -> output (essential)
#include <benchmark/benchmark.h>

#include <cstdio>

#include <vorn_vulkan/graph/frame_graph.h>
#include <vorn_vulkan/vorn.h>

#include "vorn_bench_device.h"

namespace {

constexpr u32 RGBA16F = 97;  // VK_FORMAT_R16G16B16A16_SFLOAT
constexpr u32 RGBA8 = 37;    // VK_FORMAT_R8G8B8A8_UNORM
constexpr u32 kWidth = 1280, kHeight = 720;
constexpr const char *kGraphName = "bench frame";

struct Fixture {
    vorn_context *context = nullptr;
    vorn_buffer *staging = nullptr;
};

Fixture *fixture() {
    static Fixture f = [] {
        Fixture made;
        vorn_context_create_info info = vorn_CreateContextInfo();
        info.frame_graph_allocation_size = 4ull << 20;
        made.context = vorn_bench::headless_context(info);
        if (!made.context) return made;
        vorn_buffer_info buffer_info;
        made.staging = vorn_CreateBuffer(made.context->device, 64 << 10, vorn_CreateBufferInfo(&buffer_info, 4, 1));
        return made;
    }();
    return f.context && f.staging ? &f : nullptr;
}

void noop(vorn_command_list *, void *) {}

vorn_resource_node *buffer(const char *name, u64 size) {
    vorn_buffer_resource_info info = {0, size};
    return vorn_AddTransientBufferResource(name, &info);
}

vorn_resource_node *image(const char *name, u32 format) {
    vorn_image_resource_info info = {format, 0, kWidth, kHeight, 1, 1};
    return vorn_AddTransientImageResource(name, &info);
}

// Ends the pass the caller began, after connecting its resources.
template <size_t I, size_t O>
void pass(vorn_pass_node *node, vorn_resource_node *const (&inputs)[I], vorn_resource_node *const (&outputs)[O]) {
    if (!node) return;
    for (vorn_resource_node *input : inputs) vorn_ConnectInput(input);
    for (vorn_resource_node *output : outputs) vorn_ConnectOutput(output);
    vorn_SetPassTask(noop, nullptr);
    vorn_EndPass();
}

// Names of the numbered resources and passes, made once.
struct Names {
    char particles[12][16], merged[4][16], bloom[12][16], simulate[12][16], merge[4][16], draw[8][16],
        bloom_pass[12][20];
    Names() {
        for (u32 i = 0; i < 12; ++i) {
            std::snprintf(particles[i], sizeof particles[i], "particles %u", i);
            std::snprintf(bloom[i], sizeof bloom[i], "bloom %u", i);
            std::snprintf(simulate[i], sizeof simulate[i], "simulate %u", i);
            std::snprintf(bloom_pass[i], sizeof bloom_pass[i], "bloom pass %u", i);
        }
        for (u32 i = 0; i < 4; ++i) {
            std::snprintf(merged[i], sizeof merged[i], "merged %u", i);
            std::snprintf(merge[i], sizeof merge[i], "merge %u", i);
        }
        for (u32 i = 0; i < 8; ++i) std::snprintf(draw[i], sizeof draw[i], "draw %u", i);
    }
};

void declare(vorn_buffer *staging_buffer) {
    static const Names n;
    vorn_resource_node *staging = vorn_ImportBufferResource("staging", staging_buffer, nullptr);
    vorn_resource_node *instances = buffer("instances", 64 << 10);
    pass(vorn_BeginTransferPass("upload"), {staging}, {instances});

    vorn_resource_node *particles[12], *merged[4];
    for (u32 i = 0; i < 12; ++i) {
        particles[i] = buffer(n.particles[i], 256 << 10);
        pass(vorn_BeginComputePass(n.simulate[i]), {instances}, {particles[i]});
    }
    for (u32 k = 0; k < 4; ++k) {
        merged[k] = buffer(n.merged[k], 768 << 10);
        pass(vorn_BeginComputePass(n.merge[k]), {particles[3 * k], particles[3 * k + 1], particles[3 * k + 2]},
             {merged[k]});
    }
    vorn_resource_node *exposure = buffer("exposure", 256);
    pass(vorn_BeginComputePass("exposure"), {merged[0]}, {exposure});

    vorn_resource_node *scene = image("scene", RGBA16F), *depth = image("depth", VORN_DEVICE_DEPTH_FORMAT);
    for (u32 i = 0; i < 8; ++i) pass(vorn_BeginRenderPass(n.draw[i]), {merged[i % 4]}, {scene, depth});

    vorn_resource_node *previous = scene, *bloom = nullptr;
    for (u32 i = 0; i < 12; ++i) {
        bloom = image(n.bloom[i], RGBA16F);
        pass(vorn_BeginRenderPass(n.bloom_pass[i]), {previous}, {bloom});
        previous = bloom;
    }
    vorn_resource_node *ldr = image("ldr", RGBA8);
    pass(vorn_BeginComputePass("tonemap"), {scene, bloom, exposure}, {ldr});
    vorn_resource_node *output = image("output", RGBA8);
    vorn_FlagResourceAsEssential(output);
    pass(vorn_BeginRenderPass("composite"), {ldr}, {output});
}

// Declares and compiles the graph; its status (0 when clean), or -1 when it
// could not be begun.
i64 build(Fixture *f, vorn_frame_graph_cache_key *key) {
    if (!vorn_BeginFrameGraph(f->context, kGraphName, key)) return -1;
    declare(f->staging);
    vorn_frame_graph *graph = vorn_EndFrameGraph();
    return graph ? (i64)graph->status : -1;
}

void BM_FrameGraphCacheHit(benchmark::State &state) {
    Fixture *f = fixture();
    if (!f) return state.SkipWithError("no Vulkan device");
    vorn_frame_graph_cache_key key;
    vorn_InitialiseCacheKey(&key, f->context, nullptr, 0, kGraphName);
    if (!vorn_GetCachedFrameGraph(f->context, &key)) {
        i64 status = build(f, &key);
        vorn__cleanup_frame_graph_builder();
        if (status != 0) return state.SkipWithError("the graph did not compile cleanly");
    }
    vorn_frame_graph *graph = vorn_GetCachedFrameGraph(f->context, &key);
    if (!graph || graph->passes.count != 40) return state.SkipWithError("the graph is not cached");
    for (auto _ : state) benchmark::DoNotOptimize(vorn_GetCachedFrameGraph(f->context, &key));
    state.counters["groups"] = vorn__graph_map_count(&graph->pass_groups);
    state.counters["culled"] = graph->culled_pass_count;
    state.counters["levels"] = vorn__vector_count(graph->levels);
    state.counters["waves"] = vorn__vector_count(graph->waves);
    state.counters["arena_kib"] = (f64)graph->cached_bytes / 1024.0;
}

void BM_FrameGraphCacheHit_Baseline(benchmark::State &state) {
    Fixture *f = fixture();
    if (!f) return state.SkipWithError("no Vulkan device");
    i64 status = build(f, nullptr);
    vorn__cleanup_frame_graph_builder();
    if (status != 0) return state.SkipWithError("the graph did not compile cleanly");
    for (auto _ : state) {
        benchmark::DoNotOptimize(build(f, nullptr));
        vorn__cleanup_frame_graph_builder();
    }
}

BENCHMARK(BM_FrameGraphCacheHit);
BENCHMARK(BM_FrameGraphCacheHit_Baseline);

}  // namespace
