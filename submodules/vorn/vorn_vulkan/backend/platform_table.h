// The back-end table: every operation of the graphics back end that the
// renderer's platform-independent code calls, in one record that each device
// points to. The Vulkan set-up fills every entry but the last, which only the
// legacy render-pass mode fills; that mode also swaps the render-pass and
// pipeline-building entries for their legacy variants.
#pragma once

#include "../core/platform.h"

struct vorn_device;
struct vorn_handle;
struct vorn_context;
struct vorn_context_queue;
struct vorn_queue;
struct vorn_execution_timeline;
struct vorn_memory_budget;
struct vorn_gpu_profiler;
struct vorn_vk_device;
struct vorn_vk_context;
struct vorn_vk_queue;
struct vorn_vk_context_queue;
struct vorn_buffer;
struct vorn_buffer_info;
struct vorn_buffer_allocator;
struct vorn_device_memory_pool;
struct vorn_vk_memory_pool;
struct vorn_vk_buffer_allocator;
struct vorn_vk_memory_block;
struct vorn_vk_handle;
struct vorn_vk_image;
struct vorn_image;
struct vorn_image_view;
struct vorn_image_view_array;
struct vorn_transient_image_size;
struct vorn_imm_recorder;
struct vorn_linear_arena;
struct VkBufferImageCopy;
struct vorn_sampler;
struct vorn_shader;
struct vorn_shader_macro;
struct vorn_compute;
struct vorn_set_layout;
struct vorn_set_layout_builder;
struct vorn_descriptor_pool;
struct vorn_descriptor_set;
struct vorn_pipeline_layout;
struct vorn_pipeline_layout_builder;
struct vorn_vk_set_layout;
struct vorn_swapchain;
struct vorn_vk_swapchain;
struct vorn_frame_graph_semaphores;
struct vorn_vk_descriptor_pool;
struct vorn_vk_barrier_set;
struct vorn_resource_node;
struct vorn_command_list;
struct vorn_pass_group;
struct vorn_frame_graph;
struct vorn_queue_batch;
struct vorn_graph_map;
struct vorn_rendering_info;
struct vorn_render_target_info;
struct vorn_vk_submission_batch;
struct vorn_pipeline;
struct vorn_buffer_upload;
struct vorn_layer;
struct vorn_layer_instruction;
struct vorn_viewport;
struct vorn_scissor;

#define VORN_PLATFORM_SLOTS 151u

