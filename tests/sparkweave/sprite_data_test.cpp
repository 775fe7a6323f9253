// Sprite data: linking, motion and compression on hand-built records, and
// recordings of effects on a stage: frame timing and rate limits, repeated
// recordings, compression of a recording, frame offsets, until-done and
// looped recordings, the stage's release, a capture pass that does not repeat
// the measuring pass, records freed at the library's end, and the same
// recording with and without workers.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "child_process.h"
#include "effect_tree_fixture.h"
#include "sparkweave/sparkweave.h"

namespace {

const f32 kTick = 1000.0f / 60.0f;

struct Sprite {
    u32 uid, age, emitter, captured;
};
using Frame = std::vector<Sprite>;  // layer 0 only

// A record whose captured and compressed frames are `frames` (layer 0),
// sprites laid out frame after frame, the compressed buffer sharing the
// capture block as after a recording without compression.
void build(fyr_sprite_data *record, const std::vector<Frame> &frames) {
    memset(record, 0, sizeof(*record));
    u32 total = 0;
    for (const Frame &f : frames) {
        fyr_sprite_data_frame frame;
        memset(&frame, 0, sizeof(frame));
        for (u32 l = 0; l < 4; ++l) frame.index_offset[l] = total + (l ? (u32)f.size() : 0);
        frame.sprite_count[0] = (u32)f.size();
        frame.total_sprites = (u32)f.size();
        frame.frame_start = total;
        total += (u32)f.size();
        fyr__vector_push_back<fyr_sprite_data_frame>(&record->captured.frames, frame);
    }
    record->captured.frame_count = (u32)frames.size();
    record->captured.total_sprites = total;
    fyr__soa_layout_capture_buffer(&record->sprites, nullptr, total);
    record->sprites.count = total;
    fyr_sprite_capture_arrays a = fyr__sprite_capture_arrays(&record->sprites);
    u32 s = 0;
    for (const Frame &f : frames)
        for (const Sprite &sp : f) {
            memset(&a.instances[s], 0, sizeof(fyr_sprite_instance));
            a.instances[s].position[0] = (f32)s;
            a.instances[s].captured_index = sp.captured;
            a.uids[s] = {sp.uid, sp.age, sp.emitter};
            a.interpolation[s] = 1.0f;
            ++s;
        }
    record->compressed = record->captured;
    fyr__vector_init(&record->compressed.frames);
    fyr__vector_copy<fyr_sprite_data_frame>(&record->compressed.frames, &record->captured.frames);
    fyr__soa_buffer_copy(&record->compressed_sprites, &record->sprites);
}

class SpriteDataTest : public fyr_test::OwnLibraryTest {
  protected:
    void TearDown() override {
        free_stages();
        for (fyr_sprite_data *r : own_records) {
            fyr__free_sprite_data(r);
            delete r;
        }
        OwnLibraryTest::TearDown();
    }

    fyr_sprite_data *own_record() {
        fyr_sprite_data *r = new fyr_sprite_data;
        memset(r, 0, sizeof(*r));
        own_records.push_back(r);
        return r;
    }

    fyr_stage *stage() {
        fyr_stage_info info;
        fyr_CreateStageInfo(&info, 0);
        return keep_stage(&info);
    }

    // An effect of one enabled Point emitter with a constant amount (per
    // second), life (ms) and velocity.
    fyr_effect_descriptor *effect(const char *name, f32 amount = 1200.0f, f32 life = 300.0f) {
        fyr_effect_descriptor *e = fyr__add_effect(library, name);
        emitter = fyr_test::add_particle_emitter(e, "emitter");
        emitter->option_flags |= FYR_OPTION_ENABLED;
        fyr__get_emitter_settings(emitter)->animation_manager_slot = 0;
        fyr_test::set_nodes(fyr_test::graph_of(emitter, FYR_GRAPH_BASE_AMOUNT), {{0.0f, amount}});
        fyr_test::set_nodes(fyr_test::graph_of(emitter, FYR_GRAPH_BASE_LIFE), {{0.0f, life}});
        fyr_test::set_nodes(fyr_test::graph_of(emitter, FYR_GRAPH_BASE_VELOCITY), {{0.0f, 2.0f}});
        fyr__update_emitter_flags(emitter);
        fyr__update_emitter_runtime_flags(emitter);
        fyr__update_emitter_max_life(emitter);
        fyr__compile_library_graphs(library);
        fyr_sprite_data_settings *settings = fyr__get_sprite_data_settings(e);
        settings->seed = 77;
        return e;
    }

