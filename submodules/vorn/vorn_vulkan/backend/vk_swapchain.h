// Vulkan side of a context's window: the surface, the swapchain with its
// images, views and semaphores, acquiring an image, presenting it, and the
// blank submission that moves an acquired image nobody drew into to the
// present layout.
//
// The choices a swapchain is made with (surface format, present mode, image
// count, extent, scale factor, composite alpha) are small functions of the
// surface's answers, so that they can be checked without a window.
#pragma once

#include "../device/swapchain.h"
#include "vk_types.h"

// The back end of a swapchain.
struct vorn_vk_swapchain {
    VkSwapchainKHR swapchain;
    vorn_vector<VkSemaphore> render_finished;       // one per swapchain image
    VkSemaphore image_available[VORN_FRAMES_IN_FLIGHT];  // one per frame in flight
};

// What acquiring an image gives the frame cycle.
#define VORN_ACQUIRE_FAILED (-1)   // any result but success, suboptimal and out of date
#define VORN_ACQUIRE_OUT_OF_DATE 0  // make the swapchain again and skip the frame
#define VORN_ACQUIRE_DONE 1         // the image index is set (also when suboptimal)

// --- Choices ---

// The surface format for a preference (a VkFormat; 0 means B8G8R8A8_SRGB)
// among the surface's formats; every decision is appended to the log at
// `log_path` (null: no log). With no formats the answer is UNDEFINED.
VkSurfaceFormatKHR vorn__choose_surface_format(const char *log_path, u32 preferred_format,
                                               const VkSurfaceFormatKHR *formats, u32 count);
// The same with the context's log and preferred format.
VkSurfaceFormatKHR vorn__vk_choose_surface_format(vorn_context *context, const VkSurfaceFormatKHR *formats,
                                                  u32 count);
// FIFO with vsync or an empty list; else the first MAILBOX or IMMEDIATE in
// the surface's order; else FIFO.
VkPresentModeKHR vorn__choose_present_mode(u32 vsync, const VkPresentModeKHR *modes, u32 count);
// One more than the minimum, lowered to the maximum when there is one (not 0).
u32 vorn__choose_image_count(u32 min_image_count, u32 max_image_count);
// The framebuffer size (negative sides count as 0) clamped per axis: first to
// the maximum, then to the minimum.
VkExtent2D vorn__clamp_extent(i32 framebuffer_width, i32 framebuffer_height, VkExtent2D min_extent,
                              VkExtent2D max_extent);
// Extent width over window width; `previous` when the window has no width.
f32 vorn__swapchain_scale(u32 extent_width, i32 window_width, f32 previous);
// The first of OPAQUE, INHERIT, PRE_MULTIPLIED, POST_MULTIPLIED the surface
// supports; OPAQUE when it supports none.
VkCompositeAlphaFlagBitsKHR vorn__choose_composite_alpha(u32 supported);

// --- Surface ---

// Makes the surface of the context's window into the context back end's
// surface. 1 on success.
i32 vorn__vk_create_window_surface(vorn_context *context);
// Destroys the context's surface (when it has one) and clears it.
void vorn__vk_destroy_window_surface(vorn_context *context);

// --- Swapchain ---

vorn_vk_swapchain *vorn__vk_new_swapchain_backend(vorn_context *context);
// Makes the Vulkan swapchain of the context's swapchain record (whose record
// and back end exist) with its images, semaphores and views. 1 on success; on
// failure the record keeps what was made, for vorn__vk_cleanup_swapchain.
i32 vorn__vk_create_swapchain(vorn_context *context);
// Destroys whatever the swapchain's back end holds (also of a creation that
// failed half way), the image back ends and view records, and frees the back
// end. The image and view lists stay for the caller.
void vorn__vk_cleanup_swapchain(vorn_swapchain *swapchain);

// --- Frames ---

// Acquires the next image with the image-available semaphore of the current
// frame in flight: VORN_ACQUIRE_DONE, VORN_ACQUIRE_OUT_OF_DATE or
// VORN_ACQUIRE_FAILED.
i32 vorn__vk_acquire_next_image(vorn_swapchain *swapchain);
// Presents the current image on the queue the record holds (taking one when
// it holds none). 1 when the swapchain can stay, 0 when it must be made
// again (out of date, resized, suboptimal at a new size, or a vsync toggle,
// which this applies).
i32 vorn__vk_present(vorn_context *context, vorn_context_queue *record);
// Records and submits the acquired image's move to the present layout on the
// default graphics record's queue, waiting for the image (with
// `wait_for_image`; 0 when a submission of the frame waited for it already)
// and signalling the image's render-finished semaphore and the frame's
// timeline. 1 after the submission, 0 when a step failed (the frame's
// timeline is then unchanged).
i32 vorn__vk_submit_present_transition(vorn_context *context, i32 wait_for_image);
