// Particle sprites of a render-resource set: an indexed quad of four
// vertices per sprite, vertex 4 s to 4 s + 3 of sprite s of the layer's
// buffer of this frame, which each vertex reads. Long indexed draws rather
// than an instance per sprite: a CPU driver runs its vertex pipeline once per
// instance, which at four or six vertices costs more than the vertices do.
// The position is interpolated from the same particle's sprite in the
// previous frame's buffer when the sprite carries the interpolate bit; the
// colour comes from the emitter's colour ramp at the particle's gradient map
// position, times its intensity. The ramp's alpha is the blend factor: 0 adds
// the particle's light, 1 lays it over what is behind, in between mixes the
// two.
#version 450
#include "include/sparkweave.glsl"

layout(push_constant) uniform Push { ParticlePush pc; };

layout(location = 0) out vec2 out_uv;
layout(location = 1) flat out float out_layer;
layout(location = 2) out vec4 out_color;
layout(location = 3) flat out float out_sharpness;
layout(location = 4) out float out_blend;

void main() {
    SpriteInstance sprite = fyr_sprite_buffers[pc.sprites_index].sprites[gl_VertexIndex >> 2];
    vec3 position = sprite.position_stretch.xyz;
    if ((sprite.image_frame & 0x8000u) != 0u) {
        uint previous = sprite.captured_index & 0x0FFFFFFFu;
        if (previous < uint(fyr_sprite_buffers[pc.previous_sprites_index].sprites.length())) {
            vec3 before = fyr_sprite_buffers[pc.previous_sprites_index].sprites[previous].position_stretch.xyz;
            position = mix(before, position, fyr_uniforms[pc.uniform_index].lerp);
        }
    }
    EmitterGpuData emitter = fyr_emitter_data[pc.emitter_data_index].emitters[sprite.image_frame >> 16];
    ShapeFrame frame = fyr_shape_frames[pc.image_data_index].frames[sprite.image_frame & 0x7FFFu];

    vec4 quaternion = fyr_unpack_quaternion(sprite.quaternion_xy, sprite.quaternion_zw);
    vec2 size = fyr_unpack_sscaled2x16(sprite.size) / FYR_SIZE_SCALE;
    vec3 alignment = unpackSnorm4x8(sprite.alignment).xyz;
    vec2 corner = fyr_indexed_quad_corner(gl_VertexIndex);
    mat4 view = fyr_uniforms[pc.uniform_index].view;
    vec3 world = fyr_billboard_corner(view, position, quaternion, size, alignment, sprite.position_stretch.w,
                                      emitter.billboard_option, corner, vec2(emitter.handle_x, emitter.handle_y));
    gl_Position = fyr_uniforms[pc.uniform_index].projection * view * vec4(world, 1.0);

    out_uv = mix(frame.uv.xy, frame.uv.zw, vec2(corner.x, 1.0 - corner.y));
    out_layer = float(frame.layer);
    vec2 intensity_gradient = fyr_unpack_sscaled2x16(sprite.intensity_gradient) / FYR_INTENSITY_SCALE;
    vec4 ramp = fyr_sample_ramp(pc.ramp_index, pc.sampler_index, emitter.ramp_position >> 8,
                                emitter.ramp_position & 0xFFu, intensity_gradient.y);
    vec3 alpha_sharpness_age = unpackUnorm4x8(sprite.alpha_age).xyz;
    out_color = vec4(ramp.rgb * intensity_gradient.x, alpha_sharpness_age.x);
    out_sharpness = alpha_sharpness_age.y;
    out_blend = clamp(ramp.a, 0.0, 1.0);
}
