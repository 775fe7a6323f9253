// Named pool sizes, buffer allocators and their device memory pools, and the
// device's memory clean-up.
#include "device_memory.h"

#include "../backend/platform_table.h"
#include "../debug/log.h"
#include "../device/context.h"

#include <bit>
#include <cstring>
#include <vulkan/vulkan.h>
#include <xxhash.h>

// Keeps the device's tables of named pool sizes and buffer allocators, creates and destroys those
// allocators with their pools of Vulkan memory, and takes buffers back once they are done with. A
// new allocator gets its pool size and minimum block from the named sizes or derives them from its
// first request; its pools are made later and entered in its remote allocator. Buffers queued in a
// frame wait on one of two lists chosen by the frame counter's parity. The tables and lists are
// shared state under the device's memory lock, and device clean-up releases the lists before it
// destroys the allocators.
static constexpr u64 KIB = 1ull << 10;
static constexpr u64 MIB = 1ull << 20;

void vorn__lock_memory(vorn_device *device) { vorn__mutex_lock(&device->memory_lock); }
void vorn__unlock_memory(vorn_device *device) { vorn__mutex_unlock(&device->memory_lock); }

// Creation and destruction have to agree on this choice: vorn__create_buffer_allocator takes the
// record from the same host allocator, and the pools and shadow regions are freed through it too.
vorn_allocator *vorn__memory_host_allocator(const vorn_buffer_allocator *allocator) {
    return allocator->context ? allocator->context->allocator : allocator->device->allocator;
}

// --- Named pool sizes ---

u64 vorn__pool_key_hash(const vorn_pool_key *key) { return XXH64(key, sizeof(*key), VORN_HASH_SEED); }

// The device's keyed tables (pool sizes, buffer allocators): a key hash
// names an index in `values`, whose freed indices are kept for reuse. Puts
// `value` at the key's index, else at a free index or a new one. 0 when
// memory cannot be had (the key then names nothing).
template <class T>
static i32 put_keyed(vorn_allocator *host, vorn_vector<vorn_map_key> *keys, vorn_vector<T> *values,
                     vorn_vector<u32> *free_indices, u64 hash, const T &value) {
    // A key may be present with VORN_NO_INDEX, which means it names nothing at the moment. Such a
    // key is kept and given a new index further down, so the key list does not grow.
    vorn_map_key *found = vorn__find_key(*keys, hash);
    if (found && found->index != VORN_NO_INDEX) {
        (*values)[found->index] = value;
        return 1;
    }
    u32 index;
    if (vorn__vector_pop_value(*free_indices, &index)) {
        (*values)[index] = value;
    } else {
        index = vorn__vector_count(*values);
        if (!vorn__vector_push_value(host, values, value)) return 0;
    }
    if (found) {
        found->index = index;
        return 1;
    }
    // The value goes in before its key, so a failed key insert has to be undone: the slot is reset
    // to an empty value and its index offered for reuse. For the allocator table this matters
    // because the caller destroys the allocator after a failure, and the table must not still
    // point at it.
    if (vorn__insert_key(host, keys, hash, index)) return 1;
    (*values)[index] = T{};
    vorn__vector_push_value(host, free_indices, index);
    return 0;
}

// Replacing a size affects allocators created afterwards; existing ones copied theirs in
// choose_pool_size. The name pointer is stored as it is, here and in those allocators, so the
// string has to outlive both. Note that the entry holds the pool size before the minimum block,
// the reverse of the parameter order.
void vorn_SetDevicePoolSize(vorn_device *device, const char *name, vorn_pool_key key, u64 minimum_block,
                            u64 pool_size) {
    if (!device || !device->memory_ready) return;
    vorn__lock_memory(device);
    put_keyed(device->allocator, &device->pool_size_keys, &device->pool_sizes, &device->free_pool_size_indices,
              vorn__pool_key_hash(&key), vorn_pool_size_entry{name, pool_size, minimum_block});
    vorn__unlock_memory(device);
}

// Expects the lock to be held, as choose_pool_size needs while an allocator is being created. A
// pool_size of 0 in the result is how callers tell that the key has no named size.
vorn_pool_size_entry vorn__find_pool_size(vorn_device *device, u64 key_hash) {
    vorn_map_key *found = vorn__find_key(device->pool_size_keys, key_hash);
    if (!found || found->index == VORN_NO_INDEX) return {};
    return device->pool_sizes[found->index];
}

