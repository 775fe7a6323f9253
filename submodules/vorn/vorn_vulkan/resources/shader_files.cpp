// Files of shaders: reading a whole file into a renderer array, and the disk
// cache of compiled shaders. A cache file is named after the shader and a
// hash of what was compiled (source, macros, kind), so a changed source never
// picks up the SPIR-V of an old one.
#include "shader.h"

#include "../core/strings.h"
#include "../debug/log.h"
#include "../device/device.h"

#include <xxhash.h>

#include <climits>
#include <cstring>

// The rest of an open file as an array (see vorn__read_file).
static vorn_vector<u8> read_open_file(vorn_allocator *allocator, FILE *file, u32 text) {
    if (fseeko(file, 0, SEEK_END) != 0) return nullptr;
    off_t length = ftello(file);
    // Array counts are 32-bit, and a text array needs one more.
    if (length < 0 || (u64)length >= UINT_MAX) return nullptr;
    const u32 count = (u32)length + (text ? 1u : 0u);
    vorn_vector<u8> data = nullptr;
    if (!vorn__vector_reserve_for(allocator, &data, count <= 1 ? 8u : count)) return nullptr;
    if (fseeko(file, 0, SEEK_SET) != 0 || fread(data, 1, (size_t)length, file) != (size_t)length) {
        vorn__vector_release(allocator, &data);
        return nullptr;
    }
    if (text) data[length] = 0;
    vorn__vector_header(data)->count = count;
    return data;
}

vorn_vector<u8> vorn__read_file(vorn_device *device, const char *path, u32 text) {
    if (!device || !path) return nullptr;
    FILE *file = vorn__open_file(path, "rb");
    if (!file) return nullptr;
    vorn_vector<u8> data = read_open_file(device->allocator, file, text);
    fclose(file);
    return data;
}

u64 vorn__shader_cache_key(const char *source, u32 kind, const vorn_shader_macro *macros, u32 macro_count) {
    // Each text is hashed with its terminating zero, so that the boundaries
    // between texts count too.
    u64 key = XXH64(&kind, sizeof kind, 0);
    key = XXH64(source ? source : "", source ? strlen(source) + 1 : 1, key);
    for (u32 i = 0; macros && i < macro_count; ++i) {
        if (!macros[i].name) continue;  // the compiler skips them too
        const char *value = macros[i].value ? macros[i].value : "";
        key = XXH64(macros[i].name, strlen(macros[i].name) + 1, key);
        key = XXH64(value, strlen(value) + 1, key);
    }
    return key;
}

i32 vorn__shader_cache_path(vorn_allocator *allocator, char **path, const char *name, u64 key) {
    if (!name || !vorn_SetStringf(allocator, path, "%s.%016llx.spv", name, (unsigned long long)key)) return 0;
    // One separator throughout, so that the file can also be removed by this path.
    for (char *c = *path; *c; ++c)
        if (*c == '\\') *c = '/';
    return 1;
}

// Writes the bytes and closes the file; 0 when not all of them reached it.
static i32 write_and_close(FILE *file, const void *bytes, u64 size) {
    const bool written = !size || fwrite(bytes, 1, (size_t)size, file) == (size_t)size;
    const bool closed = fclose(file) == 0;  // buffered bytes may fail only here
    return written && closed;
}

void vorn__write_shader_cache(vorn_device *device, vorn_shader *shader) {
    if (!device || !shader || !shader->name) return;
    const char *folder = device->shader_path;
    // Making a folder that is already there fails quietly.
    if (folder && *folder && vorn__make_directory(folder) == 1)
        vorn__log(device->log_path, "Folder created successfully: %s\n", folder);
    char *path = nullptr;
    if (!vorn__shader_cache_path(device->allocator, &path, shader->name, shader->cache_key)) return;
    FILE *file = vorn__open_file(path, "wb");
    if (!file) {
        vorn__log(device->log_path, "Failed to open file for writing: %s\n", path);
    } else if (!write_and_close(file, shader->spirv, shader->spirv_size)) {
        vorn__log(device->log_path, "Failed to write entire shader to file: %s\n", path);
        remove(path);  // a cut-off file must not be loaded later
    }
    vorn_FreeString(device->allocator, &path);
}
