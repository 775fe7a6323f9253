// The device's once-per-iteration update: the frame counter moves on, and
// what was freed two updates ago is destroyed once the GPU is done with it.
//
// Items freed while the counter is N (objects destroyed by their tag, and
// buffers whose ranges go back) go on the lists of parity N & 1. The update
// that moves the counter to N + 1 closes those lists and marks them with the
// values every context's frame timelines will reach once the frames submitted
// so far are done, which includes the frame the items were freed in. The
// update that moves the counter to N + 2 takes the lists out: when every mark
// is reached their items are destroyed; otherwise they move to the waiting
// lists, which every later update looks at again until their marks are
// reached. A mark of a context destroyed meanwhile no longer counts: its
// destruction waited for the device.
#include "device.h"

#include "../resources/device_memory.h"
#include "context.h"

static_assert(VORN_FRAMES_IN_FLIGHT == 2, "a timeline mark holds one value per frame in flight");

void vorn__defer_object(vorn_device *device, void *object) {
    vorn__lock_memory(device);
    vorn__vector_push_value(device->allocator, &device->deferred_objects[device->frame_counter & 1], object);
    vorn__unlock_memory(device);
}

// --- Timeline marks ---

static i32 context_is_alive(vorn_device *device, vorn_context *context) {
    for (u32 i = 0; i < vorn__vector_count(device->contexts); ++i)
        if (device->contexts[i] == context) return 1;
    return 0;
}

// Raises the mark of the mark's context in `marks` to at least `mark`, or
// adds it. 0 when memory cannot be had.
static i32 merge_mark(vorn_allocator *allocator, vorn_vector<vorn_timeline_mark> *marks,
                      const vorn_timeline_mark &mark) {
    for (u32 i = 0; i < vorn__vector_count(*marks); ++i) {
        vorn_timeline_mark *known = &(*marks)[i];
        if (known->context != mark.context) continue;
        for (u32 f = 0; f < VORN_FRAMES_IN_FLIGHT; ++f)
            if (mark.values[f] > known->values[f]) known->values[f] = mark.values[f];
        return 1;
    }
    return vorn__vector_push_value(allocator, marks, mark) != nullptr;
}

// Replaces `marks` with the current frame-timeline values of every context.
static void record_marks(vorn_device *device, vorn_vector<vorn_timeline_mark> *marks) {
    vorn__vector_clear(*marks);
    for (u32 i = 0; i < vorn__vector_count(device->contexts); ++i) {
        vorn_context *context = device->contexts[i];
        vorn_timeline_mark mark = {context, {context->frame_timelines[0].value, context->frame_timelines[1].value}};
        if (!mark.values[0] && !mark.values[1]) continue;
        if (!merge_mark(device->allocator, marks, mark)) {
            // Without room for the marks, waiting for the device covers every
            // frame submitted so far, which is all the marks would have named.
            vorn__vector_header(*marks)->count = 0;
            vorn_WaitForIdleDevice(device);
            return;
        }
    }
}

// 1 when every frame timeline named by the marks has reached its value. A
// context that is gone, or whose timeline value is below the mark (another
// context now at the same address), is passed over.
static i32 marks_reached(vorn_device *device, vorn_vector<vorn_timeline_mark> marks) {
    for (u32 i = 0; i < vorn__vector_count(marks); ++i) {
        vorn_context *context = marks[i].context;
        if (!context_is_alive(device, context)) continue;
        for (u32 f = 0; f < VORN_FRAMES_IN_FLIGHT; ++f) {
            vorn_execution_timeline *timeline = &context->frame_timelines[f];
            u64 value = marks[i].values[f];
            if (value > timeline->value) continue;
            if (!vorn__timeline_reached(timeline, value)) return 0;
        }
    }
    return 1;
}

// --- Destroying items ---

struct deferred_items {
    vorn_vector<void *> objects;
    vorn_vector<vorn_buffer *> buffers;
};

static u32 item_count(const deferred_items &items) {
    return vorn__vector_count(items.objects) + vorn__vector_count(items.buffers);
}

