// Start-up without a window: the values start-up derives from the settings,
// the folders and the resources package's place, the settings steps over a
// real "config.cfg", the renderer log's rotation, and the teardown that gives
// every block back.
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <type_traits>

#include "../sparkweave/test_files.h"
#include "editor/shell/notifications.h"
#include "editor/shell/startup.h"
#include "support/editor_test.h"

namespace {

using fyr_editor::Editor;
using fyr_editor_test::EditorTest;
using fyr_editor_test::TempFolder;

// The record's member groups are plain data: value-initialising the record's
// members writes zero over every byte, whatever the memory held before.
TEST(StartupValues, ValueInitialisedMembersAreZeroEverywhere) {
    using fyr_editor::EditorMembers;
    // An aggregate has no constructor of its own, so `EditorMembers()` below zero-initialises the
    // whole object first. With a user-provided default constructor the same expression would run
    // that constructor instead, and bytes it skipped would keep their old content.
    static_assert(std::is_aggregate_v<EditorMembers>, "the member groups have no constructors");
    // The buffer is larger than the record by one alignment, because std::align may skip up to
    // alignof - 1 bytes to reach an aligned address and the record must still fit behind them.
    const auto memory = std::make_unique<unsigned char[]>(sizeof(EditorMembers) + alignof(EditorMembers));
    void *place = memory.get();
    size_t room = sizeof(EditorMembers) + alignof(EditorMembers);
    ASSERT_NE(std::align(alignof(EditorMembers), sizeof(EditorMembers), place, room), nullptr);
    // The fill pattern makes the test independent of the heap: fresh memory is often zero already,
    // which would let an uninitialised member pass unnoticed.
    memset(place, 0xA5, sizeof(EditorMembers));
    // The parentheses matter: `new (place) EditorMembers` without them would leave plain members
    // holding 0xA5.
    auto *members = new (place) EditorMembers();
    const auto *bytes = reinterpret_cast<const unsigned char *>(members);
    size_t nonzero = 0;
    // Each comparison adds 0 or 1, so the sum counts the bytes that are not zero, padding between
    // members included.
    for (size_t i = 0; i < sizeof(EditorMembers); ++i) nonzero += bytes[i] != 0;
    EXPECT_EQ(nonzero, 0u);
    // The unique_ptr owns only raw bytes and runs no destructor for an object placed in them, so
    // it is called by hand before the buffer goes.
    members->~EditorMembers();
}

// Five is a lower bound, not an offset: 4 is raised to 5, 5 and 100 stay, and a negative position
// such as -40 also becomes 5.
TEST(StartupValues, WindowYIsKeptAtLeastFiveDown) {
    const struct {
        i32 y, expected;
    } cases[] = {{0, 5}, {4, 5}, {5, 5}, {100, 100}, {-40, 5}};
    for (const auto &c : cases) EXPECT_EQ(fyr_editor::StartupWindowY(c.y), c.expected) << c.y;
}

// The index is the position of the scale among 1, 2 and 4, so 4 gives 2. Other values are not
// rounded to a neighbour: 3 and 8 both fall back to scale 1 with index 0.
TEST(StartupValues, PreviewTextureScaleOtherThanOneTwoOrFourBecomesOne) {
    const struct {
        i32 scale, expected_scale, expected_index;
    } cases[] = {{1, 1, 0}, {2, 2, 1}, {4, 4, 2}, {0, 1, 0}, {3, 1, 0}, {8, 1, 0}, {-1, 1, 0}};
    for (const auto &c : cases) {
        // Neither output is ever expected to be -7, so one that the function left unwritten fails
        // the check.
        i32 scale = -7, index = -7;
        fyr_editor::ChoosePreviewTextureScale(c.scale, &scale, &index);
        EXPECT_EQ(scale, c.expected_scale) << c.scale;
        EXPECT_EQ(index, c.expected_index) << c.scale;
    }
}

// The half is rounded down, so 7 processors give 3. Below four the answer stays 1, even for a
// count of 0, where plain halving would give no thread at all.
TEST(StartupValues, FirstRunSuggestsHalfTheProcessorsFromFourOn) {
    const struct {
        u32 processors, expected;
    } cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {7, 3}, {16, 8}};
    for (const auto &c : cases) EXPECT_EQ(fyr_editor::SuggestedThreadCount(c.processors), c.expected) << c.processors;
}

