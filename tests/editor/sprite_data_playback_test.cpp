// Sprite-data playback on lavapipe with validation on: the fixture effect
// recorded for 16 frames, set up for playback, every frame's box measured by
// the bounds kernels and checked against the recorded sprite positions; an
// empty frame's box; the playback chain's draws, nine copies when tiled; the
// played-back sprites' colours and blend, compared with the reference image
// tests/data/editor/sprite_data_playback_64.png (support/reference_image.h
// says how to renew it); a second set-up of the same effect; the shape and
// colour-ramp images each set-up makes; recorded ribbons and their colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <cfloat>

#include "editor/frame/main_frame.h"
#include "render/frame/main_frame_graph.h"
#include "render/pipelines/editor_pipelines.h"
#include "render/preview/camera_maths.h"
#include "render/preview/render_resources.h"
#include "render/preview/sprite_data_passes.h"
#include "../vorn/support/read_back_pass.h"
#include "support/playback_editor_test.h"
#include "support/reference_image.h"

#include <vorn_vulkan/graph/execute.h>
#include <vorn_vulkan/graph/records.h>
#include <vorn_vulkan/device/device.h>
#include <vorn_vulkan/resources/index_allocator.h>

namespace {

constexpr u32 kFrames = 16;
constexpr u32 kFrameOffset = 10;
constexpr u32 kTargetSize = 64;
constexpr u32 kHalfFloatRgba = 97;

class SpriteDataPlayback : public fyr_editor_test::PlaybackEditorTest {
protected:
    void SetUp() override {
        PlaybackEditorTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NE(editor->export_context, nullptr);
        ASSERT_NE(editor->sprite_data_gpu.bounds_compute.value, 0u);
        Record(effect, kFrameOffset);
    }
    // The effect recorded into the library's sprite data, as a bake does.
    void Record(fyr_effect_descriptor *recorded, u32 frame_offset) {
        fyr_sprite_data_settings *s = fyr__get_sprite_data_settings(recorded);
        s->frames = s->frames_after_compression = kFrames;
        s->frame_offset = frame_offset;
        s->playback_speed = 1.0f;
        s->recording_frame_rate = 60.0f;
        s->flags = 0;
        ASSERT_TRUE(fyr_RecordSpriteData(recorded, s, nullptr, editor->preview_stage, 60.0f, {0.0f, 0.5f, -4.0f}));
        ASSERT_NE(fyr_GetSpriteData(recorded), nullptr);
    }

    fyr_sprite_data_info *Entry() {
        return fyr__storage_map_get<fyr_sprite_data_info>(&editor->animation_manager->effects, effect->path_hash);
    }

