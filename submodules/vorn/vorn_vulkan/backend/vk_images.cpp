// Images and their memory. An image gets a memory block of its own when the
// driver asks for one, when it is large, or when the host must see it;
// otherwise it takes a range of an image memory pool through the buffer
// allocators, which share pools between images of the same needs.
#include "vk_images.h"

#include "../graph/graph_memory.h"
#include "../resources/buffer.h"
#include "../resources/device_memory.h"
#include "platform_table.h"
#include "vk_memory.h"

// Creates Vulkan images, gives them memory and tears them down. Both creation paths start in
// vorn__vk_make_image, which attaches a backend record, creates the VkImage and reports its memory
// needs. An ordinary image is then bound at once, to its own block or to a pool range; a transient
// one only returns its size, alignment and category, and is bound later through
// vorn__vk_bind_image_memory. A creation step that fails destroys the VkImage but leaves the
// record on the image, where a new attempt reuses it and vorn__vk_cleanup_image_backend frees it.
static constexpr u32 STAMP_IMAGE = vorn__stamp_word(0x15, VORN_ALLOCATION_CATEGORY_DEVICE);


// --- Image flags and formats ---

vorn_vk_image_aspects vorn__vk_image_aspects(u32 format) {
    // The first aspect set is for barriers, the second for views. They differ only for combined
    // depth-stencil formats: a barrier normally has to name both aspects, while a view that
    // shaders sample may name just one, so depth is picked. Any format not listed counts as
    // colour, so a new depth format must be added here.
    switch (format) {
    case VK_FORMAT_D16_UNORM:
    case VK_FORMAT_X8_D24_UNORM_PACK32:
    case VK_FORMAT_D32_SFLOAT: return {VK_IMAGE_ASPECT_DEPTH_BIT, VK_IMAGE_ASPECT_DEPTH_BIT};
    case VK_FORMAT_S8_UINT: return {VK_IMAGE_ASPECT_STENCIL_BIT, VK_IMAGE_ASPECT_STENCIL_BIT};
    case VK_FORMAT_D16_UNORM_S8_UINT:
    case VK_FORMAT_D24_UNORM_S8_UINT:
    case VK_FORMAT_D32_SFLOAT_S8_UINT:
        return {VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT, VK_IMAGE_ASPECT_DEPTH_BIT};
    default: return {VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_ASPECT_COLOR_BIT};
    }
}

// Image flag -> Vulkan bit, for usage and for create flags.
static const u32 usage_of_flag[][2] = {
    {VORN_IMAGE_SAMPLED, VK_IMAGE_USAGE_SAMPLED_BIT},
    {VORN_IMAGE_STORAGE, VK_IMAGE_USAGE_STORAGE_BIT},
    {VORN_IMAGE_COLOR_ATTACHMENT, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT},
    {VORN_IMAGE_DEPTH_STENCIL_ATTACHMENT, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT},
    {VORN_IMAGE_TRANSFER_SRC, VK_IMAGE_USAGE_TRANSFER_SRC_BIT},
    {VORN_IMAGE_TRANSFER_DST, VK_IMAGE_USAGE_TRANSFER_DST_BIT},
    {VORN_IMAGE_INPUT_ATTACHMENT, VK_IMAGE_USAGE_INPUT_ATTACHMENT_BIT},
};
static const u32 create_flag_of_flag[][2] = {
    {VORN_IMAGE_CUBE, VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT},
    {VORN_IMAGE_MUTABLE_FORMAT, VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT},
    {VORN_IMAGE_2D_ARRAY_COMPATIBLE, VK_IMAGE_CREATE_2D_ARRAY_COMPATIBLE_BIT},
    {VORN_IMAGE_DISJOINT, VK_IMAGE_CREATE_DISJOINT_BIT},
};

// Translates flags through the two tables above, one pair at a time; a flag found in neither adds
// no bit. For example, VORN_IMAGE_SAMPLED with VORN_IMAGE_CUBE gives the sampled usage bit and the
// cube-compatible create flag.
vorn_vk_image_settings vorn__vk_image_settings(u32 flags) {
    vorn_vk_image_settings settings = {};
    for (const auto &pair : usage_of_flag)
        if (flags & pair[0]) settings.usage |= pair[1];
    for (const auto &pair : create_flag_of_flag)
        if (flags & pair[0]) settings.create_flags |= pair[1];
    // Linear tiling gives texels a row layout the host can address; optimal tiling is opaque to
    // it.
    settings.tiling = (flags & VORN_IMAGE_HOST_VISIBLE) ? VK_IMAGE_TILING_LINEAR : VK_IMAGE_TILING_OPTIMAL;
    settings.memory_properties = flags & VORN_IMAGE_MEMORY_FLAGS;  // the bits are Vulkan's own
    return settings;
}

