// Loading library texts: the hand-written fixture library read into its
// tree, the read rules of the keys, and a table of malformed inputs with the
// status bits they give.
#include <unistd.h>

#include <bit>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "library_text_fixture.h"

using namespace fyr_test;

namespace {

// Feeds library texts and package images to the loader and compares the resulting tree, graphs,
// images and status bits with expected values. Texts are assembled from numeric block codes and
// key lines, packed in memory and loaded through load_text or load_package; the status is then
// checked together with what was kept. The tests cover well-formed libraries first, then the read
// rules key by key, then malformed input, limits and number reading. Table-driven tests free their
// library after each row, and the fixture frees those still registered at the end.
class LoaderTest : public LibraryTextTest {};

// Goes from the library down to single graph nodes. Counts are asserted before children are
// dereferenced, because child() gives null for an index past the end.
TEST_F(LoaderTest, FixtureLibraryLoadsToTheExpectedTree) {
    // Passed through as the loader's user pointer, so that raw_shape_loader can count its calls
    // and record the names.
    ShapeLog log;
    fyr_effect_library *library = load_package(package_bytes(basic_text(), fixture_images()), &log);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(fyr_GetLibraryLoadStatus(library), 0u);
    EXPECT_EQ(library->next_uid, 6);
    ASSERT_EQ(fyr_GetLibraryEffectCount(library), 2u);

    // Images: both kept under the hash of their bytes; the hash of the line never survives.
    EXPECT_EQ(log.calls, 2u);
    EXPECT_EQ(fyr__storage_map_size(&library->images), 2u);
    // The keys are recomputed from the pixel bytes with seed 0, the way hash_text fills the
    // placeholders of the fixture text.
    const u64 fire = XXH64(fire_bytes().data(), 16, 0);
    const u64 smoke = XXH64(smoke_bytes().data(), 32, 0);
    fyr_image_record *fire_record = fyr__get_library_image(library, fire);
    fyr_image_record *smoke_record = fyr__get_library_image(library, smoke);
    ASSERT_NE(fire_record, nullptr);
    ASSERT_NE(smoke_record, nullptr);
    EXPECT_STREQ(fire_record->name.data, "fire.png");
    EXPECT_EQ(fire_record->frame_count, 1.0f);
    EXPECT_EQ(fire_record->alpha_map, 0u);
    EXPECT_EQ(smoke_record->frame_count, 4.0f);
    EXPECT_EQ(smoke_record->width, 4.0f);
    EXPECT_EQ(smoke_record->height, 2.0f);
    EXPECT_EQ(smoke_record->alpha_map, 1u);
    EXPECT_EQ(library->shape_callback, &fill_shape_frame);
    // One frame of the first image and four of the second make 5 shapes.
    EXPECT_EQ(fyr_GetGpuShapeCount(fyr_GetLibraryGpuShapes(library)), 5u);

    fyr_effect_descriptor *folder = fyr_GetLibraryEffect(library, 0);
    fyr_effect_descriptor *smoke_effect = fyr_GetLibraryEffect(library, 1);
    ASSERT_EQ(folder->type, FYR_DESCRIPTOR_FOLDER);
    EXPECT_STREQ(folder->name.data, "Folder A");
    ASSERT_EQ(folder->children.count, 1u);
    fyr_effect_descriptor *spark = child(folder, 0);
    ASSERT_EQ(spark->children.count, 2u);
    fyr_effect_descriptor *embers = child(spark, 0);
    fyr_effect_descriptor *trail = child(spark, 1);
    fyr_effect_descriptor *puff = child(smoke_effect, 0);
    // The other effect's emitter is dereferenced only near the end, so its absence is caught here.
    ASSERT_NE(puff, nullptr);

    // Tree links, uids and paths.
    EXPECT_EQ(spark->parent, folder);
    EXPECT_EQ(embers->parent, spark);
    EXPECT_EQ(trail->position, 1u);
    EXPECT_EQ(spark->uid, 2u);
    EXPECT_EQ(trail->uid, 4u);
    // A path joins the names from the top-level item downwards with slashes, so the folder is part
    // of it.
    EXPECT_EQ(fyr_GetLibraryEffectByPath(library, "Folder A/Spark/Embers"), embers);
    EXPECT_EQ(fyr_GetLibraryEffectByPath(library, "Smoke/Puff"), puff);

    // The effect: key lines with their read rules.
    EXPECT_STREQ(spark->name.data, "Spark");
    EXPECT_EQ(spark->type, FYR_DESCRIPTOR_EFFECT);
    // The flags read from the text are added to the defaults of a new effect instead of replacing
    // them.
    EXPECT_EQ(spark->effect_flags, FYR_DEFAULT_EFFECT_FLAGS | FYR_EFFECT_DRAW_ORDER_BY_AGE);
    EXPECT_EQ(spark->sort_passes, 5u);
    EXPECT_EQ(spark->loop_length, 1500.0f);
    EXPECT_EQ(spark->warmup_time, 250.0f);
    EXPECT_EQ(spark->emitter_handle_y, 1.25f);
    // own_graph turns the graph type into an index within the item's own kind of set, so the same
    // helper serves effects, particle emitters and ribbons below.
    fyr_graph *global_life = own_graph(spark, FYR_GRAPH_GLOBAL_LIFE);
    ASSERT_EQ(fyr__get_graph_node_count(global_life), 2u);
    fyr_graph_node *curve = fyr__get_graph_node(global_life, 1);
    EXPECT_EQ(curve->frame, 1000.0f);
    EXPECT_EQ(curve->value, 0.5f);
    EXPECT_EQ(curve->flags, FYR_GRAPH_NODE_LOADED_CURVE);
    EXPECT_EQ(curve->right_x, 1200.0f);
    EXPECT_EQ(curve->position_index, 1u);
    EXPECT_EQ(global_life->flags & 7u, 7u);
    EXPECT_EQ(global_life->oscillator_type, 1u);
    EXPECT_EQ(global_life->oscillator_frequency, 2.5f);
    EXPECT_EQ(global_life->oscillator_amplitude, 0.25f);
    EXPECT_EQ(global_life->oscillator_offset_x, 0.125f);
    EXPECT_EQ(fyr__get_graph_first_value(own_graph(spark, FYR_GRAPH_GLOBAL_ROLL_SPIN)), 3.0f);  // "global_spin"
    EXPECT_EQ(fyr__get_graph_first_value(transform_graph(spark, FYR_GRAPH_TRANSFORM_TRANSLATE_X)), 1.0f);
    // A graph the file gave no node holds its default.
    EXPECT_EQ(fyr__get_graph_node_count(own_graph(spark, FYR_GRAPH_GLOBAL_AMOUNT)), 1u);
    fyr_animation_settings *animation = fyr__get_animation_settings(spark);
    EXPECT_EQ(animation->frames, 48u);
    EXPECT_EQ(animation->frame_width, 0.0f);  // the writer turns it into 256
    EXPECT_EQ(animation->animation_flags, 5u);
    EXPECT_EQ(animation->camera_isometric, 0u);
    // These settings belong to the effect and are reached through it, although the text keeps them
    // in a block of their own.
    EXPECT_EQ(fyr__get_sprite_data_settings(spark)->flags, 4u);
    CameraSettings *camera = fyr__get_preview_camera_settings(spark);
    EXPECT_EQ(camera->isometric_scale, 5.0f);
    EXPECT_EQ(camera->view_mode, 2);

    // The particle emitter.
    EXPECT_EQ(embers->type, FYR_DESCRIPTOR_PARTICLE_EMITTER);
    EXPECT_EQ(embers->option_flags,
              FYR_OPTION_IMAGE_PLAY_ONCE | FYR_OPTION_EXCLUDE_FROM_GLOBAL_HUE | FYR_OPTION_ENABLED);
    EXPECT_EQ(embers->property_flags, 0u);
    EXPECT_EQ(embers->angle_offset, 1.5f);
    fyr_emitter_properties *properties = fyr__get_emitter_properties(embers);
    EXPECT_EQ(properties->image_hash, fire);
    EXPECT_EQ(properties->emission_type, (u32)EmissionType_Path);
    EXPECT_EQ(properties->spawn_amount, 25u);
    EXPECT_EQ(properties->layer, 3u);
    fyr_emitter_settings *settings = fyr__get_emitter_settings(embers);
    EXPECT_EQ(settings->emission_direction, FYR_EMISSION_DIRECTION_ORBITAL);
    EXPECT_EQ(settings->vector_align_type, 0);
    EXPECT_EQ(fyr__get_emitter_gpu_data(embers)->billboard_option, 3u);
    EXPECT_EQ(fyr__get_graph_set(library, embers->graph_set_index)->color_interpolation_mode, 1u);
    // The emitter stores only a hash in its properties; loading resolves it to the record itself.
    // The last frame index is derived from it as frame count minus one: 0 here, and 3 for the
    // image with four frames.
    EXPECT_EQ(embers->image, fire_record);
    EXPECT_EQ(embers->image_end_frame, 0.0f);
    // Computed during loading from the life graphs. It agrees with the base life of 1500 checked
    // further down.
    EXPECT_EQ(embers->max_life, 1500.0f);
    EXPECT_TRUE(embers->derived_flags & FYR_DERIVED_PATH);
    fyr_emitter_path *path = fyr__get_emitter_path(embers);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->path_flags, FYR_PATH_MODE_NODE);
    EXPECT_EQ(path->path_extrusion_type, 1);
    EXPECT_EQ(path->maximum_active_paths, 3u);
    EXPECT_EQ(path->path_handle_x, 0.5f);
    // Asserted because the second node is read by index just below. The separate path_node_count
    // has to agree with the vector's own count.
    ASSERT_EQ(path->nodes.count, 3u);
    EXPECT_EQ(path->path_node_count, 3u);
    fyr_path_node second = fyr__vector_data<fyr_path_node>(&path->nodes)[1];
    EXPECT_EQ(second.x, 1.5f);
    EXPECT_EQ(second.y, 2.25f);
    EXPECT_EQ(second.z, -3.0f);
    // Bare and alias names find the emitter's graphs.
    EXPECT_EQ(fyr__get_graph_first_value(own_graph(embers, FYR_GRAPH_BASE_LIFE)), 1500.0f);
    EXPECT_EQ(fyr__get_graph_node_count(own_graph(embers, FYR_GRAPH_OVERTIME_RED)), 2u);
    EXPECT_EQ(fyr__get_graph_first_value(own_graph(embers, FYR_GRAPH_BASE_ROLL_SPIN)), 0.5f);
    fyr_graph *roll = transform_graph(embers, FYR_GRAPH_TRANSFORM_ROLL);
    EXPECT_EQ(fyr__get_graph_first_value(roll), 0.75f);
    EXPECT_EQ(roll->flags & FYR_GRAPH_ENABLE_OSCILLATOR, FYR_GRAPH_ENABLE_OSCILLATOR);
    EXPECT_EQ(roll->oscillator_amplitude, 0.5f);
    // Every graph of an emitter holds nodes after loading.
    fyr_graph_set *set = fyr__get_graph_set(library, embers->graph_set_index);
    // Later code can read a first value from any of these graphs, so graphs that the text did not
    // mention must have been given a default node.
    for (u32 g = 0; g < fyr__get_set_graph_count(set); ++g)
        EXPECT_GT(fyr__get_graph_node_count(fyr__get_set_graph(set, g)), 0u) << g;

