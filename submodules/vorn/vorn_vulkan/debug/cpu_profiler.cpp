// CPU profile zones: named, nested spans in whole microseconds of the
// platform clock, collected into statistics at each begin-frame.
#include "profiler.h"

#include "../core/timer.h"

#include <cstdarg>
#include <cstring>

static vorn_cpu_profiler *cpu_profiler(vorn_context *context) {
    vorn_cpu_profiler *profiler = context ? context->cpu_profiler : nullptr;
    return profiler && profiler->enabled ? profiler : nullptr;
}

static i64 now_us() { return (i64)vorn_Microsecs(); }

// Opens a zone inside the innermost open one. Its record goes into zones in begin order, while the
// stack keeps its start time and index until the matching end. Depth counts from 1: with two zones
// open, the next gets depth 3.
void vorn_BeginCPUProfileZone(vorn_context *context, const char *format, ...) {
    vorn_cpu_profiler *profiler = cpu_profiler(context);
    if (!profiler) return;
    // A begin beyond the limits is counted, so that its end closes nothing.
    if (profiler->zone_count >= profiler->capacity || profiler->stack_depth >= VORN_PROFILE_CPU_STACK ||
        profiler->dropped_open) {
        profiler->dropped_begins += 1;
        profiler->dropped_open += 1;
        return;
    }
    u32 index = profiler->zone_count++;
    va_list args;
    va_start(args, format);
    vorn__start_profile_zone(&profiler->zones[index], profiler->stack_depth + 1, 0, format, args);
    va_end(args);
    // The clock is read after the name is formatted, so this zone's duration leaves the formatting
    // out; an enclosing zone still includes it.
    profiler->stack_start[profiler->stack_depth] = now_us();
    profiler->stack_zone[profiler->stack_depth] = index;
    profiler->stack_depth += 1;
}

// Ends match begins last in, first out. While a dropped begin is open, later begins are dropped
// too, so the dropped ones are the innermost and are paid off before the stack is popped. An end
// with nothing open does nothing.
void vorn_EndCPUProfileZone(vorn_context *context) {
    vorn_cpu_profiler *profiler = cpu_profiler(context);
    if (!profiler) return;
    if (profiler->dropped_open) {
        profiler->dropped_open -= 1;
        return;
    }
    if (!profiler->stack_depth) return;
    profiler->stack_depth -= 1;
    u32 index = profiler->stack_zone[profiler->stack_depth];
    // A zone begun at 5000 and ended at 5250 gets 250.0, the time of its nested zones included.
    profiler->zones[index].duration = (f64)(now_us() - profiler->stack_start[profiler->stack_depth]);
}

// Dropped begins count towards the mark because they expect ends too: two zones on the stack and
// one dropped give 3.
u32 vorn__cpu_profile_mark(vorn_context *context) {
    vorn_cpu_profiler *profiler = cpu_profiler(context);
    return profiler ? profiler->stack_depth + profiler->dropped_open : 0;
}

// Closes what was opened since the mark was taken, innermost first. Each end lowers the sum by
// one, so five open with a mark of 3 takes two ends.
void vorn__cpu_profile_unwind(vorn_context *context, u32 mark) {
    vorn_cpu_profiler *profiler = cpu_profiler(context);
    while (profiler && profiler->stack_depth + profiler->dropped_open > mark) vorn_EndCPUProfileZone(context);
}

// --- Collection ---

void vorn__cpu_profile_collect(vorn_context *context) {
    vorn_cpu_profiler *profiler = cpu_profiler(context);
    if (!profiler) return;
    // Zones still open get a duration up to now before they are read below.
    vorn__cpu_profile_unwind(context, 0);
    u32 count = profiler->zone_count;
    if (count) {
        memcpy(profiler->last_zones, profiler->zones, sizeof(vorn_profile_zone) * count);
        profiler->last_total = vorn__profile_frame_total(profiler->zones, count);
        profiler->stat_count =
            vorn__fold_profile_zones(profiler->stats, profiler->stat_count, profiler->zones, count, profiler->alpha);
        profiler->smoothed_total =
            vorn__smooth_profile_total(profiler->smoothed_total, profiler->last_total, profiler->alpha);
    } else {
        // A frame without zones clears the last total but leaves the statistics and the smoothed
        // total as they were.
        profiler->last_total = 0.0;
    }
    profiler->last_zone_count = count;
    profiler->zone_count = 0;
    profiler->stack_depth = 0;
    profiler->dropped_begins = 0;
    profiler->collected_at = now_us();
}

// --- Set-up and clean-up ---

i32 vorn__initialise_cpu_profiler(vorn_context *context) {
    // The context changes only after the allocation has succeeded, and the zeroed memory gives an
    // empty stack and no zones.
    if (!context || !context->allocator) return 0;
    auto *profiler = (vorn_cpu_profiler *)vorn__allocate_zeroed(context->allocator, sizeof(vorn_cpu_profiler));
    if (!profiler) return 0;
    profiler->capacity = VORN_PROFILE_MAX_ZONES;
    profiler->alpha = 0.1f;
    profiler->enabled = 1;
    profiler->collected_at = now_us();
    context->cpu_profiler = profiler;
    context->flags |= VORN_CONTEXT_CPU_PROFILING;
    return 1;
}

void vorn__cleanup_cpu_profiler(vorn_context *context) {
    if (!context || !context->cpu_profiler) return;
    vorn__allocator_free(context->allocator, context->cpu_profiler);
    context->cpu_profiler = nullptr;
    context->flags &= ~VORN_CONTEXT_CPU_PROFILING;
}

// Both profilers in one call each for the context's creation, clean-up and
// begin-frame.
void vorn__initialise_profilers(vorn_context *context) {
    if (!context) return;
    u32 flags = context->create_info.flags;
    // Failures are not passed on: the profiler's flag is not set, and collection goes by the
    // flags.
    if (flags & VORN_CONTEXT_CREATE_CPU_PROFILING) vorn__initialise_cpu_profiler(context);
    if (flags & VORN_CONTEXT_CREATE_GPU_PROFILING) vorn__initialise_gpu_profiler(context);
}

void vorn__cleanup_profilers(vorn_context *context) {
    vorn__cleanup_gpu_profiler(context);
    vorn__cleanup_cpu_profiler(context);
}

void vorn__collect_profiles(vorn_context *context) {
    if (!context) return;
    if (context->flags & VORN_CONTEXT_GPU_PROFILING) vorn__gpu_profile_collect(context);
    if (context->flags & VORN_CONTEXT_CPU_PROFILING) vorn__cpu_profile_collect(context);
}