// The locking form of vorn__find_pool_size. The entry is returned by value, so it stays usable
// after the unlock even if the table grows or the size is replaced.
vorn_pool_size_entry vorn_GetDevicePoolSize(vorn_device *device, u64 key_hash) {
    if (!device || !device->memory_ready) return {};
    vorn__lock_memory(device);
    vorn_pool_size_entry entry = vorn__find_pool_size(device, key_hash);
    vorn__unlock_memory(device);
    return entry;
}

void vorn__set_default_pool_sizes(vorn_device *device) {
    // Must come before the rows are set, since vorn_SetDevicePoolSize returns at once while
    // memory_ready is 0.
    if (!device->memory_ready) {
        device->memory_ready = 1;
    }
    struct row {
        const char *name;
        u32 memory_properties, category;
        u64 minimum_block, pool_size;
    };
    static const row rows[] = {
        {"Image Buffers", 0x1, VORN_POOL_CATEGORY_IMAGE, 64 * KIB, 8 * MIB},
        {"Device Buffers", 0x1, VORN_POOL_CATEGORY_LARGE, 64 * KIB, 32 * MIB},
        {"Small Device Buffers", 0x1, VORN_POOL_CATEGORY_SMALL, 1 * KIB, 4 * MIB},
        {"Host buffers", 0x6, VORN_POOL_CATEGORY_LARGE, 64 * KIB, 32 * MIB},
        {"Small Host buffers", 0x6, VORN_POOL_CATEGORY_SMALL, 1 * KIB, 4 * MIB},
        {"GPU Read Buffers", 0xA, VORN_POOL_CATEGORY_SMALL, 1 * KIB, 4 * MIB},
        {"GPU Read Buffers (large)", 0xA, VORN_POOL_CATEGORY_LARGE, 64 * KIB, 32 * MIB},
    };
    // The key's value is 0 in each row, so a lookup with a non-zero value would miss these
    // entries.
    for (const row &r : rows)
        vorn_SetDevicePoolSize(device, r.name, {r.memory_properties, r.category, 0}, r.minimum_block, r.pool_size);
    vorn__log(device->log_path, "Set device pool sizes\n");
}

// --- Allocators ---

// Name, pool size and minimum block from the named sizes, or derived from the
// first request.
static void choose_pool_size(vorn_buffer_allocator *allocator, u64 size) {
    // Reads the allocator's info, key and device, so those must be filled in before the call.
    const vorn_buffer_info &info = allocator->info;
    vorn_pool_key lookup = allocator->key;
    // An image key may carry an alignment in its value, which would change the hash. Looking up
    // with value 0 lets image allocators of different alignments share one named size, while
    // allocator->key itself keeps the alignment.
    if (info.image_usage) lookup = {info.memory_properties, VORN_POOL_CATEGORY_IMAGE, 0};
    vorn_pool_size_entry named = vorn__find_pool_size(allocator->device, vorn__pool_key_hash(&lookup));
    if (named.pool_size) {
        allocator->name = named.name;
        allocator->pool_size = named.pool_size;
        allocator->minimum_block = named.minimum_block;
        return;
    }
    allocator->name = "Derived Pool";
    // Rounds the request up to a power of two, with 4 MiB as the floor. A 100 KiB request gives a
    // 4 MiB pool with blocks of 4 MiB / 128 = 32 KiB; a 5 MiB request gives an 8 MiB pool with 64
    // KiB blocks.
    u64 pool_size = std::bit_ceil(size ? size : 1);
    if (pool_size < 4 * MIB) pool_size = 4 * MIB;
    allocator->pool_size = pool_size;
    allocator->minimum_block = pool_size >= 8 * MIB ? 64 * KIB : pool_size > MIB ? pool_size / 128 : 256;
}

static i32 register_allocator(vorn_device *device, u64 key_hash, vorn_buffer_allocator *allocator) {
    return put_keyed(device->allocator, &device->buffer_allocator_keys, &device->buffer_allocators,
                     &device->free_buffer_allocator_indices, key_hash, allocator);
}

vorn_buffer_allocator *vorn__find_buffer_allocator(vorn_device *device, u64 key_hash) {
    vorn_map_key *found = vorn__find_key(device->buffer_allocator_keys, key_hash);
    if (!found || found->index == VORN_NO_INDEX) return nullptr;
    return device->buffer_allocators[found->index];
}

