// Execution timelines: tagging, and the back end's semaphore.
#include "timeline.h"

#include "../backend/platform_table.h"
#include "../backend/vk_timeline.h"
#include "device.h"

#include <cstddef>

// The fields are set before the first check that can fail, so a timeline that failed here can
// still go through vorn__cleanup_execution_timeline, which finds a null back end and returns.
i32 vorn__initialise_execution_timeline(vorn_execution_timeline *timeline, vorn_device *device) {
    timeline->tag = vorn__make_tag(VORN_KIND_EXECUTION_TIMELINE);
    timeline->device = device;
    timeline->backend = nullptr;
    timeline->value = 0;
    if (!device || !device->platform || !device->platform->create_timeline_semaphore) return 0;
    if (device->platform->create_timeline_semaphore(timeline)) return 1;
    // The back end frees its own record when the semaphore cannot be made.
    timeline->backend = nullptr;
    return 0;
}

void vorn__cleanup_execution_timeline(vorn_execution_timeline *timeline) {
    // Clearing the back end below makes a second call do nothing.
    if (!timeline->backend) return;
    vorn_device *device = timeline->device;
    if (device && device->platform && device->platform->cleanup_timeline_semaphore) {
        device->platform->cleanup_timeline_semaphore(timeline);
    }
    timeline->backend = nullptr;
}

i32 vorn__timeline_reached(vorn_execution_timeline *timeline, u64 value) {
    // A new timeline holds value 0 until something is submitted, so this case is answered without
    // asking the back end.
    if (value == 0) return 1;
    return vorn__vk_timeline_reached(timeline, value) != 0;
}

// --- Timelines of their own ---

vorn_execution_timeline *vorn_CreateExecutionTimeline(vorn_device *device) {
    if (!vorn__has_tag(device, VORN_KIND_DEVICE)) return nullptr;
    auto *timeline =
        (vorn_execution_timeline *)vorn__allocate_zeroed(device->allocator, sizeof(vorn_execution_timeline));
    if (!timeline) return nullptr;
    if (!vorn__initialise_execution_timeline(timeline, device)) {
        // The back end gave back its own record; only the timeline is left.
        vorn__cleanup_execution_timeline(timeline);
        timeline->tag = 0;
        vorn__allocator_free(device->allocator, timeline);
        return nullptr;
    }
    // Counted only on success: the failure path above frees the record itself, because
    // vorn__destroy_execution_timeline would subtract one that was never added.
    device->live_timelines.fetch_add(1, std::memory_order_relaxed);
    return timeline;
}

void vorn_FreeExecutionTimeline(vorn_execution_timeline *timeline) {
    if (!vorn__has_tag(timeline, VORN_KIND_EXECUTION_TIMELINE) || !timeline->device) return;
    // The live count stays unchanged here; it drops when the timeline is destroyed.
    vorn__defer_object(timeline->device, timeline);
}

void vorn__destroy_execution_timeline(vorn_execution_timeline *timeline) {
    vorn_device *device = timeline->device;
    vorn__cleanup_execution_timeline(timeline);
    timeline->tag = 0;
    if (!device) return;
    // The shut-down sweep adds back what it destroys: with two timelines left over, the count
    // falls from 2 to 0 here and returns to 2 for the report.
    device->live_timelines.fetch_sub(1, std::memory_order_relaxed);
    vorn__allocator_free(device->allocator, timeline);
}
