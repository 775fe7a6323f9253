// Meshes in a mesh layer: vertices and indices copied once into the layer's
// fixed device-local buffers, one after another, each recorded as an entry.
#include "layer.h"

#include "../backend/platform_table.h"
#include "../core/mesh.h"
#include "../device/context.h"
#include "../device/device.h"
#include "../device/one_time.h"
#include "../device/queues.h"
#include "buffer.h"

// What a mesh brings and where it goes.
struct mesh_copy {
    const void *vertices;
    u64 vertex_bytes;
    const void *indices;
    u64 index_bytes;
};

// The buffers do not grow: a mesh must fit in what is left of both.
static bool fits(const vorn_layer *layer, const mesh_copy &copy) {
    u64 vertex_room = layer->vertex_buffer->size - layer->vertex_bytes;
    u64 index_room = layer->index_buffer->size - layer->index_bytes;
    return copy.vertex_bytes <= vertex_room && copy.index_bytes <= index_room;
}

// Copies through two dedicated staging buffers on a one-time command buffer
// of the transfer queue and waits; the staging buffers go at once.
static i32 copy_to_layer(vorn_device *device, vorn_layer *layer, const mesh_copy &copy) {
    vorn_buffer *vertices = vorn_CreateDedicatedStagingBuffer(device, copy.vertex_bytes, copy.vertices);
    vorn_buffer *indices =
        copy.index_bytes ? vorn_CreateDedicatedStagingBuffer(device, copy.index_bytes, copy.indices) : nullptr;
    i32 done = 0;
    vorn_imm_recorder *recorder = (vertices && (indices || !copy.index_bytes))
                                      ? vorn_imm_BeginCommandBuffer(device, VORN_QUEUE_TRANSFER)
                                      : nullptr;
    if (recorder) {
        auto copy_buffer = device->platform->imm_copy_buffer;
        done = copy_buffer(recorder, vertices, layer->vertex_buffer, copy.vertex_bytes, 0, layer->vertex_bytes);
        if (done && copy.index_bytes)
            done = copy_buffer(recorder, indices, layer->index_buffer, copy.index_bytes, 0, layer->index_bytes);
        done = vorn_imm_EndCommandBuffer(recorder) && done;
    }
    vorn_FreeBufferNow(vertices);
    vorn_FreeBufferNow(indices);
    return done;
}

static vorn_mesh_entry next_entry(const vorn_layer *layer, const vorn_mesh *mesh, u32 user_value) {
    vorn_mesh_entry entry = {0, 0, mesh->vertex_count, vorn_MeshIndexCount(mesh), user_value};
    u32 count = vorn__vector_count(layer->meshes);
    if (count) {
        const vorn_mesh_entry &last = layer->meshes[count - 1];
        entry.first_vertex = last.first_vertex + last.vertex_count;
        entry.first_index = last.first_index + last.index_count;
    }
    return entry;
}

i32 vorn_AddMeshToLayer(vorn_layer *layer, vorn_mesh *mesh, u32 user_value) {
    if (!vorn__has_tag(layer, VORN_KIND_LAYER) || !vorn__has_tag(mesh, VORN_KIND_MESH)) return -1;
    if (!layer->vertex_buffer || !layer->index_buffer || !layer->context) return -1;
    mesh_copy copy = {mesh->vertex_data, vorn_MeshVertexDataSize(mesh), mesh->indices, vorn_MeshIndexDataSize(mesh)};
    if (!copy.vertices || !copy.vertex_bytes || !fits(layer, copy)) return -1;
    // The entry's place is taken first, so that a failed copy counts nothing.
    vorn_context *context = layer->context;
    u32 index = vorn__vector_count(layer->meshes);
    if (!vorn__vector_grow(context->allocator, (void **)&layer->meshes, sizeof(vorn_mesh_entry))) return -1;
    if (!copy_to_layer(context->device, layer, copy)) return -1;
    vorn__vector_push_value(context->allocator, &layer->meshes, next_entry(layer, mesh, user_value));
    layer->vertex_bytes += copy.vertex_bytes;
    layer->index_bytes += copy.index_bytes;
    return (i32)index;
}
