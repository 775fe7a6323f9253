// The editor's graph tables: index tables checked against the particle
// library's own set layouts, the cross-kind copy flags, and the 95 graph
// editor records with their labels.
#include <set>
#include <string>

#include "support/editor_test.h"

namespace fyr_editor_test {
namespace {

using fyr_editor::GraphEditorSelection;
using fyr_editor::kGraphTableSize;
using fyr_editor::kNoGraphType;

// The set index the library gives a type in an item of the kind: the
// transform set for 89-94, the kind's attribute set below; -1 when the kind
// does not own the type.
i32 LibraryIndex(u32 kind, u32 type) {
    // Transform types go to the shared transform set whatever the kind: type 90 gives index 1 for
    // an effect and for both emitter kinds. Types past the last graph type keep the item's kind.
    u32 set_kind = type >= FYR_GRAPH_FIRST_TRANSFORM_TYPE && type < FYR_GRAPH_TYPE_COUNT ? FYR_GRAPH_SET_TRANSFORM : kind;
    u32 index = fyr__get_graph_set_index_of_type(set_kind, type);
    // The library's invalid index is turned into -1, the value the editor's signed tables use for
    // a type that the kind does not own.
    return index == FYR_INVALID_INDEX ? -1 : (i32)index;
}

// Builds the three groups of graph tables before each test and frees them after it, comparing the
// pool's used block count across the two. Tests may therefore add to the tables, as the snapshot
// test does, provided FreeGraphTables can release what they add.
class GraphTablesTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        // Taken after the base setup and before the first table is built, so the difference covers
        // the tables alone.
        used_blocks_before = fyr__get_allocator()->used_block_count;
        editor->InitGraphLookupTables();
        ASSERT_EQ(editor->InitGraphEditorRecords(&editor->graph_editor_records), 0);
        editor->InitGraphFlagTable();
    }
    void TearDown() override {
        editor->FreeGraphTables();
        // Everything the tables took from the pool is given back.
        EXPECT_EQ(fyr__get_allocator()->used_block_count, used_blocks_before);
    }
    // The graph type is also the record's position in the vector.
    const GraphEditorSelection &Record(u32 type) const {
        return *fyr__vector_at<GraphEditorSelection>(&editor->graph_editor_records, type);
    }
    u32 used_blocks_before = 0;
};

TEST_F(GraphTablesTest, IndexTablesFollowTheLibraryLayoutOfEveryKind) {
    // Ordered by kind: 0 is the effect, 1 the particle emitter, 2 the ribbon emitter.
    const u32 set_sizes[3] = {FYR_EFFECT_SET_GRAPHS, FYR_PARTICLE_EMITTER_SET_GRAPHS, FYR_RIBBON_EMITTER_SET_GRAPHS};
    for (u32 kind = 0; kind < 3; ++kind) {
        const fyr_vector &table = editor->graph_index_tables[kind];
        // Asserted rather than expected, because the loop below reads the raw data up to this
        // size.
        ASSERT_EQ(table.count, kGraphTableSize) << "kind " << kind;
        ASSERT_GE(table.capacity, kGraphTableSize) << "kind " << kind;
        u32 owned = 0;
        for (u32 type = 0; type < kGraphTableSize; ++type) {
            i32 entry = fyr__vector_data<i32>(&table)[type];
            EXPECT_EQ(entry, LibraryIndex(kind, type)) << "kind " << kind << " type " << type;
            // A negative entry means the kind does not own the type, so there is no set position
            // to look up in reverse.
            if (entry < 0) continue;
            ++owned;
            // The entry names a graph of the owning set that has this type.
            u32 set_kind = type >= FYR_GRAPH_FIRST_TRANSFORM_TYPE ? FYR_GRAPH_SET_TRANSFORM : kind;
            EXPECT_EQ(fyr__get_graph_set_type(set_kind, (u32)entry), type) << "kind " << kind << " type " << type;
        }
        // Each kind owns its attribute set plus the transform set. Counting the entries catches
        // one that is missing or surplus as a whole.
        EXPECT_EQ(owned, set_sizes[kind] + FYR_TRANSFORM_SET_GRAPHS) << "kind " << kind;
    }
    // The heat-response reorder and the transform graphs, spelt out.
    auto entry = [&](u32 kind, u32 type) { return fyr__vector_data<i32>(&editor->graph_index_tables[kind])[type]; };
    // Types 54 and 60 are in opposite order in the two emitter sets: 41 then 42 for particles, 21
    // then 20 for ribbons. An offset shared by both kinds would get one of them wrong.
    EXPECT_EQ(entry(1, 54), 41);
    EXPECT_EQ(entry(1, 60), 42);
    EXPECT_EQ(entry(2, 54), 21);
    EXPECT_EQ(entry(2, 60), 20);
    for (u32 kind = 0; kind < 3; ++kind) {
        for (u32 type = 89; type <= 94; ++type) EXPECT_EQ(entry(kind, type), (i32)(type - 89));
    }
}

