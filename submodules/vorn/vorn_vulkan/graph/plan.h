// Small helpers shared by the planning steps of compilation (culling,
// grouping, queues, versions, levels and waves).
#pragma once

#include "compile.h"
#include "declare.h"

// The pass at `index` of the graph's pass list.
inline vorn_pass_node *vorn__pass_at(vorn_frame_graph *graph, u32 index) {
    return (vorn_pass_node *)vorn__bucket_at(&graph->passes, index);
}
inline u32 vorn__group_count(vorn_frame_graph *graph) { return vorn__graph_map_count(&graph->pass_groups); }

// Sets a status bit on the graph and returns 0: how every step stops.
inline i32 vorn__plan_stop(vorn_frame_graph *graph, u32 status_bit) {
    graph->status |= status_bit;
    return 0;
}

// The builder's arena cannot give what compilation needs: status 0x8 and the
// graph's one warning about its memory. Returns 0.
inline i32 vorn__plan_out_of_memory(vorn_frame_graph_builder *builder) {
    vorn__graph_out_of_memory(builder);
    return 0;
}

// Gives the group the command buffer this graph records into on queue slot
// `slot`, with that slot's queue family and type bit, as its final
// assignment, and tells its passes. 0 when the context cannot make the
// command buffer.
i32 vorn__assign_group_queue(vorn_frame_graph_builder *builder, vorn_pass_group *group, u32 slot);

// The resource's version list (vorn__version_list); null when the graph has none for it.
inline vorn_vector<vorn_resource_node *> vorn__versions_of(vorn_frame_graph *graph, const vorn_resource_node *node) {
    vorn_vector<vorn_resource_node *> *list = vorn__version_list(graph, node);
    return list ? *list : nullptr;
}
