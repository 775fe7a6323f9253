// Host memory for the Vulkan driver, taken from the owner's allocator (the
// device's or a context's).
//
// Layout of a block handed to the driver:
//   block start: the owner's allocation stamp (8 bytes) - the leak listing
//                reads it there and shows which kind of call made the block;
//   ... padding up to the requested alignment ...
//   address - 16: the size the driver asked for (u64);
//   address - 8:  the distance from the block start to the address (u64);
//   address:      the driver's bytes.
// The allocator's blocks are only 8-byte aligned, so every block carries
// room for the alignment on top of the request.
#include "vk_types.h"

#include <bit>
#include <cstring>

#define DRIVER_HEADER 24ull        // stamp, size, offset
#define ALLOCATOR_ALIGNMENT 8ull   // what the host allocator guarantees

struct driver_block {
    u8 *start;   // the allocator's block
    u64 size;    // the driver's size
    u64 offset;  // from the block start to the driver's address
};

static driver_block block_of(void *memory) {
    driver_block block;
    memcpy(&block.size, (u8 *)memory - 16, 8);
    memcpy(&block.offset, (u8 *)memory - 8, 8);
    block.start = (u8 *)memory - block.offset;
    return block;
}

static void write_stamp(u8 *start, const vorn_allocation_stamp *stamp) {
    vorn_host_allocation_tag tag = vorn__current_stamp(stamp);
    memcpy(start, &tag, sizeof tag);
}

// Writes the stamp and the size and offset words; returns the driver's address.
static void *finish_block(u8 *start, u64 offset, u64 size, const vorn_allocation_stamp *stamp) {
    u8 *memory = start + offset;
    write_stamp(start, stamp);
    memcpy(memory - 16, &size, 8);
    memcpy(memory - 8, &offset, 8);
    return memory;
}

// The bytes to ask the allocator for; 0 when the request is unusable.
static u64 block_request(u64 size, u64 alignment) {
    if (!std::has_single_bit(alignment)) return 0;
    u64 padding = alignment > ALLOCATOR_ALIGNMENT ? alignment - ALLOCATOR_ALIGNMENT : 0;
    u64 request = size + padding + DRIVER_HEADER;
    return request < size || request >= VORN_MAXIMUM_ALLOCATION ? 0 : request;
}

static u64 aligned_offset(const u8 *start, u64 alignment) {
    uintptr_t first = (uintptr_t)start + DRIVER_HEADER;
    uintptr_t aligned = (first + alignment - 1) & ~(uintptr_t)(alignment - 1);
    return (u64)(aligned - (uintptr_t)start);
}

void *vorn__driver_allocate(vorn_allocator *allocator, const vorn_allocation_stamp *stamp, u64 size, u64 alignment) {
    if (!allocator) return nullptr;
    if (alignment == 0) alignment = 1;
    u64 request = block_request(size, alignment);
    if (!request) return nullptr;
    u8 *start = (u8 *)vorn__allocate_or_grow(allocator, request);
    if (!start) return nullptr;
    return finish_block(start, aligned_offset(start, alignment), size, stamp);
}

void vorn__driver_free(vorn_allocator *allocator, void *memory) {
    if (!allocator || !memory) return;
    vorn__allocator_free(allocator, block_of(memory).start);
}

void *vorn__driver_reallocate(vorn_allocator *allocator, const vorn_allocation_stamp *stamp, void *memory, u64 size,
                              u64 alignment) {
    if (!memory) return vorn__driver_allocate(allocator, stamp, size, alignment);
    if (!size) {
        vorn__driver_free(allocator, memory);
        return nullptr;
    }
    if (!allocator) return nullptr;
    if (alignment == 0) alignment = 1;
    driver_block old = block_of(memory);
    if (alignment <= ALLOCATOR_ALIGNMENT) {
        // The block keeps its layout, so the address stays 8-aligned wherever it moves.
        u64 request = old.offset + size;
        if (request < size || request >= VORN_MAXIMUM_ALLOCATION) return nullptr;
        u8 *start = (u8 *)vorn__reallocate_or_grow(allocator, old.start, request);
        return start ? finish_block(start, old.offset, size, stamp) : nullptr;
    }
    // A moved block could lose a larger alignment: take a new block, copy, free.
    void *moved = vorn__driver_allocate(allocator, stamp, size, alignment);
    if (!moved) return nullptr;  // the old block stays as it was
    memcpy(moved, memory, (size_t)(old.size < size ? old.size : size));
    vorn__allocator_free(allocator, old.start);
    return moved;
}

// ---------------------------------------------------------------------------
// The callbacks of the device and of contexts

void *VKAPI_CALL vorn__vk_device_allocate(void *user, size_t size, size_t alignment, VkSystemAllocationScope scope) {
    vorn_device *device = (vorn_device *)user;
    return vorn__driver_allocate(device->allocator, &device->stamp, size, alignment);
}

void *VKAPI_CALL vorn__vk_device_reallocate(void *user, void *memory, size_t size, size_t alignment,
                                            VkSystemAllocationScope scope) {
    vorn_device *device = (vorn_device *)user;
    return vorn__driver_reallocate(device->allocator, &device->stamp, memory, size, alignment);
}

void VKAPI_CALL vorn__vk_device_free(void *user, void *memory) {
    vorn__driver_free(((vorn_device *)user)->allocator, memory);
}

void *VKAPI_CALL vorn__vk_context_allocate(void *user, size_t size, size_t alignment, VkSystemAllocationScope scope) {
    vorn_context *context = (vorn_context *)user;
    return vorn__driver_allocate(context->allocator, &context->stamp, size, alignment);
}

void *VKAPI_CALL vorn__vk_context_reallocate(void *user, void *memory, size_t size, size_t alignment,
                                             VkSystemAllocationScope scope) {
    vorn_context *context = (vorn_context *)user;
    return vorn__driver_reallocate(context->allocator, &context->stamp, memory, size, alignment);
}

void VKAPI_CALL vorn__vk_context_free(void *user, void *memory) {
    vorn__driver_free(((vorn_context *)user)->allocator, memory);
}
