// Bloom downsample: each thread writes one texel of the next smaller mip from
// a 4 x 4 texel neighbourhood of the source (four bilinear taps). The first
// step keeps only what is brighter than the threshold, with a soft knee.
#version 450
#define FYR_COMPUTE
#include "include/sparkweave.glsl"

layout(local_size_x = 8, local_size_y = 8) in;
layout(push_constant) uniform Push { BloomPush pc; };

vec4 source(vec2 uv) {
    return textureLod(sampler2D(fyr_textures[nonuniformEXT(pc.source_index)],
                                fyr_samplers[nonuniformEXT(pc.sampler_index)]), uv, 0.0);
}

void main() {
    ivec2 size = imageSize(fyr_storage_images[pc.target_index]);
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (p.x >= size.x || p.y >= size.y) return;
    vec2 texel = 1.0 / vec2(size);
    vec2 uv = (vec2(p) + 0.5) * texel;
    vec4 c = 0.25 * (source(uv + vec2(-0.5, -0.5) * texel) + source(uv + vec2(0.5, -0.5) * texel) +
                     source(uv + vec2(-0.5, 0.5) * texel) + source(uv + vec2(0.5, 0.5) * texel));
    c = max(c, vec4(0.0));
    if (pc.threshold > 0.0 || pc.knee > 0.0) {
        float brightness = max(c.r, max(c.g, c.b));
        float knee = max(pc.knee, 0.0);
        float soft = clamp(brightness - pc.threshold + knee, 0.0, 2.0 * knee);
        soft = soft * soft / (4.0 * knee + 1.0e-4);
        c *= max(soft, brightness - pc.threshold) / max(brightness, 1.0e-4);
    }
    imageStore(fyr_storage_images[pc.target_index], p, c);
}
