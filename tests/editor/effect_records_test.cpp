// The editor's per-item records: uids and links given by the sync, the
// breadcrumbs, the start values of a record, unique names, the enable
// helpers, and freeing every record's buffers.
#include <string>
#include <vector>

#include "support/records_test.h"

namespace fyr_editor_test {
namespace {

using fyr_editor::EffectEditorRecord;

// The order list is filled in the walk the sync has to take: an effect, its emitters, then the
// next effect. With three items per effect, A sits at index 0 and gets uid 1, B at index 3 gets
// uid 4, and C's "Two" at index 8 gets uid 9.
TEST_F(RecordsTest, SyncGivesUidsDepthFirstAndLinksEachRecord) {
    std::vector<fyr_effect_descriptor *> order;
    for (const char *name : {"A", "B", "C"}) {
        fyr_effect_descriptor *effect = AddEffect(name);
        order.push_back(effect);
        order.push_back(AddEmitter(effect, "One"));
        order.push_back(AddEmitter(effect, "Two"));
    }
    editor->SyncLibraryRecords(library);
    // The uid is kept in the descriptor's user data, and GetEffectRecord looks a record up by that
    // number.
    for (u64 i = 0; i < order.size(); ++i) EXPECT_EQ(fyr__get_descriptor_user_data(order[i]), i + 1) << i;
    EXPECT_EQ(editor->next_record_uid, 10u);
    // Nine uids are in use and 10 is the next to be given, so looking it up must return null and
    // not make a record.
    EXPECT_EQ(editor->GetEffectRecord(10), nullptr);

    // Each record names its root effect and its parent inside the effect.
    EXPECT_EQ(Record(order[3])->root_effect, order[3]);
    // A root effect names itself as its root but has no parent, so a walk up the parents ends
    // here.
    EXPECT_EQ(Record(order[3])->parent, nullptr);
    EXPECT_EQ(Record(order[5])->root_effect, order[3]);
    EXPECT_EQ(Record(order[5])->parent, order[3]);
    EXPECT_EQ(editor->GetRecordRootEffect(order[8]), order[6]);
    EXPECT_EQ(Breadcrumb(order[7]), "C > One");

    // A second sync, and a record asked for an item that has one, change
    // nothing, not even the counter.
    editor->SyncLibraryRecords(library);
    editor->CreateEffectEditorRecord(order[4], true);
    EXPECT_EQ(editor->next_record_uid, 10u);
    EXPECT_EQ(fyr__storage_map_size(&editor->effect_records), 9u);
    EXPECT_EQ(Breadcrumb(order[4]), "B > One");

    // Records freed with an old library: the map is empty and the uid
    // counter goes on; an item whose uid lost its record gets a new one.
    editor->FreeEffectRecords();
    EXPECT_EQ(fyr__storage_map_size(&editor->effect_records), 0u);
    // The descriptors still carry uids 1 to 9 at this point. Only the records are gone, so a
    // lookup by uid and one by item must both cope with a uid that leads nowhere.
    EXPECT_EQ(editor->GetEffectRecord(1), nullptr);
    EXPECT_EQ(editor->GetRecordRootEffect(order[0]), nullptr);
    editor->SyncLibraryRecords(library);
    // The nine items are numbered again in the same order, from 10 to 18. Uids 1 to 9 are not
    // handed out a second time, so a uid kept from before the free cannot name one of the new
    // records.
    EXPECT_EQ(fyr__get_descriptor_user_data(order[0]), 10u);
    EXPECT_EQ(fyr__get_descriptor_user_data(order[8]), 18u);
}

TEST_F(RecordsTest, BreadcrumbsFollowRenamesBelowTheRootOnly) {
    fyr_effect_descriptor *effect = AddEffect("Effect");
    fyr_effect_descriptor *emitter = AddEmitter(effect, "Emitter");
    fyr_effect_descriptor *sub = AddSubEffect(emitter, "Sub");
    fyr_effect_descriptor *folder = fyr__add_folder(library, "Folder");
    fyr_effect_descriptor *kept = AddSubEffect(folder, "Kept");  // an effect in a folder
    editor->SyncLibraryRecords(library);
    EXPECT_EQ(Breadcrumb(effect), "Effect");
    EXPECT_EQ(Breadcrumb(emitter), "Effect > Emitter");
    EXPECT_EQ(Breadcrumb(sub), "Effect > Emitter > Sub");
    // The root is the topmost effect, not the nearest one: a sub effect is an effect itself, yet
    // it belongs to the one its emitter sits in.
    EXPECT_EQ(Record(sub)->root_effect, effect);
    EXPECT_EQ(Record(sub)->parent, emitter);
    // Folders and the effects in them are roots of their own, without the
    // folder in the breadcrumb.
    EXPECT_EQ(Breadcrumb(folder), "Folder");
    EXPECT_EQ(Record(folder)->root_effect, folder);
    EXPECT_EQ(Breadcrumb(kept), "Kept");
    EXPECT_EQ(Record(kept)->root_effect, kept);
    EXPECT_EQ(Record(kept)->parent, nullptr);

    // Both an emitter and its root are renamed before one sync, so the checks below tell apart
    // which of the two names is taken up.
    fyr__set_descriptor_name(emitter, "Spark");
    fyr__set_descriptor_name(effect, "Blast");
    editor->SyncLibraryRecords(library);
    // The root keeps the breadcrumb it was created with, and the items below start from that text,
    // not from the root's present name. "Blast" therefore shows up in none of the three.
    EXPECT_EQ(Breadcrumb(effect), "Effect");
    EXPECT_EQ(Breadcrumb(emitter), "Effect > Spark");
    EXPECT_EQ(Breadcrumb(sub), "Effect > Spark > Sub");
}

TEST_F(RecordsTest, CreatedRecordDiffersFromPlainDefaultsWhereItShould) {
    const EffectEditorRecord plain = fyr_editor::NewEffectEditorRecord();
    // These plain values are the other half of the comparison: a created record has 1 for the
    // close request and 4 mip levels for the animation's bloom, where the plain one has 0 and 7.
    EXPECT_EQ(plain.row_close_request, 0);
    EXPECT_EQ(plain.preview_post.bloom_mip_levels, 7);
    EXPECT_EQ(plain.animation_post.bloom_mip_levels, 7);

    fyr_effect_descriptor *effect = AddEffect("Effect");
    fyr_effect_descriptor *emitter = AddEmitter(effect, "Emitter");
    fyr_effect_descriptor *ribbon = fyr__add_emitter(effect, "Ribbon");
    // Three nodes of its own make the green graph recognisable when its copy is checked further
    // down.
    fyr_test::set_nodes(fyr_test::graph_of(emitter, FYR_GRAPH_OVERTIME_GREEN), {{0, 0.2f}, {0.5f, 1}, {1, 0}});
    editor->SyncLibraryRecords(library);
    const EffectEditorRecord *record = Record(emitter);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->row_close_request, 1);
    EXPECT_EQ(record->row_open_request, 0);
    EXPECT_EQ(record->row_close_quietly, 1);
    EXPECT_EQ(record->insights_stale, 1);
    EXPECT_EQ(record->history_position, -1);
    EXPECT_EQ(record->last_graph_type, 95);
    EXPECT_EQ(record->path_undo_mark, -1);
    EXPECT_EQ(record->hue_factor, 1.0f);
    EXPECT_EQ(record->preview_post.bloom_mip_levels, 7);
    EXPECT_EQ(record->animation_post.bloom_mip_levels, 4);
    EXPECT_EQ(record->breadcrumb.data, std::string("Effect > Emitter"));

