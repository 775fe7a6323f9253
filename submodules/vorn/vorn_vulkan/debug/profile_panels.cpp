// The two profile panels of the debug overlay: the GPU panel at the top left
// with a line comparing the CPU and GPU frame totals, the CPU panel below it.
// One row per statistic: the zone's name indented by depth, its smoothed
// mean, and a bar whose length is the mean against the largest one and whose
// colour turns red as the zone varies more. Coordinates are overlay pixels;
// colours hold red in the lowest byte and alpha in the highest.
#include "profiler.h"

#include "../graph/records.h"
#include "overlay.h"

#include <cmath>
#include <cstdio>

namespace {

struct rgb {
    f64 r, g, b;
};

constexpr u32 PANEL_BACKGROUND = 0xCC000000u;
constexpr u32 TITLE_COLOUR = 0xFFAAAAAAu;
constexpr u32 DASH_COLOUR = 0xFF888888u;
constexpr u32 OUTER_NAME_COLOUR = 0xFFFFFFFFu;
constexpr u32 INNER_NAME_COLOUR = 0xFFBBBBBBu;
constexpr u32 MEAN_COLOUR = 0xFFDDDDDDu;
constexpr rgb UNSTABLE = {255, 68, 34};  // the bar colour of a zone that varies as much as it lasts

}  // namespace

static void rect(const vorn_profile_panel_sink *sink, f32 x, f32 y, f32 w, f32 h, u32 colour) {
    if (sink->rect) sink->rect(sink->user, x, y, w, h, colour);
}

static void text(const vorn_profile_panel_sink *sink, const char *string, f32 x, f32 y, u32 colour) {
    if (sink->text) sink->text(sink->user, string, x, y, colour);
}

static u32 pack(rgb colour, u32 alpha) {
    return (u32)colour.r | (u32)colour.g << 8 | (u32)colour.b << 16 | alpha << 24;
}

// How much the zone varies against its length, 0..1.
static f64 variation(const vorn_profile_stat *stat) {
    if (stat->mean <= 0.001) return 0.0;
    f64 w = sqrt(stat->variance > 0.0 ? stat->variance : 0.0) / stat->mean;
    return w < 1.0 ? w : 1.0;
}

static rgb blend(rgb base, f64 w) {
    return rgb{w * UNSTABLE.r + (1.0 - w) * base.r, w * UNSTABLE.g + (1.0 - w) * base.g,
               w * UNSTABLE.b + (1.0 - w) * base.b};
}

static f64 largest_mean(const vorn_profile_stat *stats, u32 count) {
    f64 largest = 0.001;
    for (u32 i = 0; i < count; ++i)
        if (stats[i].mean > largest) largest = stats[i].mean;
    return largest;
}

// Microseconds as text, in milliseconds from 1000 on, the number
// right-aligned in `width` characters.
static void format_duration(char *out, u32 size, f64 micros, int width) {
    if (micros >= 1000.0) snprintf(out, size, "%*.2fms", width, micros / 1000.0);
    else snprintf(out, size, "%*.1fus", width, micros);
}

static void title(const vorn_profile_panel_sink *sink, const char *which, f64 total, f32 x, f32 y) {
    char duration[64], line[96];
    format_duration(duration, sizeof duration, total, 0);
    snprintf(line, sizeof line, "%s Profile - Total: %s", which, duration);
    text(sink, line, x, y, TITLE_COLOUR);
}

// One statistic's row: the dash of an inner zone, the name, the mean and the bar.
struct row_style {
    bool inner;       // indented with a dash, dimmer name and bar
    f32 mean_x, bar_x;
    u32 bar_colour;
};

static void row(const vorn_profile_panel_sink *sink, const vorn_profile_stat *stat, f32 y, f64 largest,
                const row_style *style) {
    f32 indent = 12.0f * (f32)stat->depth;
    if (style->inner) text(sink, "-", indent - 2.0f, y, DASH_COLOUR);
    const char *name = stat->name[0] ? stat->name : "???";
    text(sink, name, indent + 10.0f, y, style->inner ? INNER_NAME_COLOUR : OUTER_NAME_COLOUR);
    char mean[32];
    format_duration(mean, sizeof mean, stat->mean, 7);
    text(sink, mean, style->mean_x, y, MEAN_COLOUR);
    f64 width = stat->mean / largest * 120.0;
    rect(sink, style->bar_x, y, (f32)(width > 2.0 ? width : 2.0), 8.0f, style->bar_colour);
}

// --- The verdict ---

const char *vorn__profile_verdict(f64 cpu, f64 gpu, u32 *colour) {
    u32 chosen = 0xFF44CC44u;
    const char *verdict = "Balanced";
    if (gpu > 1.2 * cpu) {
        chosen = 0xFFCC8844u;
        verdict = "GPU bound";
    } else if (cpu > 1.2 * gpu) {
        chosen = 0xFFCCAA44u;
        verdict = "CPU bound";
    }
    if (colour) *colour = chosen;
    return verdict;
}