    // The ribbon emitter: particle-only keys change nothing.
    EXPECT_EQ(trail->type, FYR_DESCRIPTOR_RIBBON_EMITTER);
    fyr_ribbon_settings *ribbon = fyr__get_ribbon_settings(trail);
    // Both the requested and the applied segment count are set by loading, and for 256 they are
    // equal.
    EXPECT_EQ(ribbon->ribbon_segment_count, 256u);
    EXPECT_EQ(ribbon->applied_segment_count, 256u);
    EXPECT_EQ(ribbon->ribbon_shader_type, 1u);
    EXPECT_EQ(trail->ribbon_flags, FYR_RIBBON_STATIC);
    EXPECT_EQ(trail->option_flags, FYR_OPTION_ENABLED);
    EXPECT_EQ(fyr__get_graph_first_value(own_graph(trail, FYR_GRAPH_BASE_LIFE)), 800.0f);
    EXPECT_EQ(fyr__get_graph_first_value(own_graph(trail, FYR_GRAPH_OVERTIME_BLENDFACTOR)), 0.9f);

    // The lookup table was rebuilt with the three emitters' records.
    EXPECT_EQ(fyr_GetGraphLookupDataSize(), 3u * FYR_LOOKUP_RECORDS_PER_EMITTER * 48u);

    // The second effect's emitter is linked to the other image.
    EXPECT_EQ(puff->image, smoke_record);
    EXPECT_EQ(puff->image_end_frame, 3.0f);
}

// The end code is what makes this text good: it yields no items and no status bits, whereas an
// entirely empty text is reported as malformed further down.
TEST_F(LoaderTest, EndCodeAloneIsAGoodEmptyLibrary) {
    fyr_effect_library *library = load_text("16776972\n");
    EXPECT_EQ(fyr_GetLibraryLoadStatus(library), 0u);
    EXPECT_EQ(fyr_GetLibraryEffectCount(library), 0u);
    EXPECT_EQ(library->next_uid, 0);
}

// Checks that blocks attach to the item that is open at that point. An inner block must not leak
// its name, nodes or emitters into the item around it.
TEST_F(LoaderTest, SubEffectsAndFoldersInFoldersAreReadBack) {
    fyr_effect_library *library = load_text(read_file(library_data + "nested/data.txt"));
    ASSERT_EQ(fyr_GetLibraryLoadStatus(library), 0u);
    ASSERT_EQ(fyr_GetLibraryEffectCount(library), 2u);
    fyr_effect_descriptor *outer = fyr_GetLibraryEffect(library, 0);
    fyr_effect_descriptor *inner = child(outer, 0);
    // Each level is asserted before the next is entered, since child() is called on the pointer
    // just obtained.
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->type, FYR_DESCRIPTOR_FOLDER);
    fyr_effect_descriptor *deep = child(inner, 0);
    ASSERT_NE(deep, nullptr);
    EXPECT_STREQ(child(deep, 0)->name.data, "Leaf");
    // An effect two folders deep still gets a graph set of its own.
    EXPECT_NE(deep->graph_set_index, FYR_INVALID_INDEX);
    EXPECT_EQ(fyr_GetLibraryEffectByPath(library, "Outer/Inner/Deep/Leaf"), child(deep, 0));

    fyr_effect_descriptor *burst = fyr_GetLibraryEffect(library, 1);
    // Two children only: a sub-effect hangs under the emitter that holds it, so its own emitter
    // counts one level further down.
    ASSERT_EQ(burst->children.count, 2u);  // the sub-effect's emitter did not join it
    fyr_effect_descriptor *spawner = child(burst, 0);
    EXPECT_STREQ(spawner->name.data, "Spawner");  // not overwritten by the sub-effect's name line
    ASSERT_EQ(spawner->children.count, 1u);
    fyr_effect_descriptor *sub = child(spawner, 0);
    EXPECT_EQ(sub->type, FYR_DESCRIPTOR_EFFECT);
    EXPECT_STREQ(sub->name.data, "Child");
    EXPECT_EQ(sub->parent, spawner);
    EXPECT_EQ(sub->loop_length, 300.0f);
    EXPECT_EQ(fyr__get_animation_settings(sub)->frames, 12u);
    // Its own graph sets: its nodes do not touch the outer effect's.
    EXPECT_NE(sub->graph_set_index, burst->graph_set_index);
    // The two effects hold different amounts, 0.5 and 1.0, so a node written to the wrong set
    // would change one of these results.
    EXPECT_EQ(fyr__get_graph_first_value(own_graph(sub, FYR_GRAPH_GLOBAL_AMOUNT)), 0.5f);
    EXPECT_EQ(fyr__get_graph_first_value(own_graph(burst, FYR_GRAPH_GLOBAL_AMOUNT)), 1.0f);
    ASSERT_EQ(sub->children.count, 1u);
    EXPECT_STREQ(child(sub, 0)->name.data, "Grandchild");
    EXPECT_EQ(fyr__get_emitter_properties(child(sub, 0))->spawn_amount, 3u);
    EXPECT_EQ(fyr__get_graph_first_value(own_graph(spawner, FYR_GRAPH_BASE_AMOUNT)), 5.0f);
    fyr_effect_descriptor *ribbon = child(burst, 1);
    EXPECT_EQ(ribbon->type, FYR_DESCRIPTOR_RIBBON_EMITTER);
    ASSERT_NE(fyr__get_emitter_path(ribbon), nullptr);
    EXPECT_EQ(fyr__get_emitter_path(ribbon)->nodes.count, 1u);
}

