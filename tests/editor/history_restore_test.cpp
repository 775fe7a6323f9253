// Undo and redo over real libraries: restoring any entry of an effect's
// history rebuilds the effect from its base snapshot and the recorded
// changes, giving the state the entry was recorded in; restores are
// repeatable; graph, colour-gradient and move entries replace exactly what
// they name; a sub-effect added later leaves the graphs it shares to its
// root; an effect-wide hue shift is replayed only onto the emitters it was
// made on; commits without a change append nothing; items without a record
// get one; the selection survives a restore; an item of the initial revision
// survives any undo; and emitter links keep naming their partner across
// renames of the partner and of the folder above it.
#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "editor/history/emitter_links.h"
#include "support/restore_fixture.h"

namespace {

using fyr_editor::HistoryEntry;
using fyr_editor_test::HistoryRestoreTest;
using fyr_editor_test::Nodes;
using fyr_editor_test::NodesOf;
using fyr_editor_test::PaintEmitter;
using fyr_editor_test::Str256;
using fyr_editor_test::Str32;

void ExpectNodesNear(const Nodes &actual, const Nodes &expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_FLOAT_EQ(actual[i].first, expected[i].first) << "node " << i;
        EXPECT_NEAR(actual[i].second, expected[i].second, 1e-5f) << "node " << i;
    }
}

// The nodes of an emitter's red, green and blue colour graphs.
std::vector<Nodes> ColourNodes(fyr_effect_descriptor *emitter) {
    std::vector<Nodes> colours;
    for (u32 c = 0; c < 3; ++c) colours.push_back(NodesOf(fyr_test::graph_of(emitter, FYR_GRAPH_OVERTIME_RED + c)));
    return colours;
}

TEST_F(HistoryRestoreTest, EntryZeroGivesTheInitialStateWithLaterItemsHiddenAndNoHue) {
    fyr_effect_descriptor *effect = MakeEffect("Fx", {"A", "B"});
    fyr_effect_descriptor *a = Child(effect, 0);
    PaintEmitter(a, 0.9f, 0.3f, 0.1f);
    const Nodes red = NodesOf(fyr_test::graph_of(a, FYR_GRAPH_OVERTIME_RED));
    const u32 spawn_amount = fyr__get_emitter_properties(a)->spawn_amount;
    StartHistory(effect);

    fyr__get_emitter_properties(a)->spawn_amount = spawn_amount + 40;
    ASSERT_TRUE(RecordValue(a, "spawn_amount"));
    fyr_effect_descriptor *c = AddEmitterLater(effect, "C");
    ShiftHue(effect, 90.0f);
    ASSERT_EQ(EntryCount(effect), 4u);
    const Nodes shifted = NodesOf(fyr_test::graph_of(a, FYR_GRAPH_OVERTIME_RED));
    ASSERT_GT(std::abs(shifted[0].second - red[0].second), 0.05f);

    Restore(effect, 0);
    EXPECT_EQ(fyr__get_emitter_properties(a)->spawn_amount, spawn_amount);
    EXPECT_TRUE(fyr__is_hidden(c));
    EXPECT_FALSE(fyr__library_has_path_hash(library, c->path_hash));
    EXPECT_EQ(Record(effect)->hue, 0.0f);
    EXPECT_EQ(Record(effect)->hue_factor, 1.0f);
    EXPECT_EQ(Record(a)->hue, 0.0f);
    ExpectNodesNear(NodesOf(fyr_test::graph_of(a, FYR_GRAPH_OVERTIME_RED)), red);
    EXPECT_EQ(Record(effect)->history_position, 0);
    EXPECT_EQ(Entry(effect, 0)->current, 1);
    EXPECT_EQ(Entry(effect, 3)->current, 0);

    // The entry that added the emitter shows it again; the hue comes back
    // with its own entry.
    Restore(effect, 2);
    EXPECT_FALSE(fyr__is_hidden(c));
    EXPECT_TRUE(fyr__library_has_path_hash(library, c->path_hash));
    EXPECT_EQ(Record(effect)->hue, 0.0f);
    Restore(effect, 3);
    EXPECT_EQ(Record(effect)->hue, 90.0f);
    EXPECT_EQ(Record(a)->hue, 90.0f);
    ExpectNodesNear(NodesOf(fyr_test::graph_of(a, FYR_GRAPH_OVERTIME_RED)), shifted);
}

