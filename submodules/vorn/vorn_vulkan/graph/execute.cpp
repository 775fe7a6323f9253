// Executing a compiled frame graph once: the resources with callbacks get
// this execution's buffers and views, the transients are placed, then wave by
// wave and queue slot by queue slot each batch's groups are recorded into a
// command buffer of the batch's command-queue record between their barriers
// and the batch is submitted. Afterwards the per-execution state of the
// resources is reset and what the execution borrowed is retired.
#include "execute.h"

#include "../backend/platform_table.h"
#include "../debug/overlay.h"
#include "../debug/profiler.h"
#include "../device/device.h"
#include "../device/frame.h"
#include "compile.h"
#include "declare.h"
#include "transients.h"

#include <cstring>

// Default stages of the queue slots' work: graphics, compute, transfer.
static constexpr u32 QUEUE_STAGES[VORN_QUEUE_SLOTS] = {0x1004u, 0x800u, 0x1000u};
// Vulkan bind points.
static constexpr u32 BIND_GRAPHICS = 0, BIND_COMPUTE = 1;
static constexpr u32 TRANSFER_SLOT = 2;

namespace {

struct execution {
    vorn_context *context;
    vorn_frame_graph *graph;
    vorn_platform *platform;
    vorn_linear_arena *arena;  // per-execution records
    vorn_vk_submission_batch *submission;
    vorn_graph_map used_records;
    u32 submitted;  // batches submitted so far
};

}  // namespace

// --- Release lists of graphs with lists of their own ---

// Appends every entry of `from` to `to` and frees `from`; false when `to`
// cannot grow (both are then as they were).
template <class T> static bool move_entries(vorn_allocator *allocator, vorn_vector<T> *to, vorn_vector<T> *from) {
    u32 count = vorn__vector_count(*from);
    if (!count) {
        vorn__vector_release(allocator, from);
        return true;
    }
    u32 wanted = vorn__vector_count(*to) + count;
    u32 capacity = vorn__vector_capacity(*to);
    if (wanted > capacity && !vorn__vector_reserve_for(allocator, to, wanted > capacity + capacity / 2 ? wanted : capacity + capacity / 2))
        return false;
    for (u32 i = 0; i < count; ++i) vorn__vector_push_value(allocator, to, (*from)[i]);
    vorn__vector_release(allocator, from);
    return true;
}

void vorn__hand_over_release_lists(vorn_context *context, vorn_frame_graph *graph) {
    if (!context || !graph || !graph->release_lists || graph->release_lists == context->release_lists) return;
    u32 fif = context->current_fif & 1;
    vorn_release_lists *from = &graph->release_lists[fif];
    vorn_release_lists *to = &context->release_lists[fif];
    vorn_allocator *allocator = context->allocator;
    bool moved = move_entries(allocator, &to->bindless, &from->bindless) &&
                 move_entries(allocator, &to->transient_images, &from->transient_images) &&
                 move_entries(allocator, &to->view_arrays, &from->view_arrays) &&
                 move_entries(allocator, &to->retired_views, &from->retired_views) &&
                 move_entries(allocator, &to->arena_backings, &from->arena_backings) &&
                 move_entries(allocator, &to->borrowed_arenas, &from->borrowed_arenas) &&
                 move_entries(allocator, &to->objects, &from->objects);
    if (moved) return;
    // What could not be moved is released once nothing can use it any more.
    vorn_WaitForIdleDevice(context->device);
    vorn__run_release_lists(context, from);
    vorn__free_release_list_arrays(allocator, from);
}

// --- Before the waves ---

// Graphs of different submission shapes do not share semaphore values: the
// device finishes the earlier one's work first.
static void check_signature(vorn_context *context, vorn_frame_graph *graph) {
    if (context->graph_executed && context->last_graph_signature != graph->signature)
        vorn_WaitForIdleDevice(context->device);
    context->last_graph_signature = graph->signature;
    context->graph_executed = 1;
}

// A graph that draws into the swapchain signals the timeline of the frame in
// flight it runs in and waits for the other one, whichever frame compiled it.
static void point_timelines(vorn_context *context, vorn_frame_graph *graph) {
    if (!(graph->flags & VORN_GRAPH_SWAPCHAIN_IMPORTED)) return;
    u32 fif = context->current_fif & 1;
    if (graph->signal_timeline) graph->signal_timeline = &context->frame_timelines[fif];
    if (graph->wait_timeline) graph->wait_timeline = &context->frame_timelines[fif ^ 1];
}

