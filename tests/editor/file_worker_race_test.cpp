// File-operation workers against a main thread that goes on playing and
// editing: the sprite-data export records on the preview stage while the
// main thread updates it, takes the status bar's values, copies its sprites
// into the preview's layer and answers requests; the export runs while the
// keyboard shortcuts edit the library and while the frames set the window's
// size; a save and a recovery copy write while the main thread edits the
// library. Run under ThreadSanitizer too: none may race, and the results
// must be those of the state the operation started from.
#include <thread>

#include "../vorn/support/test_device.h"
#include "editor/files/library_load.h"
#include "editor/shell/main_loop_steps.h"
#include "editor/ui/keys/keys.h"
#include "support/headless_toolkit.h"
#include "support/save_test.h"

namespace fyr_editor_test {
namespace {

class ExportRaceTest : public ExportTest {
protected:
    // One pass of the main loop's steps that touch the stage and the
    // request slot; every few passes the preview starts its effect again.
    void MainLoopPass(fyr_effect_descriptor *effect, u32 pass) {
        if (pass % 16 == 0) fyr_AddEffectToStage(editor->preview_stage, effect);
        fyr_UpdateStage(editor->preview_stage, 16.0);
        editor->TakePreviewStatus();
        editor->CountRequestFrames();
        editor->ProcessRequests();
    }

