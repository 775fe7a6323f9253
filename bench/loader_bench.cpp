// Loading a generated library (100 effects of 5 emitters each, every graph
// holding several nodes) from a package in memory, against a plain copy and
// line scan of the same bytes. Bytes processed are those of "data.txt".
#include <cstdlib>
#include <cstring>
#include <string>

#include <benchmark/benchmark.h>

#include <sparkweave/sparkweave.h>

#include "../tests/sparkweave/effect_tree.h"

namespace {

struct GeneratedLibrary {
    std::string text;     // "data.txt"
    std::string package;  // the package image holding it
};

std::string text_of(fyr_effect_library *library) {
    fyr_stream stream;
    memset(&stream, 0, sizeof(stream));
    fyr__write_library_text(library, &stream);
    std::string text(stream.data, stream.size - 1);
    fyr__stream_free(&stream);
    return text;
}

std::string package_of(const std::string &text) {
    fyr_package *package = fyr__create_package("");
    fyr_package_entry entry;
    memset(&entry, 0, sizeof(entry));
    fyr__str_set(&entry.name, "data.txt");
    fyr__stream_copy_data(&entry.data, text.data(), text.size());
    fyr__add_package_entry(package, &entry);
    fyr_stream *image = fyr__save_package_to_memory(package);
    std::string out(image->data, image->size);
    fyr__free_stream(image);
    fyr_FreePackage(package);
    return out;
}

// 100 effects x (4 particle emitters + 1 ribbon emitter), each with a path;
// every multi-node graph gets three more nodes (one a curve) and an
// oscillator, so that every graph line kind is present.
const GeneratedLibrary &generated() {
    static GeneratedLibrary library;
    if (!library.text.empty()) return library;
    fyr_InitialiseMemory(512ull << 20);
    std::string skeleton;
    for (u32 e = 0; e < 100; ++e) {
        skeleton += "16776960\nname=Effect " + std::to_string(e) + "\n";
        for (u32 m = 0; m < 4; ++m)
            skeleton += "16776962\nname=Emitter " + std::to_string(m) + "\npath_extrusion_type=1\n16776963\n";
        skeleton += "16776985\nname=Ribbon\npath_extrusion_type=1\n16776986\n16776961\n";
    }
    skeleton += "16776972\n";
    const std::string skeleton_package = package_of(skeleton);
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
    library.text = text_of(built);
    fyr_FreeLibrary(built);
    library.package = package_of(library.text);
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

BENCHMARK(BM_LoadLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLibrary_Baseline)->Unit(benchmark::kMillisecond);

}  // namespace
