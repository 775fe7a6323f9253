// Ground grid lines every "Grid Scale" world units, a pixel wide whatever the
// distance, in the line colour, fading out between the fade start and end
// distances from the camera; the two axes through the origin are drawn
// stronger. Written premultiplied over the cleared background.
#version 450
#include "include/sparkweave.glsl"

layout(push_constant) uniform Push { GroundGridPush pc; };

layout(location = 0) in vec3 in_world;
layout(location = 0) out vec4 out_color;

void main() {
    vec2 coord = in_world.xz / max(pc.grid_scale, 1.0e-4);
    vec2 width = max(fwidth(coord), vec2(1.0e-6));
    vec2 grid = abs(fract(coord - 0.5) - 0.5) / width;
    float line = 1.0 - min(min(grid.x, grid.y), 1.0);
    vec2 axes = abs(coord) / width;
    float axis = 1.0 - min(min(axes.x, axes.y), 1.0);
    float distance = length(in_world.xz - vec2(pc.camera_x, pc.camera_z));
    float fade = 1.0 - smoothstep(pc.fade_start, max(pc.fade_end, pc.fade_start + 1.0e-3), distance);
    float alpha = clamp(max(line, axis * 1.5) * fade * pc.line_a, 0.0, 1.0);
    out_color = vec4(vec3(pc.line_r, pc.line_g, pc.line_b) * alpha, alpha);
}
