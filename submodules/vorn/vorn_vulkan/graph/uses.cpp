// The second half of compilation: walks the pass groups in the order they
// run and decides everything that depends on that order: each resource's
// lifetime and list of uses, where the swapchain's image-available semaphore
// is waited on and its render-finished semaphore signalled, which groups
// create and free each transient, how transients that may share memory wait
// for one another, and the transients' placement records. Barriers and
// rendering info follow (barriers.cpp, rendering_info.cpp).
#include "uses.h"

#include "../backend/platform_table.h"
#include "../device/device.h"

// Gives null when the graph's command list has no device, so a caller has to test the result
// before using it.
vorn_platform *vorn__graph_platform(vorn_frame_graph *graph) {
    vorn_device *device = graph->command_list.device;
    return device ? device->platform : nullptr;
}

// Goes through the builder only while the current builder is compiling this very graph. Otherwise
// the status bit alone records the failure, so an unrelated builder is never charged with it.
void vorn__uses_out_of_memory(vorn_frame_graph *graph) {
    vorn_frame_graph_builder *builder = vorn__current_builder();
    if (builder && builder->graph == graph) vorn__graph_out_of_memory(builder);
    else graph->status |= VORN_GRAPH_INVALID;
}

// Marks the failure and yields 0, so a compile step can end with one return statement.
static i32 stop(vorn_frame_graph *graph) {
    vorn__uses_out_of_memory(graph);
    return 0;
}

// ---------------------------------------------------------------------------
// Execution order and uses

// An input read from a version written on another queue slot makes the
// reading batch's cross-queue wait include the input's stage.
static void note_cross_queue_read(vorn_frame_graph *graph, vorn_queue_batch *batch, u32 slot,
                                  const vorn_resource_usage *usage) {
    // A negative writer_group means no group wrote this version, so there is nothing to wait for.
    // The test has to come before the cast to u64, which would turn -1 into a huge group index.
    i32 writer = usage->node->writer_group;
    if (writer < 0) return;
    if (vorn__queue_slot(vorn__group_at(graph, (u64)writer)->assigned_queue_type_bit) != slot)
        batch->cross_queue_wait_stages |= usage->stage;
}

// Widens the resource's lifetime to execution index n and appends the use.
static i32 record_use(vorn_frame_graph_builder *builder, vorn_pass_group *group, u64 group_index, u32 n,
                      const vorn_resource_usage *usage) {
    // Uses of every version are filed on the first version, because versions share one memory
    // range and so need one lifetime and one list. Looking for uses on a later version finds
    // nothing.
    vorn_resource_node *first = vorn__first_version(usage->node);
    // VORN_NO_USE marks a resource not seen yet and is tested explicitly, so the result does not
    // depend on how that marker compares with n.
    if (first->first_use == VORN_NO_USE || n < first->first_use) first->first_use = n;
    if (n > first->last_use) first->last_use = n;
    vorn_execution_usage use = {group_index, *usage, group->assigned_family, group->execution_position, 0};
    return vorn__arena_push(builder->arena, &first->uses, use) != nullptr;
}

// Records inputs before outputs, so one group's uses of a resource sit side by side in its list.
// wait_for_swapchain relies on that order for the first use, and accumulate_last_use relies on the
// uses being adjacent.
static i32 record_group_uses(vorn_frame_graph_builder *builder, vorn_queue_batch *batch, u32 slot, u64 group_index,
                             u32 n) {
    vorn_frame_graph *graph = builder->graph;
    vorn_pass_group *group = vorn__group_at(graph, group_index);
    vorn_resource_usage *inputs = vorn__usages(group->inputs);
    for (u32 i = 0; i < vorn__usage_count(group->inputs); ++i) {
        note_cross_queue_read(graph, batch, slot, &inputs[i]);
        if (!record_use(builder, group, group_index, n, &inputs[i])) return 0;
    }
    vorn_resource_usage *outputs = vorn__usages(group->outputs);
    for (u32 i = 0; i < vorn__usage_count(group->outputs); ++i)
        if (!record_use(builder, group, group_index, n, &outputs[i])) return 0;
    return 1;
}

