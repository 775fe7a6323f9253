// Recording from pass callbacks: each call is one jump through the back-end
// table of the command list's device.
#include "commands.h"

#include "../backend/platform_table.h"
#include "../device/device.h"
#include "../resources/layer.h"

// Pass callbacks record through these wrappers, which keep no state of their own and look the
// table up afresh on each call. The list must be one whose device was filled in, as new_graph does
// when a graph begins; the same device's table supplies the recorder there. Neither the list, the
// device nor the table entry is tested for null here, so a back end has to fill in each entry that
// callbacks use. Arguments go on unchecked and in the order given, except that viewports and
// scissors go by address.
static vorn_platform *table(vorn_command_list *list) { return list->device->platform; }

void vorn_cmd_BindPipeline(vorn_command_list *list, vorn_pipeline *pipeline) {
    table(list)->bind_pipeline(list, pipeline);
}

void vorn_cmd_BindComputePipeline(vorn_command_list *list, vorn_compute *compute) {
    table(list)->bind_compute_pipeline(list, compute);
}

// One buffer pointer is passed whatever binding_count is; how the bindings share it is left to the
// back end.
void vorn_cmd_BindVertexBuffer(vorn_command_list *list, u32 first_binding, u32 binding_count, vorn_buffer *buffer) {
    table(list)->bind_vertex_buffer(list, first_binding, binding_count, buffer);
}

void vorn_cmd_BindIndexBuffer(vorn_command_list *list, vorn_buffer *buffer) {
    table(list)->bind_index_buffer(list, buffer);
}

void vorn_cmd_BindMeshVertexBuffer(vorn_command_list *list, vorn_layer *layer) {
    table(list)->bind_mesh_vertex_buffer(list, layer);
}

void vorn_cmd_BindMeshIndexBuffer(vorn_command_list *list, vorn_layer *layer) {
    table(list)->bind_mesh_index_buffer(list, layer);
}

void vorn_cmd_Draw(vorn_command_list *list, u32 vertex_count, u32 instance_count, u32 first_vertex,
                   u32 first_instance) {
    table(list)->draw(list, vertex_count, instance_count, first_vertex, first_instance);
}

// vertex_offset is signed, unlike the other arguments, so a negative offset reaches the back end
// intact; as a u32, -4 would arrive as 4294967292.
void vorn_cmd_DrawIndexed(vorn_command_list *list, u32 index_count, u32 instance_count, u32 first_index,
                          i32 vertex_offset, u32 first_instance) {
    table(list)->draw_indexed(list, index_count, instance_count, first_index, vertex_offset, first_instance);
}

void vorn_cmd_DrawLayerInstructions(vorn_command_list *list, u32 vertex_count,
                                   const vorn_layer_instruction *instruction) {
    table(list)->draw_layer_instructions(list, vertex_count, instruction);
}

void vorn_cmd_DispatchCompute(vorn_command_list *list, u32 x, u32 y, u32 z) {
    table(list)->dispatch_compute(list, x, y, z);
}

// The address is that of this call's own copy, which ends on return, so the back end must read the
// viewport during the call and not keep the pointer. The same holds for the scissor below.
void vorn_cmd_ViewPort(vorn_command_list *list, vorn_viewport viewport) { table(list)->set_viewport(list, &viewport); }

void vorn_cmd_Scissor(vorn_command_list *list, vorn_scissor scissor) { table(list)->set_scissor(list, &scissor); }

void vorn_cmd_Clip(vorn_command_list *list, f32 x, f32 y, f32 width, f32 height, f32 min_depth, f32 max_depth) {
    table(list)->clip(list, x, y, width, height, min_depth, max_depth);
}

// The layer's stored scissor, then its stored viewport.
void vorn_cmd_LayerViewport(vorn_command_list *list, vorn_layer *layer) {
    // The layer holds its scissor as four separate fields, so they are gathered into a temporary
    // that lasts only for this call.
    vorn_scissor scissor = {layer->scissor_x, layer->scissor_y, layer->scissor_width, layer->scissor_height};
    table(list)->set_scissor(list, &scissor);
    // This pointer leads into the layer itself, so the values used are those the layer holds at
    // the time of recording.
    table(list)->set_viewport(list, &layer->viewport);
}

void vorn_cmd_SetScreenSizedViewport(vorn_command_list *list, f32 min_depth, f32 max_depth) {
    table(list)->set_screen_sized_viewport(list, min_depth, max_depth);
}

void vorn_cmd_SendPushConstants(vorn_command_list *list, const void *data, u32 size) {
    table(list)->send_push_constants(list, data, size);
}

// size stays 64-bit all the way through: cut to a u32, a copy of 5368709120 bytes would shrink to
// 1073741824.
void vorn_cmd_CopyBuffer(vorn_command_list *list, vorn_buffer *source, vorn_buffer *destination, u64 size) {
    table(list)->copy_buffer(list, source, destination, size);
}

i32 vorn_cmd_UploadBuffer(vorn_command_list *list, vorn_buffer_upload *upload) {
    return table(list)->upload_buffer(list, upload);
}

void vorn_cmd_CopyImage(vorn_command_list *list, vorn_resource_node *source, vorn_resource_node *destination, u32 mip,
                        u32 reader_stages) {
    table(list)->copy_image_mip(list, source, destination, mip, reader_stages);
}

void vorn_cmd_ImageWriteBarrier(vorn_command_list *list, vorn_resource_node *node, u32 mip) {
    table(list)->image_write_barrier(list, node, mip);
}

void vorn_cmd_ComputeMemoryBarrier(vorn_command_list *list) { table(list)->compute_memory_barrier(list); }
