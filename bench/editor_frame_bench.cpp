// The idle editor's frame time: one pass of the main loop (events, frame
// time, the fixed-step ticks that draw the interface when one is due, the
// frame graph and the present) with the empty library of a fresh start, in a
// 1280x720 window on lavapipe under Xvfb, started the way the program starts.
// Its baseline, measured on the same context in the same run, is an empty
// frame: events, the device update and a frame begun and ended without a
// graph, so what the renderer and the present cost without the editor.
//
// Each benchmark runs 300 frames and reports their median and 99th
// percentile in milliseconds beside the mean.
//
// The preview's frame time: the same passes with about 10,000 particles of a
// fixture effect (four emitters, one per sprite layer) playing in the
// preview stage on the editor's worker threads, the preview drawn into a
// 960 x 540 preview target every frame (an interface hook marks the live
// preview drawn each interface frame, as the preview tab does). Besides the
// median and 99th percentile it reports, from the renderer's CPU profile of
// the same frames, the shares of the frame spent waiting for the stage's
// update, building the main frame graph, and in vorn_EndFrame.
//
// The preview at 1280 x 720 with 10,000 and with 100,000 live particles,
// the preview camera's "fyr uniform" written by the main loop every frame,
// each beside the empty frame as its baseline; and with 10,000 particles
// with bloom on beside the same preview with bloom off.
#include <benchmark/benchmark.h>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "../tests/editor/support/preview_library.h"
#include "editor/shell/startup.h"
#include "render/resources/resource_package.h"
#include "xvfb.h"
#include <vorn_vulkan/core/host_heap.h>