    // Sets the stage's exclusive flag as a recording thread other than this
    // one holds it; false clears it.
    void HoldStage(bool held) {
        fyr_stage *stage = editor->preview_stage;
        stage->exclusive_thread = held ? (u64)fyr__platform_thread_id() + 1 : 0;
        if (held) stage->flags |= FYR_STAGE_EXCLUSIVE;
        else stage->flags &= ~FYR_STAGE_EXCLUSIVE;
    }
};

TEST_F(ExportRaceTest, StatusBarKeepsItsLastValuesAndNothingReadsTheStageWhileItIsRecorded) {
    fyr_effect_descriptor *effect = SpawningEffect("Burst", false);
    ASSERT_GE(fyr_AddEffectToStage(editor->preview_stage, effect), 0);
    for (u32 i = 0; i < 10; ++i) fyr_UpdateStage(editor->preview_stage, 16.0);
    editor->TakePreviewStatus();
    ASSERT_TRUE(editor->status_playing);
    ASSERT_EQ(editor->status_effect, effect);
    const u32 sprites = editor->status_sprites;
    const i32 age = editor->status_age_ms;
    ASSERT_GT(sprites, 0u);
    EXPECT_TRUE(fyr_editor::StageHasEffects(editor->preview_stage));

    HoldStage(true);
    EXPECT_FALSE(fyr_editor::StageHasEffects(editor->preview_stage)) << "the held stage is not read";
    editor->status_sprites = sprites + 7;
    editor->TakePreviewStatus();
    EXPECT_EQ(editor->status_sprites, sprites + 7) << "the held stage is not read";
    EXPECT_EQ(editor->status_effect, effect);
    EXPECT_EQ(editor->status_age_ms, age);

    HoldStage(false);
    fyr_ClearParticles(editor->preview_stage, false);
    editor->TakePreviewStatus();
    EXPECT_FALSE(editor->status_playing);
    EXPECT_EQ(editor->status_effect, nullptr);
    EXPECT_EQ(editor->status_sprites, 0u);
}

TEST_F(ExportRaceTest, ExportRecordsWhileTheMainLoopPlaysAndAnswersItsRequest) {
    fyr_effect_descriptor *marked = SpawningEffect("Burst", true);
    fyr_effect_descriptor *played = SpawningEffect("Played", false);
    editor->suppress_bounds_request = 0;
    u32 result = 0;
    ASSERT_TRUE(editor->PrepareSpriteDataExport());
    std::thread worker([&] { result = editor->ExportSpriteData(); });
    for (u32 pass = 0; !editor->IsFileOperationFinished(); ++pass) MainLoopPass(played, pass);
    worker.join();
    editor->CollectSpriteDataExport();
    // The export recorded its effect, then found that no boxes could be
    // measured and wrote nothing.
    EXPECT_NE(fyr_GetSpriteData(marked), nullptr);
    EXPECT_EQ(result, 3u);
    EXPECT_EQ(editor->file_op_result, 3);
    EXPECT_EQ(editor->request_code.load(), 0);
    EXPECT_EQ(editor->bounds_animation_manager, nullptr);
    EXPECT_TRUE(FolderNames(folder.Path()).empty());
    // The preview plays again once the stage is given back.
    for (u32 pass = 0; pass < 4; ++pass) MainLoopPass(played, pass);
    EXPECT_TRUE(editor->status_playing);
    EXPECT_EQ(editor->status_effect, played);
}

// The preview copies the stage's sprites into its layer in every pass while
// the export takes the stage, records and gives it back: the copy happens
// only while the stage is idle and not held, so it never reads sprites the
// recorder is writing.
TEST_F(ExportRaceTest, PreviewCopiesSpritesOnlyWhileTheStageIsNotRecorded) {
    vorn_context *context = vorn_test::context();
    ASSERT_NE(context, nullptr);
    vorn_handle layer_handle = vorn_CreateInstanceLayer(context, "Race Layer", 48, 50000);
    vorn_layer *layer = vorn_GetLayer(layer_handle);
    ASSERT_NE(layer, nullptr);
    fyr_effect_descriptor *marked = SpawningEffect("Burst", true);
    fyr_effect_descriptor *played = SpawningEffect("Played", false);
    editor->preview_library = library;
    u32 result = 0;
    ASSERT_TRUE(editor->PrepareSpriteDataExport());
    std::thread worker([&] { result = editor->ExportSpriteData(); });
    for (u32 pass = 0; !editor->IsFileOperationFinished(); ++pass) {
        MainLoopPass(played, pass);
        vorn_ResetLayer(layer);
        editor->RenderParticles(layer);
    }
    worker.join();
    editor->CollectSpriteDataExport();
    EXPECT_NE(fyr_GetSpriteData(marked), nullptr);
    EXPECT_EQ((i32)result, editor->file_op_result);
    // Given back, the stage's sprites reach the layer again.
    for (u32 pass = 0; pass < 4; ++pass) MainLoopPass(played, pass);
    vorn_ResetLayer(layer);
    editor->RenderParticles(layer);
    EXPECT_GT(layer->buffers[layer->buffer_index & 1].instance_count, 0u);
    vorn__destroy_layer(layer);
}

// The export posted as the menu posts it and run by the dispatcher, while
// each pass of the main thread answers requests, sets the window's size (as
// every frame of the user interface does) and lets the keyboard shortcuts act
// on keys the test holds down.
class DispatchedExportTest : public ExportRaceTest {
protected:
    using Chord = std::vector<fyr_keys::Key>;

    void SetUp() override {
        ExportRaceTest::SetUp();
        toolkit = CreateHeadlessToolkit();
        editor->InitGraphLookupTables();
    }
    void TearDown() override {
        ImGui::DestroyContext(toolkit);
        editor->FreeGraphTables();
        ExportRaceTest::TearDown();
    }

