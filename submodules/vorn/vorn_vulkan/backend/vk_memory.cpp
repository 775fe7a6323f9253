// The Vulkan side of device memory: pool buffers and their memory, image
// memory pools, one-off memory blocks, transient arenas, mapping, and the
// records behind buffer allocators.
//
// Every vkAllocateMemory that succeeds raises the device's live allocation
// count and every vkFreeMemory lowers it. The owner (the context when the
// memory belongs to one, else the device) is stamped before each call that
// may make driver host allocations.
#include "vk_memory.h"

#include "../debug/log.h"
#include "../resources/device_memory.h"
#include "vk_types.h"

#include <cstring>

// Gives buffers, images and transient arenas their Vulkan memory and takes it back. Requests pass
// through a search for a memory type and then one allocation helper, which together with its
// release counterpart keeps the live allocation count. Buffer pools and buffer arenas put one
// VkBuffer over their whole memory, while image pools and image arenas hold memory alone. An
// object must be destroyed for the same context it was made for, because that choice decides the
// host allocator and the callbacks.
static constexpr u32 STAMP_BUFFER = vorn__stamp_word(9, VORN_ALLOCATION_CATEGORY_RENDERER);
static constexpr u32 STAMP_ALLOCATE = vorn__stamp_word(10, VORN_ALLOCATION_CATEGORY_RENDERER);

// Who a Vulkan object belongs to: its host allocator, callbacks and stamp.
struct owner {
    vorn_allocator *allocator;
    const VkAllocationCallbacks *callbacks;
    vorn_allocation_stamp *stamp;
};

// A null context means the device is the owner. Vulkan wants compatible callbacks at creation and
// destruction, so both sides must come here with the same context.
static owner owner_of(vorn_device *device, vorn_context *context) {
    if (context) return {context->allocator, &context->backend->callbacks, &context->stamp};
    return {device->allocator, &device->backend->callbacks, &device->stamp};
}

// --- Memory types ---

u32 vorn__choose_memory_type(const VkPhysicalDeviceMemoryProperties *properties, u32 type_bits, u32 wanted) {
    // Returns the first type that `type_bits` allows and that has all wanted flags. With type_bits
    // 0x6, wanted 0x6 and type flags 0x1, 0x2, 0x6, type 0 is not allowed, type 1 lacks 0x4, and
    // the result is 2. The limit of 32 keeps the shift within the width of the mask.
    for (u32 i = 0; i < properties->memoryTypeCount && i < 32; ++i) {
        if ((type_bits & (1u << i)) && (properties->memoryTypes[i].propertyFlags & wanted) == wanted) return i;
    }
    // Callers have to test for this value before they use the result as an index.
    return VORN_NO_MEMORY_TYPE;
}

u32 vorn__vk_find_memory_type(vorn_device *device, u32 type_bits, u32 wanted) {
    return vorn__choose_memory_type(&device->backend->memory_properties, type_bits, wanted);
}

// Gives the VkBuffer that spans the buffer's whole pool, not one of its own, so buffers of the
// same pool share the handle. Null means there is no pool or no back end behind it.
VkBuffer vorn__vk_pool_buffer(const vorn_buffer *buffer) {
    if (!buffer || !buffer->memory_pool || !buffer->memory_pool->backend) return VK_NULL_HANDLE;
    return buffer->memory_pool->backend->buffer;
}

// Reads the enabled bits that device creation recorded, not the requested ones, so it is
// meaningful only once the logical device has been made.
static bool device_addresses(const vorn_device *device) {
    return (device->feature_bits & VORN_FEATURE_BUFFER_DEVICE_ADDRESS) != 0;
}

static VkBufferCreateInfo pool_buffer_info(const vorn_device *device, u64 size) {
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = size;
    info.usage = VORN_POOL_BUFFER_USAGE;
    // A buffer with this usage may be bound only to memory allocated with the device-address flag,
    // so this condition must match the one in allocate.
    if (device_addresses(device)) info.usage |= VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    return info;
}

