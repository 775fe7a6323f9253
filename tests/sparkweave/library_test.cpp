// Effect libraries and descriptor trees: creation values, tree edits, names,
// the path index, statistics, freeing (graph sets shared with sub-effects
// included) and a clean shut-down after building and freeing whole trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <xxhash.h>

#include "child_process.h"
#include "effect_tree.h"
#include "sparkweave/sparkweave.h"

namespace {

// Hashes the characters without the terminator, with seed 0. The tests compare the result with
// path_hash, so length and seed must match what the library uses for its paths.
u64 hash_of(const char *text) { return XXH64(text, strlen(text), 0); }

// The index is handed on as it is, so callers keep it below children.count.
fyr_effect_descriptor *child_at(fyr_effect_descriptor *d, u32 i) { return fyr__descriptor_at(&d->children, i); }

using fyr_test::add_particle_emitter;

// A sub-effect under `parent` that shares its root effect's attribute set, as
// the editor makes one.
fyr_effect_descriptor *add_shared_sub_effect(fyr_effect_descriptor *parent, const char *name) {
    fyr_effect_library *library = parent->library;
    fyr_effect_descriptor *d = fyr_CreateEffectDescriptor(FYR_DESCRIPTOR_EFFECT);
    fyr__set_descriptor_name(d, name);
    // The sub-effect is hung below its parent before its graphs are assigned. Callers then check
    // that it holds the same graph_set_index as the root effect, so this set has several holders.
    fyr__add_sub_effect(parent, d);
    fyr__assign_effect_graphs(library, d);
    // Only the attribute set is shared. The transform set is allocated for this descriptor alone,
    // so freeing the sub-effect has to give this one back while the shared one stays in use.
    d->transform_graph_set_index = fyr__allocate_transform_graph_set(library);
    fyr__reset_transform_graphs(d, true);
    d->settings_index = fyr__allocate_effect_attributes(library);
    d->properties_index = fyr__allocate_emitter_properties(library);
    return d;
}

// Copies the indices waiting for reuse, so a test can keep and search them while the library's own
// list goes on changing.
std::vector<u32> free_list(const fyr_vector *list) {
    const u32 *data = fyr__vector_data<u32>(list);
    return std::vector<u32>(data, data + list->count);
}

// The vector is taken by value, so sorting leaves the caller's order alone. Sorting brings equal
// values together for adjacent_find: {4, 7, 4} becomes {4, 4, 7}. A duplicate in a free list would
// let one record be handed to two owners.
bool has_duplicates(std::vector<u32> v) {
    std::sort(v.begin(), v.end());
    return std::adjacent_find(v.begin(), v.end()) != v.end();
}

// Gives each test its own library. Descriptors attached to it are freed with it, while a test that
// creates one without attaching it, or takes one out of the tree, has to free it itself.
class LibraryTest : public ::testing::Test {
  protected:
    fyr_effect_library *library = nullptr;

    void SetUp() override {
        // The pool is set up before the library is created in it. 64ull << 20 is 67,108,864 bytes,
        // or 64 MiB.
        fyr_InitialiseMemory(64ull << 20);
        library = fyr_CreateLibrary();
        ASSERT_NE(library, nullptr);
    }
    // GoogleTest also calls this when the assertion in SetUp fails. The library is then null,
    // which fyr_FreeLibrary has to accept; FreeingIgnoresForeignPointers checks that.
    void TearDown() override { fyr_FreeLibrary(library); }

    // Looks up the full path, with levels joined by '/', and gives null when no visible descriptor
    // has it.
    fyr_effect_descriptor *find(const char *path) { return fyr_GetLibraryEffectByPath(library, path); }
};

// ---------------------------------------------------------------------------
// Creation values

TEST_F(LibraryTest, NewLibraryIsEmptyAndRegistered) {
    EXPECT_EQ(library->tag, 0x71F8u);
    EXPECT_EQ(library->load_status, 0u);
    EXPECT_EQ(library->effects.count, 0u);
    EXPECT_EQ(library->next_uid, 0);
    EXPECT_EQ(library->modified, 0);
    EXPECT_EQ(library->has_file, 0);
    // The size counts the terminator, so an empty string has size 1 and not 0.
    EXPECT_EQ(library->file_path.size, 1u);  // ""
    EXPECT_STREQ(library->file_path.data, "");
    EXPECT_EQ(library->emitter_paths.bucket_capacity, 8u);
    EXPECT_EQ(library->graph_sets.alignment, 16u);
    ASSERT_NE(library->gpu_shapes, nullptr);
    EXPECT_EQ(library->gpu_shapes->tag, 0x571F8u);
    fyr_global_store *store = fyr__get_global_store();
    // The registry is keyed by the library's own address. The last test relies on shut-down
    // freeing libraries that are still registered.
    EXPECT_NE(fyr__storage_map_get_index(&store->library_registry, (u64)(uintptr_t)library), FYR_INVALID_INDEX);
}

TEST_F(LibraryTest, DescriptorCreationValuesByType) {
    struct Case {
        u32 type;
        u32 property_flags;
        u32 effect_flags;
    } cases[] = {{0, 0x30, 0x40}, {1, 0x30, 0}, {2, 0, 0}, {3, 0, 0}};
    // Only the two flag words in the table differ between types; every other expected value below
    // is the same for all four.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        fyr_effect_descriptor *d = fyr_CreateEffectDescriptor(c.type);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ((uintptr_t)d % 16, 0u);
        EXPECT_EQ(d->tag, 0x471F8u);
        EXPECT_EQ(d->type, c.type);
        EXPECT_EQ(d->name.length, 0u);
        EXPECT_EQ(d->uid, 0u);
        // The invalid index marks a record that has not been allocated yet. gpu_group_index uses
        // -1 instead, and gpu_data_index and animation_settings_index start at 0, so comparing
        // those two with the invalid index does not tell whether they were set.
        EXPECT_EQ(d->position, FYR_INVALID_INDEX);
        EXPECT_EQ(d->graph_set_index, FYR_INVALID_INDEX);
        EXPECT_EQ(d->transform_graph_set_index, FYR_INVALID_INDEX);
        EXPECT_EQ(d->emitter_path_index, FYR_INVALID_INDEX);
        EXPECT_EQ(d->settings_index, FYR_INVALID_INDEX);
        EXPECT_EQ(d->properties_index, FYR_INVALID_INDEX);
        EXPECT_EQ(d->gpu_group_index, -1);
        EXPECT_EQ(d->gpu_data_index, 0u);
        EXPECT_EQ(d->animation_settings_index, 0u);
        EXPECT_FLOAT_EQ(d->angle_offset, 6.28319f);
        EXPECT_EQ(d->sort_passes, 1u);
        EXPECT_EQ(d->option_flags, 0x50u);
        EXPECT_EQ(d->property_flags, c.property_flags);
        EXPECT_EQ(d->effect_flags, c.effect_flags);
        EXPECT_EQ(d->parent, nullptr);
        EXPECT_EQ(d->library, nullptr);
        // The descriptor was never attached to the library, so TearDown would not reach it.
        fyr__free_effect_descriptor(d);
    }
}

