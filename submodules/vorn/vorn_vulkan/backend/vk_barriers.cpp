// Barrier lists of compiled pass groups and the small back-end records of
// groups, waves and graphs.
#include "vk_barriers.h"

#include "../graph/graph_memory.h"

// Builds the arena records that a compiled pass group, wave and graph keep, and turns a graph
// transition into Vulkan barrier structures. Each add function fills a barrier from plain masks
// and queue families (images also take layouts), then files it with its resource node in the
// acquire or release lists. A barrier list and its node list grow together, so index i in one
// matches index i in the other.
vorn_vk_barrier_set *vorn__vk_new_pass_group_backend(vorn_linear_arena *arena) {
    return vorn__arena_new<vorn_vk_barrier_set>(arena);
}

// The record is just two zeroed pointer slots without a type, so keeping a third pointer in it
// needs this size raised first.
void *vorn__vk_new_wave_submission_backend(vorn_linear_arena *arena) {
    return vorn__arena_zeroed(arena, 2 * sizeof(void *));
}

void *vorn__vk_new_frame_graph_backend(vorn_linear_arena *arena) { return vorn__arena_zeroed(arena, sizeof(void *)); }

// Appends the barrier and its node to one of the set's list pairs; a full
// arena drops the barrier (the graph cannot be kept then anyway).
template <class Barrier>
static void append(vorn_linear_arena *arena, vorn_vector<Barrier> *barriers, vorn_vector<vorn_resource_node *> *nodes,
                   const Barrier &barrier, vorn_resource_node *node) {
    if (!vorn__arena_push(arena, barriers, barrier)) return;
    // Undoing the first push keeps the pair in step: with 3 entries each, the barrier list grows
    // to 4, the node push fails, and the count returns to 3.
    if (!vorn__arena_push(arena, nodes, node)) vorn__vector_header(*barriers)->count -= 1;
}

void vorn__vk_add_image_barrier(vorn_linear_arena *arena, vorn_resource_node *node, vorn_vk_barrier_set *set,
                                u32 acquire, u32 source_access, u32 destination_access, u32 old_layout,
                                u32 new_layout, u32 source_family, u32 destination_family, u32 source_stage,
                                u32 destination_stage) {
    if (!set || !node) return;
    VkImageMemoryBarrier2 barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
    barrier.srcStageMask = source_stage & ~VORN_STAGE_INDEX_INPUT;
    barrier.srcAccessMask = source_access;
    barrier.dstStageMask = destination_stage & ~VORN_STAGE_INDEX_INPUT;
    barrier.dstAccessMask = destination_access;
    barrier.oldLayout = (VkImageLayout)old_layout;
    barrier.newLayout = (VkImageLayout)new_layout;
    // Differing families make this half of an ownership transfer. Vulkan then needs a release on
    // the source queue and a matching acquire on the destination queue, with the same families and
    // layouts in both.
    barrier.srcQueueFamilyIndex = source_family;
    barrier.dstQueueFamilyIndex = destination_family;
    // The range spans the whole image: 5 mip levels and 6 layers give one barrier over 30
    // subresources.
    barrier.subresourceRange.aspectMask = node->image.info.aspect;
    barrier.subresourceRange.baseMipLevel = 0;
    barrier.subresourceRange.levelCount = vorn__image_mip_levels(&node->image);
    barrier.subresourceRange.baseArrayLayer = 0;
    barrier.subresourceRange.layerCount = vorn__image_layer_count(&node->image);
    if (acquire) append(arena, &set->acquire_images, &set->acquire_image_nodes, barrier, node);
    else append(arena, &set->release_images, &set->release_image_nodes, barrier, node);
}

void vorn__vk_add_buffer_barrier(vorn_linear_arena *arena, vorn_resource_node *node, vorn_vk_barrier_set *set,
                                 u32 acquire, u32 source_access, u32 destination_access, u32 source_family,
                                 u32 destination_family, u32 source_stage, u32 destination_stage) {
    if (!set || !node) return;
    VkBufferMemoryBarrier2 barrier{VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER_2};
    barrier.srcStageMask = source_stage & ~VORN_STAGE_INDEX_INPUT;
    barrier.srcAccessMask = source_access;
    barrier.dstStageMask = destination_stage & ~VORN_STAGE_INDEX_INPUT;
    barrier.dstAccessMask = destination_access;
    barrier.srcQueueFamilyIndex = source_family;
    barrier.dstQueueFamilyIndex = destination_family;
    barrier.offset = 0;
    barrier.size = 0;
    // The barrier is copied into the list, but the node is kept by pointer, so it must live as
    // long as the set.
    if (acquire) append(arena, &set->acquire_buffers, &set->acquire_buffer_nodes, barrier, node);
    else append(arena, &set->release_buffers, &set->release_buffer_nodes, barrier, node);
}