    // The frame's list staged as the main loop stages it, the uniform
    // written, and the playback chain run into a target of its own.
    void Play(bool tiled, bool main_graph = false) {
        fyr_animation_manager *manager = editor->animation_manager;
        // A frame halfway through the recording, which has sprites.
        if (manager->instances.count) fyr__vector_at<fyr_animation_instance>(&manager->instances, 0)->clock = 130.0f;
        fyr_UpdateAnimationManager(manager);
        const u32 f = vorn_CurrentFIF(editor->context) % fyr_editor::kFramesInFlight;
        memcpy(vorn_BufferData(editor->sprite_data_gpu.instances[f]), manager->frame_instances.data,
               fyr_GetAnimationInstancesSize(manager));
        memcpy(vorn_BufferData(editor->sprite_data_gpu.offsets[f]), manager->sprite_offsets.data,
               fyr_GetAnimationOffsetsSize(manager));
        if (fyr_AnimationManagerHasSpriteData(manager))
            memcpy(vorn_BufferData(editor->sprite_data_gpu.ribbon_offsets[f]), manager->ribbon_offsets.data,
                   fyr_GetAnimationRibbonOffsetsSize(manager));
        vorn_camera camera;
        vorn_CreateCamera(&camera);
        camera.position = {0.0f, 0.6f, -3.0f};
        camera.yaw = 1.5707964f;
        vorn_CameraUpdateFront(&camera);
        const fyr_editor::FyrUniform uniform = fyr_editor::MakeFyrUniform(
            &camera, (f32)kTargetSize, (f32)kTargetSize, &editor->preview_render.timer);
        memcpy(vorn_GetUniformBufferData(vorn_GetUniformBuffer(editor->preview_render.uniform_buffer)), &uniform,
               sizeof uniform);
        vorn_layer *layer = vorn_GetLayer(editor->preview_render.layer);
        vorn_SetLayerViewport(layer, 0, 0, kTargetSize, kTargetSize, (f32)kTargetSize, (f32)kTargetSize);
        editor->sprite_data_draw.layer = editor->preview_render.layer;
        editor->sprite_data_draw.tiled = tiled;
        editor->FillSpriteDataPass();
        ASSERT_EQ(vorn_BeginImmediateFrameGraph(editor->context, "Sprite data playback", nullptr), 1);
        vorn_resource_node *target = nullptr;
        if (main_graph) {
            // The preview area as the main frame graph declares it for a
            // drawn sprite-data view with data to play.
            editor->preview_render_size = {(f32)kTargetSize, (f32)kTargetSize};
            editor->sprite_data_drawn = 1;
            target = fyr_editor::DeclarePreviewPasses(editor.get(), fyr_editor::kViewSpriteDataDrawn |
                                                                        fyr_editor::kViewSpriteData);
            ASSERT_NE(target, nullptr);
        } else {
            const vorn_image_resource_info info = {kHalfFloatRgba, 0, kTargetSize, kTargetSize, 1, 1};
            target = vorn_AddTransientImageResource("Preview Tab Target", &info);
            vorn_FlagResourceAsEssential(target);
            fyr_editor::AddSpriteDataPlaybackPasses(target, &editor->sprite_data_pass);
        }
        vorn_handle read_back = vorn_test::create_read_back_image(editor->device, kTargetSize, kTargetSize, kHalfFloatRgba);
        vorn_test::add_read_back_pass("Read Back", target, "Read Back Image", read_back);
        vorn_execution_timeline *timeline = vorn_CreateExecutionTimeline(editor->device);
        vorn_SignalTimeline(timeline);
        vorn_frame_graph *graph = vorn_EndFrameGraph();
        ASSERT_NE(graph, nullptr);
        ASSERT_EQ(graph->status, 0u);
        EXPECT_EQ(vorn_FlushFrameGraph(graph), 0);
        vorn_FreeExecutionTimeline(timeline);
        std::vector<u16> halves(kTargetSize * kTargetSize * 4);
        EXPECT_EQ(vorn_CopyImageToMemory(editor->device, read_back, halves.data(), halves.size() * 2), 1);
        covered = 0;
        for (u64 i = 3; i < halves.size(); i += 4) covered += halves[i] != 0;
        pixels = fyr_editor_test::HalfTexelsToBytes(halves);
        vorn_FreeImageNow(read_back);
    }
    // Play(false) with one of the preview set's texture indices naming
    // another texture array for the time.
    void PlayWithSetIndex(u32 *index, u32 other) {
        const u32 kept = *index;
        *index = other;
        Play(false);
        *index = kept;
    }
    u32 covered = 0;         // pixels of the last Play's target with alpha
    std::vector<u8> pixels;  // the last Play's target as RGBA bytes

};

// Another fixture library's effect recorded and set up for playback in
// place of the fixture effect; the fixture comes back at the end.
class OtherEffectPlayback : public SpriteDataPlayback {
protected:
    void PlayOther(const std::string &text, u32 frame_offset = 0) {
        DropOther();
        other = fyr_editor_test::LoadPreviewLibrary(editor.get(), &editor->preview_render, text);
        ASSERT_NE(other, nullptr);
        fyr_effect_descriptor *other_effect = fyr_GetLibraryEffect(other, 0);
        editor->current_effect = other_effect;
        editor->preview_library = other;
        Record(other_effect, frame_offset);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(editor->SetUpSpriteDataPlayback(other_effect, nullptr, kFrames));
    }
    void DropOther() {
        if (!other) return;
        vorn_WaitForIdleDevice(editor->device);
        fyr_ResetAnimationManager(editor->animation_manager);
        editor->current_effect = effect;
        editor->preview_library = library;
        fyr_FreeLibrary(other);
        other = nullptr;
    }
    void TearDown() override {
        DropOther();
        SpriteDataPlayback::TearDown();
    }
    fyr_effect_library *other = nullptr;
};

bool TextureArrayIndexIsFree(vorn_device *device, u32 index) {
    return vorn__index_allocator_is_free(&device->global_layout->allocators[VORN_GLOBAL_TEXTURE_ARRAYS], index);
}

TEST_F(SpriteDataPlayback, EveryFramesGpuBoxHoldsEveryRecordedSpritePosition) {
    ASSERT_TRUE(editor->SetUpSpriteDataPlayback(effect, nullptr, kFrames));
    EXPECT_EQ(editor->sprite_data_ready.load(), 1);
    EXPECT_EQ(editor->sprite_data_effect, effect);
    EXPECT_EQ(editor->bounds_animation_manager, nullptr);
    const fyr_sprite_data_info *entry = Entry();
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->frames.count, kFrames);
    const fyr_animation_manager *manager = editor->animation_manager;
    u32 checked = 0;
    for (u32 i = 0; i < kFrames; ++i) {
        const fyr_sprite_data_frame *frame = fyr__vector_at<fyr_sprite_data_frame>(&entry->frames, i);
        for (u32 a = 0; a < 3; ++a) ASSERT_TRUE(std::isfinite(frame->min_corner[a]) && std::isfinite(frame->max_corner[a]));
        ASSERT_TRUE(std::isfinite(frame->radius));
        if (frame->total_sprites) EXPECT_GT(frame->radius, 0.0f) << "frame " << i;
        for (u32 s = 0; s < frame->total_sprites; ++s, ++checked) {
            const fyr_sprite_instance *sprite =
                fyr__vector_at<fyr_sprite_instance>(&manager->sprites, frame->index_offset[0] + s);
            for (u32 a = 0; a < 3; ++a) {
                EXPECT_LE(frame->min_corner[a], sprite->position[a]) << "frame " << i << " sprite " << s;
                EXPECT_GE(frame->max_corner[a], sprite->position[a]) << "frame " << i << " sprite " << s;
            }
            const f32 half = (frame->max_corner[0] - frame->min_corner[0]) * 0.5f;
            EXPECT_NEAR(frame->center[0], frame->min_corner[0] + half, 1e-4f);
        }
    }
    EXPECT_GT(checked, 100u);
}

