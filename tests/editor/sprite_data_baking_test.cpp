// Baking sprite data: a first visit of an effect never baked asks for a bake
// of 32 frames with seed 0, the baking thread records it on the preview stage
// after the main thread cleared the stage, and the main thread collects it
// (frames kept, re-bake flag cleared, thread joined) while commands that
// would change the library are refused. Also the rules of the view's options
// and of the progress popup.
#include <cmath>
#include <thread>

#include "editor/preview/sprite_data_options.h"
#include "editor/shell/main_loop_steps.h"
#include "support/headless_toolkit.h"
#include "support/save_test.h"

namespace fyr_editor_test {
namespace {

using fyr_editor::kSpriteDataRebake;

// Plays the main thread's side of a bake. DrawView may raise bake_requested, and RunUntilCollected
// then runs the main loop's steps until it is cleared, while the bake thread works on the same
// editor. The settings `s` belong to the effect, so what the bake changes can be read straight
// from them.
class SpriteDataBaking : public ExportTest {
protected:
    void SetUp() override {
        ExportTest::SetUp();
        effect = SpawningEffect("Burst", false);
        editor->current_effect = effect;
        s = fyr_editor::SpriteDataSettingsOf(effect);
        ASSERT_NE(s, nullptr);
        // Never baked: a negative offset, as a new record has it.
        s->frame_offset = (u32)-1;
        // Length and seed differ from the defaults of 32 and 0, so a first visit has to replace
        // them to pass.
        s->frames = 5;
        s->seed = 77;
        s->flags = kSpriteDataRebake;
        toolkit = CreateHeadlessToolkit();
    }
    void TearDown() override {
        // A failed assertion can end a test while the thread still runs. It uses the editor and
        // the effect, so it is joined before anything it might touch is torn down.
        if (editor->bake_thread) fyr__platform_join_thread(editor->bake_thread);
        ImGui::DestroyContext(toolkit);
        ExportTest::TearDown();
    }

    // One user-interface frame running `step`.
    template <typename Step> void Frame(Step step) {
        // ImGui needs each NewFrame matched by a Render or EndFrame, so a step must not leave a
        // frame early by any way that skips the Render.
        ImGui::NewFrame();
        step();
        ImGui::Render();
    }
    void DrawView() {
        Frame([&] {
            ImGui::Begin("Preview");
            editor->DrawSpriteDataTab();
            ImGui::End();
        });
    }

    // The main loop's part, until the bake is collected: the baking popup's
    // step and the request step, as each user-interface tick runs them.
    void RunUntilCollected() {
        // The request flag stays set for the whole bake, not just until the thread starts, so its
        // fall marks the end of the collection. If nothing was requested, the loop does not run at
        // all.
        for (u32 tick = 0; editor->bake_requested; ++tick) {
            Frame([&] {
                editor->DrawBakingProgress();
                // Asked within the frame, right after the step that draws the popup, because ImGui
                // derives a popup's id from the window current at the call. Once true, popup_seen
                // stays true.
                if (editor->bake_thread) popup_seen = popup_seen || ImGui::IsPopupOpen("Recording Particles");
            });
            // Unlike popup_seen this is overwritten on each tick, so it ends as the answer from
            // the last tick that began these steps with a thread.
            if (editor->bake_thread) blocked_seen = editor->LibraryReplaceBlockedReason() != nullptr;
            // The requests the thread posts are served here, outside the user-interface frame. The
            // thread waits for the main thread to clear the stage, so without these steps the bake
            // would not get on.
            editor->CountRequestFrames();
            editor->ProcessRequests();
            // Lets the baking thread have the processor between ticks, as nothing else in this
            // loop waits.
            std::this_thread::yield();
        }
    }

