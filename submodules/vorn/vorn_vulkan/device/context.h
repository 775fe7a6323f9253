// Contexts: the renderer's per-window state (its own host memory, two frames
// in flight with their timelines and arenas, the command-queue records). A
// context without a window serves offscreen rendering.
//
// Threads: a context may be made (vorn_CreateContext,
// vorn_CreateHeadlessContext) and destroyed (vorn_DestroyContext, which waits
// for the device) on any thread; the device's list of contexts is locked.
// Everything that moves a context's frames - vorn_BeginFrame, vorn_EndFrame,
// declaring, executing and flushing its graphs, its layers and uniform
// buffers - runs on the frame thread (device.h): vorn_UpdateDevice reads every
// context's frame timelines, which those calls raise.
#pragma once

#include "../core/linear_arena.h"
#include "../core/resource_store.h"
#include "../core/sorted_keys.h"
#include "queues.h"
#include "stamp.h"
#include "timeline.h"
#include "window.h"

struct vorn_device;
struct vorn_vk_context;
struct vorn_swapchain;
struct vorn_set_layout;
struct vorn_image;
struct vorn_image_view;
struct vorn_image_view_array;
struct vorn_frame_graph;
struct vorn_frame_graph_semaphores;
struct vorn_pipeline;
struct vorn_transient_arena;
struct vorn_cpu_profiler;
struct vorn_gpu_profiler_state;
struct vorn_debug_overlay;

// Called while begin-frame waits for a frame in flight: the milliseconds
// waited so far, the attempt (0 first) and the user data. 0 gives up.
typedef u32 (*vorn_fence_timeout_callback)(u32 elapsed_ms, u32 attempt, void *user_data);

// A bindless index to give back when its frame in flight comes round again.
struct vorn_bindless_release {
    vorn_set_layout *layout;
    u32 index;
    u32 binding;
};

// One entry of a context's frame-graph cache: the arena block that holds the
// graph and everything it declared and compiled, and the graph.
struct vorn_cached_graph {
    void *block;
    vorn_frame_graph *graph;
};

// A transient arena lent to a graph, marked free again when the frame in
// flight that used it comes round.
struct vorn_borrowed_arena {
    vorn_transient_arena *arena;
    vorn_frame_graph *graph;
};

// What a frame in flight gives back when it begins again, in this order.
struct vorn_release_lists {
    vorn_vector<vorn_bindless_release> bindless;
    vorn_vector<vorn_image> transient_images;         // copies of image records
    vorn_vector<vorn_image_view_array *> view_arrays;
    vorn_vector<vorn_image> retired_views;            // copies of transient image records with their view
    vorn_vector<void *> arena_backings;               // transient arena backings
    vorn_vector<vorn_borrowed_arena> borrowed_arenas;  // transient arenas to mark free
    vorn_vector<void *> objects;                      // tagged objects, destroyed by tag
};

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
#define VORN_CONTEXT_IMMEDIATE_UNTIMED 0x100000u  // a headless context ran an immediate graph without a timeline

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
    u32 serial;  // given by the device at creation (device.h)
    u32 current_fif;
    u64 fence_timeout_ns;
    vorn_fence_timeout_callback fence_timeout_callback;  // null unless the application sets one
    void *fence_timeout_user_data;
    vorn_execution_timeline frame_timelines[VORN_FRAMES_IN_FLIGHT];
    // Per frame in flight, the timeline its last submission will signal;
    // begin-frame waits for it and clears it.
    vorn_execution_timeline *wait_timeline[VORN_FRAMES_IN_FLIGHT];
    u32 extent[2];   // swapchain width and height
    f32 dpi_scale;   // swapchain width over window width
    u32 window_width;
    u32 window_height;
    vorn_swapchain *swapchain;  // null without a window
    vorn_window_handles window;  // copy of the handles given at creation
    vorn_linear_arena frame_arenas[VORN_FRAMES_IN_FLIGHT];
    vorn_pool_list pools;  // regions from the device allocator; the first holds the allocator
    vorn_allocator *allocator;
    std::atomic<u32> vector_id;
    vorn_resource_store uniform_buffers;  // kind 0x0D
    vorn_resource_store layers;           // kind 0x07
    u32 stores_ready;
    vorn_release_lists release_lists[VORN_FRAMES_IN_FLIGHT];
    // Per frame-graph name, its per-queue timeline semaphores.
    vorn_vector<vorn_map_key> graph_semaphore_keys;  // name hash -> index in graph_semaphores
    vorn_vector<vorn_frame_graph_semaphores *> graph_semaphores;
    vorn_vector<u32> free_graph_semaphore_indices;
    vorn_command_queue_map command_buffer_maps[VORN_QUEUE_TYPE_COUNT];
    // The frame-graph cache: sorted key hashes over entries of a memory block
    // and the graph compiled in it.
    vorn_vector<vorn_map_key> graph_cache_keys;  // cache hash -> index in graph_cache
    vorn_vector<vorn_cached_graph> graph_cache;
    vorn_vector<u32> free_graph_cache_indices;
    u32 last_graph_cache_index;
    // Pipelines built from templates, by the hash of the rendering state
    // seeded with the template's address.
    vorn_vector<vorn_map_key> pipeline_keys;  // key -> index in pipelines
    vorn_vector<vorn_pipeline *> pipelines;
    vorn_vector<u32> free_pipeline_indices;
    u32 last_pipeline_index;
    // Memory arenas of transient resources, one per memory category in use,
    // and the counter that tells a placement when an arena's memory changed.
    vorn_vector<vorn_transient_arena *> transient_arenas;
    u32 transient_generation;
    // The submission shape of the graph executed last; a different shape
    // waits for the device first.
    u64 last_graph_signature;
    u32 graph_executed;
    u32 flags;
    vorn_device *device;
    u32 device_frame;  // the device's frame counter as read at the last begin-frame
    vorn_context_create_info create_info;
    vorn_allocation_stamp stamp;
    vorn_cpu_profiler *cpu_profiler;        // while CPU profiling is on (context allocator)
    vorn_gpu_profiler_state *gpu_profiler;  // while GPU profiling is on (context allocator)
    vorn_debug_overlay *overlay;            // with create flag 0x10 (context allocator)
};

