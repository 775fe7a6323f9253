// Bindless index hand-out: each iteration gives back the oldest of a churn of
// live indices and takes one in its place, on one thread and on several
// threads sharing one allocator of 1024 indices (the size of the global set's
// texture bindings). The baseline is the plain way to do the same: a free
// stack under a mutex.
#include <benchmark/benchmark.h>

#include <mutex>
#include <vector>

#include <vorn_vulkan/vorn.h>

namespace {

constexpr u32 kCount = 1024;
constexpr u32 kLivePerThread = 32;

vorn_index_allocator *shared_allocator() {
    static vorn_pool_list pools{};
    static vorn_allocator *host = vorn__create_allocator(&pools, 4ull << 20, nullptr);
    static vorn_index_allocator *allocator = [] {
        auto *a = new vorn_index_allocator();
        vorn__init_index_allocator(host, a, kCount, VORN_BINDING_SAMPLED_IMAGE);
        return a;
    }();
    return allocator;
}

// A free stack under a mutex, handing out never-used indices first.
struct locked_stack {
    std::mutex lock;
    std::vector<u32> free;
    u32 next_fresh = 0;
    locked_stack() { free.reserve(kCount); }
    u32 take() {
        std::lock_guard<std::mutex> guard(lock);
        if (!free.empty()) {
            u32 index = free.back();
            free.pop_back();
            return index;
        }
        return next_fresh < kCount ? next_fresh++ : VORN_NO_BINDLESS_INDEX;
    }
    void give_back(u32 index) {
        if (index == VORN_NO_BINDLESS_INDEX) return;
        std::lock_guard<std::mutex> guard(lock);
        free.push_back(index);
    }
};

locked_stack *shared_stack() {
    static locked_stack stack;
    return &stack;
}

template <class Take, class Give> void churn(benchmark::State &state, Take take, Give give) {
    std::vector<u32> live(kLivePerThread, VORN_NO_BINDLESS_INDEX);
    u32 i = 0;
    for (auto _ : state) {
        give(live[i]);
        live[i] = take();
        benchmark::DoNotOptimize(live[i]);
        i = (i + 1) % kLivePerThread;
    }
    for (u32 index : live) give(index);
}

void BM_BindlessIndexTakeGive(benchmark::State &state) {
    vorn_index_allocator *a = shared_allocator();
    churn(state, [a] { return vorn__index_allocator_take(a); },
          [a](u32 index) {
              if (index != VORN_NO_BINDLESS_INDEX) vorn__index_allocator_give_back(a, index);
          });
}

void BM_BindlessIndexTakeGive_Baseline(benchmark::State &state) {
    locked_stack *s = shared_stack();
    churn(state, [s] { return s->take(); }, [s](u32 index) { s->give_back(index); });
}

BENCHMARK(BM_BindlessIndexTakeGive)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(BM_BindlessIndexTakeGive_Baseline)->ThreadRange(1, 8)->UseRealTime();

}  // namespace
