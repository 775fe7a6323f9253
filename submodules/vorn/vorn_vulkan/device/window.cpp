// The application window.
#include "window.h"

#include "context.h"
#include "swapchain.h"

#include "../debug/log.h"

#include <GLFW/glfw3.h>

#include <cstring>

// GLFW's X11 accessor, declared here as glfw3native.h declares it (that
// header pulls in the X11 extension headers, which are not needed for one
// window id). The GLFW this library links is built for X11.
extern "C" unsigned long glfwGetX11Window(GLFWwindow *window);

vorn_window_handles *vorn_window_Create(vorn_window_handles *handles, u32 x, u32 y, i32 width, i32 height,
                                        i32 maximised, const char *title) {
    memset(handles, 0, sizeof *handles);
    handles->query_size = vorn_window_QuerySize;
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    // Hints last until they are changed: say what this window wants either way.
    glfwWindowHint(GLFW_MAXIMIZED, maximised ? GLFW_TRUE : GLFW_FALSE);
    GLFWwindow *window = glfwCreateWindow(width, height, title ? title : "", nullptr, nullptr);
    if (!window) {
        vorn__console_warning("The window could not be created\n");
        return handles;
    }
    if (!maximised) glfwSetWindowPos(window, (int)x, (int)y);
    handles->width = width;
    handles->height = height;
    if (maximised) glfwGetWindowSize(window, &handles->width, &handles->height);
    handles->window = window;
    handles->native_window = (u64)glfwGetX11Window(window);
    return handles;
}

void vorn__window_settle_framebuffer_size(vorn_window_handles *handles, i32 *width, i32 *height) {
    if (*width > 0 && *height > 0) {
        handles->last_framebuffer_width = *width;
        handles->last_framebuffer_height = *height;
        return;
    }
    if (handles->last_framebuffer_width > 0 && handles->last_framebuffer_height > 0) {
        *width = handles->last_framebuffer_width;
        *height = handles->last_framebuffer_height;
    }
}

void vorn_window_QuerySize(vorn_window_handles *handles, i32 *framebuffer_width, i32 *framebuffer_height,
                           i32 *window_width, i32 *window_height) {
    *framebuffer_width = *framebuffer_height = *window_width = *window_height = 0;
    if (!handles || !handles->window) return;
    glfwGetFramebufferSize(handles->window, framebuffer_width, framebuffer_height);
    glfwGetWindowSize(handles->window, window_width, window_height);
    vorn__window_settle_framebuffer_size(handles, framebuffer_width, framebuffer_height);
}

void vorn__window_destroy_handles(vorn_window_handles *handles) {
    if (!handles || !handles->window) return;
    glfwDestroyWindow(handles->window);
    handles->window = nullptr;
    handles->native_window = 0;
}

void vorn_window_Destroy(vorn_context *context) {
    if (!vorn__has_tag(context, VORN_KIND_CONTEXT)) return;
    // The surface goes before the window it was made for; the context then
    // skips its frames until it is destroyed.
    if (context->swapchain) {
        vorn_WaitForIdleDevice(context->device);
        vorn__destroy_swapchain(context->swapchain);
    }
    vorn__window_destroy_handles(&context->window);
}
