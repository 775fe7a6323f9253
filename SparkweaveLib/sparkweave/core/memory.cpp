#include "sparkweave/core/memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "sparkweave/core/store.h"

// The global allocator and, beside it, the global store.
static std::atomic<fyr_allocator *> fyr__global_allocator{nullptr};
static std::atomic<fyr_global_store *> fyr__global_store{nullptr};

// Serialises creation and growth (choosing the size, obtaining the memory,
// recording it in the pool list and adding it to the allocator).
static u32 fyr__growth_lock = 0;

// Counts the global allocators made and ended: a thread's cache of blocks
// belongs to the allocator of one generation.
static std::atomic<u64> fyr__pool_generation{0};

static u64 fyr__default_block_size(const fyr_block_header *block) { return fyr__block_size(block); }

// Sanitizer builds: a block taken from a free list is poisoned whole; the
// caller gets exactly the `size` bytes it asked for, and the slack up to the
// block's end stays poisoned (ASan tracks addressability per byte at the end
// of an 8-byte granule, so the cut is exact).
static inline void fyr__hand_out(void *payload, u64 size) { FYR_POOL_UNPOISON(payload, size); }

// Sanitizer builds: a block kept in place with a new size. Its first `size`
// bytes become addressable and the rest of what it was (`old_size` payload
// bytes, which may now hold a cut-off free block) is poisoned; what lies past
// the old payload was free and poisoned already.
static inline void fyr__hand_out_again(void *payload, u64 size, u64 old_size) {
    FYR_POOL_UNPOISON(payload, size);
    if (old_size > size) FYR_POOL_POISON((u8 *)payload + size, old_size - size);
}

fyr_allocator *fyr__get_allocator() { return fyr__global_allocator.load(std::memory_order_acquire); }

fyr_global_store *fyr__get_global_store() { return fyr__global_store.load(std::memory_order_acquire); }

// --- size classes -----------------------------------------------------------

u64 fyr__adjust_allocation_size(u64 size, u64 minimum, u64 alignment) {
    u64 adjusted = size;
    if (alignment > 1) {
        u64 rest = size % alignment;
        if (rest) adjusted = size + (alignment - rest);
        if (adjusted < size) adjusted = 1ull << 32;  // wrapped
    }
    if (adjusted < minimum) adjusted = minimum;
    if (adjusted > (1ull << 32)) adjusted = 1ull << 32;
    return adjusted;
}

static inline void fyr__class_of(u64 size, u32 *row, u32 *list) {
    if (size < 64) {
        *row = 0;
        *list = (u32)(size >> 3);
    } else {
        u32 f = 63u - (u32)__builtin_clzll(size);
        *row = f;
        *list = (u32)(size >> (f - 5)) & 31u;
    }
}

void fyr__size_class(u64 size, u32 *row, u32 *list) { fyr__class_of(size, row, list); }

static inline u64 fyr__classify(fyr_allocator *a, const fyr_block_header *block) {
    if (a->get_block_size == fyr__default_block_size || !a->get_block_size) return fyr__block_size(block);
    return a->get_block_size(block);
}

// --- free lists -----------------------------------------------------------------

static inline void fyr__clear_list_bits(fyr_allocator *a, u32 f, u32 l) {
    a->second_level_bitmaps[f] &= ~(1u << l);
    if (a->second_level_bitmaps[f] == 0) a->first_level_bitmap &= ~(1ull << f);
}

// Sets or clears the PREVIOUS_FREE bit of a block's physical successor. That
// block may be in use on another thread, which reads its own size word
// without the lock (a small free goes to the thread's cache): a relaxed atomic
// load and store, plain moves, keep both sides well defined.
FYR_POOL_UNCHECKED static inline void fyr__set_previous_free(fyr_block_header *block, bool free) {
    // The builtins, not std::atomic_ref: headers stay poisoned in sanitizer
    // builds, and only code compiled here is left unchecked.
    const u64 value = __atomic_load_n(&block->size, __ATOMIC_RELAXED);
    __atomic_store_n(&block->size, free ? value | FYR_BLOCK_PREVIOUS_FREE : value & ~FYR_BLOCK_PREVIOUS_FREE,
                     __ATOMIC_RELAXED);
}

