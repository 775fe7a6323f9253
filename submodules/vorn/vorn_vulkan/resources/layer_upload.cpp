// The pass task that carries a layer's instances of this frame to the device:
// one copy from the host buffer into the layer's device buffer (GPU instance
// layers) or into the buffer the graph gave the layer's resource.
#include "layer.h"

#include "../graph/commands.h"
#include "../graph/records.h"
#include "buffer.h"

// Where the current buffer's bytes go; null when there is nowhere.
static vorn_buffer *destination_of(vorn_layer *layer, vorn_layer_buffer *buffer) {
    if (layer->flags & VORN_LAYER_GPU_INSTANCES) return buffer->device_buffer;
    auto *node = (vorn_resource_node *)layer->resource_node;
    if (!vorn__has_tag(node, VORN_KIND_RESOURCE_NODE)) return nullptr;
    if (vorn__has_tag(node->first_version, VORN_KIND_RESOURCE_NODE)) node = node->first_version;
    return node->buffer;
}

void vorn_UploadInstanceLayerData(vorn_command_list *list, void *user_data) {
    auto *layer = (vorn_layer *)user_data;
    if (!list || !vorn__has_tag(layer, VORN_KIND_LAYER)) return;
    u32 index = layer->buffer_index & 1;
    if (!layer->upload_pending[index]) return;
    layer->upload_pending[index] = 0;
    vorn_layer_buffer *buffer = &layer->buffers[index];
    vorn_buffer *destination = destination_of(layer, buffer);
    if (!buffer->written_bytes || !buffer->instances || !destination) return;
    vorn_buffer_upload upload = {};
    vorn_AddCopyCommand(list->context, &upload, buffer->instances, destination, buffer->written_bytes);
    if (upload.flags & 1u) vorn_cmd_UploadBuffer(list, &upload);
}