    fyr_effect_descriptor *emitter = nullptr;
    std::vector<fyr_sprite_data *> own_records;
};

// Bytes of what a recording captured: frame table, sprites, uid records and
// interpolation factors.
std::vector<u8> captured_bytes(const fyr_sprite_data *r) {
    std::vector<u8> out;
    auto add = [&](const void *p, u64 n) { out.insert(out.end(), (const u8 *)p, (const u8 *)p + n); };
    add(r->captured.frames.data, (u64)r->captured.frames.count * sizeof(fyr_sprite_data_frame));
    const fyr_sprite_capture_arrays a = fyr__sprite_capture_arrays(&r->sprites);
    const u32 n = r->captured.total_sprites;
    if (n) {
        add(a.instances, (u64)n * sizeof(fyr_sprite_instance));
        add(a.uids, (u64)n * sizeof(fyr_sprite_uid));
        add(a.interpolation, (u64)n * sizeof(f32));
    }
    return out;
}

// Every link names a sprite of the same layer in the previous frame that
// belongs to the same particle; returns the number of links.
u32 expect_links_name_the_same_particle(const fyr_sprite_data *r, bool looped) {
    u32 links = 0;
    const fyr_sprite_capture_arrays a = fyr__sprite_capture_arrays(&r->sprites);
    const u32 frames = r->captured.frames.count;
    for (u32 f = 0; f < frames; ++f) {
        const fyr_sprite_data_frame *frame = fyr__vector_at<fyr_sprite_data_frame>(&r->captured.frames, f);
        const fyr_sprite_data_frame *prev =
            fyr__vector_at<fyr_sprite_data_frame>(&r->captured.frames, f ? f - 1 : frames - 1);
        u32 sum = 0;
        for (u32 l = 0; l < 4; ++l) {
            sum += frame->sprite_count[l];
            for (u32 s = frame->index_offset[l]; s < frame->index_offset[l] + frame->sprite_count[l]; ++s) {
                const u32 p = a.instances[s].captured_index;
                if (p == 0xFFFFFFFFu) continue;
                ++links;
                EXPECT_GE(p, prev->index_offset[l]) << "frame " << f << " sprite " << s;
                EXPECT_LT(p, prev->index_offset[l] + prev->sprite_count[l]) << "frame " << f << " sprite " << s;
                if (p >= r->captured.total_sprites) return links;
                if (f || looped) {
                    EXPECT_EQ(a.uids[p].uid, a.uids[s].uid) << "frame " << f << " sprite " << s;
                }
            }
        }
        EXPECT_EQ(frame->total_sprites, sum);
    }
    return links;
}

// --- hand-built records -------------------------------------------------------

TEST_F(SpriteDataTest, CompressionAtHalfSpeedMergesPairsOfFrames) {
    // 32 frames: particle 1 (born 10 ticks before) lives throughout; each
    // odd frame has a newborn of the same emitter.
    std::vector<Frame> frames;
    for (u32 k = 0; k < 32; ++k) {
        Frame f;
        f.push_back({1, k + 10, 5, k ? 0u : 0xFFFFFFFFu});
        if (k % 2) f.push_back({100 + k, 0, 5, 0xFFFFFFFFu});
        frames.push_back(f);
    }
    fyr_sprite_data *r = own_record();
    build(r, frames);
    fyr_sprite_data_settings settings;
    fyr__init_sprite_data_settings(&settings);
    settings.frames = 32;
    settings.playback_speed = 0.5f;
    std::atomic<u32> progress{99};
    fyr__compress_record_sprites(nullptr, r, &settings, kTick, &progress);
    EXPECT_EQ(progress.load(), 6u);

    EXPECT_EQ(r->compressed.frames.count, 17u);  // trunc(32 x 0.5) + 1 frame records
    EXPECT_EQ(r->compressed.frame_count, 16u);
    EXPECT_EQ(settings.frames_after_compression, 16u);
    EXPECT_FLOAT_EQ(settings.animation_length, 16.0f * 2.0f * kTick);
    EXPECT_FLOAT_EQ(r->compressed.animation_length_in_time, 16.0f * 2.0f * kTick);
    ASSERT_EQ(r->compressed.total_sprites, 32u);
    EXPECT_NE(r->compressed_sprites.data, r->sprites.data);

    const fyr_sprite_capture_arrays c = fyr__sprite_capture_arrays(&r->compressed_sprites);
    for (u32 i = 0; i < 16; ++i) {
        const fyr_sprite_data_frame *frame = fyr__vector_at<fyr_sprite_data_frame>(&r->compressed.frames, i);
        ASSERT_EQ(frame->sprite_count[0], 2u) << i;
        ASSERT_EQ(frame->index_offset[0], 2 * i) << i;
        EXPECT_EQ(frame->index_offset[1], 2 * i + 2) << i;
        EXPECT_EQ(frame->frame_start, 0u);
        const u32 s = frame->index_offset[0];
        // The first frame's sprite, then the newborn of the frame inside it.
        EXPECT_EQ(c.uids[s].uid, 1u);
        EXPECT_EQ(c.interpolation[s], 1.0f);
        EXPECT_EQ(c.uids[s + 1].uid, 100 + 2 * i + 1);
        EXPECT_NEAR(c.interpolation[s + 1], 0.5f, 1e-5f);  // it lived half the compressed frame
        // Relinked to the same particle one compressed frame before; newborns keep none.
        EXPECT_EQ(c.instances[s].captured_index, i ? 2 * (i - 1) : 0xFFFFFFFFu) << i;
        EXPECT_EQ(c.instances[s + 1].captured_index, 0xFFFFFFFFu);
    }
    EXPECT_EQ(r->compressed_sprites.count, 32u);
    EXPECT_EQ(r->compressed_sprites.capacity, 32u);  // shrunk to its contents
}

TEST_F(SpriteDataTest, CompressedSpriteLinkerChoosesByEmitterAndAge) {
    struct Case {
        const char *name;
        Frame previous;
        Sprite sprite;
        u32 expected;  // index in the previous frame, or -1
    };
    const u32 none = 0xFFFFFFFFu;
    const Case cases[] = {
        {"equal differences take the last", {{1, 5, 3, 0}, {2, 5, 3, 0}, {3, 2, 3, 0}}, {9, 10, 3, 0}, 1},
        {"smallest difference", {{1, 3, 3, 0}, {2, 8, 3, 0}, {3, 6, 3, 0}}, {9, 10, 3, 0}, 1},
        {"a difference below 2 ends the search", {{1, 9, 3, 0}, {2, 10, 3, 0}}, {9, 10, 3, 0}, 0},
        {"other emitters do not count", {{1, 9, 4, 0}}, {9, 10, 3, 0}, none},
        {"older candidates do not count", {{1, 11, 3, 0}}, {9, 10, 3, 0}, none},
        {"no candidates", {}, {9, 10, 3, 0}, none},
    };
    for (const Case &c : cases) {
        fyr_sprite_data r;
        build(&r, {c.previous, {c.sprite}});
        fyr_sprite_instance *sprites = fyr__sprite_capture_arrays(&r.compressed_sprites).instances;
        fyr__link_compressed_sprites(sprites, 1, &r);
        const u32 s = (u32)c.previous.size();
        EXPECT_EQ(sprites[s].captured_index, c.expected) << c.name;
        fyr__free_sprite_data(&r);
    }
}

TEST_F(SpriteDataTest, CompressedRibbonLinkerTakesTheFirstOfEqualDifferences) {
    fyr_sprite_data r;
    build(&r, {{}, {}});
    fyr__soa_layout_recorded_sprites(&r.compressed_ribbons, nullptr, 5);
    fyr_ribbon_capture_arrays a = fyr__ribbon_capture_arrays(&r.compressed_ribbons);
    // Frame 0: ids 7 (age 4), 7 (age 4), 8 (age 9); frame 1: id 7 age 6, id 8 age 9 (new), id 9 age 3.
    const fyr_sprite_uid uids[] = {{7, 4, 0}, {7, 4, 0}, {8, 9, 0}, {7, 6, 0}, {9, 3, 0}};
    for (u32 i = 0; i < 5; ++i) {
        memset(&a.instances[i], 0, sizeof(fyr_ribbon_instance));
        a.instances[i].link = 1234;
        a.uids[i] = uids[i];
    }
    fyr_ribbon_data_frame f0 = {0, 0, 3}, f1 = {3, 0, 2};
    fyr__vector_push_back<fyr_ribbon_data_frame>(&r.compressed.ribbon_frames, f0);
    fyr__vector_push_back<fyr_ribbon_data_frame>(&r.compressed.ribbon_frames, f1);
    r.compressed.frame_count = 2;
    fyr__link_compressed_ribbons(&r);
    EXPECT_EQ(a.instances[3].link, 0u);           // first of two equal differences
    EXPECT_EQ(a.instances[4].link, 0xFFFFFFFFu);  // no ribbon of that id before
    EXPECT_EQ(a.instances[2].link, 0xFFFFFFFFu);  // frame 0 links to frame 1: id 8 is not there
    EXPECT_EQ(a.instances[0].link, 0xFFFFFFFFu);  // id 7 is older there (age 6 > 4)
    fyr__free_sprite_data(&r);
}

TEST_F(SpriteDataTest, CapturedLinksLoopSeamAndMotion) {
    const u32 none = 0xFFFFFFFFu;
    // Frame 0: two sprites (uids 1, 2); frame 1: uid 2 linked by stage index
    // 1, uid 1 restarted (age 0) found by uid, uid 3 with an unknown uid
    // keeps its stage word. Frame 0's uid 2 wrapped: linked over the seam.
    fyr_sprite_data r;
    build(&r, {{{1, 4, 0, none}, {2, 4, 0, 0x80000005u}}, {{2, 5, 0, 1u | 0x80000000u}, {1, 0, 0, 0x40000000u}, {3, 0, 0, 7}}});
    fyr_sprite_instance *s = fyr__sprite_capture_arrays(&r.sprites).instances;
    fyr__link_captured_sprites(s, &r, 0, 1);
    EXPECT_EQ(s[2].captured_index, 0x80000001u);  // index + frame 0's offset, wrap bit kept
    EXPECT_EQ(s[3].captured_index, 0u);           // found by uid
    EXPECT_EQ(s[4].captured_index, 7u);           // no match: unchanged
    fyr__link_loop_seam(s, &r);
    EXPECT_EQ(s[1].captured_index, 2u);  // the last frame's sprite of uid 2
    fyr__finish_sprite_links(s, &r);
    EXPECT_EQ(s[2].captured_index, 1u);

    // Motion: sprite 2 moved from sprite 1's position by (3, 0, 4).
    s[1].position[0] = 1.0f;
    s[2].position[0] = 4.0f;
    s[2].position[2] = 4.0f;
    s[2].stretch = 2.0f;
    s[3].stretch = 2.0f;
    s[3].alignment = 0x10;   // an aligned sprite keeps no stretch
    s[0].stretch = 2.0f;     // no predecessor: no stretch
    s[4].captured_index = 99;  // names no sprite
    s[4].stretch = 2.0f;
    r.captured.total_sprites = 5;
    testing::internal::CaptureStdout();
    fyr__compute_sprite_motion(&r);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: instance.captured_index out of range.\n");
    EXPECT_NEAR(s[2].stretch, 10.0f, 0.02f);
    EXPECT_EQ(s[2].alignment & 0xFF, (u32)(i32)(3.0f / 5.0f * 127.0f) & 0xFF);
    EXPECT_EQ((s[2].alignment >> 8) & 0xFF, 0u);
    EXPECT_NEAR((f32)((s[2].alignment >> 16) & 0xFF), 4.0f / 5.0f * 127.0f, 1.0f);
    EXPECT_EQ(s[2].alignment >> 24, 0u);
    EXPECT_EQ(s[3].stretch, 0.0f);
    EXPECT_EQ(s[0].stretch, 0.0f);
    EXPECT_EQ(s[4].stretch, 2.0f);
    fyr__free_sprite_data(&r);
}

// --- recordings -------------------------------------------------------------

TEST_F(SpriteDataTest, FrameTimingAndRecordingRateLimits) {
    fyr_effect_descriptor *e = effect("Burst");
    fyr_stage *s = stage();
    fyr_sprite_data_settings *settings = fyr__get_sprite_data_settings(e);
    settings->recording_frame_rate = 10.0f;
    ASSERT_TRUE(fyr_RecordSpriteData(e, nullptr, nullptr, s, 60.0f, {0, 0, 0}));
    const fyr_sprite_data *r = fyr_GetSpriteData(e);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->captured.frame_count, 32u);
    EXPECT_EQ(settings->frames, 32u);
    EXPECT_NEAR(settings->animation_length, 533.33f, 0.01f);
    EXPECT_NEAR(r->captured.animation_length_in_time, 533.33f, 0.01f);
    EXPECT_EQ(settings->frames_after_compression, 32u);
    EXPECT_EQ(settings->recording_frame_rate, 30.0f);
    EXPECT_GT(r->captured.total_sprites, 0u);
    // Particles live 18 frames: most sprites continue one of the frame before.
    EXPECT_GT(expect_links_name_the_same_particle(r, false), r->captured.total_sprites / 2);