// A block that has just left its free list is in use.
FYR_POOL_UNCHECKED static inline void fyr__mark_used(fyr_allocator *a, fyr_block_header *block) {
    block->size &= ~FYR_BLOCK_FREE;
    fyr__set_previous_free(fyr__next_physical_block(block), false);
    a->free_block_count.raw--;
    a->total_free_size.raw -= fyr__block_size(block);
    a->used_block_count.raw++;
}

FYR_POOL_UNCHECKED static inline void fyr__push(fyr_allocator *a, fyr_block_header *block) {
    u32 f, l;
    fyr__class_of(fyr__classify(a, block), &f, &l);
    fyr_block_header *null_block = &a->null_block;
    fyr_block_header *head = a->segregated_lists[f][l];
    block->previous_free = null_block;
    block->next_free = head;
    if (head != null_block) head->previous_free = block;
    a->segregated_lists[f][l] = block;
    a->first_level_bitmap |= 1ull << f;
    a->second_level_bitmaps[f] |= 1u << l;
    block->size |= FYR_BLOCK_FREE;
    fyr__set_previous_free(fyr__next_physical_block(block), true);
    a->free_block_count.raw++;
    a->total_free_size.raw += fyr__block_size(block);
    a->used_block_count.raw--;
}

FYR_POOL_UNCHECKED static inline fyr_block_header *fyr__pop(fyr_allocator *a, u32 f, u32 l) {
    fyr_block_header *null_block = &a->null_block;
    fyr_block_header *block = a->segregated_lists[f][l];
    if (block == null_block) return nullptr;
    fyr_block_header *next = block->next_free;
    if (next == null_block || next == nullptr) {
        a->segregated_lists[f][l] = null_block;
        fyr__clear_list_bits(a, f, l);
    } else {
        // The new head's previous link is left as it is: a list head's
        // previous link is never read, which spares a write to a block that
        // is usually not in the cache.
        a->segregated_lists[f][l] = next;
    }
    fyr__mark_used(a, block);
    return block;
}

FYR_POOL_UNCHECKED static inline void fyr__remove(fyr_allocator *a, fyr_block_header *block) {
    u32 f, l;
    fyr__class_of(fyr__classify(a, block), &f, &l);
    fyr_block_header *null_block = &a->null_block;
    fyr_block_header *next = block->next_free;
    if (a->segregated_lists[f][l] == block) {
        a->segregated_lists[f][l] = next;
        if (next == null_block) fyr__clear_list_bits(a, f, l);
    } else {
        fyr_block_header *previous = block->previous_free;
        previous->next_free = next;
        if (next != null_block) next->previous_free = previous;
    }
    fyr__mark_used(a, block);
}

// Cuts a used block to `size` when the remainder's payload would exceed 16
// bytes; returns the remainder (a new used block, not yet on a list) or null.
FYR_POOL_UNCHECKED static fyr_block_header *fyr__cut_block(fyr_allocator *a, fyr_block_header *block, u64 size) {
    u64 current = fyr__block_size(block);
    if (current <= size + 32) return nullptr;
    fyr_block_header *remainder = (fyr_block_header *)((u8 *)block + 16 + size);
    remainder->previous_block = block;
    remainder->size = current - size - 16;
    fyr__next_physical_block(remainder)->previous_block = remainder;
    block->size = size | (block->size & FYR_BLOCK_FLAGS);
    if (a->split_callback) a->split_callback(a->user_data, block, remainder);
    a->used_block_count.raw++;
    return remainder;
}

static inline void fyr__split(fyr_allocator *a, fyr_block_header *block, u64 size) {
    fyr_block_header *remainder = fyr__cut_block(a, block, size);
    if (remainder) fyr__push(a, remainder);
}

// `block` takes in its physical successor `absorbed` (a used block, off every
// list), header included; the absorbed block is gone.
FYR_POOL_UNCHECKED static inline void fyr__absorb_next(fyr_allocator *a, fyr_block_header *block,
                                                       fyr_block_header *absorbed) {
    block->size += 16 + fyr__block_size(absorbed);
    fyr__next_physical_block(block)->previous_block = block;
    absorbed->previous_block = nullptr;
    absorbed->size = 0;
    a->used_block_count.raw--;
}