TEST_F(GraphTablesTest, FlagTableMarksOnlyGraphsCopyableAcrossKinds) {
    // Written out by hand so that the editor's table and the rule derived from the library are
    // each checked against a third, independent list.
    const std::set<u32> copyable = {20, 21, 22, 23, 27, 28, 30, 37, 38, 40, 50, 51, 52,
                                    53, 54, 57, 58, 59, 60, 62, 89, 90, 91, 92, 93, 94};
    ASSERT_EQ(editor->graph_flags.count, kGraphTableSize);
    for (u32 type = 0; type < kGraphTableSize; ++type) {
        u8 expected = copyable.count(type) ? 1 : 0;
        EXPECT_EQ(editor->GetGraphFlags(type), expected) << "type " << type;
        // The same rule from the library's layout: transform graphs, and the
        // graphs both emitter kinds own except path extrusion and arcs.
        bool both_emitters = LibraryIndex(1, type) >= 0 && LibraryIndex(2, type) >= 0;
        // Transform graphs need no case of their own, since LibraryIndex finds them for both
        // emitter kinds. Type 54 passes with indices 41 and 21, while 24 to 26 are ruled out by
        // number.
        bool rule = type < kNoGraphType && both_emitters && (type < 24 || type > 26);
        EXPECT_EQ(expected, rule ? 1 : 0) << "type " << type;
    }
    // Type 95 lies just past the last record, yet the flag lookup must still answer 0 for it.
    for (u32 type : {24u, 25u, 26u, 43u, 56u, 64u, 95u}) EXPECT_EQ(editor->GetGraphFlags(type), 0) << "type " << type;
}

TEST_F(GraphTablesTest, RecordsStartEmptyWithOneSlot) {
    const fyr_vector &records = editor->graph_editor_records;
    ASSERT_EQ(records.count, fyr_editor::kGraphEditorRecordCount);
    // The record data must start on a 16-byte boundary.
    EXPECT_EQ((uintptr_t)records.data % 16, 0u);
    for (u32 type = 0; type < records.count; ++type) {
        SCOPED_TRACE("type " + std::to_string(type));
        const GraphEditorSelection &record = Record(type);
        EXPECT_EQ(record.graph_type, (i32)type);
        EXPECT_EQ(record.slot_count, 1u);
        EXPECT_EQ(record.current_slot, 0u);
        // Runs over all the slots, not just the one that slot_count reports, so unused slots must
        // be initialised too.
        for (u32 s = 0; s < fyr_editor::kGraphSlotCount; ++s) {
            EXPECT_EQ(record.slots[s].graph_type, (i32)kNoGraphType);
            // One record is an exception: type 43 starts with graph index 26 in its first slot,
            // and its other slots hold 0 like the rest.
            u32 index = type == 43 && s == 0 ? 26u : 0u;
            EXPECT_EQ(record.slots[s].graph_id.graph_index, index);
            EXPECT_EQ(record.slots[s].graph_id.graph_set_index, 0u);
            EXPECT_EQ(fyr__get_graph_node_count(&record.loop_snapshots[s]), 0u);
            // The snapshots hold no nodes yet, but their bucket size is already set, so nodes can
            // be added without further setup.
            EXPECT_EQ(record.loop_snapshots[s].nodes.bucket_capacity, FYR_GRAPH_NODES_PER_BUCKET);
        }
        EXPECT_EQ(record.item, nullptr);
        EXPECT_EQ(record.active_node_id, 0);
        EXPECT_EQ(record.owner_kind, 0);
        EXPECT_EQ(record.uniform_size, 0);
    }
}