// A missing name line is not an error, so the status stays 0. The default name depends on the kind
// of item and gets a numbered ending when a sibling already has it.
TEST_F(LoaderTest, ItemsWithoutANameLineAreNamedAsNewItemsOfTheirKind) {
    fyr_effect_library *library =
        load_text(read_file(std::string(FYR_TEST_DATA_DIR) +
                            "/fuzz_corpus/loader/items_of_every_kind_without_name_lines.txt"));
    EXPECT_EQ(fyr_GetLibraryLoadStatus(library), 0u);
    ASSERT_EQ(fyr_GetLibraryEffectCount(library), 3u);
    fyr_effect_descriptor *effect = fyr_GetLibraryEffect(library, 0);
    fyr_effect_descriptor *folder = fyr_GetLibraryEffect(library, 1);
    // The table below dereferences these children, so all the counts are settled first.
    ASSERT_EQ(effect->children.count, 4u);
    ASSERT_EQ(folder->children.count, 2u);
    ASSERT_EQ(child(effect, 3)->children.count, 1u);
    // Uniqueness holds per list of siblings. The folder's first child and the first top-level
    // effect can therefore both be "New Effect", while the second effect in each of those lists
    // becomes "New Effect.1".
    const std::pair<fyr_effect_descriptor *, const char *> names[] = {
        {effect, "New Effect"},
        {child(effect, 0), "New Emitter"},
        {child(effect, 1), "New Emitter.1"},  // unique among its siblings
        {child(effect, 2), "New Ribbon"},
        {child(effect, 3), "Spawner"},
        {child(child(effect, 3), 0), "New Effect"},  // a sub-effect
        {folder, "New Folder"},
        {child(folder, 0), "New Effect"},  // named so in the text
        {child(folder, 1), "New Effect.1"},
        {fyr_GetLibraryEffect(library, 2), "New Effect.1"},
    };
    for (const auto &[item, name] : names) EXPECT_STREQ(item->name.data, name);
    // The generated name is also the one used for path lookup, so paths must have been built after
    // the names were made unique.
    EXPECT_EQ(fyr_GetLibraryEffectByPath(library, "New Folder/New Effect.1"), child(folder, 1));
}

TEST_F(LoaderTest, LoadsFromAFileAndReportsAMissingOne) {
    // mkdtemp writes the final name over the six X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char folder[] = "/tmp/sparkweave_loader_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/fixture.fyr";
    write_file(path, package_bytes(basic_text(), fixture_images()));
    // The library comes from disk here, with a shape loader but no frame callback. Images are kept
    // all the same, but the list of shapes stays empty.
    fyr_effect_library *library = fyr_LoadEffectLibrary(path.c_str(), raw_shape_loader, nullptr, nullptr);
    EXPECT_EQ(fyr_GetLibraryLoadStatus(library), 0u);
    EXPECT_EQ(fyr_GetLibraryEffectCount(library), 2u);
    EXPECT_EQ(fyr__storage_map_size(&library->images), 2u);
    EXPECT_EQ(fyr_GetGpuShapeCount(fyr_GetLibraryGpuShapes(library)), 0u);  // no shape data callback
    // Removing the file makes the same path serve as the missing one below.
    unlink(path.c_str());
    rmdir(folder);

    fyr_effect_library *missing = fyr_LoadEffectLibrary(path.c_str(), nullptr, nullptr, nullptr);
    // A failed load still returns a library that can be queried. The cause is in its status and it
    // holds no effects.
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(fyr_GetLibraryLoadStatus(missing), (u32)fyr_package_error_nothing_read);
    EXPECT_EQ(fyr_GetLibraryEffectCount(missing), 0u);
}

// ---------------------------------------------------------------------------
// Read rules

enum Place { in_effect, in_settings, in_camera, in_emitter, in_ribbon };

// Makes a complete one-effect library in which only the chosen block receives the lines and the
// others stay minimal. The effect has a particle emitter as child 0 and a ribbon as child 1
// whatever the place, which the rule table relies on. The lines must end with a line break, or the
// next block code would join the last of them.
std::string block_with(Place place, const std::string &lines) {
    // Lines for the effect come after its name line, so a row can give it another name.
    std::string effect = "16776960\nname=E\n", settings, camera, emitter, ribbon;
    switch (place) {
    case in_effect: effect += lines; break;
    case in_settings: settings = lines; break;
    case in_camera: camera = lines; break;
    case in_emitter: emitter = lines; break;
    case in_ribbon: ribbon = lines; break;
    }
    // The camera block comes after the settings block has closed, and both precede the emitters.
    // The effect's end code follows the ribbon, and the end code of the library closes the text.
    return effect + "16776968\n" + settings + "16776969\n16776975\n" + camera + "16776976\n16776962\nname=P\n" +
           emitter + "16776963\n16776985\nname=R\n" + ribbon + "16776986\n16776961\n16776972\n";
}

// One row: the lines, where they go, how to read the stored value back, and the value and status
// to expect. A row may hold several lines for the same item, which is how the effect of their
// order is tested.
struct ReadRule {
    Place place;
    const char *lines;
    // All values are compared as double, which holds every u32 and f32 exactly. A 64-bit hash can
    // be rounded, but the expected number is rounded in the same way.
    std::function<double(fyr_effect_descriptor *effect, fyr_effect_descriptor *emitter, fyr_effect_descriptor *ribbon)>
        value;
    double expected;
    // Compared whole and not as a mask, so an unexpected extra bit fails the row.
    u32 status;
};

