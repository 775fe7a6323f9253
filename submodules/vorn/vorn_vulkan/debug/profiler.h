// CPU and GPU profiling of a context (create flags 0x40 and 0x20).
//
// CPU zones are named, nested spans timed with the platform clock; GPU zones
// are pairs of timestamp queries written into the command buffer of a pass.
// Each frame's zones are folded into per-zone running statistics (smoothed
// mean and variance) that the two debug-overlay panels show. Every array is
// made once with its fixed capacity: opening a zone never allocates, and
// zones beyond the limits are simply not recorded.
//
// Profiling belongs to the thread that drives the context's frames; GPU zone
// calls happen on the thread recording the passes.
#pragma once

#include "../backend/vk_types.h"

#include <cstdarg>

struct vorn_command_list;
struct vorn_pass_group;

#define VORN_PROFILE_NAME_SIZE 64u
#define VORN_PROFILE_MAX_ZONES 256u      // per frame, and statistics kept
#define VORN_PROFILE_CPU_STACK 16u       // open CPU zones
#define VORN_PROFILE_GPU_STACK 8u        // open GPU zones opened by pass tasks
#define VORN_PROFILE_QUERY_CAPACITY 512u  // two queries per GPU zone
#define VORN_PROFILE_NO_QUERY 0xFFFFFFFFu

// One measured zone of a frame.
struct vorn_profile_zone {
    char name[VORN_PROFILE_NAME_SIZE];  // formatted, at most 63 characters
    f64 duration;                       // microseconds
    // CPU zones: nesting depth, 1 for an outermost zone. GPU zones: 0 for the
    // executor's zone of a pass group; for zones opened by pass tasks, the
    // count of open task zones including itself.
    u32 depth;
    // GPU zones: queue type bits of the batch (1 graphics, 2 compute, 4
    // transfer) for the executor's zones, 0 for zones of pass tasks.
    u32 queue_type;
};

// The running statistics of one zone, matched across frames by name and depth.
struct vorn_profile_stat {
    char name[VORN_PROFILE_NAME_SIZE];
    f64 mean;      // smoothed duration, microseconds
    f64 variance;  // smoothed squared deviation
    u32 queue_type;
    u32 depth;
    u32 seen;  // 1 when matched in the frame folded last
};

struct vorn_cpu_profiler {
    vorn_profile_zone zones[VORN_PROFILE_MAX_ZONES];  // the current frame's
    u32 zone_count;
    u32 capacity;
    i64 stack_start[VORN_PROFILE_CPU_STACK];  // microseconds
    u32 stack_zone[VORN_PROFILE_CPU_STACK];
    u32 stack_depth;
    // Begins refused this frame (beyond the limits), and how many of them
    // still wait for their end call, which then closes nothing.
    u32 dropped_begins;
    u32 dropped_open;
    vorn_profile_zone last_zones[VORN_PROFILE_MAX_ZONES];
    u32 last_zone_count;
    f64 last_total;  // microseconds
    vorn_profile_stat stats[VORN_PROFILE_MAX_ZONES];
    u32 stat_count;
    f64 smoothed_total;
    f32 alpha;
    i64 collected_at;  // microseconds, when the last collection ended
    i32 enabled;
};

struct vorn_gpu_profiler_state {
    vorn_gpu_profiler queries;  // pools, result arrays and tick period (the back end's)
    u32 query_count[VORN_FRAMES_IN_FLIGHT];  // queries written per frame in flight
    vorn_profile_zone frame_zones[VORN_FRAMES_IN_FLIGHT][VORN_PROFILE_MAX_ZONES];
    vorn_profile_zone collected[VORN_PROFILE_MAX_ZONES];  // of the frame read last
    u32 collected_count;
    f64 frame_total;  // microseconds
    vorn_profile_stat stats[VORN_PROFILE_MAX_ZONES];
    u32 stat_count;
    f64 smoothed_total;
    f32 alpha;
    u32 enabled;
    u32 stack[VORN_PROFILE_GPU_STACK];  // open task zones' begin queries
    u32 stack_depth;
    // Task-zone begins refused (beyond the limits) that still wait for their
    // end call, which then closes nothing.
    u32 dropped_open;
    u32 failed_reads;  // frames whose results were not all available
};

// --- Zones ---

