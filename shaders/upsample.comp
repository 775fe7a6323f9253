// Bloom upsample: each thread writes a 2 x 2 block of texels of an
// "Upsampler" mip from the next smaller "Upsampler" and "Downsampler" mips
// (include/bloom_upsample.glsl), down to mip 0, which the bloom composite
// adds. A thread for four texels rather than one: on the CPU driver a
// dispatch costs by the thread more than by the texel read, and when the mip
// is twice the smaller one the four share the 18 texels they read.
#version 450
#define FYR_COMPUTE
#include "include/sparkweave.glsl"
#include "include/bloom_upsample.glsl"

layout(local_size_x = 8, local_size_y = 8) in;
layout(push_constant) uniform Push { BloomPush pc; };

void store(ivec2 p, ivec2 size, vec4 c) {
    if (p.x < size.x && p.y < size.y) imageStore(fyr_storage_images[pc.target_index], p, c);
}

void main() {
    ivec2 size = imageSize(fyr_storage_images[pc.target_index]);
    ivec2 m = ivec2(gl_GlobalInvocationID.xy);
    ivec2 p = m * 2;
    if (p.x >= size.x || p.y >= size.y) return;
    ivec2 half_size = bloom_size(pc.source_index, pc.sampler_index);
    if (half_size * 2 != size) {
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                store(p + ivec2(x, y), size,
                      bloom_filtered_mean(pc.source_index, pc.second_index, pc.sampler_index, p + ivec2(x, y), size));
        return;
    }
    vec4 up[9], down[9];
    bloom_neighbourhood(pc.source_index, pc.sampler_index, m, half_size - 1, up);
    bloom_neighbourhood(pc.second_index, pc.sampler_index, m, half_size - 1, down);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) store(p + ivec2(x, y), size, bloom_halved_mean(up, down, ivec2(x, y)));
}
