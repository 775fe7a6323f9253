// Samplers: device-level objects in the device's sampler store, made from a
// sampler description (Vulkan enumeration values) and named by handles.
//
// Threads: samplers may be created and freed on any thread.
#pragma once

#include "../core/resource_store.h"

struct vorn_device;
struct vorn_vk_handle;

struct vorn_sampler_info {
    u32 mag_filter;
    u32 min_filter;
    u32 mipmap_mode;
    u32 address_u;
    u32 address_v;
    u32 address_w;
    u32 border_color;
    f32 mip_lod_bias;
    u32 anisotropy_enable;
    f32 max_anisotropy;
    u32 compare_enable;
    u32 compare_op;
    f32 min_lod;  // kept, but samplers are always made with a minimum LOD of 0
    f32 max_lod;
};

struct vorn_sampler {
    vorn_object_tag tag;      // vorn__make_tag(VORN_KIND_SAMPLER); 0 once destroyed
    vorn_handle handle;       // its own handle
    vorn_vk_handle *backend;  // the VkSampler
    vorn_sampler_info info;
    u32 bindless_index;       // in the global set's sampler binding; VORN_NO_BINDLESS_INDEX without one
};

// Linear filtering, clamp to edge, LOD 0 to 14.
vorn_sampler_info vorn_CreateSamplerInfo(void);
// The same with repeat addressing.
vorn_sampler_info vorn_CreateSamplerInfoRepeat(void);
// The sampler's handle, or the empty handle.
vorn_handle vorn_CreateSampler(vorn_device *device, const vorn_sampler_info *info);
// Destroys the sampler: returns its bindless index, destroys the VkSampler,
// releases its slot and clears its tag.
void vorn__cleanup_sampler(vorn_sampler *sampler);
