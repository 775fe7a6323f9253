// The property dictionary: its keys, their data type codes and lookups.
#include <cstring>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include <sparkweave/sparkweave.h>

namespace {

// Checks the property dictionary, a map from key text to a data type code, against fixed counts
// and sample keys. The fixture only zeroes the dictionary, so each test chooses when
// fyr__init_property_dictionary fills it, and one looks at it before that. The first test compares
// the filled map with the registration table, the second probes exact spellings, and the third
// adds a key on top.
class DictionaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        fyr_InitialiseMemory(64ull << 20);
        memset(&dictionary, 0, sizeof(dictionary));
    }
    void TearDown() override { fyr__storage_map_free(&dictionary.map); }
    // Gives FYR_INVALID_INDEX for a key that is not there; code 0 is a real type, so it cannot
    // stand for a miss.
    u32 type(const char *key) { return fyr__get_property_type(&dictionary, key); }
    fyr_property_dictionary dictionary;
};

TEST_F(DictionaryTest, Holds303KeysWithTheirCodes) {
    fyr__init_property_dictionary(&dictionary);
    EXPECT_EQ(dictionary.filled, 1u);
    ASSERT_EQ(fyr__storage_map_size(&dictionary.map), 303u);
    std::map<u32, u32> by_code;
    for (u32 i = 0; i < fyr__storage_map_size(&dictionary.map); ++i) {
        by_code[*fyr__storage_map_at<u32>(&dictionary.map, i)]++;
    }
    const std::map<u32, u32> expected = {{0, 1}, {1, 13}, {2, 46}, {3, 68}, {5, 58},
                                         {7, 3}, {8, 2},  {9, 1},  {10, 99}, {11, 12}};
    // Whole maps are compared, so a key with an unlisted code such as 4 or 6 fails too. The counts
    // add up to 303.
    EXPECT_EQ(by_code, expected);

    // The table: 306 registrations; a key met again repeats its code.
    u32 rows = 0;
    const fyr_property_key *table = fyr__property_key_table(&rows);
    ASSERT_EQ(rows, 306u);
    std::map<std::string, u32> seen;
    std::multiset<std::string> repeated;
    for (u32 i = 0; i < rows; ++i) {
        auto found = seen.find(table[i].key);
        if (found != seen.end()) {
            repeated.insert(table[i].key);
            EXPECT_EQ(found->second, table[i].type) << table[i].key;
        }
        seen[table[i].key] = table[i].type;
        EXPECT_EQ(type(table[i].key), table[i].type) << table[i].key;
    }
    // 306 rows less three repeats leave the 303 keys above. A multiset would list a key twice if
    // it came a third time.
    EXPECT_EQ(repeated, (std::multiset<std::string>{"animation_flags", "name", "total_sprites"}));
}

TEST_F(DictionaryTest, KeysMatchByteForByte) {
    fyr__init_property_dictionary(&dictionary);
    struct Case {
        const char *key;
        u32 type;
    };
    // Some keys are registered in two spellings, such as global_overal_scale and
    // global_overall_scale, but overtime_velocity_turbulance is known only in this form.
    const Case cases[] = {
        {"name", 0},
        {"total_sprites", 2},
        {"animation_flags", 2},
        {"spawn_location_source", 5},
        {"extra_frames_count", 1},
        {"sprite_data_extra_frames_count", 2},
        {"global_overal_scale", 10},
        {"global_overall_scale", 10},
        {"overtime_overal_scale", 10},
        {"overtime_overall_scale", 10},
        {"overtime_velocity_turbulance", 10},
        {"overtime_direction_turbulance", 10},
        {"transform_translate_z", 11},
        {"image_hash", 7},
        {"paired_emitter_hash", 7},
        {"path_hash", 7},
        {"min_corner", 8},
        {"handle", 9},
        {"preview_attach_effect_to_camera", 5},
        {"camera_ray_offset", 3},
        {"Name", FYR_INVALID_INDEX},
        {"name ", FYR_INVALID_INDEX},
        {" name", FYR_INVALID_INDEX},
        {"", FYR_INVALID_INDEX},
        {"overtime_velocity_turbulence", FYR_INVALID_INDEX},
        {"color", FYR_INVALID_INDEX},
    };
    for (const Case &c : cases) EXPECT_EQ(type(c.key), c.type) << '"' << c.key << '"';
    // A key given with a length is looked up by those bytes only.
    EXPECT_EQ(fyr__get_property_type(&dictionary, "name=x", 4), 0u);
}

TEST_F(DictionaryTest, UnfilledDictionaryKnowsNothingAndSettingsKeysAddOn) {
    EXPECT_EQ(dictionary.filled, 0u);
    EXPECT_EQ(type("name"), FYR_INVALID_INDEX);
    EXPECT_EQ(type("blend_mode"), FYR_INVALID_INDEX);
    fyr__init_property_dictionary(&dictionary);
    fyr__add_property_key(&dictionary, "path_node_color", fyr_data_type_color);
    // No key of the filled table has code 6; the added one is the first, and makes 303 + 1 = 304
    // entries.
    EXPECT_EQ(type("path_node_color"), 6u);
    EXPECT_EQ(fyr__storage_map_size(&dictionary.map), 304u);
}

}  // namespace
