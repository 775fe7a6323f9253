// Execution timelines: tagging, and the back end's semaphore.
#include "timeline.h"

#include "../backend/platform_table.h"
#include "device.h"

i32 vorn__init_execution_timeline(vorn_execution_timeline *timeline, vorn_device *device) {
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
    if (!timeline->backend) return;
    vorn_device *device = timeline->device;
    if (device && device->platform && device->platform->cleanup_timeline_semaphore) {
        device->platform->cleanup_timeline_semaphore(timeline);
    }
    timeline->backend = nullptr;
}