// The length is the offset of the last field plus its own 4 bytes, minus the offset of the first.
// With loop_length at 200, for example, option_flags would have to sit at 284: 284 + 4 - 200 = 88.
// A field added or moved inside the run breaks the block copy.
TEST(LibraryLayout, InstanceBlockIsOneRunOf88Bytes) {
    // A stage copies loop_length..option_flags as one block.
    EXPECT_EQ(offsetof(fyr_effect_descriptor, option_flags) + 4 - offsetof(fyr_effect_descriptor, loop_length), 88u);
    EXPECT_EQ(offsetof(fyr_effect_descriptor, loop_length) % 8, 0u);
    EXPECT_EQ(offsetof(fyr_effect_descriptor, property_flags), offsetof(fyr_effect_descriptor, derived_flags) + 4);
    // StatsStructCountsTheWholeTree reads this struct as raw bytes and depends on the size.
    EXPECT_EQ(sizeof(fyr_library_stats), 72u);
}

TEST_F(LibraryTest, NewEffectOwnsAllItsRecords) {
    fyr_effect_descriptor *e = fyr__add_effect(library, "Smoke");
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->name.data, "Smoke");
    EXPECT_EQ(e->name.length, 6u);
    // An unattached descriptor has uid 0 and the library's next_uid starts at 0, so the first one
    // added gets 1. Emitters draw from the same counter, which is why the ribbon emitter in the
    // next test gets 2.
    EXPECT_EQ(e->uid, 1u);
    EXPECT_EQ(e->position, 0u);
    EXPECT_EQ(e->library, library);
    EXPECT_EQ(e->effect_flags, 0x40u);
    EXPECT_EQ(e->property_flags, 0x30u);
    EXPECT_EQ(e->option_flags, 0x50u);
    ASSERT_NE(e->settings_index, FYR_INVALID_INDEX);
    ASSERT_NE(e->properties_index, FYR_INVALID_INDEX);
    fyr_graph_set *set = fyr__get_graph_set(library, e->graph_set_index);
    EXPECT_EQ(set->set_kind, FYR_GRAPH_SET_EFFECT);
    EXPECT_EQ(set->graphs.count, 17u);
    // Graph 0 already holds nodes, so adding an effect fills its graphs as well as allocating
    // them.
    EXPECT_GT(fyr__get_graph_node_count(fyr__get_set_graph(set, 0)), 0u);
    fyr_graph_set *transform = fyr__get_graph_set(library, e->transform_graph_set_index);
    EXPECT_EQ(transform->graphs.count, 6u);
    EXPECT_EQ(transform->set_kind, FYR_GRAPH_SET_TRANSFORM);
    EXPECT_EQ(fyr__get_preview_camera_settings(e)->view_mode, 1);
    EXPECT_EQ(fyr__get_animation_settings(e)->frames, 32u);
    EXPECT_EQ(fyr__get_sprite_data_settings(e)->flags, 0xCu);
    EXPECT_EQ(fyr__get_emitter_settings(e)->angle_setting, 0u);  // zero-filled for a new effect
    // The effect can be found straight after it was added, without the test rebuilding the index.
    EXPECT_EQ(find("Smoke"), e);
    EXPECT_EQ(e->path_hash, hash_of("Smoke"));
    EXPECT_STREQ(e->path.data, "Smoke");
}

TEST_F(LibraryTest, NewRibbonEmitterDefaults) {
    fyr_effect_descriptor *e = fyr__add_effect(library, "Trail");
    fyr_effect_descriptor *r = fyr__add_emitter(e, "Ribbon");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->type, FYR_DESCRIPTOR_RIBBON_EMITTER);
    EXPECT_EQ(r->parent, e);
    EXPECT_EQ(r->position, 0u);
    EXPECT_EQ(r->uid, 2u);
    // With no option bits set, FYR_OPTION_ENABLED is clear too, so a new ribbon emitter starts
    // disabled, whereas a new effect keeps 0x50.
    EXPECT_EQ(r->option_flags, 0u);
    EXPECT_EQ(r->ribbon_flags & FYR_RIBBON_STATIC, FYR_RIBBON_STATIC);
    EXPECT_EQ(r->property_flags, 0u);
    EXPECT_EQ(fyr__get_emitter_properties(r)->emission_type, (u32)EmissionType_Path);
    fyr_ribbon_settings *settings = fyr__get_ribbon_settings(r);
    EXPECT_EQ(settings->ribbon_segment_count, 128u);
    EXPECT_EQ(settings->applied_segment_count, 128u);
    EXPECT_FLOAT_EQ(settings->ribbon_fixed_angle_normal_y, 1.0f);
    fyr_emitter_path *path = fyr__get_emitter_path(r);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->path_node_count, 32u);
    EXPECT_EQ(path->nodes.count, 32u);
    EXPECT_EQ(path->path_extrusion_type, 1);
    ASSERT_NE(path->point_arrays.y, nullptr);
    // Index 31 is the last of the 32 nodes. The value fits nodes spaced 0.25 apart from 0, since
    // 31 * 0.25 = 7.75.
    EXPECT_FLOAT_EQ(path->point_arrays.y[31], 7.75f);
    fyr_graph_set *set = fyr__get_graph_set(library, r->graph_set_index);
    EXPECT_EQ(set->set_kind, FYR_GRAPH_SET_RIBBON_EMITTER);
    EXPECT_EQ(set->graphs.count, 34u);
    EXPECT_EQ(find("Trail/Ribbon"), r);
}