FYR_POOL_UNCHECKED static inline void fyr__merge_next(fyr_allocator *a, fyr_block_header *block) {
    fyr_block_header *next = fyr__next_physical_block(block);
    fyr__remove(a, next);
    if (a->merge_next_callback) a->merge_next_callback(a->user_data, block, next);
    fyr__absorb_next(a, block, next);
}

// Splits a used block to `size` and frees the remainder, merging it with a
// free block that follows, so that two free blocks never lie side by side.
FYR_POOL_UNCHECKED static void fyr__shrink_block(fyr_allocator *a, fyr_block_header *block, u64 size) {
    fyr_block_header *remainder = fyr__cut_block(a, block, size);
    if (!remainder) return;
    if (fyr__block_is_free(fyr__next_physical_block(remainder))) fyr__merge_next(a, remainder);
    fyr__push(a, remainder);
}

static inline fyr_block_header *fyr__find(fyr_allocator *a, u64 size) {
    if (size > FYR_MEMORY_MAXIMUM_BLOCK) return nullptr;
    u32 f, l;
    fyr__class_of(size, &f, &l);
    fyr_block_header *head = a->segregated_lists[f][l];
    if (head != &a->null_block && fyr__classify(a, head) >= size) return fyr__pop(a, f, l);
    if (l < 31) {
        u32 lists = a->second_level_bitmaps[f] & (~0u << (l + 1));
        if (lists) {
            fyr_block_header *block = fyr__pop(a, f, (u32)__builtin_ctz(lists));
            fyr__split(a, block, size);
            return block;
        }
    }
    u64 rows = f + 1 < 64 ? a->first_level_bitmap & (~0ull << (f + 1)) : 0;
    if (!rows) return nullptr;
    u32 row = (u32)__builtin_ctzll(rows);
    fyr_block_header *block = fyr__pop(a, row, (u32)__builtin_ctz(a->second_level_bitmaps[row]));
    fyr__split(a, block, size);
    return block;
}

// The building blocks under their interface names (none takes the lock).
fyr_block_header *fyr__pool_find_free_block(fyr_allocator *a, u64 size) { return fyr__find(a, size); }
fyr_block_header *fyr__pool_pop_free_block(fyr_allocator *a, u32 row, u32 list) { return fyr__pop(a, row, list); }
void fyr__pool_push_free_block(fyr_allocator *a, fyr_block_header *block) { fyr__push(a, block); }
void fyr__pool_remove_free_block(fyr_allocator *a, fyr_block_header *block) { fyr__remove(a, block); }
void fyr__pool_split_block(fyr_allocator *a, fyr_block_header *block, u64 size) { fyr__split(a, block, size); }
void fyr__pool_merge_next_block(fyr_allocator *a, fyr_block_header *block) { fyr__merge_next(a, block); }

// --- pools --------------------------------------------------------------------

fyr_allocator *fyr__pool_init(void *memory) {
    if (!memory) return nullptr;
    fyr_allocator *a = (fyr_allocator *)memory;
    memset(a, 0, sizeof(*a));
    a->null_block.previous_free = &a->null_block;
    a->null_block.next_free = &a->null_block;
    a->get_block_size = fyr__default_block_size;
    a->minimum_allocation_size = FYR_MEMORY_MINIMUM_ALLOCATION;
    for (u32 f = 0; f < FYR_MEMORY_ROWS; ++f)
        for (u32 l = 0; l < FYR_MEMORY_LISTS; ++l) a->segregated_lists[f][l] = &a->null_block;
    return a;
}

FYR_POOL_UNCHECKED void *fyr__pool_add_memory(fyr_allocator *a, void *memory, u64 size) {
    if (!a || !memory) return memory;
    if (size > FYR_MEMORY_MAXIMUM_POOL) size = FYR_MEMORY_MAXIMUM_POOL;
    if (size < FYR_MEMORY_POOL_OVERHEAD + FYR_MEMORY_MINIMUM_ALLOCATION) return memory;
    // Nothing of a new pool belongs to a caller yet.
    FYR_POOL_POISON(memory, size);
    fyr__spin_lock(&a->lock);
    fyr_block_header *first = fyr__pool_first_block(memory);
    u64 payload = (size - FYR_MEMORY_POOL_OVERHEAD) & ~7ull;
    first->size = payload;  // used, previous not free
    fyr_block_header *end = fyr__next_physical_block(first);
    end->previous_block = first;
    end->size = 0;
    a->total_pool_size += payload;
    a->used_block_count.raw++;
    fyr__push(a, first);
    fyr__spin_unlock(&a->lock);
    return memory;
}

