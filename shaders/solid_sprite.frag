// Sprite-data billboards drawn solid: the shape's silhouette (texels of at
// least half coverage) in the vertex colour, with the blend factor as the
// written alpha: fully opaque where the ramp covers, added light where it
// adds, as shaded sprites are.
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
    if (texel.a * in_color.a < 0.5 * (1.0 - in_sharpness) + 0.01) discard;
    out_color = vec4(in_color.rgb, in_blend);
}