// ---------------------------------------------------------------------------
// The path index

TEST_F(LibraryTest, DuplicateNamesGetUniquePathsAndKeepTheirNames) {
    // The first holder of a name keeps the plain path, and later ones get a counter in the order
    // they were added. Only path and path_hash carry the counter.
    fyr_effect_descriptor *a = fyr__add_effect(library, "Smoke");
    fyr_effect_descriptor *b = fyr__add_effect(library, "Smoke");
    fyr_effect_descriptor *c = fyr__add_effect(library, "Smoke");
    EXPECT_EQ(find("Smoke"), a);
    EXPECT_EQ(find("Smoke.1"), b);
    EXPECT_EQ(find("Smoke.2"), c);
    EXPECT_STREQ(b->path.data, "Smoke.1");
    EXPECT_EQ(b->path_hash, hash_of("Smoke.1"));
    for (fyr_effect_descriptor *d : {a, b, c}) EXPECT_STREQ(d->name.data, "Smoke");
    // Children are indexed below the unique path.
    fyr_effect_descriptor *r = fyr__add_emitter(c, "Ribbon");
    EXPECT_EQ(find("Smoke.2/Ribbon"), r);
    EXPECT_EQ(library->path_index.values.count, 4u);
    // Values in the order the tree was walked.
    fyr_effect_descriptor *order[] = {a, b, c, r};
    // Values keep insertion order while the keys are sorted by hash, so a position in one array is
    // not a position in the other.
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(*fyr__storage_map_at<fyr_effect_descriptor *>(&library->path_index, i), order[i]);
}

TEST_F(LibraryTest, EveryVisibleDescriptorIsFoundUnderItsOwnPath) {
    // Many repeated names at every level; each visible descriptor must come
    // back under a path no other has, and its hash must be its path's.
    std::vector<fyr_effect_descriptor *> all;
    for (int e = 0; e < 60; ++e) {
        char name[16];
        snprintf(name, sizeof(name), "E%d", e % 7);
        fyr_effect_descriptor *effect = fyr__add_effect(library, name);
        all.push_back(effect);
        // Even children are all named "p" and need counters: p, p.1, p.2. Odd ones are named r.1,
        // r.0 and r.2, which already look like counted names but do not clash with each other.
        for (int i = 0; i < 6; ++i) {
            snprintf(name, sizeof(name), i % 2 ? "r.%d" : "p", i % 3);
            fyr_effect_descriptor *child =
                i % 2 ? fyr__add_emitter(effect, name) : add_particle_emitter(effect, name);
            all.push_back(child);
        }
        // Every fifth effect hides its child "r.1", which makes 12 hidden emitters. Of the 60
        // effects and 360 emitters, 408 descriptors stay visible.
        if (e % 5 == 0) fyr__hide_descriptor(child_at(effect, 1));
    }
    u32 visible = 0;
    for (fyr_effect_descriptor *d : all) {
        bool hidden = fyr__is_hidden(d) || (d->parent && fyr__is_hidden(d->parent));
        if (hidden) {
            // The hidden descriptor's old hash may find nothing or another descriptor, but it must
            // not find this one.
            EXPECT_NE(fyr__get_library_effect_by_hash(library, d->path_hash), d);
            continue;
        }
        ++visible;
        EXPECT_EQ(d->path_hash, hash_of(d->path.data)) << d->path.data;
        EXPECT_EQ(fyr__get_library_effect_by_hash(library, d->path_hash), d) << d->path.data;
    }
    EXPECT_EQ(library->path_index.values.count, visible);
    EXPECT_EQ(library->path_index.keys.count, visible);
    const fyr_storage_map_pair *pairs = fyr__vector_data<fyr_storage_map_pair>(&library->path_index.keys);
    // The strict comparison checks two things at once: the keys are in ascending order, and no two
    // descriptors share a hash.
    for (u32 i = 1; i < library->path_index.keys.count; ++i) EXPECT_LT(pairs[i - 1].key, pairs[i].key);
    // Adding one more entry after the bulk rebuild still finds everything.
    fyr_effect_descriptor *late = fyr__add_effect(library, "E0");
    // Nine earlier effects were named "E0", those where e is 0, 7, 14 and so on up to 56. They
    // hold E0 and E0.1 to E0.8, so the next free counter is 9.
    EXPECT_STREQ(late->path.data, "E0.9");
    EXPECT_EQ(find("E0.9"), late);
}

TEST(LibraryNames, UniqueNameBaseRule) {
    // This test has no fixture, so it sets up the memory pool itself.
    fyr_InitialiseMemory(64ull << 20);
    struct Case {
        const char *name, *base;
    } cases[] = {{"a.b.c", "a"}, {"a.b.c.d", "ab"}, {"Fire.2", "Fire"}, {"Smoke", "Smoke"}, {"", ""}, {"x..y", "x"}};
    // The base is not simply the text before the last dot. Of three segments only the first is
    // left, and of four the first two are joined without their dot, so "a.b.c.d" gives "ab". A
    // name with two segments keeps the first.
    for (const Case &c : cases) {
        fyr_str64 base;
        fyr__get_unique_name_base(&base, c.name);
        EXPECT_STREQ(base.data, c.base) << c.name;
    }
}

TEST_F(LibraryTest, UniquePathsChangeOnlyTheLastSegment) {
    // A folder name with a dot must not feed the base rule of its children.
    fyr_effect_descriptor *folder = fyr__add_folder(library, "Fx.A");
    fyr_effect_descriptor *e1 = fyr_CreateEffectDescriptor(FYR_DESCRIPTOR_EFFECT);
    fyr__set_descriptor_name(e1, "Smoke");
    fyr__add_sub_effect(folder, e1);
    fyr_effect_descriptor *e2 = fyr_CreateEffectDescriptor(FYR_DESCRIPTOR_EFFECT);
    fyr__set_descriptor_name(e2, "Smoke");
    fyr__add_sub_effect(folder, e2);
    EXPECT_EQ(find("Fx.A/Smoke"), e1);
    EXPECT_EQ(find("Fx.A/Smoke.1"), e2);
    EXPECT_STREQ(e2->name.data, "Smoke");
}

