// Exporting sprite data: the package of a marked 32-frame effect (its text
// blocks, shape, colour ramp page and tables), the notification when no
// effect is marked, cancels, the bounds request that the main thread answers
// through its request step, and a close that withdraws it.
#include <thread>

#include <sparkweave/files/sprite_data_file.h>

#include "../sparkweave/end_to_end_fixture.h"
#include "../sparkweave/sprite_data_text.h"
#include "support/save_test.h"

namespace fyr_editor_test {
namespace {

using fyr_test::count_lines;
using fyr_test::read_file;
using fyr_test::text_lines;
using fyr_test::value_after;

using SpriteDataExportTest = ExportTest;

// Three effects are spawned and one may reach the file: one is marked, one is unmarked, and one is
// marked but hidden. The later checks tell them apart, because the text must open with Burst and
// hold a single 16776979 line.
TEST_F(SpriteDataExportTest, MarkedEffectOf32FramesIsWrittenWithItsTablesAndShape) {
    fyr_effect_descriptor *burst = SpawningEffect("Burst", true);
    SpawningEffect("Unmarked", false);
    // This effect is marked too, so being hidden is the one thing that keeps it out of the
    // package.
    fyr__hide_descriptor(SpawningEffect("Deleted", true));
    ASSERT_EQ(fyr__get_sprite_data_settings(burst)->frames, 32u);

    // A return of 0 alone does not mean a file was written, since a cancelled export returns 0 as
    // well. It takes file_op_result 0 to tell success from the 3 that a cancel leaves.
    EXPECT_EQ(Export(), 0u);
    EXPECT_EQ(editor->file_op_result, 0);
    EXPECT_TRUE(editor->IsFileOperationFinished());
    EXPECT_EQ(editor->auto_save_blocked.load(), 1);
    // Both manager pointers must be null again once the export ends, so that nothing later reaches
    // a manager through them.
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
    // This must stop the test when it fails: the next read takes 8 bytes at offset 24, up to byte
    // 32, which a shorter file might not have.
    ASSERT_GE(bytes.size(), 64u);
    u64 user_value = 0;
    // The value is copied out rather than read through a cast pointer, which keeps the read valid
    // whatever the alignment of the string's buffer.
    memcpy(&user_value, bytes.data() + 24, sizeof(user_value));
    EXPECT_EQ(user_value, 48u);
    const auto entries = ReadPackageFile(path);
    // The comparison covers order as well as names. The three ribbon entries are expected even
    // though this effect has no ribbons; they are present and empty.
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
    // One 16776979 line for three spawned effects shows that the unmarked and the hidden one were
    // left out. The two codes expected 32 times follow the frame count, so a change to the default
    // number of frames changes them too.
    EXPECT_EQ(count_lines(lines, "16776979"), 1u);
    EXPECT_EQ(count_lines(lines, "16776980"), 1u);
    EXPECT_EQ(count_lines(lines, "16776981"), 32u);
    EXPECT_EQ(count_lines(lines, "16776982"), 32u);
    EXPECT_EQ(count_lines(lines, "16776991"), 0u);
    EXPECT_EQ(count_lines(lines, "16776993"), 0u);
    EXPECT_EQ(count_lines(lines, "16776962"), 1u);
    const u64 sprites = std::stoull(value_after(lines, 0, "total_sprites"));
    EXPECT_GT(sprites, 0u);
    // The table has no padding or header: its size is the sprite count from the text times 48
    // bytes, so 100 sprites would give 4800 bytes.
    EXPECT_EQ(EntryBytes(entries, "sprite_data").size(), sprites * 48);
    // The last four lines are compared as a block, which fixes both the shape line and its place
    // between the closing codes.
    const std::vector<std::string> tail(lines.end() - 4, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"16776966",
                                              "fire.png,0,1,2,2,0," + std::to_string((unsigned long long)fire_key),
                                              "16776967", "16776972"}));
    // The finished file must be alone in the folder, so a leftover working file would fail here.
    EXPECT_EQ(FolderNames(folder.Path()), (std::vector<std::string>{"effects.fyrsd"}));
}

