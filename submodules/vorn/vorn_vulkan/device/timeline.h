// Execution timelines: a timeline semaphore and the value its last
// submission will signal. Every device queue and every frame in flight of a
// context embeds one.
#pragma once

#include "../core/objects.h"

struct vorn_device;
struct vorn_vk_timeline;

struct vorn_execution_timeline {
    vorn_object_tag tag;        // vorn__make_tag(VORN_KIND_EXECUTION_TIMELINE)
    vorn_device *device;
    vorn_vk_timeline *backend;  // the back end's semaphore record; null when it could not be made
    u64 value;                  // the value the last submission signals
};

// Tags the timeline, sets its device and value 0 and lets the back end make
// its semaphore. 1 on success; on failure the timeline keeps no back end.
i32 vorn__init_execution_timeline(vorn_execution_timeline *timeline, vorn_device *device);
// Destroys the semaphore (when there is one) and clears the back end.
void vorn__cleanup_execution_timeline(vorn_execution_timeline *timeline);

// A timeline of its own from the device's host memory; null when its
// semaphore cannot be made. The device counts live timelines.
vorn_execution_timeline *vorn_CreateExecutionTimeline(vorn_device *device);
// Queues the timeline for destruction once the frames that may signal it are
// done (vorn_UpdateDevice).
void vorn_FreeExecutionTimeline(vorn_execution_timeline *timeline);

