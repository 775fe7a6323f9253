// Images: the description an image is made from, the image record that the
// device's image store holds, and the view records the back end makes of an
// image (one view of the whole image, or one view per mip level).
//
// Threads: images may be created (with or without pixels), uploaded to, read
// back and freed (at once or deferred) on any thread; one image is used by one
// thread at a time. Freed deferred, an image stays valid for the frames
// submitted until the second vorn_UpdateDevice after the free.
#pragma once

#include "../core/resource_store.h"

struct vorn_device;
struct vorn_vk_image;
struct vorn_vk_memory_block;
struct vorn_buffer;
struct VkBufferImageCopy;
// The Vulkan view handle, declared as the Vulkan headers declare it, so that
// this header does not need them.
typedef struct VkImageView_T *VkImageView;

// Image flags. The back end turns them into Vulkan memory properties, usage
// and create flags.
#define VORN_IMAGE_DEVICE_LOCAL 0x1u
#define VORN_IMAGE_HOST_VISIBLE 0x2u   // also linear tiling
#define VORN_IMAGE_HOST_COHERENT 0x4u
#define VORN_IMAGE_MEMORY_FLAGS 0x7u   // none set: device-local memory
#define VORN_IMAGE_SAMPLED 0x8u
#define VORN_IMAGE_STORAGE 0x10u
#define VORN_IMAGE_COLOR_ATTACHMENT 0x20u
#define VORN_IMAGE_DEPTH_STENCIL_ATTACHMENT 0x40u
#define VORN_IMAGE_TRANSFER_SRC 0x80u
#define VORN_IMAGE_TRANSFER_DST 0x100u
#define VORN_IMAGE_INPUT_ATTACHMENT 0x200u
#define VORN_IMAGE_CUBE 0x400u
#define VORN_IMAGE_FULL_MIP_CHAIN 0x1000u
#define VORN_IMAGE_MUTABLE_FORMAT 0x2000u
#define VORN_IMAGE_2D_ARRAY_COMPATIBLE 0x4000u
#define VORN_IMAGE_DISJOINT 0x8000u
#define VORN_IMAGE_BORROWED 0x10000u          // set by the back end: destruction keeps back end and memory
#define VORN_IMAGE_ARRAY_VIEW 0x20000u        // the default view is a 2D array even with one layer
#define VORN_IMAGE_DEDICATED_MEMORY 0x40000u  // set by the back end: the image owns a memory block

// What an image is made from.
struct vorn_image_info {
    u32 width;
    u32 height;
    u32 depth;       // 1 for 2D images; more than 1 makes a 3D image
    u32 mip_levels;  // 0 counts as 1
    u32 layers;      // 0 counts as 1
    u32 format;      // a Vulkan format number (37 = R8G8B8A8_UNORM)
    u32 aspect;      // 0 in infos; the image's own copy holds the aspect chosen at creation
    u32 samples;     // 1
    u32 flags;       // image flags above
};

// Bindings of the global descriptor set an image can have an index in.
#define VORN_IMAGE_BINDLESS_SLOTS 9u

struct vorn_image_view;

struct vorn_image {
    vorn_object_tag tag;      // vorn__make_tag(VORN_KIND_IMAGE); 0 once destroyed
    vorn_handle handle;       // its own handle value and store
    vorn_vk_image *backend;   // the Vulkan image and its current layout
    // The memory behind the image: a range of an image memory pool, or (with
    // flag VORN_IMAGE_DEDICATED_MEMORY) a block of its own. One of the two is set.
    vorn_buffer *memory;
    vorn_vk_memory_block *memory_block;
    u32 bindless_indices[VORN_IMAGE_BINDLESS_SLOTS];  // VORN_NO_BINDLESS_INDEX (-1) where the image has none
    vorn_image_info info;     // mip levels and layers resolved, aspect filled in
    u32 layout;               // the Vulkan layout the back end last recorded; 0 (UNDEFINED) at creation
    vorn_image_view *default_view;
    // A further view of the whole image that is destroyed with it (the
    // default cube image's cube-array view); registered in the view store.
    vorn_image_view *extra_view;
    // 1 once vorn_FreeImage has queued the image, so that it is queued once
    // and not destroyed at once behind the queue's back.
    u32 free_pending;  // read and set atomically
};