TEST_F(LoaderTest, KeysFollowTheirReadRules) {
    typedef fyr_effect_descriptor D;
    // The rows capture these helpers by reference, so they are declared before the table and live
    // as long as it does.
    auto anim = [](D *e) { return fyr__get_animation_settings(e); };
    auto props = [](D *d) { return fyr__get_emitter_properties(d); };
    auto path = [](D *d) { return fyr__get_emitter_path(d); };
    // Examples of the rules: sort_passes=9 is cut to 5, and spawn_amount=-1 wraps to 4294967295,
    // but 4294967296 and 12abc leave the default of 1, all without a status bit. A non-finite
    // number keeps the value before it, so 250 followed by inf stays 250 and reports 0x10. For the
    // two draw orders the later non-zero line wins, while a zero clears only its own bit.
    const ReadRule rules[] = {
        {in_effect, "sort_passes=9\n", [](D *e, D *, D *) { return e->sort_passes; }, 5, 0},
        {in_emitter, "layer=7\n", [&](D *, D *p, D *) { return props(p)->layer; }, 3, 0},
        {in_emitter, "vector_align_type=5\n", [](D *, D *p, D *) { return fyr__get_emitter_settings(p)->vector_align_type; }, 0, 0},
        {in_settings, "color_option=4\n", [&](D *e, D *, D *) { return anim(e)->color_option; }, 0, 0},
        {in_settings, "color_option=-1\n", [&](D *e, D *, D *) { return anim(e)->color_option; }, -1, 0},
        {in_effect, "loop_length=-2.000000\n", [](D *e, D *, D *) { return e->loop_length; }, 0, 0},
        {in_effect, "noise_base_offset_range=-1.0\n", [](D *e, D *, D *) { return e->noise_base_offset_range; }, 0, 0},
        {in_camera, "preview_camera_isometric_scale=0.000000\n",
         [](D *e, D *, D *) { return fyr__get_preview_camera_settings(e)->isometric_scale; }, 5, 0},
        {in_settings, "animation_flags=1\n", [&](D *e, D *, D *) { return anim(e)->animation_flags; }, 5, 0},
        {in_settings, "sprite_data_flags=0\n", [](D *e, D *, D *) { return fyr__get_sprite_data_settings(e)->flags; }, 4, 0},
        {in_settings, "camera_isometric=1\n", [&](D *e, D *, D *) { return anim(e)->camera_isometric; }, 0, 0},
        {in_settings, "animation_flags=0\nloop=1\nseamless=0\n", [&](D *e, D *, D *) { return anim(e)->animation_flags; }, 5, 0},
        {in_emitter, "spawn_amount=12abc\n", [&](D *, D *p, D *) { return props(p)->spawn_amount; }, 1, 0},
        {in_emitter, "spawn_amount=-1\n", [&](D *, D *p, D *) { return props(p)->spawn_amount; }, 4294967295.0, 0},
        {in_emitter, "spawn_amount=4294967296\n", [&](D *, D *p, D *) { return props(p)->spawn_amount; }, 1, 0},
        {in_emitter, "image_hash=18446744073709551615\n", [&](D *, D *p, D *) { return (double)props(p)->image_hash; },
         18446744073709551615.0, 0},
        {in_effect, "draw_order_by_depth=2\ndraw_order_by_age=8\n", [](D *e, D *, D *) { return e->effect_flags & 0xA; }, 8, 0},
        {in_effect, "draw_order_by_age=8\ndraw_order_by_age=0\n", [](D *e, D *, D *) { return e->effect_flags & 0xA; }, 0, 0},
        {in_effect, "draw_order_by_depth=1\ndraw_order_by_age=0\n", [](D *e, D *, D *) { return e->effect_flags & 0xA; }, 2, 0},
        {in_emitter, "path_mode_origin=1\npath_mode_node=1\n", [&](D *, D *p, D *) { return path(p)->path_flags; }, 4, 0},
        {in_emitter, "path_mode_node=1\npath_mode_node=0\n", [&](D *, D *p, D *) { return path(p)->path_flags; }, 0, 0},
        {in_emitter, "path_reverse_direction=16\n", [&](D *, D *p, D *) { return path(p)->path_flags; }, 16, 0},
        {in_ribbon, "image_handle_x=3.0\nvector_align_type=2\nangle_offset=1.0\n",
         [](D *, D *, D *r) { return r->angle_offset + (r->gpu_data_index == FYR_INVALID_INDEX ? 0 : 100); },
         FYR_DEFAULT_ANGLE_OFFSET, 0},
        {in_emitter, "ribbon_segment_count=64\n", [](D *, D *p, D *r) { return fyr__get_ribbon_settings(r)->ribbon_segment_count; }, 0, 0},
        {in_emitter, "single=1\nrun_on_gpu=1\n", [](D *, D *p, D *) { return p->option_flags | p->property_flags; },
         FYR_OPTION_SINGLE | FYR_OPTION_ENABLED | FYR_PROPERTY_RUN_ON_GPU, 0},
        // Enumerations outside their range take their default; counts are clamped.
        {in_emitter, "emission_type=12\n", [&](D *, D *p, D *) { return props(p)->emission_type; }, 0, 0},
        {in_emitter, "emission_direction=9\n", [](D *, D *p, D *) { return fyr__get_emitter_settings(p)->emission_direction; }, 1, 0},
        {in_emitter, "noise_algorithm=-1\n", [](D *, D *p, D *) { return fyr__get_emitter_settings(p)->noise_algorithm; }, 0, 0},
        {in_emitter, "end_behaviour=3\n", [](D *, D *p, D *) { return fyr__get_emitter_settings(p)->end_behaviour; }, 0, 0},
        {in_emitter, "color_interpolation_mode=7\n",
         [](D *, D *p, D *) { return fyr__get_graph_set(p->library, p->graph_set_index)->color_interpolation_mode; }, 0, 0},
        {in_emitter, "path_extrusion_type=4\n", [&](D *, D *p, D *) { return path(p)->path_extrusion_type; }, 0, 0},
        {in_ribbon, "ribbon_shader_type=5\n", [](D *, D *, D *r) { return fyr__get_ribbon_settings(r)->ribbon_shader_type; }, 0, 0},
        {in_ribbon, "ribbon_segment_count=100000\n", [](D *, D *, D *r) { return fyr__get_ribbon_settings(r)->ribbon_segment_count; }, 1024, 0},
        {in_ribbon, "ribbon_segment_count=1\n", [](D *, D *, D *r) { return fyr__get_ribbon_settings(r)->applied_segment_count; }, 1, 0},
        {in_emitter, "grid_rows=1e12\n", [&](D *, D *p, D *) { return props(p)->grid_rows; }, 9999999, 0},
        {in_emitter, "grid_columns=-1\n", [&](D *, D *p, D *) { return props(p)->grid_columns; }, 0, 0},
        {in_emitter, "grid_depth=12.5\n", [&](D *, D *p, D *) { return props(p)->grid_depth; }, 12.5, 0},
        {in_emitter, "grid_depth=4\ngrid_depth=nan\n", [&](D *, D *p, D *) { return props(p)->grid_depth; }, 4, 0x10},
        {in_emitter, "maximum_active_paths=1000\n", [&](D *, D *p, D *) { return path(p)->maximum_active_paths; }, 100, 0},
        // The writer's nine-digit forms, exponents and values below the
        // normal range included, read exactly.
        {in_effect, "warmup_time=1.00000001e-07\n", [](D *e, D *, D *) { return e->warmup_time; }, 1e-7f, 0},
        {in_effect, "warmup_time=9.9999461e-41\n", [](D *e, D *, D *) { return e->warmup_time; }, 1e-40f, 0},
        {in_emitter, "path_extrusion_type=1\n16776989\n1.00000001e-07,0.333333343,-2.5e-09\n16776990\n",
         [&](D *, D *p, D *) { return fyr__vector_data<fyr_path_node>(&path(p)->nodes)[0].z; }, -2.5e-9f, 0},
        {in_effect, "16776987\nglobal_life,oscillator_frequency=1e-07\n16776988\n",
         [](D *e, D *, D *) { return own_graph(e, FYR_GRAPH_GLOBAL_LIFE)->oscillator_frequency; }, 1e-7f, 0},
        // Numbers that are not finite are rejected and reported.
        {in_effect, "loop_length=250\nloop_length=inf\n", [](D *e, D *, D *) { return e->loop_length; }, 250, 0x10},
        {in_emitter, "image_frame_rate=nan\n", [&](D *, D *p, D *) { return props(p)->image_frame_rate; }, 0, 0x10},
        // Names from files lose the characters that would break paths and lines.
        {in_effect, "name=a/b\x01" "c\n", [](D *e, D *, D *) { return strcmp(e->name.data, "a_b_c") == 0; }, 1, 0},
        {in_effect, "name=A,B\n", [](D *e, D *, D *) { return strcmp(e->name.data, "A_B") == 0; }, 1, 0},
        // Graph keys carry no key line of their own; never-assigned keys change nothing.
        {in_emitter, "base_life=5\nblend_mode=2\n", [](D *, D *p, D *) { return fyr__get_graph_first_value(own_graph(p, FYR_GRAPH_BASE_LIFE)); }, 1000, 0},
    };
    for (const ReadRule &rule : rules) {
        // The rows share one loop body, so the lines are attached to any failure message to tell
        // which row it was.
        SCOPED_TRACE(rule.lines);
        fyr_effect_library *library = load_text(block_with(rule.place, rule.lines));
        // These two asserts protect the pointers handed to the row's function, which dereferences
        // them without a check.
        ASSERT_EQ(fyr_GetLibraryEffectCount(library), 1u);
        fyr_effect_descriptor *effect = fyr_GetLibraryEffect(library, 0);
        ASSERT_EQ(effect->children.count, 2u);
        EXPECT_EQ(rule.value(effect, child(effect, 0), child(effect, 1)), rule.expected);
        EXPECT_EQ(fyr_GetLibraryLoadStatus(library), rule.status);
        // Freed here so that the next row starts without this library. If an assert above leaves
        // the test early, the fixture's TearDown frees it instead.
        fyr_FreeLibrary(library);
    }
}

