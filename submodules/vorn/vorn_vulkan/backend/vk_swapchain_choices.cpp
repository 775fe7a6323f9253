// The choices a swapchain is made with, from what the surface answers.
#include "vk_swapchain.h"

#include "../debug/log.h"

// Picks the parameters of a swapchain (surface format, present mode, image count, extent, scale
// and composite alpha) from what the surface reports. The functions share no state and, apart from
// log lines, each answer depends on its arguments alone. Unusable input gives a fixed default or a
// clamped value, not an error, so the caller has no failure code to check. The surface-format
// choice is the longest: it walks a ladder of fallbacks, each searched for together with the sRGB
// colour space.
static constexpr VkColorSpaceKHR SRGB_NONLINEAR = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;

// The first format of the list that is `format` with the sRGB colour space.
static const VkSurfaceFormatKHR *find_format(const VkSurfaceFormatKHR *formats, u32 count, VkFormat format) {
    for (u32 i = 0; i < count; ++i)
        if (formats[i].format == format && formats[i].colorSpace == SRGB_NONLINEAR) return &formats[i];
    return nullptr;
}

VkSurfaceFormatKHR vorn__choose_surface_format(const char *log_path, u32 preferred_format,
                                               const VkSurfaceFormatKHR *formats, u32 count) {
    // An undefined format is the sign that the surface listed nothing. It also keeps the final
    // fallback from reading formats[0] of an empty list.
    if (!formats || count == 0) return {VK_FORMAT_UNDEFINED, SRGB_NONLINEAR};
    // In Vulkan a lone undefined entry means that the surface has no preferred format, so a real
    // one has to be named here. Note that the caller's preference is not consulted in this case.
    if (count == 1 && formats[0].format == VK_FORMAT_UNDEFINED) {
        vorn__log(log_path, "Swapchain: Surface format is UNDEFINED. Choosing VK_FORMAT_B8G8R8A8_SRGB by default.\n");
        return {VK_FORMAT_B8G8R8A8_SRGB, SRGB_NONLINEAR};
    }
    VkFormat preference = (VkFormat)preferred_format;
    if (preference == VK_FORMAT_UNDEFINED) {
        vorn__log(log_path,
                  "Swapchain: User preference is UNDEFINED. Defaulting preference to VK_FORMAT_B8G8R8A8_SRGB.\n");
        preference = VK_FORMAT_B8G8R8A8_SRGB;
    } else {
        vorn__log(log_path, "Swapchain: User preference is Format %d.\n", (i32)preference);
    }
    // From here the order of the lookups is the order of preference: the wanted format, the two
    // sRGB formats, then the two UNORM ones. For example, a list of R8G8B8A8_UNORM and
    // R8G8B8A8_SRGB with a preference of B8G8R8A8_SRGB ends at R8G8B8A8_SRGB, wherever it stands
    // in the list.
    if (const VkSurfaceFormatKHR *exact = find_format(formats, count, preference)) {
        vorn__log(log_path, "Swapchain: Found exact user preference: Format %d, Colorspace %d\n", (i32)exact->format,
                  (i32)exact->colorSpace);
        return *exact;
    }
    vorn__log(log_path, "Swapchain: User preferred format (%d) with SRGB colorspace not available.\n", (i32)preference);
    if (const VkSurfaceFormatKHR *found = find_format(formats, count, VK_FORMAT_B8G8R8A8_SRGB)) {
        vorn__log(log_path, "Swapchain: Falling back to available VK_FORMAT_B8G8R8A8_SRGB.\n");
        return *found;
    }
    if (const VkSurfaceFormatKHR *found = find_format(formats, count, VK_FORMAT_R8G8B8A8_SRGB)) {
        vorn__log(log_path, "Swapchain: Falling back to available VK_FORMAT_R8G8B8A8_SRGB.\n");
        return *found;
    }
    vorn__log(log_path, "Swapchain: No SRGB formats with SRGB colorspace available.\n");
    // UNORM formats store shader output without sRGB encoding, so they come after both sRGB
    // formats.
    if (const VkSurfaceFormatKHR *found = find_format(formats, count, VK_FORMAT_B8G8R8A8_UNORM)) {
        vorn__log(log_path,
                  "Swapchain: Falling back to VK_FORMAT_B8G8R8A8_UNORM with SRGB colorspace (Manual gamma needed).\n");
        return *found;
    }
    if (const VkSurfaceFormatKHR *found = find_format(formats, count, VK_FORMAT_R8G8B8A8_UNORM)) {
        vorn__log(log_path,
                  "Swapchain: Falling back to VK_FORMAT_R8G8B8A8_UNORM with SRGB colorspace (Manual gamma needed).\n");
        return *found;
    }
    vorn__log(log_path, "Swapchain: No UNORM formats with SRGB colorspace available.\n");
    vorn__log(log_path,
              "Swapchain: Critical Fallback! Using first available format: Format %d, Colorspace %d. Check results!\n",
              (i32)formats[0].format, (i32)formats[0].colorSpace);
    // This is the one fallback whose colour space may differ from sRGB non-linear.
    return formats[0];
}

