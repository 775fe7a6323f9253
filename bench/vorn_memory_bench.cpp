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

namespace {

constexpr u32 kLiveBlocks = 16 * 1024;
constexpr u32 kPlanLength = 1 << 20;  // pre-drawn (slot, size) pairs

struct Plan {
    std::vector<u32> slots;
    std::vector<u32> sizes;
};

Plan make_plan(u64 largest, u32 live, u32 seed) {
    Plan plan;
    plan.slots.resize(kPlanLength);
    plan.sizes.resize(kPlanLength);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> log_size(std::log(16.0), std::log((double)largest));
    for (u32 i = 0; i < kPlanLength; ++i) {
        plan.slots[i] = random() % live;
        plan.sizes[i] = (u32)std::exp(log_size(random));
    }
    return plan;
}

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
    Plan plan = make_plan(largest, live, 77 + (u32)state.thread_index());
    std::vector<void *> blocks(live);
    for (u32 i = 0; i < live; ++i) {
        blocks[i] = Ops::allocate(plan.sizes[i]);
        *(volatile u8 *)blocks[i] = 1;
    }
    u32 at = 0;
    for (auto _ : state) {
        u32 slot = plan.slots[at];
        Ops::release(blocks[slot]);
        void *p = Ops::allocate(plan.sizes[at]);
        *(volatile u8 *)p = 1;
        blocks[slot] = p;
        at = (at + 1) & (kPlanLength - 1);
    }
    state.SetItemsProcessed(state.iterations());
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
