// Deep copies of effect trees within a library and into another one.
#include <cstring>
#include <vector>

#include "effect_tree_fixture.h"

using namespace fyr_test;

namespace {

// Fixture that puts one effect, Smoke, into the library set up by OwnLibraryTest, with the
// emitters E1, E2 and R in that order, so child indices 0, 1 and 2 name them in the tests. E1 is
// paired with E2 through a path hash, a reference between siblings that a copy has to translate.
// The tests clone the whole effect or a single emitter, compare the copy with its source record by
// record, and finish most copies by adding them to a tree or library or by freeing them.
class CloneTest : public OwnLibraryTest {
  protected:
    void SetUp() override {
        // A fatal assertion in the base SetUp only returns from that function; the wrapper makes
        // this one return as well, so no effect is added to a library that was not set up.
        ASSERT_NO_FATAL_FAILURE(OwnLibraryTest::SetUp());
        smoke = fyr__add_effect(library, "Smoke");
        e1 = add_particle_emitter(smoke, "E1");
        e2 = add_particle_emitter(smoke, "E2");
        ribbon = fyr__add_emitter(smoke, "R");
        fyr__get_emitter_properties(e1)->emission_type = EmissionType_OtherEmitter;
        // The pairing is stored as a hash of the partner's path. A copied E2 lies under another
        // root path, so the stored value is wrong for the copy until it is replaced.
        fyr__get_emitter_properties(e1)->paired_emitter_hash = e2->path_hash;
    }
    // Cloning keeps the order of the children, so the same index gives an emitter and its
    // counterpart in the copy.
    static fyr_effect_descriptor *child(fyr_effect_descriptor *d, u32 i) { return fyr__descriptor_at(&d->children, i); }
    static fyr_emitter_properties *props(fyr_effect_descriptor *d) { return fyr__get_emitter_properties(d); }

