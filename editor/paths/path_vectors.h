// Small vector arithmetic over path nodes for the path tools.
#pragma once

#include <sparkweave/sparkweave.h>

#include <cmath>

namespace fyr_editor {

inline fyr_path_node operator+(fyr_path_node a, fyr_path_node b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline fyr_path_node operator-(fyr_path_node a, fyr_path_node b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline fyr_path_node operator*(fyr_path_node a, f32 s) { return {a.x * s, a.y * s, a.z * s}; }
inline f32 Dot(fyr_path_node a, fyr_path_node b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline fyr_path_node Cross(fyr_path_node a, fyr_path_node b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline f32 Length(fyr_path_node a) { return std::sqrt(Dot(a, a)); }
// `a` scaled to length 1 when its length exceeds `epsilon`, else `fallback`.
inline fyr_path_node NormalizedOr(fyr_path_node a, f32 epsilon, fyr_path_node fallback) {
    const f32 length = Length(a);
    return length > epsilon ? a * (1.0f / length) : fallback;
}
inline fyr_path_node ToNode(fyr_vec3 v) { return {v.x, v.y, v.z}; }
inline fyr_vec3 ToVec(fyr_path_node n) { return {n.x, n.y, n.z}; }
inline f32 &Component(fyr_path_node *n, i32 axis) { return axis == 0 ? n->x : axis == 1 ? n->y : n->z; }

// Rotation of `v` about the unit axis `axis` by the angle of cosine `c` and
// sine `s` (Rodrigues).
inline fyr_path_node RotateAbout(fyr_path_node v, fyr_path_node axis, f32 c, f32 s) {
    return v * c + Cross(axis, v) * s + axis * (Dot(axis, v) * (1.0f - c));
}

}  // namespace fyr_editor
