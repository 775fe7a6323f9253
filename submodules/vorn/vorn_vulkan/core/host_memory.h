// Host memory of the renderer: a two-level segregated-fit allocator over a
// few large regions (pools), guarded by a compare-and-swap spin lock.
//
// Free blocks sit in 32 x 32 lists indexed by their size; two bitmaps find a
// suitable list with bit scans, and a freed block merges with both physical
// neighbours at once, so that no free block ever has a free neighbour.
// Allocation and free run in constant time.
//
// Growth: an allocator belongs to an owner (the device, a context, or a test)
// that keeps the list of its pools in a `vorn_pool_list`, with the pool size
// setting and the source of new regions (the process heap, or a parent
// allocator). Every caller that takes host memory tries once, lets the owner
// add a pool when the allocator is full, and tries exactly once more
// (`vorn__allocate_or_grow` and its siblings).
//
// Sanitizer builds poison every pool byte that no caller owns: block headers,
// free blocks and the slack between a request's size and its block's end.
// The allocator's own code reads those bytes unchecked; any other access is
// reported where it happens (an overflow past a block, a use after free).
#pragma once

#include "platform.h"

#include <atomic>

#if defined(__SANITIZE_ADDRESS__)
#define VORN_POOL_POISONING 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORN_POOL_POISONING 1
#endif
#endif

#if defined(VORN_POOL_POISONING)
#define VORN_UNCHECKED __attribute__((no_sanitize_address))
#else
#define VORN_UNCHECKED
#endif

// Size-word flags of a block header; the size is read with both cleared.
#define VORN_BLOCK_FREE 1ull
#define VORN_BLOCK_PREVIOUS_FREE 2ull
#define VORN_BLOCK_FLAGS 3ull

#define VORN_BLOCK_HEADER_SIZE 24ull
#define VORN_MEMORY_ROWS 32
#define VORN_MEMORY_LISTS 32
#define VORN_MINIMUM_ALLOCATION 16ull
// Requests whose adjusted size reaches this fail.
#define VORN_MAXIMUM_ALLOCATION (1ull << 32)
// A pool region is used up to this many bytes, so that its first free block
// stays below 4 GiB (the last row of the size classes).
#define VORN_MAXIMUM_POOL_REGION (1ull << 32)
// Pools an owner can hold.
#define VORN_MAXIMUM_POOLS 64

// Three words in front of every block's usable area.
struct vorn_block_header {
    vorn_block_header *previous_block;  // physically preceding block; valid only while VORN_BLOCK_PREVIOUS_FREE is set
    u64 size;                           // usable bytes | VORN_BLOCK_FREE | VORN_BLOCK_PREVIOUS_FREE
    void *owner;                        // the allocator that handed the block out
};

// A free block keeps its list links at the start of its usable area.
struct vorn_free_block {
    vorn_block_header header;
    vorn_free_block *previous_free;
    vorn_free_block *next_free;
};

struct vorn_allocator;
struct vorn_pool_list;

// Hooks; each gets the allocator's user data first. The defaults do nothing
// (the block-size hook returns the size word without its flags). The remote
// mode of the buffer allocators sets them to keep device ranges in step.
typedef u64 (*vorn_block_size_hook)(void *user_data, const vorn_block_header *block);
typedef void (*vorn_merge_next_hook)(void *user_data, vorn_block_header *block, vorn_block_header *following);
typedef void (*vorn_merge_previous_hook)(void *user_data, vorn_block_header *previous, vorn_block_header *block);
typedef void (*vorn_split_hook)(void *user_data, vorn_block_header *block, vorn_block_header *tail, u64 remote_size);
typedef void (*vorn_add_pool_hook)(void *user_data, void *remote_record);
typedef void (*vorn_moved_hook)(void *user_data, vorn_block_header *old_block, vorn_block_header *new_block);

// The allocator record; lies at the start of the memory of its first pool.
struct vorn_allocator {
    vorn_free_block null_block;  // size 0; its links point at the allocator; every list ends here
    std::atomic<u32> lock;       // 0 free, 1 held
    void *user_data;
    vorn_block_size_hook block_size;
    vorn_merge_next_hook merge_next;
    vorn_merge_previous_hook merge_previous;
    vorn_split_hook split;
    vorn_add_pool_hook add_pool;
    vorn_moved_hook moved;
    u64 block_extension;  // extra bytes kept in every block (bit 0 masked off); 0 for host allocators.
                          // Set it before the first pool: host allocators (0) poison in sanitizer builds.
    void *owner;          // the tagged object that grows this allocator (device, context), or null
    u64 minimum_allocation;
    u64 first_level_bitmap;                      // bit f: some list of row f is non-empty
    u32 second_level_bitmaps[VORN_MEMORY_ROWS];  // bit s of word f: list (f, s) is non-empty
    vorn_free_block *lists[VORN_MEMORY_ROWS][VORN_MEMORY_LISTS];
    u64 pool_bytes;  // sum of the first free block sizes of all pools added
    u64 free_bytes;  // sum of the sizes of free blocks
    u32 used_blocks;
    u32 free_blocks;
    // Where growth records its regions and where they come from; null: the
    // allocator cannot grow.
    vorn_pool_list *pools;
    // The owner's running number for growable arrays made from this
    // allocator (see objects.h); null: arrays get id 0.
    std::atomic<u32> *vector_ids;
    // Every pool, in the order added: the first block of the first pool, and
    // the end marker of the last (end markers link to the next pool's first
    // block through their owner word). The memory walk visits them all.
    vorn_block_header *first_pool;
    vorn_block_header *last_end_marker;
    u32 pool_count;
};

