// Containers against the standard library's counterparts.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include <sparkweave/sparkweave.h>

namespace {

// The argument is 256 * 2^20 = 268,435,456. The benchmark library may run a benchmark function
// several times while it settles on an iteration count, so this call is repeated within one
// process.
void initialise() { fyr_InitialiseMemory(256ull << 20); }

// The fixed seed gives a library benchmark and its baseline the same keys in the same order, so
// their figures stay comparable. Repeated values are not filtered out.
std::vector<u64> random_keys(u32 n) {
    std::mt19937_64 random(3);
    std::vector<u64> keys(n);
    for (auto &k : keys) k = random();
    return keys;
}

// The vector starts empty and is freed inside the timed loop, so the figure covers growth and
// release as well as the writes.
void BM_VectorPushBack(benchmark::State &state) {
    initialise();
    for (auto _ : state) {
        fyr_vector v = {};
        for (u32 i = 0; i < (u32)state.range(0); i++) fyr__vector_push_back<u32>(&v, i);
        benchmark::DoNotOptimize(v.data);
        fyr__vector_free(&v);
    }
    // Counts single pushes: with the argument 100000, ten iterations report 1,000,000 items.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
void BM_VectorPushBack_Baseline(benchmark::State &state) {
    for (auto _ : state) {
        // Its destructor runs at the end of each iteration, matching the explicit free in the
        // library's version.
        std::vector<u32> v;
        for (u32 i = 0; i < (u32)state.range(0); i++) v.push_back(i);
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_VectorPushBack)->Arg(100000);
BENCHMARK(BM_VectorPushBack_Baseline)->Arg(100000);

// The map is filled before the timed loop, so only lookups are measured. Every key looked up was
// inserted, so no miss is timed.
void BM_StorageMapGet(benchmark::State &state) {
    initialise();
    std::vector<u64> keys = random_keys((u32)state.range(0));
    fyr_storage_map map = {};
    for (u64 k : keys) fyr__storage_map_insert<u64>(&map, k, k);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fyr__storage_map_get<u64>(&map, keys[i]));
        // Wraps by comparison, which keeps a division out of the timed loop. The argument must be
        // at least 1, since keys[0] is read before this check.
        if (++i == keys.size()) i = 0;
    }
    fyr__storage_map_free(&map);
}
void BM_StorageMapGet_Baseline(benchmark::State &state) {
    std::vector<u64> keys = random_keys((u32)state.range(0));
    std::unordered_map<u64, u64> map;
    for (u64 k : keys) map[k] = k;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.find(keys[i]));
        if (++i == keys.size()) i = 0;
    }
}
BENCHMARK(BM_StorageMapGet)->Arg(10000);
BENCHMARK(BM_StorageMapGet_Baseline)->Arg(10000);

void BM_StorageMapGetByName(benchmark::State &state) {
    initialise();
    std::vector<std::string> names;
    // Names are built up front to keep string formatting out of the timing.
    for (u32 i = 0; i < (u32)state.range(0); i++) names.push_back("property_key_" + std::to_string(i));
    fyr_storage_map map = {};
    for (auto &n : names) fyr__storage_map_insert_by_name<u32>(&map, n.c_str(), 1);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fyr__storage_map_get_index_by_name(&map, names[i].c_str()));
        if (++i == names.size()) i = 0;
    }
    fyr__storage_map_free(&map);
}
void BM_StorageMapGetByName_Baseline(benchmark::State &state) {
    std::vector<std::string> names;
    for (u32 i = 0; i < (u32)state.range(0); i++) names.push_back("property_key_" + std::to_string(i));
    std::unordered_map<std::string, u32> map;
    for (auto &n : names) map[n] = 1;
    size_t i = 0;
    for (auto _ : state) {
        // The map's key type is std::string, so each lookup first builds a temporary from the C
        // string; that copy is part of the measured time.
        benchmark::DoNotOptimize(map.find(names[i].c_str()));
        if (++i == names.size()) i = 0;
    }
}
BENCHMARK(BM_StorageMapGetByName)->Arg(10000);
BENCHMARK(BM_StorageMapGetByName_Baseline)->Arg(10000);

// Keys are drawn once, but each iteration fills a fresh map and frees it, so growth from empty is
// timed too.
void BM_StorageMapInsert(benchmark::State &state) {
    initialise();
    std::vector<u64> keys = random_keys((u32)state.range(0));
    for (auto _ : state) {
        fyr_storage_map map = {};
        for (u64 k : keys) fyr__storage_map_insert<u64>(&map, k, k);
        benchmark::DoNotOptimize(map.values.data);
        fyr__storage_map_free(&map);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
void BM_StorageMapInsert_Baseline(benchmark::State &state) {
    std::vector<u64> keys = random_keys((u32)state.range(0));
    for (auto _ : state) {
        std::unordered_map<u64, u64> map;
        for (u64 k : keys) map[k] = k;
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StorageMapInsert)->Arg(10000);
BENCHMARK(BM_StorageMapInsert_Baseline)->Arg(10000);

void BM_StreamAppendf(benchmark::State &state) {
    initialise();
    for (auto _ : state) {
        fyr_stream s = {};
        for (int i = 0; i < state.range(0); i++) fyr__stream_appendf(&s, "key_%d=%f", i, 0.5f * i);
        benchmark::DoNotOptimize(s.data);
        fyr__stream_free(&s);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
void BM_StreamAppendf_Baseline(benchmark::State &state) {
    for (auto _ : state) {
        std::string s;
        char line[64];
        for (int i = 0; i < state.range(0); i++) {
            // snprintf returns the untruncated length, so n is a valid append size only while the
            // line fits the buffer. At the argument 10000 the longest is "key_9999=4999.500000"
            // plus the newline, 21 characters.
            int n = snprintf(line, sizeof(line), "key_%d=%f\n", i, 0.5f * i);
            s.append(line, n);
        }
        benchmark::DoNotOptimize(s.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StreamAppendf)->Arg(10000);
BENCHMARK(BM_StreamAppendf_Baseline)->Arg(10000);

}  // namespace
