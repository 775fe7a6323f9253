// Shaders: named SPIR-V programs in the device's shader store. They come as
// SPIR-V bytes the application already has, or as GLSL compiled at run time
// (optionally cached on disk in the device's shader folder).
//
// Threads: shaders may be created (compiled) and freed on any thread.
#pragma once

#include "../core/resource_store.h"

#include <cstdio>

struct vorn_device;
struct vorn_pipeline_template;
struct vorn_compute;

enum vorn_shader_kind : u32 {
    VORN_SHADER_VERTEX = 0,
    VORN_SHADER_FRAGMENT = 1,
    VORN_SHADER_COMPUTE = 2,
};

#define VORN_SPIRV_MAGIC 0x07230203u

// 1 when `size` bytes at `code` can be SPIR-V: a whole number of words, at
// least the five-word header, starting with the magic number.
i32 vorn__is_spirv(const void *code, u64 size);

// One macro definition passed to the compiler.
struct vorn_shader_macro {
    const char *name;
    const char *value;
};

struct vorn_shader {
    vorn_object_tag tag;  // vorn__make_tag(VORN_KIND_SHADER)
    vorn_handle handle;   // its own handle
    vorn_vector<u8> spirv;
    u64 spirv_size;
    char *source;  // GLSL source; null for shaders made from SPIR-V
    char *name;    // shader folder + name: used in messages and as the cache path
    char *error;   // set by a failed compilation
    u32 kind;      // vorn_shader_kind
    vorn_vector<vorn_pipeline_template *> templates;  // templates built with it
    vorn_vector<vorn_compute *> computes;             // compute objects built with it
    u64 cache_key;  // hash of source, macros and kind: names the cache file (0 for shaders made from SPIR-V)
};

// Compiles GLSL (or loads the cached SPIR-V when the device caches shaders
// and `disable_cache` is 0). The empty handle when compilation fails.
vorn_handle vorn_CreateShader(vorn_device *device, const char *source, u32 kind, const char *name,
                              const vorn_shader_macro *macros, u32 macro_count, u32 disable_cache);
// Takes a copy of SPIR-V bytes; the empty handle for no data, a size that is
// not a whole number of words, or bytes that are not SPIR-V.
vorn_handle vorn_CreateShaderFromSPV(vorn_device *device, const char *name, const void *data, u64 size, u32 kind);
void vorn_FreeShader(vorn_handle shader);

// The shader behind a handle; null for an empty or stale handle or one that
// names no shader.
vorn_shader *vorn__shader_of(vorn_handle handle);

// Dependents: the templates and compute objects built with a shader, each
// listed once, in the order they were added (lists in the device allocator).
// 1 when the object is listed afterwards, 0 when memory cannot be had.
i32 vorn__add_shader_dependent(vorn_shader *shader, vorn_pipeline_template *pipeline_template);
i32 vorn__add_shader_compute_dependent(vorn_shader *shader, vorn_compute *compute);
// Take the template, or the compute object, off the dependents of the shader
// behind the handle, keeping the order of the others; nothing for an empty or
// stale handle or one that names no shader.
void vorn__remove_shader_dependent(vorn_handle shader, vorn_pipeline_template *pipeline_template);
void vorn__remove_shader_compute_dependent(vorn_handle shader, vorn_compute *compute);

// The whole file as a renderer array from the device's allocator, or null
// when it cannot be opened or read (or holds 4 GiB or more). Binary: count =
// the length; text: one more, a terminating zero. The capacity is the count,
// but 8 for a count of 0 or 1.
vorn_vector<u8> vorn__read_file(vorn_device *device, const char *path, u32 text);
FILE *vorn__open_file(const char *path, const char *mode);
// Writes the shader's SPIR-V to its cache file (see vorn__shader_cache_path),
// making the shader folder when it is missing. Failures are logged.
void vorn__write_shader_cache(vorn_device *device, vorn_shader *shader);
// The key of a compiled shader's cache file: XXH64 over the source, each
// macro's name and value, and the kind.
u64 vorn__shader_cache_key(const char *source, u32 kind, const vorn_shader_macro *macros, u32 macro_count);
// Sets *path to the cache file of a shader name string and key:
// "<name>.<key as 16 hex digits>.spv". 1 on success.
i32 vorn__shader_cache_path(vorn_allocator *allocator, char **path, const char *name, u64 key);
