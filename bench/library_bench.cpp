// The path index rebuild that follows every change to a library tree, for
// libraries of N effects with 9 emitters each. The baseline builds and hashes
// the same path texts without an index.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include <xxhash.h>

#include "sparkweave/sparkweave.h"

namespace {

// Builds a two-level tree straight from descriptors. The caller owns the library and must free it.
fyr_effect_library *build(int effects) {
    fyr_InitialiseMemory(256ull << 20);
    fyr_effect_library *library = fyr_CreateLibrary();
    char name[32];
    for (int e = 0; e < effects; ++e) {
        fyr_effect_descriptor *effect = fyr_CreateEffectDescriptor(FYR_DESCRIPTOR_EFFECT);
        // For 100 effects the modulus is 51, so effects 51 to 99 reuse the names "Effect 0" to
        // "Effect 48", and the index has to cope with clashing paths.
        snprintf(name, sizeof(name), "Effect %d", e % (effects / 2 + 1));  // half the names repeat
        fyr__set_descriptor_name(effect, name);
        effect->library = library;
        fyr__push_descriptor(&library->effects, effect);
        for (int i = 0; i < 9; ++i) {
            fyr_effect_descriptor *child = fyr_CreateEffectDescriptor(FYR_DESCRIPTOR_PARTICLE_EMITTER);
            // Emitters 5 to 8 take the names of 0 to 3, which makes duplicate paths within one
            // effect too.
            snprintf(name, sizeof(name), "Emitter %d", i % 5);  // and some siblings share one
            fyr__set_descriptor_name(child, name);
            child->library = library;
            fyr__push_descriptor(&effect->children, child);
        }
    }
    fyr__reindex_library(library);
    return library;
}

void BM_RebuildLibraryIndex(benchmark::State &state) {
    fyr_effect_library *library = build((int)state.range(0));
    for (auto _ : state) {
        // The tree does not change between iterations, so each one rebuilds the index over the
        // same items.
        fyr__rebuild_library_index(library);
        benchmark::DoNotOptimize(library->path_index.values.count);
    }
    // Ten items per effect: the effect itself and its nine emitters, so 100 effects count as 1000
    // items.
    state.SetItemsProcessed(state.iterations() * state.range(0) * 10);
    fyr_FreeLibrary(library);
}

void BM_RebuildLibraryIndex_Baseline(benchmark::State &state) {
    fyr_effect_library *library = build((int)state.range(0));
    for (auto _ : state) {
        // Adding up the hashes makes the final value depend on every one, so none can be optimised
        // away.
        u64 sum = 0;
        char text[512], child_text[512];
        for (u32 e = 0; e < library->effects.count; ++e) {
            fyr_effect_descriptor *effect = fyr__descriptor_at(&library->effects, e);
            snprintf(text, sizeof(text), "%s", effect->name.data);
            sum += XXH64(text, strlen(text), 0);
            for (u32 i = 0; i < effect->children.count; ++i) {
                // The effect's text is the prefix of its nine children, as in "Effect 3/Emitter
                // 2". Two nested loops suffice because build() makes no deeper levels.
                snprintf(child_text, sizeof(child_text), "%s/%s", text,
                         fyr__descriptor_at(&effect->children, i)->name.data);
                sum += XXH64(child_text, strlen(child_text), 0);
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 10);
    fyr_FreeLibrary(library);
}

// The arguments are effect counts, and the baseline needs the same ones for its runs to pair up.
BENCHMARK(BM_RebuildLibraryIndex)->Arg(100)->Arg(1000)->Arg(4000);
BENCHMARK(BM_RebuildLibraryIndex_Baseline)->Arg(100)->Arg(1000)->Arg(4000);

}  // namespace
