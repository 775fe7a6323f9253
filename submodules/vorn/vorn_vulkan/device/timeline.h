// Execution timelines: a timeline semaphore and the value its last
// submission will signal. Every device queue and every frame in flight of a
// context embeds one.
//
// Threads: timelines may be created and freed on any thread; a timeline's
// value is raised by the frame thread's submissions.
#pragma once

#include "../core/objects.h"

struct vorn_device;
struct vorn_context;
struct vorn_vk_timeline;

struct vorn_execution_timeline {
    vorn_object_tag tag;        // vorn__make_tag(VORN_KIND_EXECUTION_TIMELINE)
    vorn_device *device;
    vorn_vk_timeline *backend;  // the back end's semaphore record; null when it could not be made
    u64 value;                  // the value the last submission signals
};

// Tags the timeline, sets its device and value 0 and lets the back end make
// its semaphore. 1 on success; on failure the timeline keeps no back end.
i32 vorn__initialise_execution_timeline(vorn_execution_timeline *timeline, vorn_device *device);
// Destroys the semaphore (when there is one) and clears the back end.
void vorn__cleanup_execution_timeline(vorn_execution_timeline *timeline);

// 1 when the timeline's semaphore has reached `value`, without waiting. A
// timeline without a semaphore, a value of 0 and a device that can no longer
// answer count as reached: no work can be pending on them.
i32 vorn__timeline_reached(vorn_execution_timeline *timeline, u64 value);

// A timeline of its own from the device's host memory; null when its
// semaphore cannot be made. The device counts live timelines.
vorn_execution_timeline *vorn_CreateExecutionTimeline(vorn_device *device);
// Queues the timeline for destruction once the frames that may signal it are
// done (vorn_UpdateDevice).
void vorn_FreeExecutionTimeline(vorn_execution_timeline *timeline);
// Destroys a timeline made by vorn_CreateExecutionTimeline at once: its
// semaphore, its record and its place in the device's live count.
void vorn__destroy_execution_timeline(vorn_execution_timeline *timeline);

// What a list of deferred items waits for in one context: the values its two
// frame timelines will reach once every frame that may use the items is done.
struct vorn_timeline_mark {
    vorn_context *context;
    u32 serial;     // the context's serial: another context at the same address has another
    u64 values[2];  // per frame in flight
};
