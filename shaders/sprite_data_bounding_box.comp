// Bounds of one recorded frame: each group of 256 threads reduces the boxes
// of its sprites (the placed position, grown by half the larger side of the
// sprite) to one box and writes it at the group's index: minimum x, y, z, a
// padding word, maximum x, y, z, a padding word. A group without sprites
// writes the empty box (minimum the largest float, maximum its negative).
#version 450
#define FYR_COMPUTE
#include "include/sparkweave.glsl"

layout(local_size_x = 256) in;
layout(push_constant) uniform Push { SpriteDataPush pc; };

shared vec3 group_min[256];
shared vec3 group_max[256];

void main() {
    uint t = gl_GlobalInvocationID.x;
    uint local_index = gl_LocalInvocationID.x;
    vec3 low = vec3(FYR_BIG);
    vec3 high = vec3(-FYR_BIG);
    if (t < pc.sprite_count) {
        uint count = min(pc.instance_count, uint(fyr_offsets[pc.offsets_index].offsets.length()));
        count = min(count, uint(fyr_animation_instances[pc.instances_index].instances.length()));
        uint instance = 0u;
        uint before = 0u;
        for (; instance < count; ++instance) {
            uint end = fyr_offsets[pc.offsets_index].offsets[instance];
            if (t < end) break;
            before = end;
        }
        if (instance < count) {
            AnimationInstance placement = fyr_animation_instances[pc.instances_index].instances[instance];
            uint source = placement.sprite_offset + (t - before);
            if (source < uint(fyr_sprite_buffers[pc.sprites_index].sprites.length())) {
                SpriteInstance sprite = fyr_sprite_buffers[pc.sprites_index].sprites[source];
                vec3 at = vec3(placement.position_x, placement.position_y, placement.position_z);
                vec3 centre = sprite.position_stretch.xyz * placement.scale + at;
                vec2 size = vec2(float(sprite.size & 0xFFFFu), float(sprite.size >> 16)) / FYR_SIZE_SCALE;
                float half_side = 0.5 * max(size.x, size.y) * abs(placement.scale);
                low = centre - vec3(half_side);
                high = centre + vec3(half_side);
            }
        }
    }
    group_min[local_index] = low;
    group_max[local_index] = high;
    for (uint stride = 128u; stride > 0u; stride >>= 1u) {
        barrier();
        if (local_index < stride) {
            group_min[local_index] = min(group_min[local_index], group_min[local_index + stride]);
            group_max[local_index] = max(group_max[local_index], group_max[local_index + stride]);
        }
    }
    barrier();
    uint group = gl_WorkGroupID.x;
    if (local_index == 0u && group < uint(fyr_bounds_outputs[pc.boxes_index].boxes.length())) {
        vec3 a = group_min[0];
        vec3 b = group_max[0];
        fyr_bounds_outputs[pc.boxes_index].boxes[group] = BoundsBox(a.x, a.y, a.z, 0.0, b.x, b.y, b.z, 0.0);
    }
}
