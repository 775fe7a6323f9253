// Vulkan side of samplers: the VkSampler of a vorn_sampler, held in a handle
// record of its own.
#pragma once

#include "../core/platform.h"

struct vorn_device;
struct vorn_sampler;
struct vorn_vk_handle;

// A zeroed handle record from the device allocator, or null.
vorn_vk_handle *vorn__vk_new_sampler_backend(vorn_device *device);
// Makes the VkSampler of the sampler's info into its back-end record (the
// sampler's handle must name the device's sampler store). 1 on success; the
// result is kept as the device's last result.
i32 vorn__vk_create_sampler(vorn_device *device, vorn_sampler *sampler);
// Destroys the VkSampler when there is one and frees the back-end record.
void vorn__vk_cleanup_sampler(vorn_sampler *sampler);
