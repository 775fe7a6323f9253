// The table entries of images, views, transfers and one-time command buffers.
#include "platform_table.h"
#include "vk_images.h"
#include "vk_samplers.h"

// Points the image, view, transfer and sampler entries of a platform table at their Vulkan
// implementations, so that code holding only the table reaches this backend through it. It does
// nothing but store pointers: no Vulkan call is made and no device is needed yet, but the table
// must exist, as it is not checked for null. Entries not assigned here, such as the
// allocate_memory that image creation calls, keep the value they had.
void vorn__vk_fill_image_operations(vorn_platform *t) {
    t->create_image = vorn__vk_create_image;
    t->create_transient_image = vorn__vk_create_transient_image;
    t->bind_image_memory = vorn__vk_bind_image_memory;
    t->create_image_view = vorn__vk_create_image_view;
    t->create_image_views_per_mip = vorn__vk_create_image_views_per_mip;
    t->cleanup_image_backend = vorn__vk_cleanup_image_backend;
    t->cleanup_image_view = vorn__vk_cleanup_image_view;
    t->cleanup_image_view_array = vorn__vk_cleanup_image_view_array;
    t->new_image_backend = vorn__vk_new_image_backend;
    t->new_transient_image_backend = vorn__vk_new_transient_image_backend;
    t->imm_copy_buffer = vorn__vk_imm_copy_buffer;
    t->copy_buffer_regions_to_image = vorn__vk_copy_buffer_regions_to_image;
    t->copy_buffer_to_image = vorn__vk_copy_buffer_to_image;
    t->generate_mipmaps = vorn__vk_generate_mipmaps;
    t->transition_image = vorn__vk_transition_image;
    t->get_image_layout = vorn__vk_get_image_layout;
    t->set_image_name = vorn__vk_set_image_name;
    t->set_buffer_name = vorn__vk_set_buffer_name;
    t->wait_timeline = vorn__vk_wait_timeline;
    t->create_sampler = vorn__vk_create_sampler;
    t->cleanup_sampler = vorn__vk_cleanup_sampler;
    t->new_sampler_backend = vorn__vk_new_sampler_backend;
}
