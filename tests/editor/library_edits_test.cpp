// Selection and library editing on libraries in memory: selecting effects
// and emitters, the edit commands with their history entries and undo and
// redo of each (the saved library text is the oracle), the deleted items,
// the move queue's placements, the property clipboard, and random command
// sequences whose every history position keeps the text it was recorded
// with.
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "editor/commands/library_edits.h"
#include "sparkweave/files/sprite_data_file.h"
#include "support/restore_fixture.h"

namespace {

using fyr_editor_test::HistoryRestoreTest;

// Names in list order. Deleting or cutting an item hides it and leaves it in the vector, so the
// default skips hidden ones to give what a user would see. Passing false gives the stored
// contents, which shows whether an item was really removed or reordered.
std::vector<std::string> Names(const fyr_vector *list, bool shown_only = true) {
    std::vector<std::string> names;
    for (u32 i = 0; i < list->count; ++i) {
        fyr_effect_descriptor *d = fyr__descriptor_at(list, i);
        if (!shown_only || !fyr__is_hidden(d)) names.push_back(d->name.data);
    }
    return names;
}

bool Contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// Two effects: "Fx" with particle emitters "A", "B", "C" and ribbon "R",
// and "Other" with "D"; records and initial revisions taken, "Fx" current
// and selected, and a single-threaded preview stage.
class LibraryEditTest : public HistoryRestoreTest {
protected:
    // The stage has to exist before the first SelectEffect, which starts the effect on it. The
    // history starts once both effects are complete, so the first recorded text already holds "A"
    // to "C", "R" and "D". The ribbon is added last and is therefore child 3 of "Fx".
    void SetUp() override {
        HistoryRestoreTest::SetUp();
        fyr_stage_info info;
        editor->preview_stage = fyr_CreateStage(fyr_CreateStageInfo(&info, 0));
        ASSERT_NE(editor->preview_stage, nullptr);
        editor->preview_stage->flags |= FYR_STAGE_SINGLE_THREADED;
        editor->tick_ms = 1000.0f / 60.0f;
        fx = MakeEffect("Fx", {"A", "B", "C"});
        ribbon = fyr__add_emitter(fx, "R");
        other = MakeEffect("Other", {"D"});
        StartHistory(fx);
        // This must come after StartHistory: an effect without an editor record is refused by
        // SelectEffect.
        ASSERT_TRUE(editor->SelectEffect(fx));
        editor->selected_item = fx;
    }
    // The stage goes before the base fixture tears down the rest, and the pointer is cleared so
    // that nothing run later can reach the freed stage. The two vectors are filled by deletions
    // and queued moves, so they are released here for each test.
    void TearDown() override {
        fyr_FreeStage(editor->preview_stage);
        editor->preview_stage = nullptr;
        fyr__vector_free(&editor->deleted_items);
        fyr__vector_free(&editor->move_queue);
        HistoryRestoreTest::TearDown();
    }
    std::string Text() { return fyr_test::library_text(library); }
    // One key press: the latch is clear again, as after a pass without a
    // chord held.
    template <class Command> void Press(Command command) {
        editor->command_latch = 0;
        (editor.get()->*command)();
    }
    // Selects an item the way a row in the library would. An emitter needs its parent effect
    // passed along, while an effect is selected directly. The edit commands act on selected_item,
    // so it is set last, whichever branch ran.
    void Select(fyr_effect_descriptor *item) {
        if (fyr__is_emitter(item)) editor->SelectEmitter(item, item->parent);
        else editor->SelectEffect(item);
        editor->selected_item = item;
    }
    // Reads the entry at the current history position, which after an undo is an earlier one than
    // the newest. The effect must already have a record with a position of zero or more, since the
    // record is dereferenced and the position is cast to unsigned.
    std::string LastDescription(fyr_effect_descriptor *root) {
        const fyr_editor::EffectEditorRecord *record = Record(root);
        return Entry(root, (u32)record->history_position)->description.data;
    }
    // Finds the first child with this name, hidden ones included, and gives null when there is
    // none.
    fyr_effect_descriptor *Named(fyr_effect_descriptor *parent, const char *name) {
        for (u32 i = 0; i < parent->children.count; ++i)
            if (std::string(Child(parent, i)->name.data) == name) return Child(parent, i);
        return nullptr;
    }

