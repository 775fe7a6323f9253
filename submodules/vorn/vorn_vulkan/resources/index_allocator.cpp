#include "index_allocator.h"

// Placeholder bodies; the lock-free versions replace them.

i32 vorn__init_index_allocator(vorn_allocator *allocator, vorn_index_allocator *index_allocator, u32 count, u32 type) {
    index_allocator->capacity = count;
    index_allocator->type = type;
    index_allocator->next_fresh.store(0);
    index_allocator->stack_count.store(0);
    u32 stack_capacity = count == 1 ? 8 : count;
    u32 words = (count + 63) / 64;
    if (!vorn__vector_set_capacity(allocator, (void **)&index_allocator->free_stack, sizeof(u32), stack_capacity) ||
        !vorn__vector_set_capacity(allocator, (void **)&index_allocator->available, sizeof(u64), words ? words : 1)) {
        vorn__free_index_allocator(allocator, index_allocator);
        return 0;
    }
    return 1;
}

void vorn__free_index_allocator(vorn_allocator *allocator, vorn_index_allocator *index_allocator) {
    vorn__vector_release(allocator, &index_allocator->free_stack);
    vorn__vector_release(allocator, &index_allocator->available);
}

u32 vorn__index_allocator_take(vorn_index_allocator *index_allocator) {
    u32 n = index_allocator->next_fresh.load();
    if (n >= index_allocator->capacity) return VORN_NO_BINDLESS_INDEX;
    index_allocator->next_fresh.store(n + 1);
    return n;
}

i32 vorn__index_allocator_give_back(vorn_index_allocator *, u32) { return 0; }