static void update_resources(vorn_context *context, vorn_frame_graph *graph) {
    for (u32 i = 0; i < vorn__vector_count(graph->callback_resources); ++i) {
        vorn_resource_node *node = graph->callback_resources[i];
        if (!node) continue;
        if (node->buffer_callback) node->buffer = node->buffer_callback(context, node);
        else if (node->image_callback) node->image_view = node->image_callback(context, node);
    }
}

// --- After the waves ---

static vorn_resource_node *resource_at(vorn_frame_graph *graph, u32 i) {
    return (vorn_resource_node *)vorn__bucket_at(&graph->resources, i);
}

// Bindless indices are taken afresh by the next execution (those taken now
// are queued for release), and per-mip views go with this frame in flight.
static void reset_resources(vorn_context *context, vorn_frame_graph *graph) {
    for (u32 i = 0; i < graph->resources.count; ++i) {
        vorn_resource_node *node = resource_at(graph, i);
        for (u32 b = 0; b < VORN_IMAGE_BINDLESS_SLOTS; ++b) {
            node->bindless[b] = -1;
            node->mip_bindless[b] = nullptr;
        }
        if (!node->mip_views) continue;
        vorn__retire_transient_view(context, graph, node->mip_views);
        node->mip_views = nullptr;
    }
}

static void retire(execution *run) {
    vorn_BeginCPUProfileZone(run->context, "Reset Resources");
    reset_resources(run->context, run->graph);
    vorn_EndCPUProfileZone(run->context);
    vorn_BeginCPUProfileZone(run->context, "Retire Transient Views");
    if (!(run->graph->flags & VORN_GRAPH_CACHED)) vorn__retire_graph_views(run->context, run->graph);
    vorn__retire_transient_arenas(run->context, run->graph);
    vorn_EndCPUProfileZone(run->context);
    // Lists of a graph begun outside a frame go with the frame in flight that
    // ran it; an immediate graph's are the flush's to release.
    if (!(run->graph->flags & VORN_GRAPH_IMMEDIATE)) vorn__hand_over_release_lists(run->context, run->graph);
}

// Marks this execution as failed; the next execution of the graph runs again.
static void fail_run(vorn_frame_graph *graph, u32 status_bit) {
    graph->status |= status_bit;
    graph->run_status |= status_bit;
}

void vorn__forget_failed_run(vorn_frame_graph *graph) {
    graph->status &= ~graph->run_status;
    graph->run_status = 0;
}

// Work already submitted is waited for on the semaphores it signals, so that
// no queue is held meanwhile; the whole device is waited for only when that
// wait cannot be had.
static void wait_for_submitted(execution *run) {
    vorn_platform *platform = run->platform;
    if (platform->wait_graph_submissions && platform->wait_graph_submissions(run->graph) == 0) return;
    vorn_WaitForIdleDevice(run->context->device);
}

// A command buffer that could not begin or a submission that failed: work
// already submitted is finished before anything it uses is retired.
static i32 fail(execution *run) {
    if (run->submitted) wait_for_submitted(run);
    run->graph->command_list.render_pass_active = 0;
    run->graph->command_list.current_pass = nullptr;
    retire(run);
    run->context->flags |= VORN_CONTEXT_WAIT_FAILED;
    return 0;
}

// --- Recording ---

static void bind_sets(execution *run, u32 bind_point) {
    vorn_frame_graph *graph = run->graph;
    u32 count = vorn__vector_count(graph->descriptor_sets);
    if (!count || !graph->descriptor_layout || !run->platform->bind_descriptor_sets) return;
    run->platform->bind_descriptor_sets(&graph->command_list, bind_point, graph->descriptor_layout,
                                        graph->descriptor_sets, count, 0);
}

static bool legacy_render_passes(const execution *run) {
    return (run->context->device->flags & VORN_DEVICE_FLAG_LEGACY_RENDER_PASSES) != 0;
}

// The part of the group's rendering state pipelines are built for.
static void set_render_target(vorn_command_list *list, const vorn_rendering_info *rendering) {
    vorn_render_target_info target = {};
    u32 count = vorn__vector_count(rendering->color_formats);
    target.color_count = count < 8 ? count : 8;
    for (u32 i = 0; i < target.color_count; ++i) target.color_formats[i] = rendering->color_formats[i];
    target.depth_format = rendering->depth_format;
    target.samples = rendering->samples ? rendering->samples : 1;
    target.view_mask = rendering->view_mask;
    target.key = rendering->hash;
    list->render_target = target;
}

