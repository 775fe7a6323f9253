// Bloom composite: the rendered image plus the bloom times the bloom alpha;
// the bloom's brightness also adds coverage, so that a glow shows over the
// background after tone mapping. The full-size bloom is the last upsample
// step, worked out here per fragment from the half-size "Upsampler" and
// "Downsampler" mips rather than stored by a compute dispatch first.
#version 450
#include "include/sparkweave.glsl"
#include "include/bloom_upsample.glsl"

layout(push_constant) uniform Push { CompositePush pc; };

layout(location = 0) in vec2 in_uv;
layout(location = 0) out vec4 out_color;

void main() {
    vec4 image = textureLod(sampler2D(fyr_textures[nonuniformEXT(pc.image_index)],
                                      fyr_samplers[nonuniformEXT(pc.sampler_index)]), in_uv, 0.0);
    vec3 glow = vec3(0.0);
    if (pc.bloom_alpha != 0.0) {
        ivec2 size = max(ivec2(pc.bloom_width, pc.bloom_height), ivec2(1));
        ivec2 p = clamp(ivec2(floor(in_uv * vec2(size))), ivec2(0), size - 1);
        glow = bloom_upsampled(pc.bloom_index, pc.down_index, pc.sampler_index, p, size).rgb * pc.bloom_alpha;
    }
    out_color = vec4(image.rgb + glow, clamp(image.a + fyr_luminance(glow), 0.0, 1.0));
}
