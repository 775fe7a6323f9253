// The table entries of device memory pools, buffer allocators and memory blocks.
#include "platform_table.h"

#include "vk_memory.h"
#include "vk_types.h"

// Points the memory entries of a platform table at their Vulkan functions, so that code holding
// the table reaches them through it, without naming them. Each line only stores a function
// pointer: no device is touched here, and entries not assigned here keep their values. `t` is used
// without a null test, so the table must exist first.
void vorn__vk_fill_memory_operations(vorn_platform *t) {
    t->create_buffer_allocator_backend = vorn__vk_create_buffer_allocator_backend;
    t->create_buffer_memory_pool = vorn__vk_create_buffer_memory_pool;
    t->create_image_memory_pool = vorn__vk_create_image_memory_pool;
    t->allocate_memory = vorn__vk_allocate_memory;
    t->map_memory = vorn__vk_map_memory;
    t->unmap_memory = vorn__vk_unmap_memory;
    t->create_transient_arena = vorn__vk_create_transient_arena;
    t->destroy_transient_arena = vorn__vk_destroy_transient_arena;
    t->new_memory_pool_backend = vorn__vk_new_memory_pool_backend;
    t->new_image_block_backend = vorn__vk_new_handle_record;
    t->cleanup_buffer_allocator_backend = vorn__vk_cleanup_buffer_allocator_backend;
    t->cleanup_memory_pool_backend = vorn__vk_cleanup_memory_pool_backend;
    t->free_memory = vorn__vk_free_memory;
    t->destroy_frame_buffers = vorn__vk_destroy_frame_buffers;
}
