// The device's default images: a 1 x 1 opaque magenta image and a six-layer
// cube of the same pixel, with a 2D-array view of the first and a cube-array
// view of the second (where the device has cube arrays).
// Every descriptor of the global set's sampled-image bindings starts out
// naming one of them, so that a shader reading an index nothing was written
// to sees magenta instead of an invalid descriptor.
#include "image.h"

#include "../backend/platform_table.h"
#include "../device/device.h"
#include "bindless.h"

static constexpr u32 DEFAULT_IMAGE_FLAGS = VORN_IMAGE_DEVICE_LOCAL | VORN_IMAGE_SAMPLED | VORN_IMAGE_TRANSFER_DST;
static constexpr u32 VIEW_2D_ARRAY = 5;  // VkImageViewType
static constexpr u32 VIEW_CUBE_ARRAY = 6;
static constexpr u32 CUBE_LAYERS = 6;
// Bytes 255, 0, 255, 255: opaque magenta in R8G8B8A8.
static const u8 magenta[4] = {0xFF, 0x00, 0xFF, 0xFF};

// Creates the image with every layer from the same four bytes; live on
// success, gone on failure.
static vorn_image *create_filled(vorn_device *device, const vorn_image_info *info) {
    vorn_handle handle = vorn__create_image_with_layers(device, info, magenta, sizeof magenta, 0);
    return (vorn_image *)vorn_GetByHandle(&handle);
}

// A further view of a default image (the 2D-array view of the flat image,
// the cube-array view of the cube), destroyed together with it.
static vorn_image_view *create_extra_view(vorn_device *device, vorn_image *image, u32 view_type) {
    vorn_image_view *view = device->platform->create_image_view(device, image, view_type, 1, 0, 0,
                                                                vorn__image_layer_count(image), nullptr);
    if (!view) return nullptr;
    image->extra_view = view;
    if (!vorn__register_image_view(device, view)) {
        vorn__destroy_image_view(device, &image->extra_view);
        return nullptr;
    }
    return view;
}

static void write_binding(vorn_device *device, u32 binding, u32 count, vorn_image *image, vorn_image_view *view) {
    for (u32 element = 0; element < count; ++element)
        device->platform->update_image_descriptor(device, binding, element, VORN_BINDING_SAMPLED_IMAGE, image, view,
                                                  nullptr, device->global_set);
}

// Points every descriptor of the sampled-image bindings at its default.
static void write_default_descriptors(vorn_device *device) {
    if (!device->global_set || !device->platform->update_image_descriptor) return;
    const vorn_device_builder &counts = device->settings;
    vorn_image *flat = device->default_image_2d, *cube = device->default_image_cube;
    write_binding(device, VORN_GLOBAL_TEXTURES, counts.image_count_1, flat, flat->default_view);
    write_binding(device, VORN_GLOBAL_CUBE_TEXTURES, counts.image_count_2, cube, cube->default_view);
    // Shaders read this binding as 2D arrays: the flat image through its array view.
    write_binding(device, VORN_GLOBAL_TEXTURE_ARRAYS, counts.image_count_3, flat, device->default_array_view);
    write_binding(device, VORN_GLOBAL_SAMPLED_IMAGES, counts.image_count_4, flat, flat->default_view);
    if (device->default_cube_array_view)
        write_binding(device, VORN_GLOBAL_CUBE_ARRAY_TEXTURES, counts.image_count_8, cube,
                      device->default_cube_array_view);
}

i32 vorn__create_default_images(vorn_device *device, const vorn_device_builder *builder) {
    (void)builder;  // the descriptor counts are the device's copy of the builder's
    vorn_image_info info = vorn_CreateImageInfo(1, 1);
    info.flags = DEFAULT_IMAGE_FLAGS;
    vorn_image *flat = create_filled(device, &info);
    info.layers = CUBE_LAYERS;
    info.flags = DEFAULT_IMAGE_FLAGS | VORN_IMAGE_CUBE;
    vorn_image *cube = flat ? create_filled(device, &info) : nullptr;
    if (!cube) return 0;  // what was made goes with the device's stores
    device->default_image_2d = flat;
    device->default_image_cube = cube;
    device->default_array_view = create_extra_view(device, flat, VIEW_2D_ARRAY);
    if (!device->default_array_view) return 0;
    if (device->feature_bits & VORN_FEATURE_CUBE_ARRAY) {
        device->default_cube_array_view = create_extra_view(device, cube, VIEW_CUBE_ARRAY);
        if (!device->default_cube_array_view) return 0;
    }
    write_default_descriptors(device);
    return 1;
}