TEST_F(HistoryRestoreTest, SubEffectAddedLaterLeavesTheSharedEffectGraphsToItsRoot) {
    fyr_effect_descriptor *effect = MakeEffect("Fx", {"A"});
    fyr_graph *amount = fyr_test::graph_of(effect, FYR_GRAPH_GLOBAL_AMOUNT);
    fyr_test::set_raw_nodes(amount, {{0.0f, 1.0f}, {1000.0f, 1.0f}});
    StartHistory(effect);
    const Nodes initial = NodesOf(amount);
    fyr_test::set_raw_nodes(amount, {{0.0f, 3.0f}, {1000.0f, 2.0f}});
    AfterEdit(effect);
    const Nodes edited = NodesOf(amount);
    RecordGraphs(effect, {amount});
    // The sub-effect's base snapshot holds the shared set as it is now.
    fyr_effect_descriptor *sub = AddSharingSubEffect(effect, "Sub");
    ASSERT_EQ(sub->graph_set_index, effect->graph_set_index);
    editor->SyncLibraryRecords(library);
    ASSERT_TRUE(editor->AddItemSnapshot(sub, effect));
    ASSERT_TRUE(RecordValue(sub, "hidden"));
    ASSERT_EQ(EntryCount(effect), 3u);

    Restore(effect, 0);
    EXPECT_TRUE(fyr__is_hidden(sub));
    EXPECT_EQ(NodesOf(amount), initial);
    Restore(effect, 2);
    EXPECT_FALSE(fyr__is_hidden(sub));
    EXPECT_EQ(NodesOf(amount), edited);
}

TEST_F(HistoryRestoreTest, RestoreGivesRecordsToItemsThatHaveNone) {
    // Eight records fill the record map's first block: the ninth moves it.
    fyr_effect_descriptor *effect = MakeEffect("Fx", {"A", "B", "C", "D", "E", "F", "G"});
    StartHistory(effect);
    ASSERT_EQ(fyr__storage_map_size(&editor->effect_records), 8u);
    Child(effect, 0)->loop_length = 300.0f;
    ASSERT_TRUE(RecordValue(Child(effect, 0), "loop_length"));
    // An item that came in without a record (not synced yet).
    fyr_effect_descriptor *late = fyr_test::add_particle_emitter(effect, "Late");
    ASSERT_EQ(fyr__get_descriptor_user_data(late), 0u);

    Restore(effect, 0);
    ASSERT_NE(Record(late), nullptr);
    EXPECT_EQ(Record(late)->root_effect, effect);
    EXPECT_EQ(Record(effect)->history_position, 0);
    EXPECT_EQ(Entry(effect, 0)->current, 1);
    EXPECT_EQ(Entry(effect, 1)->current, 0);
}

