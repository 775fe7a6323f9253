// Vulkan side of shaders: shader modules from SPIR-V and the run-time GLSL
// compiler.
#pragma once

#include "vk_types.h"
#include "../resources/shader.h"

// (vorn__is_spirv and VORN_SPIRV_MAGIC are declared in resources/shader.h.)

// Makes a VkShaderModule of the SPIR-V. 0 on success, else the VkResult
// (VK_ERROR_INITIALIZATION_FAILED for bytes that are not SPIR-V).
i32 vorn__vk_create_shader_module(vorn_device *device, const void *code, u64 size, VkShaderModule *out);
// Releases the device's compiler (device shut-down).
void vorn__vk_release_shader_compiler(vorn_device *device);
// Compiles GLSL of a shader kind (1 fragment, 2 compute, anything else
// vertex) into the shader's SPIR-V, with the device's compiler (made on first
// use). On failure the shader's SPIR-V stays as it was and its error text
// holds the compiler's message. 1 on success.
i32 vorn__vk_compile_shader(vorn_device *device, vorn_shader *shader, const char *source, u64 length, u32 kind,
                            const char *name, const char *entry, const vorn_shader_macro *macros, u32 macro_count);
// Compiles GLSL only to report its errors; the SPIR-V is not kept. 1 when it
// compiles.
i32 vorn__vk_compile_shader_check(vorn_device *device, const char *source, u32 kind, const char *name);
