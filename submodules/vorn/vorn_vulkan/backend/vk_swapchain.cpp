// The window surface and the swapchain: made from the surface's answers, with
// one image record and one view per swapchain image, two image-available
// semaphores (one per frame in flight) and one render-finished semaphore per
// image. Everything comes from the context's host memory.
#include "vk_swapchain.h"

#include "../debug/log.h"
#include "../resources/image.h"
#include "../resources/index_allocator.h"
#include "vk_images.h"

#include <GLFW/glfw3.h>

#include <cstring>

// Builds what a window is drawn through, the surface and then the swapchain with its image
// records, semaphores and views, and takes it down again. The surface's answers are read into
// temporary lists, reduced to one set of settings and released before the images are fetched.
// Choosing the settings also writes the format and extent into the swapchain record, from which
// the image records are filled, so the order of steps matters. A failing step leaves the work of
// earlier steps in place; cleanup goes by which handles are not null. The surface must exist
// before the swapchain and outlive it.
static constexpr u32 STAMP_SURFACE = vorn__stamp_word(0x01, VORN_ALLOCATION_CATEGORY_RENDERER);
static constexpr u32 STAMP_SWAPCHAIN = vorn__stamp_word(0x0D, VORN_ALLOCATION_CATEGORY_RENDERER);
static constexpr u32 STAMP_SEMAPHORE = vorn__stamp_word(0x06, VORN_ALLOCATION_CATEGORY_RENDERER);
static constexpr u32 STAMP_VIEW = vorn__stamp_word(0x16, VORN_ALLOCATION_CATEGORY_RENDERER);
// Drawing as a color attachment is the one use requested. Copying into a swapchain image or
// sampling it would need further bits here, and the surface would have to support them.
static constexpr u32 WANTED_USAGE = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;

// --- Surface ---

i32 vorn__vk_create_window_surface(vorn_context *context) {
    vorn_vk_device *vk = vorn__vk(context->device);
    GLFWwindow *window = context->window.window;
    if (!vk || !vk->instance || !context->backend || !window) return 0;
    // A second call keeps the existing surface and counts as success, so the handle is not
    // overwritten and lost.
    if (context->backend->surface) return 1;
    vorn__stamp(&context->stamp, STAMP_SURFACE);
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    // Created with null allocation callbacks, unlike the swapchain, semaphores and views. The
    // destroy call has to pass null as well, because Vulkan requires matching callbacks.
    VkResult result = glfwCreateWindowSurface(vk->instance, window, nullptr, &surface);
    vorn__vk_store_result(vk, result);
    if (result != VK_SUCCESS) {
        VORN_LOG_VK_RESULT(context->device, result);
        return 0;
    }
    context->backend->surface = surface;
    return 1;
}

// Vulkan requires swapchains made for a surface to be destroyed before it, so
// vorn__vk_cleanup_swapchain has to run first. Without an instance the handle is just cleared.
void vorn__vk_destroy_window_surface(vorn_context *context) {
    vorn_vk_device *vk = vorn__vk(context->device);
    if (!context->backend || !context->backend->surface) return;
    if (vk && vk->instance) vkDestroySurfaceKHR(vk->instance, context->backend->surface, nullptr);
    context->backend->surface = VK_NULL_HANDLE;
}

// --- What the surface answers ---

struct surface_answers {
    VkSurfaceCapabilitiesKHR capabilities;
    vorn_vector<VkSurfaceFormatKHR> formats;
    vorn_vector<VkPresentModeKHR> modes;
};

static void release_answers(vorn_context *context, surface_answers *answers) {
    vorn__vector_release(context->allocator, &answers->formats);
    vorn__vector_release(context->allocator, &answers->modes);
}

