#include "host_memory.h"

#include <bit>
#include <cstring>
#include <new>

#if defined(VORN_POOL_POISONING)
#include <sanitizer/asan_interface.h>
#define VORN_POISON(address, size) ASAN_POISON_MEMORY_REGION((address), (size))
#define VORN_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION((address), (size))
#else
#define VORN_POISON(address, size) ((void)0)
#define VORN_UNPOISON(address, size) ((void)0)
#endif

// Every function below that reads or writes block headers or free-list links
// is VORN_UNCHECKED: in sanitizer builds those bytes stay poisoned so that
// nobody else may touch them.

// --- Defaults of the hooks ---

VORN_UNCHECKED static u64 default_block_size(void *, const vorn_block_header *block) {
    return vorn__block_size(block);
}
static void default_merge_next(void *, vorn_block_header *, vorn_block_header *) {}
static void default_merge_previous(void *, vorn_block_header *, vorn_block_header *) {}
static void default_split(void *, vorn_block_header *, vorn_block_header *, u64) {}
static void default_add_pool(void *, void *) {}
static void default_moved(void *, vorn_block_header *, vorn_block_header *) {}

// Host allocators (no block extension) poison what they do not hand out; the
// remote mode's hooks read their blocks' areas and so are left unpoisoned.
static inline bool poisons(const vorn_allocator *allocator) { return allocator->block_extension == 0; }

static inline void poison(const vorn_allocator *allocator, void *address, u64 size) {
    if (poisons(allocator)) VORN_POISON(address, size);
}
static inline void unpoison(const vorn_allocator *allocator, void *address, u64 size) {
    if (poisons(allocator)) VORN_UNPOISON(address, size);
}

static inline vorn_free_block *null_block(vorn_allocator *allocator) { return &allocator->null_block; }

VORN_UNCHECKED u64 vorn__peek(const void *address, u32 bytes) {
    u64 value = 0;
    const u8 *source = (const u8 *)address;
    for (u32 i = 0; i < bytes && i < 8; ++i) value |= (u64)source[i] << (8 * i);
    return value;
}

// --- Sizes and classes ---

u64 vorn__allocator_adjust_size(u64 size, u64 minimum, u64 alignment) {
    if (alignment == 0) alignment = 1;
    if (size >= VORN_MAXIMUM_ALLOCATION || alignment >= VORN_MAXIMUM_ALLOCATION) return VORN_MAXIMUM_ALLOCATION;
    u64 adjusted = (size + alignment - 1) & ~(alignment - 1);
    if (adjusted < minimum) adjusted = minimum;
    return adjusted >= VORN_MAXIMUM_ALLOCATION ? VORN_MAXIMUM_ALLOCATION : adjusted;
}

void vorn__allocator_size_class(u64 size, u32 *row, u32 *list) {
    if (size < 64) {
        *row = 0;
        *list = (u32)(size / 8);
        return;
    }
    u32 f = (u32)std::bit_width(size) - 1;
    *row = f;
    *list = (u32)((size - (1ull << f)) >> (f - 5));
}

// The size a block is filed by; host allocators skip the hook call.
VORN_UNCHECKED static inline u64 filed_size(vorn_allocator *allocator, const vorn_block_header *block) {
    if (allocator->block_size == default_block_size) return vorn__block_size(block);
    return allocator->block_size(allocator->user_data, block);
}

// --- Record and pools ---

vorn_allocator *vorn__allocator_init(void *memory) {
    if (!memory) return nullptr;
    vorn_allocator *allocator = new (memory) vorn_allocator();
    vorn_free_block *null = null_block(allocator);
    null->previous_free = null;
    null->next_free = null;
    for (u32 f = 0; f < VORN_MEMORY_ROWS; ++f)
        for (u32 s = 0; s < VORN_MEMORY_LISTS; ++s) allocator->lists[f][s] = null;
    allocator->block_size = default_block_size;
    allocator->merge_next = default_merge_next;
    allocator->merge_previous = default_merge_previous;
    allocator->split = default_split;
    allocator->add_pool = default_add_pool;
    allocator->moved = default_moved;
    allocator->minimum_allocation = VORN_MINIMUM_ALLOCATION;
    return allocator;
}