TEST_F(SpriteDataPlayback, AnEmptyFrameGetsTheZeroBoxAndRadiusZero) {
    ASSERT_TRUE(editor->SetUpSpriteDataPlayback(effect, nullptr, kFrames));
    fyr_sprite_data_frame *frame = fyr__vector_at<fyr_sprite_data_frame>(&Entry()->frames, 0);
    frame->total_sprites = 0;
    EXPECT_EQ(editor->ComputeSpriteDataBounds(editor->animation_manager, effect, 1), 1u);
    for (u32 a = 0; a < 3; ++a) {
        EXPECT_EQ(frame->min_corner[a], 0.0f);
        EXPECT_EQ(frame->max_corner[a], 0.0f);
        EXPECT_EQ(frame->center[a], 0.0f);
    }
    EXPECT_EQ(frame->radius, 0.0f);
}

TEST_F(SpriteDataPlayback, TiledPlaybackDrawsNineCopiesAndPlainPlaybackOne) {
    ASSERT_TRUE(editor->SetUpSpriteDataPlayback(effect, nullptr, kFrames));
    Play(true);
    EXPECT_EQ(editor->sprite_data_pass.billboard_draws, 9u);
    const u32 tiled_covered = covered;
    Play(false);
    EXPECT_EQ(editor->sprite_data_pass.billboard_draws, 1u);
    // The played-back sprites cover pixels. The other eight copies lie a
    // whole frame away: only what crosses the frame's edges shows.
    EXPECT_GT(covered, 0u);
    EXPECT_GE(tiled_covered, covered);
    // The same through the main frame graph's preview declarations.
    Play(false, true);
    EXPECT_EQ(editor->sprite_data_pass.billboard_draws, 1u);
    EXPECT_GT(covered, 0u);
    // Without a manager to play the chain draws nothing.
    editor->sprite_data_ready.store(0);
    Play(false);
    EXPECT_EQ(editor->sprite_data_pass.billboard_draws, 0u);
    EXPECT_EQ(covered, 0u);
}

