// Vulkan side of recording from pass callbacks: binds, draws, dispatches,
// viewport and scissor state, push constants, descriptor sets, the start of
// dynamic rendering, copies and barriers between graph resources, and the
// handle getters of the back-end table.
//
// A command list's `recorder` points at one word that holds the
// VkCommandBuffer being recorded; every operation here records into it and
// does nothing while it is null.
#pragma once

#include "../core/maths.h"
#include "../graph/records.h"

#include <vulkan/vulkan.h>

struct vorn_platform;
struct vorn_pipeline;
struct vorn_compute;
struct vorn_layer;
struct vorn_layer_instruction;
struct vorn_gpu_profiler;

// The command buffer a list records into (null when there is none).
inline VkCommandBuffer vorn__vk_list_buffer(const vorn_command_list *list) {
    return list && list->recorder ? *(const VkCommandBuffer *)list->recorder : VK_NULL_HANDLE;
}

// --- Pure helpers ---

// The scissor of a clip rectangle: each side truncated towards zero; a part
// left of or above the origin is cut off (scissor offsets cannot be
// negative), negative, NaN or huge sizes become 0 or the largest size.
vorn_scissor vorn__clip_scissor(f32 x, f32 y, f32 width, f32 height);
// Synchronisation-2 pipeline stages of the shader stages (VORN_STAGE_*) that
// read an image after a copy; ALL_COMMANDS when none is named.
u64 vorn__reader_pipeline_stages(u32 shader_stages);
// Extent of mip `mip` of a width x height image: each side shifted right by
// the mip, at least 1.
VkExtent2D vorn__mip_extent(u32 width, u32 height, u32 mip);
// 1 for GENERAL and the layouts that only read (shader read, the depth and
// stencil read-only layouts, READ_ONLY_OPTIMAL).
i32 vorn__layout_is_read_only(u32 layout);

// --- Binds, draws and dispatches ---

void vorn__vk_bind_pipeline(vorn_command_list *list, vorn_pipeline *pipeline);
void vorn__vk_bind_compute_pipeline(vorn_command_list *list, vorn_compute *compute);
// Binds one buffer (the binding count is taken as 1).
void vorn__vk_bind_vertex_buffer(vorn_command_list *list, u32 first_binding, u32 binding_count, vorn_buffer *buffer);
void vorn__vk_bind_index_buffer(vorn_command_list *list, vorn_buffer *buffer);
void vorn__vk_bind_mesh_vertex_buffer(vorn_command_list *list, vorn_layer *layer);
void vorn__vk_bind_mesh_index_buffer(vorn_command_list *list, vorn_layer *layer);
void vorn__vk_draw(vorn_command_list *list, u32 vertex_count, u32 instance_count, u32 first_vertex,
                   u32 first_instance);
void vorn__vk_draw_indexed(vorn_command_list *list, u32 index_count, u32 instance_count, u32 first_index,
                           i32 vertex_offset, u32 first_instance);
void vorn__vk_draw_layer_instructions(vorn_command_list *list, u32 vertex_count,
                                      const vorn_layer_instruction *instruction);
void vorn__vk_draw_indirect(vorn_command_list *list, vorn_buffer *buffer, u32 first_draw, u32 draw_count, u32 stride);
void vorn__vk_draw_indexed_indirect(vorn_command_list *list, vorn_buffer *buffer, u32 first_draw, u32 draw_count,
                                    u32 stride);
void vorn__vk_dispatch_compute(vorn_command_list *list, u32 x, u32 y, u32 z);

// --- Dynamic state, push constants and descriptor sets ---

void vorn__vk_set_viewport(vorn_command_list *list, const vorn_viewport *viewport);
void vorn__vk_set_scissor(vorn_command_list *list, const vorn_scissor *scissor);
void vorn__vk_clip(vorn_command_list *list, f32 x, f32 y, f32 width, f32 height, f32 min_depth, f32 max_depth);
// Viewport and scissor over the swapchain's extent; a context without a
// swapchain uses its own extent, and with no extent nothing is recorded.
void vorn__vk_set_screen_sized_viewport(vorn_command_list *list, f32 min_depth, f32 max_depth);
void vorn__vk_set_depth_bias(vorn_command_list *list, f32 constant_factor, f32 clamp, f32 slope_factor);
// Pushes `size` bytes at offset 0 through the device's default pipeline
// layout; nothing when the size is 0 or larger than its range.
void vorn__vk_send_push_constants(vorn_command_list *list, const void *data, u32 size);
// At most VORN_VK_MAX_BOUND_SETS sets; more record nothing.
#define VORN_VK_MAX_BOUND_SETS 32u
void vorn__vk_bind_descriptor_sets(vorn_command_list *list, u32 bind_point, vorn_pipeline_layout *layout,
                                   vorn_descriptor_set **sets, u32 count, u32 first_set);
// A timestamp (top of the pipe, or the bottom with `end`) into a query of the
// frame's pool.
void vorn__vk_write_timestamp(vorn_command_list *list, vorn_gpu_profiler *profiler, u32 fif, u32 query, u32 end);

// --- Dynamic rendering ---

#define VORN_VK_MAX_COLOR_ATTACHMENTS 8u
// Begins a pass group's rendering from its rendering info, reading views and
// the render area through the info's locations now. 1 when begun; 0 (nothing
// recorded) without a command buffer or the device's entry point, or with
// more than VORN_VK_MAX_COLOR_ATTACHMENTS colour attachments.
i32 vorn__vk_begin_render_pass(vorn_command_list *list, vorn_rendering_info *info);

// --- Copies and barriers recorded by passes ---

void vorn__vk_copy_buffer(vorn_command_list *list, vorn_buffer *source, vorn_buffer *destination, u64 size);
i32 vorn__vk_upload_buffer(vorn_command_list *list, vorn_buffer_upload *upload);
void vorn__vk_copy_image_mip(vorn_command_list *list, vorn_resource_node *source, vorn_resource_node *destination,
                             u32 mip, u32 reader_stages);
void vorn__vk_blit_image_mip(vorn_command_list *list, vorn_resource_node *source, vorn_resource_node *destination,
                             u32 mip, u32 reader_stages);
void vorn__vk_image_write_barrier(vorn_command_list *list, vorn_resource_node *node, u32 mip);
void vorn__vk_compute_memory_barrier(vorn_command_list *list);
i32 vorn__vk_clear_image(vorn_command_list *list, vorn_image *image);

// --- Handles ---

i32 vorn__vk_is_image_layout_read_only(vorn_image *image);
void *vorn__vk_get_resource_handle(vorn_resource_node *node);
void *vorn__vk_get_buffer_handle(vorn_buffer *buffer);
void *vorn__vk_get_buffer_pool_handle(vorn_buffer *buffer, u32 index);
void *vorn__vk_get_current_swapchain_image(vorn_swapchain *swapchain);
void *vorn__vk_get_swapchain_image(vorn_swapchain *swapchain, u32 index);
void *vorn__vk_get_swapchain_image_view(vorn_swapchain *swapchain, u32 index);
void *vorn__vk_get_backend_handle(void *backend, u32 index);

// Fills the table entries of this header (called by vorn__vk_initialise_platform).
void vorn__vk_fill_recording_operations(vorn_platform *table);
