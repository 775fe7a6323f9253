// Dependencies between pass groups and their order in levels: a level holds
// the groups whose inputs are all written by groups of earlier levels. A
// level that needs only one queue runs on the graphics queue, and runs of
// such levels are joined into one.
#include "plan.h"

#include <bit>

typedef vorn_vector<vorn_execution_level> level_list;

static bool holds(vorn_vector<u32> list, u32 value) {
    for (u32 i = 0; i < vorn__vector_count(list); ++i)
        if (list[i] == value) return true;
    return false;
}

// Group `later` runs after group `earlier` (once per pair).
static i32 add_dependency(vorn_frame_graph_builder *builder, u32 earlier, u32 later) {
    if (earlier == later) return 1;
    vorn_pass_group *source = vorn__group_at(builder->graph, earlier);
    if (holds(source->dependents, later)) return 1;
    if (!vorn__arena_push(builder->arena, &source->dependents, later)) return 0;
    vorn__group_at(builder->graph, later)->unmet_dependencies += 1;
    return 1;
}

// A group that writes a later version of a resource runs after the groups
// that read the version before it, so that they see the content they were
// declared to read and not what the later writer puts there.
static i32 wait_for_earlier_readers(vorn_frame_graph_builder *builder, u32 g, const vorn_resource_node *written) {
    if (!written->version) return 1;
    vorn_vector<vorn_resource_node *> versions = vorn__versions_of(builder->graph, written);
    if (written->version >= vorn__vector_count(versions)) return 1;
    const vorn_resource_node *previous = versions[written->version - 1];
    for (u32 r = 0; r < vorn__vector_count(previous->reader_groups); ++r)
        if (!add_dependency(builder, previous->reader_groups[r], g)) return 0;
    return 1;
}

// Each group that reads what another group writes depends on it, and each
// writer of a later version on the readers of the version before.
static i32 add_dependencies(vorn_frame_graph_builder *builder) {
    vorn_frame_graph *graph = builder->graph;
    for (u32 g = 0; g < vorn__group_count(graph); ++g) {
        vorn_pass_group *group = vorn__group_at(graph, g);
        const vorn_resource_usage *inputs = vorn__usages(group->inputs);
        for (u32 i = 0; i < vorn__usage_count(group->inputs); ++i) {
            i32 writer = inputs[i].node->writer_group;
            if (writer >= 0 && !add_dependency(builder, (u32)writer, g)) return 0;
        }
        const vorn_resource_usage *outputs = vorn__usages(group->outputs);
        for (u32 i = 0; i < vorn__usage_count(group->outputs); ++i)
            if (!wait_for_earlier_readers(builder, g, outputs[i].node)) return 0;
    }
    return 1;
}

static i32 add_to_level(vorn_frame_graph_builder *builder, vorn_execution_level *level, u32 group_index) {
    level->queue_mask |= vorn__group_at(builder->graph, group_index)->assigned_queue_type_bit;
    return vorn__arena_push(builder->arena, &level->groups, group_index) != nullptr;
}

// Whether a group of the level uses `resource` (any version of it) on a
// queue family other than `family`.
static bool used_on_other_family(vorn_frame_graph *graph, const vorn_execution_level *level, u32 family,
                                 vorn_resource_node *resource) {
    for (u32 i = 0; i < vorn__vector_count(level->groups); ++i) {
        vorn_pass_group *other = vorn__group_at(graph, level->groups[i]);
        if (other->assigned_family == family) continue;
        for (const vorn_graph_map *map : {&other->inputs, &other->outputs})
            for (u32 u = 0; u < vorn__usage_count(*map); ++u)
                if (vorn__first_version(vorn__usages(*map)[u].node) == resource) return true;
    }
    return false;
}

// Groups of one level run side by side, ordered only against earlier waves;
// a resource that two of them use on different queue families would change
// owner with nothing to order the release before the acquire.
static bool shares_across_families(vorn_frame_graph *graph, const vorn_execution_level *level) {
    for (u32 i = 0; i < vorn__vector_count(level->groups); ++i) {
        vorn_pass_group *group = vorn__group_at(graph, level->groups[i]);
        for (const vorn_graph_map *map : {&group->inputs, &group->outputs})
            for (u32 u = 0; u < vorn__usage_count(*map); ++u) {
                vorn_resource_node *resource = vorn__first_version(vorn__usages(*map)[u].node);
                if (used_on_other_family(graph, level, group->assigned_family, resource)) return true;
            }
    }
    return false;
}

