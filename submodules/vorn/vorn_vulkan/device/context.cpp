// Context creation and destruction, and the context's accessors.
#include "context.h"

#include "../backend/platform_table.h"
#include "../debug/log.h"
#include "../debug/overlay.h"
#include "../debug/profiler.h"
#include "../graph/frame_graph.h"
#include "../graph/transients.h"
#include "../resources/layer.h"
#include "../resources/pipeline.h"
#include "../resources/uniform_buffer.h"
#include "device.h"
#include "frame.h"
#include "frame_graph_semaphores.h"
#include "swapchain.h"

#include <new>

// Starts from an all-zero record, so fields not set here, such as the create flags, are 0: a
// windowed context without vertical sync, overlay or profiling. The sizes are in bytes: 256 << 10
// is 262144 for each frame arena and 8 << 20 is 8388608 for the first pool.
vorn_context_create_info vorn_CreateContextInfo(void) {
    vorn_context_create_info info{};
    info.title = "Vorn Window";
    info.frame_graph_allocation_size = 256ull << 10;
    info.width = 1280;
    info.height = 768;
    info.x = 0;
    info.y = 50;
    info.fence_timeout_ms = 250;
    info.max_fence_wait_ms = 10000;
    info.surface_format = 44;  // B8G8R8A8_UNORM
    info.pool_size = 8ull << 20;
    return info;
}

// ---------------------------------------------------------------------------
// Creation

// The context's own host memory: a first pool taken from the device allocator.
static i32 create_context_allocator(vorn_context *context) {
    vorn_device *device = context->device;
    // The pool list needs its source and size before the allocator is created, because the
    // allocator itself lives in the first pool. That is also why the pools may be released only
    // after the last use of `context->allocator`.
    context->pools.source = device->allocator;
    context->pools.pool_size = context->create_info.pool_size;
    context->allocator = vorn__create_allocator(&context->pools, context->create_info.pool_size, context);
    if (!context->allocator) return 0;
    context->allocator->vector_ids = &context->vector_id;
    return 1;
}

static void initialise_stores(vorn_context *context) {
    vorn__init_resource_store(&context->uniform_buffers, context->allocator, VORN_KIND_UNIFORM_BUFFER,
                              sizeof(vorn_uniform_buffer), context);
    vorn__init_resource_store(&context->layers, context->allocator, VORN_KIND_LAYER, sizeof(vorn_layer), context);
    // Clean-up also runs after a creation that failed before this point; the mark tells it whether
    // there are stores to destroy.
    context->stores_ready = 1;
}

// The window's surface, then its swapchain.
static i32 initialise_window(vorn_context *context) {
    vorn_device *device = context->device;
    // Null window handles end up here as well, so a windowed context asked for without a window
    // fails instead of turning headless.
    if (!context->window.window || !device->platform->create_window_surface ||
        !device->platform->create_window_surface(context)) {
        vorn__log(device->log_path, "Unable to create window surface!\n");
        vorn__console_warning("Unable to create window surface!\n");
        return 0;
    }
    // A windowed context without a swapchain could not draw a frame.
    context->swapchain = vorn__create_swapchain(context, context->window.window);
    return context->swapchain != nullptr;
}

// The frame arenas and timelines. A frame timeline without its semaphore
// would leave the frame nothing to wait on: creation fails then.
static i32 initialise_frames(vorn_context *context) {
    u64 arena_size = context->create_info.frame_graph_allocation_size;
    for (u32 f = 0; f < VORN_FRAMES_IN_FLIGHT; ++f) {
        // An arena size of 16 bytes or less leaves the arena zeroed and is not an error; the
        // timeline is still required.
        if (arena_size > 16) vorn__init_linear_arena(&context->frame_arenas[f], context->allocator, context, arena_size);
        if (!vorn__initialise_execution_timeline(&context->frame_timelines[f], context->device)) return 0;
    }
    return 1;
}

