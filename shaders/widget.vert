// Viewport widget triangles: world positions with a colour per vertex.
#version 450
#include "include/sparkweave.glsl"

layout(push_constant) uniform Push { WidgetPush pc; };

layout(location = 0) in vec3 in_position;
layout(location = 1) in vec4 in_color;

layout(location = 0) out vec4 out_color;

void main() {
    out_color = in_color;
    gl_Position = fyr_uniforms[pc.uniform_index].projection * fyr_uniforms[pc.uniform_index].view *
                  vec4(in_position, 1.0);
}