struct vorn_platform {
    i32 (*begin_command_buffer)(vorn_command_list *list);  // begin the command list's command buffer for one submission
    i32 (*end_command_buffer)(vorn_command_list *list);  // end the command list's command buffer
    i32 (*get_context_command_buffer)(vorn_command_list *list, vorn_context_queue *record);  // give a command list the next free command buffer of a context command-buffer record for this frame in flight
    void (*record_acquire_barriers)(vorn_command_list *list, vorn_pass_group *group);  // fill and record a pass group's acquire barriers
    void (*record_release_barriers)(vorn_command_list *list, vorn_pass_group *group);  // fill and record a pass group's release barriers
    vorn_vk_submission_batch *(*new_submission_batch)(vorn_linear_arena *arena);  // zeroed submission batch from a linear arena
    vorn_frame_graph_semaphores *(*get_frame_graph_semaphores)(vorn_context *context, const char *name);  // a graph name's per-queue timeline semaphores in a context, created on first use
    i32 (*submit_batch)(vorn_frame_graph *graph, vorn_vk_submission_batch *submission, vorn_queue_batch *batch, vorn_graph_map *used_records, vorn_linear_arena *arena);  // submit one queue batch of a wave
    i32 (*begin_render_pass)(vorn_command_list *list, vorn_rendering_info *info);  // begin a pass group's rendering (dynamic rendering); replaced by vorn__vk_begin_legacy_render_pass in legacy mode
    void (*end_render_pass)(vorn_command_list *list);  // end dynamic rendering; replaced by vorn__vk_end_legacy_render_pass in legacy mode
    void (*add_frame_graph_semaphores)(vorn_linear_arena *arena, vorn_frame_graph *graph, const u32 *used_queue_types, vorn_vk_submission_batch *submission);  // after a wave, put the wave's timeline semaphores into the submission batch
    i32 (*create_timeline_semaphore)(vorn_execution_timeline *timeline);  // create the timeline semaphore of an execution timeline
    void (*cleanup_timeline_semaphore)(vorn_execution_timeline *timeline);  // destroy it
    void (*add_buffer_barrier)(vorn_linear_arena *arena, vorn_resource_node *node, vorn_vk_barrier_set *set, u32 acquire, u32 source_access, u32 destination_access, u32 source_family, u32 destination_family, u32 source_stage, u32 destination_stage);  // append a buffer barrier to a pass group's lists
    void (*add_image_barrier)(vorn_linear_arena *arena, vorn_resource_node *node, vorn_vk_barrier_set *set, u32 acquire, u32 source_access, u32 destination_access, u32 old_layout, u32 new_layout, u32 source_family, u32 destination_family, u32 source_stage, u32 destination_stage);  // append an image barrier to a pass group's lists
    i32 (*present)(vorn_context *context, vorn_context_queue *record);  // present the acquired swapchain image
    i32 (*submit_present_transition)(vorn_context *context, i32 wait_for_image);  // submit only the acquired image's transition to present, for a frame that drew nothing into it (waiting for the acquire unless a submission of the frame already did)
    i32 (*acquire_next_image)(vorn_swapchain *swapchain);  // acquire the next swapchain image
    vorn_vk_image *(*new_transient_image_backend)(vorn_device *device, vorn_image *image, vorn_linear_arena *arena, const vorn_image *source);  // image back end for a transient image
    vorn_vk_buffer_allocator *(*create_buffer_allocator_backend)(vorn_device *device, vorn_context *context, u64 size, const vorn_buffer_info *info, u32 memory_type_bits);  // buffer allocator back end
    i32 (*create_buffer_memory_pool)(vorn_device *device, vorn_context *context, u64 size, vorn_buffer_allocator *allocator, vorn_device_memory_pool *pool);  // buffer memory pool
    i32 (*create_image_memory_pool)(vorn_device *device, vorn_context *context, u64 size, vorn_buffer_allocator *allocator, vorn_device_memory_pool *pool);  // image memory pool
    i32 (*allocate_memory)(vorn_device *device, u64 size, u32 memory_properties, u32 memory_type_bits, vorn_vk_memory_block *block);  // one VkDeviceMemory block
    void (*get_memory_budget)(vorn_device *device, vorn_memory_budget *out);  // fill the memory budget report
    i32 (*map_memory)(vorn_device_memory_pool *pool, u64 size, u64 offset);  // map a memory pool
    void (*unmap_memory)(vorn_device_memory_pool *pool);  // unmap it
    void (*destroy_frame_buffers)(vorn_context *context, u32 fif);  // destroy the buffers released in a frame in flight
    i32 (*imm_copy_buffer)(vorn_imm_recorder *recorder, vorn_buffer *source, vorn_buffer *destination, u64 size, u64 source_offset, u64 destination_offset);  // buffer copy into a one-time recorder
    i32 (*format_supports)(vorn_device *device, u32 format, u32 request);  // ask whether a format supports a set of uses
    i32 (*create_image)(vorn_device *device, vorn_context *context, vorn_image *image, u32 layers, u32 samples, u32 flags);  // VkImage with its memory
    i32 (*create_transient_image)(vorn_device *device, vorn_context *context, vorn_image *image, u32 layers, u32 samples, u32 flags, vorn_transient_image_size *placement);  // VkImage of a transient image, sized for placement
    i32 (*bind_image_memory)(vorn_device *device, vorn_image *image, vorn_device_memory_pool *arena, u64 offset);  // bind an image to memory
    vorn_device_memory_pool *(*create_transient_arena)(vorn_device *device, vorn_context *context, u32 category, u64 size);  // backing memory of a transient arena
    void (*destroy_transient_arena)(vorn_device *device, vorn_context *context, vorn_device_memory_pool *arena);  // destroy it
    vorn_image_view *(*create_image_view)(vorn_device *device, vorn_image *image, u32 view_type, u32 mip_count, u32 base_mip, u32 base_layer, u32 layer_count, vorn_linear_arena *arena);  // one image view
    vorn_image_view_array *(*create_image_views_per_mip)(vorn_device *device, vorn_image *image, u32 view_type, u32 base_layer, u32 layer_count, vorn_linear_arena *arena);  // one view per mip level
    i32 (*copy_buffer_regions_to_image)(vorn_imm_recorder *recorder, const VkBufferImageCopy *regions, u32 count, vorn_buffer *buffer, u64 offset, vorn_image *image);  // copy buffer regions into an image
    i32 (*transition_image)(vorn_imm_recorder *recorder, vorn_image *image, u32 layout_kind, u32 base_mip, u32 mip_count, u32 base_layer, u32 layer_count);  // record a layout transition given a renderer layout kind
    i32 (*create_sampler)(vorn_device *device, vorn_sampler *sampler);  // VkSampler
    u32 (*get_image_layout)(vorn_image *image);  // an image's current Vulkan layout
    i32 (*is_image_layout_read_only)(vorn_image *image);  // whether that layout is read-only or general
    i32 (*copy_buffer_to_image)(vorn_imm_recorder *recorder, vorn_buffer *buffer, u64 offset, vorn_image *image, u32 width, u32 height);  // copy a whole buffer into an image
    i32 (*generate_mipmaps)(vorn_imm_recorder *recorder, vorn_image *image);  // record an image's mip chain
    i32 (*build_pipeline)(vorn_pipeline *pipeline, vorn_command_list *list);  // build a graphics pipeline for dynamic rendering; replaced by vorn__vk_build_legacy_pipeline in legacy mode
    i32 (*create_pipeline_layout)(vorn_pipeline_layout_builder *builder, vorn_pipeline_layout *layout);  // VkPipelineLayout
    i32 (*create_compute_pipeline)(vorn_device *device, vorn_compute *compute, vorn_shader *shader);  // compute pipeline
    i32 (*wait_frame_timeline_timeout)(vorn_context *context);  // wait, with the context's time-out, for the timeline the current frame in flight signalled last
    i32 (*wait_frame_timeline)(vorn_context *context, u32 fif);  // wait without time-out for the timeline a given frame in flight signalled last
    void (*queue_wait_idle)(vorn_context *context, vorn_context_queue *record);  // wait until the queue of a context command-buffer record is idle
    i32 (*wait_timeline)(vorn_execution_timeline *timeline, u64 timeout_us);  // wait for an execution timeline's value, time-out in microseconds
    i32 (*wait_graph_submissions)(vorn_frame_graph *graph);  // wait, holding no queue, until the graph's submitted batches are done (0 done)
    i32 (*create_set_layout)(vorn_device *device, vorn_context *context, vorn_set_layout_builder *builder, vorn_set_layout *layout, u32 bindless);  // VkDescriptorSetLayout
    i32 (*create_descriptor_pool)(vorn_device *device, vorn_context *context, vorn_descriptor_pool *pool, vorn_set_layout *layout, u32 max_sets, u32 bindless);  // VkDescriptorPool
    vorn_descriptor_set *(*allocate_bindless_set)(vorn_set_layout *layout);  // the global bindless descriptor set
    void (*update_image_descriptor)(vorn_device *device, u32 binding, u32 element, u32 type, vorn_image *image, vorn_image_view *view, vorn_sampler *sampler, vorn_descriptor_set *set);  // write an image or sampler descriptor
    void (*update_storage_buffer_descriptor)(vorn_device *device, u32 binding, u32 element, vorn_buffer *buffer, vorn_descriptor_set *set);  // write a storage-buffer descriptor
    void (*update_uniform_buffer_descriptor)(vorn_device *device, u32 binding, u32 element, vorn_buffer *buffer, vorn_descriptor_set *set);  // write a uniform-buffer descriptor
    i32 (*reset_context_queue_pool)(vorn_context *context, vorn_context_queue *record, u32 release);  // reset a context command-buffer record's pool of this frame in flight
    u32 (*find_depth_format)(vorn_device *device);  // choose the device depth format
    i32 (*create_frame_command_buffers)(vorn_context *context);  // a context's per-frame command pools and command buffers
    u32 (*get_max_sample_count)(vorn_device *device);  // the device's multisample count
    i32 (*create_swapchain)(vorn_context *context);  // a context's swapchain
    i32 (*create_context_queue_pools)(vorn_context *context, vorn_context_queue *record);  // pools and command buffers of a context command-buffer record
    vorn_handle (*create_overlay_vertex_shader)(vorn_device *device);  // the debug overlay's vertex shader from built-in source
    vorn_handle (*create_overlay_fragment_shader)(vorn_device *device);  // the debug overlay's fragment shader from built-in source
    i32 (*wait_device_idle)(vorn_device *device);  // wait until the device is idle
    i32 (*initialise_device)(vorn_device *device);  // the whole Vulkan set-up of a device
    i32 (*device_compatibility_report)(vorn_device *device);  // the device compatibility report and whether the GPU has every required feature
    i32 (*create_window_surface)(vorn_context *context);  // a context's Win32 surface
    i32 (*compile_shader_check)(vorn_device *device, const char *source, u32 kind, const char *name);  // compile GLSL only to report errors
    i32 (*compile_shader)(vorn_device *device, vorn_shader *shader, const char *source, u64 length, u32 kind, const char *name, const char *entry, const vorn_shader_macro *macros, u32 macro_count);  // compile GLSL to SPIR-V
    void *(*new_context_record48)(vorn_context *context);  // back end of a frame-graph semaphores record (six semaphores)
    vorn_vk_barrier_set *(*new_pass_group_backend)(vorn_linear_arena *arena);  // pass group back end
    vorn_vk_handle *(*new_pipeline_backend)(vorn_context *context);  // graphics pipeline back end
    vorn_vk_handle *(*new_pipeline_layout_backend)(vorn_device *device);  // pipeline layout back end
    vorn_vk_memory_pool *(*new_memory_pool_backend)(vorn_device *device, vorn_context *context);  // device memory pool back end
    vorn_vk_handle *(*new_image_block_backend)(vorn_device *device);  // one-off image memory block back end
    vorn_vk_device *(*new_device_backend)(vorn_device *device);  // vorn_vk_device with its allocation callbacks
    vorn_vk_context *(*new_context_backend)(vorn_context *context);  // vorn_vk_context with its allocation callbacks
    void *(*new_frame_graph_backend)(vorn_linear_arena *arena);  // frame graph back end
    vorn_vk_swapchain *(*new_swapchain_backend)(vorn_context *context);  // vorn_vk_swapchain
    vorn_vk_image *(*new_image_backend)(vorn_device *device);  // vorn_vk_image
    vorn_vk_handle *(*new_compute_backend)(vorn_device *device);  // compute back end
    vorn_vk_queue *(*create_queue_backend)(vorn_device *device, u32 family_index);  // vorn_vk_queue with its command pool (created, not only zeroed)
    void *(*new_wave_submission_backend)(vorn_linear_arena *arena);  // wave submission back end
    vorn_vk_set_layout *(*new_set_layout_backend)(vorn_device *device, vorn_context *context);  // set layout back end
    vorn_vk_descriptor_pool *(*new_descriptor_pool_backend)(vorn_device *device, vorn_context *context);  // descriptor pool back end
    vorn_vk_handle *(*new_sampler_backend)(vorn_device *device);  // sampler back end
    vorn_vk_context_queue *(*new_context_queue_backend)(vorn_context *context);  // back end of a context command-buffer record
    void (*cleanup_frame_graph_semaphores)(vorn_context *context, vorn_frame_graph_semaphores *record);  // destroy a frame-graph semaphores record's six semaphores
    void (*cleanup_image_backend)(vorn_image *image);  // destroy an image's VkImage and memory
    void (*cleanup_image_view)(vorn_image_view *view);  // destroy one image view
    void (*cleanup_image_view_array)(vorn_image_view_array *views);  // destroy a per-mip view array
    void (*cleanup_buffer_allocator_backend)(vorn_buffer_allocator *allocator);  // free a buffer allocator back end
    void (*cleanup_memory_pool_backend)(vorn_device_memory_pool *pool);  // destroy a memory pool's buffer and memory
    void (*free_memory)(vorn_vk_memory_block *block);  // free a memory block
    void (*cleanup_device_backend)(vorn_device *device);  // destroy the device back end, device and instance
    i32 (*recreate_device)(vorn_device *device);  // destroy and create again the logical device and its queues
    void (*cleanup_context_backend)(vorn_context *context);  // destroy a context's back-end objects
    void (*destroy_window_surface)(vorn_context *context);  // destroy a context's surface
    void (*cleanup_swapchain)(vorn_swapchain *swapchain);  // destroy a swapchain
    void (*cleanup_compute_backend)(vorn_compute *compute);  // destroy a compute pipeline
    void (*cleanup_pipeline_backend)(vorn_pipeline *pipeline);  // destroy a graphics pipeline
    void (*cleanup_pipeline_layout)(vorn_pipeline_layout *layout);  // destroy a pipeline layout
    void (*cleanup_sampler)(vorn_sampler *sampler);  // destroy a sampler
    void (*cleanup_queue_backend)(vorn_device *device, vorn_queue *queue);  // destroy a device queue's command pool and back end
    void (*cleanup_context_queue)(vorn_context *context, vorn_context_queue *record);  // destroy a context command-buffer record's pools
    void (*cleanup_set_layout)(vorn_set_layout *layout);  // destroy a set layout and its pool
    i32 (*create_query_pools)(vorn_context *context, vorn_gpu_profiler *profiler);  // a context's two timestamp query pools
    void (*cleanup_query_pools)(vorn_gpu_profiler *profiler);  // destroy them
    void (*reset_query_pool)(vorn_gpu_profiler *profiler, u32 fif);  // reset a frame's query pool from the host
    void (*write_timestamp)(vorn_command_list *list, vorn_gpu_profiler *profiler, u32 fif, u32 query, u32 end);  // record a timestamp
    i32 (*read_timestamps)(vorn_gpu_profiler *profiler, u32 fif, u32 count);  // read a frame's timestamps
    void (*set_object_name)(vorn_device *device, u32 object_type, u64 handle, const char *name);  // debug name of any Vulkan object
    void (*set_image_name)(vorn_device *device, vorn_image *image, const char *name);  // debug name of an image
    void (*set_buffer_name)(vorn_device *device, vorn_device_memory_pool *pool, const char *name);  // debug name of a buffer
    void *(*get_swapchain_image)(vorn_swapchain *swapchain, u32 index);  // element of a second handle array of a back end (no caller)
    void *(*get_swapchain_image_view)(vorn_swapchain *swapchain, u32 index);  // element of a first handle array of a back end (no caller)
    void *(*get_resource_handle)(vorn_resource_node *node);  // Vulkan handle of a frame-graph resource
    void *(*get_buffer_handle)(vorn_buffer *buffer);  // a buffer's VkBuffer
    void *(*get_backend_handle)(void *backend, u32 index);  // a handle of an object's back end (no caller)
    void *(*get_buffer_pool_handle)(vorn_buffer *buffer, u32 index);  // a handle of a buffer's memory pool
    void *(*get_current_swapchain_image)(vorn_swapchain *swapchain);  // the VkImage acquired this frame
    void (*create_render_pass)(vorn_device *device, const vorn_render_target_info *info);  // create a legacy render pass
    void (*blit_image_mip)(vorn_command_list *list, vorn_resource_node *source, vorn_resource_node *destination, u32 mip, u32 reader_stages);  // blit one mip level
    void (*copy_image_mip)(vorn_command_list *list, vorn_resource_node *source, vorn_resource_node *destination, u32 mip, u32 reader_stages);  // copy one mip level
    void (*image_write_barrier)(vorn_command_list *list, vorn_resource_node *node, u32 mip);  // compute-to-compute image barrier
    void (*set_screen_sized_viewport)(vorn_command_list *list, f32 min_depth, f32 max_depth);  // viewport and scissor covering the swapchain extent
    void (*set_scissor)(vorn_command_list *list, const vorn_scissor *scissor);  // scissor
    void (*set_viewport)(vorn_command_list *list, const vorn_viewport *viewport);  // viewport
    void (*clip)(vorn_command_list *list, f32 x, f32 y, f32 width, f32 height, f32 min_depth, f32 max_depth);  // viewport and scissor from one rectangle
    void (*bind_descriptor_sets)(vorn_command_list *list, u32 bind_point, vorn_pipeline_layout *layout, vorn_descriptor_set **sets, u32 count, u32 first_set);  // bind descriptor sets
    void (*bind_pipeline)(vorn_command_list *list, vorn_pipeline *pipeline);  // bind a graphics pipeline
    void (*bind_compute_pipeline)(vorn_command_list *list, vorn_compute *compute);  // bind a compute pipeline
    void (*copy_buffer)(vorn_command_list *list, vorn_buffer *source, vorn_buffer *destination, u64 size);  // copy between buffers
    i32 (*upload_buffer)(vorn_command_list *list, vorn_buffer_upload *upload);  // record an upload list
    void (*bind_vertex_buffer)(vorn_command_list *list, u32 first_binding, u32 binding_count, vorn_buffer *buffer);  // bind a vertex buffer
    void (*bind_index_buffer)(vorn_command_list *list, vorn_buffer *buffer);  // bind an index buffer
    i32 (*clear_image)(vorn_command_list *list, vorn_image *image);  // clear a colour image
    void (*bind_mesh_vertex_buffer)(vorn_command_list *list, vorn_layer *layer);  // bind a mesh layer's vertex buffer
    void (*bind_mesh_index_buffer)(vorn_command_list *list, vorn_layer *layer);  // bind a mesh layer's index buffer
    void (*dispatch_compute)(vorn_command_list *list, u32 x, u32 y, u32 z);  // dispatch
    void (*send_push_constants)(vorn_command_list *list, const void *data, u32 size);  // push constants
    void (*draw)(vorn_command_list *list, u32 vertex_count, u32 instance_count, u32 first_vertex, u32 first_instance);  // draw
    void (*draw_layer_instructions)(vorn_command_list *list, u32 vertex_count, const vorn_layer_instruction *instruction);  // draw a layer instruction
    void (*draw_indexed)(vorn_command_list *list, u32 index_count, u32 instance_count, u32 first_index, i32 vertex_offset, u32 first_instance);  // indexed draw
    void (*draw_indexed_indirect)(vorn_command_list *list, vorn_buffer *buffer, u32 first_draw, u32 draw_count, u32 stride);  // indexed indirect draw
    void (*draw_indirect)(vorn_command_list *list, vorn_buffer *buffer, u32 first_draw, u32 draw_count, u32 stride);  // indirect draw
    void (*set_depth_bias)(vorn_command_list *list, f32 constant_factor, f32 clamp, f32 slope_factor);  // depth bias
    void (*compute_memory_barrier)(vorn_command_list *list);  // compute writes to all memory before every later shader access
    void (*cleanup_legacy_framebuffers)(vorn_context *context, u32 fif);  // destroy the framebuffers and views a frame in flight made for legacy render passes
};
static_assert(sizeof(vorn_platform) == VORN_PLATFORM_SLOTS * sizeof(void *), "one pointer per slot");

// Fills the table with the Vulkan operations; the last entry stays null.
void vorn__vk_initialise_platform(vorn_platform *table);
// The operations of device memory and buffers, and of images, transfers and
// one-time command buffers (called by vorn__vk_initialise_platform).
void vorn__vk_fill_memory_operations(vorn_platform *table);
void vorn__vk_fill_image_operations(vorn_platform *table);
// The operations of descriptors, samplers, pipeline layouts and compute
// pipelines, and of shaders and the run-time compiler.
void vorn__vk_fill_descriptor_operations(vorn_platform *table);
void vorn__vk_fill_shader_operations(vorn_platform *table);
// The operations of window surfaces, swapchains and presentation, and of
// frame waits and frame-graph semaphores.
void vorn__vk_fill_swapchain_operations(vorn_platform *table);
void vorn__vk_fill_frame_operations(vorn_platform *table);
// The operations of frame-graph compilation: barrier lists and the back-end
// records of groups, waves and graphs.
void vorn__vk_fill_graph_operations(vorn_platform *table);
// Slot i of the table as a plain pointer.
inline void *vorn__platform_slot(const vorn_platform *table, u32 i) { return ((void *const *)table)[i]; }
