// The emitter's shape as its particle looks at one moment: the shape frame
// from the shape array, coloured from the colour ramp at the gradient
// position, times the intensity, its alpha hardened by the sharpness and
// times the curved alpha; drawn full-screen into the "Shape Target",
// premultiplied, with the alpha times the ramp's blend factor as the
// particles write it. Texels are fetched directly, so no sampler is needed.
#version 450
#extension GL_EXT_samplerless_texture_functions : require
#include "include/sparkweave.glsl"

layout(push_constant) uniform Push { ShapePreviewPush pc; };

layout(location = 0) in vec2 in_uv;
layout(location = 0) out vec4 out_color;

void main() {
    vec2 uv = mix(vec2(pc.uv_min_x, pc.uv_min_y), vec2(pc.uv_max_x, pc.uv_max_y), in_uv);
    ivec3 shape_size = textureSize(fyr_texture_arrays[nonuniformEXT(pc.shape_array_index)], 0);
    ivec2 texel = clamp(ivec2(uv * vec2(shape_size.xy)), ivec2(0), shape_size.xy - 1);
    vec4 shape = texelFetch(fyr_texture_arrays[nonuniformEXT(pc.shape_array_index)],
                            ivec3(texel, int(pc.frame_layer)), 0);
    int ramp_x = int(clamp(pc.gradient, 0.0, 1.0) * 255.0 + 0.5);
    vec4 ramp = texelFetch(fyr_texture_arrays[nonuniformEXT(pc.ramp_array_index)],
                           ivec3(ramp_x, int(pc.ramp_row), int(pc.ramp_layer)), 0);
    float alpha = clamp(fyr_coverage(shape.a, pc.alpha_sharpness) * pc.curved_alpha, 0.0, 1.0);
    out_color = vec4(shape.rgb * ramp.rgb * pc.intensity * alpha, alpha * clamp(ramp.a, 0.0, 1.0));
}