TEST_F(SpriteDataExportTest, NoMarkedEffectIsReportedAndWritesNothing) {
    SpawningEffect("Unmarked", false);
    EXPECT_EQ(Export(), 0u);
    // The operation ends with 3, the same result as a cancel; the notification is what sets this
    // case apart for the user.
    EXPECT_EQ(editor->file_op_result, 3);
    EXPECT_TRUE(editor->IsFileOperationFinished());
    EXPECT_EQ(editor->export_animation_manager, nullptr);
    EXPECT_TRUE(FolderNames(folder.Path()).empty());
    // An assertion rather than an expectation, because the next line takes element 0 of the
    // vector.
    ASSERT_EQ(editor->notifications.count, 1u);
    const fyr_editor::Notification *notice = fyr__vector_at<fyr_editor::Notification>(&editor->notifications, 0);
    EXPECT_STREQ(notice->title.data, "Error exporting");
    EXPECT_STREQ(notice->body.data, "No effects found to be exported!");
    EXPECT_STREQ(notice->icon, fyr_editor::kIconAlert);
}

TEST_F(SpriteDataExportTest, CancelOrAChangedOperationWritesNothing) {
    SpawningEffect("Burst", true);
    dialog.chosen = false;
    EXPECT_EQ(Export(), 0u);
    EXPECT_EQ(editor->file_op_result, 3);
    EXPECT_TRUE(editor->IsFileOperationFinished());
    // The operation was replaced while the dialog was open.
    dialog.chosen = true;
    editor->file_op_code = 2;
    // The first export left a 3 here. Clearing it makes sure that the 3 checked below comes from
    // the second export.
    editor->file_op_result = 0;
    EXPECT_EQ(Export(), 0u);
    EXPECT_EQ(editor->file_op_result, 3);
    EXPECT_TRUE(FolderNames(folder.Path()).empty());
    // Neither way of abandoning the export tells the user anything, unlike an export that finds no
    // marked effect.
    EXPECT_EQ(editor->notifications.count, 0u);
}

TEST_F(SpriteDataExportTest, BoxesTheMainThreadCannotMeasureEndTheExportWithoutAFile) {
    SpawningEffect("Burst", true);
    // With suppression off, the export posts a bounds request and depends on another thread to
    // answer it.
    editor->suppress_bounds_request = 0;
    // The export on its thread; this thread answers its request as the main
    // loop does, until the export is finished.
    u32 result = 0;
    // Preparation runs on this thread before the worker exists, and collection runs here after the
    // join. The worker does only the middle step, so keep these three in order.
    ASSERT_TRUE(editor->PrepareSpriteDataExport());
    // The lambda writes to result by reference, so result may be read only after the join.
    std::thread worker([&] { result = editor->ExportSpriteData(); });
    // The loop has to keep serving requests while the worker runs. If this thread went straight to
    // the join, the worker would wait for an answer that nobody gives.
    while (!editor->IsFileOperationFinished()) {
        editor->CountRequestFrames();
        editor->ProcessRequests();
        std::this_thread::yield();
    }
    worker.join();
    editor->CollectSpriteDataExport();
    // Here the return value is 3 as well, whereas a cancelled export returns 0 and reports 3 only
    // through file_op_result.
    EXPECT_EQ(result, 3u);
    EXPECT_EQ(editor->file_op_result, 3);
    EXPECT_EQ(editor->request_code.load(), 0);
    // Equal counters together with request code 0 show that no request is left pending for a later
    // operation.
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
    // The close is requested before the export starts, and this test runs no answering loop of its
    // own. The export can therefore return only because the close ends the wait.
    editor->close_requested = 1;
    EXPECT_EQ(Export(), 1u);
    // A withdrawn request counts as a failure, 1, and not as the 3 that boxes which cannot be
    // measured give.
    EXPECT_EQ(editor->file_op_result, 1);
    EXPECT_TRUE(editor->IsFileOperationFinished());
    EXPECT_EQ(editor->request_code.load(), 0);
    EXPECT_EQ(editor->export_animation_manager, nullptr);
    EXPECT_EQ(editor->bounds_animation_manager, nullptr);
    EXPECT_TRUE(FolderNames(folder.Path()).empty());
}

