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
#include <benchmark/benchmark.h>

#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/shell/startup.h"
#include "render/resources/resource_package.h"
#include "xvfb.h"

namespace {

constexpr int kFrames = 300;
constexpr int kWarmUpFrames = 60;

// The record, with static storage duration as in the program.
fyr_editor::Editor editor;
std::string user_folder;
int session = 0;  // 0 not tried, 1 running, -1 failed

void EndSession() {
    fyr_editor::ShutDownEditor(&editor);
    std::error_code ignored;
    std::filesystem::remove_all(user_folder, ignored);
}

// Starts the editor once: a fresh per-user folder, the settings of a small
// window without vertical sync, the renderer, the workers and Init.
bool StartSession() {
    if (session) return session > 0;
    session = -1;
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

// Times each iteration's frame and reports the median and the 99th
// percentile.
template <class Frame> void MeasureFrames(benchmark::State &state, Frame frame) {
    if (!StartSession()) {
        state.SkipWithError("the editor could not start (display, Vulkan driver or resources.pkg)");
        return;
    }
    std::vector<double> milliseconds;
    milliseconds.reserve(kFrames);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        frame();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        milliseconds.push_back(took.count() * 1000.0);
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    const size_t n = milliseconds.size();
    state.counters["median_ms"] = milliseconds[n / 2];
    state.counters["p99_ms"] = milliseconds[(size_t)std::ceil(0.99 * (double)n) - 1];
}

void BM_IdleEditorFrame(benchmark::State &state) {
    MeasureFrames(state, [] { benchmark::DoNotOptimize(editor.RunFramePass()); });
}

void BM_IdleEditorFrame_Baseline(benchmark::State &state) {
    MeasureFrames(state, [] {
        glfwPollEvents();
        vorn_UpdateDevice(editor.device);
        if (vorn_BeginFrame(editor.context)) vorn_EndFrame(editor.context, nullptr);
    });
}

BENCHMARK(BM_IdleEditorFrame)->Iterations(kFrames)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleEditorFrame_Baseline)->Iterations(kFrames)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