TEST_F(LibraryTest, HiddenSubtreesLeaveTheIndexAndComeBack) {
    fyr_effect_descriptor *e = fyr__add_effect(library, "Fire");
    fyr_effect_descriptor *p = add_particle_emitter(e, "Sparks");
    fyr_effect_descriptor *r = fyr__add_emitter(e, "Trail");
    ASSERT_EQ(find("Fire/Sparks"), p);

    // Only the effect is hidden here, yet its emitters must leave the index with it. Since their
    // path strings stay as they were, a path string alone does not show that a descriptor can be
    // found.
    fyr__hide_descriptor(e);
    EXPECT_TRUE(fyr__is_hidden(e));
    EXPECT_EQ(find("Fire"), nullptr);
    EXPECT_EQ(find("Fire/Sparks"), nullptr);
    EXPECT_EQ(find("Fire/Trail"), nullptr);
    EXPECT_FALSE(fyr__library_has_path(library, "Fire/Trail"));
    EXPECT_STREQ(p->path.data, "Fire/Sparks");  // a hidden subtree keeps its old paths

    fyr__unhide_descriptor(e);
    EXPECT_EQ(find("Fire/Sparks"), p);
    EXPECT_EQ(find("Fire/Trail"), r);
    EXPECT_TRUE(fyr__library_has_path_hash(library, hash_of("Fire/Trail")));
    EXPECT_EQ(fyr__get_library_effect_by_hash(library, hash_of("Fire")), e);

    // A hidden emitter does not block its name: a visible sibling takes the
    // plain path.
    fyr__hide_descriptor(p);
    fyr_effect_descriptor *p2 = add_particle_emitter(e, "Sparks");
    EXPECT_EQ(find("Fire/Sparks"), p2);
}

TEST_F(LibraryTest, FolderPathsAndRootEffect) {
    fyr_effect_descriptor *folder = fyr__add_folder(library, "F");
    EXPECT_EQ(folder->type, FYR_DESCRIPTOR_FOLDER);
    EXPECT_EQ(folder->graph_set_index, FYR_INVALID_INDEX);
    EXPECT_EQ(folder->settings_index, FYR_INVALID_INDEX);
    fyr_effect_descriptor *e = fyr__add_effect(library, "E");
    // Move the effect into the folder the way the editor does.
    library->effects.count--;
    fyr__add_sub_effect(folder, e);
    // The entry array was edited by hand: lowering the count dropped the last entry, which is the
    // effect, without freeing it. Positions are therefore renumbered first, and then the index is
    // rebuilt so that "E" is replaced by "F/E".
    fyr__reindex_library(library);
    fyr__rebuild_library_index(library);
    fyr_effect_descriptor *em = add_particle_emitter(e, "em");
    fyr_effect_descriptor *sub = add_shared_sub_effect(em, "sub");

    EXPECT_EQ(find("F"), folder);
    EXPECT_EQ(find("F/E"), e);
    EXPECT_EQ(find("F/E/em"), em);
    EXPECT_EQ(find("F/E/em/sub"), sub);
    EXPECT_EQ(find("E"), nullptr);

    // The walk upwards passes through the emitter and stops at the effect below the folder, not at
    // the folder. For the same reason an effect inside a folder still counts as top level.
    EXPECT_EQ(fyr__get_root_effect(em), e);
    EXPECT_EQ(fyr__get_root_effect(sub), e);
    EXPECT_EQ(fyr__get_root_effect(e), e);
    EXPECT_TRUE(fyr__is_top_level_effect(e));
    EXPECT_FALSE(fyr__is_top_level_effect(sub));
    EXPECT_FALSE(fyr__is_top_level_effect(em));
    EXPECT_TRUE(fyr__is_emitter(em));
    EXPECT_FALSE(fyr__is_emitter(e));
    // The sub-effect shares the root's attribute set.
    EXPECT_EQ(sub->graph_set_index, e->graph_set_index);
    // The starting descriptor is included: folder, effect, emitter and sub-effect make 4.
    EXPECT_EQ(fyr__count_effects_recursive(folder, 0), 4u);
}

TEST_F(LibraryTest, CountOfALoneDescriptorIsOne) {
    fyr_effect_descriptor *d = fyr_CreateEffectDescriptor(FYR_DESCRIPTOR_EFFECT);
    EXPECT_EQ(fyr__count_effects_recursive(d, 0), 1u);
    // The second argument is a running total that the count is added to, so 5 becomes 6.
    EXPECT_EQ(fyr__count_effects_recursive(d, 5), 6u);
    fyr__free_effect_descriptor(d);
}

// ---------------------------------------------------------------------------
// Moving, renaming, inserting

TEST_F(LibraryTest, MovingEffectsAndChildren) {
    fyr_effect_descriptor *a = fyr__add_effect(library, "A");
    fyr_effect_descriptor *b = fyr__add_effect(library, "B");
    fyr_effect_descriptor *c = fyr__add_effect(library, "C");
    // A move that would leave the list gives null and changes nothing. A successful move returns
    // the moved effect.
    EXPECT_EQ(fyr__move_effect_up(library, a), nullptr);
    EXPECT_EQ(fyr__move_effect_down(library, c), nullptr);
    // The order goes from A, B, C to A, C, B here, and to C, A, B after A moves down. Both swapped
    // entries need new positions, not only the one that was asked to move.
    EXPECT_EQ(fyr__move_effect_up(library, c), c);
    EXPECT_EQ(fyr_GetLibraryEffect(library, 1), c);
    EXPECT_EQ(c->position, 1u);
    EXPECT_EQ(b->position, 2u);
    EXPECT_EQ(fyr__move_effect_down(library, a), a);
    EXPECT_EQ(fyr_GetLibraryEffect(library, 0), c);

    fyr_effect_descriptor *x = add_particle_emitter(a, "x");
    fyr_effect_descriptor *y = fyr__add_emitter(a, "y");
    EXPECT_EQ(fyr__move_child_up(x), nullptr);
    EXPECT_EQ(fyr__move_child_down(y), nullptr);
    EXPECT_EQ(fyr__move_child_down(x), x);
    EXPECT_EQ(child_at(a, 0), y);
    EXPECT_EQ(y->position, 0u);
    EXPECT_EQ(x->position, 1u);
    // The path is built from names and not from positions, so a move leaves the emitter under the
    // same path.
    EXPECT_EQ(find("A/x"), x);
}

