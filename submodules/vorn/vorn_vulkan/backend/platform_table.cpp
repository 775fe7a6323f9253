// Filling the back-end table with the Vulkan operations.
#include "platform_table.h"

#include "vk_recording.h"
#include "vk_pipelines.h"
#include "vk_types.h"

// Connects the renderer's platform-independent code to Vulkan by storing function pointers in the
// caller's table. Device, context, queue, timeline-semaphore and query entries are assigned
// directly, and the fill functions receive the same table for the other groups. No entry is called
// here, so the table has to go through this function before anything calls through it.
void vorn__vk_initialise_platform(vorn_platform *t) {
    t->create_timeline_semaphore = vorn__vk_create_timeline_semaphore;
    t->cleanup_timeline_semaphore = vorn__vk_cleanup_timeline_semaphore;
    t->get_memory_budget = vorn__vk_get_memory_budget;
    t->format_supports = vorn__vk_format_supports;
    t->reset_context_queue_pool = vorn__vk_reset_context_queue_pool;
    // The compiler rejects a function whose signature differs from its entry's, but not a mix-up
    // between entries of one type: find_depth_format and get_max_sample_count both take a device
    // and return a u32.
    t->find_depth_format = vorn__vk_find_depth_format;
    t->create_frame_command_buffers = vorn__vk_create_frame_command_buffers;
    t->get_max_sample_count = vorn__vk_get_max_sample_count;
    t->create_context_queue_pools = vorn__vk_create_context_queue_pools;
    t->wait_device_idle = vorn__vk_wait_device_idle;
    t->initialise_device = vorn__vk_initialise_device;
    t->device_compatibility_report = vorn__vk_device_compatibility_report;
    t->new_device_backend = vorn__vk_new_device_backend;
    t->new_context_backend = vorn__vk_new_context_backend;
    t->create_queue_backend = vorn__vk_create_queue_backend;
    t->new_context_queue_backend = vorn__vk_new_context_queue_backend;
    t->cleanup_device_backend = vorn__vk_cleanup_device_backend;
    t->recreate_device = vorn__vk_recreate_device;
    t->cleanup_context_backend = vorn__vk_cleanup_context_backend;
    t->cleanup_queue_backend = vorn__vk_cleanup_queue_backend;
    t->cleanup_context_queue = vorn__vk_cleanup_context_queue;
    t->create_query_pools = vorn__vk_create_query_pools;
    t->cleanup_query_pools = vorn__vk_cleanup_query_pools;
    t->reset_query_pool = vorn__vk_reset_query_pool;
    t->read_timestamps = vorn__vk_read_timestamps;
    t->set_object_name = vorn__vk_set_object_name;
    // The fill functions write into the table in place, so one that assigned an entry already set
    // above would replace it.
    vorn__vk_fill_memory_operations(t);
    vorn__vk_fill_image_operations(t);
    vorn__vk_fill_descriptor_operations(t);
    vorn__vk_fill_shader_operations(t);
    vorn__vk_fill_swapchain_operations(t);
    vorn__vk_fill_frame_operations(t);
    vorn__vk_fill_graph_operations(t);
    vorn__vk_fill_pipeline_operations(t);
    vorn__vk_fill_recording_operations(t);
}