    fyr_effect_descriptor *fx = nullptr;
    fyr_effect_descriptor *ribbon = nullptr;
    fyr_effect_descriptor *other = nullptr;
};

// --- Selection --------------------------------------------------------------

TEST_F(LibraryEditTest, SelectingTheCurrentEffectAgainRestartsButKeepsItsPlaceAndMode) {
    EXPECT_EQ(editor->current_effect, fx);
    // SetUp has already selected "Fx" once, so one running effect is on the stage before the test
    // selects it again.
    EXPECT_EQ(editor->preview_stage->effect_states.count, 1u);
    EXPECT_STREQ(editor->current_effect_name.data, "Fx");
    editor->effect_position = {1.0f, 2.0f, 3.0f};
    editor->preview_mode = 2;
    editor->preview_time_ms = 500.0f;
    ASSERT_TRUE(editor->SelectEffect(fx));
    EXPECT_EQ(editor->effect_position.x, 1.0f);
    EXPECT_EQ(editor->effect_position.z, 3.0f);
    EXPECT_EQ(editor->preview_mode, 2);
    // The restart shows here: the preview time goes from 500 back to 0, while the position and
    // mode set above survive.
    EXPECT_EQ(editor->preview_time_ms, 0.0f);
    // Another effect is placed anew and shows the effect view.
    ASSERT_TRUE(editor->SelectEffect(other));
    EXPECT_EQ(editor->preview_mode, 0);
    EXPECT_EQ(editor->current_effect, other);
}

TEST_F(LibraryEditTest, AnEmitterOfAnotherEffectSwitchesTheEffectUnlessThatEffectHasNoRecord) {
    fyr_effect_descriptor *d = Child(other, 0);
    // "Fx" is current at this point, so choosing "D" has to change the effect as well as the
    // emitter.
    editor->SelectEmitter(d, other);
    EXPECT_EQ(editor->current_effect, other);
    EXPECT_EQ(editor->current_emitter, d);
    EXPECT_EQ(editor->selected_item, d);
    EXPECT_STREQ(editor->current_emitter_name.data, "D");
    // An effect the editor has no record of cannot be selected, nor can
    // its emitters.
    fyr_effect_descriptor *stray = MakeEffect("Stray", {"S"});
    // "Stray" was made after the history started and no record sync has run since, so it has no
    // record.
    editor->SelectEmitter(Child(stray, 0), stray);
    EXPECT_NE(editor->current_emitter, Child(stray, 0));
    EXPECT_FALSE(editor->SelectEffect(stray));
    // The refusal does not fall back to the effect chosen before: "Other" is no longer current
    // either.
    EXPECT_EQ(editor->current_effect, nullptr);
}

TEST_F(LibraryEditTest, SoloMutesEverySiblingOfTheChosenRibbon) {
    editor->solo_mode = 1;
    // Ribbons and particle emitters have separate current pointers, and choosing one kind clears
    // the other. With "R" as child 3, the loop below expects the solo mark on children 0, 1 and 2
    // and not on 3.
    editor->SelectEmitter(ribbon, fx);
    EXPECT_EQ(editor->current_ribbon, ribbon);
    EXPECT_EQ(editor->current_emitter, nullptr);
    for (u32 i = 0; i < fx->children.count; ++i)
        EXPECT_EQ((Child(fx, i)->option_flags & FYR_OPTION_SOLO_MARK) != 0, Child(fx, i) != ribbon) << i;
    editor->solo_mode = 0;
    // The marks are brought up to date by a selection, so the test selects once more after
    // switching solo off and then expects no mark left from the ribbon.
    editor->SelectEmitter(Child(fx, 0), fx);
    for (u32 i = 0; i < fx->children.count; ++i) EXPECT_EQ(Child(fx, i)->option_flags & FYR_OPTION_SOLO_MARK, 0u);
}

TEST_F(LibraryEditTest, OnlyPathEmittersSelectAPathAndTheRowCursorIsClamped) {
    fyr_effect_descriptor *a = Child(fx, 0), *b = Child(fx, 1);
    // The path index counts only together with the path emission type. "A" gets both, while "B"
    // keeps its own emission type and so gives -1.
    fyr__get_emitter_properties(a)->emission_type = EmissionType_Path;
    a->emitter_path_index = fyr__add_emitter_path(library);
    ASSERT_NE(a->emitter_path_index, FYR_INVALID_INDEX);
    editor->SelectEmitter(a, fx);
    EXPECT_EQ(editor->path_index, (i32)a->emitter_path_index);
    editor->SelectEmitter(b, fx);
    EXPECT_EQ(editor->path_index, -1);

    // Three rows make 2 the last valid index, so the request for row 7 ends on "B". Selecting by
    // row also has to set the current emitter and ask for the row to be scrolled into view.
    for (fyr_effect_descriptor *row : {fx, a, b}) fyr__push_descriptor(&editor->flat_rows, row);
    editor->SelectFlatRow(7);
    EXPECT_EQ(editor->row_cursor, 2);
    EXPECT_EQ(editor->selected_item, b);
    EXPECT_EQ(editor->current_emitter, b);
    EXPECT_EQ(editor->scroll_to_selected_row, 1);
    fyr__vector_free(&editor->flat_rows);
}

// Three emitters spawn from another emitter: "A" with hash 0, "B" with a hash that matches
// nothing, and "C" with the hash of "A". The first two give no pair.
TEST_F(LibraryEditTest, OnlyLinksWhoseSourceIsInTheLibraryArePaired) {
    fyr_effect_descriptor *a = Child(fx, 0), *b = Child(fx, 1), *c = Child(fx, 2);
    fyr__get_emitter_properties(a)->emission_type = EmissionType_OtherEmitter;  // hash 0
    fyr__get_emitter_properties(b)->emission_type = EmissionType_OtherEmitter;
    fyr__get_emitter_properties(b)->paired_emitter_hash = 12345;                // not in the index
    fyr__get_emitter_properties(c)->emission_type = EmissionType_OtherEmitter;
    fyr__get_emitter_properties(c)->paired_emitter_hash = a->path_hash;
    fyr_vector pairs = {};
    editor->CollectEmitterLinks(fx, &pairs);
    // The output is a flat list of two pointers per link, the emitter that holds the link first
    // and its source second. A count of 2 is therefore one link, "C" from "A".
    ASSERT_EQ(pairs.count, 2u);
    EXPECT_EQ(fyr__descriptor_at(&pairs, 0), c);
    EXPECT_EQ(fyr__descriptor_at(&pairs, 1), a);
    fyr__vector_free(&pairs);
}

// An emitter has a record of its own, but history is kept on the effect, so the lookup has to
// climb to the root. A null item gives null and no crash.
TEST_F(LibraryEditTest, TheRootRecordOfAnEmitterIsItsEffectsRecord) {
    EXPECT_EQ(editor->GetRootEffectRecord(Child(fx, 1)), Record(fx));
    EXPECT_EQ(editor->GetRootEffectRecord(fx), Record(fx));
    EXPECT_EQ(editor->GetRootEffectRecord(nullptr), nullptr);
}

// --- Edit commands ----------------------------------------------------------

// One command on a selection inside "Fx": what its history entry says and
// what the library holds afterwards; undo gives the text before it and redo
// the text after it, byte for byte.
struct EditCase {
    // The name doubles as the test's suffix, so it must be unique and made of letters, digits or
    // underscores. The last field lists the visible children after the command, in order.
    const char *name;
    const char *selected;  // a child of "Fx"
    void (fyr_editor::Editor::*command)();
    const char *described;
    std::vector<std::string> children;
};

class EditCommandTest : public LibraryEditTest, public ::testing::WithParamInterface<EditCase> {};

// The saved text is taken on both sides of the command, and undo and redo must reproduce those two
// texts exactly. Comparing the whole library also catches a change left behind in some item that
// the command was not meant to touch.
TEST_P(EditCommandTest, RecordsItsEntryAndUndoAndRedoTakeItBackAndForth) {
    const EditCase &c = GetParam();
    fyr_effect_descriptor *item = Named(fx, c.selected);
    ASSERT_NE(item, nullptr);
    // Paste needs something on the clipboard. The copy is made before the text and history
    // position are read, so the step of one entry checked below belongs to the paste alone.
    if (c.command == &fyr_editor::Editor::PasteItem) {
        Select(item);
        Press(&fyr_editor::Editor::CopyItem);
    }
    Select(item);
    const std::string before = Text();
    const i32 position = Record(fx)->history_position;
    Press(c.command);
    const std::string after = Text();
    // One command makes exactly one entry. A command that recorded twice would need two undos to
    // take back and would fail here.
    EXPECT_EQ(Record(fx)->history_position, position + 1);
    EXPECT_TRUE(Contains(LastDescription(fx), c.described)) << LastDescription(fx);
    EXPECT_EQ(Names(&fx->children), c.children);
    EXPECT_EQ(library->modified, 1);

    Press(&fyr_editor::Editor::UndoCommand);
    EXPECT_EQ(Text(), before);
    ASSERT_TRUE(editor->CanRedo());
    // Redo is called directly, without clearing the latch as Press does. After it the history is
    // at its newest entry again, so nothing is left to redo.
    editor->Redo(false);
    EXPECT_EQ(Text(), after);
    EXPECT_FALSE(editor->CanRedo());
}

// Clones and pasted copies go to the end, behind the ribbon, with a number added to the name:
// cloning "A" gives A, B, C, R, A.1. A move swaps an emitter with its neighbour, so "C" moved up
// lands before "B".
INSTANTIATE_TEST_SUITE_P(
    Commands, EditCommandTest,
    ::testing::Values(EditCase{"Cut", "B", &fyr_editor::Editor::CutItem, "removed from effect", {"A", "C", "R"}},
                      EditCase{"Delete", "B", &fyr_editor::Editor::DeleteItem, "deleted from effect", {"A", "C", "R"}},
                      EditCase{"Clone", "A", &fyr_editor::Editor::CloneItem, "cloned", {"A", "B", "C", "R", "A.1"}},
                      EditCase{"Paste", "C", &fyr_editor::Editor::PasteItem, "pasted", {"A", "B", "C", "R", "C.1"}},
                      EditCase{"MoveDown", "A", &fyr_editor::Editor::MoveItemDown, "was moved", {"B", "A", "C", "R"}},
                      EditCase{"MoveUp", "C", &fyr_editor::Editor::MoveItemUp, "was moved", {"A", "C", "B", "R"}}),
    [](const ::testing::TestParamInfo<EditCase> &info) { return std::string(info.param.name); });

// Pasting after a cut shows the hidden emitter again when its own effect is selected. The child
// count staying at 4 and the unchanged uid prove that no copy was made, and the history entry is
// worded differently from that of an ordinary paste.
TEST_F(LibraryEditTest, CutThenPasteWithTheEffectSelectedBringsBackTheSameEmitter) {
    fyr_effect_descriptor *b = Child(fx, 1);
    const u64 uid = fyr__get_descriptor_user_data(b);
    Select(b);
    Press(&fyr_editor::Editor::CutItem);
    EXPECT_TRUE(fyr__is_hidden(b));
    EXPECT_EQ(editor->clipboard_filled, 1);
    Select(fx);
    Press(&fyr_editor::Editor::PasteItem);
    EXPECT_FALSE(fyr__is_hidden(b));
    EXPECT_EQ(fx->children.count, 4u);
    EXPECT_EQ(fyr__get_descriptor_user_data(b), uid);
    EXPECT_TRUE(Contains(LastDescription(fx), "previously removed emitter")) << LastDescription(fx);
}

// Hidden items keep their index, so after "B" is deleted "C" is still child 2. "D" is the one
// emitter of "Other", so deleting it leaves no visible sibling and the selection moves up to the
// effect.
TEST_F(LibraryEditTest, DeletingSelectsTheNextVisibleSiblingAndTheLastOneSelectsTheEffect) {
    fyr_effect_descriptor *d = Child(other, 0);
    Select(Child(fx, 1));
    Press(&fyr_editor::Editor::DeleteItem);
    EXPECT_EQ(editor->selected_item, Child(fx, 2));  // C, the next one
    Select(d);
    Press(&fyr_editor::Editor::DeleteItem);
    EXPECT_TRUE(fyr__is_hidden(d));
    EXPECT_EQ(editor->selected_item, other);
    EXPECT_EQ(editor->current_effect, other);
    // Undo brings the same emitter back, with its name and uid.
    const u64 uid = fyr__get_descriptor_user_data(d);
    Press(&fyr_editor::Editor::UndoCommand);
    EXPECT_FALSE(fyr__is_hidden(d));
    EXPECT_EQ(Child(other, 0), d);
    EXPECT_STREQ(d->name.data, "D");
    EXPECT_EQ(fyr__get_descriptor_user_data(d), uid);
}

// A deleted top-level effect is in no emitter history, so it is kept in deleted_items and a flag
// tells undo to bring it back. The test goes through delete, undo, redo and undo, since each step
// has to leave that list fit for the next.
TEST_F(LibraryEditTest, DeleteUndoRedoOfATopLevelEffectDeletesTheSameEffectAgain) {
    fyr_effect_descriptor *third = MakeEffect("Third", {"E"});
    // "Third" was made after the fixture took its records, so it needs one before the redo can
    // select it.
    editor->SyncLibraryRecords(library);
    const std::string before = Text();
    Select(other);
    Press(&fyr_editor::Editor::DeleteItem);
    ASSERT_EQ(editor->deleted_items.count, 1u);
    EXPECT_EQ(fyr__descriptor_at(&editor->deleted_items, 0), other);
    EXPECT_EQ(editor->undo_restores_deleted, 1);
    // The deletion itself selects nothing and sets a pending flag for a row to be chosen later.
    // The redo further down selects an effect at once instead.
    EXPECT_EQ(editor->selected_item, nullptr);
    EXPECT_EQ(editor->row_select_pending, 1);
    const std::string deleted = Text();
    EXPECT_EQ(Names(&library->effects), (std::vector<std::string>{"Fx", "Third"}));

    Press(&fyr_editor::Editor::UndoCommand);
    EXPECT_EQ(Text(), before);
    EXPECT_EQ(editor->selected_item, other);
    // Undo takes the effect off the list, so it is not held there while it is visible again.
    EXPECT_EQ(editor->deleted_items.count, 0u);
    ASSERT_TRUE(editor->CanRedo());
    editor->Redo(false);
    EXPECT_EQ(Text(), deleted);
    EXPECT_TRUE(fyr__is_hidden(other));
    // "Other" was second of Fx, Other, Third. With it hidden, "Third" is the second visible effect
    // and takes over the selection.
    EXPECT_EQ(editor->selected_item, third);  // the neighbour at the same place
    // And it can come back once more.
    Press(&fyr_editor::Editor::UndoCommand);
    EXPECT_EQ(Text(), before);
}

TEST_F(LibraryEditTest, MoveUpOfTheFirstEffectChangesNothingButMarksTheLibraryModified) {
    Select(fx);
    // The flag is cleared first, so that the 1 checked below can come from this command alone.
    library->modified = 0;
    Press(&fyr_editor::Editor::MoveItemUp);
    EXPECT_EQ(Names(&library->effects), (std::vector<std::string>{"Fx", "Other"}));
    EXPECT_EQ(library->modified, 1);
    Press(&fyr_editor::Editor::MoveItemDown);
    EXPECT_EQ(Names(&library->effects), (std::vector<std::string>{"Other", "Fx"}));
    // Ribbons keep their place.
    Select(ribbon);
    Press(&fyr_editor::Editor::MoveItemUp);
    EXPECT_EQ(Names(&fx->children), (std::vector<std::string>{"A", "B", "C", "R"}));
}

TEST_F(LibraryEditTest, ALatchedCommandActsOncePerPress) {
    Select(Child(fx, 0));
    // A set latch means the chord is still held from an earlier pass, so both calls return without
    // acting. The commands are called directly because Press would clear the latch.
    editor->command_latch = 1;
    editor->CloneItem();
    editor->DeleteItem();
    EXPECT_EQ(Names(&fx->children), (std::vector<std::string>{"A", "B", "C", "R"}));
    // A freed or missing selection does nothing.
    editor->command_latch = 0;
    // The library's own address serves as a pointer that is not null but is no descriptor of the
    // library. The command has to reject it, yet it still sets the latch, so a held key does not
    // try again on each pass.
    editor->selected_item = (fyr_effect_descriptor *)library;
    editor->DeleteItem();
    EXPECT_EQ(editor->command_latch, 1);
    EXPECT_EQ(Names(&fx->children), (std::vector<std::string>{"A", "B", "C", "R"}));
    // Nor does a hidden one: it is no selection.
    fyr__hide_descriptor(Child(fx, 0));
    for (void (fyr_editor::Editor::*command)() : {&fyr_editor::Editor::CloneItem, &fyr_editor::Editor::CutItem,
                                                   &fyr_editor::Editor::DeleteItem, &fyr_editor::Editor::MoveItemDown}) {
        editor->selected_item = Child(fx, 0);
        Press(command);
    }
    // The stored count and the unfiltered names are checked because "A" is hidden: a clone would
    // add a fifth child, and a move down would put "B" first. The empty clipboard shows that the
    // cut stopped before copying.
    EXPECT_EQ(fx->children.count, 4u);
    EXPECT_EQ(Names(&fx->children, false), (std::vector<std::string>{"A", "B", "C", "R"}));
    EXPECT_EQ(editor->clipboard_filled, 0);
}

// The position comes from the current effect, not from the one copied. With "Fx" at index 0, the
// copy of "Other" goes to index 1 and pushes the original to 2. No entry is added to the history
// of "Fx", since its own contents did not change.
TEST_F(LibraryEditTest, PastingATopLevelEffectGoesRightAfterTheCurrentEffectUnrecorded) {
    Select(other);
    Press(&fyr_editor::Editor::CopyItem);
    Select(fx);
    const u32 entries = EntryCount(fx);
    Press(&fyr_editor::Editor::PasteItem);
    EXPECT_EQ(Names(&library->effects), (std::vector<std::string>{"Fx", "Other.1", "Other"}));
    fyr_effect_descriptor *copy = fyr__descriptor_at(&library->effects, 1);
    EXPECT_EQ(EntryCount(fx), entries);
    EXPECT_EQ(editor->selected_item, copy);
    // The copy has its own settings records.
    EXPECT_NE(copy->animation_settings_index, other->animation_settings_index);
    EXPECT_NE(copy->sprite_data_settings_index, other->sprite_data_settings_index);
    EXPECT_NE(copy->camera_settings_index, other->camera_settings_index);
}

// A top-level item: its name, its type and the paths below it ("Effect",
// "Effect/Emitter", ...) in tree order.
struct TopLevelItem {
    // The defaulted comparison covers all three fields, so a folder that turned into an effect
    // fails even when its names are right.
    std::string name;
    u32 type;
    std::vector<std::string> below;
    bool operator==(const TopLevelItem &) const = default;
};

void PrintTo(const TopLevelItem &item, std::ostream *out) {
    *out << item.name << " (type " << item.type << "):";
    for (const std::string &path : item.below) *out << " " << path;
}

// Each item is listed before what lies below it, as in "Third", "Third/E", "Third/F". A hidden
// item is skipped together with everything under it.
void PathsBelow(fyr_effect_descriptor *item, const std::string &prefix, std::vector<std::string> *paths) {
    for (u32 i = 0; i < item->children.count; ++i) {
        fyr_effect_descriptor *child = fyr__descriptor_at(&item->children, i);
        if (fyr__is_hidden(child)) continue;
        paths->push_back(prefix + child->name.data);
        PathsBelow(child, prefix + child->name.data + "/", paths);
    }
}

TopLevelItem ItemOf(fyr_effect_descriptor *item) {
    TopLevelItem out = {item->name.data, item->type, {}};
    PathsBelow(item, "", &out.below);
    return out;
}

// Packs the text as a library file, loads it from memory and copies out names and paths before the
// library is freed. A failed load gives an empty list, which the comparison with the shown items
// then reports. Top-level items are not filtered, so a hidden one that had been saved would show
// up.
std::vector<TopLevelItem> LoadedTopLevel(const std::string &text) {
    const std::string bytes = fyr_test::package_bytes(text);
    fyr_effect_library *loaded = fyr_LoadEffectLibraryFromMemory(bytes.data(), (u32)bytes.size(), nullptr, nullptr,
                                                                nullptr);
    std::vector<TopLevelItem> items;
    if (!loaded) return items;
    for (u32 i = 0; i < loaded->effects.count; ++i) items.push_back(ItemOf(fyr__descriptor_at(&loaded->effects, i)));
    fyr_FreeLibrary(loaded);
    return items;
}

// Clone, copy and paste, cut and paste, and an import of a folder give a
// folder with copies of its effects, each with settings records of its own;
// saved, it loads back as that folder.
TEST_F(LibraryEditTest, AFolderStaysAFolderThroughCloneCopyCutPasteAndImport) {
    using Command = void (fyr_editor::Editor::*)();
    struct Case {
        const char *name;
        std::vector<Command> commands;  // none: the folder of the import library is imported
    };
    const Case cases[] = {
        {"clone", {&fyr_editor::Editor::CloneItem}},
        {"copy, paste", {&fyr_editor::Editor::CopyItem, &fyr_editor::Editor::PasteItem}},
        {"cut, paste", {&fyr_editor::Editor::CutItem, &fyr_editor::Editor::PasteItem}},
        {"import", {}},
    };
    fyr_effect_descriptor *folder = fyr__add_folder(library, "Folder");
    MakeEffect("Third", {"E", "F"});
    editor->SyncLibraryRecords(library);
    fyr__rebuild_library_index(library);
    // The moves are queued during the walk and carried out after it, because moving an effect
    // changes the list being walked. The index is rebuilt first, since requests name their items
    // by path hash. "Fx" stays at the top level.
    for (u32 i = 0; i < library->effects.count; ++i) {
        const fyr_effect_descriptor *effect = fyr__descriptor_at(&library->effects, i);
        if (effect != fx && effect != folder)
            editor->QueueMove(effect->path_hash, folder->path_hash, 0, fyr_editor::kMoveIntoFolder);
    }
    editor->MoveThings();
    ASSERT_EQ(Names(&folder->children), (std::vector<std::string>{"Other", "Third"}));
    const std::vector<fyr_effect_descriptor *> inside = {Child(folder, 0), Child(folder, 1)};
    const TopLevelItem original = ItemOf(folder);
    ASSERT_EQ(original.below, (std::vector<std::string>{"Other", "Other/D", "Third", "Third/E", "Third/F"}));
    // An import library holding a copy of the folder.
    fyr_effect_library *imports = fyr_CreateLibrary();
    // A clone made for another library, so the import has to bring the folder and its effects
    // across from storage that is not the editor's own.
    fyr_effect_descriptor *imported = fyr__clone_effect(folder, imports, fyr_editor::kEditCloneFlags);
    fyr__add_effect_to_library(imports, imported);
    editor->import_library = imports;

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // This counts hidden items too. In the cut case the original stays in the list, hidden, so
        // the pasted folder still makes the count one larger and sits at the old count as its
        // index. Copies from earlier cases also stay.
        const u32 count = library->effects.count;
        // Selected as its row selects it; each command leaves the selection
        // the next one acts on.
        editor->selected_item = folder;
        for (Command command : c.commands) Press(command);
        if (c.commands.empty()) {
            editor->QueueMove(imported->path_hash, 0, 0, fyr_editor::kImportFolder);
            editor->MoveThings();
        }
        ASSERT_EQ(library->effects.count, count + 1);
        fyr_effect_descriptor *copy = fyr__descriptor_at(&library->effects, count);
        EXPECT_EQ(copy->type, (u32)FYR_DESCRIPTOR_FOLDER);
        // A folder has no graphs. An index here would mean that it had been copied as though it
        // were an effect.
        EXPECT_EQ(copy->graph_set_index, FYR_INVALID_INDEX);
        ASSERT_EQ(copy->children.count, 2u);
        for (u32 i = 0; i < 2; ++i) {
            fyr_effect_descriptor *effect = Child(copy, i);
            EXPECT_EQ(effect->type, (u32)FYR_DESCRIPTOR_EFFECT);
            EXPECT_EQ(effect->parent, copy);
            // The pointers in inside are still those of the original effects, so each copy is
            // compared with the effect it was made from.
            EXPECT_NE(effect->animation_settings_index, inside[i]->animation_settings_index);
            EXPECT_NE(effect->sprite_data_settings_index, inside[i]->sprite_data_settings_index);
        }

        // Saved and loaded: the same folders and effects at the top level.
        std::vector<TopLevelItem> shown;
        for (u32 i = 0; i < library->effects.count; ++i)
            if (!fyr__is_hidden(fyr__descriptor_at(&library->effects, i)))
                shown.push_back(ItemOf(fyr__descriptor_at(&library->effects, i)));
        // The name is taken from the copy, which may have had to differ from the original's. The
        // contents must match the original exactly.
        const TopLevelItem expected = {copy->name.data, FYR_DESCRIPTOR_FOLDER, original.below};
        EXPECT_EQ(shown.back(), expected);
        EXPECT_EQ(LoadedTopLevel(Text()), shown);
        // The cut hid the original; showing it again gives the next case a visible folder to work
        // from. In the other cases it is already visible.
        fyr__unhide_descriptor(folder);
    }
    // The editor lets go of the import library before it is freed, so that tear-down does not meet
    // a dangling pointer.
    editor->import_library = nullptr;
    fyr_FreeLibrary(imports);
}