// An owner's pools: the regions it added (released when the owner goes), its
// pool size setting and where regions come from. Valid when zero-filled (a
// zero-filled list takes regions from the process heap with pool size 0).
struct vorn_pool_list {
    void *regions[VORN_MAXIMUM_POOLS];
    u64 sizes[VORN_MAXIMUM_POOLS];
    u32 count;
    std::atomic<u32> lock;   // two threads that both find the allocator full may both add a pool
    u64 pool_size;           // the owner's pool size setting
    vorn_allocator *source;  // null: regions come from the process heap
};

// --- The allocator (the public operations take the lock) ---

// Writes an empty allocator record at the start of `memory` (null gives null).
vorn_allocator *vorn__allocator_init(void *memory);
// Makes `size` bytes at `memory` (8-aligned) a pool and puts its free block on
// the lists. Regions above 4 GiB are used up to 4 GiB; a region too small to
// hold a block adds nothing. Returns `memory`.
void *vorn__allocator_add_pool(vorn_allocator *allocator, void *memory, u64 size);
// Usable area of at least `size` bytes (8-aligned), or null. `remote_size` is 0
// for host allocators.
void *vorn__allocator_allocate(vorn_allocator *allocator, u64 size, u64 remote_size);
// Usable area whose address is a multiple of `alignment` (a power of two), or null.
void *vorn__allocator_allocate_aligned(vorn_allocator *allocator, u64 size, u64 alignment);
// 1 when the block went back; 0 for null, a block that is not in use, or a
// block of another allocator (nothing changes then).
i32 vorn__allocator_free(vorn_allocator *allocator, void *pointer);
// New usable area, or null (the old block then stays as it was). A null
// pointer allocates; a zero size frees and returns null.
void *vorn__allocator_reallocate(vorn_allocator *allocator, void *pointer, u64 size);
// `size` rounded up to a multiple of `alignment`, raised to `minimum`; 4 GiB or
// more gives exactly 4 GiB (which no allocation accepts).
u64 vorn__allocator_adjust_size(u64 size, u64 minimum, u64 alignment);
// Row and list of the size classes for a size below 4 GiB.
void vorn__allocator_size_class(u64 size, u32 *row, u32 *list);

// Internal steps; none takes the lock.
vorn_block_header *vorn__allocator_find_free_block(vorn_allocator *allocator, u64 size, u64 remote_size);
vorn_block_header *vorn__allocator_pop_block(vorn_allocator *allocator, u32 row, u32 list);
void vorn__allocator_push_block(vorn_allocator *allocator, vorn_block_header *block);
void vorn__allocator_remove_block(vorn_allocator *allocator, vorn_block_header *block);
void vorn__allocator_split_block(vorn_allocator *allocator, vorn_block_header *block, u64 size, u64 remote_size);
void vorn__allocator_merge_next(vorn_allocator *allocator, vorn_block_header *block);
// True for a used block of this allocator (not free, not a merged-away header).
bool vorn__allocator_owns_used_block(const vorn_allocator *allocator, const vorn_block_header *block);

// --- Owners, growth and the try-grow-retry wrappers ---

// Takes a first region of `size` bytes from the list's source, places an
// allocator record at its start and a pool of the remaining bytes after it,
// records the region as the list's first pool and links allocator and list
// (`allocator->pools`, `allocator->owner`). Null when the region cannot be
// had or is too small for the record and a pool.
vorn_allocator *vorn__create_allocator(vorn_pool_list *pools, u64 size, void *owner);
// Returns every pool region of the list to its source, the first (which holds
// the allocator record) last, and clears the list's regions. The list itself
// may live in one of the regions.
void vorn__release_pools(vorn_pool_list *pools);
// Moves the record of an allocator's pools to `to` (a record made from the
// allocator itself, say) and points the allocator there. No pool may be added
// meanwhile.
void vorn__move_pool_list(vorn_allocator *allocator, vorn_pool_list *from, vorn_pool_list *to);
// Pool size that growth adds for a failed request of `request` bytes with an
// owner pool size `pool_size`: the smallest power of two strictly greater than
// the larger of the pool size and the smallest power of two strictly greater
// than the request.
u64 vorn__grown_pool_size(u64 pool_size, u64 request);
// Adds one pool for a failed request of `request` bytes; 1 when one was added.
// Nothing is added when the allocator has no pool list, the list holds 64
// pools, or the region cannot be had.
i32 vorn__add_host_memory_pool(vorn_allocator *allocator, u64 request);
// Try, add a pool for the request, try once more; the result may still be null.
void *vorn__allocate_or_grow(vorn_allocator *allocator, u64 size);
void *vorn__allocate_aligned_or_grow(vorn_allocator *allocator, u64 size, u64 alignment);
void *vorn__reallocate_or_grow(vorn_allocator *allocator, void *pointer, u64 size);
// vorn__allocate_or_grow with the memory zero-filled (records are valid zeroed).
void *vorn__allocate_zeroed(vorn_allocator *allocator, u64 size);