// An effect with a history of every kind of entry: values, graphs, a graph
// setting, a path, a move, a collected change, a hue shift and a deletion.
class RestoreRepeatTest : public HistoryRestoreTest {
protected:
    void BuildHistory() {
        effect = MakeEffect("Fx", {"A", "B"});
        a = Child(effect, 0);
        ribbon = fyr__add_emitter(effect, "R");
        PaintEmitter(a, 0.8f, 0.4f, 0.2f);
        StartHistory(effect);

        a->loop_length = 1500.0f;
        ASSERT_TRUE(RecordValue(a, "loop_length"));
        fyr_graph *width = fyr_test::graph_of(a, FYR_GRAPH_OVERTIME_WIDTH);
        fyr_test::set_raw_nodes(width, {{0.0f, 1.0f}, {0.3f, 2.0f}, {1.0f, 0.5f}});
        AfterEdit(effect);
        RecordGraphs(a, {width});
        width->oscillator_frequency = 3.0f;
        AfterEdit(effect);
        const fyr_str256 key = Str256("oscillator_frequency"), label = Str256("");
        fyr_str32 value_label;
        fyr__str_init(&value_label, "");
        editor->RecordGraphSettingChange(a, width, &key, &label, &value_label);
        fyr_emitter_path *path = fyr__get_emitter_path(ribbon);
        ASSERT_NE(path, nullptr);
        fyr__vector_data<fyr_path_node>(&path->nodes)[3] = {1.0f, 2.0f, 3.0f};
        fyr__rebuild_path_nodes(path);
        editor->RecordPathChange(ribbon, path);
        fyr__move_child_up(ribbon);
        editor->RecordItemMoved(ribbon);
        editor->BeginCollectedChange(a);
        a->delay_spawning = 250.0f;
        const fyr_str256 delay = Str256("delay_spawning");
        editor->CollectValueChange(a, &delay);
        fyr_graph *life = fyr_test::graph_of(a, FYR_GRAPH_BASE_LIFE);
        fyr_test::set_raw_nodes(life, {{0.0f, 2500.0f}});
        AfterEdit(effect);
        fyr__update_emitter_max_life(a);
        editor->CollectGraphChange(a, life);
        editor->FinishCollectedChange(a, "%s", "Properties dropped");
        ShiftHue(effect, 40.0f);
        // A setting the emitter's derived flags follow.
        fyr__get_emitter_properties(a)->emission_type = EmissionType_Path;
        AfterEdit(effect);
        ASSERT_NE(a->derived_flags & FYR_DERIVED_PATH, 0u);
        ASSERT_TRUE(RecordValue(a, "emission_type"));
        DeleteItem(Child(effect, 2));
        ASSERT_EQ(EntryCount(effect), 10u);
    }
    fyr_effect_descriptor *effect = nullptr;
    fyr_effect_descriptor *a = nullptr;
    fyr_effect_descriptor *ribbon = nullptr;
};

TEST_F(RestoreRepeatTest, RestoringAnEntryGivesItsRecordedStateEveryTime) {
    BuildHistory();
    for (u32 k = 0; k < EntryCount(effect); ++k) {
        SCOPED_TRACE(k);
        Restore(effect, k);
        const u64 once = Hash(effect);
        // The state the entry was recorded in (entry 0 keeps no hash).
        if (k > 0) {
            EXPECT_EQ(once, Entry(effect, k)->state_hash);
        }
        Restore(effect, k);
        EXPECT_EQ(Hash(effect), once);
        if (k > 0) {
            Restore(effect, k - 1);
            EXPECT_NE(Hash(effect), once);
            Restore(effect, k);
            EXPECT_EQ(Hash(effect), once);
        }
    }
    // Out of order, from the last entry back to the first and forward again.
    Restore(effect, 9);
    const u64 last = Hash(effect);
    Restore(effect, 0);
    EXPECT_EQ(a->derived_flags & FYR_DERIVED_PATH, 0u);
    Restore(effect, 4);
    Restore(effect, 9);
    EXPECT_EQ(Hash(effect), last);
    EXPECT_NE(a->derived_flags & FYR_DERIVED_PATH, 0u);
}

// An effect-wide shift is replayed onto the emitters it was made on: one
// added after the shift comes back with the colours it was added with, and
// every entry gives the colours it was recorded with.
TEST_F(HistoryRestoreTest, EmitterAddedAfterAHueShiftKeepsItsColoursThroughUndoAndRedo) {
    fyr_effect_descriptor *effect = MakeEffect("Fx", {"A"});
    fyr_effect_descriptor *a = Child(effect, 0);
    StartHistory(effect);
    PaintEmitter(a, 0.2f, 0.6f, 0.9f);
    editor->ResetHueBase(a);
    editor->RecordColorGradientChange(a, "Colours changed.", true);  // entry 1
    ShiftHue(effect, 80.0f);                                          // entry 2
    fyr_effect_descriptor *late = AddEmitterLater(effect, "Late", [](fyr_effect_descriptor *emitter) {
        PaintEmitter(emitter, 0.9f, 0.2f, 0.1f);
    });                                                               // entry 3
    ShiftHue(effect, 40.0f);                                          // entry 4
    ASSERT_EQ(EntryCount(effect), 5u);
    // What each entry was recorded with (entries 3 and 4 for Late).
    std::vector<std::vector<Nodes>> a_colours, late_colours;
    for (u32 k = 0; k < 5; ++k) {
        Restore(effect, k);
        a_colours.push_back(ColourNodes(a));
        late_colours.push_back(ColourNodes(late));
    }
    EXPECT_NEAR(late_colours[3][0][0].second, 0.9f, 1e-5f);
    EXPECT_GT(std::abs(late_colours[4][1][0].second - late_colours[3][1][0].second), 0.05f);

    for (u32 k : {3u, 4u, 2u, 3u, 0u, 4u, 3u}) {
        SCOPED_TRACE(k);
        Restore(effect, k);
        for (u32 c = 0; c < 3; ++c) {
            ExpectNodesNear(ColourNodes(a)[c], a_colours[k][c]);
            if (k >= 3) ExpectNodesNear(ColourNodes(late)[c], late_colours[k][c]);
        }
        EXPECT_EQ(Record(late)->hue, k == 4 ? 40.0f : 0.0f);
    }
}

