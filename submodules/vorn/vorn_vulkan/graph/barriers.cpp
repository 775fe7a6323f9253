// Barriers of a compiled graph. Each resource's uses are walked in execution
// order; a use gets what it needs before it runs (from the resource's state
// before the graph, or an acquire from another queue family) and after it
// runs (towards the next use, or a release to another queue family). Uses of
// one resource by one group count as one use, so a group that reads and
// writes a resource gets its barriers before and after the group, never
// between its own accesses.
#include "uses.h"

#include "../backend/platform_table.h"
#include "../backend/vk_barriers.h"

static u32 barrier_total(const vorn_vk_barrier_set *set) {
    return vorn__vector_count(set->acquire_images) + vorn__vector_count(set->acquire_buffers) +
           vorn__vector_count(set->release_images) + vorn__vector_count(set->release_buffers);
}

// The back end drops a barrier its arena cannot hold; the graph is then unusable.
static void check_appended(const vorn_barrier_target *target, u32 before) {
    if (!target->set || barrier_total(target->set) == before) vorn__uses_out_of_memory(target->graph);
}

void vorn__graph_image_barrier(const vorn_barrier_target *target, u32 acquire, u32 source_access,
                               u32 destination_access, u32 old_layout, u32 new_layout, u32 source_family,
                               u32 destination_family, u32 source_stage, u32 destination_stage) {
    vorn_platform *platform = vorn__graph_platform(target->graph);
    u32 before = target->set ? barrier_total(target->set) : 0;
    if (platform && platform->add_image_barrier && target->set)
        platform->add_image_barrier(target->arena, target->node, target->set, acquire, source_access,
                                    destination_access, old_layout, new_layout, source_family, destination_family,
                                    source_stage, destination_stage);
    check_appended(target, before);
}

static void buffer_barrier(const vorn_barrier_target *target, u32 acquire, u32 source_access, u32 destination_access,
                           u32 source_family, u32 destination_family, u32 source_stage, u32 destination_stage) {
    vorn_platform *platform = vorn__graph_platform(target->graph);
    u32 before = target->set ? barrier_total(target->set) : 0;
    if (platform && platform->add_buffer_barrier && target->set)
        platform->add_buffer_barrier(target->arena, target->node, target->set, acquire, source_access,
                                     destination_access, source_family, destination_family, source_stage,
                                     destination_stage);
    check_appended(target, before);
}

static void wait_across_queues(vorn_frame_graph *graph, const vorn_execution_usage *use, u32 stage) {
    vorn__position_batch(graph, use->position)->cross_queue_wait_stages |= stage;
}

// ---------------------------------------------------------------------------
// Images

static void image_barrier_before(const vorn_barrier_target *t, const vorn_execution_usage *current,
                                 const vorn_execution_usage *previous) {
    vorn_resource_node *node = t->node;
    const vorn_resource_usage *use = &current->usage;
    if (!previous && node->owning_family < 0) {
        u32 source_access = node->alias_access | node->last_access;
        if (node->initial_layout == use->layout && !node->alias_stage &&
            !vorn__accesses_conflict(source_access, use->access))
            return;
        vorn__graph_image_barrier(t, 1, source_access, use->access, node->initial_layout, use->layout,
                                  VORN_NO_QUEUE_FAMILY, VORN_NO_QUEUE_FAMILY, node->alias_stage | node->last_stage,
                                  use->stage);
    } else if (!previous) {
        vorn__graph_image_barrier(t, 1, node->last_access, use->access, node->initial_layout, use->layout,
                                  (u32)node->owning_family, current->family, node->last_stage, use->stage);
    } else if (previous->family != current->family || previous->released) {
        // The acquire half of an ownership transfer: the semaphore wait orders it.
        vorn__graph_image_barrier(t, 1, 0, use->access, previous->usage.layout, use->layout, previous->family,
                                  current->family, VORN_STAGE_TOP_OF_PIPE, use->stage);
        wait_across_queues(t->graph, current, VORN_STAGE_TOP_OF_PIPE);
    }
}

static void image_barrier_after(const vorn_barrier_target *t, vorn_execution_usage *current,
                                const vorn_execution_usage *next) {
    if (!next) return;
    const vorn_resource_usage *use = &current->usage;
    if (next->family != current->family) {
        vorn__graph_image_barrier(t, 0, use->access, 0, use->layout, next->usage.layout, current->family,
                                  next->family, use->stage, VORN_STAGE_BOTTOM_OF_PIPE);
        current->released = 1;
        return;
    }
    if (use->layout == next->usage.layout && !vorn__accesses_conflict(use->access, next->usage.access)) return;
    vorn__graph_image_barrier(t, 0, use->access, next->usage.access, use->layout, next->usage.layout,
                              VORN_NO_QUEUE_FAMILY, VORN_NO_QUEUE_FAMILY, use->stage, next->usage.stage);
}

void vorn__add_image_barriers(vorn_frame_graph *graph, vorn_linear_arena *arena, vorn_resource_node *node,
                              vorn_vk_barrier_set *barriers, vorn_execution_usage *current,
                              vorn_execution_usage *previous, vorn_execution_usage *next) {
    if (!graph || !node || !current) return;
    vorn_barrier_target target = {graph, arena, node, barriers};
    image_barrier_before(&target, current, previous);
    image_barrier_after(&target, current, next);
}

