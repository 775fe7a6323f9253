// How long the frame thread waits in its device calls while other threads
// make objects: four threads load images with pixels (one in forty large) and
// free them, one thread builds compute pipelines, and the frame thread runs
// vorn_UpdateDevice and a small buffer create/free each "frame" (2 ms apart).
// The counters are the 50th, 99th and 99.9th percentiles and the worst of the
// frame thread's calls in milliseconds; the baseline runs the same frames with
// no other thread. A second benchmark resizes a window 60 times (under an X
// display; skipped without one) and gives the worst and mean frame.
#include <benchmark/benchmark.h>

#include <GLFW/glfw3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include <vorn_vulkan/vorn.h>

#include "vorn_bench_device.h"

namespace {

using clock_type = std::chrono::steady_clock;
// run_frames starts one pipeline-building thread besides these, so five threads compete with the
// frame thread.
constexpr u32 kLoaders = 4;
// Length of one benchmark iteration. As each frame sleeps at least 2 ms, a run gives at most about
// 2000 samples, so the 99.9th percentile rests on the slowest two or three.
constexpr auto kRun = std::chrono::seconds(4);

double ms_since(clock_type::time_point start) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

// Takes the samples by value because it sorts them, leaving the caller's list in time order. An
// empty list adds no counters.
void report_percentiles(benchmark::State &state, std::vector<double> waits, const char *prefix) {
    if (waits.empty()) return;
    std::sort(waits.begin(), waits.end());
    // The rank is cut down to a whole index, with no interpolation. With 180 samples p50 reads
    // index 90, p99 index 178 and p99.9 index 179, which is also the maximum. The clamp keeps the
    // index inside the list.
    auto at = [&](double q) { return waits[std::min(waits.size() - 1, (size_t)(q * (double)waits.size()))]; };
    std::string p = prefix;
    state.counters[p + "p50_ms"] = at(0.5);
    state.counters[p + "p99_ms"] = at(0.99);
    state.counters[p + "p99.9_ms"] = at(0.999);
    state.counters[p + "max_ms"] = waits.back();
}

// The stop flag is read only between images, so a join waits for the image in hand. One pixel
// array, sized for the largest image, serves all of them; a 256-pixel side reads just its first
// 256 KiB.
void load_images(vorn_device *device, const std::atomic<bool> &stop) {
    std::vector<u32> pixels(1024 * 1024, 0xff8040c0u);
    for (u32 n = 0; !stop.load(); ++n) {
        // The 40th image of each thread is its first large one: 4 MiB of pixels instead of 256
        // KiB.
        u32 side = n % 40 == 39 ? 1024 : 256;
        vorn_image_info info = vorn_CreateImageInfo(side, side);
        vorn_handle image = vorn_CreateImageWithPixels(device, pixels.data(), (u64)side * side * 4, &info);
        vorn_FreeImage(image);
    }
}

const char *const kBusyCompute = R"(#version 450
#extension GL_EXT_nonuniform_qualifier : require
layout(local_size_x = 64) in;
layout(set = 0, binding = 5) buffer Words { uint words[]; } buffers[];
layout(push_constant) uniform Push { uint target; uint seed; } push;
void main() {
    uint h = push.seed ^ gl_GlobalInvocationID.x;
    for (int i = 0; i < 16; ++i) h = (h ^ (h >> 13u)) * 0x5bd1e995u + uint(i);
    buffers[nonuniformEXT(push.target)].words[gl_GlobalInvocationID.x] = h;
}
)";

// All pipelines come from one shader, which must outlive the loop and is freed after it. Each
// pipeline is cleaned up before the next is made, so they do not pile up.
void build_computes(vorn_device *device, const std::atomic<bool> &stop) {
    vorn_handle shader = vorn_CreateShader(device, kBusyCompute, VORN_SHADER_COMPUTE, "busy", nullptr, 0, 1);
    while (!stop.load()) {
        vorn_handle compute = vorn_CreateCompute(device, "busy", shader);
        if (auto *record = (vorn_compute *)vorn_GetByHandle(&compute)) vorn__cleanup_compute(record);
    }
    vorn_FreeShader(shader);
}

