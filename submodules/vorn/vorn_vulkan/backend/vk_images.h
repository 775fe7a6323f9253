// Vulkan side of images: the back-end record of an image, how image flags
// and formats become Vulkan values, image creation with its memory (a block
// of its own or a range of an image memory pool), transient placement, views,
// and what one-time command buffers record into images and buffers (layout
// transitions, copies, mip chains).
#pragma once

#include "../resources/image.h"
#include "vk_types.h"

struct vorn_buffer;
struct vorn_device_memory_pool;
struct vorn_imm_recorder;

// The back end of an image.
struct vorn_vk_image {
    VkImage image;
    u32 layout;          // current VkImageLayout, as last recorded
    u32 barrier_aspect;  // aspect of barriers and copies
    u32 view_aspect;     // aspect of views
    u32 format;          // VkFormat
    u32 width;
    u32 height;
    u32 depth;
    vorn_device *device;  // the device the VkImage belongs to (set when it is made)
};

// True when the image has a back end holding a VkImage.
inline bool vorn__vk_has_image(const vorn_image *image) { return image && image->backend && image->backend->image; }

// Where a transient image can go: its size rounded up to its alignment, the
// alignment, and the category of arena that can hold it (memory type + 2).
struct vorn_transient_image_size {
    u64 size;
    u64 alignment;
    u32 category;
};

// --- Shared state of the device ---


// --- Image flags and formats as Vulkan values ---

struct vorn_vk_image_aspects {
    u32 barrier;  // barriers and copies
    u32 view;     // views
};
// Depth formats give DEPTH, S8_UINT gives STENCIL, combined depth-stencil
// formats DEPTH | STENCIL for barriers but DEPTH for views; all else COLOR.
vorn_vk_image_aspects vorn__vk_image_aspects(u32 format);

struct vorn_vk_image_settings {
    u32 create_flags;       // VkImageCreateFlags
    u32 usage;              // VkImageUsageFlags
    u32 tiling;             // VkImageTiling: LINEAR for host-visible images
    u32 memory_properties;  // the memory flags asked for (0 when none)
};
vorn_vk_image_settings vorn__vk_image_settings(u32 image_flags);

// The create info of the VkImage of an image described by `info`: 3D with
// one layer when the depth is above 1, else 2D with `layers` layers.
VkImageCreateInfo vorn__vk_image_create_info(const vorn_image_info *info, u32 layers, u32 samples, u32 flags);

// 1 when an image's memory should be a block of its own: the driver prefers
// or requires it, the image needs at least `threshold` bytes, or it wants
// host-visible memory.
i32 vorn__vk_wants_dedicated_memory(u64 size, u64 threshold, u32 memory_properties, u32 driver_asks);

// The placement of a transient image of `size` bytes and `alignment` in
// memory type `memory_type`.
vorn_transient_image_size vorn__vk_transient_image_size_of(u64 size, u64 alignment, u32 memory_type);

// --- Images ---

// What a made VkImage needs from memory.
struct vorn_vk_image_memory_request {
    VkMemoryRequirements requirements;
    u32 memory_properties;  // the image's memory flags (0 when none asked)
    u32 usage;              // VkImageUsageFlags
};

// Makes the VkImage described by the image's info (and the layer count,
// sample count and image flags given) and fills its back end, which is made
// when the image has none. 1 on success; on failure the result is stored and
// the image keeps no VkImage.
i32 vorn__vk_make_image(vorn_device *device, vorn_image *image, u32 layers, u32 samples, u32 flags,
                        vorn_vk_image_memory_request *request);
// Makes the VkImage with its memory. 1 on success; on failure nothing made
// here is left behind.
i32 vorn__vk_create_image(vorn_device *device, vorn_context *context, vorn_image *image, u32 layers, u32 samples,
                          u32 flags);
// Makes the VkImage of a transient image and tells where it can be placed.
i32 vorn__vk_create_transient_image(vorn_device *device, vorn_context *context, vorn_image *image, u32 layers,
                                    u32 samples, u32 flags, vorn_transient_image_size *placement);
// Binds a transient image to an arena's memory at `offset`. 1 on success.
i32 vorn__vk_bind_image_memory(vorn_device *device, vorn_image *image, vorn_device_memory_pool *arena, u64 offset);
vorn_vk_image *vorn__vk_new_image_backend(vorn_device *device);
// The back end of an image the frame graph places in a transient arena, from
// `arena` when given, else from the device allocator; it becomes the image's
// back end. With a source image, the source's VkImage and format are copied.
vorn_vk_image *vorn__vk_new_transient_image_backend(vorn_device *device, vorn_image *image, vorn_linear_arena *arena,
                                                    const vorn_image *source);
// Destroys the VkImage and, unless the image is borrowed, its own memory
// block and its back end. A pool range (image->memory) stays for the caller.
void vorn__vk_cleanup_image_backend(vorn_image *image);

// --- Views ---

