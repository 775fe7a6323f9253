// The ground quad (draw 6 vertices, no vertex input): a square at the floor
// height, centred below the camera, reaching the grid's fade-out distance in
// every direction.
#version 450
#include "include/sparkweave.glsl"

layout(push_constant) uniform Push { GroundGridPush pc; };

layout(location = 0) out vec3 out_world;

void main() {
    vec2 corner = fyr_quad_corner(gl_VertexIndex) * 2.0 - 1.0;
    float extent = max(pc.extent, pc.fade_end);
    vec3 world = vec3(pc.camera_x + corner.x * extent, pc.floor_height, pc.camera_z + corner.y * extent);
    out_world = world;
    gl_Position = fyr_uniforms[pc.uniform_index].projection * fyr_uniforms[pc.uniform_index].view * vec4(world, 1.0);
}
