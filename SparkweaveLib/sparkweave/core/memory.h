// The particle library's memory pool: a two-level segregated-fit allocator
// over a few large regions (pools) taken from the run time's heap, guarded by
// a compare-and-swap spin lock. Allocation, freeing and search run in constant
// time: two bitmaps find a suitable free list with bit scans, and physical
// neighbours are found through the block headers.
//
// The global allocator keeps small freed blocks (payloads up to
// FYR_CACHE_LARGEST_BLOCK bytes) in a cache per thread, so that small
// allocations and frees on any thread mostly take no lock: a block in a cache
// stays a used block to the pool (it is not merged with its neighbours) and is
// marked parked; the counts of the allocator, the pool census and the leak
// report take parked blocks as free. A cache goes back to the pool when its
// thread ends, and half of a bin goes back when the bin is full. Bins are
// filled only by frees: an empty bin sends the request to the pool, so the
// pool's layout stays what it would be without caches.
#pragma once

#include <cstddef>

#include "sparkweave/core/platform.h"

// Sanitizer builds poison every pool byte that no caller owns: block headers,
// free blocks and the slack between a request's size and its block's end, so
// that an overflow past a block (down to one byte past the size asked for),
// an underflow into its header and an access to a freed block are reported at
// the faulting access. Not seen: a freed block that has already been handed
// out again (there is no quarantine), and faults inside one block that its
// owner carves up itself. The allocator's own code and the pool walks read
// poisoned bytes unchecked (FYR_POOL_UNCHECKED). Other builds compile all of
// it away.
#if defined(__SANITIZE_ADDRESS__)
#define FYR_POOL_POISONING 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FYR_POOL_POISONING 1
#endif
#endif

#if defined(FYR_POOL_POISONING)
#include <sanitizer/asan_interface.h>
#define FYR_POOL_UNCHECKED __attribute__((no_sanitize_address))
#define FYR_POOL_POISON(address, size) ASAN_POISON_MEMORY_REGION((address), (size))
#define FYR_POOL_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION((address), (size))
#else
#define FYR_POOL_UNCHECKED
#define FYR_POOL_POISON(address, size) ((void)0)
#define FYR_POOL_UNPOISON(address, size) ((void)0)
#endif

// Size-word flag bits of a block header; the payload size lives in bits 2-63.
#define FYR_BLOCK_FREE 1ull
#define FYR_BLOCK_PREVIOUS_FREE 2ull
#define FYR_BLOCK_FLAGS 3ull
// A block parked in a thread's cache holds this value, xor its header's
// address, in its second payload word (its first links the bin). The size word
// is left alone: other threads change its PREVIOUS_FREE bit under the lock.
#define FYR_BLOCK_PARKED_MARK 0x5041524B45444231ull

// Thread caches: one bin per payload size of 16 to FYR_CACHE_LARGEST_BLOCK
// bytes in steps of 8, each holding at most FYR_CACHE_BIN_BLOCKS blocks, and
// at most FYR_CACHE_MOST_BYTES payload bytes in all; past either, half of the
// bin goes back. (Deep bins keep a thread that frees and allocates blocks of
// mixed sizes off the lock: with 32 blocks a bin four threads spent most of
// their time waiting for it.)
#define FYR_CACHE_LARGEST_BLOCK 512ull
#define FYR_CACHE_BINS (FYR_CACHE_LARGEST_BLOCK / 8 + 1)
#define FYR_CACHE_BIN_BLOCKS 128u
#define FYR_CACHE_MOST_BYTES (1ull << 20)

// Free-list table: 32 rows of 32 lists cover block sizes below 4 GiB.
#define FYR_MEMORY_ROWS 32
#define FYR_MEMORY_LISTS 32
#define FYR_MEMORY_MINIMUM_ALLOCATION 16ull
// Per-pool overhead: the first block's size word and the end block's header.
#define FYR_MEMORY_POOL_OVERHEAD 24ull
// Largest payload a block can have; larger requests always fail.
#define FYR_MEMORY_MAXIMUM_BLOCK ((1ull << 32) - 8ull)
// Largest pool region: its first block still falls in the table's last row.
#define FYR_MEMORY_MAXIMUM_POOL (1ull << 32)
// A pool added by growth starts this many bytes into its heap block, so that
// its first block's (never used) previous-block pointer lies inside memory the
// pool owns.
#define FYR_MEMORY_POOL_LEAD_IN 16ull

// A block: a 16-byte header followed by its payload. A free block keeps its
// free-list links in the first 16 bytes of its payload.
struct fyr_block_header {
    fyr_block_header *previous_block;  // physically preceding block; valid only while FYR_BLOCK_PREVIOUS_FREE is set
    u64 size;                          // payload bytes | FYR_BLOCK_FREE | FYR_BLOCK_PREVIOUS_FREE
    fyr_block_header *previous_free;   // free-list links, inside the payload of a free block (a list head's previous link is not kept)
    fyr_block_header *next_free;
};

