#include "sparkweave/lifecycle.h"

#include <atomic>
#include <mutex>

#include "sparkweave/core/jobs.h"
#include "sparkweave/core/maths.h"
#include "sparkweave/core/memory.h"
#include "sparkweave/core/store.h"
#include "sparkweave/model/graph_types.h"
#include "sparkweave/model/library.h"
#include "sparkweave/model/shapes.h"
#include "sparkweave/simulation/stage.h"
#include "sparkweave/sprite_data/animation.h"

// The graph names are registered at start-up when their code is linked in.
#pragma weak fyr__init_graph_names

// The freeing functions of the registered kinds live with their own code. The
// shut-down reaches them through weak references, so that a program linking
// only the memory pool does not pull in stages, animation managers and
// libraries: a kind whose code is not linked in has no objects to free.
#pragma weak fyr_WaitForStageUpdate
#pragma weak fyr_FreeStage
#pragma weak fyr_FreeAnimationManager
#pragma weak fyr_FreeLibrary

void fyr_InitialiseLibrary(i32 requested_workers, u64 pool_size) {
    if (!fyr__get_allocator()) fyr_InitialiseMemory(pool_size);
    if (!fyr__get_global_store()) return;
    fyr__start_requested_workers(requested_workers);
    if (fyr__init_graph_names) fyr__init_graph_names();
}

// --- shut-down ----------------------------------------------------------------

// Frees every object of a registry through its freeing function, last first,
// then the registry's arrays. An object the function leaves registered (or a
// kind whose function is missing) is dropped from the registry as it is.
static void fyr__drain_registry(fyr_storage_map *registry, void (*wait)(void *), void (*free_object)(void *)) {
    while (u32 count = fyr__storage_map_size(registry)) {
        void *object = *fyr__storage_map_at<void *>(registry, count - 1);
        if (wait) wait(object);
        if (free_object) free_object(object);
        if (fyr__storage_map_size(registry) == count) fyr__storage_map_remove(registry, (u64)(uintptr_t)object);
    }
    fyr__storage_map_free(registry);
}

static void fyr__wait_stage(void *stage) {
    if (fyr_WaitForStageUpdate) fyr_WaitForStageUpdate((fyr_stage *)stage);
}
static void fyr__free_stage(void *stage) {
    if (fyr_FreeStage) fyr_FreeStage((fyr_stage *)stage);
}
static void fyr__free_animation_manager(void *manager) {
    if (fyr_FreeAnimationManager) fyr_FreeAnimationManager((fyr_animation_manager *)manager);
}
static void fyr__free_library(void *library) {
    if (fyr_FreeLibrary) fyr_FreeLibrary((fyr_effect_library *)library);
}

void fyr__free_object_by_tag(fyr_allocator *allocator, void *object) {
    if (!object) return;
    u32 tag = *(const u32 *)object;
    if (!fyr__is_object_tag(tag)) return;
    switch (fyr__object_tag_kind(tag)) {
    case fyr_object_kind_stream: {
        fyr_stream *stream = (fyr_stream *)object;
        fyr_FreeMemory(allocator, stream->data);
        stream->data = nullptr;
        stream->size = 0;
        stream->capacity = 0;
        stream->read_position = 0;
        fyr_FreeMemory(allocator, stream);
        break;
    }
    case fyr_object_kind_gpu_shapes: {
        fyr_gpu_shapes *shapes = (fyr_gpu_shapes *)object;
        fyr_FreeMemory(allocator, shapes->frames.data);
        shapes->frames.data = nullptr;
        shapes->frames.count = 0;
        shapes->frames.capacity = 0;
        fyr_FreeMemory(allocator, shapes);
        break;
    }
    default:
        // Libraries, stages and animation managers go through their registries;
        // descriptors go with their trees; packages left open stay and show in
        // the leak report.
        break;
    }
}

// Appends the registry's objects that still carry `tag` to `objects`.
static void fyr__collect_registered(fyr_storage_map *registry, u32 tag, fyr_vector *objects) {
    for (u32 i = 0; i < fyr__storage_map_size(registry); ++i) {
        void *object = *fyr__storage_map_at<void *>(registry, i);
        if (fyr__has_object_tag(object, fyr__object_tag_kind(tag))) fyr__vector_push_back<void *>(objects, object);
    }
}

void fyr__free_leftover_objects() {
    fyr_global_store *store = fyr__get_global_store();
    fyr_allocator *allocator = fyr__get_allocator();
    if (!store || !allocator) return;
    fyr__spin_lock(&store->object_registry_lock);
    fyr_vector objects = {};
    u32 count = fyr__storage_map_size(&store->stream_registry) + fyr__storage_map_size(&store->gpu_shapes_registry);
    if (count) {
        fyr__vector_reserve<void *>(&objects, count);
        fyr__collect_registered(&store->stream_registry, fyr_object_tag_stream, &objects);
        fyr__collect_registered(&store->gpu_shapes_registry, fyr_object_tag_gpu_shapes, &objects);
    }
    // The registries go first, so that nothing looks them up while their
    // objects are freed.
    fyr__storage_map_free(&store->stream_registry);
    fyr__storage_map_free(&store->gpu_shapes_registry);
    fyr__spin_unlock(&store->object_registry_lock);
    for (u32 i = 0; i < objects.count; ++i) fyr__free_object_by_tag(allocator, *fyr__vector_at<void *>(&objects, i));
    fyr__vector_free(&objects);
}

void fyr_Shutdown() {
    fyr_global_store *store = fyr__get_global_store();
    fyr_allocator *allocator = fyr__get_allocator();
    if (!store || !allocator) return;

    // From here on no job waits for a worker: new jobs run on their owners.
    {
        std::lock_guard<std::mutex> lock(store->job_queue.lock);
        std::atomic_ref<u8>(store->job_queue.stop).store(1);
        store->job_queue.space.notify_all();
    }

    // Everything still registered, through its own freeing function.
    fyr__drain_registry(&store->stage_registry, fyr__wait_stage, fyr__free_stage);
    fyr__drain_registry(&store->animation_manager_registry, nullptr, fyr__free_animation_manager);
    fyr__drain_registry(&store->library_registry, nullptr, fyr__free_library);

    // Library-wide tables.
    fyr__free_store_tables(store, allocator);

    // Stop the workers.
    fyr__stop_workers();

    // From now on this is the only thread touching the allocator.
    fyr__spin_unlock(&allocator->lock);

    // Icosphere tables and leftover heap streams and GPU shape lists.
    fyr__free_icospheres();
    fyr__free_leftover_objects();

    // The store, the leak report and the pools.
    fyr__end_store(store, allocator);
}
