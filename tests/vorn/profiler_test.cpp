// CPU and GPU profiling: the folding of zones into smoothed statistics, CPU
// zones under a set clock (nesting, limits, refused begins), the panels'
// drawing, and GPU zones measured on lavapipe through the frame cycle.
#include <gtest/gtest.h>

#include <vorn_vulkan/debug/profiler.h>
#include <vorn_vulkan/graph/commands.h>
#include <vorn_vulkan/vorn.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "descriptors_test_spirv.h"
#include "support/test_device.h"

namespace {

// --- Folding ---

struct zone_in {
    // Durations are in microseconds, the unit the profiler also uses for means; variances are in
    // microseconds squared.
    const char *name;
    u32 depth;
    f64 duration;
};
struct stat_out {
    const char *name;
    u32 depth;
    f64 mean;
    f64 variance;
};

// Fills just the name, depth and duration and leaves the rest zero. The name is copied and cut to
// the size of its buffer, so the caller's string may go away afterwards.
vorn_profile_zone make_zone(const zone_in &in) {
    vorn_profile_zone zone{};
    snprintf(zone.name, sizeof zone.name, "%s", in.name);
    zone.depth = in.depth;
    zone.duration = in.duration;
    return zone;
}

TEST(ProfileStats, FramesFoldIntoSmoothedStatisticsInTheLastFramesOrder) {
    // With a weight of 0.1, 100 and then 200 give a mean of 100 + 0.1 * 100 = 110. The variance
    // uses the distance to the new mean: 0.1 * (200 - 110)^2 = 810. A zone that missed a frame
    // restarts, so B ends at 70 and not at 52.
    struct row {
        const char *what;
        std::vector<std::vector<zone_in>> frames;
        std::vector<stat_out> expected;
    } rows[] = {
        {"100 then 200 us", {{{"A", 1, 100}}, {{"A", 1, 200}}}, {{"A", 1, 110, 810}}},
        {"a zone missing for a frame starts again",
         {{{"A", 1, 100}, {"B", 1, 50}}, {{"A", 1, 100}}, {{"A", 1, 100}, {"B", 1, 70}}},
         {{"A", 1, 100, 0}, {"B", 1, 70, 0}}},
        {"the statistics follow the frame's order",
         {{{"A", 1, 10}, {"B", 1, 20}}, {{"B", 1, 20}, {"A", 1, 10}}},
         {{"B", 1, 20, 0}, {"A", 1, 10, 0}}},
        {"equal names at other depths are other zones",
         {{{"A", 1, 10}, {"A", 2, 4}}, {{"A", 1, 10}, {"A", 2, 4}}},
         {{"A", 1, 10, 0}, {"A", 2, 4, 0}}},
        {"a repeated zone matches one statistic each",
         {{{"A", 1, 10}, {"A", 1, 30}}, {{"A", 1, 10}, {"A", 1, 30}}},
         {{"A", 1, 10, 0}, {"A", 1, 30, 0}}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<vorn_profile_stat> stats(VORN_PROFILE_MAX_ZONES);
        u32 count = 0;
        for (const auto &frame : r.frames) {
            std::vector<vorn_profile_zone> zones;
            for (const zone_in &in : frame) zones.push_back(make_zone(in));
            // The table is both input and output: the count of the previous frame goes in and the
            // new one comes out. Passing 0 each time would lose the smoothing.
            count = vorn__fold_profile_zones(stats.data(), count, zones.data(), (u32)zones.size(), 0.1);
        }
        ASSERT_EQ(count, r.expected.size());
        for (u32 i = 0; i < count; ++i) {
            EXPECT_STREQ(stats[i].name, r.expected[i].name) << i;
            EXPECT_EQ(stats[i].depth, r.expected[i].depth) << i;
            EXPECT_NEAR(stats[i].mean, r.expected[i].mean, 1e-9) << i;
            EXPECT_NEAR(stats[i].variance, r.expected[i].variance, 1e-9) << i;
        }
    }
}

TEST(ProfileStats, AFullTableGivesItsLastEntryToANewZone) {
    std::vector<vorn_profile_zone> zones;
    // The loop includes its upper bound, so there is one zone more than the table holds. The last,
    // "zone 256", must take the final entry, and the count must not pass the limit.
    for (u32 i = 0; i <= VORN_PROFILE_MAX_ZONES; ++i) {
        std::string name = "zone " + std::to_string(i);
        zones.push_back(make_zone({name.c_str(), 1, 1.0}));
    }
    std::vector<vorn_profile_stat> stats(VORN_PROFILE_MAX_ZONES);
    u32 count = vorn__fold_profile_zones(stats.data(), 0, zones.data(), (u32)zones.size(), 0.1);
    ASSERT_EQ(count, VORN_PROFILE_MAX_ZONES);
    EXPECT_STREQ(stats[count - 1].name, "zone 256");
}

// --- CPU zones under a set clock ---

u64 clock_ns = 0;
// Time stands still between calls of at_us, so durations come out as whole microseconds and can be
// compared exactly.
u64 set_clock(void *) { return clock_ns; }
void at_us(u64 micros) { clock_ns = micros * 1000; }

// A headless context of its own with the create flags of the test.
class ProfiledContext : public ::testing::Test {
  protected:
    // The device is the shared one and is only borrowed, while the context belongs to the test. An
    // ASSERT in here returns from make alone, so the caller goes on.
    void make(u32 flags) {
        device = vorn_test::device();
        ASSERT_NE(device, nullptr);
        vorn_context_create_info info = vorn_CreateContextInfo();
        info.flags = flags;
        context = vorn_CreateHeadlessContext(device, &info);
        ASSERT_NE(context, nullptr);
    }
    void TearDown() override {
        // The clock hook is set without a context, so it would outlast this test and leave later
        // ones with a frozen clock. It is removed before anything else is torn down.
        vorn_SetClockHook(nullptr, nullptr);
        vorn__cleanup_frame_graph_builder();
        if (context) vorn_DestroyContext(context);
        if (device) {
            EXPECT_EQ(vorn_test::validation_messages(device), "");
        }
    }
    vorn_device *device = nullptr;
    vorn_context *context = nullptr;
};

class CpuZones : public ProfiledContext {
  protected:
    void SetUp() override {
        make(VORN_CONTEXT_CREATE_CPU_PROFILING);
        ASSERT_NE(context->flags & VORN_CONTEXT_CPU_PROFILING, 0u);
        ASSERT_NE(context->cpu_profiler, nullptr);
        EXPECT_EQ(context->flags & VORN_CONTEXT_GPU_PROFILING, 0u);
        vorn_SetClockHook(set_clock, nullptr);
        at_us(1000);
        // Whatever was recorded up to now goes into the previous frame. The clock already stands
        // at 1000, so zones opened at the start of a test begin there.
        vorn__cpu_profile_collect(context);  // a frame of our own from here
    }
};

// A runs from 1000 to 1040 and B inside it from 1010 to 1025. The total is 40 and not 55, because
// B's time is already part of A's.
TEST_F(CpuZones, NestedZonesCountTheOuterZoneOnceInTheFrameTotal) {
    vorn_cpu_profiler *profiler = context->cpu_profiler;
    vorn_BeginCPUProfileZone(context, "A%d", 1);
    at_us(1010);
    vorn_BeginCPUProfileZone(context, "B");
    at_us(1025);
    vorn_EndCPUProfileZone(context);
    at_us(1040);
    vorn_EndCPUProfileZone(context);
    vorn__cpu_profile_collect(context);
    ASSERT_EQ(profiler->last_zone_count, 2u);
    EXPECT_STREQ(profiler->last_zones[0].name, "A1");
    EXPECT_EQ(profiler->last_zones[0].depth, 1u);
    EXPECT_EQ(profiler->last_zones[0].duration, 40.0);
    EXPECT_EQ(profiler->last_zones[1].depth, 2u);
    EXPECT_EQ(profiler->last_zones[1].duration, 15.0);
    EXPECT_EQ(profiler->last_total, 40.0);
    EXPECT_EQ(profiler->smoothed_total, 40.0) << "the first frame's total itself";
    EXPECT_EQ(profiler->stat_count, 2u);
    EXPECT_EQ(profiler->zone_count, 0u);
}

// Collecting at 1030 ends the zone that began at 1000 and empties the stack, so a forgotten end
// can't reach into the next frame. A collection with no zones sets the last total back to 0.
TEST_F(CpuZones, ACollectionClosesOpenZonesAndAnEmptyFrameHasNoTotal) {
    vorn_cpu_profiler *profiler = context->cpu_profiler;
    vorn_BeginCPUProfileZone(context, "Open");
    at_us(1030);
    vorn__cpu_profile_collect(context);
    ASSERT_EQ(profiler->last_zone_count, 1u);
    EXPECT_EQ(profiler->last_zones[0].duration, 30.0);
    EXPECT_EQ(profiler->stack_depth, 0u);
    vorn__cpu_profile_collect(context);
    EXPECT_EQ(profiler->last_zone_count, 0u);
    EXPECT_EQ(profiler->last_total, 0.0);
}

// A refused begin still has a matching end in the calling code. The profiler counts refusals so
// that such an end uses up the count instead of closing the zone around it; the test tries this
// for a full stack and for a full zone table.
TEST_F(CpuZones, BeginsBeyondTheLimitsAreDroppedAndTheirEndsCloseNothing) {
    vorn_cpu_profiler *profiler = context->cpu_profiler;
    for (u32 i = 0; i < VORN_PROFILE_CPU_STACK + 1; ++i) vorn_BeginCPUProfileZone(context, "open %u", i);
    EXPECT_EQ(profiler->zone_count, VORN_PROFILE_CPU_STACK) << "the 17th open zone is not recorded";
    EXPECT_EQ(profiler->dropped_begins, 1u);
    at_us(1005);
    vorn_EndCPUProfileZone(context);  // the 17th's end
    EXPECT_EQ(profiler->stack_depth, VORN_PROFILE_CPU_STACK) << "the 16th zone stays open";
    // A duration of 0 shows that the 16th zone hasn't been closed yet. The next end closes it at
    // 1005, 5 microseconds after it began.
    EXPECT_EQ(profiler->zones[VORN_PROFILE_CPU_STACK - 1].duration, 0.0);
    vorn_EndCPUProfileZone(context);
    EXPECT_EQ(profiler->stack_depth, VORN_PROFILE_CPU_STACK - 1);
    EXPECT_EQ(profiler->zones[VORN_PROFILE_CPU_STACK - 1].duration, 5.0);
    vorn__cpu_profile_collect(context);

    at_us(2000);
    vorn_BeginCPUProfileZone(context, "outer");
    // Starting at 1 leaves room for the outer zone, so the table is exactly full afterwards. Each
    // inner zone closes at once, so the stack is only one deep and the next begin is refused for
    // lack of zones, not of stack.
    for (u32 i = 1; i < VORN_PROFILE_MAX_ZONES; ++i) {
        vorn_BeginCPUProfileZone(context, "zone %u", i);
        vorn_EndCPUProfileZone(context);
    }
    vorn_BeginCPUProfileZone(context, "257th");
    EXPECT_EQ(profiler->zone_count, VORN_PROFILE_MAX_ZONES);
    at_us(2020);
    vorn_EndCPUProfileZone(context);  // the 257th's end
    EXPECT_EQ(profiler->stack_depth, 1u) << "the outer zone stays open";
    vorn_EndCPUProfileZone(context);
    EXPECT_EQ(profiler->zones[0].duration, 20.0);
}

// The zone calls may stay in place when profiling is off: with null profilers they must return
// without changing the context. The list has no recorder, so the GPU calls have nothing to write
// to either.
TEST_F(ProfiledContext, WithProfilingOffZoneCallsChangeNothing) {
    make(0);
    u32 flags = context->flags;
    vorn_BeginCPUProfileZone(context, "ignored");
    vorn_EndCPUProfileZone(context);
    vorn__collect_profiles(context);
    vorn_command_list list{};
    list.context = context;
    list.device = device;
    vorn_BeginGPUProfileZone(&list, "ignored");
    vorn_EndGPUProfileZone(&list);
    EXPECT_EQ(context->cpu_profiler, nullptr);
    EXPECT_EQ(context->gpu_profiler, nullptr);
    EXPECT_EQ(context->flags, flags);
    EXPECT_EQ(vorn__gpu_timestamps(context), nullptr);
    EXPECT_EQ(vorn__cpu_profile_mark(context), 0u);
}

// --- Panels ---

struct draw {
    // Rectangles leave the text empty and texts leave the size at 0, so one expected list can hold
    // both kinds in drawing order.
    bool rect;
    std::string text;
    f32 x, y, w, h;
    u32 colour;
};
struct recorder {
    std::vector<draw> draws;
    // The sink keeps the address of this recorder as its user pointer. Copying the recorder would
    // leave the copy's sink adding draws to the original.
    vorn_profile_panel_sink sink{add_rect, add_text, this};
    static void add_rect(void *user, f32 x, f32 y, f32 w, f32 h, u32 colour) {
        ((recorder *)user)->draws.push_back({true, "", x, y, w, h, colour});
    }
    static void add_text(void *user, const char *text, f32 x, f32 y, u32 colour) {
        ((recorder *)user)->draws.push_back({false, text, x, y, 0, 0, colour});
    }
};

// Appends through the profiler's own count, which the panels read to know how many rows to draw.
// There is no check against the end of the table.
void add_stat(vorn_profile_stat *stats, u32 *count, const char *name, u32 depth, f64 mean, f64 variance,
              u32 queue_type = 0) {
    vorn_profile_stat *stat = &stats[(*count)++];
    snprintf(stat->name, sizeof stat->name, "%s", name);
    stat->depth = depth;
    stat->mean = mean;
    stat->variance = variance;
    stat->queue_type = queue_type;
}

void expect_draws(const std::vector<draw> &got, const std::vector<draw> &expected) {
    // Stops here when the counts differ, because the loop would otherwise index past the end of
    // the shorter list.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].rect, expected[i].rect);
        EXPECT_EQ(got[i].text, expected[i].text);
        EXPECT_EQ(got[i].x, expected[i].x);
        EXPECT_EQ(got[i].y, expected[i].y);
        EXPECT_EQ(got[i].w, expected[i].w);
        EXPECT_EQ(got[i].h, expected[i].h);
        EXPECT_EQ(got[i].colour, expected[i].colour);
    }
}

class Panels : public ::testing::Test {
  protected:
    // make_unique value-initialises the profilers, and the tests build on counts that start at 0.
    std::unique_ptr<vorn_cpu_profiler> cpu = std::make_unique<vorn_cpu_profiler>();
    std::unique_ptr<vorn_gpu_profiler_state> gpu = std::make_unique<vorn_gpu_profiler_state>();
    void SetUp() override {
        cpu->enabled = 1;
        gpu->enabled = 1;
    }
};

TEST_F(Panels, TheCpuPanelDrawsItsRowsByDepthAndVariation) {
    cpu->smoothed_total = 1500;
    add_stat(cpu->stats, &cpu->stat_count, "Frame", 1, 1000, 0);
    // The variance is the square of the mean, so the standard deviation equals the mean. The bar
    // is 250 / 1000 * 120 = 30 wide: bars are scaled to the 1000 microsecond row and not to the
    // total of 1500.
    add_stat(cpu->stats, &cpu->stat_count, "", 2, 250, 250 * 250);
    recorder out;
    vorn__draw_cpu_profile_panel(cpu.get(), nullptr, &out.sink);
    expect_draws(out.draws, {
        {true, "", 6, 16, 460, 46, 0xCC000000u},
        {false, "CPU Profile - Total: 1.50ms", 10, 19, 0, 0, 0xFFAAAAAAu},
        {false, "Frame", 22, 31, 0, 0, 0xFFFFFFFFu},
        {false, "   1.00ms", 254, 31, 0, 0, 0xFFDDDDDDu},
        {true, "", 338, 31, 120, 8, 0xCCCCAA44u},  // steady: (68, 170, 204)
        {false, "-", 22, 43, 0, 0, 0xFF888888u},
        {false, "???", 34, 43, 0, 0, 0xFFBBBBBBu},
        {false, "  250.0us", 254, 43, 0, 0, 0xFFDDDDDDu},
        {true, "", 338, 43, 30, 8, 0x882244FFu},  // varies as much as it lasts: (255, 68, 34)
    });
}

TEST_F(Panels, TheGpuPanelComparesTotalsAndColoursBarsByQueue) {
    gpu->smoothed_total = 900;
    add_stat(gpu->stats, &gpu->stat_count, "Fill", 0, 900, 0, VORN_PASS_QUEUE_COMPUTE);
    // At 0.5 of 900 microseconds the bar would be less than a tenth of a pixel wide. It is drawn 2
    // pixels wide instead, so that a very short zone still shows.
    add_stat(gpu->stats, &gpu->stat_count, "Copy", 0, 0.5, 0, VORN_PASS_QUEUE_TRANSFER);
    recorder alone;
    // Without a CPU profiler there is no comparison line. The number of draws from this call is
    // the baseline for the cases below.
    vorn__draw_gpu_profile_panel(gpu.get(), nullptr, &alone.sink);
    expect_draws(alone.draws, {
        {true, "", 6, 16, 380, 46, 0xCC000000u},
        {false, "GPU Profile - Total: 900.0us", 10, 19, 0, 0, 0xFFAAAAAAu},
        {false, "Fill", 10, 31, 0, 0, 0xFFFFFFFFu},
        {false, "  900.0us", 174, 31, 0, 0, 0xFFDDDDDDu},
        {true, "", 258, 31, 120, 8, 0xCC44CC44u},
        {false, "Copy", 10, 43, 0, 0, 0xFFFFFFFFu},
        {false, "    0.5us", 174, 43, 0, 0, 0xFFDDDDDDu},
        {true, "", 258, 43, 2, 8, 0xCCCC4444u},
    });

    struct row {
        f64 cpu_ms, gpu_ms;
        const char *line;
        u32 colour;
    } rows[] = {
        {10, 13, "CPU: 10.00ms  GPU: 13.00ms  [GPU bound]", 0xFFCC8844u},
        {11, 12, "CPU: 11.00ms  GPU: 12.00ms  [Balanced]", 0xFF44CC44u},
        {13, 10, "CPU: 13.00ms  GPU: 10.00ms  [CPU bound]", 0xFFCCAA44u},
    };
    add_stat(cpu->stats, &cpu->stat_count, "Frame", 1, 1, 0);
    for (const row &r : rows) {
        SCOPED_TRACE(r.line);
        // The rows give milliseconds for easy comparison with the text, while the profilers keep
        // microseconds.
        cpu->smoothed_total = r.cpu_ms * 1000;
        gpu->smoothed_total = r.gpu_ms * 1000;
        recorder out;
        vorn__draw_gpu_profile_panel(gpu.get(), cpu.get(), &out.sink);
        // The comparison is a single extra text after the title, at index 2. It pushes the rows
        // down by 12 pixels, from 31 to 43, and raises the height from 46 to 58.
        ASSERT_EQ(out.draws.size(), alone.draws.size() + 1);
        EXPECT_EQ(out.draws[0].h, 58.0f) << "one more line";
        EXPECT_EQ(out.draws[2].text, r.line);
        EXPECT_EQ(out.draws[2].x, 10.0f);
        EXPECT_EQ(out.draws[2].y, 31.0f);
        EXPECT_EQ(out.draws[2].colour, r.colour);
        EXPECT_EQ(out.draws[3].y, 43.0f) << "rows start lower";
    }
}

// A GPU panel of one row is 22 + 12 for the row + 12 for the comparison line = 46 high. It starts
// at 16 and a gap of 8 follows, so the CPU panel begins at 70, then at 82 and 94 for two and three
// rows.
TEST_F(Panels, TheCpuPanelMovesDownTwelvePixelsPerGpuStatistic) {
    add_stat(cpu->stats, &cpu->stat_count, "Frame", 1, 1, 0);
    f32 previous = 0;
    for (u32 n = 0; n <= 3; ++n) {
        // Resetting the count is enough to start over, since add_stat overwrites the entries from
        // the front.
        gpu->stat_count = 0;
        for (u32 i = 0; i < n; ++i) add_stat(gpu->stats, &gpu->stat_count, "Pass", 0, 1, 0);
        recorder out;
        vorn__draw_cpu_profile_panel(cpu.get(), gpu.get(), &out.sink);
        ASSERT_FALSE(out.draws.empty());
        f32 top = out.draws[0].y;
        if (n == 0) {
            EXPECT_EQ(top, 16.0f) << "without a GPU panel";
        } else if (n == 1) {
            EXPECT_EQ(top, 70.0f) << "below a GPU panel of one row and its comparison line";
        } else {
            EXPECT_EQ(top - previous, 12.0f);
        }
        previous = top;
    }
    gpu->stat_count = 0;
    cpu->stat_count = 0;
    recorder none;
    vorn__draw_cpu_profile_panel(cpu.get(), gpu.get(), &none.sink);
    vorn__draw_gpu_profile_panel(gpu.get(), cpu.get(), &none.sink);
    EXPECT_TRUE(none.draws.empty()) << "no statistics, no panel";
}

// --- GPU zones on lavapipe ---

constexpr u32 kWords = 256;

// Passed to the pass task as a plain pointer, so it must outlive the frame that runs the task.
struct dispatch_state {
    vorn_compute *fill = nullptr;
    u32 runs = 0;
};

// Fills the pass's buffer inside a GPU zone of its own.
void timed_fill(vorn_command_list *list, void *user_data) {
    auto *state = (dispatch_state *)user_data;
    // Counted before the early return below, so runs tells that the task was called, not that it
    // dispatched.
    state->runs += 1;
    vorn_resource_node *words = vorn_GetPassOutputResource(list, "Words");
    u32 index = vorn_GetTransientBufferBindlessIndex(list, words);
    // Leaves before the zone is opened, so a begin without an end can't happen on this path.
    if (!state->fill || index == VORN_NO_BINDLESS_INDEX) return;
    const u32 push[2] = {index, kWords};
    vorn_BeginGPUProfileZone(list, "Dispatch %d", 1);
    vorn_cmd_BindComputePipeline(list, state->fill);
    vorn_cmd_SendPushConstants(list, push, sizeof push);
    // 256 words in groups of 64 make 4 workgroups.
    vorn_cmd_DispatchCompute(list, kWords / 64, 1, 1);
    vorn_EndGPUProfileZone(list);
}

// Declares one compute pass and goes through a complete frame: begin, build the graph, end. The
// ASSERTs return from this helper only, so the caller checks the number of task runs afterwards.
void run_frame(vorn_context *context, dispatch_state *state) {
    ASSERT_EQ(vorn_BeginFrame(context), 1);
    ASSERT_EQ(vorn_BeginFrameGraph(context, "Profiled", nullptr), 1);
    vorn_buffer_resource_info info{0, kWords * 4};
    // The task looks the buffer up by this name, so the two strings must match. Its size is 256
    // words of 4 bytes, or 1024 bytes.
    vorn_resource_node *words = vorn_AddTransientBufferResource("Words", &info);
    // No later pass in this graph reads the buffer, so it is marked as wanted for its own sake.
    vorn_FlagResourceAsEssential(words);
    vorn_BeginComputePass("Fill");
    vorn_ConnectOutput(words);
    vorn_SetPassTask(timed_fill, state);
    vorn_EndPass();
    vorn_frame_graph *graph = vorn_EndFrameGraph();
    ASSERT_NE(graph, nullptr);
    ASSERT_EQ(graph->status, 0u);
    vorn_EndFrame(context, graph);
}

// Returns the first entry with the name, whatever its depth or queue, or null. The pointer leads
// into the profiler's table, so it should be used before the next frame is folded in.
const vorn_profile_stat *find_stat(const vorn_profile_stat *stats, u32 count, const char *name) {
    for (u32 i = 0; i < count; ++i)
        if (strcmp(stats[i].name, name) == 0) return &stats[i];
    return nullptr;
}

// Task zones on a list without a command buffer (no timestamp is written):
// a begin refused because the stack or the frame's queries are full is
// counted, so that its end closes nothing and the zone around it stays open.
TEST_F(ProfiledContext, GpuBeginsBeyondTheLimitsAreDroppedAndTheirEndsCloseNothing) {
    make(VORN_CONTEXT_CREATE_GPU_PROFILING);
    vorn_gpu_profiler_state *gpu = context->gpu_profiler;
    ASSERT_NE(gpu, nullptr);
    vorn_command_list list{};
    list.context = context;
    list.device = device;
    list.gpu_timestamps = vorn__gpu_timestamps(context);
    const u32 fif = context->current_fif & 1;

    // Each zone takes two queries, one for its begin and one for its end. Eight open zones
    // therefore use 16, and the ninth is refused before it takes any.
    for (u32 i = 0; i < VORN_PROFILE_GPU_STACK + 1; ++i) vorn_BeginGPUProfileZone(&list, "open %u", i);
    EXPECT_EQ(gpu->query_count[fif], 2 * VORN_PROFILE_GPU_STACK) << "the 9th open zone takes no queries";
    vorn_EndGPUProfileZone(&list);  // the 9th's end
    EXPECT_EQ(gpu->stack_depth, VORN_PROFILE_GPU_STACK) << "the 8th zone stays open";
    vorn_EndGPUProfileZone(&list);
    EXPECT_EQ(gpu->stack_depth, VORN_PROFILE_GPU_STACK - 1);
    // Ending the group closes the seven zones still open, so the next part starts from an empty
    // stack.
    vorn__end_group_gpu_zone(&list, VORN_PROFILE_NO_QUERY);
    EXPECT_EQ(gpu->stack_depth, 0u);

    // Uses up the queries in pairs until just one pair is left. The fillers close at once, so the
    // stack is empty and the outer zone takes the last two queries; the begin after it is refused
    // for lack of queries alone.
    while (gpu->query_count[fif] + 2 < VORN_PROFILE_QUERY_CAPACITY) {
        vorn_BeginGPUProfileZone(&list, "filler");
        vorn_EndGPUProfileZone(&list);
    }
    vorn_BeginGPUProfileZone(&list, "outer");
    EXPECT_EQ(gpu->query_count[fif], VORN_PROFILE_QUERY_CAPACITY);
    vorn_BeginGPUProfileZone(&list, "refused");
    vorn_EndGPUProfileZone(&list);  // the refused zone's end
    EXPECT_EQ(gpu->stack_depth, 1u) << "the outer zone stays open";
    vorn_EndGPUProfileZone(&list);
    EXPECT_EQ(gpu->stack_depth, 0u);
    vorn__end_group_gpu_zone(&list, VORN_PROFILE_NO_QUERY);
}

TEST_F(ProfiledContext, AGpuZoneAroundADispatchMeasuresTimeTwoFramesLater) {
    make(VORN_CONTEXT_CREATE_GPU_PROFILING | VORN_CONTEXT_CREATE_CPU_PROFILING);
    ASSERT_NE(context->flags & VORN_CONTEXT_GPU_PROFILING, 0u);
    vorn_gpu_profiler_state *gpu = context->gpu_profiler;
    ASSERT_NE(gpu, nullptr);
    vorn_handle shader = vorn_CreateShaderFromSPV(device, "fill_words.comp", descriptors_test::kFillWordsSpirv,
                                                  sizeof descriptors_test::kFillWordsSpirv, VORN_SHADER_COMPUTE);
    ASSERT_NE(shader.value, 0u);
    vorn_handle compute = vorn_CreateCompute(device, "fill words", shader);
    dispatch_state state;
    state.fill = (vorn_compute *)vorn_GetByHandle(&compute);
    ASSERT_NE(state.fill, nullptr);

    run_frame(context, &state);
    run_frame(context, &state);
    ASSERT_EQ(state.runs, 2u);
    // Two frames can be in flight, so the third begin returns to the first frame's slot, and only
    // then are its timestamps read. This frame stays open for the checks and is ended below
    // without a graph.
    ASSERT_EQ(vorn_BeginFrame(context), 1);  // reads the first frame's queries
    EXPECT_EQ(gpu->failed_reads, 0u);
    const vorn_profile_stat *dispatch = find_stat(gpu->stats, gpu->stat_count, "Dispatch 1");
    const vorn_profile_stat *pass = find_stat(gpu->stats, gpu->stat_count, "Fill");
    ASSERT_NE(dispatch, nullptr);
    ASSERT_NE(pass, nullptr);
    // The times are real measurements here, so only their sign can be checked. Depths are exact:
    // the pass's own zone is at 0 and the task's zone lies inside it at 1.
    EXPECT_GT(dispatch->mean, 0.0);
    EXPECT_EQ(dispatch->depth, 1u);
    EXPECT_EQ(dispatch->queue_type, 0u) << "a zone of a pass task";
    EXPECT_EQ(pass->depth, 0u);
    EXPECT_NE(pass->queue_type, 0u) << "the executor's zone carries the batch's queue type";
    EXPECT_GT(gpu->smoothed_total, 0.0);

    // The frame cycle, the compiler and the executor opened their CPU zones.
    vorn_cpu_profiler *cpu = context->cpu_profiler;
    // The queue zone's number depends on where the pass ran: 0 for the graphics queue, otherwise
    // 1. The string is a named variable because the loop below uses its c_str().
    std::string queue = "Queue " + std::to_string(pass->queue_type == VORN_PASS_QUEUE_GRAPHICS ? 0 : 1);
    for (const char *name : {"Begin Frame", "Semaphore Wait", "Frame Cleanup", "End Frame", "Compile Profiled",
                             "Run Profiled", "Update resources", "Place Transients", "Wave Submission 0",
                             queue.c_str(), "Pass 0", "Fill", "Submit Batch", "Reset Resources",
                             "Retire Transient Views", "Cleanup Frame Graph", "Present Frame", "Release Queues"})
        EXPECT_NE(find_stat(cpu->stats, cpu->stat_count, name), nullptr) << name;
    vorn_EndFrame(context, nullptr);
    vorn_FreeShader(shader);
}

}  // namespace
