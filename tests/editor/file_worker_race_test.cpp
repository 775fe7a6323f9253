// File-operation workers against a main thread that goes on playing and
// editing: the sprite-data export records on the preview stage while the
// main thread updates it, takes the status bar's values, copies its sprites
// into the preview's layer and answers requests; a save and a recovery copy write while the main thread edits
// the library. Run under ThreadSanitizer too: none may race, and the results
// must be those of the state the operation started from.
#include <thread>

#include "../vorn/support/test_device.h"
#include "editor/shell/main_loop_steps.h"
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
    std::thread worker([&] { result = editor->ExportSpriteData(); });
    for (u32 pass = 0; !editor->IsFileOperationFinished(); ++pass) MainLoopPass(played, pass);
    worker.join();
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
    std::thread worker([&] { result = editor->ExportSpriteData(); });
    for (u32 pass = 0; !editor->IsFileOperationFinished(); ++pass) {
        MainLoopPass(played, pass);
        vorn_ResetLayer(layer);
        editor->RenderParticles(layer);
    }
    worker.join();
    EXPECT_NE(fyr_GetSpriteData(marked), nullptr);
    EXPECT_EQ((i32)result, editor->file_op_result);
    // Given back, the stage's sprites reach the layer again.
    for (u32 pass = 0; pass < 4; ++pass) MainLoopPass(played, pass);
    vorn_ResetLayer(layer);
    editor->RenderParticles(layer);
    EXPECT_GT(layer->buffers[layer->buffer_index & 1].instance_count, 0u);
    vorn__destroy_layer(layer);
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