typedef u64 (*fyr_block_size_hook)(const fyr_block_header *block);
typedef void (*fyr_merge_next_hook)(void *user_data, fyr_block_header *block, fyr_block_header *absorbed_next);
typedef void (*fyr_merge_previous_hook)(void *user_data, fyr_block_header *previous, fyr_block_header *absorbed);
typedef void (*fyr_split_hook)(void *user_data, fyr_block_header *block, fyr_block_header *remainder);
typedef void (*fyr_move_hook)(void *user_data, fyr_block_header *old_block, fyr_block_header *new_block);

struct fyr_allocator;
enum fyr_tally_kind { fyr_tally_used_blocks, fyr_tally_free_blocks, fyr_tally_free_bytes };
// The blocks or bytes the threads' caches of `allocator` hold.
u64 fyr__cached_tally(const fyr_allocator *allocator, fyr_tally_kind kind);

// One of the allocator's counts. `raw` is the pool's own count, kept under the
// allocator's lock, in which a parked block is a used one; read as a number it
// is the count the callers see, with parked blocks free.
template <class T, fyr_tally_kind Kind> struct fyr_pool_tally {
    T raw;
    inline operator T() const;
};

// Control block; lies at the start of the memory it manages.
struct fyr_allocator {
    fyr_block_header null_block;  // every empty list's head points here
    u32 lock;                     // spin lock: 0 free, 1 held
    void *user_data;              // handed to every hook
    fyr_block_size_hook get_block_size;
    fyr_merge_next_hook merge_next_callback;
    fyr_merge_previous_hook merge_previous_callback;
    fyr_split_hook split_callback;
    void *unused_callback;
    fyr_move_hook move_callback;
    u64 minimum_allocation_size;
    u64 first_level_bitmap;                          // bit f: row f has a non-empty list
    u32 second_level_bitmaps[FYR_MEMORY_ROWS];       // bit s of word f: list (f, s) non-empty
    fyr_block_header *segregated_lists[FYR_MEMORY_ROWS][FYR_MEMORY_LISTS];
    u64 total_pool_size;  // payload bytes of every pool's first block
    fyr_pool_tally<u64, fyr_tally_free_bytes> total_free_size;  // payload bytes on the free lists and parked
    fyr_pool_tally<u32, fyr_tally_used_blocks> used_block_count;
    fyr_pool_tally<u32, fyr_tally_free_blocks> free_block_count;
    // A pool placed right after the control block has its first block's
    // (never used) previous-block pointer here, so it cannot overlay a field.
    u64 first_pool_lead_in;
};
static_assert(sizeof(fyr_allocator) % 16 == 0, "pools placed after the control block start on 16 bytes");

template <class T, fyr_tally_kind Kind> inline fyr_pool_tally<T, Kind>::operator T() const {
    const fyr_allocator *a = nullptr;
    if constexpr (Kind == fyr_tally_used_blocks)
        a = (const fyr_allocator *)((const u8 *)this - offsetof(fyr_allocator, used_block_count));
    else if constexpr (Kind == fyr_tally_free_blocks)
        a = (const fyr_allocator *)((const u8 *)this - offsetof(fyr_allocator, free_block_count));
    else
        a = (const fyr_allocator *)((const u8 *)this - offsetof(fyr_allocator, total_free_size));
    const u64 cached = fyr__cached_tally(a, Kind);
    return Kind == fyr_tally_used_blocks ? (T)(raw - cached) : (T)(raw + cached);
}

// Creates the global allocator over `size` bytes from the heap (and the global
// store inside it). Does nothing once the allocator exists.
void fyr_InitialiseMemory(u64 size);
// The one global allocator (null before fyr_InitialiseMemory).
fyr_allocator *fyr__get_allocator();

// Builds an empty control block at `memory` (null gives null). The caller adds
// pools after sizeof(fyr_allocator) bytes or elsewhere.
fyr_allocator *fyr__pool_init(void *memory);
// Turns `size` bytes at `memory` (16-byte aligned) into one more pool. Regions
// above 4 GiB are used up to 4 GiB. The pool's first block header begins 8
// bytes before `memory`; those 8 bytes are never read or written. Returns
// `memory`.
void *fyr__pool_add_memory(fyr_allocator *allocator, void *memory, u64 size);

// Raw operations: null when no free block fits (no growth).
void *fyr__pool_allocate(fyr_allocator *allocator, u64 size);
void *fyr_AllocateAligned(fyr_allocator *allocator, u64 size, u64 alignment);
// 1 when a block was freed, 0 for null.
int fyr_FreeMemory(fyr_allocator *allocator, void *memory);
// Null pointer: allocates. Size 0: frees, returns null. Null when no room (the
// old block keeps its contents).
void *fyr_Reallocate(fyr_allocator *allocator, void *memory, u64 size);

