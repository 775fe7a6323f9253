// Layer drawing on the host: draws started and closed, instance blocks
// written into the mapped buffer of the current frame (growing it when
// needed), the walk over a frame's draws, buffer switching, viewport and the
// accessors the drawing passes use.
#include "layer.h"

#include "../backend/platform_table.h"
#include "../device/context.h"
#include "../device/device.h"
#include "bindless.h"
#include "buffer.h"
#include "device_memory.h"

#include <cstring>

static vorn_layer_buffer *current(vorn_layer *layer) { return &layer->buffers[layer->buffer_index & 1]; }

void vorn__reset_layer_draws(vorn_layer *layer) {
    u32 index = layer->buffer_index & 1;
    vorn_layer_buffer *buffer = &layer->buffers[index];
    vorn__vector_clear(layer->draws[index]);
    layer->pending_draw = vorn_layer_instruction{};
    layer->draw_cursor = 0;  // a walk left unfinished starts again from the first draw
    buffer->instance_count = 0;
    buffer->write_pointer = buffer->instances ? (u8 *)vorn_BufferData(buffer->instances) : nullptr;
    buffer->written_bytes = 0;
}

// An instance layer writes into the buffer of the context's frame in flight.
// The buffer it leaves is emptied; so is the one it enters, which holds
// nothing of this frame (it may still hold an older frame's instances when
// the application switched buffers with vorn_ResetLayer).
static void follow_frame_in_flight(vorn_layer *layer) {
    vorn_context *context = layer->context;
    if ((layer->flags & VORN_LAYER_GPU_INSTANCES) || !context) return;
    u32 fif = context->current_fif & 1;
    if (layer->buffer_index == fif) return;
    vorn__reset_layer_draws(layer);
    layer->buffer_index = fif;
    vorn__reset_layer_draws(layer);
}

void vorn__close_layer_draw(vorn_layer *layer) {
    if (!vorn__has_tag(layer, VORN_KIND_LAYER)) return;
    follow_frame_in_flight(layer);
    u32 index = layer->buffer_index & 1;
    vorn_device *device = layer->context ? layer->context->device : nullptr;
    if (layer->pending_draw.instance_count >= 1 && device) {
        layer->draw_open = 0;
        // Without room in the list the draw is dropped; its instances stay
        // written and are still uploaded.
        vorn__vector_push_value(device->allocator, &layer->draws[index], layer->pending_draw);
        layer->pending_draw.first_instance = 0;
        layer->pending_draw.instance_count = 0;
    }
    vorn_layer_buffer *buffer = &layer->buffers[index];
    buffer->written_bytes = (u64)buffer->instance_count * layer->instance_size;
}

u32 vorn_StartInstanceDrawing(vorn_layer *layer, vorn_pipeline_template *pipeline) {
    if (!vorn__has_tag(layer, VORN_KIND_LAYER)) return 0;
    vorn__close_layer_draw(layer);
    vorn_layer_instruction *draw = &layer->pending_draw;
    draw->first_instance = current(layer)->instance_count;
    draw->instance_count = 0;
    draw->pipeline = pipeline;
    draw->draw_mode = 1;
    layer->draw_open = 1;
    return vorn__vector_count(layer->draws[layer->buffer_index & 1]);
}

// A device buffer that grew (in place or moved) gets its descriptor written
// again at the index it already holds, so shaders reach all of it there.
static i32 grow_device_buffer(vorn_layer *layer, vorn_layer_buffer *buffer, u64 size) {
    if (!buffer->device_buffer) return 1;
    if (vorn_BufferSize(buffer->device_buffer) >= size) return 1;
    if (!vorn__reallocate_buffer(&buffer->device_buffer, size)) return 0;
    vorn_device *device = layer->context ? layer->context->device : nullptr;
    bool rewrite = (layer->flags & VORN_LAYER_INDICES_ACQUIRED) && buffer->bindless_index != VORN_NO_BINDLESS_INDEX;
    if (rewrite && device && layer->global_set &&
        device->platform->update_storage_buffer_descriptor)
        device->platform->update_storage_buffer_descriptor(device, VORN_GLOBAL_STORAGE_BUFFERS, buffer->bindless_index,
                                                           buffer->device_buffer, layer->global_set);
    return 1;
}

