// Sprite data files: the "data.txt" description of an animation manager
// (effect blocks with their frames, emitter blocks, image lines), the
// numbering of its shapes' frames, the table entries, and the frame bounds
// that an empty frame must not turn into an infinite box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "effect_tree_fixture.h"
#include "library_text.h"
#include "sprite_data_text.h"
#include "sparkweave/sparkweave.h"
#include "sparkweave/files/sprite_data_file.h"

namespace {

using fyr_test::count_lines;
using fyr_test::value_after;

// The check holds when the last line feed is the final character. For text without one, rfind
// gives npos and npos + 1 wraps to 0, so empty text passes and unterminated text fails.
std::vector<std::string> lines_of(const std::string &text) {
    EXPECT_EQ(text.rfind('\n') + 1, text.size()) << "the text ends with a line feed";
    return fyr_test::text_lines(text);
}

// The stream starts zeroed as an empty buffer for the writer. Its contents are copied into the
// string before it is freed, so the result does not depend on the stream.
std::string text_of(fyr_animation_manager *manager) {
    fyr_stream stream;
    memset(&stream, 0, sizeof(stream));
    fyr__write_sprite_data_text(manager, &stream);
    std::string text = fyr_test::stream_text(&stream);
    fyr__stream_free(&stream);
    return text;
}

// Managers made through manager() are owned by the fixture and freed at teardown, so tests must
// not free them. Stages go through keep_stage, which leaves them to the base fixture.
class SpriteDataFileTest : public fyr_test::OwnLibraryTest {
  protected:
    void TearDown() override {
        // Managers are freed before the base teardown, while the library and stages they recorded
        // from are still there.
        for (fyr_animation_manager *m : managers) fyr_FreeAnimationManager(m);
        OwnLibraryTest::TearDown();
    }

    fyr_animation_manager *manager() {
        fyr_animation_manager *m = fyr_CreateAnimationManager(10, 100000);
        EXPECT_NE(m, nullptr);
        managers.push_back(m);
        return m;
    }

    // An effect of one enabled emitter that spawns steadily, as the sprite
    // data tests record it.
    fyr_effect_descriptor *effect(const char *name) {
        fyr_effect_descriptor *e = fyr__add_effect(library, name);
        fyr_test::make_steady_emitter(fyr_test::add_particle_emitter(e, "emitter"));
        // A fixed seed keeps the recording repeatable from run to run.
        fyr__get_sprite_data_settings(e)->seed = 77;
        return e;
    }

    fyr_stage *stage() {
        fyr_stage_info info;
        fyr_CreateStageInfo(&info, 0);
        return keep_stage(&info);
    }