// --- The panels ---

static bool gpu_has_stats(const vorn_gpu_profiler_state *gpu) { return gpu && gpu->enabled && gpu->stat_count; }
static bool cpu_has_stats(const vorn_cpu_profiler *cpu) { return cpu && cpu->enabled && cpu->stat_count; }

void vorn__draw_cpu_profile_panel(const vorn_cpu_profiler *cpu, const vorn_gpu_profiler_state *gpu,
                                  const vorn_profile_panel_sink *sink) {
    if (!sink || !cpu_has_stats(cpu)) return;
    u32 n = cpu->stat_count;
    f32 top = gpu_has_stats(gpu) ? 12.0f * (f32)gpu->stat_count + 72.0f : 30.0f;
    f64 largest = largest_mean(cpu->stats, n);
    rect(sink, 6.0f, top - 14.0f, 460.0f, 12.0f * (f32)n + 22.0f, PANEL_BACKGROUND);
    title(sink, "CPU", cpu->smoothed_total, 10.0f, top - 11.0f);
    for (u32 j = 0; j < n; ++j) {
        const vorn_profile_stat *stat = &cpu->stats[j];
        f64 w = variation(stat);
        row_style style = {stat->depth > 1, 254.0f, 338.0f, 0};
        style.bar_colour = pack(blend(rgb{68, 170, 204}, w), style.inner ? 0x88u : 0xCCu);
        row(sink, stat, top + 12.0f * (f32)j + 1.0f, largest, &style);
    }
}

static rgb queue_colour(u32 queue_type) {
    if (queue_type == VORN_PASS_QUEUE_COMPUTE) return rgb{68, 204, 68};
    if (queue_type == VORN_PASS_QUEUE_TRANSFER) return rgb{68, 68, 204};
    return rgb{204, 136, 68};
}

// "CPU: 1.23ms  GPU: 4.56ms  [GPU bound]" in the verdict's colour.
static void comparison_line(const vorn_profile_panel_sink *sink, f64 cpu_total, f64 gpu_total) {
    u32 colour = 0;
    const char *verdict = vorn__profile_verdict(cpu_total, gpu_total, &colour);
    char line[128];
    snprintf(line, sizeof line, "CPU: %.2fms  GPU: %.2fms  [%s]", cpu_total / 1000.0, gpu_total / 1000.0, verdict);
    text(sink, line, 10.0f, 31.0f, colour);
}

void vorn__draw_gpu_profile_panel(const vorn_gpu_profiler_state *gpu, const vorn_cpu_profiler *cpu,
                                  const vorn_profile_panel_sink *sink) {
    if (!sink || !gpu_has_stats(gpu)) return;
    u32 n = gpu->stat_count;
    bool compare = cpu_has_stats(cpu);
    f64 largest = largest_mean(gpu->stats, n);
    rect(sink, 6.0f, 16.0f, 380.0f, 12.0f * (f32)n + 22.0f + (compare ? 12.0f : 0.0f), PANEL_BACKGROUND);
    title(sink, "GPU", gpu->smoothed_total, 10.0f, 19.0f);
    if (compare) comparison_line(sink, cpu->smoothed_total, gpu->smoothed_total);
    f32 rows = compare ? 42.0f : 30.0f;
    for (u32 i = 0; i < n; ++i) {
        const vorn_profile_stat *stat = &gpu->stats[i];
        f64 w = variation(stat);
        row_style style = {stat->depth != 0, 174.0f, 258.0f, 0};
        style.bar_colour = pack(blend(queue_colour(stat->queue_type), w), style.inner ? 0x88u : 0xCCu);
        row(sink, stat, rows + 12.0f * (f32)i + 1.0f, largest, &style);
    }
}

// --- Into the debug overlay ---

static void overlay_rect(void *user, f32 x, f32 y, f32 w, f32 h, u32 colour) {
    vorn__overlay_rect((vorn_context *)user, x, y, w, h, colour);
}

static void overlay_text(void *user, const char *string, f32 x, f32 y, u32 colour) {
    vorn__overlay_text((vorn_context *)user, string, x, y, colour);
}

static bool overlay_on(vorn_context *context) { return context && (context->flags & VORN_CONTEXT_OVERLAY); }

void vorn__draw_cpu_profile_overlay(vorn_context *context) {
    if (!overlay_on(context) || !(context->flags & VORN_CONTEXT_CPU_PROFILING)) return;
    vorn_profile_panel_sink sink = {overlay_rect, overlay_text, context};
    vorn__draw_cpu_profile_panel(context->cpu_profiler, context->gpu_profiler, &sink);
}

void vorn__draw_gpu_profile_overlay(vorn_context *context) {
    if (!overlay_on(context) || !(context->flags & VORN_CONTEXT_GPU_PROFILING)) return;
    vorn_profile_panel_sink sink = {overlay_rect, overlay_text, context};
    vorn__draw_gpu_profile_panel(context->gpu_profiler, context->cpu_profiler, &sink);
}
