#include "linear_arena.h"

#include <bit>

// A new block never holds less than this, so that tiny requests on an arena
// without memory do not chain a block too small to use.
static constexpr u64 minimum_block = 64;

// Block memory starts on a 16-byte boundary, so that a fresh block holds a
// request as large as its whole capacity (a chained block is made for one).
static u8 *take_block(vorn_allocator *allocator, u64 capacity) {
    return (u8 *)vorn__allocate_aligned_or_grow(allocator, capacity, 16);
}

i32 vorn__init_linear_arena(vorn_linear_arena *arena, vorn_allocator *allocator, vorn_context *context,
                            u64 capacity) {
    if (!arena) return 0;
    *arena = vorn_linear_arena{};
    arena->allocator = allocator;
    arena->context = context;
    if (!allocator || capacity <= 16 || capacity >= VORN_MAXIMUM_ALLOCATION) return 0;
    arena->base = take_block(allocator, capacity);
    arena->capacity = arena->base ? capacity : 0;
    return arena->base != nullptr;
}

// The next 16-byte-aligned address of the block when `size` bytes fit there.
static void *bump(vorn_linear_arena *block, u64 size) {
    if (!block->base) return nullptr;
    uintptr_t start = (uintptr_t)block->base + block->used;
    uintptr_t aligned = (start + 15) & ~(uintptr_t)15;
    u64 offset = aligned - (uintptr_t)block->base;
    if (offset > block->capacity || size > block->capacity - offset) return nullptr;
    block->used = offset + size;
    return (void *)aligned;
}

static void *bump_first_fit(vorn_linear_arena *arena, u64 size) {
    for (vorn_linear_arena *block = arena; block; block = block->next)
        if (void *memory = bump(block, size)) return memory;
    return nullptr;
}

// Capacity of a chained block: the larger of the smallest power of two above
// the request and twice the largest block so far.
static u64 chained_capacity(const vorn_linear_arena *arena, u64 size) {
    u64 largest = 0;
    for (const vorn_linear_arena *block = arena; block; block = block->next)
        if (block->capacity > largest) largest = block->capacity;
    u64 capacity = 1ull << std::bit_width(size);
    if (2 * largest > capacity && 2 * largest < VORN_MAXIMUM_ALLOCATION) capacity = 2 * largest;
    return capacity < minimum_block ? minimum_block : capacity;
}

void *vorn__linear_allocate(vorn_linear_arena *arena, u64 size) {
    if (!arena) return nullptr;
    if (void *memory = bump_first_fit(arena, size)) return memory;
    if (!arena->allocator || size >= VORN_MAXIMUM_ALLOCATION / 2) return nullptr;
    vorn_allocator *allocator = arena->allocator;
    u64 capacity = chained_capacity(arena, size);
    u8 *memory = take_block(allocator, capacity);
    if (!memory) return nullptr;
    vorn_linear_arena *record = (vorn_linear_arena *)vorn__allocate_or_grow(allocator, sizeof(vorn_linear_arena));
    if (!record) {
        vorn__allocator_free(allocator, memory);
        return nullptr;
    }
    *record = vorn_linear_arena{};
    record->base = memory;
    record->capacity = capacity;
    record->context = arena->context;
    record->allocator = allocator;
    vorn_linear_arena *last = arena;
    while (last->next) last = last->next;
    last->next = record;
    return bump(record, size);
}

// Returns the memory of every block and every chained record.
static u64 release_chain(vorn_linear_arena *arena) {
    u64 total = 0;
    for (vorn_linear_arena *block = arena; block;) {
        vorn_linear_arena *next = block->next;
        total += block->capacity;
        if (block->base) vorn__allocator_free(block->allocator, block->base);
        if (block != arena) vorn__allocator_free(arena->allocator, block);
        block = next;
    }
    arena->base = nullptr;
    arena->capacity = 0;
    arena->used = 0;
    arena->next = nullptr;
    return total;
}

void vorn__reset_linear_arena(vorn_linear_arena *arena) {
    if (!arena) return;
    if (!arena->next) {
        arena->used = 0;
        return;
    }
    u64 total = release_chain(arena);
    if (total <= 16 || total >= VORN_MAXIMUM_ALLOCATION || !arena->allocator) return;
    arena->base = take_block(arena->allocator, total);
    arena->capacity = arena->base ? total : 0;
}

void vorn__free_linear_arena(vorn_linear_arena *arena) {
    if (!arena) return;
    release_chain(arena);
    *arena = vorn_linear_arena{};
}

u64 vorn__linear_arena_capacity(const vorn_linear_arena *arena) {
    u64 total = 0;
    for (; arena; arena = arena->next) total += arena->capacity;
    return total;
}

u32 vorn__linear_arena_block_count(const vorn_linear_arena *arena) {
    u32 count = 0;
    for (; arena; arena = arena->next) ++count;
    return count;
}
