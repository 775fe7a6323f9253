// Shader modules from SPIR-V and the run-time GLSL compiler. Each device
// keeps one compiler, made the first time a shader is compiled and released
// with the device's back end.
#include "vk_shaders.h"

#include "../core/strings.h"
#include "../debug/log.h"

#include <shaderc/shaderc.h>

#include <climits>
#include <cstring>
#include <mutex>

static constexpr u32 STAMP_SHADER_MODULE = vorn__stamp_word(0x13, VORN_ALLOCATION_CATEGORY_DEVICE);
static_assert(STAMP_SHADER_MODULE == 0x13024E57u, "shader-module stamp");

#define SPIRV_HEADER_BYTES 20u

i32 vorn__is_spirv(const void *code, u64 size) {
    if (!code || size < SPIRV_HEADER_BYTES || size % 4) return 0;
    u32 magic;
    memcpy(&magic, code, sizeof magic);
    return magic == VORN_SPIRV_MAGIC;
}

// vkCreateShaderModule reads the code as words: bytes that do not start on a
// word boundary are copied to a block of the device's memory first.
static VkResult create_module(vorn_device *device, const void *code, u64 size, VkShaderModule *out) {
    vorn_vk_device *vk = vorn__vk(device);
    void *aligned = nullptr;
    if ((uintptr_t)code % 4) {
        aligned = vorn_AllocateMemory(device, size);
        if (!aligned) return VK_ERROR_OUT_OF_HOST_MEMORY;
        memcpy(aligned, code, size);
        code = aligned;
    }
    VkShaderModuleCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    info.codeSize = (size_t)size;
    info.pCode = (const u32 *)code;
    vorn__stamp(&device->stamp, STAMP_SHADER_MODULE);
    VkResult result = vkCreateShaderModule(vk->device, &info, &vk->callbacks, out);
    if (aligned) vorn_FreeMemory(device, aligned);
    return result;
}

i32 vorn__vk_create_shader_module(vorn_device *device, const void *code, u64 size, VkShaderModule *out) {
    if (!device || !device->backend || !out) return VK_ERROR_INITIALIZATION_FAILED;
    *out = VK_NULL_HANDLE;
    VkResult result =
        vorn__is_spirv(code, size) ? create_module(device, code, size, out) : VK_ERROR_INITIALIZATION_FAILED;
    vorn__vk_store_result(vorn__vk(device), result);
    if (result == VK_SUCCESS) return 0;
    *out = VK_NULL_HANDLE;
    VORN_LOG_VK_RESULT(device, result);
    return result;
}

// --- The run-time compiler ---

// Guards the making of a device's compiler, so that two threads compiling the
// first shaders of a device at once do not both make one.
static std::mutex compiler_creation;

// The device's compiler, made when it has none yet; null when none can be made.
static shaderc_compiler_t device_compiler(vorn_device *device) {
    vorn_vk_device *vk = device ? vorn__vk(device) : nullptr;
    if (!vk) return nullptr;
    void *compiler = __atomic_load_n(&vk->shader_compiler, __ATOMIC_ACQUIRE);
    if (compiler) return (shaderc_compiler_t)compiler;
    std::lock_guard<std::mutex> hold(compiler_creation);
    compiler = __atomic_load_n(&vk->shader_compiler, __ATOMIC_ACQUIRE);
    if (!compiler) {
        compiler = shaderc_compiler_initialize();
        __atomic_store_n(&vk->shader_compiler, compiler, __ATOMIC_RELEASE);
    }
    return (shaderc_compiler_t)compiler;
}

void vorn__vk_release_shader_compiler(vorn_device *device) {
    vorn_vk_device *vk = device ? vorn__vk(device) : nullptr;
    if (!vk) return;
    void *compiler = __atomic_exchange_n(&vk->shader_compiler, nullptr, __ATOMIC_ACQ_REL);
    if (compiler) shaderc_compiler_release((shaderc_compiler_t)compiler);
}

static shaderc_shader_kind shaderc_kind(u32 kind) {
    switch (kind) {
    case VORN_SHADER_FRAGMENT: return shaderc_glsl_fragment_shader;
    case VORN_SHADER_COMPUTE: return shaderc_glsl_compute_shader;
    default: return shaderc_glsl_vertex_shader;
    }
}