// Begins the group's rendering scope when it has attachments; true when begun.
static bool begin_rendering(execution *run, vorn_pass_group *group) {
    vorn_command_list *list = &run->graph->command_list;
    if (!group->rendering.attachment_flag || !run->platform->begin_render_pass) return false;
    if (!run->platform->begin_render_pass(list, &group->rendering)) return false;
    if (legacy_render_passes(run)) {
        bind_sets(run, BIND_GRAPHICS);
        bind_sets(run, BIND_COMPUTE);
    }
    set_render_target(list, &group->rendering);
    list->render_pass_active = 1;
    return true;
}

static void run_passes(execution *run, vorn_pass_group *group, bool rendering) {
    vorn_command_list *list = &run->graph->command_list;
    for (u32 i = 0; i < vorn__vector_count(group->passes); ++i) {
        vorn_pass_node *pass = group->passes[i];
        // Graphics passes draw into the group's attachments: without a
        // rendering scope there is nothing to draw into.
        if (!pass || (pass->queue_type == VORN_PASS_TYPE_GRAPHICS && !rendering)) continue;
        list->current_pass = pass;
        list->graph = run->graph;
        list->render_target.key = group->rendering.hash;
        if (pass->task) pass->task(list, pass->task_user_data);
    }
    list->current_pass = nullptr;
}

static void record_group(execution *run, vorn_pass_group *group) {
    vorn_command_list *list = &run->graph->command_list;
    run->platform->record_acquire_barriers(list, group);
    u32 query = vorn__begin_group_gpu_zone(list, group, group->assigned_queue_type_bit);
    bool rendering = begin_rendering(run, group);
    vorn_BeginCPUProfileZone(run->context, "%s", vorn__group_zone_name(group));
    run_passes(run, group, rendering);
    vorn_EndCPUProfileZone(run->context);
    vorn__draw_overlays_for_group(list, group, rendering);
    if (rendering) {
        run->platform->end_render_pass(list);
        list->render_pass_active = 0;
    }
    // Outside the rendering scope, where a multiview scope would write one
    // query per view.
    vorn__end_group_gpu_zone(list, query);
    run->platform->record_release_barriers(list, group);
}

static bool begin_batch(execution *run, vorn_queue_batch *batch, u32 wave, u32 slot) {
    vorn_command_list *list = &run->graph->command_list;
    vorn__begin_frame_use(run->context, batch->command_buffer);
    list->wave_index = wave;
    list->queue_index = slot;
    list->queue_stage_mask = QUEUE_STAGES[slot];
    list->render_pass_active = 0;
    list->gpu_timestamps = vorn__gpu_timestamps(run->context);
    if (!run->platform->get_context_command_buffer(list, batch->command_buffer)) return false;
    if (!run->platform->begin_command_buffer(list)) return false;
    if (slot == TRANSFER_SLOT) return true;
    // With legacy render passes the graphics sets are bound in each rendering scope.
    if (slot == 0 && !legacy_render_passes(run)) bind_sets(run, BIND_GRAPHICS);
    bind_sets(run, BIND_COMPUTE);
    return true;
}

// Tells the frame's end what a submitted batch did with the swapchain's
// semaphores, so that it neither waits for the acquire a second time nor
// leaves a signalled image unpresented when a later batch fails.
static void note_swapchain_semaphores(vorn_context *context, const vorn_frame_graph *graph,
                                      const vorn_queue_batch *batch) {
    if (!graph->swapchain) return;
    for (u32 i = 0; i < vorn__vector_count(batch->waits); ++i)
        if (batch->waits[i].kind == VORN_WAVE_WAIT_IMAGE_AVAILABLE) context->flags |= VORN_CONTEXT_IMAGE_WAIT_SUBMITTED;
    for (u32 i = 0; i < vorn__vector_count(batch->signals); ++i)
        if (batch->signals[i].kind == VORN_WAVE_SIGNAL_RENDER_FINISHED)
            context->flags |= VORN_CONTEXT_RENDER_FINISHED_SIGNALLED;
}