// A level that uses one queue only runs on the graphics queue, and so does a
// level whose groups would share a resource across queue families.
static i32 settle_single_queue(vorn_frame_graph_builder *builder, vorn_execution_level *level) {
    if (std::popcount(level->queue_mask) != 1 && !shares_across_families(builder->graph, level)) return 1;
    for (u32 i = 0; i < vorn__vector_count(level->groups); ++i) {
        vorn_pass_group *group = vorn__group_at(builder->graph, level->groups[i]);
        if (group->assigned_queue_type_bit == VORN_PASS_QUEUE_GRAPHICS) continue;
        if (!vorn__assign_group_queue(builder, group, 0)) return vorn__plan_stop(builder->graph, VORN_GRAPH_SUBMISSION_FAILED);
    }
    level->queue_mask = VORN_PASS_QUEUE_GRAPHICS;
    return 1;
}

// The level after `level`: the dependents whose last dependency it holds.
static i32 next_level(vorn_frame_graph_builder *builder, const vorn_execution_level *level, vorn_execution_level *next) {
    *next = vorn_execution_level{level->number + 1, 0, nullptr};
    for (u32 i = 0; i < vorn__vector_count(level->groups); ++i) {
        vorn_pass_group *group = vorn__group_at(builder->graph, level->groups[i]);
        for (u32 d = 0; d < vorn__vector_count(group->dependents); ++d) {
            u32 dependent = group->dependents[d];
            vorn_pass_group *waiting = vorn__group_at(builder->graph, dependent);
            if (--waiting->unmet_dependencies == 0 && !add_to_level(builder, next, dependent)) return 0;
        }
    }
    return 1;
}

// Kahn's method. 0: stop (a cycle leaves groups out of every level).
static i32 build_levels(vorn_frame_graph_builder *builder, level_list *levels) {
    vorn_frame_graph *graph = builder->graph;
    vorn_execution_level first{};
    for (u32 g = 0; g < vorn__group_count(graph); ++g)
        if (!vorn__group_at(graph, g)->unmet_dependencies && !add_to_level(builder, &first, g))
            return vorn__plan_out_of_memory(builder);
    u32 placed = vorn__vector_count(first.groups);
    if (placed && !vorn__arena_push(builder->arena, levels, first)) return vorn__plan_out_of_memory(builder);
    for (u32 l = 0; l < vorn__vector_count(*levels); ++l) {
        if (!settle_single_queue(builder, &(*levels)[l])) return 0;
        vorn_execution_level next;
        if (!next_level(builder, &(*levels)[l], &next)) return vorn__plan_out_of_memory(builder);
        placed += vorn__vector_count(next.groups);
        if (next.groups && !vorn__arena_push(builder->arena, levels, next)) return vorn__plan_out_of_memory(builder);
    }
    if (placed != vorn__group_count(graph)) return vorn__plan_stop(graph, VORN_GRAPH_UNORDERED);
    return 1;
}

// Consecutive graphics-only levels become one, under the first one's number.
static i32 join_graphics_levels(vorn_frame_graph_builder *builder, level_list levels) {
    vorn_frame_graph *graph = builder->graph;
    for (u32 l = 0; l < vorn__vector_count(levels); ++l) {
        u32 count = vorn__vector_count(graph->levels);
        vorn_execution_level *last = count ? &graph->levels[count - 1] : nullptr;
        bool join = last && last->queue_mask == VORN_PASS_QUEUE_GRAPHICS && levels[l].queue_mask == VORN_PASS_QUEUE_GRAPHICS;
        if (!join) {
            if (!vorn__arena_push(builder->arena, &graph->levels, levels[l])) return 0;
            continue;
        }
        for (u32 i = 0; i < vorn__vector_count(levels[l].groups); ++i)
            if (!vorn__arena_push(builder->arena, &last->groups, levels[l].groups[i])) return 0;
    }
    return 1;
}

i32 vorn__order_levels(vorn_frame_graph_builder *builder) {
    if (!add_dependencies(builder)) return vorn__plan_out_of_memory(builder);
    level_list levels = nullptr;
    if (!build_levels(builder, &levels)) return 0;
    if (!join_graphics_levels(builder, levels)) return vorn__plan_out_of_memory(builder);
    return 1;
}