// The region's first 8 bytes hold the free block's size word (its previous-
// block word lies before the region and is never touched); the end marker (a
// used header of size 0) follows the block. The end marker's owner word links
// to the next pool's first block. Lock held.
VORN_UNCHECKED static void add_pool_locked(vorn_allocator *allocator, void *memory, u64 size) {
    if (size > VORN_MAXIMUM_POOL_REGION) size = VORN_MAXIMUM_POOL_REGION;
    if (size < 2 * VORN_BLOCK_HEADER_SIZE + VORN_MINIMUM_ALLOCATION) return;
    u64 usable = (size - 40) & ~7ull;
    poison(allocator, memory, size);
    vorn_block_header *block = (vorn_block_header *)((u8 *)memory - 8);
    block->size = usable;
    vorn_block_header *end = vorn__block_next(block);
    end->previous_block = block;
    end->size = 0;
    end->owner = nullptr;
    if (allocator->last_end_marker)
        allocator->last_end_marker->owner = block;
    else
        allocator->first_pool = block;
    allocator->last_end_marker = end;
    allocator->pool_count++;
    allocator->pool_bytes += usable;
    allocator->used_blocks++;  // the push below counts the block as one that was in use
    vorn__allocator_push_block(allocator, block);
}

void *vorn__allocator_add_pool(vorn_allocator *allocator, void *memory, u64 size) {
    if (!allocator || !memory) return memory;
    vorn__spin_lock(&allocator->lock);
    add_pool_locked(allocator, memory, size);
    vorn__spin_unlock(&allocator->lock);
    return memory;
}

// --- List operations (lock held) ---

VORN_UNCHECKED void vorn__allocator_push_block(vorn_allocator *allocator, vorn_block_header *block) {
    u64 size = filed_size(allocator, block);
    u32 f, s;
    vorn__allocator_size_class(size, &f, &s);
    vorn_free_block *entry = (vorn_free_block *)block;
    vorn_free_block *head = allocator->lists[f][s];
    entry->previous_free = null_block(allocator);
    entry->next_free = head;
    if (head != null_block(allocator)) head->previous_free = entry;
    allocator->lists[f][s] = entry;
    allocator->first_level_bitmap |= 1ull << f;
    allocator->second_level_bitmaps[f] |= 1u << s;
    block->size |= VORN_BLOCK_FREE;
    vorn_block_header *next = vorn__block_next(block);
    next->size |= VORN_BLOCK_PREVIOUS_FREE;
    next->previous_block = block;
    allocator->free_blocks++;
    allocator->free_bytes += size;
    allocator->used_blocks--;
}

static inline void clear_list_bits(vorn_allocator *allocator, u32 f, u32 s) {
    allocator->second_level_bitmaps[f] &= ~(1u << s);
    if (!allocator->second_level_bitmaps[f]) allocator->first_level_bitmap &= ~(1ull << f);
}

VORN_UNCHECKED void vorn__allocator_remove_block(vorn_allocator *allocator, vorn_block_header *block) {
    u64 size = filed_size(allocator, block);
    u32 f, s;
    vorn__allocator_size_class(size, &f, &s);
    vorn_free_block *entry = (vorn_free_block *)block;
    vorn_free_block *previous = entry->previous_free, *next = entry->next_free;
    if (next != null_block(allocator)) next->previous_free = previous;
    if (previous != null_block(allocator)) previous->next_free = next;
    if (allocator->lists[f][s] == entry) {
        allocator->lists[f][s] = next;
        if (next == null_block(allocator)) clear_list_bits(allocator, f, s);
    }
    block->size &= ~VORN_BLOCK_FREE;
    vorn__block_next(block)->size &= ~VORN_BLOCK_PREVIOUS_FREE;
    allocator->free_bytes -= size;
    allocator->free_blocks--;
}

VORN_UNCHECKED vorn_block_header *vorn__allocator_pop_block(vorn_allocator *allocator, u32 row, u32 list) {
    vorn_free_block *entry = allocator->lists[row][list];
    if (entry == null_block(allocator)) return nullptr;
    vorn_block_header *block = &entry->header;
    u64 size = filed_size(allocator, block);
    vorn_free_block *next = entry->next_free;
    if (next && next != null_block(allocator)) {
        allocator->lists[row][list] = next;
        next->previous_free = null_block(allocator);
    } else {
        allocator->lists[row][list] = null_block(allocator);
        clear_list_bits(allocator, row, list);
    }
    block->size &= ~VORN_BLOCK_FREE;
    vorn__block_next(block)->size &= ~VORN_BLOCK_PREVIOUS_FREE;
    block->owner = allocator;
    allocator->free_bytes -= size;
    allocator->free_blocks--;
    allocator->used_blocks++;
    return block;
}

