// Command buffers, pass-group barriers and queue-batch submission of frame
// graph execution.
#include "vk_submit.h"

#include "../debug/log.h"
#include "../device/frame_graph_semaphores.h"
#include "../graph/graph_memory.h"
#include "platform_table.h"
#include "vk_barriers.h"
#include "vk_images.h"
#include "vk_memory.h"
#include "vk_recording.h"
#include "vk_swapchain.h"

// Carries one frame-graph execution from command buffer to queue. A command list takes a primary
// buffer from its queue record, is begun, receives the acquire and release barriers of its pass
// groups, is ended, and is then submitted with the semaphores it waits for and signals. Pools,
// buffers and semaphores are picked by the frame slot. Each submission raises timeline counters,
// and the batch passed between waves is filled from those same counters, so it has to be refilled
// after one wave's submissions and before the next wave's. A failed submission puts its counters
// back.
static constexpr u32 STAMP_COMMAND_BUFFER = vorn__stamp_word(8, VORN_ALLOCATION_CATEGORY_RENDERER);

// Wraps the context's counter into the range of the per-frame arrays: with 3 frames in flight, a
// counter of 7 would give slot 1.
static u32 frame_slot(const vorn_context *context) { return context->current_fif % VORN_FRAMES_IN_FLIGHT; }

// The recorder is the address of a handle, not the handle itself, so it must be non-null before
// the result is read or written.
static VkCommandBuffer *recorder_slot(vorn_command_list *list) { return (VkCommandBuffer *)list->recorder; }

// --- Command buffers ---