vorn_buffer_allocator *vorn__create_buffer_allocator(vorn_device *device, vorn_context *context,
                                                     const vorn_buffer_info *info, u64 key_hash, vorn_pool_key key,
                                                     u64 size, u32 memory_type_bits, i32 register_it) {
    vorn_allocator *host = context ? context->allocator : device->allocator;
    auto *allocator = (vorn_buffer_allocator *)vorn__allocate_zeroed(host, sizeof(vorn_buffer_allocator));
    if (!allocator) return nullptr;
    // The tag is set early because vorn__destroy_buffer_allocator ignores records without it, and
    // that function is also the way out when a later step fails.
    allocator->tag = vorn__make_tag(VORN_KIND_BUFFER_ALLOCATOR);
    allocator->device = device;
    allocator->context = context;
    allocator->info = *info;
    allocator->key = key;
    choose_pool_size(allocator, size);
    allocator->pool_name = allocator->name;
    // The alignment is at least 16 and at least the device's buffer alignment. Images can raise it
    // further, rounded up to a power of two: an image alignment of 5000 becomes 8192.
    u64 alignment = device->buffer_alignment > 16 ? device->buffer_alignment : 16;
    if (info->image_usage && info->alignment > alignment) alignment = std::bit_ceil(info->alignment);
    allocator->alignment = alignment;
    // Keeps the minimum block a non-zero multiple of the alignment. A named minimum of 1 KiB with
    // an alignment of 4096 becomes 4096.
    allocator->minimum_block = vorn__round_up(allocator->minimum_block ? allocator->minimum_block : 1, alignment);
    allocator->backend =
        device->platform->create_buffer_allocator_backend(device, context, allocator->pool_size, info, memory_type_bits);
    void *remote = allocator->backend ? vorn__allocate_zeroed(host, sizeof(vorn_allocator)) : nullptr;
    if (remote) {
        allocator->remote = vorn__allocator_init(remote);
        vorn__init_remote_allocator(allocator->remote, allocator, allocator->minimum_block);
    }
    // Registration comes last, so the table receives a finished allocator. A failure at this point
    // destroys what was made; `dedicated` is still 0 from the zeroed record, so the device's
    // dedicated counts are left alone.
    if (!remote || (register_it && !context && !register_allocator(device, key_hash, allocator))) {
        vorn__destroy_buffer_allocator(allocator);
        return nullptr;
    }
    return allocator;
}

// --- Pools ---

u64 vorn__next_pool_size(const vorn_buffer_allocator *allocator, u64 request) {
    // A request that reaches the configured size gets a base of its own, rounded up to a power of
    // two, so one pool can hold it.
    u64 base = allocator->pool_size > request ? allocator->pool_size : std::bit_ceil(request);
    u32 count = vorn__vector_count(allocator->pools);
    u64 size = base;
    // Later pools add the newest pool's size to the base, capped at twice the base. The first
    // image pool starts smaller, between 2 MiB and the base. With an 8 MiB base and 300 KiB image
    // requests, the pools are 2 MiB, then 8 + 2 = 10 MiB, then 8 + 8 = 16 MiB, provided the back
    // end keeps those sizes.
    if (count) {
        u64 newest = allocator->pools[count - 1]->size;
        size = base + (newest < base ? newest : base);
    } else if (allocator->info.image_usage && !allocator->dedicated) {
        u64 wanted = std::bit_ceil(request ? request : 1);
        if (wanted < 2 * MIB) wanted = 2 * MIB;
        size = wanted < base ? wanted : base;
    }
    // The remote allocator files ranges below 4 GiB only (a named size may
    // ask for more).
    if (size >= VORN_MAXIMUM_ALLOCATION) size = base;
    return size >= VORN_MAXIMUM_ALLOCATION ? VORN_MAXIMUM_ALLOCATION / 2 : size;
}

// The allocator must still exist, because the host allocator is found through it. A pool without
// an allocator, such as a transient arena, is left untouched.
void vorn__destroy_memory_pool(vorn_device_memory_pool *pool) {
    if (!pool || !pool->allocator) return;
    vorn_allocator *host = vorn__memory_host_allocator(pool->allocator);
    if (pool->backend) pool->device->platform->cleanup_memory_pool_backend(pool);
    pool->tag = 0;
    vorn__allocator_free(host, pool);
}

