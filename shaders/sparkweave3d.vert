// Particle sprites of a render-resource set: one instance per sprite, six
// vertices per instance. The position is interpolated from the same
// particle's sprite in the previous frame's buffer when the sprite carries
// the interpolate bit; the colour comes from the emitter's colour ramp at the
// particle's gradient map position, times its intensity. The ramp's alpha is
// the blend factor: 0 adds the particle's light, 1 lays it over what is
// behind, in between mixes the two.
#version 450
#include "include/sparkweave.glsl"

layout(push_constant) uniform Push { ParticlePush pc; };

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
    vec3 position = in_position_stretch.xyz;
    if ((in_image_frame & 0x8000u) != 0u) {
        uint previous = in_captured_index & 0x0FFFFFFFu;
        if (previous < uint(fyr_sprite_buffers[pc.previous_sprites_index].sprites.length())) {
            vec3 before = fyr_sprite_buffers[pc.previous_sprites_index].sprites[previous].position_stretch.xyz;
            position = mix(before, position, fyr_uniforms[pc.uniform_index].lerp);
        }
    }
    EmitterGpuData emitter = fyr_emitter_data[pc.emitter_data_index].emitters[in_image_frame >> 16];
    ShapeFrame frame = fyr_shape_frames[pc.image_data_index].frames[in_image_frame & 0x7FFFu];

    vec2 size = in_size / FYR_SIZE_SCALE;
    vec2 corner = fyr_quad_corner(gl_VertexIndex);
    mat4 view = fyr_uniforms[pc.uniform_index].view;
    vec3 world = fyr_billboard_corner(view, position, in_quaternion, size, in_alignment, in_position_stretch.w,
                                      emitter.billboard_option, corner, vec2(emitter.handle_x, emitter.handle_y));
    gl_Position = fyr_uniforms[pc.uniform_index].projection * view * vec4(world, 1.0);

    out_uv = mix(frame.uv.xy, frame.uv.zw, vec2(corner.x, 1.0 - corner.y));
    out_layer = float(frame.layer);
    vec2 intensity_gradient = in_intensity_gradient / FYR_INTENSITY_SCALE;
    vec4 ramp = fyr_sample_ramp(pc.ramp_index, pc.sampler_index, emitter.ramp_position >> 8,
                                emitter.ramp_position & 0xFFu, intensity_gradient.y);
    out_color = vec4(ramp.rgb * intensity_gradient.x, in_alpha_sharpness_age.x);
    out_sharpness = in_alpha_sharpness_age.y;
    out_blend = clamp(ramp.a, 0.0, 1.0);
}
