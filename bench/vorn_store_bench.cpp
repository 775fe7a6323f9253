// Handle resolution in a resource store: lookups per second of random live
// handles among 1024 objects, from one thread and from several at once (every
// lookup takes the store's mutex). The baseline is a hash map from handle
// value to object under one mutex, a common way to keep such a table.
#include <benchmark/benchmark.h>

#include <mutex>
#include <random>
#include <unordered_map>
#include <vector>

#include <vorn_vulkan/vorn.h>

namespace {

constexpr u32 kObjects = 1024;
constexpr u32 kPlanLength = 1 << 16;

struct Thing {
    vorn_object_tag tag;
    u32 number;
    vorn_handle self;
    u8 payload[96];
};

struct Stores {
    vorn_pool_list pools{};
    vorn_allocator *allocator = nullptr;
    vorn_resource_store store;
    std::vector<vorn_handle> handles;
    std::mutex map_lock;
    std::unordered_map<u64, Thing *> map;

    Stores() {
        pools.pool_size = 8ull << 20;
        allocator = vorn__create_allocator(&pools, 8ull << 20, nullptr);
        vorn__init_resource_store(&store, allocator, VORN_KIND_IMAGE, sizeof(Thing), nullptr);
        // Churn first, so that live slots are spread over reused ones.
        for (u32 i = 0; i < 2 * kObjects; ++i) vorn__add_store_resource(&store);
        for (u32 i = 0; i < 2 * kObjects; i += 2) vorn__remove_store_resource(&store, i);
        for (u32 i = 0; i < kObjects; ++i) {
            u64 value = vorn__add_store_resource(&store);
            auto *thing = (Thing *)vorn__get_store_resource_unchecked(&store, value);
            *thing = {vorn__make_tag(VORN_KIND_IMAGE), i, {value, &store}, {}};
            vorn__activate_store_resource(&store, vorn__handle_index(value));
            handles.push_back({value, &store});
            map[value] = thing;
        }
    }
};

Stores &stores() {
    static Stores s;
    return s;
}

std::vector<u32> make_plan(u32 seed) {
    std::mt19937 random(seed);
    std::vector<u32> plan(kPlanLength);
    for (u32 &i : plan) i = random() % kObjects;
    return plan;
}

void BM_StoreResolve(benchmark::State &state) {
    Stores &s = stores();
    std::vector<u32> plan = make_plan(5 + (u32)state.thread_index());
    u32 at = 0;
    for (auto _ : state) {
        auto *thing = (Thing *)vorn_GetByHandle(&s.handles[plan[at]]);
        benchmark::DoNotOptimize(thing->number);
        at = (at + 1) & (kPlanLength - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_StoreResolve_Baseline(benchmark::State &state) {
    Stores &s = stores();
    std::vector<u32> plan = make_plan(5 + (u32)state.thread_index());
    u32 at = 0;
    for (auto _ : state) {
        Thing *thing;
        {
            std::lock_guard<std::mutex> guard(s.map_lock);
            auto found = s.map.find(s.handles[plan[at]].value);
            thing = found == s.map.end() ? nullptr : found->second;
        }
        benchmark::DoNotOptimize(thing->number);
        at = (at + 1) & (kPlanLength - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_StoreResolve)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(BM_StoreResolve_Baseline)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();
