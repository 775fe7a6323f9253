// Layer resources: a buffer node for the instance data a layer wrote this
// frame. A GPU instance layer hands the graph its device buffer (of this
// frame, or of the previous one); any other layer gets a transient buffer of
// the written size that the upload pass fills from the layer's host buffer.
#include "declare.h"

#include "../device/context.h"
#include "../resources/buffer.h"
#include "../resources/layer.h"

// The node's layer, remembering the node and with its pending draw closed.
static vorn_layer *node_layer(vorn_resource_node *node) {
    auto *layer = node ? (vorn_layer *)node->user_data : nullptr;
    if (!vorn__has_tag(layer, VORN_KIND_LAYER)) return nullptr;
    layer->resource_node = node;
    vorn__close_layer_draw(layer);
    return layer;
}

vorn_buffer *vorn__layer_staging_callback(vorn_context *context, vorn_resource_node *node) {
    vorn_layer *layer = node_layer(node);
    if (!layer || !context) return nullptr;
    vorn_layer_buffer *buffer = &layer->buffers[layer->buffer_index & 1];
    if ((u64)buffer->instance_count * layer->instance_size == 0) return nullptr;
    layer->buffer_index = context->current_fif & 1;
    layer->upload_pending[layer->buffer_index] = 1;
    node->buffer_size = layer->buffers[layer->buffer_index].written_bytes;
    return nullptr;  // the graph provides a transient buffer of that size
}

static vorn_buffer *device_buffer(vorn_resource_node *node, u32 previous) {
    vorn_layer *layer = node_layer(node);
    if (!layer) return nullptr;
    vorn_layer_buffer *buffer = &layer->buffers[(previous ? layer->previous_buffer_index : layer->buffer_index) & 1];
    node->bindless[0] = (i32)buffer->bindless_index;
    return buffer->device_buffer;
}

vorn_buffer *vorn__layer_device_buffer_callback(vorn_context *, vorn_resource_node *node) {
    return device_buffer(node, 0);
}

vorn_buffer *vorn__layer_previous_device_buffer_callback(vorn_context *, vorn_resource_node *node) {
    return device_buffer(node, 1);
}

vorn_resource_node *vorn_AddTransientLayerResource(const char *name, vorn_layer *layer, u32 previous_frame) {
    if (!vorn__declaring_builder() || !vorn__has_tag(layer, VORN_KIND_LAYER)) return nullptr;
    vorn_resource_node *node = nullptr;
    if (layer->flags & VORN_LAYER_GPU_INSTANCES) {
        u32 index = previous_frame ? layer->previous_buffer_index : layer->buffer_index;
        vorn_layer_buffer *buffer = &layer->buffers[index & 1];
        vorn_resource_node description;
        vorn__describe_imported_buffer(&description, name, buffer->device_buffer);
        node = vorn__add_resource_node(&description);
        if (!node) return nullptr;
        node->bindless[0] = (i32)buffer->bindless_index;
        node->buffer_callback =
            previous_frame ? vorn__layer_previous_device_buffer_callback : vorn__layer_device_buffer_callback;
    } else {
        vorn_layer_buffer *buffer = &layer->buffers[layer->buffer_index & 1];
        vorn_buffer_resource_info info{VORN_BUFFER_RESOURCE_VERTEX, (u64)buffer->instance_count * layer->instance_size};
        node = vorn_AddTransientBufferResource(name, &info);
        if (!node) return nullptr;
        node->buffer_callback = vorn__layer_staging_callback;
    }
    node->user_data = layer;
    layer->resource_node = node;
    return node;
}