    std::vector<fyr_animation_manager *> managers;
};

// Records two effects and follows the text block by block. Values that depend on the recording are
// checked by their key prefix or against other values in the same text, so a change in sprite
// counts does not break the test.
TEST_F(SpriteDataFileTest, EffectsAreDescribedInTheOrderTheyWereAdded) {
    fyr_effect_descriptor *burst = effect("Burst");
    fyr_effect_descriptor *spark = effect("Spark");
    fyr_stage *s = stage();
    fyr_animation_manager *m = manager();
    ASSERT_TRUE(fyr_AddSpriteDataToAnimationManager(m, burst, s, {0, 0, 0}, nullptr));
    ASSERT_TRUE(fyr_AddSpriteDataToAnimationManager(m, spark, s, {0, 0, 0}, nullptr));
    // A path hash above 32 bits is written whole.
    fyr__storage_map_at<fyr_sprite_data_info>(&m->effects, 1)->path_hash = 0x123456789ABCDEF0ull;

    const std::vector<std::string> lines = lines_of(text_of(m));
    ASSERT_EQ(count_lines(lines, "16776979"), 2u);
    ASSERT_EQ(count_lines(lines, "16776980"), 2u);
    const size_t second = std::find(lines.begin() + 1, lines.end(), "16776979") - lines.begin();
    EXPECT_EQ(lines[0], "16776979");
    EXPECT_EQ(lines[1], "name=Burst");
    EXPECT_EQ(lines[second + 1], "name=Spark");
    EXPECT_EQ(lines[second + 2], "path_hash=1311768467463790320");
    EXPECT_EQ(lines[second + 3].compare(0, 25, "frames_after_compression="), 0);
    // The key lines in their order.
    const char *keys[] = {"name", "path_hash", "frames_after_compression", "real_frames", "frame_count",
                          "animation_length_in_time", "total_sprites", "total_memory_for_sprites", "start_offset",
                          "total_ribbons", "total_memory_for_ribbons", "ribbon_start_offset",
                          "ribbon_segment_start_offset", "ribbon_property_start", "ribbon_property_count", "flags",
                          "animation_flags"};
    for (u32 k = 0; k < 17; ++k) EXPECT_EQ(lines[1 + k].substr(0, lines[1 + k].find('=')), keys[k]) << k;

    // The second effect's sprites follow the first's.
    const std::string first_total = value_after(lines, 0, "total_sprites");
    // A total of zero would let the offset check below pass even if the second effect started at
    // the beginning of the table.
    EXPECT_NE(first_total, "0");
    EXPECT_EQ(value_after(lines, second, "start_offset"), first_total);
    EXPECT_EQ(lines[second + 18], "16776981");
    EXPECT_EQ(lines[second + 19], "16776983");
    // The length is 13 characters for "index_offset,", then the digits, then one comma. For a
    // total of 120 that is 17 characters, and the closing comma keeps 1205 from matching.
    EXPECT_EQ(lines[second + 20].compare(0, 13 + first_total.size() + 1, "index_offset," + first_total + ","), 0)
        << lines[second + 20];

    // One frame block per frame, no ribbon lines, then one emitter block
    // per emitter, the (empty) image block and the end code.
    const u32 frames = (u32)std::stoul(value_after(lines, 0, "frame_count")) +
                       (u32)std::stoul(value_after(lines, second, "frame_count"));
    EXPECT_EQ(count_lines(lines, "16776981"), frames);
    EXPECT_EQ(count_lines(lines, "16776982"), frames);
    EXPECT_EQ(count_lines(lines, "16776991"), 0u);
    EXPECT_EQ(count_lines(lines, "16776993"), 0u);
    EXPECT_EQ(count_lines(lines, "16776962"), 2u);
    // With no shapes registered, the image block's opening and closing codes sit next to each
    // other, followed by the end code.
    const std::vector<std::string> tail(lines.end() - 3, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"16776966", "16776967", "16776972"}));
    // Finds the first emitter block, which belongs to the first effect, so its start_frame_index
    // can be expected to be exactly 0.
    const size_t emitter = std::find(lines.begin(), lines.end(), "16776962") - lines.begin();
    EXPECT_EQ(lines[emitter + 1].compare(0, 17, "animation_frames="), 0);
    EXPECT_EQ(lines[emitter + 2].compare(0, 6, "flags="), 0);
    EXPECT_EQ(lines[emitter + 3].compare(0, 7, "handle="), 0);
    EXPECT_EQ(lines[emitter + 4], "start_frame_index=0");
    EXPECT_EQ(lines[emitter + 5].compare(0, 17, "color_ramp_index="), 0);
    EXPECT_EQ(lines[emitter + 6], "16776963");
}

