// Texture arrays of image collections: the collection is packed into layers,
// the packed pixels go through a staging buffer of their own into a new image
// on a one-time command buffer, and the call blocks until the device is done.
#include "bitmap.h"
#include "image.h"
#include "../device/device.h"

#include <cstdio>

static vorn_image_info array_info(const vorn_image_collection *collection, u32 width, u32 height, u32 flags) {
    vorn_image_info info = {};
    info.width = width;
    info.height = height;
    info.depth = 1;
    info.mip_levels = 1;
    info.layers = collection->layer_count;
    info.format = collection->format;
    info.samples = 1;
    info.flags = flags ? flags | VORN_IMAGE_ARRAY_VIEW : VORN_IMAGE_ARRAY_DEFAULT_FLAGS;
    return info;
}

vorn_handle vorn_CreateImageArray(vorn_context *context, vorn_image_collection *collection, u32 layer_width,
                                  u32 layer_height, u32 flags) {
    vorn_device *device = vorn_GetDevice(context);
    if (!device || !collection) return {};
    if (layer_width == 0 || layer_height == 0 || layer_width > device->max_image_size ||
        layer_height > device->max_image_size) {
        printf("Texture-array layers of %u x %u are not supported (largest %u)\n", layer_width, layer_height,
               device->max_image_size);
        return {};
    }
    if (vorn__pack_image_collection(collection, layer_width, layer_height) == 0) return {};
    vorn_image_info info = array_info(collection, layer_width, layer_height, flags);
    vorn_handle handle = vorn_CreateImage(device, &info);
    vorn_image *image = (vorn_image *)vorn_GetByHandle(&handle);
    if (!image) return {};
    if (!vorn__upload_image_regions(device, image, collection->packed_pixels, collection->packed_size,
                                    collection->copy_regions, collection->layer_count)) {
        vorn_FreeImage(handle);  // at the end of the frame: a failed submission may still name it
        return {};
    }
    return handle;
}
