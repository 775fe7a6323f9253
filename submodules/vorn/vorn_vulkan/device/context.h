// Contexts: the renderer's per-window state (its own host memory, two frames
// in flight with their timelines and arenas, the command-queue records). A
// context without a window serves offscreen rendering.
#pragma once

#include "../core/linear_arena.h"
#include "queues.h"
#include "stamp.h"
#include "timeline.h"

struct vorn_device;
struct vorn_vk_context;

// Create flags.
#define VORN_CONTEXT_CREATE_VSYNC 0x4u
#define VORN_CONTEXT_CREATE_NO_WINDOW 0x8u
#define VORN_CONTEXT_CREATE_OVERLAY 0x10u
#define VORN_CONTEXT_CREATE_GPU_PROFILING 0x20u
#define VORN_CONTEXT_CREATE_CPU_PROFILING 0x40u

// Context flags.
#define VORN_CONTEXT_INITIALISED 0x1u
#define VORN_CONTEXT_TOGGLE_VSYNC 0x4u
#define VORN_CONTEXT_VSYNC 0x40u
#define VORN_CONTEXT_IMAGE_ACQUIRED 0x200u
#define VORN_CONTEXT_SUBMITTED 0x400u
#define VORN_CONTEXT_GRAPH_BEGUN 0x800u
#define VORN_CONTEXT_WAIT_FAILED 0x2000u
#define VORN_CONTEXT_IN_FRAME 0x4000u
#define VORN_CONTEXT_NO_WINDOW 0x8000u
#define VORN_CONTEXT_OVERLAY 0x10000u
#define VORN_CONTEXT_GPU_PROFILING 0x20000u
#define VORN_CONTEXT_CPU_PROFILING 0x40000u
#define VORN_CONTEXT_DEVICE_LOST 0x80000u

struct vorn_context_create_info {
    const char *title;
    u64 frame_graph_allocation_size;  // each frame-in-flight arena
    u32 width;
    u32 height;
    i32 x;
    i32 y;
    u32 fence_timeout_ms;
    u32 max_fence_wait_ms;
    u32 surface_format;  // preferred swapchain VkFormat; 0 = B8G8R8A8_SRGB
    u32 flags;           // create flags above
    u64 pool_size;       // the context's first host pool
};

struct vorn_context {
    vorn_object_tag tag;  // vorn__make_tag(VORN_KIND_CONTEXT)
    vorn_vk_context *backend;
    vorn_context_queue *queues[VORN_QUEUE_TYPE_COUNT];  // default record per queue type index
    u32 queue_type_index[VORN_QUEUE_TYPE_COUNT];
    u32 queue_family_index[VORN_QUEUE_TYPE_COUNT];  // position in the device's family list
    u32 queue_type_table[VORN_QUEUE_TYPE_COUNT];
    u32 queue_count;
    u32 frame_counter;
    u32 current_fif;
    u64 fence_timeout_ns;
    vorn_execution_timeline frame_timelines[VORN_FRAMES_IN_FLIGHT];
    vorn_linear_arena frame_arenas[VORN_FRAMES_IN_FLIGHT];
    vorn_pool_list pools;  // regions from the device allocator; the first holds the allocator
    vorn_allocator *allocator;
    std::atomic<u32> vector_id;
    vorn_command_queue_map command_buffer_maps[VORN_QUEUE_TYPE_COUNT];
    u32 flags;
    vorn_device *device;
    u32 device_frame;  // the device's frame counter as read at the last begin-frame
    vorn_context_create_info create_info;
    vorn_allocation_stamp stamp;
};

vorn_context_create_info vorn_CreateContextInfo(void);
// A context without a window: sets the no-window flag in the caller's create
// info. Null on failure.
vorn_context *vorn_CreateHeadlessContext(vorn_device *device, vorn_context_create_info *info);
void vorn_DestroyContext(vorn_context *context);
u32 vorn_CurrentFIF(vorn_context *context);
// Prints the device's report list on the console.
void vorn_PrintReports(vorn_context *context);
