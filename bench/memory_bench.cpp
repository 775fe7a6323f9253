// The library's pool allocator against the C library's malloc, in one run.
//
// Each iteration frees one of 64k live blocks (split between the threads)
// picked at random and allocates a new block of random size in its place, so
// the figure is nanoseconds per free/allocate pair with a steady working set.
// Two size mixes: small (16 to 272 bytes, uniform) and mixed (16 bytes to
// 64 KiB, log-uniform). After the timed loop each benchmark times single
// operations one by one and reports the slowest ("worst_ns") and the
// 99.99th percentile ("p9999_ns") as counters; on a busy machine the slowest
// operation mostly measures the scheduler.
#include <benchmark/benchmark.h>
#include <x86intrin.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "sparkweave/core/memory.h"

#include "alloc_pairs.h"

namespace {

constexpr u32 kLiveBlocks = 64 * 1024;
constexpr u32 kSampledOps = 200000;   // single operations timed after the loop

enum class Mix { small, mixed };

double tsc_ns_per_tick() {
    static double ns_per_tick = [] {
        auto t0 = std::chrono::steady_clock::now();
        u64 c0 = __rdtsc();
        while (std::chrono::steady_clock::now() - t0 < std::chrono::milliseconds(50)) {
        }
        u64 c1 = __rdtsc();
        double ns = (double)std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0)
                        .count();
        return ns / (double)(c1 - c0);
    }();
    return ns_per_tick;
}

struct PoolOps {
    static void *allocate(u64 n) { return fyr__allocate(n); }
    static void release(void *p) { fyr_FreeMemory(fyr__get_allocator(), p); }
};
struct MallocOps {
    static void *allocate(u64 n) { return malloc(n); }
    static void release(void *p) { free(p); }
};

template <class Ops> void run_pairs(benchmark::State &state, Mix mix) {
    // The pool exists and its pages are mapped, as in a running editor; the
    // heap behind malloc warms up during the fill below.
    static bool pool_ready = [] {
        fyr_InitialiseMemory(1ull << 30);
        void *all = fyr__allocate((1ull << 30) - (1ull << 20));
        memset(all, 0, (1ull << 30) - (1ull << 20));
        fyr_FreeMemory(fyr__get_allocator(), all);
        return true;
    }();
    (void)pool_ready;
    const u32 live = kLiveBlocks / (u32)state.threads();
    const alloc_pairs::Plan plan =
        alloc_pairs::make_plan(65536, mix == Mix::small, live, 77 + (u32)state.thread_index());
    std::vector<void *> blocks(live);
    alloc_pairs::fill<Ops>(plan, &blocks);
    u32 at = alloc_pairs::churn<Ops>(state, plan, &blocks);

    // Single operations, each timed on its own.
    std::vector<u32> ticks;
    ticks.reserve(2 * kSampledOps);
    for (u32 k = 0; k < kSampledOps; ++k) {
        u32 slot = plan.slots[at];
        u64 t0 = __rdtsc();
        Ops::release(blocks[slot]);
        u64 t1 = __rdtsc();
        void *p = Ops::allocate(plan.sizes[at]);
        u64 t2 = __rdtsc();
        *(volatile u8 *)p = 1;
        blocks[slot] = p;
        ticks.push_back((u32)(t1 - t0));
        ticks.push_back((u32)(t2 - t1));
        at = (at + 1) & (alloc_pairs::kPlanLength - 1);
    }
    std::sort(ticks.begin(), ticks.end());
    double scale = tsc_ns_per_tick();
    state.counters["worst_ns"] = benchmark::Counter(ticks.back() * scale, benchmark::Counter::kAvgThreads);
    state.counters["p9999_ns"] =
        benchmark::Counter(ticks[ticks.size() * 9999 / 10000] * scale, benchmark::Counter::kAvgThreads);

    for (void *p : blocks) Ops::release(p);
}

void BM_PoolSmallPairs(benchmark::State &state) { run_pairs<PoolOps>(state, Mix::small); }
void BM_PoolSmallPairs_Baseline(benchmark::State &state) { run_pairs<MallocOps>(state, Mix::small); }
void BM_PoolMixedPairs(benchmark::State &state) { run_pairs<PoolOps>(state, Mix::mixed); }
void BM_PoolMixedPairs_Baseline(benchmark::State &state) { run_pairs<MallocOps>(state, Mix::mixed); }

}  // namespace

BENCHMARK(BM_PoolSmallPairs)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_PoolSmallPairs_Baseline)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_PoolMixedPairs)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_PoolMixedPairs_Baseline)->Threads(1)->Threads(4)->UseRealTime();
