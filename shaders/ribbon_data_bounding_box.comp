// Ribbon bounds of one recorded frame: each thread walks the segment points of
// one ribbon of the first animation instance (rotated by the ribbon, moved to
// its start and the instance, grown by half its width); each group of 256
// threads reduces them to one box written at the group's index, the empty box
// when no live ribbon fell in the group.
#version 450
#define FYR_COMPUTE
#include "include/sparkweave.glsl"

layout(local_size_x = 256) in;
layout(push_constant) uniform Push { RibbonBoundsPush pc; };

shared vec3 group_min[256];
shared vec3 group_max[256];

const uint kMaxSegments = 1024u;

void main() {
    uint t = gl_GlobalInvocationID.x;
    uint local_index = gl_LocalInvocationID.x;
    vec3 low = vec3(FYR_BIG);
    vec3 high = vec3(-FYR_BIG);
    bool has_instance = uint(fyr_animation_instances[pc.instances_index].instances.length()) > 0u;
    if (t < pc.ribbon_count && has_instance) {
        AnimationInstance placement = fyr_animation_instances[pc.instances_index].instances[0];
        uint source = placement.ribbon_offset + t;
        if (source < uint(fyr_ribbon_instances[pc.ribbons_index].ribbons.length())) {
            RibbonInstance ribbon = fyr_ribbon_instances[pc.ribbons_index].ribbons[source];
            uint properties = uint(fyr_ribbon_properties[pc.properties_index].properties.length());
            if ((ribbon.flags & 1u) != 0u && ribbon.emitter_record < properties) {
                uint count = fyr_ribbon_properties[pc.properties_index].properties[ribbon.emitter_record].segment_count;
                uint segments = uint(fyr_ribbon_segments[pc.segments_index].segments.length());
                count = min(count, kMaxSegments);
                vec4 rotation = fyr_unpack_quaternion(ribbon.rotation_xy, ribbon.rotation_zw);
                vec3 origin = vec3(ribbon.start_x, ribbon.start_y, ribbon.start_z) +
                              vec3(placement.position_x, placement.position_y, placement.position_z);
                float half_width = 0.5 * abs(ribbon.width);
                for (uint s = 0u; s < count; ++s) {
                    uint index = ribbon.first_segment + s;
                    if (index >= segments) break;
                    RibbonSegment segment = fyr_ribbon_segments[pc.segments_index].segments[index];
                    vec3 p = origin + fyr_rotate(rotation, vec3(segment.x, segment.y, segment.z));
                    low = min(low, p - vec3(half_width));
                    high = max(high, p + vec3(half_width));
                }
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