// The played-back sprites in the colours the live preview gives them: each
// emitter's colour ramp (a row of the animation manager's own atlas) times
// its intensity; the two emitters of blend factor 1 cover what is behind
// them, the two of factor 0 add their light without alpha. The preview
// set's ramps play no part. Compared with a reference image.
TEST_F(SpriteDataPlayback, PlayedBackSpritesHaveTheirEmittersColoursAndBlend) {
    ASSERT_TRUE(editor->SetUpSpriteDataPlayback(effect, nullptr, kFrames));
    ASSERT_NE(editor->sprite_data_gpu.ramps.index, VORN_NO_BINDLESS_INDEX);
    Play(false);
    const std::vector<u8> played = pixels;
    for (u32 family = 0; family < 4; ++family)
        EXPECT_GT(fyr_editor_test::CountColourFamily(played, family), 3u) << "colour " << family;
    u32 covering = 0, adding = 0;
    for (size_t i = 0; i < played.size(); i += 4) {
        const bool lit = std::max({played[i], played[i + 1], played[i + 2]}) > 16;
        covering += played[i + 3] > 16;
        adding += lit && played[i + 3] == 0;
    }
    EXPECT_GT(covering, 20u);
    EXPECT_GT(adding, 20u) << "additive light shows on a transparent target";
    EXPECT_LE(fyr_editor_test::CompareWithPngReference(played, kTargetSize, kTargetSize,
                                                       "sprite_data_playback_64.png", 8),
              8u);
    // The preview set's ramps play no part.
    fyr_editor::ParticleRenderResources &set = editor->preview_render;
    PlayWithSetIndex(&set.ramp_texture_index, set.shape_atlas_texture_index);
    EXPECT_EQ(pixels, played);
}

// The fixture effect in a library whose first shape is one the effect does
// not use: its recorded sprites name the disc by the library's frame
// numbering, and the playback draws the same disc as it does when the disc
// is the library's first shape.
TEST_F(OtherEffectPlayback, AnEffectWhoseShapeIsNotTheLibrarysFirstPlaysItsOwnShape) {
    ASSERT_TRUE(editor->SetUpSpriteDataPlayback(effect, nullptr, kFrames));
    Play(false);
    const std::vector<u8> disc_first = pixels;
    PlayOther(fyr_editor_test::PreviewLibraryText(60.0f, 1500.0f, 0.3f, true), kFrameOffset);
    if (HasFatalFailure()) return;
    const fyr_image_record *disc = (const fyr_image_record *)fyr__descriptor_at(&fyr_GetLibraryEffect(other, 0)->children, 0)->image;
    ASSERT_NE(disc, nullptr);
    ASSERT_EQ(disc->first_shape_index, 1u) << "the square comes first";
    Play(false);
    EXPECT_GT(covered, 0u);
    EXPECT_EQ(pixels, disc_first);
}

// Two emitters of one effect in two shapes: the played-back green emitter
// (drawn over the red one) covers more as squares than as discs.
TEST_F(OtherEffectPlayback, EachEmitterPlaysBackInItsOwnShape) {
    u32 red[2] = {}, green[2] = {};
    for (const bool square : {false, true}) {
        SCOPED_TRACE(square ? "a green square" : "a green disc");
        PlayOther(fyr_editor_test::TwoShapesText(square), kFrameOffset);
        if (HasFatalFailure()) return;
        Play(false);
        red[square] = fyr_editor_test::CountColourFamily(pixels, 0);
        green[square] = fyr_editor_test::CountColourFamily(pixels, 1);
    }
    EXPECT_GT(red[0], 3u);
    EXPECT_GT(red[1], 3u);
    EXPECT_GT(green[1], green[0] + green[0] / 4) << "squares " << green[1] << ", discs " << green[0];
}

// A recorded ribbon in a shape that is not the library's first: as a square
// it covers more than as a disc.
TEST_F(OtherEffectPlayback, ARecordedRibbonPlaysBackInItsOwnShape) {
    u32 blue[2] = {};
    for (const bool square : {false, true}) {
        SCOPED_TRACE(square ? "a square ribbon" : "a disc ribbon");
        PlayOther(fyr_editor_test::RedEmitterBlueRibbonText(square, true));
        if (HasFatalFailure()) return;
        Play(false);
        blue[square] = fyr_editor_test::CountColourFamily(pixels, 2);
    }
    EXPECT_GT(blue[0], 10u);
    EXPECT_GT(blue[1], blue[0] + blue[0] / 4);
}

