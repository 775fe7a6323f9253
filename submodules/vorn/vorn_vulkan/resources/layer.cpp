// Layers: creation of the three kinds in the context's layer store, lookup by
// handle and destruction.
#include "layer.h"

#include "../device/context.h"
#include "../device/device.h"
#include "bindless.h"
#include "buffer.h"
#include "device_memory.h"

// Builds a layer in stages: a slot is reserved in the context's store, two host-visible instance
// buffers are made, then device-local copies or mesh buffers where the kind needs them. The
// creators all end in one step that either activates the slot and returns its handle or destroys
// the half-built layer. Destruction therefore has to cope with a record whose later fields are
// still zero. Lookup goes back from a handle to the record and checks its tag.
#define MESH_LAYER_CAPACITY 1000u

// The kinds of vorn_CreateBufferInfo the layers' buffers use.
#define USAGE_TRANSFER 0u
#define USAGE_VERTICES 1u
#define USAGE_INDICES 2u
#define USAGE_DEVICE_INSTANCES 6u  // vertex and storage
#define MEMORY_DEVICE_LOCAL 0u
#define MEMORY_HOST_COHERENT 1u

vorn_layer *vorn__new_layer(vorn_context *context) {
    if (!vorn__has_tag(context, VORN_KIND_CONTEXT) || !context->stores_ready) return nullptr;
    vorn_resource_store *store = &context->layers;
    u64 value = 0;
    auto *layer = (vorn_layer *)vorn__new_store_record(store, &value);
    if (!layer) return nullptr;
    // Tag, handle and context are set before anything can fail: vorn__destroy_layer ignores a
    // record without the tag, and needs the other two to find the device and release the slot.
    layer->tag = vorn__make_tag(VORN_KIND_LAYER);
    layer->handle = vorn_handle{value, store};
    layer->context = context;
    // 0 is an index the allocator can hand out, so the zeroed record must be changed to say that
    // no index is held.
    for (vorn_layer_buffer &buffer : layer->buffers) buffer.bindless_index = VORN_NO_BINDLESS_INDEX;
    return layer;
}

// Scissor and viewport over the swapchain, or 1 x 1 without one.
static void default_view(vorn_context *context, vorn_layer *layer) {
    u32 width = context->swapchain ? context->extent[0] : 1;
    u32 height = context->swapchain ? context->extent[1] : 1;
    layer->scissor_x = 0;
    layer->scissor_y = 0;
    layer->scissor_width = width;
    layer->scissor_height = height;
    layer->viewport = vorn_viewport{0.0f, 0.0f, (f32)width, (f32)height, 0.0f, 1.0f};
}

i32 vorn__init_layer_buffers(vorn_context *context, vorn_layer *layer, u64 instance_size, u32 capacity) {
    u64 size = instance_size * capacity;
    // The instance size is bounded on its own because the product can wrap: 2^62 bytes x 4 gives
    // 0, which the test on size alone would let through. With the instance size within the limit,
    // a 32-bit capacity cannot overflow 64 bits.
    if (!instance_size || !capacity || instance_size > VORN_MAXIMUM_BUFFER_SIZE || size > VORN_MAXIMUM_BUFFER_SIZE)
        return 0;
    vorn_buffer_info info;
    vorn_CreateBufferInfo(&info, USAGE_TRANSFER, MEMORY_HOST_COHERENT);
    layer->instance_size = instance_size;
    for (vorn_layer_buffer &buffer : layer->buffers) {
        // A block that exactly fills the buffer already makes it grow: with 64-byte instances and
        // a capacity of 4, the fourth finds 192 + 64 >= 256 and vorn_DrawInstanceBlock
        // reallocates.
        buffer.instances = vorn_CreateBuffer(context->device, size, &info);
        if (!buffer.instances) return 0;
        buffer.write_pointer = (u8 *)vorn_BufferData(buffer.instances);
        buffer.instance_count = 0;
        buffer.written_bytes = 0;
        buffer.bindless_index = VORN_NO_BINDLESS_INDEX;
    }
    layer->pending_draw = vorn_layer_instruction{};
    layer->color = 0xFFFFFFFFu;
    layer->intensity = 1.0f;
    default_view(context, layer);
    return 1;
}

// A device-local buffer per buffer index, each from an allocator of its own
// (the index enters the allocator key).
static i32 make_device_buffers(vorn_context *context, vorn_layer *layer) {
    vorn_buffer_info info;
    vorn_CreateBufferInfo(&info, USAGE_DEVICE_INSTANCES, MEMORY_DEVICE_LOCAL);
    for (u32 i = 0; i < 2; ++i) {
        info.reserved = i;
        vorn_buffer *instances = layer->buffers[i].instances;
        // Sized from the instance buffer, so every byte written on the host has a place in the
        // copy.
        layer->buffers[i].device_buffer = vorn_CreateBuffer(context->device, vorn_BufferSize(instances), &info);
        if (!layer->buffers[i].device_buffer) return 0;
    }
    // With this flag the layer no longer follows the context's frame in flight when a draw is
    // closed; its buffers switch through vorn_ResetLayer.
    layer->flags |= VORN_LAYER_GPU_INSTANCES;
    return 1;
}

