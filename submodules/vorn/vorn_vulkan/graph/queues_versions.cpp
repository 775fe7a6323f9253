// Queue assignment of the pass groups, and the versions of resources that
// are written more than once: each write after the first makes a new
// version, the writer reads the earlier content implicitly, and every input
// is bound to the version that is current when its group is reached.
#include "plan.h"

#include "../device/context.h"

// Access of the implicit read of a buffer: what a transfer or a shader reads.
#define TRANSFER_READ_ACCESS 0x800u
#define SHADER_READ_ACCESS 0x20u

i32 vorn__assign_group_queue(vorn_frame_graph_builder *builder, vorn_pass_group *group, u32 slot) {
    vorn_context *context = builder->context;
    const char *name = builder->graph->name ? builder->graph->name : "";
    vorn_context_queue *record = vorn__get_command_buffer(context, name, slot);
    if (!record) return 0;
    group->assigned_command_buffer = record;
    group->assigned_family = context->queue_family_index[slot];
    group->assigned_queue_type_bit = 1u << slot;
    for (u32 i = 0; i < vorn__vector_count(group->passes); ++i) {
        group->passes[i]->command_buffer = record;
        group->passes[i]->queue_family = group->assigned_family;
    }
    return 1;
}

void vorn__assign_queues(vorn_frame_graph_builder *builder) {
    vorn_context *context = builder->context;
    vorn_frame_graph *graph = builder->graph;
    for (u32 i = 0; i < vorn__group_count(graph); ++i) {
        vorn_pass_group *group = vorn__group_at(graph, i);
        u32 slot = vorn__queue_slot(group->queue_type_bit);
        vorn_context_queue *record = context->queues[slot];
        if (!record || !record->family || !(record->family->capabilities & group->queue_type_bit)) {
            slot = 0;
            group->queue_type_bit = VORN_PASS_QUEUE_GRAPHICS;
        }
        // A command buffer the context cannot make leaves the graph unable to submit.
        if (!vorn__assign_group_queue(builder, group, slot)) {
            graph->status |= VORN_GRAPH_SUBMISSION_FAILED;
            return;
        }
        group->command_buffer = group->assigned_command_buffer;
        group->queue_family = group->assigned_family;
        group->assigned_stage_mask = group->stage_mask;
    }
}

// --- Versions ---

static i32 bind_inputs_to_latest(vorn_frame_graph_builder *builder, u32 group_index) {
    vorn_pass_group *group = vorn__group_at(builder->graph, group_index);
    vorn_resource_usage *inputs = vorn__usages(group->inputs);
    for (u32 i = 0; i < vorn__usage_count(group->inputs); ++i) {
        vorn_vector<vorn_resource_node *> versions = vorn__versions_of(builder->graph, inputs[i].node);
        u32 count = vorn__vector_count(versions);
        if (!count) continue;
        // Versions share their resource's name, so the record keeps its key.
        inputs[i].node = versions[count - 1];
        if (!vorn__arena_push(builder->arena, &inputs[i].node->reader_groups, group_index)) return 0;
    }
    return 1;
}

// The record by which a writer reads what the version before its own holds,
// so that its write keeps the earlier content and waits for the earlier
// writer. Image flags go to the declared node, which owns the image.
static vorn_resource_usage implicit_read(const vorn_pass_group *group, const vorn_resource_usage *output,
                                         vorn_resource_node *declared, vorn_resource_node *previous) {
    vorn_resource_usage read{};
    if (previous->kind & VORN_RESOURCE_BUFFER) {
        read = *output;
        read.node = previous;
        read.kind = output->kind == VORN_USAGE_TRANSFER_BUFFER ? VORN_USAGE_TRANSFER_BUFFER : VORN_USAGE_STORAGE_BUFFER_READ;
        read.access = output->kind == VORN_USAGE_TRANSFER_BUFFER ? TRANSFER_READ_ACCESS : SHADER_READ_ACCESS;
        read.writes = 0;
        return read;
    }
    u32 kind = VORN_USAGE_STORAGE_IMAGE_READ;
    if (group->passes[0]->queue_type == VORN_PASS_TYPE_GRAPHICS) {
        bool depth = (declared->kind & VORN_RESOURCE_DEPTH) || output->kind == VORN_USAGE_DEPTH_ATTACHMENT ||
                     output->kind == VORN_USAGE_DEPTH_READ_WRITE;
        kind = depth ? VORN_USAGE_DEPTH_READ_WRITE : VORN_USAGE_COLOR_ATTACHMENT_READ;
    }
    vorn__image_access_state(&read, declared, kind, declared->image.info.format, output->load_op,
                             output->stencil_load_op, output->stage);
    read.node = previous;
    read.store_op = output->store_op;
    read.stencil_store_op = output->stencil_store_op;
    for (u32 c = 0; c < 4; ++c) read.clear_value[c] = output->clear_value[c];
    read.kind = kind;
    return read;
}

// Binds an output that writes an already written resource to the new
// version, and gives the group its implicit read unless it reads the
// resource already. 0: stop.
static i32 rebind_output(vorn_frame_graph_builder *builder, u32 group_index, vorn_resource_usage *output,
                         vorn_vector<vorn_resource_node *> versions) {
    vorn_resource_node *declared = output->node;
    u32 count = vorn__vector_count(versions);
    if (declared->kind & VORN_RESOURCE_SWAPCHAIN) return vorn__plan_stop(builder->graph, VORN_GRAPH_INVALID);
    output->node = versions[count - 1];
    vorn_pass_group *group = vorn__group_at(builder->graph, group_index);
    u64 key = vorn__graph_name_key(declared->name);
    if (vorn__find_usage(&group->inputs, key)) return 1;
    vorn_resource_usage read = implicit_read(group, output, declared, versions[count - 2]);
    if (!vorn__put_usage(builder->arena, &group->inputs, key, &read)) return vorn__plan_out_of_memory(builder);
    declared->reader_count += 1;
    return 1;
}

static i32 version_outputs(vorn_frame_graph_builder *builder, u32 group_index) {
    vorn_pass_group *group = vorn__group_at(builder->graph, group_index);
    for (u32 i = 0; i < vorn__usage_count(group->outputs); ++i) {
        vorn_resource_usage *output = &vorn__usages(group->outputs)[i];
        vorn_vector<vorn_resource_node *> versions = vorn__add_resource_version(output->node);
        u32 count = vorn__vector_count(versions);
        // A version the arena could not hold has marked the graph invalid.
        if (!count || builder->graph->status & VORN_GRAPH_INVALID) return vorn__plan_stop(builder->graph, VORN_GRAPH_INVALID);
        if (versions[count - 1] != output->node) {
            if (count < 2) return vorn__plan_stop(builder->graph, VORN_GRAPH_INVALID);
            if (!rebind_output(builder, group_index, output, versions)) return 0;
        }
        // The input map may have grown; the output records stay where they are.
        vorn_resource_node *written = output->node;
        if (written->writer_group != -1 && written->writer_group != (i32)group_index)
            return vorn__plan_stop(builder->graph, VORN_GRAPH_INVALID);
        written->writer_group = (i32)group_index;
    }
    return 1;
}

i32 vorn__version_resources(vorn_frame_graph_builder *builder) {
    vorn_frame_graph *graph = builder->graph;
    for (u32 i = 0; i < vorn__group_count(graph); ++i) {
        if (!bind_inputs_to_latest(builder, i)) return vorn__plan_out_of_memory(builder);
        if (!version_outputs(builder, i)) return 0;
    }
    return 1;
}
