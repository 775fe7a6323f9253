// The editor's settings: the defaults of every key, the key types, reading a
// damaged "config.cfg", the save and load round trip, and a failed save.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "editor/shell/settings.h"
#include "../sparkweave/test_files.h"
#include "support/editor_test.h"

namespace {

using fyr_editor::Editor;
using fyr_editor::SettingDefault;
using fyr_editor_test::EditorTest;
using fyr_editor_test::TempFolder;

std::vector<SettingDefault> Table() {
    u32 count = 0;
    const SettingDefault *rows = fyr_editor::SettingDefaults(&count);
    return std::vector<SettingDefault>(rows, rows + count);
}

// A value a key should hold: a number (int, float, bool, colour) or a text.
struct Value {
    f64 number;
    std::string text;
};

// Compares an entry with the value its row's type says it holds.
void ExpectEntry(const fyr_data_entry *entry, const SettingDefault &row, const Value &value) {
    SCOPED_TRACE(row.key);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->key.data, row.key);
    EXPECT_EQ(entry->type, (i32)row.type);
    switch (row.type) {
    case fyr_data_type_string: EXPECT_EQ(std::string(entry->text.data), value.text); break;
    case fyr_data_type_int: EXPECT_EQ(entry->integer, (i32)value.number); break;
    case fyr_data_type_float: EXPECT_EQ(entry->real, (f32)value.number); break;
    case fyr_data_type_bool: EXPECT_EQ(entry->flag, value.number != 0.0 ? 1 : 0); break;
    case fyr_data_type_color: EXPECT_EQ(entry->colour, (u32)value.number); break;
    default: ADD_FAILURE() << "type " << row.type;
    }
}

class SettingsTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        ASSERT_FALSE(folder.Path().empty());
        editor->user_folder.Set(folder.Path().c_str());
        editor->settings_path.Set(folder.File("config.cfg").c_str());
    }
    void TearDown() override { FreeEditor(editor.get()); }

    static void FreeEditor(Editor *record) {
        record->FreeSettings();
        record->user_folder.Free();
        record->settings_path.Free();
    }

    // Loads without the message of a file that does not open.
    static bool Load(Editor *record) {
        testing::internal::CaptureStdout();
        const bool loaded = record->LoadSettings();
        testing::internal::GetCapturedStdout();
        return loaded;
    }

    // What the table says each key holds after SetDefaultSettings.
    Value Default(const SettingDefault &row) const {
        return {row.number, row.in_user_folder ? folder.Path() + row.text : std::string(row.text)};
    }

    // Every entry by position is the table's key with `values[key]`, or the
    // key's default.
    void ExpectSettings(const std::map<std::string, Value> &values) {
        const std::vector<SettingDefault> table = Table();
        ASSERT_EQ(fyr__storage_map_size(&editor->settings), table.size());
        for (u32 i = 0; i < table.size(); ++i) {
            const auto changed = values.find(table[i].key);
            ExpectEntry(fyr__storage_map_at<fyr_data_entry>(&editor->settings, i), table[i],
                        changed != values.end() ? changed->second : Default(table[i]));
        }
    }

    TempFolder folder;
};

TEST_F(SettingsTest, MissingFileGivesEveryDefaultAndEveryKeyIsTyped) {
    const std::vector<SettingDefault> table = Table();
    ASSERT_EQ(table.size(), 68u);
    u32 editor_typed = 0;
    for (const SettingDefault &row : table) editor_typed += row.typed_by_editor;
    EXPECT_EQ(editor_typed, 54u);

    editor->SetDefaultSettings();
    EXPECT_FALSE(Load(editor.get()));
    ExpectSettings({});
    EXPECT_STREQ(fyr__get_data_string(&editor->settings, "load_last_file_path"),
                 (folder.Path() + "Effects.fyr").c_str());

    // Spot checks of the table itself, the keys whose types were in doubt
    // among them.
    const struct {
        const char *key;
        u32 type;
        f64 number;
    } spots[] = {
        {"only_play_selected_emitter", fyr_data_type_bool, 0},
        {"window_maximised", fyr_data_type_bool, 1},
        {"path_node_color", fyr_data_type_color, 0xFFFF00FFu},
        {"path_line_color", fyr_data_type_color, 0xFFFF00FFu},
        {"background_color_red", fyr_data_type_float, 0.094},
        {"autoplay_effect", fyr_data_type_int, -1},
        {"camera_pitch", fyr_data_type_float, -30},
        {"sprite_data_tab_use_compute", fyr_data_type_int, 1},
    };
    for (const auto &spot : spots) {
        ExpectEntry(fyr__get_data_entry(&editor->settings, spot.key), {spot.key, spot.type, 0, "", 0, 0},
                    {spot.number, ""});
    }

    // Every key is typed as the table says: the editor's keys are new to the
    // library's dictionary, and the library already gives its own keys the
    // table's type, so no registration re-types a key of the library.
    fyr_property_dictionary library = {};
    fyr__init_property_dictionary(&library);
    EXPECT_EQ(fyr__storage_map_size(&editor->setting_types.map), FYR_PROPERTY_KEYS + 54u);
    EXPECT_EQ(editor->setting_types.filled, 1u);
    for (const SettingDefault &row : table) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(fyr__get_property_type(&editor->setting_types, row.key), row.type);
        EXPECT_EQ(fyr__get_property_type(&library, row.key), row.typed_by_editor ? FYR_INVALID_INDEX : row.type);
    }
    fyr__storage_map_free(&library.map);

    // Loading again neither refills nor grows the dictionary.
    EXPECT_FALSE(Load(editor.get()));
    EXPECT_EQ(fyr__storage_map_size(&editor->setting_types.map), FYR_PROPERTY_KEYS + 54u);
}

