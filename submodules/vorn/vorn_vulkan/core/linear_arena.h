// Linear arenas: chained blocks of bump-pointer memory for per-frame scratch
// data. A context keeps one per frame in flight and empties it when that frame
// begins again; allocations are never freed one by one. An arena that had to
// chain further blocks during a frame becomes one block of their summed size
// at its next reset, so a steady-state frame uses a single block.
//
// Arenas have no lock: an arena belongs to the one thread that builds and
// records the frame.
#pragma once

#include "host_memory.h"

struct vorn_context;

// One block of an arena chain; the first block is embedded in its owner,
// further blocks are records taken from the arena's allocator.
struct vorn_linear_arena {
    u8 *base;       // the block's memory, 16-byte aligned; null when it has none
    u64 capacity;   // bytes
    u64 used;       // offset of the first free byte from the base
    vorn_context *context;      // the owning context (informational; may be null)
    vorn_allocator *allocator;  // supplies further blocks; null: the arena cannot grow
    vorn_linear_arena *next;
};

// Sets up `arena` with a first block of `capacity` bytes from `allocator`
// (one growth retry). With a null allocator the arena stays without memory.
// Returns 1 when the first block has its memory.
i32 vorn__init_linear_arena(vorn_linear_arena *arena, vorn_allocator *allocator, vorn_context *context,
                            u64 capacity);
// A 16-byte-aligned pointer to `size` bytes, or null when nothing fits and the
// arena cannot grow (or growth fails).
void *vorn__linear_allocate(vorn_linear_arena *arena, u64 size);
// Empties the arena; a chain becomes one block of the chain's summed capacity.
void vorn__reset_linear_arena(vorn_linear_arena *arena);
// Returns every block and record to the allocator and zeroes the arena.
void vorn__free_linear_arena(vorn_linear_arena *arena);
// Total capacity and number of blocks of the chain.
u64 vorn__linear_arena_capacity(const vorn_linear_arena *arena);
u32 vorn__linear_arena_block_count(const vorn_linear_arena *arena);
