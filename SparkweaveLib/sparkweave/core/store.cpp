#include "sparkweave/core/store.h"

#include <cstdio>
#include <cstring>
#include <new>

#include <sys/types.h>

#include "sparkweave/sprite_data/animation.h"
#include "sparkweave/model/library.h"
#include "sparkweave/core/maths.h"
#include "sparkweave/model/shapes.h"
#include "sparkweave/simulation/stage.h"

// The freeing functions of the registered kinds live with their own code. The
// shut-down reaches them through weak references, so that a program linking
// only the memory pool does not pull in stages, animation managers and
// libraries: a kind whose code is not linked in has no objects to free.
#pragma weak fyr_WaitForStageUpdate
#pragma weak fyr_FreeStage
#pragma weak fyr_FreeAnimationManager
#pragma weak fyr_FreeLibrary

const char *fyr__object_kind_name(u32 kind) {
    switch (kind) {
    case fyr_object_kind_effect_library: return "effect_library";
    case fyr_object_kind_stage: return "stage";
    case fyr_object_kind_stream: return "stream";
    case fyr_object_kind_animation_manager: return "animation_mananger";
    case fyr_object_kind_effect_descriptor: return "effect_descriptor";
    case fyr_object_kind_gpu_shapes: return "gpu_shapes";
    case fyr_object_kind_package: return "package";
    case fyr_object_kind_effect_template: return "effect_template";
    default: return "UNKNOWN";
    }
}

void fyr__init_global_store(fyr_global_store *store, fyr_allocator *allocator) {
    new (&store->job_queue.lock) std::mutex();
    new (&store->job_queue.space) std::condition_variable();
    new (&store->job_queue.work) std::condition_variable();
    store->ribbon_data_sizes =
        (fyr_ribbon_data_sizes *)fyr_AllocateAligned(allocator, sizeof(fyr_ribbon_data_sizes), 16);
    if (store->ribbon_data_sizes) memset(store->ribbon_data_sizes, 0, sizeof(fyr_ribbon_data_sizes));
}

void *fyr__store_pool_region(const fyr_global_store *store, u32 index) {
    if (index == 0) return store->pool_memory[0];
    return (u8 *)store->pool_memory[index] + FYR_MEMORY_POOL_LEAD_IN;
}

// --- registries of heap streams and GPU shape lists --------------------------

static void fyr__registry_insert(fyr_storage_map *map, void *object) {
    fyr_global_store *store = fyr__get_global_store();
    if (!store || !object) return;
    fyr__spin_lock(&store->object_registry_lock);
    fyr__storage_map_insert<void *>(map, (u64)(uintptr_t)object, object);
    fyr__spin_unlock(&store->object_registry_lock);
}

static void fyr__registry_remove(fyr_storage_map *map, void *object) {
    fyr_global_store *store = fyr__get_global_store();
    if (!store || !object) return;
    fyr__spin_lock(&store->object_registry_lock);
    fyr__storage_map_remove(map, (u64)(uintptr_t)object);
    fyr__spin_unlock(&store->object_registry_lock);
}

void fyr__register_heap_stream(fyr_stream *stream) {
    if (fyr_global_store *store = fyr__get_global_store()) fyr__registry_insert(&store->stream_registry, stream);
}
void fyr__unregister_heap_stream(fyr_stream *stream) {
    if (fyr_global_store *store = fyr__get_global_store()) fyr__registry_remove(&store->stream_registry, stream);
}
void fyr__register_gpu_shapes(fyr_gpu_shapes *shapes) {
    if (fyr_global_store *store = fyr__get_global_store()) fyr__registry_insert(&store->gpu_shapes_registry, shapes);
}
void fyr__unregister_gpu_shapes(fyr_gpu_shapes *shapes) {
    if (fyr_global_store *store = fyr__get_global_store()) fyr__registry_remove(&store->gpu_shapes_registry, shapes);
}

// --- shut-down --------------------------------------------------------------------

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