// --- Move queue --------------------------------------------------------------

struct PlacementCase {
    // Source and destination are positions in the top-level list Fx, Other, E2, E3, counted from
    // 0. The test turns them into path hashes, which is what the queue takes.
    u32 source;
    u32 destination;
    u32 placement;
    std::vector<std::string> order;
};

class PlacementTest : public LibraryEditTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(PlacementTest, ATopLevelDropLandsByTheRule) {
    const PlacementCase &c = GetParam();
    MakeEffect("E2", {});
    MakeEffect("E3", {});
    editor->SyncLibraryRecords(library);
    // The hashes are read after the rebuild, so that the queued request can be found in the index.
    fyr__rebuild_library_index(library);
    const u64 source = fyr__descriptor_at(&library->effects, c.source)->path_hash;
    const u64 destination = fyr__descriptor_at(&library->effects, c.destination)->path_hash;
    editor->QueueMove(source, destination, c.placement, fyr_editor::kMoveItem);
    editor->MoveThings();
    EXPECT_EQ(Names(&library->effects), c.order);
    // The request is used up even when the drop changes nothing, as when an item lands on itself.
    EXPECT_EQ(editor->move_queue.count, 0u);
}

// Placement matters only for an upward move. Dragging E3 from 3 to "Other" at 1 gives Fx, E3,
// Other, E2 with placement 0, and Fx, Other, E3, E2 with placement 1.
INSTANTIATE_TEST_SUITE_P(
    Drops, PlacementTest,
    ::testing::Values(PlacementCase{0, 2, 0, {"Other", "E2", "Fx", "E3"}},  // down: after D whatever the placement
                      PlacementCase{0, 2, 1, {"Other", "E2", "Fx", "E3"}},
                      PlacementCase{3, 1, 0, {"Fx", "E3", "Other", "E2"}},  // up: before D
                      PlacementCase{3, 1, 1, {"Fx", "Other", "E3", "E2"}},  // up: after D
                      PlacementCase{1, 1, 0, {"Fx", "Other", "E2", "E3"}}));  // on itself: nothing

