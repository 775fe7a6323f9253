// The values typed into the path Transform tool, applied by the path
// gizmos to a real path of a library in memory: a weighted move and its
// falloff, a chain move that keeps segment lengths, scale values that stand
// for the factor shown (typing 0.5 then 1.0 scales the offsets by 2 in
// all), a split rotation, the write-back of a reversed path that keeps its
// node order, and the history left untouched until a snapshot is pushed.
#include <cmath>
#include <vector>

#include "support/path_emitter.h"
#include "support/records_test.h"

namespace fyr_editor_test {
namespace {

using fyr_editor::PathNodeList;

class PathGizmoValuesTest : public RecordsTest {
protected:
    void SetUp() override {
        RecordsTest::SetUp();
        PathNodeList nodes;
        for (i32 i = 0; i < 10; ++i) nodes.push_back({(f32)i, 0.0f, 0.0f});
        const PathEmitter made = AddPathEmitter(editor.get(), library, nodes);
        effect = made.effect;
        emitter = made.emitter;
        path = made.path;
        editor->path_index = (i32)emitter->emitter_path_index;
        editor->selected_node_first = 4;
        editor->selected_node_last = 5;
        editor->path_influence_nodes = 2;
        editor->SetActivePathNode(path, -1);
    }
    void TearDown() override {
        fyr_editor::FreePathEditState(editor.get());
        for (fyr_soa_buffer &buffer : editor->path_scratch_points) fyr__soa_buffer_free(&buffer);
        RecordsTest::TearDown();
    }
    PathNodeList Nodes() { return fyr_editor::PathNodesOf(&path->nodes); }
    fyr_effect_descriptor *effect = nullptr;
    fyr_effect_descriptor *emitter = nullptr;
    fyr_emitter_path *path = nullptr;
};

TEST_F(PathGizmoValuesTest, WeightedMoveAppliesTheDifference) {
    editor->path_translation_type = 0;
    editor->path_tool_values[1] = 1.0f;
    editor->ApplyPathMoveValues(path);
    const f32 expected[10] = {0, 0, 0, 0.5f, 1, 1, 0.5f, 0, 0, 0};
    PathNodeList nodes = Nodes();
    for (i32 i = 0; i < 10; ++i) EXPECT_NEAR(nodes[i].y, expected[i], 1e-6f) << i;
    EXPECT_EQ(editor->path_tool_applied[1], 1.0f);
    // Applying again changes nothing; typing 3 moves by 2 more.
    editor->ApplyPathMoveValues(path);
    EXPECT_NEAR(Nodes()[4].y, 1.0f, 1e-6f);
    editor->path_tool_values[1] = 3.0f;
    editor->ApplyPathMoveValues(path);
    EXPECT_NEAR(Nodes()[4].y, 3.0f, 1e-6f);
    EXPECT_NEAR(Nodes()[3].y, 1.5f, 1e-6f);
    EXPECT_EQ(EntryCount(effect), 0u) << "typed values record no history entry by themselves";
}

TEST_F(PathGizmoValuesTest, ChainMoveKeepsSegmentLengths) {
    editor->path_translation_type = 1;
    editor->path_tool_values[1] = 0.5f;
    editor->ApplyPathMoveValues(path);
    editor->path_tool_values[1] = 1.5f;
    editor->ApplyPathMoveValues(path);
    const PathNodeList nodes = Nodes();
    EXPECT_NEAR(nodes[4].y, 1.5f, 1e-5f);
    for (i32 i = 1; i < 10; ++i) {
        const f32 dx = nodes[i].x - nodes[i - 1].x, dy = nodes[i].y - nodes[i - 1].y, dz = nodes[i].z - nodes[i - 1].z;
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 1.0f, 1e-5f) << i;
    }
}

TEST_F(PathGizmoValuesTest, ScaleValuesStandForTheFactorShown) {
    editor->selected_node_first = 0;
    editor->selected_node_last = 9;
    editor->path_scale_type = 0;
    editor->path_pivot[1] = {0.0f, 0.0f, 0.0f};
    editor->path_tool_values[0] = 0.5f;
    editor->ApplyPathScaleValues(path);
    EXPECT_NEAR(Nodes()[4].x, 6.0f, 1e-5f);
    editor->path_tool_values[0] = 1.0f;
    editor->ApplyPathScaleValues(path);
    EXPECT_NEAR(Nodes()[4].x, 8.0f, 1e-5f);
    editor->path_uniform_scale = 1.0f;
    editor->ApplyPathScaleValues(path);
    EXPECT_NEAR(Nodes()[4].x, 16.0f, 1e-4f);
}

TEST_F(PathGizmoValuesTest, SplitRotationTurnsEitherSideOfTheFirstNode) {
    editor->path_rotation_type = 2;
    editor->path_node_frame = {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}};
    editor->path_pivot[1] = {4.0f, 0.0f, 0.0f};
    editor->path_tool_values[1] = 180.0f;  // End Side
    editor->ApplyPathRotateValues(path);
    const PathNodeList nodes = Nodes();
    EXPECT_EQ(nodes[3].x, 3.0f);
    EXPECT_EQ(nodes[4].x, 4.0f);
    EXPECT_NEAR(nodes[5].x, 3.0f, 1e-5f);
    EXPECT_NEAR(nodes[9].x, -1.0f, 1e-5f);
}

TEST_F(PathGizmoValuesTest, ReversedPathKeepsItsNodeOrder) {
    path->path_flags |= FYR_PATH_REVERSE_DIRECTION;
    editor->RebuildPath(path);
    // Shown node 0 is stored node 9.
    editor->selected_node_first = editor->selected_node_last = 0;
    editor->path_influence_nodes = 1;
    editor->path_translation_type = 0;
    editor->path_tool_values[2] = 2.0f;
    editor->ApplyPathMoveValues(path);
    const PathNodeList nodes = Nodes();
    EXPECT_EQ(nodes[0].x, 0.0f);
    EXPECT_EQ(nodes[9].x, 9.0f);
    EXPECT_NEAR(nodes[9].z, 2.0f, 1e-6f);
    for (i32 i = 0; i < 9; ++i) EXPECT_EQ(nodes[i].z, 0.0f) << i;
}

}  // namespace
}  // namespace fyr_editor_test
