// Frame-graph semaphores: per frame-graph name in a context, one timeline
// semaphore for each frame in flight and queue slot (graphics, compute,
// transfer). The waves of one graph execution order themselves with them: a
// wave's submissions signal them, the next wave waits for the values
// signalled. A record lives until its context is destroyed.
#pragma once

#include "../core/objects.h"

struct vorn_context;
// The Vulkan handle, declared as the Vulkan headers declare it, so that this
// header does not need them.
typedef struct VkSemaphore_T *VkSemaphore;

#define VORN_GRAPH_SEMAPHORE_SLOTS 3u  // queue slots: 0 graphics, 1 compute, 2 transfer
#define VORN_GRAPH_SEMAPHORE_COUNT 6u  // frames in flight x queue slots
// The seed of the name hash that keys the context's map.
#define VORN_GRAPH_SEMAPHORE_SEED 0xabcdef99ull

struct vorn_frame_graph_semaphores {
    vorn_object_tag tag;    // vorn__make_tag(VORN_KIND_FRAME_GRAPH_SEMAPHORES)
    VkSemaphore *backend;   // six handles from the context allocator, index fif * 3 + slot
    u64 values[VORN_GRAPH_SEMAPHORE_COUNT];  // the value the last submission signalling each one reaches
};

inline u32 vorn__graph_semaphore_index(u32 fif, u32 slot) { return fif * VORN_GRAPH_SEMAPHORE_SLOTS + slot; }

// Destroys every record of the context's map through the back end, frees the
// records and the map's arrays. Part of the context clean-up; the GPU must be
// done with the context's work.
void vorn__destroy_frame_graph_semaphores(vorn_context *context);