fyr_pool_census fyr__pool_census(void *region) {
    fyr_pool_census census = {};
    for (fyr_block_header *b = fyr__pool_first_block(region); fyr__block_size(b) != 0; b = fyr__next_physical_block(b)) {
        u64 size = fyr__block_size(b);
        if (fyr__block_is_unowned(b)) {
            census.free_blocks++;
            census.free_bytes += size;
            if (fyr__block_is_free(b) && size > census.largest_free) census.largest_free = size;
        } else {
            census.used_blocks++;
            census.used_bytes += size;
        }
    }
    return census;
}

// --- allocation -----------------------------------------------------------------

static inline void *fyr__allocate_from(fyr_allocator *a, u64 size) {
    if (!a || size > FYR_MEMORY_MAXIMUM_BLOCK) return nullptr;
    u64 adjusted = fyr__adjust_allocation_size(size, a->minimum_allocation_size, 8);
    fyr__spin_lock(&a->lock);
    fyr_block_header *block = fyr__find(a, adjusted);
    fyr__spin_unlock(&a->lock);
    if (!block) return nullptr;
    fyr__hand_out(fyr__block_payload(block), size);
    return fyr__block_payload(block);
}

void *fyr__pool_allocate(fyr_allocator *a, u64 size) { return fyr__allocate_from(a, size); }

FYR_POOL_UNCHECKED void *fyr_AllocateAligned(fyr_allocator *a, u64 size, u64 alignment) {
    if (!a || size > FYR_MEMORY_MAXIMUM_BLOCK) return nullptr;
    if (alignment < 8) alignment = 8;
    if (alignment & (alignment - 1)) return nullptr;
    if (alignment > FYR_MEMORY_MAXIMUM_BLOCK) return nullptr;
    fyr__spin_lock(&a->lock);
    u64 adjusted = fyr__adjust_allocation_size(size, a->minimum_allocation_size, alignment);
    if (alignment > 8) adjusted = fyr__adjust_allocation_size(alignment + adjusted + 32, a->minimum_allocation_size, alignment);
    fyr_block_header *block = fyr__find(a, adjusted);
    if (!block) {
        fyr__spin_unlock(&a->lock);
        return nullptr;
    }
    uintptr_t p = (uintptr_t)fyr__block_payload(block);
    uintptr_t q = (p + alignment - 1) & ~(uintptr_t)(alignment - 1);
    u64 gap = q - p;
    if (gap == 0) {
        fyr__spin_unlock(&a->lock);
        fyr__hand_out((void *)p, size);
        return (void *)p;
    }
    if (gap < 32) {
        u64 step = alignment > 32 - gap ? alignment : 32 - gap;
        q = (q + step + alignment - 1) & ~(uintptr_t)(alignment - 1);
        gap = q - p;
    }
    // Cut the leading gap off as a free block in front of the aligned one.
    fyr_block_header *aligned = (fyr_block_header *)((u8 *)block + gap);
    aligned->size = fyr__block_size(block) - gap;
    aligned->previous_block = block;
    fyr__next_physical_block(aligned)->previous_block = aligned;
    block->size = (gap - 16) | (block->size & FYR_BLOCK_FLAGS);
    a->used_block_count.raw++;  // the aligned block
    fyr__push(a, block);
    fyr__spin_unlock(&a->lock);
    fyr__hand_out((void *)q, size);
    return (void *)q;
}

FYR_POOL_UNCHECKED static void fyr__free_block_locked(fyr_allocator *a, fyr_block_header *block) {
    // Its neighbours' payloads and every header are poisoned already.
    FYR_POOL_POISON(fyr__block_payload(block), fyr__block_size(block));
    if (block->size & FYR_BLOCK_PREVIOUS_FREE) {
        fyr_block_header *previous = block->previous_block;
        fyr__remove(a, previous);
        if (a->merge_previous_callback) a->merge_previous_callback(a->user_data, previous, block);
        fyr__absorb_next(a, previous, block);
        block = previous;
    }
    if (fyr__block_is_free(fyr__next_physical_block(block))) fyr__merge_next(a, block);
    fyr__push(a, block);
}

