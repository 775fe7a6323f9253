// The path overlay and the boxes and markers of the viewport
// (path_overlay.h).
#include "editor/viewport/path_overlay.h"

#include <algorithm>
#include <cmath>

namespace fyr_editor {

namespace {

// Turns a PathOverlayInput into lines, sphere markers and meshes appended to the caller's widget
// lists. AddPathOverlay is the entry for the path: it draws the curve and extrusion outline, then
// either the transform gizmo with its node points or the plain editing points, and last the
// hovered-node marker. Sizes and line widths there grow with camera distance above a floor, which
// keeps them visible from afar. The box and offset-marker functions stand apart from the path and
// take their scale from the caller. Nothing is kept between calls.
constexpr u32 kCurveColor = 0xc8ffc864;
// The curve's colour at half its alpha, so the selected stretch recedes behind the white preview.
// Colours are packed with alpha in the top byte, then blue, green and red.
constexpr u32 kCurveSelectedColor = 0x64ffc864;
constexpr u32 kPreviewColor = 0xc8ffffff;
constexpr u32 kOutlineColor = 0x3cffc864;
constexpr u32 kNodeColor = 0xffffc864;
constexpr u32 kEndNodeColor = 0xffffffff;
constexpr u32 kSelectedColor = 0xff32b4ff;
constexpr u32 kHoveredColor = 0xff50dcff;
constexpr u32 kBoxColor = 0x64ffffff;

f32 Distance(vorn_vec3 a, vorn_vec3 b) { return Length3(a - b); }

void AddCurve(LineList *lines, const NodeArrays &nodes, i32 count, vorn_vec3 offset, f32 width, u32 color, i32 steps,
              i32 from, i32 to) {
    const PathNodes view = {nodes.x, nodes.y, nodes.z, count};
    AddPathCurveLines(lines, view, offset, width, color, steps, from, to);
}

void AddCurves(LineList *lines, const PathOverlayInput &in, f32 width) {
    const i32 n = in.count, steps = PathCurveSteps(n);
    // The preview is used only when it has as many nodes as the path, because both are read with
    // the same index.
    const bool previewing = in.preview && in.preview_count == n && in.first >= 0 && in.last >= in.first;
    if (!previewing) {
        AddCurve(lines, in.display, n, in.effect, width, kCurveColor, steps, 0, n - 1);
        return;
    }
    // The pieces meet at the first and last selected nodes, leaving no gap. With ten nodes and 3
    // to 6 selected they run 0 to 3, 3 to 6 (faint) and 6 to 9; an empty end piece is skipped.
    if (in.first > 0) AddCurve(lines, in.display, n, in.effect, width, kCurveColor, steps, 0, in.first);
    AddCurve(lines, in.display, n, in.effect, width, kCurveSelectedColor, steps, in.first, in.last);
    if (in.last < n - 1) AddCurve(lines, in.display, n, in.effect, width, kCurveColor, steps, in.last, n - 1);
    // The tool's result, node by node through the curve builder.
    for (i32 i = 0; i + 1 < n; ++i) {
        // These are straight segments between neighbouring nodes, without the in-between samples
        // of the curves above.
        const vorn_vec3 a = V3(in.preview[i].x, in.preview[i].y, in.preview[i].z) + in.effect;
        const vorn_vec3 b = V3(in.preview[i + 1].x, in.preview[i + 1].y, in.preview[i + 1].z) + in.effect;
        AddLine(lines, a, b, kPreviewColor, width);
    }
}

void AddOutline(LineList *lines, const PathOverlayInput &in, f32 width) {
    // Built from the path-space points rather than the displayed ones, since the placement is
    // handed on to the shape builders. Extrusions of 0.001 or less draw nothing.
    const PathNodes nodes = {in.points.x, in.points.y, in.points.z, in.count};
    if (in.extrusion_type == 0 && in.arc_size > 0.001f)
        AddPathShapeLines(lines, nodes, in.arc_size, in.arc_offset, in.placement, 0.7f * width, kOutlineColor, 32, 8);
    else if (in.extrusion_type == 1 && in.extrusion > 0.001f)
        AddPathNodeLines(lines, nodes, in.extrusion, in.placement, 0.7f * width, kOutlineColor, 10);
}

// A first of -1 selects nothing, and neither does a last below the first.
bool Selected(const PathOverlayInput &in, i32 i) { return in.first >= 0 && i >= in.first && i <= in.last; }

void AddEditingNodePoints(WidgetInstanceList *points, const PathOverlayInput &in, f32 d) {
    // Half a percent of the camera distance: at 20 the base is 0.1, a selected or hovered node
    // 0.15 and a plain end node 0.125.
    const f32 base = std::max(0.003f, 0.005f * d);
    for (i32 i = 0; i < in.count; ++i) {
        const bool selected = Selected(in, i), hovered = i == in.hovered || i == in.menu_node;
        vorn_vec3 p = in.display.At(i);
        // Selected nodes follow the tool's preview, while the others stay where they are
        // displayed.
        if (selected && in.preview && in.preview_count == in.count) p = V3(in.preview[i].x, in.preview[i].y, in.preview[i].z);
        f32 size = selected || hovered ? 1.5f * base : base;
        // Selection wins over hover here; AddTransformNodePoints decides the other way round.
        u32 color = selected ? kSelectedColor : hovered ? kHoveredColor : kNodeColor;
        if (!selected && !hovered && (i == 0 || i == in.count - 1)) {
            color = kEndNodeColor;
            size *= 1.25f;
        }
        AddSphereMarker(points, p + in.effect, size, color);
    }
}

void AddRotateGizmo(LineList *lines, const PathOverlayInput &in) {
    const f32 r = std::clamp(0.1f * Distance(in.camera, in.pivot), 0.1f, 3.0f);
    if (in.rotation_type != kRotateSplit) {
        const vorn_vec3 axes[3] = {in.frame.binormal, in.frame.normal, in.frame.tangent};
        AddRotateGizmoRings(lines, in.pivot, r, in.hover_axis, in.drag_axis, axes);
        return;
    }
    const f32 a = 0.02f * r;
    const vorn_vec3 t = in.frame.tangent;
    // The split gizmo has two rings about the tangent, ring 3 set back and ring 4 set forward by
    // 0.3 of the radius so that they can be told apart.
    for (GizmoAxis ring = 3; ring <= 4; ++ring) {
        // The first node has nothing before it and the last nothing after it, so the ring for that
        // side is left out.
        if ((ring == 3 && in.first < 1) || (ring == 4 && in.first >= in.count - 1)) continue;
        const vorn_vec3 centre = ring == 3 ? in.pivot - t * (0.3f * r) : in.pivot + t * (0.3f * r);
        const u32 plain = ring == 3 ? 0xff3282e6 : 0xffe6a032;
        const bool dragged = in.drag_axis == ring, hovered = in.hover_axis == ring;
        AddRingLines(lines, centre, t, r, dragged ? 2.0f * a : hovered ? 1.5f * a : a,
                     dragged ? 0xff50f0ff : hovered ? 0xff32dcff : plain, 48);
    }
}

void AddTransformGizmo(WidgetLists *lists, const PathOverlayInput &in) {
    // Without a valid selection there is no gizmo to place, but the node points are still drawn.
    // Each mode passes on whether its current type spreads by influence, which sets the shading of
    // the points.
    const bool range = in.first >= 0 && in.first < in.count;
    const f32 size = std::clamp(0.1f * Distance(in.camera, in.pivot), 0.1f, 3.0f);
    if (in.gizmo_mode == 1) {
        AddTransformNodePoints(&lists->instances, in, in.rotation_type == kRotateWeighted);
        if (range) AddRotateGizmo(&lists->lines, in);
    } else if (in.gizmo_mode == 2) {
        AddTransformNodePoints(&lists->instances, in, in.scale_type == 1);
        if (range) AddScaleGizmo(&lists->lines, &lists->meshes, in.pivot, size, in.hover_axis, in.drag_axis);
    } else {
        AddTransformNodePoints(&lists->instances, in, in.translation_type != 1);
        if (range) AddTranslateGizmo(&lists->meshes, in.pivot, size, in.hover_axis, in.drag_axis);
    }
}

}  // namespace

// Aims at about 6000 samples in all: up to 600 nodes get 10 per span, 1000 nodes get 6, and beyond
// 3000 it is 1. The inner max avoids dividing by zero for an empty path.
i32 PathCurveSteps(i32 count) { return std::clamp(6000 / std::max(count, 1), 1, 10); }

// Uses v + 2w(a x v) + 2a x (a x v), with a the vector part, which saves building a matrix. It is
// a pure rotation only for a unit quaternion: w = z = 0.7071 turns (1, 0, 0) into (0, 1, 0).
vorn_vec3 RotateByQuaternion(fyr_quaternion q, vorn_vec3 v) {
    const vorn_vec3 axis = {q.x, q.y, q.z};
    const vorn_vec3 t = Cross3(axis, v) * 2.0f;
    return v + t * q.w + Cross3(axis, t);
}

void AddTransformNodePoints(WidgetInstanceList *points, const PathOverlayInput &in, bool weighted) {
    const f32 b = std::max(0.002f, 0.003f * Distance(in.camera, in.effect));
    const i32 last = std::max(in.first, in.last);
    for (i32 i = 0; i < in.count; ++i) {
        // Stays 0 without weighting or selection, which gives the smallest, light blue point.
        f32 w = 0.0f;
        if (weighted && in.first >= 0) InfluenceWeight(i, in.first, last, in.influence, &w, true);
        f32 size = (3.0f * b - b) * w + b;
        // At weight 0.5 the size is 2b, with red 177 and green 227. The weight must stay within 0
        // to 1, or a channel would spill into the next byte.
        u32 color = 0xff000000u | 255u << 16 | (u32)(200.0f + 55.0f * w) << 8 | (u32)(100.0f + 155.0f * w);
        if (Selected(in, i)) size = 3.0f * b, color = kSelectedColor;
        // Tested last, so a hovered node shows as hovered even when it is selected.
        if (i == in.hovered || i == in.menu_node) size = 3.0f * b, color = kHoveredColor;
        AddSphereMarker(points, in.points.At(i) + in.effect, size, color);
    }
}

void AddPathOverlay(WidgetLists *lists, const PathOverlayInput &in) {
    // Paths of fewer than four nodes draw nothing, the same limit PathGizmoPath sets for editing.
    if (in.count < 4 || !in.display.x || !in.points.x) return;
    const f32 d = Distance(in.camera, in.effect);
    if (in.outlines) {
        const f32 width = std::max(0.002f, 0.003f * d);
        AddCurves(&lists->lines, in, width);
        AddOutline(&lists->lines, in, width);
    }
    if (in.transform_open) AddTransformGizmo(lists, in);
    else if (in.node_editing) AddEditingNodePoints(&lists->instances, in, d);
    // While editing, an inner hovered node is already highlighted by AddEditingNodePoints. End
    // nodes still get the marker, which at 0.008 of the distance is slightly larger than their
    // 0.0075 point.
    const bool own_point = in.node_editing && !in.transform_open && in.hovered > 0 && in.hovered < in.count - 1;
    if (in.hovered >= 0 && in.hovered < in.count && !own_point) {
        vorn_vec3 p = in.display.At(in.hovered);
        if (Selected(in, in.hovered) && in.preview && in.preview_count == in.count)
            p = V3(in.preview[in.hovered].x, in.preview[in.hovered].y, in.preview[in.hovered].z);
        AddSphereMarker(&lists->instances, p + in.effect, std::max(0.005f, 0.008f * d), kHoveredColor);
    }
}

void AddOffsetMarker(LineList *lines, WidgetMeshList *mesh, vorn_vec3 origin, vorn_vec3 target, f32 size, f32 width) {
    AddLine(lines, origin, origin + V3(size, 0.0f, 0.0f), kGizmoColorX, width);
    AddLine(lines, origin, origin + V3(0.0f, size, 0.0f), kGizmoColorY, width);
    AddLine(lines, origin, origin + V3(0.0f, 0.0f, size), kGizmoColorZ, width);
    AddLine(lines, origin, target, kPreviewColor, width);
    AddSphereMesh(mesh, target, 0.08f * size, kPreviewColor, 6, 8);
}

namespace {

bool CornerPlusX(i32 i) { return i == 1 || i == 2 || i == 5 || i == 6; }
bool CornerPlusY(i32 i) { return i == 2 || i == 3 || i == 6 || i == 7; }

// Corner i of the box of half extents h (numbered 0 (-,-,-), 1 (+,-,-),
// 2 (+,+,-), 3 (-,+,-), then 4 to 7 the same at +z), in the box's own frame.
vorn_vec3 BoxCorner(vorn_vec3 h, bool flat, i32 i) {
    // A flat box has z = 0 throughout, so corners 4 to 7 fall on 0 to 3 and the callers stop after
    // the first four.
    return {CornerPlusX(i) ? h.x : -h.x, CornerPlusY(i) ? h.y : -h.y, flat ? 0.0f : (i >= 4 ? h.z : -h.z)};
}

// How a box is drawn: its edges in one colour, and fading corner ticks
// whose alpha runs up to `tick_alpha` in the colour `tick_rgb`.
struct BoxStyle {
    u32 edge_color;
    // The peak alpha, 0 to 255, reached once the box is large enough.
    u32 tick_alpha;
    // Its top byte is masked off, so a full colour can be passed.
    u32 tick_rgb;
};

void AddBoxEdges(LineList *lines, vorn_vec3 h, bool flat, f32 size, vorn_vec3 centre, fyr_quaternion q, u32 color) {
    vorn_vec3 corner[8];
    for (i32 i = 0; i < 8; ++i) corner[i] = centre + RotateByQuaternion(q, BoxCorner(h, flat, i));
    // The order matters: the four edges at -z come first, so a flat box can stop after them; then
    // the four at +z and the four joining the two.
    static const u8 kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                     {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (i32 e = 0; e < (flat ? 4 : 12); ++e)
        AddLine(lines, corner[kEdges[e][0]], corner[kEdges[e][1]], color, 0.005f * size);
}

// The ticks fade in with the box's size: none for a box without extent,
// faint and short ones for a small box.
void AddBoxTicks(LineList *lines, vorn_vec3 h, bool flat, f32 size, vorn_vec3 centre, fyr_quaternion q,
                 const BoxStyle &style) {
    const f32 largest = flat ? std::max(h.x, h.y) : std::max({h.x, h.y, h.z});
    // Written as a negation so that a NaN extent also ends here.
    if (!(largest > 0.0f)) return;
    // Full strength starts at a half extent of 5% of size. With size 10 and a largest half extent
    // of 0.25, o is 0.5, so an alpha of 200 becomes 100 and the ticks are 0.225 long.
    const f32 o = std::min(1.0f, largest / (0.05f * size));
    const u32 alpha = (u32)((f32)style.tick_alpha * o) & 0xffu;
    const f32 length = 0.045f * size * o;
    if (alpha == 0 || !(length > 1e-5f)) return;
    const u32 color = alpha << 24 | (style.tick_rgb & 0xffffffu);
    for (i32 i = 0; i < (flat ? 4 : 8); ++i) {
        const vorn_vec3 local = BoxCorner(h, flat, i);
        // Capped at the half extent, so ticks from two neighbouring corners meet at the middle of
        // an edge at most.
        const f32 tx = std::min(length, h.x), ty = std::min(length, h.y), tz = std::min(length, h.z);
        // Each step points inward from its corner, hence the minus sign on the plus side.
        const vorn_vec3 steps[3] = {{CornerPlusX(i) ? -tx : tx, 0.0f, 0.0f},
                                    {0.0f, CornerPlusY(i) ? -ty : ty, 0.0f},
                                    {0.0f, 0.0f, i >= 4 ? -tz : tz}};
        for (i32 a = 0; a < (flat ? 2 : 3); ++a)
            AddLine(lines, centre + RotateByQuaternion(q, local), centre + RotateByQuaternion(q, local + steps[a]),
                    color, 0.012f * size);
    }
}

}  // namespace

void AddOrientedBoxLines(LineList *lines, vorn_vec3 h, bool flat, f32 size, vorn_vec3 centre, fyr_quaternion q) {
    AddBoxEdges(lines, h, flat, size, centre, q, kBoxColor);
    AddBoxTicks(lines, h, flat, size, centre, q, {kBoxColor, 200u, 0xffffffu});
}

void AddBoundsBoxLines(LineList *lines, vorn_vec3 a, vorn_vec3 b, f32 size, u32 color) {
    // The corners may come in any order; sorting them keeps the half extents from going negative,
    // which the tick lengths depend on. Corners (4, 0, 0) and (0, 2, 6) give centre (2, 1, 3) and
    // half extents (2, 1, 3).
    const vorn_vec3 lo = {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
    const vorn_vec3 hi = {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
    const vorn_vec3 centre = (lo + hi) * 0.5f, h = (hi - lo) * 0.5f;
    // The w component comes first, so this is no rotation.
    const fyr_quaternion identity = {1.0f, 0.0f, 0.0f, 0.0f};
    AddBoxEdges(lines, h, false, size, centre, identity, color);
    AddBoxTicks(lines, h, false, size, centre, identity, {color, color >> 24, color});
}

}  // namespace fyr_editor