// The frame thread's loop: update, one small buffer made and freed, 2 ms on.
void run_frames(benchmark::State &state, vorn_device *device, bool with_threads) {
    // Lives on this stack frame and is handed out by reference, since std::thread copies its
    // arguments and an atomic cannot be copied. The threads must therefore be joined before this
    // function returns.
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    if (with_threads) {
        for (u32 t = 0; t < kLoaders; ++t) threads.emplace_back(load_images, device, std::cref(stop));
        threads.emplace_back(build_computes, device, std::cref(stop));
    }
    vorn_buffer_info info;
    vorn_CreateBufferInfo(&info, 4, 1);
    std::vector<double> updates, buffers;
    for (auto _ : state) {
        // The benchmark library sees one long iteration; the frames are counted and timed by hand
        // inside it.
        auto end = clock_type::now() + kRun;
        while (clock_type::now() < end) {
            auto start = clock_type::now();
            vorn_UpdateDevice(device);
            updates.push_back(ms_since(start));
            // Restarting the clock keeps the update out of the buffer figure. The sleep falls
            // outside both.
            start = clock_type::now();
            vorn_FreeBuffer(vorn_CreateBuffer(device, 4096, &info));
            buffers.push_back(ms_since(start));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    stop = true;
    for (std::thread &thread : threads) thread.join();
    // These updates run once the other threads have ended and are not sampled.
    for (u32 i = 0; i < 3; ++i) vorn_UpdateDevice(device);
    state.counters["frames"] = (double)updates.size();
    report_percentiles(state, updates, "update_");
    report_percentiles(state, buffers, "buffer_");
}

// Made on first use and shared by both runs. A failed creation is remembered too, so both are then
// skipped.
vorn_device *shared_device() {
    static vorn_device *device = vorn_bench::lavapipe_device();
    return device;
}

void BM_FrameThreadWaitWithLoaders(benchmark::State &state) {
    if (!shared_device()) return state.SkipWithError("no Vulkan device");
    run_frames(state, shared_device(), true);
}

void BM_FrameThreadWaitWithLoaders_Baseline(benchmark::State &state) {
    if (!shared_device()) return state.SkipWithError("no Vulkan device");
    run_frames(state, shared_device(), false);
}

// The iteration count is fixed because run_frames keeps its own time. The reported time is thus
// about 4000 ms by design, and the counters carry the result.
BENCHMARK(BM_FrameThreadWaitWithLoaders_Baseline)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameThreadWaitWithLoaders)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- Resizes ---

// A window device, a window and its context; the frame graph clears the
// swapchain image and draws one triangle with a pipeline from a template.
struct window_frames {
    // The empty defaults let close_window tell how far open_window got.
    vorn_window_handles handles = {};
    vorn_device *device = nullptr;
    vorn_context *context = nullptr;
    vorn_pipeline_template *pipeline = nullptr;
};

// Indices 0, 1 and 2 give (-1,-1), (3,-1) and (-1,3), one triangle that covers the whole viewport
// without a vertex buffer.
const char *const kVertex = R"(#version 450
void main() { gl_Position = vec4(vec2((gl_VertexIndex << 1) & 2, gl_VertexIndex & 2) * 2.0 - 1.0, 0.0, 1.0); }
)";
const char *const kFragment = R"(#version 450
layout(location = 0) out vec4 result;
void main() { result = vec4(0.2, 0.4, 0.8, 1.0); }
)";

// Called back with the pointer run_frame gave to vorn_SetPassTask, so the struct must stay in
// place while graphs run. Without a pipeline the pass draws nothing.
void draw_triangle(vorn_command_list *list, void *user_data) {
    auto *frames = (window_frames *)user_data;
    vorn_pipeline *pipeline = vorn_GetPipeline(frames->pipeline, list);
    if (!pipeline) return;
    const u32 *extent = vorn_GetContext(list)->extent;
    vorn_cmd_BindPipeline(list, pipeline);
    vorn_cmd_Clip(list, 0.0f, 0.0f, (f32)extent[0], (f32)extent[1], 0.0f, 1.0f);
    vorn_cmd_Draw(list, 3, 1, 0, 0);
}

