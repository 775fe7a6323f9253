// Frame graphs at run time: whole frames of a headless 256 x 256 context on
// the CPU Vulkan driver, each executing a 10-pass graph (begin-frame waits
// for the frame in flight two frames back, the graph's waves are recorded and
// submitted, end-frame gives the frame back).
//
// BM_CachedGraphFrame finds the compiled graph in the context's cache each
// frame, as frames do while nothing changes; its baseline declares, compiles
// and executes the same graph anew every frame (in the frame's arena, with
// new transient images), as a frame does after a change. Both report frames
// per second; frames overlap with the two frames in flight before them.
// BM_CachedAgainstFreshFrame runs one frame of each per iteration, each alone
// on an idle device, and reports the mean latency and the calling thread's
// CPU time of each, and their ratios.
//
// The graph:
//   simulate 0-2 (compute)   a chain of transient buffers: particles 0 -> 1 -> 2
//   draw (render)            particles 2 (vertices) -> scene (cleared)
//   exposure (compute)       scene -> exposure
//   blur 0-3 (render)        a chain of sampled reads: scene, blur 0 ... -> blur i (each cleared)
//   composite (render)       blur 3, exposure (vertices) -> output (essential)
// Tasks record nothing: the GPU work is the clears of the render passes'
// attachments and the barriers between passes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <initializer_list>

#include <vorn_vulkan/graph/frame_graph.h>
#include <vorn_vulkan/vorn.h>

#include "vorn_bench_device.h"