// Reads a list the Vulkan way (count, then the elements) into a vector.
template <class T, class Read>
static bool read_list(vorn_context *context, vorn_vector<T> *list, Read read) {
    u32 count = 0;
    VkResult result = read(&count, (T *)nullptr);
    if (result == VK_SUCCESS && count) {
        if (!vorn__vector_reserve_for(context->allocator, list, count)) return false;
        // `count` goes in as the capacity and comes back as the number written. With room for 3
        // and 4 now available, Vulkan writes 3 and returns VK_INCOMPLETE, and those 3 are valid.
        // With 2 left it writes 2 and returns success.
        result = read(&count, *list);
        if (result == VK_INCOMPLETE) result = VK_SUCCESS;  // the list shrank between the two calls
        // The reservation does not tell the vector how many elements Vulkan wrote, so the length
        // is set by hand, and only after a successful read.
        if (result == VK_SUCCESS) vorn__vector_header(*list)->count = count;
    }
    vorn__vk_store_result(vorn__vk(context->device), result);
    return result == VK_SUCCESS;
}

// Stops at the first failed query, so on false one or both lists may still be empty. The caller
// releases them either way.
static bool read_surface(vorn_context *context, surface_answers *answers) {
    vorn_vk_device *vk = vorn__vk(context->device);
    VkPhysicalDevice gpu = vk->physical_device;
    VkSurfaceKHR surface = context->backend->surface;
    VkResult result = vkGetPhysicalDeviceSurfaceCapabilitiesKHR(gpu, surface, &answers->capabilities);
    vorn__vk_store_result(vk, result);
    if (result != VK_SUCCESS) return false;
    return read_list(context, &answers->formats,
                     [&](u32 *count, VkSurfaceFormatKHR *out) {
                         return vkGetPhysicalDeviceSurfaceFormatsKHR(gpu, surface, count, out);
                     }) &&
           read_list(context, &answers->modes, [&](u32 *count, VkPresentModeKHR *out) {
               return vkGetPhysicalDeviceSurfacePresentModesKHR(gpu, surface, count, out);
           });
}

// True when a family with graphics can present to the surface; logs the
// answer of every family.
static bool graphics_can_present(vorn_context *context) {
    vorn_vk_device *vk = vorn__vk(context->device);
    const char *log_path = context->device->log_path;
    bool usable = false;
    for (u32 i = 0; i < vorn__vector_count(vk->queue_families); ++i) {
        VkBool32 supported = VK_FALSE;
        // The position in queue_families doubles as the Vulkan family index, so that list must
        // keep the order in which the device reports its families. A failed query counts as no
        // support.
        if (vkGetPhysicalDeviceSurfaceSupportKHR(vk->physical_device, i, context->backend->surface, &supported) !=
            VK_SUCCESS)
            supported = VK_FALSE;
        if (supported && (vk->queue_families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT)) usable = true;
        vorn__log(log_path, "Queue family %i present support: %s\n", (i32)i, supported ? "yes" : "no");
    }
    if (!usable) {
        vorn__log(log_path, "Fatal: no graphics-capable queue family can present to this window surface.\n");
        vorn__console_warning("No graphics queue family supports presentation to the window surface.\n");
    }
    return usable;
}

// --- The swapchain's settings ---

struct swapchain_settings {
    VkSurfaceFormatKHR format;
    VkPresentModeKHR present_mode;
    VkExtent2D extent;
    u32 image_count;
    u32 usage;
    VkCompositeAlphaFlagBitsKHR composite_alpha;
};

