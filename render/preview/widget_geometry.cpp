// The widget lists and shape builders (widget_geometry.h). Every append
// writes into mapped host memory after one capacity check; sines and
// cosines are computed per point.
#include "render/preview/widget_geometry.h"

#include <algorithm>
#include <cmath>

namespace fyr_editor {

namespace {

constexpr f32 kTwoPi = 6.28318531f;
constexpr f32 kPi = 3.14159265f;
// Compared with a plain length, not a squared one. Below it a vector counts as having no
// direction, which keeps the divisions by length in the two helpers that follow away from zero.
constexpr f32 kTinyDirection = 1e-8f;
constexpr i32 kRotateRingSegments = 48;
constexpr i32 kTranslateSegments = 16;
constexpr i32 kScaleSegments = 6;

// A unit direction; one without length is the y axis.
vorn_vec3 Direction(vorn_vec3 a) {
    // The fallback matters for shapes whose two ends coincide: a cone with its apex on its base
    // still gets a finite ring frame, and so finite vertices.
    const f32 length = vorn_LengthVec3(a);
    return length < kTinyDirection ? vorn_vec3{0.0f, 1.0f, 0.0f} : vorn_ScaleVec3(a, 1.0f / length);
}

// Two unit vectors across a unit direction.
struct RingFrame {
    vorn_vec3 u, v;
};
// The axis must already have unit length, since v is taken straight from the cross product and is
// not normalised; callers pass it through Direction first. The reference switches from y to x once
// the axis is within about 8 degrees of vertical, because the cross product of two nearly parallel
// vectors is too short to give a reliable u.
RingFrame FrameAround(vorn_vec3 axis) {
    const vorn_vec3 reference = std::fabs(axis.y) > 0.99f ? vorn_vec3{1.0f, 0.0f, 0.0f} : vorn_vec3{0.0f, 1.0f, 0.0f};
    const vorn_vec3 c = vorn_CrossProduct(axis, reference);
    const f32 length = vorn_LengthVec3(c);
    const vorn_vec3 u = length < kTinyDirection ? vorn_vec3{0.0f, 1.0f, 0.0f} : vorn_ScaleVec3(c, 1.0f / length);
    return {u, vorn_CrossProduct(axis, u)};
}

// Angle 0 lies at centre + u * radius and a quarter turn at centre + v * radius. The ring is a
// true circle only while u and v are perpendicular and of unit length, as FrameAround makes them.
vorn_vec3 RingPoint(vorn_vec3 centre, const RingFrame &frame, f32 radius, f32 angle) {
    const vorn_vec3 across = vorn_AddVec3(vorn_ScaleVec3(frame.u, std::cos(angle) * radius),
                                          vorn_ScaleVec3(frame.v, std::sin(angle) * radius));
    return vorn_AddVec3(centre, across);
}

// Room for a whole shape: `vertices` more vertices and `indices` more
// indices. A shape that does not fit is counted as dropped.
bool Reserve(WidgetMeshList *list, u32 vertices, u32 indices) {
    // Counts never exceed capacities, so the unsigned subtractions cannot wrap, whereas adding the
    // request to the count could overflow. Vertices and indices are tested together before either
    // is written, so a shape can't end up with vertices but no triangles.
    if (list->vertices && list->indices && list->vertex_capacity - list->vertex_count >= vertices &&
        list->index_capacity - list->index_count >= indices)
        return true;
    ++list->dropped;
    return false;
}

// Does no bounds check of its own: the caller must have reserved the vertex. The returned index
// counts from the start of the whole list, not of the shape, so triangles of many shapes can share
// one index buffer.
u32 PushVertex(WidgetMeshList *list, vorn_vec3 p, u32 color) {
    list->vertices[list->vertex_count] = WidgetVertex{{p.x, p.y, p.z}, color};
    return list->vertex_count++;
}

// Relies on Reserve in the same way as PushVertex, with three indices used per call.
void PushTriangle(WidgetMeshList *list, u32 a, u32 b, u32 c) {
    u32 *out = &list->indices[list->index_count];
    out[0] = a;
    out[1] = b;
    out[2] = c;
    list->index_count += 3;
}

// Expects a unit quaternion; any other length would distort the result. A quarter turn about y, q
// = (0, 0.707, 0) with w = 0.707, takes (1, 0, 0) as follows: t = (0, 0, -1.414), t * w = (0, 0,
// -1), q x t = (-1, 0, 0), and the sum is (0, 0, -1).
vorn_vec3 Rotate(fyr_quaternion q, vorn_vec3 v) {
    // v' = v + 2 w (q x v) + 2 q x (q x v), q the vector part.
    const vorn_vec3 axis = {q.x, q.y, q.z};
    const vorn_vec3 t = vorn_ScaleVec3(vorn_CrossProduct(axis, v), 2.0f);
    return vorn_AddVec3(vorn_AddVec3(v, vorn_ScaleVec3(t, q.w)), vorn_CrossProduct(axis, t));
}

vorn_vec3 Place(const PathPlacement &p, vorn_vec3 point) {
    if (!p.three_d) return vorn_AddVec3(point, p.world_offset);
    // Scaling comes before both rotations, so the factors act along the path's own axes. The local
    // offset is not scaled, but the second rotation turns it; the world offset is neither scaled
    // nor turned.
    const vorn_vec3 scaled = {point.x * p.scale.x, point.y * p.scale.y, point.z * p.scale.z};
    const vorn_vec3 local = vorn_AddVec3(Rotate(p.first_rotation, scaled), p.local_offset);
    return vorn_AddVec3(Rotate(p.second_rotation, local), p.world_offset);
}

// Joins each point to the one before.
struct Polyline {
    LineList *list;
    f32 width;
    u32 color;
    // False until the first point, which is only remembered: n points give n - 1 segments. Each
    // separate line needs a fresh Polyline, or it would be joined to the end of the previous one.
    bool started;
    vorn_vec3 last;
    void To(vorn_vec3 p) {
        if (started) AddLine(list, last, p, color, width);
        // Moves on even when AddLine dropped the segment, so a full list leaves a gap and never a
        // long segment bridging the missing points.
        last = p;
        started = true;
    }
};

const vorn_vec3 kAxes[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

}  // namespace

// The dragged test comes first, so an axis that is both dragged and hovered takes the dragged
// colour. An id that matches none of the tests falls through to the z colour.
u32 GizmoAxisColor(i32 axis, i32 hovered, i32 dragged) {
    if (axis == dragged) return kGizmoColorDragged;
    if (axis == hovered) return kGizmoColorHovered;
    return axis == kGizmoAxisX ? kGizmoColorX : axis == kGizmoAxisY ? kGizmoColorY : kGizmoColorZ;
}

WidgetLists BeginWidgetLists(WidgetGeometryBuffers *buffers, u32 frame_in_flight) {
    // The modulo lets callers pass a running frame number, and keeps the index inside the
    // per-frame buffer arrays.
    const u32 f = frame_in_flight % kFramesInFlight;
    WidgetLists lists = {};
    // A missing buffer gives a null pointer, and each capacity below is then 0, so the builders
    // count drops instead of writing.
    auto data = [](vorn_buffer *buffer) { return buffer ? vorn_BufferData(buffer) : nullptr; };
    lists.lines.segments = (WidgetSegment *)data(buffers->segments[f]);
    // The divisors here and below are the element sizes asserted in the header, and must change
    // with those structs. The division rounds down, so a partial element at the end of a buffer is
    // never used: 100 bytes hold 3 segments of 32.
    lists.lines.capacity = lists.lines.segments ? (u32)(vorn_BufferSize(buffers->segments[f]) / 32) : 0;
    lists.instances.instances = (WidgetInstance *)data(buffers->instances[f]);
    lists.instances.capacity = lists.instances.instances ? (u32)(vorn_BufferSize(buffers->instances[f]) / 28) : 0;
    lists.meshes.vertices = (WidgetVertex *)data(buffers->vertices[f]);
    lists.meshes.indices = (u32 *)data(buffers->indices[f]);
    lists.meshes.vertex_capacity = lists.meshes.vertices ? (u32)(vorn_BufferSize(buffers->vertices[f]) / 16) : 0;
    lists.meshes.index_capacity = lists.meshes.indices ? (u32)(vorn_BufferSize(buffers->indices[f]) / 4) : 0;
    return lists;
}

// Call it after the last builder, as the counts grow in the lists and reach the record only here.
// The record has one set of counts, not one per frame in flight, so it describes the lists ended
// last. The dropped counts are not carried over.
void EndWidgetLists(const WidgetLists &lists, WidgetGeometryBuffers *buffers) {
    buffers->segment_count = lists.lines.count;
    buffers->instance_count = lists.instances.count;
    buffers->vertex_count = lists.meshes.vertex_count;
    buffers->index_count = lists.meshes.index_count;
}

bool AddLine(LineList *list, vorn_vec3 start, vorn_vec3 end, u32 color, f32 width) {
    if (!list->segments || list->count >= list->capacity) {
        ++list->dropped;
        return false;
    }
    list->segments[list->count++] = WidgetSegment{{start.x, start.y, start.z}, {end.x, end.y, end.z}, color, width};
    return true;
}

bool AddSphereMarker(WidgetInstanceList *list, vorn_vec3 position, f32 size, u32 color) {
    if (!list->instances || list->count >= list->capacity) {
        ++list->dropped;
        return false;
    }
    list->instances[list->count++] = WidgetInstance{{position.x, position.y, position.z}, color, {size, size, size}};
    return true;
}

// The last point is computed at a full turn and falls on the first one up to rounding, which
// closes the ring. With 48 segments the points are 7.5 degrees apart.
void AddRingLines(LineList *list, vorn_vec3 centre, vorn_vec3 axis, f32 radius, f32 width, u32 color, i32 segments) {
    // Also guards the division by the segment count.
    if (segments <= 0) return;
    const RingFrame frame = FrameAround(Direction(axis));
    vorn_vec3 previous = RingPoint(centre, frame, radius, 0.0f);
    for (i32 i = 1; i <= segments; ++i) {
        const vorn_vec3 p = RingPoint(centre, frame, radius, (f32)i * kTwoPi / (f32)segments);
        AddLine(list, previous, p, color, width);
        previous = p;
    }
}

void AddRotateGizmoRings(LineList *list, vorn_vec3 centre, f32 size, i32 hovered, i32 dragged,
                         const vorn_vec3 axes[3]) {
    const f32 w = size * 0.02f;
    for (i32 a = 0; a < 3; ++a) {
        const i32 id = kGizmoAxisX + a;
        // Tests in the same order as GizmoAxisColor, so width and colour always show the same
        // state. For size 1 the widths are 0.02, 0.03 hovered and 0.04 dragged.
        const f32 width = id == dragged ? 2.0f * w : id == hovered ? 1.5f * w : w;
        AddRingLines(list, centre, axes[a], size, width, GizmoAxisColor(id, hovered, dragged), kRotateRingSegments);
    }
}

void AddBoxLines(LineList *list, vorn_vec3 c, vorn_vec3 h, f32 width, u32 color) {
    vorn_vec3 corner[8];
    // The bits of i choose the signs: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5 (binary 101)
    // is at +x, -y, +z. The edge table depends on this numbering: the two corners of an edge
    // differ in exactly one bit.
    for (u32 i = 0; i < 8; ++i)
        corner[i] = {c.x + ((i & 1) ? h.x : -h.x), c.y + ((i & 2) ? h.y : -h.y), c.z + ((i & 4) ? h.z : -h.z)};
    // The face at minimum z, the face at maximum z, the edges joining them.
    static const u8 kEdges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7},
                                     {7, 6}, {6, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (const auto &edge : kEdges) AddLine(list, corner[edge[0]], corner[edge[1]], color, width);
}

bool AddConeMesh(WidgetMeshList *list, vorn_vec3 base, vorn_vec3 apex, f32 radius, u32 color, i32 segments) {
    if (segments <= 0) return false;
    const u32 n = (u32)segments;
    // The amounts must match the pushes below exactly, since those are unchecked. Each segment
    // makes a side and a base triangle, 6 indices; 16 segments take 18 vertices and 96 indices.
    if (!Reserve(list, n + 2, 6 * n)) return false;
    const RingFrame frame = FrameAround(Direction(vorn_SubVec3(apex, base)));
    const u32 tip = PushVertex(list, apex, color);
    const u32 centre = PushVertex(list, base, color);
    const u32 ring = list->vertex_count;
    for (u32 i = 0; i < n; ++i) PushVertex(list, RingPoint(base, frame, radius, (f32)i * kTwoPi / (f32)n), color);
    for (u32 i = 0; i < n; ++i) {
        // Wraps the last segment back to ring vertex 0, so the seam needs no duplicate vertex.
        const u32 j = (i + 1) % n;
        PushTriangle(list, tip, ring + i, ring + j);
        PushTriangle(list, centre, ring + j, ring + i);
    }
    return true;
}

bool AddCylinderMesh(WidgetMeshList *list, vorn_vec3 start, vorn_vec3 end, f32 radius, u32 color, i32 segments) {
    if (segments <= 0) return false;
    const u32 n = (u32)segments;
    // Each segment makes four triangles, two for the side and one for each cap, hence 12 indices.
    // Six segments take 14 vertices and 72 indices. Caps and side can share the ring vertices
    // because a vertex carries only a position and a colour, no normal.
    if (!Reserve(list, 2 * n + 2, 12 * n)) return false;
    const RingFrame frame = FrameAround(Direction(vorn_SubVec3(end, start)));
    const u32 s = PushVertex(list, start, color);
    const u32 e = PushVertex(list, end, color);
    const u32 sr = list->vertex_count;
    for (u32 i = 0; i < n; ++i) PushVertex(list, RingPoint(start, frame, radius, (f32)i * kTwoPi / (f32)n), color);
    const u32 er = list->vertex_count;
    for (u32 i = 0; i < n; ++i) PushVertex(list, RingPoint(end, frame, radius, (f32)i * kTwoPi / (f32)n), color);
    for (u32 i = 0; i < n; ++i) {
        const u32 j = (i + 1) % n;
        PushTriangle(list, sr + i, er + i, er + j);
        PushTriangle(list, sr + i, er + j, sr + j);
        PushTriangle(list, s, sr + j, sr + i);
        PushTriangle(list, e, er + i, er + j);
    }
    return true;
}

bool AddSphereMesh(WidgetMeshList *list, vorn_vec3 c, f32 r, u32 color, i32 rings, i32 sectors) {
    if (rings < 2 || sectors < 3) return false;
    const u32 R = (u32)rings, S = (u32)sectors;
    // The poles are single vertices, which leaves R - 1 rows of S between them. Two fans of S
    // triangles and R - 2 bands of 2S add up to 2S(R - 1) triangles. For R = 4 and S = 8 that is
    // 26 vertices and 48 triangles, or 144 indices.
    if (!Reserve(list, (R - 1) * S + 2, 6 * S * (R - 1))) return false;
    const u32 top = PushVertex(list, vorn_AddVec3(c, {0.0f, r, 0.0f}), color);
    const u32 row0 = list->vertex_count;
    for (u32 i = 1; i < R; ++i) {
        // Measured from the top pole, with 0 and pi left out because the pole vertices stand
        // there. R = 4 gives rows at 45, 90 and 135 degrees.
        const f32 phi = (f32)i * kPi / (f32)R;
        for (u32 j = 0; j < S; ++j) {
            const f32 theta = (f32)j * kTwoPi / (f32)S;
            const vorn_vec3 offset = {std::cos(theta) * std::sin(phi) * r, std::cos(phi) * r,
                                      std::sin(theta) * std::sin(phi) * r};
            PushVertex(list, vorn_AddVec3(c, offset), color);
        }
    }
    const u32 bottom = PushVertex(list, vorn_SubVec3(c, {0.0f, r, 0.0f}), color);
    // Relies on the rows having been pushed one after another from row0. The modulo makes column S
    // the same vertex as column 0, so callers can pass j + 1 freely.
    auto at = [&](u32 row, u32 j) { return row0 + row * S + j % S; };
    for (u32 j = 0; j < S; ++j) PushTriangle(list, top, at(0, j), at(0, j + 1));
    // Joins each row to the next; with R = 2 there is just one row and the loop does not run,
    // leaving the two fans.
    for (u32 k = 0; k + 2 < R; ++k)
        for (u32 j = 0; j < S; ++j) {
            PushTriangle(list, at(k, j), at(k + 1, j), at(k + 1, j + 1));
            PushTriangle(list, at(k, j), at(k + 1, j + 1), at(k, j + 1));
        }
    for (u32 j = 0; j < S; ++j) PushTriangle(list, bottom, at(R - 2, j + 1), at(R - 2, j));
    return true;
}

// Shaft and cone are reserved separately, so a nearly full list can keep one and drop the other.
// All three axes together need 156 vertices and 864 indices.
void AddTranslateGizmo(WidgetMeshList *list, vorn_vec3 position, f32 size, i32 hovered, i32 dragged) {
    for (i32 a = 0; a < 3; ++a) {
        const u32 color = GizmoAxisColor(kGizmoAxisX + a, hovered, dragged);
        const vorn_vec3 tip = vorn_AddVec3(position, vorn_ScaleVec3(kAxes[a], size));
        const f32 length = vorn_LengthVec3(vorn_SubVec3(tip, position));
        // Skips an axis without extent, which would otherwise use up room in the list for shapes
        // that have no size.
        if (length < 1e-6f) continue;
        const f32 shaft = std::fmax(0.0f, length - 0.15f * size);
        const vorn_vec3 shaft_end =
            vorn_AddVec3(position, vorn_ScaleVec3(Direction(vorn_SubVec3(tip, position)), shaft));
        if (shaft > 0.0f) AddCylinderMesh(list, position, shaft_end, 0.02f * size, color, kTranslateSegments);
        AddConeMesh(list, shaft_end, tip, 0.06f * size, color, kTranslateSegments);
    }
}

// The shafts go to the triangle list and the cubes to the line list, so either can be dropped
// without the other. The whole gizmo takes 42 vertices, 216 indices and 36 segments.
void AddScaleGizmo(LineList *lines, WidgetMeshList *meshes, vorn_vec3 position, f32 size, i32 hovered, i32 dragged) {
    const f32 half = 0.04f * size;
    for (i32 a = 0; a < 3; ++a) {
        const u32 color = GizmoAxisColor(kGizmoAxisX + a, hovered, dragged);
        const vorn_vec3 end = vorn_AddVec3(position, vorn_ScaleVec3(kAxes[a], size));
        AddCylinderMesh(meshes, position, end, 0.02f * size, color, kScaleSegments);
        AddBoxLines(lines, end, {half, half, half}, 0.015f * size, color);
    }
}

// A Catmull-Rom span runs between its two middle nodes: t = 0 is node span + 1 and t = 1 is node
// span + 2. So n nodes make n - 3 spans, and the first and last nodes only shape the curve. The
// caller must keep span within 0 to n - 4, as the next three nodes are read too.
vorn_vec3 PathCurvePoint(const PathNodes &nodes, i32 span, f32 t) {
    const fyr_vec3 p = fyr__catmull_rom_3d_soa(nodes.x, nodes.y, nodes.z, (u32)span, t);
    return {p.x, p.y, p.z};
}

void AddPathCurveLines(LineList *list, const PathNodes &nodes, vorn_vec3 offset, f32 width, u32 color,
                       i32 samples_per_span, i32 first_node, i32 last_node) {
    const i32 n = nodes.count;
    if (n < 4 || samples_per_span <= 0) return;
    const i32 c = last_node < 0 ? n - 1 : last_node;
    const i32 i0 = std::min(n - 4, std::max(0, first_node - 1)), i1 = std::min(c, n - 4);
    if (i0 > i1) return;
    Polyline line = {list, width, color, false, {}};
    // Sampling stops short of t = 1, since that point is the next span's t = 0 and would be added
    // twice. A whole path of 6 nodes with 10 samples has spans 0 to 2: 30 samples and the closing
    // node 4, joined by 30 segments.
    for (i32 span = i0; span <= i1; ++span)
        for (i32 s = 0; s < samples_per_span; ++s)
            line.To(vorn_AddVec3(PathCurvePoint(nodes, span, (f32)s / (f32)samples_per_span), offset));
    const i32 end = c < n - 1 ? c : n - 2;
    line.To(vorn_AddVec3(vorn_vec3{nodes.x[end], nodes.y[end], nodes.z[end]}, offset));
}

void AddPathShapeLines(LineList *list, const PathNodes &nodes, f32 arc_angle, f32 start_angle,
                       const PathPlacement &placement, f32 width, u32 color, i32 arc_segments, i32 rings) {
    const i32 n = nodes.count;
    // Written as a negated comparison so that a NaN angle is rejected as well.
    if (n < 4 || !(arc_angle >= 0.001f) || arc_segments <= 0 || rings <= 0) return;
    for (i32 i = 0; i <= rings; ++i) {
        // Spreads the rings evenly over the n - 3 spans; the whole part is the span and the
        // fraction is t. With 6 nodes and 4 rings the step is 0.75, so ring 3 falls at 2.25, which
        // is span 2 at t = 0.25.
        const f32 along = (f32)i * (f32)(n - 3) / (f32)rings;
        i32 f = (i32)std::floor(along);
        f32 g = along - (f32)f;
        // The last ring lands on n - 3, one past the final span, and is moved to the end of that
        // span. In the example above, 3.0 becomes span 2 at t = 1.
        if (f >= n - 3) f = n - 4, g = 1.0f;
        const vorn_vec3 p = PathCurvePoint(nodes, f, g);
        const f32 rho = std::sqrt(p.x * p.x + p.z * p.z);
        // A point on the vertical axis would sweep an arc of no radius, so its ring is left out.
        if (rho < 1e-6f) continue;
        // Each arc begins at the point's own angle round the axis, so with a start angle of 0 its
        // first point lies on the path itself.
        const f32 start = std::atan2(p.z, p.x) + start_angle;
        Polyline arc = {list, width, color, false, {}};
        for (i32 j = 0; j <= arc_segments; ++j) {
            const f32 angle = start + (f32)j * arc_angle / (f32)arc_segments;
            // The sweep is done in the path's own space and placed afterwards, so it turns about
            // the path's y axis wherever the placement puts it.
            arc.To(Place(placement, {std::cos(angle) * rho, p.y, std::sin(angle) * rho}));
        }
    }
}

void AddPathNodeLines(LineList *list, const PathNodes &nodes, f32 extrusion, const PathPlacement &placement,
                      f32 width, u32 color, i32 samples_per_span) {
    const i32 n = nodes.count;
    // A NaN extrusion fails this test too, and nothing is drawn.
    if (n < 4 || !(extrusion >= 1e-6f) || samples_per_span <= 0) return;
    for (const f32 shift : {0.5f * extrusion, -0.5f * extrusion}) {
        Polyline line = {list, width, color, false, {}};
        for (i32 span = 0; span <= n - 4; ++span)
            for (i32 s = 0; s < samples_per_span; ++s) {
                vorn_vec3 p = PathCurvePoint(nodes, span, (f32)s / (f32)samples_per_span);
                // Shifted before placing, so with the 3D flag the scale and rotations act on the
                // extrusion as well, and the copies part along the path's own x axis.
                p.x += shift;
                line.To(Place(placement, p));
            }
        // Node n - 2 is where the last span ends at t = 1, a point the sampling above leaves out.
        line.To(Place(placement, {nodes.x[n - 2] + shift, nodes.y[n - 2], nodes.z[n - 2]}));
    }
}

}  // namespace fyr_editor
