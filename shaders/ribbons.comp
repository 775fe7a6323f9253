// Ribbon geometry: one thread per segment point of every ribbon of one
// bucket. Each point becomes two cross-sections of n + 1 vertices (one
// across the view, one across the first and the tangent), 2n + 2 vertices in
// all; each point but the last also writes the 12n indices of the quads to
// the next point. A dead ribbon collapses to its points with zero alpha.
#version 450
#define FYR_COMPUTE
#include "include/sparkweave.glsl"

layout(local_size_x = 1024) in;
layout(push_constant) uniform Push { RibbonPush pc; };

uint pack_pair(vec2 values, float scale) {
    uvec2 q = uvec2(clamp(values * scale, vec2(0.0), vec2(65535.0)));
    return q.x | (q.y << 16);
}

vec2 unpack_pair(uint word, float scale) { return vec2(float(word & 0xFFFFu), float(word >> 16)) / scale; }

vec3 segment_point(uint index, vec4 rotation, vec3 scale) {
    RibbonSegment s = fyr_ribbon_segments[pc.segment_buffer].segments[index];
    return fyr_rotate(rotation, vec3(s.x, s.y, s.z) * scale);
}

void main() {
    uint per_ribbon = pc.segments_per_ribbon;
    uint t = gl_GlobalInvocationID.x;
    if (per_ribbon == 0u || t >= pc.ribbons * per_ribbon) return;
    uint r = t / per_ribbon;
    uint s = t % per_ribbon;
    uint n = max(pc.subdivisions, 1u);
    uint per_point = 2u * n + 2u;

    RibbonInstance ribbon = fyr_ribbon_instances[pc.instance_buffer].ribbons[pc.ribbon_offset + r];
    uint segment_count = uint(fyr_ribbon_segments[pc.segment_buffer].segments.length());
    uint first = ribbon.first_segment + pc.segment_offset;
    uint here = first + s;
    bool alive = (ribbon.flags & 1u) != 0u && ribbon.intensity_gradient != 0u && here < segment_count &&
                 first + per_ribbon <= segment_count;

    vec4 rotation = fyr_unpack_quaternion(ribbon.rotation_xy, ribbon.rotation_zw);
    vec3 origin = vec3(ribbon.start_x, ribbon.start_y, ribbon.start_z);
    vec3 scale = vec3(1.0);
    if (ribbon.emitter_record < uint(fyr_ribbon_records[pc.emitter_buffer].records.length())) {
        RibbonEmitterRecord record = fyr_ribbon_records[pc.emitter_buffer].records[ribbon.emitter_record];
        scale = vec3(record.scale_x, record.scale_y, record.scale_z);
        if ((ribbon.flags & 2u) != 0u) {
            vec3 now = vec3(record.position_x, record.position_y, record.position_z);
            vec3 before = vec3(record.previous_x, record.previous_y, record.previous_z);
            origin += mix(before, now, clamp(pc.lerp, 0.0, 1.0));
        }
    }

    vec3 point = origin;
    vec3 tangent = vec3(0.0, 1.0, 0.0);
    vec2 intensity_gradient = vec2(0.0);
    vec2 alpha_sharpness = vec2(0.0);
    if (alive) {
        RibbonSegment segment = fyr_ribbon_segments[pc.segment_buffer].segments[here];
        point = origin + segment_point(here, rotation, scale);
        uint before = s > 0u ? here - 1u : here;
        uint after = s + 1u < per_ribbon ? here + 1u : here;
        vec3 direction = segment_point(after, rotation, scale) - segment_point(before, rotation, scale);
        if (dot(direction, direction) > 1.0e-12) tangent = normalize(direction);
        intensity_gradient = unpack_pair(segment.intensity_gradient, FYR_INTENSITY_SCALE) *
                             vec2(unpack_pair(ribbon.intensity_gradient, FYR_INTENSITY_SCALE).x, 1.0);
        alpha_sharpness = unpack_pair(segment.alpha_sharpness, 65535.0) *
                          vec2(unpack_pair(ribbon.alpha, FYR_INTENSITY_SCALE).x, 1.0);
    }
    vec3 to_camera = vec3(pc.camera_x, pc.camera_y, pc.camera_z) - point;
    vec3 side = cross(tangent, to_camera);
    side = dot(side, side) > 1.0e-12 ? normalize(side) : vec3(1.0, 0.0, 0.0);
    vec3 normal = normalize(cross(side, tangent));
    float width = alive ? ribbon.width : 0.0;
    float along = per_ribbon > 1u ? float(s) / float(per_ribbon - 1u) : 0.0;

    uint vertex_count = uint(fyr_vertex_outputs[pc.vertex_buffer].vertices.length());
    uint first_vertex = pc.vertex_offset + (r * per_ribbon + s) * per_point;
    for (uint k = 0u; k < 2u; ++k) {
        vec3 axis = k == 0u ? side : normal;
        for (uint j = 0u; j <= n; ++j) {
            uint v = first_vertex + k * (n + 1u) + j;
            if (v >= vertex_count) continue;
            float across = float(j) / float(n);
            vec3 p = point + axis * (across - 0.5) * width;
            RibbonVertex vertex;
            vertex.x = p.x;
            vertex.y = p.y;
            vertex.z = p.z;
            vertex.color = pack_pair(intensity_gradient, FYR_INTENSITY_SCALE);
            vertex.u = across;
            vertex.v = along;
            vertex.frame = ribbon.image_frame;
            vertex.alpha = pack_pair(alpha_sharpness, 65535.0);
            fyr_vertex_outputs[pc.vertex_buffer].vertices[v] = vertex;
        }
    }

    if (s + 1u >= per_ribbon) return;
    uint index_count = uint(fyr_index_outputs[pc.index_buffer].indices.length());
    uint base = pc.index_offset + (r * (per_ribbon - 1u) + s) * 12u * n;
    for (uint k = 0u; k < 2u; ++k) {
        for (uint j = 0u; j < n; ++j) {
            uint i = base + (k * n + j) * 6u;
            if (i + 6u > index_count) continue;
            uint v00 = first_vertex + k * (n + 1u) + j;
            uint v10 = v00 + per_point;
            fyr_index_outputs[pc.index_buffer].indices[i + 0u] = v00;
            fyr_index_outputs[pc.index_buffer].indices[i + 1u] = v10;
            fyr_index_outputs[pc.index_buffer].indices[i + 2u] = v00 + 1u;
            fyr_index_outputs[pc.index_buffer].indices[i + 3u] = v00 + 1u;
            fyr_index_outputs[pc.index_buffer].indices[i + 4u] = v10;
            fyr_index_outputs[pc.index_buffer].indices[i + 5u] = v10 + 1u;
        }
    }
}
