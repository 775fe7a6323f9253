// GPU profile zones: pairs of timestamp queries in the command buffers of a
// frame in flight, read back when begin-frame has waited for that frame in
// flight again (its queries are complete then, so the read never waits).
#include "profiler.h"

#include "../backend/platform_table.h"
#include "../graph/records.h"

#include <cstdarg>
#include <cstring>

static vorn_gpu_profiler_state *gpu_profiler(vorn_context *context) {
    vorn_gpu_profiler_state *profiler = context ? context->gpu_profiler : nullptr;
    return profiler && profiler->enabled && profiler->queries.queries ? profiler : nullptr;
}

static vorn_gpu_profiler_state *list_profiler(vorn_command_list *list) {
    if (!list || !list->gpu_timestamps || !list->context || !list->device) return nullptr;
    auto *profiler = (vorn_gpu_profiler_state *)list->gpu_timestamps;
    return profiler->enabled && profiler->queries.queries ? profiler : nullptr;
}

static void write_timestamp(vorn_command_list *list, vorn_gpu_profiler_state *profiler, u32 query, u32 end) {
    vorn_platform *platform = list->device->platform;
    u32 fif = list->context->current_fif & 1;
    if (platform && platform->write_timestamp) platform->write_timestamp(list, &profiler->queries, fif, query, end);
}

// Takes the next two queries of the frame in flight and names their zone;
// the begin query, or VORN_PROFILE_NO_QUERY when the frame's pool is full.
static u32 open_zone(vorn_command_list *list, vorn_gpu_profiler_state *profiler, const char *format, va_list args,
                     u32 queue_type, u32 depth) {
    u32 fif = list->context->current_fif & 1;
    u32 query = profiler->query_count[fif];
    if (query + 2 > profiler->queries.query_capacity) return VORN_PROFILE_NO_QUERY;
    write_timestamp(list, profiler, query, 0);
    vorn__start_profile_zone(&profiler->frame_zones[fif][query / 2], depth, queue_type, format, args);
    profiler->query_count[fif] = query + 2;
    return query;
}

static u32 open_zone_named(vorn_command_list *list, vorn_gpu_profiler_state *profiler, u32 queue_type, u32 depth,
                           const char *format, ...) {
    va_list args;
    va_start(args, format);
    u32 query = open_zone(list, profiler, format, args, queue_type, depth);
    va_end(args);
    return query;
}

void vorn_BeginGPUProfileZone(vorn_command_list *list, const char *format, ...) {
    vorn_gpu_profiler_state *profiler = list_profiler(list);
    if (!profiler) return;
    u32 query = VORN_PROFILE_NO_QUERY;
    if (profiler->stack_depth < VORN_PROFILE_GPU_STACK) {
        va_list args;
        va_start(args, format);
        query = open_zone(list, profiler, format, args, 0, profiler->stack_depth + 1);
        va_end(args);
    }
    // A begin beyond the limits is counted, so that its end closes nothing.
    if (query == VORN_PROFILE_NO_QUERY) profiler->dropped_open += 1;
    else profiler->stack[profiler->stack_depth++] = query;
}

void vorn_EndGPUProfileZone(vorn_command_list *list) {
    vorn_gpu_profiler_state *profiler = list_profiler(list);
    if (!profiler) return;
    if (profiler->dropped_open) {
        profiler->dropped_open -= 1;
        return;
    }
    if (!profiler->stack_depth) return;
    u32 query = profiler->stack[--profiler->stack_depth];
    write_timestamp(list, profiler, query + 1, 1);
}

// --- The executor's zones ---

void *vorn__gpu_timestamps(vorn_context *context) { return gpu_profiler(context); }

const char *vorn__group_zone_name(const vorn_pass_group *group) {
    if (!group || !vorn__vector_count(group->passes) || !group->passes[0] || !group->passes[0]->name) return "unknown";
    return group->passes[0]->name;
}

u32 vorn__begin_group_gpu_zone(vorn_command_list *list, const vorn_pass_group *group, u32 queue_type) {
    vorn_gpu_profiler_state *profiler = list_profiler(list);
    if (!profiler) return VORN_PROFILE_NO_QUERY;
    return open_zone_named(list, profiler, queue_type, 0, "%s", vorn__group_zone_name(group));
}

// A task zone left open would leave its end query unwritten, and the frame's
// results could then never all be read.
void vorn__end_group_gpu_zone(vorn_command_list *list, u32 query) {
    vorn_gpu_profiler_state *profiler = list_profiler(list);
    if (!profiler) return;
    while (profiler->stack_depth) vorn_EndGPUProfileZone(list);
    profiler->dropped_open = 0;
    if (query != VORN_PROFILE_NO_QUERY) write_timestamp(list, profiler, query + 1, 1);
}

