// The viewport widget lists and shape builders, on plain memory: capacities
// that drop whole primitives and count them (the 4097th instance, the 8193rd
// segment, a cone whose vertices or indices do not fit), rings that close
// and stay defined round the y axis, gizmo colours and sizes, and paths
// too short or arcs too small to draw.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "render/preview/widget_geometry.h"

namespace {

using namespace fyr_editor;

// Lists over vectors of the real capacities (or smaller ones).
struct Lists {
    // The three lists below hold raw pointers into these vectors, so the vectors must not be
    // resized once the constructor has run. Moving a Lists is fine, since a moved vector hands
    // over its buffer and the pointers still fit; a copy would point into the vectors of its
    // source.
    std::vector<WidgetSegment> segments;
    std::vector<WidgetInstance> instances;
    std::vector<WidgetVertex> vertices;
    std::vector<u32> indices;
    LineList lines{};
    WidgetInstanceList spheres{};
    WidgetMeshList meshes{};
    explicit Lists(u32 segment_capacity = kWidgetSegmentCapacity, u32 instance_capacity = kWidgetInstanceCapacity,
                   u32 vertex_capacity = kWidgetVertexCapacity, u32 index_capacity = kWidgetIndexCapacity)
        : segments(segment_capacity), instances(instance_capacity), vertices(vertex_capacity), indices(index_capacity) {
        // Each list starts with a count of 0 and a dropped count of 0. The mesh list has two
        // counts, then two capacities, in the order vertices, indices.
        lines = {segments.data(), 0, segment_capacity, 0};
        spheres = {instances.data(), 0, instance_capacity, 0};
        meshes = {vertices.data(), indices.data(), 0, 0, vertex_capacity, index_capacity, 0};
    }
};

struct CapacityCase {
    const char *name;
    // Takes a pointer so that a case can replace the default lists with smaller ones before it
    // fills them.
    std::function<void(Lists *)> fill;
    // The expected counts after the fill; dropped is the sum over all three lists, which is
    // unambiguous as a case fills just one of them.
    u32 segments, instances, vertices, indices, dropped;
};

TEST(WidgetGeometry, FullListsDropWholePrimitivesAndCountThem) {
    const vorn_vec3 o = {0, 0, 0}, up = {0, 1, 0};
    const CapacityCase cases[] = {
        {"4097 sphere markers",
         [&](Lists *l) {
             for (u32 i = 0; i < 4097; ++i) AddSphereMarker(&l->spheres, o, 1.0f, 0xffffffff);
         },
         0, 4096, 0, 0, 1},
        {"8193 segments",
         [&](Lists *l) {
             for (u32 i = 0; i < 8193; ++i) AddLine(&l->lines, o, up, 0xffffffff, 1.0f);
         },
         8192, 0, 0, 0, 1},
        {"16-segment cones up to the index capacity: 65536 / 96 = 682 whole cones",
         [&](Lists *l) {
             // A cone of 16 segments takes 18 vertices and 96 indices. After 682 cones 65472
             // indices are used and 64 are left, too few for the next, while only 12276 vertices
             // are taken.
             for (u32 i = 0; i < 683; ++i) AddConeMesh(&l->meshes, o, up, 1.0f, 0xffffffff, 16);
         },
         0, 0, 682 * 18, 682 * 96, 1},
        {"1-segment cones up to the vertex capacity: 16384 / 3 = 5461, the 16385th vertex is not written",
         [&](Lists *l) {
             // Here the vertices run out first: 5461 cones of 3 vertices use 16383 of 16384, and
             // the one vertex left must stay unused. The 32766 indices are far from their limit.
             for (u32 i = 0; i < 5462; ++i) AddConeMesh(&l->meshes, o, up, 1.0f, 0xffffffff, 1);
         },
         0, 0, 5461 * 3, 5461 * 6, 1},
        {"a cone that fits its vertices but not its 48 indices",
         [&](Lists *l) {
             *l = Lists(8192, 4096, 100, 40);
             // The 10 vertices would fit into 100, but the 48 indices do not fit into 40. Both
             // counts must stay 0, so the room is checked for both before either is written.
             AddConeMesh(&l->meshes, o, up, 1.0f, 0xffffffff, 8);
         },
         0, 0, 0, 0, 1},
        {"a cylinder into lists with room for exactly one",
         [&](Lists *l) {
             *l = Lists(8192, 4096, 2 * 6 + 2, 12 * 6);
             AddCylinderMesh(&l->meshes, o, up, 1.0f, 0xffffffff, 6);
             // The first cylinder fills both lists to the last element, which shows that an exact
             // fit is accepted; this second one is the drop.
             AddCylinderMesh(&l->meshes, o, up, 1.0f, 0xffffffff, 6);
         },
         0, 0, 14, 72, 1},
        {"a ring of 48 segments into a list with 40 left", [&](Lists *l) {
             *l = Lists(40);
             // A ring is not one primitive here: its segments are stored and dropped one by one,
             // so 40 are kept and 8 counted.
             AddRingLines(&l->lines, o, up, 1.0f, 1.0f, 0xffffffff, 48);
         },
         40, 0, 0, 0, 8},
    };
    for (const CapacityCase &c : cases) {
        SCOPED_TRACE(c.name);
        Lists lists;
        c.fill(&lists);
        EXPECT_EQ(lists.lines.count, c.segments);
        EXPECT_EQ(lists.spheres.count, c.instances);
        EXPECT_EQ(lists.meshes.vertex_count, c.vertices);
        EXPECT_EQ(lists.meshes.index_count, c.indices);
        EXPECT_EQ(lists.lines.dropped + lists.spheres.dropped + lists.meshes.dropped, c.dropped);
        // Indices count from the start of the shared vertex list, so a cone that was stored after
        // others must have its indices shifted by the vertices before it.
        for (u32 i = 0; i < lists.meshes.index_count; ++i)
            ASSERT_LT(lists.meshes.indices[i], lists.meshes.vertex_count) << "index " << i << " names a written vertex";
    }
}

TEST(WidgetGeometry, RingsCloseAndStayDefinedRoundTheYAxis) {
    // The axes include y itself, one that is not of unit length and one of length zero; the ring
    // must have finite points at the full radius for each.
    for (const vorn_vec3 axis : {vorn_vec3{0, 1, 0}, vorn_vec3{0, 0, 1}, vorn_vec3{1, 1, 0}, vorn_vec3{0, 0, 0}}) {
        Lists lists;
        AddRingLines(&lists.lines, {1, 2, 3}, axis, 2.0f, 1.0f, 0xffffffff, 48);
        ASSERT_EQ(lists.lines.count, 48u);
        const WidgetSegment &first = lists.segments[0], &last = lists.segments[47];
        for (u32 k = 0; k < 3; ++k) {
            // The end of segment 47 has to meet the start of segment 0, or the ring shows a gap.
            EXPECT_NEAR(last.end[k], first.start[k], 1e-5f);
            EXPECT_TRUE(std::isfinite(first.start[k]));
        }
        // The centre (1, 2, 3) is taken off, so that what is left is the distance from the centre.
        const f32 dx = first.start[0] - 1, dy = first.start[1] - 2, dz = first.start[2] - 3;
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 2.0f, 1e-5f) << "on the radius";
    }
}