// --- thread caches ----------------------------------------------------------------

namespace {

// The small blocks one thread freed, by payload size, for its next small
// allocations. Only its thread touches the bins; `blocks` and `bytes` are
// read by the allocator's counts on any thread.
struct fyr_thread_cache {
    fyr_allocator *allocator = nullptr;  // the global allocator of `generation` (set under fyr__cache_list_lock)
    u64 generation = 0;
    fyr_block_header *bins[FYR_CACHE_BINS] = {};  // linked through each block's first payload word
    u32 counts[FYR_CACHE_BINS] = {};
    std::atomic<u64> blocks{0};
    std::atomic<u64> bytes{0};
    fyr_thread_cache *next = nullptr;  // the list of every thread's cache
    fyr_thread_cache *previous = nullptr;
    bool listed = false;
    ~fyr_thread_cache();
};

std::mutex fyr__cache_list_lock;  // guards the list and each cache's allocator and generation
fyr_thread_cache *fyr__cache_list = nullptr;
thread_local fyr_thread_cache fyr__cache;

}  // namespace

FYR_POOL_UNCHECKED static inline fyr_block_header *fyr__parked_next(fyr_block_header *block) {
    return *(fyr_block_header **)fyr__block_payload(block);
}
FYR_POOL_UNCHECKED static inline void fyr__set_parked_next(fyr_block_header *block, fyr_block_header *next) {
    *(fyr_block_header **)fyr__block_payload(block) = next;
}

FYR_POOL_UNCHECKED static inline void fyr__set_parked_mark(fyr_block_header *block, bool parked) {
    ((u64 *)block)[3] = parked ? ((u64)(uintptr_t)block ^ FYR_BLOCK_PARKED_MARK) : 0;
}

// The size word of a block the caller owns, read without the lock: its size
// bits stay, while other threads may flip its PREVIOUS_FREE bit.
FYR_POOL_UNCHECKED static inline u64 fyr__owned_size_word(fyr_block_header *block) {
    return __atomic_load_n(&block->size, __ATOMIC_RELAXED);
}

static inline void fyr__count_cached(fyr_thread_cache *c, i64 blocks, i64 bytes) {
    // Only the owner writes: a load and a store, no locked instruction.
    c->blocks.store(c->blocks.load(std::memory_order_relaxed) + (u64)blocks, std::memory_order_relaxed);
    c->bytes.store(c->bytes.load(std::memory_order_relaxed) + (u64)bytes, std::memory_order_relaxed);
}

// Empties the cache's bins without giving the blocks back (their pool is gone
// or they have just been given back).
static void fyr__forget_cached_blocks(fyr_thread_cache *c) {
    for (u64 b = 0; b < FYR_CACHE_BINS; ++b) {
        c->bins[b] = nullptr;
        c->counts[b] = 0;
    }
    c->blocks.store(0, std::memory_order_relaxed);
    c->bytes.store(0, std::memory_order_relaxed);
}

// Gives `count` blocks of a bin back to the pool, under one lock.
FYR_POOL_UNCHECKED static void fyr__return_parked(fyr_thread_cache *c, fyr_allocator *a, u64 bin, u32 count) {
    u64 bytes = 0;
    fyr__spin_lock(&a->lock);
    for (u32 k = 0; k < count && c->bins[bin]; ++k) {
        fyr_block_header *block = c->bins[bin];
        c->bins[bin] = fyr__parked_next(block);
        c->counts[bin]--;
        fyr__set_parked_mark(block, false);
        bytes += fyr__block_size(block);
        fyr__free_block_locked(a, block);
        fyr__count_cached(c, -1, 0);
    }
    fyr__spin_unlock(&a->lock);
    fyr__count_cached(c, 0, -(i64)bytes);
}

