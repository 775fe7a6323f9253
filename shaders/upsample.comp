// Bloom upsample: each thread writes one texel of an "Upsampler" mip from the
// next smaller "Upsampler" and "Downsampler" mips (include/bloom_upsample.glsl).
// The largest mip is never stored: the bloom composite works it out where it
// adds the bloom.
#version 450
#define FYR_COMPUTE
#include "include/sparkweave.glsl"
#include "include/bloom_upsample.glsl"

layout(local_size_x = 8, local_size_y = 8) in;
layout(push_constant) uniform Push { BloomPush pc; };

void main() {
    ivec2 size = imageSize(fyr_storage_images[pc.target_index]);
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (p.x >= size.x || p.y >= size.y) return;
    imageStore(fyr_storage_images[pc.target_index], p,
               bloom_upsampled(pc.source_index, pc.second_index, pc.sampler_index, p, size));
}
