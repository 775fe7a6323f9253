// Pixels into images and back: uploads go through a staging buffer of their
// own and a one-time command buffer that also builds the mip chain; read-back
// copies mip 0 of a layer into a host-visible buffer and from there into the
// caller's memory. Sizes come from the format table and are checked against
// what the caller hands over before anything is copied.
#include "image.h"

#include "../backend/platform_table.h"
#include "../backend/vk_readback.h"
#include "../debug/log.h"
#include "../device/device.h"
#include "../device/one_time.h"
#include "buffer.h"

#include <cstring>

#include <vulkan/vulkan_core.h>

// The back end's layout kinds used here.
static constexpr u32 LAYOUT_KIND_SHADER_READ = 1;
static constexpr u32 LAYOUT_KIND_TRANSFER_DST = 4;

// --- Upload ---

// Why `byte_count` bytes of `width` x `height` texels cannot go into the
// image, or null.
static const char *upload_refusal(const vorn_image *image, const void *pixels, u64 byte_count, u32 width,
                                  u32 height) {
    if (!pixels) return "no pixels";
    if (!(image->info.flags & VORN_IMAGE_TRANSFER_DST)) return "the image is not a transfer destination";
    if (image->info.aspect != VORN_IMAGE_ASPECT_COLOR) return "not a colour image";
    if (!width || !height || width > image->info.width || height > image->info.height)
        return "a size outside the image";
    u64 needed = vorn__image_byte_size(image->info.format, width, height) * image->info.depth;
    if (!needed) return "a format of unknown texel size";
    if (byte_count < needed) return "fewer bytes than the texels need";
    return nullptr;
}

// Frees a staging buffer once its work is done: at once after a completed
// submission, at the end of the frame after a failed one (the device may still
// read it). Returns `done`.
static i32 release_staging(vorn_buffer *staging, i32 done) {
    if (done) vorn_FreeBufferNow(staging);
    else vorn_FreeBuffer(staging);
    return done;
}

// Transfer layout, copy into mip 0, the mip chain (which leaves every mip
// ready for shader reads) or the move to shader reads; then submit and wait.
static i32 record_upload(vorn_device *device, vorn_buffer *staging, vorn_image *image, u32 width, u32 height) {
    vorn_imm_recorder *recorder = vorn_imm_BeginCommandBuffer(device, VORN_QUEUE_GRAPHICS);
    if (!recorder) return 0;
    vorn_platform *table = device->platform;
    u32 mips = vorn__image_mip_levels(image), layers = vorn__image_layer_count(image);
    i32 done = vorn_imm_TransitionImage(recorder, image, LAYOUT_KIND_TRANSFER_DST, 0, mips, 0, layers) &&
               table->copy_buffer_to_image(recorder, staging, 0, image, width, height);
    if (done && mips >= 2) done = table->generate_mipmaps(recorder, image);
    else if (done) done = vorn_imm_TransitionImage(recorder, image, LAYOUT_KIND_SHADER_READ, 0, mips, 0, layers);
    i32 ended = vorn_imm_EndCommandBuffer(recorder);
    return done && ended;
}

i32 vorn__copy_bitmap_to_image(vorn_device *device, const void *pixels, u64 byte_count, vorn_image *image, u32 width,
                               u32 height) {
    if (!vorn__has_tag(device, VORN_KIND_DEVICE) || !vorn__has_tag(image, VORN_KIND_IMAGE)) return 0;
    if (const char *refusal = upload_refusal(image, pixels, byte_count, width, height)) {
        vorn__log(device->log_path, "Upload of %ux%u texels (%llu bytes) into an image of %ux%u refused: %s.\n", width,
                  height, (unsigned long long)byte_count, image->info.width, image->info.height, refusal);
        return 0;
    }
    vorn_buffer *staging = vorn_CreateDedicatedStagingBuffer(device, byte_count, pixels);
    if (!staging) return 0;
    return release_staging(staging, record_upload(device, staging, image, width, height));
}

i32 vorn_CopyBitmapToImage(vorn_device *device, const void *pixels, u64 byte_count, vorn_handle image, u32 width,
                           u32 height) {
    vorn_image *record = (vorn_image *)vorn_GetByHandle(&image);
    return vorn__copy_bitmap_to_image(device, pixels, byte_count, record, width, height);
}

// --- Upload through copy regions ---

// Transfer layout, the region copies, then the mip chain; with one mip, or
// when the chain cannot be built (a format without linear filtering), the
// move to shader reads instead, which leaves the copied texels in mip 0.
static i32 record_region_upload(vorn_device *device, vorn_buffer *staging, vorn_image *image,
                                const VkBufferImageCopy *regions, u32 count) {
    vorn_imm_recorder *recorder = vorn_imm_BeginCommandBuffer(device, VORN_QUEUE_GRAPHICS);
    if (!recorder) return 0;
    vorn_platform *table = device->platform;
    u32 mips = vorn__image_mip_levels(image), layers = vorn__image_layer_count(image);
    i32 done = vorn_imm_TransitionImage(recorder, image, LAYOUT_KIND_TRANSFER_DST, 0, mips, 0, layers) &&
               table->copy_buffer_regions_to_image(recorder, regions, count, staging, 0, image);
    if (done && !(mips > 1 && table->generate_mipmaps(recorder, image)))
        done = vorn_imm_TransitionImage(recorder, image, LAYOUT_KIND_SHADER_READ, 0, mips, 0, layers);
    i32 ended = vorn_imm_EndCommandBuffer(recorder);
    return done && ended;
}

