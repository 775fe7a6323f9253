// Uniform buffers: small blocks of shader constants the host rewrites every
// frame. Each has one host-visible buffer per frame in flight, so the host
// writes the current frame's copy while the device may still read the other,
// and each copy has its own index in the global set's uniform-buffer binding.
// They live in their context's uniform-buffer store and go with the context.
//
// Threads: the frame thread (context.h), as the context it belongs to.
#pragma once

#include "../core/resource_store.h"
#include "../device/queues.h"

struct vorn_context;
struct vorn_buffer;

struct vorn_uniform_buffer {
    vorn_object_tag tag;  // vorn__make_tag(VORN_KIND_UNIFORM_BUFFER)
    const char *name;     // the caller's string
    vorn_handle handle;   // its own handle (the store's owner is the context)
    vorn_buffer *buffers[VORN_FRAMES_IN_FLIGHT];
    u32 bindless_indices[VORN_FRAMES_IN_FLIGHT];  // in binding 7 of the global set
};

// Two host-visible buffers of `size` bytes with their binding-7 indices. The
// empty handle when the context is not one, the size is 0, or a buffer or an
// index cannot be had (nothing is kept then).
vorn_handle vorn_CreateUniformBuffer(vorn_context *context, const char *name, u64 size);
// The uniform buffer, or null for an empty or stale handle.
vorn_uniform_buffer *vorn_GetUniformBuffer(vorn_handle handle);
// Host address of the copy of the context's current frame in flight.
void *vorn_GetUniformBufferData(vorn_uniform_buffer *uniform_buffer);
// Binding-7 index of the copy of the current frame in flight
// (VORN_NO_BINDLESS_INDEX for a null uniform buffer).
u32 vorn_GetUniformBufferDescriptorIndex(vorn_uniform_buffer *uniform_buffer);
// Frees both buffers at once, gives both indices back (their descriptors are
// not rewritten) and releases the store slot. The device must be done with it.
void vorn__destroy_uniform_buffer(vorn_uniform_buffer *uniform_buffer);
