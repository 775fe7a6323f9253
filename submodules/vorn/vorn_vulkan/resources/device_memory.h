// Device memory pools and buffer allocators.
//
// Device memory is never allocated per buffer. A buffer allocator owns a list
// of large pools of Vulkan memory, all with the same memory properties and
// purpose, and hands out ranges of them. The ranges are kept by a host
// allocator run in remote mode: its blocks live in host memory (one shadow
// region per pool) but are filed, split and merged by the size of the device
// range each block describes. A buffer is the remote record of its block.
//
// Allocators are found by a hash of what a buffer needs, so that all buffers
// with the same needs share pools. Pool sizes come from a table of named
// sizes that the device fills at set-up, or are derived from the first request.
//
// Threads: one device mutex (`memory_lock`) guards the allocator table, each
// allocator and the deferred lists; it is held only for table work, never
// across a driver allocation that a new pool or a dedicated buffer needs (the
// memory is made without it and entered under it). The public buffer calls
// take it themselves; the functions marked "lock held" expect the caller to
// hold it.
#pragma once

#include "../device/device.h"
#include "buffer.h"

struct vorn_vk_memory_pool;
struct vorn_vk_buffer_allocator;

// Categories of the pool key.
#define VORN_POOL_CATEGORY_LARGE 0u  // buffers above the device's small-buffer limit
#define VORN_POOL_CATEGORY_IMAGE 1u  // image memory
#define VORN_POOL_CATEGORY_SMALL 2u  // buffers up to the small-buffer limit

// Hashed as one 16-byte block.
struct vorn_pool_key {
    u32 memory_properties;  // Vulkan memory property flags
    u32 category;
    u64 value;  // the alignment of image memory; 0 otherwise
};
static_assert(sizeof(vorn_pool_key) == 16, "hashed as 16 bytes");

struct vorn_pool_size_entry {
    const char *name;  // not copied
    u64 pool_size;
    u64 minimum_block;
};

struct vorn_buffer_allocator {
    vorn_object_tag tag;  // vorn__make_tag(VORN_KIND_BUFFER_ALLOCATOR)
    const char *name;     // the named size's name, or "Derived Pool"
    vorn_vk_buffer_allocator *backend;
    vorn_device *device;
    vorn_context *context;  // null for device-level allocators
    vorn_buffer_info info;  // the info that created it
    vorn_pool_key key;      // the pool key of its first request
    vorn_allocator *remote;  // hands out the device ranges
    vorn_vector<vorn_device_memory_pool *> pools;  // in order of creation
    vorn_vector<void *> shadows;                   // host region of each pool's blocks
    const char *pool_name;
    u64 pool_size;      // base size of new pools
    u64 minimum_block;  // a multiple of the alignment
    u64 alignment;
    u32 dedicated;  // 1: the allocator of one dedicated buffer
};

struct vorn_device_memory_pool {
    vorn_object_tag tag;  // vorn__make_tag(VORN_KIND_DEVICE_MEMORY_POOL)
    vorn_vk_memory_pool *backend;  // Vulkan buffer and memory
    vorn_device *device;
    vorn_buffer_allocator *allocator;  // null for a transient arena
    u64 size;  // requested; replaced by the back end with the size obtained
    u64 minimum_block;
    u64 alignment;           // at least the memory's required alignment
    u64 required_alignment;  // the memory's required alignment, as the back end read it
    void *mapped;            // host address of the whole pool for host-visible memory, else null
};

// The remote record of a block lies 16 bytes into the block's usable area
// (after the free-list words); the block extension of a remote allocator is
// the room of this record.
#define VORN_REMOTE_RECORD_OFFSET 16ull
#define VORN_REMOTE_BLOCK_EXTENSION 32ull
static_assert(sizeof(vorn_buffer) <= VORN_REMOTE_BLOCK_EXTENSION, "the remote record fits the block extension");
// Host bytes that every block of a remote allocator asks for: its free-list
// words. Host blocks then take 72 bytes each (header, these, the record).
#define VORN_REMOTE_HOST_SIZE 16ull
#define VORN_REMOTE_SHADOW_BYTES (VORN_REMOTE_BLOCK_EXTENSION + 40ull)
// Largest buffer a request may ask for: pools stay below 4 GiB, the largest
// size the remote allocator's classes hold.
#define VORN_MAXIMUM_BUFFER_SIZE (1ull << 31)

// `value` rounded up to a multiple of `alignment` (not 0).
inline u64 vorn__round_up(u64 value, u64 alignment) { return (value + alignment - 1) / alignment * alignment; }

inline vorn_buffer *vorn__remote_record(vorn_block_header *block) {
    return (vorn_buffer *)((u8 *)vorn__block_usable(block) + VORN_REMOTE_RECORD_OFFSET);
}
inline vorn_block_header *vorn__buffer_block(const vorn_buffer *buffer) {
    return vorn__block_of((const u8 *)buffer - VORN_REMOTE_RECORD_OFFSET);
}
inline vorn_buffer_allocator *vorn__buffer_allocator_of(const vorn_buffer *buffer) {
    return buffer->memory_pool ? buffer->memory_pool->allocator : nullptr;
}

// --- The device lock ---

void vorn__lock_memory(vorn_device *device);
void vorn__unlock_memory(vorn_device *device);

