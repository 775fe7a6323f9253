// The viewport widgets as plain geometry: three bounded lists written
// straight into the mapped widget buffers of the current frame in flight
// (line segments for "Widget Line Pipeline", instances of the widget sphere
// for "Widget Mesh Pipeline", coloured triangles for "Widget Pipeline"), and
// the shape builders that fill them (rings, boxes, cones, cylinders,
// spheres, the translate, rotate and scale gizmos, path curves and their
// extrusion previews). What to draw, where and in which colour is the
// viewport's (editor/viewport/); the tone-mapping pass draws the lists.
//
// A full list drops whole shapes: a builder reserves everything a primitive
// needs (a segment, an instance, or a shape's vertices and indices) before
// writing, drops the primitive when it does not fit, and counts the drop.
// Nothing is ever written past a buffer.
#pragma once

#include <sparkweave/sparkweave.h>
#include <vorn_vulkan/vorn.h>

#include "render/preview/render_sets.h"

namespace fyr_editor {

// A line segment: 32 bytes, the line pipeline's instance.
struct WidgetSegment {
    f32 start[3];
    f32 end[3];
    u32 color;  // R8G8B8A8, red in the lowest byte
    f32 width;
};
static_assert(sizeof(WidgetSegment) == 32, "a widget segment is 32 bytes");

// An instance of the widget sphere: 28 bytes.
struct WidgetInstance {
    f32 position[3];
    u32 color;
    f32 scale[3];
};
static_assert(sizeof(WidgetInstance) == 28, "a widget instance is 28 bytes");

// A triangle vertex: 16 bytes.
struct WidgetVertex {
    f32 position[3];
    u32 color;
};
static_assert(sizeof(WidgetVertex) == 16, "a widget vertex is 16 bytes");

struct LineList {
    WidgetSegment *segments;
    u32 count;
    u32 capacity;
    u32 dropped;  // segments that did not fit
};

struct WidgetInstanceList {
    WidgetInstance *instances;
    u32 count;
    u32 capacity;
    u32 dropped;  // instances that did not fit
};

struct WidgetMeshList {
    WidgetVertex *vertices;
    u32 *indices;
    u32 vertex_count;
    u32 index_count;
    u32 vertex_capacity;
    u32 index_capacity;
    u32 dropped;  // shapes (or triangles of a path) that did not fit
};

// Gizmo axes.
enum GizmoAxisId : i32 {
    kGizmoAxisX = 3,
    kGizmoAxisY = 4,
    kGizmoAxisZ = 5,
    kGizmoAxisNone = 6,
};
constexpr u32 kGizmoColorX = 0xff3232e6;
constexpr u32 kGizmoColorY = 0xff32c832;
constexpr u32 kGizmoColorZ = 0xffe66432;
constexpr u32 kGizmoColorHovered = 0xff32b4ff;
constexpr u32 kGizmoColorDragged = 0xff32dcff;

// The colour of an axis: dragged, else hovered, else its own.
u32 GizmoAxisColor(i32 axis, i32 hovered, i32 dragged);

// The three lists over the current frame in flight's mapped buffers, empty;
// lists over buffers that do not exist have no capacity.
struct WidgetLists {
    LineList lines;
    WidgetInstanceList instances;
    WidgetMeshList meshes;
};
WidgetLists BeginWidgetLists(WidgetGeometryBuffers *buffers, u32 frame_in_flight);
// Stores the lists' counts in the buffers' record, for the tone-mapping
// pass to draw.
void EndWidgetLists(const WidgetLists &lists, WidgetGeometryBuffers *buffers);

// --- Primitives ---------------------------------------------------------------

// One segment; false (and counted) when the list is full.
bool AddLine(LineList *list, vorn_vec3 start, vorn_vec3 end, u32 color, f32 width);
// One sphere instance of scale (size, size, size).
bool AddSphereMarker(WidgetInstanceList *list, vorn_vec3 position, f32 size, u32 color);

// --- Shapes -------------------------------------------------------------------

// A ring of n segments round `axis` (any length; none: the y axis) in the
// plane through `centre` perpendicular to it, starting at angle 0.
void AddRingLines(LineList *list, vorn_vec3 centre, vorn_vec3 axis, f32 radius, f32 width, u32 color, i32 segments);
// The rotate gizmo: a 48-segment ring of radius `size` round each axis
// vector (ids 3, 4, 5), width size x 0.02 (doubled when dragged, x1.5 when
// hovered).
void AddRotateGizmoRings(LineList *list, vorn_vec3 centre, f32 size, i32 hovered, i32 dragged, const vorn_vec3 axes[3]);
// The 12 edges of the axis-aligned box.
void AddBoxLines(LineList *list, vorn_vec3 centre, vorn_vec3 half_extents, f32 width, u32 color);
// A solid cone from a base disc to the apex, n ring vertices (nothing for
// n <= 0): n + 2 vertices, 6n indices, all or nothing.
bool AddConeMesh(WidgetMeshList *list, vorn_vec3 base, vorn_vec3 apex, f32 radius, u32 color, i32 segments);
// A solid capped cylinder, n ring vertices at each end (nothing for n <= 0):
// 2n + 2 vertices, 12n indices, all or nothing.
bool AddCylinderMesh(WidgetMeshList *list, vorn_vec3 start, vorn_vec3 end, f32 radius, u32 color, i32 segments);
// A solid UV sphere of R rings and S sectors (nothing below 2 rings or 3
// sectors): (R - 1) S + 2 vertices, 6 S (R - 1) indices, all or nothing.
bool AddSphereMesh(WidgetMeshList *list, vorn_vec3 centre, f32 radius, u32 color, i32 rings, i32 sectors);
// The translate gizmo: per axis a shaft of 0.85 x size (cylinder, radius
// 0.02 x size, 16 segments) and a cone of 0.15 x size (radius 0.06 x size,
// 16 segments); nothing for a size of 0.
void AddTranslateGizmo(WidgetMeshList *list, vorn_vec3 position, f32 size, i32 hovered, i32 dragged);
// The scale gizmo: per axis a 6-segment cylinder of radius 0.02 x size to
// the end and a wire cube of half extent 0.04 x size at the end.
void AddScaleGizmo(LineList *lines, WidgetMeshList *meshes, vorn_vec3 position, f32 size, i32 hovered, i32 dragged);

// --- Paths --------------------------------------------------------------------

// A path's nodes as the builders read them.
struct PathNodes {
    const f32 *x;
    const f32 *y;
    const f32 *z;
    i32 count;
};
// The Catmull-Rom point of span `span` (nodes span..span+3) at t.
vorn_vec3 PathCurvePoint(const PathNodes &nodes, i32 span, f32 t);
// The curve as a polyline, k samples per span, from node b to node c (c < 0:
// the last), shifted by `offset`; nothing for fewer than 4 nodes.
void AddPathCurveLines(LineList *list, const PathNodes &nodes, vorn_vec3 offset, f32 width, u32 color,
                       i32 samples_per_span, i32 first_node, i32 last_node);

// How a path preview is placed: scale, then the first rotation, the local
// offset, the second rotation and the world offset with the 3D flag; only
// the world offset without it.
struct PathPlacement {
    vorn_vec3 scale;
    vorn_vec3 local_offset;
    fyr_quaternion first_rotation;
    fyr_quaternion second_rotation;
    bool three_d;
    vorn_vec3 world_offset;
};
// The path extruded round the vertical axis: n + 1 rings of m arc segments
// over the arc angle; nothing for fewer than 4 nodes or an arc below 0.001.
void AddPathShapeLines(LineList *list, const PathNodes &nodes, f32 arc_angle, f32 start_angle,
                       const PathPlacement &placement, f32 width, u32 color, i32 arc_segments, i32 rings);
// The path extruded along x: two copies shifted by +E/2 and -E/2; nothing
// for fewer than 4 nodes or E below 1e-6.
void AddPathNodeLines(LineList *list, const PathNodes &nodes, f32 extrusion, const PathPlacement &placement,
                      f32 width, u32 color, i32 samples_per_span);

}  // namespace fyr_editor
