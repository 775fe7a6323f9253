// Recording from pass callbacks: each call forwards to the back end of the
// command list's device.
//
// Threads: only inside a pass callback, on the thread that executes the graph.
#pragma once

#include "../core/maths.h"
#include "records.h"

struct vorn_pipeline;
struct vorn_compute;
struct vorn_layer;
struct vorn_layer_instruction;
struct vorn_buffer_upload;

void vorn_cmd_BindPipeline(vorn_command_list *list, vorn_pipeline *pipeline);
void vorn_cmd_BindComputePipeline(vorn_command_list *list, vorn_compute *compute);
void vorn_cmd_BindVertexBuffer(vorn_command_list *list, u32 first_binding, u32 binding_count, vorn_buffer *buffer);
void vorn_cmd_BindIndexBuffer(vorn_command_list *list, vorn_buffer *buffer);
void vorn_cmd_BindMeshVertexBuffer(vorn_command_list *list, vorn_layer *layer);
void vorn_cmd_BindMeshIndexBuffer(vorn_command_list *list, vorn_layer *layer);
void vorn_cmd_Draw(vorn_command_list *list, u32 vertex_count, u32 instance_count, u32 first_vertex, u32 first_instance);
void vorn_cmd_DrawIndexed(vorn_command_list *list, u32 index_count, u32 instance_count, u32 first_index,
                          i32 vertex_offset, u32 first_instance);
void vorn_cmd_DrawLayerInstructions(vorn_command_list *list, u32 vertex_count, const vorn_layer_instruction *instruction);
void vorn_cmd_DispatchCompute(vorn_command_list *list, u32 x, u32 y, u32 z);
void vorn_cmd_ViewPort(vorn_command_list *list, vorn_viewport viewport);
void vorn_cmd_Scissor(vorn_command_list *list, vorn_scissor scissor);
void vorn_cmd_Clip(vorn_command_list *list, f32 x, f32 y, f32 width, f32 height, f32 min_depth, f32 max_depth);
void vorn_cmd_LayerViewport(vorn_command_list *list, vorn_layer *layer);
void vorn_cmd_SetScreenSizedViewport(vorn_command_list *list, f32 min_depth, f32 max_depth);
void vorn_cmd_SendPushConstants(vorn_command_list *list, const void *data, u32 size);
void vorn_cmd_CopyBuffer(vorn_command_list *list, vorn_buffer *source, vorn_buffer *destination, u64 size);
// 0 for an empty upload list (nothing recorded), 1 after recording its copies.
i32 vorn_cmd_UploadBuffer(vorn_command_list *list, vorn_buffer_upload *upload);
void vorn_cmd_CopyImage(vorn_command_list *list, vorn_resource_node *source, vorn_resource_node *destination, u32 mip,
                        u32 reader_stages);
void vorn_cmd_ImageWriteBarrier(vorn_command_list *list, vorn_resource_node *node, u32 mip);
// Compute writes to any memory made visible to the shader reads and writes
// of every later command (for shaders that index the bindless arrays, whose
// every described resource the device counts as touched).
void vorn_cmd_ComputeMemoryBarrier(vorn_command_list *list);