// The VkImageView of a range of the image, in its format and view aspect;
// the result is stored on the device and `out` is null on failure.
VkResult vorn__vk_create_view_handle(vorn_device *device, const vorn_image *image, u32 view_type, u32 base_mip,
                                     u32 mip_count, u32 base_layer, u32 layer_count, VkImageView *out);
// One view (from `arena` when given, else from the device allocator); null on
// failure, with the arena as it was before the call.
vorn_image_view *vorn__vk_create_image_view(vorn_device *device, vorn_image *image, u32 view_type, u32 mip_count,
                                            u32 base_mip, u32 base_layer, u32 layer_count, vorn_linear_arena *arena);
// One view per mip level; on failure the views made so far are destroyed and
// null is returned, with the allocator and arena as they were.
vorn_image_view_array *vorn__vk_create_image_views_per_mip(vorn_device *device, vorn_image *image, u32 view_type,
                                                           u32 base_layer, u32 layer_count, vorn_linear_arena *arena);
void vorn__vk_cleanup_image_view(vorn_image_view *view);
void vorn__vk_cleanup_image_view_array(vorn_image_view_array *views);
// Clean up and give the records back to the device allocator (views that did
// not come from an arena).
void vorn__vk_free_image_view(vorn_device *device, vorn_image_view *view);
void vorn__vk_free_image_view_array(vorn_device *device, vorn_image_view_array *views);

// --- One-time command buffers ---

// A recording of one-time work: its own command pool on the family of the
// queue it was given, so that any number of recorders can share a queue.
struct vorn_imm_recorder {
    vorn_device *device;
    vorn_queue *queue;
    u32 capabilities;  // of the queue's family: graphics 1, compute 2, transfer 4
    VkCommandPool pool;
    VkCommandBuffer buffer;
    u64 timeline_value;  // the value of the queue's timeline the submission signals
};

// Waits for the timeline to reach its current value (time-out in
// microseconds): 0 reached, 1 timed out, 2 any other failure.
i32 vorn__vk_wait_timeline(vorn_execution_timeline *timeline, u64 timeout_us);
// The same for a given value.
i32 vorn__vk_wait_timeline_value(vorn_execution_timeline *timeline, u64 value, u64 timeout_us);

// --- Layout transitions and transfers of one-time command buffers ---

#define VORN_MAXIMUM_COPY_REGIONS 292u  // regions that fit the 16 KiB scratch block
#define VORN_COPY_SCRATCH_SIZE (16u << 10)

u32 vorn__vk_layout_access_mask(u32 layout);
u32 vorn__vk_layout_stage_mask(u32 layout, u32 capabilities);
// One layout change of a range of an image: the layouts, the accesses made
// available and visible, and the stages on each side.
struct vorn_vk_layout_change {
    u32 from, to;
    u32 source_access, destination_access;
    u32 source_stage, destination_stage;
};
// Records the change as one image memory barrier (no queue family transfer).
void vorn__vk_record_image_barrier(VkCommandBuffer buffer, VkImage image, const VkImageSubresourceRange &range,
                                   const vorn_vk_layout_change &change);
// Aspect of a layout transition by format.
u32 vorn__vk_transition_aspect(u32 format);
// Records a transition of the given range from the image's current layout;
// the new layout becomes the current one. 1 when recorded, 0 for an image
// without a VkImage, a range outside the image or an UNDEFINED new layout.
i32 vorn__vk_transition_image_layout(vorn_imm_recorder *recorder, vorn_image *image, u32 new_layout, u32 base_mip,
                                     u32 mip_count, u32 base_layer, u32 layer_count);
i32 vorn__vk_transition_image(vorn_imm_recorder *recorder, vorn_image *image, u32 layout_kind, u32 base_mip,
                              u32 mip_count, u32 base_layer, u32 layer_count);
u32 vorn__vk_get_image_layout(vorn_image *image);
// One copy of `size` bytes; 0 (nothing recorded) when a range lies outside its buffer.
i32 vorn__vk_imm_copy_buffer(vorn_imm_recorder *recorder, vorn_buffer *source, vorn_buffer *destination, u64 size,
                             u64 source_offset, u64 destination_offset);
i32 vorn__vk_copy_buffer_regions_to_image(vorn_imm_recorder *recorder, const VkBufferImageCopy *regions, u32 count,
                                          vorn_buffer *buffer, u64 offset, vorn_image *image);
i32 vorn__vk_copy_buffer_to_image(vorn_imm_recorder *recorder, vorn_buffer *buffer, u64 offset, vorn_image *image,
                                  u32 width, u32 height);
// Fills mips 1.. from mip 0 by linear blits (every mip in TRANSFER_DST);
// the image ends in SHADER_READ_ONLY. 0 (nothing recorded) for an image in
// another layout or a format without linear filtering.
i32 vorn__vk_generate_mipmaps(vorn_imm_recorder *recorder, vorn_image *image);

// --- Debug names ---

void vorn__vk_set_image_name(vorn_device *device, vorn_image *image, const char *name);
void vorn__vk_set_buffer_name(vorn_device *device, vorn_device_memory_pool *pool, const char *name);