    settings->recording_frame_rate = 500.0f;
    // A passed rate outside the range is limited before the tick is taken from it.
    ASSERT_TRUE(fyr_RecordSpriteData(e, nullptr, nullptr, s, 10.0f, {0, 0, 0}));
    EXPECT_EQ(settings->recording_frame_rate, 240.0f);
    EXPECT_NEAR(settings->animation_length, 32.0f * 1000.0f / 30.0f, 0.01f);
    EXPECT_FLOAT_EQ(fyr__clamp_recording_frame_rate(1000.0f), 240.0f);
    EXPECT_FLOAT_EQ(fyr__clamp_recording_frame_rate(0.0f), 30.0f);
    EXPECT_FLOAT_EQ(fyr__clamp_recording_frame_rate(NAN), 60.0f);
}

TEST_F(SpriteDataTest, RecordingTwiceGivesTheSameBytes) {
    fyr_effect_descriptor *e = effect("Burst");
    fyr_stage *s = stage();
    ASSERT_TRUE(fyr_RecordSpriteData(e, nullptr, nullptr, s, 60.0f, {0, 1, -5}));
    const std::vector<u8> first = captured_bytes(fyr_GetSpriteData(e));
    // The stage is used in between; the next recording starts from scratch.
    fyr_SetStageSeed(s, 99);
    fyr_AddEffectToStage(s, e);
    for (int i = 0; i < 7; ++i) fyr_UpdateStage(s, 16.0);
    fyr_WaitForStageUpdate(s);
    ASSERT_TRUE(fyr_RecordSpriteData(e, nullptr, nullptr, s, 60.0f, {0, 1, -5}));
    const std::vector<u8> second = captured_bytes(fyr_GetSpriteData(e));
    ASSERT_GT(first.size(), 32u * sizeof(fyr_sprite_data_frame));
    EXPECT_EQ(first, second);
    // A record of the caller's own gets the same data, and the library's stays.
    fyr_sprite_data *mine = own_record();
    ASSERT_TRUE(fyr_RecordSpriteData(e, nullptr, mine, s, 60.0f, {0, 1, -5}));
    EXPECT_EQ(captured_bytes(mine), first);
    EXPECT_EQ(captured_bytes(fyr_GetSpriteData(e)), first);
}

