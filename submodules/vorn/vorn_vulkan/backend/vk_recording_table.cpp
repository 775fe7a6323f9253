// The table entries of recording from pass callbacks: binds, draws, dynamic
// state, the start of dynamic rendering, copies and barriers of passes, GPU
// timestamps and the handle getters.
#include "platform_table.h"

#include "vk_recording.h"

// Points entries of a vorn_platform table at Vulkan functions, so that code calling through the
// table reaches this back end. vorn__vk_fill_recording_operations sets the render-pass entry
// itself and hands the same table to four static fillers, one per group of operations. They only
// assign, and to separate entries, so their order does not matter and filling twice gives the same
// result. The table must not be null.
static void fill_state_operations(vorn_platform *t) {
    t->set_screen_sized_viewport = vorn__vk_set_screen_sized_viewport;
    t->set_scissor = vorn__vk_set_scissor;
    t->set_viewport = vorn__vk_set_viewport;
    t->clip = vorn__vk_clip;
    t->set_depth_bias = vorn__vk_set_depth_bias;
    t->send_push_constants = vorn__vk_send_push_constants;
    t->bind_descriptor_sets = vorn__vk_bind_descriptor_sets;
    t->write_timestamp = vorn__vk_write_timestamp;
}

static void fill_draw_operations(vorn_platform *t) {
    t->bind_pipeline = vorn__vk_bind_pipeline;
    t->bind_compute_pipeline = vorn__vk_bind_compute_pipeline;
    t->bind_vertex_buffer = vorn__vk_bind_vertex_buffer;
    t->bind_index_buffer = vorn__vk_bind_index_buffer;
    t->bind_mesh_vertex_buffer = vorn__vk_bind_mesh_vertex_buffer;
    t->bind_mesh_index_buffer = vorn__vk_bind_mesh_index_buffer;
    t->dispatch_compute = vorn__vk_dispatch_compute;
    t->draw = vorn__vk_draw;
    t->draw_layer_instructions = vorn__vk_draw_layer_instructions;
    t->draw_indexed = vorn__vk_draw_indexed;
    t->draw_indexed_indirect = vorn__vk_draw_indexed_indirect;
    t->draw_indirect = vorn__vk_draw_indirect;
}

// upload_buffer and clear_image return an i32 result, the other entries here nothing.
static void fill_transfer_operations(vorn_platform *t) {
    t->copy_buffer = vorn__vk_copy_buffer;
    t->upload_buffer = vorn__vk_upload_buffer;
    t->copy_image_mip = vorn__vk_copy_image_mip;
    t->blit_image_mip = vorn__vk_blit_image_mip;
    t->image_write_barrier = vorn__vk_image_write_barrier;
    t->compute_memory_barrier = vorn__vk_compute_memory_barrier;
    t->clear_image = vorn__vk_clear_image;
}

// These take no command list: they read renderer records and can be called while nothing is being
// recorded.
static void fill_handle_operations(vorn_platform *t) {
    t->is_image_layout_read_only = vorn__vk_is_image_layout_read_only;
    t->get_swapchain_image = vorn__vk_get_swapchain_image;
    t->get_swapchain_image_view = vorn__vk_get_swapchain_image_view;
    t->get_resource_handle = vorn__vk_get_resource_handle;
    t->get_buffer_handle = vorn__vk_get_buffer_handle;
    t->get_backend_handle = vorn__vk_get_backend_handle;
    t->get_buffer_pool_handle = vorn__vk_get_buffer_pool_handle;
    t->get_current_swapchain_image = vorn__vk_get_current_swapchain_image;
}

// Entries not assigned here or in the fillers keep their old value, so a new recording operation
// needs its own line in one of them.
void vorn__vk_fill_recording_operations(vorn_platform *t) {
    t->begin_render_pass = vorn__vk_begin_render_pass;
    fill_state_operations(t);
    fill_draw_operations(t);
    fill_transfer_operations(t);
    fill_handle_operations(t);
}
