// Vulkan side of shaders: shader modules from SPIR-V and the run-time GLSL
// compiler.
#pragma once

#include "vk_types.h"

#define VORN_SPIRV_MAGIC 0x07230203u

// 1 when `size` bytes at `code` can be SPIR-V: a whole number of words, at
// least the header, starting with the magic number.
i32 vorn__is_spirv(const void *code, u64 size);
// Makes a VkShaderModule of the SPIR-V. 0 on success, else the VkResult
// (VK_ERROR_INITIALIZATION_FAILED for bytes that are not SPIR-V).
i32 vorn__vk_create_shader_module(vorn_device *device, const void *code, u64 size, VkShaderModule *out);
// Releases the device's compiler (device shut-down).
void vorn__vk_release_shader_compiler(vorn_device *device);
