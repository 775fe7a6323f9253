// The viewport's picking and transform maths (viewport_maths.h).
#include "editor/viewport/viewport_maths.h"

#include <algorithm>

#include "editor/paths/path_nodes.h"

namespace fyr_editor {

namespace {

// Does the ray geometry and node transforms behind the viewport's gizmos. The pickers start from a
// threshold and let each closer candidate lower it, so the nearest wins and the earlier one keeps
// a tie. ClosestLineParameter and RingAngle turn a ray into a position along an axis or an angle
// round a ring, and callers subtract the value at the grab. The rest works out a range's frame and
// moves, weights or interpolates points; nothing is kept between calls.
constexpr f32 kParallelAxis = 1e-10f;
constexpr f32 kParallelPlane = 1e-8f;
constexpr f32 kFarAway = 1e10f;
constexpr f32 kTinyTangent = 1e-6f;

f32 Smoothstep(f32 u) { return (3.0f - 2.0f * u) * u * u; }

// The distance between the ray and the axis line M + t A, and t.
f32 AxisDistance(vorn_vec3 o, vorn_vec3 d, vorn_vec3 m, vorn_vec3 a, f32 *t) {
    // The formula leaves out the squared length of `a`, so `a` must be a unit vector; `t` is then
    // a distance along the axis.
    const f32 aa = Dot3(d, d), b = Dot3(d, a), den = aa - b * b;
    const vorn_vec3 w = o - m;
    const f32 e = Dot3(w, a), dd = Dot3(w, d);
    // `den` tends to zero as the lines become parallel. The huge distance returned fails the
    // caller's threshold test, so such an axis is not picked.
    if (std::fabs(den) < kParallelAxis) {
        *t = 0.0f;
        return kFarAway;
    }
    const f32 s = (b * e - dd) / den;
    *t = (aa * e - b * dd) / den;
    return Length3((o + d * s) - (m + a * *t));
}

}  // namespace

vorn_vec3 GizmoAxisDirection(GizmoAxis axis) {
    if (axis == 3) return {1.0f, 0.0f, 0.0f};
    if (axis == 4) return {0.0f, 1.0f, 0.0f};
    if (axis == 5) return {0.0f, 0.0f, 1.0f};
    return {0.0f, 0.0f, 0.0f};
}

GizmoAxis PickGizmoAxis(vorn_vec3 origin, vorn_vec3 direction, vorn_vec3 centre, f32 length, f32 threshold) {
    GizmoAxis best_axis = 6;
    f32 best = threshold;
    for (GizmoAxis axis = 3; axis <= 5; ++axis) {
        f32 t = 0.0f;
        const f32 distance = AxisDistance(origin, direction, centre, GizmoAxisDirection(axis), &t);
        // With length 2 the closest point may lie from -0.1 to 2.1, a little past either end. The
        // negated comparison also rejects a NaN distance.
        if (t < -0.05f * length || t > 1.05f * length || !(distance < best)) continue;
        best = distance;
        best_axis = axis;
    }
    return best_axis;
}

void TestGizmoRing(vorn_vec3 origin, vorn_vec3 direction, vorn_vec3 normal, f32 radius, vorn_vec3 centre,
                   GizmoAxis code, f32 *best_distance, GizmoAxis *best_code) {
    const f32 den = Dot3(normal, direction);
    if (std::fabs(den) < kParallelPlane) return;
    const f32 t = Dot3(centre - origin, normal) / den;
    if (t < 0.0f) return;
    // The error is measured in the ring's plane from the circle, not the disc: a hit 2.1 from the
    // centre of a ring of radius 2 has error 0.1, and one at the centre has error 2.
    const f32 error = std::fabs(Length3(origin + direction * t - centre) - radius);
    if (!(error < *best_distance)) return;
    *best_distance = error;
    *best_code = code;
}

GizmoAxis PickGizmoRing(vorn_vec3 origin, vorn_vec3 direction, vorn_vec3 centre, f32 radius, f32 threshold,
                        const PathNodeFrame &frame) {
    f32 best = threshold;
    GizmoAxis code = 6;
    for (i32 k = 0; k < 3; ++k) TestGizmoRing(origin, direction, FrameAxis(frame, k), radius, centre, 3 + k, &best, &code);
    return code;
}

i32 FindNearestNode(vorn_vec3 origin, vorn_vec3 direction, const NodeArrays &nodes, i32 count, vorn_vec3 offset,
                    f32 threshold, i32 skip) {
    i32 found = -1;
    f32 best = threshold;
    for (i32 i = 0; i < count; ++i) {
        if (i == skip) continue;
        const vorn_vec3 p = nodes.At(i) + offset;
        // This is the distance along the ray only if `direction` has unit length; the
        // perpendicular distance below relies on it.
        const f32 t = Dot3(p - origin, direction);
        if (t < 0.0f) continue;
        const f32 distance = Length3(origin + direction * t - p);
        if (!(distance < best)) continue;
        best = distance;
        found = i;
    }
    return found;
}

f32 ClosestLineParameter(vorn_vec3 p, vorn_vec3 d1, vorn_vec3 q, vorn_vec3 d2) {
    const f32 a = Dot3(d1, d1), b = Dot3(d1, d2), c = Dot3(d2, d2), den = a * c - b * b;
    if (std::fabs(den) < kParallelAxis) return 0.0f;
    const vorn_vec3 w = p - q;
    // Solves for the point on the second line alone. With d2 of unit length the result is a
    // distance, which is how the emitter drag uses it.
    return (Dot3(w, d2) * a - Dot3(w, d1) * b) / den;
}

void RingBasis(vorn_vec3 normal, vorn_vec3 *e1, vorn_vec3 *e2) {
    // A normal close to Y would make the cross product nearly vanish, so X serves as the reference
    // there.
    const vorn_vec3 reference = std::fabs(normal.y) > 0.99f ? V3(1.0f, 0.0f, 0.0f) : V3(0.0f, 1.0f, 0.0f);
    const vorn_vec3 across = Cross3(normal, reference);
    *e1 = Length3(across) < kParallelPlane ? V3(0.0f, 1.0f, 0.0f) : across * (1.0f / Length3(across));
    *e2 = Cross3(normal, *e1);
}

f32 RingAngle(vorn_vec3 origin, vorn_vec3 direction, vorn_vec3 centre, vorn_vec3 normal) {
    const f32 den = Dot3(normal, direction);
    if (std::fabs(den) < kParallelPlane) return 0.0f;
    const f32 t = Dot3(centre - origin, normal) / den;
    // `t` may be negative here, unlike in TestGizmoRing, so a drag keeps getting an angle when the
    // plane is met behind the origin.
    const vorn_vec3 h = origin + direction * t - centre;
    vorn_vec3 e1, e2;
    RingBasis(normal, &e1, &e2);
    return std::atan2(Dot3(h, e2), Dot3(h, e1));
}

PathNodeFrame ComputePathNodeFrame(const NodeArrays &points, i32 count, i32 first, i32 last) {
    const i32 m = (first + last) / 2;
    // An odd span has its middle between two nodes: 2..5 gives m = 3 and f = 0.5, while 2..4 gives
    // m = 3 and f = 0.
    const f32 f = 0.5f * (f32)((last - first) % 2);
    const fyr_vec3 g = PathGradientAt(points.x, points.y, points.z, count, m, f);
    vorn_vec3 t = {g.x, g.y, g.z};
    if (Length3(t) < kTinyTangent) return {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    t = t * (1.0f / Length3(t));
    const vorn_vec3 reference = std::fabs(t.y) > 0.99f ? V3(1.0f, 0.0f, 0.0f) : V3(0.0f, 1.0f, 0.0f);
    vorn_vec3 b = Cross3(t, reference);
    if (Length3(b) > kTinyTangent) b = b * (1.0f / Length3(b));
    return {b, Cross3(b, t), t};
}

// Source and destination must be separate arrays: a follower needs its neighbour's old position
// after the new one has been written.
void ChainTranslatePathNodes(const NodeArrays &source, const NodeArrays &destination, i32 first, i32 last,
                             i32 count, vorn_vec3 delta) {
    first = std::max(first, 0);
    last = std::min(last, count - 1);
    for (i32 i = first; i <= last; ++i) destination.Set(i, source.At(i) + delta);
    // Each node follows its neighbour on the moved side at the old distance.
    auto follow = [&](i32 i, i32 neighbour) {
        const vorn_vec3 p = destination.At(neighbour), s = source.At(i);
        const f32 length = Length3(s - source.At(neighbour));
        const f32 now = Length3(s - p);
        // The node is pulled along the line from its new neighbour to its own old place. With
        // nodes at x = 0, 1, 2 and node 0 moved to 3, node 1 lands at 2. Node 2 then coincides
        // with its neighbour, has no direction, and takes its old segment instead, landing at 3.
        destination.Set(i, now > 1e-8f ? p + (s - p) * (length / now) : p + (s - source.At(neighbour)));
    };
    // Both loops run outwards from the selection, because each step reads the neighbour's finished
    // position.
    for (i32 i = last + 1; i < count; ++i) follow(i, i - 1);
    for (i32 i = first - 1; i >= 0; --i) follow(i, i + 1);
}

bool InfluenceWeight(i32 i, i32 first, i32 last, i32 influence, f32 *weight, bool clamp_outside) {
    if (i >= first && i <= last) {
        *weight = 1.0f;
        return true;
    }
    const i32 d = i < first ? first - i : i - last;
    // With an influence of 4 the node next to the selection has u = 0.75 and weight about 0.84; at
    // distance 4 u reaches 0 and the node counts as outside.
    f32 u = influence > 0 ? 1.0f - (f32)d / (f32)influence : 0.0f;
    if (u <= 0.0f) {
        *weight = 0.0f;
        if (!clamp_outside) return false;
        u = 0.0f;
    }
    *weight = Smoothstep(u);
    return true;
}

vorn_vec3 RotateAboutAxis(vorn_vec3 point, vorn_vec3 centre, vorn_vec3 axis, f32 angle) {
    const vorn_vec3 v = point - centre;
    const f32 c = std::cos(angle), s = std::sin(angle);
    // Splits v into parts along and across the axis, which holds only for a unit axis; a longer
    // one would also scale the point.
    return centre + v * c + Cross3(axis, v) * s + axis * (Dot3(axis, v) * (1.0f - c));
}

vorn_vec3 CatmullRomPoint(const f32 *x, const f32 *y, const f32 *z, i32 i, f32 t) {
    const f32 t2 = t * t, t3 = t2 * t;
    // At t = 0 only w1 is left, with value 2, and at t = 1 only w2, so after halving the curve
    // passes through nodes i + 1 and i + 2. Nodes i to i + 3 must exist.
    const f32 w0 = -t + 2.0f * t2 - t3, w1 = 2.0f - 5.0f * t2 + 3.0f * t3, w2 = t + 4.0f * t2 - 3.0f * t3,
              w3 = t3 - t2;
    auto mix = [&](const f32 *a) { return 0.5f * (a[i] * w0 + a[i + 1] * w1 + a[i + 2] * w2 + a[i + 3] * w3); };
    return {mix(x), mix(y), mix(z)};
}

}  // namespace fyr_editor