static i32 make_mesh_buffers(vorn_context *context, vorn_layer *layer, u64 vertex_bytes, u64 index_bytes) {
    if (!vertex_bytes || !index_bytes) return 0;
    vorn_buffer_info vertices, indices;
    layer->vertex_buffer = vorn_CreateBuffer(context->device, vertex_bytes,
                                             vorn_CreateBufferInfo(&vertices, USAGE_VERTICES, MEMORY_DEVICE_LOCAL));
    layer->index_buffer = vorn_CreateBuffer(context->device, index_bytes,
                                            vorn_CreateBufferInfo(&indices, USAGE_INDICES, MEMORY_DEVICE_LOCAL));
    // Both buffers are attempted before the result is known; if just one was made, finish destroys
    // the layer and frees it.
    return layer->vertex_buffer && layer->index_buffer;
}

// The layer made live, or destroyed when `made` is 0 (the empty handle).
static vorn_handle finish(vorn_layer *layer, i32 made) {
    if (!made) {
        vorn__destroy_layer(layer);
        return vorn_handle{};
    }
    // Activation comes last, so the handle goes live only when all buffers exist.
    vorn__activate_store_resource(layer->handle.store, vorn__handle_index(layer->handle.value));
    return layer->handle;
}

vorn_handle vorn_CreateInstanceLayer(vorn_context *context, const char *name, u64 instance_size, u32 capacity) {
    vorn_layer *layer = vorn__new_layer(context);
    if (!layer) return vorn_handle{};
    // Only the pointer is kept, so the string must outlive the layer's use of it.
    layer->name = name;
    return finish(layer, vorn__init_layer_buffers(context, layer, instance_size, capacity));
}

vorn_handle vorn_CreateGPUInstanceLayer(vorn_context *context, const char *name, u64 instance_size, u32 capacity) {
    vorn_layer *layer = vorn__new_layer(context);
    if (!layer) return vorn_handle{};
    layer->name = name;
    i32 made = vorn__init_layer_buffers(context, layer, instance_size, capacity);
    // The order matters: make_device_buffers reads the sizes of the instance buffers, so it runs
    // only once both exist.
    return finish(layer, made && make_device_buffers(context, layer));
}

vorn_handle vorn_CreateMeshLayer(vorn_context *context, const char *name, u64 instance_size, u64 vertex_bytes,
                                 u64 index_bytes) {
    vorn_layer *layer = vorn__new_layer(context);
    if (!layer) return vorn_handle{};
    layer->name = name;
    i32 made = vorn__init_layer_buffers(context, layer, instance_size, MESH_LAYER_CAPACITY);
    return finish(layer, made && make_mesh_buffers(context, layer, vertex_bytes, index_bytes));
}

vorn_layer *vorn_GetLayer(vorn_handle handle) {
    void *object = vorn_GetByHandle(&handle);
    // A handle can name an object of another kind, so the tag is checked before the cast.
    return vorn__has_tag(object, VORN_KIND_LAYER) ? (vorn_layer *)object : nullptr;
}

static void free_buffer(vorn_buffer **buffer) {
    vorn_FreeBuffer(*buffer);
    *buffer = nullptr;
}

void vorn__destroy_layer(vorn_layer *layer) {
    if (!vorn__has_tag(layer, VORN_KIND_LAYER)) return;
    vorn_context *context = layer->context;
    vorn_device *device = context ? context->device : nullptr;
    for (vorn_layer_buffer &buffer : layer->buffers) {
        if (device && device->global_layout && (layer->flags & VORN_LAYER_INDICES_ACQUIRED))
            vorn__release_bindless_index(device->global_layout, VORN_GLOBAL_STORAGE_BUFFERS, buffer.bindless_index);
        buffer.bindless_index = VORN_NO_BINDLESS_INDEX;
        free_buffer(&buffer.instances);
        free_buffer(&buffer.device_buffer);
    }
    free_buffer(&layer->vertex_buffer);
    free_buffer(&layer->index_buffer);
    // The draw lists grow from the device's allocator in vorn__close_layer_draw and must go back
    // to the same one; the mesh list belongs to the context's.
    if (device)
        for (auto &draws : layer->draws) vorn__vector_release(device->allocator, &draws);
    if (context) vorn__vector_release(context->allocator, &layer->meshes);
    // The record is finished before the slot is released: another thread may
    // take the slot as soon as it is free.
    vorn_handle handle = layer->handle;
    layer->handle = vorn_handle{};
    layer->tag = 0;
    if (handle.store) vorn__remove_store_resource(handle.store, vorn__handle_index(handle.value));
}