    fyr_effect_descriptor *smoke = nullptr, *e1 = nullptr, *e2 = nullptr, *ribbon = nullptr;
};

// With these flags a copy within one library gets graph sets and a camera record of its own.
// Without them it refers to the source's indices, as the end of EditorFlagsGiveAnIndependentCopy
// shows.
const u32 kEditorFlags = FYR_CLONE_DUPLICATE_GRAPH_SETS | FYR_CLONE_NEW_CAMERA;

TEST_F(CloneTest, PairedEmittersSpawnOnTheCopiedPartner) {
    // Premise of the test: if paths had no hash, the comparisons below would only compare zeros.
    ASSERT_NE(e2->path_hash, 0u);
    fyr_effect_descriptor *copy = fyr__clone_effect(smoke, library, kEditorFlags);
    ASSERT_EQ(copy->children.count, 3u);
    // Indexed beside its source: a unique path, the name unchanged.
    EXPECT_STREQ(copy->path.data, "Smoke.1");
    EXPECT_STREQ(copy->name.data, "Smoke");
    EXPECT_NE(child(copy, 1)->path_hash, e2->path_hash);
    // The copied E1 has to name the copied E2, while the source pair (next line) stays as it was.
    EXPECT_EQ(props(child(copy, 0))->paired_emitter_hash, child(copy, 1)->path_hash);
    EXPECT_EQ(props(e1)->paired_emitter_hash, e2->path_hash);

    // The clone already chose a free path, so adding it must not index it a second time. A new
    // path here would also change the hashes the pairing relies on.
    fyr__add_effect_to_library(library, copy);
    EXPECT_STREQ(copy->path.data, "Smoke.1");
    EXPECT_STREQ(copy->name.data, "Smoke");
    // The lookup has to return the copied child itself, so the children are registered under the
    // new root path too, not just the effect.
    EXPECT_EQ(fyr_GetLibraryEffectByPath(library, "Smoke.1/E2"), child(copy, 1));
    EXPECT_EQ(props(child(copy, 0))->paired_emitter_hash, child(copy, 1)->path_hash);

    // Without re-linking the copied emitter cannot name the source's sibling.
    fyr_effect_descriptor *tree = fyr__clone_effect_tree(smoke, library, kEditorFlags);
    EXPECT_NE(props(child(tree, 0))->paired_emitter_hash, e2->path_hash);
    // This tree was never added to a library, so the test still owns it and frees it.
    fyr__free_effect_descriptor(tree);
}

TEST_F(CloneTest, EditorFlagsGiveAnIndependentCopy) {
    smoke->user_data = 77;
    CameraSettings *camera = fyr__get_preview_camera_settings(smoke);
    camera->position_x = 12.5f;
    camera->fov = 0.75f;
    u32 source_uid = smoke->uid;
    // Read before cloning, as the bound for the children's fresh uids: with the counter at 10, the
    // lowest uid a copied child may have is 11.
    i32 next_uid = library->next_uid;

    fyr_effect_descriptor *copy = fyr__clone_effect(smoke, library, kEditorFlags);
    EXPECT_EQ(copy->user_data, 0u);
    EXPECT_EQ(copy->uid, source_uid);  // until it is added to a tree
    for (u32 i = 0; i < 3; ++i) EXPECT_GT((i32)child(copy, i)->uid, next_uid);

    // Own camera record with the source's values.
    EXPECT_NE(copy->camera_settings_index, smoke->camera_settings_index);
    CameraSettings *copied = fyr__get_preview_camera_settings(copy);
    // The source's record is fetched again instead of using `camera`: adding a record for the copy
    // may have moved the storage that pointer refers to.
    EXPECT_EQ(memcmp(copied, fyr__get_preview_camera_settings(smoke), sizeof(CameraSettings)), 0);

    // Own graphs: editing the copy leaves the source alone.
    fyr_effect_descriptor *copied_e2 = child(copy, 1);
    EXPECT_NE(copied_e2->graph_set_index, e2->graph_set_index);
    EXPECT_NE(copied_e2->transform_graph_set_index, e2->transform_graph_set_index);
    EXPECT_NE(copy->graph_set_index, smoke->graph_set_index);
    // 42 goes into the copy only. With a shared graph set the next line would read 42 from the
    // source instead of 1000.
    set_nodes(graph_of(copied_e2, FYR_GRAPH_BASE_LIFE), {{0.0f, 42.0f}});
    EXPECT_EQ(fyr__get_graph_first_value(graph_of(e2, FYR_GRAPH_BASE_LIFE)), 1000.0f);
    // Own records.
    EXPECT_NE(copied_e2->properties_index, e2->properties_index);
    EXPECT_NE(copied_e2->settings_index, e2->settings_index);
    EXPECT_NE(copied_e2->gpu_data_index, e2->gpu_data_index);
    // Still 1000 although the copy's base life graph now starts at 42: max_life is a stored value,
    // and changing the nodes alone does not refresh it.
    EXPECT_FLOAT_EQ(copied_e2->max_life, 1000.0f);

    // Every copy is enabled, even the ribbon emitter whose source was not.
    EXPECT_EQ(ribbon->option_flags & FYR_OPTION_ENABLED, 0u);
    EXPECT_NE(copy->option_flags & FYR_OPTION_ENABLED, 0u);
    for (u32 i = 0; i < 3; ++i) EXPECT_NE(child(copy, i)->option_flags & FYR_OPTION_ENABLED, 0u) << i;
    EXPECT_EQ(copy->effect_flags & FYR_EFFECT_CLONE_MARK, 0u);
    fyr__free_effect_descriptor(copy);

    // Other flags: keep user data, mark the effect, share the graph sets.
    copy = fyr__clone_effect(smoke, library, FYR_CLONE_KEEP_USER_DATA | FYR_CLONE_MARK_EFFECT);
    EXPECT_EQ(copy->user_data, 77u);
    EXPECT_NE(copy->effect_flags & FYR_EFFECT_CLONE_MARK, 0u);
    // Within one library and without the duplicate flag, both emitters refer to the same graph
    // set, so an edit through either is seen by both.
    EXPECT_EQ(child(copy, 1)->graph_set_index, e2->graph_set_index);
    EXPECT_EQ(copy->camera_settings_index, smoke->camera_settings_index);
    fyr__add_effect_to_library(library, copy);
}

TEST_F(CloneTest, EmissionPathHasItsOwnPoints) {
    fyr_emitter_path *path = fyr__get_emitter_path(ribbon);
    ASSERT_NE(path, nullptr);
    path->path_rotation_range = 2.0f;
    path->path_handle_x = 1.0f;
    path->maximum_path_cycles = 4;
    fyr__vector_at<fyr_path_node>(&path->nodes, 3)->x = 9.0f;
    // The point arrays are derived from the nodes and the path's settings, so they are rebuilt
    // after the edits above and before the clone is compared with them.
    fyr__rebuild_path_nodes(path);

    fyr_effect_descriptor *copy = fyr__clone_effect_tree(ribbon, library, kEditorFlags);
    EXPECT_NE(copy->emitter_path_index, ribbon->emitter_path_index);
    fyr_emitter_path *copied = fyr__get_emitter_path(copy);
    // Fetched again because the copy added a path record, which may have moved the ones already
    // stored.
    path = fyr__get_emitter_path(ribbon);
    // Compares just the plain settings in front of `nodes`. From there on the records hold their
    // own storage, whose addresses must differ, so the nodes are compared by content below.
    EXPECT_EQ(memcmp(copied, path, offsetof(fyr_emitter_path, nodes)), 0);
    ASSERT_EQ(copied->nodes.count, path->nodes.count);
    EXPECT_EQ(memcmp(copied->nodes.data, path->nodes.data, path->nodes.count * sizeof(fyr_path_node)), 0);
    EXPECT_NE(copied->nodes.data, path->nodes.data);
    ASSERT_NE(copied->point_arrays.x, nullptr);
    EXPECT_NE(copied->point_arrays.x, path->point_arrays.x);
    // Node 3 has x = 9 and the path handle adds 1, giving 10. The value shows that the copy's own
    // points carry the edited node.
    EXPECT_EQ(copied->point_arrays.x[3], 10.0f);  // node x plus the handle
    fyr__add_effect_child(smoke, copy, FYR_DESCRIPTOR_RIBBON_EMITTER);
}

TEST_F(CloneTest, ACopyNeverWritesOverItsSourcesLookupRecords) {
    fyr__rebuild_graph_lookup_data();
    const fyr_graph_lookup_record *table = (const fyr_graph_lookup_record *)fyr_GetGraphLookupData();
    u32 slot = e2->lookup_slot;
    // Taken by value, since the table may be rebuilt or moved later. These 21 records, starting at
    // the emitter's slot, are what must stay unchanged.
    std::vector<u8> source_records((const u8 *)&table[slot], (const u8 *)&table[slot + 21]);

    fyr_effect_descriptor *copy = fyr__clone_effect_tree(e2, library, kEditorFlags);
    // A slot carried over from the source would send the copy's updates into the source's records,
    // so a fresh copy has none.
    EXPECT_EQ(copy->lookup_slot, FYR_INVALID_INDEX);
    set_nodes(graph_of(copy, FYR_GRAPH_OVERTIME_INTENSITY), {{0.0f, 6.0f}, {1.0f, 9.0f}});
    fyr__update_graph_lookup_data(copy);  // not in a tree yet: nothing of it is written
    // The table pointer and e2's slot are both read again after each update, because a rebuild may
    // move the table and hand out other slots.
    table = (const fyr_graph_lookup_record *)fyr_GetGraphLookupData();
    EXPECT_EQ(std::vector<u8>((const u8 *)&table[e2->lookup_slot], (const u8 *)&table[e2->lookup_slot + 21]),
              source_records);

    fyr__add_effect_child(smoke, copy, FYR_DESCRIPTOR_PARTICLE_EMITTER);
    fyr__update_graph_lookup_data(copy);  // still no slot: the whole table is rebuilt
    ASSERT_NE(copy->lookup_slot, FYR_INVALID_INDEX);
    EXPECT_NE(copy->lookup_slot, e2->lookup_slot);
    table = (const fyr_graph_lookup_record *)fyr_GetGraphLookupData();
    // The first record of the slot belongs to the intensity graph: its nodes, 6 at time 0 and 9 at
    // time 1, come back as start and end value.
    EXPECT_EQ(table[copy->lookup_slot].start_value, 6.0f);
    EXPECT_EQ(table[copy->lookup_slot].end_value, 9.0f);
    EXPECT_EQ(std::vector<u8>((const u8 *)&table[e2->lookup_slot], (const u8 *)&table[e2->lookup_slot + 21]),
              source_records);
}

TEST_F(CloneTest, IntoAnotherLibraryRampsShareRowsThere) {
    // Added after the ribbon emitter, so E3 is child 3 and not child 2.
    fyr_effect_descriptor *e3 = add_particle_emitter(smoke, "E3");
    // E1 and E2 get the same red curve and E3 another one, so the copies should need one shared
    // row and one separate row.
    for (fyr_effect_descriptor *e : {e1, e2})
        set_nodes(graph_of(e, FYR_GRAPH_OVERTIME_RED), {{0.0f, 0.5f}, {1.0f, 0.0f}});
    set_nodes(graph_of(e3, FYR_GRAPH_OVERTIME_RED), {{0.0f, 0.9f}});
    // Brings the source's ramp rows in line with the edited graphs before they are cloned.
    fyr__rebuild_color_ramp_registry(library);

    fyr_effect_library *target = fyr_CreateLibrary();
    fyr_effect_descriptor *copy = fyr__clone_effect(smoke, target, kEditorFlags);
    fyr_effect_descriptor *c1 = child(copy, 0), *c2 = child(copy, 1), *c3 = child(copy, 3);
    ASSERT_STREQ(c3->name.data, "E3");
    i32 p1 = set_of(c1)->color_ramp_position;
    EXPECT_EQ(set_of(c2)->color_ramp_position, p1);
    EXPECT_NE(set_of(c3)->color_ramp_position, p1);
    // The position carries a flag bit besides the row. It is clear here because two graph sets use
    // the row and neither may write into it alone.
    EXPECT_EQ((u32)p1 & FYR_COLOR_RAMP_OWNED, 0u);
    // The GPU record holds the same position in packed form and has to follow the graph set, or
    // the emitter would be drawn with another ramp.
    EXPECT_EQ(fyr__get_emitter_gpu_data(c2)->color_ramp_position, fyr__color_ramp_gpu_word((u32)p1));
    // The two distinct ramps plus the ribbon's own (equal to neither).
    EXPECT_EQ(target->color_ramps.row_count, 3u);

    // Editing a shared copy gives it a row of its own in the target.
    set_nodes(graph_of(c1, FYR_GRAPH_OVERTIME_GREEN), {{0.0f, 1.0f}});
    EXPECT_TRUE(fyr__update_color_ramp(target, c1->graph_set_index));
    // Writing c1's new green into the shared row would have recoloured c2 too, so c2 must still be
    // at its old position.
    EXPECT_EQ(set_of(c2)->color_ramp_position, p1);
    fyr__add_effect_to_library(target, copy);
}

TEST_F(CloneTest, IntoAnotherLibraryTheRecordsComeAlong) {
    // Three distinctive values: a copy that kept its source's indices would read the residents'
    // records in the target and miss them.
    fyr__get_sprite_data_settings(smoke)->frames = 77;
    fyr__get_animation_settings(smoke)->zoom = 3.0f;
    fyr__get_emitter_settings(smoke)->noise_algorithm = 2;

    // The target already has records of its own at the source's indices.
    fyr_effect_library *target = fyr_CreateLibrary();
    fyr__add_effect(target, "Resident");
    fyr__add_effect(target, "Resident2");

    // Sharing graph sets is impossible across libraries, so flags of 0 must still produce complete
    // records in the target.
    for (u32 flags : {kEditorFlags, 0u}) {
        fyr_effect_descriptor *copy = fyr__clone_effect(smoke, target, flags);
        // Checked before any record is read: an index left over from the source could lie past the
        // end of the target's storage.
        ASSERT_LT(copy->settings_index, target->emitter_settings.count);
        ASSERT_LT(copy->sprite_data_settings_index, target->sprite_data_settings.count);
        ASSERT_LT(copy->animation_settings_index, target->animation_settings.count);
        ASSERT_LT(copy->camera_settings_index, target->camera_settings.count);
        ASSERT_LT(copy->graph_set_index, target->graph_sets.count);
        EXPECT_EQ(fyr__get_sprite_data_settings(copy)->frames, 77u);
        EXPECT_EQ(fyr__get_animation_settings(copy)->zoom, 3.0f);
        EXPECT_EQ(fyr__get_emitter_settings(copy)->noise_algorithm, 2);
        // Graph sets are the target's own, whatever the flags.
        for (u32 i = 0; i < copy->children.count; ++i) {
            fyr_effect_descriptor *c = child(copy, i);
            ASSERT_LT(c->graph_set_index, target->graph_sets.count);
            EXPECT_EQ(set_of(c)->set_kind, (i32)c->type);
            EXPECT_EQ(fyr__get_graph_first_value(graph_of(c, FYR_GRAPH_BASE_LIFE)), 1000.0f);
        }
        fyr__add_effect_to_library(target, copy);
    }
    // The copies outlive their source library.
    fyr_FreeLibrary(library);
    // The path Smoke was free in the target, so the copy is found without the number that a copy
    // beside its source receives.
    fyr_effect_descriptor *copy = fyr_GetLibraryEffectByPath(target, "Smoke");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(fyr__get_sprite_data_settings(copy)->frames, 77u);
}

TEST_F(CloneTest, IntoAnotherLibraryImagesComeAlong) {
    // Only the address is used as an image, so the contents do not matter.
    static int pixels[4];
    fyr_image_record record = {};
    record.image = pixels;
    record.image_hash = 0xABCull;
    record.frame_count = 1.0f;
    record.width = record.height = 8.0f;
    ASSERT_TRUE(fyr__add_library_image(library, &record));
    // The emitter points at the record inside the library's image map, not at the pixels, so the
    // pointer depends on where that map keeps its records.
    e2->image = fyr__get_library_image(library, 0xABC);
    props(e2)->image_hash = 0xABC;

    // A target with a full image map and an emitter pointing into it.
    fyr_effect_library *target = fyr_CreateLibrary();
    fyr_effect_descriptor *resident = fyr__add_effect(target, "Resident");
    fyr_effect_descriptor *x = add_particle_emitter(resident, "X");
    for (u64 h = 1; h <= 8; ++h) {
        record.image_hash = h;
        ASSERT_TRUE(fyr__add_library_image(target, &record));
    }
    // Points at the last of the eight records. The image arriving with the clone makes the map
    // grow, and this pointer has to be corrected then.
    x->image = fyr__get_library_image(target, 8);

    fyr_effect_descriptor *copy = fyr__clone_effect(smoke, target, kEditorFlags);
    fyr__add_effect_to_library(target, copy);
    // The eight images of the target plus the one that E2 brings along.
    EXPECT_EQ(fyr__storage_map_size(&target->images), 9u);
    EXPECT_EQ(child(copy, 1)->image, fyr__get_library_image(target, 0xABC));
    EXPECT_EQ(props(child(copy, 1))->image_hash, 0xABCu);
    EXPECT_EQ(child(copy, 0)->image, nullptr);
    // Pointers into the target's map follow it when it grows.
    EXPECT_EQ(x->image, fyr__get_library_image(target, 8));

    // A second copy finds the image already there.
    fyr_effect_descriptor *again = fyr__clone_effect(smoke, target, kEditorFlags);
    fyr__add_effect_to_library(target, again);
    EXPECT_EQ(fyr__storage_map_size(&target->images), 9u);
    EXPECT_EQ(child(again, 1)->image, fyr__get_library_image(target, 0xABC));

    fyr_FreeLibrary(library);
    // Read after the source library is gone: a pointer left on the source's record would refer to
    // released storage here.
    EXPECT_EQ(((fyr_image_record *)child(copy, 1)->image)->image_hash, 0xABCu);
}

TEST_F(CloneTest, RecordCopiesIntoAnotherLibrary) {
    fyr_effect_library *target = fyr_CreateLibrary();
    props(e2)->spawn_amount = 17;
    u32 index = fyr__clone_emitter_properties(library, e2->properties_index, target);
    ASSERT_LT(index, target->emitter_properties.count);
    EXPECT_EQ(fyr__vector_at<fyr_emitter_properties>(&target->emitter_properties, index)->spawn_amount, 17u);
    // An index beyond the source's records yields the invalid index instead of a copy, for
    // properties and GPU data alike.
    EXPECT_EQ(fyr__clone_emitter_properties(library, 9999, target), FYR_INVALID_INDEX);
    EXPECT_EQ(fyr__clone_emitter_gpu_data(library, 9999, target), FYR_INVALID_INDEX);

    u32 ribbon_settings = fyr__clone_emitter_attributes(library, ribbon->settings_index, target);
    // The result is an index into the ribbon settings, not into the emitter settings that the
    // effect's own settings index refers to.
    EXPECT_EQ(fyr__vector_at<fyr_ribbon_settings>(&target->ribbon_settings, ribbon_settings)->ribbon_segment_count,
              128u);
    u32 transform = fyr__clone_transform_graph_set(library, e2->transform_graph_set_index, target);
    ASSERT_LT(transform, target->graph_sets.count);
    EXPECT_EQ(fyr__get_graph_set(target, transform)->graphs.count, 6u);
}

TEST_F(CloneTest, FoldersAreCopiedWithTheirEffects) {
    fyr_effect_descriptor *folder = fyr__add_folder(library, "Folder");
    fyr_effect_descriptor *inside = fyr__clone_effect_tree(smoke, library, kEditorFlags);
    fyr__add_sub_effect(folder, inside);

    // The copy goes down three levels: the folder, the effect in it and that effect's three
    // emitters.
    fyr_effect_descriptor *copy = fyr__clone_effect(folder, library, kEditorFlags);
    EXPECT_EQ(copy->type, FYR_DESCRIPTOR_FOLDER);
    ASSERT_EQ(copy->children.count, 1u);
    EXPECT_EQ(child(copy, 0)->type, FYR_DESCRIPTOR_EFFECT);
    EXPECT_EQ(child(copy, 0)->children.count, 3u);
    fyr__free_effect_descriptor(copy);
}

}  // namespace