// The threshold itself counts as large: with a threshold of 4096, a size of 4096 gets its own
// block and 4095 does not. A threshold of 0 therefore gives every image its own block.
// Host-visible images get one at any size.
i32 vorn__vk_wants_dedicated_memory(u64 size, u64 threshold, u32 memory_properties, u32 driver_asks) {
    if (driver_asks) return 1;
    if (size >= threshold) return 1;
    return (memory_properties & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) ? 1 : 0;
}

// Rounds the size up to the alignment, so 1000 bytes at alignment 256 become 1024. An alignment of
// 0 is replaced by 1 for the rounding only and is stored as 0. The category is the memory type
// moved up by two, so type 0 gives 2 and type 7 gives 9; images of different types never share a
// category.
vorn_transient_image_size vorn__vk_transient_image_size_of(u64 size, u64 alignment, u32 memory_type) {
    vorn_transient_image_size placement = {};
    placement.size = vorn__round_up(size, alignment ? alignment : 1);
    placement.alignment = alignment;
    placement.category = memory_type + 2;
    return placement;
}

// --- Making the VkImage ---

vorn_vk_image *vorn__vk_new_image_backend(vorn_device *device) {
    vorn_vk_image *record = (vorn_vk_image *)vorn__allocate_zeroed(device->allocator, sizeof(vorn_vk_image));
    if (!record) return nullptr;
    // Clean-up has only the image to go by and finds the allocator through this field.
    record->device = device;
    return record;
}

// With an arena the record is the arena's and must not go to the device allocator; without one it
// is an ordinary device record. The source's image handle is copied, not duplicated, so both
// records then name the same VkImage. Only the handle and format are taken over, not the extent,
// aspects or layout.
vorn_vk_image *vorn__vk_new_transient_image_backend(vorn_device *device, vorn_image *image, vorn_linear_arena *arena,
                                                    const vorn_image *source) {
    vorn_vk_image *record = arena ? vorn__arena_new<vorn_vk_image>(arena) : vorn__vk_new_image_backend(device);
    if (!record) return nullptr;
    record->device = device;
    if (source && source->backend) {
        record->image = source->backend->image;
        record->format = source->backend->format;
    }
    if (image) image->backend = record;
    return record;
}

