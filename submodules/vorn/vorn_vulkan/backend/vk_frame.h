// The Vulkan side of the frame cycle's waits and of frame-graph semaphores.
#pragma once

#include "vk_types.h"

// The context's wait timeline of the current frame in flight reaching its
// value, waited for at most the context's fence time-out: 0 reached (also
// when there is nothing to wait for), 1 timed out, 2 any other failure.
i32 vorn__vk_wait_frame_timeline_timeout(vorn_context *context);
// The same for frame in flight `fif` without a time-out (0 at once when that
// frame in flight has no wait timeline).
i32 vorn__vk_wait_frame_timeline(vorn_context *context, u32 fif);
// Waits, without a time-out and holding no queue, until every semaphore the
// graph's submissions signal (its frame-graph semaphores and its timelines)
// reaches the value its last submission raised it to: after a failed
// execution, for the batches that did go in. 0 when done, 2 on a failure.
i32 vorn__vk_wait_graph_submissions(vorn_frame_graph *graph);
// Waits until the queue a command-queue record holds is idle; nothing when
// it holds none.
void vorn__vk_queue_wait_idle(vorn_context *context, vorn_context_queue *record);
// The record of a frame-graph name, made on first use with its six timeline
// semaphores and entered in the context's map. Null when the name is null or
// anything cannot be made (nothing is left behind).
vorn_frame_graph_semaphores *vorn__vk_get_frame_graph_semaphores(vorn_context *context, const char *name);
// Destroys the record's six semaphores and frees its back end; the caller
// frees the record.
void vorn__vk_cleanup_frame_graph_semaphores(vorn_context *context, vorn_frame_graph_semaphores *record);
// Zeroed 48 bytes from the context allocator: the six semaphore handles of a
// frame-graph semaphores record.
void *vorn__vk_new_context_record48(vorn_context *context);
