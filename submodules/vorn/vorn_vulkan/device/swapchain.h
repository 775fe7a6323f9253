// The swapchain of a context's window: its images and views, the extent and
// format, the image acquired for the current frame. The back end makes the
// Vulkan objects; the frame cycle decides when it is made, used and made
// again.
//
// Threads: the frame thread (device.h), which also runs the window library.
#pragma once

#include "../core/objects.h"

struct vorn_context;
struct vorn_vk_swapchain;
struct vorn_image;
struct vorn_image_view;
struct GLFWwindow;

#define VORN_SWAPCHAIN_RECREATED 0x4u  // made again and no frame has begun on it yet

struct vorn_swapchain {
    vorn_object_tag tag;  // vorn__make_tag(VORN_KIND_SWAPCHAIN)
    vorn_context *context;
    vorn_vk_swapchain *backend;
    GLFWwindow *window;                // the window it presents to
    vorn_vector<vorn_image> images;    // one record per swapchain image
    vorn_vector<vorn_image_view *> views;
    f32 inverse_extent[2];  // 1 / width, 1 / height
    u32 extent[2];          // width, height
    u32 image_index;        // acquired for the current frame
    u32 flags;              // VORN_SWAPCHAIN_RECREATED
    u32 surface_format;     // VkFormat
    u32 image_count;        // asked for
    u32 resize;             // the window changed size; presenting clears it
};

// Makes the context's swapchain for the window (the context's surface must
// exist) and stores it in the context; null on failure (nothing is left
// behind, and the surface is destroyed too).
vorn_swapchain *vorn__create_swapchain(vorn_context *context, GLFWwindow *window);
// Destroys the Vulkan swapchain and the window surface, and frees the record.
void vorn__destroy_swapchain(vorn_swapchain *swapchain);
// Waits for both frames in flight and the device, makes the swapchain again
// for the same window with the window's current size (keeping the surface),
// and empties the frame-graph cache (the pipeline cache too when the surface
// format changed, or with legacy render passes); the new swapchain carries
// VORN_SWAPCHAIN_RECREATED. 0 on failure: the context then has no swapchain,
// and a later call tries again (for the context's window, making the surface
// again when the failure took it).
i32 vorn__recreate_swapchain(vorn_context *context);
