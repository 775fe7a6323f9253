// The frame cycle: begin-frame waits until the GPU is done with the frame in
// flight it is about to reuse, gives back what that frame released, resets
// its arena and acquires a swapchain image; end-frame executes the frame's
// graph, presents (or moves an image nobody drew into to the present layout)
// and gives back the device queues the frame held.
//
// A context without a window runs the same cycle without acquiring or
// presenting: offscreen work and exports use it.
#include "frame.h"

#include "../backend/platform_table.h"
#include "../debug/log.h"
#include "../debug/profiler.h"
#include "../graph/execute.h"
#include "../graph/frame_graph.h"
#include "../graph/transients.h"
#include "../resources/bindless.h"
#include "../resources/buffer.h"
#include "../resources/image.h"
#include "device.h"
#include "swapchain.h"

// --- Release lists ---

static void release_bindless(vorn_vector<vorn_bindless_release> list) {
    for (u32 i = 0; i < vorn__vector_count(list); ++i)
        vorn__release_bindless_index(list[i].layout, list[i].binding, list[i].index);
}

// How a frame's image copies go: transient images give their memory range
// back and keep their view records (the frame's arena held them); retired
// transient images (cached images of graphs) own their back-end records,
// and their view records came from the device allocator.
struct image_release {
    bool free_memory;
    vorn_allocator *view_owner;  // null: the view record is not freed
};

// The view goes before the image's back end, through which the back end
// reaches the device; the view is pointed at the copy, since the record it
// was made for may be gone.
static void destroy_image_copy(vorn_platform *platform, vorn_image *image, image_release how) {
    vorn_image_view *view = image->default_view;
    if (view) {
        view->image = image;
        platform->cleanup_image_view(view);
        if (how.view_owner) vorn__allocator_free(how.view_owner, view);
        image->default_view = nullptr;
    }
    bool borrowed = (image->info.flags & VORN_IMAGE_BORROWED) != 0;
    platform->cleanup_image_backend(image);  // also a memory block of the image's own
    if (how.free_memory && !borrowed && image->memory) vorn_FreeBufferNow(image->memory);
    image->memory = nullptr;
    image->tag = 0;
}

static void release_images(vorn_platform *platform, vorn_vector<vorn_image> list, image_release how) {
    for (u32 i = 0; i < vorn__vector_count(list); ++i) destroy_image_copy(platform, &list[i], how);
}

void vorn__destroy_retired_image(vorn_context *context, vorn_image *copy) {
    vorn_device *device = context->device;
    destroy_image_copy(device->platform, copy, image_release{false, device->allocator});
}

static void release_view_arrays(vorn_platform *platform, vorn_vector<vorn_image_view_array *> list) {
    for (u32 i = 0; i < vorn__vector_count(list); ++i)
        if (list[i]) platform->cleanup_image_view_array(list[i]);
}

static void release_arena_backings(vorn_context *context, vorn_vector<void *> list) {
    vorn_device *device = context->device;
    for (u32 i = 0; i < vorn__vector_count(list); ++i)
        if (list[i]) device->platform->destroy_transient_arena(device, context, (vorn_device_memory_pool *)list[i]);
}

// Arenas lent to graphs in this frame in flight may be lent again: the GPU
// is done with the frame that used them.
static void release_borrowed_arenas(vorn_vector<vorn_borrowed_arena> list) {
    for (u32 i = 0; i < vorn__vector_count(list); ++i)
        if (list[i].arena) list[i].arena->borrowed = 0;
}

static void release_objects(vorn_context *context, vorn_vector<void *> list) {
    for (u32 i = 0; i < vorn__vector_count(list); ++i) vorn__destroy_by_tag(context->allocator, list[i]);
}

// Carries out and empties the seven release lists of the frame in flight, in
// order: bindless indices, transient images, view arrays, retired transient
// views, transient arena backings, borrowed transient arenas, tagged objects.
static void run_release_lists(vorn_context *context, u32 fif) {
    vorn__run_release_lists(context, &context->release_lists[fif & 1]);
}