vorn_context_create_info vorn_CreateContextInfo(void);
// A context for a window: its surface and swapchain, frames in flight and
// command-queue records. Null on failure.
vorn_context *vorn_CreateContext(vorn_device *device, const vorn_window_handles *window,
                                 const vorn_context_create_info *info);
// A context without a window: sets the no-window flag in the caller's create
// info. Null on failure.
vorn_context *vorn_CreateHeadlessContext(vorn_device *device, vorn_context_create_info *info);
void vorn_DestroyContext(vorn_context *context);
u32 vorn_CurrentFIF(vorn_context *context);
f32 vorn_DPIScale(vorn_context *context);
struct vorn_extent {
    u32 width;
    u32 height;
};
vorn_extent vorn_GetWindowExtent(vorn_context *context);
// The swapchain's width and height as integers and as floats (0 for a
// headless context or no context).
u32 vorn_ScreenWidth(vorn_context *context);
u32 vorn_ScreenHeight(vorn_context *context);
f32 vorn_ScreenWidthf(vorn_context *context);
f32 vorn_ScreenHeightf(vorn_context *context);
GLFWwindow *vorn_Window(vorn_context *context);
// Asks for the vertical-sync setting to be toggled at the next present.
void vorn_ToggleVSync(vorn_context *context);
// Installs the callback begin-frame calls while it waits for a frame in
// flight (null removes it).
void vorn_SetFenceTimeoutCallback(vorn_context *context, vorn_fence_timeout_callback callback, void *user_data);
// The context clean-up (without freeing the record): used by
// vorn_DestroyContext, a failed creation and device shut-down.
void vorn__cleanup_context(vorn_context *context);

// --- The frame cycle ---

// 1 when the frame may be drawn; 0: skip the frame (no graph work, no
// vorn_EndFrame).
i32 vorn_BeginFrame(vorn_context *context);
// Executes the graph (when given and without errors), presents and gives
// back the frame's queues.
void vorn_EndFrame(vorn_context *context, vorn_frame_graph *graph);
// Gives back what the current frame in flight queued when it last ran.
void vorn__frame_cleanup(vorn_context *context);
// Queues a tagged object for destruction when the current frame in flight
// begins again.
void vorn__release_at_frame_end(vorn_context *context, void *object);
// Prints the device's report list on the console.
void vorn_PrintReports(vorn_context *context);
