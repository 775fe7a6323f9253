// Samplers: every field of the sampler's info goes to Vulkan except the
// minimum level of detail, which is always 0.
#include "vk_samplers.h"

#include "../resources/sampler.h"
#include "vk_memory.h"
#include "vk_types.h"

// Turns a sampler's info into a VkSampler and later destroys it. The back-end record comes from
// vorn__vk_new_sampler_backend and must be attached to the sampler before vorn__vk_create_sampler,
// which translates the info through create_info_of and stores the handle there.
// vorn__vk_cleanup_sampler destroys the handle, then frees the record.
static constexpr u32 STAMP_SAMPLER = vorn__stamp_word(0x14, VORN_ALLOCATION_CATEGORY_RENDERER);

vorn_vk_handle *vorn__vk_new_sampler_backend(vorn_device *device) {
    return (vorn_vk_handle *)vorn__allocate_zeroed(device->allocator, sizeof(vorn_vk_handle));
}

// Anisotropic filtering only where the device enabled it, and never beyond
// the device's limit.
static void set_anisotropy(vorn_device *device, const vorn_sampler_info *info, VkSamplerCreateInfo *create) {
    bool enabled = info->anisotropy_enable && (device->feature_bits & VORN_FEATURE_ANISOTROPY);
    // Reads the device's back end unchecked; vorn__vk_create_sampler has tested it by then.
    f32 limit = vorn__vk(device)->properties.limits.maxSamplerAnisotropy;
    create->anisotropyEnable = enabled ? VK_TRUE : VK_FALSE;
    create->maxAnisotropy = info->max_anisotropy;
    // With a limit of 8, a request for 16 becomes 8. When anisotropy is off the value goes through
    // unclamped, as Vulkan then ignores it.
    if (enabled && create->maxAnisotropy > limit) create->maxAnisotropy = limit;
}

static VkSamplerCreateInfo create_info_of(vorn_device *device, const vorn_sampler_info *info) {
    VkSamplerCreateInfo create = {VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    // The info's enum fields hold Vulkan's own numbers, so they are cast, not mapped.
    create.magFilter = (VkFilter)info->mag_filter;
    create.minFilter = (VkFilter)info->min_filter;
    create.mipmapMode = (VkSamplerMipmapMode)info->mipmap_mode;
    create.addressModeU = (VkSamplerAddressMode)info->address_u;
    create.addressModeV = (VkSamplerAddressMode)info->address_v;
    create.addressModeW = (VkSamplerAddressMode)info->address_w;
    create.mipLodBias = info->mip_lod_bias;
    set_anisotropy(device, info, &create);
    create.compareEnable = info->compare_enable ? VK_TRUE : VK_FALSE;
    create.compareOp = (VkCompareOp)info->compare_op;
    create.minLod = 0.0f;
    create.maxLod = info->max_lod;
    create.borderColor = (VkBorderColor)info->border_color;
    create.unnormalizedCoordinates = VK_FALSE;
    return create;
}

i32 vorn__vk_create_sampler(vorn_device *device, vorn_sampler *sampler) {
    vorn_vk_device *vk = device ? vorn__vk(device) : nullptr;
    if (!vk || !vk->device || !sampler || !sampler->backend) return 0;
    VkSamplerCreateInfo create = create_info_of(device, &sampler->info);
    VkSampler handle = VK_NULL_HANDLE;
    vorn__stamp(&device->stamp, STAMP_SAMPLER);
    VkResult result = vkCreateSampler(vk->device, &create, &vk->callbacks, &handle);
    vorn__vk_store_result(vk, result);
    // A failed creation leaves 0, which tells cleanup that there is nothing to destroy.
    sampler->backend->handle = result == VK_SUCCESS ? (u64)handle : 0;
    return result == VK_SUCCESS ? 1 : 0;
}

void vorn__vk_cleanup_sampler(vorn_sampler *sampler) {
    if (!sampler || !sampler->backend || !sampler->handle.store) return;
    // The device is reached only through the store behind the sampler's handle, so that handle
    // must still be set at this point.
    vorn_device *device = (vorn_device *)sampler->handle.store->owner;
    vorn_vk_device *vk = vorn__vk(device);
    if (sampler->backend->handle && vk && vk->device)
        vkDestroySampler(vk->device, (VkSampler)sampler->backend->handle, &vk->callbacks);
    sampler->backend->handle = 0;
    vorn__allocator_free(device->allocator, sampler->backend);
    // Makes a second cleanup return at the first check.
    sampler->backend = nullptr;
}