void vorn__run_release_lists(vorn_context *context, vorn_release_lists *lists) {
    vorn_device *device = context->device;
    vorn_platform *platform = device->platform;
    release_bindless(lists->bindless);
    release_images(platform, lists->transient_images, image_release{true, nullptr});
    release_view_arrays(platform, lists->view_arrays);
    release_images(platform, lists->retired_views, image_release{false, device->allocator});
    release_arena_backings(context, lists->arena_backings);
    release_borrowed_arenas(lists->borrowed_arenas);
    release_objects(context, lists->objects);
    vorn__vector_clear(lists->bindless);
    vorn__vector_clear(lists->transient_images);
    vorn__vector_clear(lists->view_arrays);
    vorn__vector_clear(lists->retired_views);
    vorn__vector_clear(lists->arena_backings);
    vorn__vector_clear(lists->borrowed_arenas);
    vorn__vector_clear(lists->objects);
}

void vorn__free_release_lists(vorn_context *context, u32 fif) {
    vorn__free_release_list_arrays(context->allocator, &context->release_lists[fif & 1]);
}

void vorn__free_release_list_arrays(vorn_allocator *allocator, vorn_release_lists *lists) {
    vorn__vector_release(allocator, &lists->bindless);
    vorn__vector_release(allocator, &lists->transient_images);
    vorn__vector_release(allocator, &lists->view_arrays);
    vorn__vector_release(allocator, &lists->retired_views);
    vorn__vector_release(allocator, &lists->arena_backings);
    vorn__vector_release(allocator, &lists->borrowed_arenas);
    vorn__vector_release(allocator, &lists->objects);
}

void vorn__give_back_frame(vorn_context *context, u32 fif) {
    run_release_lists(context, fif & 1);
    vorn_platform *platform = context->device->platform;
    if (platform->destroy_frame_buffers) platform->destroy_frame_buffers(context, fif & 1);
    if (platform->cleanup_legacy_framebuffers) platform->cleanup_legacy_framebuffers(context, fif & 1);
}

void vorn__frame_cleanup(vorn_context *context) {
    vorn_BeginCPUProfileZone(context, "Frame Cleanup");
    vorn__give_back_frame(context, context->current_fif);
    vorn_EndCPUProfileZone(context);
}

void vorn__release_at_frame_end(vorn_context *context, void *object) {
    if (!vorn__has_tag(context, VORN_KIND_CONTEXT) || !object) return;
    vorn_vector<void *> *objects = &context->release_lists[context->current_fif & 1].objects;
    if (vorn__vector_push_value(context->allocator, objects, object)) return;
    // No room to queue it: destroy it once nothing can use it any more.
    vorn_WaitForIdleDevice(context->device);
    vorn__destroy_by_tag(context->allocator, object);
}

void vorn_SetFenceTimeoutCallback(vorn_context *context, vorn_fence_timeout_callback callback, void *user_data) {
    if (!vorn__has_tag(context, VORN_KIND_CONTEXT)) return;
    context->fence_timeout_callback = callback;
    context->fence_timeout_user_data = user_data;
}

// --- Begin-frame ---

static u64 now_ms() {
    u64 frequency = vorn__perf_frequency();
    return frequency ? (u64)((unsigned __int128)vorn__perf_counter() * 1000u / frequency) : 0;
}

// Whether to wait again after a time-out of `attempt`.
static bool keep_waiting(vorn_context *context, u64 started_ms, u32 *attempt) {
    u32 elapsed = (u32)(now_ms() - started_ms);
    if (!context->fence_timeout_callback) return elapsed <= context->create_info.max_fence_wait_ms;
    if (!context->fence_timeout_callback(elapsed, *attempt, context->fence_timeout_user_data)) return false;
    *attempt += 1;
    return true;
}

