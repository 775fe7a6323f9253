// The graph selection: the slots of the axis groups, the graph another item
// shows in place of the current one, the size graphs' labels, and opening,
// switching and closing a graph.
#include <gtest/gtest.h>
#include <imgui.h>

#include "editor/graph/graph_selection.h"
#include "editor/library/effect_records.h"
#include "support/headless_toolkit.h"
#include "support/recording_fixture.h"

namespace {

using fyr_editor::GraphEditorSelection;
using fyr_editor::kNoGraphType;

// Each test starts with the recorded emitter selected, the graph editor records filled and a
// headless toolkit frame open. A test then sets fields on the emitter or effect, calls one of the
// editor's select, switch or deselect methods, and reads the outcome through Current(). Setup and
// teardown mirror each other, so a step added to one usually needs its counterpart in the other.
class GraphSelectionTest : public fyr_editor_test::RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        // The toolkit context has to exist before NewFrame below, and that frame stays open during
        // the test body until TearDown ends it.
        context = fyr_editor_test::CreateHeadlessToolkit();
        ASSERT_EQ(editor->InitGraphEditorRecords(&editor->graph_editor_records), 0);
        editor->selected_item = emitter;
        ImGui::NewFrame();
    }
    void TearDown() override {
        // The open frame is ended while its context still exists, and both go before the base
        // fixture takes down the editor.
        ImGui::EndFrame();
        ImGui::DestroyContext(context);
        RecordingTest::TearDown();
    }
    // Null when no graph is open. Read it again after each select or switch, since the editor may
    // then point at a different record.
    GraphEditorSelection *Current() { return editor->current_graph_selection; }
    void SetEmission(fyr_effect_descriptor *item, u32 type) { fyr__get_emitter_properties(item)->emission_type = type; }
    // Decides whether types such as 33 to 35 open as a group of three or alone: type 35 gives
    // three slots with option 3 but one slot with option 2.
    void SetBillboard(fyr_effect_descriptor *item, u32 option) {
        fyr__get_emitter_gpu_data(item)->billboard_option = option;
    }

    ImGuiContext *context = nullptr;
};

TEST_F(GraphSelectionTest, SlotsOfTheAxisGroups) {
    // `first` is the type expected in slot 0, and the slots after it hold the following types. So
    // `current` equals `type - first`: type 22 in the group starting at 21 sits in slot 1.
    struct Case {
        i32 type;
        u32 billboard;
        u32 count;
        i32 first;
        u32 current;
    };
    const Case cases[] = {
        {22, 0, 3, 21, 1},  {21, 0, 3, 21, 0},  {17, 0, 2, 17, 0},  {18, 0, 2, 17, 1},  {33, 0, 1, 33, 0},
        {34, 1, 3, 33, 1},  {35, 3, 3, 33, 2},  {35, 2, 1, 35, 0},  {45, 1, 3, 44, 1},  {68, 3, 3, 66, 2},
        {67, 0, 1, 67, 0},  {90, 0, 3, 89, 1},  {94, 0, 3, 92, 2},  {30, 1, 1, 30, 0},  {61, 0, 1, 61, 0},
    };
    for (const Case &c : cases) {
        // The option must be set before selecting, because the slots are laid out during
        // SelectGraph.
        SetBillboard(emitter, c.billboard);
        // The set index is looked up per type because the transform graphs, 89 to 94, live in a
        // different set from the emitter's own graphs.
        editor->SelectGraph((u32)c.type, (i32)fyr__get_graph_set_index(emitter, (u32)c.type), 0, 0);
        ASSERT_NE(Current(), nullptr);
        EXPECT_EQ(Current()->graph_type, c.type);
        EXPECT_EQ(Current()->slot_count, c.count) << c.type << " billboard " << c.billboard;
        EXPECT_EQ(Current()->current_slot, c.current) << c.type;
        // Slots hold consecutive types: for type 94 they are 92, 93 and 94, while graph_type stays
        // at the 94 that was asked for.
        for (u32 i = 0; i < c.count; ++i) EXPECT_EQ(Current()->slots[i].graph_type, c.first + (i32)i) << c.type;
        EXPECT_EQ(Current()->item, emitter);
        EXPECT_EQ(Current()->owner_kind, 1);
    }
}