// Mip levels and array layers the image has (a 3D image has one layer).
inline u32 vorn__image_mip_levels(const vorn_image *image) {
    return image->info.mip_levels ? image->info.mip_levels : 1;
}
inline u32 vorn__image_layer_count(const vorn_image *image) {
    if (image->info.depth > 1) return 1;
    return image->info.layers ? image->info.layers : 1;
}

// One view of an image.
struct vorn_image_view {
    vorn_object_tag tag;  // vorn__make_tag(VORN_KIND_IMAGE_VIEW); 0 once cleaned up
    vorn_image *image;    // the image viewed
    vorn_handle store_handle;  // its slot in the device's view store; empty when not registered
    VkImageView *handle;  // where the view's handle is held (here: &view)
    VkImageView view;
};

// One entry of a per-mip view array: a view record without its own handle.
struct vorn_image_view_entry {
    vorn_object_tag tag;  // vorn__make_tag(VORN_KIND_IMAGE_VIEW)
    vorn_image *image;
    u64 reserved[2];
    VkImageView *handle;  // into the array's handle list
};

// One view per mip level. The entries and, after them, the handles lie in
// one block.
struct vorn_image_view_array {
    vorn_object_tag tag;  // vorn__make_tag(VORN_KIND_IMAGE_VIEW_ARRAY); 0 once cleaned up
    vorn_handle store_handle;  // its slot in the device's view-array store; empty when not registered
    u32 mip_count;
    vorn_image_view_entry *entries;  // mip_count entries
    VkImageView *views;              // mip_count handles, after the entries
    // The device the views belong to: clean-up needs no image record, which
    // may be gone by then (the views of a graph's transient are destroyed
    // when its frame in flight comes round, after a cached graph was freed).
    vorn_device *device;
};

// --- Images of the device's image store ---

// width x height, depth, mips and layers 1, format 37 (R8G8B8A8_UNORM),
// samples 1, no flags.
vorn_image_info vorn_CreateImageInfo(u32 width, u32 height);
// Makes the image object, its VkImage with memory and its default view; the
// slot is not yet live. The empty handle on failure, with nothing left behind;
// refused: a side of 0 or above the device's maximum image size, and cube
// images that are not square or lack six layers per cube.
vorn_handle vorn__create_image(vorn_device *device, const vorn_image_info *info);
// vorn__create_image, then makes the slot live.
vorn_handle vorn_CreateImage(vorn_device *device, const vorn_image_info *info);
// Creates the image and uploads `byte_count` bytes of pixels into mip 0
// (further mips generated); the empty handle when either fails.
vorn_handle vorn_CreateImageWithPixels(vorn_device *device, const void *pixels, u64 byte_count,
                                       const vorn_image_info *info);
// Creates the image and fills every layer as vorn__upload_image_layers does;
// live on success, the empty handle (nothing left behind) when either fails.
vorn_handle vorn__create_image_with_layers(vorn_device *device, const vorn_image_info *info, const void *texels,
                                           u64 byte_count, u64 stride);
// Uploads width x height texels into mip 0, generates the other mips and
// leaves the image ready for shader reads. 1 on success, 0 on failure
// (including a byte count too small for the texels).
i32 vorn_CopyBitmapToImage(vorn_device *device, const void *pixels, u64 byte_count, vorn_handle image, u32 width,
                           u32 height);
// Copies mip 0, layer 0 into `destination` (at most `capacity` bytes). 1 on
// success; 0 for an unknown format, a non-colour image, an image nothing was
// ever written to, too small a destination or a failed copy.
i32 vorn_CopyImageToMemory(vorn_device *device, vorn_handle image, void *destination, u64 capacity);
// Destroys the image once the frames that may use it are done.
void vorn_FreeImage(vorn_handle image);
// Destroys it now.
void vorn_FreeImageNow(vorn_handle image);
// Releases the image's bindless indices, its VkImage, memory and default view,
// and its store slot; clears its tag.
void vorn__cleanup_image(vorn_image *image);
// Makes the device's default images (1 x 1 magenta, and a six-layer cube of
// the same) and points every descriptor of the sampled-image bindings of the
// global set at them. 1 on success.
struct vorn_device_builder;
i32 vorn__create_default_images(vorn_device *device, const vorn_device_builder *builder);