    fyr_effect_descriptor *effect = nullptr;
    fyr_sprite_data_settings *s = nullptr;
    bool blocked_seen = false;
    bool popup_seen = false;
    ImGuiContext *toolkit = nullptr;
};

TEST_F(SpriteDataBaking, AFirstBakeRecords32FramesOnTheThreadAndIsCollected) {
    DrawView();
    EXPECT_EQ(editor->preview_mode, 2);
    // An assertion, as RunUntilCollected would return at once without a request and the checks
    // after it would tell nothing about baking.
    ASSERT_EQ(editor->bake_requested, 1);
    EXPECT_EQ(s->frames, 32u);
    EXPECT_EQ(s->frames_after_compression, 32u);
    EXPECT_EQ(s->seed, 0u);
    EXPECT_EQ(s->frame_offset, 0u);
    EXPECT_EQ(s->flags, 12u);
    EXPECT_EQ(editor->sprite_length_edit, 32);

    RunUntilCollected();
    EXPECT_TRUE(blocked_seen);
    EXPECT_TRUE(popup_seen);
    EXPECT_EQ(editor->bake_thread, nullptr);
    EXPECT_EQ(editor->bake_done.load(), 1);
    EXPECT_EQ(editor->bake_recorded, 1);
    EXPECT_EQ(editor->bake_popup_open, 0);
    // Clearing the flag is what settles the effect; left set, it would make the next view ask for
    // the same bake again.
    EXPECT_EQ(s->flags & kSpriteDataRebake, 0u);
    EXPECT_EQ(s->frames, 32u);
    // Frames are counted from 1 for playback, so this is the start of the recording, not its
    // second frame.
    EXPECT_EQ(s->current_frame, 1);
    EXPECT_EQ(s->playback_time, 0.0f);
    EXPECT_EQ(editor->playback_upload_needed, 1);
    EXPECT_EQ(editor->request_code.load(), 0);
    // Each request the thread posted has been served, so neither side is left waiting for the
    // other.
    EXPECT_EQ(editor->requests_done.load(), editor->requests_posted.load());
    EXPECT_EQ(editor->LibraryReplaceBlockedReason(), nullptr);
    const fyr_sprite_data *data = fyr_GetSpriteData(effect);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->captured.frame_count, 32u);
    EXPECT_GT(data->captured.total_sprites, 0u);
    // Without compression the recorder ends at its capture step.
    EXPECT_EQ(editor->bake_stage.load(), FYR_RECORDING_CAPTURING);
    EXPECT_EQ(editor->notifications.count, 0u);

    // Settled: the view asks for no further bake.
    editor->playback_upload_needed = 0;
    // The offset is no longer negative and the re-bake flag is clear, so neither reason for a bake
    // remains.
    DrawView();
    EXPECT_EQ(editor->bake_requested, 0);
}

// Each frame of the view copies the effect's camera settings into the
// preview camera, so the playback is seen as the effect's preview is.
TEST_F(SpriteDataBaking, TheViewLooksThroughTheEffectsPreviewCamera) {
    CameraSettings *camera = editor->GetCurrentCameraSettings();
    ASSERT_NE(camera, nullptr);
    camera->position_x = 1.0f;
    camera->position_y = 2.0f;
    camera->position_z = 3.0f;
    camera->pitch = -0.25f;
    camera->yaw = 0.5f;
    camera->fov = 1.0f;
    camera->isometric_scale = 7.0f;
    camera->isometric = 1;
    // A position unlike the effect's, so the values read below can only have come from the copy
    // made by the view.
    editor->preview_camera.position = {9.0f, 9.0f, 9.0f};
    DrawView();
    const vorn_camera &c = editor->preview_camera;
    EXPECT_EQ(c.position.x, 1.0f);
    EXPECT_EQ(c.position.y, 2.0f);
    EXPECT_EQ(c.position.z, 3.0f);
    EXPECT_EQ(c.pitch, -0.25f);
    EXPECT_EQ(c.yaw, 0.5f);
    EXPECT_EQ(c.fov, 1.0f);
    // The isometric switch selects the orthographic projection, and the isometric scale becomes
    // its scale.
    EXPECT_EQ(c.ortho_scale, 7.0f);
    EXPECT_EQ(c.projection_kind, VORN_CAMERA_ORTHOGRAPHIC);
    // The front vector follows the angles.
    EXPECT_NEAR(c.front.y, sinf(-0.25f), 1e-5f);
}

TEST_F(SpriteDataBaking, ACompressedBakeRecordsItsCompressedFrames) {
    // An offset of 0 marks the record as baked before, so the view keeps the lengths set here
    // instead of putting in the defaults. The re-bake flag from SetUp still brings about the
    // request.
    s->frame_offset = 0;
    s->frames = 32;
    // Has to follow the setting of the frames, since the compressed length is limited to them.
    fyr_editor::ApplyCompressedLength(s, 16);
    DrawView();
    ASSERT_EQ(editor->bake_requested, 1);
    RunUntilCollected();
    EXPECT_EQ(editor->bake_compresses, 1);
    EXPECT_EQ(s->flags & kSpriteDataRebake, 0u);
    const fyr_sprite_data *data = fyr_GetSpriteData(effect);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->compressed.frame_count, 16u);
    EXPECT_NE(editor->bake_stage.load(), FYR_RECORDING_MEASURING);
}