TEST_F(GraphSelectionTest, GraphTypeShownByAnotherItem) {
    struct Case {
        i32 given;
        u32 emission;
        u32 property_flags;
        i32 expected;
    };
    const u32 uniform_base = FYR_PROPERTY_BASE_UNIFORM_SIZE, uniform_overtime = FYR_PROPERTY_LIFETIME_UNIFORM_SIZE;
    const i32 none = (i32)kNoGraphType;
    // Point emission has no graph for 21 or 23, and line emission turns 21 into 22. A uniform size
    // flag folds the second size axis into the first, 31 into 30, but base and overtime flags act
    // separately: 63 becomes 62 only with the overtime flag. Types 0 and 27 give none for this
    // emitter.
    const Case cases[] = {
        {21, EmissionType_Point, 0, none}, {23, EmissionType_Point, 0, none}, {21, EmissionType_Line, 0, 22},
        {23, EmissionType_Area, 0, 23},    {17, EmissionType_Point, 0, 17},   {92, EmissionType_Point, 0, 92},
        {31, EmissionType_Area, uniform_base, 30},   {31, EmissionType_Area, 0, 31},
        {41, EmissionType_Area, uniform_base, 40},   {41, EmissionType_Area, 0, 41},
        {63, EmissionType_Area, uniform_overtime, 62}, {63, EmissionType_Area, uniform_base, 63},
        {27, EmissionType_Area, 0, none},  {0, EmissionType_Area, 0, none},
    };
    for (const Case &c : cases) {
        SetEmission(emitter, c.emission);
        // Assigned rather than or-ed, so no flag from the previous row leaks into this one.
        emitter->property_flags = c.property_flags;
        EXPECT_EQ(fyr_editor::ResolveGraphType(c.given, emitter), c.expected) << c.given << " " << c.emission;
    }
}

TEST_F(GraphSelectionTest, SizeGraphLabelsFollowTheUniformFlag) {
    // Both label pairs are indexed by the uniform flag: 0 picks the width wording, 1 the size
    // wording.
    struct Case {
        u32 type;
        const char *title[2];
        const char *value[2];
    };
    const Case cases[] = {
        {FYR_GRAPH_GLOBAL_WIDTH, {"Global Width", "Global Size"}, {"Width Multiplier %", "Size Multiplier %"}},
        {FYR_GRAPH_BASE_WIDTH, {"Base Width", "Base Size"}, {"Width (pixels)", "Size (pixels)"}},
        {FYR_GRAPH_VARIATION_WIDTH, {"Width Variation", "Size Variation"},
         {"Width Variation (pixels)", "Size Variation (pixels)"}},
        {FYR_GRAPH_OVERTIME_WIDTH, {"Width Overtime", "Size Overtime"}, {"Width Multiplier", "Size Multiplier"}},
    };
    for (const Case &c : cases) {
        for (u8 uniform = 0; uniform < 2; ++uniform) {
            // The global width graph is in the effect's set and the other three are in the
            // emitter's, so the set index must come from the matching owner.
            fyr_effect_descriptor *owner = c.type == FYR_GRAPH_GLOBAL_WIDTH ? effect : emitter;
            editor->SelectGraph(c.type, (i32)owner->graph_set_index, uniform, 0);
            ASSERT_NE(Current(), nullptr);
            EXPECT_STREQ(Current()->title, c.title[uniform]);
            EXPECT_STREQ(Current()->value_axis_label, c.value[uniform]);
            EXPECT_EQ(Current()->uniform_size, uniform);
        }
    }
    // Other graphs keep their labels.
    editor->SelectGraph(FYR_GRAPH_BASE_LIFE, (i32)emitter->graph_set_index, 1, 0);
    // Base life is type 27, and it is opened with the uniform flag on to show that the flag alone
    // renames nothing.
    EXPECT_STREQ(Current()->title, fyr__vector_at<GraphEditorSelection>(&editor->graph_editor_records, 27)->title);
}