    // One pass with the keys of `chord` held down (none when empty).
    void Pass(const Chord &chord) {
        ImGuiIO &io = ImGui::GetIO();
        for (bool &down : io.KeysDown) down = false;
        for (fyr_keys::Key key : chord) io.KeysDown[(int)key] = true;
        ImGui::NewFrame();
        editor->CountRequestFrames();
        editor->ProcessRequests();
        // After a request was answered, so that the export's thread has gone
        // on past it when the size changes.
        editor->display_size = {1280.0f + (f32)(passes++ % 2), 720.0f};
        editor->HandleShortcuts();
        editor->RunFileOperations();
        ImGui::Render();
    }
    // Posts the export and runs passes until it has been collected. While
    // its thread runs, the chords of `chords` are pressed in turn, each in a
    // pass of its own followed by one without keys, which lets the command
    // latch go; `chords_pressed` counts them.
    void RunExport(const std::vector<Chord> &chords) {
        editor->file_op_code = fyr_editor::kFileOpExport;
        editor->file_op_message.Set("Exporting sprite data...");
        editor->file_op_pending = 1;
        while (editor->file_op_pending || editor->file_op_thread) {
            if (editor->file_op_thread && !chords.empty()) {
                Pass(chords[chords_pressed++ % chords.size()]);
                Pass({});
            } else {
                Pass({});
            }
        }
    }