// Options of every compilation: SPIR-V for Vulkan 1.2, optimised for speed,
// with the macro definitions (a null value defines the name empty).
static shaderc_compile_options_t make_options(const vorn_shader_macro *macros, u32 macro_count) {
    shaderc_compile_options_t options = shaderc_compile_options_initialize();
    if (!options) return nullptr;
    shaderc_compile_options_set_target_env(options, shaderc_target_env_vulkan, shaderc_env_version_vulkan_1_2);
    shaderc_compile_options_set_optimization_level(options, shaderc_optimization_level_performance);
    for (u32 i = 0; macros && i < macro_count; ++i) {
        const char *name = macros[i].name, *value = macros[i].value;
        if (!name) continue;
        shaderc_compile_options_add_macro_definition(options, name, strlen(name), value, value ? strlen(value) : 0);
    }
    return options;
}

// The compiler's message for a failed compilation.
static const char *failure_text(shaderc_compilation_result_t result) {
    const char *message = result ? shaderc_result_get_error_message(result) : nullptr;
    return message && *message ? message : "Unknown compile error";
}

static void report_failure(vorn_device *device, const char *name, const char *message) {
    vorn__log_warning(device->log_path, "Shader compilation failed: %s, %s\n", name ? name : "", message);
}

static shaderc_compilation_result_t compile(shaderc_compiler_t compiler, const char *source, u64 length, u32 kind,
                                            const char *name, const char *entry, shaderc_compile_options_t options) {
    return shaderc_compile_into_spv(compiler, source, (size_t)length, shaderc_kind(kind), name ? name : "",
                                    entry ? entry : "main", options);
}

static bool compiled(shaderc_compilation_result_t result) {
    return result && shaderc_result_get_compilation_status(result) == shaderc_compilation_status_success;
}

// Copies the compiled words into the shader's SPIR-V array. 0 when the array
// cannot hold them (it is left as it was).
static i32 keep_spirv(vorn_device *device, vorn_shader *shader, shaderc_compilation_result_t result) {
    size_t length = shaderc_result_get_length(result);
    if (length > UINT_MAX || !vorn__vector_reserve_for(device->allocator, &shader->spirv, (u32)length)) return 0;
    if (length) memcpy(shader->spirv, shaderc_result_get_bytes(result), length);
    vorn__vector_header(shader->spirv)->count = (u32)length;
    shader->spirv_size = length;
    return 1;
}

i32 vorn__vk_compile_shader(vorn_device *device, vorn_shader *shader, const char *source, u64 length, u32 kind,
                            const char *name, const char *entry, const vorn_shader_macro *macros, u32 macro_count) {
    if (!device || !shader || !source) return 0;
    shaderc_compiler_t compiler = device_compiler(device);
    if (!compiler) {
        vorn_SetString(device->allocator, &shader->error, "Shader compiler unavailable");
        vorn__log(device->log_path,
                  "Was unable to load the shader from the cached shaders location and compiler is disabled, so "
                  "cannot go any further with shader %s\n",
                  name ? name : "");
        return 0;
    }
    shaderc_compile_options_t options = make_options(macros, macro_count);
    shaderc_compilation_result_t result = compile(compiler, source, length, kind, name, entry, options);
    i32 ok = 0;
    if (!compiled(result)) {
        const char *message = failure_text(result);
        vorn_SetString(device->allocator, &shader->error, message);
        report_failure(device, name, message);
    } else if (keep_spirv(device, shader, result)) {
        vorn_FreeString(device->allocator, &shader->error);
        ok = 1;
    } else {
        vorn_SetString(device->allocator, &shader->error, "Out of memory for the compiled shader");
        report_failure(device, name, shader->error ? shader->error : "Out of memory for the compiled shader");
    }
    if (result) shaderc_result_release(result);
    if (options) shaderc_compile_options_release(options);
    return ok;
}

i32 vorn__vk_compile_shader_check(vorn_device *device, const char *source, u32 kind, const char *name) {
    if (!device || !source) return 0;
    shaderc_compiler_t compiler = device_compiler(device);
    if (!compiler) return 0;
    // The same target as a real compilation, so that the check agrees with it.
    shaderc_compile_options_t options = make_options(nullptr, 0);
    shaderc_compilation_result_t result = compile(compiler, source, strlen(source), kind, name, "main", options);
    i32 ok = compiled(result) ? 1 : 0;
    if (!ok) report_failure(device, name, failure_text(result));
    if (result) shaderc_result_release(result);
    if (options) shaderc_compile_options_release(options);
    return ok;
}