// Builds the context in order of need: host memory first, then the backend, the stores, the
// window, and what works per frame. A failing step returns 0 at once and undoes nothing, because
// create_context then runs the full clean-up, which copes with a half-built context. A new step
// therefore needs a counterpart there that tolerates the step never having run.
static i32 initialise_context(vorn_context *context) {
    vorn_device *device = context->device;
    // Create flags and context flags have different values and must be translated, not copied:
    // create flag 0x4 asks for vertical sync, but 0x4 in the context flags is a request to toggle
    // it.
    if (context->create_info.flags & VORN_CONTEXT_CREATE_VSYNC) context->flags |= VORN_CONTEXT_VSYNC;
    vorn__log(device->log_path, "Create swap chain\n");
    if (!create_context_allocator(context)) return 0;
    context->backend = device->platform->new_context_backend(context);
    if (!context->backend) return 0;
    initialise_stores(context);
    if (context->create_info.flags & VORN_CONTEXT_CREATE_NO_WINDOW)
        context->flags |= VORN_CONTEXT_NO_WINDOW;
    else if (!initialise_window(context))
        return 0;
    if (!device->platform->create_frame_command_buffers(context)) return 0;
    if (!vorn__create_default_context_queues(context)) return 0;
    if (!initialise_frames(context)) return 0;
    if (!vorn__create_debug_overlay(context)) return 0;
    vorn__initialise_profilers(context);
    vorn__log(device->log_path, "Finished vorn initialisation\n");
    context->flags |= VORN_CONTEXT_INITIALISED;
    return 1;
}

// Numbers the context and lists it with the device. 0 when memory cannot be had.
static i32 add_to_device(vorn_context *context) {
    vorn_device *device = context->device;
    vorn__mutex_lock(&device->contexts_lock);
    // Counted under the lock, so two threads creating contexts cannot receive the same serial. A
    // failed push still uses its number up.
    context->serial = ++device->next_context_serial;
    i32 added = vorn__vector_push_value(device->allocator, &device->contexts, context) != nullptr;
    vorn__mutex_unlock(&device->contexts_lock);
    return added;
}

static vorn_context *create_context(vorn_device *device, const vorn_window_handles *window,
                                    const vorn_context_create_info *info) {
    void *memory = vorn__allocate_aligned_or_grow(device->allocator, sizeof(vorn_context), 16);
    if (!memory) return nullptr;
    // The parentheses make this a value-initialisation, which zeroes the record. Clean-up depends
    // on that: a null pointer or an unset flag means the part was never made.
    vorn_context *context = new (memory) vorn_context();
    context->tag = vorn__make_tag(VORN_KIND_CONTEXT);
    context->device = device;
    // This copies the record but not the title text, so `title` still points at the caller's
    // string.
    context->create_info = *info;
    // The product is formed in 64 bits: 250 ms gives 250000000 ns, while 32 bits would wrap from
    // 4295 ms on.
    context->fence_timeout_ns = (u64)info->fence_timeout_ms * 1000000ull;
    if (window) context->window = *window;
    context->dpi_scale = 1.0f;  // the swapchain sets the window's own
    // Listing comes last, so whoever walks the device's list never meets a half-built context.
    if (!initialise_context(context) || !add_to_device(context)) {
        vorn__console_warning("Unable to initialise the renderer. Check any validation errors.\n");
        vorn__cleanup_context(context);
        // The tag is cleared before the memory goes back, so the block no longer carries the mark
        // of a context.
        context->tag = 0;
        vorn__allocator_free(device->allocator, context);
        return nullptr;
    }
    return context;
}

vorn_context *vorn_CreateContext(vorn_device *device, const vorn_window_handles *window,
                                 const vorn_context_create_info *info) {
    if (!vorn__has_tag(device, VORN_KIND_DEVICE) || !info) return nullptr;
    return create_context(device, window, info);
}

