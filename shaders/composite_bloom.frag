// Bloom composite: the rendered image plus the bloom ("Upsampler" mip 0)
// times the bloom alpha; the bloom's brightness also adds coverage, so that a
// glow shows over the background after tone mapping.
#version 450
#include "include/sparkweave.glsl"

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
        glow = texelFetch(sampler2D(fyr_textures[nonuniformEXT(pc.bloom_index)],
                                    fyr_samplers[nonuniformEXT(pc.sampler_index)]), p, 0).rgb * pc.bloom_alpha;
    }
    out_color = vec4(image.rgb + glow, clamp(image.a + fyr_luminance(glow), 0.0, 1.0));
}