// --- Collection ---

// Durations of the frame's zones from its ticks; the frame's total spans the
// earliest begin to the latest end.
static void convert_zones(vorn_gpu_profiler_state *profiler, u32 fif, u32 queries) {
    const u64 *ticks = profiler->queries.results[fif];
    f64 period = profiler->queries.timestamp_period;
    u64 first = UINT64_MAX, last = 0;
    u32 count = queries / 2;
    for (u32 i = 0; i < count; ++i) {
        u64 begin = ticks[2 * i], end = ticks[2 * i + 1];
        vorn_profile_zone *zone = &profiler->collected[i];
        *zone = profiler->frame_zones[fif][i];
        zone->duration = end > begin ? (f64)(end - begin) * period / 1000.0 : 0.0;
        if (begin < first) first = begin;
        if (end > last) last = end;
    }
    profiler->collected_count = count;
    profiler->frame_total = count && last > first ? (f64)(last - first) * period / 1000.0 : 0.0;
}

// Reads the results of the frame in flight begin-frame has just waited for.
// Results that are not all available (work that never ran) mean no zones
// this frame; the device is then idle before the pool is reset.
static bool read_frame(vorn_context *context, vorn_gpu_profiler_state *profiler, u32 fif) {
    u32 queries = profiler->query_count[fif] & ~1u;
    profiler->collected_count = 0;
    profiler->frame_total = 0.0;
    if (!queries) return true;
    vorn_platform *platform = context->device->platform;
    if (!platform->read_timestamps || !platform->read_timestamps(&profiler->queries, fif, queries)) {
        profiler->failed_reads += 1;
        if (platform->wait_device_idle) platform->wait_device_idle(context->device);
        return false;
    }
    convert_zones(profiler, fif, queries);
    return true;
}

void vorn__gpu_profile_collect(vorn_context *context) {
    vorn_gpu_profiler_state *profiler = gpu_profiler(context);
    if (!profiler) return;
    u32 fif = context->current_fif & 1;
    if (read_frame(context, profiler, fif)) {
        f64 alpha = profiler->alpha;
        profiler->stat_count = vorn__fold_profile_zones(profiler->stats, profiler->stat_count, profiler->collected,
                                                        profiler->collected_count, alpha);
        profiler->smoothed_total = vorn__smooth_profile_total(profiler->smoothed_total, profiler->frame_total, alpha);
    }
    vorn_platform *platform = context->device->platform;
    if (platform->reset_query_pool) platform->reset_query_pool(&profiler->queries, fif);
    profiler->query_count[fif] = 0;
    profiler->stack_depth = 0;
    profiler->dropped_open = 0;
}

// --- Set-up and clean-up ---

i32 vorn__initialise_gpu_profiler(vorn_context *context) {
    if (!context || !context->allocator || !context->device || !context->device->platform) return 0;
    vorn_platform *platform = context->device->platform;
    if (!platform->create_query_pools) return 0;
    auto *profiler =
        (vorn_gpu_profiler_state *)vorn__allocate_zeroed(context->allocator, sizeof(vorn_gpu_profiler_state));
    if (!profiler) return 0;
    profiler->queries.query_capacity = VORN_PROFILE_QUERY_CAPACITY;
    if (!platform->create_query_pools(context, &profiler->queries)) {
        vorn__allocator_free(context->allocator, profiler);
        return 0;
    }
    profiler->alpha = 0.1f;
    profiler->enabled = 1;
    context->gpu_profiler = profiler;
    context->flags |= VORN_CONTEXT_GPU_PROFILING;
    return 1;
}

// The pools go first, then the result arrays and the pools' record, then the
// state. The callers waited for the device.
void vorn__cleanup_gpu_profiler(vorn_context *context) {
    vorn_gpu_profiler_state *profiler = context ? context->gpu_profiler : nullptr;
    if (!profiler) return;
    vorn_platform *platform = context->device->platform;
    vorn_vk_query_record *record = profiler->queries.queries;
    if (record) {
        if (platform->cleanup_query_pools) platform->cleanup_query_pools(&profiler->queries);
        for (u32 fif = 0; fif < VORN_FRAMES_IN_FLIGHT; ++fif)
            if (record->results[fif]) vorn__allocator_free(context->allocator, record->results[fif]);
        vorn__allocator_free(context->allocator, record);
    }
    vorn__allocator_free(context->allocator, profiler);
    context->gpu_profiler = nullptr;
    context->flags &= ~VORN_CONTEXT_GPU_PROFILING;
}