// Each set-up builds the ramp image from the manager's atlas and drops the
// previous one once the frames that may draw with it are done.
TEST_F(SpriteDataPlayback, EachSetUpReplacesTheRampImageAndGivesThePreviousIndexBack) {
    const fyr_editor::SpriteDataRampImage &ramps = editor->sprite_data_gpu.ramps;
    ASSERT_TRUE(editor->SetUpSpriteDataPlayback(effect, nullptr, kFrames));
    const vorn_handle first = ramps.image;
    const u32 first_index = ramps.index;
    ASSERT_NE(first_index, VORN_NO_BINDLESS_INDEX);
    // One layer: the fixture's four ramps in rows 0 to 3.
    EXPECT_EQ(ramps.collection.count, 1u);
    EXPECT_EQ(editor->animation_manager->color_ramps.row_count, 4u);
    ASSERT_TRUE(editor->SetUpSpriteDataPlayback(effect, nullptr, kFrames));
    EXPECT_NE(ramps.index, VORN_NO_BINDLESS_INDEX);
    for (u32 update = 0; update < 3; ++update) vorn_UpdateDevice(editor->device);
    EXPECT_EQ(vorn_GetByHandle(&first), nullptr);
    EXPECT_NE(vorn_GetByHandle(&ramps.image), nullptr);
    EXPECT_FALSE(TextureArrayIndexIsFree(editor->device, ramps.index));
    if (ramps.index != first_index) EXPECT_TRUE(TextureArrayIndexIsFree(editor->device, first_index));
}

TEST_F(SpriteDataPlayback, SettingUpTheSameEffectAgainUploadsAgainAndKeepsOneInstance) {
    ASSERT_TRUE(editor->SetUpSpriteDataPlayback(effect, nullptr, kFrames));
    const u32 uploads = editor->sprite_data_gpu.uploads;
    fyr_animation_manager *manager = editor->animation_manager;
    ASSERT_TRUE(editor->SetUpSpriteDataPlayback(effect, nullptr, kFrames));
    EXPECT_EQ(editor->animation_manager, manager);
    EXPECT_EQ(editor->sprite_data_gpu.uploads, uploads + 1);
    EXPECT_EQ(manager->active[manager->buffer_index & 1].count, 1u);
    // An effect without recorded data has nothing to play and records nothing.
    fyr__free_sprite_data(fyr_GetSpriteData(effect));
    fyr__storage_map_clear(&library->sprite_data);
    EXPECT_FALSE(editor->SetUpSpriteDataPlayback(effect, nullptr, kFrames));
    EXPECT_EQ(editor->sprite_data_ready.load(), 0);
    EXPECT_EQ(fyr_GetSpriteData(effect), nullptr);
}

// Each set-up packs the effect's shapes into an image of its own and drops
// the previous one: one image lives, the first's index goes back once the
// frames that may draw with it are done, and the billboards sample the new
// image whatever the preview set's atlas holds.
TEST_F(SpriteDataPlayback, EachSetUpReplacesTheShapeImageAndGivesThePreviousIndexBack) {
    const fyr_editor::SpriteDataShapeImage &shapes = editor->sprite_data_gpu.shapes;
    ASSERT_TRUE(editor->SetUpSpriteDataPlayback(effect, nullptr, kFrames));
    ASSERT_NE(shapes.index, VORN_NO_BINDLESS_INDEX);
    const vorn_handle first = shapes.image;
    const u32 first_index = shapes.index;
    const u32 created = shapes.created;
    ASSERT_TRUE(editor->SetUpSpriteDataPlayback(effect, nullptr, kFrames));
    EXPECT_EQ(shapes.created, created + 1);
    ASSERT_NE(shapes.index, VORN_NO_BINDLESS_INDEX);
    EXPECT_NE(shapes.index, first_index);
    for (u32 update = 0; update < 3; ++update) vorn_UpdateDevice(editor->device);
    EXPECT_EQ(vorn_GetByHandle(&first), nullptr);
    EXPECT_TRUE(TextureArrayIndexIsFree(editor->device, first_index));
    EXPECT_NE(vorn_GetByHandle(&shapes.image), nullptr);
    EXPECT_FALSE(TextureArrayIndexIsFree(editor->device, shapes.index));
    // The half-float layers of 256 x 256, and the gpu-shapes frames name
    // the new image's regions.
    const vorn_image *image = (const vorn_image *)vorn_GetByHandle(&shapes.image);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->info.format, (u32)kHalfFloatRgba);
    EXPECT_EQ(image->info.width, fyr_editor::kSpriteDataShapeLayerSize);
    EXPECT_EQ(image->info.height, fyr_editor::kSpriteDataShapeLayerSize);
    ASSERT_GE(shapes.collection.count, 1u);
    ASSERT_GE(fyr_GetGpuShapeCount(editor->sprite_data_gpu.gpu_shapes), 1u);
    const fyr_shape_frame *frame = fyr_GetGpuShapeData(editor->sprite_data_gpu.gpu_shapes);
    EXPECT_EQ(frame->uv[2], shapes.collection.regions[0].u_max);
    EXPECT_EQ(frame->uv[3], shapes.collection.regions[0].v_max);
    EXPECT_EQ(frame->layer, shapes.collection.regions[0].layer);
    // Drawn with the atlas index naming another texture array, the sprites
    // cover the same pixels.
    Play(false);
    const u32 with_atlas = covered;
    EXPECT_GT(with_atlas, 0u);
    fyr_editor::ParticleRenderResources &set = editor->preview_render;
    PlayWithSetIndex(&set.shape_atlas_texture_index, set.ramp_texture_index);
    EXPECT_EQ(covered, with_atlas);
}

