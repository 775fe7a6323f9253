// The table entries of window surfaces, swapchains and presentation.
#include "platform_table.h"

#include "vk_swapchain.h"

// Points the table's surface, swapchain, acquire and present entries at their Vulkan functions, so
// that callers reach them through the table. It only assigns, so the table must exist beforehand.
void vorn__vk_fill_swapchain_operations(vorn_platform *t) {
    t->create_window_surface = vorn__vk_create_window_surface;
    t->destroy_window_surface = vorn__vk_destroy_window_surface;
    t->new_swapchain_backend = vorn__vk_new_swapchain_backend;
    t->create_swapchain = vorn__vk_create_swapchain;
    t->cleanup_swapchain = vorn__vk_cleanup_swapchain;
    t->acquire_next_image = vorn__vk_acquire_next_image;
    t->present = vorn__vk_present;
    t->submit_present_transition = vorn__vk_submit_present_transition;
}
