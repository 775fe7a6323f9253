// Submission waves: the levels packed into waves of at most one batch per
// queue slot. A level on several queues fills a wave of its own; graphics
// levels share a wave with what came before them when that used the graphics
// queue too. A graph whose last level runs on several queues ends with a
// wave holding only the "Sync Pass", on the graphics queue.
#include "plan.h"

#include "../backend/platform_table.h"
#include "../device/device.h"

#include <bit>

#define SYNC_PASS_NAME "Sync Pass"
#define SYNC_STAGE_MASK 0x2000u       // BOTTOM_OF_PIPE

struct wave_builder {
    vorn_frame_graph_builder *builder;
    vorn_wave_submission current;
    u32 used_slots;  // slots used by the waves already in the list
};

static bool wave_empty(const vorn_wave_submission *wave) {
    for (u32 s = 0; s < VORN_QUEUE_SLOTS; ++s)
        if (wave->batches[s].tag) return false;
    return true;
}

static u32 wave_slots(const vorn_wave_submission *wave) {
    u32 slots = 0;
    for (u32 s = 0; s < VORN_QUEUE_SLOTS; ++s)
        if (wave->batches[s].tag) slots |= 1u << s;
    return slots;
}

static i32 append_wave(wave_builder *waves) {
    vorn_frame_graph *graph = waves->builder->graph;
    if (!vorn__arena_push(waves->builder->arena, &graph->waves, waves->current)) return 0;
    waves->used_slots |= wave_slots(&waves->current);
    waves->current = vorn_wave_submission{};
    return 1;
}

static i32 open_batch(wave_builder *waves, vorn_queue_batch *batch, const vorn_pass_group *group, u32 slot) {
    vorn_platform *platform = waves->builder->context->device->platform;
    batch->backend = platform->new_wave_submission_backend(waves->builder->arena);
    if (!batch->backend) return 0;
    batch->tag = vorn__make_tag(VORN_KIND_WAVE_SUBMISSION);
    batch->command_buffer = group->assigned_command_buffer;
    batch->queue_family = group->assigned_family;
    batch->queue_type_bit = group->assigned_queue_type_bit;
    batch->first_on_queue = (waves->used_slots & (1u << slot)) ? 0 : 1;
    return 1;
}

// The group joins the batch of its queue slot in the current wave.
static i32 join_wave(wave_builder *waves, u32 group_index) {
    vorn_frame_graph *graph = waves->builder->graph;
    const vorn_pass_group *group = vorn__group_at(graph, group_index);
    u32 slot = vorn__queue_slot(group->assigned_queue_type_bit);
    vorn_queue_batch *batch = &waves->current.batches[slot];
    if (!batch->tag && !open_batch(waves, batch, group, slot)) return 0;
    if (!vorn__arena_push(waves->builder->arena, &batch->groups, group_index)) return 0;
    batch->stage_mask |= group->assigned_stage_mask;
    waves->current.queue_mask |= group->assigned_queue_type_bit;
    if (group->flags & VORN_GROUP_SWAPCHAIN) {
        batch->swapchain = 1;
        graph->present_wave = (i32)vorn__vector_count(graph->waves);
    }
    return 1;
}

static i32 place_level(wave_builder *waves, const vorn_execution_level *level) {
    bool several = std::popcount(level->queue_mask) > 1;
    u32 slot_bit = 1u << vorn__queue_slot(level->queue_mask);
    u32 slots = wave_slots(&waves->current);
    bool close_first = several ? slots != 0 : (slots & ~slot_bit) && !(slots & slot_bit);
    if (close_first && !append_wave(waves)) return 0;
    for (u32 i = 0; i < vorn__vector_count(level->groups); ++i)
        if (!join_wave(waves, level->groups[i])) return 0;
    return several ? append_wave(waves) : 1;
}

// --- The sync pass ---

// A render pass node as made without a render pass call, keyed by its name.
static vorn_pass_node *add_sync_pass(void) {
    vorn_pass_node *pass = vorn__add_pass_node(SYNC_PASS_NAME, VORN_PASS_QUEUE_GRAPHICS);
    if (!pass) return nullptr;
    pass->pass_key = vorn__graph_name_key(SYNC_PASS_NAME);
    pass->flags = VORN_PASS_SYNC;
    pass->queue_type = VORN_PASS_TYPE_SYNC;
    return pass;
}

// The sync group, entered in the group array; its index, or -1.
static i64 add_sync_group(vorn_frame_graph_builder *builder) {
    vorn_frame_graph *graph = builder->graph;
    vorn_pass_node *pass = add_sync_pass();
    vorn_pass_group group{};
    group.rendering.barriers = builder->context->device->platform->new_pass_group_backend(builder->arena);
    group.stage_mask = SYNC_STAGE_MASK;
    group.queue_type_bit = VORN_PASS_QUEUE_GRAPHICS;
    group.flags = VORN_GROUP_SYNC;
    if (!pass || !group.rendering.barriers || !vorn__arena_push(builder->arena, &group.passes, pass)) return -1;
    if (!vorn__graph_map_insert(builder->arena, &graph->pass_groups, sizeof(group), pass->pass_key, &group)) return -1;
    u32 index = graph->pass_groups.last_index;
    vorn_pass_group *placed = vorn__group_at(graph, index);
    if (!vorn__assign_group_queue(builder, placed, 0)) {
        graph->status |= VORN_GRAPH_SUBMISSION_FAILED;
        return -1;
    }
    placed->command_buffer = placed->assigned_command_buffer;
    placed->queue_family = placed->assigned_family;
    placed->assigned_stage_mask = SYNC_STAGE_MASK;
    return index;
}

// After a last level on several queues, a graphics wave that holds only the
// sync group, with a level of its own.
static i32 add_sync_wave(wave_builder *waves) {
    vorn_frame_graph_builder *builder = waves->builder;
    vorn_frame_graph *graph = builder->graph;
    i64 index = add_sync_group(builder);
    if (index < 0) return 0;
    vorn_execution_level level{graph->levels[vorn__vector_count(graph->levels) - 1].number + 1, VORN_PASS_QUEUE_GRAPHICS, nullptr};
    if (!vorn__arena_push(builder->arena, &level.groups, (u32)index) || !vorn__arena_push(builder->arena, &graph->levels, level))
        return 0;
    waves->current = vorn_wave_submission{};
    if (!join_wave(waves, (u32)index)) return 0;
    waves->current.batches[0].first_on_queue = 0;
    return append_wave(waves);
}

i32 vorn__build_waves(vorn_frame_graph_builder *builder) {
    vorn_frame_graph *graph = builder->graph;
    wave_builder waves{builder, {}, 0};
    graph->present_wave = -1;
    u32 level_count = vorn__vector_count(graph->levels);
    for (u32 l = 0; l < level_count; ++l) {
        if (!graph->levels[l].queue_mask) return vorn__plan_stop(graph, VORN_GRAPH_INVALID);
        if (!place_level(&waves, &graph->levels[l])) return vorn__plan_out_of_memory(builder);
    }
    if (!wave_empty(&waves.current) && !append_wave(&waves)) return vorn__plan_out_of_memory(builder);
    if (level_count && std::popcount(graph->levels[level_count - 1].queue_mask) > 1 && !add_sync_wave(&waves))
        return graph->status & VORN_GRAPH_SUBMISSION_FAILED ? 0 : vorn__plan_out_of_memory(builder);
    return 1;
}