// Opens a CPU zone with a printf-formatted name (nothing while CPU profiling
// is off, after 256 zones this frame or with 16 zones open).
void vorn_BeginCPUProfileZone(vorn_context *context, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Closes the innermost open CPU zone. The end of a begin that was not
// recorded closes nothing.
void vorn_EndCPUProfileZone(vorn_context *context);
// Opens a GPU zone in the pass's command buffer (nothing unless the executor
// gave the pass context the GPU profiler, or with 8 task zones open or the
// frame's queries used up).
void vorn_BeginGPUProfileZone(vorn_command_list *list, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Closes the innermost open GPU zone. The end of a begin that was not
// recorded closes nothing.
void vorn_EndGPUProfileZone(vorn_command_list *list);

// The open CPU zones plus the refused begins still waiting for their end; the
// executor closes down to the mark it took when an execution stops early.
u32 vorn__cpu_profile_mark(vorn_context *context);
void vorn__cpu_profile_unwind(vorn_context *context, u32 mark);

// --- The executor's zones ---

// What a pass context's gpu_timestamps gets: the GPU profiler while GPU
// profiling is on, else null.
void *vorn__gpu_timestamps(vorn_context *context);
// The zone name of a group: its first pass's name, "unknown" without one.
const char *vorn__group_zone_name(const vorn_pass_group *group);
// Writes a group's begin timestamp, naming the zone after the group with the
// batch's queue type bits; the query index, VORN_PROFILE_NO_QUERY when none.
u32 vorn__begin_group_gpu_zone(vorn_command_list *list, const vorn_pass_group *group, u32 queue_type);
// Closes the zones the group's tasks left open, then writes the group's end
// timestamp when its begin was written.
void vorn__end_group_gpu_zone(vorn_command_list *list, u32 query);

// --- Set-up, collection and clean-up ---

// Sets up the profilers the create flags ask for and the context flags
// 0x40000 / 0x20000 of those that work; a profiler that cannot be made stays
// off without failing the context.
void vorn__initialise_profilers(vorn_context *context);
i32 vorn__initialise_cpu_profiler(vorn_context *context);
i32 vorn__initialise_gpu_profiler(vorn_context *context);
void vorn__cleanup_profilers(vorn_context *context);
void vorn__cleanup_cpu_profiler(vorn_context *context);
void vorn__cleanup_gpu_profiler(vorn_context *context);
// Begin-frame, once the frame in flight's slot was waited for: the GPU
// profile, then the CPU profile.
void vorn__collect_profiles(vorn_context *context);
void vorn__cpu_profile_collect(vorn_context *context);
void vorn__gpu_profile_collect(vorn_context *context);

// --- Statistics (pure) ---

// Fills a zone as it opens: its name printf-formatted (cut to 63 characters,
// empty when formatting fails or without a format), its depth and queue
// type, no duration yet.
void vorn__start_profile_zone(vorn_profile_zone *zone, u32 depth, u32 queue_type, const char *format, va_list args);

// Folds a frame's zones into the statistics (capacity VORN_PROFILE_MAX_ZONES)
// with smoothing factor `alpha`: matched by name and depth, unmatched
// statistics removed, the rest in the frame's zone order. The new count.
u32 vorn__fold_profile_zones(vorn_profile_stat *stats, u32 stat_count, const vorn_profile_zone *zones,
                             u32 zone_count, f64 alpha);
// The sum of the positive durations of the outermost zones (those of the
// smallest depth); 0 without zones.
f64 vorn__profile_frame_total(const vorn_profile_zone *zones, u32 count);
// The smoothed total after a frame of `total` (the total itself at first).
f64 vorn__smooth_profile_total(f64 smoothed, f64 total, f64 alpha);

// --- Overlay panels ---

// Where the panels draw: the debug overlay, or a test's recorder.
struct vorn_profile_panel_sink {
    void (*rect)(void *user, f32 x, f32 y, f32 width, f32 height, u32 colour);
    void (*text)(void *user, const char *text, f32 x, f32 y, u32 colour);
    void *user;
};
// The verdict of the comparison line and its colour for a CPU total `cpu`
// and a GPU total `gpu`: "GPU bound", "CPU bound" or "Balanced".
const char *vorn__profile_verdict(f64 cpu, f64 gpu, u32 *colour);
// The panels drawn from the profilers' statistics; either profiler may be
// null or off. Nothing is drawn when the panel's profiler has no statistics.
void vorn__draw_cpu_profile_panel(const vorn_cpu_profiler *cpu, const vorn_gpu_profiler_state *gpu,
                                  const vorn_profile_panel_sink *sink);
void vorn__draw_gpu_profile_panel(const vorn_gpu_profiler_state *gpu, const vorn_cpu_profiler *cpu,
                                  const vorn_profile_panel_sink *sink);
// The panels into the context's debug overlay (nothing unless the overlay and
// the panel's profiler are on).
void vorn__draw_cpu_profile_overlay(vorn_context *context);
void vorn__draw_gpu_profile_overlay(vorn_context *context);
