// The request slot: the main thread acts on a request two counted frames
// after it was posted (or at once, for the immediate codes), a pending
// request is never replaced by another post, and a worker waiting for its
// request is released by the main thread's write-back of that request.
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "../sparkweave/library_text.h"
#include "editor/shell/requests.h"
#include "support/editor_test.h"

namespace {

using fyr_editor::Editor;
using fyr_editor::ShapeRecord;
using fyr_editor_test::EditorTest;

// An editor on the main thread with a library of one effect that plays in
// the preview and is selected, one stored shape and an animation manager
// with something in its lists.
class RequestsTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        editor->main_thread_id = (u32)fyr__platform_thread_id();
        const std::string bytes = fyr_test::package_bytes(fyr_test::generated_library_text(1, 1, false));
        editor->library = fyr_LoadEffectLibraryFromMemory(bytes.data(), (u32)bytes.size(), nullptr, nullptr, nullptr);
        ASSERT_NE(editor->library, nullptr);
        fyr_stage_info info;
        fyr_CreateStageInfo(&info, 0);
        editor->preview_stage = fyr_CreateStage(&info);
        editor->preview_stage->flags |= FYR_STAGE_SINGLE_THREADED;
        editor->animation_manager = fyr_CreateAnimationManager(2, 16);
        Populate();
    }
    void TearDown() override {
        fyr_FreeAnimationManager(editor->animation_manager);
        fyr_FreeStage(editor->preview_stage);
        fyr_FreeLibrary(editor->library);
        for (u32 i = 0; i < fyr__storage_map_size(&editor->shape_records); ++i)
            fyr__stream_free(&fyr__storage_map_at<ShapeRecord>(&editor->shape_records, i)->data);
        fyr__storage_map_free(&editor->shape_records);
        editor->FreeEffectRecords();
        fyr__storage_map_free(&editor->effect_records);
    }
    // What a request may drop: the preview, the selection, the shapes and
    // the manager's lists.
    void Populate() {
        fyr_effect_descriptor *effect = fyr_GetLibraryEffect(editor->library, 0);
        ASSERT_GE(fyr_AddEffectToStage(editor->preview_stage, effect), 0);
        fyr_UpdateStage(editor->preview_stage, 16.0);
        editor->current_effect = effect;
        editor->selected_item = effect;
        editor->path_index = 0;
        ShapeRecord shape;
        memset(&shape, 0, sizeof(shape));
        ASSERT_TRUE(fyr__stream_copy_data(&shape.data, "pixels", 6));
        fyr__storage_map_insert<ShapeRecord>(&editor->shape_records, 7, shape);
        fyr__vector_push_back<u32>(&editor->animation_manager->free_instances, 3u);
    }
    u32 PreviewEffects() {
        u32 count = 0;
        fyr_GetStageEffectList(editor->preview_stage, &count);
        return count;
    }
    bool PreviewAndSelectionCleared() {
        return PreviewEffects() == 0 && !editor->current_effect && !editor->selected_item && editor->path_index == -1;
    }
    bool EverythingKept() {
        return PreviewEffects() == 1 && editor->current_effect && fyr__storage_map_size(&editor->shape_records) == 1 &&
               editor->animation_manager->free_instances.count == 1 &&
               fyr_GetLibraryEffectCount(editor->library) == 1;
    }
    // One displayed frame with `ticks` user-interface ticks.
    void Frame(u32 ticks) {
        for (u32 t = 0; t < ticks; ++t) editor->ProcessRequests();
        editor->CountRequestFrames();
    }
};

struct TwoFrameCase {
    const char *name;
    i32 code;
    void (Editor::*post)();
    std::function<bool()> acted;
};

TEST_F(RequestsTest, TwoFrameRequestsAreActedOnInTheFirstTickAfterTwoCountedFrames) {
    const TwoFrameCase cases[] = {
        {"new library", 1, &Editor::RequestNewLibrary,
         [this] {
             return fyr_GetLibraryEffectCount(editor->library) == 0 && PreviewAndSelectionCleared() &&
                    strcmp(editor->library->file_name.data, "UnsavedEffects") == 0;
         }},
        {"discard loading", 2, &Editor::RequestDiscardLoading,
         [this] {
             return PreviewAndSelectionCleared() && fyr__storage_map_size(&editor->shape_records) == 0 &&
                    editor->animation_manager->free_instances.count == 0 &&
                    fyr_GetLibraryEffectCount(editor->library) == 1;
         }},
        {"two-frame wait", 3, &Editor::RequestTwoFrameWait, [this] { return EverythingKept(); }},
    };
    for (const TwoFrameCase &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // A count left from an earlier request is reset by the post.
        editor->request_frames.store(9);
        (editor.get()->*c.post)();
        ASSERT_EQ(editor->request_code.load(), c.code);
        EXPECT_EQ(editor->request_frames.load(), 0);
        Frame(3);  // the frame of the post: several ticks, nothing acted on
        EXPECT_EQ(editor->request_code.load(), c.code);
        EXPECT_TRUE(EverythingKept());
        Frame(1);
        EXPECT_EQ(editor->request_code.load(), c.code) << "one counted frame";
        EXPECT_TRUE(EverythingKept());
        EXPECT_EQ(editor->request_frames.load(), 2);
        editor->ProcessRequests();
        EXPECT_EQ(editor->request_code.load(), 0);
        EXPECT_TRUE(c.acted());
        // Nothing pending: frames are no longer counted, the count stays.
        Frame(1);
        EXPECT_EQ(editor->request_frames.load(), 2);
    }
}