TEST_F(LibraryEditTest, ASubEffectDroppedOnTheTopLevelGetsAFreeNameAndIsSelected) {
    // The sub-effect has the name of an existing top-level effect, though below "A" the two do not
    // clash. Dropped after "Other" at the top level it would, so it becomes "Other.1".
    fyr_effect_descriptor *sub = AddSharingSubEffect(Child(fx, 0), "Other");
    fyr__reindex_library(library);
    fyr__rebuild_library_index(library);
    editor->SyncLibraryRecords(library);
    editor->QueueMove(sub->path_hash, other->path_hash, 1, fyr_editor::kMoveItem);
    editor->MoveThings();
    EXPECT_EQ(Names(&library->effects), (std::vector<std::string>{"Fx", "Other", "Other.1"}));
    EXPECT_EQ(sub->parent, nullptr);
    EXPECT_EQ(editor->current_effect, sub);
    // The item is moved and not copied: "A" no longer holds it, not even as a hidden child.
    EXPECT_EQ(Child(fx, 0)->children.count, 0u);
}

// A spawn link stores the source's path hash, and moving the effect into a folder changes the
// paths of its emitters. The link in "C" has to be rewritten to the new hash of "A", or it would
// point at nothing.
TEST_F(LibraryEditTest, AnEffectMovedIntoAFolderKeepsItsSpawnLinks) {
    fyr_effect_descriptor *folder = fyr__add_folder(library, "Folder");
    fyr_effect_descriptor *a = Child(fx, 0), *c = Child(fx, 2);
    fyr__get_emitter_properties(c)->emission_type = EmissionType_OtherEmitter;
    fyr__get_emitter_properties(c)->paired_emitter_hash = a->path_hash;
    editor->SyncLibraryRecords(library);
    fyr__rebuild_library_index(library);
    const u64 old_hash = a->path_hash;
    editor->QueueMove(fx->path_hash, folder->path_hash, 0, fyr_editor::kMoveIntoFolder);
    editor->MoveThings();
    EXPECT_EQ(Names(&library->effects), (std::vector<std::string>{"Other", "Folder"}));
    EXPECT_EQ(Names(&folder->children), (std::vector<std::string>{"Fx"}));
    EXPECT_NE(a->path_hash, old_hash);
    EXPECT_EQ(fyr__get_emitter_properties(c)->paired_emitter_hash, a->path_hash);
}