// Cuts the block to `size` (plus the block extension) when the tail would be
// a block of more than 16 bytes; the tail goes on the lists. In remote mode
// the tail must also keep a remote range that a request could be served
// from (at least the minimum allocation); a smaller rest stays with the block.
VORN_UNCHECKED void vorn__allocator_split_block(vorn_allocator *allocator, vorn_block_header *block, u64 size,
                                                u64 remote_size) {
    u64 extension = allocator->block_extension & ~1ull;
    u64 whole = vorn__block_size(block);
    if (size + 2 * extension + 40 >= whole) return;
    if (remote_size && filed_size(allocator, block) < remote_size + allocator->minimum_allocation) return;
    vorn_block_header *after = vorn__block_next(block);
    vorn_block_header *tail = (vorn_block_header *)((u8 *)block + VORN_BLOCK_HEADER_SIZE + extension + size);
    tail->previous_block = block;
    tail->size = whole - (extension + size) - VORN_BLOCK_HEADER_SIZE;
    tail->owner = nullptr;
    after->previous_block = tail;
    block->size = (extension + size) | (block->size & VORN_BLOCK_FLAGS);
    allocator->split(allocator->user_data, block, tail, remote_size);
    allocator->used_blocks++;
    vorn__allocator_push_block(allocator, tail);
}

VORN_UNCHECKED void vorn__allocator_merge_next(vorn_allocator *allocator, vorn_block_header *block) {
    vorn_block_header *following = vorn__block_next(block);
    vorn__allocator_remove_block(allocator, following);
    allocator->merge_next(allocator->user_data, block, following);
    u64 merged = vorn__block_size(block) + VORN_BLOCK_HEADER_SIZE + vorn__block_size(following);
    block->size = merged | (block->size & VORN_BLOCK_FLAGS);
    vorn__block_next(block)->previous_block = block;
    following->previous_block = nullptr;
    following->size = 0;
}

// Only the head of the exact list is tried; the lists above hold only larger
// blocks, which are split.
VORN_UNCHECKED vorn_block_header *vorn__allocator_find_free_block(vorn_allocator *allocator, u64 size,
                                                                  u64 remote_size) {
    u64 wanted = remote_size ? remote_size : size;
    if (wanted >= VORN_MAXIMUM_ALLOCATION) return nullptr;
    u32 f, s;
    vorn__allocator_size_class(wanted, &f, &s);
    vorn_free_block *head = allocator->lists[f][s];
    if (head != null_block(allocator) && filed_size(allocator, &head->header) >= wanted)
        return vorn__allocator_pop_block(allocator, f, s);
    u32 row = f, list;
    u32 above = s < 31 ? allocator->second_level_bitmaps[f] & (~0u << (s + 1)) : 0;
    if (above) {
        list = (u32)std::countr_zero(above);
    } else {
        u64 rows = allocator->first_level_bitmap & (~0ull << (f + 1));
        if (!rows) return nullptr;
        row = (u32)std::countr_zero(rows);
        list = (u32)std::countr_zero(allocator->second_level_bitmaps[row]);
    }
    vorn_block_header *block = vorn__allocator_pop_block(allocator, row, list);
    vorn__allocator_split_block(allocator, block, size, remote_size);
    return block;
}

// --- Public operations ---

VORN_UNCHECKED bool vorn__allocator_owns_used_block(const vorn_allocator *allocator, const vorn_block_header *block) {
    u64 word = vorn__block_size_word(block);
    return !(word & VORN_BLOCK_FREE) && (word & ~VORN_BLOCK_FLAGS) != 0 && vorn__block_owner(block) == allocator;
}

// The public operations below are a lock around these bodies; growth runs
// the same bodies under the hold of the lock that adds the new pool.

VORN_UNCHECKED static void *allocate_locked(vorn_allocator *allocator, u64 size, u64 remote_size) {
    u64 adjusted = vorn__allocator_adjust_size(size, VORN_MINIMUM_ALLOCATION, 8);
    if (adjusted >= VORN_MAXIMUM_ALLOCATION) return nullptr;
    vorn_block_header *block = vorn__allocator_find_free_block(allocator, adjusted, remote_size);
    if (!block) return nullptr;
    void *usable = vorn__block_usable(block);
    unpoison(allocator, usable, size);
    return usable;
}

