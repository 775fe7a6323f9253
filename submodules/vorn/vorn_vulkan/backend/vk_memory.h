// Vulkan side of device memory: the records behind memory pools, buffer
// allocators and one-off memory blocks, and the operations that make and
// destroy their Vulkan objects.
//
// Every successful vkAllocateMemory made here raises the device's live
// allocation count and every vkFreeMemory lowers it, so that a device whose
// count is not zero after clean-up has leaked device memory.
#pragma once

#include "../core/platform.h"

#include <vulkan/vulkan.h>

struct vorn_device;
struct vorn_context;
struct vorn_buffer;
struct vorn_buffer_info;
struct vorn_buffer_allocator;
struct vorn_device_memory_pool;

#define VORN_NO_MEMORY_TYPE 0xFFFFFFFFu

// Back end of a device memory pool (buffer pools, image pools, transient arenas).
struct vorn_vk_memory_pool {
    VkBuffer buffer;              // covers the whole pool; null for image memory
    VkDeviceMemory memory;
    VkBufferCreateInfo create_info;  // what the pool buffer was created with
    u32 memory_type;
};

// Back end of a buffer allocator.
struct vorn_vk_buffer_allocator {
    VkBufferCreateInfo create_info;  // usage 0 marks a memory-only allocator (image memory)
    u32 reserved;
    u32 memory_properties;
    VkMemoryRequirements requirements;
};

// One Vulkan handle in a record of its own.
struct vorn_vk_handle {
    u64 handle;
};

// A one-off block of device memory that an image owns.
struct vorn_vk_memory_block {
    u64 reserved;
    vorn_device *device;
    vorn_vk_handle *memory;  // holds the VkDeviceMemory
    u64 size;
};

// Pool buffer usage: transfer both ways, uniform, storage, index, vertex and
// indirect; device addresses are added when the device enabled them.
#define VORN_POOL_BUFFER_USAGE 0x1F3u

// The lowest memory type whose bit is set in `type_bits` and whose flags hold
// every wanted flag, or VORN_NO_MEMORY_TYPE.
u32 vorn__choose_memory_type(const VkPhysicalDeviceMemoryProperties *properties, u32 type_bits, u32 wanted);
u32 vorn__vk_find_memory_type(vorn_device *device, u32 type_bits, u32 wanted);
// The VkBuffer over the pool a buffer's range lies in, or null when the
// buffer has no pool buffer (no buffer, no pool, or image memory).
VkBuffer vorn__vk_pool_buffer(const vorn_buffer *buffer);

i32 vorn__vk_create_buffer_memory_pool(vorn_device *device, vorn_context *context, u64 size,
                                       vorn_buffer_allocator *allocator, vorn_device_memory_pool *pool);
i32 vorn__vk_create_image_memory_pool(vorn_device *device, vorn_context *context, u64 size,
                                      vorn_buffer_allocator *allocator, vorn_device_memory_pool *pool);
i32 vorn__vk_allocate_memory(vorn_device *device, u64 size, u32 memory_properties, u32 memory_type_bits,
                             vorn_vk_memory_block *block);
void vorn__vk_free_memory(vorn_vk_memory_block *block);
vorn_vk_buffer_allocator *vorn__vk_create_buffer_allocator_backend(vorn_device *device, vorn_context *context,
                                                                   u64 size, const vorn_buffer_info *info,
                                                                   u32 memory_type_bits);
i32 vorn__vk_map_memory(vorn_device_memory_pool *pool, u64 size, u64 offset);
void vorn__vk_unmap_memory(vorn_device_memory_pool *pool);
void vorn__vk_cleanup_memory_pool_backend(vorn_device_memory_pool *pool);
void vorn__vk_cleanup_buffer_allocator_backend(vorn_buffer_allocator *allocator);
// Transient arenas: category 0 a device-local buffer arena, 1 a host-visible
// (mapped) buffer arena, n >= 2 image memory of type n - 2.
vorn_device_memory_pool *vorn__vk_create_transient_arena(vorn_device *device, vorn_context *context, u32 category,
                                                         u64 size);
void vorn__vk_destroy_transient_arena(vorn_device *device, vorn_context *context, vorn_device_memory_pool *arena);

// Zeroed records.
vorn_vk_memory_pool *vorn__vk_new_memory_pool_backend(vorn_device *device, vorn_context *context);
vorn_vk_handle *vorn__vk_new_handle_record(vorn_device *device);