// Unknown keys, values of the wrong type or out of range, CR LF line ends and
// an over-long line: only well-formed values of known keys replace defaults.
TEST_F(SettingsTest, DamagedFileChangesOnlyItsValidValues) {
    editor->SetDefaultSettings();
    editor->settings_path.Set(FYR_TEST_DATA_DIR "/editor/config_cases.cfg");
    ASSERT_TRUE(Load(editor.get()));
    ExpectSettings({
        {"path_node_color", {4294902015.0, ""}},
        {"window_height", {900, ""}},                        // CR LF
        {"recent1", {0, "/home/me/effects/fire.fyr"}},       // CR LF
        {"preview_zoom", {2.5, ""}},                         // spaces round the number
        {"camera_fov", {75, ""}},                            // typed by the library
        {"show_tool_tips", {0, ""}},                         // after the over-long line
    });
    EXPECT_EQ(fyr__get_data_entry(&editor->settings, "unknown_setting"), nullptr);

    // Red is the lowest byte: 4294902015 is opaque magenta.
    const u32 colour = fyr__get_data_entry(&editor->settings, "path_node_color")->colour;
    const f32 components[4] = {(colour & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f,
                               ((colour >> 16) & 0xFF) / 255.0f, (colour >> 24) / 255.0f};
    EXPECT_EQ(components[0], 1.0f);
    EXPECT_EQ(components[1], 0.0f);
    EXPECT_EQ(components[2], 1.0f);
    EXPECT_EQ(components[3], 1.0f);
}

TEST_F(SettingsTest, SavedSettingsLoadBackIntoAFreshRecord) {
    const std::vector<SettingDefault> table = Table();
    editor->SetDefaultSettings();
    // A value unlike its default for every key, so that each must be read
    // back to compare equal (floats in steps that print exactly).
    std::map<std::string, Value> changed;
    for (u32 i = 0; i < table.size(); ++i) {
        const SettingDefault &row = table[i];
        Value value = {0, ""};
        switch (row.type) {
        case fyr_data_type_string:
            // Paths may hold "=" and run past 255 characters.
            value.text = std::string("/home/me/a=b/") + std::string(300, 'd') + "/" + row.key + ".fyr";
            break;
        case fyr_data_type_int: value.number = row.number - 1000 - i; break;
        case fyr_data_type_float: value.number = -0.5 - 0.25 * i; break;
        case fyr_data_type_bool: value.number = row.number != 0.0 ? 0 : 1; break;
        case fyr_data_type_color: value.number = 0x80402010u + i; break;
        }
        ASSERT_TRUE(value.number != row.number || value.text != row.text) << row.key;
        changed[row.key] = value;
        switch (row.type) {
        case fyr_data_type_string: fyr__set_data_value_string(&editor->settings, row.key, value.text.c_str()); break;
        case fyr_data_type_int: fyr__set_data_value_int(&editor->settings, row.key, (i32)value.number); break;
        case fyr_data_type_float: fyr__set_data_value_float(&editor->settings, row.key, (f32)value.number); break;
        case fyr_data_type_bool: fyr__set_data_value_bool(&editor->settings, row.key, (u8)value.number); break;
        case fyr_data_type_color: fyr__set_data_value_color(&editor->settings, row.key, (u32)value.number); break;
        }
    }
    ASSERT_TRUE(editor->SaveSettings());

    // One key=value line per key, in table order.
    std::istringstream lines(fyr_test::read_file(folder.File("config.cfg")));
    std::string line;
    u32 line_count = 0;
    while (std::getline(lines, line)) {
        ASSERT_LT(line_count, table.size()) << line;
        EXPECT_EQ(line.rfind(std::string(table[line_count].key) + "=", 0), 0u) << line;
        EXPECT_EQ(line.find('\r'), std::string::npos) << line;
        ++line_count;
    }
    EXPECT_EQ(line_count, table.size());

    auto fresh = std::make_unique<Editor>();
    fresh->settings_path.Set(folder.File("config.cfg").c_str());
    fresh->SetDefaultSettings();
    ASSERT_TRUE(Load(fresh.get()));
    editor.swap(fresh);  // ExpectSettings reads `editor`
    ExpectSettings(changed);
    FreeEditor(fresh.get());
}

// Whether the settings file cannot be created, or its folder cannot be
// written, saving reports false and an existing file keeps its bytes.
TEST_F(SettingsTest, FailedSaveLeavesTheFileAsItWas) {
    editor->SetDefaultSettings();
    editor->settings_path.Set(folder.File("missing/config.cfg").c_str());
    testing::internal::CaptureStdout();
    EXPECT_FALSE(editor->SaveSettings());
    testing::internal::GetCapturedStdout();

    // Others may enter the test folder; the locked folder is theirs to read
    // but not to write. Root writes anywhere, so the save runs in a child
    // that gives up root first.
    ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);
    const std::string locked = folder.File("locked/");
    ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
    const std::string previous = "window_width=1280\nrecent1=/home/me/kept.fyr\n";
    fyr_test::write_file(locked + "config.cfg", previous);
    ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
    editor->settings_path.Set((locked + "config.cfg").c_str());
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
            _exit(editor->SaveSettings() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(fyr_test::read_file(locked + "config.cfg"), previous);
    EXPECT_EQ(fyr_editor_test::FolderNames(locked), std::vector<std::string>{"config.cfg"});
    chmod(locked.c_str(), 0755);
}

}  // namespace
