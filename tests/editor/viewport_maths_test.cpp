// The viewport's picking and transform maths on plain values: the picking
// table (parallel rays, ties, the axis window, nothing behind the origin),
// the ring angle, chain moves that keep segment lengths, the node frame,
// weighted moves, scale drags that return to the grab value, split and
// weighted rotations, the click selection table, the path overlay over
// plain memory (a long path that fits, lists too small that drop whole
// primitives), and the bounds of recorded sprite data blended between
// frames as playback runs.
#include <gtest/gtest.h>
#include <sparkweave/files/sprite_data_file.h>

#include <cmath>
#include <cstring>
#include <tuple>
#include <vector>

#include "editor/viewport/path_overlay.h"
#include "editor/viewport/viewport_maths.h"
#include "editor/viewport/viewport_overlays.h"

namespace {

using namespace fyr_editor;

// Three arrays of n nodes.
struct Nodes {
    // The vectors start at zero, so a Nodes straight from the constructor has its n nodes stacked
    // at the origin; the frame test uses that as a path without a direction.
    std::vector<f32> x, y, z;
    explicit Nodes(i32 n) : x(n), y(n), z(n) {}
    // Hands out raw pointers into the vectors without copying, so writes through them change this
    // object, and they hold only while it lives and its vectors are not reallocated.
    NodeArrays Arrays() { return {x.data(), y.data(), z.data()}; }
    i32 Count() const { return (i32)x.size(); }
};

// The nodes sit on the x axis with y and z at zero. At the default step the distance between two
// nodes equals the difference of their indices, which makes the results of moves and turns easy to
// work out by hand.
Nodes Line(i32 n, f32 step = 1.0f) {
    Nodes nodes(n);
    for (i32 i = 0; i < n; ++i) nodes.x[i] = step * (f32)i;
    return nodes;
}

// A bent path with segments of differing lengths. It depends on n alone, so two calls give
// identical nodes; tests use one as the untouched source and the other as the output.
Nodes Wiggle(i32 n) {
    Nodes nodes(n);
    for (i32 i = 0; i < n; ++i) {
        nodes.x[i] = (f32)i;
        nodes.y[i] = std::sin(0.7f * (f32)i);
        nodes.z[i] = 0.3f * std::cos(1.3f * (f32)i);
    }
    return nodes;
}

// The answers are codes: 3 for x, 4 for y, 5 for z and 6 for no axis. The gizmo stands at the
// origin, so a ray straight down z at (1.06, 0) meets the line of the x axis at distance 0, and
// only the window from -0.05 to 1.05 lengths can refuse it. The rows at the ends of that window
// mostly use the small threshold, so that no other axis can be near enough to answer instead.
TEST(GizmoPicking, AxisTable) {
    const vorn_vec3 m = {0, 0, 0};
    struct Case {
        const char *name;
        vorn_vec3 origin, direction;
        f32 length, threshold;
        GizmoAxis expected;
    } cases[] = {
        {"crosses x at 0.5", {0.5f, 0.0f, 5.0f}, {0, 0, -1}, 1.0f, 0.1f, 3},
        {"crosses y at 0.5", {0.0f, 0.5f, 5.0f}, {0, 0, -1}, 1.0f, 0.1f, 4},
        {"along z through the axis: parallel never picks", {0.0f, 0.0f, 5.0f}, {0, 0, -1}, 1.0f, 0.1f, 3},
        {"along x through the axis picks y (tie with z: earlier)", {-5.0f, 0.0f, 0.0f}, {1, 0, 0}, 1.0f, 0.1f, 4},
        {"equal distance to x and y: x", {0.5f, 0.5f, 5.0f}, {0, 0, -1}, 1.0f, 0.6f, 3},
        {"at 1.05 L accepted", {1.05f, 0.0f, 5.0f}, {0, 0, -1}, 1.0f, 0.1f, 3},
        {"just past 1.05 L refused", {1.06f, 0.0f, 5.0f}, {0, 0, -1}, 1.0f, 0.01f, 6},
        {"at -0.05 L accepted", {-0.05f, 0.0f, 5.0f}, {0, 0, -1}, 1.0f, 0.01f, 3},
        {"far from every axis", {3.0f, 3.0f, 5.0f}, {0, 0, -1}, 1.0f, 0.1f, 6},
    };
    // The rows are independent of each other, so a failed one is reported by name and the rest
    // still run.
    for (const Case &c : cases)
        EXPECT_EQ(PickGizmoAxis(c.origin, c.direction, m, c.length, c.threshold), c.expected) << c.name;
    // A ray parallel to z never picks z, even through its line.
    EXPECT_NE(PickGizmoAxis({0, 0, 5}, {0, 0, -1}, m, 1.0f, 0.01f), 5);
}

// Rings answer with the same codes as axes. The first ray meets the plane z = 0 at (1, 0, 0),
// exactly one radius from the centre, while it runs parallel to the planes of the other two rings.
// The third meets that plane at the centre, a whole radius away from the circle, far beyond the
// threshold of 0.1.
TEST(GizmoPicking, RingsAndNodes) {
    const PathNodeFrame frame = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Down the z axis onto the ring about z of radius 1 at x = 1.
    EXPECT_EQ(PickGizmoRing({1, 0, 5}, {0, 0, -1}, {0, 0, 0}, 1.0f, 0.1f, frame), 5);
    // The same ring behind the origin is never picked.
    EXPECT_EQ(PickGizmoRing({1, 0, -5}, {0, 0, -1}, {0, 0, 0}, 1.0f, 0.1f, frame), 6);
    // Parallel to every plane but z's: only z can be tested; off the circle.
    EXPECT_EQ(PickGizmoRing({0, 0, 5}, {0, 0, -1}, {0, 0, 0}, 1.0f, 0.1f, frame), 6);
    // RingAngle measures in the ring basis, also behind the origin.
    vorn_vec3 e1, e2;
    // The test takes the basis from RingBasis instead of assuming its directions, so it holds for
    // whichever pair of perpendicular vectors spans the plane: e1 marks angle 0 and e2 a quarter
    // turn.
    RingBasis({0, 0, 1}, &e1, &e2);
    // Twice the ring's unit vector, to show that the angle does not depend on the distance from
    // the centre.
    const vorn_vec3 along = e1 * 2.0f;
    EXPECT_NEAR(RingAngle({along.x, along.y, 5}, {0, 0, -1}, {0, 0, 0}, {0, 0, 1}), 0.0f, 1e-6f);
    // This origin lies at z = -5 and looks further down, so the plane is met behind it. Picking
    // refuses such a hit, but the angle must still be measured, here a quarter turn.
    EXPECT_NEAR(RingAngle({e2.x, e2.y, -5}, {0, 0, -1}, {0, 0, 0}, {0, 0, 1}), 1.5707964f, 1e-5f);
    // A ray parallel to the ring's plane has no single crossing point, and two parallel lines have
    // no single closest point. Both functions answer 0 then, not a division by zero.
    EXPECT_EQ(RingAngle({0, 0, 5}, {1, 0, 0}, {0, 0, 0}, {0, 0, 1}), 0.0f);
    EXPECT_EQ(ClosestLineParameter({0, 0, 5}, {1, 0, 0}, {0, 0, 0}, {1, 0, 0}), 0.0f);

    // Node 0 is at the origin, nodes 1 and 2 share (1, 0, 0), and node 3 lies far down at z = -20.
    // The y values stay zero.
    Nodes nodes(4);
    nodes.x = {0.0f, 1.0f, 1.0f, 0.0f};
    nodes.z = {0.0f, 0.0f, 0.0f, -20.0f};
    const vorn_vec3 offset = {0, 0, 0};
    // Nodes 1 and 2 coincide: the lower index wins; skipping it finds 2.
    EXPECT_EQ(FindNearestNode({1, 0, 10}, {0, 0, -1}, nodes.Arrays(), 4, offset, 0.1f, -1), 1);
    // The last argument is an index to pass over, -1 for none. This is how a second search finds
    // the node beneath the one already found.
    EXPECT_EQ(FindNearestNode({1, 0, 10}, {0, 0, -1}, nodes.Arrays(), 4, offset, 0.1f, 1), 2);
    // Nodes behind the origin are never picked, whichever way the ray looks.
    EXPECT_EQ(FindNearestNode({0, 0, -10}, {0, 0, 1}, nodes.Arrays(), 4, offset, 0.1f, -1), 0);
    // From z = -10 looking down, node 3 is ahead and node 0 behind, although both lie exactly on
    // the ray's line. From z = -30 all four are behind, and the answer is -1.
    EXPECT_EQ(FindNearestNode({0, 0, -10}, {0, 0, -1}, nodes.Arrays(), 4, offset, 0.1f, -1), 3);
    EXPECT_EQ(FindNearestNode({0, 0, -30}, {0, 0, -1}, nodes.Arrays(), 4, offset, 0.1f, -1), -1);
}

// The nodes first to last take the whole offset and the rest are pulled along, so each segment
// must come out as long as it was. Checked are a single node, a range in the middle, one at either
// end, and the whole path.
TEST(PathTransforms, ChainMoveKeepsSegmentLengths) {
    // The source is read and never changed. The moved nodes are not reset between ranges, so each
    // call has to work from the source alone; the check against source.y would fail if offsets
    // added up.
    Nodes source = Wiggle(12), moved = Wiggle(12);
    auto lengths = [](Nodes &n) {
        std::vector<f32> out;
        // A path of n nodes has n - 1 segments, hence the start at 1.
        for (i32 i = 1; i < n.Count(); ++i) out.push_back(Length3(n.Arrays().At(i) - n.Arrays().At(i - 1)));
        return out;
    };
    const std::vector<f32> before = lengths(source);
    for (const auto &[first, last] : std::vector<std::pair<i32, i32>>{{5, 5}, {3, 7}, {0, 2}, {9, 11}, {0, 11}}) {
        ChainTranslatePathNodes(source.Arrays(), moved.Arrays(), first, last, 12, {0.4f, 2.0f, -1.0f});
        const std::vector<f32> after = lengths(moved);
        for (size_t i = 0; i < before.size(); ++i) EXPECT_NEAR(after[i], before[i], 1e-5f) << first << ".." << last;
        EXPECT_NEAR(moved.y[first], source.y[first] + 2.0f, 1e-6f);
    }
    // The whole path only translates.
    ChainTranslatePathNodes(source.Arrays(), moved.Arrays(), 0, 11, 12, {1, 0, 0});
    for (i32 i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(moved.x[i], source.x[i] + 1.0f);
}

// The three axes must have unit length and be perpendicular in pairs, for ranges inside the path,
// a single node, the whole path, a straight vertical path, and a path whose nodes all coincide.
TEST(PathTransforms, NodeFrameIsOrthonormal) {
    Nodes wiggle = Wiggle(10), vertical(6), flat(6);
    for (i32 i = 0; i < 6; ++i) vertical.y[i] = (f32)i;
    // The tuples hold pointers, so the paths are not copied into the list.
    for (auto [nodes, first, last] : {std::tuple{&wiggle, 2, 5}, std::tuple{&wiggle, 4, 4}, std::tuple{&wiggle, 0, 9},
                                      std::tuple{&vertical, 1, 3}, std::tuple{&flat, 1, 2}}) {
        const PathNodeFrame f = ComputePathNodeFrame(nodes->Arrays(), nodes->Count(), first, last);
        const vorn_vec3 axes[3] = {f.binormal, f.normal, f.tangent};
        for (i32 a = 0; a < 3; ++a) {
            EXPECT_NEAR(Length3(axes[a]), 1.0f, 1e-5f);
            for (i32 b = a + 1; b < 3; ++b) EXPECT_NEAR(Dot3(axes[a], axes[b]), 0.0f, 1e-5f);
        }
    }
    // Nodes that coincide give no direction to build a tangent from, and the result falls back to
    // the coordinate axes instead of dividing by a zero length.
    const PathNodeFrame identity = ComputePathNodeFrame(flat.Arrays(), 6, 1, 2);
    EXPECT_EQ(identity.binormal.x, 1.0f);
    EXPECT_EQ(identity.tangent.z, 1.0f);
    EXPECT_NEAR(ComputePathNodeFrame(vertical.Arrays(), 6, 1, 3).tangent.y, 1.0f, 1e-6f);
}

// Node 5 is selected alone with an influence of 3. The expected weights equal t * t * (3 - 2 * t)
// with t = 1 - d / 3: at d = 1, t is 2/3 and the weight 20/27 = 0.7407; at d = 2, t is 1/3 and the
// weight 7/27 = 0.2593.
TEST(PathTransforms, WeightedMoveFallsOff) {
    Nodes work = Line(12), points = Line(12);
    WeightedTranslateNodes(work.Arrays(), points.Arrays(), 12, 5, 5, 3, {0, 1, 0});
    const f32 expected[] = {1.0f, 0.7407407f, 0.2592593f, 0.0f};
    for (i32 d = 0; d < 4; ++d) {
        EXPECT_NEAR(points.y[5 + d], expected[d], 1e-6f) << "after " << d;
        EXPECT_NEAR(points.y[5 - d], expected[d], 1e-6f) << "before " << d;
    }
    // Starts at a value no weight has, so the 0 checked at the end must have been written.
    f32 w = -1.0f;
    // Node 8 is exactly 3 nodes away, where the weight reaches zero. By default that counts as
    // outside; with the last argument set the same node counts as inside, with weight 0.
    EXPECT_FALSE(InfluenceWeight(8, 5, 5, 3, &w));
    EXPECT_TRUE(InfluenceWeight(8, 5, 5, 3, &w, true));
    EXPECT_EQ(w, 0.0f);
}

// Each scale is computed from the unchanged work nodes into points, so a drag back to factor 1 has
// to give the starting nodes bit for bit, weighted or not.
TEST(PathTransforms, ScaleBackToTheGrabValueRestoresExactly) {
    Nodes work = Wiggle(16), points = Wiggle(16);
    // A pivot of such fractions makes the exact check a hard one: in f32, taking the pivot away
    // and adding it again need not return the same number.
    const vorn_vec3 pivot = {0.37f, 0.11f, -0.2f};
    for (bool weighted : {false, true}) {
        ScaleNodes(work.Arrays(), points.Arrays(), 16, 4, 7, 3, weighted, {1.8f, 1, 1}, pivot);
        // Makes sure the first scale did move a node; otherwise the exact match below would prove
        // nothing.
        EXPECT_NE(points.x[5], work.x[5]);
        ScaleNodes(work.Arrays(), points.Arrays(), 16, 4, 7, 3, weighted, {1, 1, 1}, pivot);
        EXPECT_EQ(0, memcmp(points.x.data(), work.x.data(), 16 * sizeof(f32)));
        EXPECT_EQ(0, memcmp(points.y.data(), work.y.data(), 16 * sizeof(f32)));
        EXPECT_EQ(0, memcmp(points.z.data(), work.z.data(), 16 * sizeof(f32)));
    }
}

// Half a turn about y through x = 4 mirrors the line: a node at x lands at 8 - x, so node 0 goes
// to 8 and node 5 to 3. Codes 3 and 4 name the start ring and the end ring.
TEST(PathTransforms, Rotations) {
    Nodes work = Line(9), points = Line(9);
    const vorn_vec3 up = {0, 1, 0}, pivot = {4, 0, 0};
    // Split, start ring: only the nodes before the first selected turn.
    RotateNodes(work.Arrays(), points.Arrays(), 9, 4, 6, 2, kRotateSplit, 3, up, pivot, 3.1415927f);
    EXPECT_NEAR(points.x[0], 8.0f, 1e-5f);
    for (i32 i = 4; i < 9; ++i) EXPECT_EQ(points.x[i], work.x[i]);
    // Split, end ring: every node after the first selected, the range included.
    RotateNodes(work.Arrays(), points.Arrays(), 9, 4, 6, 2, kRotateSplit, 4, up, pivot, 3.1415927f);
    // Node 4 sits on the pivot. Node 3 was turned to x = 5 by the start ring's call, so finding it
    // at 3 again shows that a call also rewrites the nodes it does not turn from the work nodes.
    EXPECT_EQ(points.x[4], 4.0f);
    EXPECT_NEAR(points.x[5], 3.0f, 1e-5f);
    EXPECT_EQ(points.x[3], 3.0f);
    // Weighted: nodes outside the influence stay.
    RotateNodes(work.Arrays(), points.Arrays(), 9, 4, 4, 2, kRotateWeighted, 0, up, pivot, 1.0f);
    // With node 4 selected and an influence of 2, node 1 is 3 away and keeps its place. Node 3 is
    // 1 away and turns part of the angle, which moves it off the line in z.
    EXPECT_EQ(points.x[1], 1.0f);
    EXPECT_EQ(points.z[1], 0.0f);
    EXPECT_NE(points.z[3], 0.0f);
}

// A shift click spans from the anchor to the clicked node in either direction: with the anchor at
// 5, a click on 12 gives 5 to 12 and a click on 1 gives 1 to 5. A plain click drops anchor and
// pivot.
TEST(PathNodeClicks, SelectionTable) {
    struct Case {
        const char *name;
        // The four values are first, last, anchor and pivot, with -1 for none.
        NodeSelection before;
        // In order: the node hit, the node beneath it (-1 for none), shift, ctrl, and whether the
        // current mode lets ctrl move the pivot.
        NodeClick click;
        NodeSelection after;
        bool pivot_moved;
    } cases[] = {
        {"click selects one", {-1, -1, -1, -1}, {5, -1, false, false, false}, {5, 5, -1, -1}, false},
        {"click on empty clears", {3, 6, -1, -1}, {-1, -1, false, false, false}, {-1, -1, -1, -1}, false},
        {"click another", {5, 5, -1, -1}, {7, -1, false, false, false}, {7, 7, -1, -1}, false},
        {"re-click cycles to the node beneath", {5, 5, -1, -1}, {5, 6, false, false, false}, {6, 6, -1, -1}, false},
        {"re-click alone keeps it", {5, 5, -1, -1}, {5, -1, false, false, false}, {5, 5, -1, -1}, false},
        {"click first of a range selects it alone", {5, 9, -1, -1}, {5, 6, false, false, false}, {5, 5, -1, -1}, false},
        {"shift with nothing selected", {-1, -1, -1, -1}, {4, -1, true, false, false}, {4, 4, -1, -1}, false},
        {"shift from one node anchors it", {5, 5, -1, -1}, {9, -1, true, false, false}, {5, 9, 5, -1}, false},
        {"shift backwards", {5, 5, -1, -1}, {2, -1, true, false, false}, {2, 5, 5, -1}, false},
        {"shift extends from the anchor", {5, 9, 5, -1}, {12, -1, true, false, false}, {5, 12, 5, -1}, false},
        {"shift past the anchor", {5, 9, 5, -1}, {1, -1, true, false, false}, {1, 5, 5, -1}, false},
        {"shift on the other end reaches beneath", {5, 9, 5, -1}, {9, 10, true, false, false}, {5, 10, 5, -1}, false},
        {"shift on a range without anchor", {5, 9, -1, -1}, {12, -1, true, false, false}, {12, 12, -1, -1}, false},
        {"ctrl in the range moves the pivot", {5, 9, -1, -1}, {7, -1, false, true, true}, {5, 9, -1, 7}, true},
        {"ctrl outside the range selects", {5, 9, -1, 7}, {2, -1, false, true, true}, {2, 2, -1, -1}, false},
        {"ctrl in move mode selects", {5, 9, -1, -1}, {7, -1, false, true, false}, {7, 7, -1, -1}, false},
    };
    for (const Case &c : cases) {
        // ApplyNodeClick changes the selection in place, so each row works on its own copy.
        NodeSelection s = c.before;
        EXPECT_EQ(ApplyNodeClick(&s, c.click), c.pivot_moved) << c.name;
        EXPECT_EQ(s.first, c.after.first) << c.name;
        EXPECT_EQ(s.last, c.after.last) << c.name;
        EXPECT_EQ(s.anchor, c.after.anchor) << c.name;
        EXPECT_EQ(s.pivot, c.after.pivot) << c.name;
    }
}

// Widget lists over vectors of the given capacities.
struct PlainLists {
    // The vectors own the memory and the lists only point into it. A copy of this struct would
    // have lists that still point into the original's vectors, so build each one in place.
    std::vector<WidgetSegment> segments;
    std::vector<WidgetInstance> instances;
    std::vector<WidgetVertex> vertices;
    std::vector<u32> indices;
    WidgetLists lists{};
    PlainLists(u32 s, u32 i, u32 v, u32 x) : segments(s), instances(i), vertices(v), indices(x) {
        // Each list starts empty: storage, count 0, capacity, nothing dropped. The mesh list has
        // two stores, and so two counts and two capacities, but a single dropped counter.
        lists.lines = {segments.data(), 0, s, 0};
        lists.instances = {instances.data(), 0, i, 0};
        lists.meshes = {vertices.data(), indices.data(), 0, 0, v, x, 0};
    }
};

// The input points into the given nodes, which must outlive it. The selection is 10 to 20, so a
// path with fewer than 21 nodes needs its own first and last before use.
PathOverlayInput OverlayOf(Nodes *nodes, i32 gizmo_mode) {
    PathOverlayInput in = {};
    in.display = in.points = nodes->Arrays();
    in.count = nodes->Count();
    in.camera = {0, 2, 10};
    in.outlines = in.node_editing = in.transform_open = true;
    in.first = 10, in.last = 20;
    // Here -1 means no node, while the axes further down use 6 for none, as the picking functions
    // do.
    in.hovered = in.menu_node = -1;
    in.gizmo_mode = gizmo_mode;
    in.rotation_type = kRotateWholePath;
    in.influence = 4;
    in.hover_axis = in.drag_axis = 6;
    in.frame = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    in.extrusion_type = 0;
    in.arc_size = 1.0f;
    in.placement = {{1, 1, 1}, {0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, true, {0, 0, 0}};
    return in;
}

// Lists that are too small must lose whole primitives, count what they lost, and never end up
// holding part of a shape.
TEST(ViewportOverlay, CapacityTable) {
    Nodes long_path = Wiggle(1024);
    struct Case {
        const char *name;
        u32 segments, instances, vertices, indices;
        i32 mode;
        bool drops;
    } cases[] = {
        {"1024 nodes, outline and rotate gizmo fit", kWidgetSegmentCapacity, kWidgetInstanceCapacity,
         kWidgetVertexCapacity, kWidgetIndexCapacity, 1, false},
        {"1024 nodes and the move gizmo fit", kWidgetSegmentCapacity, kWidgetInstanceCapacity, kWidgetVertexCapacity,
         kWidgetIndexCapacity, 0, false},
        {"a short segment list drops the rest", 100, kWidgetInstanceCapacity, kWidgetVertexCapacity,
         kWidgetIndexCapacity, 1, true},
        {"a mesh list too small for a cone drops it whole", kWidgetSegmentCapacity, kWidgetInstanceCapacity, 40, 1000,
         0, true},
        {"a short index list drops whole shapes", kWidgetSegmentCapacity, kWidgetInstanceCapacity,
         kWidgetVertexCapacity, 100, 2, true},
    };
    for (const Case &c : cases) {
        PlainLists plain(c.segments, c.instances, c.vertices, c.indices);
        AddPathOverlay(&plain.lists, OverlayOf(&long_path, c.mode));
        const WidgetLists &l = plain.lists;
        const u32 dropped = l.lines.dropped + l.instances.dropped + l.meshes.dropped;
        EXPECT_EQ(dropped > 0, c.drops) << c.name;
        EXPECT_LE(l.lines.count, c.segments) << c.name;
        // Whole triangles only, and each index must name a vertex that was really stored. A shape
        // whose vertices were dropped but whose indices were kept would fail here. The assertion
        // stops at the first bad index, so a broken list does not flood the output.
        EXPECT_EQ(l.meshes.index_count % 3, 0u) << c.name;
        for (u32 i = 0; i < l.meshes.index_count; ++i) ASSERT_LT(plain.indices[i], l.meshes.vertex_count) << c.name;
        // One instance per node in each row, also when lines or meshes overflow: a full list does
        // not hold back the others.
        EXPECT_EQ(l.instances.count, 1024u) << c.name;
    }
    // The 8193rd segment is dropped and counted.
    PlainLists plain(kWidgetSegmentCapacity, 1, 1, 1);
    // Fills the list to its last place. The next line must be refused without raising the count,
    // and only the dropped counter goes up.
    for (u32 i = 0; i < kWidgetSegmentCapacity; ++i) EXPECT_TRUE(AddLine(&plain.lists.lines, {}, {1, 0, 0}, 0, 1));
    EXPECT_FALSE(AddLine(&plain.lists.lines, {}, {1, 0, 0}, 0, 1));
    EXPECT_EQ(plain.lists.lines.count, kWidgetSegmentCapacity);
    EXPECT_EQ(plain.lists.lines.dropped, 1u);
}

// A box has 12 edges and three ticks at each of its 8 corners, 24 in all. The flat form has 4
// edges and two ticks at each of 4 corners, 8 in all.
TEST(ViewportOverlay, BoxesAndNodePoints) {
    PlainLists plain(kWidgetSegmentCapacity, 16, 16, 16);
    const fyr_quaternion identity = {1, 0, 0, 0};
    AddOrientedBoxLines(&plain.lists.lines, {1, 1, 1}, false, 1.0f, {0, 0, 0}, identity);
    EXPECT_EQ(plain.lists.lines.count, 12u + 24u);
    // Setting the count back to 0 empties the list; the next lines overwrite the old ones.
    plain.lists.lines.count = 0;
    AddOrientedBoxLines(&plain.lists.lines, {1, 1, 1}, true, 1.0f, {0, 0, 0}, identity);
    EXPECT_EQ(plain.lists.lines.count, 4u + 8u);
    plain.lists.lines.count = 0;
    AddOrientedBoxLines(&plain.lists.lines, {0, 0, 0}, false, 1.0f, {0, 0, 0}, identity);
    EXPECT_EQ(plain.lists.lines.count, 12u);  // collapsed edges, no ticks

    // Transform node points: selected orange, weighted falloff light blue to white.
    Nodes nodes = Line(8);
    PathOverlayInput in = OverlayOf(&nodes, 0);
    // Replaces the default selection, which would lie outside this path of 8 nodes.
    in.first = in.last = 3;
    in.influence = 2;
    AddTransformNodePoints(&plain.lists.instances, in, true);
    ASSERT_EQ(plain.lists.instances.count, 8u);
    // Red is in the lowest byte and alpha in the highest, so this is red 255, green 180, blue 50.
    EXPECT_EQ(plain.instances[3].color, 0xff32b4ffu);
    EXPECT_EQ(plain.instances[0].color, 0xffffc864u);  // outside the influence
    // Node 4 is 1 away with an influence of 2, so its weight is 0.5. Red runs from 100 (light
    // blue) to 255 (white): 100 + 77 = 177, the 77.5 being cut to a whole number.
    EXPECT_EQ(plain.instances[4].color & 0xffu, 100u + (u32)(155.0f * 0.5f));
}

// Recorded frames whose box k runs from (k, 0, 0) to (k + 1, 2k, 1).
std::vector<fyr_sprite_data_frame> RecordedFrames(u32 count) {
    std::vector<fyr_sprite_data_frame> frames(count);
    for (u32 k = 0; k < count; ++k) {
        // Box 2, for example, runs from (2, 0, 0) to (3, 4, 1). The minimum x is the frame number
        // itself, so a blended value shows both the frame and how far it has moved towards the
        // next.
        const f32 low[3] = {(f32)k, 0.0f, 0.0f}, high[3] = {(f32)k + 1.0f, 2.0f * (f32)k, 1.0f};
        fyr__set_sprite_frame_bounds(&frames[k], low, high);
    }
    return frames;
}

// The position is f = time / duration * count. At 125 of 400 with 4 frames f is 1.25: frame 2 is
// drawn, a quarter of the way to frame 3, so the minimum x is 2.25 and the maximum y 4 + 0.25 * 2
// = 4.5. At 350 f is 3.5, and frame 4 wraps round to frame 0, half way to frame 1.
TEST(SpriteDataBounds, BlendTable) {
    const std::vector<fyr_sprite_data_frame> frames = RecordedFrames(4);
    // Comparisons such as less than or greater than are false for this value, so a plain test for
    // a duration of zero or less would let it through.
    const f32 nan = std::nanf("");
    struct Case {
        const char *name;
        u32 count;
        f32 time, duration;
        bool drawn;
        f32 min_x, max_y;  // the blended minimum x and maximum y
    } cases[] = {
        // The playback draws frame floor(f) + 1 at position f, frame 0 in the
        // last part: the box is that frame's, moving towards the next one.
        {"the start: the frame drawn first", 4, 0.0f, 400.0f, true, 1.0f, 2.0f},
        {"a whole position", 4, 200.0f, 400.0f, true, 3.0f, 6.0f},
        {"a quarter of the way from frame 2 to 3", 4, 125.0f, 400.0f, true, 2.25f, 4.5f},
        {"the last part draws frame 0, moving towards frame 1", 4, 350.0f, 400.0f, true, 0.5f, 1.0f},
        {"the end is frame 0", 4, 400.0f, 400.0f, true, 0.0f, 0.0f},
        {"past the end: frame 0, unblended", 4, 900.0f, 400.0f, true, 0.0f, 0.0f},
        {"before the start: frame 0, unblended", 4, -50.0f, 400.0f, true, 0.0f, 0.0f},
        {"a single frame blends with itself", 1, 150.0f, 400.0f, true, 0.0f, 0.0f},
        {"no frames", 0, 100.0f, 400.0f, false, 0.0f, 0.0f},
        {"no duration", 4, 100.0f, 0.0f, false, 0.0f, 0.0f},
        {"a duration that is not a number", 4, 100.0f, nan, false, 0.0f, 0.0f},
        {"a time that is not a number", 4, nan, 400.0f, false, 0.0f, 0.0f},
    };
    for (const Case &c : cases) {
        // No expected box holds -7, so a corner that still has it was not written.
        vorn_vec3 low = {-7, -7, -7}, high = {-7, -7, -7};
        // Asserted, since the checks that follow depend on which of the two outcomes it was.
        ASSERT_EQ(BlendSpriteDataBounds(frames.data(), c.count, c.time, c.duration, &low, &high), c.drawn) << c.name;
        if (!c.drawn) {
            EXPECT_EQ(low.x, -7.0f) << c.name;  // nothing written
            continue;
        }
        EXPECT_NEAR(low.x, c.min_x, 1e-5f) << c.name;
        EXPECT_NEAR(high.y, c.max_y, 1e-5f) << c.name;
        EXPECT_NEAR(high.x - low.x, 1.0f, 1e-5f) << c.name;  // every frame's box is one wide
        // Exact, unlike the others: both boxes in the blend end at z = 1, so the blend has no
        // difference to round.
        EXPECT_EQ(high.z, 1.0f) << c.name;
    }
}

TEST(SpriteDataBounds, BoxLinesAndFadingTicks) {
    struct Case {
        const char *name;
        vorn_vec3 a, b;
        f32 size;
        u32 color;
        u32 lines;
        u32 tick_color;  // 0: no ticks
    } cases[] = {
        {"a large box: 12 edges and 24 ticks in the colour", {-1, -1, -1}, {1, 1, 1}, 1.0f, 0x64ffffff, 36,
         0x64ffffff},
        {"corners given the other way round draw the same", {1, 1, 1}, {-1, -1, -1}, 1.0f, 0x64ffffff, 36,
         0x64ffffff},
        {"a small box's ticks fade with it (alpha 100 x 0.25)", {0, 0, 0}, {0.5f, 0.25f, 0.0f}, 20.0f, 0x64ffffff,
         36, 0x19ffffff},
        {"the alpha scales the colour's own", {0, 0, 0}, {1.0f, 0.0f, 0.0f}, 20.0f, 0xc8102030, 36, 0x64102030},
        {"ticks too faint to see are left out", {0, 0, 0}, {0.0002f, 0.0f, 0.0f}, 1.0f, 0x64ffffff, 12, 0},
        {"a box without extent: its edges, no ticks", {2, 2, 2}, {2, 2, 2}, 1.0f, 0x64ffffff, 12, 0},
    };
    for (const Case &c : cases) {
        PlainLists plain(64, 1, 1, 1);
        AddBoundsBoxLines(&plain.lists.lines, c.a, c.b, c.size, c.color);
        ASSERT_EQ(plain.lists.lines.count, c.lines) << c.name;
        // The checks rely on the order in the list: the 12 edges come first, then the ticks.
        for (u32 e = 0; e < 12; ++e) {
            EXPECT_EQ(plain.segments[e].color, c.color) << c.name;
            EXPECT_FLOAT_EQ(plain.segments[e].width, 0.005f * c.size) << c.name;
        }
        // Rows without ticks have 12 lines, so this loop does not run and their tick colour of 0
        // is not compared.
        for (u32 t = 12; t < c.lines; ++t) {
            EXPECT_EQ(plain.segments[t].color, c.tick_color) << c.name;
            EXPECT_FLOAT_EQ(plain.segments[t].width, 0.012f * c.size) << c.name;
        }
    }
    // The first edge runs from corner 0 (-,-,-) to corner 1 (+,-,-), the
    // first tick from corner 0 inwards along x by min(0.045 x size, hx).
    PlainLists plain(64, 1, 1, 1);
    // The half extents are 1 and the size is 2, so a tick is min(0.045 * 2, 1) = 0.09 long.
    AddBoundsBoxLines(&plain.lists.lines, {1, 2, 3}, {3, 4, 5}, 2.0f, 0x64ffffff);
    const WidgetSegment &edge = plain.segments[0], &tick = plain.segments[12];
    EXPECT_EQ(std::make_tuple(edge.start[0], edge.start[1], edge.start[2]), std::make_tuple(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(std::make_tuple(edge.end[0], edge.end[1], edge.end[2]), std::make_tuple(3.0f, 2.0f, 3.0f));
    EXPECT_NEAR(tick.end[0] - tick.start[0], 0.09f, 1e-6f);
    EXPECT_EQ(tick.end[1], tick.start[1]);
}

}  // namespace
