// Index allocators: one per binding of a descriptor set layout. They hand out
// array elements of the binding (bindless indices) and take them back, from
// any thread, without locks and without allocating: the free stack is sized
// for the whole binding when the allocator is made.
#pragma once

#include "../core/objects.h"

#include <atomic>

// No index: a full binding, a missing binding, or a resource without one.
#define VORN_NO_BINDLESS_INDEX 0xFFFFFFFFu

struct vorn_index_allocator {
    vorn_vector<u32> free_stack;  // released indices; capacity = the descriptor count (8 for 1)
    vorn_vector<u64> available;   // bit set while the index lies on the free stack; (count + 63) / 64 words
    std::atomic<u32> next_fresh;  // indices at or above it were never handed out
    u32 capacity;                 // descriptor count of the binding
    u32 type;                     // vorn_binding_type of the binding
    std::atomic<u32> stack_count;  // entries on the free stack
};

// Sets up an allocator for a binding of `count` descriptors of `type`, with
// its arrays from `allocator`. 1 on success; 0 when memory cannot be had
// (nothing is left allocated then).
i32 vorn__init_index_allocator(vorn_allocator *allocator, vorn_index_allocator *index_allocator, u32 count, u32 type);
void vorn__free_index_allocator(vorn_allocator *allocator, vorn_index_allocator *index_allocator);
// Takes an index: a released one when there is one, else a fresh one;
// VORN_NO_BINDLESS_INDEX when the binding is full.
u32 vorn__index_allocator_take(vorn_index_allocator *index_allocator);
// Gives an index back; 1 when it was in use, 0 when it was already free (or
// out of range), which changes nothing.
i32 vorn__index_allocator_give_back(vorn_index_allocator *index_allocator, u32 index);
