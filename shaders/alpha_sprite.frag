// Sprite-data billboards as coverage only: the shape in white, weighted by
// its alpha and the vertex alpha, shaded like any sprite (premultiplied, the
// blend factor deciding whether it covers what is behind): an alpha mask.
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
    out_color = fyr_shade_sprite(vec4(vec3(1.0), texel.a), vec4(vec3(1.0), in_color.a), in_sharpness, in_blend);
}