TEST_F(SpriteDataFileTest, ShapesAreNumberedByWholeFramesAndListedAsImageLines) {
    fyr_animation_manager *m = manager();
    // The fractional count is cut down, not rounded: 2.7 takes up two frames. The running starts
    // are 0, then 0 + 1 = 1, then 1 + 4 = 5, then 5 + 2 = 7.
    const f32 frame_counts[] = {1.0f, 4.0f, 2.7f, 1.0f};
    const char *names[] = {"a.png", "b.png", "c.png", "d.png"};
    for (u32 i = 0; i < 4; ++i) {
        fyr_image_record image;
        // Zeroing first gives the fields not set below a known value.
        memset(&image, 0, sizeof(image));
        fyr__str_set(&image.name, names[i]);
        image.frame_count = frame_counts[i];
        image.width = 16.0f;
        image.height = 8.0f;
        image.alpha_map = i == 1;
        // The hashes also lie above the 32-bit limit of 4294967296, so the text shows whether they
        // are written whole.
        image.image_hash = 5000000000ull - i;  // registration order, not key order
        fyr__storage_map_insert<fyr_image_record>(&m->shapes, image.image_hash, image);
    }
    // The first frame of each shape depends on the counts of those before it, so numbering runs
    // after the last insert.
    fyr__number_animation_manager_shapes(m);
    const u32 first_frames[] = {0, 1, 5, 7};
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(fyr__storage_map_at<fyr_image_record>(&m->shapes, i)->first_shape_index, first_frames[i]) << i;
    // No effect was added, so the text starts straight at the image block. The 2.7 count is
    // written as 2, and the sixth field is 1 just for b.png, the shape with alpha_map set.
    EXPECT_EQ(text_of(m),
              "16776966\n"
              "a.png,0,1,16,8,0,5000000000\n"
              "b.png,0,4,16,8,1,4999999999\n"
              "c.png,0,2,16,8,0,4999999998\n"
              "d.png,0,1,16,8,0,4999999997\n"
              "16776967\n16776972\n");
}

// Covers an empty manager with a save and load round trip, then a recorded one. The four table
// entries are expected in both cases, so a reader can look them up by name without first asking
// whether there is data.
TEST_F(SpriteDataFileTest, TableEntriesAreWrittenEvenWhenEmpty) {
    const char *tables[] = {"sprite_data", "ribbon_data", "ribbon_segment_data", "ribbon_properties"};
    {
        fyr_package *package = fyr__create_package("");
        ASSERT_TRUE(fyr__add_sprite_data_table_entries(package, manager()));
        ASSERT_EQ(fyr__storage_map_size(&package->entries), 4u);
        for (u32 i = 0; i < 4; ++i) {
            const fyr_package_entry *entry = fyr__storage_map_at<fyr_package_entry>(&package->entries, i);
            EXPECT_STREQ(entry->name.data, tables[i]);
            EXPECT_EQ(entry->data.size, 0u);
        }
        // Empty entries read back as empty entries.
        fyr_stream *image = fyr__save_package_to_memory(package);
        fyr_package *copy = fyr__create_package("");
        // Zero is the success result of loading.
        ASSERT_EQ(fyr__load_package_from_memory(image, copy), 0u);
        for (const char *name : tables) {
            fyr_package_entry *entry = fyr__get_package_entry(copy, name);
            ASSERT_NE(entry, nullptr) << name;
            EXPECT_EQ(entry->size, 0u) << name;
        }
        // The copy, the saved image and the source package are separate allocations, and each is
        // released here.
        fyr_FreePackage(copy);
        fyr__free_stream(image);
        fyr_FreePackage(package);
    }
    // A recorded effect: its colour ramp page first, then the tables with
    // the manager's bytes.
    fyr_animation_manager *m = manager();
    ASSERT_TRUE(fyr_AddSpriteDataToAnimationManager(m, effect("Burst"), stage(), {0, 0, 0}, nullptr));
    // The entry positions checked below rely on there being exactly one colour ramp page: one page
    // plus four tables gives five entries, with the tables starting at index 1.
    ASSERT_EQ(m->color_ramps.pages.count, 1u);
    fyr_package *package = fyr__create_package("");
    ASSERT_TRUE(fyr__add_sprite_data_table_entries(package, m));
    ASSERT_EQ(fyr__storage_map_size(&package->entries), 5u);
    const fyr_package_entry *ramp = fyr__storage_map_at<fyr_package_entry>(&package->entries, 0);
    EXPECT_STREQ(ramp->name.data, "color_ramp_0");
    ASSERT_EQ(ramp->data.size, 524288u);
    const fyr_color_ramp_page *page = fyr__vector_at<fyr_color_ramp_page>(&m->color_ramps.pages, 0);
    EXPECT_EQ(memcmp(ramp->data.data, page->pixels, 524288), 0);
    const fyr_package_entry *sprites = fyr__storage_map_at<fyr_package_entry>(&package->entries, 1);
    EXPECT_STREQ(sprites->name.data, "sprite_data");
    ASSERT_GT(m->sprites.count, 0u);
    // Each sprite takes 48 bytes in the table, so 100 sprites would give 4800. The multiplication
    // is done in 64 bits.
    ASSERT_EQ(sprites->data.size, (u64)m->sprites.count * 48);
    EXPECT_EQ(memcmp(sprites->data.data, m->sprites.data, sprites->data.size), 0);
    // The recorded effect has no ribbons, so the three ribbon tables stay empty while their
    // entries are still present.
    for (u32 i = 2; i < 5; ++i)
        EXPECT_EQ(fyr__storage_map_at<fyr_package_entry>(&package->entries, i)->data.size, 0u) << i;
    fyr_FreePackage(package);
}

