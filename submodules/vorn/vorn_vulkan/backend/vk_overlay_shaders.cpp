// The debug overlay's shaders. Text quads arrive as vertices with a position
// in pixels, a texture coordinate, an RGBA8 colour and a character index; the
// push constants carry the pixel-to-clip transform (2 / width, 2 / height,
// -1, -1) and the bindless indices of the font texture array and its sampler.
// The fragment shader takes its coverage from the red channel of the
// character's layer of the font.
#include "vk_overlay_shaders.h"

// The push-constant block both stages declare, so that their layouts agree.
#define OVERLAY_PREAMBLE \
    "#version 450\n" \
    "#extension GL_EXT_nonuniform_qualifier : require\n" \
    "layout(push_constant) uniform Overlay {\n" \
    "    vec4 transform;\n" \
    "    uint font_index;\n" \
    "    uint sampler_index;\n" \
    "} overlay;\n"

static const char *const overlay_vertex_source = OVERLAY_PREAMBLE
    R"(layout(location = 0) in vec2 in_position;
layout(location = 1) in vec2 in_uv;
layout(location = 2) in vec4 in_colour;
layout(location = 3) in uint in_character;
layout(location = 0) out vec4 out_colour;
layout(location = 1) out vec2 out_uv;
layout(location = 2) flat out float out_layer;
void main() {
    out_colour = in_colour;
    out_uv = in_uv;
    out_layer = float(in_character);
    gl_Position = vec4(in_position * overlay.transform.xy + overlay.transform.zw, 0.0, 1.0);
}
)";

static const char *const overlay_fragment_source = OVERLAY_PREAMBLE
    R"(layout(set = 0, binding = 0) uniform sampler samplers[];
layout(set = 0, binding = 1) uniform texture2D textures[];
layout(set = 0, binding = 3) uniform texture2DArray texture_arrays[];
layout(location = 0) in vec4 in_colour;
layout(location = 1) in vec2 in_uv;
layout(location = 2) flat in float in_layer;
layout(location = 0) out vec4 out_colour;
void main() {
    float alpha = texture(sampler2DArray(texture_arrays[nonuniformEXT(overlay.font_index)],
                                         samplers[nonuniformEXT(overlay.sampler_index)]),
                          vec3(in_uv, in_layer)).r;
    out_colour = vec4(in_colour.rgb, in_colour.a * alpha);
}
)";

vorn_handle vorn__vk_create_overlay_vertex_shader(vorn_device *device) {
    return vorn_CreateShader(device, overlay_vertex_source, VORN_SHADER_VERTEX, "DB Overlay Vertex", nullptr, 0, 1);
}

vorn_handle vorn__vk_create_overlay_fragment_shader(vorn_device *device) {
    return vorn_CreateShader(device, overlay_fragment_source, VORN_SHADER_FRAGMENT, "DB Overlay fragment", nullptr,
                             0, 1);
}
