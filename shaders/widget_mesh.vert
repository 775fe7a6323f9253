// Instanced widget meshes (the sphere of the widget mesh layer): each
// instance places, scales and tints the mesh; a fixed light from above gives
// it shape. The mesh vertex's spare fields (zero for the sphere) may shade it
// further: the texture coordinate's v darkens by up to a quarter towards 1,
// the four 16-bit values add a highlight (rgb times a), and bit 0 of the
// last word draws the vertex unlit.
#version 450
#include "include/sparkweave.glsl"

layout(push_constant) uniform Push { WidgetPush pc; };

layout(location = 0) in vec3 in_position;
layout(location = 1) in vec4 in_color;
layout(location = 2) in vec3 in_normal;
layout(location = 3) in vec2 in_uv;
layout(location = 4) in vec4 in_highlight;
layout(location = 5) in uint in_flags;
layout(location = 6) in vec3 in_instance_position;
layout(location = 7) in vec4 in_instance_color;
layout(location = 8) in vec3 in_instance_scale;

layout(location = 0) out vec4 out_color;

void main() {
    vec3 world = in_instance_position + in_position * in_instance_scale;
    vec3 normal = dot(in_normal, in_normal) > 1.0e-12 ? normalize(in_normal / max(abs(in_instance_scale), 1.0e-6))
                                                      : vec3(0.0, 1.0, 0.0);
    float light = 0.45 + 0.55 * max(dot(normal, normalize(vec3(0.3, 1.0, 0.5))), 0.0);
    if ((in_flags & 1u) != 0u) light = 1.0;
    light *= 1.0 - 0.25 * clamp(in_uv.y, 0.0, 1.0);
    vec4 color = in_color * in_instance_color;
    out_color = vec4(color.rgb * light + in_highlight.rgb * in_highlight.a, color.a);
    gl_Position = fyr_uniforms[pc.uniform_index].projection * fyr_uniforms[pc.uniform_index].view * vec4(world, 1.0);
}
