// Buffers: creation (shared, dedicated, staging), resizing, and immediate and
// end-of-frame freeing, over the buffer allocators of device_memory.cpp.
#include "buffer.h"

#include "../debug/log.h"
#include "device_memory.h"

#include <cstring>
#include <xxhash.h>

vorn_buffer_info *vorn_CreateBufferInfo(vorn_buffer_info *out, u32 usage_kind, u32 memory_kind) {
    static const u32 usages[] = {0, 0x80, 0x40, 0x10, 0x20, 0x120, 0xA0, 0x60};
    static const u32 memories[] = {0x1, 0x6, 0xA};
    memset(out, 0, sizeof(*out));
    u32 usage = usage_kind >= 1 && usage_kind <= 7 ? usages[usage_kind] : 0;
    if (usage_kind != 3) usage |= 0x3;  // transfer source and destination
    out->buffer_usage = usage;
    out->memory_properties = memory_kind < 3 ? memories[memory_kind] : 0;
    return out;
}

// --- Keys ---

static vorn_pool_key pool_key_for(vorn_device *device, u64 size, const vorn_buffer_info *info) {
    if (info->image_usage) return {info->memory_properties, VORN_POOL_CATEGORY_IMAGE, info->alignment};
    u32 category = size <= device->settings.small_buffer_size ? VORN_POOL_CATEGORY_SMALL : VORN_POOL_CATEGORY_LARGE;
    return {info->memory_properties, category, 0};
}

// The allocator table's key: the pool key, a zero word, and the two words of
// the info that tell memory of one kind apart.
static u64 allocator_key_hash(const vorn_pool_key &key, const vorn_buffer_info *info) {
    struct {
        vorn_pool_key key;
        u64 zero;
        u32 reserved;
        u32 memory_type_bits;
    } bytes = {key, 0, info->reserved, info->memory_type_bits};
    static_assert(sizeof(bytes) == 32, "hashed as 32 bytes");
    return XXH64(&bytes, sizeof(bytes), VORN_HASH_SEED);
}

static inline bool host_visible(const vorn_buffer_allocator *allocator) {
    return (allocator->info.memory_properties & 0x2u) != 0;
}

static inline u32 usage_state(const vorn_buffer_info *info) { return info->buffer_usage & ~VORN_BUFFER_FREE_PENDING; }

// A range of `size` bytes (already rounded) from the allocator, adding one
// pool when the ranges it has cannot serve it.
static vorn_buffer *take_range(vorn_buffer_allocator *allocator, u64 size) {
    vorn_buffer *buffer = vorn__allocator_allocate_remote(allocator->remote, size);
    if (buffer || !vorn__add_device_memory_pool(allocator, size, nullptr)) return buffer;
    return vorn__allocator_allocate_remote(allocator->remote, size);
}

// --- Creation ---

// The registered allocator of the buffer's kind, made with its first pool
// when the kind is new; null on failure (lock held).
static vorn_buffer_allocator *allocator_for(vorn_device *device, u64 size, const vorn_buffer_info *info) {
    vorn_pool_key key = pool_key_for(device, size, info);
    u64 hash = allocator_key_hash(key, info);
    vorn_buffer_allocator *allocator = vorn__find_buffer_allocator(device, hash);
    if (allocator) return allocator;
    allocator = vorn__create_buffer_allocator(device, nullptr, info, hash, key, size, info->memory_type_bits, 1);
    return allocator && vorn__add_device_memory_pool(allocator, size, nullptr) ? allocator : nullptr;
}

// When the allocator's pools are full: a new pool is made without the lock
// (the driver's allocation may take long) and entered under it.
static vorn_buffer *take_from_new_pool(vorn_buffer_allocator *allocator, u64 size, u64 pool_size) {
    vorn_device *device = allocator->device;
    vorn_device_memory_pool *pool = vorn__make_device_memory_pool(allocator, pool_size);
    if (!pool) return nullptr;
    vorn__lock_memory(device);
    if (vorn__add_remote_pool(allocator, pool)) pool = nullptr;
    // Other threads may have taken the new room meanwhile.
    vorn_buffer *buffer = take_range(allocator, size);
    vorn__unlock_memory(device);
    if (pool) vorn__destroy_memory_pool(pool);
    return buffer;
}