TEST_F(LibraryTest, InsertingAfterAnEntry) {
    fyr_effect_descriptor *a = fyr__add_effect(library, "A");
    fyr_effect_descriptor *b = fyr__add_effect(library, "B");
    fyr_effect_descriptor *n = fyr_CreateEffectDescriptor(FYR_DESCRIPTOR_FOLDER);
    fyr__set_descriptor_name(n, "N");
    // The order becomes A, N, B, so B is renumbered from position 1 to 2. The folder gets uid 3 on
    // insertion, because creation alone leaves it at 0.
    EXPECT_EQ(fyr__insert_library_effect(library, n, a), n);
    EXPECT_EQ(n->type, FYR_DESCRIPTOR_FOLDER);  // a folder stays a folder
    EXPECT_EQ(fyr_GetLibraryEffect(library, 1), n);
    EXPECT_EQ(b->position, 2u);
    EXPECT_EQ(n->uid, 3u);
    EXPECT_EQ(find("N"), n);
    // An unknown `after` appends.
    fyr_effect_descriptor *m = fyr_CreateEffectDescriptor(FYR_DESCRIPTOR_EFFECT);
    fyr__set_descriptor_name(m, "M");
    // The descriptor is passed as its own `after`. It is not in the library yet, so the search
    // finds no match and it lands at the end, at index 3.
    fyr__insert_library_effect(library, m, m);
    EXPECT_EQ(fyr_GetLibraryEffect(library, 3), m);
}

// A top-level entry is an effect or a folder: both ways in keep a folder and
// make anything else an effect.
TEST_F(LibraryTest, TopLevelEntriesKeepAFolderAndMakeTheRestEffects) {
    fyr_effect_descriptor *a = fyr__add_effect(library, "A");
    struct Case {
        u32 type;
        bool insert;
        u32 expected;
    } cases[] = {
        {FYR_DESCRIPTOR_FOLDER, false, FYR_DESCRIPTOR_FOLDER},
        {FYR_DESCRIPTOR_FOLDER, true, FYR_DESCRIPTOR_FOLDER},
        {FYR_DESCRIPTOR_EFFECT, false, FYR_DESCRIPTOR_EFFECT},
        {FYR_DESCRIPTOR_RIBBON_EMITTER, false, FYR_DESCRIPTOR_EFFECT},
        {FYR_DESCRIPTOR_PARTICLE_EMITTER, true, FYR_DESCRIPTOR_EFFECT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << (c.insert ? ", inserted" : ", added"));
        fyr_effect_descriptor *d = fyr_CreateEffectDescriptor(c.type);
        // The current entry count goes into the name, starting at 1 because "A" is already there.
        // This keeps the names distinct, so find can be used on the plain name.
        const std::string name = "Entry " + std::to_string(library->effects.count);
        fyr__set_descriptor_name(d, name.c_str());
        EXPECT_EQ(c.insert ? fyr__insert_library_effect(library, d, a) : fyr__add_effect_to_library(library, d), d);
        EXPECT_EQ(d->type, c.expected);
        EXPECT_EQ(d->parent, nullptr);
        EXPECT_EQ(find(name.c_str()), d);
    }
}

TEST_F(LibraryTest, RenamingRefusesTakenEmptyAndUnsafeNames) {
    fyr_effect_descriptor *a = fyr__add_effect(library, "A");
    fyr_effect_descriptor *b = fyr__add_effect(library, "B");
    fyr_effect_descriptor *x = add_particle_emitter(a, "x");
    fyr_effect_descriptor *gone = add_particle_emitter(a, "gone");
    // A hidden emitter still blocks its name for a rename, although it does not block its path in
    // the index. The case that renames x to "gone" depends on this.
    fyr__hide_descriptor(gone);

    struct Case {
        fyr_effect_descriptor *d;
        const char *name;
        bool ok;
    } cases[] = {
        {b, "A", false},       {b, "", false},         {b, "B/C", false}, {b, "k=v", false}, {b, "a,b", false},
        {b, "two\nlines", false}, {b, "B", true},      {b, "Bee", true},  {x, "gone", false},  {x, "A", true},
        {x, "", false},        {x, "x/y", false},      {x, "y", true},
    };
    // The cases run in order and build on each other: b is renamed to its own name before it
    // becomes "Bee". x may be called "A" because an emitter's name is checked against its siblings
    // only, not against the top-level effects.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The old name is copied because a successful rename overwrites the string it is read
        // from.
        std::string before = c.d->name.data;
        bool ok = c.d->parent ? fyr__rename_child(c.d, c.name) : fyr__rename_effect(library, c.d, c.name);
        EXPECT_EQ(ok, c.ok);
        EXPECT_STREQ(c.d->name.data, ok ? c.name : before.c_str());
    }
    EXPECT_EQ(find("Bee"), b);
    EXPECT_EQ(find("A/y"), x);
    // The length counts the terminator, so "y" has length 2.
    EXPECT_EQ(x->name.length, 2u);
    EXPECT_TRUE(fyr__is_effect_name_taken(library, b, "A"));
    // The descriptor being renamed is left out of the search, so its own present name does not
    // count as taken.
    EXPECT_FALSE(fyr__is_effect_name_taken(library, b, "Bee"));
    EXPECT_TRUE(fyr__sub_effector_name_exists(a, x, "gone"));
    EXPECT_FALSE(fyr__sub_effector_name_exists(a, x, "y"));
}