TEST_F(SpriteDataBaking, ABakeOfAStageThatIsGoneEndsWithANotificationAndNoNewRequest) {
    // The pointer is cleared along with the stage, so the bake finds no stage instead of a freed
    // one.
    fyr_FreeStage(editor->preview_stage);
    editor->preview_stage = nullptr;
    DrawView();
    RunUntilCollected();
    EXPECT_EQ(editor->bake_thread, nullptr);
    EXPECT_EQ(editor->bake_recorded, 0);
    // The flag is cleared after a failure too. Otherwise each drawn frame would start another bake
    // that fails and adds another notification.
    EXPECT_EQ(s->flags & kSpriteDataRebake, 0u);
    ASSERT_EQ(editor->notifications.count, 1u);
    const auto *notice = fyr__vector_at<fyr_editor::Notification>(&editor->notifications, 0);
    EXPECT_STREQ(notice->body.data, "The sprite data of Burst could not be recorded.");
    DrawView();
    EXPECT_EQ(editor->bake_requested, 0);
}

// --- The option rules ---

fyr_sprite_data_settings Settings(u32 frames, u32 compressed, f32 speed) {
    // Fields not set here are zero, so the offset is 0 and the record does not count as never
    // baked.
    fyr_sprite_data_settings s = {};
    s.frames = frames;
    s.frames_after_compression = compressed;
    s.playback_speed = speed;
    s.current_frame = 1;
    return s;
}

