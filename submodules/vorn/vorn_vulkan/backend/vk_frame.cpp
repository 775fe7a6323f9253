// Frame waits on timeline semaphores, and the per-name timeline semaphores
// that order the waves of a frame graph.
#include "vk_frame.h"

#include "../device/frame_graph_semaphores.h"
#include "../graph/records.h"
#include "vk_timeline.h"

#include <cstring>
#include <xxhash.h>

// Blocks the calling thread until timeline semaphores reach recorded values, and keeps a record of
// semaphores for each frame-graph name. A lookup hashes the name and returns the record from the
// context's map, or builds one, creates its semaphores and enters it; a step that fails undoes the
// earlier ones. The graph wait gathers such a record's semaphores, with the values stored beside
// them, and the graph's timelines into a single wait. Clean-up destroys the handles before it
// frees the array that holds them.
static constexpr u32 STAMP_SEMAPHORE = vorn__stamp_word(6, VORN_ALLOCATION_CATEGORY_RENDERER);

// --- Waits ---

i32 vorn__vk_wait_frame_timeline_timeout(vorn_context *context) {
    // The mask keeps the index within two slots: a current_fif of 3 reads slot 1.
    vorn_execution_timeline *timeline = context->wait_timeline[context->current_fif & 1];
    if (!timeline) return 0;
    return vorn__vk_wait_timeline_ns(timeline, timeline->value, context->fence_timeout_ns);
}

i32 vorn__vk_wait_frame_timeline(vorn_context *context, u32 fif) {
    if (fif >= VORN_FRAMES_IN_FLIGHT || !context->wait_timeline[fif]) return 0;
    vorn_execution_timeline *timeline = context->wait_timeline[fif];
    return vorn__vk_wait_timeline_ns(timeline, timeline->value, UINT64_MAX);
}

// Appends a semaphore at a value to the wait; nothing for a semaphore not made.
static void add_wait(VkSemaphore *semaphores, u64 *values, u32 *count, VkSemaphore semaphore, u64 value) {
    // A timeline semaphore's value is never below 0, so a target of 0 is already reached and needs
    // no entry.
    if (!semaphore || !value) return;
    semaphores[*count] = semaphore;
    values[*count] = value;
    *count += 1;
}

static void add_timeline(VkSemaphore *semaphores, u64 *values, u32 *count, vorn_execution_timeline *timeline) {
    if (!timeline || !timeline->backend) return;
    add_wait(semaphores, values, count, timeline->backend->semaphore, timeline->value);
}

i32 vorn__vk_wait_graph_submissions(vorn_frame_graph *graph) {
    vorn_context *context = graph ? graph->command_list.context : nullptr;
    vorn_vk_device *vk = context ? vorn__vk(context->device) : nullptr;
    if (!vk || !vk->device) return 2;
    // Room for the graph's own semaphores plus its two timelines, so the appends below need no
    // bounds check.
    VkSemaphore semaphores[VORN_GRAPH_SEMAPHORE_COUNT + 2];
    u64 values[VORN_GRAPH_SEMAPHORE_COUNT + 2];
    u32 count = 0;
    vorn_frame_graph_semaphores *own = graph->semaphores;
    for (u32 i = 0; own && own->backend && i < VORN_GRAPH_SEMAPHORE_COUNT; ++i)
        add_wait(semaphores, values, &count, own->backend[i], own->values[i]);
    add_timeline(semaphores, values, &count, graph->signal_timeline);
    // When both pointers name one timeline it is added once, as a second entry would wait for the
    // same value again.
    if (graph->frame_timeline != graph->signal_timeline)
        add_timeline(semaphores, values, &count, graph->frame_timeline);
    if (!count) return 0;
    VkSemaphoreWaitInfo info = {VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO};
    info.semaphoreCount = count;
    info.pSemaphores = semaphores;
    info.pValues = values;
    // With no flags set the wait ends when all the listed semaphores have reached their values,
    // not just the first of them.
    VkResult result = vkWaitSemaphores(vk->device, &info, UINT64_MAX);
    vorn__vk_note_result(context->device, result);
    return result == VK_SUCCESS ? 0 : 2;
}

void vorn__vk_queue_wait_idle(vorn_context *, vorn_context_queue *record) {
    vorn_queue *queue = record ? record->held_queue : nullptr;
    if (!queue || !queue->backend || !queue->backend->queue) return;
    // Vulkan wants access to a queue synchronised during vkQueueWaitIdle, so the lock is held for
    // the whole wait and other threads that take it block until the queue is idle.
    vorn__lock_queue(queue);
    vkQueueWaitIdle(queue->backend->queue);
    vorn__unlock_queue(queue);
}

// --- Frame-graph semaphores ---

void *vorn__vk_new_context_record48(vorn_context *context) { return vorn__allocate_zeroed(context->allocator, 48); }

static_assert(VORN_GRAPH_SEMAPHORE_COUNT * sizeof(VkSemaphore) == 48, "the back end is a 48-byte record");

