// Shared pieces of the walk that turns a graph's waves into per-resource uses,
// barriers and rendering info: where a use runs, and the access rules that
// decide whether two uses in a row need a barrier.
#pragma once

#include "compile.h"
#include "declare.h"

struct vorn_platform;

#define VORN_STAGE_TOP_OF_PIPE 0x1u
#define VORN_STAGE_TRANSFER 0x1000u
#define VORN_STAGE_COMPUTE_SHADER 0x800u
#define VORN_STAGE_BOTTOM_OF_PIPE 0x2000u
#define VORN_STAGE_ALL_COMMANDS 0x10000u
#define VORN_ACCESS_MEMORY_READ_WRITE 0x18000u
#define VORN_LAYOUT_PRESENT_SRC 1000001002u

// Parts of a group's execution position (wave << 16 | queue slot << 24 | place).
inline u32 vorn__position_wave(u32 position) { return (position >> 16) & 0xFFu; }
inline u32 vorn__position_slot(u32 position) { return position >> 24; }

// The batch a use (or a group at `position`) is submitted in.
inline vorn_queue_batch *vorn__position_batch(vorn_frame_graph *graph, u32 position) {
    return &graph->waves[vorn__position_wave(position)].batches[vorn__position_slot(position)];
}

inline u32 vorn__writes(u32 access) { return access & VORN_WRITE_ACCESSES; }

// Two accesses in a row need a barrier unless neither of them writes: a
// write before any access, and any access before a write (the later write
// must not overtake the earlier read).
inline bool vorn__accesses_conflict(u32 earlier, u32 later) {
    return (vorn__writes(earlier) && later) || (earlier && vorn__writes(later));
}

vorn_platform *vorn__graph_platform(vorn_frame_graph *graph);

// Where the barriers of one use go: the group's barrier set, the resource
// they concern and the arena the set's lists grow in.
struct vorn_barrier_target {
    vorn_frame_graph *graph;
    vorn_linear_arena *arena;
    vorn_resource_node *node;
    vorn_vk_barrier_set *set;
};
// Appends one image barrier to the target's set through the back end. A
// barrier the set did not take (no back end, no set, or an arena that cannot
// hold it) leaves the graph out of memory.
void vorn__graph_image_barrier(const vorn_barrier_target *target, u32 acquire, u32 source_access,
                               u32 destination_access, u32 old_layout, u32 new_layout, u32 source_family,
                               u32 destination_family, u32 source_stage, u32 destination_stage);
// The arena of the graph being compiled ran out: status 0x8 and the graph's
// one warning about its memory.
void vorn__uses_out_of_memory(vorn_frame_graph *graph);

// Steps of vorn__compile_uses_and_barriers kept in their own files. Both go
// on to the end when the builder's arena runs out; the graph then has status
// 0x8 and is never executed or cached.
// Barriers of every used resource, on its groups' barrier records.
void vorn__add_resource_barriers(vorn_frame_graph_builder *builder);
// Rendering info of every group that touches an attachment.
void vorn__build_rendering_infos(vorn_frame_graph_builder *builder);
