// Transient resources: the images and buffers a graph declares for its own use
// live only between their first and last use in one execution. Each execution
// places them in per-category memory arenas of the context, reusing the ranges
// of transients whose life already ended; each frame in flight has its own
// backing in every arena. A cached graph keeps its images per frame in flight
// and reuses them while their description and placement stay the same.
#pragma once

#include "records.h"

struct vorn_device_memory_pool;

// Memory categories: 0 device-local buffers, 1 host-visible buffers, 2 + n
// images of Vulkan memory type n.
#define VORN_TRANSIENT_DEVICE_BUFFER 0u
#define VORN_TRANSIENT_HOST_BUFFER 1u
#define VORN_TRANSIENT_IMAGE_BASE 2u

struct vorn_transient_arena {
    u32 category;
    u32 borrowed;  // 1 while a graph uses it in a frame in flight
    u32 replacements[VORN_FRAMES_IN_FLIGHT];
    u32 generation[VORN_FRAMES_IN_FLIGHT];
    vorn_frame_graph *owner[VORN_FRAMES_IN_FLIGHT];  // the graph that last borrowed it in that frame in flight
    u64 high_water[VORN_FRAMES_IN_FLIGHT];
    vorn_device_memory_pool *backing[VORN_FRAMES_IN_FLIGHT];
};

// Sizes, places and binds every transient of the graph for this execution.
// 1 when all are placed (or there are none), 0 on failure.
i32 vorn__place_transients(vorn_context *context, vorn_frame_graph *graph, vorn_linear_arena *arena);
// The arena the graph borrowed for `category` in this execution, or null.
vorn_transient_arena *vorn__borrowed_transient_arena(vorn_frame_graph *graph, u32 category);
// The arena the graph uses for `category` in this execution (borrowed on first ask).
vorn_transient_arena *vorn__acquire_transient_arena(vorn_context *context, vorn_frame_graph *graph, u32 category);
// 1 when the arena's backing of frame in flight `fif` holds `size` bytes.
i32 vorn__ensure_transient_arena_backing(vorn_context *context, vorn_transient_arena *arena, u32 fif, u64 size);
// Queues every cached image of the graph's transients for destruction.
void vorn__retire_graph_views(vorn_context *context, vorn_frame_graph *graph);
void vorn__retire_cached_transient_image(vorn_context *context, vorn_resource_node *node,
                                         vorn_transient_image_slot *slot);
// Returns the graph's borrowed arenas at the end of the current frame in flight.
void vorn__retire_transient_arenas(vorn_context *context, vorn_frame_graph *graph);
// Queues a per-mip view array of a transient on the graph's release record.
void vorn__retire_transient_view(vorn_context *context, vorn_frame_graph *graph, vorn_image_view_array *views);
// Destroys every arena of the context with its backings (context clean-up;
// the GPU must be done with them).
void vorn__destroy_transient_arenas(vorn_context *context);
