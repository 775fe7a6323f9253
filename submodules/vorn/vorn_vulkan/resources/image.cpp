// Images of the device's image store. This file chooses what an image is made
// with (mip chain, aspect, default view type), makes the image object with its
// VkImage, memory and default view through the back end, and takes images
// down again, at once or at the end of the frame.
#include "image.h"

#include "../backend/platform_table.h"
#include "../debug/log.h"
#include "../device/device.h"
#include "../device/one_time.h"
#include "bindless.h"
#include "buffer.h"

#include <algorithm>
#include <bit>

// VkImageViewType values of default views.
enum : u32 { VIEW_2D = 1, VIEW_3D = 2, VIEW_CUBE = 3, VIEW_2D_ARRAY = 5, VIEW_CUBE_ARRAY = 6 };
// The back end's layout kind of the general layout.
static constexpr u32 LAYOUT_KIND_GENERAL = 2;
static constexpr u32 FORMAT_R8G8B8A8_UNORM = 37;
static constexpr u32 LAYERS_PER_CUBE = 6;

// --- What an image is made with ---

vorn_image_info vorn_CreateImageInfo(u32 width, u32 height) {
    vorn_image_info info = {};
    info.width = width;
    info.height = height;
    info.depth = 1;
    info.mip_levels = 1;
    info.layers = 1;
    info.format = FORMAT_R8G8B8A8_UNORM;
    info.samples = 1;
    return info;
}

u32 vorn__image_aspect(u32 format) {
    switch (format) {
    case 124:  // D16_UNORM
    case 125:  // X8_D24_UNORM_PACK32
    case 126:  // D32_SFLOAT
    case 128:  // D16_UNORM_S8_UINT
    case 129:  // D24_UNORM_S8_UINT
    case 130:  // D32_SFLOAT_S8_UINT
        return VORN_IMAGE_ASPECT_DEPTH;
    case 127: return VORN_IMAGE_ASPECT_STENCIL;  // S8_UINT
    default: return VORN_IMAGE_ASPECT_COLOR;
    }
}

static u32 at_least_one(u32 value) { return value ? value : 1; }

// floor(log2(largest side)) + 1 levels, down to 1 x 1.
u32 vorn__full_mip_chain_levels(u32 width, u32 height) {
    return at_least_one((u32)std::bit_width(std::max(width, height)));
}

vorn_image_info vorn__resolve_image_info(const vorn_image_info *info) {
    vorn_image_info resolved = *info;
    resolved.depth = at_least_one(info->depth);
    resolved.mip_levels = at_least_one(info->mip_levels);
    resolved.layers = at_least_one(info->layers);
    resolved.samples = at_least_one(info->samples);
    resolved.aspect = vorn__image_aspect(info->format);
    if ((info->flags & VORN_IMAGE_FULL_MIP_CHAIN) && resolved.mip_levels == 1)
        resolved.mip_levels = vorn__full_mip_chain_levels(info->width, info->height);
    return resolved;
}

u32 vorn__default_view_type(const vorn_image_info *info) {
    if (info->depth > 1) return VIEW_3D;
    if (info->flags & VORN_IMAGE_CUBE) return info->layers > LAYERS_PER_CUBE ? VIEW_CUBE_ARRAY : VIEW_CUBE;
    if (info->layers > 1 || (info->flags & VORN_IMAGE_ARRAY_VIEW)) return VIEW_2D_ARRAY;
    return VIEW_2D;
}

u64 vorn__image_total_bytes(const vorn_image_info *info) {
    u64 bytes = 0;
    for (u32 level = 0; level < at_least_one(info->mip_levels) && level < 32; ++level)
        bytes += vorn__image_byte_size(info->format, std::max(info->width >> level, 1u),
                                       std::max(info->height >> level, 1u)) *
                 std::max(at_least_one(info->depth) >> level, 1u);
    return bytes * at_least_one(info->layers) * at_least_one(info->samples);
}

static bool above(u64 value, u64 limit) { return limit && value > limit; }

static const char *refusal_of_cube(const vorn_device *device, const vorn_image_info *info) {
    if (info->width != info->height || info->depth > 1) return "a cube image that is not square";
    if (info->layers % LAYERS_PER_CUBE) return "a cube image without six layers per cube";
    if (info->layers > LAYERS_PER_CUBE && !(device->feature_bits & VORN_FEATURE_CUBE_ARRAY))
        return "several cubes without cube-array support";
    return nullptr;
}