TEST(SpriteFrameBounds, EmptyOrBrokenFramesGetAZeroBox) {
    // Largest minimum with lowest maximum is where a min/max fold starts, so this pair stands for
    // a frame in which no sprite was folded in.
    const f32 big = std::numeric_limits<f32>::max();
    const f32 inf = std::numeric_limits<f32>::infinity();
    // Inputs with the expected centre and radius. For "a box" the centre is the midpoint, ((-1 +
    // 3) / 2, (0 + 4) / 2, (2 + 2) / 2) = (1, 2, 2), and the radius is the half diagonal: half
    // sizes 2, 2 and 0 give sqrt(4 + 4 + 0) = sqrt(8). A single inverted or non-finite axis is
    // enough to zero the whole box.
    struct Case {
        const char *what;
        f32 min[3], max[3];
        f32 center[3];
        f32 radius;
    } cases[] = {
        {"a box", {-1, 0, 2}, {3, 4, 2}, {1, 2, 2}, std::sqrt(8.0f)},
        {"one point", {5, 5, 5}, {5, 5, 5}, {5, 5, 5}, 0},
        {"nothing folded", {big, big, big}, {-big, -big, -big}, {0, 0, 0}, 0},
        {"one axis inverted", {0, 2, 0}, {1, 1, 1}, {0, 0, 0}, 0},
        {"infinite", {-inf, 0, 0}, {1, 1, 1}, {0, 0, 0}, 0},
        {"not a number", {NAN, 0, 0}, {1, 1, 1}, {0, 0, 0}, 0},
    };
    for (const Case &c : cases) {
        fyr_sprite_data_frame frame;
        // The frame is filled with a nonzero pattern, so a zero found later must have been written
        // by the call, and a field it does not touch can be recognised.
        memset(&frame, 0xAB, sizeof(frame));
        fyr__set_sprite_frame_bounds(&frame, c.min, c.max);
        // A positive radius marks a usable box, but a single point is usable too and has radius 0,
        // so it is picked out by its name. Renaming that case would break this test.
        const bool valid = c.radius > 0 || std::string(c.what) == "one point";
        for (u32 a = 0; a < 3; ++a) {
            EXPECT_EQ(frame.min_corner[a], valid ? c.min[a] : 0.0f) << c.what;
            EXPECT_EQ(frame.max_corner[a], valid ? c.max[a] : 0.0f) << c.what;
            EXPECT_FLOAT_EQ(frame.center[a], c.center[a]) << c.what;
        }
        EXPECT_FLOAT_EQ(frame.radius, c.radius) << c.what;
        // The sprite counts are left alone.
        EXPECT_EQ(frame.total_sprites, 0xABABABABu) << c.what;
    }
}

}  // namespace
