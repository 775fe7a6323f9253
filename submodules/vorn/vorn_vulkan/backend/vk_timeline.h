// Reading an execution timeline's semaphore, and waiting for it.
#pragma once

#include "../core/platform.h"

struct vorn_execution_timeline;

// 1 when the timeline's semaphore counter has reached `value`, 0 when not
// yet, -1 when it cannot be read (no semaphore, no device, or an error such as
// a lost device; the error is logged).
i32 vorn__vk_timeline_reached(vorn_execution_timeline *timeline, u64 value);
// Waits at most `timeout_ns` for the timeline's semaphore counter to reach
// `value`: 0 reached, 1 timed out, 2 any other failure (also no semaphore or
// no device).
i32 vorn__vk_wait_timeline_ns(vorn_execution_timeline *timeline, u64 value, u64 timeout_ns);