// The drop leaves "A" in "Fx" and adds a copy at the end of "Other". The entry goes into the
// history of the receiving effect, since that is the one that changed.
TEST_F(LibraryEditTest, AnEmitterDroppedOnAnotherEffectIsCopiedAndRecordedThere) {
    fyr__rebuild_library_index(library);
    editor->QueueMove(Child(fx, 0)->path_hash, other->path_hash, 0, fyr_editor::kCopyEmitterIntoEffect);
    // A stale request after it finds nothing.
    editor->QueueMove(12345, other->path_hash, 0, fyr_editor::kMoveItem);
    editor->MoveThings();
    EXPECT_EQ(Names(&other->children), (std::vector<std::string>{"D", "A"}));
    EXPECT_TRUE(Contains(LastDescription(other), "copied emitter")) << LastDescription(other);
    EXPECT_EQ(Names(&fx->children), (std::vector<std::string>{"A", "B", "C", "R"}));
}

// A queued paste carries no hashes and works on the current selection. Without one, the filled
// clipboard must leave the library's text as it was.
TEST_F(LibraryEditTest, AQueuedPasteWithNothingSelectedDoesNothing) {
    Select(Child(fx, 0));
    Press(&fyr_editor::Editor::CopyItem);
    editor->selected_item = nullptr;
    const std::string before = Text();
    editor->QueueMove(0, 0, 0, fyr_editor::kPaste);
    editor->MoveThings();
    EXPECT_EQ(Text(), before);
}

