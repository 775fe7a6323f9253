// The curve generators of the path tools: bend, spiral and wave previews
// (path_nodes.h).
#include <algorithm>
#include <cmath>

#include "editor/paths/path_nodes.h"
#include "editor/paths/path_vectors.h"

namespace fyr_editor {

namespace {

constexpr f32 kPi = 3.14159265358979f;
constexpr fyr_path_node kUp = {0.0f, 1.0f, 0.0f};

bool GeneratorRange(const PathNodeList &nodes, NodeRange r) {
    // At least one node must lie strictly between the ends: 2 to 4 passes, 2 to 3 does not. The
    // callers rely on this when they divide by last - first.
    return r.first >= 0 && r.last - r.first > 1 && r.last < (i32)nodes.size();
}

// The rigid turn that takes unit direction `from` to unit direction `to`.
struct Turn {
    fyr_path_node axis;
    // Cosine and sine of the turn angle. When `none` is set, Apply returns its vector unchanged
    // and does not read them.
    f32 c, s;
    bool none;
};

// Both directions must be unit vectors: then the length of the cross product is the sine and the
// dot product the cosine, and no angle has to be computed. The negated test also sends a NaN
// length to the `none` case.
Turn TurnBetween(fyr_path_node from, fyr_path_node to) {
    const fyr_path_node cross = Cross(from, to);
    const f32 length = Length(cross);
    if (!(length > 1e-8f)) return {kUp, 1.0f, 0.0f, true};
    return {cross * (1.0f / length), Dot(from, to), length, false};
}

fyr_path_node Apply(const Turn &turn, fyr_path_node v) {
    return turn.none ? v : RotateAbout(v, turn.axis, turn.c, turn.s);
}

fyr_path_node Direction(fyr_vec3 gradient) { return NormalizedOr(ToNode(gradient), 1e-8f, kUp); }

// Nodes after the range are turned about node[last] by `turn` and attached
// at preview[last].
void AttachAfter(const PathNodeList &nodes, i32 last, const Turn &turn, PathNodeList *preview) {
    // preview[last] must be final before this runs. It already contains the path offset, which is
    // how the offset reaches these nodes.
    for (size_t i = (size_t)last + 1; i < nodes.size(); ++i)
        (*preview)[i] = Apply(turn, nodes[i] - nodes[last]) + (*preview)[last];
}

// Nodes before the range keep their place.
void KeepBefore(const PathNodeList &nodes, fyr_path_node offset, i32 first, PathNodeList *preview) {
    for (i32 i = 0; i < first; ++i) (*preview)[i] = nodes[i] + offset;
}

// The turn from the path's direction at `index` to the preview's direction
// there, the preview's taken from its own points on the range side.
Turn EndTurn(const PathNodeList &nodes, const PathNodeList &preview, i32 index, bool at_start) {
    const fyr_path_node path_direction = Direction(NodesGradientAt(nodes, index, 0.0f));
    // Uses the neighbour inside the range, because the one outside may not have been written yet.
    // If the two points coincide, the fallback is the path's own direction, which gives no turn.
    const fyr_path_node step = at_start ? preview[index + 1] - preview[index] : preview[index] - preview[index - 1];
    return TurnBetween(path_direction, NormalizedOr(step, 1e-8f, path_direction));
}

}  // namespace

// Replaces the range with a circular arc that leaves node[first] along the path's direction there
// and turns by theta towards `d`. Nodes before the range only get the offset, and nodes after it
// are carried along by the end of the arc.
bool BendPreview(const PathNodeList &nodes, fyr_path_node offset, NodeRange r, const BendParameters &p,
                 PathNodeList *preview) {
    if (!GeneratorRange(nodes, r)) return false;
    const i32 n = (i32)nodes.size();
    preview->resize(nodes.size());
    for (i32 i = 0; i < n; ++i) (*preview)[i] = nodes[i] + offset;
    const fyr_path_node t = Direction(NodesGradientAt(nodes, r.first, 0.0f));
    // Close to vertical, the cross product with up would nearly vanish, so X is used as the
    // reference instead.
    const fyr_path_node reference = std::fabs(t.y) >= 0.99f ? fyr_path_node{1.0f, 0.0f, 0.0f} : kUp;
    const fyr_path_node normal = NormalizedOr(Cross(reference, t), 1e-6f, Cross(reference, t));
    const fyr_path_node binormal = Cross(t, normal);
    const f32 theta = std::sqrt(p.normal * p.normal + p.binormal * p.binormal);
    const f32 chord = Length(nodes[r.last] - nodes[r.first]);
    // Without a bend or a chord the preview stays the offset copy made above. This also keeps the
    // divisions by theta valid.
    if (chord <= 1e-6f || theta <= 1e-6f) return true;
    const fyr_path_node d = (normal * p.normal + binormal * p.binormal) * (1.0f / theta);
    // Makes the arc as long as the straight line between the end nodes: a chord of 10 bent by pi/2
    // gives a radius of about 6.37, and 6.37 * pi/2 is 10 again.
    const f32 radius = chord / theta;
    for (i32 i = r.first; i <= r.last; ++i) {
        const f32 phi = theta * (f32)(i - r.first) / (f32)(r.last - r.first);
        (*preview)[i] = nodes[r.first] + d * (radius * (1.0f - std::cos(phi))) + t * (radius * std::sin(phi)) + offset;
    }
    if (r.last < n - 1) {
        const fyr_path_node t2 = Direction(NodesGradientAt(nodes, r.last, 0.0f));
        // The tangent of the arc at phi = theta, to which the rest of the path is aligned.
        const fyr_path_node end_direction = t * std::cos(theta) + d * std::sin(theta);
        const fyr_path_node t3 = NormalizedOr(end_direction, 1e-8f, end_direction);
        AttachAfter(nodes, r.last, TurnBetween(t2, t3), preview);
    }
    return true;
}

namespace {

// The rotation taking +Y to the spiral's axis `d`.
fyr_path_node SpiralAxisTurn(fyr_path_node d, fyr_path_node local) {
    const fyr_path_node cross = Cross(kUp, d);
    const f32 length = Length(cross);
    // Parallel to Y there is no usable axis: up needs no turn, and down is a half turn about X.
    if (length <= 1e-6f) return d.y > 0.0f ? local : fyr_path_node{local.x, -local.y, -local.z};
    const f32 angle = std::acos(std::clamp(d.y, -1.0f, 1.0f));
    return RotateAbout(local, cross * (1.0f / length), std::cos(angle), std::sin(angle));
}

fyr_path_node SpiralPoint(const SpiralParameters &p, i32 k, i32 d) {
    const f32 u = (f32)k / (f32)d;
    // The value goes into cos and sin unscaled, so p.revolutions acts as the total angle in
    // radians.
    const f32 a = (f32)k * p.revolutions / (f32)d;
    f32 radius = p.start_radius + (p.end_radius - p.start_radius) * PathEasing(p.easing, u);
    // Scales the radius to zero at both ends and leaves it full at u = 0.5.
    if (p.spherical) radius *= std::sin(kPi * u);
    return {(std::cos(a) + p.radius_offset[0]) * radius, (f32)k * p.height / (f32)d,
            (std::sin(a) + p.radius_offset[1]) * radius};
}

void ShiftOutside(const PathNodeList &nodes, fyr_path_node offset, i32 from, i32 to, i32 end, PathNodeList *preview) {
    // How far node[end] moved in the preview beyond the plain offset. preview[end] must already be
    // written, and nodes outside the range then move by the same amount without turning.
    const fyr_path_node shift = (*preview)[end] - nodes[end] - offset;
    for (i32 i = from; i < to; ++i) (*preview)[i] = nodes[i] + offset + shift;
}

}  // namespace

bool SpiralPreview(const PathNodeList &nodes, fyr_path_node offset, NodeRange r, const SpiralParameters &p,
                   PathNodeList *preview) {
    if (!GeneratorRange(nodes, r)) return false;
    const i32 n = (i32)nodes.size(), d = r.last - r.first;
    preview->resize(nodes.size());
    // The spiral rises along the segment that leads into the range, or straight up when no node
    // comes before it.
    const fyr_path_node axis = r.first == 0 ? kUp : NormalizedOr(nodes[r.first] - nodes[r.first - 1], 0.0f, kUp);
    // The whole range is filled first, since both end steps below read their anchor points from
    // the preview.
    for (i32 k = 0; k <= d; ++k)
        (*preview)[r.first + k] = SpiralAxisTurn(axis, SpiralPoint(p, k, d)) + nodes[r.first] + offset;
    if (p.orientate && r.first > 0) {
        const Turn turn = EndTurn(nodes, *preview, r.first, true);
        for (i32 i = 0; i < r.first; ++i)
            (*preview)[i] = Apply(turn, nodes[i] - nodes[r.first]) + (*preview)[r.first];
    } else {
        ShiftOutside(nodes, offset, 0, r.first, r.first, preview);
    }
    if (p.orientate && r.last < n - 1) AttachAfter(nodes, r.last, EndTurn(nodes, *preview, r.last, false), preview);
    else ShiftOutside(nodes, offset, r.last + 1, n, r.last, preview);
    return true;
}

// Lays the range out on the straight line from its first to its last node and pushes each point
// sideways by a sine. The old positions between the ends are not used.
bool WavePreview(const PathNodeList &nodes, fyr_path_node offset, NodeRange r, const WaveParameters &p,
                 PathNodeList *preview) {
    if (!GeneratorRange(nodes, r)) return false;
    const i32 n = (i32)nodes.size();
    preview->resize(nodes.size());
    KeepBefore(nodes, offset, r.first, preview);
    const fyr_path_node a = nodes[r.first], v = nodes[r.last] - a;
    const fyr_path_node c = NormalizedOr(v, 1e-8f, kUp);
    const fyr_path_node reference = std::fabs(c.y) > 0.999f ? fyr_path_node{1.0f, 0.0f, 0.0f} : kUp;
    const fyr_path_node side = NormalizedOr(Cross(c, reference), 1e-8f, Cross(c, reference));
    for (i32 i = r.first; i <= r.last; ++i) {
        const f32 u = (f32)(i - r.first) / (f32)(r.last - r.first);
        // PathEasing returns 0 for a type it does not list, in which case the start value holds
        // over the whole range.
        const f32 f = p.start_frequency + (p.end_frequency - p.start_frequency) * PathEasing(p.frequency_easing, u);
        const f32 m = p.start_amplitude + (p.end_amplitude - p.start_amplitude) * PathEasing(p.amplitude_easing, u);
        // u * f counts full cycles: at f = 1 and u = 0.25 the sine is at its peak of 1.
        f32 s = std::sin(2.0f * kPi * u * f);
        // The arcsine turns the sine into a triangle wave, and p.zigzag blends towards it. For s =
        // 0.5 the triangle value is 1/3, so a zigzag of 0.5 gives about 0.417.
        if (p.zigzag > 0.0f) s += (std::asin(std::clamp(s, -1.0f, 1.0f)) * 2.0f / kPi - s) * p.zigzag;
        (*preview)[i] = a + v * u + side * (s * m) + offset;
    }
    // The last node may itself be displaced, so the nodes behind it follow its new place and
    // direction.
    if (r.last < n - 1) AttachAfter(nodes, r.last, EndTurn(nodes, *preview, r.last, false), preview);
    return true;
}

}  // namespace fyr_editor