void fyr__print_allocation(fyr_allocator *allocator, void *payload, fyr_block_header *block) {
    u32 first_word = fyr__pool_peek_u32(payload);
    const char *type;
    if (fyr__is_object_tag(first_word))
        type = fyr__object_kind_name(fyr__object_tag_kind(first_word));
    else if (fyr__block_size_word(block) == 2)
        type = "Dummy Block In Allocator, ignore";
    else
        type = "UNKNOWN";
    printf("Allocation: %p, size: %zu, offset: %zi, type: %s\n", payload, (size_t)fyr__block_size(block),
           (ssize_t)((u8 *)payload - (u8 *)allocator), type);
}

// Prints the lines of one pool's used blocks and its end block; counts blocks.
static void fyr__report_pool(fyr_allocator *allocator, void *region, u32 *free_blocks, u32 *used_blocks) {
    fyr_block_header *block = fyr__pool_first_block(region);
    for (; fyr__block_size(block) != 0; block = fyr__next_physical_block(block)) {
        if (fyr__block_is_free(block)) {
            ++*free_blocks;
        } else {
            ++*used_blocks;
            fyr__print_allocation(allocator, fyr__block_payload(block), block);
        }
    }
    fyr__print_allocation(allocator, &block->size, block);  // the end block
}

// The report over the pools [0, pool_count): the first pool always, grown
// pools only when they hold used blocks, so that a leak in a grown pool is
// not reported as a clean shut-down.
static u32 fyr__leak_report(fyr_allocator *allocator, void *const *regions, u32 pool_count) {
    u32 used = 0;
    for (u32 i = 0; i < pool_count; ++i) used += fyr__pool_census(regions[i]).used_blocks;
    if (used == 0) {
        printf("Successful shutdown of Sparkweave.\n");
        fflush(stdout);
        return 0;
    }
    printf("There are still used memory blocks in Sparkweave, this indicates a memory leak and a possible bug!\n");
    printf("Current used blocks in VORN memory\n");
    u32 free_blocks = 0, used_blocks = 0;
    for (u32 i = 0; i < pool_count; ++i) {
        if (i > 0 && fyr__pool_census(regions[i]).used_blocks == 0) continue;
        fyr__report_pool(allocator, regions[i], &free_blocks, &used_blocks);
    }
    printf("Free blocks: %u, Used blocks: %u\n", free_blocks, used_blocks);
    fflush(stdout);
    return used;
}

u32 fyr__print_leak_report(fyr_allocator *allocator, void *first_pool) {
    return fyr__leak_report(allocator, &first_pool, 1);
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
    fyr__storage_map_free(&store->graph_name_map);
    fyr__storage_map_free(&store->property_dictionary.map);
    store->property_dictionary.filled = 0;
    fyr__vector_free(&store->graph_lookup_table);
    fyr_FreeMemory(allocator, store->ribbon_data_sizes);
    store->ribbon_data_sizes = nullptr;

    // Stop the workers.
    fyr__stop_workers();

    // From now on this is the only thread touching the allocator.
    fyr__spin_unlock(&allocator->lock);

    // Icosphere tables and leftover heap streams and GPU shape lists.
    fyr__free_icospheres();
    fyr__free_leftover_objects();

    // The store itself; its pool list is needed to the end.
    u32 pool_count = store->pool_count;
    void *pool_memory[FYR_MAX_POOLS];
    void *regions[FYR_MAX_POOLS];
    for (u32 i = 0; i < pool_count; ++i) {
        pool_memory[i] = store->pool_memory[i];
        regions[i] = fyr__store_pool_region(store, i);
    }
    store->job_queue.work.~condition_variable();
    store->job_queue.space.~condition_variable();
    store->job_queue.lock.~mutex();
    fyr_FreeMemory(allocator, store);

    // Leak report.
    fyr__leak_report(allocator, regions, pool_count);

    // Pools back to the heap.
    fyr__end_memory(pool_count, pool_memory);
}
