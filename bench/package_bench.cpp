// Loading a 100 MiB package against a plain read of the same file.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <benchmark/benchmark.h>

#include <sparkweave/sparkweave.h>

namespace {

const u64 package_bytes = 100ull << 20;
const u32 entry_count = 100;

// Writes the package once per run: 100 entries of about 1 MiB each.
const std::string &package_path() {
    static std::string path;
    if (!path.empty()) return path;
    fyr_InitialiseMemory(512ull << 20);
    char pattern[] = "/tmp/sparkweave_package_bench_XXXXXX";
    const int descriptor = mkstemp(pattern);
    if (descriptor < 0) abort();
    close(descriptor);
    path = pattern;
    fyr_package *package = fyr__create_package(path.c_str());
    const u64 entry_bytes = (package_bytes - 64 - 8) / entry_count - 40;
    u32 seed = 12345;
    for (u32 i = 0; i < entry_count; ++i) {
        fyr_package_entry entry;
        memset(&entry, 0, sizeof(entry));
        fyr__str_setf(&entry.name, "image_%03u.png", i);
        fyr__stream_resize(&entry.data, entry_bytes);
        for (u64 b = 0; b < entry_bytes; ++b) {
            seed = seed * 1664525u + 1013904223u;
            entry.data.data[b] = (char)(seed >> 24);
        }
        fyr__add_package_entry(package, &entry);
    }
    if (!fyr__save_package(package)) abort();
    fyr_FreePackage(package);
    atexit([] { unlink(path.c_str()); });
    return path;
}

void BM_PackageLoad(benchmark::State &state) {
    const std::string &path = package_path();
    u64 bytes = 0;
    for (auto _ : state) {
        fyr_package *package = fyr__create_package("");
        if (fyr__load_package(path.c_str(), package) != 0) abort();
        bytes += package->source_size;
        benchmark::DoNotOptimize(package->entries.values.data);
        fyr_FreePackage(package);
    }
    state.SetBytesProcessed((int64_t)bytes);
}

// Reads the whole file into the buffer; returns its size.
u64 read_whole(const std::string &path, char *buffer, u64 room) {
    FILE *file = fopen(path.c_str(), "rb");
    if (!file) abort();
    fseeko(file, 0, SEEK_END);
    const u64 size = (u64)ftello(file);
    fseeko(file, 0, SEEK_SET);
    if (size > room || fread(buffer, 1, size, file) != size) abort();
    fclose(file);
    return size;
}

// The same file read whole into a plain buffer. The buffer is taken and
// filled once before timing, as the pool's memory is reused from one load to
// the next, so that both sides read into memory that is already mapped.
void BM_PackageLoad_Baseline(benchmark::State &state) {
    const std::string &path = package_path();
    const u64 room = package_bytes + 4096;
    char *buffer = (char *)malloc(room);
    if (!buffer) abort();
    read_whole(path, buffer, room);
    u64 bytes = 0;
    for (auto _ : state) {
        bytes += read_whole(path, buffer, room);
        benchmark::DoNotOptimize(buffer);
        benchmark::ClobberMemory();
    }
    free(buffer);
    state.SetBytesProcessed((int64_t)bytes);
}

}  // namespace

BENCHMARK(BM_PackageLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackageLoad_Baseline)->Unit(benchmark::kMillisecond);
