// What holds the particle library together: the object tag at the start of
// every library object, the global store (the one record of library-wide
// state, kept inside the library's own memory pool) and the store's end with
// the leak report. The library's start and end (fyr_InitialiseLibrary,
// fyr_Shutdown) are in sparkweave/lifecycle.h, above every layer.
#pragma once

#include "sparkweave/core/containers.h"
#include "sparkweave/core/jobs.h"
#include "sparkweave/core/memory.h"
#include "sparkweave/core/platform.h"
#include "sparkweave/core/storage_map.h"

struct fyr_allocator;
struct fyr_stream;
struct fyr_gpu_shapes;

// ---------------------------------------------------------------------------
// Object tags
// ---------------------------------------------------------------------------

// The first 32-bit word of every library object: (kind << 16) | 0x71F8.
#define FYR_OBJECT_TAG_PATTERN 0x71F8u
#define FYR_OBJECT_TAG(kind) ((((u32)(kind)) << 16) | FYR_OBJECT_TAG_PATTERN)

enum fyr_object_kind : u32 {
    fyr_object_kind_effect_library = 0,
    fyr_object_kind_stage = 1,
    fyr_object_kind_stream = 2,
    fyr_object_kind_animation_manager = 3,
    fyr_object_kind_effect_descriptor = 4,
    fyr_object_kind_gpu_shapes = 5,
    fyr_object_kind_package = 6,
    fyr_object_kind_effect_template = 7,
};

enum fyr_object_tag : u32 {
    fyr_object_tag_effect_library = FYR_OBJECT_TAG(0),     // 0x71F8
    fyr_object_tag_stage = FYR_OBJECT_TAG(1),              // 0x171F8
    fyr_object_tag_stream = FYR_OBJECT_TAG(2),             // 0x271F8
    fyr_object_tag_animation_manager = FYR_OBJECT_TAG(3),  // 0x371F8
    fyr_object_tag_effect_descriptor = FYR_OBJECT_TAG(4),  // 0x471F8
    fyr_object_tag_gpu_shapes = FYR_OBJECT_TAG(5),         // 0x571F8
    fyr_object_tag_package = FYR_OBJECT_TAG(6),            // 0x671F8
    fyr_object_tag_effect_template = FYR_OBJECT_TAG(7),    // 0x771F8
};

// Whether the word carries the tag pattern, and the kind it names.
inline bool fyr__is_object_tag(u32 word) { return (word & 0xFFFFu) == FYR_OBJECT_TAG_PATTERN; }
inline u32 fyr__object_tag_kind(u32 word) { return word >> 16; }
// Whether the object (null allowed) begins with the tag of `kind`.
inline bool fyr__has_object_tag(const void *object, u32 kind) {
    return object && *(const u32 *)object == FYR_OBJECT_TAG(kind);
}
// The kind's name in the leak report ("UNKNOWN" for other kinds).
const char *fyr__object_kind_name(u32 kind);

// ---------------------------------------------------------------------------
// The global store
// ---------------------------------------------------------------------------

#define FYR_MAX_POOLS 32u

// Property key to data type, filled once on the first library load.
struct fyr_property_dictionary {
    u32 filled;  // 1 once filled
    fyr_storage_map map;
};

// Byte sizes of the ribbon data of the last stage updates.
struct fyr_ribbon_data_sizes {
    u32 segment_bytes;
    u32 ribbon_bytes;
    u32 ribbon_record_bytes;
};

struct fyr_global_store {
    u32 pool_count;                      // pools in use; 1 after start-up
    u64 default_pool_size;               // the size given to fyr_InitialiseMemory
    u64 pool_sizes[FYR_MAX_POOLS];       // size of each pool added by growth (entry 0 stays 0)
    void *pool_memory[FYR_MAX_POOLS];    // each pool's heap block; entry 0 is the first pool itself
    fyr_property_dictionary property_dictionary;
    fyr_job_queue job_queue;
    fyr_storage_map stage_registry;              // fyr_stage *, keyed by address
    fyr_storage_map library_registry;            // fyr_effect_library *, keyed by address
    fyr_storage_map animation_manager_registry;  // fyr_animation_manager *, keyed by address
    fyr_storage_map graph_name_map;              // graph name to its index in its graph set
    fyr_vector graph_lookup_table;               // 48-byte records, alignment 16
    fyr_ribbon_data_sizes *ribbon_data_sizes;    // allocated at start-up
    fyr_thread_handle worker_handles[FYR_MAX_WORKERS];
    u32 worker_count;                            // workers actually started
    u32 ribbon_stage_cursor;                     // position of the ribbon size walk over the stages
    // Heap streams and GPU shape lists alive, keyed by address, so that the
    // shut-down frees exactly those (and never a block that merely begins with
    // a tag value). Guarded by object_registry_lock: they are made on any thread.
    u32 object_registry_lock;
    fyr_storage_map stream_registry;      // fyr_stream *
    fyr_storage_map gpu_shapes_registry;  // fyr_gpu_shapes *
};

// The store (null before fyr_InitialiseMemory and after fyr_Shutdown).
fyr_global_store *fyr__get_global_store();
// Constructs the job queue's lock and condition variables and allocates the
// ribbon data sizes record of a zero-filled store.
void fyr__init_global_store(fyr_global_store *store, fyr_allocator *allocator);
// Start of pool `index`'s region and its size.
void *fyr__store_pool_region(const fyr_global_store *store, u32 index);

// Registries of heap streams and GPU shape lists: their create functions
// register them and their free functions unregister them. Any thread.
void fyr__register_heap_stream(fyr_stream *stream);
void fyr__unregister_heap_stream(fyr_stream *stream);
void fyr__register_gpu_shapes(fyr_gpu_shapes *shapes);
void fyr__unregister_gpu_shapes(fyr_gpu_shapes *shapes);

// Gives back the pools added by growth (last first) and then the initial
// block, and forgets the global allocator and store. The last step of the
// shut-down.
void fyr__end_memory(u32 pool_count, void *const *pool_memory);

// ---------------------------------------------------------------------------
// The store's end and the leak report
// ---------------------------------------------------------------------------

// Frees the library-wide tables the store holds (graph names, property
// dictionary, graph lookup table, ribbon data sizes). Part of the shut-down.
void fyr__free_store_tables(fyr_global_store *store, fyr_allocator *allocator);
// The shut-down's last step, once this is the only thread left: destroys and
// frees the store, prints the leak report over every pool and gives the pools
// back to the heap.
void fyr__end_store(fyr_global_store *store, fyr_allocator *allocator);
// Prints one leak-report line for the block.
void fyr__print_allocation(fyr_allocator *allocator, void *payload, fyr_block_header *block);
// The leak report over the first pool (the shut-down runs it); returns the
// used blocks found.
u32 fyr__print_leak_report(fyr_allocator *allocator, void *first_pool);