// Allocates `size` bytes of type `type` for the owner; buffer memory takes the
// device-address flag when the device enabled device addresses. Raises the
// live count on success.
static VkResult allocate(vorn_device *device, const owner &who, u64 size, u32 type, bool for_buffer,
                         VkDeviceMemory *memory) {
    VkMemoryAllocateFlagsInfo flags{};
    flags.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_FLAGS_INFO;
    flags.flags = VK_MEMORY_ALLOCATE_DEVICE_ADDRESS_BIT;
    VkMemoryAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    // `flags` is chained only for buffer memory; image memory and one-off blocks are allocated
    // without it. It is a local, which is enough because Vulkan reads it during the call.
    info.pNext = for_buffer && device_addresses(device) ? &flags : nullptr;
    info.allocationSize = size;
    info.memoryTypeIndex = type;
    vorn__stamp(who.stamp, STAMP_ALLOCATE);
    VkResult result = vkAllocateMemory(device->backend->device, &info, who.callbacks, memory);
    vorn__vk_store_result(&device->backend->last_result, result);
    // The count goes up exactly when a handle is handed out, and a failure leaves a null handle,
    // which release ignores. That keeps the two in balance.
    if (result == VK_SUCCESS)
        device->live_allocations.fetch_add(1);
    else
        *memory = VK_NULL_HANDLE;
    return result;
}

// Clears the caller's handle, so a repeated call on the same variable neither frees twice nor
// lowers the count twice. A null handle is accepted.
static void release(vorn_device *device, const owner &who, VkDeviceMemory *memory) {
    if (!*memory) return;
    vkFreeMemory(device->backend->device, *memory, who.callbacks);
    *memory = VK_NULL_HANDLE;
    device->live_allocations.fetch_sub(1);
}

// --- Buffer and image memory pools ---

// A buffer over a whole pool of `size` bytes (buffer pools and buffer arenas),
// with what it was created with and what it needs from memory.
static VkResult create_pool_buffer(vorn_device *device, const owner &who, u64 size, VkBufferCreateInfo *info,
                                   VkBuffer *buffer, VkMemoryRequirements *requirements) {
    // On failure `requirements` is left unwritten, so callers must test the result before they
    // read it. `info` is filled in either case.
    vorn_vk_device *vk = device->backend;
    *info = pool_buffer_info(device, size);
    vorn__stamp(who.stamp, STAMP_BUFFER);
    VkResult result = vkCreateBuffer(vk->device, info, who.callbacks, buffer);
    vorn__vk_store_result(&vk->last_result, result);
    if (result != VK_SUCCESS) {
        *buffer = VK_NULL_HANDLE;
        return result;
    }
    // The size Vulkan reports can be larger than the size asked for, and it is this figure that
    // back_pool_buffer allocates.
    vkGetBufferMemoryRequirements(vk->device, *buffer, requirements);
    return VK_SUCCESS;
}

// Memory of type `type` for a pool buffer, bound at offset 0. On failure the
// caller frees what *memory holds.
static VkResult back_pool_buffer(vorn_device *device, const owner &who, VkBuffer buffer,
                                 const VkMemoryRequirements &requirements, u32 type, VkDeviceMemory *memory) {
    // Having no suitable type is reported as a Vulkan error so that callers have one failure path.
    // `*memory` is not touched here, so it must be null on entry.
    if (type == VORN_NO_MEMORY_TYPE) return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    VkResult result = allocate(device, who, requirements.size, type, true, memory);
    if (result != VK_SUCCESS) return result;
    // When only the binding fails, the memory is already allocated and counted, which is why the
    // caller must still release it.
    result = vkBindBufferMemory(device->backend->device, buffer, *memory, 0);
    vorn__vk_store_result(&device->backend->last_result, result);
    return result;
}

// Returns 1 on success but the VkResult itself on failure, and error codes are non-zero too, so a
// caller must compare with 1. `pool->backend` must exist already; the pool is written only after
// everything has succeeded.
i32 vorn__vk_create_buffer_memory_pool(vorn_device *device, vorn_context *context, u64 size,
                                       vorn_buffer_allocator *allocator, vorn_device_memory_pool *pool) {
    owner who = owner_of(device, context);
    VkBufferCreateInfo info;
    VkBuffer buffer;
    VkMemoryRequirements requirements;
    VkResult result = create_pool_buffer(device, who, size, &info, &buffer, &requirements);
    if (result != VK_SUCCESS) {
        VORN_LOG_VK_RESULT(device, result);
        return result;
    }
    // The type has to satisfy both the buffer just made and the properties the allocator was set
    // up with.
    u32 type = vorn__vk_find_memory_type(device, requirements.memoryTypeBits, allocator->backend->memory_properties);
    vorn__log(device->log_path,
              "Allocating buffer memory pool, size: %llu type: %i, alignment: %llu, type bits: %i, Buffer: %p\n",
              (unsigned long long)requirements.size, (i32)type, (unsigned long long)requirements.alignment,
              (i32)requirements.memoryTypeBits, (void *)buffer);
    VkDeviceMemory memory = VK_NULL_HANDLE;
    result = back_pool_buffer(device, who, buffer, requirements, type, &memory);
    if (result != VK_SUCCESS) {
        // Covers both failures: with no memory the release does nothing, and after a failed
        // binding it frees the memory. The buffer was never used by the GPU, so it can go straight
        // away.
        release(device, who, &memory);
        vkDestroyBuffer(device->backend->device, buffer, who.callbacks);
        VORN_LOG_VK_RESULT(device, result);
        return result;
    }
    // Keeps the allocated size, which may exceed the request: if 1000 bytes were asked for and
    // Vulkan needs 1024, the pool holds 1024.
    pool->size = requirements.size;
    // Only ever raises the alignment: a pool set to 64 whose buffer needs 256 ends at 256, while
    // one set to 512 stays at 512.
    pool->alignment = pool->alignment > requirements.alignment ? pool->alignment : requirements.alignment;
    pool->required_alignment = requirements.alignment;
    pool->backend->memory_type = type;
    pool->backend->create_info = info;
    pool->backend->buffer = buffer;
    pool->backend->memory = memory;
    return 1;
}

