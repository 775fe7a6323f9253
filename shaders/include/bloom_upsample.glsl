// One texel of an upsampled bloom mip: the mean of the next smaller
// "Upsampler" mip, tent-filtered over 3 x 3 taps, and the "Downsampler" mip
// of that smaller size. The compute upsample stores it for every mip but the
// largest; the bloom composite works out the largest one per fragment.
//
// When the mip is exactly twice the smaller one in both directions, every
// bilinear tap falls a quarter or three quarters of the way between texels:
// the nine taps then weigh 3 x 3 texels with fixed weights (0.3125, 0.625,
// 0.0625 along each axis, mirrored for odd texels) and the smaller
// "Downsampler" tap 2 x 2 texels (0.75, 0.25), so the same mean is read with
// 13 texel fetches instead of 40 filtered texel reads. Clamping the texel
// coordinates does what the clamp-to-edge sampler does at the borders.
#ifndef FYR_BLOOM_UPSAMPLE_GLSL
#define FYR_BLOOM_UPSAMPLE_GLSL

vec4 bloom_fetch(uint index, uint sampler_index, vec2 uv) {
    return textureLod(sampler2D(fyr_textures[nonuniformEXT(index)], fyr_samplers[nonuniformEXT(sampler_index)]),
                      uv, 0.0);
}

vec4 bloom_texel(uint index, uint sampler_index, ivec2 p, ivec2 last) {
    return texelFetch(sampler2D(fyr_textures[nonuniformEXT(index)], fyr_samplers[nonuniformEXT(sampler_index)]),
                      clamp(p, ivec2(0), last), 0);
}

ivec2 bloom_size(uint index, uint sampler_index) {
    return textureSize(sampler2D(fyr_textures[nonuniformEXT(index)], fyr_samplers[nonuniformEXT(sampler_index)]), 0);
}

// Along one axis, for texel p of the larger mip: the tent's weights of the
// smaller mip's texels m - 1, m and m + 1 (m = p / 2), and the side of m
// whose texel the single tap mixes in (m weighs 0.75, that one 0.25).
vec3 bloom_tent_weights(int p) { return (p & 1) == 0 ? vec3(0.3125, 0.625, 0.0625) : vec3(0.0625, 0.625, 0.3125); }
int bloom_tap_side(int p) { return (p & 1) == 0 ? -1 : 1; }

vec4 bloom_halved_mean(uint up_index, uint down_index, uint sampler_index, ivec2 p, ivec2 half_size) {
    ivec2 m = p >> 1, last = half_size - 1;
    vec3 wx = bloom_tent_weights(p.x), wy = bloom_tent_weights(p.y);
    vec4 up = vec4(0.0);
    for (int y = -1; y <= 1; ++y) {
        vec4 row = wx.x * bloom_texel(up_index, sampler_index, m + ivec2(-1, y), last) +
                   wx.y * bloom_texel(up_index, sampler_index, m + ivec2(0, y), last) +
                   wx.z * bloom_texel(up_index, sampler_index, m + ivec2(1, y), last);
        up += wy[y + 1] * row;
    }
    ivec2 side = ivec2(bloom_tap_side(p.x), bloom_tap_side(p.y));
    vec4 near_row = 0.75 * bloom_texel(down_index, sampler_index, m, last) +
                    0.25 * bloom_texel(down_index, sampler_index, m + ivec2(side.x, 0), last);
    vec4 far_row = 0.75 * bloom_texel(down_index, sampler_index, m + ivec2(0, side.y), last) +
                   0.25 * bloom_texel(down_index, sampler_index, m + side, last);
    vec4 down = 0.75 * near_row + 0.25 * far_row;
    return max(0.5 * (up + down), vec4(0.0));
}

vec4 bloom_filtered_mean(uint up_index, uint down_index, uint sampler_index, ivec2 p, ivec2 size) {
    vec2 texel = 1.0 / vec2(size);
    vec2 uv = (vec2(p) + 0.5) * texel;
    vec4 up = vec4(0.0);
    for (int y = -1; y <= 1; ++y) {
        for (int x = -1; x <= 1; ++x) {
            float weight = (x == 0 ? 2.0 : 1.0) * (y == 0 ? 2.0 : 1.0) / 16.0;
            up += weight * bloom_fetch(up_index, sampler_index, uv + vec2(x, y) * texel);
        }
    }
    vec4 down = bloom_fetch(down_index, sampler_index, uv);
    return max(0.5 * (up + down), vec4(0.0));
}

// Texel p of a mip of `size` from the smaller mips `up_index` ("Upsampler")
// and `down_index` ("Downsampler").
vec4 bloom_upsampled(uint up_index, uint down_index, uint sampler_index, ivec2 p, ivec2 size) {
    ivec2 half_size = bloom_size(up_index, sampler_index);
    if (half_size * 2 == size) return bloom_halved_mean(up_index, down_index, sampler_index, p, half_size);
    return bloom_filtered_mean(up_index, down_index, sampler_index, p, size);
}

#endif