TEST_F(SpriteDataTest, HalfPlaybackSpeedCompressesTheRecording) {
    fyr_effect_descriptor *e = effect("Burst");
    fyr_stage *s = stage();
    fyr_sprite_data_settings *settings = fyr__get_sprite_data_settings(e);
    settings->playback_speed = 0.5f;
    // Another thread polls the progress word: it only ever moves forward
    // through measuring, capturing, compressing, linking and done.
    std::atomic<u32> progress{99};
    std::atomic<bool> finished{false};
    std::vector<u32> seen;
    std::thread poller([&] {
        while (!finished.load()) {
            const u32 v = progress.load();
            if (v != 99 && (seen.empty() || seen.back() != v)) seen.push_back(v);
        }
    });
    const bool recorded = fyr__record_sprite_data(s, e, nullptr, nullptr, 60.0f, {0, 0, 0}, &progress);
    finished.store(true);
    poller.join();
    ASSERT_TRUE(recorded);
    EXPECT_EQ(progress.load(), 6u);
    const std::vector<u32> order = {0, 1, 2, 4, 6};
    size_t at = 0;
    for (u32 v : seen) {
        while (at < order.size() && order[at] != v) ++at;
        EXPECT_LT(at, order.size()) << "progress " << v << " out of order";
    }
    const fyr_sprite_data *r = fyr_GetSpriteData(e);
    EXPECT_EQ(r->playback_speed, 0.5f);
    EXPECT_EQ(r->captured.frame_count, 32u);
    EXPECT_EQ(r->compressed.frames.count, 17u);
    EXPECT_EQ(r->compressed.frame_count, 16u);
    EXPECT_EQ(settings->frames_after_compression, 16u);
    EXPECT_NEAR(settings->animation_length, 16.0f * 2.0f * kTick, 0.01f);
    EXPECT_NE(r->compressed_sprites.data, r->sprites.data);
    EXPECT_LE(r->compressed.total_sprites, r->captured.total_sprites);
    // Every compressed frame starts with all sprites of its first recorded frame.
    for (u32 i = 0; i < 16; ++i) {
        const fyr_sprite_data_frame *c = fyr__vector_at<fyr_sprite_data_frame>(&r->compressed.frames, i);
        const fyr_sprite_data_frame *k = fyr__vector_at<fyr_sprite_data_frame>(&r->captured.frames, 2 * i);
        EXPECT_GE(c->total_sprites, k->total_sprites) << i;
    }

    // Without compression the progress ends at 1 and the buffers are shared.
    settings->playback_speed = 1.0f;
    ASSERT_TRUE(fyr__record_sprite_data(s, e, nullptr, nullptr, 60.0f, {0, 0, 0}, &progress));
    EXPECT_EQ(progress.load(), 1u);
    r = fyr_GetSpriteData(e);
    EXPECT_EQ(r->compressed_sprites.data, r->sprites.data);
    EXPECT_EQ(r->compressed.frames.count, 32u);
    EXPECT_NE(r->compressed.frames.data, r->captured.frames.data);
}

