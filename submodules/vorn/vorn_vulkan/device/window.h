// The application window, made with the GLFW windowing library without a
// client graphics API (Vulkan draws into it), and the record that describes
// it to a context: the handles its surface is made from and its size query.
//
// glfwInit and glfwTerminate belong to the application. The window functions
// run on the main thread.
#pragma once

#include "../core/objects.h"

struct GLFWwindow;
struct vorn_window_handles;

// Framebuffer width and height, then window width and height.
typedef void (*vorn_window_size_query)(vorn_window_handles *handles, i32 *framebuffer_width,
                                       i32 *framebuffer_height, i32 *window_width, i32 *window_height);

struct vorn_window_handles {
    u64 native_window;      // the X11 window; 0 where there is none
    GLFWwindow *window;     // null when the window could not be made
    void *module_instance;  // unused here: 0
    i32 width;
    i32 height;
    i32 last_framebuffer_width;  // the last size with both sides above 0; 0 at creation
    i32 last_framebuffer_height;
    vorn_window_size_query query_size;
};

// Makes the window and fills `handles`: a maximised window takes the size the
// window system gave it; any other is placed at (x, y). When the window
// cannot be made the record holds no window (and a size query answering 0).
// Returns `handles`.
vorn_window_handles *vorn_window_Create(vorn_window_handles *handles, u32 x, u32 y, i32 width, i32 height,
                                        i32 maximised, const char *title);
// The size query: the framebuffer size (for a minimised window, whose
// framebuffer is empty, the last valid one when there was one) and the
// window size.
void vorn_window_QuerySize(vorn_window_handles *handles, i32 *framebuffer_width, i32 *framebuffer_height,
                           i32 *window_width, i32 *window_height);
// Destroys the window of the record and clears the record's window handles.
void vorn__window_destroy_handles(vorn_window_handles *handles);
struct vorn_context;
// Destroys the window of the context's copy of its window handles, after the
// context's swapchain and surface. The context skips its frames from then on
// until it is destroyed.
void vorn_window_Destroy(vorn_context *context);

// The framebuffer size to answer for a measured one: a measured size with a
// side of 0 or less falls back to the last valid size when both its sides are
// above 0; a measured size with both sides above 0 is remembered.
void vorn__window_settle_framebuffer_size(vorn_window_handles *handles, i32 *width, i32 *height);