TEST_F(GraphTablesTest, RecordLabels) {
    struct Row {
        u32 type;
        const char *title, *plot_id, *x_label, *y_label, *path_y_label;
    };
    // The sample includes the records that break the general pattern: 28 has a plot id without the
    // space of its title, and 61 has a second value label for paths. Strings are compared exactly,
    // so any change of wording must be made here as well.
    const Row rows[] = {
        {0, "Global Life", "##Global Life", "Time (ms)", "Life Multiplier %", ""},
        {3, "Global Noise", "##Global Noise", "Time (ms)", "Noise Multiplier %", ""},
        {11, "Overal Scale", "##Overal Scale", "Time (ms)", "Scale Multiplier %", ""},
        {18, "Emission Angle", "##Emission Angle", "Time (ms)", "Emission Angle (radians)", ""},
        {28, "Base Amount", "##BaseAmount", "Time (ms)", "Amount (per second)", ""},
        {43, "Path Scale Variation", "##Path Scale Variation", "Millisecs", "% Variation Amount", ""},
        {51, "Green Overtime", "##Green Overtime", "Lifetime of Particle", "Green", ""},
        {53, "Blendfactor Overtime", "##Blendfactor Overtime", "Point on Gradient", "Blendfactor", ""},
        {54, "Heat Response Overtime", "##Heat Response Overtime", "Lifetime of Particle", "Color Multiplier", ""},
        {55, "Velocity Adjuster", "##Velocity Adjuster", "Time (ms)", "Velocity Multiplier", ""},
        {56, "No Graph", "##No Graph", "Time (ms)", "", ""},
        {61, "Velocity Overtime", "##Velocity Overtime", "Lifetime of Particle", "Velocity Multiplier",
         "Position Along Path"},
        {64, "Ribbon Scale Overtime", "##Ribbon Scale Overtime", "Lifetime of Ribbon", "Scale Multiplier", ""},
        {79, "Intensity Over Length", "##Intensity Over Length", "Length of Ribbon", "Intensity Multiplier", ""},
        {85, "Life Scale Factor", "##Life Scale Factor", "Lifetime of Source Particle/Ribbon",
         "Base Life Scale Factor", ""},
        {94, "Translation Z amount", "##Translation Z amount", "Time (ms)", "Translation amount", ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE("type " + std::to_string(row.type));
        const GraphEditorSelection &record = Record(row.type);
        EXPECT_STREQ(record.title, row.title);
        EXPECT_STREQ(record.plot_id, row.plot_id);
        EXPECT_STREQ(record.time_axis_label, row.x_label);
        EXPECT_STREQ(record.value_axis_label, row.y_label);
        EXPECT_STREQ(record.path_value_axis_label, row.path_y_label);
    }
    for (u32 type = 0; type < fyr_editor::kGraphEditorRecordCount; ++type) {
        SCOPED_TRACE("type " + std::to_string(type));
        const GraphEditorSelection &record = Record(type);
        // Null labels stop the test here, because building a std::string from a null title below
        // would be undefined.
        ASSERT_NE(record.title, nullptr);
        ASSERT_NE(record.value_axis_label, nullptr);
        ASSERT_NE(record.time_axis_label, nullptr);
        ASSERT_NE(record.path_value_axis_label, nullptr);
        // Velocity overtime is the one graph with a separate path label; the others hold an empty
        // string, not null.
        if (type != 61) {
            EXPECT_STREQ(record.path_value_axis_label, "");
        }
        if (type != 28) {
            // The toolkit hides text after "##" and uses it for the id, so the plot id is the
            // title behind that mark. Type 28 is skipped because its id is "##BaseAmount" while
            // its title is "Base Amount".
            EXPECT_EQ(std::string(record.plot_id), "##" + std::string(record.title));
        }
    }
    // Emission yaw carries the labels of emission pitch.
    EXPECT_STREQ(Record(18).title, Record(17).title);
    EXPECT_STREQ(Record(18).value_axis_label, Record(17).value_axis_label);
}

TEST_F(GraphTablesTest, FreeGivesBackSnapshotNodes) {
    // The graph editor fills snapshots during a loop-length drag; the teardown
    // frees whatever they hold.
    auto *record = fyr__vector_at<GraphEditorSelection>(&editor->graph_editor_records, 30);
    // Snapshots 0 and 2 are filled and 1 is left empty, so a teardown that stopped at the first
    // empty snapshot would leave blocks behind.
    fyr__add_smoothed_graph_node(&record->loop_snapshots[0], 0.0f, 1.0f);
    fyr__add_smoothed_graph_node(&record->loop_snapshots[2], 0.0f, 1.0f);
    // Confirms that a node really was stored; otherwise the block count in TearDown would match
    // without testing the release of nodes.
    EXPECT_EQ(fyr__get_graph_node_count(&record->loop_snapshots[0]), 1u);
    EXPECT_GT(fyr__get_allocator()->used_block_count, used_blocks_before);
    // TearDown frees and checks the block count.
}

}  // namespace
}  // namespace fyr_editor_test