// An effect whose emitters have no shape gets no image (index -1, the last
// one dropped) and still plays: the draw is recorded with the atlas index.
TEST_F(SpriteDataPlayback, AnEffectWithoutShapesHasNoShapeImageAndStillDraws) {
    ASSERT_TRUE(editor->SetUpSpriteDataPlayback(effect, nullptr, kFrames));
    const vorn_handle before = editor->sprite_data_gpu.shapes.image;
    const u32 before_index = editor->sprite_data_gpu.shapes.index;
    std::vector<void *> images;
    for (u32 i = 0; i < effect->children.count; ++i) {
        fyr_effect_descriptor *emitter = fyr__descriptor_at(&effect->children, i);
        images.push_back(emitter->image);
        emitter->image = nullptr;
    }
    const bool set_up = editor->SetUpSpriteDataPlayback(effect, nullptr, kFrames);
    for (u32 i = 0; i < effect->children.count; ++i) fyr__descriptor_at(&effect->children, i)->image = images[i];
    ASSERT_TRUE(set_up);
    EXPECT_EQ(editor->sprite_data_gpu.shapes.index, VORN_NO_BINDLESS_INDEX);
    EXPECT_EQ(editor->sprite_data_gpu.shapes.image.value, 0u);
    EXPECT_EQ(editor->sprite_data_gpu.shapes.collection.count, 0u);
    Play(false);
    EXPECT_EQ(editor->sprite_data_pass.billboard_draws, 1u);
    for (u32 update = 0; update < 3; ++update) vorn_UpdateDevice(editor->device);
    EXPECT_EQ(vorn_GetByHandle(&before), nullptr);
    EXPECT_TRUE(TextureArrayIndexIsFree(editor->device, before_index));
}

TEST_F(SpriteDataPlayback, TheExportsBoxesAreMeasuredForEveryFrameOfItsManager) {
    fyr_animation_manager *exported = fyr_CreateAnimationManager(10, 100000);
    ASSERT_NE(exported, nullptr);
    fyr_AddEffectShapesToAnimationManager(exported, effect);
    ASSERT_TRUE(fyr_AddSpriteDataToAnimationManager(exported, effect, editor->preview_stage, {0, 0, 0}, nullptr));
    editor->bounds_animation_manager = exported;
    editor->MeasureExportBounds();
    EXPECT_EQ(editor->bounds_measured.load(), 1);
    // The playback's tables are the export's now: set up again before drawing.
    EXPECT_EQ(editor->playback_upload_needed, 1);
    const fyr_sprite_data_info *entry =
        fyr__storage_map_get<fyr_sprite_data_info>(&exported->effects, effect->path_hash);
    ASSERT_NE(entry, nullptr);
    u32 boxed = 0;
    for (u32 i = 0; i < entry->frames.count; ++i) {
        const fyr_sprite_data_frame *frame = fyr__vector_at<fyr_sprite_data_frame>(&entry->frames, i);
        EXPECT_TRUE(std::isfinite(frame->radius));
        if (frame->total_sprites && frame->radius > 0.0f) ++boxed;
    }
    EXPECT_GT(boxed, 0u);
    editor->bounds_animation_manager = nullptr;
    fyr_FreeAnimationManager(exported);
}