// The extent from the window's size now; also the context's window size,
// scale factor and copy of the extent, and the record's extent.
static VkExtent2D measure_extent(vorn_context *context, vorn_swapchain *swapchain, const surface_answers *answers) {
    // Without a query_size callback the sizes stay 0, and the extent then falls to the surface's
    // minimum.
    i32 framebuffer_width = 0, framebuffer_height = 0, window_width = 0, window_height = 0;
    if (context->window.query_size)
        context->window.query_size(&context->window, &framebuffer_width, &framebuffer_height, &window_width,
                                   &window_height);
    context->window_width = window_width > 0 ? (u32)window_width : 0;
    context->window_height = window_height > 0 ? (u32)window_height : 0;
    const VkSurfaceCapabilitiesKHR *caps = &answers->capabilities;
    // The extent comes from the framebuffer size in pixels, not the window size. A 0x0 framebuffer
    // with a minimum of 1x1 gives 1x1 and passes settings_usable; with a maximum and minimum of
    // 0x0 it stays 0x0 and is refused there.
    VkExtent2D extent = vorn__clamp_extent(framebuffer_width, framebuffer_height, caps->minImageExtent,
                                           caps->maxImageExtent);
    // An 800 wide window with a 1600 pixel extent gives a scale of 2. While the window reports no
    // width, the previous scale is kept.
    context->dpi_scale = vorn__swapchain_scale(extent.width, window_width, context->dpi_scale);
    swapchain->extent[0] = context->extent[0] = extent.width;
    swapchain->extent[1] = context->extent[1] = extent.height;
    return extent;
}

// Besides returning the settings it updates the swapchain record and the context, and those
// changes stay even if the settings are then refused or the creation fails.
static swapchain_settings choose_settings(vorn_context *context, vorn_swapchain *swapchain,
                                          const surface_answers *answers) {
    const VkSurfaceCapabilitiesKHR *caps = &answers->capabilities;
    swapchain_settings settings = {};
    settings.format = vorn__vk_choose_surface_format(context, answers->formats, vorn__vector_count(answers->formats));
    settings.present_mode = vorn__choose_present_mode(context->flags & VORN_CONTEXT_VSYNC, answers->modes,
                                                      vorn__vector_count(answers->modes));
    // make_image_record reads this field for the images' format, so it has to be set before the
    // images are made.
    swapchain->surface_format = (u32)settings.format.format;
    settings.extent = measure_extent(context, swapchain, answers);
    // A minimum of 2 without a maximum (0) gives 3; a minimum and maximum of 3 give 3, not 4.
    settings.image_count = vorn__choose_image_count(caps->minImageCount, caps->maxImageCount);
    // Masking keeps bits the surface does not support out of the creation call; a difference is
    // logged and does not stop the creation here.
    settings.usage = caps->supportedUsageFlags & WANTED_USAGE;
    if (settings.usage != WANTED_USAGE)
        vorn__log(context->device->log_path,
                  "Swapchain: surface does not support all desired usage flags (wanted 0x%X, got 0x%X).\n",
                  WANTED_USAGE, settings.usage);
    settings.composite_alpha = vorn__choose_composite_alpha(caps->supportedCompositeAlpha);
    if (settings.composite_alpha != VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR)
        vorn__log(context->device->log_path, "Swapchain: OPAQUE composite alpha unavailable, using 0x%X.\n",
                  (u32)settings.composite_alpha);
    return settings;
}

// A surface without formats or a window without area cannot have a swapchain.
static bool settings_usable(vorn_context *context, const swapchain_settings *settings) {
    if (settings->format.format == VK_FORMAT_UNDEFINED) {
        vorn__log(context->device->log_path, "Swapchain: the surface offers no format.\n");
        return false;
    }
    if (settings->extent.width == 0 || settings->extent.height == 0) {
        vorn__log(context->device->log_path, "Swapchain: the window has no area (%ux%u).\n", settings->extent.width,
                  settings->extent.height);
        return false;
    }
    return true;
}