// The pool's Vulkan memory, mapped when host visible; logs a failure.
static i32 create_pool_memory(vorn_buffer_allocator *allocator, vorn_device_memory_pool *pool) {
    // On 0, whatever was already made stays attached to the pool, and
    // vorn__make_device_memory_pool hands it to vorn__destroy_memory_pool.
    vorn_device *device = allocator->device;
    vorn_platform *platform = device->platform;
    bool buffers = allocator->info.buffer_usage != 0;
    i32 made = buffers ? platform->create_buffer_memory_pool(device, allocator->context, pool->size, allocator, pool) == 1
                       : platform->create_image_memory_pool(device, allocator->context, pool->size, allocator, pool);
    if (!made) {
        vorn__log(device->log_path,
                  buffers ? "Unable to allocate memory for buffer memory pool. Tried to allocate %llu.\n"
                          : "Unable to allocate memory for image memory pool. Tried to allocate %llu.\n",
                  (unsigned long long)pool->size);
        return 0;
    }
    if ((allocator->info.memory_properties & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) &&
        platform->map_memory(pool, VK_WHOLE_SIZE, 0) != VK_SUCCESS)
        return 0;
    return 1;
}

vorn_device_memory_pool *vorn__make_device_memory_pool(vorn_buffer_allocator *allocator, u64 size) {
    vorn_device *device = allocator->device;
    vorn_allocator *host = vorn__memory_host_allocator(allocator);
    auto *pool = (vorn_device_memory_pool *)vorn__allocate_zeroed(host, sizeof(vorn_device_memory_pool));
    if (!pool) return nullptr;
    pool->tag = vorn__make_tag(VORN_KIND_DEVICE_MEMORY_POOL);
    pool->device = device;
    pool->allocator = allocator;
    pool->backend = device->platform->new_memory_pool_backend(device, allocator->context);
    // Size and alignment are filled in before the Vulkan memory is made: the size is the request
    // passed to the back end, which may then replace it with the size obtained.
    pool->size = size;
    pool->minimum_block = allocator->minimum_block;
    pool->alignment = allocator->alignment;
    if (!pool->backend || !create_pool_memory(allocator, pool)) {
        vorn__destroy_memory_pool(pool);
        return nullptr;
    }
    return pool;
}

i32 vorn__add_device_memory_pool(vorn_buffer_allocator *allocator, u64 request, vorn_device_memory_pool **out) {
    vorn_device_memory_pool *pool = vorn__make_device_memory_pool(allocator, vorn__next_pool_size(allocator, request));
    if (!pool) return 0;
    // Until this succeeds the allocator does not know the pool, so a failure can destroy the pool
    // directly. *out is written on success only.
    if (!vorn__add_remote_pool(allocator, pool)) {
        vorn__destroy_memory_pool(pool);
        return 0;
    }
    if (out) *out = pool;
    return 1;
}

void vorn__destroy_buffer_allocator(vorn_buffer_allocator *allocator) {
    if (!vorn__has_tag(allocator, VORN_KIND_BUFFER_ALLOCATOR)) return;
    vorn_device *device = allocator->device;
    // Fetched first because the allocator's own record, freed last, is what it is derived from.
    // Pools go before the record for the same reason.
    vorn_allocator *host = vorn__memory_host_allocator(allocator);
    for (u32 i = 0; i < vorn__vector_count(allocator->pools); ++i) vorn__destroy_memory_pool(allocator->pools[i]);
    vorn__vector_release(host, &allocator->pools);
    // Shadow regions hold the blocks and the buffer records inside them, so pointers to this
    // allocator's buffers are invalid from here on.
    for (u32 i = 0; i < vorn__vector_count(allocator->shadows); ++i) vorn__allocator_free(host, allocator->shadows[i]);
    vorn__vector_release(host, &allocator->shadows);
    if (allocator->backend) device->platform->cleanup_buffer_allocator_backend(allocator);
    // The bytes taken off are pool_size, so the matching raise has to use that same figure for the
    // total to return to its earlier value.
    if (allocator->dedicated) vorn__count_dedicated_buffer(device, -1, allocator->pool_size);
    if (allocator->remote) vorn__allocator_free(host, allocator->remote);
    allocator->tag = 0;
    vorn__allocator_free(host, allocator);
}