vorn_context *vorn_CreateHeadlessContext(vorn_device *device, vorn_context_create_info *info) {
    if (!vorn__has_tag(device, VORN_KIND_DEVICE) || !info) return nullptr;
    // The flag stays set in the caller's record. Passing the same record to vorn_CreateContext
    // later gives a context without a window, even with window handles.
    info->flags |= VORN_CONTEXT_CREATE_NO_WINDOW;
    return create_context(device, nullptr, info);
}

// ---------------------------------------------------------------------------
// Clean-up

static void remove_from_device(vorn_context *context) {
    // Does nothing when the context is not listed, as after a creation that failed early.
    // Otherwise the later entries move down one place and keep their order: removing B from A, B,
    // C leaves A, C.
    vorn_device *device = context->device;
    vorn__mutex_lock(&device->contexts_lock);
    u32 count = vorn__vector_count(device->contexts);
    for (u32 i = 0; i < count; ++i) {
        if (device->contexts[i] != context) continue;
        for (u32 j = i + 1; j < count; ++j) device->contexts[j - 1] = device->contexts[j];
        vorn__vector_header(device->contexts)->count--;
        break;
    }
    vorn__mutex_unlock(&device->contexts_lock);
}

// Destroys every live object of the store by its tag, then the store.
static void destroy_store(vorn_context *context, vorn_resource_store *store) {
    vorn__destroy_store_objects(store, context->allocator);
    vorn__free_resource_store(store);
}

static void destroy_stores(vorn_context *context) {
    // Clearing the mark at the end makes a second call harmless.
    if (!context->stores_ready) return;
    destroy_store(context, &context->uniform_buffers);
    destroy_store(context, &context->layers);
    context->stores_ready = 0;
}

static void destroy_window(vorn_context *context) {
    vorn_platform *platform = context->device->platform;
    if (context->swapchain) {
        vorn__destroy_swapchain(context->swapchain);
        // With a swapchain, the surface is not destroyed separately here; the branch below serves
        // the case where there is none.
        context->swapchain = nullptr;
    } else if (context->backend && !(context->flags & VORN_CONTEXT_NO_WINDOW) && platform->destroy_window_surface) {
        platform->destroy_window_surface(context);  // a surface whose swapchain could not be made
    }
}

// Each frame in flight: what its release lists hold and its released
// buffers, the lists, its timeline's semaphore.
static void cleanup_frames(vorn_context *context) {
    for (u32 f = 0; f < VORN_FRAMES_IN_FLIGHT; ++f) {
        vorn__give_back_frame(context, f);
        vorn__free_release_lists(context, f);
        vorn__cleanup_execution_timeline(&context->frame_timelines[f]);
    }
    // The arenas go in a second loop, once the release lists of all frames in flight have been
    // worked through.
    for (u32 f = 0; f < VORN_FRAMES_IN_FLIGHT; ++f) vorn__free_linear_arena(&context->frame_arenas[f]);
}

// The cached graphs, and a graph the calling thread still holds a builder for.
static void release_frame_graphs(vorn_context *context) {
    vorn__cleanup_context_graph_builder(context);
    vorn__free_frame_graph_cache(context);
}

// Anything still taken from the context's memory now was never given back.
static void report_used_blocks(vorn_context *context) {
    vorn__report_used_blocks(
        context->allocator,
        "There are still used memory blocks in a vorn context, this indicates a memory leak and a possible bug in "
        "the Vorn Renderer. There should be no used blocks after a vorn context has shutdown. Check the type of "
        "allocation in the list below and check to make sure you're freeing those objects.\n");
}