    ImGuiContext *toolkit = nullptr;
    u32 passes = 0;
    u32 chords_pressed = 0;
};

// CTRL+SHIFT+F adds folders and CTRL+Z and CTRL+SHIFT+Z undo and redo a hue
// shift of the exported effect's colour graphs while the export records it:
// the edits reach the library, and the file holds what the library held
// when the export started, byte for byte.
TEST_F(DispatchedExportTest, ShortcutEditsDuringTheExportReachTheLibraryButNotTheFile) {
    using fyr_keys::Key;
    using fyr_keys::Letter;
    fyr_effect_descriptor *burst = SpawningEffect("Burst", true);
    editor->SyncLibraryRecords(library);
    editor->current_effect = editor->selected_item = burst;
    fyr_effect_descriptor *sparks = fyr__descriptor_at(&burst->children, 0);
    for (u32 channel = 0; channel < 3; ++channel)
        fyr_test::set_nodes(fyr_test::graph_of(sparks, FYR_GRAPH_OVERTIME_RED + channel), {{0.0f, 0.9f - 0.3f * channel}});
    editor->ResetHueBase(burst);
    editor->AddInitialRevision(burst);
    editor->ApplyHueShift(burst, 90.0f, 1.0f);
    ASSERT_NE(editor->RecordHueChange(burst, 90.0f, 1.0f), nullptr);
    const fyr_graph *red = fyr_test::graph_of(sparks, FYR_GRAPH_OVERTIME_RED);
    const f32 shifted_red = fyr__get_graph_node(red, 0)->value;

    // The file of the library as it stands, exported without edits; its
    // recording is taken back out so that the next export records again.
    ASSERT_EQ(Export(), 0u);
    const std::string reference = fyr_test::read_file(dialog.path);
    ASSERT_FALSE(reference.empty());
    fyr__free_sprite_data(fyr_GetSpriteData(burst));
    fyr__storage_map_remove(&library->sprite_data, burst->path_hash);
    ASSERT_EQ(remove(dialog.path.c_str()), 0);

    const Chord new_folder = {Key::kLeftCtrl, Key::kLeftShift, Letter('F')};
    const Chord undo = {Key::kLeftCtrl, Letter('Z')};
    const Chord redo = {Key::kLeftCtrl, Key::kLeftShift, Letter('Z')};
    RunExport({new_folder, undo, redo});
    ASSERT_GE(chords_pressed, 1u) << "the request that clears the stage lets one pass act while the export runs";
    u32 folders = 0;
    for (u32 i = 0; i < library->effects.count; ++i)
        folders += fyr__descriptor_at(&library->effects, i)->type == FYR_DESCRIPTOR_FOLDER;
    EXPECT_EQ(folders, (chords_pressed + 2) / 3);
    if (chords_pressed % 3 == 2) EXPECT_NE(fyr__get_graph_node(red, 0)->value, shifted_red) << "undone last";
    EXPECT_EQ(fyr_test::read_file(dialog.path), reference);
    EXPECT_NE(fyr_GetSpriteData(burst), nullptr) << "the recording is the library's";
    ASSERT_GE(editor->notifications.count, 1u);
    EXPECT_STREQ(fyr__vector_at<fyr_editor::Notification>(&editor->notifications, editor->notifications.count - 1)
                     ->title.data,
                 "Sprite data has been exported.");
}

// An export that finds no effect to export says so in a notification,
// pushed on the main thread once the export's thread has been joined: the
// thread never reads the window's size, which every frame sets.
TEST_F(DispatchedExportTest, ExportWithoutEffectsIsReportedOnTheMainThread) {
    SpawningEffect("Unmarked", false);
    RunExport({});
    ASSERT_EQ(editor->notifications.count, 1u);
    const fyr_editor::Notification *notice = fyr__vector_at<fyr_editor::Notification>(&editor->notifications, 0);
    EXPECT_STREQ(notice->title.data, "Error exporting");
    EXPECT_STREQ(notice->body.data, "No effects found to be exported!");
    EXPECT_FLOAT_EQ(notice->target_x, editor->display_size.x - 500.0f * editor->ui_scale);
    EXPECT_TRUE(FolderNames(folder.Path()).empty());
    EXPECT_EQ(editor->export_job.library, nullptr);
}

class SaveRaceTest : public SaveTest {
protected:
    std::string SavedText(const std::string &path) { return EntryBytes(ReadPackageFile(path), "data.txt"); }
};

TEST_F(SaveRaceTest, EditsDuringASaveAreNeitherReadByItNorMarkedSaved) {
    fyr_effect_descriptor *emitter = nullptr;
    AddEffect("Fire", &emitter);
    const std::string before = folder.File("before.fyr"), during = folder.File("during.fyr");
    ASSERT_EQ(Save(before), 0u);

    // The package is built; the user edits before and while the save's
    // thread writes it.
    ASSERT_TRUE(editor->PrepareLibrarySave());
    dialog.chosen = true;
    dialog.path = during;
    emitter->loop_length = 1.0f;
    editor->MarkLibraryModified();
    std::thread worker([&] { editor->SaveLibraryAs(); });
    for (u32 edit = 2; !editor->IsFileOperationFinished(); ++edit) {
        emitter->loop_length = (f32)edit;
        editor->MarkLibraryModified();
    }
    worker.join();
    editor->CollectLibrarySave();

    EXPECT_EQ(editor->file_op_result, 0);
    EXPECT_EQ(SavedText(during), SavedText(before));
    EXPECT_STREQ(library->file_name.data, "during.fyr");
    EXPECT_EQ(library->has_file, 1);
    EXPECT_EQ(library->modified, 1) << "the edits are not in the file";
    // A save with no edit since its package was built clears the flag.
    ASSERT_EQ(Save(during), 0u);
    EXPECT_EQ(library->modified, 0);
    EXPECT_NE(SavedText(during), SavedText(before));
}

TEST_F(SaveRaceTest, RecoveryCopyIsTheLibraryAsItWasWhenTheCopyBegan) {
    fyr_effect_descriptor *emitter = nullptr;
    AddEffect("Fire", &emitter);
    const std::string reference = folder.File("reference.fyr_r"), copy = folder.File("copy.fyr_r");
    fyr__str_set(&editor->recovery_file_name, reference.c_str());
    ASSERT_EQ(SaveRecoveryCopy(), 0u);

    fyr__str_set(&editor->recovery_file_name, copy.c_str());
    ASSERT_TRUE(editor->PrepareRecoveryCopy());
    editor->recovery_done = 0;
    std::thread worker([&] { editor->SaveRecoveryPackage(); });
    for (u32 edit = 1; !editor->recovery_done.load(std::memory_order_acquire); ++edit) {
        emitter->loop_length = (f32)edit;
        editor->MarkLibraryModified();
    }
    worker.join();
    EXPECT_EQ(editor->recovery_result, 0u);
    EXPECT_EQ(editor->recovery_package, nullptr);
    EXPECT_EQ(SavedText(copy), SavedText(reference));
}

}  // namespace
}  // namespace fyr_editor_test
