// The device's once-per-iteration update: the frame counter moves on, and
// what was freed two updates ago is destroyed once the GPU is done with it.
//
// Items freed while the counter is N (objects destroyed by their tag, buffers
// whose ranges go back, storage-buffer indices) go on the lists of parity
// N & 1. The frame they were freed in, and the frame after the update that
// moves the counter to N + 1, may still use them. The update that moves the
// counter to N + 2 takes the lists out and marks them with the values every
// context's frame timelines will reach once the frames submitted so far are
// done, which covers both of those frames. When every mark is reached the
// items are destroyed; otherwise they move to the waiting lists, which every
// later update looks at again until their marks are reached. A mark of a
// context destroyed meanwhile no longer counts: its destruction waited for
// the device.
#include "device.h"

#include "../backend/vk_timeline.h"
#include "../debug/log.h"
#include "../resources/bindless.h"
#include "../resources/device_memory.h"
#include "context.h"

static_assert(VORN_FRAMES_IN_FLIGHT == 2, "a timeline mark holds one value per frame in flight");

void vorn__defer_object(vorn_device *device, void *object) {
    vorn__lock_memory(device);
    vorn__vector_push_value(device->allocator, &device->deferred_objects[device->frame_counter & 1], object);
    vorn__unlock_memory(device);
}

void vorn__defer_storage_index(vorn_device *device, u32 index) {
    vorn__lock_memory(device);
    if (!vorn__vector_push_value(device->allocator, &device->deferred_indices[device->frame_counter & 1], index)) {
        // Without room on the list the index is simply never handed out again.
        vorn__log(device->log_path, "A storage-buffer index could not be queued for release; it stays taken.\n");
    }
    vorn__unlock_memory(device);
}

// --- Timeline marks ---

// The context of a mark when it is still alive (contexts lock held).
static vorn_context *live_context(vorn_device *device, const vorn_timeline_mark &mark) {
    for (u32 i = 0; i < vorn__vector_count(device->contexts); ++i)
        if (device->contexts[i] == mark.context && mark.context->serial == mark.serial) return mark.context;
    return nullptr;
}

// Raises the mark of the mark's context in `marks` to at least `mark`, or
// adds it. 0 when memory cannot be had.
static i32 merge_mark(vorn_allocator *allocator, vorn_vector<vorn_timeline_mark> *marks,
                      const vorn_timeline_mark &mark) {
    for (u32 i = 0; i < vorn__vector_count(*marks); ++i) {
        vorn_timeline_mark *known = &(*marks)[i];
        if (known->context != mark.context || known->serial != mark.serial) continue;
        for (u32 f = 0; f < VORN_FRAMES_IN_FLIGHT; ++f)
            if (mark.values[f] > known->values[f]) known->values[f] = mark.values[f];
        return 1;
    }
    return vorn__vector_push_value(allocator, marks, mark) != nullptr;
}

// Replaces `marks` with the current frame-timeline values of every context.
// 0 when memory for them cannot be had.
static i32 record_marks(vorn_device *device, vorn_vector<vorn_timeline_mark> *marks) {
    vorn__vector_clear(*marks);
    i32 recorded = 1;
    vorn__mutex_lock(&device->contexts_lock);
    for (u32 i = 0; i < vorn__vector_count(device->contexts) && recorded; ++i) {
        vorn_context *context = device->contexts[i];
        vorn_timeline_mark mark = {context, context->serial,
                                   {context->frame_timelines[0].value, context->frame_timelines[1].value}};
        if (mark.values[0] || mark.values[1]) recorded = merge_mark(device->allocator, marks, mark);
    }
    vorn__mutex_unlock(&device->contexts_lock);
    return recorded;
}

// 1 once the timeline reaches `value` within the time-out; a timeline that
// cannot answer (no semaphore, a lost device) counts as reached, as it does
// for vorn__timeline_reached.
static i32 wait_for_timeline(vorn_execution_timeline *timeline, u64 value, u64 timeout_ns) {
    return value == 0 || vorn__vk_wait_timeline_ns(timeline, value, timeout_ns) != 1;
}