TEST(LibraryNames, SanitisingNamesFromFiles) {
    fyr_InitialiseMemory(64ull << 20);
    fyr_str64 out;
    // The slash, equals sign, comma and carriage return each become one underscore, so the length
    // stays the same and the result passes the name check.
    EXPECT_STREQ(fyr__sanitise_item_name(&out, "a/b=c,d\re")->data, "a_b_c_d_e");
    EXPECT_TRUE(fyr__is_valid_item_name(out.data));
    EXPECT_STREQ(fyr__sanitise_item_name(&out, "Smoke")->data, "Smoke");
    std::string long_name(80, 'n');
    fyr__sanitise_item_name(&out, long_name.c_str());
    // The name is cut to 63 characters plus the terminator. The uncut 80-character name is refused
    // by the check that follows.
    EXPECT_EQ(out.length, 64u);
    EXPECT_FALSE(fyr__is_valid_item_name(long_name.c_str()));

    fyr__get_name_from_path(&out, "Folder/Effect/Emitter");
    EXPECT_STREQ(out.data, "Emitter");
    // A slash at the end does not yield an empty name; the segment before it is used.
    fyr__get_name_from_path(&out, "Effect/");
    EXPECT_STREQ(out.data, "Effect");
    fyr__get_name_from_path(&out, "");
    EXPECT_STREQ(out.data, "");
}

TEST_F(LibraryTest, MakeUniqueNameSkipsHiddenEntries) {
    fyr__add_effect(library, "Smoke");
    fyr_effect_descriptor *one = fyr__add_effect(library, "Smoke.1");
    fyr_str64 out;
    EXPECT_STREQ(fyr__make_unique_effect_name(&out, &library->effects, "Smoke")->data, "Smoke.2");
    // The counter of the requested name is stripped before counting starts. "Smoke.1" is reduced
    // to "Smoke", and since both "Smoke" and "Smoke.1" are taken, the result is "Smoke.2" again.
    EXPECT_STREQ(fyr__make_unique_effect_name(&out, &library->effects, "Smoke.1")->data, "Smoke.2");
    EXPECT_STREQ(fyr__make_unique_effect_name(&out, &library->effects, "Fire")->data, "Fire");
    fyr__hide_descriptor(one);
    EXPECT_STREQ(fyr__make_unique_effect_name(&out, &library->effects, "Smoke")->data, "Smoke.1");
    // A base too long for a counter is shortened so that the counter fits.
    std::string long_name(63, 'L');
    fyr__add_effect(library, long_name.c_str());
    fyr__make_unique_effect_name(&out, &library->effects, long_name.c_str());
    // 63 characters and the terminator already fill the 64 bytes. The base is cut to 61
    // characters, so that 61 + 2 for ".1" + 1 for the terminator makes 64, and the counter starts
    // at offset 61.
    EXPECT_EQ(out.length, 64u);
    EXPECT_STREQ(out.data + 61, ".1");
}

// ---------------------------------------------------------------------------
// Paired emitters, enabling and marks

TEST_F(LibraryTest, AddingAChildClearsAPairOutsideItsParent) {
    fyr_effect_descriptor *a = fyr__add_effect(library, "A");
    fyr_effect_descriptor *b = fyr__add_effect(library, "B");
    fyr_effect_descriptor *source = add_particle_emitter(a, "source");
    fyr_effect_descriptor *other = add_particle_emitter(b, "other");

    // Builds an unattached emitter that spawns on another one. Its library and properties index
    // are set by hand first, because fyr__get_emitter_properties is given nothing but the
    // descriptor to find the record with.
    auto make_spawner = [&](u64 paired) {
        fyr_effect_descriptor *d = fyr_CreateEffectDescriptor(FYR_DESCRIPTOR_PARTICLE_EMITTER);
        d->library = library;
        d->properties_index = fyr__allocate_emitter_properties(library);
        fyr_emitter_properties *p = fyr__get_emitter_properties(d);
        p->emission_type = EmissionType_OtherEmitter;
        p->paired_emitter_hash = paired;
        fyr__set_descriptor_name(d, "spawner");
        return d;
    };
    // The source is a sibling below the same effect, so the pair survives. In the second case the
    // paired emitter belongs to effect B, and the hash is set to 0, which stands for no pair.
    fyr_effect_descriptor *kept = fyr__add_effect_child(a, make_spawner(source->path_hash), 1);
    EXPECT_EQ(fyr__get_emitter_properties(kept)->paired_emitter_hash, source->path_hash);
    fyr_effect_descriptor *cleared = fyr__add_effect_child(a, make_spawner(other->path_hash), 1);
    EXPECT_EQ(fyr__get_emitter_properties(cleared)->paired_emitter_hash, 0u);
    EXPECT_EQ(find("A/spawner.1"), cleared);
}

TEST_F(LibraryTest, EnablingSoloAndMarks) {
    fyr_effect_descriptor *e = fyr__add_effect(library, "E");
    fyr_effect_descriptor *a = add_particle_emitter(e, "a");
    fyr_effect_descriptor *b = add_particle_emitter(e, "b");
    fyr_effect_descriptor *c = add_particle_emitter(e, "c");
    // This sub-effect sits two levels below the effect, so it shows whether enabling and disabling
    // reach past the direct children.
    fyr_effect_descriptor *deep = add_shared_sub_effect(c, "deep");
    fyr_emitter_properties *pb = fyr__get_emitter_properties(b);
    pb->emission_type = EmissionType_OtherEmitter;
    pb->paired_emitter_hash = a->path_hash;

    // The effect's own bit is set by hand, so that the later check can show that disabling the
    // children left it alone.
    e->option_flags |= FYR_OPTION_ENABLED;
    fyr__enable_all_sub_effectors(e);
    EXPECT_TRUE(deep->option_flags & FYR_OPTION_ENABLED);
    fyr__disable_all_sub_effectors(e);
    for (fyr_effect_descriptor *d : {a, b, c, deep}) EXPECT_FALSE(d->option_flags & FYR_OPTION_ENABLED);
    EXPECT_TRUE(e->option_flags & FYR_OPTION_ENABLED);  // not the descriptor itself

    fyr__enable_only_sub_effector(e, b);
    EXPECT_TRUE(b->option_flags & FYR_OPTION_ENABLED);
    EXPECT_TRUE(a->option_flags & FYR_OPTION_ENABLED);  // b spawns on a
    EXPECT_FALSE(c->option_flags & FYR_OPTION_ENABLED);

    // Marking does not follow the pair as enabling does: a gets the mark although b spawns on it.
    fyr__flag_other_sub_effectors(e, b);
    EXPECT_TRUE(a->option_flags & FYR_OPTION_SOLO_MARK);
    EXPECT_FALSE(b->option_flags & FYR_OPTION_SOLO_MARK);
    EXPECT_TRUE(c->option_flags & FYR_OPTION_SOLO_MARK);
    fyr__clear_children_mark(e);
    for (fyr_effect_descriptor *d : {a, b, c}) EXPECT_FALSE(d->option_flags & FYR_OPTION_SOLO_MARK);

    // The value needs more than 32 bits, so storing it in a narrower field would show up as a
    // difference.
    fyr__set_descriptor_user_data(b, 0x1234567890ull);
    EXPECT_EQ(fyr__get_descriptor_user_data(b), 0x1234567890ull);
}

