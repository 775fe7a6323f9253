// The context's transient arenas: one is lent to a graph per memory category
// and execution, and stays lent until the frame in flight that used it comes
// round again. Each arena has a backing per frame in flight that grows in
// powers of two (never above one allocation of the device); a new backing or
// a new borrowing graph raises the context's generation counter, which tells
// cached images that their memory changed.
// Also here: handing cached images, view arrays and arenas back to the
// release lists.
#include "transients.h"

#include "../backend/platform_table.h"
#include "../debug/log.h"
#include "../device/device.h"
#include "../device/frame.h"
#include "../resources/device_memory.h"
#include "declare.h"

#define MINIMUM_BACKING (1ull << 20)

static vorn_release_lists *current_lists(vorn_context *context) {
    return &context->release_lists[context->current_fif & 1];
}

// ---------------------------------------------------------------------------
// Borrowing

vorn_transient_arena *vorn__borrowed_transient_arena(vorn_frame_graph *graph, u32 category) {
    for (u32 i = 0; i < graph->borrowed_count; ++i) {
        auto *arena = (vorn_transient_arena *)graph->borrowed_arenas[i];
        if (arena && arena->category == category) return arena;
    }
    return nullptr;
}

// A free arena of the category, the one this graph used in this frame in
// flight before when there is one.
static vorn_transient_arena *free_arena(vorn_context *context, vorn_frame_graph *graph, u32 category, u32 fif) {
    vorn_transient_arena *first = nullptr;
    for (u32 i = 0; i < vorn__vector_count(context->transient_arenas); ++i) {
        vorn_transient_arena *arena = context->transient_arenas[i];
        if (!arena || arena->borrowed || arena->category != category) continue;
        if (arena->owner[fif] == graph) return arena;
        if (!first) first = arena;
    }
    return first;
}

static vorn_transient_arena *new_arena(vorn_context *context, u32 category) {
    auto *arena = (vorn_transient_arena *)vorn__allocate_zeroed(context->allocator, sizeof(vorn_transient_arena));
    if (!arena) return nullptr;
    arena->category = category;
    if (vorn__vector_push_value(context->allocator, &context->transient_arenas, arena)) return arena;
    vorn__allocator_free(context->allocator, arena);
    return nullptr;
}

vorn_transient_arena *vorn__acquire_transient_arena(vorn_context *context, vorn_frame_graph *graph, u32 category) {
    if (!context || !graph) return nullptr;
    vorn_transient_arena *arena = vorn__borrowed_transient_arena(graph, category);
    if (arena) return arena;
    if (graph->borrowed_count >= VORN_GRAPH_BORROWED_ARENAS) return nullptr;
    u32 fif = context->current_fif & 1;
    arena = free_arena(context, graph, category, fif);
    if (!arena) arena = new_arena(context, category);
    if (!arena) return nullptr;
    arena->borrowed = 1;
    if (arena->owner[fif] != graph) {
        arena->generation[fif] = ++context->transient_generation;
        arena->owner[fif] = graph;
    }
    graph->borrowed_arenas[graph->borrowed_count++] = arena;
    return arena;
}

// ---------------------------------------------------------------------------
// Backings

// The power of two at or above the need (at least 1 MiB), held to what one
// allocation of the device may be; 0 when the need is above that.
static u64 backing_size(const vorn_device *device, u64 need) {
    u64 limit = device->max_allocation_size ? device->max_allocation_size : (1ull << 63);
    if (need > limit || need > (1ull << 63)) return 0;
    u64 size = MINIMUM_BACKING;
    while (size < need) size <<= 1;
    return size < limit ? size : need;
}

// The old backing is destroyed when this frame in flight comes round again;
// when it cannot be queued, once the device is idle.
static void retire_backing(vorn_context *context, vorn_transient_arena *arena, u32 fif) {
    vorn_device_memory_pool *backing = arena->backing[fif];
    arena->backing[fif] = nullptr;
    arena->replacements[fif] += 1;
    void *entry = backing;
    if (vorn__vector_push_value(context->allocator, &context->release_lists[fif].arena_backings, entry)) return;
    vorn_WaitForIdleDevice(context->device);
    context->device->platform->destroy_transient_arena(context->device, context, backing);
}