TEST_F(SpriteDataTest, TheStageIsReleasedAsItWas) {
    fyr_effect_descriptor *e = effect("Burst");
    e->warmup_time = 250.0f;
    fyr_stage *s = stage();
    fyr_SetStageCamera(s, {0, 0, 0}, {1.0f, 2.0f, 3.0f});
    fyr_sprite_data_settings *settings = fyr__get_sprite_data_settings(e);
    settings->flags |= 0x1;  // looped
    ASSERT_TRUE(fyr_RecordSpriteData(e, nullptr, nullptr, s, 60.0f, {5, 5, 5}));
    EXPECT_EQ(s->flags & (FYR_STAGE_EXCLUSIVE | FYR_STAGE_SPRITE_UIDS | FYR_STAGE_RECORD_LOOP | FYR_STAGE_SPAWNING_SUSPENDED),
              0u);
    EXPECT_EQ(s->exclusive_thread, 0u);
    EXPECT_EQ(s->camera.x, 1.0f);
    EXPECT_EQ(s->camera.z, 3.0f);
    EXPECT_EQ(e->warmup_time, 250.0f);
    for (u32 b = 0; b < 2; ++b)
        for (u32 l = 0; l < 4; ++l) {
            EXPECT_EQ(s->sprite_uid_lists[b][l].data, nullptr);
            EXPECT_EQ(s->layer_sprite_buffers[b][l].data, nullptr);
        }
    u32 effects = 99;
    fyr_GetStageEffectList(s, &effects);
    EXPECT_EQ(effects, 0u);
    // The stage takes ordinary updates again.
    EXPECT_EQ(fyr_AddEffectToStage(s, e), 0);
    fyr_UpdateStage(s, 16.0);
    fyr_WaitForStageUpdate(s);
    EXPECT_GT(fyr_GetStageSpriteCount(s), 0u);
}

TEST_F(SpriteDataTest, FrameOffsetStartsAtALaterTickWithoutPredecessors) {
    fyr_effect_descriptor *e = effect("Burst");
    fyr_stage *s = stage();
    fyr_sprite_data *plain = own_record(), *offset = own_record();
    fyr_sprite_data_settings *settings = fyr__get_sprite_data_settings(e);
    ASSERT_TRUE(fyr_RecordSpriteData(e, nullptr, plain, s, 60.0f, {0, 0, 0}));
    settings->frames = 32;
    settings->frame_offset = 5;
    ASSERT_TRUE(fyr_RecordSpriteData(e, nullptr, offset, s, 60.0f, {0, 0, 0}));
    // The first frame is the sixth tick: the same particles where they were.
    const fyr_sprite_data_frame *f0 = fyr__vector_at<fyr_sprite_data_frame>(&offset->captured.frames, 0);
    const fyr_sprite_data_frame *f5 = fyr__vector_at<fyr_sprite_data_frame>(&plain->captured.frames, 5);
    ASSERT_EQ(f0->total_sprites, f5->total_sprites);
    const fyr_sprite_capture_arrays a = fyr__sprite_capture_arrays(&offset->sprites);
    const fyr_sprite_capture_arrays b = fyr__sprite_capture_arrays(&plain->sprites);
    for (u32 i = 0; i < f0->total_sprites; ++i) {
        const u32 x = f0->index_offset[0] + i, y = f5->index_offset[0] + i;
        EXPECT_EQ(a.uids[x].uid, b.uids[y].uid) << i;
        EXPECT_EQ(memcmp(a.instances[x].position, b.instances[y].position, 12), 0) << i;
        EXPECT_EQ(a.instances[x].captured_index, 0xFFFFFFFFu) << i;
    }
}

TEST_F(SpriteDataTest, UntilDoneRecordingStartsAtTheFirstSpriteAndEndsAtTheFirstEmptyTick) {
    fyr_effect_descriptor *e = effect("Puff", 1200.0f, 100.0f);
    // The amount falls to 0 at 200 ms (a finite effect); spawning starts at 100 ms.
    fyr_test::set_nodes(fyr_test::graph_of(emitter, FYR_GRAPH_BASE_AMOUNT), {{0.0f, 1200.0f}, {200.0f, 0.0f}});
    emitter->delay_spawning = 100.0f;
    fyr__update_emitter_max_life(emitter);
    fyr__compile_library_graphs(library);
    ASSERT_TRUE(fyr__is_finite_effect(e));
    fyr_stage *s = stage();
    fyr_sprite_data_settings *settings = fyr__get_sprite_data_settings(e);
    settings->flags = 0x10;
    ASSERT_TRUE(fyr_RecordSpriteData(e, nullptr, nullptr, s, 60.0f, {0, 0, 0}));
    const fyr_sprite_data *r = fyr_GetSpriteData(e);
    const u32 k = r->captured.frame_count;
    ASSERT_GE(k, 2u);
    EXPECT_LT(k, 60u);
    EXPECT_EQ(settings->frames, k);
    for (u32 f = 0; f + 1 < k; ++f)
        EXPECT_GT(fyr__vector_at<fyr_sprite_data_frame>(&r->captured.frames, f)->total_sprites, 0u) << f;
    EXPECT_EQ(fyr__vector_at<fyr_sprite_data_frame>(&r->captured.frames, k - 1)->total_sprites, 0u);
    expect_links_name_the_same_particle(r, false);
}