TEST(SpriteDataOptions, LengthCompressionRateAndLoopRules) {
    struct LengthCase {
        fyr_sprite_data_settings before;
        i32 length;
        u32 frames, compressed;
        f32 speed;
    };
    // When the length is at least the compressed length of a compressed record, that length stays
    // and the speed becomes their ratio: 32 / 128 = 0.25. A length of 20 is below 32, so both
    // become 20.
    const LengthCase lengths[] = {
        {Settings(32, 32, 1.0f), 20, 20, 20, 1.0f},    // not compressed: follows
        {Settings(64, 32, 0.5f), 20, 20, 20, 0.5f},    // cut to the length, speed kept
        {Settings(64, 32, 0.5f), 128, 128, 32, 0.25f}, // longer: speed follows
        {Settings(32, 32, 1.0f), 0, 1, 1, 1.0f},       // limited to 1..10000
        {Settings(32, 32, 1.0f), 20000, 10000, 10000, 1.0f},
    };
    for (const LengthCase &c : lengths) {
        fyr_sprite_data_settings s = c.before;
        fyr_editor::ApplySpriteDataLength(&s, c.length);
        EXPECT_EQ(s.frames, c.frames) << c.length;
        EXPECT_EQ(s.frames_after_compression, c.compressed) << c.length;
        EXPECT_FLOAT_EQ(s.playback_speed, c.speed) << c.length;
    }
    fyr_sprite_data_settings s = Settings(32, 32, 1.0f);
    s.current_frame = 30;
    fyr_editor::ApplySpriteDataLength(&s, 20);
    // Playback stood at frame 30, past the new end, and is moved to the last frame.
    EXPECT_EQ(s.current_frame, 20);

    s = Settings(32, 32, 1.0f);
    fyr_editor::ApplyCompressedLength(&s, 16);
    // 16 of 32 frames play at half speed and give 50 percent. The compressed length is kept
    // between 2 and the full length, so 1 becomes 2 and 99 becomes 32.
    EXPECT_FLOAT_EQ(s.playback_speed, 0.5f);
    EXPECT_EQ(fyr_editor::CompressionPercent(&s), 50);
    fyr_editor::ApplyCompressedLength(&s, 1);
    EXPECT_EQ(s.frames_after_compression, 2u);
    fyr_editor::ApplyCompressedLength(&s, 99);
    EXPECT_EQ(s.frames_after_compression, 32u);
    s = Settings(1, 1, 1.0f);
    // With one frame the lower limit drops to 1, since 2 would lie above the full length.
    EXPECT_EQ(fyr_editor::MinCompressedLength(&s), 1);

    EXPECT_EQ(fyr_editor::LimitRecordingRate(500.0f), 240.0f);
    EXPECT_EQ(fyr_editor::LimitRecordingRate(10.0f), 30.0f);
    EXPECT_EQ(fyr_editor::LimitRecordingRate(90.0f), 90.0f);
    // NaN fails each comparison, so a plain test against 30 and 240 would let it through; it gets
    // 60 instead.
    EXPECT_EQ(fyr_editor::LimitRecordingRate(NAN), 60.0f);

    const f32 tick = 1000.0f / 60.0f;
    // Both times are in milliseconds: 3000 / 16.67 is 180 ticks. 100000 would give 6000 and is
    // limited to 1000. A loop length or a tick of 0 gives 0, which also avoids dividing by zero.
    EXPECT_EQ(fyr_editor::MatchedLoopFrames(3000.0f, tick), 180);
    EXPECT_EQ(fyr_editor::MatchedLoopFrames(100000.0f, tick), 1000);
    EXPECT_EQ(fyr_editor::MatchedLoopFrames(0.0f, tick), 0);
    EXPECT_EQ(fyr_editor::MatchedLoopFrames(3000.0f, 0.0f), 0);

    EXPECT_TRUE(fyr_editor::OffersAutoSetFrames(true, 0));
    EXPECT_FALSE(fyr_editor::OffersAutoSetFrames(true, fyr_editor::kSpriteDataLoop));  // finite and looped
    EXPECT_FALSE(fyr_editor::OffersAutoSetFrames(false, 0));
    EXPECT_TRUE(fyr_editor::LengthDisabled(fyr_editor::kSpriteDataAutoSetFrames));
    // Looping outweighs the automatic length, so the length can be edited again when both flags
    // are set.
    EXPECT_FALSE(fyr_editor::LengthDisabled(fyr_editor::kSpriteDataAutoSetFrames | fyr_editor::kSpriteDataLoop));
}

TEST(SpriteDataOptions, TheProgressPopupNamesEachRecorderStepAndStepsByQuartersWhenCompressing) {
    struct Row {
        u32 stage;
        const char *text;
        f32 plain, compressing;
    };
    // From capturing to the last compressing step the plain value is twice the compressing one, so
    // it may pass 1: the function does not limit it. The finished step has no text and a full bar,
    // and an unknown step such as 99 has no text and an empty one.
    const Row rows[] = {
        {FYR_RECORDING_MEASURING, "Calculating Frames", 0.0f, 0.0f},
        {FYR_RECORDING_CAPTURING, "Baking Sprite Data", 0.5f, 0.25f},
        {FYR_RECORDING_LINKING_SPRITES, "Linking up sprites", 1.0f, 0.5f},
        {FYR_RECORDING_LINKING_RIBBONS, "Linking up ribbons", 1.25f, 0.625f},
        {FYR_RECORDING_COMPRESSING_SPRITES, "Compressing Sprite Frames", 1.5f, 0.75f},
        {FYR_RECORDING_COMPRESSING_RIBBONS, "Compressing Ribbon Frames", 1.75f, 0.875f},
        {FYR_RECORDING_SPRITES_DONE, nullptr, 1.0f, 1.0f},
        {99, nullptr, 0.0f, 0.0f},
    };
    for (const Row &row : rows) {
        for (bool compressing : {false, true}) {
            const fyr_editor::BakeProgress progress = fyr_editor::BakeProgressOf(row.stage, compressing);
            if (row.text) EXPECT_STREQ(progress.text, row.text) << row.stage;
            else EXPECT_EQ(progress.text, nullptr) << row.stage;
            EXPECT_FLOAT_EQ(progress.fraction, compressing ? row.compressing : row.plain) << row.stage;
        }
    }
}