// No buffer is made, so the allowed types come from the requirements stored in the allocator's
// record. Unlike the buffer version this returns 1 or 0. The sizes and type are written before the
// allocation and remain if it fails.
i32 vorn__vk_create_image_memory_pool(vorn_device *device, vorn_context *context, u64 size,
                                      vorn_buffer_allocator *allocator, vorn_device_memory_pool *pool) {
    vorn_vk_buffer_allocator *record = allocator->backend;
    u32 type = vorn__vk_find_memory_type(device, record->requirements.memoryTypeBits, record->memory_properties);
    pool->size = size;
    pool->required_alignment = allocator->alignment;
    pool->alignment = pool->alignment > allocator->alignment ? pool->alignment : allocator->alignment;
    pool->backend->memory_type = type;
    vorn__log(device->log_path, "Allocating image memory pool, size: %llu type: %i, alignment: %llu, type bits: %i\n",
              (unsigned long long)size, (i32)type, (unsigned long long)allocator->alignment,
              (i32)record->requirements.memoryTypeBits);
    if (type == VORN_NO_MEMORY_TYPE) return 0;
    return allocate(device, owner_of(device, context), size, type, false, &pool->backend->memory) == VK_SUCCESS;
}

// --- One-off memory blocks ---

i32 vorn__vk_allocate_memory(vorn_device *device, u64 size, u32 memory_properties, u32 memory_type_bits,
                             vorn_vk_memory_block *block) {
    // Set first, because vorn__vk_free_memory needs the device to clean up a block whose
    // allocation failed.
    block->device = device;
    block->size = size;
    // A block that already has a handle record keeps it. The record is a host allocation of its
    // own and stays with the block on failure, until vorn__vk_free_memory is called.
    if (!block->memory) block->memory = vorn__vk_new_handle_record(device);
    u32 type = vorn__vk_find_memory_type(device, memory_type_bits, memory_properties);
    if (!block->memory || type == VORN_NO_MEMORY_TYPE) return 0;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkResult result = allocate(device, owner_of(device, nullptr), size, type, false, &memory);
    // Stored on failure too: allocate has then set the handle to null, so a later free returns
    // just the record.
    block->memory->handle = (u64)memory;
    return result == VK_SUCCESS;
}

// Blocks belong to the device and never to a context, so the null owner here matches the one used
// for the allocation. Clearing `memory` makes a second call do nothing.
void vorn__vk_free_memory(vorn_vk_memory_block *block) {
    if (!block || !block->memory || !block->device) return;
    vorn_device *device = block->device;
    VkDeviceMemory memory = (VkDeviceMemory)block->memory->handle;
    release(device, owner_of(device, nullptr), &memory);
    vorn__allocator_free(device->allocator, block->memory);
    block->memory = nullptr;
}

// --- Buffer allocator records ---