// Cuts `gap` bytes off the front of a block just taken from the lists: the
// front becomes a free block of gap - 24 bytes, the rest the block handed out.
VORN_UNCHECKED static void cut_front(vorn_allocator *allocator, vorn_block_header *block, u64 gap) {
    u64 whole = vorn__block_size(block);
    vorn_block_header *after = vorn__block_next(block);
    vorn_block_header *moved = (vorn_block_header *)((u8 *)block + gap);
    moved->size = whole - gap;
    moved->previous_block = block;
    moved->owner = allocator;
    after->previous_block = moved;
    block->size = (gap - VORN_BLOCK_HEADER_SIZE) | (block->size & VORN_BLOCK_FLAGS);
    allocator->used_blocks++;
    vorn__allocator_push_block(allocator, block);
}

// Search size of an aligned request: room for the alignment and a free front
// block; 4 GiB when no allocation can serve it.
static u64 aligned_search_size(const vorn_allocator *allocator, u64 size, u64 alignment) {
    u64 wanted = vorn__allocator_adjust_size(size, allocator->minimum_allocation, alignment);
    if (alignment > 8 && wanted < VORN_MAXIMUM_ALLOCATION)
        wanted = vorn__allocator_adjust_size(alignment + wanted + 40, allocator->minimum_allocation, alignment);
    return wanted;
}

VORN_UNCHECKED static void *allocate_aligned_locked(vorn_allocator *allocator, u64 size, u64 alignment) {
    if (!std::has_single_bit(alignment) || alignment > (1ull << 31)) return nullptr;
    if (alignment < 8) alignment = 8;
    u64 wanted = aligned_search_size(allocator, size, alignment);
    if (wanted >= VORN_MAXIMUM_ALLOCATION) return nullptr;
    vorn_block_header *block = vorn__allocator_find_free_block(allocator, wanted, 0);
    if (!block) return nullptr;
    uintptr_t usable = (uintptr_t)vorn__block_usable(block);
    uintptr_t aligned = (usable + alignment - 1) & ~(uintptr_t)(alignment - 1);
    u64 gap = aligned - usable;
    if (gap && gap < 40) {
        aligned += alignment > 40 - gap ? alignment : 40 - gap;
        aligned = (aligned + alignment - 1) & ~(uintptr_t)(alignment - 1);
        gap = aligned - usable;
    }
    if (gap) cut_front(allocator, block, gap);
    unpoison(allocator, (void *)aligned, size);
    return (void *)aligned;
}

VORN_UNCHECKED static void merge_previous(vorn_allocator *allocator, vorn_block_header **block) {
    vorn_block_header *freed = *block;
    vorn_block_header *previous = vorn__block_previous(freed);
    vorn__allocator_remove_block(allocator, previous);
    allocator->merge_previous(allocator->user_data, previous, freed);
    u64 merged = vorn__block_size(previous) + vorn__block_size(freed) + VORN_BLOCK_HEADER_SIZE;
    previous->size = merged | (previous->size & VORN_BLOCK_FLAGS);
    vorn__block_next(previous)->previous_block = previous;
    freed->previous_block = nullptr;
    freed->size = 0;
    *block = previous;
}

VORN_UNCHECKED static i32 free_locked(vorn_allocator *allocator, void *pointer) {
    vorn_block_header *block = vorn__block_of(pointer);
    if (!vorn__allocator_owns_used_block(allocator, block)) return 0;
    poison(allocator, pointer, vorn__block_size(block));
    if (block->size & VORN_BLOCK_PREVIOUS_FREE) merge_previous(allocator, &block);
    if (vorn__block_is_free(vorn__block_next(block))) vorn__allocator_merge_next(allocator, block);
    vorn__allocator_push_block(allocator, block);
    return 1;
}