// The functions that assign single key and node lines are called directly on a loaded item,
// outside any load, and have to follow the same limits.
TEST_F(LoaderTest, KeyAssignersServeTheHistoryToo) {
    fyr_effect_library *library = load_text(block_with(in_effect, ""));
    fyr_effect_descriptor *emitter = child(fyr_GetLibraryEffect(library, 0), 0);
    fyr_str256 pieces[8];
    // 15 is the length of the text without its terminating zero. Splitting at the equals sign
    // gives the key and the value as two pieces.
    u32 count = fyr__split_text_pieces("spawn_amount=40", 15, '=', pieces, 8);
    // The assigner returns status bits, so 0 means the line was accepted.
    EXPECT_EQ(fyr__assign_property_line(emitter, pieces, count), 0u);
    EXPECT_EQ(fyr__get_emitter_properties(emitter)->spawn_amount, 40u);

    // Frame 10 with a value of 1e9, far above what the graph takes. All eight pieces are needed: a
    // shorter node line is refused during loading.
    const char *node = "base_life,10.000000,1e9,0,10,1e9,10,1e9";
    count = fyr__split_text_pieces(node, (u32)strlen(node), ',', pieces, 8);
    ASSERT_EQ(count, 8u);
    EXPECT_EQ(fyr__assign_graph_node_property(emitter, pieces, count), 0u);
    fyr_graph *base_life = own_graph(emitter, FYR_GRAPH_BASE_LIFE);
    // The node joins the default one already there, hence two nodes. A load differs in this: nodes
    // from the text take the place of the default.
    ASSERT_EQ(fyr__get_graph_node_count(base_life), 2u);
    // The limit is taken from the graph's own range kind, so the test does not repeat the number.
    fyr_graph_range range = fyr__get_graph_range((u32)base_life->range_kind);
    EXPECT_EQ(fyr__get_graph_node(base_life, 1)->value, range.value_max);  // clamped to its range
    EXPECT_EQ(fyr__get_graph_node(base_life, 1)->position_index, 1u);
}

// ---------------------------------------------------------------------------
// Malformed input

struct Malformed {
    // Shown with a failure to tell which row it was.
    const char *what;
    std::string text;
    // The exact status. 0x10 marks input that was skipped or refused, and 0x30 appears in the rows
    // where nothing in the text was usable.
    u32 status;
    u32 effects;  // top-level items that load
    // May be null when status and count say enough. It runs only if the expected number of items
    // loaded, so it can use them without checking for null.
    std::function<void(fyr_effect_library *)> check;
};

// A literal's bytes, zero characters included.
template <size_t N> std::string bytes(const char (&text)[N]) { return std::string(text, N - 1); }

// The extra lines come after the name, inside the block, and must bring their own line breaks.
std::string emitter_block(const std::string &name, const std::string &lines = "") {
    return "16776962\nname=" + name + "\n" + lines + "16776963\n";
}

// Key lines come before the nested blocks, so that they belong to the effect itself. An empty name
// still writes a name line, which one row depends on.
std::string effect_block(const std::string &name, const std::string &lines = "", const std::string &inner = "") {
    return "16776960\nname=" + name + "\n" + lines + inner + "16776961\n";
}

// Kept out of the block helpers, so that a row can leave it out or put more text after it.
const std::string end_code = "16776972\n";