TEST(WidgetGeometry, GizmosTakeTheirColoursAndProportions) {
    EXPECT_EQ(GizmoAxisColor(kGizmoAxisX, kGizmoAxisNone, kGizmoAxisNone), kGizmoColorX);
    EXPECT_EQ(GizmoAxisColor(kGizmoAxisY, kGizmoAxisY, kGizmoAxisNone), kGizmoColorHovered);
    // The axis is both hovered and dragged, and the drag colour wins.
    EXPECT_EQ(GizmoAxisColor(kGizmoAxisZ, kGizmoAxisZ, kGizmoAxisZ), kGizmoColorDragged);

    Lists none;
    AddTranslateGizmo(&none.meshes, {0, 0, 0}, 0.0f, kGizmoAxisNone, kGizmoAxisNone);
    EXPECT_EQ(none.meshes.vertex_count, 0u) << "size 0 draws nothing";

    Lists arrow;
    AddTranslateGizmo(&arrow.meshes, {0, 0, 0}, 2.0f, kGizmoAxisNone, kGizmoAxisX);
    // Per axis a 16-segment shaft (34 vertices) and a 16-segment cone (18).
    ASSERT_EQ(arrow.meshes.vertex_count, 3u * (34 + 18));
    // The x axis is written first, shaft before cone: its shaft takes vertices 0 to 33, so vertex
    // 34 is the first of the cone.
    const WidgetVertex &shaft_end = arrow.vertices[1], &tip = arrow.vertices[34];
    EXPECT_NEAR(shaft_end.position[0], 1.7f, 1e-5f) << "a shaft of 0.85 x size";
    EXPECT_NEAR(tip.position[0], 2.0f, 1e-5f) << "the cone ends at the tip";
    EXPECT_EQ(tip.color, kGizmoColorDragged);

    Lists rotate;
    const vorn_vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    AddRotateGizmoRings(&rotate.lines, {0, 0, 0}, 1.0f, kGizmoAxisY, kGizmoAxisZ, axes);
    ASSERT_EQ(rotate.lines.count, 144u);
    // The rings come in axis order with 48 segments each, so 0, 48 and 96 start x, y and z: x is
    // plain, y hovered and z dragged, each wider than the one before.
    EXPECT_FLOAT_EQ(rotate.segments[0].width, 0.02f);
    EXPECT_FLOAT_EQ(rotate.segments[48].width, 0.03f);
    EXPECT_FLOAT_EQ(rotate.segments[96].width, 0.04f);

    Lists scale;
    AddScaleGizmo(&scale.lines, &scale.meshes, {0, 0, 0}, 1.0f, kGizmoAxisNone, kGizmoAxisNone);
    EXPECT_EQ(scale.lines.count, 36u) << "a wire cube per axis";
    EXPECT_EQ(scale.meshes.vertex_count, 3u * 14) << "a 6-segment cylinder per axis";
}

