// Shaders from the resources package. The entry's bytes are copied into a
// stream of the caller's thread first, so that the package's lock is not held
// while the renderer makes the shader.
#include "render/resources/shader_loading.h"

#include <cstring>

#include "render/resources/resource_entries.h"
#include "render/resources/resource_package.h"

namespace fyr_editor {

vorn_handle LoadShaderFromResources(vorn_device *device, const char *source_path, const char *file_name, u32 stage) {
    (void)source_path;
    if (!device || !file_name) return vorn_handle{};
    fyr_stream spirv;
    memset(&spirv, 0, sizeof(spirv));
    vorn_handle shader{};
    if (ReadResourceFile(file_name, nullptr, &spirv)) {
        shader = vorn_CreateShaderFromSPV(device, file_name, spirv.data, spirv.size, stage);
    }
    fyr__stream_free(&spirv);
    return shader;
}

vorn_handle LoadResourceShader(vorn_device *device, const char *entry) {
    const ResourceShaderEntry *shader = FindResourceShaderEntry(entry);
    return shader ? LoadShaderFromResources(device, shader->source_path, shader->entry, shader->stage) : vorn_handle{};
}

}  // namespace fyr_editor