// 1 when every frame timeline named by the marks has reached its value; with
// `wait`, after waiting for them (each context's frame time-out, or for ever
// without one). A context that is gone is passed over; the lock keeps the
// others from going while their timelines are looked at.
static i32 marks_reached(vorn_device *device, vorn_vector<vorn_timeline_mark> marks, bool wait = false) {
    i32 reached = 1;
    vorn__mutex_lock(&device->contexts_lock);
    for (u32 i = 0; i < vorn__vector_count(marks) && reached; ++i) {
        vorn_context *context = live_context(device, marks[i]);
        u64 timeout = context && context->fence_timeout_ns ? context->fence_timeout_ns : UINT64_MAX;
        for (u32 f = 0; context && f < VORN_FRAMES_IN_FLIGHT && reached; ++f) {
            vorn_execution_timeline *timeline = &context->frame_timelines[f];
            u64 value = marks[i].values[f];
            reached = wait ? wait_for_timeline(timeline, value, timeout) : vorn__timeline_reached(timeline, value);
        }
    }
    vorn__mutex_unlock(&device->contexts_lock);
    return reached;
}

// --- Destroying items ---

struct deferred_items {
    vorn_vector<void *> objects;
    vorn_vector<vorn_buffer *> buffers;
    vorn_vector<u32> indices;
};

static u32 item_count(const deferred_items &items) {
    return vorn__vector_count(items.objects) + vorn__vector_count(items.buffers) + vorn__vector_count(items.indices);
}

// Destroys the items and empties the lists (keeping them for reuse).
// Objects go first: destroying one may free buffers onto the device's lists.
static u32 destroy_items(vorn_device *device, deferred_items *items) {
    u32 count = item_count(*items);
    for (u32 i = 0; i < vorn__vector_count(items->objects); ++i)
        vorn__destroy_by_tag(device->allocator, items->objects[i]);
    vorn__vector_clear(items->objects);
    for (u32 i = 0; i < vorn__vector_count(items->indices); ++i)
        vorn_ReleaseStorageBufferIndex(device, items->indices[i]);
    vorn__vector_clear(items->indices);
    if (!items->buffers) return count;
    vorn__lock_memory(device);
    for (u32 i = 0; i < vorn__vector_count(items->buffers); ++i) vorn__release_buffer(items->buffers[i]);
    vorn__vector_header(items->buffers)->count = 0;
    vorn__unlock_memory(device);
    return count;
}

// Takes the lists of one parity out of the device (lock held).
static deferred_items take_lists(vorn_device *device, u32 parity) {
    deferred_items items = {device->deferred_objects[parity], device->deferred_buffers[parity],
                            device->deferred_indices[parity]};
    device->deferred_objects[parity] = nullptr;
    device->deferred_buffers[parity] = nullptr;
    device->deferred_indices[parity] = nullptr;
    return items;
}

// Gives a list back to the device for reuse, unless items were queued on a
// new one meanwhile.
template <class T> static void return_list(vorn_allocator *allocator, vorn_vector<T> *slot, vorn_vector<T> *list) {
    if (!*slot) *slot = *list;
    else vorn__vector_release(allocator, list);
}

static void return_lists(vorn_device *device, u32 parity, deferred_items *items) {
    vorn__lock_memory(device);
    return_list(device->allocator, &device->deferred_objects[parity], &items->objects);
    return_list(device->allocator, &device->deferred_buffers[parity], &items->buffers);
    return_list(device->allocator, &device->deferred_indices[parity], &items->indices);
    vorn__unlock_memory(device);
}

// Room in `to` for the items of `from` as well. 0 when memory cannot be had.
template <class T> static i32 reserve_more(vorn_allocator *allocator, vorn_vector<T> *to, vorn_vector<T> from) {
    return vorn__vector_reserve_for(allocator, to, vorn__vector_count(*to) + vorn__vector_count(from)) != 0;
}

template <class T> static void move_items(vorn_allocator *allocator, vorn_vector<T> *to, vorn_vector<T> *from) {
    for (u32 i = 0; i < vorn__vector_count(*from); ++i) vorn__vector_push_value(allocator, to, (*from)[i]);
    vorn__vector_clear(*from);
}

