// Ribbon playback: one thread per recorded ribbon drawn this frame. The
// running ribbon totals of the animation instances tell which instance a
// thread's ribbon belongs to; the recorded ribbon of the instance's current
// frame is moved to the instance and written to "Ribbons". A thread with no
// recorded ribbon writes a dead ribbon.
#version 450
#define FYR_COMPUTE
#include "include/sparkweave.glsl"

layout(local_size_x = 128) in;
layout(push_constant) uniform Push { RibbonDataPush pc; };

void main() {
    uint t = gl_GlobalInvocationID.x;
    if (t >= pc.ribbon_count || t >= uint(fyr_ribbon_outputs[pc.output_index].ribbons.length())) return;
    uint count = min(pc.instance_count, uint(fyr_offsets[pc.offsets_index].offsets.length()));
    count = min(count, uint(fyr_animation_instances[pc.instances_index].instances.length()));
    uint instance = 0u;
    uint before = 0u;
    for (; instance < count; ++instance) {
        uint end = fyr_offsets[pc.offsets_index].offsets[instance];
        if (t < end) break;
        before = end;
    }
    RibbonInstance ribbon;
    ribbon.start_x = 0.0;
    ribbon.start_y = 0.0;
    ribbon.start_z = 0.0;
    ribbon.normalised_age = 0.0;
    ribbon.width = 0.0;
    ribbon.first_segment = 0u;
    ribbon.flags = 0u;
    ribbon.link = 0u;
    ribbon.rotation_xy = 0u;
    ribbon.rotation_zw = 0x7FFF0000u;
    ribbon.emitter_record = 0u;
    ribbon.image_frame = 0u;
    ribbon.intensity_gradient = 0u;
    ribbon.alpha = 0u;
    ribbon.unused0 = 0u;
    ribbon.unused1 = 0u;
    if (instance < count) {
        AnimationInstance placement = fyr_animation_instances[pc.instances_index].instances[instance];
        uint source = placement.ribbon_offset + (t - before);
        if (source < uint(fyr_ribbon_instances[pc.ribbons_index].ribbons.length())) {
            ribbon = fyr_ribbon_instances[pc.ribbons_index].ribbons[source];
            ribbon.start_x += placement.position_x;
            ribbon.start_y += placement.position_y;
            ribbon.start_z += placement.position_z;
            uint properties = uint(fyr_ribbon_properties[pc.properties_index].properties.length());
            if (ribbon.emitter_record >= properties) ribbon.flags &= ~1u;
        }
    }
    fyr_ribbon_outputs[pc.output_index].ribbons[t] = ribbon;
}