TEST_F(RequestsTest, ImmediateRequestsAreActedOnInTheNextTick) {
    // Clearing the preview stage (posted by the sprite-data baking).
    editor->request_frames.store(1);
    editor->request_code.store(fyr_editor::kRequestClearPreview);
    editor->ProcessRequests();
    EXPECT_EQ(editor->request_code.load(), 0);
    EXPECT_EQ(PreviewEffects(), 0u);
    EXPECT_EQ(editor->current_effect, fyr_GetLibraryEffect(editor->library, 0)) << "the selection stays";
    EXPECT_EQ(fyr__storage_map_size(&editor->shape_records), 1u);

    // The sprite-data export's upload, with no export running: cleared
    // without touching anything.
    Populate();
    editor->request_code.store(fyr_editor::kRequestUploadSpriteData);
    editor->ProcessRequests();
    EXPECT_EQ(editor->request_code.load(), 0);
    EXPECT_EQ(PreviewEffects(), 1u);

    // Codes that are never posted are left as they are.
    for (i32 code : {4, 7}) {
        editor->request_code.store(code);
        editor->request_frames.store(5);
        editor->ProcessRequests();
        EXPECT_EQ(editor->request_code.load(), code);
    }
}

TEST_F(RequestsTest, APendingRequestIsNeitherReplacedNorRestartedByAnotherPost) {
    editor->RequestDiscardLoading();
    Frame(1);
    // The main thread cannot wait for the slot: its post is dropped.
    editor->RequestNewLibrary();
    editor->RequestTwoFrameWait();
    EXPECT_EQ(editor->request_code.load(), 2);
    EXPECT_EQ(editor->request_frames.load(), 1);
    Frame(1);
    editor->ProcessRequests();
    EXPECT_EQ(editor->request_code.load(), 0);
    EXPECT_TRUE(PreviewAndSelectionCleared());
    EXPECT_NE(fyr_GetLibraryEffectCount(editor->library), 0u) << "no new library was made";

    // A worker withdraws only its own request.
    editor->RequestTwoFrameWait();
    EXPECT_FALSE(editor->WithdrawRequest(1));
    EXPECT_EQ(editor->request_code.load(), 3);
    EXPECT_TRUE(editor->WithdrawRequest(3));
    EXPECT_EQ(editor->request_code.load(), 0);
    EXPECT_FALSE(editor->WithdrawRequest(0));

    // Nor one the main thread is acting on (the slot holds the code negated
    // until the write-back): its poster waits for the end of the work.
    editor->request_code.store(-3);
    EXPECT_FALSE(editor->WithdrawRequest(3));
    EXPECT_FALSE(editor->WithdrawRequest(-3));
    EXPECT_EQ(editor->request_code.load(), -3);
    editor->request_code.store(0);
}

// Runs ticks until the slot holds `code`, while the posting thread gets there.
void WaitForCode(Editor *editor, i32 code) {
    while (editor->request_code.load() != code) std::this_thread::yield();
}

TEST_F(RequestsTest, AWaitingWorkerIsReleasedByTheWriteBackOfItsOwnRequest) {
    std::atomic<bool> released{false};
    std::atomic<u32> shapes_seen{99};
    std::thread loader([&] {
        editor->RequestDiscardLoading();
        editor->WaitForNoRequest();
        // Released: the main thread has let go of the old library's data.
        shapes_seen = fyr__storage_map_size(&editor->shape_records);
        released = true;
    });
    WaitForCode(editor.get(), 2);
    // Frames whose renderer frame could not begin count nothing: many ticks
    // and still no release.
    for (u32 tick = 0; tick < 50; ++tick) editor->ProcessRequests();
    Frame(1);
    Frame(1);
    EXPECT_FALSE(released.load());
    EXPECT_EQ(editor->request_code.load(), 2);
    editor->ProcessRequests();
    loader.join();
    EXPECT_TRUE(released.load());
    EXPECT_EQ(shapes_seen.load(), 0u);
    EXPECT_TRUE(PreviewAndSelectionCleared());
}

TEST_F(RequestsTest, AWorkersPostWaitsForTheSlotAndEachWorkerIsReleasedByItsOwnRequest) {
    std::atomic<bool> first_released{false}, second_posting{false}, second_released{false};
    std::thread loader([&] {
        editor->RequestDiscardLoading();
        editor->WaitForNoRequest();
        first_released = true;
    });
    WaitForCode(editor.get(), 2);
    std::thread importer([&] {
        second_posting = true;
        editor->RequestTwoFrameWait();  // waits while the load's request is pending
        editor->WaitForNoRequest();
        second_released = true;
    });
    while (!second_posting.load()) std::this_thread::yield();
    Frame(1);
    Frame(1);
    EXPECT_EQ(editor->request_code.load(), 2) << "the load's request is not replaced";
    // The write-back of the load's request lets the import post at once; the
    // load is released all the same, and the import only by its own request.
    editor->ProcessRequests();
    loader.join();
    EXPECT_TRUE(first_released.load());
    WaitForCode(editor.get(), 3);
    EXPECT_FALSE(second_released.load());
    EXPECT_EQ(editor->request_frames.load(), 0);
    Frame(1);
    Frame(1);
    EXPECT_FALSE(second_released.load());
    editor->ProcessRequests();
    importer.join();
    EXPECT_TRUE(second_released.load());
    EXPECT_EQ(editor->request_code.load(), 0);
}

}  // namespace
