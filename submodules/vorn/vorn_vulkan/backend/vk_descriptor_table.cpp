// The table entries of descriptors, pipeline layouts and compute pipelines.
#include "platform_table.h"
#include "vk_descriptors.h"

// Fills the descriptor and pipeline entries of the platform table with the Vulkan back end's
// functions, so that callers holding the table reach them through its pointers. It makes no Vulkan
// call and touches no other entry, so the table must exist already and these entries must not be
// called through it before this has run.
void vorn__vk_fill_descriptor_operations(vorn_platform *t) {
    t->create_set_layout = vorn__vk_create_set_layout;
    t->create_descriptor_pool = vorn__vk_create_descriptor_pool;
    t->cleanup_set_layout = vorn__vk_cleanup_set_layout;
    t->allocate_bindless_set = vorn__vk_allocate_bindless_set;
    t->update_image_descriptor = vorn__vk_update_image_descriptor;
    t->update_storage_buffer_descriptor = vorn__vk_update_storage_buffer_descriptor;
    t->update_uniform_buffer_descriptor = vorn__vk_update_uniform_buffer_descriptor;
    t->new_set_layout_backend = vorn__vk_new_set_layout_backend;
    t->new_descriptor_pool_backend = vorn__vk_new_descriptor_pool_backend;
    t->create_pipeline_layout = vorn__vk_create_pipeline_layout;
    t->cleanup_pipeline_layout = vorn__vk_cleanup_pipeline_layout;
    t->new_pipeline_layout_backend = vorn__vk_new_pipeline_layout_backend;
    t->create_compute_pipeline = vorn__vk_create_compute_pipeline;
    t->new_compute_backend = vorn__vk_new_compute_backend;
    t->cleanup_compute_backend = vorn__vk_cleanup_compute_backend;
}