// In place when the block (with its free successor) is large enough: the
// successor is absorbed first, so the cut-off tail never lies beside another
// free block. Otherwise the contents move to a new block and the old one is
// freed. A null pointer allocates; size 0 frees.
VORN_UNCHECKED static void *reallocate_locked(vorn_allocator *allocator, void *pointer, u64 size) {
    if (!pointer) return allocate_locked(allocator, size, 0);
    if (!size) {
        free_locked(allocator, pointer);
        return nullptr;
    }
    u64 wanted = vorn__allocator_adjust_size(size, allocator->minimum_allocation, 8);
    vorn_block_header *block = vorn__block_of(pointer);
    if (wanted >= VORN_MAXIMUM_ALLOCATION || !vorn__allocator_owns_used_block(allocator, block)) return nullptr;
    u64 current = vorn__block_size(block);
    vorn_block_header *next = vorn__block_next(block);
    bool next_free = vorn__block_is_free(next);
    if (wanted <= current || (next_free && wanted <= current + vorn__block_size(next))) {
        poison(allocator, pointer, current);
        if (next_free) vorn__allocator_merge_next(allocator, block);
        vorn__allocator_split_block(allocator, block, wanted, 0);
        unpoison(allocator, pointer, size);
        return pointer;
    }
    vorn_block_header *moved = vorn__allocator_find_free_block(allocator, wanted, 0);
    if (!moved) return nullptr;
    void *target = vorn__block_usable(moved);
    unpoison(allocator, target, size);
    unpoison(allocator, pointer, current);
    memcpy(target, pointer, current < size ? current : size);
    allocator->moved(allocator->user_data, block, moved);
    free_locked(allocator, pointer);
    return target;
}

void *vorn__allocator_allocate(vorn_allocator *allocator, u64 size, u64 remote_size) {
    if (!allocator) return nullptr;
    vorn__spin_lock(&allocator->lock);
    void *usable = allocate_locked(allocator, size, remote_size);
    vorn__spin_unlock(&allocator->lock);
    return usable;
}

void *vorn__allocator_allocate_aligned(vorn_allocator *allocator, u64 size, u64 alignment) {
    if (!allocator) return nullptr;
    vorn__spin_lock(&allocator->lock);
    void *usable = allocate_aligned_locked(allocator, size, alignment);
    vorn__spin_unlock(&allocator->lock);
    return usable;
}

i32 vorn__allocator_free(vorn_allocator *allocator, void *pointer) {
    if (!allocator || !pointer) return 0;
    vorn__spin_lock(&allocator->lock);
    i32 freed = free_locked(allocator, pointer);
    vorn__spin_unlock(&allocator->lock);
    return freed;
}

void *vorn__allocator_reallocate(vorn_allocator *allocator, void *pointer, u64 size) {
    if (!allocator) return nullptr;
    vorn__spin_lock(&allocator->lock);
    void *usable = reallocate_locked(allocator, pointer, size);
    vorn__spin_unlock(&allocator->lock);
    return usable;
}

// --- Owners and growth ---

static constexpr u64 record_bytes() { return (sizeof(vorn_allocator) + 15) & ~15ull; }

static void *take_region(vorn_pool_list *pools, u64 size) {
    return pools->source ? vorn__allocate_aligned_or_grow(pools->source, size, 16) : vorn__os_alloc(size, 16);
}

static void give_region(vorn_pool_list *pools, void *region) {
    if (pools->source)
        vorn__allocator_free(pools->source, region);
    else
        vorn__os_free(region);
}

// Records a region in the list; 0 when the list is full.
static i32 record_region(vorn_pool_list *pools, void *region, u64 size) {
    vorn__spin_lock(&pools->lock);
    i32 recorded = pools->count < VORN_MAXIMUM_POOLS;
    if (recorded) {
        pools->regions[pools->count] = region;
        pools->sizes[pools->count] = size;
        pools->count++;
    }
    vorn__spin_unlock(&pools->lock);
    return recorded;
}

vorn_allocator *vorn__create_allocator(vorn_pool_list *pools, u64 size, void *owner) {
    if (!pools || size < record_bytes() + 2 * VORN_BLOCK_HEADER_SIZE + VORN_MINIMUM_ALLOCATION) return nullptr;
    if (size > VORN_MAXIMUM_POOL_REGION) size = VORN_MAXIMUM_POOL_REGION;
    void *region = take_region(pools, size);
    if (!region) return nullptr;
    if (!record_region(pools, region, size)) {
        give_region(pools, region);
        return nullptr;
    }
    vorn_allocator *allocator = vorn__allocator_init(region);
    allocator->owner = owner;
    allocator->pools = pools;
    vorn__allocator_add_pool(allocator, (u8 *)region + record_bytes(), size - record_bytes());
    return allocator;
}

