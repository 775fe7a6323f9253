// The user-interface shaders. Both declare the push-constant block exactly
// as ImGuiPushConstants lays it out (28 bytes).
#include "render/ui/imgui_shaders.h"

namespace fyr_editor {

// Draws the toolkit's triangles as tinted texels: the vertex stage hands colour and texture
// coordinate to the fragment stage at locations 0 and 1. For a 1280 x 720 display at the origin
// the transform is (2/1280, 2/720, -1, -1), so position (640, 360) becomes (0, 0), the centre of
// clip space.
const char *const kImGuiVertexShaderSource = R"(#version 450 core
#extension GL_EXT_nonuniform_qualifier : require

layout(location = 0) in vec2 in_position;
layout(location = 1) in vec2 in_uv;
layout(location = 2) in vec4 in_color;

layout(push_constant) uniform ImGuiPushConstants {
    vec4 transform;  // scale x, scale y, translate x, translate y
    uint texture_index;
    uint sampler_index;
    uint image_layer;
} pc;

layout(location = 0) out vec4 out_color;
layout(location = 1) out vec3 out_uv;

void main() {
    out_color = in_color;
    out_uv = vec3(in_uv, float(pc.image_layer));
    gl_Position = vec4(in_position * pc.transform.xy + pc.transform.zw, 0.0, 1.0);
}
)";

// The third part of in_uv selects the array layer. The product tints the texel: an opaque red
// vertex over the texel (1, 1, 1, 0.5) gives (1, 0, 0, 0.5).
const char *const kImGuiFragmentShaderSource = R"(#version 450 core
#extension GL_EXT_nonuniform_qualifier : require

layout(set = 0, binding = 0) uniform sampler samplers[];
layout(set = 0, binding = 1) uniform texture2D textures[];
layout(set = 0, binding = 3) uniform texture2DArray texture_arrays[];

layout(push_constant) uniform ImGuiPushConstants {
    vec4 transform;
    uint texture_index;
    uint sampler_index;
    uint image_layer;
} pc;

layout(location = 0) in vec4 in_color;
layout(location = 1) in vec3 in_uv;
layout(location = 0) out vec4 out_color;

void main() {
    vec4 texel = texture(sampler2DArray(texture_arrays[nonuniformEXT(pc.texture_index)],
                                        samplers[nonuniformEXT(pc.sampler_index)]), in_uv);
    out_color = in_color * texel;
}
)";

}  // namespace fyr_editor