// Both kinds of separator are removed, and more than one at the end: the third folder ends in two
// backslashes once the escapes are read. An empty folder stays empty.
TEST(StartupValues, LogFolderLosesItsTrailingSeparators) {
    const struct {
        const char *folder, *expected;
    } cases[] = {{"./", "."}, {"/home/u/.local/share/FYREditor/", "/home/u/.local/share/FYREditor"},
                 {"C:\\Users\\u\\FYREditor\\\\", "C:\\Users\\u\\FYREditor"}, {"/a/b", "/a/b"}, {"", ""}};
    for (const auto &c : cases) EXPECT_EQ(fyr_editor::WithoutTrailingSeparators(c.folder), c.expected) << c.folder;
}

TEST(StartupValues, WindowTitleNamesTheVersion) {
    char title[fyr_editor::kWindowTitleSize];
    fyr_editor::FormatWindowTitle(title);
    EXPECT_STREQ(title, "Sparkweave Particle Editor Alpha 33");
}

// The package is always the program's own; `exe_folder` says whether it is
// there. A package in the working folder is never looked at.
TEST(StartupValues, ResourcesPackageIsLookedForBesideTheProgramOnly) {
    TempFolder program, work;
    ASSERT_FALSE(program.Path().empty());
    ASSERT_FALSE(work.Path().empty());
    // This decoy makes the test meaningful: a lookup relative to the working folder would find it
    // and report the package as present.
    fyr_test::write_file(work.File("resources.pkg"), "foreign");
    // The working folder belongs to the whole process, and `work` is deleted at the end of the
    // test, so the old one is put back for the tests that follow. The checks in between are
    // EXPECTs, which carry on after a failure and so still reach that step.
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(work.Path());

    // With no package beside the program only `exe_folder` is emptied; `package_path` still names
    // the place where it was looked for.
    fyr_editor::StartupFolders missing = fyr_editor::ChooseStartupFolders(program.Path(), "/u/FYREditor/");
    EXPECT_EQ(missing.exe_folder, "");
    EXPECT_EQ(missing.package_path, program.File("resources.pkg"));
    EXPECT_EQ(missing.user_folder, "/u/FYREditor/");

    fyr_test::write_file(program.File("resources.pkg"), "ours");
    // An empty user folder turns into "./", so file names can be appended to it directly.
    fyr_editor::StartupFolders present = fyr_editor::ChooseStartupFolders(program.Path(), "");
    EXPECT_EQ(present.exe_folder, program.Path());
    EXPECT_EQ(present.package_path, program.File("resources.pkg"));
    EXPECT_EQ(present.user_folder, "./");
    std::filesystem::current_path(saved);
}

// Runs the settings part of start-up on a record whose files lie in a temporary user folder, and
// compares the library's block count before and after each test, so a test that fills a new
// container also checks that teardown frees it.
class StartupSettingsTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        ASSERT_FALSE(user.Path().empty());
        // The registry of libraries grows once for good: take it out of
        // the count.
        fyr_FreeLibrary(fyr_CreateLibrary());
        blocks_before = fyr__get_allocator()->used_block_count;
    }
    void TearDown() override {
        editor->EditorTeardown();
        EXPECT_EQ(fyr__get_allocator()->used_block_count, blocks_before) << "teardown gives every block back";
    }

    // Start-up's settings steps, in their order, over `config` when given.
    void RunSettingsSteps(const std::string &exe_folder, const char *config, u32 processors) {
        if (config) fyr_test::write_file(user.File("config.cfg"), config);
        fyr_editor::SetEditorFolders(editor.get(), {exe_folder, user.Path(), exe_folder + "resources.pkg"});
        editor->SetDefaultSettings();
        fyr_editor::SetLastFileDefault(editor.get());
        testing::internal::CaptureStdout();  // the loader's note about a missing file
        editor->LoadSettings();
        testing::internal::GetCapturedStdout();
        fyr_editor::CacheStartupSettings(editor.get());
        first_run = fyr_editor::ApplyFirstRun(editor.get(), processors);
    }
    std::string Text(const char *key) const { return fyr__get_data_string(&editor->settings, key); }
    i32 Int(const char *key) const { return fyr__get_data_int(&editor->settings, key); }
    // Reads the entry's flag directly, so the key must already be in the settings.
    u8 Flag(const char *key) const { return fyr__get_data_entry(&editor->settings, key)->flag; }

    TempFolder user;
    bool first_run = false;
    u32 blocks_before = 0;
};

