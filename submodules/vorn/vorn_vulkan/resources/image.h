// Images: the description an image is made from, the image record that the
// device's image store holds, and the view records the back end makes of an
// image (one view of the whole image, or one view per mip level).
#pragma once

#include "../core/resource_store.h"

struct vorn_vk_image;
struct vorn_vk_memory_block;
struct vorn_buffer;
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
    i32 bindless_indices[VORN_IMAGE_BINDLESS_SLOTS];  // -1 where the image has no index
    vorn_image_info info;     // mip levels and layers resolved, aspect filled in
    u32 layout;               // the Vulkan layout the back end last recorded; 0 (UNDEFINED) at creation
    vorn_image_view *default_view;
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
    u64 reserved[2];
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
    u64 reserved[2];
    u32 mip_count;
    vorn_image_view_entry *entries;  // mip_count entries
    VkImageView *views;              // mip_count handles, after the entries
};