// ---------------------------------------------------------------------------
// Statistics

TEST_F(LibraryTest, StatsStructCountsTheWholeTree) {
    fyr_effect_descriptor *a = fyr__add_effect(library, "A");
    fyr__add_folder(library, "F");
    fyr_effect_descriptor *hidden = fyr__add_effect(library, "H");
    fyr__hide_descriptor(hidden);
    add_particle_emitter(a, "p1");
    fyr_effect_descriptor *p2 = add_particle_emitter(a, "p2");
    fyr__hide_descriptor(p2);
    fyr__add_emitter(a, "r1");
    add_particle_emitter(hidden, "p3");
    fyr_effect_descriptor *sub = add_shared_sub_effect(p2, "sub");
    fyr__add_emitter(sub, "r2");

    fyr_library_stats stats;
    // Filling the struct with a nonzero pattern first reveals bytes that the call leaves
    // unwritten; they would still read 0xAB in the checks below.
    memset(&stats, 0xAB, sizeof(stats));
    fyr__get_library_stats(&stats, library);
    u8 bytes[72];
    memcpy(bytes, &stats, sizeof(bytes));
    u32 words[5];
    memcpy(words, bytes, sizeof(words));
    // The folder counts as an entry, so A, F and H make 3. The nested sub-effect is not one of
    // them, or the number would be 4.
    EXPECT_EQ(words[0], 3u);  // entries, hidden included
    // p1, p2 and p3 are counted although p2 itself and the parent of p3 are hidden. The ribbon
    // emitters are r1 and r2, the second found inside the sub-effect of the hidden p2.
    EXPECT_EQ(words[1], 3u);  // particle emitters, hidden included
    EXPECT_EQ(words[2], 2u);  // ribbon emitters
    EXPECT_EQ(words[3], 0u);
    EXPECT_EQ(words[4], 0u);  // images
    // The five words above cover bytes 0 to 19, so this loop checks the whole remainder of the
    // struct.
    for (int i = 20; i < 72; ++i) EXPECT_EQ(bytes[i], 0) << i;
}

// ---------------------------------------------------------------------------
// Freeing

TEST_F(LibraryTest, FreeingASubEffectLeavesItsRootIntact) {
    fyr_effect_descriptor *root = fyr__add_effect(library, "Root");
    fyr_effect_descriptor *emitter = add_particle_emitter(root, "em");
    fyr_effect_descriptor *sub = add_shared_sub_effect(emitter, "sub");
    add_particle_emitter(sub, "inner");
    u32 shared = root->graph_set_index;
    ASSERT_EQ(sub->graph_set_index, shared);
    fyr_graph_set *set = fyr__get_graph_set(library, shared);
    ASSERT_EQ(set->graphs.count, 17u);
    u32 nodes_before = fyr__get_graph_node_count(fyr__get_set_graph(set, 0));
    u32 sub_transform = sub->transform_graph_set_index;

    // The editor takes the item out of its parent, then frees it.
    emitter->children.count = 0;
    fyr__free_effect_descriptor(sub);
    // The index still held pointers to the sub-effect and its inner emitter, so it is rebuilt
    // before anything looks up a path.
    fyr__rebuild_library_index(library);

    set = fyr__get_graph_set(library, shared);
    EXPECT_EQ(set->graphs.count, 17u);
    EXPECT_EQ(fyr__get_graph_node_count(fyr__get_set_graph(set, 0)), nodes_before);
    std::vector<u32> sets = free_list(&library->free_graph_sets);
    EXPECT_EQ(std::count(sets.begin(), sets.end(), shared), 0);
    EXPECT_EQ(std::count(sets.begin(), sets.end(), sub_transform), 1);
    EXPECT_EQ(sets.size(), 3u);  // sub's transform set, inner's attribute and transform sets
    EXPECT_FALSE(has_duplicates(sets));

    // New sets come from the free list, never the root's.
    for (int i = 0; i < 3; ++i) EXPECT_NE(fyr__allocate_graph_set(library, FYR_GRAPH_SET_EFFECT), shared);
    EXPECT_EQ(library->free_graph_sets.count, 0u);

    // Freeing the root afterwards releases its set exactly once.
    library->effects.count = 0;
    fyr__free_effect_descriptor(root);
    sets = free_list(&library->free_graph_sets);
    EXPECT_EQ(std::count(sets.begin(), sets.end(), shared), 1);
    EXPECT_FALSE(has_duplicates(sets));
    EXPECT_FALSE(has_duplicates(free_list(&library->free_emitter_properties)));
}

TEST_F(LibraryTest, FreeingAWholeTreeSharingOneSetReleasesItOnce) {
    fyr_effect_descriptor *root = fyr__add_effect(library, "Root");
    fyr_effect_descriptor *emitter = add_particle_emitter(root, "em");
    add_shared_sub_effect(emitter, "sub1");
    add_shared_sub_effect(emitter, "sub2");
    // The index is read before the root is freed, since the descriptor cannot be read afterwards.
    // Three descriptors hold it: the root and both sub-effects.
    u32 shared = root->graph_set_index;
    library->effects.count = 0;
    fyr__free_effect_descriptor(root);
    std::vector<u32> sets = free_list(&library->free_graph_sets);
    EXPECT_EQ(std::count(sets.begin(), sets.end(), shared), 1);
    EXPECT_FALSE(has_duplicates(sets));
    // Properties and settings of the emitter return; each index once.
    EXPECT_FALSE(has_duplicates(free_list(&library->free_emitter_properties)));
    // Only the particle emitter returns an emitter settings index. The sub-effects took their
    // settings_index from the effect attributes, so they add nothing to this list.
    EXPECT_EQ(library->free_emitter_settings.count, 1u);
}

