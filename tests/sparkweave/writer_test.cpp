// Writing library texts: the blocks and key orders against golden texts,
// load-write-load-write round trips that must give the same bytes, hidden
// items, path coordinates and the history's value texts.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "effect_tree.h"
#include "library_text_fixture.h"

using namespace fyr_test;

namespace {

// Turns library items into text and back, and checks both the bytes and the items themselves.
// Single blocks go through block_text to a golden text. Whole libraries go through round_trip,
// which shows that a second save repeats the first, while expect_same_item compares the item trees
// to show that the first save lost nothing. The number tests call the formatters directly. Items
// are picked by position, so indexes such as child(spark, 1) depend on the order of items in the
// fixture texts. A failed ASSERT inside a helper ends that helper, not the test that called it.
const std::string golden_folder = library_data + "golden/";

// Compares with a golden text; FYR_UPDATE_GOLDENS=1 rewrites it instead.
void expect_golden(const std::string &name, const std::string &text) {
    const std::string path = golden_folder + name;
    // Just the presence of the variable counts, so FYR_UPDATE_GOLDENS=0 rewrites the goldens as
    // well. In that mode nothing is compared and the golden part of a test cannot fail.
    if (getenv("FYR_UPDATE_GOLDENS")) {
        write_file(path, text);
        return;
    }
    const std::string golden = read_file(path);
    // An empty golden is an error in its own right, so a block that is expected to write nothing
    // cannot be tested through this helper.
    ASSERT_FALSE(golden.empty()) << "missing golden " << path;
    EXPECT_EQ(text, golden) << name;
}

// Runs a writer on a fresh stream and returns what it wrote. The stream has to be zeroed first
// because its declaration sets no starting state here, and the text is copied out before the
// stream's memory is freed. Writers that need the item or library capture it, since they are
// handed the stream alone.
template <class Writer> std::string block_text(Writer write) {
    fyr_stream stream;
    memset(&stream, 0, sizeof(stream));
    write(&stream);
    std::string text = stream_text(&stream);
    fyr__stream_free(&stream);
    return text;
}

class WriterTest : public LibraryTextTest {
  protected:
    // The fixture library, loaded with its images.
    fyr_effect_library *basic() { return load_package(package_bytes(basic_text(), fixture_images())); }
};

// Loads text (with the fixture's images available), writes it, loads that and
// writes again: both written texts must be the same bytes.
std::string round_trip(const std::string &text) {
    // The input text itself is never compared with the output, because a load may fill in values:
    // an item without a name line comes back as "New Effect". What must hold is that the first
    // save is already stable. The checks here are EXPECTs, since ASSERT cannot be used in a
    // function that returns a value.
    fyr_effect_library *first = load_package(package_bytes(text, fixture_images()));
    EXPECT_EQ(fyr_GetLibraryLoadStatus(first), 0u);
    const std::string written = library_text(first);
    fyr_effect_library *second = load_package(package_bytes(written, fixture_images()));
    EXPECT_EQ(fyr_GetLibraryLoadStatus(second), 0u);
    const std::string rewritten = library_text(second);
    EXPECT_EQ(written, rewritten);
    fyr_FreeLibrary(first);
    fyr_FreeLibrary(second);
    // The first saved text is returned so that callers can look for the lines they expect in it.
    return written;
}

// Visits the item before its children, depth first. The child count is read again on each pass,
// after the visit, so children that visit adds to the item are walked too.
template <class Visit> void for_each_item(fyr_effect_descriptor *item, Visit visit) {
    visit(item);
    for (u32 i = 0; i < item->children.count; ++i) for_each_item(child(item, i), visit);
}

// Starts from the library's top-level items, which can be folders: in the fixture library item 0
// is a folder and the effect Spark is its child. The inner call passes an item and so picks the
// overload above.
template <class Visit> void for_each_item(fyr_effect_library *library, Visit visit) {
    for (u32 i = 0; i < fyr_GetLibraryEffectCount(library); ++i) for_each_item(fyr_GetLibraryEffect(library, i), visit);
}

// The keys the writer gives the item's blocks.
std::vector<const char *> written_keys(fyr_effect_descriptor *item) {
    std::vector<const char *> keys;
    // Takes one of the key list functions, which return an array of names and report its length
    // through the pointer. The names are not copied, so the result points into those lists.
    auto add = [&](const char *const *(*list)(u32 *)) {
        u32 count = 0;
        const char *const *names = list(&count);
        keys.insert(keys.end(), names, names + count);
    };
    // An item that is neither an effect nor an emitter, such as a folder, gets an empty list, so
    // expect_same_item compares no values for it beyond type and name.
    if (item->type == FYR_DESCRIPTOR_EFFECT) {
        add(fyr__effect_property_keys);
        add(fyr__effect_settings_keys);
        add(fyr__preview_camera_keys);
    } else if (fyr__is_emitter(item)) {
        add(item->type == FYR_DESCRIPTOR_PARTICLE_EMITTER ? fyr__emitter_property_keys : fyr__ribbon_property_keys);
        add(fyr__path_property_keys);
    }
    return keys;
}

// Picks the item's written keys whose type in the global property dictionary is float, so a float
// key added to the writer's lists joins the round trip test without a change here.
std::vector<const char *> float_keys(fyr_effect_descriptor *item) {
    std::vector<const char *> keys;
    const fyr_property_dictionary *dictionary = &fyr__get_global_store()->property_dictionary;
    for (const char *key : written_keys(item))
        if (fyr__get_property_type(dictionary, key) == fyr_data_type_float) keys.push_back(key);
    return keys;
}

void expect_same_graphs(fyr_effect_library *la, u32 set_a, fyr_effect_library *lb, u32 set_b) {
    // An item may have no graph set. The comparison then passes only if both sides lack one, and
    // the return keeps the invalid index away from the lookup below. Valid indexes may differ
    // between the two libraries, since the sets behind them are compared instead.
    if (set_a == FYR_INVALID_INDEX || set_b == FYR_INVALID_INDEX) {
        EXPECT_EQ(set_a, set_b);
        return;
    }
    fyr_graph_set *a = fyr__get_graph_set(la, set_a);
    fyr_graph_set *b = fyr__get_graph_set(lb, set_b);
    ASSERT_EQ(fyr__get_set_graph_count(a), fyr__get_set_graph_count(b));
    for (u32 g = 0; g < fyr__get_set_graph_count(a); ++g) {
        const fyr_graph *ga = fyr__get_set_graph(a, g);
        const fyr_graph *gb = fyr__get_set_graph(b, g);
        SCOPED_TRACE(fyr__get_graph_name(ga->graph_type).data);
        // Of the graph's oscillator values this is the one compared here. It is an exact
        // comparison, as are those of the node fields below, so a value rounded by the text form
        // fails.
        EXPECT_EQ(ga->oscillator_frequency, gb->oscillator_frequency);
        ASSERT_EQ(fyr__get_graph_node_count(ga), fyr__get_graph_node_count(gb));
        for (u32 n = 0; n < fyr__get_graph_node_count(ga); ++n) {
            const fyr_graph_node *na = fyr__get_graph_node(ga, n);
            const fyr_graph_node *nb = fyr__get_graph_node(gb, n);
            EXPECT_EQ(na->frame, nb->frame);
            EXPECT_EQ(na->value, nb->value);
            EXPECT_EQ(na->left_x, nb->left_x);
            EXPECT_EQ(na->left_y, nb->left_y);
            EXPECT_EQ(na->right_x, nb->right_x);
            EXPECT_EQ(na->right_y, nb->right_y);
        }
    }
}

// Items, values, graphs and path nodes all alike (values compared through
// their exact history texts).
void expect_same_item(fyr_effect_descriptor *a, fyr_effect_descriptor *b) {
    // Traces nest as the function recurses, so a failure deep in the tree prints the names of all
    // the items above it.
    SCOPED_TRACE(a->name.data);
    // The types must match before the values are read, because the keys come from a alone and are
    // then looked up on both items.
    ASSERT_EQ(a->type, b->type);
    EXPECT_STREQ(a->name.data, b->name.data);
    for (const char *key : written_keys(a))
        EXPECT_STREQ(fyr__property_value_to_text(a, key).data, fyr__property_value_to_text(b, key).data) << key;
    expect_same_graphs(a->library, a->graph_set_index, b->library, b->graph_set_index);
    expect_same_graphs(a->library, a->transform_graph_set_index, b->library, b->transform_graph_set_index);
    fyr_emitter_path *pa = fyr__get_emitter_path(a);
    fyr_emitter_path *pb = fyr__get_emitter_path(b);
    ASSERT_EQ(pa == nullptr, pb == nullptr);
    if (pa) {
        ASSERT_EQ(pa->nodes.count, pb->nodes.count);
        for (u32 n = 0; n < pa->nodes.count; ++n) {
            const fyr_path_node *na = fyr__vector_data<fyr_path_node>(&pa->nodes) + n;
            const fyr_path_node *nb = fyr__vector_data<fyr_path_node>(&pb->nodes) + n;
            EXPECT_EQ(na->x, nb->x);
            EXPECT_EQ(na->y, nb->y);
            EXPECT_EQ(na->z, nb->z);
        }
    }
    // Equal counts are needed before the recursion, which uses a's count to index b's children.
    ASSERT_EQ(a->children.count, b->children.count);
    for (u32 i = 0; i < a->children.count; ++i) expect_same_item(child(a, i), child(b, i));
}

TEST_F(WriterTest, AnEmptyLibraryWritesOnlyItsCodes) {
    fyr_effect_library *library = fyr_CreateLibrary();
    EXPECT_EQ(library_text(library), "16776966\n16776967\n16776972\n");
}

TEST_F(WriterTest, BlocksMatchTheirGoldens) {
    fyr_effect_library *library = basic();
    // Item 0 of the fixture library is a folder, and the effect is its first child. The effect in
    // turn holds the particle emitter first and the ribbon second.
    fyr_effect_descriptor *spark = child(fyr_GetLibraryEffect(library, 0), 0);
    fyr_effect_descriptor *embers = child(spark, 0);
    fyr_effect_descriptor *trail = child(spark, 1);
    expect_golden("effect.txt", block_text([&](fyr_stream *s) { fyr__write_effect_properties_text(spark, s); }));
    expect_golden("settings.txt", block_text([&](fyr_stream *s) { fyr__write_effect_settings_text(spark, s); }));
    expect_golden("camera.txt", block_text([&](fyr_stream *s) { fyr__write_preview_camera_text(spark, s); }));
    expect_golden("emitter.txt", block_text([&](fyr_stream *s) { fyr__write_emitter_properties_text(embers, s); }));
    expect_golden("ribbon.txt", block_text([&](fyr_stream *s) { fyr__write_ribbon_properties_text(trail, s); }));
    expect_golden("path.txt", block_text([&](fyr_stream *s) { fyr__write_path_settings_text(embers, s); }));
    expect_golden("basic.txt", library_text(library));

    // A bool of a flag word is written as its bit value.
    const std::string emitter = block_text([&](fyr_stream *s) { fyr__write_emitter_properties_text(embers, s); });
    EXPECT_NE(emitter.find("\nrandom_color=0\nexclude_from_global_hue=131072\n"), std::string::npos);
    // Position 0 means that the block opens with this key. The value is 512 rather than 1 because
    // a flag keeps the value of its bit, here bit 9, just as 131072 above is bit 17.
    EXPECT_EQ(emitter.find("image_play_once=512\n"), 0u);
    // The settings block mends the record it writes.
    EXPECT_EQ(fyr__get_animation_settings(spark)->frame_width, 256.0f);
}

TEST_F(WriterTest, EmitterAndRibbonBlocksHaveTheirShape) {
    fyr_effect_library *library = basic();
    fyr_effect_descriptor *spark = child(fyr_GetLibraryEffect(library, 0), 0);
    const std::string ribbon = block_text([&](fyr_stream *s) { WriteRibbonEmitterText(child(spark, 1), library, s); });
    // The four closing lines are eight digits and a newline each, 4 * 9 = 36 characters, so a
    // match at size - 36 shows that they are the very end of the block.
    EXPECT_EQ(ribbon.rfind("16776988\n16776987\n16776988\n16776986\n"), ribbon.size() - 36);
    EXPECT_EQ(ribbon.find("16776985\nname=Trail\nimage_play_once=0\n"), 0u);
    const std::string emitter = block_text([&](fyr_stream *s) { WriteEmitterText(child(spark, 0), library, s); });
    // Path keys and nodes come before the graph blocks; nodes lose trailing zeros.
    const size_t path = emitter.find("path_mode_origin=0\npath_mode_node=4\n");
    // The searched text ends in 16776964, the line that stands before the first graph node below.
    // One match therefore also shows that the graph nodes follow the path nodes with nothing in
    // between.
    const size_t nodes = emitter.find("16776989\n0.0,0.0,0.0\n1.5,2.25,-3.0\n0.0,4.0,0.0\n16776990\n16776964\n");
    ASSERT_NE(path, std::string::npos);
    ASSERT_NE(nodes, std::string::npos);
    EXPECT_LT(path, nodes);
    // The transform graphs' nodes come first, their attribute lines last.
    const size_t first_node = emitter.find("16776964\n") + 9;
    EXPECT_EQ(emitter.compare(first_node, 15, "transform_roll,"), 0);
    EXPECT_NE(emitter.find("transform_translate_z,easing_type=16,use_bezier_sampling=0,multi_node=4,"
                           "enable_oscillator=0,oscillator_type=0,oscillator_frequency=0.000000,"
                           "oscillator_amplitude=0.000000,oscillator_offset_x=0.000000,oscillator_offset_y=0.000000\n"
                           "16776988\n16776963\n"),
              std::string::npos);
}

TEST_F(WriterTest, LoadWriteLoadWriteGivesTheSameBytes) {
    const std::string basic_written = round_trip(basic_text());
    // Images, folders, effects, both emitter kinds and paths made it through.
    EXPECT_NE(basic_written.find("smoke.png,0,4,4,2,1," + hash_text(smoke_bytes()) + "\n"), std::string::npos);
    EXPECT_NE(basic_written.find("16776973\nname=Folder A\n16776960\nname=Spark\n"), std::string::npos);
    const std::string nested_written = round_trip(read_file(library_data + "nested/data.txt"));
    // The sub-effect is written inside its emitter's block, after its graph blocks.
    const size_t spawner = nested_written.find("name=Spawner\n");
    const size_t sub = nested_written.find("16776960\nname=Child\n");
    // The search below starts at this point, the first 16776963 after Grandchild, so that a match
    // earlier in the text cannot satisfy it.
    const size_t spawner_end = nested_written.find("16776963\n", nested_written.find("name=Grandchild\n"));
    ASSERT_NE(sub, std::string::npos);
    EXPECT_LT(spawner, sub);
    // In a plain effect 16776963 comes before 16776961, as in the small text of the path
    // coordinate test. The reverse order appears here because the sub-effect ends inside the
    // emitter that holds it.
    EXPECT_NE(nested_written.find("16776961\n16776963\n", spawner_end), std::string::npos);
    EXPECT_NE(nested_written.find("16776973\nname=Outer\n16776973\nname=Inner\n16776960\nname=Deep\n"),
              std::string::npos);
}

TEST_F(WriterTest, SavingAndReloadingALibraryThatLoadedCleanlyChangesNothing) {
    const std::string corpus = std::string(FYR_TEST_DATA_DIR) + "/fuzz_corpus/loader/";
    struct Case {
        const char *what;
        std::string text;
        const char *written;  // a line the save must hold
    } cases[] = {
        {"an item without a name line", read_file(corpus + "item_without_name_line.txt"), "\nname=New Effect\n"},
        {"items of every kind without name lines", read_file(corpus + "items_of_every_kind_without_name_lines.txt"),
         "\n16776973\nname=New Folder\n16776960\nname=New Effect\n"},
        {"graph nodes closer than six decimals", read_file(corpus + "graph_nodes_closer_than_six_decimals.txt"),
         "\nglobal_life,1.00000001e-07,0.500000,0,"},
        {"the fixture library", basic_text(), "\nname=Embers\n"},
        {"the nested fixture library", read_file(library_data + "nested/data.txt"), "\nname=Grandchild\n"},
        {"the text seed of the fuzz corpus", read_file(corpus + "text_basic.txt"), "\n16776972\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Stops a corpus text that could not be read from passing as an empty library, whose round
        // trip would be stable as well.
        ASSERT_FALSE(c.text.empty());
        const std::string written = round_trip(c.text);
        EXPECT_NE(written.find(c.written), std::string::npos) << written.substr(0, 400);
    }
    // Both nodes closer than six decimals are there after the save.
    fyr_effect_library *library = load_text(round_trip(cases[2].text));
    EXPECT_EQ(fyr__get_graph_node_count(own_graph(fyr_GetLibraryEffect(library, 0), FYR_GRAPH_GLOBAL_LIFE)), 2u);
}

TEST_F(WriterTest, RoundTripKeepsEveryGraphOfAFullLibrary) {
    // Effects and emitters with every graph holding several nodes (curves
    // among them), oscillators and most keys away from their defaults.
    fyr_effect_library *library = load_text(generated_library_text(3, 2, false));
    // A fixed seed, so that a failure can be repeated. The values depend on the order of the
    // draws, and a draw added in the middle changes those after it.
    fyr_test::TestRandom random{7};
    auto next = [&random] { return random.next(); };
    auto decorate_set = [&](fyr_effect_descriptor *, u32 set_index) {
        fyr_test::decorate_graph_set(library, set_index, random, 1.5f);
    };
    for (u32 e = 0; e < fyr_GetLibraryEffectCount(library); ++e) {
        fyr_effect_descriptor *effect = fyr_GetLibraryEffect(library, e);
        decorate_set(effect, effect->graph_set_index);
        effect->warmup_time = 10.0f * next();
        for (u32 c = 0; c < effect->children.count; ++c) {
            fyr_effect_descriptor *emitter = child(effect, c);
            decorate_set(emitter, emitter->graph_set_index);
            decorate_set(emitter, emitter->transform_graph_set_index);
            fyr_emitter_properties *properties = fyr__get_emitter_properties(emitter);
            properties->spawn_amount = 3 + c;
            properties->grid_rows = 2.5f * next();
            emitter->loop_length = 1000.0f * next();
            if (fyr_emitter_path *path = fyr__get_emitter_path(emitter)) {
                // The third coordinate runs 1, 0.5, 0.333333343, 0.25, 0.2. The third of these
                // cannot be held by six decimals, so the long number form is exercised in path
                // nodes too.
                for (u32 n = 0; n < 5; ++n)
                    fyr__vector_push_back<fyr_path_node>(&path->nodes, {next() * 10, -next(), 1.0f / (n + 1)});
            }
        }
    }
    // Handles inside their graph's range, as a loaded library has them.
    for (u32 s = 0; s < library->graph_sets.count; ++s) {
        fyr_graph_set *set = fyr__get_graph_set(library, s);
        for (u32 g = 0; g < fyr__get_set_graph_count(set); ++g) {
            fyr_graph *graph = fyr__get_set_graph(set, g);
            const fyr_graph_range range = fyr__get_graph_range((u32)graph->range_kind);
            for (u32 n = 0; n < fyr__get_graph_node_count(graph); ++n) {
                fyr_graph_node *node = fyr__get_graph_node(graph, n);
                // The handles are compared exactly at the end of the test. One left outside its
                // graph's range would come back changed by the load and look like a loss in the
                // text.
                node->left_x = std::clamp(node->left_x, range.x_min, range.x_max);
                node->right_x = std::clamp(node->right_x, range.x_min, range.x_max);
            }
            fyr__reindex_graph_nodes(graph);  // their neighbours' handles follow
        }
    }
    // Every float key too, at values that six decimals would not carry.
    u32 k = 0;
    for_each_item(library, [&](fyr_effect_descriptor *item) {
        // The counter grows with each key, so neighbouring keys hold different values and a mix-up
        // between two of them shows. The first gets 0.1f + 1e-7f, which six decimals would turn
        // into 0.100000, while the full form is 0.100000098.
        for (const char *key : float_keys(item)) fyr__assign_float_property(item, key, 0.1f + 1e-7f * (f32)++k);
        // A path key gives a ribbon a path: with the nodes a loaded path has.
        if (fyr_emitter_path *path = fyr__get_emitter_path(item)) fyr__rebuild_path_nodes(path);
    });
    const std::string text = library_text(library);
    const std::string written = round_trip(text);
    // Guards the test itself: a library that came out nearly empty would pass the comparisons
    // without covering much.
    EXPECT_GT(written.size(), 50000u);
    // The saved text holds the library exactly.
    fyr_effect_library *reloaded = load_text(text);
    ASSERT_EQ(fyr_GetLibraryEffectCount(reloaded), fyr_GetLibraryEffectCount(library));
    for (u32 e = 0; e < fyr_GetLibraryEffectCount(library); ++e)
        expect_same_item(fyr_GetLibraryEffect(library, e), fyr_GetLibraryEffect(reloaded, e));
}

TEST_F(WriterTest, HiddenItemsAreLeftOutExceptSubEffects) {
    fyr_effect_library *library = load_text(read_file(library_data + "nested/data.txt"));
    fyr_effect_descriptor *outer = fyr_GetLibraryEffect(library, 0);
    fyr_effect_descriptor *burst = fyr_GetLibraryEffect(library, 1);
    fyr_effect_descriptor *spawner = child(burst, 0);
    fyr__hide_descriptor(child(spawner, 0));  // a sub-effect: written all the same
    fyr__hide_descriptor(child(burst, 1));    // the ribbon: left out
    std::string text = library_text(library);
    EXPECT_NE(text.find("name=Child\n"), std::string::npos);
    EXPECT_EQ(text.find("name=Ribbon\n"), std::string::npos);
    // Leaf is not hidden itself, yet it must disappear along with Outer, while its sibling effect
    // Burst stays.
    fyr__hide_descriptor(outer);
    text = library_text(library);
    EXPECT_EQ(text.find("name=Outer\n"), std::string::npos);
    EXPECT_EQ(text.find("name=Leaf\n"), std::string::npos);
    EXPECT_NE(text.find("name=Burst\n"), std::string::npos);
}

TEST_F(WriterTest, FloatsAreWrittenWithSixDecimalsOnlyWhenThoseReadBack) {
    struct Case {
        f32 value;
        const char *text;
    } cases[] = {
        {0.0f, "0.000000"},
        {-0.0f, "-0.000000"},
        {1.5f, "1.500000"},
        {0.000001f, "0.000001"},
        {-1500.25f, "-1500.250000"},
        {123456.789f, "123456.789062"},
        {3.40282347e38f, "340282346638528859811704183484516925440.000000"},
        {1e-7f, "1.00000001e-07"},
        {-1e-7f, "-1.00000001e-07"},
        {1.0f / 3.0f, "0.333333343"},
        {1.04719758f, "1.04719758"},
        {1e-40f, "9.9999461e-41"},  // below the normal range
        {1.4e-45f, "1.40129846e-45"},
    };
    // The table covers both forms. 123456.789f is stored as 123456.7890625, and its six-decimal
    // text still reads back as the same float. 1.0f / 3.0f does not survive as 0.333333, so it
    // gets nine significant digits, 0.333333343.
    for (const Case &c : cases) {
        char text[FYR_TEXT_FLOAT_SIZE];
        fyr__format_text_float(c.value, text, sizeof(text));
        EXPECT_STREQ(text, c.text) << c.value;
    }
    // Every finite float reads back as itself through both readers of the
    // text, in a text that fits the room given; and six decimals are kept
    // whenever they read back.
    auto reads_back = [](const char *text, f32 value) {
        f32 parsed = 0.0f;
        const f32 read = fyr__text_to_f32(text);
        // Compares bits rather than values, since 0.0f == -0.0f would hide a lost sign.
        return fyr__parse_f32(text, &parsed) && memcmp(&parsed, &value, 4) == 0 && memcmp(&read, &value, 4) == 0;
    };
    fyr_test::TestRandom random{11};
    u32 failures = 0;
    // Stops after about five failures so that a broken formatter does not flood the log with up to
    // 200000 messages.
    for (u32 i = 0; i < 200000 && failures < 5; ++i) {
        // A float holds 24 bits of precision, so one draw cannot fill 32 bits: one supplies the
        // upper 24 and another the lower 8. For example, 0.5 and 0.25 give 8388608 << 8 | 64, or
        // 0x80000040, a negative number below the normal range. This relies on next() staying
        // below 1.
        u32 bits = (u32)(random.next() * 16777216.0f) << 8 | (u32)(random.next() * 256.0f);
        f32 value;
        memcpy(&value, &bits, sizeof(value));
        if (!std::isfinite(value)) continue;
        char text[FYR_TEXT_FLOAT_SIZE];
        fyr__format_text_float(value, text, sizeof(text));
        // The strict comparison asks for at least one unused byte. A text cut off to fit would
        // fill the buffer completely and so count as a failure.
        const bool same = reads_back(text, value) && strlen(text) + 1 < sizeof(text);
        if (!same) ++failures;
        EXPECT_TRUE(same) << text << " for bits " << bits;
        char six[FYR_TEXT_FLOAT_SIZE];
        snprintf(six, sizeof(six), "%f", (double)value);
        // Checks the choice of form in both directions: a long form where six decimals were enough
        // is a failure, just like six decimals that lose the value.
        const bool kept = strcmp(text, six) == 0;
        if (kept != reads_back(six, value)) ++failures;
        EXPECT_EQ(kept, reads_back(six, value)) << six << " for bits " << bits;
    }
}

TEST_F(WriterTest, PathCoordinatesLoseTrailingZeros) {
    struct Case {
        f32 value;
        const char *text;
    } cases[] = {{1.5f, "1.5"},
                 {0.0f, "0.0"},
                 {-3.0f, "-3.0"},
                 {2.25f, "2.25"},
                 {-0.0f, "-0.0"},
                 {10.0f, "10.0"},
                 {0.000001f, "0.000001"},
                 {100.125f, "100.125"},
                 {123456.789f, "123456.789062"},
                 {1e30f, "1000000015047466219876688855040.0"},
                 // Six decimals would lose these: written in full, an
                 // exponent's zeros kept.
                 {1e-7f, "1.00000001e-07"},
                 {1e-10f, "1.00000001e-10"},
                 {0.1f + 1e-7f, "0.100000098"}};
    // At least one digit stays after the point, so 10.000000 becomes 10.0 and not "10." or "10".
    // Trimming must leave the exponent form alone, or 1.00000001e-10 would turn into
    // 1.00000001e-1.
    for (const Case &c : cases) {
        char out[64];
        fyr__format_path_coordinate(c.value, out, sizeof(out));
        EXPECT_STREQ(out, c.text) << c.value;
    }
    // Every coordinate of a node is written whole, however large.
    fyr_effect_library *library = load_text(
        "16776960\nname=E\n16776962\nname=P\npath_extrusion_type=1\n16776989\n0.5,1e30,-1e30\n16776990\n"
        "16776963\n16776961\n16776972\n");
    fyr_effect_descriptor *emitter = child(fyr_GetLibraryEffect(library, 0), 0);
    // The node line is 72 characters long, more than the 64 bytes that hold one coordinate above,
    // so a line assembled in a buffer of that size would be cut.
    EXPECT_EQ(block_text([&](fyr_stream *s) { fyr__write_path_nodes_text(emitter, s); }),
              "16776989\n0.5,1000000015047466219876688855040.0,-1000000015047466219876688855040.0\n16776990\n");
}

TEST_F(WriterTest, HistoryTextsOfValuesAndGraphs) {
    fyr_effect_library *library = basic();
    fyr_effect_descriptor *spark = child(fyr_GetLibraryEffect(library, 0), 0);
    fyr_effect_descriptor *embers = child(spark, 0);
    fyr_effect_descriptor *trail = child(spark, 1);
    // Values the file form does not carry as they are: 3 is written to a file as 0, and 4000000000
    // does not fit a signed 32-bit number. The history text must keep both exactly.
    fyr__get_animation_settings(spark)->camera_isometric = 3;
    fyr__get_emitter_properties(embers)->spawn_amount = 4000000000u;
    struct Case {
        fyr_effect_descriptor *item;
        const char *key;
        const char *text;
    } cases[] = {
        {spark, "name", "Spark"},
        {spark, "loop_length", "1500.000000"},
        {spark, "sort_passes", "5"},
        {spark, "draw_order_by_age", "8"},
        {spark, "animation_flags", "4"},
        {spark, "sprite_data_flags", "4"},
        {spark, "loop", "1"},
        {spark, "seamless", "0"},
        {spark, "camera_isometric", "3"},
        {spark, "preview_camera_view_mode", "2"},
        {spark, "preview_camera_hide_floor", "0"},
        {embers, "spawn_amount", "4000000000"},
        {embers, "emission_type", "6"},
        {embers, "exclude_from_global_hue", "131072"},
        {embers, "image_hash", nullptr},
        {embers, "path_mode_node", "4"},
        {embers, "color_interpolation_mode", "1"},
        {embers, "ribbon_segment_count", ""},  // a record the emitter does not have
        {trail, "ribbon_segment_count", "256"},
        {trail, "image_handle_x", ""},
        {spark, "spawn_amount", ""},
        {spark, "no_such_key", ""},
    };
    for (const Case &c : cases) {
        fyr_str256 text = fyr__property_value_to_text(c.item, c.key);
        // A null text marks the image hash, whose expected value is computed from the fixture's
        // image bytes. An empty text is a real expectation: a key that does not apply to the item,
        // or is unknown, gives no text.
        if (c.text)
            EXPECT_STREQ(text.data, c.text) << c.key;
        else
            EXPECT_EQ(text.data, hash_text(fire_bytes())) << c.key;
    }
    // The file form of the same values.
    fyr_str256 file;
    ASSERT_TRUE(fyr__format_property_value(spark, "camera_isometric", fyr_key_text_file, &file));
    EXPECT_STREQ(file.data, "0");
    ASSERT_TRUE(fyr__format_property_value(embers, "spawn_amount", fyr_key_text_file, &file));
    // The file form writes the unsigned amount as a signed number: 4000000000 - 4294967296 =
    // -294967296.
    EXPECT_STREQ(file.data, "-294967296");

    fyr_graph *life = own_graph(spark, FYR_GRAPH_GLOBAL_LIFE);
    struct AttributeCase {
        const char *key;
        const char *text;
    } attributes[] = {{"easing_type", "4"},          {"oscillator_type", "1"},         {"oscillator_frequency", "2.500000"},
                      {"oscillator_amplitude", "0.250000"}, {"oscillator_offset_x", "0.125000"},
                      {"oscillator_offset_y", "0.000000"},  {"enable_oscillator", "2"}, {"use_bezier_sampling", "1"},
                      {"multi_node", "4"},          {"sampling_type", ""}};
    for (const AttributeCase &c : attributes)
        EXPECT_STREQ(fyr__graph_attribute_to_text(life, c.key).data, c.text) << c.key;

    fyr_stream stream;
    memset(&stream, 0, sizeof(stream));
    // Old content is put in first to show that the writer replaces the stream's text instead of
    // appending to it.
    fyr__stream_set(&stream, "left over\n");
    fyr__graph_nodes_to_text(&stream, spark, life, true);
    // The 76 characters are the first node line, 69 and its newline, plus the six of "global",
    // which show that the next line starts with the graph's name again.
    EXPECT_EQ(stream_text(&stream).substr(0, 76),
              "global_life,0.000000,2.000000,0,0.000000,0.000000,350.000000,1.300000\nglobal");
    fyr__graph_nodes_to_text(&stream, spark, life, false);
    // With false the lines carry no graph name, so the second node's line must begin with its
    // frame, directly after the first newline. If the line were not found the check would fail,
    // because the right side is then not the same position.
    EXPECT_EQ(stream_text(&stream).find("1000.000000,0.500000,1,700.000000,0.600000,1200.000000,0.400000\n"),
              stream_text(&stream).find('\n') + 1);
    fyr__stream_free(&stream);
}

}  // namespace