const char *vorn__image_refusal(const vorn_device *device, const vorn_image_info *info) {
    static constexpr u32 ATTACHMENTS =
        VORN_IMAGE_COLOR_ATTACHMENT | VORN_IMAGE_DEPTH_STENCIL_ATTACHMENT | VORN_IMAGE_INPUT_ATTACHMENT;
    if (!info->width || !info->height) return "a side of 0";
    u32 side = device->max_image_size;
    if (above(info->width, side) || above(info->height, side)) return "larger than the device allows";
    if (info->depth > 1 && above(info->depth, device->max_image_size_3d ? device->max_image_size_3d : side))
        return "deeper than the device allows";
    if (above(info->layers, device->max_image_layers)) return "more layers than the device allows";
    if ((info->flags & ATTACHMENTS) &&
        (above(info->width, device->max_framebuffer_width) || above(info->height, device->max_framebuffer_height)))
        return "larger than the device's framebuffers";
    if (above(vorn__image_total_bytes(info), device->max_allocation_size))
        return "more bytes than one allocation of the device may hold";
    return (info->flags & VORN_IMAGE_CUBE) ? refusal_of_cube(device, info) : nullptr;
}

// --- Views in the view store ---

i32 vorn__register_image_view(vorn_device *device, vorn_image_view *view) {
    u64 value = vorn__add_store_resource(&device->view_store);
    if (!value) return 0;
    *(vorn_image_view **)vorn__get_store_resource_unchecked(&device->view_store, value) = view;
    view->store_handle = vorn_handle{value, &device->view_store};
    vorn__activate_store_resource(&device->view_store, vorn__handle_index(value));
    return 1;
}

void vorn__destroy_image_view(vorn_device *device, vorn_image_view **slot) {
    vorn_image_view *view = *slot;
    if (!view) return;
    *slot = nullptr;
    vorn_handle handle = view->store_handle;
    view->store_handle = vorn_handle{};
    if (handle.store) vorn__remove_store_resource(handle.store, vorn__handle_index(handle.value));
    device->platform->cleanup_image_view(view);
    vorn__allocator_free(device->allocator, view);
}

// --- Making an image ---

// A reserved slot holding a fresh image record with its back-end record, or
// null (nothing left behind).
static vorn_image *reserve_image(vorn_device *device, const vorn_image_info *resolved) {
    u64 value = 0;
    vorn_image *image = (vorn_image *)vorn__new_store_record(&device->image_store, &value);
    if (!image) return nullptr;
    image->tag = vorn__make_tag(VORN_KIND_IMAGE);
    image->handle = vorn_handle{value, &device->image_store};
    for (u32 &index : image->bindless_indices) index = VORN_NO_BINDLESS_INDEX;
    image->info = *resolved;
    image->backend = device->platform->new_image_backend(device);
    if (!image->backend) {
        vorn__cleanup_image(image);
        return nullptr;
    }
    return image;
}

// Storage images live in the general layout from the start.
static i32 move_to_general(vorn_device *device, vorn_image *image) {
    vorn_imm_recorder *recorder = vorn_imm_BeginCommandBuffer(device, VORN_QUEUE_GRAPHICS);
    if (!recorder) return 0;
    i32 moved = vorn_imm_TransitionImage(recorder, image, LAYOUT_KIND_GENERAL, 0, vorn__image_mip_levels(image), 0,
                                         vorn__image_layer_count(image));
    i32 ended = vorn_imm_EndCommandBuffer(recorder);
    return moved && ended;
}

// Uses a Vulkan image view can serve.
static constexpr u32 VIEWABLE_USES = VORN_IMAGE_SAMPLED | VORN_IMAGE_STORAGE | VORN_IMAGE_COLOR_ATTACHMENT |
                                     VORN_IMAGE_DEPTH_STENCIL_ATTACHMENT | VORN_IMAGE_INPUT_ATTACHMENT;

// An image only copied to and from has no default view: Vulkan allows views
// only of images made for a use a view serves.
static i32 make_default_view(vorn_device *device, vorn_image *image) {
    if (!(image->info.flags & VIEWABLE_USES)) return 1;
    image->default_view =
        device->platform->create_image_view(device, image, vorn__default_view_type(&image->info),
                                            vorn__image_mip_levels(image), 0, 0, vorn__image_layer_count(image), nullptr);
    return image->default_view && vorn__register_image_view(device, image->default_view);
}

