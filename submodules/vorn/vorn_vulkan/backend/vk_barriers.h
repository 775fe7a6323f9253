// The back end's barrier lists of a compiled pass group, filled when the graph
// is compiled: synchronisation-2 barriers to record before the group runs
// (acquire) and after it (release), each with the resource nodes they concern
// so that execution can fill in the Vulkan handles.
#pragma once

#include "../graph/records.h"

#include <vulkan/vulkan.h>

struct vorn_vk_barrier_set {
    vorn_vector<VkImageMemoryBarrier2> acquire_images;
    vorn_vector<vorn_resource_node *> acquire_image_nodes;
    vorn_vector<VkBufferMemoryBarrier2> acquire_buffers;
    vorn_vector<vorn_resource_node *> acquire_buffer_nodes;
    vorn_vector<VkImageMemoryBarrier2> release_images;
    vorn_vector<vorn_resource_node *> release_image_nodes;
    vorn_vector<VkBufferMemoryBarrier2> release_buffers;
    vorn_vector<vorn_resource_node *> release_buffer_nodes;
};

// Zeroed back-end records from the given arena.
vorn_vk_barrier_set *vorn__vk_new_pass_group_backend(vorn_linear_arena *arena);
void *vorn__vk_new_wave_submission_backend(vorn_linear_arena *arena);
void *vorn__vk_new_frame_graph_backend(vorn_linear_arena *arena);
// Appends one barrier to the acquire list (`acquire` 1, before the group) or
// the release list (0, after it); stage bit 0x20000 is taken off. The Vulkan
// handle stays empty until execution. The lists grow in `arena`.
void vorn__vk_add_image_barrier(vorn_linear_arena *arena, vorn_resource_node *node, vorn_vk_barrier_set *set,
                                u32 acquire, u32 source_access, u32 destination_access, u32 old_layout,
                                u32 new_layout, u32 source_family, u32 destination_family, u32 source_stage,
                                u32 destination_stage);
void vorn__vk_add_buffer_barrier(vorn_linear_arena *arena, vorn_resource_node *node, vorn_vk_barrier_set *set,
                                 u32 acquire, u32 source_access, u32 destination_access, u32 source_family,
                                 u32 destination_family, u32 source_stage, u32 destination_stage);