// Undoing past a shift gives the colours the entry was recorded with, to
// the bit: nothing is rounded through HSV, and channels above 1 (as older
// files may hold) are not clamped.
TEST_F(HistoryRestoreTest, UndoPastAHueShiftGivesTheRecordedColoursExactly) {
    fyr_effect_descriptor *effect = MakeEffect("Fx", {"A"});
    fyr_effect_descriptor *a = Child(effect, 0);
    PaintEmitter(a, 1.5f, 0.3f, 0.7f);
    StartHistory(effect);
    const std::vector<Nodes> recorded = ColourNodes(a);
    ShiftHue(effect, 90.0f);
    ASSERT_NE(ColourNodes(a), recorded);
    Restore(effect, 0);
    EXPECT_EQ(ColourNodes(a), recorded);
    EXPECT_EQ(Record(effect)->hue, 0.0f);
    EXPECT_EQ(Record(a)->hue, 0.0f);
}

// The hash an entry stores is that of the state the append leaves, after
// the hidden items it frees are gone: committing again without a change
// appends nothing, and neither does a commit without a change after an
// undo past an added item, which keeps the redo.
TEST_F(HistoryRestoreTest, CommitsWithoutAChangeAppendNothingAfterItemsAreFreedOrHiddenByAnUndo) {
    fyr_effect_descriptor *effect = MakeEffect("Fx", {"A"});
    fyr_effect_descriptor *a = Child(effect, 0);
    StartHistory(effect);
    AddEmitterLater(effect, "Late");  // entry 1
    Restore(effect, 0);
    a->loop_length = 300.0f;
    testing::internal::CaptureStdout();
    const bool appended = RecordValue(a, "loop_length");  // entry 1 again: Late is freed
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Effect removed\n");
    ASSERT_TRUE(appended);
    ASSERT_EQ(EntryCount(effect), 2u);
    EXPECT_EQ(effect->children.count, 1u);
    EXPECT_EQ(Entry(effect, 1)->state_hash, Hash(effect));
    EXPECT_FALSE(RecordValue(a, "loop_length"));
    EXPECT_EQ(EntryCount(effect), 2u);

    AddEmitterLater(effect, "Later");  // entry 2
    Restore(effect, 1);
    EXPECT_FALSE(RecordValue(a, "loop_length"));
    EXPECT_EQ(EntryCount(effect), 3u);
    EXPECT_EQ(effect->children.count, 2u);
    EXPECT_EQ(Record(effect)->history_position, 1);
}

