// Renaming library items from the library window's menus (clashes refused,
// emitter links kept through undo and redo), the history tab's preview and
// snapshot, and finishing an import.
#include <gtest/gtest.h>

#include "editor/commands/move_request.h"
#include "editor/graph/graph_selection.h"
#include "editor/shapes/shape_record.h"
#include "support/headless_toolkit.h"
#include "support/restore_fixture.h"

namespace fyr_editor_test {
namespace {

// Calls the editor's rename, history, import and graph functions directly on small hand-built
// libraries and checks the descriptors and editor fields they leave behind. Where history matters,
// the tree is built first and StartHistory runs before any edit, so entry 0 holds the untouched
// effect and later entries hold the recorded edits. The helpers here add folders and nested
// effects, needed to set up clashes within one list and equal names across lists. Descriptor
// pointers taken at the start stay in use after renames and restores, so the tests also rely on
// items being changed in place.
class LibraryRenameTest : public HistoryRestoreTest {
protected:
    fyr_effect_descriptor *AddFolder(const char *name) { return fyr__add_folder(library, name); }
    // The effect is created at the top level and then moved by hand: its pointer leaves the
    // library's list and joins the folder's, and the index is rebuilt last, when the lists and the
    // parent link agree. The search compares pointers, not names, so an equal name cannot be taken
    // by mistake.
    fyr_effect_descriptor *AddEffectIn(fyr_effect_descriptor *folder, const char *name) {
        fyr_effect_descriptor *effect = AddEffect(name);
        // Moved from the top level into the folder, as the move queue does.
        for (u32 i = 0; i < library->effects.count; ++i) {
            if (fyr__descriptor_at(&library->effects, i) != effect) continue;
            fyr__vector_erase<fyr_effect_descriptor *>(&library->effects, i);
            break;
        }
        fyr__add_sub_effect(folder, effect);
        effect->parent = folder;
        fyr__reindex_library(library);
        return effect;
    }
};

// The cases run in table order on one library, so each starts from the names the earlier ones
// left. For example, lamp takes the name Smoke inside the folder while the top-level Smoke still
// has it, and only the last case turns that one into Haze.
TEST_F(LibraryRenameTest, ClashesInTheSameListAreRefusedWithTheirFlag) {
    fyr_effect_descriptor *fire = MakeEffect("Fire", {"Core", "Sparks"});
    fyr_effect_descriptor *smoke = MakeEffect("Smoke", {"Puff"});
    fyr_effect_descriptor *folder = AddFolder("Props");
    fyr_effect_descriptor *torch = AddEffectIn(folder, "Torch");
    fyr_effect_descriptor *lamp = AddEffectIn(folder, "Lamp");
    StartHistory(fire);
    struct Case {
        const char *what;
        fyr_effect_descriptor *item;
        const char *name;
        bool renamed;
        u8 fyr_editor::Editor::*flag;
    };
    const Case cases[] = {
        {"top-level effect to another top-level effect's name", smoke, "Fire", false, &fyr_editor::Editor::effect_name_exists},
        {"top-level effect to a folder's name", smoke, "Props", false, &fyr_editor::Editor::effect_name_exists},
        {"folder to a top-level effect's name", folder, "Smoke", false, &fyr_editor::Editor::folder_name_exists},
        {"effect in a folder to its sibling's name", torch, "Lamp", false, &fyr_editor::Editor::effect_name_exists},
        {"effect in a folder to an effect in another list", lamp, "Smoke", true, &fyr_editor::Editor::effect_name_exists},
        {"emitter to its sibling's name", Child(fire, 0), "Sparks", false, &fyr_editor::Editor::emitter_name_exists},
        {"emitter to an emitter name of another effect", Child(fire, 0), "Puff", true, &fyr_editor::Editor::emitter_name_exists},
        {"empty name", smoke, "", false, &fyr_editor::Editor::effect_name_exists},
        {"folder to a new name", folder, "Scenery", true, &fyr_editor::Editor::folder_name_exists},
        {"top-level effect to a new name", smoke, "Haze", true, &fyr_editor::Editor::effect_name_exists},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = c.item->name.data;
        EXPECT_EQ(editor->RenameLibraryItem(c.item, c.name), c.renamed);
        EXPECT_STREQ(c.item->name.data, c.renamed ? c.name : before.c_str());
        // For each flag a refusal comes before a success, so the 0 also proves that a rename
        // clears what an earlier refusal left: torch to Lamp sets effect_name_exists to 1, then
        // lamp to Smoke must bring it back to 0.
        EXPECT_EQ(editor.get()->*c.flag, c.renamed ? 0 : 1);
        if (c.renamed) EXPECT_EQ(fyr__get_library_effect_by_hash(library, c.item->path_hash), c.item);
    }
    EXPECT_TRUE(library->modified);
}

TEST_F(LibraryRenameTest, RenamesKeepOtherEmitterLinksThroughUndoAndRedo) {
    // B spawns on A in the same effect; C, in another effect, spawns on A too.
    fyr_effect_descriptor *fire = MakeEffect("Fire", {"A", "B"});
    fyr_effect_descriptor *smoke = MakeEffect("Smoke", {"C"});
    fyr_effect_descriptor *a = Child(fire, 0), *b = Child(fire, 1), *c = Child(smoke, 0);
    fyr__rebuild_library_index(library);
    Link(b, a);
    Link(c, a);
    StartHistory(fire);
    editor->SelectEffect(fire);
    ASSERT_TRUE(editor->RenameLibraryItem(a, "A2"));
    EXPECT_TRUE(Linked(b, a));
    EXPECT_TRUE(Linked(c, a));
    ASSERT_TRUE(editor->RenameLibraryItem(fire, "Blaze"));
    EXPECT_TRUE(Linked(b, a));
    EXPECT_TRUE(Linked(c, a));
    // Each of the two renames must have added an entry to the starting one, so the newest index is
    // at least 2 and entry 1 lies between the two ends.
    const u32 last = EntryCount(fire) - 1;
    ASSERT_GE(last, 2u);
    // With three entries the order is 0, 2, 1, 0, 2: both renames undone and redone in one jump,
    // then undone one at a time, then redone together again.
    for (u32 k : {0u, last, 1u, 0u, last}) {
        Restore(fire, k);
        EXPECT_TRUE(Linked(b, a)) << "entry " << k;
        // Only entry 0 predates the emitter's rename; entry 1 already has A2, and the effect's
        // rename after it leaves that name alone.
        EXPECT_STREQ(a->name.data, k == 0 ? "A" : "A2") << "entry " << k;
    }
}

// Entry 0 holds a loop_length of 0, entry 1 holds 500 and entry 2 holds 900, which is also the
// live value, so rows 0 and 1 both show states the effect has already left.
TEST_F(LibraryRenameTest, HistoryPreviewLeavesTheEffectAndSnapshotAddsACopy) {
    fyr_effect_descriptor *fire = MakeEffect("Fire", {"Core"});
    StartHistory(fire);
    fyr_effect_descriptor *core = Child(fire, 0);
    core->loop_length = 500.0f;
    ASSERT_TRUE(RecordValue(core, "loop_length"));
    core->loop_length = 900.0f;
    ASSERT_TRUE(RecordValue(core, "loop_length"));
    // Hash and history position are taken at the newest state; a preview that restored an entry
    // into fire itself would change them.
    const u64 hash = Hash(fire);
    const i32 position = Record(fire)->history_position;

    for (u32 row : {0u, 1u}) {
        editor->PreviewHistoryEntry(fire, row);
        EXPECT_EQ(Hash(fire), hash) << "row " << row;
        EXPECT_EQ(Record(fire)->history_position, position);
        ASSERT_TRUE(fyr_editor::IsLiveItem(editor->scratch_effect));
        EXPECT_EQ(Child(editor->scratch_effect, 0)->loop_length, row == 0 ? 0.0f : 500.0f);
        EXPECT_EQ(editor->current_effect, nullptr);
    }
    // The previous scratch copy went with the second preview; the library
    // took none of them.
    EXPECT_EQ(library->effects.count, 1u);

    editor->SnapshotHistoryEntry(fire, 1);
    EXPECT_EQ(Hash(fire), hash);
    ASSERT_EQ(library->effects.count, 2u);
    fyr_effect_descriptor *copy = fyr__descriptor_at(&library->effects, 1);
    EXPECT_STREQ(copy->name.data, "Fire.1");
    EXPECT_EQ(Child(copy, 0)->loop_length, 500.0f);
    EXPECT_EQ(editor->selected_item, copy);
    EXPECT_EQ(editor->scroll_library_to_end, 1);
    EXPECT_NE(Record(copy), nullptr);
    EXPECT_NE(Record(copy), Record(fire));
}

// preview_library and import_preview_effect point into the imported library, so they have to be
// cleared when it is freed or they would dangle. For the same reason the test does not free
// imported itself and does not touch effect after FinishImport.
TEST_F(LibraryRenameTest, FinishingAnImportFreesItAndForgetsIt) {
    fyr_effect_library *imported = fyr_CreateLibrary();
    fyr_effect_descriptor *effect = fyr__add_effect(imported, "Imported");
    fyr_test::add_particle_emitter(effect, "E");
    editor->import_library = imported;
    editor->import_library_loaded = 1;
    editor->preview_library = imported;
    editor->import_preview_effect = effect;
    fyr_editor::ShapeRecord shape = {};
    fyr__stream_appendf(&shape.data, "bytes");
    fyr__storage_map_insert<fyr_editor::ShapeRecord>(&editor->import_shape_records, 7, shape);
    editor->QueueMove(effect->path_hash, 0, 0, fyr_editor::kImportEffect);
    editor->QueueMove(0, 0, 0, fyr_editor::kPaste);

    editor->FinishImport();
    EXPECT_EQ(editor->import_library, nullptr);
    EXPECT_EQ(editor->import_library_loaded, 0);
    EXPECT_EQ(editor->preview_library, nullptr);
    EXPECT_EQ(editor->import_preview_effect, nullptr);
    EXPECT_EQ(fyr__storage_map_size(&editor->import_shape_records), 0u);
    // Only the import's request goes; the others stay queued.
    ASSERT_EQ(editor->move_queue.count, 1u);
    EXPECT_EQ(fyr__vector_at<fyr_editor::MoveRequest>(&editor->move_queue, 0)->type, (u32)fyr_editor::kPaste);
    EXPECT_EQ(editor->request_code.load(), 3);
    // Drawing the window afterwards shows nothing and reads nothing freed.
    editor->DrawImportLibrary();
    // The test releases the storage of both containers itself; the queue still holds the paste
    // request here.
    fyr__storage_map_free(&editor->import_shape_records);
    fyr__vector_free(&editor->move_queue);
}

}  // namespace
}  // namespace fyr_editor_test

