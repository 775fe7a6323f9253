// Exporting sprite data: the package of a marked 32-frame effect (its text
// blocks, shape, colour ramp page and tables), the notification when no
// effect is marked, cancels, the bounds request that the main thread answers
// through its request step, and a close that withdraws it.
#include <thread>

#include <sparkweave/files/sprite_data_file.h>

#include "../sparkweave/sprite_data_text.h"
#include "support/save_test.h"

namespace fyr_editor_test {
namespace {

using fyr_test::count_lines;
using fyr_test::read_file;
using fyr_test::text_lines;
using fyr_test::value_after;

using SpriteDataExportTest = ExportTest;

TEST_F(SpriteDataExportTest, MarkedEffectOf32FramesIsWrittenWithItsTablesAndShape) {
    fyr_effect_descriptor *burst = SpawningEffect("Burst", true);
    SpawningEffect("Unmarked", false);
    fyr__hide_descriptor(SpawningEffect("Deleted", true));
    ASSERT_EQ(fyr__get_sprite_data_settings(burst)->frames, 32u);

    EXPECT_EQ(editor->ExportSpriteData(), 0u);
    EXPECT_EQ(editor->file_op_result, 0);
    EXPECT_TRUE(editor->IsFileOperationFinished());
    EXPECT_EQ(editor->auto_save_blocked.load(), 1);
    EXPECT_EQ(editor->export_animation_manager, nullptr);
    EXPECT_EQ(editor->bounds_animation_manager, nullptr);
    EXPECT_STREQ(editor->GetFileOpProgress().data, "Saving File...");
    EXPECT_NE(fyr_GetSpriteData(burst), nullptr);
    ASSERT_EQ(dialog.requests.size(), 1u);
    EXPECT_EQ(dialog.requests[0].title, "Save Sprite Data");
    EXPECT_EQ(dialog.requests[0].default_path, "");
    EXPECT_EQ(dialog.requests[0].pattern, "*.fyrsd");
    EXPECT_EQ(dialog.requests[0].description, "Sparkweave Files");

    const std::string path = folder.File("effects.fyrsd");
    const std::string bytes = read_file(path);
    ASSERT_GE(bytes.size(), 64u);
    u64 user_value = 0;
    memcpy(&user_value, bytes.data() + 24, sizeof(user_value));
    EXPECT_EQ(user_value, 48u);
    const auto entries = ReadPackageFile(path);
    EXPECT_EQ(EntryNames(entries),
              (std::vector<std::string>{"data.txt", "fire.png", "color_ramp_0", "sprite_data", "ribbon_data",
                                        "ribbon_segment_data", "ribbon_properties"}));
    EXPECT_EQ(EntryBytes(entries, "fire.png"), std::string(16, '\x11'));
    EXPECT_EQ(EntryBytes(entries, "color_ramp_0").size(), 524288u);
    for (const char *name : {"ribbon_data", "ribbon_segment_data", "ribbon_properties"})
        EXPECT_EQ(EntryBytes(entries, name), "") << name;

    const std::vector<std::string> lines = text_lines(EntryBytes(entries, "data.txt"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "16776979");
    EXPECT_EQ(lines[1], "name=Burst");
    EXPECT_EQ(value_after(lines, 0, "path_hash"), std::to_string((unsigned long long)burst->path_hash));
    EXPECT_EQ(value_after(lines, 0, "frame_count"), "32");
    EXPECT_EQ(count_lines(lines, "16776979"), 1u);
    EXPECT_EQ(count_lines(lines, "16776980"), 1u);
    EXPECT_EQ(count_lines(lines, "16776981"), 32u);
    EXPECT_EQ(count_lines(lines, "16776982"), 32u);
    EXPECT_EQ(count_lines(lines, "16776991"), 0u);
    EXPECT_EQ(count_lines(lines, "16776993"), 0u);
    EXPECT_EQ(count_lines(lines, "16776962"), 1u);
    const u64 sprites = std::stoull(value_after(lines, 0, "total_sprites"));
    EXPECT_GT(sprites, 0u);
    EXPECT_EQ(EntryBytes(entries, "sprite_data").size(), sprites * 48);
    const std::vector<std::string> tail(lines.end() - 4, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"16776966",
                                              "fire.png,0,1,2,2,0," + std::to_string((unsigned long long)fire_key),
                                              "16776967", "16776972"}));
    EXPECT_EQ(FolderNames(folder.Path()), (std::vector<std::string>{"effects.fyrsd"}));
}

TEST_F(SpriteDataExportTest, NoMarkedEffectIsReportedAndWritesNothing) {
    SpawningEffect("Unmarked", false);
    EXPECT_EQ(editor->ExportSpriteData(), 0u);
    EXPECT_EQ(editor->file_op_result, 3);
    EXPECT_TRUE(editor->IsFileOperationFinished());
    EXPECT_EQ(editor->export_animation_manager, nullptr);
    EXPECT_TRUE(FolderNames(folder.Path()).empty());
    ASSERT_EQ(editor->notifications.count, 1u);
    const fyr_editor::Notification *notice = fyr__vector_at<fyr_editor::Notification>(&editor->notifications, 0);
    EXPECT_STREQ(notice->title.data, "Error exporting");
    EXPECT_STREQ(notice->body.data, "No effects found to be exported!");
    EXPECT_STREQ(notice->icon, fyr_editor::kIconAlert);
}

TEST_F(SpriteDataExportTest, CancelOrAChangedOperationWritesNothing) {
    SpawningEffect("Burst", true);
    dialog.chosen = false;
    EXPECT_EQ(editor->ExportSpriteData(), 0u);
    EXPECT_EQ(editor->file_op_result, 3);
    EXPECT_TRUE(editor->IsFileOperationFinished());
    // The operation was replaced while the dialog was open.
    dialog.chosen = true;
    editor->file_op_code = 2;
    editor->file_op_result = 0;
    EXPECT_EQ(editor->ExportSpriteData(), 0u);
    EXPECT_EQ(editor->file_op_result, 3);
    EXPECT_TRUE(FolderNames(folder.Path()).empty());
    EXPECT_EQ(editor->notifications.count, 0u);
}

TEST_F(SpriteDataExportTest, BoxesTheMainThreadCannotMeasureEndTheExportWithoutAFile) {
    SpawningEffect("Burst", true);
    editor->suppress_bounds_request = 0;
    // The export on its thread; this thread answers its request as the main
    // loop does, until the export is finished.
    u32 result = 0;
    std::thread worker([&] { result = editor->ExportSpriteData(); });
    while (!editor->IsFileOperationFinished()) {
        editor->CountRequestFrames();
        editor->ProcessRequests();
        std::this_thread::yield();
    }
    worker.join();
    EXPECT_EQ(result, 3u);
    EXPECT_EQ(editor->file_op_result, 3);
    EXPECT_EQ(editor->request_code.load(), 0);
    EXPECT_EQ(editor->requests_done.load(), editor->requests_posted.load());
    EXPECT_EQ(editor->export_animation_manager, nullptr);
    EXPECT_EQ(editor->bounds_animation_manager, nullptr);
    EXPECT_TRUE(FolderNames(folder.Path()).empty());
    ASSERT_EQ(editor->notifications.count, 1u);
    const fyr_editor::Notification *notice = fyr__vector_at<fyr_editor::Notification>(&editor->notifications, 0);
    EXPECT_STREQ(notice->title.data, "Error exporting");
    EXPECT_STREQ(notice->body.data,
                 "The bounding boxes of the recorded frames could not be calculated, so no file was written.");
}

TEST_F(SpriteDataExportTest, ClosingEditorWithdrawsTheBoundsRequest) {
    SpawningEffect("Burst", true);
    editor->suppress_bounds_request = 0;
    editor->close_requested = 1;
    EXPECT_EQ(editor->ExportSpriteData(), 1u);
    EXPECT_EQ(editor->file_op_result, 1);
    EXPECT_TRUE(editor->IsFileOperationFinished());
    EXPECT_EQ(editor->request_code.load(), 0);
    EXPECT_EQ(editor->export_animation_manager, nullptr);
    EXPECT_EQ(editor->bounds_animation_manager, nullptr);
    EXPECT_TRUE(FolderNames(folder.Path()).empty());
}

TEST_F(SpriteDataExportTest, EffectThatCannotBeRecordedFailsTheExport) {
    SpawningEffect("Burst", true);
    fyr_FreeStage(editor->preview_stage);
    editor->preview_stage = nullptr;
    EXPECT_EQ(editor->ExportSpriteData(), 1u);
    EXPECT_EQ(editor->file_op_result, 1);
    EXPECT_TRUE(FolderNames(folder.Path()).empty());
}

}  // namespace
}  // namespace fyr_editor_test