// Destroys the items and empties the lists (keeping them for reuse).
// Objects go first: destroying one may free buffers onto the device's lists.
static u32 destroy_items(vorn_device *device, deferred_items *items) {
    u32 count = item_count(*items);
    for (u32 i = 0; i < vorn__vector_count(items->objects); ++i)
        vorn__destroy_by_tag(device->allocator, items->objects[i]);
    vorn__vector_clear(items->objects);
    if (!items->buffers) return count;
    vorn__lock_memory(device);
    for (u32 i = 0; i < vorn__vector_count(items->buffers); ++i) vorn__release_buffer(items->buffers[i]);
    vorn__vector_header(items->buffers)->count = 0;
    vorn__unlock_memory(device);
    return count;
}

// Takes the lists of one parity out of the device (lock held).
static deferred_items take_lists(vorn_device *device, u32 parity) {
    deferred_items items = {device->deferred_objects[parity], device->deferred_buffers[parity]};
    device->deferred_objects[parity] = nullptr;
    device->deferred_buffers[parity] = nullptr;
    return items;
}

// Gives emptied lists back to the device for reuse, unless items were queued
// on new ones meanwhile.
static void return_lists(vorn_device *device, u32 parity, deferred_items *items) {
    vorn__lock_memory(device);
    if (!device->deferred_objects[parity]) device->deferred_objects[parity] = items->objects;
    else vorn__vector_release(device->allocator, &items->objects);
    if (!device->deferred_buffers[parity]) device->deferred_buffers[parity] = items->buffers;
    else vorn__vector_release(device->allocator, &items->buffers);
    vorn__unlock_memory(device);
}

// Moves a batch whose frames are not done to the waiting lists. 0 when memory
// cannot be had; the batch is then left as it was.
static i32 move_to_waiting(vorn_device *device, deferred_items *items, vorn_vector<vorn_timeline_mark> marks) {
    vorn_allocator *allocator = device->allocator;
    u32 objects = vorn__vector_count(device->waiting_objects), buffers = vorn__vector_count(device->waiting_buffers);
    if (!vorn__vector_reserve_for(allocator, &device->waiting_objects, objects + vorn__vector_count(items->objects)) ||
        !vorn__vector_reserve_for(allocator, &device->waiting_buffers, buffers + vorn__vector_count(items->buffers)))
        return 0;
    for (u32 i = 0; i < vorn__vector_count(marks); ++i)
        if (!merge_mark(allocator, &device->waiting_marks, marks[i])) return 0;
    for (u32 i = 0; i < vorn__vector_count(items->objects); ++i)
        vorn__vector_push_value(allocator, &device->waiting_objects, items->objects[i]);
    for (u32 i = 0; i < vorn__vector_count(items->buffers); ++i)
        vorn__vector_push_value(allocator, &device->waiting_buffers, items->buffers[i]);
    vorn__vector_clear(items->objects);
    vorn__vector_clear(items->buffers);
    return 1;
}

// The waiting items, when their frames are done.
static u32 release_waiting(vorn_device *device) {
    deferred_items waiting = {device->waiting_objects, device->waiting_buffers};
    if (!item_count(waiting) || !marks_reached(device, device->waiting_marks)) return 0;
    vorn__vector_clear(device->waiting_marks);
    return destroy_items(device, &waiting);
}

// The lists that came due at this update: destroyed when their frames are
// done, otherwise moved to the waiting lists.
static u32 release_due(vorn_device *device, u32 parity, deferred_items *due) {
    vorn_vector<vorn_timeline_mark> marks = device->deferred_marks[parity];
    u32 released = 0;
    if (item_count(*due)) {
        if (marks_reached(device, marks)) {
            released = destroy_items(device, due);
        } else if (!move_to_waiting(device, due, marks)) {
            vorn_WaitForIdleDevice(device);
            released = destroy_items(device, due);
        }
    }
    vorn__vector_clear(marks);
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
    // The other parity's lists stop filling now: mark what they wait for.
    record_marks(device, &device->deferred_marks[parity ^ 1]);
    u32 released = release_waiting(device);
    released += release_due(device, parity, &due);
    return_lists(device, parity, &due);
    return released;
}

// Destroying an object may queue further items (a layer frees its buffers),
// so the lists are gone through until they stay empty.
void vorn__drain_deferred_items(vorn_device *device) {
    vorn_allocator *allocator = device->allocator;
    deferred_items waiting = {device->waiting_objects, device->waiting_buffers};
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
        vorn__vector_release(allocator, &device->deferred_marks[parity]);
    }
    vorn__vector_release(allocator, &device->waiting_objects);
    vorn__vector_release(allocator, &device->waiting_buffers);
    vorn__vector_release(allocator, &device->waiting_marks);
}
