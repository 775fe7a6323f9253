// Index allocators: one per binding of a descriptor set layout. They hand out
// array elements of the binding (bindless indices) and take them back, from
// any thread, without locks and without allocating: the free stack is sized
// for the whole binding when the allocator is made.
//
// An index is never used (at or above next_fresh), in use (below next_fresh,
// its bit in `available` clear, not on the stack) or free (bit set, on the
// stack). The bit guards against a second give-back; the stack positions
// guard the hand-out: each position of the free stack is one atomic word that
// holds index + 1 once the pushing thread has stored it, and 0 while the
// position is empty, reserved but not yet stored, or being taken. A taker
// owns an entry only after swapping its word from the value it read to 0, so
// it never reads a position before its index was stored, and two takers never
// leave with the same entry.
#pragma once

#include "../core/objects.h"

#include <atomic>

// No index: a full binding, a missing binding, or a resource without one.
#define VORN_NO_BINDLESS_INDEX 0xFFFFFFFFu

struct vorn_index_allocator {
    // Free stack positions: index + 1, or 0 (see above). Capacity = the
    // descriptor count (8 for a count of 1); the vector's own count stays 0,
    // the number of positions in use is stack_count.
    vorn_vector<std::atomic<u32>> free_stack;
    // Bit set while the index is free; (count + 63) / 64 words.
    vorn_vector<std::atomic<u64>> available;
    std::atomic<u32> next_fresh;   // indices at or above it were never handed out
    u32 capacity;                  // descriptor count of the binding
    u32 type;                      // vorn_binding_type of the binding
    std::atomic<u32> stack_count;  // positions of the free stack reserved by pushes and not yet taken
};

// Sets up an allocator for a binding of `count` descriptors of `type`, with
// its arrays from `allocator`. 1 on success; 0 when memory cannot be had
// (nothing is left allocated then).
i32 vorn__init_index_allocator(vorn_allocator *allocator, vorn_index_allocator *index_allocator, u32 count, u32 type);
void vorn__free_index_allocator(vorn_allocator *allocator, vorn_index_allocator *index_allocator);
// Takes an index: a released one when there is one, else a fresh one;
// VORN_NO_BINDLESS_INDEX when the binding is full.
u32 vorn__index_allocator_take(vorn_index_allocator *index_allocator);
// Gives an index back; 1 when it was in use, 0 when it was already free, out
// of range or never handed out, which changes nothing.
i32 vorn__index_allocator_give_back(vorn_index_allocator *index_allocator, u32 index);
// True when the index lies free (given back and not taken again).
bool vorn__index_allocator_is_free(const vorn_index_allocator *index_allocator, u32 index);