TEST(WidgetGeometry, ShortPathsAndTinyArcsDrawNothing) {
    const f32 x[5] = {-2, -1, 0, 1, 2}, y[5] = {0, 1, 1.5f, 1, 0}, z[5] = {0, 0, 0, 0, 0};
    const PathPlacement placement = {{1, 1, 1}, {0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, false, {0, 0, 0}};
    Lists lists;
    // Three nodes are too few for a span of the curve: five nodes give two spans further down,
    // from node 1 to 2 and from 2 to 3.
    AddPathCurveLines(&lists.lines, {x, y, z, 3}, {0, 0, 0}, 1.0f, 0xffffffff, 8, 0, -1);
    AddPathNodeLines(&lists.lines, {x, y, z, 3}, 1.0f, placement, 1.0f, 0xffffffff, 8);
    // All five nodes are passed this time, so it is the tiny size of 0.0005 that keeps the list
    // empty.
    AddPathShapeLines(&lists.lines, {x, y, z, 5}, 0.0005f, 0.0f, placement, 1.0f, 0xffffffff, 8, 4);
    EXPECT_EQ(lists.lines.count, 0u);

    AddPathCurveLines(&lists.lines, {x, y, z, 5}, {0, 0, 0}, 1.0f, 0xffffffff, 8, 0, -1);
    EXPECT_EQ(lists.lines.count, 16u) << "two spans of 8 samples, then the join to node 3";
    // The 16 samples are joined by 15 segments, and this sixteenth one closes the distance to node
    // 3 at (1, 1).
    const WidgetSegment &end = lists.segments[15];
    EXPECT_FLOAT_EQ(end.end[0], 1.0f);
    EXPECT_FLOAT_EQ(end.end[1], 1.0f);
}

}  // namespace