// The common rule of the table: a bad line or block costs only itself, and what surrounds it still
// loads. The checks therefore look mostly at a neighbour of the bad part, or at a default that
// must not have changed.
TEST_F(LoaderTest, MalformedInputGivesItsStatusAndKeepsTheRest) {
    typedef fyr_effect_library L;
    auto first = [](L *l) { return fyr_GetLibraryEffect(l, 0); };
    // Loaded without its images. An image line whose entry is absent sets no bit, which is why
    // this row can expect a status of 0.
    std::string crlf = basic_text();
    // replace_all goes on searching behind the text it has inserted, so the line break inside the
    // replacement is not replaced again.
    replace_all(crlf, "\n", "\r\n");
    // Where a row holds a good line after the bad one, as with warmup_time=5 after an unknown key,
    // the good line shows that reading went on in the right item.
    const Malformed cases[] = {
        {"a library saved with CR LF line ends", crlf, 0, 2,
         [](L *l) { EXPECT_STREQ(child(child(fyr_GetLibraryEffect(l, 0), 0), 1)->name.data, "Trail"); }},
        {"name=A=B splits into three pieces, then one", effect_block("E", "name=A=B\n") + end_code, 0x10, 1,
         [&](L *l) { EXPECT_STREQ(first(l)->name.data, "E"); }},
        {"an unknown key", effect_block("E", "frobnicate=1\nwarmup_time=5\n") + end_code, 0x10, 1,
         [&](L *l) { EXPECT_EQ(first(l)->warmup_time, 5.0f); }},
        {"an empty line", effect_block("E", "\n") + end_code, 0x10, 1, nullptr},
        {"an unknown graph name",
         effect_block("E", "16776964\nnot_a_graph,0,1,0,0,0,0,0\nglobal_life,0,3,0,0,0,0,0\n16776965\n") + end_code, 0x10, 1,
         [&](L *l) { EXPECT_EQ(fyr__get_graph_first_value(own_graph(first(l), FYR_GRAPH_GLOBAL_LIFE)), 3.0f); }},
        {"a graph index beyond the effect's set",
         effect_block("E", "16776964\novertime_velocity,0,1,0,0,0,0,0\n16776965\n") + end_code, 0x10, 1, nullptr},
        {"a graph of another type at the index",
         effect_block("E", "16776964\nbase_life,0,7,0,0,0,0,0\n16776965\n") + end_code, 0x10, 1,
         [&](L *l) { EXPECT_EQ(fyr__get_graph_first_value(own_graph(first(l), FYR_GRAPH_GLOBAL_STRETCH)), 1.0f); }},
        {"an attribute line for a graph of another type",
         effect_block("E", "16776987\nbase_life,easing_type=4,use_bezier_sampling=0,multi_node=4,enable_oscillator=2,"
                           "oscillator_type=0,oscillator_frequency=9,oscillator_amplitude=0,oscillator_offset_x=0,"
                           "oscillator_offset_y=0\n16776988\n") + end_code,
         0x10, 1,
         [&](L *l) { EXPECT_EQ(own_graph(first(l), FYR_GRAPH_GLOBAL_STRETCH)->oscillator_frequency, 0.0f); }},
        {"a transform graph name in the wrong set stays out",
         effect_block("E", "", emitter_block("P", "16776964\nemitter_base_life,0,5,0,0,0,0,0\n16776965\n")) + end_code,
         0x10, 1, nullptr},
        {"an end code with nothing open", "16776961\n16776963\n16776974\n16776986\n" + effect_block("E") + end_code, 0x10,
         1, nullptr},
        {"an emitter end inside an effect", effect_block("E", "16776963\nwarmup_time=2\n") + end_code, 0x10, 1,
         [&](L *l) { EXPECT_EQ(first(l)->warmup_time, 2.0f); }},
        {"an emitter outside any effect", emitter_block("Lost", "spawn_amount=3\n") + effect_block("E") + end_code, 0x10, 1,
         [&](L *l) { EXPECT_EQ(first(l)->children.count, 0u); }},
        {"an effect opened inside an effect is skipped whole",
         effect_block("E", "", effect_block("Inner", "", emitter_block("X")) + emitter_block("P")) + end_code, 0x10, 1,
         [&](L *l) {
             // The inner effect goes together with its emitter X, and only P remains. The outer
             // name must still be E, since the inner name line belongs to the skipped block.
             ASSERT_EQ(first(l)->children.count, 1u);
             EXPECT_STREQ(child(first(l), 0)->name.data, "P");
             EXPECT_STREQ(first(l)->name.data, "E");
         }},
        {"a folder inside an effect", effect_block("E", "16776973\nname=F\n16776974\nwarmup_time=4\n") + end_code, 0x10, 1,
         [&](L *l) { EXPECT_EQ(first(l)->warmup_time, 4.0f); }},
        {"items left open at the end are not attached", effect_block("Done") + "16776960\nname=Open\n" +
                                                            emitter_block("P"), 0, 1, nullptr},
        {"a short graph node line", effect_block("E", "16776964\nglobal_life,0,1,0,0\n16776965\n") + end_code, 0x10, 1,
         nullptr},
        {"a short path node line",
         effect_block("E", "", emitter_block("P", "path_extrusion_type=1\n16776989\n1.0,2.0\n3.0,4.0,5.0\n16776990\n")) +
             end_code,
         0x10, 1, [&](L *l) { EXPECT_EQ(fyr__get_emitter_path(child(first(l), 0))->nodes.count, 1u); }},
        {"path nodes of an emitter without a path",
         effect_block("E", "", emitter_block("P", "16776989\n1.0,2.0,3.0\n16776990\n")) + end_code, 0x10, 1,
         [&](L *l) { EXPECT_EQ(fyr__get_emitter_path(child(first(l), 0)), nullptr); }},
        {"a short image line", "16776966\nfire.png,0,1\n16776967\n" + end_code, 0x10, 0, nullptr},
        {"a node at the frame of one already read is dropped",
         effect_block("E", "16776964\nglobal_life,0,1,0,0,0,0,0\nglobal_life,1000,3,0,0,0,0,0\n"
                           "global_life,0.000000,2,0,0,0,0,0\n16776965\n") + end_code,
         0x10, 1, [&](L *l) {
             // The third line's frame 0.000000 equals the 0 of the first, so the frames are
             // compared as numbers and not as text. The first value, 1, stays and the 2 is
             // dropped.
             fyr_graph *graph = own_graph(first(l), FYR_GRAPH_GLOBAL_LIFE);
             ASSERT_EQ(fyr__get_graph_node_count(graph), 2u);
             EXPECT_EQ(fyr__get_graph_first_value(graph), 1.0f);
         }},
        {"nodes a ten-millionth apart are two nodes",
         read_file(std::string(FYR_TEST_DATA_DIR) + "/fuzz_corpus/loader/graph_nodes_closer_than_six_decimals.txt"), 0, 1,
         [&](L *l) {
             // The counterpart of the row above: two frames that would look equal when printed
             // with six decimals are still different numbers, so both nodes are kept.
             fyr_graph *graph = own_graph(first(l), FYR_GRAPH_GLOBAL_LIFE);
             ASSERT_EQ(fyr__get_graph_node_count(graph), 2u);
             // Compared exactly, so the small frame must survive reading without any rounding to a
             // coarser step.
             EXPECT_EQ(fyr__get_graph_node(graph, 1)->frame, 1e-7f);
             EXPECT_EQ(fyr__get_graph_node(graph, 1)->value, 0.5f);
         }},
        {"an empty name line", effect_block("", "warmup_time=3\n") + end_code, 0x10, 1,
         [&](L *l) { EXPECT_STREQ(first(l)->name.data, "New Effect"); }},
        {"a node that is not a number",
         effect_block("E", "16776964\nglobal_life,nan,1,0,0,0,0,0\nglobal_life,0,inf,0,0,0,0,0\n16776965\n") + end_code,
         0x10, 1, [&](L *l) { EXPECT_EQ(fyr__get_graph_first_value(own_graph(first(l), FYR_GRAPH_GLOBAL_LIFE)), 1.0f); }},
        {"a node far outside the graph's range",
         effect_block("E", "16776964\nglobal_life,1e30,-1e30,1,1e30,1e30,-1e30,-1e30\n16776965\n") + end_code, 0, 1,
         [&](L *l) {
             // Values outside the range are moved to its edge without a status bit. The frame 1e30
             // becomes the largest x, the value -1e30 the smallest value, and the handles have to
             // stay inside as well.
             fyr_graph *graph = own_graph(first(l), FYR_GRAPH_GLOBAL_LIFE);
             fyr_graph_range range = fyr__get_graph_range((u32)graph->range_kind);
             fyr_graph_node *node = fyr__get_graph_node(graph, 0);
             EXPECT_EQ(node->frame, range.x_max);
             EXPECT_EQ(node->value, range.value_min);
             EXPECT_LE(node->left_x, range.x_max);
             EXPECT_GE(node->right_y, range.value_min);
         }},
        {"a path coordinate that is not finite",
         effect_block("E", "", emitter_block("P", "path_extrusion_type=1\n16776989\ninf,0,0\n16776990\n")) + end_code,
         0x10, 1, nullptr},
        {"lines after the end code are not read", effect_block("E") + end_code + "garbage\n" + effect_block("F"), 0, 1,
         nullptr},
        {"the end code ends a block being skipped", effect_block("E") + "16776962\n" + end_code + effect_block("F"),
         0x10, 1, nullptr},
        {"zero characters inside a line are dropped",
         effect_block("E", bytes("warm\0up_time=6\n16776964\nglobal_life,0,\0" "4,0,0,0,0,0\n16776965\n")) + end_code, 0,
         1, [&](L *l) {
             // The bytes helper is needed here because a plain string conversion would stop at the
             // first zero character. The literal is split before the 4, since a backslash, 0 and 4
             // in a row would be read as one octal character.
             EXPECT_EQ(first(l)->warmup_time, 6.0f);
             EXPECT_EQ(fyr__get_graph_first_value(own_graph(first(l), FYR_GRAPH_GLOBAL_LIFE)), 4.0f);
         }},
        {"a piece is cut to 255 characters",
         effect_block("E", "warmup_time=" + std::string(254, '0') + "7junk\n16776964\nglobal_life,0," +
                               std::string(254, '0') + "2junk,0,0,0,0,0\n16776965\n") + end_code,
         0, 1, [&](L *l) {
             // 254 zeros and the digit make exactly 255 characters, so the cut falls right behind
             // the digit and removes the word junk. Cut one character earlier the value would be
             // 0; cut later it would no longer be a plain number.
             EXPECT_EQ(first(l)->warmup_time, 7.0f);
             EXPECT_EQ(fyr__get_graph_first_value(own_graph(first(l), FYR_GRAPH_GLOBAL_LIFE)), 2.0f);
         }},
        {"a text of which no line is usable", "hello\nworld=1\n", 0x30, 0, nullptr},
        {"an empty text", "", 0x30, 0, nullptr},
        {"a file whose lines were all ignored", "warmup_time=1\nname=x\n", 0x30, 0, nullptr},
    };
    for (const Malformed &c : cases) {
        SCOPED_TRACE(c.what);
        fyr_effect_library *library = load_text(c.text);
        // A mismatch here does not end the row, so the count and the detailed check are still
        // reported.
        EXPECT_EQ(fyr_GetLibraryLoadStatus(library), c.status);
        EXPECT_EQ(fyr_GetLibraryEffectCount(library), c.effects);
        // The count is tested again because the expectation above lets the test go on after a
        // failure, and the checks dereference the items they expect.
        if (c.check && fyr_GetLibraryEffectCount(library) == c.effects) c.check(library);
        fyr_FreeLibrary(library);
    }
}