// --- Property clipboard -----------------------------------------------------

TEST_F(LibraryEditTest, PastedPropertiesCopyOnlyWhatBothKindsShare) {
    fyr_effect_descriptor *a = Child(fx, 0), *b = Child(fx, 1);
    fyr__get_emitter_properties(a)->spawn_amount = 77;
    a->delay_spawning = 250.0f;
    a->loop_length = 900.0f;
    a->angle_offset = 1.5f;
    fyr__get_emitter_settings(a)->end_behaviour = 2;
    fyr__get_ribbon_settings(ribbon)->ribbon_segment_count = 7;

    Select(a);
    editor->CopyProperties();
    Select(ribbon);
    editor->PasteProperties();
    EXPECT_EQ(fyr__get_emitter_properties(ribbon)->spawn_amount, 77u);
    EXPECT_EQ(ribbon->delay_spawning, 250.0f);
    EXPECT_EQ(ribbon->loop_length, 900.0f);
    EXPECT_NE(ribbon->angle_offset, 1.5f);
    EXPECT_EQ(fyr__get_ribbon_settings(ribbon)->ribbon_segment_count, 7u);
    const std::string ribbon_text = Entry(fx, (u32)Record(fx)->history_position)->change_text.data;
    // A ribbon emits along its path: the particle emitter's emission type
    // replaces it.
    EXPECT_EQ(ribbon_text, "delay_spawning=250.000000\nemission_type=0\nspawn_amount=77\nloop_length=900.000000\n");
    EXPECT_EQ(LastDescription(fx), "properties pasted from A.###");

    // Between two particle emitters the angle offset and end behaviour are pasted as well. The
    // position checks keep the order of the recorded text: the spawn amount before the angle
    // offset, and the end behaviour before the loop length.
    Select(b);
    editor->PasteProperties();
    EXPECT_EQ(b->angle_offset, 1.5f);
    EXPECT_EQ(fyr__get_emitter_settings(b)->end_behaviour, 2);
    const std::string text = Entry(fx, (u32)Record(fx)->history_position)->change_text.data;
    EXPECT_TRUE(Contains(text, "angle_offset=")) << text;
    EXPECT_TRUE(Contains(text, "end_behaviour=2")) << text;
    EXPECT_LT(text.find("spawn_amount"), text.find("angle_offset"));
    EXPECT_LT(text.find("end_behaviour"), text.find("loop_length"));
    // Undo takes the whole paste back.
    Press(&fyr_editor::Editor::UndoCommand);
    EXPECT_NE(b->angle_offset, 1.5f);
}