VkSurfaceFormatKHR vorn__vk_choose_surface_format(vorn_context *context, const VkSurfaceFormatKHR *formats,
                                                  u32 count) {
    return vorn__choose_surface_format(context->device->log_path, context->create_info.surface_format, formats, count);
}

VkPresentModeKHR vorn__choose_present_mode(u32 vsync, const VkPresentModeKHR *modes, u32 count) {
    // FIFO is the one mode Vulkan requires surfaces to support, so it can be returned without
    // looking for it in the list.
    if (vsync || !modes) return VK_PRESENT_MODE_FIFO_KHR;
    // Mailbox and immediate rank equally: whichever the surface lists first wins.
    for (u32 i = 0; i < count; ++i)
        if (modes[i] == VK_PRESENT_MODE_MAILBOX_KHR || modes[i] == VK_PRESENT_MODE_IMMEDIATE_KHR) return modes[i];
    return VK_PRESENT_MODE_FIFO_KHR;
}

// One image above the minimum leaves a spare while the others are held by the presentation engine.
// A maximum of 0 means no limit, so 2 and 0 give 3, while 2 and 2 give 2.
u32 vorn__choose_image_count(u32 min_image_count, u32 max_image_count) {
    u32 count = min_image_count + 1;
    if (max_image_count != 0 && max_image_count < count) count = max_image_count;
    return count;
}

static u32 clamp_side(i32 size, u32 min_size, u32 max_size) {
    // Negative sizes become 0 before the cast, which would otherwise turn -1 into a huge width and
    // clamp it to the maximum.
    u32 side = size > 0 ? (u32)size : 0;
    if (side > max_size) side = max_size;
    if (side < min_size) side = min_size;
    return side;
}

VkExtent2D vorn__clamp_extent(i32 framebuffer_width, i32 framebuffer_height, VkExtent2D min_extent,
                              VkExtent2D max_extent) {
    return {clamp_side(framebuffer_width, min_extent.width, max_extent.width),
            clamp_side(framebuffer_height, min_extent.height, max_extent.height)};
}

f32 vorn__swapchain_scale(u32 extent_width, i32 window_width, f32 previous) {
    // A window without width would divide by zero, so the last known scale is kept. Otherwise an
    // extent of 2560 over a window of 1280 gives 2.0.
    if (window_width <= 0) return previous;
    return (f32)extent_width / (f32)window_width;
}

VkCompositeAlphaFlagBitsKHR vorn__choose_composite_alpha(u32 supported) {
    static const VkCompositeAlphaFlagBitsKHR order[] = {
        VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR, VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR,
        VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR, VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR};
    // The array order decides, not the bit values: a mask with inherit and pre-multiplied gives
    // inherit.
    for (VkCompositeAlphaFlagBitsKHR choice : order)
        if (supported & choice) return choice;
    return VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
}