void vorn__release_pools(vorn_pool_list *pools) {
    if (!pools) return;
    vorn__spin_lock(&pools->lock);
    u32 count = pools->count;
    pools->count = 0;
    vorn__spin_unlock(&pools->lock);
    // The list may live inside its own first region (a device or builder
    // record allocated from the allocator it describes): it is read before
    // each region goes and never touched after the last.
    vorn_allocator *source = pools->source;
    for (u32 i = count; i-- > 0;) {
        void *region = pools->regions[i];
        pools->regions[i] = nullptr;
        pools->sizes[i] = 0;
        if (source)
            vorn__allocator_free(source, region);
        else
            vorn__os_free(region);
    }
}

void vorn__move_pool_list(vorn_allocator *allocator, vorn_pool_list *from, vorn_pool_list *to) {
    for (u32 i = 0; i < from->count; ++i) {
        to->regions[i] = from->regions[i];
        to->sizes[i] = from->sizes[i];
    }
    to->count = from->count;
    to->pool_size = from->pool_size;
    to->source = from->source;
    to->lock.store(0, std::memory_order_relaxed);
    allocator->pools = to;
}

u64 vorn__grown_pool_size(u64 pool_size, u64 request) {
    if (request >= (1ull << 62) || pool_size >= (1ull << 62)) return 1ull << 63;
    u64 above_request = 1ull << std::bit_width(request);
    u64 larger = pool_size > above_request ? pool_size : above_request;
    return 1ull << std::bit_width(larger);
}

// Takes a region for a pool serving `request` from the owner's source and
// records it in the owner's pool list; null when it cannot be had or the list
// is full.
static void *obtain_pool_region(vorn_allocator *allocator, u64 request, u64 *size) {
    if (!allocator || !allocator->pools || request >= VORN_MAXIMUM_ALLOCATION) return nullptr;
    vorn_pool_list *pools = allocator->pools;
    *size = vorn__grown_pool_size(pools->pool_size, request);
    if (*size > VORN_MAXIMUM_POOL_REGION) *size = VORN_MAXIMUM_POOL_REGION;
    void *region = take_region(pools, *size);
    if (region && !record_region(pools, region, *size)) {
        give_region(pools, region);
        return nullptr;
    }
    return region;
}

i32 vorn__add_host_memory_pool(vorn_allocator *allocator, u64 request) {
    u64 size = 0;
    void *region = obtain_pool_region(allocator, request, &size);
    if (!region) return 0;
    vorn__allocator_add_pool(allocator, region, size);
    return 1;
}

// The retry after growth runs under the same hold of the lock that adds the
// pool, so that other threads cannot take the new pool first and make the
// retry fail although memory was added.
template <class Retry> static void *grow_and_retry(vorn_allocator *allocator, u64 request, Retry retry) {
    u64 size = 0;
    void *region = obtain_pool_region(allocator, request, &size);
    vorn__spin_lock(&allocator->lock);
    if (region) add_pool_locked(allocator, region, size);
    void *memory = retry();
    vorn__spin_unlock(&allocator->lock);
    return memory;
}

void *vorn__allocate_or_grow(vorn_allocator *allocator, u64 size) {
    void *memory = vorn__allocator_allocate(allocator, size, 0);
    if (memory || !allocator) return memory;
    return grow_and_retry(allocator, size, [&] { return allocate_locked(allocator, size, 0); });
}

void *vorn__allocate_aligned_or_grow(vorn_allocator *allocator, u64 size, u64 alignment) {
    void *memory = vorn__allocator_allocate_aligned(allocator, size, alignment);
    if (memory || !allocator || !std::has_single_bit(alignment)) return memory;
    // The pool must hold the enlarged request that an aligned allocation searches for.
    u64 request = aligned_search_size(allocator, size, alignment < 8 ? 8 : alignment);
    return grow_and_retry(allocator, request, [&] { return allocate_aligned_locked(allocator, size, alignment); });
}

void *vorn__allocate_zeroed(vorn_allocator *allocator, u64 size) {
    void *memory = vorn__allocate_or_grow(allocator, size);
    if (memory) memset(memory, 0, size);
    return memory;
}

void *vorn__reallocate_or_grow(vorn_allocator *allocator, void *pointer, u64 size) {
    void *memory = vorn__allocator_reallocate(allocator, pointer, size);
    if (memory || !allocator || !size) return memory;
    return grow_and_retry(allocator, size, [&] { return reallocate_locked(allocator, pointer, size); });
}
