// Image views: one view of a range of an image, or one view per mip level
// (for passes that write each mip of a chain). Records come from a linear
// arena when one is given, else from the device allocator; a failed creation
// gives back what it took, so the caller's arena is as it was.
#include "vk_images.h"

#include "../graph/graph_memory.h"

static constexpr u32 STAMP_VIEW = vorn__stamp_word(0x16, VORN_ALLOCATION_CATEGORY_DEVICE);
static constexpr u32 STAMP_VIEW_ARRAY = vorn__stamp_word(0x16, VORN_ALLOCATION_CATEGORY_RENDERER);

// --- Taking records and giving them back ---

// The use of each block of an arena's chain before a call, so that a failed
// call can give the arena back as it was. Blocks chained by the call itself
// are emptied; a chain longer than the mark keeps what went past it.
#define ARENA_MARK_BLOCKS 16u
struct arena_mark {
    vorn_linear_arena *arena;
    u64 used[ARENA_MARK_BLOCKS];
    u32 count;
};

static arena_mark mark_arena(vorn_linear_arena *arena) {
    arena_mark mark = {};
    mark.arena = arena;
    for (vorn_linear_arena *block = arena; block && mark.count < ARENA_MARK_BLOCKS; block = block->next)
        mark.used[mark.count++] = block->used;
    return mark;
}

static void roll_back_arena(const arena_mark *mark) {
    u32 i = 0;
    for (vorn_linear_arena *block = mark->arena; block; block = block->next, ++i) {
        if (i < mark->count) block->used = mark->used[i];
        else if (i >= ARENA_MARK_BLOCKS) continue;
        else block->used = 0;
    }
}

static void *take_zeroed(vorn_device *device, vorn_linear_arena *arena, u64 size) {
    return arena ? vorn__arena_zeroed(arena, size) : vorn__allocate_zeroed(device->allocator, size);
}

static void give_back(vorn_device *device, vorn_linear_arena *arena, void *memory) {
    if (memory && !arena) vorn__allocator_free(device->allocator, memory);
}

// --- Views ---

VkResult vorn__vk_create_view_handle(vorn_device *device, const vorn_image *image, u32 view_type, u32 base_mip,
                                     u32 mip_count, u32 base_layer, u32 layer_count, VkImageView *out) {
    vorn_vk_device *vk = vorn__vk(device);
    VkImageViewCreateInfo info = {VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    info.image = image->backend->image;
    info.viewType = (VkImageViewType)view_type;
    info.format = (VkFormat)image->backend->format;
    info.components = {VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                       VK_COMPONENT_SWIZZLE_IDENTITY};
    info.subresourceRange = {image->backend->view_aspect, base_mip, mip_count, base_layer, layer_count};
    VkResult result = vkCreateImageView(vk->device, &info, &vk->callbacks, out);
    vorn__vk_store_result(vk, result);
    if (result != VK_SUCCESS) *out = VK_NULL_HANDLE;
    return result;
}

vorn_image_view *vorn__vk_create_image_view(vorn_device *device, vorn_image *image, u32 view_type, u32 mip_count,
                                            u32 base_mip, u32 base_layer, u32 layer_count, vorn_linear_arena *arena) {
    if (!vorn__vk_has_image(image)) return nullptr;
    arena_mark mark = mark_arena(arena);
    vorn_image_view *view = (vorn_image_view *)take_zeroed(device, arena, sizeof(vorn_image_view));
    if (!view) return nullptr;
    view->image = image;
    view->handle = &view->view;
    vorn__stamp(&device->stamp, STAMP_VIEW);
    VkResult result = vorn__vk_create_view_handle(device, image, view_type, base_mip, mip_count, base_layer,
                                                  layer_count, &view->view);
    if (result != VK_SUCCESS) {
        give_back(device, arena, view);
        if (arena) roll_back_arena(&mark);
        return nullptr;
    }
    view->tag = vorn__make_tag(VORN_KIND_IMAGE_VIEW);
    return view;
}

static void destroy_views(vorn_device *device, VkImageView *views, u32 count) {
    vorn_vk_device *vk = vorn__vk(device);
    for (u32 i = 0; i < count; ++i) {
        if (views[i]) vkDestroyImageView(vk->device, views[i], &vk->callbacks);
        views[i] = VK_NULL_HANDLE;
    }
}

// Fills entry i and creates its view; the views of a failed array are
// destroyed by the caller.
static VkResult create_mip_views(vorn_device *device, vorn_image_view_array *array, vorn_image *image,
                                 u32 view_type, u32 base_layer, u32 layer_count) {
    vorn__stamp(&device->stamp, STAMP_VIEW_ARRAY);
    VkResult result = VK_SUCCESS;
    for (u32 mip = 0; mip < array->mip_count && result == VK_SUCCESS; ++mip) {
        vorn_image_view_entry *entry = &array->entries[mip];
        entry->tag = vorn__make_tag(VORN_KIND_IMAGE_VIEW);
        entry->image = image;
        entry->handle = &array->views[mip];
        result =
            vorn__vk_create_view_handle(device, image, view_type, mip, 1, base_layer, layer_count, &array->views[mip]);
    }
    return result;
}

vorn_image_view_array *vorn__vk_create_image_views_per_mip(vorn_device *device, vorn_image *image, u32 view_type,
                                                           u32 base_layer, u32 layer_count, vorn_linear_arena *arena) {
    if (!vorn__vk_has_image(image)) return nullptr;
    u32 mips = vorn__image_mip_levels(image);
    arena_mark mark = mark_arena(arena);
    vorn_image_view_array *array = (vorn_image_view_array *)take_zeroed(device, arena, sizeof(vorn_image_view_array));
    u64 entries_size = (u64)mips * sizeof(vorn_image_view_entry);
    u8 *block = array ? (u8 *)take_zeroed(device, arena, entries_size + (u64)mips * sizeof(VkImageView)) : nullptr;
    if (block) {
        array->mip_count = mips;
        array->device = device;
        array->entries = (vorn_image_view_entry *)block;
        array->views = (VkImageView *)(block + entries_size);
        if (create_mip_views(device, array, image, view_type, base_layer, layer_count) == VK_SUCCESS) {
            array->tag = vorn__make_tag(VORN_KIND_IMAGE_VIEW_ARRAY);
            return array;
        }
        destroy_views(device, array->views, mips);
    }
    give_back(device, arena, block);
    give_back(device, arena, array);
    if (arena) roll_back_arena(&mark);
    return nullptr;
}

// --- Clean-up ---

void vorn__vk_cleanup_image_view(vorn_image_view *view) {
    if (!view || !view->view) return;
    vorn_vk_image *backend = view->image ? view->image->backend : nullptr;
    if (backend) destroy_views(backend->device, &view->view, 1);
    view->tag = 0;
}

void vorn__vk_cleanup_image_view_array(vorn_image_view_array *views) {
    if (!views || !views->tag) return;
    if (views->device) destroy_views(views->device, views->views, views->mip_count);
    views->tag = 0;
}

void vorn__vk_free_image_view(vorn_device *device, vorn_image_view *view) {
    if (!view) return;
    vorn__vk_cleanup_image_view(view);
    vorn__allocator_free(device->allocator, view);
}

void vorn__vk_free_image_view_array(vorn_device *device, vorn_image_view_array *views) {
    if (!views) return;
    vorn__vk_cleanup_image_view_array(views);
    vorn__allocator_free(device->allocator, views->entries);
    vorn__allocator_free(device->allocator, views);
}
