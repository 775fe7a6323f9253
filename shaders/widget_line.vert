// Widget line segments, one instance per segment and six vertices per
// instance: a screen-space quad of the segment's width in pixels between its
// two projected ends. An end behind the camera is moved along the segment to
// just in front of it; a segment wholly behind is dropped.
#version 450
#include "include/sparkweave.glsl"

layout(push_constant) uniform Push { WidgetPush pc; };

layout(location = 0) in vec3 in_start;
layout(location = 1) in vec3 in_end;
layout(location = 2) in vec4 in_color;
layout(location = 3) in float in_width;

layout(location = 0) out vec4 out_color;
layout(location = 1) out float out_edge;

void main() {
    mat4 to_clip = fyr_uniforms[pc.uniform_index].projection * fyr_uniforms[pc.uniform_index].view;
    vec4 a = to_clip * vec4(in_start, 1.0);
    vec4 b = to_clip * vec4(in_end, 1.0);
    vec2 corner = fyr_quad_corner(gl_VertexIndex);
    out_color = in_color;
    out_edge = corner.y * 2.0 - 1.0;
    const float near_w = 1.0e-4;
    if (a.w < near_w && b.w < near_w) {
        gl_Position = vec4(0.0, 0.0, 2.0, 1.0);  // outside the depth range: clipped
        return;
    }
    if (a.w < near_w) a = mix(a, b, (near_w - a.w) / (b.w - a.w));
    if (b.w < near_w) b = mix(b, a, (near_w - b.w) / (a.w - b.w));
    vec2 screen = max(vec2(fyr_uniforms[pc.uniform_index].screen_width,
                           fyr_uniforms[pc.uniform_index].screen_height), vec2(1.0));
    vec2 direction = (b.xy / b.w - a.xy / a.w) * screen;
    direction = dot(direction, direction) > 1.0e-12 ? normalize(direction) : vec2(1.0, 0.0);
    vec2 across = vec2(-direction.y, direction.x) * max(in_width, 1.0) / screen;
    vec4 p = corner.x < 0.5 ? a : b;
    p.xy += across * out_edge * p.w;
    gl_Position = p;
}
