// The undo history of root effects: the initial revision and its base
// snapshot, the append rule (duplicate states, dropping entries after an
// undo and freeing the hidden items only they named), deleting the history
// and the state hash.
#include <string>

#include "support/records_test.h"

namespace fyr_editor_test {
namespace {

using fyr_editor::EffectStateHash;
using fyr_editor::HistoryEntry;
using fyr_editor::ItemSnapshot;

// An effect "Fire" with emitters A and B, records synced.
class HistoryTest : public RecordsTest {
protected:
    void SetUp() override {
        RecordsTest::SetUp();
        effect = AddEffect("Fire");
        a = AddEmitter(effect, "A");
        b = AddEmitter(effect, "B");
        editor->SyncLibraryRecords(library);
    }
    // Puts the history at entry k as a restore leaves it (the library
    // items are set by the caller).
    void MoveTo(u32 k) {
        Record(effect)->history_position = (i32)k;
        for (u32 i = 0; i < EntryCount(effect); ++i) Entry(effect, i)->current = i == k;
    }
    // A new emitter entered into the base as a restore expects, and the
    // entry that added it.
    fyr_effect_descriptor *AddRecordedEmitter(const char *name) {
        fyr_effect_descriptor *emitter = AddEmitter(effect, name);
        editor->SyncChildRecords(effect, effect);
        EXPECT_TRUE(editor->AddItemSnapshot(emitter, effect));
        EXPECT_NE(Commit(effect, emitter, "hidden=0"), nullptr);
        return emitter;
    }
    ItemSnapshot *BaseChild(u32 i) { return fyr__vector_at<ItemSnapshot>(&Record(effect)->root_snapshot.children, i); }
    u32 BlockOptionFlags(const ItemSnapshot *snapshot) {
        return fyr_editor::BlockField<u32>(snapshot, fyr_editor::kOptionFlagsField);
    }