// ---------------------------------------------------------------------------
// Buffers

static void buffer_barrier_before(const vorn_barrier_target *t, const vorn_execution_usage *current,
                                  const vorn_execution_usage *previous) {
    vorn_resource_node *node = t->node;
    const vorn_resource_usage *use = &current->usage;
    if (!previous && node->owning_family < 0) {
        u32 source_access = node->alias_access | node->last_access;
        if (!node->alias_stage && !vorn__accesses_conflict(source_access, use->access)) return;
        buffer_barrier(t, 1, source_access, use->access, VORN_NO_QUEUE_FAMILY, VORN_NO_QUEUE_FAMILY,
                       node->alias_stage | node->last_stage, use->stage);
    } else if (!previous) {
        buffer_barrier(t, 1, node->last_access, use->access, (u32)node->owning_family, current->family,
                       node->last_stage, use->stage);
    } else if (previous->family != current->family || previous->released) {
        // The acquiring queue may lack the stage the release ran in; the
        // semaphore wait across queues orders the two. The wait holds back
        // this use's own stage too, so that a write after a read on the other
        // queue (an output, which adds no stage of its own to the wait) and
        // the acquire before it do not run ahead of that read.
        buffer_barrier(t, 1, 0, use->access, previous->family, current->family, VORN_STAGE_TOP_OF_PIPE, use->stage);
        wait_across_queues(t->graph, current, previous->usage.stage | use->stage);
    }
}

static void buffer_barrier_after(const vorn_barrier_target *t, vorn_execution_usage *current,
                                 const vorn_execution_usage *next) {
    const vorn_resource_usage *use = &current->usage;
    if (!next) {
        // An immediate graph's transient buffer is made visible to whatever reads its memory next.
        if ((t->node->flags & VORN_RESOURCE_TRANSIENT) && (t->graph->flags & VORN_GRAPH_IMMEDIATE))
            buffer_barrier(t, 0, use->access, VORN_ACCESS_MEMORY_READ_WRITE, VORN_NO_QUEUE_FAMILY,
                           VORN_NO_QUEUE_FAMILY, use->stage, VORN_STAGE_ALL_COMMANDS);
        return;
    }
    if (next->family != current->family) {
        buffer_barrier(t, 0, use->access, 0, current->family, next->family, use->stage, VORN_STAGE_BOTTOM_OF_PIPE);
        current->released = 1;
        return;
    }
    if (!vorn__accesses_conflict(use->access, next->usage.access)) return;
    buffer_barrier(t, 0, use->access, next->usage.access, VORN_NO_QUEUE_FAMILY, VORN_NO_QUEUE_FAMILY, use->stage,
                   next->usage.stage);
}

// ---------------------------------------------------------------------------
// The walk over a resource's uses

// The uses of one group that follow each other from uses[*at] on, as one use
// (accesses and stages joined); *at moves past them.
static vorn_execution_usage merge_group_uses(const vorn_execution_usage *uses, u32 count, u32 *at) {
    vorn_execution_usage merged = uses[*at];
    u32 i = *at + 1;
    for (; i < count && uses[i].group == merged.group; ++i) {
        merged.usage.access |= uses[i].usage.access;
        merged.usage.stage |= uses[i].usage.stage;
    }
    *at = i;
    return merged;
}

static void add_use_barriers(vorn_frame_graph_builder *builder, vorn_resource_node *node,
                             vorn_execution_usage *current, vorn_execution_usage *previous,
                             vorn_execution_usage *next) {
    vorn_frame_graph *graph = builder->graph;
    vorn_pass_group *group = vorn__group_at(graph, current->group);
    if (vorn__is_image_resource(node)) {
        vorn__add_image_barriers(graph, builder->arena, node, group->rendering.barriers, current, previous, next);
        if (current->usage.access & VORN_ATTACHMENT_ACCESSES) group->rendering.attachment_flag = 1;
        return;
    }
    if (!(node->kind & VORN_RESOURCE_BUFFER)) return;
    vorn_barrier_target target = {graph, builder->arena, node, group->rendering.barriers};
    buffer_barrier_before(&target, current, previous);
    buffer_barrier_after(&target, current, next);
}

static void add_node_barriers(vorn_frame_graph_builder *builder, vorn_resource_node *node) {
    u32 count = vorn__vector_count(node->uses);
    if (!count) return;
    u32 at = 0, start = 0;
    vorn_execution_usage previous = {}, current = merge_group_uses(node->uses, count, &at), next = {};
    for (bool first = true;; first = false) {
        u32 end = at;
        bool has_next = at < count;
        if (has_next) next = merge_group_uses(node->uses, count, &at);
        add_use_barriers(builder, node, &current, first ? nullptr : &previous, has_next ? &next : nullptr);
        for (u32 i = start; i < end; ++i) node->uses[i].released = current.released;
        if (!has_next) return;
        previous = current;
        current = next;
        start = end;
    }
}

void vorn__add_resource_barriers(vorn_frame_graph_builder *builder) {
    vorn_frame_graph *graph = builder->graph;
    for (u32 i = 0; i < graph->resources.count; ++i) {
        vorn_resource_node *node = (vorn_resource_node *)vorn__bucket_at(&graph->resources, i);
        if (!vorn__is_first_version(node)) continue;
        if (vorn__resource_used(node)) add_node_barriers(builder, node);
    }
}