// Just the sign of `change` matters: a positive value adds one buffer, anything else removes one.
// Count and bytes are separate relaxed atomics, so a reader may catch one updated before the
// other.
void vorn__count_dedicated_buffer(vorn_device *device, i32 change, u64 bytes) {
    if (change > 0) {
        __atomic_add_fetch(&device->dedicated_buffer_count, 1u, __ATOMIC_RELAXED);
        __atomic_add_fetch(&device->dedicated_buffer_bytes, bytes, __ATOMIC_RELAXED);
    } else {
        __atomic_sub_fetch(&device->dedicated_buffer_count, 1u, __ATOMIC_RELAXED);
        __atomic_sub_fetch(&device->dedicated_buffer_bytes, bytes, __ATOMIC_RELAXED);
    }
}

// --- Buffers on their way back ---

void vorn__release_buffer(vorn_buffer *buffer) {
    // Skips a buffer whose block was already freed or merged away. For a dedicated buffer the
    // whole allocator goes, including the record `buffer` points to; otherwise the offset leads
    // back from the record to the block's usable address, which is what the free call takes.
    if (!vorn__buffer_is_live(buffer)) return;
    vorn_buffer_allocator *allocator = vorn__buffer_allocator_of(buffer);
    if (allocator->dedicated)
        vorn__destroy_buffer_allocator(allocator);
    else
        vorn__allocator_free(allocator->remote, (u8 *)buffer - VORN_REMOTE_RECORD_OFFSET);
}

void vorn__queue_buffer(vorn_device *device, vorn_buffer *buffer) {
    buffer->state |= VORN_BUFFER_FREE_PENDING;
    // Without room on the list the buffer stays allocated (it goes with its
    // allocator when the device does) rather than be freed under the GPU.
    vorn__vector_push_value(device->allocator, &device->deferred_buffers[device->frame_counter & 1], buffer);
}

// The mask lets a caller pass a whole frame counter: 7 selects list 1. The count returned includes
// entries that vorn__release_buffer skipped as no longer live.
u32 vorn__release_deferred_buffers(vorn_device *device, u32 parity) {
    vorn_vector<vorn_buffer *> list = device->deferred_buffers[parity & 1];
    u32 count = vorn__vector_count(list);
    for (u32 i = 0; i < count; ++i) vorn__release_buffer(list[i]);
    vorn__vector_clear(list);
    return count;
}

// --- Device clean-up ---

// A buffer allocator of this device still in the device's host memory, or null.
static vorn_buffer_allocator *find_leftover_allocator(vorn_device *device) {
    // Matches on the tag and the owning device. Destroying a result clears its tag and frees it,
    // so repeated calls in vorn__destroy_device_memory move on to the next one and end with null.
    return (vorn_buffer_allocator *)vorn__find_owned_object(device->allocator,
                                                            vorn__make_tag(VORN_KIND_BUFFER_ALLOCATOR),
                                                            offsetof(vorn_buffer_allocator, device), device,
                                                            sizeof(vorn_buffer_allocator));
}

void vorn__destroy_device_memory(vorn_device *device) {
    if (!device || !device->memory_ready) return;
    vorn_allocator *host = device->allocator;
    // The GPU may still be using buffers on the deferred lists, so the wait has to precede their
    // release.
    if (device->backend && device->platform->wait_device_idle) device->platform->wait_device_idle(device);
    vorn__lock_memory(device);
    // The lists go before the allocators because releasing a buffer reads its record, which lies
    // in its allocator's shadow region.
    for (u32 parity = 0; parity < 2; ++parity) {
        vorn__release_deferred_buffers(device, parity);
        vorn__vector_release(host, &device->deferred_buffers[parity]);
    }
    for (u32 i = 0; i < vorn__vector_count(device->buffer_allocators); ++i) {
        vorn_buffer_allocator *allocator = device->buffer_allocators[i];
        // The slot is cleared first so that the table does not hold a pointer to a destroyed
        // allocator.
        device->buffer_allocators[i] = nullptr;
        vorn__destroy_buffer_allocator(allocator);
    }
    // Dedicated allocators whose buffers were never freed.
    while (vorn_buffer_allocator *leftover = find_leftover_allocator(device)) vorn__destroy_buffer_allocator(leftover);
    vorn__vector_release(host, &device->buffer_allocators);
    vorn__vector_release(host, &device->buffer_allocator_keys);
    vorn__vector_release(host, &device->free_buffer_allocator_indices);
    vorn__vector_release(host, &device->pool_sizes);
    vorn__vector_release(host, &device->pool_size_keys);
    vorn__vector_release(host, &device->free_pool_size_indices);
    // Makes a second clean-up return at once, and likewise later calls to set or get a pool size,
    // now that the tables are released.
    device->memory_ready = 0;
    vorn__unlock_memory(device);
}