static vorn_buffer *create_shared(vorn_device *device, u64 size, const vorn_buffer_info *info) {
    vorn__lock_memory(device);
    vorn_buffer_allocator *allocator = allocator_for(device, size, info);
    u64 rounded = allocator ? vorn__round_up(size, allocator->alignment) : 0;
    vorn_buffer *buffer = allocator ? vorn__allocator_allocate_remote(allocator->remote, rounded) : nullptr;
    u64 pool_size = allocator && !buffer ? vorn__next_pool_size(allocator, rounded) : 0;
    vorn__unlock_memory(device);
    if (allocator && !buffer) buffer = take_from_new_pool(allocator, rounded, pool_size);
    if (!buffer) {
        if (allocator) vorn__log(device->log_path, "Unable to allocate %llu of memory.\n", (unsigned long long)size);
        return nullptr;
    }
    buffer->state = usage_state(info);
    return buffer;
}

// A dedicated buffer's allocator serves it alone and enters no table: it is
// made without the lock.
static vorn_buffer *create_dedicated(vorn_device *device, u64 size, const vorn_buffer_info *info) {
    vorn_buffer_allocator *allocator = vorn__create_buffer_allocator(device, nullptr, info, 0, pool_key_for(device, size, info),
                                                                     size, info->memory_type_bits, 0);
    if (!allocator) return nullptr;
    u64 rounded = vorn__round_up(size, allocator->alignment);
    allocator->pool_size = rounded > allocator->minimum_block ? rounded : allocator->minimum_block;
    allocator->dedicated = 1;
    vorn_buffer *buffer = nullptr;
    if (vorn__add_device_memory_pool(allocator, 0, nullptr)) {
        buffer = vorn__allocator_allocate_remote(allocator->remote, allocator->pool_size);
        if (!buffer)
            vorn__log(device->log_path, "Unable to allocate %llu of memory for a dedicated buffer.\n",
                      (unsigned long long)size);
    }
    if (!buffer) {
        allocator->dedicated = 0;  // never counted
        vorn__destroy_buffer_allocator(allocator);
        return nullptr;
    }
    vorn__count_dedicated_buffer(device, 1, allocator->pool_size);
    buffer->state = usage_state(info);
    return buffer;
}

static bool can_create(vorn_device *device, u64 size, const vorn_buffer_info *info) {
    return device && info && device->memory_ready && device->platform && size <= VORN_MAXIMUM_BUFFER_SIZE;
}

vorn_buffer *vorn_CreateBuffer(vorn_device *device, u64 size, const vorn_buffer_info *info) {
    return can_create(device, size, info) ? create_shared(device, size, info) : nullptr;
}

vorn_buffer *vorn_CreateDedicatedBuffer(vorn_device *device, u64 size, const vorn_buffer_info *info) {
    return can_create(device, size, info) ? create_dedicated(device, size, info) : nullptr;
}

static vorn_buffer *fill_staging(vorn_buffer *buffer, u64 size, const void *data) {
    void *target = vorn_BufferData(buffer);
    if (target && data) memcpy(target, data, size);
    return buffer;
}

static const vorn_buffer_info STAGING_INFO = {0, 0x3, 0x6, 0, 0, 0};

vorn_buffer *vorn_CreateStagingBuffer(vorn_device *device, u64 size, const void *data) {
    return fill_staging(vorn_CreateBuffer(device, size, &STAGING_INFO), size, data);
}

vorn_buffer *vorn_CreateDedicatedStagingBuffer(vorn_device *device, u64 size, const void *data) {
    return fill_staging(vorn_CreateDedicatedBuffer(device, size, &STAGING_INFO), size, data);
}

void *vorn_BufferData(vorn_buffer *buffer) {
    if (!buffer || !buffer->memory_pool || !buffer->memory_pool->mapped) return nullptr;
    return (u8 *)buffer->memory_pool->mapped + buffer->offset;
}

u64 vorn_BufferSize(vorn_buffer *buffer) { return buffer ? buffer->size : 0; }

// --- Freeing ---

static vorn_device *device_of(const vorn_buffer *buffer) {
    return buffer && buffer->memory_pool ? buffer->memory_pool->device : nullptr;
}

void vorn_FreeBuffer(vorn_buffer *buffer) {
    vorn_device *device = device_of(buffer);
    if (!device) return;
    vorn__lock_memory(device);
    if (vorn__buffer_is_live(buffer) && !(buffer->state & VORN_BUFFER_FREE_PENDING)) vorn__queue_buffer(device, buffer);
    vorn__unlock_memory(device);
}