TEST_F(HistoryRestoreTest, GraphPresetEntryLeavesEachNamedGraphWithExactlyItsNodes) {
    fyr_effect_descriptor *effect = MakeEffect("Fx", {"A"});
    fyr_effect_descriptor *a = Child(effect, 0);
    fyr_graph *width = fyr_test::graph_of(a, FYR_GRAPH_BASE_WIDTH);
    fyr_graph *height = fyr_test::graph_of(a, FYR_GRAPH_BASE_HEIGHT);
    fyr_test::set_raw_nodes(width, {{0.0f, 1.0f}, {500.0f, 3.0f}, {1000.0f, 2.0f}});
    fyr_test::set_raw_nodes(height, {{0.0f, 1.0f}, {600.0f, 0.2f}, {1000.0f, 1.5f}});
    StartHistory(effect);
    const Nodes width_base = NodesOf(width), height_base = NodesOf(height);

    // The preset: fewer nodes, at frames the base partly lacks.
    fyr_test::set_raw_nodes(width, {{0.0f, 4.0f}, {250.0f, 0.5f}});
    fyr_test::set_raw_nodes(height, {{0.0f, 2.0f}, {750.0f, 0.1f}});
    AfterEdit(effect);
    const Nodes width_preset = NodesOf(width), height_preset = NodesOf(height);
    ASSERT_EQ(width_preset.size(), 2u);
    RecordGraphs(a, {width, height});
    ASSERT_EQ(Entry(effect, 1)->graph_index, -1);
    // A later edit of one graph.
    fyr_test::set_raw_nodes(width, {{0.0f, 5.0f}, {100.0f, 5.0f}, {200.0f, 5.0f}, {900.0f, 5.0f}});
    AfterEdit(effect);
    RecordGraphs(a, {width});
    ASSERT_EQ(EntryCount(effect), 3u);

    for (u32 from : {0u, 2u}) {
        Restore(effect, from);
        Restore(effect, 1);
        EXPECT_EQ(NodesOf(width), width_preset) << "after entry " << from;
        EXPECT_EQ(NodesOf(height), height_preset) << "after entry " << from;
    }
    Restore(effect, 0);
    EXPECT_EQ(NodesOf(width), width_base);
    EXPECT_EQ(NodesOf(height), height_base);
}

TEST_F(HistoryRestoreTest, ColourGradientEntryReplacesTheColoursAndMayMakeThemTheHueBase) {
    for (bool colours_changed : {true, false}) {
        SCOPED_TRACE(colours_changed);
        fyr_effect_descriptor *effect = MakeEffect(colours_changed ? "Fx" : "Gx", {"A"});
        fyr_effect_descriptor *a = Child(effect, 0);
        PaintEmitter(a, 0.9f, 0.5f, 0.1f);
        StartHistory(effect);
        const Nodes initial_red = NodesOf(fyr_test::graph_of(a, FYR_GRAPH_OVERTIME_RED));

        // A three-stop gradient: each colour graph gets three nodes.
        fyr_graph *colours[3] = {fyr_test::graph_of(a, FYR_GRAPH_OVERTIME_RED),
                                 fyr_test::graph_of(a, FYR_GRAPH_OVERTIME_GREEN),
                                 fyr_test::graph_of(a, FYR_GRAPH_OVERTIME_BLUE)};
        for (u32 c = 0; c < 3; ++c)
            fyr_test::set_raw_nodes(colours[c], {{0.0f, 0.1f * (f32)c}, {0.5f, 0.7f}, {1.0f, 0.2f + 0.3f * (f32)c}});
        AfterEdit(effect);
        Nodes gradient[3];
        for (u32 c = 0; c < 3; ++c) gradient[c] = NodesOf(colours[c]);
        editor->RecordColorGradientChange(a, "Colour gradient changed", colours_changed);
        ASSERT_EQ(EntryCount(effect), 2u);
        ASSERT_EQ(Entry(effect, 1)->graph_type, (i32)FYR_GRAPH_OVERTIME_RED);

        Restore(effect, 0);
        EXPECT_EQ(NodesOf(colours[0]), initial_red);
        Restore(effect, 1);
        for (u32 c = 0; c < 3; ++c) EXPECT_EQ(NodesOf(colours[c]), gradient[c]) << "colour " << c;
        const Nodes base_red = NodesOf(&Record(a)->hue_base_graphs[0]);
        EXPECT_EQ(base_red, colours_changed ? gradient[0] : initial_red);
    }
}

