// The geometry behind the preview's gizmos and overlays: picking of gizmo
// axes, gizmo rings and path nodes by a ray, the closest-point and
// ring-angle maths that turn a mouse drag into a distance or an angle, the
// frame of a selected path range, the chain translation of path nodes, the
// influence weight of the weighted path transforms and the path transforms
// themselves over plain node arrays. Free functions on plain values, single
// precision, with no state of their own: the editor owns all state.
#pragma once

#include <sparkweave/sparkweave.h>
#include <vorn_vulkan/vorn.h>

#include <cmath>

namespace fyr_editor {

// A gizmo axis or ring: 3 X (first ring, Start Side), 4 Y (second ring,
// End Side), 5 Z (third ring), 6 none.
using GizmoAxis = i32;

// Small vector arithmetic over vorn_vec3.
inline vorn_vec3 V3(f32 x, f32 y, f32 z) { return {x, y, z}; }
inline vorn_vec3 operator+(vorn_vec3 a, vorn_vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline vorn_vec3 operator-(vorn_vec3 a, vorn_vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline vorn_vec3 operator*(vorn_vec3 a, f32 s) { return {a.x * s, a.y * s, a.z * s}; }
inline f32 Dot3(vorn_vec3 a, vorn_vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline vorn_vec3 Cross3(vorn_vec3 a, vorn_vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline f32 Length3(vorn_vec3 a) { return std::sqrt(Dot3(a, a)); }
inline f32 &Axis3(vorn_vec3 *v, i32 axis) { return axis == 0 ? v->x : axis == 1 ? v->y : v->z; }
// The unit world axis of gizmo axis 3, 4 or 5.
vorn_vec3 GizmoAxisDirection(GizmoAxis axis);

// The three unit axes of a selected path range: binormal (ring 3), normal
// (ring 4), tangent (ring 5).
struct PathNodeFrame {
    vorn_vec3 binormal;
    vorn_vec3 normal;
    vorn_vec3 tangent;
};
inline const vorn_vec3 &FrameAxis(const PathNodeFrame &frame, i32 k) {
    return k == 0 ? frame.binormal : k == 1 ? frame.normal : frame.tangent;
}

// A path's points as three arrays.
struct NodeArrays {
    f32 *x;
    f32 *y;
    f32 *z;
    vorn_vec3 At(i32 i) const { return {x[i], y[i], z[i]}; }
    void Set(i32 i, vorn_vec3 p) const { x[i] = p.x, y[i] = p.y, z[i] = p.z; }
};

// The nearest world axis (3 X, 4 Y, 5 Z) within `threshold` of the ray whose
// closest point lies within -0.05 L .. 1.05 L of the centre; ties go to the
// earlier axis; a ray parallel to an axis never picks it. 6 when none.
GizmoAxis PickGizmoAxis(vorn_vec3 origin, vorn_vec3 direction, vorn_vec3 centre, f32 length, f32 threshold);
// One ring: when the ray's hit of the ring's plane lies nearer the circle
// than `*best_distance`, that distance and `code` become the best.
void TestGizmoRing(vorn_vec3 origin, vorn_vec3 direction, vorn_vec3 normal, f32 radius, vorn_vec3 centre,
                   GizmoAxis code, f32 *best_distance, GizmoAxis *best_code);
// The three rings of a frame (codes 3, 4, 5), nearest within `threshold`;
// planes parallel to the ray or behind its origin are skipped. 6 when none.
GizmoAxis PickGizmoRing(vorn_vec3 origin, vorn_vec3 direction, vorn_vec3 centre, f32 radius, f32 threshold,
                        const PathNodeFrame &frame);
// The node nearest the unit ray within `threshold` (perpendicular distance),
// nodes behind the origin and `skip` left out, the lower index on ties;
// positions are `nodes` + `offset`. -1 when none.
i32 FindNearestNode(vorn_vec3 origin, vorn_vec3 direction, const NodeArrays &nodes, i32 count, vorn_vec3 offset,
                    f32 threshold, i32 skip);
// The parameter on the line Q + t d2 of its point closest to the line
// P + s d1; 0 for parallel lines.
f32 ClosestLineParameter(vorn_vec3 p, vorn_vec3 d1, vorn_vec3 q, vorn_vec3 d2);
// The two unit vectors across a ring normal: angle 0 lies along the first,
// angles grow towards the second (the ring drawing uses the same basis).
void RingBasis(vorn_vec3 normal, vorn_vec3 *e1, vorn_vec3 *e2);
// The angle in (-pi, pi] of the ray's hit of the ring's plane round the
// centre; 0 for a ray parallel to the plane.
f32 RingAngle(vorn_vec3 origin, vorn_vec3 direction, vorn_vec3 centre, vorn_vec3 normal);
// The frame of the range first..last at its middle from the curve's
// gradient; the identity frame for a vanishing gradient.
PathNodeFrame ComputePathNodeFrame(const NodeArrays &points, i32 count, i32 first, i32 last);
// Moves first..last by `delta` and drags the rest of the path along like a
// rope: every segment keeps its length from `source` (the points when the
// edit began), bending towards its old shape.
void ChainTranslatePathNodes(const NodeArrays &source, const NodeArrays &destination, i32 first, i32 last,
                             i32 count, vorn_vec3 delta);
// The weight of node i for a selection first..last and an influence of
// `influence` nodes either side: 1 inside, a smoothstep falloff outside;
// false when the node lies outside the influence. With `clamp_outside` a
// node outside the influence gets weight 0 and true.
bool InfluenceWeight(i32 i, i32 first, i32 last, i32 influence, f32 *weight, bool clamp_outside = false);
// Rodrigues' rotation of `point` about the unit axis through `centre`.
vorn_vec3 RotateAboutAxis(vorn_vec3 point, vorn_vec3 centre, vorn_vec3 axis, f32 angle);
// Uniform Catmull-Rom between nodes i + 1 and i + 2 of nodes i .. i + 3.
vorn_vec3 CatmullRomPoint(const f32 *x, const f32 *y, const f32 *z, i32 i, f32 t);

// --- Path transforms over node arrays ---------------------------------------
// Each reads `work` (the points when the drag or edit began, or the current
// points) and writes `points`, `count` nodes each; `range` first <= last.

// A weighted move of `delta` over first - K .. last + K.
void WeightedTranslateNodes(const NodeArrays &work, const NodeArrays &points, i32 count, i32 first, i32 last,
                            i32 influence, vorn_vec3 delta);
// Per-axis scale factors about `pivot` (path space); weighted: blended by
// the influence weight outside the range, nodes outside the influence
// restored from `work`.
void ScaleNodes(const NodeArrays &work, const NodeArrays &points, i32 count, i32 first, i32 last, i32 influence,
                bool weighted, vorn_vec3 factors, vorn_vec3 pivot);
// Rotation types of the rotate gizmo.
enum PathRotationType : i32 { kRotateWholePath = 0, kRotateWeighted = 1, kRotateSplit = 2 };
// Turns the nodes from `work` about `axis` through `pivot` by `angle`:
// whole path, weighted (smoothstep of the influence weight), or split (ring
// 3 turns the nodes before `first`, ring 4 the nodes after it; the others
// are restored).
void RotateNodes(const NodeArrays &work, const NodeArrays &points, i32 count, i32 first, i32 last, i32 influence,
                 i32 type, GizmoAxis split_ring, vorn_vec3 axis, vorn_vec3 pivot, f32 angle);

// --- Clicking path nodes ----------------------------------------------------
// The selection a click on the path's nodes changes.
struct NodeSelection {
    i32 first;   // -1 none
    i32 last;
    i32 anchor;  // Shift range anchor, -1 none
    i32 pivot;   // pivot node, -1 none
};
struct NodeClick {
    i32 node;            // the hovered node, -1 none
    i32 node_beneath;    // the nearest other node under the cursor, -1 none
    bool shift;
    bool ctrl;
    bool pivot_allowed;  // rotate or scale mode with the Transform tool open
};
// What a left click does to the selection. Returns true when the pivot
// moved to the clicked node (the selection kept).
bool ApplyNodeClick(NodeSelection *selection, const NodeClick &click);

}  // namespace fyr_editor
