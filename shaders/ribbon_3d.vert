// Ribbon vertices as the ribbon compute wrote them: projected with the set's
// "fyr uniform", shifted by the copy's offset in normalised device
// coordinates, the texture coordinate mapped into the ribbon's shape frame and
// the colour taken from the colour ramp at the gradient position, times the
// intensity. The ramp's alpha is the blend factor, as for particle sprites.
#version 450
#include "include/sparkweave.glsl"

layout(push_constant) uniform Push { RibbonPush pc; };

layout(location = 0) in vec3 in_position;
layout(location = 1) in uint in_color;
layout(location = 2) in vec2 in_uv;
layout(location = 3) in uint in_frame;
layout(location = 4) in uint in_alpha;

layout(location = 0) out vec2 out_uv;
layout(location = 1) flat out float out_layer;
layout(location = 2) out vec4 out_color;
layout(location = 3) flat out float out_sharpness;
layout(location = 4) out float out_blend;

void main() {
    vec4 clip = fyr_uniforms[pc.uniform_index].projection * fyr_uniforms[pc.uniform_index].view *
                vec4(in_position, 1.0);
    clip.xy += vec2(pc.offset_x, pc.offset_y) * clip.w;
    gl_Position = clip;

    ShapeFrame frame = fyr_shape_frames[pc.image_data_index].frames[in_frame & 0x1FFFu];
    out_uv = mix(frame.uv.xy, frame.uv.zw, in_uv);
    out_layer = float(frame.layer);
    // The frame word: the shape frame in bits 0-12, the colour ramp's layer
    // in bits 16-23 and its row in bits 24-31 (live and recorded ribbons
    // alike).
    uint ramp_layer = (in_frame >> 16) & 0xFFu;
    uint ramp_row = in_frame >> 24;
    vec2 intensity_gradient = vec2(float(in_color & 0xFFFFu), float(in_color >> 16)) / FYR_INTENSITY_SCALE;
    vec2 alpha_sharpness = vec2(float(in_alpha & 0xFFFFu), float(in_alpha >> 16)) / 65535.0;
    vec4 ramp_color = fyr_sample_ramp(pc.ramp_index, pc.sampler_index, ramp_layer, ramp_row, intensity_gradient.y);
    out_color = vec4(ramp_color.rgb * intensity_gradient.x, alpha_sharpness.x);
    out_sharpness = alpha_sharpness.y;
    out_blend = clamp(ramp_color.a, 0.0, 1.0);
}
