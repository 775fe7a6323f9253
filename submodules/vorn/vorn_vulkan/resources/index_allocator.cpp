// The lock-free index allocator of a binding (see index_allocator.h for the
// states of an index and of a free-stack position).
#include "index_allocator.h"

#include <new>
#include <thread>

i32 vorn__init_index_allocator(vorn_allocator *allocator, vorn_index_allocator *index_allocator, u32 count, u32 type) {
    vorn_index_allocator *a = index_allocator;
    a->free_stack = nullptr;
    a->available = nullptr;
    a->capacity = count;
    a->type = type;
    a->next_fresh.store(0, std::memory_order_relaxed);
    a->stack_count.store(0, std::memory_order_relaxed);
    u32 positions = count == 1 ? 8 : count;
    u32 words = (u32)(((u64)count + 63) / 64);
    if (!vorn__vector_set_capacity(allocator, (void **)&a->free_stack, sizeof(std::atomic<u32>), positions) ||
        !vorn__vector_set_capacity(allocator, (void **)&a->available, sizeof(std::atomic<u64>), words)) {
        vorn__free_index_allocator(allocator, a);
        return 0;
    }
    for (u32 i = 0; i < positions; ++i) new (&a->free_stack[i]) std::atomic<u32>(0);
    for (u32 i = 0; i < words; ++i) new (&a->available[i]) std::atomic<u64>(0);
    // Every word of the bitmap is in use from the start; the stack's entries
    // are counted by stack_count instead.
    if (a->available) vorn__vector_header(a->available)->count = words;
    return 1;
}

void vorn__free_index_allocator(vorn_allocator *allocator, vorn_index_allocator *index_allocator) {
    vorn__vector_release(allocator, &index_allocator->free_stack);
    vorn__vector_release(allocator, &index_allocator->available);
    index_allocator->next_fresh.store(0, std::memory_order_relaxed);
    index_allocator->stack_count.store(0, std::memory_order_relaxed);
    index_allocator->capacity = 0;
}

// Takes the top entry of the free stack into `index`; 0 when the stack is
// empty. A top position whose word is 0 is being stored by a push or taken
// by another thread; that lasts a few instructions, so the loop yields and
// looks again.
static i32 pop_released(vorn_index_allocator *a, u32 *index) {
    for (;;) {
        u32 count = a->stack_count.load(std::memory_order_acquire);
        if (count == 0) return 0;
        std::atomic<u32> &position = a->free_stack[count - 1];
        u32 entry = position.load(std::memory_order_acquire);
        if (entry == 0) {
            std::this_thread::yield();
            continue;
        }
        if (!position.compare_exchange_strong(entry, 0, std::memory_order_acq_rel)) continue;
        // The entry is ours while its word is 0; the stack loses it only when
        // it still lies at the top.
        u32 expected = count;
        if (a->stack_count.compare_exchange_strong(expected, count - 1, std::memory_order_acq_rel)) {
            u32 taken = entry - 1;
            a->available[taken / 64].fetch_and(~(1ull << (taken % 64)), std::memory_order_acq_rel);
            *index = taken;
            return 1;
        }
        position.store(entry, std::memory_order_release);
    }
}

static u32 take_fresh(vorn_index_allocator *a) {
    u32 next = a->next_fresh.load(std::memory_order_relaxed);
    do {
        if (next >= a->capacity) return VORN_NO_BINDLESS_INDEX;
    } while (!a->next_fresh.compare_exchange_weak(next, next + 1, std::memory_order_acq_rel,
                                                  std::memory_order_relaxed));
    return next;
}

u32 vorn__index_allocator_take(vorn_index_allocator *index_allocator) {
    if (!index_allocator) return VORN_NO_BINDLESS_INDEX;
    u32 index;
    if (pop_released(index_allocator, &index)) return index;
    return take_fresh(index_allocator);
}

i32 vorn__index_allocator_give_back(vorn_index_allocator *index_allocator, u32 index) {
    vorn_index_allocator *a = index_allocator;
    // An index never handed out must not reach the stack: the fresh path
    // would hand it out a second time.
    if (!a || index >= a->capacity || index >= a->next_fresh.load(std::memory_order_acquire)) return 0;
    u64 bit = 1ull << (index % 64);
    if (a->available[index / 64].fetch_or(bit, std::memory_order_acq_rel) & bit) return 0;
    // Only indices whose bit this call set are pushed, so the stack never
    // holds more entries than the binding has indices.
    u32 position = a->stack_count.fetch_add(1, std::memory_order_acq_rel);
    a->free_stack[position].store(index + 1, std::memory_order_release);
    return 1;
}

bool vorn__index_allocator_is_free(const vorn_index_allocator *index_allocator, u32 index) {
    const vorn_index_allocator *a = index_allocator;
    if (!a || index >= a->capacity) return false;
    return (a->available[index / 64].load(std::memory_order_acquire) >> (index % 64)) & 1;
}
