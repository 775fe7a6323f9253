// Buffer ranges from the device's buffer allocators: one create and one
// immediate free per iteration, a churn of 64 live buffers, on the CPU Vulkan
// driver (no device memory is allocated once the first pool exists). The
// baseline takes and frees the same sizes from a host allocator, the plain
// constant-time path the remote ranges are built on. Driver host allocations
// (aligned, stamped) are measured against aligned_alloc.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include <vorn_vulkan/backend/vk_types.h>
#include <vorn_vulkan/vorn.h>

#include "vorn_bench_device.h"

namespace {

constexpr u32 kLive = 64;

vorn_device *device() {
    static vorn_device *d = [] {
        return vorn_bench::lavapipe_device();
    }();
    return d;
}

// The loop of every benchmark here: each iteration gives back the oldest of
// kLive blocks and takes one in its place.
template <class Take, class Give> void churn(benchmark::State &state, Take take, Give give) {
    std::vector<void *> live(kLive, nullptr);
    u32 i = 0;
    for (auto _ : state) {
        give(live[i]);
        live[i] = take();
        benchmark::DoNotOptimize(live[i]);
        i = (i + 1) % kLive;
    }
    for (void *p : live) give(p);
}

void BM_BufferCreateFree(benchmark::State &state) {
    vorn_device *d = device();
    if (!d) return state.SkipWithError("no Vulkan device");
    vorn_buffer_info info;
    vorn_CreateBufferInfo(&info, 4, 1);
    u64 size = (u64)state.range(0);
    churn(state, [&] { return (void *)vorn_CreateBuffer(d, size, &info); },
          [](void *p) { vorn_FreeBufferNow((vorn_buffer *)p); });
}

void BM_BufferCreateFree_Baseline(benchmark::State &state) {
    static vorn_pool_list pools{};
    static vorn_allocator *allocator = vorn__create_allocator(&pools, 64ull << 20, nullptr);
    u64 size = (u64)state.range(0);
    churn(state, [&] { return vorn__allocator_allocate(allocator, size, 0); },
          [](void *p) { vorn__allocator_free(allocator, p); });
}

void BM_DriverAllocation(benchmark::State &state) {
    vorn_device *d = device();
    if (!d) return state.SkipWithError("no Vulkan device");
    u64 size = (u64)state.range(0);
    churn(state, [&] { return vorn__driver_allocate(d->allocator, &d->stamp, size, 64); },
          [&](void *p) { vorn__driver_free(d->allocator, p); });
}

void BM_DriverAllocation_Baseline(benchmark::State &state) {
    u64 size = (u64)state.range(0);
    churn(state, [&] { return aligned_alloc(64, (size + 63) & ~63ull); }, [](void *p) { free(p); });
}

}  // namespace

BENCHMARK(BM_BufferCreateFree)->Arg(256)->Arg(4096)->Arg(65536)->Arg(1 << 20);
BENCHMARK(BM_BufferCreateFree_Baseline)->Arg(256)->Arg(4096)->Arg(65536)->Arg(1 << 20);
BENCHMARK(BM_DriverAllocation)->Arg(64)->Arg(1024)->Arg(16384);
BENCHMARK(BM_DriverAllocation_Baseline)->Arg(64)->Arg(1024)->Arg(16384);
