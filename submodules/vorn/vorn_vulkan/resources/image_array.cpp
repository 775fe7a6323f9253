// Texture arrays of image collections: the collection is packed into layers,
// the packed pixels go through a staging buffer of their own into a new image
// on a one-time command buffer, and the call blocks until the device is done.
#include "bitmap.h"
#include "buffer.h"
#include "image.h"
#include "../backend/platform_table.h"
#include "../device/device.h"
#include "../device/one_time.h"
#include "../device/queues.h"

#include <cstdio>

// Layout kinds of the back end's transitions.
static constexpr u32 SHADER_READ_KIND = 1;
static constexpr u32 TRANSFER_DESTINATION_KIND = 4;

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

// Records the upload of the staging buffer into every layer, leaving the
// image ready for shader reads (with its mip chain when it has one). True
// when all of it was recorded.
static bool record_upload(vorn_device *device, vorn_imm_recorder *recorder, vorn_image *image,
                          const vorn_image_collection *collection, vorn_buffer *staging) {
    vorn_platform *platform = device->platform;
    u32 mips = vorn__image_mip_levels(image), layers = vorn__image_layer_count(image);
    if (!platform->transition_image(recorder, image, TRANSFER_DESTINATION_KIND, 0, mips, 0, layers)) return false;
    if (!platform->copy_buffer_regions_to_image(recorder, collection->copy_regions, collection->layer_count, staging,
                                                0, image))
        return false;
    // A format the device cannot filter linearly gets no mip chain: its
    // first mip still holds the pixels.
    if (mips > 1 && platform->generate_mipmaps(recorder, image)) return true;
    return platform->transition_image(recorder, image, SHADER_READ_KIND, 0, mips, 0, layers) == 1;
}

static bool upload(vorn_device *device, vorn_image *image, const vorn_image_collection *collection) {
    vorn_buffer *staging = vorn_CreateDedicatedStagingBuffer(device, collection->packed_size,
                                                             collection->packed_pixels);
    if (!staging) return false;
    bool done = false;
    vorn_imm_recorder *recorder = vorn_imm_BeginCommandBuffer(device, VORN_QUEUE_GRAPHICS);
    if (recorder) {
        bool recorded = record_upload(device, recorder, image, collection, staging);
        done = vorn_imm_EndCommandBuffer(recorder) == 1 && recorded;
    }
    vorn_FreeBufferNow(staging);
    return done;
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
    vorn_handle handle = vorn__create_image(device, &info);
    if (!handle.store) return {};
    vorn__activate_store_resource(handle.store, vorn__handle_index(handle.value));
    vorn_image *image = (vorn_image *)vorn_GetByHandle(&handle);
    if (!image || !upload(device, image, collection)) {
        vorn_FreeImage(handle);  // at the end of the frame: a failed submission may still name it
        return {};
    }
    return handle;
}
