// Sprite data on lavapipe (the CPU Vulkan driver): the GPU measurement of
// every recorded frame's bounding box (one immediate graph and one readback
// per frame on a headless context), for recordings of 32 and 256 frames of a
// fixture effect (four emitters, about 350 sprites a frame), reported as ms
// per measured frame; its baseline is the same boxes computed on the CPU
// from the recorded sprite positions. And baking: recording the effect
// (measure pass, capture pass and linking) per recorded frame, against the
// plain stage update of the same effect for as many ticks (its baseline).
#include <benchmark/benchmark.h>
#include <sparkweave/files/sprite_data_file.h>

#include <cfloat>
#include <string>

#include "../tests/editor/support/preview_library.h"
#include "../tests/sparkweave/library_text.h"
#include "editor_bench_session.h"
#include "vorn_bench_device.h"
#include "editor/shapes/default_shape.h"
#include "render/preview/render_resources.h"
#include "render/preview/sprite_data_passes.h"

namespace {

constexpr f32 kRate = 60.0f;

// What every benchmark shares, made once.
struct Session {
    bool ready = false;
    vorn_device *device = nullptr;
    vorn_context *context = nullptr;  // the export context the measurement runs on
    vorn_handle export_layer = {};
    fyr_editor::SpriteDataGpu gpu = {};
    fyr_effect_library *library = nullptr;
};
Session session;

bool Start() {
    if (session.ready) return true;
    editor_bench::StartResources(512ull << 20);
    session.device = vorn_bench::lavapipe_device();
    if (!session.device) return false;
    session.context = fyr_editor::CreateExportContext(session.device, &session.export_layer);
    fyr_editor::CreateSpriteDataComputes(session.device, &session.gpu);
    const std::string shape((const char *)fyr_editor::DefaultShapeBytes(), fyr_editor::kDefaultShapeByteCount);
    const std::string bytes = fyr_test::package_bytes(fyr_editor_test::PreviewLibraryText(60.0f, 1500.0f, 0.3f),
                                                      {{fyr_editor::kDefaultShapeName, shape}});
    session.library = fyr_LoadEffectLibraryFromMemory(bytes.data(), (u32)bytes.size(), nullptr, nullptr, nullptr);
    session.ready = session.context && session.gpu.bounds_compute.value && session.library;
    return session.ready;
}

fyr_effect_descriptor *Effect() { return fyr_GetLibraryEffect(session.library, 0); }

fyr_sprite_data_settings *Settings(u32 frames) {
    fyr_sprite_data_settings *s = fyr__get_sprite_data_settings(Effect());
    s->frames = s->frames_after_compression = frames;
    s->frame_offset = 30;
    s->playback_speed = 1.0f;
    s->recording_frame_rate = kRate;
    s->flags = 0;
    return s;
}

// A manager holding the effect recorded for `frames` frames, its tables
// uploaded.
fyr_animation_manager *RecordedManager(u32 frames) {
    fyr_stage *stage = fyr_editor_test::MakePreviewStage(7);
    fyr_sprite_data *record = fyr_GetSpriteData(Effect());
    if (record) fyr__free_sprite_data(record);
    fyr__storage_map_clear(&session.library->sprite_data);
    fyr_RecordSpriteData(Effect(), Settings(frames), nullptr, stage, kRate, {0.0f, 0.5f, -4.0f});
    fyr_FreeStage(stage);
    fyr_animation_manager *manager = fyr_CreateAnimationManager(10, 1000000);
    fyr_AddSpriteDataToAnimationManager(manager, Effect(), nullptr, {0, 0, 0}, nullptr);
    fyr_editor::UploadSpriteDataTables(session.device, &session.gpu, manager, nullptr);
    return manager;
}

void ReportPerFrame(benchmark::State &state, f64 seconds, u32 frames) {
    state.counters["ms_per_frame"] = seconds * 1000.0 / ((f64)state.iterations() * frames);
}

void BM_Bounds(benchmark::State &state) {
    if (!Start()) return state.SkipWithError("no lavapipe device or package");
    const u32 frames = (u32)state.range(0);
    fyr_animation_manager *manager = RecordedManager(frames);
    const fyr_editor::BoundsMeasurement job = {session.context, &session.gpu, manager, Effect()->path_hash, frames,
                                               1000.0f / kRate, 0};
    f64 seconds = 0.0;
    for (auto _ : state) {
        const auto start = editor_bench::Clock::now();
        if (fyr_editor::MeasureSpriteDataBounds(job) != frames) state.SkipWithError("a frame was not measured");
        seconds += editor_bench::SecondsSince(start);
    }
    ReportPerFrame(state, seconds, frames);
    fyr_FreeAnimationManager(manager);
}
BENCHMARK(BM_Bounds)->Arg(32)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Bounds_Baseline(benchmark::State &state) {
    if (!Start()) return state.SkipWithError("no lavapipe device or package");
    const u32 frames = (u32)state.range(0);
    fyr_animation_manager *manager = RecordedManager(frames);
    fyr_sprite_data_info *entry = fyr__storage_map_get<fyr_sprite_data_info>(&manager->effects, Effect()->path_hash);
    f64 seconds = 0.0;
    for (auto _ : state) {
        const auto start = editor_bench::Clock::now();
        for (u32 i = 0; i < entry->frames.count; ++i) {
            fyr_sprite_data_frame *frame = fyr__vector_at<fyr_sprite_data_frame>(&entry->frames, i);
            f32 low[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, high[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
            for (u32 s = 0; s < frame->total_sprites; ++s) {
                const fyr_sprite_instance *sprite =
                    fyr__vector_at<fyr_sprite_instance>(&manager->sprites, frame->index_offset[0] + s);
                for (u32 a = 0; a < 3; ++a) {
                    low[a] = sprite->position[a] < low[a] ? sprite->position[a] : low[a];
                    high[a] = sprite->position[a] > high[a] ? sprite->position[a] : high[a];
                }
            }
            fyr__set_sprite_frame_bounds(frame, low, high);
        }
        benchmark::DoNotOptimize(entry->frames.data);
        seconds += editor_bench::SecondsSince(start);
    }
    ReportPerFrame(state, seconds, frames);
    fyr_FreeAnimationManager(manager);
}
BENCHMARK(BM_Bounds_Baseline)->Arg(32)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baking: the effect recorded into the library's record from a fresh stage.
void BM_Bake(benchmark::State &state) {
    if (!Start()) return state.SkipWithError("no lavapipe device or package");
    const u32 frames = (u32)state.range(0);
    f64 seconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        fyr_stage *stage = fyr_editor_test::MakePreviewStage(7);
        fyr_sprite_data_settings *s = Settings(frames);
        state.ResumeTiming();
        const auto start = editor_bench::Clock::now();
        fyr_RecordSpriteData(Effect(), s, nullptr, stage, kRate, {0.0f, 0.5f, -4.0f});
        seconds += editor_bench::SecondsSince(start);
        state.PauseTiming();
        fyr_FreeStage(stage);
        state.ResumeTiming();
    }
    ReportPerFrame(state, seconds, frames);
}
BENCHMARK(BM_Bake)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: the same effect on a fresh stage, updated once per tick for
// the recording's offset and frames.
void BM_Bake_Baseline(benchmark::State &state) {
    if (!Start()) return state.SkipWithError("no lavapipe device or package");
    const u32 frames = (u32)state.range(0);
    const u32 ticks = frames + Settings(frames)->frame_offset;
    f64 seconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        fyr_stage *stage = fyr_editor_test::MakePreviewStage(7);
        fyr_AddEffectToStage(stage, Effect());
        state.ResumeTiming();
        const auto start = editor_bench::Clock::now();
        for (u32 t = 0; t < ticks; ++t) fyr_UpdateStage(stage, 1000.0 / kRate);
        fyr_WaitForStageUpdate(stage);
        seconds += editor_bench::SecondsSince(start);
        state.PauseTiming();
        fyr_FreeStage(stage);
        state.ResumeTiming();
    }
    ReportPerFrame(state, seconds, frames);
}
BENCHMARK(BM_Bake_Baseline)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
