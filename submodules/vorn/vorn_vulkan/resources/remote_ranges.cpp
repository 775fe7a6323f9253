// The remote mode of the host allocator: blocks in host shadow regions that
// stand for ranges of device memory pools. Every block carries a remote
// record (the buffer) 16 bytes into its usable area; the hooks below keep the
// records in step when the allocator splits, merges and moves blocks, and
// the allocator files free blocks by their remote size.
//
// Each block asks for the same 16 host bytes, so every block, free or used,
// takes 72 host bytes, and a pool of N minimum blocks needs a shadow of
// N x 72 bytes (plus the end marker) to be cut into N buffers.
#include "device_memory.h"

#include <cstring>

static inline vorn_buffer *record_of(const vorn_block_header *block) {
    return vorn__remote_record((vorn_block_header *)block);
}

// --- Hooks ---

VORN_UNCHECKED u64 vorn__remote_block_size(void *, const vorn_block_header *block) { return record_of(block)->size; }

VORN_UNCHECKED void vorn__remote_merge_hook(void *, vorn_block_header *survivor, vorn_block_header *absorbed) {
    vorn_buffer *kept = record_of(survivor), *gone = record_of(absorbed);
    kept->size += gone->size;
    gone->size = 0;
    gone->offset = 0;
}

VORN_UNCHECKED void vorn__remote_split_hook(void *, vorn_block_header *block, vorn_block_header *tail,
                                            u64 remote_size) {
    vorn_buffer *head = record_of(block), *rest = record_of(tail);
    rest->size = head->size - remote_size;
    rest->offset = head->offset + remote_size;
    rest->memory_pool = head->memory_pool;
    rest->state = 0;
    head->size = remote_size;
}

// The record of a pool's first block: `size` bytes of the pool from offset 0.
static void set_first_range(vorn_buffer *record, vorn_device_memory_pool *pool, u64 size) {
    record->size = size;
    record->offset = 0;
    record->memory_pool = pool;
    record->state = 0;
}

// The newest pool of the buffer allocator, whole.
void vorn__remote_add_pool_hook(void *user_data, void *remote_record) {
    auto *allocator = (vorn_buffer_allocator *)user_data;
    u32 count = vorn__vector_count(allocator->pools);
    if (!count) return;
    vorn_device_memory_pool *pool = allocator->pools[count - 1];
    u64 alignment = allocator->alignment ? allocator->alignment : 1;
    set_first_range((vorn_buffer *)remote_record, pool, pool->size - pool->size % alignment);
}

// Host-visible memory moves its bytes with the block.
VORN_UNCHECKED void vorn__remote_moved_hook(void *user_data, vorn_block_header *old_block,
                                            vorn_block_header *new_block) {
    auto *allocator = (vorn_buffer_allocator *)user_data;
    if (!allocator || !(allocator->info.memory_properties & 0x2u)) return;
    vorn_buffer *from = record_of(old_block), *to = record_of(new_block);
    if (!from->memory_pool || !to->memory_pool || !from->memory_pool->mapped || !to->memory_pool->mapped) return;
    u64 bytes = from->size < to->size ? from->size : to->size;
    memmove((u8 *)to->memory_pool->mapped + to->offset, (u8 *)from->memory_pool->mapped + from->offset, bytes);
}

void vorn__init_remote_allocator(vorn_allocator *remote, void *user_data, u64 minimum_allocation) {
    remote->user_data = user_data;
    remote->block_size = vorn__remote_block_size;
    remote->merge_next = vorn__remote_merge_hook;
    remote->merge_previous = vorn__remote_merge_hook;
    remote->split = vorn__remote_split_hook;
    remote->add_pool = vorn__remote_add_pool_hook;
    remote->moved = vorn__remote_moved_hook;
    remote->block_extension = VORN_REMOTE_BLOCK_EXTENSION;
    remote->minimum_allocation = minimum_allocation > VORN_MINIMUM_ALLOCATION ? minimum_allocation
                                                                              : VORN_MINIMUM_ALLOCATION;
}

// --- Shadow regions ---

u64 vorn__shadow_region_size(u64 remote_size, u64 minimum_allocation) {
    u64 blocks = minimum_allocation ? remote_size / minimum_allocation : 0;
    if (!blocks) blocks = 1;
    return blocks * VORN_REMOTE_SHADOW_BYTES + VORN_BLOCK_HEADER_SIZE;
}

// The region's first block header starts 8 bytes before the region (as the
// host allocator lays out every pool), so its remote record lies 32 bytes in.
static inline vorn_buffer *first_record(void *region) {
    return (vorn_buffer *)((u8 *)region - 8 + VORN_BLOCK_HEADER_SIZE + VORN_REMOTE_RECORD_OFFSET);
}

