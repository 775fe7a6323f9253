// Sprite sheets: the packing table and the Animation tab's option rules
// without a device; then, on lavapipe with validation on, the fixture effect
// recorded by the Animation tab's synchronous recording, played back and
// exported as separate images through the save dialog's hook, as a sheet
// with and without transparency and in each colour option with the effect's
// colours, refused when too large or unwritable, and the camera fitted to
// the recorded boxes.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "editor/platform/file_dialog.h"
#include "editor/preview/animation_view.h"
#include "editor/shell/main_loop_steps.h"
#include "render/pipelines/editor_pipelines.h"
#include "render/preview/sprite_sheet_export.h"
#include "support/playback_editor_test.h"
#include "support/reference_image.h"

namespace {

using fyr_editor::ComputeSpriteSheetSize;
using fyr_editor::SpriteSheetFrameOffset;
using fyr_editor::SpriteSheetSize;

struct SheetCase {
    const char *name;
    i32 option;
    u32 fw, fh, n;
    u32 width, height;
    // Offsets of a few frames: {i, x, y}.
    u32 offsets[4][3];
};

TEST(SpriteSheetSize, TheTableOfLayouts) {
    const SheetCase cases[] = {
        {"ten 256 frames in three rows", 0, 256, 256, 10, 1024, 768, {{0, 0, 0}, {3, 768, 0}, {4, 0, 256}, {9, 256, 512}}},
        {"a strip of eight", 1, 100, 50, 8, 800, 50, {{0, 0, 0}, {1, 100, 0}, {5, 500, 0}, {7, 700, 0}}},
        {"separate images", 2, 64, 32, 40, 64, 32, {{0, 0, 0}, {1, 0, 0}, {39, 0, 0}, {2, 0, 0}}},
        {"one frame", 0, 96, 80, 1, 96, 80, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
        // 100 does not divide 512: whole frames, five to a row.
        {"frames that do not divide the width", 0, 100, 100, 10, 512, 200,
         {{4, 400, 0}, {5, 0, 100}, {9, 400, 100}, {0, 0, 0}}},
        // A frame wider than the square the area asks for widens the sheet.
        {"a frame wider than the square", 0, 1000, 10, 2, 1024, 20, {{0, 0, 0}, {1, 0, 10}, {0, 0, 0}, {0, 0, 0}}},
        {"sixteen of 256 fill a square", 0, 256, 256, 16, 1024, 1024, {{15, 768, 768}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
    };
    for (const SheetCase &c : cases) {
        SCOPED_TRACE(c.name);
        const SpriteSheetSize size = ComputeSpriteSheetSize(c.option, c.fw, c.fh, c.n);
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
        for (const auto &o : c.offsets) {
            u32 x = 99, y = 99;
            SpriteSheetFrameOffset(size, c.option, o[0], c.fw, c.fh, &x, &y);
            EXPECT_EQ(x, o[1]) << "frame " << o[0];
            EXPECT_EQ(y, o[2]) << "frame " << o[0];
            // Every frame lies wholly inside the image.
            EXPECT_LE(x + c.fw, size.width);
            EXPECT_LE(y + c.fh, size.height);
        }
    }
}

// An animation record read from a library file: each value past its
// control's range is brought to the range's end; with the device's largest
// image side known, no more frames than fit into it.
TEST(AnimationOptions, ARecordReadFromAFileIsBroughtIntoRange) {
    struct Case {
        const char *name;
        f32 width, height, scale, offset_into_camera;
        u32 frames, export_frames, frame_offset;
        i32 extra;
        u32 max_side;
        f32 width_kept, height_kept, scale_kept, offset_kept;
        u32 frames_kept, export_kept, frame_offset_kept;
        i32 extra_kept;
    };
    const Case cases[] = {
        {"in range", 256, 128, 1, 8, 32, 16, 4, 2, 4096, 256, 128, 1, 8, 32, 16, 4, 2},
        {"sides too small", -5, 0, 1, 8, 32, 32, 0, 0, 0, 16, 16, 1, 8, 32, 32, 0, 0},
        {"sides too large", 1e9f, 5000, 1, 8, 32, 32, 0, 0, 0, 1024, 1024, 1, 8, 32, 32, 0, 0},
        {"scale and offset too small", 256, 256, -2, -1, 32, 32, 0, 0, 0, 256, 256, 0.001f, 0, 32, 32, 0, 0},
        {"scale and offset too large", 256, 256, 1e6f, 1e6f, 32, 32, 0, 0, 0, 256, 256, 25, 100, 32, 32, 0, 0},
        {"offsets too late or negative", 256, 256, 1, 8, 32, 32, 4000000000u, -7, 0, 256, 256, 1, 8, 32, 32, 1000,
         0},
        {"more frames than fit", 1024, 1024, 1, 8, 4000000000u, 4000000000u, 0, 100000, 4096, 1024, 1024, 1, 8, 16,
         16, 0, 1000},
        {"no frames", 256, 256, 1, 8, 0, 5, 0, 0, 0, 256, 256, 1, 8, 1, 1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fyr_animation_settings a = {};
        a.frame_width = c.width, a.frame_height = c.height, a.scale = c.scale;
        a.animation_offset_into_camera = c.offset_into_camera;
        a.frames = c.frames, a.export_frame_count = c.export_frames, a.frame_offset = c.frame_offset;
        a.extra_frames_count = c.extra;
        fyr_editor::KeepAnimationSettingsInRange(&a, c.max_side);
        EXPECT_EQ(a.frame_width, c.width_kept);
        EXPECT_EQ(a.frame_height, c.height_kept);
        EXPECT_FLOAT_EQ(a.scale, c.scale_kept);
        EXPECT_EQ(a.animation_offset_into_camera, c.offset_kept);
        EXPECT_EQ(a.frames, c.frames_kept);
        EXPECT_EQ(a.export_frame_count, c.export_kept);
        EXPECT_EQ(a.frame_offset, c.frame_offset_kept);
        EXPECT_EQ(a.extra_frames_count, c.extra_kept);
    }
    // Its camera keeps to the camera popups' ranges too.
    fyr_animation_settings a = {};
    a.frame_width = a.frame_height = a.scale = 1.0f;
    a.camera_pitch = 5.0f;
    a.camera_fov = 0.0f;
    a.camera_isometric_scale = 1e6f;
    fyr_editor::KeepAnimationSettingsInRange(&a, 0);
    EXPECT_NEAR(a.camera_pitch, 90.0f * VORN_DEGREES_TO_RADIANS, 1e-5f);
    EXPECT_NEAR(a.camera_fov, 10.0f * VORN_DEGREES_TO_RADIANS, 1e-5f);
    EXPECT_EQ(a.camera_isometric_scale, 200.0f);
}

TEST(AnimationOptions, FrameSizeButtonsZoomSnapAndTheTooLargeRule) {
    f32 side = 256.0f;
    for (f32 expected : {128.0f, 64.0f, 32.0f, 16.0f, 16.0f}) EXPECT_EQ(side = fyr_editor::HalveFrameSide(side), expected);
    side = 128.0f;
    for (f32 expected : {256.0f, 384.0f, 512.0f, 640.0f, 768.0f, 896.0f, 1024.0f, 1024.0f})
        EXPECT_EQ(side = fyr_editor::DoubleFrameSide(side), expected);
    EXPECT_EQ(fyr_editor::HalveFrameSide(200.0f), 72.0f);
    EXPECT_EQ(fyr_editor::SnapAnimationZoom(0.99f), 1.0f);
    EXPECT_EQ(fyr_editor::SnapAnimationZoom(1.019f), 1.0f);
    EXPECT_EQ(fyr_editor::SnapAnimationZoom(0.98f), 0.98f);
    EXPECT_EQ(fyr_editor::SnapAnimationZoom(1.02f), 1.02f);

    fyr_animation_settings a = {};
    a.frame_width = a.frame_height = 512.0f;
    a.frames = a.export_frame_count = 65;
    EXPECT_TRUE(fyr_editor::AnimationTextureTooLarge(&a)) << "512 x 512 x 65 as a sheet";
    a.export_option = 2;
    EXPECT_FALSE(fyr_editor::AnimationTextureTooLarge(&a)) << "the same as separate images";
    a.export_option = 0;
    a.export_frame_count = 64;
    EXPECT_FALSE(fyr_editor::AnimationTextureTooLarge(&a)) << "64 frames exactly fill 4096 x 4096";
    EXPECT_EQ(fyr_editor::MaxAnimationLength(4096, 512.0f, 512.0f), 64);
    EXPECT_EQ(fyr_editor::MaxAnimationLength(16, 512.0f, 512.0f), 1);
}

constexpr u32 kFrames = 8;

class SpriteSheetExport : public fyr_editor_test::PlaybackEditorTest {
protected:
    void SetUp() override {
        PlaybackEditorTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NE(editor->image_processor.compute.value, 0u);
        a = fyr_editor::AnimationSettingsOf(effect);
        ASSERT_NE(a, nullptr);
        // The effect seen flat, from the front, in a small frame.
        a->frame_width = 64.0f;
        a->frame_height = 48.0f;
        a->frames = kFrames;
        a->export_frame_count = 4;
        a->frame_offset = 20;
        a->playback_speed = 1.0f;
        a->animation_view_mode = fyr_editor::kViewModeFlat;
        a->camera_isometric = 1;
        a->camera_isometric_scale = 1.5f;
        a->position_x = a->position_y = a->position_z = 0.0f;
        editor->bloom_enabled = 0;
        editor->tonemap_on = 1;
        folder = MakeFolder("sheet_export");
    }
    void TearDown() override {
        fyr_editor::SetFileDialogHook(nullptr, nullptr);
        PlaybackEditorTest::TearDown();
        if (!folder.empty()) system(("rm -rf '" + folder + "'").c_str());
    }

    static std::string MakeFolder(const char *name) {
        char pattern[256];
        snprintf(pattern, sizeof pattern, "/tmp/fyr_%s_XXXXXX", name);
        const char *made = mkdtemp(pattern);
        return made ? made : "";
    }

    // The Animation tab's recording and playback of the effect.
    void RecordAndSetUp() {
        editor->RecordAnimationSpriteData(editor->preview_stage, a->frames, a->frame_offset, 0);
        ASSERT_TRUE(editor->SetUpSpriteDataPlayback(effect, &editor->animation_sprite_data, a->frames));
    }

    static fyr_editor::FileDialogResult Answer(const fyr_editor::FileDialogRequest &request, void *user) {
        auto *self = static_cast<SpriteSheetExport *>(user);
        self->asked = request;
        return {true, self->answer};
    }
    void AnswerDialogWith(const std::string &path) {
        answer = path;
        fyr_editor::SetFileDialogHook(Answer, this);
    }

    // The PNG's pixels (RGBA), with its size.
    static std::string Decode(const std::string &path, int *w, int *h) {
        int channels = 0;
        unsigned char *pixels = stbi_load(path.c_str(), w, h, &channels, 4);
        if (!pixels) return "";
        std::string bytes((const char *)pixels, (size_t)*w * *h * 4);
        stbi_image_free(pixels);
        return bytes;
    }
    static bool Exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }
    u32 Notifications() const { return editor->notifications.count; }

    fyr_animation_settings *a = nullptr;
    std::string folder;
    std::string answer;
    fyr_editor::FileDialogRequest asked = {};
};

TEST_F(SpriteSheetExport, TheTabsRecordingTakesItsFramesAtSixtyUpdatesAndRestoresTheRate) {
    editor->SetUpdateFrequency(50.0f);
    const f32 rate = editor->updates_per_second_value;
    ASSERT_EQ(rate, 50.0f);
    a->playback_speed = 0.5f;
    editor->RecordAnimationSpriteData(editor->preview_stage, a->frames, a->frame_offset, 0);
    EXPECT_EQ(a->frames, kFrames);
    EXPECT_EQ(editor->animation_length, kFrames);
    EXPECT_EQ(editor->animation_sprite_data.captured.frame_count, kFrames);
    EXPECT_GT(editor->animation_sprite_data.captured.total_sprites, 0u);
    EXPECT_EQ(editor->updates_per_second_value, rate) << "the editor's rate comes back";
    // Every recorded frame lasts one update at 30 a second.
    EXPECT_NEAR(editor->animation_sprite_data.captured.animation_length_in_time, kFrames * 1000.0f / 30.0f, 1.0f);
    // A stale current effect records nothing and keeps what was recorded.
    editor->current_effect = nullptr;
    editor->RecordAnimationSpriteData(editor->preview_stage, 3, 0, 0);
    EXPECT_EQ(editor->animation_sprite_data.captured.frame_count, kFrames);
}

TEST_F(SpriteSheetExport, SeparateImagesGoNumberedIntoAFolderWhoseNameHoldsADot) {
    RecordAndSetUp();
    const std::string dotted = folder + "/x.y";
    ASSERT_EQ(mkdir(dotted.c_str(), 0755), 0);
    AnswerDialogWith(dotted + "/fire.png");
    a->export_option = fyr_editor::kExportSeparateImages;
    a->animation_flags = fyr_editor::kAnimationTransparency;
    a->export_state = 1;
    EXPECT_TRUE(editor->ExportSpriteSheet(""));
    EXPECT_EQ(asked.title, "Export Effect Animation");
    EXPECT_EQ(asked.pattern, "*.png");
    EXPECT_EQ(a->export_state, 3);
    EXPECT_EQ(editor->please_wait_close, 1);
    EXPECT_EQ(editor->export_files_written, 4u);
    u32 drawn = 0;
    for (u32 i = 0; i < 4; ++i) {
        char name[32];
        snprintf(name, sizeof name, "/fire%04u.png", i);
        int w = 0, h = 0;
        const std::string pixels = Decode(dotted + name, &w, &h);
        ASSERT_FALSE(pixels.empty()) << name;
        EXPECT_EQ(w, 64) << name;
        EXPECT_EQ(h, 48) << name;
        for (size_t p = 3; p < pixels.size(); p += 4) drawn += (u8)pixels[p] != 0;
    }
    EXPECT_GT(drawn, 0u) << "the effect's sprites are in the frames";
    EXPECT_FALSE(Exists(folder + "/x0000.png")) << "the folder's dot does not cut the name";
    EXPECT_FALSE(Exists(dotted + "/fire.png"));
}

// Corner texels lie outside every sprite: the background.
TEST_F(SpriteSheetExport, TransparencyClearsTheBackgroundToAlphaZeroElseItIsOpaque) {
    RecordAndSetUp();
    const std::string path = folder + "/sheet.png";
    for (const bool transparent : {true, false}) {
        SCOPED_TRACE(transparent ? "transparent" : "opaque");
        a->animation_flags = transparent ? fyr_editor::kAnimationTransparency : 0u;
        a->export_option = fyr_editor::kExportSpriteSheet;
        ASSERT_TRUE(editor->ExportSpriteSheet(path.c_str()));
        EXPECT_EQ(editor->sprite_sheet_size[0], 128u);
        EXPECT_EQ(editor->sprite_sheet_size[1], 96u);
        int w = 0, h = 0;
        const std::string pixels = Decode(path, &w, &h);
        ASSERT_EQ(w, 128);
        ASSERT_EQ(h, 96);
        // The four frames' top-left corners, and the sheet's last texel.
        for (const auto &[x, y] : {std::pair{0, 0}, {64, 0}, {0, 48}, {64, 48}, {127, 95}})
            EXPECT_EQ((u8)pixels[((size_t)y * w + x) * 4 + 3], transparent ? 0 : 255) << x << "," << y;
        EXPECT_GT(editor->export_render_seconds, 0.0);
        EXPECT_GT(editor->export_write_seconds, 0.0);
    }
    EXPECT_FALSE(Exists(path + ".part"));
    // Bloom before the tone mapping: the chain runs on the frame too.
    editor->bloom_enabled = 1;
    a->animation_flags = fyr_editor::kAnimationTransparency;
    ASSERT_TRUE(editor->ExportSpriteSheet(path.c_str()));
    int w = 0, h = 0;
    const std::string pixels = Decode(path, &w, &h);
    ASSERT_EQ(w, 128);
    u32 drawn = 0;
    for (size_t p = 3; p < pixels.size(); p += 4) drawn += (u8)pixels[p] != 0;
    EXPECT_GT(drawn, 0u);
}

// What one exported sheet holds, by colour option.
struct SheetColours {
    u32 shown = 0;      // texels with alpha
    u32 red = 0;        // texels of the red family, and of the blue
    u32 blue = 0;
    u32 blue_shown = 0; // blue texels with alpha: additive light kept
    u32 not_white = 0;  // shown texels whose colour is not white
    u32 hued = 0;       // texels whose channels differ by more than one step
};

SheetColours ColoursOf(const std::string &pixels) {
    SheetColours c;
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
        const u32 r = (u8)pixels[i], g = (u8)pixels[i + 1], b = (u8)pixels[i + 2], alpha = (u8)pixels[i + 3];
        const bool blue = fyr_editor_test::InColourFamily(r, g, b, 2);
        c.shown += alpha > 0;
        c.red += fyr_editor_test::InColourFamily(r, g, b, 0);
        c.blue += blue;
        c.blue_shown += blue && alpha > 16;
        c.not_white += alpha > 0 && (r != 255 || g != 255 || b != 255);
        c.hued += std::max({r, g, b}) - std::min({r, g, b}) > 1;
    }
    return c;
}

// The fixture effect (a red and a green emitter that cover what is behind
// them, a blue and a white one that add their light) exported as a sheet on
// a transparent background in each colour option. "Full Color" keeps each
// emitter's hue, and the additive blue's light shows with alpha (compared
// with the reference image tests/data/editor/sprite_sheet_full_color.png);
// "1 Color Alpha" is white, the light its alpha; "Grey Scale" has no hue.
TEST_F(SpriteSheetExport, EveryColourOptionDoesWhatItsNameSaysWithTheEffectsColours) {
    RecordAndSetUp();
    // Close enough that the four emitters fill the frame's width.
    a->camera_isometric_scale = 0.8f;
    const CameraSettings camera = fyr_editor::AnimationCameraSettings(a);
    fyr_editor::ApplyCameraSettings(&camera, &editor->animation_camera);
    const std::string path = folder + "/sheet.png";
    a->export_option = fyr_editor::kExportSpriteSheet;
    a->animation_flags = fyr_editor::kAnimationTransparency;
    for (const u32 option : {fyr_editor::kColorFull, fyr_editor::kColorOneColorAlpha, fyr_editor::kColorGreyScale}) {
        SCOPED_TRACE(testing::Message() << "colour option " << option);
        a->color_option = (i32)option;
        ASSERT_TRUE(editor->ExportSpriteSheet(path.c_str()));
        int w = 0, h = 0;
        const std::string pixels = Decode(path, &w, &h);
        ASSERT_EQ(w, 128);
        ASSERT_EQ(h, 96);
        const SheetColours c = ColoursOf(pixels);
        EXPECT_GT(c.shown, 100u) << "the effect is in the sheet";
        if (option == fyr_editor::kColorFull) {
            EXPECT_GT(c.red, 20u);
            EXPECT_GT(c.blue, 20u);
            EXPECT_GT(c.blue_shown, 20u);
            const std::vector<u8> bytes(pixels.begin(), pixels.end());
            EXPECT_LE(fyr_editor_test::CompareWithPngReference(bytes, 128, 96, "sprite_sheet_full_color.png", 8), 16u);
        } else if (option == fyr_editor::kColorOneColorAlpha) {
            EXPECT_EQ(c.not_white, 0u);
        } else {
            EXPECT_EQ(c.hued, 0u);
        }
    }
}

TEST_F(SpriteSheetExport, TooLargeAndUnwritableExportsAreRefusedWithANotificationAndNoFile) {
    RecordAndSetUp();
    const u32 most = vorn_GetMaxImageSize(editor->export_context);
    ASSERT_GT(most, 0u);
    // A strip one frame wider than the device allows.
    a->frame_width = 1024.0f;
    a->frame_height = 16.0f;
    a->export_frame_count = most / 1024 + 1;
    a->export_option = fyr_editor::kExportAnimationStrip;
    const std::string strip = folder + "/strip.png";
    u32 before = Notifications();
    EXPECT_FALSE(editor->ExportSpriteSheet(strip.c_str()));
    EXPECT_EQ(Notifications(), before + 1);
    EXPECT_EQ(editor->export_render_seconds, 0.0) << "nothing was rendered";
    EXPECT_FALSE(Exists(strip));
    EXPECT_EQ(a->export_state, 3);
    // The same frames as separate images fit.
    a->export_option = fyr_editor::kExportSeparateImages;
    a->export_frame_count = 1;
    EXPECT_TRUE(editor->ExportSpriteSheet(strip.c_str()));
    EXPECT_TRUE(Exists(folder + "/strip0000.png"));
    // A folder that is a file cannot be written into.
    const std::string file = folder + "/plain";
    FILE *made = fopen(file.c_str(), "w");
    ASSERT_NE(made, nullptr);
    fclose(made);
    before = Notifications();
    a->export_option = fyr_editor::kExportSpriteSheet;
    EXPECT_FALSE(editor->ExportSpriteSheet((file + "/sheet.png").c_str()));
    EXPECT_EQ(Notifications(), before + 1);
    // A cancelled dialog writes nothing and still finishes.
    fyr_editor::SetFileDialogHook(
        [](const fyr_editor::FileDialogRequest &, void *) { return fyr_editor::FileDialogResult{false, ""}; }, nullptr);
    a->export_state = 1;
    editor->please_wait_close = 0;
    EXPECT_FALSE(editor->ExportSpriteSheet(""));
    EXPECT_EQ(a->export_state, 3);
    EXPECT_EQ(editor->please_wait_close, 1);
}

TEST_F(SpriteSheetExport, AutoFitInIsometricChangesOnlyTheScaleAndInPerspectiveThePosition) {
    RecordAndSetUp();
    a->animation_view_mode = fyr_editor::kViewModeIsometric;
    a->camera_position_x = a->camera_position_y = a->camera_position_z = 5.0f;
    a->camera_isometric_scale = 50.0f;
    const CameraSettings camera = fyr_editor::AnimationCameraSettings(a);
    fyr_editor::ApplyCameraSettings(&camera, &editor->animation_camera);
    fyr_animation_settings before = *a;
    editor->AutoFitAnimationCamera();
    EXPECT_NE(a->camera_isometric_scale, 50.0f);
    EXPECT_GE(a->camera_isometric_scale, 0.01f);
    EXPECT_LT(a->camera_isometric_scale, 10.0f) << "the recorded effect is small";
    before.camera_isometric_scale = a->camera_isometric_scale;
    EXPECT_EQ(memcmp(&before, a, sizeof before), 0) << "nothing else changed";

    a->animation_view_mode = fyr_editor::kViewModePerspective;
    a->camera_isometric = 0;
    a->camera_pitch = 0.0f;
    a->camera_yaw = -1.5707964f;
    a->camera_fov = 1.0471976f;
    const CameraSettings perspective = fyr_editor::AnimationCameraSettings(a);
    fyr_editor::ApplyCameraSettings(&perspective, &editor->animation_camera);
    const f32 scale = a->camera_isometric_scale;
    editor->AutoFitAnimationCamera();
    EXPECT_EQ(a->camera_isometric_scale, scale);
    EXPECT_NE(a->camera_position_z, 5.0f);
    EXPECT_NEAR(editor->animation_camera.position.z, a->camera_position_z, 1e-5f);
    EXPECT_GT(a->animation_offset_into_camera, 0.0f);
}

}  // namespace