// Zero mip levels, layers or samples mean one. A depth above 1 makes a 3D image, and Vulkan allows
// those a single array layer, so the layer count is dropped: depth 32 with 6 layers becomes a 3D
// extent of depth 32 and 1 layer.
VkImageCreateInfo vorn__vk_image_create_info(const vorn_image_info *info, u32 layers, u32 samples, u32 flags) {
    vorn_vk_image_settings settings = vorn__vk_image_settings(flags);
    bool volume = info->depth > 1;
    VkImageCreateInfo create = {VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    create.flags = settings.create_flags;
    create.imageType = volume ? VK_IMAGE_TYPE_3D : VK_IMAGE_TYPE_2D;
    create.format = (VkFormat)info->format;
    create.extent = {info->width, info->height, volume ? info->depth : 1u};
    create.mipLevels = info->mip_levels ? info->mip_levels : 1;
    create.arrayLayers = volume ? 1 : (layers ? layers : 1);
    // Vulkan's sample bits have the value of the count they stand for, so 4 converts directly to
    // the 4-sample bit.
    create.samples = (VkSampleCountFlagBits)(samples ? samples : 1);
    create.tiling = (VkImageTiling)settings.tiling;
    create.usage = settings.usage;
    create.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    create.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    return create;
}

// Copies from the finished create info rather than from the image's own info, so the record holds
// the corrected values, such as a depth of 1 for a 2D image.
static void fill_image_backend(vorn_vk_image *backend, vorn_device *device, const VkImageCreateInfo *create) {
    vorn_vk_image_aspects aspects = vorn__vk_image_aspects(create->format);
    backend->device = device;
    backend->format = create->format;
    backend->barrier_aspect = aspects.barrier;
    backend->view_aspect = aspects.view;
    backend->layout = VK_IMAGE_LAYOUT_UNDEFINED;
    backend->width = create->extent.width;
    backend->height = create->extent.height;
    backend->depth = create->extent.depth;
}

// Returns 1 with an unbound VkImage and a filled request, or 0 with no VkImage. An existing record
// is reused and its handle overwritten without being destroyed, so the image must not still own a
// VkImage when it comes in.
i32 vorn__vk_make_image(vorn_device *device, vorn_image *image, u32 layers, u32 samples, u32 flags,
                        vorn_vk_image_memory_request *request) {
    vorn_vk_device *vk = vorn__vk(device);
    if (!vk || !vk->device || !image) return 0;
    if (!image->backend) image->backend = vorn__vk_new_image_backend(device);
    if (!image->backend) return 0;
    vorn_vk_image_settings settings = vorn__vk_image_settings(flags);
    VkImageCreateInfo create = vorn__vk_image_create_info(&image->info, layers, samples, flags);
    fill_image_backend(image->backend, device, &create);
    image->layout = VK_IMAGE_LAYOUT_UNDEFINED;

    // Set before the driver call, because host memory the driver takes during it is labelled from
    // the device's current stamp.
    vorn__stamp(&device->stamp, STAMP_IMAGE);
    VkResult result = vkCreateImage(vk->device, &create, &vk->callbacks, &image->backend->image);
    vorn__vk_store_result(vk, result);
    if (result != VK_SUCCESS) {
        image->backend->image = VK_NULL_HANDLE;
        return 0;
    }
    vkGetImageMemoryRequirements(vk->device, image->backend->image, &request->requirements);
    request->memory_properties = settings.memory_properties;
    request->usage = settings.usage;
    return 1;
}

// Needs a backend record. Clearing the handle makes a second call harmless, which matters because
// clean-up may follow a failed creation that already came through here.
static void destroy_vk_image(vorn_device *device, vorn_image *image) {
    vorn_vk_device *vk = vorn__vk(device);
    if (image->backend->image) vkDestroyImage(vk->device, image->backend->image, &vk->callbacks);
    image->backend->image = VK_NULL_HANDLE;
}

// --- Memory of an image ---

// A block of the image's own touches no shared table: no lock is held across
// the driver's allocation.
static i32 allocate_memory_block(vorn_device *device, const VkMemoryRequirements *requirements, u32 wanted,
                                 vorn_vk_memory_block *block) {
    return device->platform->allocate_memory(device, requirements->size, wanted, requirements->memoryTypeBits, block);
}

// The driver memory goes first, since free_memory still reads the block record that the second
// call releases.
static void free_memory_block(vorn_device *device, vorn_vk_memory_block *block) {
    device->platform->free_memory(block);
    vorn__allocator_free(device->allocator, block);
}

// A block of its own, bound at offset 0.
static i32 place_in_block(vorn_device *device, vorn_image *image, const VkMemoryRequirements *requirements,
                          u32 memory_properties) {
    vorn_vk_device *vk = vorn__vk(device);
    vorn_vk_memory_block *block =
        (vorn_vk_memory_block *)vorn__allocate_zeroed(device->allocator, sizeof(vorn_vk_memory_block));
    if (block) block->memory = device->platform->new_image_block_backend(device);
    u32 wanted = memory_properties ? memory_properties : (u32)VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    // Three failures share this exit, so free_memory can be handed a block that has no backend
    // record or no driver memory yet.
    if (!block || !block->memory || !allocate_memory_block(device, requirements, wanted, block)) {
        if (block) free_memory_block(device, block);
        destroy_vk_image(device, image);
        return 0;
    }
    block->device = device;
    VkResult result = vkBindImageMemory(vk->device, image->backend->image, (VkDeviceMemory)block->memory->handle, 0);
    vorn__vk_store_result(vk, result);
    if (result != VK_SUCCESS) {
        free_memory_block(device, block);
        destroy_vk_image(device, image);
        return 0;
    }
    // Flag and block are set together, and only after the bind succeeded; clean-up frees the block
    // only when it finds both.
    image->info.flags |= VORN_IMAGE_DEDICATED_MEMORY;
    image->memory_block = block;
    return 1;
}

// A range of an image memory pool, asked of the buffer allocators with a
// memory-only description.
static i32 place_in_pool(vorn_device *device, vorn_image *image, const vorn_vk_image_memory_request *request) {
    vorn_vk_device *vk = vorn__vk(device);
    vorn_buffer_info info = {};
    info.image_usage = request->usage;
    info.memory_properties = request->memory_properties ? request->memory_properties
                                                        : (u32)VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    info.alignment = request->requirements.alignment;
    info.memory_type_bits = request->requirements.memoryTypeBits;
    vorn_buffer *range = vorn_CreateBuffer(device, request->requirements.size, &info);
    if (!range) {
        destroy_vk_image(device, image);
        return 0;
    }
    // The range supplies only a place: the image is bound to the pool's memory at the range's
    // offset, which must meet the alignment requested above.
    VkDeviceMemory memory = range->memory_pool->backend->memory;
    VkResult result = vkBindImageMemory(vk->device, image->backend->image, memory, range->offset);
    vorn__vk_store_result(vk, result);
    if (result != VK_SUCCESS) {
        vorn_FreeBufferNow(range);
        destroy_vk_image(device, image);
        return 0;
    }
    // The image keeps the range for as long as it is bound there; vorn__vk_cleanup_image_backend
    // does not release it.
    image->memory = range;
    return 1;
}

i32 vorn__vk_create_image(vorn_device *device, vorn_context *context, vorn_image *image, u32 layers, u32 samples,
                          u32 flags) {
    (void)context;  // images always belong to the device
    vorn_vk_image_memory_request request = {};
    if (!vorn__vk_make_image(device, image, layers, samples, flags, &request)) return 0;

    // Asks for the requirements a second time because only this query, with the dedicated
    // structure chained behind it, also tells whether the driver prefers or requires a separate
    // allocation. Its answer replaces the one from vorn__vk_make_image.
    VkMemoryDedicatedRequirements dedicated = {VK_STRUCTURE_TYPE_MEMORY_DEDICATED_REQUIREMENTS};
    VkMemoryRequirements2 requirements = {VK_STRUCTURE_TYPE_MEMORY_REQUIREMENTS_2, &dedicated};
    VkImageMemoryRequirementsInfo2 query = {VK_STRUCTURE_TYPE_IMAGE_MEMORY_REQUIREMENTS_INFO_2};
    query.image = image->backend->image;
    vkGetImageMemoryRequirements2(vorn__vk(device)->device, &query, &requirements);
    request.requirements = requirements.memoryRequirements;

    u32 driver_asks = dedicated.prefersDedicatedAllocation || dedicated.requiresDedicatedAllocation;
    if (vorn__vk_wants_dedicated_memory(request.requirements.size, device->settings.dedicated_image_size,
                                        request.memory_properties, driver_asks))
        return place_in_block(device, image, &request.requirements, request.memory_properties);
    return place_in_pool(device, image, &request);
}

// Creates the VkImage without memory and writes the placement only on success. The caller has to
// find a pool of the reported memory type and an offset of the reported alignment, then bind
// before the image is used.
i32 vorn__vk_create_transient_image(vorn_device *device, vorn_context *context, vorn_image *image, u32 layers,
                                    u32 samples, u32 flags, vorn_transient_image_size *placement) {
    (void)context;
    vorn_vk_image_memory_request request = {};
    if (!vorn__vk_make_image(device, image, layers, samples, flags, &request)) return 0;
    // With no memory flags asked, any type of the image's will do.
    u32 type = vorn__vk_find_memory_type(device, request.requirements.memoryTypeBits, request.memory_properties);
    if (type == VORN_NO_MEMORY_TYPE) {
        destroy_vk_image(device, image);
        return 0;
    }
    *placement = vorn__vk_transient_image_size_of(request.requirements.size, request.requirements.alignment, type);
    return 1;
}

// Binds at the caller's offset without checking it against the image's alignment or size. On
// failure the VkImage is left alive, unlike in the placing functions above, and the pool is not
// recorded on the image.
i32 vorn__vk_bind_image_memory(vorn_device *device, vorn_image *image, vorn_device_memory_pool *arena, u64 offset) {
    vorn_vk_device *vk = vorn__vk(device);
    if (!vorn__vk_has_image(image) || !arena || !arena->backend) return 0;
    VkResult result = vkBindImageMemory(vk->device, image->backend->image, arena->backend->memory, offset);
    vorn__vk_store_result(vk, result);
    return result == VK_SUCCESS ? 1 : 0;
}

// Does nothing for a null image or one without a record, so it can be repeated. The VkImage is
// destroyed before its own memory block is freed, so no live image is left bound to freed memory.
void vorn__vk_cleanup_image_backend(vorn_image *image) {
    vorn_vk_image *backend = image ? image->backend : nullptr;
    if (!backend) return;
    vorn_device *device = backend->device;  // set when the record was made
    if (backend->image) destroy_vk_image(device, image);
    // A borrowed record is only unlinked, never handed to the device allocator.
    if (image->info.flags & VORN_IMAGE_BORROWED) {
        image->backend = nullptr;
        return;
    }
    if ((image->info.flags & VORN_IMAGE_DEDICATED_MEMORY) && image->memory_block) {
        free_memory_block(device, image->memory_block);
        image->memory_block = nullptr;
        image->info.flags &= ~VORN_IMAGE_DEDICATED_MEMORY;
    }
    vorn__allocator_free(device->allocator, backend);
    image->backend = nullptr;
}