// oldSwapchain stays null from the initialiser, so nothing is handed over from an earlier
// swapchain. One still living on this surface has to be cleaned up first, since a surface takes a
// single active swapchain.
static bool create_vk_swapchain(vorn_context *context, vorn_vk_swapchain *backend, const swapchain_settings *settings,
                                const surface_answers *answers) {
    vorn_vk_device *vk = vorn__vk(context->device);
    VkSwapchainCreateInfoKHR info = {VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
    info.surface = context->backend->surface;
    info.minImageCount = settings->image_count;
    info.imageFormat = settings->format.format;
    info.imageColorSpace = settings->format.colorSpace;
    info.imageExtent = settings->extent;
    info.imageArrayLayers = 1;
    info.imageUsage = settings->usage;
    // Exclusive sharing means that an image used by queues of two families needs an ownership
    // transfer between them.
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    // Passing the current transform back tells the presentation engine to apply no rotation of its
    // own.
    info.preTransform = answers->capabilities.currentTransform;
    info.compositeAlpha = settings->composite_alpha;
    info.presentMode = settings->present_mode;
    info.clipped = VK_TRUE;
    vorn__stamp(&context->stamp, STAMP_SWAPCHAIN);
    VkResult result = vkCreateSwapchainKHR(vk->device, &info, &context->backend->callbacks, &backend->swapchain);
    if (result != VK_SUCCESS) {
        // Vulkan does not promise the output's value after a failure, and cleanup destroys a
        // swapchain handle that is not null, so it is reset.
        backend->swapchain = VK_NULL_HANDLE;
        vorn__console_warning(
            "vkCreateSwapchainKHR failed with VkResult %i (extent %ux%u, image count %u, format %i, present mode %i)\n",
            (i32)result, settings->extent.width, settings->extent.height, settings->image_count,
            (i32)settings->format.format, (i32)settings->present_mode);
    }
    vorn__vk_store_result(vk, result);
    return result == VK_SUCCESS;
}

// --- Images, semaphores and views ---

// Makes `count` zeroed entries of a fresh vector.
template <class T> static bool make_entries(vorn_allocator *allocator, vorn_vector<T> *list, u32 count) {
    if (!vorn__vector_reserve_for(allocator, list, count)) return false;
    memset((void *)*list, 0, sizeof(T) * count);
    vorn__vector_header(*list)->count = count;
    return true;
}

// The record of one swapchain image: it holds no slot of any store.
static bool make_image_record(vorn_context *context, vorn_swapchain *swapchain, VkImage handle, vorn_image *image) {
    vorn_vk_image *backend = (vorn_vk_image *)vorn__allocate_zeroed(context->allocator, sizeof(vorn_vk_image));
    if (!backend) return false;
    // The VkImage belongs to the swapchain and goes away with it. Cleanup therefore frees this
    // record but never destroys the image.
    backend->image = handle;
    // New swapchain images start in the undefined layout, so the first barrier has to transition
    // from it.
    backend->layout = VK_IMAGE_LAYOUT_UNDEFINED;
    backend->barrier_aspect = backend->view_aspect = VK_IMAGE_ASPECT_COLOR_BIT;
    backend->format = swapchain->surface_format;
    backend->width = swapchain->extent[0];
    backend->height = swapchain->extent[1];
    backend->depth = 1;
    backend->device = context->device;
    image->handle.store = &context->uniform_buffers;
    image->backend = backend;
    for (u32 &index : image->bindless_indices) index = VORN_NO_BINDLESS_INDEX;
    image->info = {swapchain->extent[0], swapchain->extent[1], 1, 1, 1, swapchain->surface_format,
                   VK_IMAGE_ASPECT_COLOR_BIT, 1, 0};
    return true;
}

// Keeps the order Vulkan returns the handles in, because an acquired image index counts in that
// order. Zero images is a failure. The handle list is temporary and is released on both outcomes.
static bool make_images(vorn_context *context, vorn_swapchain *swapchain) {
    vorn_vk_device *vk = vorn__vk(context->device);
    vorn_vector<VkImage> handles = nullptr;
    VkSwapchainKHR vk_swapchain = swapchain->backend->swapchain;
    bool made = read_list(context, &handles, [&](u32 *count, VkImage *out) {
        return vkGetSwapchainImagesKHR(vk->device, vk_swapchain, count, out);
    });
    u32 count = vorn__vector_count(handles);
    made = made && count > 0 && make_entries(context->allocator, &swapchain->images, count) &&
           make_entries(context->allocator, &swapchain->views, count);
    for (u32 i = 0; made && i < count; ++i) made = make_image_record(context, swapchain, handles[i], &swapchain->images[i]);
    vorn__vector_release(context->allocator, &handles);
    return made;
}

// Without a type structure chained to the info, this makes a binary semaphore, the kind that
// acquiring and presenting work with. On failure the output is null, so cleanup skips it.
static bool create_semaphore(vorn_context *context, VkSemaphore *out) {
    vorn_vk_device *vk = vorn__vk(context->device);
    VkSemaphoreCreateInfo info = {VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    vorn__stamp(&context->stamp, STAMP_SEMAPHORE);
    VkResult result = vkCreateSemaphore(vk->device, &info, &context->backend->callbacks, out);
    vorn__vk_store_result(vk, result);
    if (result == VK_SUCCESS) return true;
    *out = VK_NULL_HANDLE;
    VORN_LOG_VK_RESULT(context->device, result);
    return false;
}

// Image-available semaphores go by frame in flight because the image index is not known until the
// acquire returns. Render-finished ones go by image, since a present may still be waiting on one
// until its image is acquired again. The second count comes from the image list, so make_images
// must have run.
static bool create_semaphores(vorn_context *context, vorn_swapchain *swapchain) {
    vorn_vk_swapchain *backend = swapchain->backend;
    for (VkSemaphore &semaphore : backend->image_available)
        if (!create_semaphore(context, &semaphore)) return false;
    u32 count = vorn__vector_count(swapchain->images);
    if (!make_entries(context->allocator, &backend->render_finished, count)) return false;
    for (u32 i = 0; i < count; ++i)
        if (!create_semaphore(context, &backend->render_finished[i])) return false;
    return true;
}

// The record is published through `out` only once the view exists; on failure it is freed here and
// the list entry stays null.
static bool create_view(vorn_context *context, vorn_image *image, vorn_image_view **out) {
    vorn_vk_device *vk = vorn__vk(context->device);
    vorn_image_view *view = (vorn_image_view *)vorn__allocate_zeroed(context->allocator, sizeof(vorn_image_view));
    if (!view) return false;
    VkImageViewCreateInfo info = {VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    info.image = image->backend->image;
    // An array view over a single layer, so code using it has to treat it as a 2D array with layer
    // 0.
    info.viewType = VK_IMAGE_VIEW_TYPE_2D_ARRAY;
    info.format = (VkFormat)image->backend->format;
    info.components = {VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                       VK_COMPONENT_SWIZZLE_IDENTITY};
    info.subresourceRange = {image->backend->barrier_aspect, 0, 1, 0, 1};
    vorn__stamp(&context->stamp, STAMP_VIEW);
    VkResult result = vkCreateImageView(vk->device, &info, &context->backend->callbacks, &view->view);
    vorn__vk_store_result(&context->backend->last_result, result);
    if (result != VK_SUCCESS) {
        VORN_LOG_VK_RESULT(context->device, result);
        vorn__allocator_free(context->allocator, view);
        return false;
    }
    view->tag = vorn__make_tag(VORN_KIND_IMAGE_VIEW);
    // Points into the swapchain's image vector, so that vector must not grow or move while its
    // views live.
    view->image = image;
    // Points into the record itself. A bytewise copy of the record would still refer to the
    // original's handle.
    view->handle = &view->view;
    *out = view;
    return true;
}

// A view that cannot be made fails the swapchain: a frame could acquire its
// image and find nothing to draw into.
static bool create_views(vorn_context *context, vorn_swapchain *swapchain) {
    for (u32 i = 0; i < vorn__vector_count(swapchain->images); ++i)
        if (!create_view(context, &swapchain->images[i], &swapchain->views[i])) return false;
    return true;
}

// --- Making and destroying ---

vorn_vk_swapchain *vorn__vk_new_swapchain_backend(vorn_context *context) {
    return (vorn_vk_swapchain *)vorn__allocate_zeroed(context->allocator, sizeof(vorn_vk_swapchain));
}

// Needs a zeroed back end from vorn__vk_new_swapchain_backend and a surface. To make the swapchain
// again, run the cleanup first and attach a new back end, otherwise the old handles are
// overwritten.
i32 vorn__vk_create_swapchain(vorn_context *context) {
    vorn_swapchain *swapchain = context->swapchain;
    vorn_vk_device *vk = vorn__vk(context->device);
    if (!swapchain || !swapchain->backend || !context->backend || !context->backend->surface || !vk || !vk->device)
        return 0;
    surface_answers answers = {};
    bool made = read_surface(context, &answers) && graphics_can_present(context);
    if (made) {
        swapchain_settings settings = choose_settings(context, swapchain, &answers);
        made = settings_usable(context, &settings) && create_vk_swapchain(context, swapchain->backend, &settings, &answers);
        // This is the number requested as a minimum. Vulkan may create more images, so the image,
        // view and render-finished lists take their length from the handles read back.
        swapchain->image_count = settings.image_count;
    }
    release_answers(context, &answers);
    // The && chain fixes the order: semaphores are counted by the image list and views are made
    // from the image records. A failure here leaves the earlier parts in place for cleanup.
    return made && make_images(context, swapchain) && create_semaphores(context, swapchain) &&
           create_views(context, swapchain);
}

// Nothing here waits for the GPU, so the caller must make sure that no submitted work still uses
// the images, views or semaphores. Views go first, since they refer to the images, and then the
// image records and the swapchain that owns the images.
void vorn__vk_cleanup_swapchain(vorn_swapchain *swapchain) {
    vorn_context *context = swapchain->context;
    vorn_vk_device *vk = vorn__vk(context->device);
    VkDevice device = vk ? vk->device : VK_NULL_HANDLE;
    // Must be the same callbacks the objects were created with, so the context's back end has to
    // outlive the swapchain.
    const VkAllocationCallbacks *callbacks = context->backend ? &context->backend->callbacks : nullptr;
    for (u32 i = 0; i < vorn__vector_count(swapchain->views); ++i) {
        vorn_image_view *view = swapchain->views[i];
        // Entries are null where creation stopped early: if the third of three views failed, the
        // first two are destroyed and the last is skipped.
        if (!view) continue;
        if (view->view && device) vkDestroyImageView(device, view->view, callbacks);
        view->tag = 0;
        vorn__allocator_free(context->allocator, view);
        swapchain->views[i] = nullptr;
    }
    for (u32 i = 0; i < vorn__vector_count(swapchain->images); ++i) {
        vorn__allocator_free(context->allocator, swapchain->images[i].backend);
        swapchain->images[i].backend = nullptr;
    }
    vorn_vk_swapchain *backend = swapchain->backend;
    if (!backend) return;
    // Without a device the Vulkan handles are passed over, while the host memory below is still
    // released.
    if (device) {
        if (backend->swapchain) vkDestroySwapchainKHR(device, backend->swapchain, callbacks);
        for (VkSemaphore semaphore : backend->image_available)
            if (semaphore) vkDestroySemaphore(device, semaphore, callbacks);
        for (u32 i = 0; i < vorn__vector_count(backend->render_finished); ++i)
            if (backend->render_finished[i]) vkDestroySemaphore(device, backend->render_finished[i], callbacks);
    }
    vorn__vector_release(context->allocator, &backend->render_finished);
    vorn__allocator_free(context->allocator, backend);
    // With no back end, vorn__vk_create_swapchain returns 0 until a new one is attached, and a
    // repeated cleanup stops before the Vulkan objects.
    swapchain->backend = nullptr;
}