// The calling thread's cache, ready for the global allocator `a` (a cache of
// an earlier allocator is emptied first: its pool is gone).
static inline fyr_thread_cache *fyr__cache_for(fyr_allocator *a) {
    fyr_thread_cache *c = &fyr__cache;
    const u64 generation = fyr__pool_generation.load(std::memory_order_acquire);
    if (c->allocator == a && c->generation == generation) [[likely]]
        return c;
    std::lock_guard<std::mutex> lock(fyr__cache_list_lock);
    fyr__forget_cached_blocks(c);
    c->allocator = a;
    c->generation = generation;
    if (!c->listed) {
        c->next = fyr__cache_list;
        if (c->next) c->next->previous = c;
        fyr__cache_list = c;
        c->listed = true;
    }
    return c;
}

fyr_thread_cache::~fyr_thread_cache() {
    std::lock_guard<std::mutex> lock(fyr__cache_list_lock);
    if (!listed) return;
    if (previous)
        previous->next = next;
    else
        fyr__cache_list = next;
    if (next) next->previous = previous;
    listed = false;
    fyr_allocator *a = fyr__get_allocator();
    if (a && a == allocator && generation == fyr__pool_generation.load())
        for (u64 b = 0; b < FYR_CACHE_BINS; ++b) fyr__return_parked(this, a, b, counts[b]);
    fyr__forget_cached_blocks(this);
}

void fyr__flush_thread_cache() {
    fyr_allocator *a = fyr__get_allocator();
    if (!a) return;
    fyr_thread_cache *c = fyr__cache_for(a);
    for (u64 b = 0; b < FYR_CACHE_BINS; ++b) fyr__return_parked(c, a, b, c->counts[b]);
}

u64 fyr__cached_tally(const fyr_allocator *a, fyr_tally_kind kind) {
    const u64 generation = fyr__pool_generation.load(std::memory_order_acquire);
    std::lock_guard<std::mutex> lock(fyr__cache_list_lock);
    u64 total = 0;
    for (const fyr_thread_cache *c = fyr__cache_list; c; c = c->next) {
        if (c->allocator != a || c->generation != generation) continue;
        total += kind == fyr_tally_free_bytes ? c->bytes.load(std::memory_order_relaxed)
                                              : c->blocks.load(std::memory_order_relaxed);
    }
    return total;
}

// Parks a block the caller frees in its thread's cache: false when the block
// is not small, not in use or the bin is full and gives half back first.
FYR_POOL_UNCHECKED static bool fyr__park_block(fyr_allocator *a, fyr_block_header *block) {
    const u64 word = fyr__owned_size_word(block);
    const u64 size = word & ~FYR_BLOCK_FLAGS;
    if ((word & FYR_BLOCK_FREE) || size > FYR_CACHE_LARGEST_BLOCK || fyr__block_is_parked(block)) return false;
    fyr_thread_cache *c = fyr__cache_for(a);
    const u64 bin = size >> 3;
    if (c->counts[bin] >= FYR_CACHE_BIN_BLOCKS ||
        (c->counts[bin] > 1 && c->bytes.load(std::memory_order_relaxed) + size > FYR_CACHE_MOST_BYTES))
        fyr__return_parked(c, a, bin, (c->counts[bin] + 1) / 2);
    FYR_POOL_POISON(fyr__block_payload(block), size);
    fyr__set_parked_mark(block, true);
    fyr__set_parked_next(block, c->bins[bin]);
    c->bins[bin] = block;
    c->counts[bin]++;
    fyr__count_cached(c, 1, (i64)size);
    return true;
}

// A small block from the calling thread's cache (null for a larger request or
// an empty bin: the pool serves those). Blocks are taken from the pool one by
// one, so that the pool's layout stays what it would be without caches.
FYR_POOL_UNCHECKED static void *fyr__allocate_cached(fyr_allocator *a, u64 size) {
    if (size > FYR_CACHE_LARGEST_BLOCK) return nullptr;
    const u64 adjusted = fyr__adjust_allocation_size(size, a->minimum_allocation_size, 8);
    if (adjusted > FYR_CACHE_LARGEST_BLOCK) return nullptr;
    fyr_thread_cache *c = fyr__cache_for(a);
    const u64 bin = adjusted >> 3;
    fyr_block_header *block = c->bins[bin];
    if (!block) return nullptr;
    c->bins[bin] = fyr__parked_next(block);
    c->counts[bin]--;
    fyr__set_parked_mark(block, false);
    fyr__count_cached(c, -1, -(i64)adjusted);
    fyr__hand_out(fyr__block_payload(block), size);
    return fyr__block_payload(block);
}