TEST_F(SpriteDataTest, LoopedRecordingEndsAfterTheWrap) {
    fyr_effect_descriptor *e = effect("Loop", 1200.0f, 200.0f);
    fyr_stage *s = stage();
    fyr_sprite_data_settings *settings = fyr__get_sprite_data_settings(e);
    settings->flags = 0x1;
    settings->frames = 8;
    settings->extra_frames_count = 0;
    ASSERT_TRUE(fyr_RecordSpriteData(e, nullptr, nullptr, s, 60.0f, {0, 0, 0}));
    const fyr_sprite_data *r = fyr_GetSpriteData(e);
    // Spawning stops after the wrap, so the recording ends well before the
    // tick limit with the eight frames of the loop.
    EXPECT_EQ(r->captured.frame_count, 8u);
    u32 sum = 0;
    for (u32 f = 0; f < 8; ++f) sum += fyr__vector_at<fyr_sprite_data_frame>(&r->captured.frames, f)->total_sprites;
    EXPECT_EQ(sum, r->captured.total_sprites);
    // Particles live 12 frames: the second lap's sprites lie in front of the
    // first lap's in the first frames, and the frame records count them.
    const fyr_sprite_data_frame *f0 = fyr__vector_at<fyr_sprite_data_frame>(&r->captured.frames, 0);
    EXPECT_GT(f0->lap_counts[1], 0u);
    EXPECT_GT(f0->total_sprites, f0->lap_counts[1]);
    EXPECT_GT(expect_links_name_the_same_particle(r, true), 0u);
}

TEST_F(SpriteDataTest, RibbonsAreCapturedAndRebasedOnTheRecordsSegments) {
    // Two static path ribbons of 4 segments, started in the first tick and
    // living 200 ms (12 frames) once, beside a particle emitter.
    fyr_effect_descriptor *e = effect("Trails");
    fyr_effect_descriptor *d = fyr__add_emitter(e, "Ribbon");
    ASSERT_NE(d, nullptr);
    d->option_flags |= FYR_OPTION_ENABLED | FYR_OPTION_SINGLE;
    fyr_ribbon_settings *rs = fyr__get_ribbon_settings(d);
    rs->ribbon_segment_count = 4;
    rs->applied_segment_count = 4;
    fyr_emitter_path *path = fyr__get_emitter_path(d);
    path->nodes.count = 0;
    for (const fyr_path_node &n : std::vector<fyr_path_node>{{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 3, 1}})
        fyr__vector_push_back<fyr_path_node>(&path->nodes, n);
    fyr__rebuild_path_nodes(path);
    fyr_emitter_properties *properties = fyr__get_emitter_properties(d);
    properties->spawn_amount = 2;
    properties->spawn_amount_variation = 0;
    properties->single_shot_limit = 1;
    fyr_test::set_nodes(fyr_test::graph_of(d, FYR_GRAPH_BASE_LIFE), {{0.0f, 200.0f}});
    fyr__compile_library_graphs(library);
    fyr_stage *s = stage();
    ASSERT_TRUE(fyr_RecordSpriteData(e, nullptr, nullptr, s, 60.0f, {0, 0, 0}));

    const fyr_sprite_data *r = fyr_GetSpriteData(e);
    ASSERT_GT(r->captured.total_ribbons, 0u);
    ASSERT_EQ(r->captured.ribbon_frames.count, r->captured.frame_count);
    u32 sum = 0, alive_frames = 0;
    for (u32 f = 0; f < r->captured.ribbon_frames.count; ++f) {
        const fyr_ribbon_data_frame *frame = fyr__vector_at<fyr_ribbon_data_frame>(&r->captured.ribbon_frames, f);
        EXPECT_EQ(frame->index_offset, sum);
        EXPECT_EQ(frame->captured_offset, sum);
        EXPECT_LE(frame->ribbon_count, 2u);
        alive_frames += frame->ribbon_count == 2;
        sum += frame->ribbon_count;
    }
    EXPECT_EQ(sum, r->captured.total_ribbons);
    EXPECT_GE(alive_frames, 10u);
    // The segments of the stage's bucket, and every ribbon's first segment in them.
    ASSERT_GT(r->ribbon_segment_data.count, 0u);
    const fyr_ribbon_capture_arrays a = fyr__ribbon_capture_arrays(&r->compressed_ribbons);
    ASSERT_EQ(a.instances, fyr__ribbon_capture_arrays(&r->ribbons).instances);  // shared
    for (u32 i = 0; i < r->captured.total_ribbons; ++i) {
        EXPECT_EQ(a.uids[i].emitter, d->settings_index) << i;
        EXPECT_EQ(a.interpolation[i], 1.0f) << i;
        EXPECT_LE(a.instances[i].first_segment + 4, r->ribbon_segment_data.count) << i;
    }
    // After the first frame each ribbon links to itself one frame earlier.
    for (u32 f = 1; f < r->captured.ribbon_frames.count; ++f) {
        const fyr_ribbon_data_frame *frame = fyr__vector_at<fyr_ribbon_data_frame>(&r->captured.ribbon_frames, f);
        const fyr_ribbon_data_frame *prev = fyr__vector_at<fyr_ribbon_data_frame>(&r->captured.ribbon_frames, f - 1);
        for (u32 i = frame->index_offset; i < frame->index_offset + frame->ribbon_count; ++i) {
            const u32 link = a.instances[i].link;
            ASSERT_GE(link, prev->index_offset) << f;
            ASSERT_LT(link, prev->index_offset + prev->ribbon_count) << f;
            EXPECT_EQ(a.uids[link].uid, a.uids[i].uid) << f;
        }
    }

    // An animation manager takes the ribbons over.
    fyr_animation_manager *m = fyr_CreateAnimationManager(4, 1000);
    ASSERT_TRUE(fyr_AddSpriteDataToAnimationManager(m, e, s, {0, 0, 0}, nullptr));
    EXPECT_TRUE(fyr_AnimationManagerHasSpriteData(m));
    EXPECT_EQ(m->ribbons.count, r->compressed.total_ribbons);
    EXPECT_EQ(m->ribbon_properties.count, 1u);
    ASSERT_EQ(m->ribbon_buckets.count, 1u);
    EXPECT_EQ(fyr__vector_at<fyr_animation_ribbon_bucket>(&m->ribbon_buckets, 0)->most_instances, 2u);
    fyr_FreeAnimationManager(m);
}