TEST_F(StartupSettingsTest, FirstRunWithoutAFileClearsTheKeyAndSuggestsThreads) {
    RunSettingsSteps("/opt/sparkweave/", nullptr, 7);
    EXPECT_TRUE(first_run);
    // The key is cleared during the first run itself, so this separate mark is what still tells
    // later steps that the layout is due.
    EXPECT_EQ(editor->first_run_layout_pending, 1);
    EXPECT_EQ(Flag("first_run"), 0);
    EXPECT_EQ(Int("max_threads"), 3);
    EXPECT_EQ(Text("load_last_file_path"), "/opt/sparkweave/Effects.fyr");
    EXPECT_EQ(std::string(editor->imgui_ini_path.CStr()), user.File("imgui.ini"));
    EXPECT_EQ(std::string(editor->settings_path.CStr()), user.File("config.cfg"));
    // The defaults reach the cached values.
    EXPECT_FLOAT_EQ(editor->background_color[0], 0.094f);
    EXPECT_FLOAT_EQ(editor->background_color[3], 1.0f);
    EXPECT_EQ(editor->update_mode, 2);
    EXPECT_EQ(editor->autoplay_effect, -1);
    EXPECT_EQ(editor->preview_texture_scale, 1);
    EXPECT_FLOAT_EQ(editor->camera_mouse_sensitivity, 0.05f);

    // They reach the file when the settings are saved, and the next run is
    // not a first run.
    ASSERT_TRUE(editor->SaveSettings());
    const std::string saved = fyr_test::read_file(user.File("config.cfg"));
    // The newline is part of the searched text, so that "max_threads=3" cannot match a longer
    // number such as 30.
    EXPECT_NE(saved.find("first_run=0\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("max_threads=3\n"), std::string::npos) << saved;
    EXPECT_FALSE(fyr_editor::ApplyFirstRun(editor.get(), 7));
}

TEST_F(StartupSettingsTest, FileValuesOverTheDefaultsAreCached) {
    // The values are picked to differ from what other paths would give: 16 processors would
    // suggest 8 threads, so a result of 5 shows that the file's number was kept, and the scale of
    // 3 shows that loaded values pass through the same fallback to 1.
    RunSettingsSteps("", "first_run=0\nmax_threads=5\npreview_texture_scale=3\nbackground_color_red=0.5\n"
                         "background_image_scale_y=2.5\npreview_zoom=3\nupdate_mode=0\nautoplay_effect=2\n"
                         "resimulate_on_edit=1\nload_last_file_path=/data/fx.fyr\n",
                     16);
    EXPECT_FALSE(first_run);
    EXPECT_EQ(editor->first_run_layout_pending, 0);
    EXPECT_EQ(Int("max_threads"), 5);
    EXPECT_EQ(editor->preview_texture_scale, 1);
    EXPECT_EQ(editor->preview_texture_scale_index, 0);
    EXPECT_FLOAT_EQ(editor->background_color[0], 0.5f);
    EXPECT_FLOAT_EQ(editor->background_image_scale.y, 2.5f);
    EXPECT_FLOAT_EQ(editor->preview_zoom, 3.0f);
    EXPECT_EQ(editor->update_mode, 0);
    EXPECT_EQ(editor->autoplay_effect, 2);
    EXPECT_EQ(editor->resimulate_on_edit, 1);
    EXPECT_EQ(Text("load_last_file_path"), "/data/fx.fyr");
}

TEST_F(StartupSettingsTest, WithoutThePackageTheLastFileIsInTheWorkingFolder) {
    // An empty program folder adds nothing in front of the name, which leaves a path relative to
    // the working folder.
    RunSettingsSteps("", "preview_texture_scale=4\n", 2);
    EXPECT_EQ(Text("load_last_file_path"), "Effects.fyr");
    EXPECT_EQ(Int("max_threads"), 1);
    EXPECT_EQ(editor->preview_texture_scale, 4);
    EXPECT_EQ(editor->preview_texture_scale_index, 2);
}

TEST_F(StartupSettingsTest, LogRotationListsThePreviousLogAlsoWithoutOne) {
    RunSettingsSteps("", nullptr, 4);
    // No log exists yet: the path is listed all the same, but no file is created for it.
    fyr_editor::RotateRendererLog(editor.get());
    ASSERT_EQ(editor->rotated_logs.count, 1u);
    EXPECT_EQ(std::string(fyr__vector_at<fyr_editor::Text>(&editor->rotated_logs, 0)->CStr()),
              user.File("vorn_log.prev.txt"));
    EXPECT_FALSE(std::filesystem::exists(user.File("vorn_log.prev.txt")));

    fyr_test::write_file(user.File("vorn_log.txt"), "Start of Log\nrun one\n");
    fyr_editor::RotateRendererLog(editor.get());
    // Each rotation appends to the list, so the second call brings the count to 2. The file itself
    // is moved, not copied, as the checks below show.
    ASSERT_EQ(editor->rotated_logs.count, 2u);
    EXPECT_EQ(fyr_test::read_file(user.File("vorn_log.prev.txt")), "Start of Log\nrun one\n");
    EXPECT_FALSE(std::filesystem::exists(user.File("vorn_log.txt")));
}

// Everything a run fills is given back, a second teardown does nothing, and
// the reset record has its start values and names no freed memory.
TEST_F(StartupSettingsTest, TeardownFreesEveryContainerAndTheResetRecordStartsAgain) {
    RunSettingsSteps("/opt/sparkweave/", nullptr, 4);
    fyr_editor::RotateRendererLog(editor.get());
    editor->InitGraphLookupTables();
    ASSERT_EQ(editor->InitGraphEditorRecords(&editor->graph_editor_records), 0);
    editor->InitGraphFlagTable();
    editor->BuildTooltipTable();
    editor->library = fyr_CreateLibrary();
    ASSERT_NE(editor->library, nullptr);
    editor->PushNotification(fyr_editor::kIconSaved, "Saved", "%s", "a body that is long enough to own a buffer");
    editor->confirm_text.Set("There are unsaved changes");
    editor->file_op_path.Set("/data/fx.fyr");
    // Without this check the equal counts after the teardown could also mean that nothing had been
    // allocated.
    ASSERT_GT(fyr__get_allocator()->used_block_count, blocks_before);

    editor->EditorTeardown();
    EXPECT_EQ(fyr__get_allocator()->used_block_count, blocks_before);
    EXPECT_EQ(editor->library, nullptr);
    // Must find nothing left to free; the fixture's TearDown compares the block count once more
    // after it.
    editor->EditorTeardown();

    fyr_editor::ResetEditorRecord(editor.get());
    EXPECT_EQ(editor->settings.values.count, 0u);
    EXPECT_EQ(editor->rotated_logs.data, nullptr);
    // These start values are not zero, so a record that was merely cleared would fail here.
    EXPECT_EQ(editor->path_index, -1);
    EXPECT_EQ(editor->ui_scale, 1.0f);
    EXPECT_EQ(editor->file_op_code, 1);
    EXPECT_STREQ(editor->confirm_text.CStr(), "You have unsaved changes...");
    EXPECT_STREQ(editor->exe_folder.CStr(), "");
}

}  // namespace