i32 vorn__upload_image_regions(vorn_device *device, vorn_image *image, const void *texels, u64 byte_count,
                               const VkBufferImageCopy *regions, u32 count) {
    vorn_buffer *staging = vorn_CreateDedicatedStagingBuffer(device, byte_count, texels);
    if (!staging) return 0;
    return release_staging(staging, record_region_upload(device, staging, image, regions, count));
}

// --- Upload of whole layers ---

static const char *layer_upload_refusal(const vorn_image *image, const void *texels, u64 byte_count, u64 stride) {
    if (const char *refusal = upload_refusal(image, texels, byte_count, image->info.width, image->info.height))
        return refusal;  // also: fewer bytes than one layer needs
    u32 layers = vorn__image_layer_count(image);
    if (vorn__image_mip_levels(image) != 1 || image->info.depth != 1 || layers > VORN_MAXIMUM_LAYER_UPLOAD)
        return "not a single-mip 2D image of at most 96 layers";
    u64 layer_size = vorn__image_byte_size(image->info.format, image->info.width, image->info.height);
    if (stride && (stride < layer_size || byte_count < stride * (layers - 1) + layer_size))
        return "fewer bytes than the layers need";
    return nullptr;
}

i32 vorn__upload_image_layers(vorn_device *device, vorn_image *image, const void *texels, u64 byte_count, u64 stride) {
    if (!vorn__has_tag(device, VORN_KIND_DEVICE) || !vorn__has_tag(image, VORN_KIND_IMAGE)) return 0;
    if (const char *refusal = layer_upload_refusal(image, texels, byte_count, stride)) {
        vorn__log(device->log_path, "Upload of %u layers (%llu bytes) refused: %s.\n", vorn__image_layer_count(image),
                  (unsigned long long)byte_count, refusal);
        return 0;
    }
    // One region per layer: layer g from byte g x stride.
    u32 layers = vorn__image_layer_count(image);
    VkBufferImageCopy regions[VORN_MAXIMUM_LAYER_UPLOAD] = {};
    for (u32 g = 0; g < layers; ++g) {
        regions[g].bufferOffset = g * stride;
        regions[g].imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, g, 1};
        regions[g].imageExtent = {image->info.width, image->info.height, 1};
    }
    return vorn__upload_image_regions(device, image, texels, byte_count, regions, layers);
}

// --- Read-back ---

static const char *read_back_refusal(vorn_device *device, vorn_image *image, u32 layer, u64 size, u64 capacity) {
    if (!size) return "a format of unknown texel size";
    if (image->info.aspect != VORN_IMAGE_ASPECT_COLOR) return "not a colour image";
    if (layer >= vorn__image_layer_count(image)) return "no such layer";
    if (capacity < size) return "the destination is too small";
    if (device->platform->get_image_layout(image) == 0) return "nothing was ever written to the image";  // UNDEFINED
    return nullptr;
}

static i32 record_read_back(vorn_device *device, vorn_image *image, u32 layer, vorn_buffer *staging, u64 size) {
    vorn_imm_recorder *recorder = vorn_imm_BeginCommandBuffer(device, VORN_QUEUE_GRAPHICS);
    if (!recorder) return 0;
    i32 recorded = vorn__vk_record_image_read_back(recorder, image, layer, staging, size, image->info.width,
                                                   image->info.height);
    i32 ended = vorn_imm_EndCommandBuffer(recorder);
    return recorded && ended;
}

i32 vorn__copy_image_layer_to_memory(vorn_device *device, vorn_image *image, u32 layer, void *destination,
                                     u64 capacity) {
    if (!vorn__has_tag(device, VORN_KIND_DEVICE) || !vorn__has_tag(image, VORN_KIND_IMAGE) || !destination) return 0;
    u64 size = vorn__image_byte_size(image->info.format, image->info.width, image->info.height);
    if (const char *refusal = read_back_refusal(device, image, layer, size, capacity)) {
        vorn__log(device->log_path, "Read-back of an image of %ux%u, format %u refused: %s.\n", image->info.width,
                  image->info.height, image->info.format, refusal);
        return 0;
    }
    vorn_buffer_info info = {};
    vorn_CreateBufferInfo(&info, 0, 1);  // transfer source and destination, host visible and coherent
    vorn_buffer *staging = vorn_CreateBuffer(device, size, &info);
    if (!staging) return 0;
    i32 read = record_read_back(device, image, layer, staging, size) && vorn_BufferData(staging);
    if (read) memcpy(destination, vorn_BufferData(staging), size);
    return release_staging(staging, read);
}

i32 vorn_CopyImageToMemory(vorn_device *device, vorn_handle image, void *destination, u64 capacity) {
    vorn_image *record = (vorn_image *)vorn_GetByHandle(&image);
    return vorn__copy_image_layer_to_memory(device, record, 0, destination, capacity);
}