// Stops at the first step that fails and leaves what was already made in the struct; the caller
// must run close_window either way.
bool open_window(window_frames *frames) {
    if (!getenv("DISPLAY") || !glfwInit()) return false;
    if (!vorn_window_Create(&frames->handles, 0, 0, 320, 200, 0, "resize")) return false;
    // Has to precede the device builder, because the Vulkan loader picks its drivers from this
    // variable. The final 0 keeps a value that is already set.
    setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.json", 0);
    vorn_device_builder *builder = vorn_BeginVulkanDevice(0);
    u32 count = 0;
    // GLFW must be initialised by now. It owns the returned array, which must not be freed here.
    const char **extensions = glfwGetRequiredInstanceExtensions(&count);
    vorn_AddDeviceBuilderExtensions(builder, extensions, count);
    vorn_DeviceBuilderLogPath(builder, nullptr);
    frames->device = vorn_EndDeviceBuilder(builder);
    if (!frames->device) return false;
    vorn_context_create_info info = vorn_CreateContextInfo();
    info.width = 320;
    info.height = 200;
    frames->context = vorn_CreateContext(frames->device, &frames->handles, &info);
    if (!frames->context) return false;
    frames->pipeline = vorn_CreatePipelineTemplate(frames->device, "triangle");
    vorn_handle vertex = vorn_CreateShader(frames->device, kVertex, VORN_SHADER_VERTEX, "tri.vert", nullptr, 0, 1);
    vorn_handle fragment =
        vorn_CreateShader(frames->device, kFragment, VORN_SHADER_FRAGMENT, "tri.frag", nullptr, 0, 1);
    vorn_SetPipelineShaders(frames->pipeline, vertex, fragment);
    vorn_SetPipelineDisableVertexInput(frames->pipeline);
    return true;
}

// Takes things down in reverse order of creation: the context uses both the device and the window,
// and GLFW goes last.
void close_window(window_frames *frames) {
    if (frames->context) vorn_DestroyContext(frames->context);
    if (frames->device) vorn_DestroyDevice(frames->device);
    vorn__window_destroy_handles(&frames->handles);
    glfwTerminate();
}

// The cached graph of the swapchain's size: one render pass into it.
void run_frame(window_frames *frames) {
    vorn_frame_graph_cache_key key;
    vorn_InitialiseCacheKey(&key, frames->context, nullptr, 0, "Resized");
    vorn_frame_graph *graph = vorn_GetCachedFrameGraph(frames->context, &key);
    // A graph is built only when the cache has none for this key; otherwise the passes are not
    // declared again.
    if (!graph && vorn_BeginFrameGraph(frames->context, "Resized", &key) == 1) {
        vorn_ImportSwapchainResource();
        vorn_BeginRenderPass("Triangle");
        vorn_ConnectSwapchainOutput();
        vorn_SetPassTask(draw_triangle, frames);
        vorn_EndPass();
        graph = vorn_EndFrameGraph();
    }
    // A frame that was begun is ended even when its graph is missing or has a nonzero status; null
    // is passed in that case.
    vorn_EndFrame(frames->context, graph && !graph->status ? graph : nullptr);
}

void BM_WorstFrameDuring60Resizes(benchmark::State &state) {
    window_frames frames;
    if (!open_window(&frames)) {
        close_window(&frames);
        return state.SkipWithError("no X display or window device");
    }
    std::vector<double> times;
    for (auto _ : state) {
        for (u32 frame = 0; frame < 180; ++frame) {
            // Every third of 180 frames makes 60 resizes, from 200x160 up to 320x200. Frame 0 asks
            // for 200x160 and frame 3 for 260x190. The pattern repeats after 105 frames, so the
            // last 25 resizes return to earlier sizes.
            if (frame % 3 == 0) glfwSetWindowSize(frames.handles.window, 200 + (frame % 7) * 20, 160 + frame % 5 * 10);
            glfwPollEvents();
            // Starts after the resize request and event polling, so only the renderer's work is
            // timed. A frame that vorn_BeginFrame turns down is not drawn but still counts as a
            // sample.
            auto start = clock_type::now();
            vorn_UpdateDevice(frames.device);
            if (vorn_BeginFrame(frames.context)) run_frame(&frames);
            times.push_back(ms_since(start));
        }
    }
    close_window(&frames);
    report_percentiles(state, times, "frame_");
}

BENCHMARK(BM_WorstFrameDuring60Resizes)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
