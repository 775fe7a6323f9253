/*
 * Sets up and tears down the library-wide store, tracks live heap streams and GPU shape lists by
 * address, and reports memory blocks still in use at shut-down. The register and unregister
 * functions share one spin lock kept in the store and do nothing when there is no store. At the
 * end, the tables must be freed before the store, because the store holds the only pointers to
 * them used here. Ending the store then copies its pool list, frees it, walks the pools for leaks
 * and finally releases them.
 */
#include "sparkweave/core/store.h"

#include <cstdio>
#include <cstring>
#include <new>

#include <sys/types.h>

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
    // Reached by a word that carries the tag pattern with a kind above 7: 0x871F8 passes the tag
    // test but gives kind 8.
    default: return "UNKNOWN";
    }
}

void fyr__init_global_store(fyr_global_store *store, fyr_allocator *allocator) {
    // The store is raw zeroed memory, so these objects are constructed in place. fyr__end_store
    // must destroy them by hand before that memory is freed.
    new (&store->job_queue.lock) std::mutex();
    new (&store->job_queue.space) std::condition_variable();
    new (&store->job_queue.work) std::condition_variable();
    store->ribbon_data_sizes =
        (fyr_ribbon_data_sizes *)fyr_AllocateAligned(allocator, sizeof(fyr_ribbon_data_sizes), 16);
    // When the allocation fails the pointer stays null, so the record is cleared only if it
    // exists.
    if (store->ribbon_data_sizes) memset(store->ribbon_data_sizes, 0, sizeof(fyr_ribbon_data_sizes));
}

void *fyr__store_pool_region(const fyr_global_store *store, u32 index) {
    // Entry 0 is the pool itself, while a grown pool's entry is its heap block, whose region
    // begins FYR_MEMORY_POOL_LEAD_IN bytes in.
    if (index == 0) return store->pool_memory[0];
    return (u8 *)store->pool_memory[index] + FYR_MEMORY_POOL_LEAD_IN;
}

// --- registries of heap streams and GPU shape lists --------------------------

static void fyr__registry_insert(fyr_storage_map *map, void *object) {
    fyr_global_store *store = fyr__get_global_store();
    if (!store || !object) return;
    fyr__spin_lock(&store->object_registry_lock);
    // The address is both key and value, so registering an object twice still leaves one entry.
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
    // The store is tested here as well because the map's address is taken from it.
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

// --- leak report and the store's end ---------------------------------------------

void fyr__print_allocation(fyr_allocator *allocator, void *payload, fyr_block_header *block) {
    // The payload's first word decides the type: 0x271F8 ends in 0x71F8 and has kind 2, so the
    // line says "stream".
    u32 first_word = fyr__pool_peek_u32(payload);
    const char *type;
    if (fyr__is_object_tag(first_word))
        type = fyr__object_kind_name(fyr__object_tag_kind(first_word));
    else if (fyr__block_size_word(block) == 2)
        type = "Dummy Block In Allocator, ignore";
    else
        type = "UNKNOWN";
    // The offset is signed because a grown pool is a separate heap block and may lie below the
    // allocator.
    printf("Allocation: %p, size: %zu, offset: %zi, type: %s\n", payload, (size_t)fyr__block_size(block),
           (ssize_t)((u8 *)payload - (u8 *)allocator), type);
}

// Prints the lines of one pool's used blocks and its end block; counts blocks.
static void fyr__report_pool(fyr_allocator *allocator, void *region, u32 *free_blocks, u32 *used_blocks) {
    fyr_block_header *block = fyr__pool_first_block(region);
    // The block of size 0 ends the pool and stops the walk.
    for (; fyr__block_size(block) != 0; block = fyr__next_physical_block(block)) {
        if (fyr__block_is_unowned(block)) {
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
    // Counting first settles which message is printed before any block line appears.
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
        // With 0, 2 and 0 used blocks in three pools, the first two are listed and the third is
        // skipped, so its free blocks are missing from the printed total.
        if (i > 0 && fyr__pool_census(regions[i]).used_blocks == 0) continue;
        fyr__report_pool(allocator, regions[i], &free_blocks, &used_blocks);
    }
    printf("Free blocks: %u, Used blocks: %u\n", free_blocks, used_blocks);
    fflush(stdout);
    return used;
}

u32 fyr__print_leak_report(fyr_allocator *allocator, void *first_pool) {
    // The single region is passed as an array of one, so pools added by growth are not examined.
    return fyr__leak_report(allocator, &first_pool, 1);
}

void fyr__free_store_tables(fyr_global_store *store, fyr_allocator *allocator) {
    fyr__storage_map_free(&store->graph_name_map);
    fyr__storage_map_free(&store->property_dictionary.map);
    // Cleared together with the map, so that an emptied dictionary does not still count as filled.
    store->property_dictionary.filled = 0;
    fyr__vector_free(&store->graph_lookup_table);
    fyr_FreeMemory(allocator, store->ribbon_data_sizes);
    store->ribbon_data_sizes = nullptr;
}

void fyr__end_store(fyr_global_store *store, fyr_allocator *allocator) {
    // The store itself; its pool list is needed to the end.
    u32 pool_count = store->pool_count;
    // Both lists are needed: the report walks the regions, while the release needs the heap blocks
    // themselves. They are on the stack because the store is freed before either is used.
    void *pool_memory[FYR_MAX_POOLS];
    void *regions[FYR_MAX_POOLS];
    for (u32 i = 0; i < pool_count; ++i) {
        pool_memory[i] = store->pool_memory[i];
        regions[i] = fyr__store_pool_region(store, i);
    }
    // Destroyed in reverse order of construction; no thread may still be waiting on them or
    // holding the lock.
    store->job_queue.work.~condition_variable();
    store->job_queue.space.~condition_variable();
    store->job_queue.lock.~mutex();
    // Freed ahead of the report, or the store's own block would be listed as a leak. Nothing below
    // may read the store.
    fyr_FreeMemory(allocator, store);
    // The small blocks this thread freed last go back to the pool, so that the
    // report sees it as the frees left it (the workers gave theirs back when
    // they ended).
    fyr__flush_thread_cache();

    // Leak report.
    fyr__leak_report(allocator, regions, pool_count);

    // Pools back to the heap.
    fyr__end_memory(pool_count, pool_memory);
}