// A recorded ribbon is moved to its instance, turned into geometry and
// drawn: once plain, nine times tiled (with zero validation messages).
TEST_F(OtherEffectPlayback, RecordedRibbonsArePlayedBackAndDrawn) {
    PlayOther(fyr_editor_test::PreviewRibbonText(1.0f));
    if (HasFatalFailure()) return;
    ASSERT_TRUE(fyr_AnimationManagerHasSpriteData(editor->animation_manager));
    EXPECT_GT(fyr_editor::PlaybackRibbonVertexBytes(editor->animation_manager), 32u);
    EXPECT_GT(fyr_editor::PlaybackRibbonIndexBytes(editor->animation_manager), 4u);
    Play(false);
    EXPECT_EQ(editor->sprite_data_pass.billboard_draws, 0u) << "a ribbon effect has no sprites";
    EXPECT_EQ(editor->sprite_data_pass.ribbon_draws, 1u);
    Play(true);
    EXPECT_EQ(editor->sprite_data_pass.ribbon_draws, 9u);
}

// A recorded ribbon whose colour ramp is the second row of the atlas plays
// back in its own colour, blue, beside the red particles recorded with it.
TEST_F(OtherEffectPlayback, ARecordedRibbonOnTheSecondRampRowKeepsItsColour) {
    PlayOther(fyr_editor_test::RedEmitterBlueRibbonText());
    if (HasFatalFailure()) return;
    Play(false);
    EXPECT_EQ(editor->sprite_data_pass.ribbon_draws, 1u);
    EXPECT_GT(fyr_editor_test::CountColourFamily(pixels, 0), 3u) << "the red particles";
    EXPECT_GT(fyr_editor_test::CountColourFamily(pixels, 2), 20u) << "the blue ribbon";
}

TEST(SpriteDataCopies, NineOffsetsTwoUnitsApartRowByRow) {
    f32 offsets[9][2];
    ASSERT_EQ(fyr_editor::SpriteDataCopyOffsets(false, offsets), 1u);
    EXPECT_EQ(offsets[0][0], 0.0f);
    EXPECT_EQ(offsets[0][1], 0.0f);
    ASSERT_EQ(fyr_editor::SpriteDataCopyOffsets(true, offsets), 9u);
    const f32 expected[9][2] = {{-2, -2}, {0, -2}, {2, -2}, {-2, 0}, {0, 0}, {2, 0}, {-2, 2}, {0, 2}, {2, 2}};
    for (u32 i = 0; i < 9; ++i) {
        EXPECT_EQ(offsets[i][0], expected[i][0]) << i;
        EXPECT_EQ(offsets[i][1], expected[i][1]) << i;
    }
}

TEST(SpriteDataBoxes, GroupBoxesMergeComponentWiseAndTheEmptyBoxChangesNothing) {
    fyr_editor::FrameBox box = fyr_editor::EmptyFrameBox();
    const f32 groups[3][8] = {{1, 2, 3, 0, 4, 5, 6, 0},
                              {FLT_MAX, FLT_MAX, FLT_MAX, 0, -FLT_MAX, -FLT_MAX, -FLT_MAX, 0},
                              {-1, 3, 2, 0, 2, 7, 5, 0}};
    fyr_editor::MergeGroupBoxes(&box, groups, 3);
    EXPECT_EQ(box.min[0], -1.0f);
    EXPECT_EQ(box.min[1], 2.0f);
    EXPECT_EQ(box.min[2], 2.0f);
    EXPECT_EQ(box.max[0], 4.0f);
    EXPECT_EQ(box.max[1], 7.0f);
    EXPECT_EQ(box.max[2], 6.0f);
    EXPECT_EQ(fyr_editor::BoundsGroups(0), 1u);
    EXPECT_EQ(fyr_editor::BoundsGroups(255), 1u);
    EXPECT_EQ(fyr_editor::BoundsGroups(256), 2u);
}

}  // namespace