// Waits for the timeline the slot's last submission signals. 1 when the GPU
// is done with the slot; 0 after a failure or when the wait gave up (the
// timeline stays set, so the slot's next begin-frame waits again).
static i32 wait_for_slot(vorn_context *context, u32 fif) {
    if (!context->wait_timeline[fif]) return 1;
    vorn_platform *platform = context->device->platform;
    u64 started = now_ms();
    u32 attempt = 0;
    for (i32 result = platform->wait_frame_timeline_timeout(context); result != 0;
         result = platform->wait_frame_timeline_timeout(context)) {
        if (result != 1) {
            if (!vorn_IsDeviceLost(context->device))
                vorn__console_warning("Critical error when waiting for the main loop fence.\n");
            context->flags |= VORN_CONTEXT_WAIT_FAILED;
            return 0;
        }
        if (!keep_waiting(context, started, &attempt)) {
            vorn__console_warning("Fence wait timed out.\n");
            context->flags |= VORN_CONTEXT_WAIT_FAILED;
            return 0;
        }
    }
    context->wait_timeline[fif] = nullptr;
    return 1;
}

// A swapchain that could not be made again is tried once more each frame;
// the failure is reported the first time only. 1 when there is a swapchain.
static i32 have_swapchain(vorn_context *context) {
    if (vorn__has_tag(context->swapchain, VORN_KIND_SWAPCHAIN)) return 1;
    if (vorn__recreate_swapchain(context)) {
        context->flags &= ~VORN_CONTEXT_SWAPCHAIN_LOST;
        return 1;
    }
    if (!(context->flags & VORN_CONTEXT_SWAPCHAIN_LOST)) {
        vorn__console_warning("Unable to make the swapchain again; frames are skipped until it can be made.\n");
        vorn__log(context->device->log_path, "Unable to make the swapchain again.\n");
        context->flags |= VORN_CONTEXT_SWAPCHAIN_LOST;
    }
    return 0;
}

// Acquires the frame's swapchain image. 1 when the frame may be drawn.
static i32 acquire_image(vorn_context *context) {
    if (!have_swapchain(context)) return 0;
    vorn_swapchain *swapchain = context->swapchain;
    i32 acquired = context->device->platform->acquire_next_image(swapchain);
    if (acquired == 0) {  // out of date: the next frame acquires from a new swapchain
        vorn__recreate_swapchain(context);
        context->flags &= ~VORN_CONTEXT_GRAPH_BEGUN;
        return 0;
    }
    if (acquired != 1) return 0;
    swapchain->flags &= ~VORN_SWAPCHAIN_RECREATED;
    context->flags = (context->flags | VORN_CONTEXT_IMAGE_ACQUIRED) & ~VORN_CONTEXT_SWAPCHAIN_SEMAPHORES;
    return 1;
}

i32 vorn_BeginFrame(vorn_context *context) {
    if (!vorn__has_tag(context, VORN_KIND_CONTEXT) || !(context->flags & VORN_CONTEXT_INITIALISED)) return 0;
    // A lost device runs no more frames; the caller asks vorn_IsDeviceLost.
    if (vorn_IsDeviceLost(context->device)) return 0;
    if (context->flags & VORN_CONTEXT_IN_FRAME) {
        vorn__console_warning("vorn_BeginFrame called again before vorn_EndFrame; the open frame is ended first.\n");
        vorn_EndFrame(context, nullptr);
    }
    vorn_BeginCPUProfileZone(context, "Begin Frame");
    context->device_frame = context->device->frame_counter;
    vorn_BeginCPUProfileZone(context, "Semaphore Wait");
    context->frame_counter += 1;
    u32 fif = context->frame_counter & 1;
    context->current_fif = fif;
    i32 waited = wait_for_slot(context, fif);
    vorn_EndCPUProfileZone(context);
    if (!waited) {
        vorn_EndCPUProfileZone(context);
        return 0;
    }
    context->flags &= ~VORN_CONTEXT_IMAGE_ACQUIRED;
    // The release lists may point into the frame's arena (per-mip view
    // records of the frame's executions): they are carried out before the
    // arena is emptied, which gives blocks it grew into back to the allocator.
    vorn__frame_cleanup(context);
    vorn__reset_linear_arena(&context->frame_arenas[fif]);
    vorn_EndCPUProfileZone(context);
    vorn__collect_profiles(context);
    if (!(context->flags & VORN_CONTEXT_NO_WINDOW) && !acquire_image(context)) return 0;
    context->flags |= VORN_CONTEXT_IN_FRAME;
    return 1;
}

// --- End-frame ---

