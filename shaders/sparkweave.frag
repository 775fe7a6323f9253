// Particle sprites of a render-resource set: the shape frame from the atlas,
// tinted by the vertex colour, its alpha (shape coverage hardened by the
// sharpness, times the curved alpha) premultiplied into the colour. The
// written alpha is that alpha times the blend factor, so that with the
// premultiplied blend a factor of 0 adds the colour and 1 covers what is
// behind.
#version 450
#include "include/sparkweave.glsl"

layout(push_constant) uniform Push { ParticlePush pc; };

layout(location = 0) in vec2 in_uv;
layout(location = 1) flat in float in_layer;
layout(location = 2) in vec4 in_color;
layout(location = 3) flat in float in_sharpness;
layout(location = 4) in float in_blend;

layout(location = 0) out vec4 out_color;

void main() {
    vec4 texel = fyr_sample_array(pc.atlas_index, pc.sampler_index, in_uv, in_layer);
    float coverage = clamp((texel.a - 0.5 * in_sharpness) / max(1.0 - in_sharpness, 1.0e-3), 0.0, 1.0);
    float alpha = coverage * in_color.a;
    out_color = vec4(texel.rgb * in_color.rgb * alpha, alpha * in_blend);
}
