// Uniform buffers: creation, lookup and destruction.
#include "uniform_buffer.h"

#include "../device/context.h"
#include "../device/device.h"
#include "bindless.h"
#include "buffer.h"

// Finds the context through the store that the record's handle names, so it works only while that
// handle is set; a record whose handle has been cleared yields null.
static vorn_context *context_of(const vorn_uniform_buffer *uniform_buffer) {
    return uniform_buffer->handle.store ? (vorn_context *)uniform_buffer->handle.store->owner : nullptr;
}

// Gives back what the record holds, leaving it empty; the slot stays.
static void release_buffers(vorn_device *device, vorn_uniform_buffer *uniform_buffer) {
    for (u32 f = 0; f < VORN_FRAMES_IN_FLIGHT; ++f) {
        if (device->global_layout)
            vorn__release_bindless_index(device->global_layout, VORN_GLOBAL_UNIFORM_BUFFERS,
                                         uniform_buffer->bindless_indices[f]);
        // Resetting both fields leaves no stale index or dangling pointer in the record.
        uniform_buffer->bindless_indices[f] = VORN_NO_BINDLESS_INDEX;
        vorn_FreeBufferNow(uniform_buffer->buffers[f]);
        uniform_buffer->buffers[f] = nullptr;
    }
}

// A buffer and its index for each frame in flight; 0 on the first failure.
static i32 make_buffers(vorn_device *device, vorn_uniform_buffer *uniform_buffer, u64 size) {
    vorn_buffer_info info = {};
    info.buffer_usage = 0x10;      // uniform buffer
    // 0x6 is 0x2 | 0x4. Coherent memory lets the host's writes reach the device without explicit
    // flushes.
    info.memory_properties = 0x6;  // host visible, host coherent
    for (u32 f = 0; f < VORN_FRAMES_IN_FLIGHT; ++f) {
        uniform_buffer->buffers[f] = vorn_CreateBuffer(device, size, &info);
        // A failure undoes nothing here. If frame 1 fails, frame 0's buffer and index stay in the
        // record, and the caller must destroy it.
        if (!uniform_buffer->buffers[f]) return 0;
        uniform_buffer->bindless_indices[f] = vorn__acquire_bindless_uniform_buffer_index(
            device, uniform_buffer->buffers[f], device->global_layout, device->global_set, VORN_GLOBAL_UNIFORM_BUFFERS);
        // A shader given no index would read outside the binding.
        if (uniform_buffer->bindless_indices[f] == VORN_NO_BINDLESS_INDEX) return 0;
    }
    return 1;
}

vorn_handle vorn_CreateUniformBuffer(vorn_context *context, const char *name, u64 size) {
    if (!vorn__has_tag(context, VORN_KIND_CONTEXT) || !context->stores_ready || size == 0) return vorn_handle{};
    vorn_device *device = context->device;
    vorn_resource_store *store = &context->uniform_buffers;
    u64 value = 0;
    auto *uniform_buffer = (vorn_uniform_buffer *)vorn__new_store_record(store, &value);
    if (!uniform_buffer) return vorn_handle{};
    // Tag and handle are set before anything can fail: vorn__destroy_uniform_buffer ignores a
    // record without the tag, and needs the handle to reach the device and free the slot.
    uniform_buffer->tag = vorn__make_tag(VORN_KIND_UNIFORM_BUFFER);
    // Only the pointer is kept, so the string must live as long as anything reads the name.
    uniform_buffer->name = name;
    uniform_buffer->handle = vorn_handle{value, store};
    // The failure path walks every frame's entry, even those make_buffers never reached, so each
    // must already read as having no index.
    for (u32 f = 0; f < VORN_FRAMES_IN_FLIGHT; ++f) uniform_buffer->bindless_indices[f] = VORN_NO_BINDLESS_INDEX;
    if (!make_buffers(device, uniform_buffer, size)) {
        vorn__destroy_uniform_buffer(uniform_buffer);
        return vorn_handle{};
    }
    // Activated last, once every frame has both its buffer and its index.
    vorn__activate_store_resource(store, vorn__handle_index(value));
    return uniform_buffer->handle;
}

vorn_uniform_buffer *vorn_GetUniformBuffer(vorn_handle handle) {
    void *object = vorn_GetByHandle(&handle);
    // The tag check turns a handle to another kind of object into null.
    return vorn__has_tag(object, VORN_KIND_UNIFORM_BUFFER) ? (vorn_uniform_buffer *)object : nullptr;
}

void *vorn_GetUniformBufferData(vorn_uniform_buffer *uniform_buffer) {
    if (!vorn__has_tag(uniform_buffer, VORN_KIND_UNIFORM_BUFFER)) return nullptr;
    vorn_context *context = context_of(uniform_buffer);
    // The mask picks one of the two copies: current_fif 2 gives copy 0, 3 gives copy 1. The
    // address therefore changes with the frame and must be fetched again for each one.
    return context ? vorn_BufferData(uniform_buffer->buffers[context->current_fif & 1]) : nullptr;
}

u32 vorn_GetUniformBufferDescriptorIndex(vorn_uniform_buffer *uniform_buffer) {
    if (!vorn__has_tag(uniform_buffer, VORN_KIND_UNIFORM_BUFFER)) return VORN_NO_BINDLESS_INDEX;
    vorn_context *context = context_of(uniform_buffer);
    // Same mask as in vorn_GetUniformBufferData, so the index matches the copy the host writes in
    // that frame.
    return context ? uniform_buffer->bindless_indices[context->current_fif & 1] : VORN_NO_BINDLESS_INDEX;
}

void vorn__destroy_uniform_buffer(vorn_uniform_buffer *uniform_buffer) {
    if (!vorn__has_tag(uniform_buffer, VORN_KIND_UNIFORM_BUFFER)) return;
    vorn_context *context = context_of(uniform_buffer);
    // Copied because the record's own handle is cleared before the slot is released.
    vorn_handle handle = uniform_buffer->handle;
    if (context) release_buffers(context->device, uniform_buffer);
    // The record is finished before the slot is released: another thread may
    // take the slot as soon as it is free.
    uniform_buffer->handle = vorn_handle{};
    // With the tag gone, a second destroy of this record returns at the first check, as long as
    // the slot has not been reused.
    uniform_buffer->tag = 0;
    if (handle.store) vorn__remove_store_resource(handle.store, vorn__handle_index(handle.value));
}
