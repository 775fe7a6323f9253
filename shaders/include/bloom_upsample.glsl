// Texels of an upsampled bloom mip: the mean of the next smaller
// "Upsampler" mip, tent-filtered over 3 x 3 taps, and the "Downsampler" mip
// of that smaller size. The compute upsample stores them for every mip, the
// largest included, which the bloom composite adds.
//
// When the mip is exactly twice the smaller one in both directions, every
// bilinear tap falls a quarter or three quarters of the way between texels:
// the nine taps then weigh 3 x 3 texels with fixed weights (0.3125, 0.625,
// 0.0625 along each axis, mirrored for odd texels) and the smaller
// "Downsampler" tap 2 x 2 texels (0.75, 0.25). The four texels 2m to 2m + 1
// all read within the 3 x 3 texels around m of both smaller mips, so those
// are fetched once for the four. Clamping the texel coordinates does what
// the clamp-to-edge sampler does at the borders.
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

// Along one axis, for the offset o (0 or 1) of a texel from 2m: the tent's
// weights of the smaller mip's texels m - 1, m and m + 1, and the side of m
// whose texel the single tap mixes in (m weighs 0.75, that one 0.25).
vec3 bloom_tent_weights(int o) { return o == 0 ? vec3(0.3125, 0.625, 0.0625) : vec3(0.0625, 0.625, 0.3125); }
int bloom_tap_side(int o) { return o == 0 ? -1 : 1; }

// The 3 x 3 texels of a smaller mip around m, row by row.
void bloom_neighbourhood(uint index, uint sampler_index, ivec2 m, ivec2 last, out vec4 t[9]) {
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x) t[(y + 1) * 3 + x + 1] = bloom_texel(index, sampler_index, m + ivec2(x, y), last);
}

// Texel 2m + o of a mip twice the size of the smaller ones, from the 3 x 3
// texels around m of "Upsampler" (`up`) and of "Downsampler" (`down`).
vec4 bloom_halved_mean(vec4 up[9], vec4 down[9], ivec2 o) {
    vec3 wx = bloom_tent_weights(o.x), wy = bloom_tent_weights(o.y);
    vec4 tent = vec4(0.0);
    for (int y = 0; y < 3; ++y) {
        vec4 row = wx.x * up[y * 3] + wx.y * up[y * 3 + 1] + wx.z * up[y * 3 + 2];
        tent += wy[y] * row;
    }
    ivec2 side = ivec2(bloom_tap_side(o.x), bloom_tap_side(o.y)) + 1;
    vec4 near_row = 0.75 * down[4] + 0.25 * down[3 + side.x];
    vec4 far_row = 0.75 * down[side.y * 3 + 1] + 0.25 * down[side.y * 3 + side.x];
    vec4 tap = 0.75 * near_row + 0.25 * far_row;
    return max(0.5 * (tent + tap), vec4(0.0));
}

// Texel p of a mip of `size` by bilinear taps of the smaller mips
// `up_index` ("Upsampler") and `down_index` ("Downsampler"), whatever their
// sizes.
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

#endif
