// Sprite-data billboards: the shape frame from the sprite-data shape image
// array, shaded by fyr_shade_sprite with the vertex colour and blend factor,
// as live particle sprites are.
#version 450
#include "include/sparkweave.glsl"

layout(push_constant) uniform Push { BillboardPush pc; };

layout(location = 0) in vec2 in_uv;
layout(location = 1) flat in float in_layer;
layout(location = 2) in vec4 in_color;
layout(location = 3) flat in float in_sharpness;
layout(location = 4) in float in_blend;

layout(location = 0) out vec4 out_color;

void main() {
    vec4 texel = fyr_sample_array(fyr_billboard_shapes(pc.shape_array_index, pc.atlas_index), pc.sampler_index, in_uv, in_layer);
    out_color = fyr_shade_sprite(texel, in_color, in_sharpness, in_blend);
}