static void destroy_semaphores(vorn_context *context, VkSemaphore *semaphores) {
    vorn_vk_device *vk = vorn__vk(context->device);
    for (u32 i = 0; i < VORN_GRAPH_SEMAPHORE_COUNT; ++i) {
        // Vulkan needs callbacks compatible with those given at creation, hence the same ones
        // here. Null handles are skipped, which lets a partly filled array be passed in.
        if (semaphores[i] && vk && vk->device) vkDestroySemaphore(vk->device, semaphores[i], &context->backend->callbacks);
        semaphores[i] = VK_NULL_HANDLE;
    }
}

// Six timeline semaphores at value 0; on a failure the ones made are
// destroyed again and 0 is returned.
static i32 create_semaphores(vorn_context *context, VkSemaphore *semaphores) {
    vorn_vk_device *vk = vorn__vk(context->device);
    if (!vk || !vk->device || !context->backend) return 0;
    VkSemaphoreTypeCreateInfo type_info = {};
    type_info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO;
    type_info.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
    VkSemaphoreCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    // The chained type makes these timeline semaphores rather than binary ones; its zeroed
    // initialValue gives the starting value of 0.
    info.pNext = &type_info;
    for (u32 i = 0; i < VORN_GRAPH_SEMAPHORE_COUNT; ++i) {
        vorn__stamp(&context->stamp, STAMP_SEMAPHORE);
        VkResult result = vkCreateSemaphore(vk->device, &info, &context->backend->callbacks, &semaphores[i]);
        vorn__vk_store_result(&context->backend->last_result, result);
        if (result != VK_SUCCESS) {
            // The failed slot is nulled so that the clean-up passes over it. If the creation at i
            // = 3 fails, slots 0 to 2 are destroyed, and slots 4 and 5 are still zero from the
            // allocation.
            semaphores[i] = VK_NULL_HANDLE;
            VORN_LOG_VK_RESULT(context->device, result);
            destroy_semaphores(context, semaphores);
            return 0;
        }
    }
    return 1;
}

// Also takes a record that was only partly built, since the clean-up returns at once when there is
// no back end. The tag is cleared while the memory is still owned.
static void free_record(vorn_context *context, vorn_frame_graph_semaphores *record) {
    vorn__vk_cleanup_frame_graph_semaphores(context, record);
    record->tag = 0;
    vorn__allocator_free(context->allocator, record);
}

static vorn_frame_graph_semaphores *new_record(vorn_context *context) {
    vorn_frame_graph_semaphores *record = (vorn_frame_graph_semaphores *)vorn__allocate_zeroed(
        context->allocator, sizeof(vorn_frame_graph_semaphores));
    if (!record) return nullptr;
    record->tag = vorn__make_tag(VORN_KIND_FRAME_GRAPH_SEMAPHORES);
    record->backend = (VkSemaphore *)vorn__vk_new_context_record48(context);
    if (!record->backend || !create_semaphores(context, record->backend)) {
        free_record(context, record);
        return nullptr;
    }
    return record;
}

// Puts the record in the context's map under `hash`; 0 when memory cannot be
// had (the map is as it was).
static i32 enter_record(vorn_context *context, u64 hash, vorn_frame_graph_semaphores *record) {
    vorn_allocator *allocator = context->allocator;
    u32 index;
    // A freed index is used before the vector grows, and the indices of the other records stay as
    // they are.
    bool reused = vorn__vector_pop_value(context->free_graph_semaphore_indices, &index);
    if (reused) {
        context->graph_semaphores[index] = record;
    } else {
        if (!vorn__vector_push_value(allocator, &context->graph_semaphores, record)) return 0;
        index = vorn__vector_count(context->graph_semaphores) - 1;
    }
    // The key goes in last, so a lookup cannot find an index whose slot has not been filled.
    if (vorn__insert_key(allocator, &context->graph_semaphore_keys, hash, index)) return 1;
    context->graph_semaphores[index] = nullptr;
    // Either step back: the index was just popped (its room is still there)
    // or just appended.
    if (reused) vorn__vector_push_value(allocator, &context->free_graph_semaphore_indices, index);
    else vorn__vector_pop_value(context->graph_semaphores, (vorn_frame_graph_semaphores **)nullptr);
    return 0;
}

vorn_frame_graph_semaphores *vorn__vk_get_frame_graph_semaphores(vorn_context *context, const char *name) {
    if (!vorn__has_tag(context, VORN_KIND_CONTEXT) || !name) return nullptr;
    u64 hash = XXH64(name, strlen(name), VORN_GRAPH_SEMAPHORE_SEED);
    vorn_map_key *entry = vorn__find_key(context->graph_semaphore_keys, hash);
    if (entry) return context->graph_semaphores[entry->index];
    vorn_frame_graph_semaphores *record = new_record(context);
    if (!record) return nullptr;
    // A record that could not be entered has no other owner, so it is freed here with its
    // semaphores.
    if (!enter_record(context, hash, record)) {
        free_record(context, record);
        return nullptr;
    }
    return record;
}

// Nothing here waits for the device, so submitted work that uses the semaphores must have finished
// first. Clearing the back end makes a second call do nothing.
void vorn__vk_cleanup_frame_graph_semaphores(vorn_context *context, vorn_frame_graph_semaphores *record) {
    if (!record || !record->backend) return;
    destroy_semaphores(context, record->backend);
    vorn__allocator_free(context->allocator, record->backend);
    record->backend = nullptr;
}
