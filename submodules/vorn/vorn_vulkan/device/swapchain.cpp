// The context's swapchain record: made, destroyed and made again for the
// window's current size. The back end makes the Vulkan objects.
#include "swapchain.h"

#include "../backend/platform_table.h"
#include "../graph/frame_graph.h"
#include "../resources/pipeline.h"
#include "context.h"
#include "device.h"

#include <cstring>

// Destroys the Vulkan swapchain, the surface too when asked, and frees the
// record and its lists; the context forgets it.
static void release_swapchain(vorn_swapchain *swapchain, bool with_surface) {
    vorn_context *context = swapchain->context;
    vorn_platform *platform = context->device->platform;
    if (platform->cleanup_swapchain) platform->cleanup_swapchain(swapchain);
    if (with_surface && platform->destroy_window_surface) platform->destroy_window_surface(context);
    vorn__vector_release(context->allocator, &swapchain->images);
    vorn__vector_release(context->allocator, &swapchain->views);
    if (context->swapchain == swapchain) context->swapchain = nullptr;
    swapchain->tag = 0;
    vorn__allocator_free(context->allocator, swapchain);
}

vorn_swapchain *vorn__create_swapchain(vorn_context *context, GLFWwindow *window) {
    vorn_platform *platform = context->device->platform;
    if (!platform->new_swapchain_backend || !platform->create_swapchain) return nullptr;
    vorn_swapchain *swapchain =
        (vorn_swapchain *)vorn__allocate_aligned_or_grow(context->allocator, sizeof(vorn_swapchain), 16);
    if (!swapchain) return nullptr;
    memset((void *)swapchain, 0, sizeof *swapchain);
    swapchain->tag = vorn__make_tag(VORN_KIND_SWAPCHAIN);
    swapchain->context = context;
    swapchain->window = window;
    context->swapchain = swapchain;
    swapchain->backend = platform->new_swapchain_backend(context);
    if (!swapchain->backend || !platform->create_swapchain(context)) {
        vorn__destroy_swapchain(swapchain);
        return nullptr;
    }
    swapchain->inverse_extent[0] = 1.0f / (f32)swapchain->extent[0];
    swapchain->inverse_extent[1] = 1.0f / (f32)swapchain->extent[1];
    return swapchain;
}

void vorn__destroy_swapchain(vorn_swapchain *swapchain) {
    if (!vorn__has_tag(swapchain, VORN_KIND_SWAPCHAIN)) return;
    release_swapchain(swapchain, true);
}

// Pipelines are keyed by the formats they draw into, never by the extent: a
// new swapchain of the same surface format keeps them. With legacy render
// passes they go all the same (they were built against passes of the old
// swapchain).
static bool keeps_pipelines(const vorn_context *context, u32 old_format) {
    return old_format && context->swapchain && context->swapchain->surface_format == old_format &&
           !(context->device->flags & VORN_DEVICE_FLAG_LEGACY_RENDER_PASSES);
}

i32 vorn__recreate_swapchain(vorn_context *context) {
    vorn_device *device = context->device;
    vorn_platform *platform = device->platform;
    for (u32 f = 0; f < VORN_FRAMES_IN_FLIGHT; ++f)
        if (context->wait_timeline[f] && platform->wait_frame_timeline) platform->wait_frame_timeline(context, f);
    vorn_WaitForIdleDevice(device);
    // Cached graphs name the old swapchain's record, images and extent: none
    // may outlive it.
    vorn__free_frame_graph_cache(context);
    GLFWwindow *window = context->window.window;
    u32 old_format = 0;
    if (vorn__has_tag(context->swapchain, VORN_KIND_SWAPCHAIN)) {
        window = context->swapchain->window;
        old_format = context->swapchain->surface_format;
        release_swapchain(context->swapchain, false);
    }
    // A creation that failed earlier took the surface with it.
    vorn_swapchain *swapchain = nullptr;
    if (!platform->create_window_surface || platform->create_window_surface(context))
        swapchain = vorn__create_swapchain(context, window);
    if (!keeps_pipelines(context, old_format)) vorn__free_pipeline_cache(context);
    if (!swapchain) return 0;
    swapchain->flags |= VORN_SWAPCHAIN_RECREATED;
    return 1;
}