vorn_vk_buffer_allocator *vorn__vk_create_buffer_allocator_backend(vorn_device *device, vorn_context *context,
                                                                   u64 size, const vorn_buffer_info *info,
                                                                   u32 memory_type_bits) {
    vorn_vk_device *vk = device->backend;
    // The record comes from the context's allocator when there is one. It starts zeroed, so fields
    // not set below, such as the requirements after a failed probe, read as zero.
    auto *record = (vorn_vk_buffer_allocator *)vorn__allocate_zeroed(owner_of(device, context).allocator,
                                                      sizeof(vorn_vk_buffer_allocator));
    if (!record) return nullptr;
    record->memory_properties = info->memory_properties;
    record->create_info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    record->create_info.size = size;
    record->create_info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    // Without a buffer usage there is nothing to probe, so the caller's alignment and type bits
    // are taken as they are. These are the requirements vorn__vk_create_image_memory_pool reads
    // later.
    if (!info->buffer_usage) {
        record->requirements.size = size;
        record->requirements.alignment = info->alignment;
        record->requirements.memoryTypeBits = memory_type_bits;
        return record;
    }
    // A probe buffer tells what memory buffers of this usage need.
    record->create_info.usage = info->buffer_usage;
    VkBuffer probe = VK_NULL_HANDLE;
    // The probe lives only within this function, so it uses the device's stamp and callbacks even
    // when the record belongs to a context. Its creation and destruction must use the same pair.
    vorn__stamp(&device->stamp, STAMP_BUFFER);
    VkResult result = vkCreateBuffer(vk->device, &record->create_info, &vk->callbacks, &probe);
    vorn__vk_store_result(&vk->last_result, result);
    // A failed probe is logged and the record is still returned, with zero requirements. A null
    // return therefore means that the record itself could not be allocated.
    if (result != VK_SUCCESS) {
        VORN_LOG_VK_RESULT(device, result);
        return record;
    }
    vkGetBufferMemoryRequirements(vk->device, probe, &record->requirements);
    vkDestroyBuffer(vk->device, probe, &vk->callbacks);
    return record;
}

// --- Mapping ---

i32 vorn__vk_map_memory(vorn_device_memory_pool *pool, u64 size, u64 offset) {
    vorn_vk_device *vk = pool->device->backend;
    void *mapped = nullptr;
    VkResult result = vkMapMemory(vk->device, pool->backend->memory, offset, size, 0, &mapped);
    vorn__vk_store_result(&vk->last_result, result);
    pool->mapped = result == VK_SUCCESS ? mapped : nullptr;
    return result;
}

void vorn__vk_unmap_memory(vorn_device_memory_pool *pool) {
    // Vulkan allows unmapping only of mapped memory; `mapped` is the record of that state, and a
    // failed mapping leaves it null.
    if (!pool->mapped) return;
    vkUnmapMemory(pool->device->backend->device, pool->backend->memory);
    pool->mapped = nullptr;
}

// --- Clean-up ---

static vorn_context *context_of(const vorn_device_memory_pool *pool) {
    // A pool finds its context through its allocator. Transient arenas have no allocator set, so
    // their destroy function is given the context directly.
    return pool->allocator ? pool->allocator->context : nullptr;
}

// Destroys the pool's buffer and frees its memory (the context's callbacks
// when the pool belongs to one), then its back-end record.
static void destroy_pool_objects(vorn_device_memory_pool *pool, vorn_context *context) {
    vorn_device *device = pool->device;
    vorn_vk_memory_pool *backend = pool->backend;
    // The pointer is cleared at the end, so a second call stops here. This also covers a pool that
    // never got a back end.
    if (!backend) return;
    owner who = owner_of(device, context);
    if (pool->mapped) vorn__vk_unmap_memory(pool);
    // The buffer goes before the memory it is bound to. Each handle is tested, since image pools
    // have no buffer and a half-made arena may lack either.
    if (backend->buffer) vkDestroyBuffer(device->backend->device, backend->buffer, who.callbacks);
    release(device, who, &backend->memory);
    vorn__allocator_free(who.allocator, backend);
    pool->backend = nullptr;
}

void vorn__vk_cleanup_memory_pool_backend(vorn_device_memory_pool *pool) {
    if (pool) destroy_pool_objects(pool, context_of(pool));
}

void vorn__vk_cleanup_buffer_allocator_backend(vorn_buffer_allocator *allocator) {
    if (!allocator || !allocator->backend) return;
    // The host allocator is looked up from the allocator object, because the record may have come
    // from the context or from the device.
    vorn__allocator_free(vorn__memory_host_allocator(allocator), allocator->backend);
    allocator->backend = nullptr;
}

// --- Transient arenas ---