static bool run_batch(execution *run, vorn_queue_batch *batch, u32 wave, u32 slot) {
    vorn_frame_graph *graph = run->graph;
    if (!batch->command_buffer || !begin_batch(run, batch, wave, slot)) return false;
    for (u32 i = 0; i < vorn__vector_count(batch->groups); ++i) {
        vorn_pass_group *group = vorn__group_at(graph, batch->groups[i]);
        if (group->flags & VORN_GROUP_SYNC) break;
        graph->command_list.wave_index = wave;
        graph->command_list.queue_index = slot;
        vorn_BeginCPUProfileZone(run->context, "Pass %i", (i32)i);
        record_group(run, group);
        vorn_EndCPUProfileZone(run->context);
    }
    if (run->platform->end_command_buffer(&graph->command_list) != 0) {
        fail_run(graph, VORN_GRAPH_SUBMISSION_FAILED);
        return false;
    }
    vorn_BeginCPUProfileZone(run->context, "Submit Batch");
    bool submitted = run->platform->submit_batch(graph, run->submission, batch, &run->used_records, run->arena);
    vorn_EndCPUProfileZone(run->context);
    if (!submitted) {
        fail_run(graph, VORN_GRAPH_SUBMISSION_FAILED);
        return false;
    }
    run->submitted += 1;
    note_swapchain_semaphores(run->context, graph, batch);
    return true;
}

static bool run_wave(execution *run, u32 wave) {
    vorn_wave_submission *submission = &run->graph->waves[wave];
    u32 used[VORN_QUEUE_SLOTS] = {};
    for (u32 slot = 0; slot < VORN_QUEUE_SLOTS; ++slot) {
        vorn_queue_batch *batch = &submission->batches[slot];
        if (!batch->tag) continue;
        // A batch that fails leaves its zones to the execution's unwinding.
        vorn_BeginCPUProfileZone(run->context, "Queue %i", (i32)slot);
        if (!run_batch(run, batch, wave, slot)) return false;
        vorn_EndCPUProfileZone(run->context);
        used[slot] = 1;
    }
    run->platform->add_frame_graph_semaphores(run->arena, run->graph, used, run->submission);
    return true;
}

// --- Executing ---

static bool can_execute(vorn_context *context, vorn_frame_graph *graph) {
    if (!vorn__has_tag(context, VORN_KIND_CONTEXT) || !vorn__has_tag(graph, VORN_KIND_FRAME_GRAPH)) return false;
    // Nothing more is submitted to a lost device.
    if (!context->device || vorn_IsDeviceLost(context->device)) return false;
    vorn_platform *p = context->device->platform;
    return p && p->new_submission_batch && p->get_context_command_buffer && p->begin_command_buffer &&
           p->end_command_buffer && p->record_acquire_barriers && p->record_release_barriers && p->submit_batch &&
           p->add_frame_graph_semaphores && p->end_render_pass;
}

vorn_linear_arena *vorn__execution_arena(vorn_context *context, vorn_frame_graph *graph) {
    vorn_frame_graph_builder *builder = vorn__current_builder();
    if (builder && builder->graph == graph && builder->context == context && builder->arena) return builder->arena;
    return &context->frame_arenas[context->current_fif & 1];
}

static i32 execute(vorn_context *context, vorn_frame_graph *graph) {
    execution run = {context, graph, context->device->platform, vorn__execution_arena(context, graph), nullptr, {}, 0};
    check_signature(context, graph);
    point_timelines(context, graph);
    run.submission = run.platform->new_submission_batch(run.arena);
    if (!run.submission) return fail(&run);
    graph->command_list.context = context;
    graph->command_list.device = context->device;
    vorn_BeginCPUProfileZone(context, "Update resources");
    update_resources(context, graph);
    vorn_EndCPUProfileZone(context);
    vorn_BeginCPUProfileZone(context, "Place Transients");
    i32 placed = vorn__place_transients(context, graph, run.arena);
    vorn_EndCPUProfileZone(context);
    if (!placed) {
        fail_run(graph, VORN_GRAPH_PLACEMENT_FAILED);
        retire(&run);
        return 0;
    }
    for (u32 w = 0; w < vorn__vector_count(graph->waves); ++w) {
        vorn_BeginCPUProfileZone(context, "Wave Submission %i", (i32)w);
        if (!run_wave(&run, w)) return fail(&run);
        vorn_EndCPUProfileZone(context);
    }
    retire(&run);
    graph->flags |= VORN_GRAPH_EXECUTED;
    return 1;
}

// Zones left open by a failure are closed with the execution's own.
i32 vorn__execute_frame_graph(vorn_context *context, vorn_frame_graph *graph) {
    if (!can_execute(context, graph)) return 0;
    u32 mark = vorn__cpu_profile_mark(context);
    vorn_BeginCPUProfileZone(context, "Run %s", graph->name ? graph->name : "");
    i32 executed = execute(context, graph);
    vorn__cpu_profile_unwind(context, mark);
    return executed;
}