vorn_handle vorn__create_image(vorn_device *device, const vorn_image_info *info) {
    if (!vorn__has_tag(device, VORN_KIND_DEVICE) || !device->stores_ready || !info) return vorn_handle{};
    vorn_image_info resolved = vorn__resolve_image_info(info);
    if (const char *refusal = vorn__image_refusal(device, &resolved)) {
        vorn__log(device->log_path, "Image of %ux%u, %u layers, format %u refused: %s.\n", resolved.width,
                  resolved.height, resolved.layers, resolved.format, refusal);
        return vorn_handle{};
    }
    vorn_image *image = reserve_image(device, &resolved);
    if (!image) return vorn_handle{};
    // Every image is a transfer source as well, so that any image can be read back.
    u32 flags = image->info.flags | VORN_IMAGE_TRANSFER_SRC;
    bool made = device->platform->create_image(device, nullptr, image, vorn__image_layer_count(image),
                                               image->info.samples, flags) == 1;
    if (made && (image->info.flags & VORN_IMAGE_STORAGE)) made = move_to_general(device, image);
    if (made) made = make_default_view(device, image);
    if (!made) {
        vorn__cleanup_image(image);
        return vorn_handle{};
    }
    return image->handle;
}

static void make_live(vorn_handle handle) {
    if (handle.store) vorn__activate_store_resource(handle.store, vorn__handle_index(handle.value));
}

// The image of a handle vorn__create_image has just returned (its slot
// reserved, not yet live), or null for the empty handle.
static vorn_image *reserved_image(vorn_handle handle) {
    if (!handle.store) return nullptr;
    return (vorn_image *)vorn__get_store_resource_unchecked(handle.store, handle.value);
}

// A reserved image once its texels are in: live when they are, gone when not.
static vorn_handle live_when_filled(vorn_image *image, i32 filled) {
    if (!filled) {
        vorn__cleanup_image(image);
        return vorn_handle{};
    }
    vorn_handle handle = image->handle;
    make_live(handle);
    return handle;
}

vorn_handle vorn_CreateImage(vorn_device *device, const vorn_image_info *info) {
    vorn_handle handle = vorn__create_image(device, info);
    make_live(handle);
    return handle;
}

vorn_handle vorn_CreateImageWithPixels(vorn_device *device, const void *pixels, u64 byte_count,
                                       const vorn_image_info *info) {
    vorn_image *image = reserved_image(vorn__create_image(device, info));
    if (!image) return vorn_handle{};
    return live_when_filled(image, vorn__copy_bitmap_to_image(device, pixels, byte_count, image, image->info.width,
                                                              image->info.height));
}

vorn_handle vorn__create_image_with_layers(vorn_device *device, const vorn_image_info *info, const void *texels,
                                           u64 byte_count, u64 stride) {
    vorn_image *image = reserved_image(vorn__create_image(device, info));
    if (!image) return vorn_handle{};
    return live_when_filled(image, vorn__upload_image_layers(device, image, texels, byte_count, stride));
}

// --- Taking images down ---

static vorn_device *device_of(const vorn_image *image) {
    return image->handle.store ? (vorn_device *)image->handle.store->owner : nullptr;
}

void vorn__cleanup_image(vorn_image *image) {
    if (!vorn__has_tag(image, VORN_KIND_IMAGE)) return;
    vorn_device *device = device_of(image);
    if (!device) {
        image->tag = 0;  // not an image of a device's store: its owner takes it down
        return;
    }
    vorn__release_image_bindless_indices(device, image);
    // Views go before the image: the back end reaches the device through it.
    vorn__destroy_image_view(device, &image->extra_view);
    vorn__destroy_image_view(device, &image->default_view);
    bool borrowed = (image->info.flags & VORN_IMAGE_BORROWED) != 0;
    device->platform->cleanup_image_backend(image);  // also a memory block of the image's own
    if (!borrowed && image->memory) vorn_FreeBufferNow(image->memory);
    image->memory = nullptr;
    image->memory_block = nullptr;
    // The record is finished before the slot is released: another thread may
    // take the slot as soon as it is free.
    vorn_handle handle = image->handle;
    image->handle = vorn_handle{};
    image->tag = 0;
    vorn__remove_store_resource(handle.store, vorn__handle_index(handle.value));
}

static vorn_image *image_of(vorn_handle handle) {
    vorn_image *image = (vorn_image *)vorn_GetByHandle(&handle);
    return vorn__has_tag(image, VORN_KIND_IMAGE) ? image : nullptr;
}

void vorn_FreeImage(vorn_handle handle) {
    vorn_image *image = image_of(handle);
    if (!image || __atomic_exchange_n(&image->free_pending, 1u, __ATOMIC_ACQ_REL)) return;
    vorn__defer_object(device_of(image), image);
}

// An image already queued by vorn_FreeImage is refused: destroying it now
// would let the queue destroy whatever takes its slot next.
void vorn_FreeImageNow(vorn_handle handle) {
    vorn_image *image = image_of(handle);
    if (!image) return;
    if (__atomic_load_n(&image->free_pending, __ATOMIC_ACQUIRE)) {
        vorn__log(device_of(image)->log_path, "vorn_FreeImageNow: the image is already queued by vorn_FreeImage.\n");
        return;
    }
    vorn__cleanup_image(image);
}