i32 vorn__grow_layer_buffers(vorn_layer *layer, u64 instance_size, u64 needed) {
    if (!vorn__has_tag(layer, VORN_KIND_LAYER)) return 0;
    vorn_layer_buffer *buffer = current(layer);
    if (!vorn_GrowBuffer(&buffer->instances, instance_size, needed)) return 0;
    // Every written byte must reach the device buffer: a device buffer that
    // cannot follow fails the growth.
    return grow_device_buffer(layer, buffer, vorn_BufferSize(buffer->instances));
}

i32 vorn_DrawInstanceBlock(vorn_layer *layer, const void *instances, u32 count) {
    if (count == 0) return 0;
    if (!vorn__has_tag(layer, VORN_KIND_LAYER) || !instances) return 2;
    vorn_layer_buffer *buffer = current(layer);
    u64 s = layer->instance_size;
    u64 bytes = (u64)count * s;
    u64 used = (u64)buffer->instance_count * s;
    u64 size = buffer->instances ? vorn_BufferSize(buffer->instances) : 0;
    i32 grew = 0;
    // A block that reaches the end of the buffer (exactly filling it
    // included) grows the buffers first.
    if (used + bytes >= size) {
        if (!vorn__grow_layer_buffers(layer, s, used + bytes)) return 2;
        buffer->write_pointer = (u8 *)vorn_BufferData(buffer->instances) + used;
        grew = 1;
    }
    memcpy(buffer->write_pointer, instances, bytes);
    buffer->instance_count += count;
    layer->pending_draw.instance_count += count;
    buffer->write_pointer += bytes;
    return grew;
}

vorn_layer_instruction *vorn_NextInstance(vorn_layer *layer) {
    if (!vorn__has_tag(layer, VORN_KIND_LAYER)) return nullptr;
    vorn_vector<vorn_layer_instruction> draws = layer->draws[layer->buffer_index & 1];
    if (draws && layer->draw_cursor < vorn__vector_count(draws)) return &draws[layer->draw_cursor++];
    layer->draw_cursor = 0;
    return nullptr;
}

bool vorn_LayerHasDraws(const vorn_layer *layer) {
    if (!vorn__has_tag(layer, VORN_KIND_LAYER)) return false;
    if (layer->pending_draw.instance_count > 0) return true;
    vorn_vector<vorn_layer_instruction> draws = layer->draws[layer->buffer_index & 1];
    return draws && vorn__vector_count(draws) > 0;
}

void vorn_ResetLayer(vorn_layer *layer) {
    if (!vorn__has_tag(layer, VORN_KIND_LAYER)) return;
    layer->previous_buffer_index = layer->buffer_index;
    layer->buffer_index = (layer->buffer_index & 1) ^ 1;
    layer->upload_pending[layer->buffer_index] = 1;
    vorn__reset_layer_draws(layer);
}

void vorn_SetLayerViewport(vorn_layer *layer, i32 x, i32 y, u32 width, u32 height, f32 viewport_width,
                           f32 viewport_height) {
    if (!vorn__has_tag(layer, VORN_KIND_LAYER)) return;
    layer->scissor_x = x;
    layer->scissor_y = y;
    layer->scissor_width = width;
    layer->scissor_height = height;
    layer->viewport = vorn_viewport{(f32)x, (f32)y, viewport_width, viewport_height, 0.0f, 1.0f};
}

vorn_buffer *vorn_GetLayerVertexBuffer(vorn_layer *layer) {
    return vorn__has_tag(layer, VORN_KIND_LAYER) ? current(layer)->device_buffer : nullptr;
}

u32 vorn_GetLayerVertexDescriptorIndex(vorn_layer *layer, u32 previous) {
    if (!vorn__has_tag(layer, VORN_KIND_LAYER)) return VORN_NO_BINDLESS_INDEX;
    u32 index = previous ? layer->previous_buffer_index : layer->buffer_index;
    return layer->buffers[index & 1].bindless_index;
}