TEST_F(SpriteDataTest, EffectWithoutSpritesKeepsOneEmptyFrame) {
    fyr_effect_descriptor *e = fyr__add_effect(library, "Empty");
    fyr_stage *s = stage();
    std::atomic<u32> progress{99};
    ASSERT_TRUE(fyr__record_sprite_data(s, e, nullptr, nullptr, 60.0f, {0, 0, 0}, &progress));
    const fyr_sprite_data *r = fyr_GetSpriteData(e);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(progress.load(), 1u);
    EXPECT_EQ(r->captured.frame_count, 1u);
    EXPECT_EQ(fyr__vector_at<fyr_sprite_data_frame>(&r->captured.frames, 0)->total_sprites, 0u);
    EXPECT_EQ(r->captured.total_sprites, 0u);
    EXPECT_EQ(r->sprites.data, nullptr);
    EXPECT_EQ(r->ribbons.data, nullptr);
    EXPECT_EQ(fyr__get_sprite_data_settings(e)->frames, 1u);
    EXPECT_EQ(s->flags & (FYR_STAGE_EXCLUSIVE | FYR_STAGE_SPRITE_UIDS), 0u);
}

// The effect's update callback changes the measuring pass only: spawning is
// suspended from its tenth tick on, so the capture pass produces more.
u32 g_ticks = 0;
void suspend_in_measuring_pass(fyr_stage *stage, u32) {
    const u32 n = g_ticks++;
    if (n >= 10 && n < 32) stage->flags |= FYR_STAGE_SPAWNING_SUSPENDED;
}

TEST_F(SpriteDataTest, PassesThatDifferFailCleanly) {
    fyr_effect_descriptor *e = effect("Unsteady");
    fyr_stage *s = stage();
    fyr_sprite_data_settings *settings = fyr__get_sprite_data_settings(e);
    settings->frames = 32;
    settings->animation_length = 7.0f;
    e->update_callback = suspend_in_measuring_pass;
    g_ticks = 0;
    EXPECT_FALSE(fyr_RecordSpriteData(e, nullptr, nullptr, s, 60.0f, {0, 0, 0}));
    const fyr_sprite_data *r = fyr_GetSpriteData(e);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->captured.frames.count, 0u);
    EXPECT_EQ(r->sprites.data, nullptr);
    EXPECT_EQ(r->compressed_sprites.data, nullptr);
    EXPECT_EQ(settings->frames, 32u);
    EXPECT_EQ(settings->animation_length, 7.0f);
    EXPECT_EQ(s->flags & (FYR_STAGE_EXCLUSIVE | FYR_STAGE_SPRITE_UIDS), 0u);
    // The same effect records once it behaves.
    e->update_callback = nullptr;
    EXPECT_TRUE(fyr_RecordSpriteData(e, nullptr, nullptr, s, 60.0f, {0, 0, 0}));
}

TEST_F(SpriteDataTest, ManagerRecordsAnEffectWithoutSpriteData) {
    fyr_effect_descriptor *e = effect("Burst");
    fyr_stage *s = stage();
    fyr_animation_manager *m = fyr_CreateAnimationManager(10, 1000);
    ASSERT_EQ(fyr_GetSpriteData(e), nullptr);
    ASSERT_TRUE(fyr_AddSpriteDataToAnimationManager(m, e, s, {0, 0, 0}, nullptr));
    const fyr_sprite_data *r = fyr_GetSpriteData(e);
    ASSERT_NE(r, nullptr);
    const fyr_sprite_data_info *entry = fyr__storage_map_get<fyr_sprite_data_info>(&m->effects, e->path_hash);
    ASSERT_NE(entry, nullptr);
    const fyr_sprite_data_settings *settings = fyr__get_sprite_data_settings(e);
    EXPECT_EQ(entry->real_frames, settings->frames);
    EXPECT_EQ(entry->frames_after_compression, settings->frames_after_compression);
    EXPECT_EQ(entry->animation_length_in_time, settings->animation_length);
    EXPECT_EQ(entry->animation_flags, settings->flags);
    EXPECT_EQ(m->sprites.count, r->compressed.total_sprites);
    // Each sprite record names the emitter's slot in the manager.
    for (u32 i = 0; i < m->sprites.count; ++i)
        EXPECT_EQ(fyr__vector_at<fyr_sprite_instance>(&m->sprites, i)->image_frame >> 16, 0u) << i;
    fyr_FreeAnimationManager(m);
}

