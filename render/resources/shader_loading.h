// Shaders from the resources package: a named entry holding SPIR-V becomes a
// renderer shader of the same name.
#pragma once

#include <vorn_vulkan/vorn.h>

namespace fyr_editor {

// Shader stages as the editor passes them (the renderer's shader kinds).
enum ShaderStage : u32 {
    kShaderVertex = VORN_SHADER_VERTEX,
    kShaderFragment = VORN_SHADER_FRAGMENT,
    kShaderCompute = VORN_SHADER_COMPUTE,
};

// Reads the entry `file_name` of the resources package and makes a renderer
// shader of the stage from its SPIR-V, named after the entry (the renderer
// keeps its own copy of the bytes). `source_path` names the GLSL file the
// entry was built from and is never opened. The empty handle when the
// package, the entry or its bytes are missing, or the renderer refuses the
// bytes (not SPIR-V). Any thread (see resource_package.h).
vorn_handle LoadShaderFromResources(vorn_device *device, const char *source_path, const char *file_name, u32 stage);

// The same for one of the editor's shader entries (resource_entries.h), with
// the stage and source the entry table gives it; the empty handle as well
// for an entry the table does not list.
vorn_handle LoadResourceShader(vorn_device *device, const char *entry);

}  // namespace fyr_editor
