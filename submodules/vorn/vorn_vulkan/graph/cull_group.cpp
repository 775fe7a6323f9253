// Culling of passes whose results nobody uses, and the merging of the
// surviving passes into pass groups: render passes that write the same
// attachments in the same way share one group, and so one rendering scope.
#include "plan.h"

#include "../backend/platform_table.h"
#include "../device/device.h"

// --- Culling ---

static void cull_pass(vorn_pass_node *pass) {
    pass->flags |= VORN_PASS_CULLED;
    vorn_resource_usage *inputs = vorn__usages(pass->inputs);
    for (u32 i = 0; i < vorn__usage_count(pass->inputs); ++i)
        if (inputs[i].node && inputs[i].node->reader_count) inputs[i].node->reader_count -= 1;
}

// A pass lives while it writes something, has a task, and something it
// writes is read or essential.
static bool lives(const vorn_pass_node *pass) {
    if (!vorn__usage_count(pass->outputs) || !pass->task) return false;
    const vorn_resource_usage *outputs = vorn__usages(pass->outputs);
    for (u32 i = 0; i < vorn__usage_count(pass->outputs); ++i)
        if (outputs[i].node && vorn__resource_used(outputs[i].node)) return true;
    return false;
}

// Sweeps until one culls nothing: culling a pass takes its reads away, which
// can leave the writers of what it read unused.
void vorn__cull_passes(vorn_frame_graph *graph) {
    for (u32 culled = 1; culled;) {
        culled = 0;
        for (u32 i = 0; i < graph->passes.count; ++i) {
            vorn_pass_node *pass = vorn__pass_at(graph, i);
            if (pass->flags & VORN_PASS_CULLED || lives(pass)) continue;
            cull_pass(pass);
            culled += 1;
        }
    }
}

// --- Grouping ---

static bool names_node(const vorn_resource_usage *usage) {
    return usage->node && vorn__has_tag(usage->node, VORN_KIND_RESOURCE_NODE);
}

// Every usage record of the pass names a resource node.
static bool usages_valid(const vorn_pass_node *pass) {
    for (u32 i = 0; i < vorn__usage_count(pass->inputs); ++i)
        if (!names_node(&vorn__usages(pass->inputs)[i])) return false;
    for (u32 i = 0; i < vorn__usage_count(pass->outputs); ++i)
        if (!names_node(&vorn__usages(pass->outputs)[i])) return false;
    return true;
}

static i32 copy_inputs(vorn_linear_arena *arena, vorn_pass_group *group, const vorn_pass_node *pass) {
    const vorn_resource_usage *inputs = vorn__usages(pass->inputs);
    for (u32 i = 0; i < vorn__usage_count(pass->inputs); ++i)
        if (!vorn__put_usage(arena, &group->inputs, vorn__usage_key(&inputs[i]), &inputs[i])) return 0;
    return 1;
}

// A pass with the key of an existing group must write exactly the resources
// of the group's first pass, from the same first stage.
static bool writes_like_group(const vorn_pass_group *group, const vorn_pass_node *pass) {
    const vorn_pass_node *first = group->passes[0];
    u32 count = vorn__usage_count(pass->outputs);
    if (group->stage_mask != pass->stage_mask || count != vorn__usage_count(first->outputs)) return false;
    const vorn_resource_usage *mine = vorn__usages(pass->outputs);
    const vorn_resource_usage *theirs = vorn__usages(first->outputs);
    for (u32 i = 0; i < count; ++i) {
        bool found = false;
        for (u32 j = 0; j < count && !found; ++j) found = theirs[j].node->id == mine[i].node->id;
        if (!found) return false;
    }
    return true;
}

static i32 join_group(vorn_frame_graph_builder *builder, vorn_pass_group *group, vorn_pass_node *pass) {
    vorn_frame_graph *graph = builder->graph;
    if (!writes_like_group(group, pass)) return vorn__plan_stop(graph, VORN_GRAPH_INVALID);
    group->flags |= pass->flags;
    if (!vorn__arena_push(builder->arena, &group->passes, pass) || !copy_inputs(builder->arena, group, pass))
        return vorn__plan_out_of_memory(builder);
    return 1;
}

// The outputs a new group keeps: all but those nobody reads (the pass lives
// for another of its outputs).
static i32 copy_new_group_outputs(vorn_linear_arena *arena, vorn_pass_group *group, const vorn_pass_node *pass) {
    const vorn_resource_usage *outputs = vorn__usages(pass->outputs);
    for (u32 i = 0; i < vorn__usage_count(pass->outputs); ++i) {
        const vorn_resource_node *node = outputs[i].node;
        if (node->kind & VORN_RESOURCE_SWAPCHAIN) group->flags |= VORN_GROUP_SWAPCHAIN;
        if (!vorn__resource_used(node)) continue;
        if (!vorn__put_usage(arena, &group->outputs, vorn__usage_key(&outputs[i]), &outputs[i])) return 0;
    }
    return 1;
}

static i32 new_group(vorn_frame_graph_builder *builder, vorn_pass_node *pass) {
    vorn_frame_graph *graph = builder->graph;
    vorn_linear_arena *arena = builder->arena;
    vorn_pass_group group{};
    group.rendering.barriers = builder->context->device->platform->new_pass_group_backend(arena);
    group.stage_mask = pass->stage_mask;
    group.queue_type_bit = pass->queue_type_bit;
    group.flags = pass->flags;
    bool filled = group.rendering.barriers && vorn__arena_push(arena, &group.passes, pass) &&
                  copy_new_group_outputs(arena, &group, pass) && copy_inputs(arena, &group, pass);
    if (!filled || !vorn__graph_map_insert(arena, &graph->pass_groups, sizeof(group), pass->pass_key, &group))
        return vorn__plan_out_of_memory(builder);
    return 1;
}

i32 vorn__group_passes(vorn_frame_graph_builder *builder) {
    vorn_frame_graph *graph = builder->graph;
    u32 survivors = 0;
    for (u32 i = 0; i < graph->passes.count; ++i) {
        vorn_pass_node *pass = vorn__pass_at(graph, i);
        if (pass->flags & VORN_PASS_CULLED) {
            graph->culled_pass_count += 1;
            continue;
        }
        // Only render passes may share a group.
        if (pass->queue_type_bit != VORN_PASS_QUEUE_GRAPHICS) pass->pass_key += (u64)pass->id + 1;
        if (!usages_valid(pass)) return vorn__plan_stop(graph, VORN_GRAPH_INVALID);
        vorn_pass_group *group = (vorn_pass_group *)vorn__graph_map_find(&graph->pass_groups, sizeof(vorn_pass_group),
                                                                        pass->pass_key);
        if (!(group ? join_group(builder, group, pass) : new_group(builder, pass))) return 0;
        survivors += pass->task != nullptr;
    }
    return survivors != 0;
}