// Makes the swapchain again after a present or transition that it could not
// survive (the cached graphs go with the old one).
static void replace_swapchain(vorn_context *context) { vorn__recreate_swapchain(context); }

// An acquired image is always given back to the swapchain: presented when
// the graph drew into it or a submission of the frame signals its
// render-finished semaphore (an execution that failed part-way), otherwise
// moved to the present layout by a submission of its own, which waits for the
// acquire only when no submission of the frame did, and presented. When that
// submission fails the image cannot be presented, and the swapchain is made
// again, which releases it. A lost device is given nothing more.
static void present_frame(vorn_context *context, vorn_context_queue *graph_record) {
    vorn_platform *platform = context->device->platform;
    if (!vorn__has_tag(context->swapchain, VORN_KIND_SWAPCHAIN) || vorn_IsDeviceLost(context->device)) return;
    if (!graph_record && (context->flags & VORN_CONTEXT_RENDER_FINISHED_SIGNALLED)) graph_record = context->queues[0];
    if (graph_record) {
        if (!platform->present(context, graph_record)) replace_swapchain(context);
        return;
    }
    if (!(context->flags & VORN_CONTEXT_IMAGE_ACQUIRED)) return;
    i32 wait_for_image = (context->flags & VORN_CONTEXT_IMAGE_WAIT_SUBMITTED) ? 0 : 1;
    if (!platform->submit_present_transition(context, wait_for_image) ||
        !platform->present(context, context->queues[0]))
        replace_swapchain(context);
}

// Executes the frame's graph; a thread without a builder is lent one on the
// frame's arena. A graph without a timeline of its own signals the frame's,
// so that the frame in flight is not given back before the GPU is done with
// what the graph used. The graph's flags when it ran, else none.
static u32 execute_frame_graph(vorn_context *context, vorn_frame_graph *graph) {
    if (!vorn__has_tag(graph, VORN_KIND_FRAME_GRAPH)) return 0;
    vorn__forget_failed_run(graph);
    if (graph->status) return 0;
    vorn__lend_frame_graph_builder(context, graph);
    vorn_execution_timeline *own_frame = &context->frame_timelines[context->current_fif & 1];
    bool frame_timeline = graph->signal_timeline == nullptr;
    if (frame_timeline) graph->signal_timeline = own_frame;
    else graph->frame_timeline = own_frame;
    i32 executed = vorn__execute_frame_graph(context, graph);
    if (frame_timeline) graph->signal_timeline = nullptr;
    graph->frame_timeline = nullptr;
    vorn__hand_over_release_lists(context, graph);
    return executed ? graph->flags : 0;
}

void vorn_EndFrame(vorn_context *context, vorn_frame_graph *graph) {
    if (!vorn__has_tag(context, VORN_KIND_CONTEXT)) return;
    vorn_BeginCPUProfileZone(context, "End Frame");
    context->flags &= ~(VORN_CONTEXT_IN_FRAME | VORN_CONTEXT_SUBMITTED);
    u32 graph_flags = graph ? execute_frame_graph(context, graph) : 0;
    // The graph that drew into the swapchain image presents with its own
    // graphics record; the record is found before the builder's clean-up,
    // which may free the graph with its arena.
    vorn_context_queue *graph_record = nullptr;
    if (graph_flags & VORN_GRAPH_PRESENTS) graph_record = vorn__get_command_buffer(context, graph->name, 0);
    // The thread's declaration of this context's graph is over with the frame.
    vorn_BeginCPUProfileZone(context, "Cleanup Frame Graph");
    vorn__cleanup_context_graph_builder(context);
    vorn_EndCPUProfileZone(context);
    vorn_BeginCPUProfileZone(context, "Present Frame");
    if (!(context->flags & VORN_CONTEXT_NO_WINDOW)) present_frame(context, graph_record);
    vorn_EndCPUProfileZone(context);
    context->flags &= ~(VORN_CONTEXT_IMAGE_ACQUIRED | VORN_CONTEXT_SWAPCHAIN_SEMAPHORES);
    vorn_BeginCPUProfileZone(context, "Release Queues");
    vorn__release_context_queues(context);
    vorn_EndCPUProfileZone(context);
    vorn_EndCPUProfileZone(context);
}
