// Layer instances on the CPU Vulkan driver: blocks of 48-byte instances
// written with vorn_DrawInstanceBlock (the layer is emptied every 64K
// instances, so the buffer stops growing after the first round), against a
// plain memcpy into a vector of the same size; and whole frames of instances
// carried to the device by a transfer pass running the upload task in an
// immediate graph on a headless context.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include <vorn_vulkan/vorn.h>

#include "vorn_bench_device.h"

namespace {

constexpr u64 kInstanceSize = 48;
constexpr u32 kRound = 65536;  // instances written before the layer is emptied

vorn_context *context() {
    static vorn_context *c = vorn_bench::headless_context(vorn_CreateContextInfo());
    return c;
}

std::vector<u8> block_of(u32 count) {
    std::vector<u8> bytes(count * kInstanceSize);
    for (u64 i = 0; i < bytes.size(); ++i) bytes[i] = (u8)(i * 7);
    return bytes;
}

void BM_DrawInstanceBlock(benchmark::State &state) {
    vorn_context *c = context();
    if (!c) return state.SkipWithError("no Vulkan device");
    vorn_layer *layer = vorn_GetLayer(vorn_CreateInstanceLayer(c, "bench", kInstanceSize, 1024));
    if (!layer) return state.SkipWithError("no layer");
    u32 count = (u32)state.range(0);
    std::vector<u8> block = block_of(count);
    u32 written = 0;
    vorn_StartInstanceDrawing(layer, nullptr);
    for (auto _ : state) {
        if (written + count > kRound) {
            vorn__reset_layer_draws(layer);
            vorn_StartInstanceDrawing(layer, nullptr);
            written = 0;
        }
        benchmark::DoNotOptimize(vorn_DrawInstanceBlock(layer, block.data(), count));
        written += count;
    }
    state.SetItemsProcessed((i64)state.iterations() * count);
    vorn__destroy_layer(layer);
}

void BM_DrawInstanceBlock_Baseline(benchmark::State &state) {
    u32 count = (u32)state.range(0);
    std::vector<u8> block = block_of(count);
    std::vector<u8> target(kRound * kInstanceSize);
    u32 written = 0;
    for (auto _ : state) {
        if (written + count > kRound) written = 0;
        memcpy(target.data() + (u64)written * kInstanceSize, block.data(), block.size());
        benchmark::DoNotOptimize(target.data());
        written += count;
    }
    state.SetItemsProcessed((i64)state.iterations() * count);
}

// One frame: the instances written as one draw, then an immediate graph whose
// transfer pass uploads them into the layer's transient buffer (kept as an
// essential resource so the pass runs), flushed and waited for.
void BM_UploadPass(benchmark::State &state) {
    vorn_context *c = context();
    if (!c) return state.SkipWithError("no Vulkan device");
    u32 count = (u32)state.range(0);
    vorn_layer *layer = vorn_GetLayer(vorn_CreateInstanceLayer(c, "bench upload", kInstanceSize, count));
    vorn_execution_timeline *timeline = vorn_CreateExecutionTimeline(c->device);
    if (!layer || !timeline) return state.SkipWithError("no layer or timeline");
    std::vector<u8> block = block_of(count);
    for (auto _ : state) {
        vorn_ResetLayer(layer);
        vorn_StartInstanceDrawing(layer, nullptr);
        vorn_DrawInstanceBlock(layer, block.data(), count);
        if (vorn_BeginImmediateFrameGraph(c, "layer upload", nullptr) != 1) return state.SkipWithError("no graph");
        vorn_resource_node *node = vorn_AddTransientLayerResource("instances", layer, 0);
        vorn_FlagResourceAsEssential(node);
        vorn_BeginTransferPass("upload");
        vorn_ConnectOutput(node);
        vorn_SetPassTask(vorn_UploadInstanceLayerData, layer);
        vorn_EndPass();
        vorn_SignalTimeline(timeline);
        vorn_frame_graph *graph = vorn_EndFrameGraph();
        if (!graph || vorn_FlushFrameGraph(graph) != 0) return state.SkipWithError("the graph did not run");
    }
    state.SetItemsProcessed((i64)state.iterations() * count);
    state.SetBytesProcessed((i64)state.iterations() * count * (i64)kInstanceSize);
    vorn_FreeExecutionTimeline(timeline);
    vorn__destroy_layer(layer);
}

}  // namespace

BENCHMARK(BM_DrawInstanceBlock)->Arg(1)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(BM_DrawInstanceBlock_Baseline)->Arg(1)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(BM_UploadPass)->Arg(1000)->Arg(10000)->Arg(100000)->UseRealTime();