// --- Named pool sizes ---

u64 vorn__pool_key_hash(const vorn_pool_key *key);
// Sets or replaces the named size for the key.
void vorn_SetDevicePoolSize(vorn_device *device, const char *name, vorn_pool_key key, u64 minimum_block,
                            u64 pool_size);
// The entry of the key hash, or one of zeros.
vorn_pool_size_entry vorn_GetDevicePoolSize(vorn_device *device, u64 key_hash);
// Readies the device's memory tables and lock, then sets the seven default
// sizes. Called once while the device is set up.
void vorn__set_default_pool_sizes(vorn_device *device);

// --- Allocators and pools (lock held) ---

// The host allocator an allocator's records come from: its context's or its device's.
vorn_allocator *vorn__memory_host_allocator(const vorn_buffer_allocator *allocator);

vorn_pool_size_entry vorn__find_pool_size(vorn_device *device, u64 key_hash);
// A new allocator without pools, or null. With `register_it` a device-level
// allocator enters the device's table under `key_hash` (allocators of a
// context are not registered). Registered allocators stay until the device's
// clean-up destroys them.
vorn_buffer_allocator *vorn__create_buffer_allocator(vorn_device *device, vorn_context *context,
                                                     const vorn_buffer_info *info, u64 key_hash, vorn_pool_key key,
                                                     u64 size, u32 memory_type_bits, i32 register_it);
// The registered allocator of a key hash, or null.
vorn_buffer_allocator *vorn__find_buffer_allocator(vorn_device *device, u64 key_hash);
// A pool of `size` bytes for the allocator with its Vulkan memory (mapped
// when host visible), not yet entered in the allocator; null on failure.
// Touches nothing shared: made without the lock, entered with
// vorn__add_remote_pool under it.
vorn_device_memory_pool *vorn__make_device_memory_pool(vorn_buffer_allocator *allocator, u64 size);
// Makes a pool for the request and enters it (lock held). 1 with the new pool
// in *out (when not null), or 0.
i32 vorn__add_device_memory_pool(vorn_buffer_allocator *allocator, u64 request, vorn_device_memory_pool **out);
i32 vorn__add_remote_pool(vorn_buffer_allocator *allocator, vorn_device_memory_pool *pool);
void vorn__destroy_memory_pool(vorn_device_memory_pool *pool);
// Destroys everything the allocator owns (pools, shadow regions, back end),
// then the allocator; a dedicated one leaves the device's dedicated counts.
void vorn__destroy_buffer_allocator(vorn_buffer_allocator *allocator);
// Raises (change 1) or lowers (change -1) the device's dedicated-buffer
// count and bytes; any thread, no lock.
void vorn__count_dedicated_buffer(vorn_device *device, i32 change, u64 bytes);
// Size of the first pool an allocator would add for a request (tests and logs).
u64 vorn__next_pool_size(const vorn_buffer_allocator *allocator, u64 request);

// --- The remote allocator ---

// Sets up a remote allocator record for `user_data` (its hooks, block
// extension and minimum allocation).
void vorn__init_remote_allocator(vorn_allocator *remote, void *user_data, u64 minimum_allocation);
// Lays out a shadow region of `size` bytes whose first block covers
// `remote_size` bytes of `pool` from offset 0.
void vorn__add_remote_region(vorn_allocator *remote, void *region, u64 size, vorn_device_memory_pool *pool,
                             u64 remote_size);
// Host bytes of the shadow region for a pool of `remote_size` bytes.
u64 vorn__shadow_region_size(u64 remote_size, u64 minimum_allocation);
vorn_buffer *vorn__allocator_allocate_remote(vorn_allocator *remote, u64 size);
// New usable area (the block's remote record lies 16 bytes in), or null with
// the old block unchanged.
void *vorn__allocator_reallocate_remote(vorn_allocator *remote, void *usable, u64 host_size, u64 remote_size);
// 1 when the buffer's block is in use (not freed, not merged away).
bool vorn__buffer_is_live(const vorn_buffer *buffer);

u64 vorn__remote_block_size(void *user_data, const vorn_block_header *block);
void vorn__remote_merge_hook(void *user_data, vorn_block_header *survivor, vorn_block_header *absorbed);
void vorn__remote_split_hook(void *user_data, vorn_block_header *block, vorn_block_header *tail, u64 remote_size);
void vorn__remote_add_pool_hook(void *user_data, void *remote_record);
void vorn__remote_moved_hook(void *user_data, vorn_block_header *old_block, vorn_block_header *new_block);

// --- Buffers (lock held) ---

// Returns a live buffer's range, or destroys its dedicated allocator.
void vorn__release_buffer(vorn_buffer *buffer);
// Queues a live buffer on the end-of-frame list of the frame counter's parity.
void vorn__queue_buffer(vorn_device *device, vorn_buffer *buffer);
// Releases every buffer of one deferred list and empties it; the number of
// entries gone through.
u32 vorn__release_deferred_buffers(vorn_device *device, u32 parity);

// --- Device clean-up ---

// Waits for the device, releases both deferred buffer lists, destroys every
// buffer allocator (the table's, then any other left in the device's host
// memory) and the tables, and retires the lock. Nothing when the device's
// memory was never readied.
void vorn__destroy_device_memory(vorn_device *device);
