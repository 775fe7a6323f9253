// The export of a sprite sheet on lavapipe (the CPU Vulkan driver): the
// fixture effect (four emitters, about 350 sprites a frame) recorded by the
// Animation tab, then exported as a 64-frame sheet of 256 x 256 frames (a
// 2048 x 2048 PNG), as the editor does it: every frame played back, tone
// mapped, written into the sheet, and the sheet read back and written as a
// PNG file. Reported: seconds per export, and the shares of rendering the
// frames and of reading back and writing the file. The baseline is the
// writing alone: the same 2048 x 2048 pixels encoded as a PNG file.
#include <benchmark/benchmark.h>
#include <stb_image_write.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "../tests/editor/support/preview_library.h"
#include "editor_bench_session.h"
#include "vorn_bench_device.h"
#include "editor/shell/editor.h"
#include "editor/shell/main_loop_steps.h"
#include "render/pipelines/editor_pipelines.h"
#include "render/preview/render_resources.h"

namespace {

constexpr u32 kFrames = 64;
constexpr f32 kSide = 256.0f;

struct Session {
    bool ready = false;
    fyr_editor::Editor *editor = nullptr;
    fyr_effect_library *library = nullptr;
    std::string path;
};
Session session;

// The editor's render resources as the test fixtures make them, the library
// loaded into the preview set, the effect recorded by the Animation tab.
bool MakeEditor() {
    fyr_editor::Editor *e = session.editor;
    e->device = vorn_bench::lavapipe_device();
    if (!e->device) return false;
    vorn_context_create_info info = vorn_CreateContextInfo();
    e->context = vorn_CreateHeadlessContext(e->device, &info);
    if (!e->context) return false;
    fyr_editor::ParticleShaders shaders = fyr_editor::LoadParticleShaders(e->device);
    fyr_editor::CreateParticleRenderResources(e->context, &e->preview_render, shaders.sprite_vertex,
                                              shaders.sprite_fragment, shaders.ribbon_vertex, shaders.ribbon_fragment,
                                              shaders.ribbon_compute);
    session.library = fyr_editor_test::LoadPreviewLibrary(e, &e->preview_render,
                                                          fyr_editor_test::PreviewLibraryText(60.0f, 1500.0f, 0.3f));
    e->CreatePipelines(vorn_CreatePipelineTemplate(e->device, "pipeline_imgui"));
    e->CreateLayers();
    e->CreateSpriteDataObjects();
    e->preview_stage = fyr_editor_test::MakePreviewStage(7);
    return session.library && e->preview_stage && e->image_processor.compute.value;
}

bool Start() {
    if (session.ready) return true;
    editor_bench::StartResources(512ull << 20);
    session.editor = new fyr_editor::Editor();
    if (!MakeEditor()) return false;
    fyr_editor::Editor *e = session.editor;
    fyr_effect_descriptor *effect = fyr_GetLibraryEffect(session.library, 0);
    e->current_effect = effect;
    e->preview_library = session.library;
    fyr_animation_settings *a = fyr_editor::AnimationSettingsOf(effect);
    if (!a) return false;
    a->frame_width = a->frame_height = kSide;
    a->frames = a->export_frame_count = kFrames;
    a->frame_offset = 20;
    a->playback_speed = 1.0f;
    a->animation_view_mode = 4;
    a->camera_isometric = 1;
    a->camera_isometric_scale = 1.5f;
    a->export_option = 0;
    a->animation_flags = 0x8;
    e->bloom_enabled = 0;
    e->tonemap_on = 1;
    e->RecordAnimationSpriteData(e->preview_stage, kFrames, a->frame_offset, 0);
    if (!e->SetUpSpriteDataPlayback(effect, &e->animation_sprite_data, kFrames)) return false;
    char folder[] = "/tmp/fyr_sheet_bench_XXXXXX";
    if (!mkdtemp(folder)) return false;
    session.path = std::string(folder) + "/sheet.png";
    session.ready = true;
    return true;
}

void BM_ExportSheet(benchmark::State &state) {
    if (!Start()) return state.SkipWithError("no lavapipe device, package or recording");
    fyr_editor::Editor *e = session.editor;
    f64 total = 0.0, render = 0.0, write = 0.0;
    for (auto _ : state) {
        const auto start = editor_bench::Clock::now();
        if (!e->ExportSpriteSheet(session.path.c_str())) state.SkipWithError("the export failed");
        const f64 seconds = editor_bench::SecondsSince(start);
        state.SetIterationTime(seconds);
        total += seconds;
        render += e->export_render_seconds;
        write += e->export_write_seconds;
    }
    state.counters["seconds"] = total / (f64)state.iterations();
    state.counters["render_share"] = total > 0.0 ? render / total : 0.0;
    state.counters["write_share"] = total > 0.0 ? write / total : 0.0;
    state.counters["sheet_side"] = e->sprite_sheet_size[0];
}
BENCHMARK(BM_ExportSheet)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ExportSheet_Baseline(benchmark::State &state) {
    if (!Start()) return state.SkipWithError("no lavapipe device, package or recording");
    const u32 side = 2048;
    std::vector<u8> pixels((size_t)side * side * 4, 0);
    for (size_t i = 0; i < pixels.size(); i += 37) pixels[i] = (u8)i;
    f64 total = 0.0;
    for (auto _ : state) {
        const auto start = editor_bench::Clock::now();
        stbi_write_png(session.path.c_str(), (int)side, (int)side, 4, pixels.data(), (int)side * 4);
        const f64 seconds = editor_bench::SecondsSince(start);
        state.SetIterationTime(seconds);
        total += seconds;
    }
    state.counters["seconds"] = total / (f64)state.iterations();
}
BENCHMARK(BM_ExportSheet_Baseline)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
