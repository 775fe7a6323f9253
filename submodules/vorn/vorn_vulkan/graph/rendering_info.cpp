// Rendering info of the pass groups that draw into attachments: colour
// attachments with their resolve targets, the depth attachment, the render
// area and view mask, the sample count, and a hash over everything that
// decides whether two groups can share a render pass. Views and sizes are
// kept as locations in the resource nodes, read when the group runs, because
// image callbacks and transient placement fill them at each execution.
#include "uses.h"

#include <xxhash.h>

static u32 sample_count(const vorn_resource_node *node) {
    return node->image.info.samples > 1 ? node->image.info.samples : 1;
}

static void hash_words(vorn_rendering_info *info, const u32 *words, u32 count) {
    info->hash = XXH64(words, sizeof(u32) * count, info->hash);
}

// The first attachment decides the render area; an image of several layers
// renders every layer.
static void describe_area(vorn_rendering_info *info, vorn_resource_node *node, bool first) {
    if (first) {
        info->area_x = 0;
        info->area_y = 0;
        info->area_width = &node->image.info.width;
        info->area_height = &node->image.info.height;
    }
    u32 layers = vorn__image_layer_count(&node->image);
    if (layers > 1) info->view_mask = layers >= 32 ? 0xFFFFFFFFu : (1u << layers) - 1;
}

// The swapchain image goes to PRESENT_SRC_KHR once the group is done with it.
static void add_present_barrier(vorn_frame_graph *graph, vorn_linear_arena *arena, vorn_pass_group *group,
                                vorn_resource_node *node, const vorn_resource_usage *usage) {
    vorn_barrier_target target = {graph, arena, node, group->rendering.barriers};
    vorn__graph_image_barrier(&target, 0, usage->access, 0, usage->layout, VORN_LAYOUT_PRESENT_SRC,
                              group->assigned_family, group->assigned_family, usage->stage, VORN_STAGE_BOTTOM_OF_PIPE);
    graph->flags |= VORN_GRAPH_PRESENTS;
}

static void add_color(vorn_frame_graph *graph, vorn_linear_arena *arena, vorn_pass_group *group,
                      vorn_rendering_info *info, const vorn_resource_usage *usage) {
    vorn_resource_node *node = vorn__first_version(usage->node);
    vorn_color_attachment attachment = {};
    attachment.layout = usage->layout;
    attachment.load_op = usage->load_op;
    attachment.store_op = usage->store_op;
    attachment.format = node->image.info.format;
    attachment.view = &node->image_view;
    attachment.node = node;
    attachment.swapchain = (node->kind & VORN_RESOURCE_SWAPCHAIN) ? 1 : 0;
    bool first = !vorn__vector_count(info->color_attachments);
    if (!vorn__arena_push(arena, &info->color_attachments, attachment) ||
        !vorn__arena_push(arena, &info->color_formats, attachment.format)) {
        vorn__uses_out_of_memory(graph);
        return;
    }
    describe_area(info, node, first);
    if (attachment.swapchain) add_present_barrier(graph, arena, group, node, usage);
    u32 words[5] = {attachment.layout, attachment.resolve_layout, attachment.load_op, attachment.store_op,
                    attachment.format};
    hash_words(info, words, 5);
    // A multisampled attachment renders with its own sample count.
    if (sample_count(node) > 1) {
        info->samples = sample_count(node);
        hash_words(info, &info->samples, 1);
    }
}

// Completes the colour attachment added just before it; without one the
// graph is invalid.
static void add_resolve(vorn_frame_graph *graph, vorn_linear_arena *arena, vorn_pass_group *group,
                        vorn_rendering_info *info, const vorn_resource_usage *usage) {
    u32 count = vorn__vector_count(info->color_attachments);
    if (!count) {
        graph->status |= VORN_GRAPH_INVALID;
        return;
    }
    vorn_resource_node *node = vorn__first_version(usage->node);
    vorn_color_attachment *color = &info->color_attachments[count - 1];
    color->resolve_layout = usage->layout;
    color->resolve_view = &node->image_view;
    info->samples = sample_count(color->node);
    if (node->kind & VORN_RESOURCE_SWAPCHAIN) add_present_barrier(graph, arena, group, node, usage);
    u32 words[3] = {usage->layout, info->samples, node->image.info.format};
    hash_words(info, words, 3);
}

static void add_depth(vorn_rendering_info *info, const vorn_resource_usage *usage) {
    vorn_resource_node *node = vorn__first_version(usage->node);
    vorn_depth_attachment *depth = &info->depth;
    depth->layout = usage->layout;
    depth->load_op = usage->load_op;
    depth->store_op = usage->store_op;
    depth->format = node->image.info.format;
    depth->view = &node->image_view;
    for (u32 i = 0; i < 4; ++i) depth->clear_value[i] = usage->clear_value[i];
    depth->present = 1;
    info->depth_format = depth->format;
    describe_area(info, node, !vorn__vector_count(info->color_attachments));
    if (sample_count(node) > 1) info->samples = sample_count(node);
    u32 words[5] = {depth->layout, 0, depth->load_op, depth->store_op, depth->format};
    hash_words(info, words, 5);
}

// In a multisampled group, a single-sample colour output receives the resolve.
static void choose_resolve_target(const vorn_pass_group *group, vorn_resource_usage *usage) {
    if (!(group->flags & VORN_PASS_MULTISAMPLED)) return;
    vorn_resource_node *node = vorn__first_version(usage->node);
    if (!(node->kind & VORN_RESOURCE_DEPTH) && sample_count(node) == 1) usage->kind = VORN_USAGE_RESOLVE_TARGET;
}

// A group that only tests against depth reads it as a read-only attachment.
static void add_read_only_depth(vorn_pass_group *group, vorn_rendering_info *info) {
    vorn_resource_usage *inputs = vorn__usages(group->inputs);
    for (u32 i = 0; i < vorn__usage_count(group->inputs) && !info->depth.present; ++i)
        if (inputs[i].kind == VORN_USAGE_DEPTH_READ_ONLY) add_depth(info, &inputs[i]);
}

void vorn__build_group_rendering_info(vorn_frame_graph *graph, vorn_pass_group *group, vorn_rendering_info *info) {
    vorn_frame_graph_builder *builder = vorn__current_builder();
    vorn_linear_arena *arena = builder ? builder->arena : nullptr;
    if (!arena) {
        vorn__uses_out_of_memory(graph);
        return;
    }
    info->hash = 0;
    info->samples = 1;
    vorn_resource_usage *outputs = vorn__usages(group->outputs);
    for (u32 i = 0; i < vorn__usage_count(group->outputs); ++i) {
        vorn_resource_usage *usage = &outputs[i];
        if (!vorn__is_image_resource(usage->node)) continue;
        choose_resolve_target(group, usage);
        if (usage->kind == VORN_USAGE_COLOR_ATTACHMENT) add_color(graph, arena, group, info, usage);
        else if (usage->kind == VORN_USAGE_RESOLVE_TARGET) add_resolve(graph, arena, group, info, usage);
        else if (usage->kind == VORN_USAGE_DEPTH_ATTACHMENT) add_depth(info, usage);
    }
    add_read_only_depth(group, info);
}

void vorn__build_rendering_infos(vorn_frame_graph_builder *builder) {
    vorn_frame_graph *graph = builder->graph;
    for (u32 i = 0; i < vorn__vector_count(graph->execution_order); ++i) {
        vorn_pass_group *group = graph->execution_order[i];
        if (group->rendering.attachment_flag) vorn__build_group_rendering_info(graph, group, &group->rendering);
    }
}
