// Bloom upsample: each thread writes one texel of an "Upsampler" mip as the
// mean of the next smaller "Upsampler" mip, tent-filtered over 3 x 3 taps,
// and the "Downsampler" mip of that smaller size.
#version 450
#define FYR_COMPUTE
#include "include/sparkweave.glsl"

layout(local_size_x = 8, local_size_y = 8) in;
layout(push_constant) uniform Push { BloomPush pc; };

vec4 fetch(uint index, vec2 uv) {
    return textureLod(sampler2D(fyr_textures[nonuniformEXT(index)], fyr_samplers[nonuniformEXT(pc.sampler_index)]),
                      uv, 0.0);
}

void main() {
    ivec2 size = imageSize(fyr_storage_images[pc.target_index]);
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (p.x >= size.x || p.y >= size.y) return;
    vec2 texel = 1.0 / vec2(size);
    vec2 uv = (vec2(p) + 0.5) * texel;
    vec4 up = vec4(0.0);
    for (int y = -1; y <= 1; ++y) {
        for (int x = -1; x <= 1; ++x) {
            float weight = (x == 0 ? 2.0 : 1.0) * (y == 0 ? 2.0 : 1.0) / 16.0;
            up += weight * fetch(pc.source_index, uv + vec2(x, y) * texel);
        }
    }
    vec4 down = fetch(pc.second_index, uv);
    imageStore(fyr_storage_images[pc.target_index], p, max(0.5 * (up + down), vec4(0.0)));
}