// Separates three outcomes: an image that is kept, a line refused with a status bit, and a good
// line that yields no image and sets no bit.
TEST_F(LoaderTest, ImageLinesOutsideTheLimitsAreSkipped) {
    // 16 bytes are just right for 2 x 2 pixels of four bytes, so a line claiming any other size
    // does not fit them.
    const std::string bytes(16, '\x33');
    struct Case {
        // After the name and the hash come the number of frames, the width, the height and the
        // alpha flag; the rows vary these one at a time.
        const char *line;
        u32 status;
        // How many images are left in the library, which tells a silent miss from a success when
        // the status is 0 for both.
        u32 images;
    } cases[] = {
        {"pic.png,0,1,2,2,0,5", 0, 1},
        {"pic.png,0,1,2,2,2,5", 0, 1},       // alpha flag 2 reads as 0
        {"pic.png,0,0,2,2,0,5", 0x10, 0},    // no frames
        {"pic.png,0,2000,2,2,0,5", 0x10, 0}, // too many frames
        {"pic.png,0,-2,2,2,0,5", 0x10, 0},
        {"pic.png,0,1,0,2,0,5", 0x10, 0},
        {"pic.png,0,1,2,20000,0,5", 0x10, 0},
        {"pic.png,0,1,4,4,0,5", 0, 0},       // 16 bytes are not raw 4 x 4 pixels: the loader keeps no image
        {"other.png,0,1,2,2,0,5", 0, 0},     // no entry of that name: nothing, no bit
        {"pic.png,0,1,2,2", 0, 1},           // five pieces are enough
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        ShapeLog log;
        // The image block stands alone before the end code: images need no effect that uses them.
        std::string text = std::string("16776966\n") + c.line + "\n16776967\n16776972\n";
        fyr_effect_library *library = load_package(package_bytes(text, {{"pic.png", bytes}}), &log);
        EXPECT_EQ(fyr_GetLibraryLoadStatus(library), c.status);
        EXPECT_EQ(fyr__storage_map_size(&library->images), c.images);
        // Without this condition the rows that keep no image would index an empty map.
        if (c.images) {
            fyr_image_record *record = fyr__storage_map_at<fyr_image_record>(&library->images, 0);
            // The line gave 0 as the hash, yet the record has the hash of the actual bytes.
            // Emitters are linked through this value, so it must not come from the text.
            EXPECT_EQ(record->image_hash, XXH64(bytes.data(), bytes.size(), 0));
            // Holds for the row with a flag of 2 too, since that reads as 0.
            EXPECT_EQ(record->alpha_map, 0u);
        }
        fyr_FreeLibrary(library);
    }
    // The same image named twice is decoded once.
    ShapeLog log;
    // Both lines name the same entry and so have the same bytes and the same hash. The second must
    // neither call the loader again nor add a record.
    fyr_effect_library *twice = load_package(
        package_bytes("16776966\npic.png,0,1,2,2,0,5\npic.png,0,1,2,2,0,5\n16776967\n16776972\n", {{"pic.png", bytes}}),
        &log);
    EXPECT_EQ(log.calls, 1u);
    EXPECT_EQ(fyr__storage_map_size(&twice->images), 1u);

    // The bare check behind the loader: width times height times four bytes must equal the count,
    // so 2 * 3 * 4 = 24 passes and 23 does not.
    fyr_image_record record = {};
    record.width = 2;
    record.height = 3;
    EXPECT_TRUE(fyr__is_raw_pixel_image(&record, 24));
    EXPECT_FALSE(fyr__is_raw_pixel_image(&record, 23));
    // With a width of 0 the product is 0 and would equal the count, so an empty image has to be
    // refused separately.
    record.width = 0;
    EXPECT_FALSE(fyr__is_raw_pixel_image(&record, 0));
}