// Global allocator, growing by one pool and retrying once on failure.
// fyr__allocate and fyr_FreeMemory on the global allocator go through the
// calling thread's cache.
void *fyr__allocate(u64 size);
void *fyr__allocate_aligned(u64 size, u64 alignment);
// Adds a pool sized for the failed request `size` to the global allocator.
// Requests of 4 GiB or more and a pool beyond the store's 32 slots add nothing.
void fyr__add_memory_pool(u64 size);

// Writes `count` bytes of `value` at `destination` only when they stay inside
// the payload of the block whose payload starts at `block_payload` (the slack
// past the size asked for included; sanitizer builds unpoison what it writes).
int fyr__checked_memset(void *block_payload, void *destination, int value, u64 count);

// Rounded up to `alignment`, raised to `minimum`, capped at 2^32.
u64 fyr__adjust_allocation_size(u64 size, u64 minimum, u64 alignment);
// Row and list of the free-list table for a block size (a multiple of 8, below 2^32).
void fyr__size_class(u64 size, u32 *row, u32 *list);

// Lock-held building blocks (none of them takes the lock).
fyr_block_header *fyr__pool_find_free_block(fyr_allocator *allocator, u64 size);
fyr_block_header *fyr__pool_pop_free_block(fyr_allocator *allocator, u32 row, u32 list);
void fyr__pool_push_free_block(fyr_allocator *allocator, fyr_block_header *block);
void fyr__pool_remove_free_block(fyr_allocator *allocator, fyr_block_header *block);
void fyr__pool_split_block(fyr_allocator *allocator, fyr_block_header *block, u64 size);
void fyr__pool_merge_next_block(fyr_allocator *allocator, fyr_block_header *block);

// Block walking. The header readers are unchecked, so that walks over a pool
// work in sanitizer builds, where headers stay poisoned.
inline fyr_block_header *fyr__block_of(void *payload) {
    return (fyr_block_header *)((u8 *)payload - 16);
}
inline void *fyr__block_payload(fyr_block_header *block) { return (u8 *)block + 16; }
// The size word is read as a relaxed atomic (a plain load): a block's owner
// reads it without the lock while another thread, under the lock, may flip its
// PREVIOUS_FREE bit.
FYR_POOL_UNCHECKED inline u64 fyr__block_size_word(const fyr_block_header *block) {
    return __atomic_load_n(&block->size, __ATOMIC_RELAXED);
}
FYR_POOL_UNCHECKED inline fyr_block_header *fyr__block_previous(const fyr_block_header *block) {
    return block->previous_block;
}
FYR_POOL_UNCHECKED inline u64 fyr__block_size(const fyr_block_header *block) {
    return fyr__block_size_word(block) & ~FYR_BLOCK_FLAGS;
}
FYR_POOL_UNCHECKED inline bool fyr__block_is_free(const fyr_block_header *block) {
    return (fyr__block_size_word(block) & FYR_BLOCK_FREE) != 0;
}
// Parked in a thread's cache (for a block that is not free).
FYR_POOL_UNCHECKED inline bool fyr__block_is_parked(const fyr_block_header *block) {
    return ((const u64 *)(block + 0))[3] == ((u64)(uintptr_t)block ^ FYR_BLOCK_PARKED_MARK);
}
// Free, or parked in a thread's cache: no caller owns it.
FYR_POOL_UNCHECKED inline bool fyr__block_is_unowned(const fyr_block_header *block) {
    return fyr__block_is_free(block) || fyr__block_is_parked(block);
}
FYR_POOL_UNCHECKED inline fyr_block_header *fyr__next_physical_block(fyr_block_header *block) {
    return (fyr_block_header *)((u8 *)block + 16 + fyr__block_size(block));
}
// The first 32-bit word at `address`, read unchecked: for walks that look at
// blocks they do not own (the leak report reads each used block's tag, and a
// block asked for with fewer than 4 bytes has a poisoned tail).
FYR_POOL_UNCHECKED inline u32 fyr__pool_peek_u32(const void *address) { return *(const u32 *)address; }
// The first block of a pool made from the region at `region` (its header
// begins 8 bytes before the region).
inline fyr_block_header *fyr__pool_first_block(void *region) { return (fyr_block_header *)((u8 *)region - 8); }

// Counts of one pool's blocks, walked from its first block to its end block.
struct fyr_pool_census {
    u32 used_blocks;
    u32 free_blocks;
    u64 used_bytes;
    u64 free_bytes;
    u64 largest_free;
};
fyr_pool_census fyr__pool_census(void *region);

// Gives the calling thread's cached blocks back to the pool (thread end does
// it too).
void fyr__flush_thread_cache();