// The backing of a buffer arena: a buffer over the whole arena, its memory
// (device local for category 0, host visible and coherent for 1, mapped).
static bool make_buffer_arena(vorn_device *device, vorn_context *context, u32 category, u64 size,
                              vorn_device_memory_pool *arena) {
    vorn_vk_memory_pool *backend = arena->backend;
    owner who = owner_of(device, context);
    VkMemoryRequirements requirements;
    // The handles are written straight into the back end, so after a failure at any step
    // destroy_pool_objects finds what was made. This function itself frees nothing.
    if (create_pool_buffer(device, who, size, &backend->create_info, &backend->buffer, &requirements) != VK_SUCCESS)
        return false;
    // Both host flags are needed for category 1: visible so that it can be mapped, coherent so
    // that writes need no explicit flush.
    u32 wanted = category == 0 ? VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT
                               : VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    u32 type = vorn__vk_find_memory_type(device, requirements.memoryTypeBits, wanted);
    backend->memory_type = type;
    vorn__log(device->log_path, "Allocating transient buffer arena, size: %llu type: %i\n",
              (unsigned long long)requirements.size, (i32)type);
    if (back_pool_buffer(device, who, backend->buffer, requirements, type, &backend->memory) != VK_SUCCESS)
        return false;
    // Keeps the size asked for, although the memory behind it may be larger; buffer pools record
    // the larger figure instead.
    arena->size = size;
    arena->alignment = requirements.alignment;
    arena->required_alignment = requirements.alignment;
    // Category 0 ends here without a mapping. Category 1 maps all of its memory and stays mapped
    // until the arena is destroyed; a failed mapping fails the whole arena.
    return category == 0 || vorn__vk_map_memory(arena, VK_WHOLE_SIZE, 0) == VK_SUCCESS;
}

static bool make_image_arena(vorn_device *device, vorn_context *context, u32 category, u64 size,
                             vorn_device_memory_pool *arena) {
    // For images the category itself names the memory type, with 0 and 1 taken by the buffer
    // arenas: category 5 means type 3. The caller sends only categories of 2 and above here, so
    // the subtraction cannot wrap.
    u32 type = category - 2;
    arena->backend->memory_type = type;
    vorn__log(device->log_path, "Allocating transient image arena, size: %llu type: %i\n", (unsigned long long)size,
              (i32)type);
    // No search has vouched for the type, so it is checked against the number of types the GPU
    // reports.
    if (type >= device->backend->memory_properties.memoryTypeCount) return false;
    if (allocate(device, owner_of(device, context), size, type, false, &arena->backend->memory) != VK_SUCCESS)
        return false;
    arena->size = size;
    return true;
}

vorn_device_memory_pool *vorn__vk_create_transient_arena(vorn_device *device, vorn_context *context, u32 category,
                                                         u64 size) {
    vorn_allocator *host = owner_of(device, context).allocator;
    auto *arena = (vorn_device_memory_pool *)vorn__allocate_zeroed(host, sizeof(vorn_device_memory_pool));
    auto *backend = arena ? (vorn_vk_memory_pool *)vorn__allocate_zeroed(host, sizeof(vorn_vk_memory_pool)) : nullptr;
    // Covers the failure of either host allocation, since `backend` stays null when the arena
    // itself could not be made.
    if (!backend) {
        vorn__allocator_free(host, arena);
        return nullptr;
    }
    arena->tag = vorn__make_tag(VORN_KIND_DEVICE_MEMORY_POOL);
    // The device and the back end must be set before the arena is made, because both the mapping
    // and the clean-up after a failure reach Vulkan through them.
    arena->device = device;
    arena->backend = backend;
    bool made = category < 2 ? make_buffer_arena(device, context, category, size, arena)
                             : make_image_arena(device, context, category, size, arena);
    if (!made) {
        // Releases whatever part was made, along with both host records, so the caller gets either
        // a complete arena or null.
        vorn__vk_destroy_transient_arena(device, context, arena);
        return nullptr;
    }
    return arena;
}

// `context` must be the one given at creation, as the arena does not store it. Null arenas are
// accepted. The GPU must have finished with the arena's memory.
void vorn__vk_destroy_transient_arena(vorn_device *device, vorn_context *context, vorn_device_memory_pool *arena) {
    if (!arena) return;
    destroy_pool_objects(arena, context);
    // Cleared before the memory goes back, so the freed block no longer carries a valid pool tag.
    arena->tag = 0;
    vorn__allocator_free(owner_of(device, context).allocator, arena);
}

// --- Zeroed records ---

vorn_vk_memory_pool *vorn__vk_new_memory_pool_backend(vorn_device *device, vorn_context *context) {
    // Must be given the pool's own context, because destroy_pool_objects frees the record with the
    // allocator that owner_of picks for it. Zeroed handles let that clean-up run on a pool that
    // was never filled.
    return (vorn_vk_memory_pool *)vorn__allocate_zeroed(owner_of(device, context).allocator, sizeof(vorn_vk_memory_pool));
}

vorn_vk_handle *vorn__vk_new_handle_record(vorn_device *device) {
    // Taken from the device's allocator, which is also the one vorn__vk_free_memory returns it to.
    return (vorn_vk_handle *)vorn__allocate_zeroed(device->allocator, sizeof(vorn_vk_handle));
}