namespace {

constexpr u32 RGBA8 = 37;     // VK_FORMAT_R8G8B8A8_UNORM
constexpr u32 RGBA16F = 97;   // VK_FORMAT_R16G16B16A16_SFLOAT
constexpr u32 kSize = 256;
constexpr u32 kPasses = 10;
constexpr const char *kGraphName = "bench run";

struct Fixture {
    vorn_device *device = nullptr;
    vorn_context *context = nullptr;
};

Fixture *fixture() {
    static Fixture f = [] {
        vorn_context_create_info info = vorn_CreateContextInfo();
        info.width = kSize;
        info.height = kSize;
        vorn_context *context = vorn_bench::headless_context(info);
        return context ? Fixture{context->device, context} : Fixture{};
    }();
    return f.context ? &f : nullptr;
}

void noop(vorn_command_list *, void *) {}

vorn_resource_node *buffer(const char *name, u32 flags = 0) {
    vorn_buffer_resource_info info = {flags, 64 << 10};
    return vorn_AddTransientBufferResource(name, &info);
}

vorn_resource_node *image(const char *name, u32 format) {
    vorn_image_resource_info info = {format, 0, kSize, kSize, 1, 1};
    return vorn_AddTransientImageResource(name, &info);
}

using nodes = std::initializer_list<vorn_resource_node *>;

// Ends the pass the caller began, after connecting its resources.
void pass(vorn_pass_node *node, nodes inputs, nodes outputs) {
    if (!node) return;
    for (vorn_resource_node *input : inputs) vorn_ConnectInput(input);
    for (vorn_resource_node *output : outputs) vorn_ConnectOutput(output);
    vorn_SetPassTask(noop, nullptr);
    vorn_EndPass();
}

void declare() {
    static const char *const particle_names[3] = {"particles 0", "particles 1", "particles 2"};
    static const char *const simulate_names[3] = {"simulate 0", "simulate 1", "simulate 2"};
    static const char *const blur_names[4] = {"blur 0", "blur 1", "blur 2", "blur 3"};
    static const char *const blur_pass_names[4] = {"blur pass 0", "blur pass 1", "blur pass 2", "blur pass 3"};
    vorn_resource_node *particles = buffer(particle_names[0]);
    pass(vorn_BeginComputePass(simulate_names[0]), {}, {particles});
    for (u32 i = 1; i < 3; ++i) {
        vorn_resource_node *next = buffer(particle_names[i], i == 2 ? VORN_BUFFER_RESOURCE_VERTEX : 0);
        pass(vorn_BeginComputePass(simulate_names[i]), {particles}, {next});
        particles = next;
    }
    vorn_resource_node *scene = image("scene", RGBA16F);
    pass(vorn_BeginRenderPass("draw"), {particles}, {scene});
    vorn_resource_node *exposure = buffer("exposure", VORN_BUFFER_RESOURCE_VERTEX);
    pass(vorn_BeginComputePass("exposure"), {scene}, {exposure});
    vorn_resource_node *previous = scene;
    for (u32 i = 0; i < 4; ++i) {
        vorn_resource_node *blur = image(blur_names[i], RGBA16F);
        pass(vorn_BeginRenderPass(blur_pass_names[i]), {previous}, {blur});
        previous = blur;
    }
    vorn_resource_node *output = image("output", RGBA8);
    vorn_FlagResourceAsEssential(output);
    pass(vorn_BeginRenderPass("composite"), {previous, exposure}, {output});
}

// Declares and compiles the graph (cached when a key is given); null when it
// could not be begun or did not compile cleanly.
vorn_frame_graph *build(vorn_context *context, vorn_frame_graph_cache_key *key) {
    if (!vorn_BeginFrameGraph(context, kGraphName, key)) return nullptr;
    declare();
    vorn_frame_graph *graph = vorn_EndFrameGraph();
    return graph && graph->status == 0 ? graph : nullptr;
}

// One frame: the cached graph (declared on a miss) or, without a key, a graph
// declared anew. False when the frame could not run its graph.
bool frame(vorn_context *context, vorn_frame_graph_cache_key *key) {
    if (!vorn_BeginFrame(context)) return false;
    vorn_frame_graph *graph = key ? vorn_GetCachedFrameGraph(context, key) : nullptr;
    if (!graph) graph = build(context, key);
    vorn_EndFrame(context, graph);
    return graph && (graph->flags & VORN_GRAPH_EXECUTED);
}

// The context's cache key of the graph; checks that the graph compiles to
// the expected shape and that a frame runs it.
bool prepare(benchmark::State &state, Fixture *f, vorn_frame_graph_cache_key *key) {
    vorn_InitialiseCacheKey(key, f->context, nullptr, 0, kGraphName);
    if (!frame(f->context, key)) return state.SkipWithError("a frame did not run its graph"), false;
    vorn_frame_graph *graph = vorn_GetCachedFrameGraph(f->context, key);
    if (!graph || graph->passes.count != kPasses || graph->culled_pass_count)
        return state.SkipWithError("the graph is not cached with its ten passes"), false;
    state.counters["groups"] = vorn__graph_map_count(&graph->pass_groups);
    state.counters["waves"] = vorn__vector_count(graph->waves);
    return true;
}

void BM_CachedGraphFrame(benchmark::State &state) {
    Fixture *f = fixture();
    if (!f) return state.SkipWithError("no Vulkan device");
    vorn_frame_graph_cache_key key;
    if (!prepare(state, f, &key)) return;
    u64 failed = 0;
    for (auto _ : state) failed += !frame(f->context, &key);
    vorn_WaitForIdleDevice(f->device);
    if (failed) state.SkipWithError("a frame did not run its graph");
    state.counters["fps"] = benchmark::Counter((f64)state.iterations(), benchmark::Counter::kIsRate);
}

void BM_CachedGraphFrame_Baseline(benchmark::State &state) {
    Fixture *f = fixture();
    if (!f) return state.SkipWithError("no Vulkan device");
    vorn_frame_graph_cache_key key;
    if (!prepare(state, f, &key)) return;
    u64 failed = 0;
    for (auto _ : state) failed += !frame(f->context, nullptr);
    vorn_WaitForIdleDevice(f->device);
    if (failed) state.SkipWithError("a frame did not run its graph");
    state.counters["fps"] = benchmark::Counter((f64)state.iterations(), benchmark::Counter::kIsRate);
}

// The calling thread's CPU time in microseconds (the driver's own threads,
// which run the submitted work, are not counted).
f64 thread_cpu_us() {
    timespec now = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return (f64)now.tv_sec * 1e6 + (f64)now.tv_nsec / 1e3;
}

struct FrameCost {
    f64 wall_us = 0, cpu_us = 0;
};

// One frame alone: from an idle device until the device is idle again (its
// whole latency), and the calling thread's CPU time for the frame's calls.
bool timed_frame(Fixture *f, vorn_frame_graph_cache_key *key, FrameCost *cost) {
    using clock = std::chrono::steady_clock;
    vorn_WaitForIdleDevice(f->device);
    clock::time_point start = clock::now();
    f64 cpu = thread_cpu_us();
    bool ran = frame(f->context, key);
    cost->cpu_us += thread_cpu_us() - cpu;
    vorn_WaitForIdleDevice(f->device);
    cost->wall_us += std::chrono::duration<f64, std::micro>(clock::now() - start).count();
    return ran;
}

// One cached frame and one fresh frame per iteration, each run alone on an
// idle device, so that neither hides the other's work behind the frames in
// flight. Reports the mean of each, and cached / fresh.
void BM_CachedAgainstFreshFrame(benchmark::State &state) {
    Fixture *f = fixture();
    if (!f) return state.SkipWithError("no Vulkan device");
    vorn_frame_graph_cache_key key;
    if (!prepare(state, f, &key)) return;
    FrameCost cached, fresh;
    u64 failed = 0;
    for (auto _ : state) {
        failed += !timed_frame(f, &key, &cached);
        failed += !timed_frame(f, nullptr, &fresh);
    }
    if (failed) state.SkipWithError("a frame did not run its graph");
    f64 n = (f64)(state.iterations() ? state.iterations() : 1);
    state.counters["cached_us"] = cached.wall_us / n;
    state.counters["fresh_us"] = fresh.wall_us / n;
    state.counters["cached_to_fresh"] = fresh.wall_us > 0 ? cached.wall_us / fresh.wall_us : 0.0;
    state.counters["cached_cpu_us"] = cached.cpu_us / n;
    state.counters["fresh_cpu_us"] = fresh.cpu_us / n;
    state.counters["cpu_cached_to_fresh"] = fresh.cpu_us > 0 ? cached.cpu_us / fresh.cpu_us : 0.0;
}

// Frames wait for the driver's threads: rates and times are of wall-clock time.
BENCHMARK(BM_CachedGraphFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CachedGraphFrame_Baseline)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CachedAgainstFreshFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