TEST_F(LoaderTest, PackageProblemsGiveTheirStatus) {
    // A complete package, from which the damaged ones are cut at different places.
    const std::string good = package_bytes(basic_text(), fixture_images());
    // Where the cut falls decides the error. Half of the image has lost the inventory altogether,
    // so its offset points past the end; ten bytes off the end leave an offset that is good but an
    // inventory that is not whole. An old version is only noted and the text is still read, so its
    // bit can appear together with the one for malformed lines.
    struct Case {
        const char *what;
        std::string bytes;
        // One number serves both layers: package errors and the loader's own bits are reported
        // through the same status.
        u32 status;
    } cases[] = {
        {"a package without data.txt", package_of_entries({{"other.txt", "x"}}), FYR_LOAD_STATUS_NO_DATA_FILE},
        {"a truncated package", good.substr(0, good.size() / 2), fyr_package_error_bad_inventory_offset},
        {"a package cut inside its inventory", good.substr(0, good.size() - 10), fyr_package_error_bad_inventory},
        {"too few bytes", good.substr(0, 20), fyr_package_error_too_small},
        {"no bytes", std::string(), fyr_package_error_nothing_read},
        {"a version 2 package", package_bytes(effect_block("E") + end_code, {}, 2), FYR_LOAD_STATUS_OLD_VERSION},
        {"a version 2 package with an unknown key", package_bytes(effect_block("E", "what=1\n") + end_code, {}, 2),
         FYR_LOAD_STATUS_OLD_VERSION | FYR_LOAD_STATUS_MALFORMED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fyr_effect_library *library = load_package(c.bytes);
        // Even input without a single byte gives a library object, so callers read the status and
        // do not test for null.
        ASSERT_NE(library, nullptr);
        EXPECT_EQ(fyr_GetLibraryLoadStatus(library), c.status);
        fyr_FreeLibrary(library);
    }
}

// Folders beyond the depth limit are skipped with all they hold, while those above it stay. The
// item after them must still land at the top level.
TEST_F(LoaderTest, NestingDeeperThanTheLimitIsSkipped) {
    std::string text;
    // Opens 200 folders inside one another without closing any, so each is the only child of the
    // one before.
    for (u32 i = 0; i < 200; ++i) text += "16776973\nname=F" + std::to_string(i) + "\n";
    text += effect_block("E", "", emitter_block("P"));
    // The loader has to match the end codes of skipped folders with their starts. If it lost
    // count, the effect that follows would end up inside a folder or be dropped.
    for (u32 i = 0; i < 200; ++i) text += "16776974\n";
    text += effect_block("After") + end_code;
    fyr_effect_library *library = load_text(text);
    EXPECT_EQ(fyr_GetLibraryLoadStatus(library), FYR_LOAD_STATUS_MALFORMED);
    // The outermost folder and the effect after it.
    ASSERT_EQ(fyr_GetLibraryEffectCount(library), 2u);
    EXPECT_STREQ(fyr_GetLibraryEffect(library, 1)->name.data, "After");
    u32 depth = 0;
    // Follows the first child down from the outermost folder, which counts as 1. The chain ends
    // where child() returns null, exactly at the limit.
    for (fyr_effect_descriptor *d = fyr_GetLibraryEffect(library, 0); d; d = child(d, 0)) ++depth;
    EXPECT_EQ(depth, FYR_MAX_LOAD_DEPTH);
}

// Loading a block of nodes and adding the same nodes one at a time must end in the same graph,
// down to order, flags and ids. The lines include a frame that comes twice and frames that go
// backwards.
TEST_F(LoaderTest, GraphNodesOutOfOrderAndRepeatedReadAsAddedOneByOne) {
    const std::string lines = "16776964\n"
                              "global_life,500,2,0,0,0,0,0\n"
                              "global_life,0,1,0,0,0,0,0\n"
                              "global_life,500,9,0,0,0,0,0\n"
                              "global_life,250,3,1,100,2,300,4\n"
                              "global_life,1000,5,0,0,0,0,0\n"
                              "16776965\n";
    fyr_effect_library *library = load_text(effect_block("E", lines) + end_code);
    EXPECT_EQ(fyr_GetLibraryLoadStatus(library), FYR_LOAD_STATUS_MALFORMED);  // the second node at 500
    fyr_graph *loaded = own_graph(fyr_GetLibraryEffect(library, 0), FYR_GRAPH_GLOBAL_LIFE);

    // The same nodes through the history's one-by-one path.
    fyr_effect_library *reference = load_text(effect_block("E", "16776964\n16776965\n") + end_code);
    fyr_effect_descriptor *effect = fyr_GetLibraryEffect(reference, 0);
    fyr_graph *expected = own_graph(effect, FYR_GRAPH_GLOBAL_LIFE);
    fyr__clear_graph_nodes(expected);
    // Ids are compared below. Without the reset, those given here would go on from the default
    // node's instead of starting where the loaded ones do.
    expected->next_node_id = 0;
    const char *node_lines[] = {"global_life,500,2,0,0,0,0,0", "global_life,0,1,0,0,0,0,0",
                                "global_life,500,9,0,0,0,0,0", "global_life,250,3,1,100,2,300,4",
                                "global_life,1000,5,0,0,0,0,0"};
    for (const char *line : node_lines) {
        // Eight pieces hold a full node line: the graph name and seven numbers.
        fyr_str256 pieces[8];
        u32 count = fyr__split_text_pieces(line, (u32)strlen(line), ',', pieces, 8);
        fyr__assign_graph_node_property(effect, pieces, count);
    }
    // Five lines give four nodes, as the second one at frame 500 is dropped on both paths.
    ASSERT_EQ(fyr__get_graph_node_count(loaded), 4u);
    ASSERT_EQ(fyr__get_graph_node_count(expected), 4u);
    for (u32 i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        fyr_graph_node *a = fyr__get_graph_node(loaded, i);
        fyr_graph_node *b = fyr__get_graph_node(expected, i);
        EXPECT_EQ(a->frame, b->frame);
        EXPECT_EQ(a->value, b->value);
        EXPECT_EQ(a->left_x, b->left_x);
        EXPECT_EQ(a->left_y, b->left_y);
        EXPECT_EQ(a->right_x, b->right_x);
        EXPECT_EQ(a->right_y, b->right_y);
        EXPECT_EQ(a->flags, b->flags);
        EXPECT_EQ(a->position_index, b->position_index);
        // The id follows the order of adding and the position index the order of frames. Checking
        // both shows that a faster load still numbers the nodes as they came.
        EXPECT_EQ(a->node_id, b->node_id);
    }
    // Sorted, the frames are 0, 250, 500 and 1000, so index 2 is the repeated frame. It holds 2
    // from the first line and not 9 from the later one.
    EXPECT_EQ(fyr__get_graph_node(loaded, 2)->value, 2.0f);  // the first node at 500 stays
}

// Ten nodes more than the limit are written. The surplus is dropped and reported, and the graph is
// full but otherwise usable.
TEST_F(LoaderTest, GraphNodeCountIsLimited) {
    std::string lines = "16776964\n";
    // The frames differ from one another, so no node is lost as a duplicate and the limit alone
    // explains the count.
    for (u32 i = 0; i < FYR_MAX_LOADED_GRAPH_NODES + 10; ++i)
        lines += "global_life," + std::to_string(i) + ",1,0,0,0,0,0\n";
    lines += "16776965\n";
    fyr_effect_library *library = load_text(effect_block("E", lines) + end_code);
    EXPECT_EQ(fyr_GetLibraryLoadStatus(library), FYR_LOAD_STATUS_MALFORMED);
    EXPECT_EQ(fyr__get_graph_node_count(own_graph(fyr_GetLibraryEffect(library, 0), FYR_GRAPH_GLOBAL_LIFE)),
              FYR_MAX_LOADED_GRAPH_NODES);
}

// Decimal texts of every length the fast number paths take and just past
// them, with the forms around them ("5.", ".5", signs, exponents, words).
std::vector<std::string> decimal_texts() {
    // Hand-picked edges. 16777216 is 2 to the power of 24, and the next whole number is the first
    // that an f32 cannot hold exactly; the long runs of nines have 15 and 16 digits.
    std::vector<std::string> texts = {"0",         "-0.000000", "16777216",  "16777217", "0.16777217",
                                      "1677721.7", "5.",        ".5",        "-.5",      "-",
                                      ".",         "1e5",       "+1.5",      " 1.5",     "1.5x",
                                      "inf",       "nan",       "0.1000000000000000055511151231257827",
                                      "999999999999999", "9999999999999999", "12345678.90123456"};
    // A fixed seed and a generator of its own give the same texts on every run, so a failing text
    // can be found again.
    u32 seed = 7;
    auto next = [&seed] {
        // Unsigned arithmetic wraps at 32 bits, which the sequence relies on.
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits divided by 2 to the power of 24 fit an f32 exactly and stay below 1,
        // so the products below stay below their factor.
        return (f32)(seed >> 8) / (f32)(1u << 24);
    };
    for (u32 i = 0; i < 4000; ++i) {
        // From 1 to 17 digits, because the product is below 17 and is rounded down.
        const u32 digits = 1 + (u32)(next() * 17.0f);
        std::string text = next() < 0.5f ? "-" : "";
        for (u32 d = 0; d < digits; ++d) text += (char)('0' + (u32)(next() * 10.0f) % 10);
        // One place more than there are digits, so the point can stand before the first as well as
        // behind the last.
        const u32 point = (u32)(next() * (f32)(digits + 1));
        // Subtracting the digits skips the sign. With -123 and point 1 the place is 4 - 3 + 1 = 2,
        // giving -1.23; point 0 gives -.123 and point 3 gives -123. with the point last.
        text.insert(text.size() - digits + point, ".");
        texts.push_back(text);
    }
    return texts;
}

// Two readers with two references: the view reader follows atof, which takes the longest usable
// start of the text, and the attribute reader accepts a text only as a whole.
TEST_F(LoaderTest, DecimalsReadAsTheFullConversionsDo) {
    for (const std::string &text : decimal_texts()) {
        SCOPED_TRACE(text);
        // Converted to double first and then narrowed, which can differ from a direct strtof in
        // the last bit. The comparison is by bits, so the reader must match this route exactly.
        const f32 expected = (f32)atof(text.c_str());
        // Takes a pointer and a length, so the reader has to stop by the length and not at a
        // terminating zero.
        const f32 read = fyr__view_to_f32({text.data(), (u32)text.size()});
        // NaN has many bit patterns and is not equal to itself, so it is tested by kind.
        // Everything else is compared by bits, which also tells -0 from 0.
        if (std::isnan(expected))
            EXPECT_TRUE(std::isnan(read));
        else
            EXPECT_EQ(std::bit_cast<u32>(read), std::bit_cast<u32>(expected));
    }
    // Graph attribute floats read as strtof does, the whole text or nothing.
    std::vector<std::string> texts = decimal_texts();
    // Every text here needs a library of its own, so the list is cut to 400: the 21 fixed texts
    // and the first 379 generated ones.
    texts.resize(400);
    for (const std::string &text : texts) {
        SCOPED_TRACE(text);
        fyr_effect_library *library =
            load_text(effect_block("E", "16776987\nglobal_life,oscillator_frequency=" + text + "\n16776988\n") + end_code);
        char *end = nullptr;
        const f32 expected = strtof(text.c_str(), &end);
        // The text counts as whole if strtof stopped at the terminating zero. 1.5x stops at the x,
        // and a lone minus sign converts nothing and leaves the end at its start; both are
        // refused.
        const bool whole = !text.empty() && *end == 0;
        const f32 read = own_graph(fyr_GetLibraryEffect(library, 0), FYR_GRAPH_GLOBAL_LIFE)->oscillator_frequency;
        // The words inf and nan are read whole but are not finite, so they fall into the other
        // branch, where the frequency keeps its default of 0.
        if (whole && std::isfinite(expected))
            EXPECT_EQ(std::bit_cast<u32>(read), std::bit_cast<u32>(expected));
        else
            EXPECT_EQ(read, 0.0f);
        // Hundreds of libraries are loaded in this loop, so each is released before the next one
        // is made.
        fyr_FreeLibrary(library);
    }
}

}  // namespace