TEST_F(SpriteDataExportTest, EffectThatCannotBeRecordedFailsTheExport) {
    SpawningEffect("Burst", true);
    // Recording needs the preview stage, so removing it makes the export of a marked effect fail.
    // The pointer is cleared with it so that no later code touches the freed stage.
    fyr_FreeStage(editor->preview_stage);
    editor->preview_stage = nullptr;
    EXPECT_EQ(Export(), 1u);
    EXPECT_EQ(editor->file_op_result, 1);
    EXPECT_TRUE(FolderNames(folder.Path()).empty());
}

// The showcase fixture with both its effects at the top level and marked
// for export: emitters of every emission kind, spawn-location pairs, an
// animated image, paths and static ribbons.
fyr_effect_library *LoadShowcase() {
    std::string text = fyr_test::simulation_text();
    // Removing the opening lines here and the closing code below lifts the effects out of their
    // enclosing folder.
    fyr_test::replace_all(text, "16776973\nname=Showcase\n", "");
    fyr_test::replace_all(text, "16776974\n", "");
    // The hash is made from the full path, which has just lost its first part. Without this
    // replacement the text would still refer to a path that no longer exists.
    fyr_test::replace_all(text, fyr_test::hash_text("Showcase/Fountain/Sparks"), fyr_test::hash_text("Fountain/Sparks"));
    fyr_effect_library *loaded = fyr_test::load_package(fyr_test::package_bytes(text, fyr_test::fixture_images()));
    // A failed load is passed on as null, which the caller has to check before it uses the
    // library.
    if (!loaded) return nullptr;
    for (u32 i = 0; i < loaded->effects.count; ++i)
        fyr__descriptor_at(&loaded->effects, i)->effect_flags |= FYR_EFFECT_INCLUDE_IN_SPRITE_DATA_EXPORT;
    return loaded;
}

