// Restarting an effect on a stage (what the editor does on every edit): with
// the particle banks cached by a clear without release, against a clear that
// releases the memory so that every bank is made anew.
#include <benchmark/benchmark.h>

#include <cstdio>

#include <string>

#include <sparkweave/sparkweave.h>

namespace {

struct Fixture {
    fyr_effect_library *library = nullptr;
    fyr_effect_descriptor *effect = nullptr;
    fyr_stage *stage = nullptr;

    explicit Fixture(u32 emitters) {
        fyr_InitialiseMemory(256ull << 20);
        library = fyr_CreateLibrary();
        effect = fyr__add_effect(library, "E");
        for (u32 i = 0; i < emitters; ++i) {
            fyr_effect_descriptor *d = fyr_CreateEffectDescriptor(FYR_DESCRIPTOR_PARTICLE_EMITTER);
            d->library = library;
            d->parent = effect;
            d->properties_index = fyr__allocate_emitter_properties(library);
            d->settings_index = fyr__allocate_effect_attributes(library);
            char name[16];
            snprintf(name, sizeof(name), "P%u", i);
            fyr__set_descriptor_name(d, name);
            d = fyr__add_effect_child(effect, d, FYR_DESCRIPTOR_PARTICLE_EMITTER);
            d->option_flags |= FYR_OPTION_ENABLED | (i % 2 ? FYR_OPTION_SPAWN_LOCATION_SOURCE : 0u);
        }
        stage = fyr_CreateStage(nullptr);
    }
    ~Fixture() {
        fyr_FreeStage(stage);
        fyr_FreeLibrary(library);
    }
};

void restart(benchmark::State &state, bool release) {
    Fixture f((u32)state.range(0));
    for (auto _ : state) {
        fyr_ClearParticles(f.stage, release);
        benchmark::DoNotOptimize(fyr_AddEffectToStage(f.stage, f.effect));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_RestartEffect(benchmark::State &state) { restart(state, false); }
void BM_RestartEffect_Baseline(benchmark::State &state) { restart(state, true); }
BENCHMARK(BM_RestartEffect)->Arg(16);
BENCHMARK(BM_RestartEffect_Baseline)->Arg(16);

}  // namespace