TEST_F(SpriteDataTest, RecordSharingItsCaptureBlockIsFreedOnce) {
    fyr_effect_descriptor *e = effect("Shared");
    fyr_test::ChildResult r = fyr_test::run_in_child([&] {
        fyr_stage *s = stage();
        if (!fyr_RecordSpriteData(e, nullptr, nullptr, s, 60.0f, {0, 0, 0})) return false;
        fyr_sprite_data *record = fyr_GetSpriteData(e);
        if (!record->sprites.data || record->compressed_sprites.data != record->sprites.data) return false;
        // A record of the caller's own, freed by the caller; the library's,
        // freed with the library at the end.
        fyr_sprite_data mine;
        memset(&mine, 0, sizeof(mine));
        if (!fyr_RecordSpriteData(e, nullptr, &mine, s, 60.0f, {0, 0, 0})) return false;
        fyr__free_sprite_data(&mine);
        fyr_Shutdown();
        return true;
    });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "Successful shutdown of Sparkweave.\n");
}

TEST_F(SpriteDataTest, WorkersRecordAndCompressTheSameBytes) {
    fyr_effect_descriptor *e = effect("Busy", 6000.0f, 300.0f);
    fyr_sprite_data_settings *settings = fyr__get_sprite_data_settings(e);
    settings->playback_speed = 0.5f;
    auto run = [&](u32 workers) {
        fyr__stop_workers();
        if (workers) fyr__start_workers(workers);
        EXPECT_EQ(fyr__started_worker_count(), workers);
        fyr_stage_info info;
        fyr_CreateStageInfo(&info, 0);
        info.control_job_size = 64;  // several control jobs per tick
        fyr_stage *s = fyr_CreateStage(&info);
        fyr_sprite_data record;
        memset(&record, 0, sizeof(record));
        EXPECT_TRUE(fyr_RecordSpriteData(e, nullptr, &record, s, 60.0f, {0, 0, 0}));
        std::vector<u8> bytes = captured_bytes(&record);
        const fyr_sprite_capture_arrays c = fyr__sprite_capture_arrays(&record.compressed_sprites);
        const u8 *p = (const u8 *)c.instances;
        if (p) bytes.insert(bytes.end(), p, p + (u64)record.compressed.total_sprites * sizeof(fyr_sprite_instance));
        fyr__free_sprite_data(&record);
        fyr_FreeStage(s);
        return bytes;
    };
    const std::vector<u8> none = run(0);
    const std::vector<u8> three = run(3);
    fyr__stop_workers();
    EXPECT_GT(none.size(), 32u * sizeof(fyr_sprite_data_frame) + 1000u);
    EXPECT_EQ(none, three);
}

// A copy of a record owns all its buffers, and a compressed buffer that
// shares its capture's block shares the copy's: once the source is freed, an
// animation manager takes the same tables from the copy.
TEST_F(SpriteDataTest, CopiedRecordOwnsItsBuffersAndFillsAManagerAlike) {
    for (const f32 speed : {1.0f, 0.5f}) {
        SCOPED_TRACE(speed);
        fyr_effect_descriptor *e = effect(speed == 1.0f ? "Kept" : "Halved");
        fyr__get_sprite_data_settings(e)->playback_speed = speed;
        fyr_stage *s = stage();
        fyr_sprite_data *source = own_record();
        ASSERT_TRUE(fyr_RecordSpriteData(e, nullptr, source, s, 60.0f, {0, 0, 0}));
        const bool shared = source->compressed_sprites.data == source->sprites.data;
        EXPECT_EQ(shared, speed == 1.0f);
        const std::vector<u8> captured = captured_bytes(source);
        fyr_animation_manager *from_source = fyr_CreateAnimationManager(4, 100000);
        ASSERT_TRUE(fyr_AddSpriteDataToAnimationManager(from_source, e, s, {0, 0, 0}, source));

        fyr_sprite_data *copy = own_record();
        ASSERT_TRUE(fyr__copy_sprite_data(copy, source));
        EXPECT_NE(copy->sprites.data, source->sprites.data);
        EXPECT_EQ(copy->compressed_sprites.data == copy->sprites.data, shared);
        EXPECT_NE(copy->compressed.frames.data, source->compressed.frames.data);
        fyr__free_sprite_data(source);
        EXPECT_EQ(captured_bytes(copy), captured);
        fyr_animation_manager *from_copy = fyr_CreateAnimationManager(4, 100000);
        ASSERT_TRUE(fyr_AddSpriteDataToAnimationManager(from_copy, e, s, {0, 0, 0}, copy));
        ASSERT_EQ(from_copy->sprites.count, from_source->sprites.count);
        EXPECT_GT(from_copy->sprites.count, 0u);
        EXPECT_EQ(memcmp(from_copy->sprites.data, from_source->sprites.data,
                         (u64)from_copy->sprites.count * sizeof(fyr_sprite_instance)),
                  0);
        const fyr_sprite_data_info *a = fyr__storage_map_at<fyr_sprite_data_info>(&from_source->effects, 0);
        const fyr_sprite_data_info *b = fyr__storage_map_at<fyr_sprite_data_info>(&from_copy->effects, 0);
        ASSERT_EQ(a->frames.count, b->frames.count);
        EXPECT_EQ(memcmp(a->frames.data, b->frames.data, (u64)a->frames.count * sizeof(fyr_sprite_data_frame)), 0);
        fyr_FreeAnimationManager(from_source);
        fyr_FreeAnimationManager(from_copy);
    }
}

}  // namespace