// The export records copies of the effects, made when it starts: its file
// holds what recording the library's own effects into an animation manager
// gives, byte for byte, whatever the preview has disabled, whatever sprite
// data the effects already have and however their recordings are
// compressed.
TEST_F(SpriteDataExportTest, CopiesOfTheEffectsExportAsTheEffectsThemselvesRecord) {
    enum class Variant { kPlain, kDisabledEmitter, kRecordedBefore, kHalfSpeed };
    // The editor needs this shape on record for the package to carry smoke.png, whose bytes are
    // compared at the end of each pass.
    AddShapeRecord("smoke.png", fyr_test::smoke_bytes(), 4, 2, 4, 1);
    for (const Variant variant :
         {Variant::kPlain, Variant::kDisabledEmitter, Variant::kRecordedBefore, Variant::kHalfSpeed}) {
        // A failure names the variant by its number, so 2 means kRecordedBefore.
        SCOPED_TRACE((int)variant);
        // One library for the export, one recorded directly.
        fyr_effect_library *exported = LoadShowcase(), *recorded = LoadShowcase();
        ASSERT_TRUE(exported && recorded);
        ASSERT_EQ(exported->effects.count, 2u);
        // Both libraries get the same change, so any difference in the output comes from the
        // export's copying and not from the input.
        for (fyr_effect_library *copy : {exported, recorded}) {
            fyr_effect_descriptor *fountain = fyr__descriptor_at(&copy->effects, 0);
            fyr_effect_descriptor *burst = fyr__descriptor_at(&copy->effects, 1);
            if (variant == Variant::kDisabledEmitter)
                fyr__descriptor_at(&fountain->children, 0)->option_flags &= ~FYR_OPTION_ENABLED;
            if (variant == Variant::kHalfSpeed)
                for (fyr_effect_descriptor *effect : {fountain, burst})
                    fyr__get_sprite_data_settings(effect)->playback_speed = 0.5f;
            if (variant == Variant::kRecordedBefore)
                ASSERT_TRUE(fyr_RecordSpriteData(burst, nullptr, nullptr, editor->preview_stage, 60.0f,
                                                 editor->preview_stage->camera));
        }
        // The expected result is built by hand: the shapes of both effects first, then the
        // numbering, then the recordings in library order. The comparison is byte for byte, so
        // this order has to match the export's own.
        fyr_animation_manager *manager = fyr_CreateAnimationManager(10, 100000);
        for (u32 i = 0; i < recorded->effects.count; ++i)
            fyr_AddEffectShapesToAnimationManager(manager, fyr__descriptor_at(&recorded->effects, i));
        fyr__number_animation_manager_shapes(manager);
        for (u32 i = 0; i < recorded->effects.count; ++i)
            ASSERT_TRUE(fyr_AddSpriteDataToAnimationManager(manager, fyr__descriptor_at(&recorded->effects, i),
                                                            editor->preview_stage, editor->preview_stage->camera,
                                                            nullptr));
        fyr_stream text = {};
        fyr__write_sprite_data_text(manager, &text);

        // The editor borrows this library for one export. Its own is put back before the borrowed
        // one is freed, or the editor would be left with a dangling pointer.
        editor->library = exported;
        ASSERT_EQ(Export(), 0u);
        const auto entries = ReadPackageFile(dialog.path);
        // The stream's size counts one byte more than the entry holds, so a size of 101 means 100
        // bytes are compared.
        EXPECT_EQ(EntryBytes(entries, "data.txt"), std::string(text.data, text.size - 1));
        // The size is the number of records times the record size, so an empty table gives an
        // empty string and matches an empty entry.
        const auto table = [](const fyr_vector &v, u64 size) { return std::string((const char *)v.data, v.count * size); };
        EXPECT_EQ(EntryBytes(entries, "sprite_data"), table(manager->sprites, sizeof(fyr_sprite_instance)));
        EXPECT_EQ(EntryBytes(entries, "ribbon_data"), table(manager->ribbons, sizeof(fyr_ribbon_instance)));
        EXPECT_EQ(EntryBytes(entries, "ribbon_segment_data"),
                  table(manager->ribbon_segment_data, sizeof(fyr_ribbon_segment)));
        EXPECT_EQ(EntryBytes(entries, "ribbon_properties"),
                  table(manager->ribbon_properties, sizeof(fyr_ribbon_property)));
        // This guards against two empty tables passing as equal, which would leave the ribbon path
        // untested.
        EXPECT_GT(EntryBytes(entries, "ribbon_data").size(), 0u);
        // With exactly one page, comparing color_ramp_0 covers the whole atlas; a second page
        // would otherwise go unchecked.
        ASSERT_EQ(manager->color_ramps.pages.count, 1u);
        const fyr_color_ramp_page *page = fyr__vector_at<fyr_color_ramp_page>(&manager->color_ramps.pages, 0);
        EXPECT_EQ(EntryBytes(entries, "color_ramp_0"), std::string((const char *)page->pixels, page->size));
        EXPECT_EQ(EntryBytes(entries, "smoke.png"), fyr_test::smoke_bytes());
        fyr__stream_free(&text);
        // The manager's tables and ramp page are read by the comparisons above, so it can be freed
        // only after the last of them.
        fyr_FreeAnimationManager(manager);
        editor->library = library;
        fyr_FreeLibrary(exported);
        fyr_FreeLibrary(recorded);
    }
}

}  // namespace
}  // namespace fyr_editor_test