i32 vorn__ensure_transient_arena_backing(vorn_context *context, vorn_transient_arena *arena, u32 fif, u64 size) {
    if (!context || !arena) return 0;
    fif &= 1;
    if (size > arena->high_water[fif]) arena->high_water[fif] = size;
    vorn_device_memory_pool *backing = arena->backing[fif];
    if (backing && backing->size >= size) return 1;
    if (backing) retire_backing(context, arena, fif);
    vorn_device *device = context->device;
    u64 new_size = backing_size(device, size);
    backing = new_size ? device->platform->create_transient_arena(device, context, arena->category, new_size) : nullptr;
    if (!backing) {
        vorn__log(device->log_path, "Failed to allocate a transient arena backing of %llu bytes for category %u.\n",
                  (unsigned long long)(new_size ? new_size : size), arena->category);
        return 0;
    }
    arena->backing[fif] = backing;
    arena->generation[fif] = ++context->transient_generation;
    return 1;
}

// ---------------------------------------------------------------------------
// Retiring

// Destroys a retired image copy at once (its release could not be queued;
// the device is idle by then).
static void destroy_now(vorn_context *context, vorn_image *copy) {
    vorn_WaitForIdleDevice(context->device);
    vorn__destroy_retired_image(context, copy);
}

void vorn__retire_cached_transient_image(vorn_context *context, vorn_resource_node *node,
                                         vorn_transient_image_slot *slot) {
    if (!context || !node || !slot || !slot->valid) return;
    // The copy owns the slot's back end and view: the frame clean-up destroys
    // the image, its view and both records (device allocator).
    vorn_image copy = node->image;
    copy.backend = (vorn_vk_image *)slot->backend;
    copy.default_view = slot->view;
    copy.extra_view = nullptr;
    copy.memory = nullptr;
    copy.memory_block = nullptr;
    copy.info.flags &= ~VORN_IMAGE_BORROWED;
    if (!vorn__vector_push_value(context->allocator, &current_lists(context)->retired_views, copy))
        destroy_now(context, &copy);
    if (node->image.backend == copy.backend) {
        node->image.backend = nullptr;
        node->image.default_view = nullptr;
    }
    if (node->image_view == slot->view) node->image_view = nullptr;
    *slot = vorn_transient_image_slot{};
}

void vorn__retire_graph_views(vorn_context *context, vorn_frame_graph *graph) {
    if (!context || !graph) return;
    for (u32 i = 0; i < vorn__vector_count(graph->transients); ++i) {
        vorn_transient_placement *record = &graph->transients[i];
        if (!record->node || !vorn__is_image_resource(record->node)) continue;
        for (vorn_transient_image_slot &slot : record->image_slots)
            vorn__retire_cached_transient_image(context, record->node, &slot);
    }
}

void vorn__retire_transient_arenas(vorn_context *context, vorn_frame_graph *graph) {
    if (!context || !graph) return;
    vorn_release_lists *lists = current_lists(context);
    for (u32 i = 0; i < graph->borrowed_count; ++i) {
        auto *arena = (vorn_transient_arena *)graph->borrowed_arenas[i];
        // An arena that cannot be queued stays lent: never lending it again
        // is safe, lending it while the GPU may use it is not.
        if (arena)
            vorn__vector_push_value(context->allocator, &lists->borrowed_arenas, vorn_borrowed_arena{arena, graph});
        graph->borrowed_arenas[i] = nullptr;
    }
    graph->borrowed_count = 0;
}

void vorn__retire_transient_view(vorn_context *context, vorn_frame_graph *graph, vorn_image_view_array *views) {
    if (!context || !views) return;
    vorn_release_lists *lists = graph && graph->release_lists ? &graph->release_lists[context->current_fif & 1]
                                                              : current_lists(context);
    if (vorn__vector_push_value(context->allocator, &lists->view_arrays, views)) return;
    vorn_WaitForIdleDevice(context->device);
    context->device->platform->cleanup_image_view_array(views);
}

// ---------------------------------------------------------------------------

void vorn__destroy_transient_arenas(vorn_context *context) {
    if (!context || !context->allocator) return;
    vorn_device *device = context->device;
    for (u32 i = 0; i < vorn__vector_count(context->transient_arenas); ++i) {
        vorn_transient_arena *arena = context->transient_arenas[i];
        if (!arena) continue;
        for (vorn_device_memory_pool *&backing : arena->backing) {
            if (backing) device->platform->destroy_transient_arena(device, context, backing);
            backing = nullptr;
        }
        vorn__allocator_free(context->allocator, arena);
    }
    vorn__vector_release(context->allocator, &context->transient_arenas);
    context->transient_generation = 0;
}
