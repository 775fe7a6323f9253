// The node arithmetic of the path tools: the node operations and their
// guards, extending and closing at the node cap, relaxing, the generators'
// previews, the draw-plane hit, the presets, and the shown order of a
// reversed path.
#include <gtest/gtest.h>

#include <cmath>

#include "editor/paths/path_nodes.h"

namespace {

using fyr_editor::NodeRange;
using fyr_editor::PathNodeList;

// Nodes (k, 0, 0) for k = 0 .. count - 1.
PathNodeList Line(i32 count) {
    // A node's x equals its original index and neighbours lie exactly 1 apart. The tests rely on
    // both: after an edit, x tells which original node stands at a position, and lengths can be
    // worked out by hand.
    PathNodeList nodes;
    for (i32 k = 0; k < count; ++k) nodes.push_back({(f32)k, 0.0f, 0.0f});
    return nodes;
}

f32 Distance(fyr_path_node a, fyr_path_node b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

std::vector<f32> Xs(const PathNodeList &nodes) {
    std::vector<f32> xs;
    for (const fyr_path_node &n : nodes) xs.push_back(n.x);
    return xs;
}

TEST(PathNodeOps, DecimateKeepsEveryOtherNodeAndTheRangeEnds) {
    struct Case {
        i32 first, last;
        size_t count;     // nodes after
        // The first two cases differ by one node. 10..20 keeps 10, 12, 14, 16, 18, 20 and loses
        // five nodes; 10..19 keeps 10, 12, 14, 16, 18 and also 19, because the range end must
        // survive, and loses four. Both leave six nodes, so the range ends at 15. The other three
        // ranges are refused: two neighbouring nodes, no selection, and an end index of 30 in a
        // list of 30.
        i32 new_last;
    } cases[] = {{10, 20, 25, 15}, {10, 19, 26, 15}, {3, 4, 30, 4}, {-1, -1, 30, -1}, {28, 30, 30, 30}};
    for (const Case &c : cases) {
        PathNodeList nodes = Line(30);
        NodeRange range = {c.first, c.last};
        // The return value must report a change exactly when nodes were removed, so the unchanged
        // count of 30 doubles as the expected refusal.
        EXPECT_EQ(fyr_editor::DecimateNodes(&nodes, &range), c.count != 30u) << c.first;
        EXPECT_EQ(nodes.size(), c.count) << c.first << ".." << c.last;
        EXPECT_EQ(range.last, c.new_last) << c.first << ".." << c.last;
    }
    PathNodeList nodes = Line(30);
    NodeRange range = {10, 19};
    ASSERT_TRUE(fyr_editor::DecimateNodes(&nodes, &range));
    const std::vector<f32> xs = Xs(nodes);
    const std::vector<f32> kept(xs.begin() + 10, xs.begin() + 16);
    EXPECT_EQ(kept, (std::vector<f32>{10, 12, 14, 16, 18, 19}));
    // The node after the old range follows directly on the six kept ones, so nothing outside the
    // range is lost.
    EXPECT_EQ(nodes[16].x, 20.0f);
}

TEST(PathNodeOps, SubdivideInsertsMidpointsAndStopsAtTheCap) {
    PathNodeList nodes = Line(10);
    NodeRange range = {2, 5};
    ASSERT_TRUE(fyr_editor::SubdivideNodes(&nodes, &range));
    // Range 2..5 has three segments and gains one midpoint in each: 10 + 3 nodes, and the range
    // end moves from 5 to 8 so that it still marks the node at x = 5.
    EXPECT_EQ(nodes.size(), 13u);
    EXPECT_EQ(range.first, 2);
    EXPECT_EQ(range.last, 8);
    EXPECT_EQ(Xs(nodes), (std::vector<f32>{0, 1, 2, 2.5f, 3, 3.5f, 4, 4.5f, 5, 6, 7, 8, 9}));

    // A subdivision that would pass 1024 nodes changes nothing.
    PathNodeList full = Line(1020);
    // Ten segments would add ten nodes, and 1020 + 10 passes the cap. The operation is refused as
    // a whole, not cut short, and the range stays as it was.
    range = {0, 10};
    EXPECT_FALSE(fyr_editor::SubdivideNodes(&full, &range));
    EXPECT_EQ(full.size(), 1020u);
    EXPECT_EQ(range.last, 10);
}

TEST(PathNodeOps, StraightenAndCurveFitMoveOnlyTheInside) {
    PathNodeList bent = Line(8);
    // The heights run 0, 1, 4, 4, 1, 0, 1, 4, so the nodes are not on a line and an operation that
    // moved a range end or an outside neighbour would show up.
    for (size_t i = 0; i < bent.size(); ++i) bent[i].y = (f32)(i * i % 5);
    for (auto op : {fyr_editor::StraightenNodes, fyr_editor::CurveFitNodes}) {
        PathNodeList nodes = bent;
        ASSERT_TRUE(op(&nodes, {2, 6}));
        EXPECT_EQ(nodes[2].y, bent[2].y);
        EXPECT_EQ(nodes[6].y, bent[6].y);
        EXPECT_EQ(nodes[1].y, bent[1].y);
        EXPECT_EQ(nodes[7].y, bent[7].y);
        EXPECT_FALSE(op(&nodes, {2, 3}));  // no inside
        EXPECT_FALSE(op(&nodes, {5, 8}));  // past the end
    }
    PathNodeList nodes = bent;
    fyr_editor::StraightenNodes(&nodes, {2, 6});
    // Node 4 is halfway between the ends 2 and 6, so it must land on their mean: (4 + 1) / 2 =
    // 2.5, up from its own height of 1.
    EXPECT_FLOAT_EQ(nodes[4].y, (bent[2].y + bent[6].y) * 0.5f);
}

TEST(PathNodeOps, TrimsKeepTheSelectionInside) {
    PathNodeList nodes = Line(10);
    NodeRange range = {5, 8};
    // The trim node itself is kept: nodes 0..6 remain, and the selection end is pulled back from 8
    // to the new last node.
    ASSERT_TRUE(fyr_editor::TrimNodesEnd(&nodes, 6, &range));
    EXPECT_EQ(nodes.size(), 7u);
    EXPECT_EQ(range.last, 6);
    range = {2, 5};
    // Removing the two nodes in front of the trim point shifts the indices, so the selection 2..5
    // has to become 0..3 to cover the same nodes.
    ASSERT_TRUE(fyr_editor::TrimNodesStart(&nodes, 2, &range));
    EXPECT_EQ(nodes.size(), 5u);
    EXPECT_EQ(nodes[0].x, 2.0f);
    EXPECT_EQ(range.first, 0);
    EXPECT_EQ(range.last, 3);
    // Outside the guards nothing changes; a trim point past the end never
    // grows the list.
    EXPECT_FALSE(fyr_editor::TrimNodesEnd(&nodes, 2, &range));
    // Index 40 does not exist in a list of five. The two trims at node 2 around this line would
    // each leave three nodes and are refused as well.
    EXPECT_FALSE(fyr_editor::TrimNodesEnd(&nodes, 40, &range));
    EXPECT_FALSE(fyr_editor::TrimNodesStart(&nodes, 2, &range));
    EXPECT_EQ(nodes.size(), 5u);
}

TEST(PathLength, ExtendStopsAtTheCap) {
    PathNodeList nodes = Line(1020);
    NodeRange range = {-1, -1};
    // Unlike subdividing, extending does as much as fits: of the 16 nodes asked for, 4 are added,
    // and the return value is the number really added.
    EXPECT_EQ(fyr_editor::ExtendNodesEnd(&nodes, 16, &range), 4u);
    EXPECT_EQ(nodes.size(), 1024u);
    // The new selection starts at the old last node, 1019, and covers it together with the four
    // added ones.
    EXPECT_EQ(range.first, 1019);
    EXPECT_EQ(range.last, 1023);
    EXPECT_EQ(nodes.back().x, 1023.0f);
    EXPECT_EQ(fyr_editor::ExtendNodesEnd(&nodes, 16, &range), 0u);
    EXPECT_EQ(fyr_editor::ExtendNodesStart(&nodes, 16, &range), 0u);
    EXPECT_EQ(nodes.size(), 1024u);
}

TEST(PathLength, ExtendFromCoincidentEndsStepsAlongY) {
    PathNodeList nodes = {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}};
    NodeRange range = {-1, -1};
    EXPECT_EQ(fyr_editor::ExtendNodesEnd(&nodes, 4, &range), 4u);
    // The last two nodes coincide and give no direction to continue in. The fallback climbs 0.25
    // per node, so the fourth added node reaches y = 1.
    EXPECT_FLOAT_EQ(nodes[3].y, 0.25f);
    EXPECT_FLOAT_EQ(nodes[6].y, 1.0f);
    nodes = Line(4);
    EXPECT_EQ(fyr_editor::ExtendNodesStart(&nodes, 3, &range), 3u);
    EXPECT_EQ(Xs(nodes), (std::vector<f32>{-3, -2, -1, 0, 1, 2, 3}));
    // New nodes at the start take the lowest indices, so the selection is 0..3: the three added
    // nodes and the old first node, now at index 3.
    EXPECT_EQ(range.first, 0);
    EXPECT_EQ(range.last, 3);
}

TEST(PathLooping, CloseOperationsJoinTheEndToNodeOne) {
    PathNodeList seven = Line(7);
    EXPECT_FALSE(fyr_editor::CloseWithExistingNodes(&seven, 16));
    EXPECT_EQ(Xs(seven), Xs(Line(7)));

    PathNodeList nodes = Line(12);
    ASSERT_TRUE(fyr_editor::CloseWithExistingNodes(&nodes, 16));
    EXPECT_EQ(nodes.size(), 12u);
    // Node 0 is left out of this check because it has to match node 9 below. The closed path
    // overlaps itself by three nodes: 9, 10 and 11 share their x with 0, 1 and 2.
    for (size_t i = 0; i < 8 - 4; ++i) EXPECT_EQ(nodes[i + 1].x, (f32)(i + 1)) << i;  // the start keeps its place
    EXPECT_EQ(nodes[10].x, nodes[1].x);
    EXPECT_EQ(nodes[11].x, nodes[2].x);
    EXPECT_EQ(nodes[0].x, nodes[9].x);

    nodes = Line(12);
    ASSERT_TRUE(fyr_editor::CloseWithExtraNodes(&nodes));
    EXPECT_GT(nodes.size(), 12u);
    EXPECT_EQ(nodes[nodes.size() - 2].x, 1.0f);
    EXPECT_EQ(nodes[11].x, 11.0f);  // the old last node stays

    // Coincident nodes have no mean segment: nothing happens. A close that
    // would pass the cap is refused.
    PathNodeList cleared(4, fyr_path_node{0, 0, 0});
    EXPECT_FALSE(fyr_editor::CloseWithExtraNodes(&cleared));
    PathNodeList long_line = Line(1000);
    // The way back from x = 999 to node 1 is about 998 units with a mean segment of 1, while only
    // 24 nodes fit below the cap.
    EXPECT_FALSE(fyr_editor::CloseWithExtraNodes(&long_line));
    EXPECT_EQ(long_line.size(), 1000u);
}

TEST(RelaxNodes, KeepsTheRangeEnds) {
    PathNodeList zigzag = Line(8);
    for (size_t i = 0; i < zigzag.size(); ++i) zigzag[i].y = i % 2 ? 1.0f : -1.0f;
    PathNodeList nodes = zigzag;
    EXPECT_FALSE(fyr_editor::RelaxNodes(&nodes, {3, 3}, 4, 0.5f));
    EXPECT_FALSE(fyr_editor::RelaxNodes(&nodes, {3, 4}, 4, 0.5f));
    // The range {-1, -1} stands for the whole path, whereas {3, 3} and {3, 4} are real ranges
    // without an inside and are refused.
    ASSERT_TRUE(fyr_editor::RelaxNodes(&nodes, {-1, -1}, 1, 1.0f));
    EXPECT_EQ(nodes[0].y, -1.0f);
    EXPECT_EQ(nodes[7].y, 1.0f);
    // At full strength a node takes the mean of its two neighbours, which in this zigzag is its
    // own height negated. That holds only if the pass reads the old heights throughout; reading
    // already moved neighbours would give node 2 a height of 0 instead of 1.
    for (size_t i = 1; i < 7; ++i) EXPECT_EQ(nodes[i].y, -zigzag[i].y) << i;
}

TEST(PathGenerators, BendOfPiIsAHalfCircleOfTheChordsLength) {
    const PathNodeList nodes = Line(11);
    PathNodeList preview;
    ASSERT_TRUE(fyr_editor::BendPreview(nodes, {0, 0, 0}, {0, 10}, {3.14159265f, 0.0f}, &preview));
    f32 arc = 0.0f;
    for (size_t i = 1; i < preview.size(); ++i) arc += Distance(preview[i], preview[i - 1]);
    // The nodes lie on the circle, so the chords sum to about 9.96, slightly less than the arc of
    // 10; hence the wide tolerance.
    EXPECT_NEAR(arc, 10.0f, 0.1f);  // the polyline of 10 chords of the half circle
    const f32 radius = 10.0f / 3.14159265f;
    EXPECT_NEAR(Distance(preview[0], preview[10]), 2.0f * radius, 1e-3f);
    // Both angles 0: the unchanged path, offset included.
    ASSERT_TRUE(fyr_editor::BendPreview(nodes, {0, 1, 0}, {2, 6}, {0.0f, 0.0f}, &preview));
    // The offset reaches the nodes outside the range 2..6 too, since the preview holds the full
    // path.
    for (size_t i = 0; i < nodes.size(); ++i) EXPECT_EQ(preview[i].y, 1.0f);
    EXPECT_FALSE(fyr_editor::BendPreview(nodes, {0, 0, 0}, {2, 3}, {1.0f, 0.0f}, &preview));
}

TEST(PathGenerators, SphericalSpiralStartsAndEndsOnItsAxis) {
    const PathNodeList nodes = Line(12);
    fyr_editor::SpiralParameters p = {12.566f, 2.0f, 2.0f, 0, {0.0f, 0.0f}, 8.0f, true, false};
    PathNodeList preview;
    ASSERT_TRUE(fyr_editor::SpiralPreview(nodes, {0, 0, 0}, {2, 10}, p, &preview));
    // The axis runs from node 1 to node 2 (+X): radius 0 puts the ends on it.
    EXPECT_NEAR(preview[2].y, 0.0f, 1e-5f);
    EXPECT_NEAR(preview[2].z, 0.0f, 1e-5f);
    EXPECT_NEAR(preview[10].y, 0.0f, 1e-4f);
    EXPECT_NEAR(preview[10].z, 0.0f, 1e-4f);
    EXPECT_NEAR(preview[10].x, 2.0f + 8.0f, 1e-4f);
}

TEST(PathGenerators, WaveOfWholeFrequencyEndsOnTheLastNode) {
    PathNodeList nodes = Line(12);
    nodes[8].y = 3.0f;
    fyr_editor::WaveParameters p = {2.0f, 7.5f, 0, 0.5f, 9.0f, 0, 0.0f};  // Constant: the end values are unused
    PathNodeList preview;
    ASSERT_TRUE(fyr_editor::WavePreview(nodes, {0, 0, 0}, {2, 8}, p, &preview));
    // Raising node 8 tilts the line between the range ends. Whole cycles bring the wave back to
    // zero there, so the preview must meet the raised node and not the x axis.
    EXPECT_NEAR(Distance(preview[8], nodes[8]), 0.0f, 1e-5f);
    EXPECT_EQ(preview[1].x, 1.0f);
    // Zigzag 1 is a triangle wave: at a quarter cycle the full amplitude,
    // at an eighth half of it.
    p = {1.0f, 1.0f, 0, 1.0f, 1.0f, 0, 1.0f};
    nodes = Line(9);
    ASSERT_TRUE(fyr_editor::WavePreview(nodes, {0, 0, 0}, {0, 8}, p, &preview));
    // The range has eight segments and one cycle, so node 2 is at a quarter and node 1 at an
    // eighth. Adding |y| and |z| gives the displacement whichever of the two axes the wave swings
    // along.
    EXPECT_NEAR(std::fabs(preview[2].z) + std::fabs(preview[2].y), 1.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(preview[1].z) + std::fabs(preview[1].y), 0.5f, 1e-5f);
}

TEST(FreeDraw, DrawPlaneHit) {
    fyr_path_node hit = {};
    // Looking down on XZ from (0, 5, 0) along a slant: y is exactly 0.
    ASSERT_TRUE(fyr_editor::DrawPlaneHit({0, 5, 0}, {0.6f, -0.8f, 0}, 0, {1, 0, 0}, {0, 0, 0}, &hit));
    // The ray drops 5 units at 0.8 per step, so it meets the plane after 6.25 steps at x = 3.75.
    // The offset of 1 is then subtracted, giving a hit relative to it.
    EXPECT_FLOAT_EQ(hit.x, 2.75f);
    EXPECT_EQ(hit.y, 0.0f);
    // Parallel to the plane, a plane behind the origin, an unknown plane.
    EXPECT_FALSE(fyr_editor::DrawPlaneHit({0, 5, 0}, {1, 0, 0}, 0, {0, 0, 0}, {0, 0, 0}, &hit));
    EXPECT_FALSE(fyr_editor::DrawPlaneHit({0, 0, 5}, {0, 0, 1}, 1, {0, 0, 0}, {0, 0, 0}, &hit));
    // This ray would meet the ground plane, so the refusal comes from plane index 3 alone.
    EXPECT_FALSE(fyr_editor::DrawPlaneHit({0, 5, 0}, {0, -1, 0}, 3, {0, 0, 0}, {0, 0, 0}, &hit));
}

TEST(PresetPaths, NamesAndNodeCounts) {
    // The table is in preset index order and holds for a requested count of 32. Several presets
    // return a different number of nodes, so a changed or reordered preset needs its entry here
    // updated.
    const i32 counts[fyr_editor::kPresetPathCount] = {32, 32, 34, 34, 32, 64, 48, 51, 64, 96, 98, 68, 66, 92, 33};
    for (i32 i = 0; i < fyr_editor::kPresetPathCount; ++i) {
        EXPECT_EQ(fyr_editor::PresetPathNodes(i, 32).size(), (size_t)counts[i]) << fyr_editor::PresetPathName(i);
        EXPECT_STRNE(fyr_editor::PresetPathName(i), "");
    }
    EXPECT_STREQ(fyr_editor::PresetPathName(14), "Meander");
    // A requested count of 0 must still give nodes for this preset, because front() and back()
    // need a list that is not empty.
    const PathNodeList loop = fyr_editor::PresetPathNodes(11, 0);
    EXPECT_EQ(loop.front().y, loop.back().y);
    EXPECT_EQ(loop.front().z, loop.back().z);
    EXPECT_EQ(fyr_editor::PresetPathNodes(0, 0)[31].y, 7.75f);
    EXPECT_EQ(fyr_editor::PresetPathNodes(15, 7).size(), 7u);  // unknown: count nodes at the origin
}

class ReversedPath : public ::testing::Test {
protected:
    void SetUp() override {
        fyr_InitialiseMemory(16ull << 20);
        path = {};
        path.path_flags = FYR_PATH_REVERSE_DIRECTION;
        const PathNodeList nodes = Line(10);
        // The vector must have its full size before the copy, which writes through the raw data
        // pointer and cannot grow it.
        fyr__vector_resize<fyr_path_node>(&path.nodes, 10);
        std::copy(nodes.begin(), nodes.end(), fyr__vector_data<fyr_path_node>(&path.nodes));
    }
    void TearDown() override {
        fyr__vector_free(&path.nodes);
        fyr__soa_buffer_free(&path.points);
    }
    std::vector<f32> NodeXs() {
        // This reads the stored order, not the shown one, so the test can tell a correct
        // write-back from one that leaves the list reversed.
        const fyr_path_node *n = fyr__vector_data<fyr_path_node>(&path.nodes);
        std::vector<f32> xs;
        for (u32 i = 0; i < path.nodes.count; ++i) xs.push_back(n[i].x);
        return xs;
    }
    fyr_emitter_path path;
};

TEST_F(ReversedPath, NodeOperationsKeepTheNodeOrder) {
    PathNodeList shown = fyr_editor::ShownNodes(&path);
    EXPECT_EQ(shown.front().x, 9.0f);
    EXPECT_EQ(fyr_editor::NodeIndexOfShown(&path, 0, 10), 9);
    // Trimming the shown end removes the list's first nodes; the list still
    // runs 0, 1, 2... upwards.
    NodeRange range = {-1, -1};
    ASSERT_TRUE(fyr_editor::TrimNodesEnd(&shown, 6, &range));
    ASSERT_TRUE(fyr_editor::StoreShownNodes(&path, shown));
    // Shown, the path runs 9 down to 0, and trimming after shown index 6 keeps 9 down to 3.
    // Writing it back turns the order round again, giving 3 up to 9.
    EXPECT_EQ(NodeXs(), (std::vector<f32>{3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(path.path_node_count, 7u);
    EXPECT_EQ(path.edit_node_count, 7u);
    // Extending at the shown end adds before the list's first node.
    shown = fyr_editor::ShownNodes(&path);
    fyr_editor::ExtendNodesEnd(&shown, 2, &range);
    ASSERT_TRUE(fyr_editor::StoreShownNodes(&path, shown));
    EXPECT_EQ(NodeXs(), (std::vector<f32>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // The range counts in shown order: index 6 is the old shown end at x = 3, and 7 and 8 are the
    // added nodes at 2 and 1.
    EXPECT_EQ(range.first, 6);
    EXPECT_EQ(range.last, 8);
    fyr__rebuild_path_nodes(&path);
    // The rebuilt points run in shown order, so index 8 gives x = 1, while the stored node 8 has x
    // = 9.
    EXPECT_EQ(path.point_arrays.x[range.last], 1.0f);  // the selection covers the new nodes as shown
}

}  // namespace
