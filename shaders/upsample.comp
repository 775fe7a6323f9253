// Bloom upsample: each thread writes one texel of an "Upsampler" mip as the
// mean of the next smaller "Upsampler" mip, tent-filtered over 3 x 3 taps,
// and the "Downsampler" mip of that smaller size.
//
// When the mip is exactly twice the smaller one in both directions, every
// bilinear tap falls a quarter or three quarters of the way between texels:
// the nine taps then weigh 3 x 3 texels with fixed weights (0.3125, 0.625,
// 0.0625 along each axis, mirrored for odd texels) and the smaller
// "Downsampler" tap 2 x 2 texels (0.75, 0.25), so the same mean is read with
// 13 texel fetches instead of 40 filtered texel reads. Clamping the texel
// coordinates does what the clamp-to-edge sampler does at the borders.
#version 450
#define FYR_COMPUTE
#include "include/sparkweave.glsl"

layout(local_size_x = 8, local_size_y = 8) in;
layout(push_constant) uniform Push { BloomPush pc; };

vec4 fetch(uint index, vec2 uv) {
    return textureLod(sampler2D(fyr_textures[nonuniformEXT(index)], fyr_samplers[nonuniformEXT(pc.sampler_index)]),
                      uv, 0.0);
}

vec4 texel_at(uint index, ivec2 p, ivec2 last) {
    return texelFetch(sampler2D(fyr_textures[nonuniformEXT(index)], fyr_samplers[nonuniformEXT(pc.sampler_index)]),
                      clamp(p, ivec2(0), last), 0);
}

// Along one axis, for texel p of the larger mip: the tent's weights of the
// smaller mip's texels m - 1, m and m + 1 (m = p / 2), and the side of m
// whose texel the single tap mixes in (m weighs 0.75, that one 0.25).
vec3 tent_weights(int p) { return (p & 1) == 0 ? vec3(0.3125, 0.625, 0.0625) : vec3(0.0625, 0.625, 0.3125); }
int tap_side(int p) { return (p & 1) == 0 ? -1 : 1; }

vec4 halved_mean(ivec2 p, ivec2 half_size) {
    ivec2 m = p >> 1, last = half_size - 1;
    vec3 wx = tent_weights(p.x), wy = tent_weights(p.y);
    vec4 up = vec4(0.0);
    for (int y = -1; y <= 1; ++y) {
        vec4 row = wx.x * texel_at(pc.source_index, m + ivec2(-1, y), last) +
                   wx.y * texel_at(pc.source_index, m + ivec2(0, y), last) +
                   wx.z * texel_at(pc.source_index, m + ivec2(1, y), last);
        up += wy[y + 1] * row;
    }
    ivec2 side = ivec2(tap_side(p.x), tap_side(p.y));
    vec4 near_row = 0.75 * texel_at(pc.second_index, m, last) +
                    0.25 * texel_at(pc.second_index, m + ivec2(side.x, 0), last);
    vec4 far_row = 0.75 * texel_at(pc.second_index, m + ivec2(0, side.y), last) +
                   0.25 * texel_at(pc.second_index, m + side, last);
    vec4 down = 0.75 * near_row + 0.25 * far_row;
    return max(0.5 * (up + down), vec4(0.0));
}

void main() {
    ivec2 size = imageSize(fyr_storage_images[pc.target_index]);
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (p.x >= size.x || p.y >= size.y) return;
    ivec2 half_size = textureSize(sampler2D(fyr_textures[nonuniformEXT(pc.source_index)],
                                            fyr_samplers[nonuniformEXT(pc.sampler_index)]), 0);
    if (half_size * 2 == size) {
        imageStore(fyr_storage_images[pc.target_index], p, halved_mean(p, half_size));
        return;
    }
    vec2 texel = 1.0 / vec2(size);
    vec2 uv = (vec2(p) + 0.5) * texel;
    vec4 up = vec4(0.0);
    for (int y = -1; y <= 1; ++y) {
        for (int x = -1; x <= 1; ++x) {
            float weight = (x == 0 ? 2.0 : 1.0) * (y == 0 ? 2.0 : 1.0) / 16.0;
            up += weight * fetch(pc.source_index, uv + vec2(x, y) * texel);
        }
    }
    vec4 down = fetch(pc.second_index, uv);
    imageStore(fyr_storage_images[pc.target_index], p, max(0.5 * (up + down), vec4(0.0)));
}
