// Shaders in the device's shader store: made from SPIR-V bytes or compiled
// from GLSL (through the back end, with the disk cache when the device keeps
// one), and freed.
#include "shader.h"

#include "../backend/platform_table.h"
#include "../core/strings.h"
#include "../debug/log.h"
#include "../device/device.h"

#include <climits>
#include <cstring>

// Reserves a slot for a new shader and fills its tag, kind, handle and name
// string (shader folder + name). Null when no slot or memory can be had.
static vorn_shader *reserve_shader(vorn_device *device, u32 kind, const char *name) {
    vorn_resource_store *store = &device->shader_store;
    u64 value = 0;
    vorn_shader *shader = (vorn_shader *)vorn__new_store_record(store, &value);
    if (!shader) return nullptr;
    // The tag and handle come before the first step that can fail, because vorn_FreeShader needs
    // both to release the slot.
    shader->tag = vorn__make_tag(VORN_KIND_SHADER);
    shader->kind = kind;
    shader->handle = vorn_handle{value, store};
    // Folder and name are joined without a separator, so the folder must end in its own:
    // "shaders/" and "sky" give "shaders/sky", but "shaders" gives "shaderssky".
    const char *folder = device->shader_path ? device->shader_path : "";
    if (!vorn_SetStringf(device->allocator, &shader->name, "%s%s", folder, name)) {
        vorn_FreeShader(shader->handle);
        return nullptr;
    }
    return shader;
}

// Last step of both ways to create a shader: the slot is activated once the record is completely
// filled.
static vorn_handle activate(vorn_shader *shader) {
    vorn__activate_store_resource(shader->handle.store, vorn__handle_index(shader->handle.value));
    return shader->handle;
}

// Takes the cached SPIR-V of the shader when its cache file holds SPIR-V;
// anything else there is ignored and the shader is compiled.
static i32 load_cached(vorn_device *device, vorn_shader *shader, const char *name) {
    char *path = nullptr;
    // The path is built from shader->name and shader->cache_key, so both must be set before this
    // call.
    if (!vorn__shader_cache_path(device->allocator, &path, shader->name, shader->cache_key)) return 0;
    vorn_vector<u8> bytes = vorn__read_file(device, path, 0);
    vorn_FreeString(device->allocator, &path);
    if (!vorn__is_spirv(bytes, vorn__vector_count(bytes))) {
        vorn__vector_release(device->allocator, &bytes);
        return 0;
    }
    // The array itself is handed over, not copied. It came from the device's allocator, which
    // vorn_FreeShader also releases it with.
    shader->spirv = bytes;
    shader->spirv_size = vorn__vector_count(bytes);
    vorn__log(device->log_path, "Loaded shader %s from cache.\n", name);
    return 1;
}

vorn_handle vorn_CreateShader(vorn_device *device, const char *source, u32 kind, const char *name,
                              const vorn_shader_macro *macros, u32 macro_count, u32 disable_cache) {
    if (!device || !device->stores_ready || !source || !name) return vorn_handle{};
    vorn_shader *shader = reserve_shader(device, kind, name);
    if (!shader) return vorn_handle{};
    // The shader keeps its own copy of the source, and the compiler is given that copy.
    if (!vorn_SetString(device->allocator, &shader->source, source)) {
        vorn_FreeShader(shader->handle);
        return vorn_handle{};
    }
    const bool caching = !disable_cache && (device->flags & VORN_DEVICE_FLAG_SHADER_CACHE);
    if (caching) {
        // Computed before the lookup, since reading and writing the cache file both derive its
        // name from this key.
        shader->cache_key = vorn__shader_cache_key(source, kind, macros, macro_count);
        if (load_cached(device, shader, name)) return activate(shader);
    }
    const auto compile = device->platform ? device->platform->compile_shader : nullptr;
    const u64 length = strlen(shader->source);
    // A failed compilation frees the whole shader, its error text included, so the caller gets
    // just the empty handle.
    if (!compile || !compile(device, shader, shader->source, length, kind, shader->name, "main", macros, macro_count)) {
        vorn_FreeShader(shader->handle);
        return vorn_handle{};
    }
    // A cache file that cannot be written does not fail the creation: the SPIR-V is already in
    // memory.
    if (caching) vorn__write_shader_cache(device, shader);
    return activate(shader);
}

vorn_handle vorn_CreateShaderFromSPV(vorn_device *device, const char *name, const void *data, u64 size, u32 kind) {
    // Array counts are 32-bit, so a larger size would be cut off by the casts to u32 below.
    if (!device || !device->stores_ready || !name || !vorn__is_spirv(data, size) || size > UINT_MAX)
        return vorn_handle{};
    vorn_shader *shader = reserve_shader(device, kind, name);
    if (!shader) return vorn_handle{};
    if (!vorn__vector_reserve_for(device->allocator, &shader->spirv, (u32)size)) {
        vorn_FreeShader(shader->handle);
        return vorn_handle{};
    }
    memcpy(shader->spirv, data, size);
    // memcpy bypasses the array's own push, so the count has to be set by hand.
    vorn__vector_header(shader->spirv)->count = (u32)size;
    shader->spirv_size = size;
    vorn__log(device->log_path, "Read shader %s from memory and added to renderer shaders.\n", name);
    return activate(shader);
}

void vorn_FreeShader(vorn_handle handle) {
    vorn_resource_store *store = handle.store;
    // Checks that the store holds shaders, whose kind sits in the upper 16 bits, before a record
    // from it is treated as one.
    if (!store || !handle.value || store->held_kind != (VORN_KIND_SHADER << 16)) return;
    vorn_shader *shader = (vorn_shader *)vorn__get_store_resource_unchecked(store, handle.value);
    if (!shader || !vorn__has_tag(shader, VORN_KIND_SHADER)) return;
    vorn_allocator *allocator = ((vorn_device *)store->owner)->allocator;
    vorn_FreeString(allocator, &shader->name);
    vorn_FreeString(allocator, &shader->source);
    vorn_FreeString(allocator, &shader->error);
    // Only the lists are released; the templates and compute objects in them are not touched.
    vorn__vector_release(allocator, &shader->templates);
    vorn__vector_release(allocator, &shader->computes);
    vorn__vector_release(allocator, &shader->spirv);
    shader->spirv_size = 0;
    // Cleared before the slot is released, since another thread may take the slot from then on.
    shader->tag = 0;
    vorn__remove_store_resource(store, vorn__handle_index(handle.value));
}
