// Samplers of the device's sampler store: the two presets, creation through
// the back end and destruction, which also returns the sampler's index in the
// global set's sampler binding.
#include "sampler.h"

#include "../backend/platform_table.h"
#include "../device/device.h"
#include "bindless.h"

// Vulkan enumeration values of the presets.
static constexpr u32 FILTER_LINEAR = 1;
static constexpr u32 MIPMAP_MODE_LINEAR = 1;
static constexpr u32 ADDRESS_REPEAT = 0;
static constexpr u32 ADDRESS_CLAMP_TO_EDGE = 2;
static constexpr u32 COMPARE_ALWAYS = 7;
static constexpr f32 MAXIMUM_LOD = 14.0f;

vorn_sampler_info vorn_CreateSamplerInfo(void) {
    vorn_sampler_info info = {};
    info.mag_filter = FILTER_LINEAR;
    info.min_filter = FILTER_LINEAR;
    info.mipmap_mode = MIPMAP_MODE_LINEAR;
    info.address_u = ADDRESS_CLAMP_TO_EDGE;
    info.address_v = ADDRESS_CLAMP_TO_EDGE;
    info.address_w = ADDRESS_CLAMP_TO_EDGE;
    info.max_anisotropy = 1.0f;
    info.compare_op = COMPARE_ALWAYS;
    info.max_lod = MAXIMUM_LOD;
    return info;
}

vorn_sampler_info vorn_CreateSamplerInfoRepeat(void) {
    vorn_sampler_info info = vorn_CreateSamplerInfo();
    info.address_u = ADDRESS_REPEAT;
    info.address_v = ADDRESS_REPEAT;
    info.address_w = ADDRESS_REPEAT;
    return info;
}

vorn_handle vorn_CreateSampler(vorn_device *device, const vorn_sampler_info *info) {
    if (!vorn__has_tag(device, VORN_KIND_DEVICE) || !device->stores_ready || !info) return vorn_handle{};
    u64 value = 0;
    vorn_sampler *sampler = (vorn_sampler *)vorn__new_store_record(&device->sampler_store, &value);
    if (!sampler) return vorn_handle{};
    sampler->tag = vorn__make_tag(VORN_KIND_SAMPLER);
    sampler->info = *info;
    sampler->handle = vorn_handle{value, &device->sampler_store};
    sampler->bindless_index = VORN_NO_BINDLESS_INDEX;
    sampler->backend = device->platform->new_sampler_backend(device);
    if (!sampler->backend || !device->platform->create_sampler(device, sampler)) {
        vorn__cleanup_sampler(sampler);
        return vorn_handle{};
    }
    vorn__activate_store_resource(&device->sampler_store, vorn__handle_index(value));
    return sampler->handle;
}

void vorn__cleanup_sampler(vorn_sampler *sampler) {
    if (!vorn__has_tag(sampler, VORN_KIND_SAMPLER)) return;
    vorn_handle handle = sampler->handle;
    vorn_device *device = handle.store ? (vorn_device *)handle.store->owner : nullptr;
    if (device) {
        if (device->global_layout)
            vorn__release_bindless_index(device->global_layout, VORN_GLOBAL_SAMPLERS, sampler->bindless_index);
        device->platform->cleanup_sampler(sampler);  // also frees the back-end record
    }
    sampler->bindless_index = VORN_NO_BINDLESS_INDEX;
    // The record is finished before the slot is released: another thread may
    // take the slot as soon as it is free.
    sampler->handle = vorn_handle{};
    sampler->tag = 0;
    if (handle.store) vorn__remove_store_resource(handle.store, vorn__handle_index(handle.value));
}