// Properties of a Vulkan format; unlisted formats give 0 channels, 0 bytes
// per pixel, a 1 x 1 block and 0 bytes per block.
struct vorn_format_info {
    u32 channels;
    u32 bytes_per_pixel;
    u32 block_width;
    u32 block_height;
    u32 bytes_per_block;
};
void vorn_GetFormatInfo(u32 format, u32 *channels, u32 *bytes_per_pixel, u32 *block_width, u32 *block_height,
                        u32 *bytes_per_block);
vorn_format_info vorn__format_info(u32 format);
// Bytes of width x height texels of the format, whole blocks for block
// formats (64-bit); 0 for an unlisted format.
u64 vorn__image_byte_size(u32 format, u32 width, u32 height);

// --- What an image is made with ---

// Aspects of an image (the Vulkan aspect bits).
#define VORN_IMAGE_ASPECT_COLOR 0x1u
#define VORN_IMAGE_ASPECT_DEPTH 0x2u
#define VORN_IMAGE_ASPECT_STENCIL 0x4u
// Depth and depth-stencil formats give depth, S8_UINT stencil, all others colour.
u32 vorn__image_aspect(u32 format);
// The mip levels of a full chain of a width x height image, down to 1 x 1.
u32 vorn__full_mip_chain_levels(u32 width, u32 height);
// The info as the image keeps it: depth, mip levels, layers and samples of 0
// become 1, flag VORN_IMAGE_FULL_MIP_CHAIN with one mip level gives the full
// chain, and the aspect is filled in from the format.
vorn_image_info vorn__resolve_image_info(const vorn_image_info *info);
// The VkImageViewType of the default view of an image with this (resolved)
// info: 3D, cube, cube array, 2D array or 2D.
u32 vorn__default_view_type(const vorn_image_info *info);

// The bytes the image's texels take over every mip, layer and sample, in 64
// bits (0 for an unlisted format); the driver may ask a little more.
u64 vorn__image_total_bytes(const vorn_image_info *info);
// Why the device cannot have an image of this (resolved) info, or null: a
// side of 0, sides, layers or framebuffer sides above the device's limits
// (framebuffer sides for attachments only), more bytes than one allocation
// may hold, or a cube without square sides and six layers per cube. Checked
// before any Vulkan call, since the driver's own behaviour there is undefined.
const char *vorn__image_refusal(const vorn_device *device, const vorn_image_info *info);

// Registers a view in the device's view store (a live slot holding the view's
// address; the view keeps its handle). 1 on success.
i32 vorn__register_image_view(vorn_device *device, vorn_image_view *view);
// Releases the view's slot, destroys the view and frees its record; clears
// `*view`. Nothing for null.
void vorn__destroy_image_view(vorn_device *device, vorn_image_view **view);

// --- Uploads and read-back on image records ---

// vorn_CopyBitmapToImage on an image record (its slot need not be live yet).
i32 vorn__copy_bitmap_to_image(vorn_device *device, const void *pixels, u64 byte_count, vorn_image *image, u32 width,
                               u32 height);
// Uploads every layer of a single-mip 2D image: layer g from byte g x
// `stride` of the texels (every layer from byte 0 when the stride is 0), each
// a whole width x height layer; the image ends ready for shader reads. 1 on
// success; 0 for too few bytes, more than VORN_MAXIMUM_LAYER_UPLOAD layers or
// a failed copy.
#define VORN_MAXIMUM_LAYER_UPLOAD 96u
i32 vorn__upload_image_layers(vorn_device *device, vorn_image *image, const void *texels, u64 byte_count, u64 stride);
// Uploads `byte_count` bytes of texels through `count` copy regions into the
// image, then builds its mip chain or, where it has one mip or its format
// cannot be filtered, moves every mip to shader reads. No checks of its own.
i32 vorn__upload_image_regions(vorn_device *device, vorn_image *image, const void *texels, u64 byte_count,
                               const VkBufferImageCopy *regions, u32 count);
// Copies mip 0 of one layer into `destination` (at most `capacity` bytes);
// vorn_CopyImageToMemory is this for layer 0.
i32 vorn__copy_image_layer_to_memory(vorn_device *device, vorn_image *image, u32 layer, void *destination,
                                     u64 capacity);