// One more primary command buffer from the record's pool of frame in flight
// `fif`, appended to its list; null when it cannot be had (reported).
static VkCommandBuffer allocate_command_buffer(vorn_context *context, vorn_vk_context_queue *backend, u32 fif) {
    vorn_vk_device *vk = vorn__vk(context->device);
    VkCommandBufferAllocateInfo info = {VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    info.commandPool = backend->pools[fif];
    info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    info.commandBufferCount = 1;
    VkCommandBuffer buffer = VK_NULL_HANDLE;
    vorn__stamp(&context->stamp, STAMP_COMMAND_BUFFER);
    VkResult result = vkAllocateCommandBuffers(vk->device, &info, &buffer);
    if (result != VK_SUCCESS) {
        vorn__vk_store_result(vk, result);
        VORN_LOG_VK_RESULT(context->device, result);
        return VK_NULL_HANDLE;
    }
    // A buffer that is not in the list could never be found for reuse, so it goes back to the pool
    // at once when the list cannot grow.
    if (!vorn__vector_push_value(context->allocator, &backend->buffers[fif], buffer)) {
        vkFreeCommandBuffers(vk->device, backend->pools[fif], 1, &buffer);
        return VK_NULL_HANDLE;
    }
    return buffer;
}

// Hands out the slot's buffers in order and allocates only past the end. With 2 buffers and the
// cursor at 1, the second buffer is reused and the cursor becomes 2; the next call finds no buffer
// at 2, appends a third and leaves the cursor at 3.
i32 vorn__vk_get_context_command_buffer(vorn_command_list *list, vorn_context_queue *record) {
    if (!list || !list->recorder || !list->context || !record || !record->backend) return 0;
    vorn_context *context = list->context;
    u32 fif = frame_slot(context);
    vorn_vk_context_queue *backend = record->backend;
    VkCommandBuffer buffer = VK_NULL_HANDLE;
    // Reuse means the buffer will be begun again, which Vulkan forbids while it is still pending.
    // The cursor may therefore go back to the start only once the slot's earlier work has
    // finished.
    if (record->cursor < vorn__vector_count(backend->buffers[fif])) buffer = backend->buffers[fif][record->cursor];
    else buffer = allocate_command_buffer(context, backend, fif);
    if (!buffer) return 0;
    // Moved only once a buffer is in hand, so a failed call leaves the cursor, the current buffer
    // and the list's handle unchanged.
    record->cursor += 1;
    record->current[fif] = buffer;
    *recorder_slot(list) = buffer;
    return 1;
}

i32 vorn__vk_begin_command_buffer(vorn_command_list *list) {
    VkCommandBuffer buffer = vorn__vk_list_buffer(list);
    if (!buffer) return 0;
    VkCommandBufferBeginInfo info = {VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    // Promises the driver that this recording is submitted once; it has to be recorded again
    // before another submission.
    info.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    VkResult result = vkBeginCommandBuffer(buffer, &info);
    vorn__vk_store_result(vorn__vk(list->device), result);
    if (result != VK_SUCCESS) VORN_LOG_VK_RESULT(list->device, result);
    return result == VK_SUCCESS;
}

// Returns the VkResult itself, so 0 means success here, while beginning a buffer returns 1 for
// success. The result is neither stored nor logged here; that is left to the caller.
i32 vorn__vk_end_command_buffer(vorn_command_list *list) {
    VkCommandBuffer buffer = vorn__vk_list_buffer(list);
    if (!buffer) return VK_ERROR_INITIALIZATION_FAILED;
    return vkEndCommandBuffer(buffer);
}

// Ends rendering through the entry point kept by the device; without that pointer or a buffer,
// nothing is recorded.
void vorn__vk_end_render_pass(vorn_command_list *list) {
    VkCommandBuffer buffer = vorn__vk_list_buffer(list);
    vorn_vk_device *vk = list ? vorn__vk(list->device) : nullptr;
    if (buffer && vk && vk->cmd_end_rendering) vk->cmd_end_rendering(buffer);
}

// --- Barriers ---

// Graphics pipeline stages from vertex input to colour output.
#define STAGES_OF_GRAPHICS 0x87FCu

// The shader stages that run in the pipelines of `stages`: the vertex and
// fragment shaders for any graphics stage, the compute shader, or all
// commands; 0 for stages that run no shader (transfers, for instance).
static VkPipelineStageFlags2 shader_stages_of(VkPipelineStageFlags2 stages) {
    // All commands already includes the shader stages, so the mask needs no narrowing.
    if (stages & VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT) return VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    VkPipelineStageFlags2 shaders = stages & VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT;
    // Any graphics stage stands for its whole pipeline. Vertex input (0x4) with compute (0x800)
    // gives vertex, fragment and compute shaders, 0x888; transfer alone (0x1000) gives 0.
    if (stages & STAGES_OF_GRAPHICS)
        shaders |= VK_PIPELINE_STAGE_2_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT;
    return shaders;
}

// Writes a later shader may read through the global bindless set.
#define BINDLESS_VISIBLE_WRITES (VK_ACCESS_2_SHADER_WRITE_BIT | VK_ACCESS_2_TRANSFER_WRITE_BIT)

// Shaders reach every storage buffer through the global bindless set, so no
// one (the validation layer included) can tell which buffers a shader wrote,
// nor that a pass reads the buffer it takes as vertex input through its
// storage index as well: a buffer barrier after shader or transfer writes on
// one queue goes with a global barrier that makes those writes visible to
// the shaders of the pipelines it waits for. False when no barrier leads
// from such writes to shaders.
static bool bindless_write_barrier(const VkBufferMemoryBarrier2 *buffers, u32 count, VkMemoryBarrier2 *out) {
    VkPipelineStageFlags2 source = 0, destination = 0;
    VkAccessFlags2 writes = 0;
    for (u32 i = 0; i < count; ++i) {
        const VkBufferMemoryBarrier2 &b = buffers[i];
        // Barriers between two different queue families transfer ownership and are left out; the
        // global barrier covers only writes that stay within one family.
        if (!(b.srcAccessMask & BINDLESS_VISIBLE_WRITES) || b.srcQueueFamilyIndex != b.dstQueueFamilyIndex) continue;
        // The masks of all matching barriers are merged into one global barrier, which may wait
        // for more than each buffer needs but never for less.
        source |= b.srcStageMask;
        writes |= b.srcAccessMask & BINDLESS_VISIBLE_WRITES;
        destination |= b.dstStageMask;
    }
    // Narrowed before the test, so a shader write that is followed only by a copy has destination
    // 0 and produces no global barrier.
    destination = shader_stages_of(destination);
    if (!source || !destination) return false;
    *out = VkMemoryBarrier2{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
    out->srcStageMask = source;
    out->srcAccessMask = writes;
    out->dstStageMask = destination;
    // Write access is included because a later shader may write the same buffer, and that write
    // must also be ordered after the earlier ones.
    out->dstAccessMask = VK_ACCESS_2_SHADER_READ_BIT | VK_ACCESS_2_SHADER_WRITE_BIT;
    return true;
}

// Records the buffer and image barriers in a single call, together with the global barrier when
// the buffers need one. Nothing is recorded when both counts are 0.
void vorn__vk_record_dependency(vorn_vk_device *vk, VkCommandBuffer buffer, const VkBufferMemoryBarrier2 *buffers,
                                u32 buffer_count, const VkImageMemoryBarrier2 *images, u32 image_count) {
    if (!buffer_count && !image_count) return;
    VkDependencyInfo info = {VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
    // Declared outside the branch because the dependency info keeps a pointer to it until the call
    // at the end.
    VkMemoryBarrier2 global;
    if (bindless_write_barrier(buffers, buffer_count, &global)) {
        info.memoryBarrierCount = 1;
        info.pMemoryBarriers = &global;
    }
    info.bufferMemoryBarrierCount = buffer_count;
    info.pBufferMemoryBarriers = buffer_count ? buffers : nullptr;
    info.imageMemoryBarrierCount = image_count;
    info.pImageMemoryBarriers = image_count ? images : nullptr;
    vk->cmd_pipeline_barrier2(buffer, &info);
}

// Moves the image barriers that have an image to the front; their count.
static u32 keep_images_with_handles(VkImageMemoryBarrier2 *images, u32 count) {
    // The write position never passes the read position, so compacting in place loses nothing and
    // keeps the order: A, null, B becomes A, B with a count of 2.
    u32 kept = 0;
    for (u32 i = 0; i < count; ++i)
        if (images[i].image) images[kept++] = images[i];
    return kept;
}

// Fills in the buffer handles and records the barriers in runs, broken at each buffer without a
// handle. With 5 buffers and none behind index 2, barriers 0 and 1 are recorded first, then 3 and
// 4 together with the images. The node list must have an entry for every buffer barrier.
void vorn__vk_record_barriers(vorn_command_list *list, VkBufferMemoryBarrier2 *buffers,
                              vorn_resource_node **buffer_nodes, u32 buffer_count, VkImageMemoryBarrier2 *images,
                              u32 image_count) {
    VkCommandBuffer command_buffer = vorn__vk_list_buffer(list);
    vorn_vk_device *vk = list ? vorn__vk(list->device) : nullptr;
    if (!command_buffer || !vk || !vk->cmd_pipeline_barrier2) return;
    u32 run_start = 0;
    for (u32 i = 0; i < buffer_count; ++i) {
        vorn_buffer *buffer = buffer_nodes[i] ? buffer_nodes[i]->buffer : nullptr;
        VkBuffer handle = vorn__vk_pool_buffer(buffer);
        if (handle) {
            // The barrier covers just the part of the handle that this buffer occupies, not the
            // whole handle.
            buffers[i].buffer = handle;
            buffers[i].offset = buffer->offset;
            buffers[i].size = buffer->size;
            continue;
        }
        // Flushes the barriers before the gap. When the gap is at the start of a run the count is
        // 0 and nothing is recorded.
        vorn__vk_record_dependency(vk, command_buffer, buffers + run_start, i - run_start, nullptr, 0);
        run_start = i + 1;
    }
    // A barrier without an image would be invalid; it is left out, and the
    // lists are filled afresh by the next execution.
    image_count = keep_images_with_handles(images, image_count);
    vorn__vk_record_dependency(vk, command_buffer, buffers + run_start, buffer_count - run_start, images, image_count);
}

// The image a node's view shows this execution, its mip count, and the layout
// it is left in.
static void fill_image_barrier(VkImageMemoryBarrier2 *barrier, vorn_resource_node *node) {
    // The handle is looked up through the view at recording time. A null result stays in the
    // barrier, which is dropped later when the list is compacted.
    vorn_image_view *view = node ? node->image_view : nullptr;
    vorn_image *image = view ? view->image : nullptr;
    barrier->image = image && image->backend ? image->backend->image : VK_NULL_HANDLE;
    if (!node) return;
    barrier->subresourceRange.levelCount = vorn__image_mip_levels(&node->image);
    // A node without a layout location does not have its layout tracked, so only the handle and
    // mip count are filled in.
    if (!node->layout_location) return;
    *node->layout_location = (u32)barrier->newLayout;
    // The location, the back end's image and the node's own copy must agree. They change when the
    // barrier is recorded, not when the GPU runs it, so barriers have to be recorded in the order
    // they will execute.
    if (node->image.backend) node->image.backend->layout = (u32)barrier->newLayout;
    node->image.layout = (u32)barrier->newLayout;
}

static void record_side(vorn_command_list *list, vorn_vector<VkImageMemoryBarrier2> images,
                        vorn_vector<vorn_resource_node *> image_nodes, vorn_vector<VkBufferMemoryBarrier2> buffers,
                        vorn_vector<vorn_resource_node *> buffer_nodes) {
    u32 image_count = vorn__vector_count(images);
    u32 buffer_count = vorn__vector_count(buffers);
    if (!image_count && !buffer_count) return;
    // An image barrier without a matching node gets a null handle and is later dropped.
    for (u32 i = 0; i < image_count; ++i)
        fill_image_barrier(&images[i], i < vorn__vector_count(image_nodes) ? image_nodes[i] : nullptr);
    // Buffer barriers beyond the node list are cut off here, because the recording loop reads one
    // node for each barrier.
    if (vorn__vector_count(buffer_nodes) < buffer_count) buffer_count = vorn__vector_count(buffer_nodes);
    vorn__vk_record_barriers(list, buffers, buffer_nodes, buffer_count, images, image_count);
}

// Both sides go through the same recording path and differ only in their lists. The barriers are
// completed in place, so the set's lists are changed by recording.
void vorn__vk_record_acquire_barriers(vorn_command_list *list, vorn_pass_group *group) {
    vorn_vk_barrier_set *set = group ? group->rendering.barriers : nullptr;
    if (!set) return;
    record_side(list, set->acquire_images, set->acquire_image_nodes, set->acquire_buffers, set->acquire_buffer_nodes);
}

void vorn__vk_record_release_barriers(vorn_command_list *list, vorn_pass_group *group) {
    vorn_vk_barrier_set *set = group ? group->rendering.barriers : nullptr;
    if (!set) return;
    record_side(list, set->release_images, set->release_image_nodes, set->release_buffers, set->release_buffer_nodes);
}

// --- Submission ---

vorn_vk_submission_batch *vorn__vk_new_submission_batch(vorn_linear_arena *arena) {
    // The batch and the lists pushed into it take their memory from the arena, so they must not be
    // used after the arena is reset.
    return vorn__arena_new<vorn_vk_submission_batch>(arena);
}

#define STAGE_BOTTOM_OF_PIPE 0x2000u
#define STAGE_HOST 0x4000u
#define STAGE_ALL_COMMANDS 0x10000u
// 0x7FC covers vertex input (0x4) up to colour output (0x400); 0x8000 is the all-graphics bit.
#define STAGES_GRAPHICS_ONLY 0x87FCu  // vertex input to colour output, and all graphics
#define STAGES_GRAPHICS_OR_COMPUTE 0x802u  // indirect commands and compute shaders

// Removes stages the queue family cannot run, since Vulkan rejects them in a wait mask. On a
// compute-only family, fragment with compute (0x880) becomes 0x800; on a transfer-only family the
// same mask becomes empty.
u32 vorn__vk_wait_stages_for_family(u32 stages, u32 capabilities) {
    u32 valid = stages & ~(VORN_STAGE_INDEX_INPUT | STAGE_HOST);
    if (!(capabilities & VORN_QUEUE_GRAPHICS)) valid &= ~STAGES_GRAPHICS_ONLY;
    if (!(capabilities & (VORN_QUEUE_GRAPHICS | VORN_QUEUE_COMPUTE))) valid &= ~STAGES_GRAPHICS_OR_COMPUTE;
    // An empty mask would hold back none of the batch's commands, so the wait falls back to all
    // commands.
    return valid ? valid : STAGE_ALL_COMMANDS;
}

// The semaphores of one submission side, in parallel lists from the arena.
struct semaphore_side {
    vorn_vector<VkSemaphore> semaphores;
    vorn_vector<u64> values;
    vorn_vector<u32> stages;
};

static bool add_semaphore(vorn_linear_arena *arena, semaphore_side *side, VkSemaphore semaphore, u32 stage, u64 value) {
    // A null handle cannot be waited on or signalled; an entry without one is left out.
    if (!semaphore) return true;
    // The index-input bit is removed here too, because some masks arrive without going through the
    // family filter. False means that the arena could not grow.
    return vorn__arena_push(arena, &side->semaphores, semaphore) && vorn__arena_push(arena, &side->values, value) &&
           vorn__arena_push(arena, &side->stages, stage & ~VORN_STAGE_INDEX_INPUT);
}

// The swapchain semaphore a wait or signal entry stands for.
static VkSemaphore swapchain_semaphore(vorn_frame_graph *graph, u32 kind, u32 fif) {
    vorn_swapchain *swapchain = graph->swapchain;
    vorn_vk_swapchain *backend = swapchain ? swapchain->backend : nullptr;
    if (!backend) return VK_NULL_HANDLE;
    // Chosen by frame slot, because the image index is not known until the acquire that signals
    // this semaphore has been made.
    if (kind == VORN_WAVE_WAIT_IMAGE_AVAILABLE) return backend->image_available[fif];
    // Chosen by image index, because presentation may hold this semaphore until the same image is
    // acquired again, which need not follow the frame slots.
    if (kind == VORN_WAVE_SIGNAL_RENDER_FINISHED && swapchain->image_index < vorn__vector_count(backend->render_finished))
        return backend->render_finished[swapchain->image_index];
    // Other kinds give a null handle, and the entry then adds nothing to the submission.
    return VK_NULL_HANDLE;
}

static VkSemaphore timeline_semaphore(vorn_execution_timeline *timeline) {
    return timeline && timeline->backend ? timeline->backend->semaphore : VK_NULL_HANDLE;
}

// Collects waits from three sources: the semaphores left by the previous wave, the batch's
// swapchain entries and, for the first wave only, the timeline the graph has to follow.
static bool gather_waits(vorn_frame_graph *graph, vorn_vk_submission_batch *submission, vorn_queue_batch *batch,
                         vorn_linear_arena *arena, semaphore_side *waits) {
    vorn_command_list *list = &graph->command_list;
    u32 fif = frame_slot(list->context);
    u32 capabilities = batch->command_buffer->family ? batch->command_buffer->family->capabilities : 0;
    u32 cross_stages = vorn__vk_wait_stages_for_family(batch->cross_queue_wait_stages, capabilities);
    for (u32 i = 0; submission && i < vorn__vector_count(submission->semaphores); ++i)
        if (!add_semaphore(arena, waits, submission->semaphores[i], cross_stages, submission->values[i])) return false;
    for (u32 i = 0; i < vorn__vector_count(batch->waits); ++i) {
        u32 stage = i < vorn__vector_count(batch->wait_stage_masks) ? batch->wait_stage_masks[i] : STAGE_ALL_COMMANDS;
        // Swapchain semaphores are binary, and Vulkan ignores the value for those, hence the 0.
        if (!add_semaphore(arena, waits, swapchain_semaphore(graph, batch->waits[i].kind, fif), stage, 0)) return false;
    }
    vorn_execution_timeline *timeline = graph->wait_timeline;
    // A timeline value of 0 counts as nothing submitted yet, so there is nothing to wait for.
    if (list->wave_index == 0 && timeline && timeline->value != 0)
        return add_semaphore(arena, waits, timeline_semaphore(timeline), list->queue_stage_mask, timeline->value);
    return true;
}

// What a submission raised before it went in, so that a failure can step it back.
struct raised_value {
    // Null when no counter was raised, in which case the step back skips it.
    u64 *value;
    u64 *frame_value;  // the frame's own timeline, raised beside a graph's own
};

// Adds the swapchain signals, then raises counters: the last wave raises the graph's timeline and,
// when separate, the frame's; an earlier wave raises the semaphore of its queue and frame slot,
// which the next wave waits for.
static bool gather_signals(vorn_frame_graph *graph, vorn_queue_batch *batch, vorn_linear_arena *arena,
                           semaphore_side *signals, raised_value *raised) {
    vorn_command_list *list = &graph->command_list;
    u32 fif = frame_slot(list->context);
    for (u32 i = 0; i < vorn__vector_count(batch->signals); ++i) {
        u32 stage = i < vorn__vector_count(batch->signal_stage_masks) ? batch->signal_stage_masks[i] : STAGE_BOTTOM_OF_PIPE;
        VkSemaphore semaphore = swapchain_semaphore(graph, batch->signals[i].kind, fif);
        if (!add_semaphore(arena, signals, semaphore, stage, 0)) return false;
    }
    // With 3 waves, index 2 is the last. A graph with no waves also counts as being on its last.
    bool last_wave = list->wave_index + 1 >= vorn__vector_count(graph->waves);
    if (last_wave) {
        vorn_execution_timeline *timeline = graph->signal_timeline;
        if (!timeline || !timeline->backend) return true;
        // Noted before the push, because the increment in the argument takes effect even when the
        // push fails, and the failure path must then undo it.
        raised->value = &timeline->value;
        if (!add_semaphore(arena, signals, timeline->backend->semaphore, STAGE_BOTTOM_OF_PIPE, ++timeline->value))
            return false;
        vorn_execution_timeline *frame = graph->frame_timeline;
        // When both are the same timeline, a second signal would raise it twice within one
        // submission.
        if (!frame || frame == timeline || !frame->backend) return true;
        raised->frame_value = &frame->value;
        return add_semaphore(arena, signals, frame->backend->semaphore, STAGE_BOTTOM_OF_PIPE, ++frame->value);
    }
    vorn_frame_graph_semaphores *semaphores = graph->semaphores;
    // A wave that is not the last must leave something for the next to wait on, so a missing
    // semaphore fails the submission instead of being skipped.
    if (!semaphores || !semaphores->backend || list->queue_index >= VORN_GRAPH_SEMAPHORE_SLOTS) return false;
    u32 index = vorn__graph_semaphore_index(fif, list->queue_index);
    raised->value = &semaphores->values[index];
    // A counter at 4 is raised to 5 and 5 is signalled; the batch for the next wave then reads the
    // same 5 as its wait value.
    return add_semaphore(arena, signals, semaphores->backend[index], STAGE_BOTTOM_OF_PIPE, ++semaphores->values[index]);
}

static vorn_vector<VkSemaphoreSubmitInfo> submit_infos(vorn_linear_arena *arena, const semaphore_side *side, bool *ok) {
    vorn_vector<VkSemaphoreSubmitInfo> infos = nullptr;
    for (u32 i = 0; i < vorn__vector_count(side->semaphores); ++i) {
        VkSemaphoreSubmitInfo info = {VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO};
        info.semaphore = side->semaphores[i];
        info.value = side->values[i];
        info.stageMask = side->stages[i];
        // The flag is only ever cleared, so a failure from gathering the semaphores survives both
        // conversions.
        if (!vorn__arena_push(arena, &infos, info)) *ok = false;
    }
    return infos;
}

// Submits on a queue of the record's family: the one it holds, else one
// taken for the length of the call.
static VkResult submit_on_family(vorn_vk_device *vk, vorn_context_queue *record, const VkSubmitInfo2 *info) {
    vorn_queue *taken = record->held_queue ? nullptr : vorn__acquire_family_queue(record->family);
    vorn_queue *queue = record->held_queue ? record->held_queue : taken;
    VkResult result = VK_ERROR_INITIALIZATION_FAILED;
    // When no usable queue or submit entry point is found, the initialization error set above is
    // returned.
    if (queue && queue->backend && queue->backend->queue && vk->queue_submit2) {
        // Vulkan requires submissions to one queue to be externally synchronized, so the lock is
        // held across the call.
        vorn__lock_queue(queue);
        // No fence is passed; completion is followed through the signalled timeline values.
        result = vk->queue_submit2(queue->backend->queue, 1, info, VK_NULL_HANDLE);
        vorn__unlock_queue(queue);
    }
    // Null when the record holds a queue of its own, so a held queue stays with its record.
    vorn__release_queue(&taken);
    return result;
}

// Uses the record's address as the key, so a record that submits several batches is entered once.
static void note_used_record(vorn_linear_arena *arena, vorn_graph_map *used_records, vorn_context_queue *record) {
    if (!used_records) return;
    u64 key = (u64)(uintptr_t)record;
    if (vorn__graph_map_find(used_records, sizeof(record), key)) return;
    vorn__graph_map_insert(arena, used_records, sizeof(record), key, &record);
}

static void keep_submitted_lists(vorn_queue_batch *batch, const semaphore_side *waits, const semaphore_side *signals) {
    batch->wait_values = waits->values;
    batch->signal_values = signals->values;
    batch->wait_stages = waits->stages;
    batch->signal_stages = signals->stages;
    // The back-end block is used as two pointer words, wait semaphores first and signal semaphores
    // second. The lists are arena memory and stay valid only as long as it does.
    if (!batch->backend) return;
    void **words = (void **)batch->backend;
    words[0] = waits->semaphores;
    words[1] = signals->semaphores;
}

static i32 submission_failed(vorn_context *context, VkResult result, raised_value raised) {
    // The raised value will never be signalled, so a later wait for it would not end. Going from 5
    // back to 4 lets the next submission signal 5 properly.
    if (raised.value) *raised.value -= 1;
    if (raised.frame_value) *raised.frame_value -= 1;
    vorn__vk_note_result(context->device, result);
    VORN_LOG_VK_RESULT(context->device, result);
    if (result == VK_ERROR_DEVICE_LOST) context->flags |= VORN_CONTEXT_DEVICE_LOST;
    return 0;
}

// Gathers the semaphores, submits the list's ended command buffer on a queue of the record's
// family and, on success only, keeps the lists in the batch. Returns 1 on success and 0 otherwise.
i32 vorn__vk_submit_batch(vorn_frame_graph *graph, vorn_vk_submission_batch *submission, vorn_queue_batch *batch,
                          vorn_graph_map *used_records, vorn_linear_arena *arena) {
    if (!graph || !batch || !batch->command_buffer || !arena) return 0;
    vorn_command_list *list = &graph->command_list;
    vorn_context *context = list->context;
    VkCommandBuffer command_buffer = vorn__vk_list_buffer(list);
    if (!context || !command_buffer) return 0;
    // Noted before the submission, so the record is in the map even when the submission fails.
    note_used_record(arena, used_records, batch->command_buffer);
    semaphore_side waits = {}, signals = {};
    raised_value raised = {};
    bool ok = gather_waits(graph, submission, batch, arena, &waits) &&
              gather_signals(graph, batch, arena, &signals, &raised);
    vorn_vector<VkSemaphoreSubmitInfo> wait_infos = submit_infos(arena, &waits, &ok);
    vorn_vector<VkSemaphoreSubmitInfo> signal_infos = submit_infos(arena, &signals, &ok);
    // Nothing has reached a queue yet. The same error also covers a missing semaphore in a wave
    // before the last.
    if (!ok) return submission_failed(context, VK_ERROR_OUT_OF_HOST_MEMORY, raised);
    VkCommandBufferSubmitInfo command = {VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO};
    command.commandBuffer = command_buffer;
    VkSubmitInfo2 info = {VK_STRUCTURE_TYPE_SUBMIT_INFO_2};
    info.waitSemaphoreInfoCount = vorn__vector_count(wait_infos);
    info.pWaitSemaphoreInfos = wait_infos;
    info.commandBufferInfoCount = 1;
    info.pCommandBufferInfos = &command;
    info.signalSemaphoreInfoCount = vorn__vector_count(signal_infos);
    info.pSignalSemaphoreInfos = signal_infos;
    VkResult result = submit_on_family(vorn__vk(context->device), batch->command_buffer, &info);
    if (result != VK_SUCCESS) return submission_failed(context, result, raised);
    vorn__vk_store_result(vorn__vk(context->device), result);
    // The graph's last signal marks the end of its work for the frame cycle.
    if (list->wave_index + 1 >= vorn__vector_count(graph->waves) && graph->signal_timeline && raised.value)
        context->wait_timeline[frame_slot(context)] = graph->signal_timeline;
    // Set only after a successful submission, as are the lists kept in the batch.
    context->flags |= VORN_CONTEXT_SUBMITTED;
    keep_submitted_lists(batch, &waits, &signals);
    return 1;
}

// Refills the batch with one semaphore and its current counter for each queue slot that was used.
// With slots 0 and 2 used at counters 5 and 9, the next wave waits for 5 and 9. If a queue
// submitted several times, its counter is the highest value and covers the earlier ones.
void vorn__vk_add_frame_graph_semaphores(vorn_linear_arena *arena, vorn_frame_graph *graph,
                                         const u32 *used_queue_types, vorn_vk_submission_batch *submission) {
    if (!submission) return;
    // Cleared before the checks, so an early return leaves an empty batch instead of the previous
    // wave's waits.
    vorn__vector_clear(submission->semaphores);
    vorn__vector_clear(submission->values);
    vorn_frame_graph_semaphores *semaphores = graph ? graph->semaphores : nullptr;
    if (!semaphores || !semaphores->backend || !used_queue_types) return;
    u32 fif = frame_slot(graph->command_list.context);
    for (u32 slot = 0; slot < VORN_GRAPH_SEMAPHORE_SLOTS; ++slot) {
        if (!used_queue_types[slot]) continue;
        u32 index = vorn__graph_semaphore_index(fif, slot);
        if (!vorn__arena_push(arena, &submission->semaphores, semaphores->backend[index])) return;
        if (!vorn__arena_push(arena, &submission->values, semaphores->values[index])) {
            // Takes back the semaphore whose value could not be stored, because the lists are read
            // by a shared index and must stay equally long.
            vorn__vector_header(submission->semaphores)->count -= 1;
            return;
        }
    }
}

// Sets only the recording and submission entries; the rest of the table is left as it was.
void vorn__vk_fill_submission_operations(vorn_platform *t) {
    t->get_context_command_buffer = vorn__vk_get_context_command_buffer;
    t->begin_command_buffer = vorn__vk_begin_command_buffer;
    t->end_command_buffer = vorn__vk_end_command_buffer;
    t->end_render_pass = vorn__vk_end_render_pass;
    t->record_acquire_barriers = vorn__vk_record_acquire_barriers;
    t->record_release_barriers = vorn__vk_record_release_barriers;
    t->new_submission_batch = vorn__vk_new_submission_batch;
    t->submit_batch = vorn__vk_submit_batch;
    t->add_frame_graph_semaphores = vorn__vk_add_frame_graph_semaphores;
}