    // Emitters start their hue base from their colour graphs; effects have
    // none.
    const u32 colour_types[3] = {FYR_GRAPH_OVERTIME_RED, FYR_GRAPH_OVERTIME_GREEN, FYR_GRAPH_OVERTIME_BLUE};
    for (fyr_effect_descriptor *item : {emitter, ribbon}) {
        for (u32 c = 0; c < 3; ++c) {
            const fyr_graph *source = fyr_test::graph_of(item, colour_types[c]);
            const fyr_graph &base = Record(item)->hue_base_graphs[c];
            // The count has to match before the nodes are compared, as the loop below indexes the
            // copy by the source's node count.
            ASSERT_EQ(fyr__get_graph_node_count(&base), fyr__get_graph_node_count(source)) << item->name.data << c;
            EXPECT_EQ(base.graph_type, source->graph_type);
            for (u32 n = 0; n < fyr__get_graph_node_count(source); ++n)
                EXPECT_EQ(fyr__get_graph_node(&base, n)->value, fyr__get_graph_node(source, n)->value);
        }
    }
    // The bases are stored in the order red, green, blue, so index 1 holds the green graph with
    // the three nodes set above.
    EXPECT_EQ(fyr__get_graph_node_count(&Record(emitter)->hue_base_graphs[1]), 3u);
    for (const fyr_graph &base : Record(effect)->hue_base_graphs) EXPECT_EQ(fyr__get_graph_node_count(&base), 0u);
}

// Descriptors with names for MakeUniqueName, hidden ones flagged.
struct Siblings {
    // Each pair is a name and whether that sibling is hidden. The descriptors belong to this
    // struct and are in no library.
    explicit Siblings(std::initializer_list<std::pair<std::string, bool>> names) {
        for (auto &[name, hidden] : names) {
            fyr_effect_descriptor *d = fyr_CreateEffectDescriptor(FYR_DESCRIPTOR_PARTICLE_EMITTER);
            fyr__set_descriptor_name(d, name.c_str());
            if (hidden) d->option_flags |= FYR_OPTION_HIDDEN;
            fyr__push_descriptor(&list, d);
        }
    }
    ~Siblings() {
        // The list holds pointers, so each descriptor is freed through it before the list's own
        // storage goes.
        for (u32 i = 0; i < list.count; ++i) fyr__free_effect_descriptor(fyr__descriptor_at(&list, i));
        fyr__vector_free(&list);
    }
    // Set to empty before the constructor's body runs, which pushes onto it.
    fyr_vector list = {};
};

TEST_F(EditorTest, MakeUniqueNameSkipsVisibleSiblingNames) {
    const std::string long_name(63, 'a');
    // Takes the first name the search would try for the 63-character case, so that it has to go on
    // to ".2".
    const std::string taken_variant = std::string(61, 'a') + ".1";
    // With a two-byte suffix this would come to 64 bytes, one more than the 63 that fit. Cutting a
    // single byte would leave half of the last character, so both its bytes go and the result is
    // 60 + 2 = 62 bytes.
    const std::string accented = std::string(60, 'a') + "\xC3\xA9";  // 62 bytes ending in a two-byte character
    Siblings siblings({{"Fire", false},
                       {"Fire.1", false},
                       {"Smoke", true},
                       {long_name, false},
                       {taken_variant, false},
                       {accented, false}});
    // The base is the part before the first dot. "Fire.1" is reduced to "Fire", which is taken, as
    // is "Fire.1", so "Fire.2" comes out; "a.b.c" is reduced to "a", which is free and needs no
    // suffix.
    const struct {
        std::string name;
        std::string expected;
    } cases[] = {
        {"Fire", "Fire.2"},
        {"Fire.1", "Fire.2"},
        {"Smoke", "Smoke"},  // only a hidden sibling has it
        {"a.b.c", "a"},
        {"Fire..", "Fire.."},  // empty pieces do not count: one piece, the whole name
        {"New", "New"},
        // A base of 63 characters is cut so the suffix fits; the search ends.
        {long_name, std::string(61, 'a') + ".2"},
        // The cut never splits a character.
        {accented, std::string(60, 'a') + ".1"},
    };
    for (const auto &c : cases) {
        const fyr_str64 result = fyr_editor::MakeUniqueName(&siblings.list, c.name.c_str());
        EXPECT_EQ(std::string(result.data), c.expected) << c.name;
        // The length of a fyr_str64 counts the terminating zero, hence the one added.
        EXPECT_EQ(result.length, c.expected.size() + 1) << c.name;
    }
    // Without a list no name is taken, but the name is still reduced to its base.
    EXPECT_EQ(std::string(fyr_editor::MakeUniqueName(nullptr, "Fire.1").data), "Fire");
}

TEST_F(RecordsTest, EnableAncestorsAndItemTree) {
    fyr_effect_descriptor *effect = AddEffect("Effect");
    fyr_effect_descriptor *emitter = AddEmitter(effect, "Emitter");
    fyr_effect_descriptor *sub = AddSubEffect(emitter, "Sub");
    fyr_effect_descriptor *leaf = AddEmitter(sub, "Leaf");
    fyr_effect_descriptor *other = AddEmitter(effect, "Other");
    editor->SyncLibraryRecords(library);
    fyr_effect_descriptor *all[] = {effect, emitter, sub, leaf, other};
    // One digit per item in the order of the array above, so "11100" reads as effect, emitter and
    // sub enabled, leaf and other not.
    auto enabled = [&] {
        std::string flags;
        for (fyr_effect_descriptor *d : all) flags += (d->option_flags & FYR_OPTION_ENABLED) ? '1' : '0';
        return flags;
    };
    for (fyr_effect_descriptor *d : all) d->option_flags &= ~FYR_OPTION_ENABLED;
    editor->EnableAncestors(leaf);
    // The item passed in is not enabled itself, and neither is a sibling of one of its ancestors.
    EXPECT_EQ(enabled(), "11100");
    // Without this second clearing the effect's flag from the call before would remain and the
    // result would read "11110".
    for (fyr_effect_descriptor *d : all) d->option_flags &= ~FYR_OPTION_ENABLED;
    editor->EnableItemTree(emitter);
    // The item itself and everything below it are enabled; its parent and its sibling are left as
    // they were.
    EXPECT_EQ(enabled(), "01110");
}

TEST_F(RecordsTest, ClearClipboardsEmptiesBoth) {
    fyr_effect_descriptor *effect = AddEffect("Effect");
    // The same item is put in both clipboards, so emptying one must not leave the other pointing
    // to it.
    editor->clipboard_item = effect;
    editor->property_clipboard_item = effect;
    editor->clipboard_filled = 1;
    editor->property_clipboard_filled = 1;
    editor->ClearClipboards();
    EXPECT_EQ(editor->clipboard_item, nullptr);
    EXPECT_EQ(editor->property_clipboard_item, nullptr);
    EXPECT_EQ(editor->clipboard_filled, 0);
    EXPECT_EQ(editor->property_clipboard_filled, 0);
}

TEST_F(EditorTest, FreeEffectRecordsGivesBackEveryBlockItTook) {
    // A first library settles the store's registry at its size.
    fyr_FreeLibrary(fyr_CreateLibrary());
    // The count is taken before the library and its records exist and compared after both are
    // freed, so a single block left behind shows as a difference.
    const u32 blocks_before = fyr__get_allocator()->used_block_count;

    fyr_effect_library *library = fyr_CreateLibrary();
    fyr_effect_descriptor *effect = fyr__add_effect(library, "Effect");
    fyr_effect_descriptor *emitter = fyr_test::add_particle_emitter(effect, "Emitter");
    // Created on its own and then attached to the emitter, the sub effect is freed with the
    // library and needs no call here.
    fyr_effect_descriptor *sub = fyr_CreateEffectDescriptor(FYR_DESCRIPTOR_EFFECT);
    fyr__add_sub_effect(emitter, sub);
    fyr_test::add_particle_emitter(sub, "Deep");
    fyr__add_emitter(effect, "Ribbon");
    editor->SyncLibraryRecords(library);
    editor->AddInitialRevisions(library);
    // Added after the initial revisions, so its record comes from the second sync and its snapshot
    // is added by hand.
    fyr_effect_descriptor *late = fyr_test::add_particle_emitter(sub, "Late");
    editor->SyncLibraryRecords(library);
    ASSERT_TRUE(editor->AddItemSnapshot(late, effect));

    fyr_editor::EffectEditorRecord *record = editor->GetEffectRecord(fyr__get_descriptor_user_data(effect));
    // The entry gets a text, a path and an item order, so that each of these buffers has something
    // to free. The test does not free them after AddHistoryEntry; they have to go with the record.
    fyr_editor::HistoryEntry entry = fyr_editor::NewHistoryEntry(emitter, fyr_editor::kHistoryPath);
    fyr__stream_appendf(&entry.change_text, "hidden=0");
    fyr__vector_push_back<fyr_path_node>(&entry.path_nodes, fyr_path_node{1, 2, 3});
    fyr__push_descriptor(&entry.item_order, emitter);
    ASSERT_NE(editor->AddHistoryEntry(effect, &entry, false), nullptr);
    fyr__stream_set(&record->notes, "# Notes");
    fyr__stream_set(&record->insights, "Insights");
    fyr_vector nodes = {};
    fyr__vector_push_back<fyr_path_node>(&nodes, fyr_path_node{0, 1, 0});
    // Pushing copies the vector's header, not its nodes, so the record now holds the only buffer.
    // Freeing path_undo must free each inner vector before the outer one.
    fyr__vector_push_back<fyr_vector>(&record->path_undo, nodes);
    ASSERT_EQ(record->history.count, 2u);
    // Makes sure that blocks were taken at all, or the last check would prove nothing.
    ASSERT_GT(fyr__get_allocator()->used_block_count, blocks_before);

    editor->FreeEffectRecords();
    // FreeEffectRecords empties the map but the map's own storage is given back separately, and
    // the count only balances after both.
    fyr__storage_map_free(&editor->effect_records);
    fyr_FreeLibrary(library);
    EXPECT_EQ(fyr__get_allocator()->used_block_count, blocks_before);
}

}  // namespace
}  // namespace fyr_editor_test