// A buffer already on an end-of-frame list is refused: freeing it now would
// let the list free its range again once another buffer holds it.
// A dedicated buffer's allocator is destroyed after the lock is dropped: its
// memory goes back to the driver, and no table holds it.
void vorn_FreeBufferNow(vorn_buffer *buffer) {
    vorn_device *device = device_of(buffer);
    if (!device) return;
    vorn_buffer_allocator *dedicated = nullptr;
    vorn__lock_memory(device);
    if (vorn__buffer_is_live(buffer)) {
        if (buffer->state & VORN_BUFFER_FREE_PENDING)
            vorn__log(device->log_path, "vorn_FreeBufferNow: the buffer is already queued by vorn_FreeBuffer.\n");
        else if (vorn__buffer_allocator_of(buffer)->dedicated)
            dedicated = vorn__buffer_allocator_of(buffer);
        else
            vorn__release_buffer(buffer);
    }
    vorn__unlock_memory(device);
    if (dedicated) vorn__destroy_buffer_allocator(dedicated);
}

// --- Resizing (lock held) ---

// A dedicated buffer moves to a new dedicated buffer: its allocator serves
// exactly one buffer.
static i32 reallocate_dedicated(vorn_buffer **pointer, u64 size) {
    vorn_buffer *old = *pointer;
    vorn_buffer_allocator *allocator = vorn__buffer_allocator_of(old);
    vorn_device *device = allocator->device;
    vorn_buffer_info info = allocator->info;
    vorn_buffer *fresh = create_dedicated(device, size, &info);
    if (!fresh) return 0;
    fresh->state = old->state;
    if (host_visible(allocator)) {
        memcpy(vorn_BufferData(fresh), vorn_BufferData(old), old->size);
        vorn__release_buffer(old);
    } else {
        vorn__queue_buffer(device, old);
    }
    *pointer = fresh;
    return 1;
}

// Host-visible memory grows in place or moves with its bytes, and the old
// range is free at once; other memory takes a new range and the old buffer
// waits on the end-of-frame list (its bytes are not copied).
static i32 reallocate_locked(vorn_buffer **pointer, u64 size) {
    vorn_buffer *old = *pointer;
    if (!vorn__buffer_is_live(old) || (old->state & VORN_BUFFER_FREE_PENDING) || size > VORN_MAXIMUM_BUFFER_SIZE)
        return 0;
    vorn_buffer_allocator *allocator = vorn__buffer_allocator_of(old);
    u64 rounded = vorn__round_up(size, allocator->alignment);
    if (rounded <= old->size) return 1;
    if (allocator->dedicated) return reallocate_dedicated(pointer, rounded);
    vorn_allocator *remote = allocator->remote;
    u64 wanted = rounded > remote->minimum_allocation ? rounded : remote->minimum_allocation;
    u32 state = old->state;
    vorn_buffer *fresh;
    if (host_visible(allocator)) {
        void *usable = (u8 *)old - VORN_REMOTE_RECORD_OFFSET;
        void *moved = vorn__allocator_reallocate_remote(remote, usable, VORN_REMOTE_HOST_SIZE, wanted);
        if (!moved && vorn__add_device_memory_pool(allocator, wanted, nullptr))
            moved = vorn__allocator_reallocate_remote(remote, usable, VORN_REMOTE_HOST_SIZE, wanted);
        if (!moved) return 0;
        fresh = (vorn_buffer *)((u8 *)moved + VORN_REMOTE_RECORD_OFFSET);
    } else {
        fresh = take_range(allocator, wanted);
        if (!fresh) return 0;
        vorn__queue_buffer(allocator->device, old);
    }
    fresh->state = state;
    *pointer = fresh;
    return 1;
}

i32 vorn__reallocate_buffer(vorn_buffer **buffer, u64 size) {
    vorn_device *device = buffer ? device_of(*buffer) : nullptr;
    if (!device) return 0;
    vorn__lock_memory(device);
    i32 done = reallocate_locked(buffer, size);
    vorn__unlock_memory(device);
    return done;
}

i32 vorn_GrowBuffer(vorn_buffer **buffer, u64 unit, u64 minimum) {
    if (!buffer || !*buffer || !unit || unit > VORN_MAXIMUM_BUFFER_SIZE) return 0;
    u64 current = (*buffer)->size;
    if (minimum && minimum < current) return 0;
    // Half as many units again, at least one more (a single unit would
    // otherwise never grow), eight for a buffer below one unit.
    u64 units = current / unit;
    u64 more = units / 2 ? units / 2 : 1;
    u64 candidate = units ? unit * (units + more) : unit * 8;
    if (candidate < minimum) candidate = minimum;
    if (current >= candidate) return 0;
    return vorn__reallocate_buffer(buffer, candidate);
}

i32 vorn_ResizeBufferIfNeeded(vorn_buffer **buffer, u64 size) {
    if (!buffer || !*buffer || size < (*buffer)->size) return 0;
    return vorn__reallocate_buffer(buffer, size);
}
