// Settings from "config.cfg" within the ranges the editor's controls offer:
// each bad value of a ranged key becomes the value the editor uses and
// saves, and the stored window is placed within the monitor's work area.
#include <cmath>
#include <limits>
#include <string>

#include "editor/shell/settings.h"
#include "support/editor_test.h"

namespace {

using fyr_editor::ClampSettingsToRanges;
using fyr_editor::PlaceWindow;
using fyr_editor::WindowRect;
using fyr_editor_test::EditorTest;

constexpr f64 kNaN = std::numeric_limits<f64>::quiet_NaN();
constexpr f64 kInfinity = std::numeric_limits<f64>::infinity();

class SettingsRangesTest : public EditorTest {
protected:
    // Each test here fills the settings through SetDefaultSettings, and they are released after
    // it.
    void TearDown() override { editor->FreeSettings(); }
};

TEST_F(SettingsRangesTest, BadValuesAreBroughtIntoTheirControlsRange) {
    // A finite value beyond a limit moves to that limit: 0.01 becomes 0.5 and 1000 becomes 3 for
    // dpi_factor. NaN and the infinities have no nearest sensible value and take the default, so
    // an infinite updates_per_second becomes 60 and not 240. Rows with equal numbers must pass
    // unchanged.
    const struct {
        const char *key;
        f64 stored;
        f64 used;
    } cases[] = {
        {"dpi_factor", 0.01, 0.5},   {"dpi_factor", 1000, 3},          {"dpi_factor", kNaN, 1},
        {"dpi_factor", -kInfinity, 1}, {"dpi_factor", 1.3, 1.3},
        {"updates_per_second", 0.0001, 10}, {"updates_per_second", 1e9, 240}, {"updates_per_second", 120, 120},
        {"updates_per_second", kInfinity, 60},
        {"preview_zoom", 0, 0.25},   {"preview_zoom", 50, 5},
        {"background_color_red", -3, 0}, {"background_image_tint_blue", 7, 1},
        {"background_image_scale_x", 0, 0.01}, {"background_image_offset_y", -1e30, -100000},
        {"camera_mouse_sensitivity", -1, 0}, {"path_node_scale", 1e6, 1000}, {"path_line_size", 25, 20},
        // Integers; a choice outside the menu's set falls back to the default.
        {"update_mode", 7, 2},       {"update_mode", -1, 2},           {"update_mode", 0, 0},
        {"preview_texture_scale", 5, 1}, {"preview_texture_scale", 4, 4},
        {"autoplay_effect", -1000, -1}, {"autoplay_effect", 2147483647, 10}, {"autoplay_effect", 5, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + std::to_string(c.stored));
        // Every round starts from the defaults, so the key under test is the only one that can be
        // changed and the count is 0 or 1.
        editor->SetDefaultSettings();
        fyr_data_entry *entry = fyr__get_data_entry(&editor->settings, c.key);
        ASSERT_NE(entry, nullptr);
        // The entry's own type decides which field holds the number, so the test writes and reads
        // the same one.
        const bool real = entry->type == fyr_data_type_float;
        if (real) entry->real = (f32)c.stored;
        else entry->integer = (i32)c.stored;
        testing::internal::CaptureStderr();
        const u32 changed = ClampSettingsToRanges(&editor->settings, "config.cfg");
        const std::string message = testing::internal::GetCapturedStderr();
        // NaN equals nothing, so its row counts as changed, as it should.
        const bool kept = c.stored == c.used;
        EXPECT_EQ(changed, kept ? 0u : 1u);
        EXPECT_EQ(message.empty(), kept) << message;
        if (!kept) {
            // Searching backwards from position 0 can match only at the start, so the message must
            // begin with the file name and the key.
            EXPECT_EQ(message.rfind(std::string("config.cfg: ") + c.key + "=", 0), 0u) << message;
        }
        if (real) {
            // Both sides go through a float: 1.3 as a float differs from 1.3 as a double, and
            // comparing those would fail.
            EXPECT_EQ(entry->real, (f32)c.used);
        } else {
            EXPECT_EQ(entry->integer, (i32)c.used);
        }
    }
}

// Every ranged key is a number of the settings table whose default lies in
// its range, so the defaults pass unchanged.
TEST_F(SettingsRangesTest, DefaultsLieInTheirRanges) {
    u32 count = 0;
    const fyr_editor::SettingRange *ranges = fyr_editor::SettingRanges(&count);
    // An empty table would let the loop below pass without checking anything.
    ASSERT_GT(count, 0u);
    for (u32 i = 0; i < count; ++i) {
        SCOPED_TRACE(ranges[i].key);
        const fyr_editor::SettingDefault *row = fyr_editor::FindSettingDefault(ranges[i].key);
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(row->type == fyr_data_type_float || row->type == fyr_data_type_int);
        // The limits are inclusive, so a default may lie exactly on one of them.
        EXPECT_LE(ranges[i].low, row->number);
        EXPECT_GE(ranges[i].high, row->number);
    }
    editor->SetDefaultSettings();
    EXPECT_EQ(ClampSettingsToRanges(&editor->settings, "config.cfg"), 0u);
}

// The first start finds no "config.cfg": the defaults stand, and nothing is
// said about it.
TEST_F(SettingsRangesTest, FirstStartLoadsNoFileAndSaysNothing) {
    fyr_editor_test::TempFolder folder;
    // The temporary folder is new and empty, so the path is valid but no file is there.
    editor->settings_path.Set(folder.File("config.cfg").c_str());
    editor->SetDefaultSettings();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // A missing file is reported through the return value alone.
    EXPECT_FALSE(editor->LoadSettings());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    editor->settings_path.Free();
}

// The size is settled first, at least 320 by 200 and at most the area, and then the position is
// moved until the whole window lies inside. The order matters because the furthest allowed
// position depends on the final size.
TEST(WindowPlacementTest, StoredWindowIsPlacedWithinTheWorkArea) {
    const WindowRect area = {0, 30, 1920, 1050};  // a panel of 30 px along the top
    // For an 800 by 600 window the furthest position is x = 1920 - 800 = 1120 and y = 30 + 1050 -
    // 600 = 480. An area smaller than the minimum size wins over it, giving 300 by 150. An area of
    // zero size leaves the position alone and limits only the size: 100000 by 1 becomes 16384 by
    // 200. The lowest int is written as a subtraction because 2147483648 does not fit an int.
    const struct {
        const char *name;
        WindowRect stored, area, placed;
    } cases[] = {
        {"fits", {100, 100, 800, 600}, area, {100, 100, 800, 600}},
        {"too wide and tall", {0, 0, 100000, 34464}, area, {0, 30, 1920, 1050}},
        {"tiny", {10, 40, 1, 1}, area, {10, 40, 320, 200}},
        {"off to the right and below", {5000, 4000, 800, 600}, area, {1120, 480, 800, 600}},
        {"off to the left and above", {-3000, -2147483647 - 1, 800, 600}, area, {0, 30, 800, 600}},
        {"partly off", {1500, 900, 800, 600}, area, {1120, 480, 800, 600}},
        {"second monitor's area", {0, 0, 640, 480}, {1920, 0, 1280, 1024}, {1920, 0, 640, 480}},
        {"area smaller than the smallest window", {0, 0, 640, 480}, {0, 0, 300, 150}, {0, 0, 300, 150}},
        {"no monitor known", {-50, 9999, 100000, 1}, {0, 0, 0, 0}, {-50, 9999, 16384, 200}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The stored y can be the lowest int, so the placement must not overflow when it compares
        // edges.
        const WindowRect placed = PlaceWindow(c.stored, c.area);
        EXPECT_EQ(placed.x, c.placed.x);
        EXPECT_EQ(placed.y, c.placed.y);
        EXPECT_EQ(placed.width, c.placed.width);
        EXPECT_EQ(placed.height, c.placed.height);
    }
}

}  // namespace