namespace fyr_editor_test {
namespace {

// A row click shows the graph its item showed last: the same type, with
// the uniform-size flag of the width graph; an item that never showed one
// closes the graph editor.
TEST_F(LibraryRenameTest, RowsReopenTheirLastGraph) {
    ImGuiContext *context = CreateHeadlessToolkit();
    ASSERT_EQ(editor->InitGraphEditorRecords(&editor->graph_editor_records), 0);
    fyr_effect_descriptor *fire = MakeEffect("Fire", {"Core"});
    StartHistory(fire);
    // The graph is reopened inside an open frame, which has to be ended before the context is
    // destroyed.
    ImGui::NewFrame();
    fire->effect_flags |= FYR_EFFECT_GLOBAL_UNIFORM_SIZE;
    Record(fire)->last_graph_type = FYR_GRAPH_GLOBAL_WIDTH;
    editor->ReopenItemGraph(fire);
    ASSERT_NE(editor->current_graph_selection, nullptr);
    EXPECT_EQ(editor->current_graph_selection->graph_type, (i32)FYR_GRAPH_GLOBAL_WIDTH);
    EXPECT_EQ(editor->current_graph_selection->uniform_size, 1);
    fyr_effect_descriptor *core = Child(fire, 0);
    editor->selected_item = core;
    Record(core)->last_graph_type = fyr_editor::kNoLastGraphType;
    // No graph of its own: the emitter shows its counterpart of the open
    // graph, or nothing when it has none.
    const i32 counterpart = fyr_editor::ResolveGraphType(FYR_GRAPH_GLOBAL_WIDTH, core);
    editor->ReopenItemGraph(core);
    // The expected type comes from ResolveGraphType rather than a fixed value, so either outcome
    // can be right: a graph of that type, or a closed graph editor.
    if (counterpart == (i32)fyr_editor::kNoGraphType) {
        EXPECT_EQ(editor->current_graph_selection, nullptr);
    } else {
        ASSERT_NE(editor->current_graph_selection, nullptr);
        EXPECT_EQ(editor->current_graph_selection->graph_type, counterpart);
    }
    // Once it has shown one, that one comes back.
    Record(core)->last_graph_type = FYR_GRAPH_OVERTIME_WIDTH;
    // The type kept in the record wins over the counterpart rule, whether or not the call above
    // left a graph open.
    editor->ReopenItemGraph(core);
    ASSERT_NE(editor->current_graph_selection, nullptr);
    EXPECT_EQ(editor->current_graph_selection->graph_type, (i32)FYR_GRAPH_OVERTIME_WIDTH);
    ImGui::EndFrame();
    ImGui::DestroyContext(context);
}

}  // namespace
}  // namespace fyr_editor_test