    fyr_effect_descriptor *effect = nullptr;
    fyr_effect_descriptor *a = nullptr;
    fyr_effect_descriptor *b = nullptr;
};

TEST_F(HistoryTest, FirstEditAddsTheInitialRevisionBeforeIt) {
    editor->current_effect = effect;
    editor->undo_restores_deleted = 1;
    fyr__get_sprite_data_settings(effect)->flags = 0;
    fyr__get_animation_settings(effect)->animation_flags = 0;
    a->loop_length = 500;
    HistoryEntry entry = fyr_editor::NewHistoryEntry(a, fyr_editor::kHistoryValues);
    fyr__stream_appendf(&entry.change_text, "loop_length=500.0");
    HistoryEntry *stored = editor->AddHistoryEntry(effect, &entry, false);

    ASSERT_EQ(EntryCount(effect), 2u);
    EXPECT_EQ(stored, Entry(effect, 1));
    EXPECT_EQ(entry.change_text.data, nullptr) << "the history took the buffers";
    const HistoryEntry *initial = Entry(effect, 0);
    EXPECT_EQ(initial->entry_index, 0u);
    EXPECT_EQ(initial->state_hash, 0u);
    EXPECT_EQ(initial->current, 0);
    EXPECT_EQ(initial->item, effect);
    EXPECT_EQ(initial->kind, fyr_editor::kHistoryValues);
    EXPECT_EQ(initial->graph_index, -1);
    EXPECT_EQ(initial->graph_type, 95);
    EXPECT_EQ(initial->hue_factor, 1.0f);
    EXPECT_EQ(initial->change_text.size, 0u);
    EXPECT_STREQ(initial->description.data, "Fire: Initial revision.###");
    EXPECT_STREQ(initial->breadcrumb.data, "Fire");
    EXPECT_EQ(stored->entry_index, 1u);
    EXPECT_EQ(stored->current, 1);
    EXPECT_EQ(stored->state_hash, EffectStateHash(editor.get(), effect));
    EXPECT_NE(stored->state_hash, 0u);
    EXPECT_STREQ(stored->change_text.data, "loop_length=500.0\n");
    EXPECT_EQ(Record(effect)->history_position, 1);
    EXPECT_EQ(editor->undo_restores_deleted, 0);
    EXPECT_EQ(fyr__get_sprite_data_settings(effect)->flags, 4u);
    EXPECT_EQ(fyr__get_animation_settings(effect)->animation_flags, 4u);

    // The base holds the effect's tree, its records copied into fresh slots.
    const ItemSnapshot &base = Record(effect)->root_snapshot;
    EXPECT_EQ(base.item, effect);
    ASSERT_EQ(base.children.count, 2u);
    EXPECT_EQ(BaseChild(0)->item, a);
    EXPECT_STREQ(BaseChild(1)->name.data, "B");
    const u32 base_set = fyr_editor::BlockField<u32>(BaseChild(0), fyr_editor::kGraphSetField);
    EXPECT_NE(base_set, a->graph_set_index);
    EXPECT_LT(base_set, library->graph_sets.count);

    // Initial revisions are taken once.
    editor->AddInitialRevision(effect);
    EXPECT_EQ(EntryCount(effect), 2u);
}

TEST_F(HistoryTest, UnchangedStateAppendsNothingAndAToggleAppendsTwo) {
    editor->AddInitialRevision(effect);
    a->loop_length = 500;
    HistoryEntry *edit = Commit(effect, a, "loop_length=500.0");
    ASSERT_EQ(EntryCount(effect), 2u);
    // Same state again: the current entry comes back and the new entry's
    // buffers are freed.
    const u32 blocks = fyr__get_allocator()->used_block_count;
    EXPECT_EQ(Commit(effect, a, "loop_length=500.0"), edit);
    EXPECT_EQ(fyr__get_allocator()->used_block_count, blocks);
    EXPECT_EQ(EntryCount(effect), 2u);
    EXPECT_EQ(Record(effect)->history_position, 1);

    a->option_flags ^= FYR_OPTION_SINGLE;
    Commit(effect, a, "single=1");
    a->option_flags ^= FYR_OPTION_SINGLE;
    Commit(effect, a, "single=0");
    ASSERT_EQ(EntryCount(effect), 4u);
    EXPECT_NE(Entry(effect, 2)->state_hash, Entry(effect, 1)->state_hash);
    EXPECT_EQ(Entry(effect, 3)->state_hash, Entry(effect, 1)->state_hash);
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(Entry(effect, i)->entry_index, i);
        EXPECT_EQ(Entry(effect, i)->current, i == 3);
    }
}

TEST_F(HistoryTest, EditAfterUndoDropsLaterEntriesAndFreesItemsOnlyTheyNamed) {
    editor->AddInitialRevision(effect);  // entry 0
    ASSERT_EQ(EntryCount(effect), 1u);
    AddRecordedEmitter("Extra");  // entry 1
    b->loop_length = 100;
    Commit(effect, b, "loop_length=100.0");  // entry 2
    fyr_effect_descriptor *c = AddRecordedEmitter("C");  // entry 3
    fyr_effect_descriptor *d = AddRecordedEmitter("D");  // entry 4
    c->loop_length = 7;
    Commit(effect, c, "loop_length=7.0");  // entry 5 names C again
    ASSERT_EQ(EntryCount(effect), 6u);
    ASSERT_EQ(Record(effect)->root_snapshot.children.count, 5u);
    fyr_effect_descriptor *deep = AddEmitter(AddSubEffect(d, "Sub"), "Deep");
    fyr__get_or_add_emitter_path(d);
    editor->SyncChildRecords(effect, effect);

    // Undo to entry 2: the items added later are hidden again, and the
    // editor still points at some of them.
    c->option_flags |= FYR_OPTION_HIDDEN;
    d->option_flags |= FYR_OPTION_HIDDEN;
    MoveTo(2);
    editor->current_effect = effect;
    editor->selected_item = c;
    editor->current_emitter = deep;
    editor->clipboard_item = d;
    editor->clipboard_filled = 1;
    editor->inspected_item = c;
    editor->property_clipboard_item = b;  // a visible item stays
    editor->path_edit = fyr__get_emitter_path(d);
    editor->path_index = (i32)d->emitter_path_index;
    editor->reveal_record = Record(d);

    b->loop_length = 200;
    testing::internal::CaptureStdout();
    HistoryEntry *stored = Commit(effect, b, "loop_length=200.0");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Effect removed\nEffect removed\n");

    ASSERT_EQ(EntryCount(effect), 4u);
    EXPECT_EQ(stored, Entry(effect, 3));
    EXPECT_EQ(Record(effect)->history_position, 3);
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(Entry(effect, i)->entry_index, i);
        EXPECT_EQ(Entry(effect, i)->current, i == 3);
    }
    // C and D (with everything below D) are gone from the tree and the base.
    ASSERT_EQ(effect->children.count, 3u);
    EXPECT_STREQ(fyr__descriptor_at(&effect->children, 2)->name.data, "Extra");
    ASSERT_EQ(Record(effect)->root_snapshot.children.count, 3u);
    EXPECT_STREQ(BaseChild(2)->name.data, "Extra");
    // Nothing of the editor names them any more; what was alive stays.
    EXPECT_EQ(editor->selected_item, nullptr);
    EXPECT_EQ(editor->current_emitter, nullptr);
    EXPECT_EQ(editor->clipboard_item, nullptr);
    EXPECT_EQ(editor->clipboard_filled, 0);
    EXPECT_EQ(editor->inspected_item, nullptr);
    EXPECT_EQ(editor->reveal_record, nullptr);
    EXPECT_EQ(editor->property_clipboard_item, b);
    EXPECT_EQ(editor->current_effect, effect);
    EXPECT_EQ(editor->path_edit, nullptr);
    EXPECT_EQ(editor->path_index, -1);
}

