// Loading a generated library (100 effects of 5 emitters each, every graph
// holding several nodes) from a package in memory, against a plain copy and
// line scan of the same bytes; and writing its text, against appending the
// same lines unformatted. Bytes processed are those of "data.txt".
#include <cstdlib>
#include <cstring>
#include <string>

#include <benchmark/benchmark.h>

#include <sparkweave/sparkweave.h>

#include "../tests/sparkweave/effect_tree.h"
#include "../tests/sparkweave/library_text.h"

namespace {

struct GeneratedLibrary {
    std::string text;     // "data.txt"
    std::string package;  // the package image holding it
};

// 100 effects x (4 particle emitters + 1 ribbon emitter), each with a path;
// every multi-node graph gets three more nodes (one a curve) and an
// oscillator, so that every graph line kind is present.
const GeneratedLibrary &generated() {
    static GeneratedLibrary library;
    if (!library.text.empty()) return library;
    fyr_InitialiseMemory(512ull << 20);
    const std::string skeleton_package = fyr_test::package_bytes(fyr_test::generated_library_text(100, 4, true));
    fyr_effect_library *built =
        fyr_LoadEffectLibraryFromMemory(skeleton_package.data(), (u32)skeleton_package.size(), nullptr, nullptr, nullptr);
    fyr_test::TestRandom random{99};
    auto next = [&random] { return random.next(); };
    auto decorate = [&](u32 set_index) { fyr_test::decorate_graph_set(built, set_index, random); };
    for (u32 e = 0; e < fyr_GetLibraryEffectCount(built); ++e) {
        fyr_effect_descriptor *effect = fyr_GetLibraryEffect(built, e);
        decorate(effect->graph_set_index);
        decorate(effect->transform_graph_set_index);
        for (u32 c = 0; c < effect->children.count; ++c) {
            fyr_effect_descriptor *emitter = fyr__descriptor_at(&effect->children, c);
            decorate(emitter->graph_set_index);
            decorate(emitter->transform_graph_set_index);
            if (fyr_emitter_path *path = fyr__get_emitter_path(emitter)) {
                path->nodes.count = 0;
                for (u32 n = 0; n < 16; ++n)
                    fyr__vector_push_back<fyr_path_node>(&path->nodes, {next() * 10, (f32)n * 0.25f, next()});
            }
        }
    }
    library.text = fyr_test::library_text(built);
    fyr_FreeLibrary(built);
    library.package = fyr_test::package_bytes(library.text);
    return library;
}

void BM_LoadLibrary(benchmark::State &state) {
    const GeneratedLibrary &library = generated();
    for (auto _ : state) {
        fyr_effect_library *loaded = fyr_LoadEffectLibraryFromMemory(
            library.package.data(), (u32)library.package.size(), nullptr, nullptr, nullptr);
        if (fyr_GetLibraryLoadStatus(loaded) != 0 || fyr_GetLibraryEffectCount(loaded) != 100) abort();
        benchmark::DoNotOptimize(loaded);
        state.PauseTiming();
        fyr_FreeLibrary(loaded);
        state.ResumeTiming();
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * library.text.size()));
    state.counters["text_MiB"] = (double)library.text.size() / (1 << 20);
}

// A plain read of the same bytes: the package image copied and its text cut
// into lines, nothing parsed.
void BM_LoadLibrary_Baseline(benchmark::State &state) {
    const GeneratedLibrary &library = generated();
    std::string copy(library.package.size(), 0);
    for (auto _ : state) {
        memcpy(copy.data(), library.package.data(), library.package.size());
        const char *text = copy.data() + 64;
        const char *end = text + library.text.size();
        u64 lines = 0;
        while (text < end) {
            const char *feed = (const char *)memchr(text, '\n', (size_t)(end - text));
            if (!feed) break;
            ++lines;
            text = feed + 1;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * library.text.size()));
}

fyr_effect_library *load_generated() {
    const GeneratedLibrary &library = generated();
    return fyr_LoadEffectLibraryFromMemory(library.package.data(), (u32)library.package.size(), nullptr, nullptr,
                                           nullptr);
}

// Writing the loaded library's text, as a save does.
void BM_WriteLibrary(benchmark::State &state) {
    fyr_effect_library *loaded = load_generated();
    const std::string expected = fyr_test::library_text(loaded);
    fyr_stream text;
    memset(&text, 0, sizeof(text));
    for (auto _ : state) {
        fyr__stream_set(&text, "");
        fyr__write_library_text(loaded, &text);
        benchmark::DoNotOptimize(text.data);
    }
    if (fyr_test::stream_text(&text) != expected) abort();
    fyr__stream_free(&text);
    fyr_FreeLibrary(loaded);
    state.SetBytesProcessed((int64_t)(state.iterations() * expected.size()));
}

// The same lines appended to a stream as they are, nothing formatted.
void BM_WriteLibrary_Baseline(benchmark::State &state) {
    fyr_effect_library *loaded = load_generated();
    const std::string expected = fyr_test::library_text(loaded);
    fyr_FreeLibrary(loaded);
    fyr_stream text;
    memset(&text, 0, sizeof(text));
    for (auto _ : state) {
        fyr__stream_set(&text, "");
        const char *line = expected.data();
        const char *end = line + expected.size();
        while (line < end) {
            const char *feed = (const char *)memchr(line, '\n', (size_t)(end - line));
            fyr__stream_appendf(&text, "%.*s", (int)(feed - line), line);
            line = feed + 1;
        }
        benchmark::DoNotOptimize(text.data);
    }
    if (fyr_test::stream_text(&text) != expected) abort();
    fyr__stream_free(&text);
    state.SetBytesProcessed((int64_t)(state.iterations() * expected.size()));
}

BENCHMARK(BM_LoadLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLibrary_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteLibrary_Baseline)->Unit(benchmark::kMillisecond);

}  // namespace