FYR_POOL_UNCHECKED int fyr_FreeMemory(fyr_allocator *a, void *memory) {
    if (!memory || !a) return 0;
    fyr_block_header *block = fyr__block_of(memory);
    if (a == fyr__get_allocator() && fyr__park_block(a, block)) return 1;
    fyr__spin_lock(&a->lock);
    if ((block->size & FYR_BLOCK_FREE) || fyr__block_is_parked(block)) {  // already free: leave the lists intact
        fyr__spin_unlock(&a->lock);
        return 0;
    }
    fyr__free_block_locked(a, block);
    fyr__spin_unlock(&a->lock);
    return 1;
}

FYR_POOL_UNCHECKED void *fyr_Reallocate(fyr_allocator *a, void *memory, u64 size) {
    if (!a) return nullptr;
    if (!memory) return fyr__pool_allocate(a, size);
    if (size == 0) {
        fyr_FreeMemory(a, memory);
        return nullptr;
    }
    if (size > FYR_MEMORY_MAXIMUM_BLOCK) return nullptr;
    u64 adjusted = fyr__adjust_allocation_size(size, a->minimum_allocation_size, 8);
    fyr_block_header *block = fyr__block_of(memory);
    fyr__spin_lock(&a->lock);
    u64 current = fyr__block_size(block);
    fyr_block_header *next = fyr__next_physical_block(block);
    if (fyr__block_is_free(next) && adjusted <= current + fyr__block_size(next)) {
        if (adjusted > current) fyr__merge_next(a, block);
        fyr__shrink_block(a, block, adjusted);
        fyr__hand_out_again(memory, size, current);
        fyr__spin_unlock(&a->lock);
        return memory;
    }
    if (adjusted <= current) {
        fyr__shrink_block(a, block, adjusted);
        fyr__hand_out_again(memory, size, current);
        fyr__spin_unlock(&a->lock);
        return memory;
    }
    fyr_block_header *moved = fyr__find(a, adjusted);
    if (!moved) {
        fyr__spin_unlock(&a->lock);
        return nullptr;
    }
    void *payload = fyr__block_payload(moved);
    fyr__hand_out(payload, size);
    // The copy takes the old block's whole payload, slack included; the block
    // is freed (and poisoned again) right after.
    FYR_POOL_UNPOISON(memory, current);
    memcpy(payload, memory, current < size ? current : size);
    if (a->move_callback) a->move_callback(a->user_data, block, moved);
    fyr__spin_unlock(&a->lock);
    fyr_FreeMemory(a, memory);
    return payload;
}

int fyr__checked_memset(void *block_payload, void *destination, int value, u64 count) {
    if (!block_payload || !destination) return 0;
    u8 *begin = (u8 *)block_payload;
    u8 *end = begin + fyr__block_size(fyr__block_of(block_payload));
    u8 *d = (u8 *)destination;
    if (d < begin || d > end || count > (u64)(end - d)) return 0;
    // Any byte of the block's payload may be written, the slack past the
    // size that was asked for included.
    FYR_POOL_UNPOISON(d, count);
    memset(d, value, count);
    return 1;
}

// --- the global allocator -----------------------------------------------------

