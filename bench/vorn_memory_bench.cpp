// The renderer's host allocator against the C library's malloc, in one run.
//
// Each iteration frees one of 16k live blocks (split between the threads)
// picked at random and allocates a new block of random size in its place, so
// the figure is nanoseconds per free/allocate pair with a steady working set.
// Two size mixes, both log-uniform: 16 B to 4 KiB and 16 B to 64 KiB. All
// threads share one allocator (one spin lock), as every renderer thread shares
// the device's.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include <vorn_vulkan/vorn.h>

#include "alloc_pairs.h"

namespace {

constexpr u32 kLiveBlocks = 16 * 1024;

// One allocator for the whole run whose pages are mapped before timing, as in
// a running renderer; growth stays possible, as for the device's allocator.
vorn_allocator *host_allocator() {
    static vorn_pool_list pools{};
    static vorn_allocator *allocator = [] {
        constexpr u64 size = 1ull << 30;
        pools.pool_size = size;
        vorn_allocator *a = vorn__create_allocator(&pools, size, nullptr);
        void *all = vorn__allocator_allocate(a, size - (1ull << 20), 0);
        memset(all, 0, size - (1ull << 20));
        vorn__allocator_free(a, all);
        return a;
    }();
    return allocator;
}

struct HostOps {
    static void *allocate(u64 n) { return vorn__allocate_or_grow(host_allocator(), n); }
    static void release(void *p) { vorn__allocator_free(host_allocator(), p); }
};
struct MallocOps {
    static void *allocate(u64 n) { return malloc(n); }
    static void release(void *p) { free(p); }
};

template <class Ops> void run_pairs(benchmark::State &state, u64 largest) {
    host_allocator();
    const u32 live = kLiveBlocks / (u32)state.threads();
    const alloc_pairs::Plan plan = alloc_pairs::make_plan(largest, false, live, 77 + (u32)state.thread_index());
    std::vector<void *> blocks(live);
    alloc_pairs::fill<Ops>(plan, &blocks);
    alloc_pairs::churn<Ops>(state, plan, &blocks);
    for (void *p : blocks) Ops::release(p);
}

void BM_HostPairs4K(benchmark::State &state) { run_pairs<HostOps>(state, 4096); }
void BM_HostPairs4K_Baseline(benchmark::State &state) { run_pairs<MallocOps>(state, 4096); }
void BM_HostPairs64K(benchmark::State &state) { run_pairs<HostOps>(state, 65536); }
void BM_HostPairs64K_Baseline(benchmark::State &state) { run_pairs<MallocOps>(state, 65536); }

}  // namespace

BENCHMARK(BM_HostPairs4K)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_HostPairs4K_Baseline)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_HostPairs64K)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_HostPairs64K_Baseline)->Threads(1)->Threads(4)->UseRealTime();