// --- Refresh operations -----------------------------------------------------

TEST_F(LibraryEditTest, UpdateFrequencyGivesTheTickLengths) {
    struct Case {
        f32 frequency, ms;
    };
    for (const Case &c : {Case{60.0f, 16.666666f}, Case{120.0f, 8.333333f}, Case{30.0f, 33.333332f}}) {
        EXPECT_FLOAT_EQ(editor->SetUpdateFrequency(c.frequency), 1.0f / c.frequency);
        EXPECT_FLOAT_EQ(editor->tick_ms, c.ms);
        EXPECT_FLOAT_EQ(editor->tick_us, c.ms * 1000.0f);
        EXPECT_FLOAT_EQ(editor->tick_seconds, 1.0f / c.frequency);
    }
}

TEST_F(LibraryEditTest, EachShapeStartsAfterTheWholeFramesBeforeIt) {
    struct Record {
        u32 first_frame;
        f32 frame_count;
    };
    // The starting values of 9 are stale and must be overwritten. Each start is a running sum of
    // whole frames: 3 gives 3, 0 adds nothing, 2.7 counts as 2 and gives 5, 1 gives 6, and -4
    // counts as 0, so the last shape also starts at 6.
    const Record records[] = {{9, 3.0f}, {9, 0.0f}, {9, 2.7f}, {9, 1.0f}, {9, -4.0f}, {9, 1.0f}};
    fyr_animation_manager *manager = fyr_CreateAnimationManager(2, 16);
    ASSERT_NE(manager, nullptr);
    for (u32 i = 0; i < 6; ++i) {
        fyr_image_record shape = {};
        shape.image_hash = 100 + i;
        shape.frame_count = records[i].frame_count;
        shape.first_shape_index = records[i].first_frame;
        fyr__storage_map_insert<fyr_image_record>(&manager->shapes, shape.image_hash, shape);
    }
    fyr__number_animation_manager_shapes(manager);
    const u32 expected[] = {0, 3, 3, 5, 6, 6};
    for (u32 i = 0; i < 6; ++i)
        EXPECT_EQ(fyr__storage_map_at<fyr_image_record>(&manager->shapes, i)->first_shape_index, expected[i]) << i;
    fyr_FreeAnimationManager(manager);
}