TEST_F(HistoryRestoreTest, ReorderChildrenPutsNamedChildrenFirstAndKeepsTheRestInOrder) {
    fyr_effect_descriptor *effect = MakeEffect("Fx", {"A", "B", "C", "D"});
    fyr_effect_descriptor *other = Child(MakeEffect("Gx", {"X"}), 0);
    fyr_effect_descriptor *a = Child(effect, 0), *b = Child(effect, 1), *c = Child(effect, 2), *d = Child(effect, 3);
    struct Case {
        std::vector<fyr_effect_descriptor *> order;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{d, b}, {"D", "B", "A", "C"}},
        {{other, c}, {"C", "A", "B", "D"}},  // a stranger is skipped
        {{b, b, a}, {"B", "A", "C", "D"}},   // named twice, counted once
        {{d, c, b, a}, {"D", "C", "B", "A"}},
        {{}, {"A", "B", "C", "D"}},
    };
    for (const Case &test : cases) {
        editor->ReorderChildren(effect, std::vector<fyr_effect_descriptor *>{a, b, c, d}.data(), 4);
        editor->ReorderChildren(effect, test.order.data(), (u32)test.order.size());
        EXPECT_EQ(ChildNames(effect), test.expected);
        for (u32 i = 0; i < effect->children.count; ++i) EXPECT_EQ(Child(effect, i)->position, i);
    }
    // Nothing to order: null, or a single child.
    editor->ReorderChildren(nullptr, cases[0].order.data(), 2);
    editor->ReorderChildren(other->parent, cases[0].order.data(), 2);
    EXPECT_EQ(ChildNames(other->parent), std::vector<std::string>{"X"});
}

TEST_F(HistoryRestoreTest, MoveEntryNamingAFormerChildStillReordersTheRest) {
    fyr_effect_descriptor *effect = MakeEffect("Fx", {"A", "B", "C", "D"});
    fyr_effect_descriptor *stranger = Child(MakeEffect("Gx", {"X"}), 0);
    StartHistory(effect);
    fyr_effect_descriptor *b = Child(effect, 1), *d = Child(effect, 3);
    fyr__move_child_up(d);
    fyr__move_child_up(d);
    editor->RecordItemMoved(d);
    ASSERT_EQ(EntryCount(effect), 2u);
    // The recorded order names one item that is not a child (any more) and
    // leaves out two children: D, the stranger, B.
    HistoryEntry *move = Entry(effect, 1);
    fyr_effect_descriptor **order = fyr__vector_data<fyr_effect_descriptor *>(&move->item_order);
    ASSERT_EQ(move->item_order.count, 4u);
    order[0] = d;
    order[1] = stranger;
    order[2] = b;
    move->item_order.count = 3;

    Restore(effect, 0);
    EXPECT_EQ(ChildNames(effect), (std::vector<std::string>{"A", "B", "C", "D"}));
    Restore(effect, 1);
    EXPECT_EQ(ChildNames(effect), (std::vector<std::string>{"D", "B", "A", "C"}));
}

TEST_F(HistoryRestoreTest, RestoreReselectsTheVisibleSelectionElseTheEntryItemElseTheEffect) {
    fyr_effect_descriptor *effect = MakeEffect("Fx", {"A", "B", "C"});
    fyr_effect_descriptor *a = Child(effect, 0), *b = Child(effect, 1), *c = Child(effect, 2);
    fyr_effect_descriptor *ribbon = fyr__add_emitter(effect, "R");
    StartHistory(effect);
    DeleteItem(c);  // entry 1: C hidden
    b->loop_length = 900.0f;
    ASSERT_TRUE(RecordValue(b, "loop_length"));  // entry 2: about B

    struct Case {
        const char *name;
        fyr_effect_descriptor *selected_before;
        u32 entry;
        fyr_effect_descriptor *selected, *current_emitter, *current_ribbon;
    };
    const Case cases[] = {
        {"visible selection stays", a, 1, a, a, nullptr},
        {"ribbon selection stays", ribbon, 1, ribbon, nullptr, ribbon},
        {"hidden selection, hidden entry item: the effect", c, 1, effect, nullptr, nullptr},
        {"hidden selection, visible entry item: the item", c, 2, b, b, nullptr},
        {"no selection, entry 0's item is the effect", nullptr, 0, effect, nullptr, nullptr},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        Restore(effect, 2);  // C hidden, whatever came before
        editor->selected_item = test.selected_before;
        editor->current_emitter = editor->current_ribbon = nullptr;
        editor->current_effect = nullptr;
        Restore(effect, test.entry);
        EXPECT_EQ(editor->selected_item, test.selected);
        EXPECT_EQ(editor->current_effect, effect);
        EXPECT_EQ(editor->current_emitter, test.current_emitter);
        EXPECT_EQ(editor->current_ribbon, test.current_ribbon);
    }
}

