// Bloom composite: the rendered image plus the upsampled bloom times the
// bloom alpha; the bloom's brightness also adds coverage, so that a glow shows
// over the background after tone mapping.
#version 450
#include "include/sparkweave.glsl"

layout(push_constant) uniform Push { CompositePush pc; };

layout(location = 0) in vec2 in_uv;
layout(location = 0) out vec4 out_color;

void main() {
    vec4 image = textureLod(sampler2D(fyr_textures[nonuniformEXT(pc.image_index)],
                                      fyr_samplers[nonuniformEXT(pc.sampler_index)]), in_uv, 0.0);
    vec4 bloom = textureLod(sampler2D(fyr_textures[nonuniformEXT(pc.bloom_index)],
                                      fyr_samplers[nonuniformEXT(pc.sampler_index)]), in_uv, 0.0);
    vec3 glow = max(bloom.rgb, vec3(0.0)) * pc.bloom_alpha;
    out_color = vec4(image.rgb + glow, clamp(image.a + fyr_luminance(glow), 0.0, 1.0));
}