// Tears down in an order that matters. Objects go while the allocator and backend they were made
// with still exist, and the frames are given back before the transient arenas are destroyed,
// because their release lists can name arenas to mark free. The leak report follows the last
// release but precedes the pools, which hold the allocator it reads. The record itself is left for
// the caller to free.
void vorn__cleanup_context(vorn_context *context) {
    vorn_device *device = context->device;
    remove_from_device(context);
    // Without an allocator, creation stopped at its first step, and there is nothing but the pool
    // list to release.
    if (context->allocator) {
        destroy_stores(context);
        destroy_window(context);
        release_frame_graphs(context);
        vorn__destroy_debug_overlay(context);
        vorn__free_pipeline_cache(context);
        vorn__sweep_remaining_objects(context->allocator);
        vorn__destroy_frame_graph_semaphores(context);
        vorn__destroy_context_queues(context);
        cleanup_frames(context);
        vorn__cleanup_profilers(context);
        vorn__destroy_transient_arenas(context);  // the callers waited for the device
        if (context->backend && device->platform->cleanup_context_backend)
            device->platform->cleanup_context_backend(context);
        context->backend = nullptr;
        report_used_blocks(context);
    }
    vorn__release_pools(&context->pools);
    context->allocator = nullptr;
}

void vorn_DestroyContext(vorn_context *context) {
    if (!vorn__has_tag(context, VORN_KIND_CONTEXT)) return;
    vorn_device *device = context->device;
    // Frames in flight may still use this context's objects on the GPU, so the wait has to come
    // before any of them is destroyed.
    vorn_WaitForIdleDevice(device);
    vorn__cleanup_context(context);
    context->tag = 0;
    vorn__allocator_free(device->allocator, context);
}

// ---------------------------------------------------------------------------
// Accessors

u32 vorn_CurrentFIF(vorn_context *context) { return context ? context->current_fif : 0; }

f32 vorn_DPIScale(vorn_context *context) { return context ? context->dpi_scale : 1.0f; }

vorn_extent vorn_GetWindowExtent(vorn_context *context) {
    if (!context) return vorn_extent{};
    return vorn_extent{context->extent[0], context->extent[1]};
}

u32 vorn_ScreenWidth(vorn_context *context) { return context ? context->extent[0] : 0; }

// A headless context never receives a swapchain extent, so its zeroed width and height come back;
// check for 0 before dividing by them, for instance for an aspect ratio.
u32 vorn_ScreenHeight(vorn_context *context) { return context ? context->extent[1] : 0; }

f32 vorn_ScreenWidthf(vorn_context *context) { return (f32)vorn_ScreenWidth(context); }

f32 vorn_ScreenHeightf(vorn_context *context) { return (f32)vorn_ScreenHeight(context); }

GLFWwindow *vorn_Window(vorn_context *context) { return context ? context->window.window : nullptr; }

void vorn_ToggleVSync(vorn_context *context) {
    // This sets a request bit and leaves the current setting alone. Two calls before the request
    // is handled set the same bit and count as one toggle, not two.
    if (context) context->flags |= VORN_CONTEXT_TOGGLE_VSYNC;
}

void vorn_PrintReports(vorn_context *context) {
    // The list belongs to the device, so reports made through its other contexts are printed too.
    if (context) vorn__print_reports(&context->device->reports);
}

// A channel x 255, truncated, low 8 bits. Values no integer can hold (and
// NaN) give 0 rather than an undefined conversion.
static u32 colour_byte(f32 value) {
    f32 scaled = value * 255.0f;
    // Written as a negated range test because comparisons with NaN are false, which sends NaN to
    // the 0 result as well.
    if (!(scaled > -2147483648.0f && scaled < 2147483648.0f)) return 0;
    // Out-of-range channels wrap instead of clamping: 1.0 gives 255 and 0.5 gives 127, but 2.0
    // gives 510, whose low byte is 254, and -1.0 gives 1.
    return (u32)(i32)scaled & 0xFFu;
}

void vorn_SetLayerColor(vorn_layer *layer, f32 r, f32 g, f32 b, f32 a) {
    if (!layer) return;
    // Red sits in the lowest byte and alpha in the highest: (1, 0.5, 0, 1) packs to 0xFF007FFF.
    layer->color = colour_byte(r) | colour_byte(g) << 8 | colour_byte(b) << 16 | colour_byte(a) << 24;
}

void vorn_SetLayerIntensity(vorn_layer *layer, f32 intensity) {
    // Stored as given, without clamping.
    if (layer) layer->intensity = intensity;
}