// Emitter links: A spawns on B ("Other emitter"), by B's path hash.
class EmitterLinkTest : public HistoryRestoreTest {
protected:
    // The siblings of `partner` that spawn on it, before its path changes.
    std::vector<fyr_effect_descriptor *> CollectLinks(fyr_effect_descriptor *effect, fyr_effect_descriptor *partner) {
        std::vector<fyr_effect_descriptor *> linked;
        for (u32 i = 0; i < effect->children.count; ++i)
            if (fyr__get_emitter_properties(Child(effect, i))->paired_emitter_hash == partner->path_hash)
                linked.push_back(Child(effect, i));
        return linked;
    }
    void RewriteLinks(const std::vector<fyr_effect_descriptor *> &linked, fyr_effect_descriptor *partner) {
        for (fyr_effect_descriptor *emitter : linked)
            fyr__get_emitter_properties(emitter)->paired_emitter_hash = partner->path_hash;
    }
};

TEST_F(EmitterLinkTest, RenamedPartnerKeepsItsLinkThroughUndoAndRedo) {
    // The rename as the library window does it (the name recorded after the
    // links are rewritten), and as a rename that also records the rewritten
    // links: the name first, then each linked emitter's hash.
    for (bool record_links : {false, true}) {
        SCOPED_TRACE(record_links);
        fyr_effect_descriptor *effect = MakeEffect(record_links ? "Gx" : "Fx", {"A", "B"});
        fyr_effect_descriptor *a = Child(effect, 0), *b = Child(effect, 1);
        Link(a, b);
        StartHistory(effect);
        const std::vector<fyr_effect_descriptor *> linked = CollectLinks(effect, b);
        ASSERT_TRUE(fyr__rename_child(b, "B2"));
        if (record_links) {
            ASSERT_TRUE(RecordValue(b, "name"));
        }
        RewriteLinks(linked, b);
        if (record_links) {
            ASSERT_TRUE(RecordValue(a, "paired_emitter_hash"));
        } else {
            ASSERT_TRUE(RecordValue(b, "name"));
        }
        const u32 last = EntryCount(effect) - 1;

        for (u32 k : {0u, last, 0u, last, last - 1, last}) {
            Restore(effect, k);
            EXPECT_STREQ(b->name.data, k == 0 ? "B" : "B2") << "entry " << k;
            EXPECT_TRUE(Linked(a, b)) << "entry " << k;
            EXPECT_NE(b->option_flags & FYR_OPTION_SPAWN_LOCATION_SOURCE, 0u) << "entry " << k;
        }
    }
}

// An item of the initial revision is never freed by the history: edited
// (or deleted), undone, deleted again and undone, an emitter comes back as
// it was, with its name, its record and the link another emitter has to it,
// and redoing the delete hides it again.
TEST_F(EmitterLinkTest, DeletingAfterAnUndoKeepsTheEmitterForTheNextUndo) {
    for (bool edit_first : {true, false}) {
        SCOPED_TRACE(edit_first ? "edit, undo, delete, undo" : "delete, undo, delete, undo");
        fyr_effect_descriptor *effect = MakeEffect(edit_first ? "Fx" : "Gx", {"A", "B", "C"});
        fyr_effect_descriptor *a = Child(effect, 0), *b = Child(effect, 1);
        Link(b, a);
        StartHistory(effect);
        const std::string initial = fyr_test::library_text(library);
        const u64 uid = a->user_data;
        if (edit_first) {
            a->loop_length = 1234.0f;
            ASSERT_TRUE(RecordValue(a, "loop_length"));
        } else {
            DeleteItem(a);
        }
        Restore(effect, 0);
        testing::internal::CaptureStdout();
        DeleteItem(a);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        Restore(effect, 0);

        ASSERT_EQ(effect->children.count, 3u);
        EXPECT_EQ(Child(effect, 0), a);
        EXPECT_FALSE(fyr__is_hidden(a));
        EXPECT_STREQ(a->name.data, "A");
        EXPECT_EQ(a->user_data, uid);
        EXPECT_EQ(Record(a)->root_effect, effect);
        EXPECT_TRUE(Linked(b, a));
        EXPECT_NE(fyr_editor::FindItemSnapshot(&Record(effect)->root_snapshot, a), nullptr);
        EXPECT_EQ(fyr_test::library_text(library), initial);
        Restore(effect, 1);
        EXPECT_TRUE(fyr__is_hidden(a));
        EXPECT_EQ(Entry(effect, 1)->item, a);
    }
}