// A baked record read from a library file: each value past its control's
// range is brought to the range's end, the compressed frames follow the
// length, and a record in range is left as it is.
TEST(SpriteDataOptions, ABakedRecordReadFromAFileIsBroughtIntoRange) {
    struct Case {
        const char *name;
        fyr_sprite_data_settings before;
        u32 frame_offset, extra;
        f32 rate;
        u32 frames, compressed, offset_kept, extra_kept;
        f32 rate_kept;
    };
    // 4000000000 does not fit a signed 32-bit number and would read as negative there, which would
    // end at 1; the expected 10000 needs an unsigned comparison. The compressed length is limited
    // by the length already corrected, as 16 and 40 become 16 and 16.
    const Case cases[] = {
        {"in range", Settings(64, 32, 0.5f), 10, 5, 60.0f, 64, 32, 10, 5, 60.0f},
        {"too many frames", Settings(4000000000u, 4000000000u, 1.0f), 0, 0, 60.0f, 10000, 10000, 0, 0, 60.0f},
        {"no frames", Settings(0, 0, 1.0f), 0, 0, 60.0f, 1, 1, 0, 0, 60.0f},
        {"more compressed than frames", Settings(16, 40, 1.0f), 0, 0, 60.0f, 16, 16, 0, 0, 60.0f},
        {"offsets too late", Settings(32, 32, 1.0f), 5000, 70000, 60.0f, 32, 32, 1000, 1000, 60.0f},
        {"rate too low", Settings(32, 32, 1.0f), 0, 0, 1.0f, 32, 32, 0, 0, 30.0f},
        {"rate too high", Settings(32, 32, 1.0f), 0, 0, 1000.0f, 32, 32, 0, 0, 240.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fyr_sprite_data_settings s = c.before;
        s.frame_offset = c.frame_offset;
        s.extra_frames_count = c.extra;
        s.recording_frame_rate = c.rate;
        fyr_editor::KeepSpriteDataSettingsInRange(&s);
        EXPECT_EQ(s.frames, c.frames);
        EXPECT_EQ(s.frames_after_compression, c.compressed);
        EXPECT_EQ(s.frame_offset, c.offset_kept);
        EXPECT_EQ(s.extra_frames_count, c.extra_kept);
        EXPECT_EQ(s.recording_frame_rate, c.rate_kept);
    }
}

TEST(SpriteDataOptions, AFirstBakeGetsTheDefaults) {
    fyr_sprite_data_settings s = Settings(7, 3, 0.5f);
    // Any negative offset means never baked, not just the -1 of a new record. The field is
    // unsigned, so the sign shows only when it is read as a signed number.
    s.frame_offset = (u32)-5;
    s.seed = 9;
    s.recording_frame_rate = 120.0f;
    ASSERT_TRUE(fyr_editor::NeverBaked(&s));
    fyr_editor::GiveSpriteDataDefaults(&s);
    // The defaults include an offset that is not negative, so they are given once and do not
    // overwrite later edits.
    EXPECT_FALSE(fyr_editor::NeverBaked(&s));
    EXPECT_EQ(s.frames, 32u);
    EXPECT_EQ(s.frames_after_compression, 32u);
    EXPECT_EQ(s.seed, 0u);
    EXPECT_EQ(s.flags, 12u);
    EXPECT_EQ(s.playback_speed, 1.0f);
    EXPECT_EQ(s.recording_frame_rate, 120.0f);  // kept
}

}  // namespace
}  // namespace fyr_editor_test
