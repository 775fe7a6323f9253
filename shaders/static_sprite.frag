// Sprite-data billboards: the shape frame from the sprite-data shape image
// array, tinted by the vertex colour, written premultiplied.
#version 450
#include "include/sparkweave.glsl"

layout(push_constant) uniform Push { BillboardPush pc; };

layout(location = 0) in vec2 in_uv;
layout(location = 1) flat in float in_layer;
layout(location = 2) in vec4 in_color;
layout(location = 3) flat in float in_sharpness;

layout(location = 0) out vec4 out_color;

void main() {
    vec4 texel = fyr_sample_array(pc.shape_array_index, pc.sampler_index, in_uv, in_layer);
    float coverage = clamp((texel.a - 0.5 * in_sharpness) / max(1.0 - in_sharpness, 1.0e-3), 0.0, 1.0);
    float alpha = coverage * in_color.a;
    out_color = vec4(texel.rgb * in_color.rgb * alpha, alpha);
}