// Numbers the groups across the whole graph: n runs on over batches and waves. With two groups in
// slot 0 and one in slot 1 of wave 0, they get 0, 1 and 2. That number is also the group's index
// in execution_order, which first_use and last_use refer to later.
static i32 record_execution_order(vorn_frame_graph_builder *builder) {
    vorn_frame_graph *graph = builder->graph;
    u32 n = 0;
    for (u32 w = 0; w < vorn__vector_count(graph->waves); ++w) {
        for (u32 slot = 0; slot < VORN_QUEUE_SLOTS; ++slot) {
            vorn_queue_batch *batch = &graph->waves[w].batches[slot];
            if (!batch->tag) continue;
            for (u32 place = 0; place < vorn__vector_count(batch->groups); ++place, ++n) {
                vorn_pass_group *group = vorn__group_at(graph, batch->groups[place]);
                // Packs the slot from bit 24, the wave in bits 16 to 23 and the place in the low
                // 16 bits: wave 2, slot 1, place 3 gives 0x01020003. The parts stay separate only
                // with fewer than 256 waves and at most 65536 groups in a batch.
                group->execution_position = w << 16 | slot << 24 | place;
                if (!vorn__arena_push(builder->arena, &graph->execution_order, group)) return 0;
                if (!record_group_uses(builder, batch, slot, batch->groups[place], n)) return 0;
            }
        }
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Swapchain wait and present signal

static u32 family_capabilities(vorn_frame_graph *graph, u32 family) {
    // A missing device, a family out of range or an empty family record all give 0, meaning no
    // capabilities. Callers then end up at TOP_OF_PIPE for any stage that needs a particular kind
    // of queue.
    vorn_device *device = graph->command_list.device;
    if (!device || family >= vorn__vector_count(device->queue_lists.families)) return 0;
    vorn_queue_family *record = device->queue_lists.families[family];
    return record ? record->capabilities : 0;
}

// The stage mask when every bit is one the family can wait in, else TOP_OF_PIPE.
static u32 valid_stage_for_family(u32 stage, u32 capabilities) {
    // The mask is kept or replaced as a whole, never trimmed. On a family with compute but no
    // graphics, 0x80 | 0x800 fails because of 0x80 and becomes TOP_OF_PIPE, although 0x800 alone
    // would pass. Bits that none of the tests cover go through unchanged.
    const u32 graphics_bits = 0x4 | 0x8 | 0x10 | 0x20 | 0x40 | 0x80 | 0x100 | 0x200 | 0x400 | 0x8000 | 0x20000;
    bool graphics = capabilities & VORN_QUEUE_GRAPHICS, compute = capabilities & VORN_QUEUE_COMPUTE;
    bool valid = true;
    if ((stage & graphics_bits) && !graphics) valid = false;
    if ((stage & 0x2u) && !graphics && !compute) valid = false;
    if ((stage & VORN_STAGE_COMPUTE_SHADER) && !compute) valid = false;
    if ((stage & VORN_STAGE_TRANSFER) && !(capabilities & 7u)) valid = false;
    return valid ? stage : VORN_STAGE_TOP_OF_PIPE;
}

// The two lists grow in step: entry i of one belongs to stage i of the other. A failed second push
// leaves them uneven, which is tolerable only because 0 makes the compilation stop.
static i32 add_semaphore(vorn_linear_arena *arena, vorn_vector<vorn_wave_semaphore> *entries,
                         vorn_vector<u32> *stages, u32 kind, u32 stage) {
    vorn_wave_semaphore entry = {};
    entry.kind = kind;
    if (!vorn__arena_push(arena, entries, entry)) return 0;
    return vorn__arena_push(arena, stages, stage) != nullptr;
}

// The first used batch of wave 0 waits for an image nobody uses, in the
// earliest stage its family has of transfer, compute, top of pipe.
static i32 wait_for_unused_swapchain(vorn_frame_graph_builder *builder) {
    vorn_frame_graph *graph = builder->graph;
    // The graph is marked invalid, yet the function reports success unless the arena runs out, so
    // the later compile steps still run.
    graph->status |= VORN_GRAPH_INVALID;
    if (!vorn__vector_count(graph->waves)) return 1;
    for (u32 slot = 0; slot < VORN_QUEUE_SLOTS; ++slot) {
        vorn_queue_batch *batch = &graph->waves[0].batches[slot];
        if (!batch->tag) continue;
        u32 capabilities = family_capabilities(graph, batch->queue_family);
        // Tested in order, so a family with graphics, compute and transfer bits waits in the
        // transfer stage.
        u32 stage = (capabilities & VORN_QUEUE_TRANSFER)  ? VORN_STAGE_TRANSFER
                    : (capabilities & VORN_QUEUE_COMPUTE) ? VORN_STAGE_COMPUTE_SHADER
                                                          : VORN_STAGE_TOP_OF_PIPE;
        // Returning from inside the loop keeps this to one batch: the semaphore of a swapchain
        // acquire is binary, and one signal can satisfy only one wait.
        return add_semaphore(builder->arena, &batch->waits, &batch->wait_stage_masks, VORN_WAVE_WAIT_IMAGE_AVAILABLE,
                             stage);
    }
    return 1;
}

static i32 wait_for_swapchain(vorn_frame_graph_builder *builder) {
    vorn_frame_graph *graph = builder->graph;
    vorn_resource_node *node = graph->swapchain_node;
    if (!node || !vorn__vector_count(node->uses)) return wait_for_unused_swapchain(builder);
    // The first use in execution order; a group's inputs come before its outputs.
    const vorn_execution_usage *first = &node->uses[0];
    vorn_queue_batch *batch = vorn__position_batch(graph, first->position);
    u32 stage = valid_stage_for_family(first->usage.stage, family_capabilities(graph, batch->queue_family));
    node->last_stage = stage;  // the image's first barrier starts where the acquire is waited on
    return add_semaphore(builder->arena, &batch->waits, &batch->wait_stage_masks, VORN_WAVE_WAIT_IMAGE_AVAILABLE,
                         stage);
}

// Having nothing to present is not an error: a negative or out-of-range present_wave, an unused
// batch or one without a swapchain returns 1 and adds no signal. Only the batch in queue slot 0 of
// the present wave is considered.
static i32 signal_present(vorn_frame_graph_builder *builder) {
    vorn_frame_graph *graph = builder->graph;
    if (graph->present_wave < 0 || (u32)graph->present_wave >= vorn__vector_count(graph->waves)) return 1;
    vorn_queue_batch *batch = &graph->waves[graph->present_wave].batches[0];
    if (!batch->tag || !batch->swapchain) return 1;
    return add_semaphore(builder->arena, &batch->signals, &batch->signal_stage_masks,
                         VORN_WAVE_SIGNAL_RENDER_FINISHED, VORN_STAGE_BOTTOM_OF_PIPE);
}

static i32 place_swapchain_semaphores(vorn_frame_graph_builder *builder) {
    // Without an imported swapchain neither semaphore is placed. Both helpers return 1 when they
    // have nothing to add, so 0 from here means the arena ran out.
    if (!(builder->graph->flags & VORN_GRAPH_SWAPCHAIN_IMPORTED)) return 1;
    return wait_for_swapchain(builder) && signal_present(builder);
}

// ---------------------------------------------------------------------------
// Transient lists

static i32 list_transient(vorn_frame_graph_builder *builder, vorn_resource_node *node) {
    vorn_frame_graph *graph = builder->graph;
    u32 groups = vorn__vector_count(graph->execution_order);
    // These checks guard the indexing below, since first_use and last_use are both used as indices
    // into execution_order. A transient used from 2 to 5 is created by group 2 and freed by group
    // 5; one used by a single group lands on both lists of that group. One that fails the checks
    // is counted as unused and gets no memory, which still counts as success.
    bool created = vorn__resource_used(node) && node->first_use != VORN_NO_USE &&
                   node->first_use <= node->last_use && node->last_use < groups;
    if (!created) {
        graph->unused_transient_count += 1;
        return 1;
    }
    if (!vorn__arena_push(builder->arena, &graph->execution_order[node->first_use]->creates, node)) return 0;
    return vorn__arena_push(builder->arena, &graph->execution_order[node->last_use]->frees, node) != nullptr;
}

static i32 list_transients(vorn_frame_graph_builder *builder) {
    vorn_frame_graph *graph = builder->graph;
    for (u32 i = 0; i < graph->resources.count; ++i) {
        vorn_resource_node *node = (vorn_resource_node *)vorn__bucket_at(&graph->resources, i);
        if (!vorn__is_first_version(node)) continue;  // later versions share the first one's memory
        if ((node->flags & VORN_RESOURCE_TRANSIENT) && !list_transient(builder, node)) return 0;
        // Applies to transient and other resources alike, whether or not a group uses them.
        if ((node->buffer_callback || node->image_callback) &&
            !vorn__arena_push(builder->arena, &graph->callback_resources, node))
            return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Alias synchronisation

// Stages and write accesses of transients whose life ended in the current
// run of groups of one wave and queue slot.
struct alias_accumulators {
    // Images and buffers are summed apart because their memory comes from different arena
    // categories, so an image never takes over the range of a buffer. Device-local and
    // host-visible buffers do share one sum, which can only make a wait wider than needed.
    u32 image_stage;
    u32 image_access;
    u32 buffer_stage;
    u32 buffer_access;
};

// ORs every use the freeing group made of the node into the accumulators.
static void accumulate_last_use(alias_accumulators *sums, vorn_resource_node *node) {
    u32 count = vorn__vector_count(node->uses);
    if (!count) return;
    u64 group = node->uses[count - 1].group;
    // Uses were appended in execution order, so the last group's are at the tail. For uses by
    // groups 4, 7 and 7 the loop takes the two of group 7 and stops at 4.
    for (u32 i = count; i > 0 && node->uses[i - 1].group == group; --i) {
        const vorn_resource_usage *usage = &node->uses[i - 1].usage;
        // Stages are kept for reads and writes, but accesses only for writes: new contents must
        // wait until an old read has finished, while a read leaves no data to make available.
        u32 *stage = vorn__is_image_resource(node) ? &sums->image_stage : &sums->buffer_stage;
        u32 *access = vorn__is_image_resource(node) ? &sums->image_access : &sums->buffer_access;
        *stage |= usage->stage;
        *access |= vorn__writes(usage->access);
    }
}

// Memory ranges are not chosen until execution, so which transients will really share one is
// unknown here. Each created transient therefore waits for every transient of its kind already
// freed in the same run, whether or not they end up overlapping.
static void synchronise_aliases(vorn_frame_graph *graph) {
    alias_accumulators sums = {};
    // Masked positions have zero low bits and can never equal this start value, so the first group
    // always begins a new run.
    u32 run = 0xFFFFFFFFu;  // wave and queue slot of the current run
    for (u32 i = 0; i < vorn__vector_count(graph->execution_order); ++i) {
        vorn_pass_group *group = graph->execution_order[i];
        // The sums cover one wave and queue slot only. Dropping the low 16 bits removes the place,
        // so 0x01020003 and 0x01020004 belong to the same run.
        if ((group->execution_position & 0xFFFF0000u) != run) sums = {};
        run = group->execution_position & 0xFFFF0000u;
        // Creates are handled before frees because a transient freed by this group is still alive
        // while the group runs. It cannot share memory with one created here, so it must not add
        // to that one's wait.
        for (u32 c = 0; c < vorn__vector_count(group->creates); ++c) {
            vorn_resource_node *node = group->creates[c];
            node->alias_stage |= vorn__is_image_resource(node) ? sums.image_stage : sums.buffer_stage;
            node->alias_access |= vorn__is_image_resource(node) ? sums.image_access : sums.buffer_access;
        }
        for (u32 f = 0; f < vorn__vector_count(group->frees); ++f) accumulate_last_use(&sums, group->frees[f]);
    }
}

// ---------------------------------------------------------------------------
// Transient placements

static vorn_transient_placement describe_placement(vorn_frame_graph *graph, vorn_resource_node *node) {
    vorn_transient_placement placement = {};
    placement.node = node;
    if (vorn__is_image_resource(node)) {
        // An image's category is 2 plus its Vulkan memory type, which is not worked out here, so
        // -1 leaves it open. Alignment likewise stays 0 for images.
        placement.category = -1;
        placement.declared_mip_levels = node->image.info.mip_levels;
    } else {
        placement.category = (node->buffer_info.memory_properties & 0x2u) ? 1 : 0;  // HOST_VISIBLE
        placement.alignment = graph->command_list.device ? graph->command_list.device->buffer_alignment : 256;
    }
    // Both lookups are in range because only nodes from a creates list get here, and
    // list_transient checked their indices first.
    u32 first = graph->execution_order[node->first_use]->execution_position;
    u32 last = graph->execution_order[node->last_use]->execution_position;
    placement.first_index = node->first_use;
    placement.last_index = node->last_use;
    // Wave and slot in one number, so a single comparison tells whether two ends fall in the same
    // batch: wave 2, slot 1 gives 0x0102.
    placement.first_wave_queue = vorn__position_wave(first) | vorn__position_slot(first) << 8;
    placement.last_wave_queue = vorn__position_wave(last) | vorn__position_slot(last) << 8;
    placement.first_wave = vorn__position_wave(first);
    placement.last_wave = vorn__position_wave(last);
    return placement;
}

static i32 place_transients(vorn_frame_graph_builder *builder) {
    vorn_frame_graph *graph = builder->graph;
    // Clears every node, later versions included, so -1 reliably means that a node has no
    // placement record of its own.
    for (u32 i = 0; i < graph->resources.count; ++i)
        ((vorn_resource_node *)vorn__bucket_at(&graph->resources, i))->transient_index = -1;
    for (u32 g = 0; g < vorn__vector_count(graph->execution_order); ++g) {
        vorn_pass_group *group = graph->execution_order[g];
        for (u32 c = 0; c < vorn__vector_count(group->creates); ++c) {
            vorn_resource_node *node = group->creates[c];
            // Taken before the push, so the count is the index the new record will get. Walking
            // the groups in execution order also leaves the records sorted by first_index.
            node->transient_index = (i32)vorn__vector_count(graph->transients);
            if (!vorn__arena_push(builder->arena, &graph->transients, describe_placement(graph, node))) return 0;
        }
    }
    return 1;
}

// ---------------------------------------------------------------------------

i32 vorn__compile_uses_and_barriers(vorn_frame_graph_builder *builder) {
    // The order matters: the recorded uses feed the semaphores and the transient lists, and those
    // lists feed both alias synchronisation and placement. The swapchain wait must also come
    // before the barriers, as it sets the stage the image's first barrier starts from.
    vorn_frame_graph *graph = builder->graph;
    if (!record_execution_order(builder)) return stop(graph);
    if (!place_swapchain_semaphores(builder)) return stop(graph);
    if (!list_transients(builder)) return stop(graph);
    synchronise_aliases(graph);
    if (!place_transients(builder)) return stop(graph);
    // These last two steps return nothing and report a full arena through the graph's status. A
    // result of 1 therefore does not prove that the graph can be executed; the status has to be
    // checked too.
    vorn__add_resource_barriers(builder);
    vorn__build_rendering_infos(builder);
    return 1;
}