void fyr_InitialiseMemory(u64 size) {
    if (fyr__global_allocator) return;
    fyr__spin_lock(&fyr__growth_lock);
    if (fyr__global_allocator) {
        fyr__spin_unlock(&fyr__growth_lock);
        return;
    }
    // The control block, a pool's overhead and room for the store.
    const u64 needed = sizeof(fyr_allocator) + FYR_MEMORY_POOL_OVERHEAD + sizeof(fyr_global_store) + 64;
    void *memory = size >= needed ? malloc(size) : nullptr;
    if (!memory) {
        fyr__spin_unlock(&fyr__growth_lock);
        return;
    }
    fyr_allocator *a = fyr__pool_init(memory);
    void *first_pool = (u8 *)memory + sizeof(fyr_allocator);
    fyr__pool_add_memory(a, first_pool, size - sizeof(fyr_allocator));
    fyr_global_store *store = (fyr_global_store *)fyr_AllocateAligned(a, sizeof(fyr_global_store), 16);
    if (!store) {
        free(memory);
        fyr__spin_unlock(&fyr__growth_lock);
        return;
    }
    memset((void *)store, 0, sizeof(fyr_global_store));
    store->pool_count = 1;
    store->default_pool_size = size;
    store->pool_memory[0] = first_pool;
    // The store's own records come from the new allocator, before it is published.
    fyr__init_global_store(store, a);
    fyr__global_store.store(store);
    fyr__pool_generation.fetch_add(1);
    fyr__global_allocator.store(a);
    fyr__spin_unlock(&fyr__growth_lock);
}

void fyr__add_memory_pool(u64 size) {
    fyr_allocator *a = fyr__get_allocator();
    fyr_global_store *store = fyr__get_global_store();
    if (!a || !store) return;
    // Requests that no pool could serve add nothing.
    if (size > FYR_MEMORY_MAXIMUM_POOL - FYR_MEMORY_POOL_OVERHEAD) return;
    fyr__spin_lock(&fyr__growth_lock);
    if (store->pool_count >= FYR_MAX_POOLS) {
        fyr__spin_unlock(&fyr__growth_lock);
        return;
    }
    u64 pool_size;
    if (store->default_pool_size > size) {
        pool_size = store->default_pool_size;
    } else {
        u32 k = size ? 63u - (u32)__builtin_clzll(size) : 0;
        pool_size = k >= 63 ? FYR_MEMORY_MAXIMUM_POOL : 1ull << (k + 1);
    }
    if (pool_size > FYR_MEMORY_MAXIMUM_POOL) pool_size = FYR_MEMORY_MAXIMUM_POOL;
    printf("\033[0m%s: Ran out of memory, creating a new pool of size %zu. \n\033[0m", "Sparkweave Notice",
           (size_t)pool_size);
    fflush(stdout);
    void *memory = malloc(pool_size + FYR_MEMORY_POOL_LEAD_IN);
    if (memory) {
        u32 index = store->pool_count;
        store->pool_sizes[index] = pool_size;
        store->pool_memory[index] = memory;
        fyr__pool_add_memory(a, (u8 *)memory + FYR_MEMORY_POOL_LEAD_IN, pool_size);
        store->pool_count = index + 1;
    }
    fyr__spin_unlock(&fyr__growth_lock);
}

// Every object of the library comes from the pool: without it nothing can be
// made, and the caller is told why instead of just getting null. Kept out of
// line, off the allocation path.
__attribute__((cold, noinline)) static void *fyr__report_not_initialised() {
    fprintf(stderr, "The particle library is not initialised: call fyr_InitialiseLibrary first.\n");
    return nullptr;
}

void *fyr__allocate(u64 size) {
    fyr_allocator *a = fyr__get_allocator();
    if (!a) return fyr__report_not_initialised();
    void *p = fyr__allocate_cached(a, size);
    if (!p) p = fyr__allocate_from(a, size);
    if (p || size > FYR_MEMORY_MAXIMUM_BLOCK) return p;
    fyr__add_memory_pool(size);
    return fyr__allocate_from(a, size);
}

void *fyr__allocate_aligned(u64 size, u64 alignment) {
    fyr_allocator *a = fyr__get_allocator();
    if (!a) return fyr__report_not_initialised();
    void *p = fyr_AllocateAligned(a, size, alignment);
    if (p || size > FYR_MEMORY_MAXIMUM_BLOCK) return p;
    fyr__add_memory_pool(size);
    return fyr_AllocateAligned(a, size, alignment);
}

void fyr__end_memory(u32 pool_count, void *const *pool_memory) {
    fyr_allocator *a = fyr__global_allocator.load();
    fyr__pool_generation.fetch_add(1);  // every thread's cache is void now
    fyr__global_store.store(nullptr);
    fyr__global_allocator.store(nullptr);
    for (u32 i = pool_count; i-- > 1;) free(pool_memory[i]);
    free(a);
}