TEST_F(EmitterLinkTest, OlderRestoreAfterAFolderRenameKeepsTheLink) {
    fyr_effect_descriptor *folder = fyr__add_folder(library, "Dir");
    fyr_effect_descriptor *effect = MakeEffect("Fx", {"A", "B"});
    // Into the folder.
    fyr__vector_erase<fyr_effect_descriptor *>(&library->effects, effect->position);
    fyr__reindex_library(library);
    fyr__add_sub_effect(folder, effect);
    fyr_effect_descriptor *a = Child(effect, 0), *b = Child(effect, 1);
    Link(a, b);
    StartHistory(effect);
    a->loop_length = 700.0f;
    ASSERT_TRUE(RecordValue(a, "loop_length"));
    // The partner renamed inside the effect, then the folder renamed (not
    // recorded in any history).
    std::vector<fyr_effect_descriptor *> linked = CollectLinks(effect, b);
    ASSERT_TRUE(fyr__rename_child(b, "B2"));
    RewriteLinks(linked, b);
    ASSERT_TRUE(RecordValue(b, "name"));
    linked = CollectLinks(effect, b);
    ASSERT_TRUE(fyr__rename_effect(library, folder, "Dir2"));
    RewriteLinks(linked, b);
    fyr__reindex_library(library);
    editor->SyncLibraryRecords(library);
    ASSERT_TRUE(Linked(a, b));

    for (u32 k : {0u, 1u, 2u, 0u, 2u}) {
        Restore(effect, k);
        EXPECT_STREQ(b->name.data, k < 2 ? "B" : "B2") << "entry " << k;
        EXPECT_TRUE(Linked(a, b)) << "entry " << k;
    }
}

TEST_F(EmitterLinkTest, OnlyStaleLinksToRememberedPartnersAreRepaired) {
    fyr_effect_descriptor *effect = MakeEffect("Fx", {"A", "B", "C"});
    fyr_effect_descriptor *a = Child(effect, 0), *b = Child(effect, 1), *c = Child(effect, 2);
    StartHistory(effect);
    fyr_editor::RememberLinkTargets(editor.get(), effect);
    const u64 old_b = b->path_hash, old_c = c->path_hash;
    ASSERT_TRUE(fyr__rename_child(b, "B2"));
    ASSERT_TRUE(fyr__rename_child(c, "C2"));
    EXPECT_EQ(fyr_editor::FindLinkTarget(editor.get(), old_b), b);
    fyr_editor::ForgetLinkTargets(editor.get(), c);
    EXPECT_EQ(fyr_editor::FindLinkTarget(editor.get(), old_c), nullptr);

    // A stale hash of a remembered partner is repaired, one of a forgotten
    // partner and a hash that is live are left alone.
    fyr__get_emitter_properties(a)->paired_emitter_hash = old_b;
    EXPECT_EQ(fyr_editor::RepairEmitterLinks(editor.get(), effect), 1u);
    EXPECT_EQ(fyr__get_emitter_properties(a)->paired_emitter_hash, b->path_hash);
    fyr__get_emitter_properties(a)->paired_emitter_hash = old_c;
    EXPECT_EQ(fyr_editor::RepairEmitterLinks(editor.get(), effect), 0u);
    EXPECT_EQ(fyr__get_emitter_properties(a)->paired_emitter_hash, old_c);

    // Freeing the records forgets everything.
    editor->FreeEffectRecords();
    EXPECT_EQ(fyr_editor::FindLinkTarget(editor.get(), old_b), nullptr);
}

}  // namespace
