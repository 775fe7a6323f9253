// Context creation and destruction.
#include "context.h"

#include "../backend/platform_table.h"
#include "../debug/log.h"
#include "device.h"

#include <new>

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

// The context's own host memory: a first pool taken from the device allocator.
static i32 create_context_allocator(vorn_context *context) {
    vorn_device *device = context->device;
    context->pools.source = device->allocator;
    context->pools.pool_size = context->create_info.pool_size;
    context->allocator = vorn__create_allocator(&context->pools, context->create_info.pool_size, context);
    if (!context->allocator) return 0;
    context->allocator->vector_ids = &context->vector_id;
    return 1;
}

static void initialise_frames(vorn_context *context) {
    u64 arena_size = context->create_info.frame_graph_allocation_size;
    for (u32 f = 0; f < VORN_FRAMES_IN_FLIGHT; ++f) {
        if (arena_size > 16) vorn__init_linear_arena(&context->frame_arenas[f], context->allocator, context, arena_size);
        vorn__init_execution_timeline(&context->frame_timelines[f], context->device);
    }
}

static i32 initialise_context(vorn_context *context) {
    vorn_device *device = context->device;
    if (context->create_info.flags & VORN_CONTEXT_CREATE_VSYNC) context->flags |= VORN_CONTEXT_VSYNC;
    vorn__log(device->log_path, "Create swap chain\n");
    if (!create_context_allocator(context)) return 0;
    context->backend = device->platform->new_context_backend(context);
    if (!context->backend) return 0;
    // Windows and their swapchains come with the windowed contexts.
    if (!(context->create_info.flags & VORN_CONTEXT_CREATE_NO_WINDOW)) return 0;
    context->flags |= VORN_CONTEXT_NO_WINDOW;
    if (!device->platform->create_frame_command_buffers(context)) return 0;
    if (!vorn__create_default_context_queues(context)) return 0;
    initialise_frames(context);
    vorn__log(device->log_path, "Finished vorn initialisation\n");
    context->flags |= VORN_CONTEXT_INITIALISED;
    return 1;
}

// Takes down what initialisation made, each step only when it was made.
static void cleanup_context(vorn_context *context) {
    vorn_device *device = context->device;
    vorn__destroy_context_queues(context);
    for (u32 f = 0; f < VORN_FRAMES_IN_FLIGHT; ++f) {
        vorn__cleanup_execution_timeline(&context->frame_timelines[f]);
        vorn__free_linear_arena(&context->frame_arenas[f]);
    }
    if (context->backend && device->platform->cleanup_context_backend)
        device->platform->cleanup_context_backend(context);
    context->backend = nullptr;
    vorn__release_pools(&context->pools);
    context->allocator = nullptr;
}

static vorn_context *create_context(vorn_device *device, const vorn_context_create_info *info) {
    void *memory = vorn__allocate_aligned_or_grow(device->allocator, sizeof(vorn_context), 16);
    if (!memory) return nullptr;
    vorn_context *context = new (memory) vorn_context();
    context->tag = vorn__make_tag(VORN_KIND_CONTEXT);
    context->device = device;
    context->create_info = *info;
    context->fence_timeout_ns = (u64)info->fence_timeout_ms * 1000000ull;
    if (!initialise_context(context) ||
        !vorn__vector_push_value(device->allocator, &device->contexts, context)) {
        vorn__console_warning("Unable to initialise the renderer. Check any validation errors.\n");
        cleanup_context(context);
        context->tag = 0;
        vorn__allocator_free(device->allocator, context);
        return nullptr;
    }
    return context;
}

vorn_context *vorn_CreateHeadlessContext(vorn_device *device, vorn_context_create_info *info) {
    if (!vorn__has_tag(device, VORN_KIND_DEVICE) || !info) return nullptr;
    info->flags |= VORN_CONTEXT_CREATE_NO_WINDOW;
    return create_context(device, info);
}

static void remove_from_device(vorn_context *context) {
    vorn_device *device = context->device;
    u32 count = vorn__vector_count(device->contexts);
    for (u32 i = 0; i < count; ++i) {
        if (device->contexts[i] != context) continue;
        for (u32 j = i + 1; j < count; ++j) device->contexts[j - 1] = device->contexts[j];
        vorn__vector_header(device->contexts)->count--;
        return;
    }
}

void vorn_DestroyContext(vorn_context *context) {
    if (!vorn__has_tag(context, VORN_KIND_CONTEXT)) return;
    vorn_device *device = context->device;
    if (device->platform->wait_device_idle) device->platform->wait_device_idle(device);
    remove_from_device(context);
    cleanup_context(context);
    context->tag = 0;
    vorn__allocator_free(device->allocator, context);
}

u32 vorn_CurrentFIF(vorn_context *context) { return context->current_fif; }

void vorn_PrintReports(vorn_context *context) {
    if (context) vorn__print_reports(&context->device->reports);
}
