// Soft-particle composite: the image, faded where the depth image says the
// particles lie close to the scene behind them (no pass draws with it yet).
#version 450
#include "include/sparkweave.glsl"

layout(push_constant) uniform Push { SoftParticlePush pc; };

layout(location = 0) in vec2 in_uv;
layout(location = 0) out vec4 out_color;

void main() {
    vec4 image = fyr_sample_array(pc.image_index, pc.sampler_index, in_uv, 0.0);
    float depth = fyr_sample_array(pc.depth_index, pc.sampler_index, in_uv, 0.0).r;
    float fade = pc.softness > 0.0 ? clamp((1.0 - depth) / pc.softness, 0.0, 1.0) : 1.0;
    out_color = image * fade;
}