void vorn__add_remote_region(vorn_allocator *remote, void *region, u64 size, vorn_device_memory_pool *pool,
                             u64 remote_size) {
    set_first_range(first_record(region), pool, remote_size);
    vorn__allocator_add_pool(remote, region, size);
}

i32 vorn__add_remote_pool(vorn_buffer_allocator *allocator, vorn_device_memory_pool *pool) {
    vorn_allocator *host = vorn__memory_host_allocator(allocator);
    vorn_allocator *remote = allocator->remote;
    u64 region_size = vorn__shadow_region_size(pool->size, remote->minimum_allocation);
    if (!vorn__vector_push_value(host, &allocator->pools, pool)) return 0;
    void *region = vorn__allocate_or_grow(host, region_size);
    if (!region || !vorn__vector_push_value(host, &allocator->shadows, region)) {
        vorn__allocator_free(host, region);
        vorn__vector_pop_value(allocator->pools, (vorn_device_memory_pool **)nullptr);
        return 0;
    }
    remote->add_pool(remote->user_data, first_record(region));
    vorn__allocator_add_pool(remote, region, region_size);
    return 1;
}

// --- Ranges ---

vorn_buffer *vorn__allocator_allocate_remote(vorn_allocator *remote, u64 size) {
    if (!remote) return nullptr;
    u64 wanted = size > remote->minimum_allocation ? size : remote->minimum_allocation;
    if (wanted >= VORN_MAXIMUM_ALLOCATION) return nullptr;
    void *usable = vorn__allocator_allocate(remote, VORN_REMOTE_HOST_SIZE, wanted);
    return usable ? (vorn_buffer *)((u8 *)usable + VORN_REMOTE_RECORD_OFFSET) : nullptr;
}

VORN_UNCHECKED bool vorn__buffer_is_live(const vorn_buffer *buffer) {
    if (!buffer || !buffer->memory_pool || !buffer->size) return false;
    vorn_buffer_allocator *allocator = buffer->memory_pool->allocator;
    return allocator && vorn__allocator_owns_used_block(allocator->remote, vorn__buffer_block(buffer));
}

// In place when the block, with its free successor, holds the new range: the
// successor is absorbed first, so that the cut-off rest never lies beside
// another free block. Otherwise the range moves (the moved hook carries the
// bytes of host-visible memory) and the old block is freed. Lock held.
VORN_UNCHECKED static void *reallocate_locked(vorn_allocator *remote, vorn_block_header *block, u64 host_size,
                                              u64 remote_size, bool *moved_out) {
    u64 current = record_of(block)->size;
    vorn_block_header *next = vorn__block_next(block);
    if (vorn__block_is_free(next) && remote_size <= current + record_of(next)->size) {
        vorn__allocator_merge_next(remote, block);
        vorn__allocator_split_block(remote, block, host_size, remote_size);
        return vorn__block_usable(block);
    }
    if (remote_size <= current) {
        vorn__allocator_split_block(remote, block, host_size, remote_size);
        return vorn__block_usable(block);
    }
    vorn_block_header *moved = vorn__allocator_find_free_block(remote, host_size, remote_size);
    if (!moved) return nullptr;
    remote->moved(remote->user_data, block, moved);
    *moved_out = true;
    return vorn__block_usable(moved);
}

void *vorn__allocator_reallocate_remote(vorn_allocator *remote, void *usable, u64 host_size, u64 remote_size) {
    if (!remote) return nullptr;
    if (!usable) return vorn__allocator_allocate(remote, host_size, remote_size);
    if (!remote_size) {
        vorn__allocator_free(remote, usable);
        return nullptr;
    }
    u64 wanted = remote_size > remote->minimum_allocation ? remote_size : remote->minimum_allocation;
    // Every remote block asks for the same host bytes, whatever its range.
    u64 host = vorn__allocator_adjust_size(host_size, VORN_MINIMUM_ALLOCATION, 8);
    if (wanted >= VORN_MAXIMUM_ALLOCATION || host >= VORN_MAXIMUM_ALLOCATION) return nullptr;
    vorn_block_header *block = vorn__block_of(usable);
    vorn__spin_lock(&remote->lock);
    if (!vorn__allocator_owns_used_block(remote, block)) {
        vorn__spin_unlock(&remote->lock);
        return nullptr;
    }
    bool moved = false;
    void *result = reallocate_locked(remote, block, host, wanted, &moved);
    vorn__spin_unlock(&remote->lock);
    if (moved) vorn__allocator_free(remote, usable);
    return result;
}