TEST_F(GraphSelectionTest, GlobalGraphsShowTheEffectButTheSelectedItemRemembersThem) {
    // The emitter is still the selected item here; only the set index passed in belongs to the
    // effect.
    editor->SelectGraph(FYR_GRAPH_GLOBAL_AMOUNT, (i32)effect->graph_set_index, 0, 1);
    ASSERT_NE(Current(), nullptr);
    EXPECT_EQ(Current()->item, effect);
    EXPECT_EQ(Current()->owner_kind, 0);
    EXPECT_EQ(Current()->slots[0].graph_id.graph_set_index, effect->graph_set_index);
    // The remembered type is stored with the selected emitter, although the graph shown is the
    // effect's.
    EXPECT_EQ(Record(emitter)->last_graph_type, (i32)FYR_GRAPH_GLOBAL_AMOUNT);
    EXPECT_TRUE(fyr_editor::IsGraphSelected(editor.get(), FYR_GRAPH_GLOBAL_AMOUNT));

    // The effect's transform graphs keep the effect's set while an emitter is
    // selected.
    editor->SelectAngleGraph(FYR_GRAPH_TRANSFORM_PITCH, (i32)effect->transform_graph_set_index, 0);
    EXPECT_EQ(Current()->slot_count, 3u);
    // Every slot of the group must carry the effect's transform set, or switching axis would land
    // on another item's graph.
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(Current()->slots[i].graph_id.graph_set_index, effect->transform_graph_set_index);
    EXPECT_EQ(Current()->owner_kind, 0);
    EXPECT_EQ(Current()->angle_display, 1);
}

TEST_F(GraphSelectionTest, SwitchingKeepsTheItemAndDeselectingClearsEverything) {
    // Under point emission the emitter size graphs resolve to none, so the emitter is given an
    // area first.
    SetEmission(emitter, EmissionType_Area);
    editor->SelectGraph(FYR_GRAPH_PROPERTY_EMITTER_HEIGHT, (i32)emitter->graph_set_index, 1, 0);
    GraphEditorSelection *height = Current();
    editor->SwitchSelectedGraph(FYR_GRAPH_PROPERTY_EMITTER_WIDTH);
    // Each type has its own record, so switching moves the pointer to another record instead of
    // rewriting the one held in `height`.
    ASSERT_NE(Current(), height);
    EXPECT_EQ(Current()->graph_type, 21);
    EXPECT_EQ(Current()->current_slot, 0u);
    EXPECT_EQ(Current()->item, emitter);
    EXPECT_EQ(Current()->uniform_size, 1);
    // Switching leaves -1 here, which differs from the 0 of a freshly initialised record.
    EXPECT_EQ(Current()->active_node_id, -1);
    EXPECT_EQ(Record(emitter)->last_graph_type, 22);  // switching does not move the remembered graph

    // Kept because Current() is null after deselecting, while the record itself stays in the table
    // and can still be checked.
    GraphEditorSelection *width = Current();
    editor->DeselectGraph();
    EXPECT_EQ(Current(), nullptr);
    EXPECT_EQ(width->slots[0].graph_type, (i32)kNoGraphType);
    EXPECT_FALSE(fyr_editor::IsGraphSelected(editor.get(), 21));

    // Nothing opens without a selected item.
    editor->selected_item = nullptr;
    // The type and set index are both valid, so the missing selected item is the one thing that
    // stops the graph from opening.
    editor->SelectGraph(FYR_GRAPH_BASE_LIFE, (i32)emitter->graph_set_index, 0, 0);
    EXPECT_EQ(Current(), nullptr);
}

TEST_F(GraphSelectionTest, OvertimeVelocityFollowsThePathTrajectoryFlag) {
    editor->current_emitter = emitter;
    // The pointer is to the emitter's own graph, so the checks below show that selecting writes
    // the range kind into the graph itself.
    fyr_graph *graph = fyr_test::graph_of(emitter, FYR_GRAPH_OVERTIME_VELOCITY);
    emitter->property_flags |= FYR_PROPERTY_USE_PATH_AS_TRAJECTORY;
    editor->SelectGraph(FYR_GRAPH_OVERTIME_VELOCITY, (i32)emitter->graph_set_index, 0, 0);
    EXPECT_EQ(graph->range_kind, (i32)FYR_GRAPH_RANGE_PATH_TRAJECTORY_VELOCITY);
    emitter->property_flags &= ~FYR_PROPERTY_USE_PATH_AS_TRAJECTORY;
    // The range is worked out on selection, so the graph is selected again after the flag is
    // cleared; the kind must then return to 22.
    editor->SelectGraph(FYR_GRAPH_OVERTIME_VELOCITY, (i32)emitter->graph_set_index, 0, 0);
    EXPECT_EQ(graph->range_kind, 22);
}

}  // namespace