// Restoring the base must find every item of the initial revision: one
// that is hidden when an edit drops the entries naming it stays in the tree
// and in the base, and so does a hidden item the new entry names.
TEST_F(HistoryTest, ItemsOfTheInitialRevisionAndItemsTheNewEntryNamesAreNotFreed) {
    editor->AddInitialRevision(effect);
    b->loop_length = 100;
    Commit(effect, b, "loop_length=100.0");  // entry 1 names B
    MoveTo(0);
    b->loop_length = 0;
    b->option_flags |= FYR_OPTION_HIDDEN;
    a->loop_length = 5;
    testing::internal::CaptureStdout();
    Commit(effect, a, "loop_length=5.0");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(effect->children.count, 2u);
    EXPECT_EQ(Child(effect, 1), b);
    EXPECT_NE(fyr_editor::FindItemSnapshot(&Record(effect)->root_snapshot, b), nullptr);

    // An item added later that only a dropped entry and the new one name.
    fyr_effect_descriptor *extra = AddRecordedEmitter("Extra");  // entry 2
    MoveTo(1);
    extra->option_flags |= FYR_OPTION_HIDDEN;
    testing::internal::CaptureStdout();
    Commit(effect, extra, "hidden=1");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(effect->children.count, 3u);
    EXPECT_EQ(Entry(effect, 2)->item, extra);
}

TEST_F(HistoryTest, EntryZeroStaysAndDeleteHistoryKeepsOnlyIt) {
    // Undo to the initial revision, then an edit: entry 0 is not removed.
    editor->AddInitialRevision(effect);
    for (f32 length : {1.0f, 2.0f}) {
        a->loop_length = length;
        Commit(effect, a, "loop_length");
    }
    ASSERT_EQ(EntryCount(effect), 3u);
    a->loop_length = 0;
    MoveTo(0);
    a->loop_length = 9;
    Commit(effect, a, "loop_length=9.0");
    ASSERT_EQ(EntryCount(effect), 2u);
    EXPECT_STREQ(Entry(effect, 0)->description.data, "Fire: Initial revision.###");
    EXPECT_EQ(Entry(effect, 1)->current, 1);

    // One entry: nothing to delete. Five: entry 0 alone stays, and current.
    fyr_effect_descriptor *other = AddEffect("Other");
    editor->SyncLibraryRecords(library);
    editor->AddInitialRevision(other);
    editor->DeleteHistory(other);
    EXPECT_EQ(EntryCount(other), 1u);
    EXPECT_EQ(Record(other)->history_position, 0);
    for (f32 length : {3.0f, 4.0f, 5.0f}) {
        a->loop_length = length;
        Commit(effect, a, "loop_length");
    }
    ASSERT_EQ(EntryCount(effect), 5u);
    const u32 children = Record(effect)->root_snapshot.children.count;
    editor->DeleteHistory(effect);
    ASSERT_EQ(EntryCount(effect), 1u);
    EXPECT_EQ(Record(effect)->history_position, 0);
    EXPECT_EQ(Entry(effect, 0)->current, 1);
    EXPECT_EQ(Record(effect)->root_snapshot.children.count, children) << "the base stays";
}