TEST_F(LibraryTest, FreeingIgnoresForeignPointers) {
    fyr__free_effect_descriptor(nullptr);
    fyr_FreeLibrary(nullptr);

    // Records that are neither a descriptor nor a library: on the stack and
    // in the pool, with another object's tag or with none. Freeing them as
    // either must leave their bytes and the pool's blocks alone.
    fyr_allocator *allocator = fyr__get_allocator();
    alignas(16) u32 on_stack[64];
    // The first word is where an object carries its tag. This one holds a valid tag of another
    // kind, so a check for just any known tag would not be enough to refuse it.
    on_stack[0] = FYR_OBJECT_TAG(fyr_object_kind_stage);
    // Each word gets its own value, so a write anywhere in the record changes the comparison.
    for (u32 i = 1; i < 64; ++i) on_stack[i] = 0x5A5A0000u + i;
    u32 *tagged_block = (u32 *)fyr_AllocateAligned(allocator, sizeof(on_stack), 16);
    u32 *untagged_block = (u32 *)fyr_AllocateAligned(allocator, sizeof(on_stack), 16);
    ASSERT_NE(tagged_block, nullptr);
    ASSERT_NE(untagged_block, nullptr);
    memcpy(tagged_block, on_stack, sizeof(on_stack));
    // The first word becomes 0xA5A5A5A5, so this block stands for pool memory without a tag.
    memset(untagged_block, 0xA5, sizeof(on_stack));

    for (u32 *foreign : {on_stack, tagged_block, untagged_block}) {
        std::vector<u32> before(foreign, foreign + 64);
        // Comparing bytes alone could miss a block that was released with its contents intact. The
        // pool's counters are therefore recorded before both calls and compared after them.
        const u32 used = allocator->used_block_count, free_blocks = allocator->free_block_count;
        const u64 free_bytes = allocator->total_free_size;
        fyr__free_effect_descriptor((fyr_effect_descriptor *)foreign);
        fyr_FreeLibrary((fyr_effect_library *)foreign);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), foreign));
        EXPECT_EQ(allocator->used_block_count, used);
        EXPECT_EQ(allocator->free_block_count, free_blocks);
        EXPECT_EQ(allocator->total_free_size, free_bytes);
    }
    // Both free calls had to refuse these blocks, so they still belong to the test and go back to
    // the pool directly.
    fyr_FreeMemory(allocator, tagged_block);
    fyr_FreeMemory(allocator, untagged_block);
}

// ---------------------------------------------------------------------------
// Clean shut-down after building and freeing whole trees (child process)

// Three effects of four emitters each (particle and ribbon emitters, one
// holding a sub-effect), some hidden, some freed one by one.
fyr_effect_library *build_library() {
    fyr_effect_library *library = fyr_CreateLibrary();
    fyr__add_folder(library, "Folder");
    for (int e = 0; e < 3; ++e) {
        char name[16];
        snprintf(name, sizeof(name), "Effect%d", e);
        fyr_effect_descriptor *effect = fyr__add_effect(library, name);
        for (int i = 0; i < 4; ++i) {
            snprintf(name, sizeof(name), "em%d", i);
            if (i % 2) {
                fyr__add_emitter(effect, name);
            } else {
                fyr_effect_descriptor *p = add_particle_emitter(effect, name);
                // Even passes also add a ribbon emitter called "spare", giving it path nodes
                // before it is freed further down. Each effect then has the children em0, spare,
                // em1, em2, spare, em3.
                fyr__rebuild_path_nodes(fyr__get_emitter_path(fyr__add_emitter(effect, "spare")));
                fyr__get_or_add_emitter_path(p);
                fyr__rebuild_path_nodes(fyr__get_emitter_path(p));
            }
        }
        // Drop the spare ribbon emitters again, one at a time.
        for (u32 i = effect->children.count; i-- > 0;) {
            fyr_effect_descriptor *c = child_at(effect, i);
            // Both spares match, because a repeated name changes only the path and leaves the name
            // as it was given.
            if (strcmp(c->name.data, "spare") != 0) continue;
            fyr__vector_erase<fyr_effect_descriptor *>(&effect->children, i);
            // The entry is erased before its descriptor is freed, so the child array does not keep
            // a pointer to freed memory.
            fyr__free_effect_descriptor(c);
        }
        // Erasing by hand leaves gaps in the positions and freed descriptors in the path index, so
        // both are redone before the next additions use them.
        fyr__reindex_children(effect);
        fyr__rebuild_library_index(library);
        // With the spares gone, child 0 is em0, a particle emitter, and child 1, hidden below, is
        // the ribbon emitter em1.
        fyr_effect_descriptor *sub = add_shared_sub_effect(child_at(effect, 0), "sub");
        add_particle_emitter(sub, "inner");
        fyr__hide_descriptor(child_at(effect, 1));
        fyr__update_library_emitter_flags(library);
    }
    // The folder was added first, so index 2 is "Effect1". Hiding it leaves a whole subtree
    // outside the path index, which freeing the library still has to reach.
    fyr__hide_descriptor(fyr_GetLibraryEffect(library, 2));
    return library;
}

TEST(LibraryShutdown, FreeingEverythingLeavesACleanReport) {
    // The run happens in a child process so that shut-down ends a pool of its own and the text it
    // prints can be captured.
    fyr_test::ChildResult r = fyr_test::run_in_child([] {
        fyr_InitialiseMemory(64ull << 20);
        fyr_effect_library *library = build_library();
        EXPECT_EQ(library->effects.count, 4u);
        fyr_FreeLibrary(library);
        fyr_Shutdown();
        return true;
    });
    EXPECT_EQ(r.exit_code, 0);
    // The whole output is compared, so one extra line in the shut-down report fails the test.
    EXPECT_EQ(r.out, "Successful shutdown of Sparkweave.\n");
}

TEST(LibraryShutdown, LibrariesLeftRegisteredAreFreedByTheShutdown) {
    fyr_test::ChildResult r = fyr_test::run_in_child([] {
        fyr_InitialiseMemory(64ull << 20);
        // The returned pointers are dropped on purpose. Shut-down can reach the two libraries only
        // through the registry, and it has to free both trees for the report to match.
        build_library();
        build_library();
        fyr_Shutdown();
        return true;
    });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "Successful shutdown of Sparkweave.\n");
}

}  // namespace