// --- Block access (unchecked, for walks and diagnostics) ---

inline vorn_block_header *vorn__block_of(const void *usable) {
    return (vorn_block_header *)((u8 *)usable - VORN_BLOCK_HEADER_SIZE);
}
inline void *vorn__block_usable(vorn_block_header *block) { return (u8 *)block + VORN_BLOCK_HEADER_SIZE; }
VORN_UNCHECKED inline u64 vorn__block_size(const vorn_block_header *block) { return block->size & ~VORN_BLOCK_FLAGS; }
VORN_UNCHECKED inline u64 vorn__block_size_word(const vorn_block_header *block) { return block->size; }
VORN_UNCHECKED inline bool vorn__block_is_free(const vorn_block_header *block) {
    return (block->size & VORN_BLOCK_FREE) != 0;
}
VORN_UNCHECKED inline vorn_block_header *vorn__block_previous(const vorn_block_header *block) {
    return block->previous_block;
}
VORN_UNCHECKED inline void *vorn__block_owner(const vorn_block_header *block) { return block->owner; }
VORN_UNCHECKED inline vorn_block_header *vorn__block_next(const vorn_block_header *block) {
    return (vorn_block_header *)((u8 *)block + VORN_BLOCK_HEADER_SIZE + vorn__block_size(block));
}
// The pool that follows an end marker (null after the last pool).
VORN_UNCHECKED inline vorn_block_header *vorn__next_pool(const vorn_block_header *end_marker) {
    return (vorn_block_header *)end_marker->owner;
}
// Reads `bytes` (at most 8) bytes at `address` unchecked: walks look at blocks
// they do not own, whose tails may be poisoned.
u64 vorn__peek(const void *address, u32 bytes);

// --- Diagnostics ---

// Counts of the blocks of every pool (end markers not counted; takes the lock).
struct vorn_memory_census {
    u32 used_blocks;
    u32 free_blocks;
    u64 used_bytes;
    u64 free_bytes;
    u32 pools;
    u32 driver_blocks;  // used blocks labelled as host allocations of the Vulkan driver
};
vorn_memory_census vorn__memory_census(vorn_allocator *allocator);
// The first object in a used block of any pool of the allocator that starts
// with `tag` and holds `owner` at `owner_offset` (objects of at least `size`
// bytes); null when there is none. Shut-down uses it to find objects that
// were never freed.
void *vorn__find_owned_object(vorn_allocator *allocator, u32 tag, u64 owner_offset, const void *owner, u64 size);

// True when a used block's first 8 bytes hold a driver allocation's label.
bool vorn__is_driver_block(const void *usable);
// Prints "Current used blocks in VORN memory\n", the used blocks (verbose) and
// the counts. Walks every pool of the allocator from its first, or only the
// pool that begins at `first_block` when that is not null. Filters are 0 for
// none; the kind filter is a kind << 16 value. Holds the allocator's lock
// while it walks.
void vorn_PrintMemoryBlocks(vorn_allocator *allocator, vorn_block_header *first_block, i32 verbose,
                            u32 category_filter, u32 command_filter, u32 kind_filter);
// Prints one used block (see the formats in host_memory.cpp).
void vorn__print_allocation(vorn_allocator *allocator, void *usable, vorn_block_header *block, u32 category_filter,
                            u32 command_filter, u32 kind_filter);

// --- Labels of driver host allocations ---

// The 8 bytes in front of each host allocation made for the Vulkan driver.
struct vorn_host_allocation_tag {
    u32 timestamp;
    u32 tag;  // low 16 bits 0x4E57, bits 16-23 category, bits 24-31 command
};
#define VORN_ALLOCATION_CATEGORY_RENDERER 1u
#define VORN_ALLOCATION_CATEGORY_DEVICE 2u
// "Surface", "Instance", ... for commands 1 to 26; "UNKNOWN" otherwise.
const char *vorn__allocation_command_name(u32 command);