// Moves a batch whose frames are not done to the waiting lists. 0 when memory
// cannot be had; the batch is then left as it was.
static i32 move_to_waiting(vorn_device *device, deferred_items *items, vorn_vector<vorn_timeline_mark> marks) {
    vorn_allocator *allocator = device->allocator;
    if (!reserve_more(allocator, &device->waiting_objects, items->objects) ||
        !reserve_more(allocator, &device->waiting_buffers, items->buffers) ||
        !reserve_more(allocator, &device->waiting_indices, items->indices))
        return 0;
    for (u32 i = 0; i < vorn__vector_count(marks); ++i)
        if (!merge_mark(allocator, &device->waiting_marks, marks[i])) return 0;
    move_items(allocator, &device->waiting_objects, &items->objects);
    move_items(allocator, &device->waiting_buffers, &items->buffers);
    move_items(allocator, &device->waiting_indices, &items->indices);
    return 1;
}

static deferred_items waiting_items(vorn_device *device) {
    return {device->waiting_objects, device->waiting_buffers, device->waiting_indices};
}

// The waiting items, when their frames are done; with `wait`, once they are.
static u32 release_waiting(vorn_device *device, bool wait) {
    deferred_items waiting = waiting_items(device);
    if (!item_count(waiting) || !marks_reached(device, device->waiting_marks, wait)) return 0;
    vorn__vector_clear(device->waiting_marks);
    return destroy_items(device, &waiting);
}

// The lists that came due at this update, marked now with every frame
// submitted so far: destroyed when those frames are done, otherwise moved to
// the waiting lists. The waiting lists hold one batch: when the one before
// is still waiting, its frames are waited for first (they are older than the
// newest frame, and the next begin-frame waits for them anyway), so that a
// GPU always a frame behind never keeps the waiting lists from draining.
// Without memory for the marks or the waiting lists, the device-idle wait
// covers every frame submitted so far.
static u32 release_due(vorn_device *device, deferred_items *due) {
    if (!item_count(*due)) return 0;
    vorn_vector<vorn_timeline_mark> *marks = &device->due_marks;
    u32 released = 0;
    i32 recorded = record_marks(device, marks);
    if (recorded && marks_reached(device, *marks)) {
        released = destroy_items(device, due);
    } else {
        released = release_waiting(device, true);
        if (!recorded || !move_to_waiting(device, due, *marks)) {
            vorn_WaitForIdleDevice(device);
            released += destroy_items(device, due);
        }
    }
    vorn__vector_clear(*marks);
    return released;
}

u32 vorn_UpdateDevice(vorn_device *device) {
    if (!vorn__has_tag(device, VORN_KIND_DEVICE)) return 0;
    if (!device->memory_ready) {
        device->frame_counter += 1;
        return 0;
    }
    // The counter moves and the due lists come out under one lock, so that an
    // item queued on another thread after the move lands on a fresh list.
    vorn__lock_memory(device);
    device->frame_counter += 1;
    u32 parity = device->frame_counter & 1;
    deferred_items due = take_lists(device, parity);
    vorn__unlock_memory(device);
    u32 released = release_waiting(device, false);
    released += release_due(device, &due);
    return_lists(device, parity, &due);
    return released;
}

// Destroying an object may queue further items (a layer frees its buffers),
// so the lists are gone through until they stay empty.
void vorn__drain_deferred_items(vorn_device *device) {
    vorn_allocator *allocator = device->allocator;
    deferred_items waiting = waiting_items(device);
    destroy_items(device, &waiting);
    u32 destroyed;
    do {
        destroyed = 0;
        for (u32 parity = 0; parity < 2; ++parity) {
            vorn__lock_memory(device);
            deferred_items items = take_lists(device, parity);
            vorn__unlock_memory(device);
            destroyed += destroy_items(device, &items);
            return_lists(device, parity, &items);
        }
    } while (destroyed);
    for (u32 parity = 0; parity < 2; ++parity) {
        vorn__vector_release(allocator, &device->deferred_objects[parity]);
        vorn__vector_release(allocator, &device->deferred_buffers[parity]);
        vorn__vector_release(allocator, &device->deferred_indices[parity]);
    }
    vorn__vector_release(allocator, &device->due_marks);
    vorn__vector_release(allocator, &device->waiting_objects);
    vorn__vector_release(allocator, &device->waiting_buffers);
    vorn__vector_release(allocator, &device->waiting_indices);
    vorn__vector_release(allocator, &device->waiting_marks);
}