// --- Random command sequences -------------------------------------------------

class EditSequenceTest : public LibraryEditTest {
protected:
    // Ribbons can be picked too. The check for an empty list must come before the draw, because
    // size() - 1 would wrap round to a huge number.
    fyr_effect_descriptor *PickShownEmitter() {
        std::vector<fyr_effect_descriptor *> shown;
        for (u32 i = 0; i < fx->children.count; ++i)
            if (!fyr__is_hidden(Child(fx, i))) shown.push_back(Child(fx, i));
        if (shown.empty()) return nullptr;
        return shown[std::uniform_int_distribution<size_t>(0, shown.size() - 1)(random)];
    }
    // One random command; its name for the log.
    std::string Command(u32 op) {
        using E = fyr_editor::Editor;
        // The operation number is the index here, so the order is tied to the tests for 1 and 7
        // below and to "op < 7" in the sequence test. Undo is listed twice, which gives it two
        // chances in ten; redo is number 9 and handled separately.
        static const std::pair<const char *, void (E::*)()> commands[] = {
            {"cut", &E::CutItem},       {"paste", &E::PasteItem},       {"clone", &E::CloneItem},
            {"delete", &E::DeleteItem}, {"up", &E::MoveItemUp},         {"down", &E::MoveItemDown},
            {"copy", &E::CopyItem},     {"undo", &E::UndoCommand},      {"undo", &E::UndoCommand}};
        if (op == 9) {
            editor->Redo(false);
            return "redo";
        }
        // Emitters, and "Fx" for paste and undo: moving "Fx" itself among the
        // top-level effects is in no effect's history.
        fyr_effect_descriptor *item = op == 1 || op == 7 ? fx : PickShownEmitter();
        if (!item) return "none";
        Select(item);
        // The name is copied before the command runs, so the log shows what was selected at that
        // moment.
        const std::string name = item->name.data;
        Press(commands[op].second);
        return std::string(commands[op].first) + "(" + name + ")";
    }
    std::mt19937 random;
};

TEST_F(EditSequenceTest, EveryHistoryPositionKeepsTheTextItWasRecordedWith) {
    // A fixed seed makes a failing sequence repeatable with the same standard library; the
    // distributions may draw differently in another.
    random.seed(4501);
    // texts[i] is the library text at history position i, so its size has to equal the number of
    // entries. It starts with the one initial revision.
    std::vector<std::string> texts = {Text()};
    std::string log;
    for (u32 step = 0; step < 200; ++step) {
        const u32 op = std::uniform_int_distribution<u32>(0, 9)(random);
        const u32 count = EntryCount(fx);
        const i32 position = Record(fx)->history_position;
        log += " " + Command(op);
        const fyr_editor::EffectEditorRecord *record = Record(fx);
        ASSERT_NE(record, nullptr);
        // A changed count is not enough to spot a new entry. With 3 entries and the position at 1,
        // an edit drops entry 2 and adds its own there: the count stays 3 while the position moves
        // to 2. Undo and redo also move the position but record nothing, hence the limit on op.
        const bool appended = EntryCount(fx) != count || (op < 7 && record->history_position != position);
        if (appended) {
            // The resize drops the texts of redo entries that the edit has cut off. With 5 entries
            // and the position at 1, a new edit leaves 3, so texts 3 and 4 go and text 2 is
            // replaced.
            texts.resize(EntryCount(fx));
            texts[(u32)record->history_position] = Text();
        }
        ASSERT_EQ(texts.size(), EntryCount(fx)) << log;
        // Checked after every step, so an undo or redo must bring back the recorded text, and a
        // command that recorded nothing must not have changed the library.
        ASSERT_EQ(Text(), texts[(u32)record->history_position]) << "step " << step << ":" << log;
        // Nothing is ever lost: every child keeps a name and a live record.
        for (u32 i = 0; i < fx->children.count; ++i) ASSERT_NE(Record(Child(fx, i)), nullptr) << log;
    }
}

}  // namespace
