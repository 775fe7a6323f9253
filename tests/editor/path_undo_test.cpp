// The path editing state over a real library: the snapshot list (undo,
// redo, an edit after undo dropping the redo entries and the recorded mark),
// recording into the effect history when the path tools close, the node
// clipboard, import failures that leave the path untouched, the end of a
// free-draw stroke, and the gizmo point of a selection.
#include <string>
#include <vector>

#include "editor/paths/path_text.h"
#include "support/path_emitter.h"
#include "support/records_test.h"

namespace fyr_editor_test {
namespace {

using fyr_editor::EffectEditorRecord;
using fyr_editor::PathNodeList;

class PathUndoTest : public RecordsTest {
protected:
    void SetUp() override {
        RecordsTest::SetUp();
        const PathEmitter made = AddPathEmitter(editor.get(), library, NodesAt({0, 1, 2, 3, 4}));
        effect = made.effect;
        emitter = made.emitter;
        path = made.path;
        editor->path_index = (i32)emitter->emitter_path_index;
    }
    void TearDown() override {
        fyr_editor::FreePathEditState(editor.get());
        RecordsTest::TearDown();
    }
    static PathNodeList NodesAt(const std::vector<f32> &xs) {
        PathNodeList nodes;
        for (f32 x : xs) nodes.push_back({x, 0.0f, 0.0f});
        return nodes;
    }
    void SetXs(const std::vector<f32> &xs) { SetPathTo(editor.get(), path, NodesAt(xs)); }
    std::vector<f32> Xs() {
        std::vector<f32> xs;
        for (const fyr_path_node &n : fyr_editor::PathNodesOf(&path->nodes)) xs.push_back(n.x);
        return xs;
    }
    EffectEditorRecord *PathRecord() { return Record(emitter); }
    // An edit as a tool makes it: the nodes change, then a snapshot.
    void Edit(const std::vector<f32> &xs) {
        SetXs(xs);
        editor->PushPathSnapshot(path);
    }
    fyr_effect_descriptor *effect = nullptr;
    fyr_effect_descriptor *emitter = nullptr;
    fyr_emitter_path *path = nullptr;
};

TEST_F(PathUndoTest, SnapshotSequence) {
    EffectEditorRecord *record = PathRecord();
    ASSERT_NE(record, nullptr);
    // The toolbar's first look: snapshot 0, recorded.
    editor->PushPathSnapshot(path);
    record->path_undo_mark = record->path_undo_position;
    struct Step {
        char action;  // e edit, u undo, r redo
        std::vector<f32> xs;
        std::vector<f32> expected;
        i32 position, count, mark;
    } steps[] = {
        {'u', {}, {0, 1, 2, 3, 4}, 0, 1, 0},        // nothing to undo
        {'e', {0, 1, 2, 3, 5}, {0, 1, 2, 3, 5}, 1, 2, 0},
        {'e', {0, 1, 2, 3, 6}, {0, 1, 2, 3, 6}, 2, 3, 0},
        {'u', {}, {0, 1, 2, 3, 5}, 1, 3, 0},
        {'u', {}, {0, 1, 2, 3, 4}, 0, 3, 0},
        {'u', {}, {0, 1, 2, 3, 4}, 0, 3, 0},
        {'r', {}, {0, 1, 2, 3, 5}, 1, 3, 0},
        {'e', {0, 1, 2, 3, 7, 8}, {0, 1, 2, 3, 7, 8}, 2, 3, 0},  // drops the redo entry
        {'r', {}, {0, 1, 2, 3, 7, 8}, 2, 3, 0},
    };
    for (const Step &s : steps) {
        if (s.action == 'e') Edit(s.xs);
        else if (s.action == 'u') editor->UndoPathChange(path);
        else editor->RedoPathChange(path);
        EXPECT_EQ(Xs(), s.expected) << s.action << " to " << s.position;
        EXPECT_EQ(path->path_node_count, (u32)s.expected.size());
        EXPECT_EQ(record->path_undo_position, s.position);
        EXPECT_EQ((i32)record->path_undo.count, s.count);
        EXPECT_EQ(record->path_undo_mark, s.mark);
    }
    // Closing the tools records the path once; a second close records nothing.
    editor->AddInitialRevision(effect);
    const u32 entries = EntryCount(effect);
    editor->edit_path_nodes = 1;
    editor->TogglePathNodeEditing(path);
    EXPECT_EQ(EntryCount(effect), entries + 1);
    EXPECT_EQ(record->path_undo_mark, 2);
    editor->edit_path_nodes = 1;
    editor->TogglePathNodeEditing(path);
    EXPECT_EQ(EntryCount(effect), entries + 1);
    // Undo below the recorded entry, then an edit: the recorded state is
    // dropped, so the next close records again.
    editor->UndoPathChange(path);
    editor->UndoPathChange(path);
    Edit({9, 9, 9, 9});
    EXPECT_EQ(record->path_undo_mark, -1);
    editor->edit_path_nodes = 1;
    editor->TogglePathNodeEditing(path);
    EXPECT_EQ(EntryCount(effect), entries + 2);
}

TEST_F(PathUndoTest, PathUndoFollowsTheToolbarToggle) {
    EXPECT_FALSE(editor->PathUndoActive());
    editor->edit_path_nodes = 1;
    EXPECT_TRUE(editor->PathUndoActive());
    EXPECT_TRUE(editor->CommandAvailable(fyr_editor::EditorCommand::kPathUndo));
    // Without a live emitter the entry points do nothing.
    editor->current_emitter = nullptr;
    editor->PushPathSnapshot(path);
    EXPECT_EQ(PathRecord()->path_undo.count, 0u);
}

TEST_F(PathUndoTest, ClipboardPasteAndUndo) {
    editor->PushPathSnapshot(path);
    editor->CopyPathNodes(path);
    Edit({5, 6, 7, 8});
    editor->selected_node_first = 1;
    editor->selected_node_last = 2;
    editor->PastePathNodes(path);
    EXPECT_EQ(Xs(), (std::vector<f32>{0, 1, 2, 3, 4}));
    EXPECT_EQ(editor->selected_node_first, -1);
    EXPECT_EQ(editor->selected_node_last, -1);
    editor->UndoPathChange(path);
    EXPECT_EQ(Xs(), (std::vector<f32>{5, 6, 7, 8}));
}

TEST_F(PathUndoTest, ImportFailuresLeaveThePathUntouched) {
    editor->PushPathSnapshot(path);
    path->path_handle_y = 2.0f;
    for (const char *text : {"", "[1, 2, 3]", "[1, nan, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]", "no array at all",
                             "[1,2,3,4,5,6,7,8,9,10,11,0x1p3]"}) {
        fyr_editor::SetPathText(&editor->path_import_text, text);
        EXPECT_FALSE(editor->ImportPathFromText(path)) << text;
        EXPECT_FALSE(editor->path_import_ok);
        EXPECT_STRNE(editor->path_import_error.data, "") << text;
        EXPECT_EQ(Xs(), (std::vector<f32>{0, 1, 2, 3, 4})) << text;
        EXPECT_EQ(PathRecord()->path_undo.count, 1u);
    }
    path->path_flags |= FYR_PATH_REVERSE_DIRECTION;
    fyr_editor::SetPathText(&editor->path_import_text, "[10,0,0, 11,0,0, 12,0,0, 13,0,0]");
    ASSERT_TRUE(editor->ImportPathFromText(path));
    EXPECT_STREQ(editor->path_import_error.data, "");
    EXPECT_EQ(Xs(), (std::vector<f32>{10, 11, 12, 13}));  // the list as written, also when reversed
    EXPECT_EQ(path->path_handle_y, 2.0f);
    EXPECT_EQ(path->edit_node_count, 4u);
    // The export text regenerates from the list; undo brings back the old nodes.
    editor->ExportPathText(path, fyr_editor::kPathExportJson);
    EXPECT_STREQ(fyr_editor::PathText(&editor->path_export_text),
                 "[\n\t10.000000, 0.000000, 0.000000, 11.000000, 0.000000, 0.000000, 12.000000, 0.000000, 0.000000, "
                 "13.000000, 0.000000, 0.000000\n]\n");
    editor->UndoPathChange(path);
    EXPECT_EQ(Xs(), (std::vector<f32>{0, 1, 2, 3, 4}));
}

TEST_F(PathUndoTest, FreeDrawStrokeEnds) {
    editor->PushPathSnapshot(path);
    editor->edit_path_nodes = 1;
    editor->path_editing = 1;
    // "Clear Path" leaves four equal nodes; a single node of a new stroke
    // replaces them and the stroke's end pads it to four.
    editor->ClearPathNodes(path);
    EXPECT_EQ(path->nodes.count, 4u);
    editor->AddFreeDrawNode(path, {3, 0, 1});
    EXPECT_EQ(path->nodes.count, 1u);
    editor->AddFreeDrawNode(path, {3.1f, 0, 1});  // nearer than free_draw_distance
    EXPECT_EQ(path->nodes.count, 1u);
    const u32 snapshots = PathRecord()->path_undo.count;
    editor->FinishFreeDraw(path);
    EXPECT_EQ(Xs(), (std::vector<f32>{3, 3, 3, 3}));
    EXPECT_EQ(path->edit_node_count, 4u);
    EXPECT_EQ(PathRecord()->path_undo.count, snapshots + 1);
    EXPECT_EQ(editor->free_draw_active, 0);
    // The cap: no node past 1024.
    PathNodeList full(1024, fyr_path_node{0, 0, 0});
    for (size_t i = 0; i < full.size(); ++i) full[i].x = (f32)i;
    fyr_editor::SetPathNodes(&path->nodes, full);
    editor->AddFreeDrawNode(path, {5000, 0, 0});
    EXPECT_EQ(path->nodes.count, 1024u);
    editor->FinishFreeDraw(path);
}

TEST_F(PathUndoTest, ActiveNodeAndPivot) {
    SetXs({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    path->path_handle_y = 1.0f;
    editor->RebuildPath(path);
    const struct {
        i32 first, last, index;
        f32 x, y;
    } cases[] = {
        {4, 7, -1, 5.5f, 1.0f},  // half-way between points 5 and 6
        {4, 6, -1, 5.0f, 1.0f},  // point 5
        {-1, -1, -1, 0.0f, 1.0f},
        {4, 7, 2, 2.0f, 1.0f},   // a node of its own
    };
    for (const auto &c : cases) {
        editor->selected_node_first = c.first;
        editor->selected_node_last = c.last;
        editor->SetActivePathNode(path, c.index);
        EXPECT_EQ(editor->active_path_node, c.index);
        EXPECT_FLOAT_EQ(editor->path_pivot[1].x, c.x) << c.first << ".." << c.last;
        EXPECT_FLOAT_EQ(editor->path_pivot[1].y, c.y);
    }
}

TEST_F(PathUndoTest, NodeOperationsOnAReversedPathKeepItsOrder) {
    SetXs({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    path->path_flags |= FYR_PATH_REVERSE_DIRECTION;
    editor->RebuildPath(path);
    editor->selected_node_first = 0;  // shown first: node 9
    editor->selected_node_last = 4;
    ASSERT_TRUE(editor->DecimateSelection(path));
    EXPECT_EQ(Xs(), (std::vector<f32>{0, 1, 2, 3, 4, 5, 7, 9}));
    EXPECT_EQ(editor->selected_node_last, 2);
    ASSERT_TRUE(editor->TrimPathEnd(path, 5));  // shown 9 7 5 4 3 2 | 1 0
    EXPECT_EQ(Xs(), (std::vector<f32>{2, 3, 4, 5, 7, 9}));
    EXPECT_EQ(path->edit_node_count, 6u);
}

}  // namespace
}  // namespace fyr_editor_test