TEST_F(HistoryTest, NewItemsEnterTheBaseHidden) {
    editor->AddInitialRevision(effect);
    fyr_effect_descriptor *sub = AddSubEffect(a, "Sub");
    fyr_effect_descriptor *leaf = AddEmitter(sub, "Leaf");
    editor->SyncLibraryRecords(library);
    ASSERT_TRUE(editor->AddItemSnapshot(sub, effect));
    // A second call keeps the one snapshot.
    ASSERT_TRUE(editor->AddItemSnapshot(sub, effect));
    ItemSnapshot *a_base = BaseChild(0);
    ASSERT_EQ(a_base->children.count, 1u);
    const ItemSnapshot *sub_base = fyr__vector_at<ItemSnapshot>(&a_base->children, 0);
    EXPECT_EQ(sub_base->item, sub);
    EXPECT_NE(BlockOptionFlags(sub_base) & FYR_OPTION_HIDDEN, 0u);
    EXPECT_EQ(sub->option_flags & FYR_OPTION_HIDDEN, 0u) << "the item itself stays visible";
    ASSERT_EQ(sub_base->children.count, 1u);
    EXPECT_EQ(fyr__vector_at<ItemSnapshot>(&sub_base->children, 0)->item, leaf);

    // An item whose parent is not in the base tree is refused.
    fyr_effect_descriptor *stranger_parent = AddEffect("Elsewhere");
    fyr_effect_descriptor *stranger = AddEmitter(stranger_parent, "Stranger");
    editor->SyncLibraryRecords(library);
    EXPECT_FALSE(editor->AddItemSnapshot(stranger, effect));
    EXPECT_EQ(Record(effect)->root_snapshot.children.count, 2u);
}

TEST_F(HistoryTest, AddInitialRevisionsCoversEffectsInFolders) {
    fyr_effect_descriptor *folder = fyr__add_folder(library, "Folder");
    fyr_effect_descriptor *inner = AddSubEffect(folder, "Inner");
    editor->SyncLibraryRecords(library);
    editor->AddInitialRevisions(library);
    EXPECT_EQ(EntryCount(effect), 1u);
    EXPECT_EQ(EntryCount(inner), 1u);
    EXPECT_EQ(EntryCount(folder), 0u);
    EXPECT_EQ(EntryCount(a), 0u);
    editor->AddInitialRevisions(library);
    EXPECT_EQ(EntryCount(effect), 1u);
}

TEST_F(HistoryTest, HashFollowsTheEffectStateOnly) {
    const u64 start = EffectStateHash(editor.get(), effect);
    EXPECT_EQ(EffectStateHash(editor.get(), effect), start);
    // The editor's own state is not hashed.
    editor->selected_item = b;
    editor->current_emitter = b;
    Record(b)->last_graph_type = 50;
    fyr__set_descriptor_user_data(b, 777);
    b->position = 9;
    EXPECT_EQ(EffectStateHash(editor.get(), effect), start);

    // Each of these changes the state, and undoing it gives the old hash.
    struct Change {
        const char *what;
        void (*apply)(fyr_effect_descriptor *emitter, bool on);
    } changes[] = {
        {"name", [](fyr_effect_descriptor *e, bool on) { fyr__set_descriptor_name(e, on ? "Renamed" : "B"); }},
        {"hidden", [](fyr_effect_descriptor *e, bool) { e->option_flags ^= FYR_OPTION_HIDDEN; }},
        {"graph node",
         [](fyr_effect_descriptor *e, bool on) {
             fyr_test::set_raw_nodes(fyr_test::graph_of(e, FYR_GRAPH_OVERTIME_RED), {{0, on ? 0.5f : 1.0f}});
         }},
        {"interpolation", [](fyr_effect_descriptor *e, bool) { fyr_test::set_of(e)->color_interpolation_mode ^= 1; }},
        {"properties", [](fyr_effect_descriptor *e, bool) { fyr__get_emitter_properties(e)->spawn_amount ^= 3; }},
        {"handle", [](fyr_effect_descriptor *e, bool on) { e->emitter_handle_y = on ? 1.0f : 0.0f; }},
    };
    fyr_test::set_raw_nodes(fyr_test::graph_of(b, FYR_GRAPH_OVERTIME_RED), {{0, 1.0f}});
    const u64 base = EffectStateHash(editor.get(), effect);
    for (const Change &change : changes) {
        change.apply(b, true);
        EXPECT_NE(EffectStateHash(editor.get(), effect), base) << change.what;
        change.apply(b, false);
        EXPECT_EQ(EffectStateHash(editor.get(), effect), base) << change.what;
    }
}

}  // namespace
}  // namespace fyr_editor_test