namespace {

constexpr int kFrames = 300;
constexpr int kWarmUpFrames = 60;

// The record, with static storage duration as in the program.
fyr_editor::Editor editor;
std::string user_folder;
int session = 0;  // 0 not tried, 1 running, -1 failed

fyr_effect_library *preview_library = nullptr;

void DropPreviewLibrary();

void EndSession() {
    // The preview's fixture library goes before the editor does.
    DropPreviewLibrary();
    fyr_editor::ShutDownEditor(&editor);
    std::error_code ignored;
    std::filesystem::remove_all(user_folder, ignored);
}

// Starts the editor once: a fresh per-user folder, the settings of a small
// window without vertical sync, the renderer, the workers and Init.
bool StartSession() {
    if (session) return session > 0;
    session = -1;
    vorn_KeepHostHeapResident();
    if (!vorn_test::ensure_display()) return false;
    setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.json", 0);
    std::string pattern = (std::filesystem::temp_directory_path() / "fyr_frame_bench_XXXXXX").string();
    if (!mkdtemp(pattern.data())) return false;
    user_folder = pattern + "/";

    fyr_InitialiseMemory(fyr_editor::kParticleMemoryPoolSize);
    fyr_editor::SetEditorFolders(&editor, {"", user_folder, FYR_RESOURCES_PKG});
    editor.SetDefaultSettings();
    fyr_editor::SetResourcePackageName(FYR_RESOURCES_PKG);
    editor.LoadSettings();
    fyr_storage_map *settings = &editor.settings;
    fyr__set_data_value_bool(settings, "window_maximised", 0);
    fyr__set_data_value_int(settings, "window_width", 1280);
    fyr__set_data_value_int(settings, "window_height", 720);
    fyr__set_data_value_bool(settings, "sync_refresh_rate", 0);
    fyr__set_data_value_bool(settings, "load_last_file", 0);
    fyr_editor::CacheStartupSettings(&editor);
    fyr_editor::ApplyFirstRun(&editor, 1);
    atexit(EndSession);
    const fyr_editor::RendererStartup renderer = fyr_editor::StartEditor(&editor);
    if (renderer != fyr_editor::RendererStartup::kReady) {
        fprintf(stderr, "%s\n", fyr_editor::RendererStartupMessage(renderer).c_str());
        return false;
    }
    editor.ResetFrameTiming();
    for (int i = 0; i < kWarmUpFrames; ++i) editor.RunFramePass();
    session = 1;
    return true;
}

// The CPU time the whole process (the driver's threads included) has spent.
double ProcessCpuMilliseconds() {
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &t) { return (double)t.tv_sec * 1000.0 + (double)t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Times each iteration's frame and reports the median and the 99th
// percentile, and the process's CPU time per frame (all threads: on the CPU
// driver that is the frame's whole work, and it holds on a busy machine
// where the wall time does not).
template <class Frame> void MeasureFrames(benchmark::State &state, Frame frame) {
    if (!StartSession()) {
        state.SkipWithError("the editor could not start (display, Vulkan driver or resources.pkg)");
        return;
    }
    std::vector<double> milliseconds;
    milliseconds.reserve(kFrames);
    const double cpu_start = ProcessCpuMilliseconds();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        frame();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        milliseconds.push_back(took.count() * 1000.0);
    }
    const double cpu_ms = ProcessCpuMilliseconds() - cpu_start;
    std::sort(milliseconds.begin(), milliseconds.end());
    const size_t n = milliseconds.size();
    state.counters["cpu_ms"] = cpu_ms / (double)n;
    state.counters["median_ms"] = milliseconds[n / 2];
    state.counters["p99_ms"] = milliseconds[(size_t)std::ceil(0.99 * (double)n) - 1];
}

void BM_IdleEditorFrame(benchmark::State &state) {
    MeasureFrames(state, [] { benchmark::DoNotOptimize(editor.RunFramePass()); });
}

void EmptyFrame();

void BM_IdleEditorFrame_Baseline(benchmark::State &state) { MeasureFrames(state, EmptyFrame); }

// --- The preview with a given number of particles ---

// Four emitters whose particles live two seconds: 1250 a second each keeps
// about 10,000 alive.
constexpr f32 kParticleLifeMs = 2000.0f;
constexpr int kPreviewWarmUpFrames = 180;

// What the running preview shows: its live particles and its image size.
struct PreviewView {
    u32 particles;
    f32 width, height;
};
PreviewView preview_view = {};

// Each interface frame marks the live preview drawn at the benchmark's size,
// after the Preview window has laid itself out.
void MarkPreviewDrawn(ImGuiContext *, ImGuiContextHook *hook) {
    auto *e = static_cast<fyr_editor::Editor *>(hook->UserData);
    e->live_preview_drawn = 1;
    e->preview_size = e->preview_render_size = {preview_view.width, preview_view.height};
    e->preview_half_size = {preview_view.width * 0.5f, preview_view.height * 0.5f};
    vorn_SetLayerViewport(vorn_GetLayer(e->preview_render.layer), 0, 0, (u32)preview_view.width,
                          (u32)preview_view.height, preview_view.width, preview_view.height);
}

// The preview camera six units in front of the emitters; the main loop
// writes it into "fyr uniform" every frame.
void AimPreview() {
    vorn_camera *camera = &editor.preview_camera;
    camera->position = {0.0f, 1.0f, -6.0f};
    camera->yaw = 1.5707964f;
    camera->pitch = -0.1f;
    vorn_CameraUpdateFront(camera);
}

void DropPreviewLibrary() {
    if (!preview_library) return;
    fyr_ClearParticles(editor.preview_stage, true);
    editor.current_effect = nullptr;
    editor.preview_library = nullptr;
    fyr_FreeLibrary(preview_library);
    preview_library = nullptr;
}

void HookPreviewDrawn() {
    static bool hooked = false;
    if (hooked) return;
    hooked = true;
    ImGuiContextHook hook;
    hook.Type = ImGuiContextHookType_RenderPre;
    hook.Callback = MarkPreviewDrawn;
    hook.UserData = &editor;
    ImGui::AddContextHook(editor.imgui_renderer.imgui_context, &hook);
    if (!editor.context->cpu_profiler) vorn__initialise_cpu_profiler(editor.context);
}

// The fixture effect playing `particles` live particles in a width x height
// preview, warmed up until their count is steady; a different view loads
// the fixture again.
bool StartPreview(u32 particles, f32 width, f32 height) {
    if (preview_library && preview_view.particles == particles && preview_view.width == width) return true;
    if (!StartSession()) return false;
    DropPreviewLibrary();
    preview_view = {particles, width, height};
    const f32 per_emitter_second = (f32)particles / 4.0f / (kParticleLifeMs / 1000.0f);
    preview_library = fyr_editor_test::LoadPreviewLibrary(
        &editor, &editor.preview_render,
        fyr_editor_test::PreviewLibraryText(per_emitter_second, kParticleLifeMs, 0.05f));
    if (!preview_library || fyr_GetLibraryLoadStatus(preview_library) != 0) return false;
    fyr_effect_descriptor *effect = fyr_GetLibraryEffect(preview_library, 0);
    editor.current_effect = effect;
    editor.preview_library = preview_library;
    editor.paused = 0;
    editor.preview_mode = 0;
    if (fyr_AddEffectToStage(editor.preview_stage, effect) < 0) return false;
    AimPreview();
    HookPreviewDrawn();
    for (int i = 0; i < kPreviewWarmUpFrames; ++i) editor.RunFramePass();
    return true;
}

// Microseconds of the zones of that name in the frame the profiler
// collected last.
f64 ZoneMicroseconds(const char *name) {
    const vorn_cpu_profiler *profiler = editor.context->cpu_profiler;
    f64 total = 0.0;
    for (u32 i = 0; profiler && i < profiler->last_zone_count; ++i)
        if (strcmp(profiler->last_zones[i].name, name) == 0) total += profiler->last_zones[i].duration;
    return total;
}

// Measures preview frames of the running view, with the shares of the
// frame spent waiting for the stage's update, building the main frame graph
// and in vorn_EndFrame.
void MeasurePreviewFrames(benchmark::State &state) {
    // The profile of a frame is collected when the next one begins: each
    // pass adds the zones of the pass before it, and the shares compare them
    // with the frame times of the same passes.
    f64 frame_us = 0.0, waiting_us = 0.0, building_us = 0.0, ending_us = 0.0;
    f64 previous_frame_us = 0.0;
    u64 particles = 0;
    MeasureFrames(state, [&] {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(editor.RunFramePass());
        const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
        if (previous_frame_us > 0.0) {
            frame_us += previous_frame_us;
            waiting_us += ZoneMicroseconds("Wait For Stage Update");
            building_us += ZoneMicroseconds("Build Main Frame Graph");
            ending_us += ZoneMicroseconds("End Frame");
        }
        previous_frame_us = took.count();
        particles += fyr_GetStageSpriteCount(editor.preview_stage);
    });
    if (frame_us <= 0.0) return;
    state.counters["particles"] = (f64)particles / (f64)state.iterations();
    state.counters["simulation_share"] = waiting_us / frame_us;
    state.counters["recording_share"] = building_us / frame_us;
    state.counters["submission_share"] = ending_us / frame_us;
}

// About 10,000 particles in a 960 x 540 preview.
void BM_PreviewFrame10kParticles(benchmark::State &state) {
    if (!StartPreview(10000, 960.0f, 540.0f)) {
        state.SkipWithError("the editor or the preview fixture could not start");
        return;
    }
    MeasurePreviewFrames(state);
}

// The preview at 1280 x 720 with the argument's number of live particles,
// its camera written into "fyr uniform" every frame; its baseline is the
// empty frame (events, device update, a frame begun and ended without a
// graph) measured in the same run.
void BM_PreviewFrame720p(benchmark::State &state) {
    if (!StartPreview((u32)state.range(0), 1280.0f, 720.0f)) {
        state.SkipWithError("the editor or the preview fixture could not start");
        return;
    }
    MeasurePreviewFrames(state);
}

// The preview at 1280 x 720 with 10,000 live particles and bloom on (the
// effect-less default settings: seven mips); its baseline is the same
// preview with bloom off, measured in the same run, so the ratio is the
// bloom chain's cost. Tone mapping runs in both.
void MeasureBloom(benchmark::State &state, bool bloom) {
    if (!StartPreview(10000, 1280.0f, 720.0f)) {
        state.SkipWithError("the editor or the preview fixture could not start");
        return;
    }
    editor.bloom_enabled = bloom;
    MeasurePreviewFrames(state);
    editor.bloom_enabled = 1;
}

void BM_PreviewBloomFrame720p(benchmark::State &state) { MeasureBloom(state, true); }
void BM_PreviewBloomFrame720p_Baseline(benchmark::State &state) { MeasureBloom(state, false); }

void EmptyFrame() {
    glfwPollEvents();
    vorn_UpdateDevice(editor.device);
    if (vorn_BeginFrame(editor.context)) vorn_EndFrame(editor.context, nullptr);
}

void BM_PreviewFrame720p_Baseline(benchmark::State &state) { MeasureFrames(state, EmptyFrame); }

BENCHMARK(BM_IdleEditorFrame)->Iterations(kFrames)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleEditorFrame_Baseline)->Iterations(kFrames)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewFrame10kParticles)->Iterations(kFrames)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewFrame720p)->Arg(10000)->Arg(100000)->Iterations(kFrames)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewFrame720p_Baseline)->Arg(10000)->Arg(100000)->Iterations(kFrames)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewBloomFrame720p)->Iterations(kFrames)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewBloomFrame720p_Baseline)->Iterations(kFrames)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
