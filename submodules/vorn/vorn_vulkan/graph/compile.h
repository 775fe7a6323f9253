// Compilation of a frame graph, in the order it runs: culling, grouping,
// queue assignment, versioning, dependencies and levels, waves and the sync
// pass (the plan), then the walk in execution order that lists every
// resource's uses, the swapchain's wait and signal, the transients' lifetimes
// and placements, the barriers and each group's rendering info. Every step
// takes its memory from the builder's arena and reports a stop by setting a
// status bit and returning 0.
#pragma once

#include "frame_graph.h"

// --- The plan ---

// Culls passes whose results nobody uses.
void vorn__cull_passes(vorn_frame_graph *graph);
// Merges passes with equal keys into groups. 0: stop (status set), or
// nothing to run (no surviving pass has a task; status stays 0).
i32 vorn__group_passes(vorn_frame_graph_builder *builder);
void vorn__assign_queues(vorn_frame_graph_builder *builder);
// Versions of written resources and implicit reads of earlier content. 0: stop.
i32 vorn__version_resources(vorn_frame_graph_builder *builder);
// Dependencies, levels (Kahn's method) and the joining of graphics levels. 0: stop.
i32 vorn__order_levels(vorn_frame_graph_builder *builder);
// Waves of queue batches, and the sync pass after a multi-queue last level. 0: stop.
i32 vorn__build_waves(vorn_frame_graph_builder *builder);

// --- Uses, barriers and rendering info ---

// Execution order and uses, swapchain wait and present signal, transient
// lists, alias synchronisation, transient placements, barriers and rendering
// info. 0: stop.
i32 vorn__compile_uses_and_barriers(vorn_frame_graph_builder *builder);
void vorn__add_image_barriers(vorn_frame_graph *graph, vorn_linear_arena *arena, vorn_resource_node *node,
                              vorn_vk_barrier_set *barriers, vorn_execution_usage *current,
                              vorn_execution_usage *previous, vorn_execution_usage *next);
void vorn__build_group_rendering_info(vorn_frame_graph *graph, vorn_pass_group *group, vorn_rendering_info *info);

// The queue slot of a queue type bit (1 -> 0, 2 -> 1, 4 -> 2).
inline u32 vorn__queue_slot(u32 queue_type_bit) {
    return queue_type_bit >= 4 ? 2u : queue_type_bit >= 2 ? 1u : 0u;
}
// The group at `index` of the graph's group array.
inline vorn_pass_group *vorn__group_at(vorn_frame_graph *graph, u64 index) {
    return vorn__map_values<vorn_pass_group>(graph->pass_groups) + index;
}
