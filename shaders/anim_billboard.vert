// Billboards of sprite-data playback: one instance per played-back sprite,
// six vertices per instance, placed like live particles and shifted by the
// copy's offset in normalised device coordinates (seamless sheets draw nine
// copies). The emitter comes from the animation manager's emitter records,
// the shape frame from the gpu-shapes list: the emitter's first frame there
// plus the sprite's frame within its shape. The colour is the live
// preview's: the emitter's colour ramp (a row of the manager's ramp atlas)
// at the sprite's gradient map position, times its intensity, with the
// ramp's alpha as the blend factor. The playback compute marks billboards
// that stand for no recorded sprite with the index word all ones; they are
// dropped.
#version 450
#include "include/sparkweave.glsl"

layout(push_constant) uniform Push { BillboardPush pc; };

layout(location = 0) in vec4 in_position_stretch;
layout(location = 1) in vec4 in_quaternion;
layout(location = 2) in vec2 in_size;
layout(location = 3) in vec3 in_alignment;
layout(location = 4) in vec2 in_intensity_gradient;
layout(location = 5) in vec3 in_alpha_sharpness_age;
layout(location = 6) in uint in_image_frame;
layout(location = 7) in uint in_captured_index;

layout(location = 0) out vec2 out_uv;
layout(location = 1) flat out float out_layer;
layout(location = 2) out vec4 out_color;
layout(location = 3) flat out float out_sharpness;
layout(location = 4) out float out_blend;

void main() {
    AnimationEmitter emitter = fyr_animation_emitters[pc.emitter_info_index].emitters[in_image_frame >> 16];
    // Recorded sprites name their frame within the emitter's shape.
    ShapeFrame frame = fyr_shape_frames[pc.shape_frames_index].frames[emitter.first_frame + (in_image_frame & 0x7FFFu)];

    vec2 size = in_size / FYR_SIZE_SCALE;
    vec2 corner = fyr_quad_corner(gl_VertexIndex);
    mat4 view = fyr_uniforms[pc.uniform_index].view;
    vec3 world = fyr_billboard_corner(view, in_position_stretch.xyz, in_quaternion, size, in_alignment,
                                      in_position_stretch.w, emitter.flags & 3u, corner,
                                      vec2(emitter.handle_x, emitter.handle_y));
    vec4 clip = fyr_uniforms[pc.uniform_index].projection * view * vec4(world, 1.0);
    clip.xy += vec2(pc.offset_x, pc.offset_y) * clip.w;
    gl_Position = in_captured_index == 0xFFFFFFFFu ? vec4(0.0, 0.0, 2.0, 1.0) : clip;  // z beyond w: clipped

    out_uv = mix(frame.uv.xy, frame.uv.zw, vec2(corner.x, 1.0 - corner.y));
    out_layer = float(frame.layer);
    vec2 intensity_gradient = in_intensity_gradient / FYR_INTENSITY_SCALE;
    vec4 ramp = fyr_sample_ramp(pc.ramp_index, pc.sampler_index, emitter.color_ramp >> 16, emitter.color_ramp & 0xFFFFu,
                                intensity_gradient.y);
    out_color = vec4(ramp.rgb * intensity_gradient.x, in_alpha_sharpness_age.x);
    out_sharpness = in_alpha_sharpness_age.y;
    out_blend = clamp(ramp.a, 0.0, 1.0);
}
