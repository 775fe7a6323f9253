// Animation managers on hand-built sprite data: the playback tables (sprite,
// emitter, ribbon, ribbon property and bucket records), several effects one
// after another, instances and their clocks, the per-frame lists and sizes,
// the manager's own emitter numbering, and the end of the library with a
// manager left registered.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <deque>
#include <cstring>
#include <vector>

#include "child_process.h"
#include "effect_tree_fixture.h"
#include "sparkweave/sparkweave.h"

namespace {

using Frames = std::vector<std::array<u32, 4>>;

// A record as an uncompressed recording leaves it: the compressed info is a
// copy of the captured one and the compressed buffer shares the capture
// block. Sprite j of a layer links to sprite j of the same layer in the
// previous frame when there is one. Every sprite's uid record names
// `emitter` and its interpolation factor is 0.5.
void build_sprites(fyr_sprite_data *record, u64 path_hash, const Frames &frames, u32 emitter) {
    // Whatever the record held is overwritten, not freed, so pass a fresh or uninitialised one.
    // build_ribbons has to come after this call, since the clearing would drop the ribbons'
    // buffers.
    memset(record, 0, sizeof(*record));
    fyr_sprite_data_info *info = &record->captured;
    info->path_hash = path_hash;
    info->frame_count = (u32)frames.size();
    // Milliseconds at 60 frames a second: two frames give about 33.3.
    info->animation_length_in_time = (f32)frames.size() * (1000.0f / 60.0f);
    u32 total = 0;
    for (const auto &f : frames) {
        fyr_sprite_data_frame frame;
        memset(&frame, 0, sizeof(frame));
        for (u32 l = 0; l < 4; ++l) {
            // Sprites are numbered through the whole record, frame by frame and layer by layer.
            // For {{3, 0, 0, 0}, {2, 1, 0, 0}} frame 1 gets the offsets 3, 5, 6, 6 and the total
            // ends at 6.
            frame.index_offset[l] = total;
            frame.sprite_count[l] = f[l];
            frame.total_sprites += f[l];
            total += f[l];
        }
        frame.frame_start = frame.index_offset[0];
        fyr__vector_push_back<fyr_sprite_data_frame>(&info->frames, frame);
    }
    info->total_sprites = total;
    info->total_memory_for_sprites = total * 48;
    // A record whose frames are all empty gets no sprite buffers, only its frame list; the ribbon
    // test uses such a record for its first effect.
    if (total) {
        fyr__soa_layout_capture_buffer(&record->sprites, nullptr, total);
        record->sprites.count = total;
        fyr_sprite_capture_arrays a = fyr__sprite_capture_arrays(&record->sprites);
        for (u32 f = 0; f < frames.size(); ++f) {
            const fyr_sprite_data_frame *frame = fyr__vector_at<fyr_sprite_data_frame>(&info->frames, f);
            for (u32 l = 0; l < 4; ++l)
                for (u32 j = 0; j < frame->sprite_count[l]; ++j) {
                    const u32 s = frame->index_offset[l] + j;
                    fyr_sprite_instance *sprite = &a.instances[s];
                    memset(sprite, 0, sizeof(*sprite));
                    // Position, size and image frame vary with s, so a sprite copied to the wrong
                    // place shows up in a comparison.
                    sprite->position[0] = (f32)s;
                    sprite->size = 0x01020304u + s;
                    sprite->alpha_age = 0x00AABBCCu;
                    // The upper half is filler that the manager must replace with an emitter slot;
                    // the lower half must survive. Bit 15 is set so that a copy keeping fewer than
                    // 16 bits would be noticed. Sprite 1 gets 0x12348001.
                    sprite->image_frame = 0x12340000u | 0x8000u | (s & 0x7FFF);
                    const fyr_sprite_data_frame *prev =
                        f ? fyr__vector_at<fyr_sprite_data_frame>(&info->frames, f - 1) : nullptr;
                    // With {{1, 0, 0, 0}, {2, 0, 1, 0}} sprite 1 links to sprite 0, while sprites
                    // 2 and 3 have no counterpart in frame 0 and get 0xFFFFFFFF, the mark for no
                    // link.
                    sprite->captured_index = prev && j < prev->sprite_count[l] ? prev->index_offset[l] + j : 0xFFFFFFFFu;
                    a.uids[s] = {1000 + s, f, emitter};
                    a.interpolation[s] = 0.5f;
                }
        }
    }
    record->compressed = *info;
    // The assignment above copied the frames vector along with its pointer. Resetting it before
    // the copy gives the compressed info a list of its own; otherwise both infos would hold the
    // same block.
    fyr__vector_init(&record->compressed.frames);
    fyr__vector_copy<fyr_sprite_data_frame>(&record->compressed.frames, &info->frames);
    if (total) fyr__soa_buffer_copy(&record->compressed_sprites, &record->sprites);
}

// Adds ribbon instances to a record: `counts[f][e]` ribbons of emitter e
// (ribbon settings index `emitters[e]`) in frame f. Ribbon k of an emitter
// starts at segment 2k and links to the instance before it of the same
// emitter, when there is one in the previous frame.
void build_ribbons(fyr_sprite_data *record, const std::vector<std::vector<u32>> &counts,
                   const std::vector<u32> &emitters, u32 segments) {
    // The total is needed before anything is written, because the arrays are laid out for a fixed
    // number of ribbons.
    u32 total = 0;
    for (const auto &f : counts)
        for (u32 c : f) total += c;
    fyr_sprite_data_info *info = &record->captured;
    info->total_ribbons = total;
    fyr__soa_layout_recorded_sprites(&record->ribbons, nullptr, total);
    record->ribbons.count = total;
    fyr_ribbon_capture_arrays a = fyr__ribbon_capture_arrays(&record->ribbons);
    u32 at = 0;
    for (u32 f = 0; f < counts.size(); ++f) {
        // A frame starts at the running ribbon index and its count grows in the loop below. Counts
        // of {{2, 1}, {3, 0}} give frame 0 the ribbons 0 to 2 and frame 1 the ribbons 3 to 5.
        fyr_ribbon_data_frame frame = {at, at, 0};
        for (u32 e = 0; e < counts[f].size(); ++e)
            for (u32 k = 0; k < counts[f][e]; ++k) {
                fyr_ribbon_instance *r = &a.instances[at];
                memset(r, 0, sizeof(*r));
                r->first_segment = 2 * k;
                // Ribbons in frames after the first all carry the link 7, so a copy that sits one
                // ribbon further on must read 8, while 0xFFFFFFFF must stay as it is.
                r->link = f ? 7u : 0xFFFFFFFFu;
                r->image_frame = 0xABCD0005u;
                r->flags = 1;
                a.uids[at] = {500 + k, f, emitters[e]};
                a.interpolation[at] = 1.0f;
                ++at;
                ++frame.ribbon_count;
            }
        fyr__vector_push_back<fyr_ribbon_data_frame>(&info->ribbon_frames, frame);
    }
    // The number of segments is the caller's choice and isn't derived from the ribbons. Each
    // segment carries its index as its y position.
    for (u32 s = 0; s < segments; ++s) {
        fyr_ribbon_segment segment;
        memset(&segment, 0, sizeof(segment));
        segment.position[1] = (f32)s;
        fyr__vector_push_back<fyr_ribbon_segment>(&record->ribbon_segment_data, segment);
    }
    // build_sprites copied the info before there were any ribbons, so the ribbon total and frames
    // have to be brought over here.
    record->compressed.total_ribbons = total;
    fyr__vector_init(&record->compressed.ribbon_frames);
    fyr__vector_copy<fyr_ribbon_data_frame>(&record->compressed.ribbon_frames, &info->ribbon_frames);
    fyr__soa_buffer_copy(&record->compressed_ribbons, &record->ribbons);
}

// Fixture that owns the managers and sprite records a test makes, so that a test which stops at a
// failed assertion still releases them.
class AnimationTest : public fyr_test::OwnLibraryTest {
  protected:
    void TearDown() override {
        // Records and managers go first, while the base class still holds the library they were
        // built from. Records are freed here even after being added to a manager, because adding
        // leaves them with the test.
        for (fyr_sprite_data &r : records) fyr__free_sprite_data(&r);
        for (fyr_animation_manager *m : managers) fyr_FreeAnimationManager(m);
        OwnLibraryTest::TearDown();
    }

    fyr_animation_manager *manager(u32 instances = 10, u32 sprites = 1000) {
        fyr_animation_manager *m = fyr_CreateAnimationManager(instances, sprites);
        // A fatal ASSERT can't be used in a function that returns a value, so the test goes on
        // after a failure here. A null in the list does no harm, since freeing a null manager is
        // ignored.
        EXPECT_NE(m, nullptr);
        managers.push_back(m);
        return m;
    }

    // An effect with one enabled particle emitter, whose settings take part
    // in animation managers as those of a loaded library do.
    fyr_effect_descriptor *effect(const char *name, fyr_effect_descriptor **emitter = nullptr) {
        fyr_effect_descriptor *e = fyr__add_effect(library, name);
        if (emitter) *emitter = emitter_of(e, "emitter");
        else emitter_of(e, "emitter");
        return e;
    }
    static fyr_effect_descriptor *emitter_of(fyr_effect_descriptor *e, const char *name) {
        fyr_effect_descriptor *m = fyr_test::add_particle_emitter(e, name);
        m->option_flags |= FYR_OPTION_ENABLED;
        // New settings start with -1, which keeps the emitter out of animation managers. Zero lets
        // it take part; it isn't the slot number, which each manager assigns for itself.
        fyr__get_emitter_settings(m)->animation_manager_slot = 0;
        return m;
    }

    fyr_sprite_data *record() {
        records.emplace_back();
        // Zeroed at once so that TearDown can free the record even if the test stops before
        // filling it.
        memset(&records.back(), 0, sizeof(fyr_sprite_data));
        return &records.back();
    }

    std::vector<fyr_animation_manager *> managers;
    // A deque, because record() hands out pointers to its elements: adding at the end of a deque
    // leaves earlier elements where they are, while a growing vector would move them.
    std::deque<fyr_sprite_data> records;
};

TEST_F(AnimationTest, CreationReservesRegistersAndFreeingUnregisters) {
    fyr_global_store *store = fyr__get_global_store();
    const u32 before = fyr__storage_map_size(&store->animation_manager_registry);
    // Created directly and not through manager(), because the test frees it itself and TearDown
    // would free it a second time.
    fyr_animation_manager *m = fyr_CreateAnimationManager(10, 100000);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->tag, 0x371F8u);
    EXPECT_EQ(m->flags, 0x2u);
    EXPECT_EQ(m->playback_rate, 60.0f);
    // The requested sizes are lower bounds, as a container may reserve more. Both active lists
    // need room for all instances, since updates alternate between them.
    EXPECT_GE(m->instances.capacity, 10u);
    EXPECT_GE(m->active[0].capacity, 10u);
    EXPECT_GE(m->active[1].capacity, 10u);
    EXPECT_GE(m->sprites.capacity, 100000u);
    EXPECT_EQ((uintptr_t)m->sprites.data % 16, 0u);
    EXPECT_EQ(fyr__storage_map_size(&store->animation_manager_registry), before + 1);
    fyr_FreeAnimationManager(m);
    EXPECT_EQ(fyr__storage_map_size(&store->animation_manager_registry), before);
    // Null and objects of another kind are ignored.
    fyr_FreeAnimationManager(nullptr);
    // The library stands in for an object with a different tag; its own tag must be intact
    // afterwards.
    fyr_FreeAnimationManager((fyr_animation_manager *)library);
    EXPECT_EQ(library->tag, FYR_TAG_EFFECT_LIBRARY);
}

// A brings 3 + 3 = 6 sprites and B 1 + 3 = 4, so every sprite index belonging to B has to move up
// by 6 in the manager's table, and B's emitter becomes slot 1.
TEST_F(AnimationTest, SecondEffectFollowsTheFirst) {
    fyr_effect_descriptor *ma = nullptr, *mb = nullptr;
    fyr_effect_descriptor *a = effect("A", &ma);
    fyr_effect_descriptor *b = effect("B", &mb);
    // The manager keys its effects by path hash, so equal hashes would make the two lookups below
    // meaningless.
    ASSERT_NE(a->path_hash, b->path_hash);
    fyr_sprite_data *ra = record(), *rb = record();
    build_sprites(ra, a->path_hash, {{3, 0, 0, 0}, {2, 1, 0, 0}}, ma->settings_index);
    build_sprites(rb, b->path_hash, {{1, 0, 0, 0}, {2, 0, 1, 0}}, mb->settings_index);

    fyr_animation_manager *m = manager();
    ASSERT_TRUE(fyr_AddSpriteDataToAnimationManager(m, a, nullptr, {0, 0, 0}, ra));
    ASSERT_TRUE(fyr_AddSpriteDataToAnimationManager(m, b, nullptr, {0, 0, 0}, rb));
    ASSERT_EQ(m->sprites.count, 10u);
    ASSERT_EQ(m->emitters.count, 2u);
    EXPECT_EQ(m->buffer_info.total_sprite_bytes, 10u * 48u);

    const fyr_sprite_data_info *ea = fyr__storage_map_get<fyr_sprite_data_info>(&m->effects, a->path_hash);
    const fyr_sprite_data_info *eb = fyr__storage_map_get<fyr_sprite_data_info>(&m->effects, b->path_hash);
    ASSERT_TRUE(ea && eb);
    EXPECT_STREQ(eb->name.data, "B");
    EXPECT_EQ(ea->start_offset, 0u);
    EXPECT_EQ(eb->start_offset, 6u);
    EXPECT_EQ(eb->total_memory_for_sprites, 4u * 48u);
    // build_sprites leaves both of these fields at zero, so the 2 is filled in by the manager from
    // the recorded frames.
    EXPECT_EQ(eb->frames_after_compression, 2u);
    EXPECT_EQ(eb->real_frames, 2u);
    const fyr_sprite_data_frame *bf1 = fyr__vector_at<fyr_sprite_data_frame>(&eb->frames, 1);
    // Within B, frame 1 starts behind the one sprite of frame 0, and its layer 2 behind two more
    // of layer 0, giving 1 and 3 before the shift by 6.
    EXPECT_EQ(bf1->index_offset[0], 6u + 1u);
    EXPECT_EQ(bf1->index_offset[2], 6u + 3u);
    // The record itself keeps its own offsets.
    EXPECT_EQ(fyr__vector_at<fyr_sprite_data_frame>(&rb->compressed.frames, 1)->index_offset[0], 1u);

    const fyr_sprite_instance *out = fyr__vector_data<fyr_sprite_instance>(&m->sprites);
    const fyr_sprite_capture_arrays in = fyr__sprite_capture_arrays(&rb->compressed_sprites);
    for (u32 s = 0; s < 4; ++s) {
        const fyr_sprite_instance *o = &out[6 + s], *i = &in.instances[s];
        // The first 39 bytes are taken over unchanged and byte 39 receives the interpolation
        // factor. The image frame and the link lie behind them and are checked on their own
        // because the manager rewrites them.
        EXPECT_EQ(memcmp(o, i, 39), 0) << s;
        EXPECT_EQ(((const u8 *)o)[39], 127u) << s;  // trunc(0.5 x 255)
        EXPECT_EQ(o->image_frame, (1u << 16) | (i->image_frame & 0xFFFFu)) << s;
        EXPECT_EQ(o->captured_index, i->captured_index == 0xFFFFFFFFu ? 0xFFFFFFFFu : i->captured_index + 6) << s;
    }
    // Spelled out as plain numbers beside the loop's formula. The mark for no link must not be
    // shifted like an index: 0xFFFFFFFF + 6 would wrap round to 5, a valid-looking sprite.
    EXPECT_EQ(out[6].captured_index, 0xFFFFFFFFu);
    EXPECT_EQ(out[7].captured_index, 6u);
    EXPECT_EQ(out[3].image_frame >> 16, 0u);  // the first effect's emitter is slot 0
}

TEST_F(AnimationTest, TwoInstancesGiveRunningOffsetsAndSizes) {
    fyr_effect_descriptor *ma = nullptr, *mb = nullptr;
    fyr_effect_descriptor *a = effect("A", &ma);
    fyr_effect_descriptor *b = effect("B", &mb);
    fyr_sprite_data *ra = record(), *rb = record();
    // Frame 1 is the large one in both effects, 60 + 40 = 100 sprites in A and 50 in B, so
    // choosing another frame changes the totals. A has 7 + 100 + 1 = 108 sprites in all, which is
    // where B starts.
    build_sprites(ra, a->path_hash, {{7, 0, 0, 0}, {60, 40, 0, 0}, {1, 0, 0, 0}}, ma->settings_index);
    build_sprites(rb, b->path_hash, {{3, 0, 0, 0}, {0, 0, 0, 50}, {2, 0, 0, 0}}, mb->settings_index);
    fyr_animation_manager *m = manager();
    ASSERT_TRUE(fyr_AddSpriteDataToAnimationManager(m, a, nullptr, {0, 0, 0}, ra));
    ASSERT_TRUE(fyr_AddSpriteDataToAnimationManager(m, b, nullptr, {0, 0, 0}, rb));

    const i32 ia = fyr_AddAnimationInstance(m, a->path_hash, 0);
    const i32 ib = fyr_AddAnimationInstance(m, b->path_hash, 0);
    ASSERT_EQ(ia, 0);
    ASSERT_EQ(ib, 1);
    fyr_SetAnimationInstancePosition(m, ib, {1.0f, 2.0f, 3.0f});
    fyr_UpdateAnimationManager(m);  // clock 0: frame 1 of each

    ASSERT_EQ(m->sprite_offsets.count, 2u);
    // Each entry is the running total including its own instance: 100 after the first, 100 + 50 =
    // 150 after the second.
    EXPECT_EQ(*fyr__vector_at<u32>(&m->sprite_offsets, 0), 100u);
    EXPECT_EQ(*fyr__vector_at<u32>(&m->sprite_offsets, 1), 150u);
    const fyr_animation_buffer_info info = fyr_GetAnimationManagerBufferInfo(m);
    EXPECT_EQ(info.total_sprites, 150u);
    EXPECT_EQ(info.offset_count, 2u);
    EXPECT_EQ(info.offset_bytes, 8u);
    EXPECT_EQ(info.instance_count, 2u);
    // Two instance records of 64 bytes each; the offsets above are two 4-byte numbers.
    EXPECT_EQ(info.instance_bytes, 128u);
    EXPECT_EQ(fyr_GetTotalAnimationSprites(m), 150u);
    EXPECT_EQ(fyr_GetAnimationOffsetsSize(m), 8u);
    EXPECT_EQ(fyr_GetAnimationInstancesSize(m), 128u);

    const fyr_animation_instance *frame = fyr__vector_data<fyr_animation_instance>(&m->frame_instances);
    EXPECT_EQ(frame[0].sprite_offset, 7u);         // frame 1 of A
    EXPECT_EQ(frame[1].sprite_offset, 108u + 3u);  // frame 1 of B, behind A's 108 sprites
    EXPECT_EQ(frame[1].effect_index, 1u);
    EXPECT_EQ(frame[1].frame_count, 3u);
    EXPECT_EQ(frame[1].position[2], 3.0f);
    EXPECT_EQ(frame[1].one, 1.0f);
    EXPECT_EQ(m->buffer_index, 1u);
    // The instances carry over to the next frame's list, and a second update
    // gives the same offsets.
    EXPECT_EQ(m->active[1].count, 2u);
    fyr_UpdateAnimationManager(m);
    EXPECT_EQ(m->buffer_index, 0u);
    EXPECT_EQ(fyr_GetTotalAnimationSprites(m), 150u);
    EXPECT_EQ(m->frame_instances.count, 2u);
}

TEST_F(AnimationTest, CurrentFrameFromTheClock) {
    struct Case {
        f32 clock, length;
        u32 frames, expected;
    };
    // The expected frame is trunc(clock / length x frames) + 1, with 0 for a result that reaches
    // the frame count. At 85 of 100 that is 8 + 1 = 9; at 90 it is 9 + 1 = 10, one past the last
    // index, hence 0. Input that gives no usable ratio also yields 0.
    const Case cases[] = {
        {0.0f, 100.0f, 10, 1},        // clock 0 shows frame 1
        {25.0f, 100.0f, 10, 3},       // trunc(2.5) + 1
        {85.0f, 100.0f, 10, 9},
        {90.0f, 100.0f, 10, 0},       // the last index maps back to 0
        {150.0f, 100.0f, 10, 0},
        {10.0f, 0.0f, 10, 0},         // no length
        {10.0f, 100.0f, 0, 0},        // no frames
        {NAN, 100.0f, 10, 0},
        {-5.0f, 100.0f, 10, 0},
    };
    // The inputs are printed with a failure because the loop carries on through all rows and the
    // line number alone wouldn't tell which one failed.
    for (const Case &c : cases)
        EXPECT_EQ(fyr__animation_current_frame(c.clock, c.length, c.frames), c.expected)
            << c.clock << " " << c.length << " " << c.frames;
}

TEST_F(AnimationTest, InstancesAreRefusedWhenFullUnknownOrPastTheEnd) {
    fyr_effect_descriptor *ma = nullptr;
    fyr_effect_descriptor *a = effect("A", &ma);
    fyr_sprite_data *ra = record();
    build_sprites(ra, a->path_hash, {{1, 0, 0, 0}, {2, 0, 0, 0}}, ma->settings_index);
    // Timing as after compression: 4 recorded frames played as 2.
    ra->compressed.frames_after_compression = 2;
    // Both counts must be changed before the record is added, since that is when the manager takes
    // its copy of the timing.
    ra->captured.frame_count = 4;
    // Room for a single instance, so the second valid add below meets the limit.
    fyr_animation_manager *m = manager(1, 100);
    ASSERT_TRUE(fyr_AddSpriteDataToAnimationManager(m, a, nullptr, {0, 0, 0}, ra));

    EXPECT_EQ(fyr_AddAnimationInstance(m, a->path_hash + 1, 0), -1);  // no sprite data
    EXPECT_EQ(fyr_AddAnimationInstance(m, a->path_hash, 2), -1);      // start frame past the end
    const i32 i = fyr_AddAnimationInstance(m, a->path_hash, 1);
    ASSERT_EQ(i, 0);
    EXPECT_EQ(fyr_AddAnimationInstance(m, a->path_hash, 0), -1);  // full
    const fyr_animation_instance *inst = fyr__vector_at<fyr_animation_instance>(&m->instances, 0);
    // The start frame counts played frames, and each stands for 4 / 2 = 2 recorded ones, so
    // starting at frame 1 puts the clock at 2 x 16.67 = 33.3 ms.
    EXPECT_FLOAT_EQ(inst->clock, 4.0f / 2.0f * (1000.0f / 60.0f) * 1.0f);
    // This is the count of start frame 1, not the record's 3 sprites. The offset stays at the
    // effect's start although frame 1 begins at sprite 1.
    EXPECT_EQ(inst->sprite_count, 2u);
    EXPECT_EQ(inst->sprite_offset, 0u);
    EXPECT_EQ(inst->frame_count, 2u);
    EXPECT_FLOAT_EQ(inst->length, ra->compressed.animation_length_in_time);

    // Positions of indices that name no instance are ignored.
    fyr_SetAnimationInstancePosition(m, -1, {9, 9, 9});
    // A refused add returns -1, so a caller may pass that straight on; 5 lies beyond the only
    // instance.
    fyr_SetAnimationInstancePosition(m, 5, {9, 9, 9});
    EXPECT_EQ(inst->position[0], 0.0f);

    // After an update the list the next add appends to is checked, too.
    fyr_UpdateAnimationManager(m);
    EXPECT_EQ(fyr_AddAnimationInstance(m, a->path_hash, 0), -1);
}

TEST_F(AnimationTest, EmitterSlotsBelongToTheManager) {
    fyr_effect_descriptor *m1 = nullptr;
    fyr_effect_descriptor *a = effect("A", &m1);
    // A new emitter's settings keep it out of animation managers.
    fyr_effect_descriptor *skipped = fyr_test::add_particle_emitter(a, "skipped");
    ASSERT_EQ(fyr__get_emitter_settings(skipped)->animation_manager_slot, -1);
    fyr_effect_descriptor *m2 = emitter_of(a, "second");
    fyr_emitter_gpu_data *gpu = fyr__get_emitter_gpu_data(m2);
    gpu->image_handle_x = 0.25f;
    gpu->image_handle_y = 0.75f;
    gpu->billboard_option = 1;
    // Two different halves, so that the split into 32-bit words shows its order: the low word
    // comes first in the emitter record.
    gpu->carried = 0x1122334455667788ull;
    m2->property_flags = 0x30;

    fyr_animation_manager *x = manager(), *y = manager();
    EXPECT_FALSE(fyr__add_sprite_data_emitters(x, a));
    ASSERT_EQ(x->emitters.count, 2u);  // the skipped emitter has no record
    const fyr_animation_emitter *e = fyr__vector_at<fyr_animation_emitter>(&x->emitters, 1);
    EXPECT_EQ(e->handle_x, 0.25f);
    EXPECT_EQ(e->handle_y, 0.75f);
    // The property flags 0x30 joined with the billboard option 1.
    EXPECT_EQ(e->flags, 0x31u);
    EXPECT_EQ(e->carried[0], 0x55667788u);
    EXPECT_EQ(e->carried[1], 0x11223344u);
    EXPECT_EQ(*fyr__storage_map_get<u32>(&x->emitter_slots, m2->settings_index), 1u);
    // Both emitters have the default colour graphs: one shared ramp row.
    EXPECT_EQ(x->color_ramps.row_count, 1u);
    EXPECT_EQ(fyr__vector_at<fyr_animation_emitter>(&x->emitters, 0)->color_ramp, e->color_ramp);

    // Registering again appends again; another manager numbers on its own and
    // the library's records are not written.
    fyr__add_sprite_data_emitters(x, a);
    EXPECT_EQ(x->emitters.count, 4u);
    // The second registration appends records 2 and 3, and the lookup by settings index now names
    // the newer one.
    EXPECT_EQ(*fyr__storage_map_get<u32>(&x->emitter_slots, m2->settings_index), 3u);
    fyr__add_sprite_data_emitters(y, a);
    EXPECT_EQ(*fyr__storage_map_get<u32>(&y->emitter_slots, m2->settings_index), 1u);
    // Still 0, although x gave m2 the slots 1 and then 3: the numbering lives in each manager's
    // own table, so managers sharing a library don't disturb each other.
    EXPECT_EQ(fyr__get_emitter_settings(m1)->animation_manager_slot, 0);
    EXPECT_EQ(fyr__get_emitter_settings(m2)->animation_manager_slot, 0);

    // A reset empties the tables and the ramps.
    fyr_ResetAnimationManager(x);
    EXPECT_EQ(x->emitters.count, 0u);
    EXPECT_EQ(fyr__storage_map_size(&x->emitter_slots), 0u);
    EXPECT_EQ(x->color_ramps.row_count, 0u);
    EXPECT_EQ(x->color_ramps.pages.count, 0u);
}

TEST_F(AnimationTest, ShapesAreCopiedOnceAndNumberTheEmitterRecords) {
    fyr_effect_descriptor *m1 = nullptr;
    fyr_effect_descriptor *a = effect("A", &m1);
    fyr_effect_descriptor *m2 = emitter_of(a, "second");
    int pixels = 0;
    fyr_image_record image;
    memset(&image, 0, sizeof(image));
    // Only a non-null address is needed; the pixels are not read here.
    image.image = &pixels;
    image.image_hash = 77;
    image.frame_count = 4.0f;
    // A number that must not turn up in the emitter record, which has to take the 5 set on the
    // manager's copy further down.
    image.first_shape_index = 99;
    ASSERT_TRUE(fyr__add_library_image(library, &image));
    m1->image = m2->image = fyr__get_library_image(library, 77);
    m2->option_flags |= FYR_OPTION_IMAGE_ANIMATE;

    fyr_animation_manager *m = manager();
    fyr_AddEffectShapesToAnimationManager(m, a);
    fyr_AddEffectShapesToAnimationManager(m, a);
    ASSERT_EQ(fyr__storage_map_size(&m->shapes), 1u);
    // The host numbers the manager's copy; the emitter records read it.
    fyr__storage_map_get<fyr_image_record>(&m->shapes, 77)->first_shape_index = 5;
    EXPECT_TRUE(fyr__add_sprite_data_emitters(m, a));  // m2 animates its 4-frame image
    const fyr_animation_emitter *e = fyr__vector_at<fyr_animation_emitter>(&m->emitters, 1);
    EXPECT_EQ(e->first_frame, 5u);
    EXPECT_EQ(e->frame_count, 4.0f);
}

TEST_F(AnimationTest, RibbonTablesBucketsAndGeometryOffsets) {
    fyr_effect_descriptor *e = fyr__add_effect(library, "Trails");
    fyr_effect_descriptor *r4 = fyr__add_emitter(e, "four");
    fyr_effect_descriptor *r8 = fyr__add_emitter(e, "eight");
    ASSERT_TRUE(r4 && r8);
    fyr__get_ribbon_settings(r4)->ribbon_segment_count = 4;
    fyr__get_ribbon_settings(r4)->ribbon_shader_type = 2;
    fyr__get_ribbon_settings(r8)->ribbon_segment_count = 8;

    // Frame 0: 2 ribbons of r4, 1 of r8; frame 1: 3 of r4, none of r8.
    fyr_sprite_data *rec = record();
    // The sprites come first because build_sprites clears the record. The effect has no particle
    // emitter, so emitter 0 is just a number here.
    build_sprites(rec, e->path_hash, {{1, 0, 0, 0}, {1, 0, 0, 0}}, 0);
    build_ribbons(rec, {{2, 1}, {3, 0}}, {r4->settings_index, r8->settings_index}, 12);

    fyr_animation_manager *m = manager();
    // A first effect with segments of its own, so that the offsets show.
    fyr_effect_descriptor *first = fyr__add_effect(library, "First");
    fyr_effect_descriptor *rf = fyr__add_emitter(first, "first");
    fyr__get_ribbon_settings(rf)->ribbon_segment_count = 4;
    fyr_sprite_data *rec0 = record();
    build_sprites(rec0, first->path_hash, {{0, 0, 0, 0}}, 0);
    build_ribbons(rec0, {{1}}, {rf->settings_index}, 5);
    ASSERT_TRUE(fyr_AddSpriteDataToAnimationManager(m, first, nullptr, {0, 0, 0}, rec0));
    ASSERT_TRUE(fyr_AddSpriteDataToAnimationManager(m, e, nullptr, {0, 0, 0}, rec));

    ASSERT_EQ(m->ribbon_buckets.count, 2u);  // segment counts 4 and 8
    // The first effect's emitter and r4 both have 4 segments and share bucket 0, while r8 gets
    // bucket 1. Properties are not shared: there is one for each of the three emitters, the first
    // effect's at index 0.
    ASSERT_EQ(m->ribbon_properties.count, 3u);
    const fyr_ribbon_property *p4 = fyr__vector_at<fyr_ribbon_property>(&m->ribbon_properties, 1);
    EXPECT_EQ(p4->segment_count, 4u);
    EXPECT_EQ(p4->one, 1u);
    EXPECT_EQ(p4->shader_type, 2u);
    EXPECT_EQ(p4->bucket, 0u);
    EXPECT_EQ(fyr__vector_at<fyr_ribbon_property>(&m->ribbon_properties, 2)->bucket, 1u);
    const fyr_animation_ribbon_bucket *b4 = fyr__vector_at<fyr_animation_ribbon_bucket>(&m->ribbon_buckets, 0);
    const fyr_animation_ribbon_bucket *b8 = fyr__vector_at<fyr_animation_ribbon_bucket>(&m->ribbon_buckets, 1);
    EXPECT_EQ(b4->key_low, 4u);
    EXPECT_EQ(b4->segment_count, 4u);
    EXPECT_EQ(b4->one, 1u);
    // Each emitter adds its largest count in one frame, not its sum over all frames: r4 has 2 and
    // 3 ribbons and adds 3.
    EXPECT_EQ(b4->most_instances, 1u + 3u);  // first effect's 1, then the larger frame of r4
    EXPECT_EQ(b8->most_instances, 1u);

    const fyr_sprite_data_info *entry = fyr__storage_map_get<fyr_sprite_data_info>(&m->effects, e->path_hash);
    // All starts lie behind what the first effect brought: 1 ribbon, 5 segments and 1 property.
    EXPECT_EQ(entry->ribbon_start_offset, 1u);
    EXPECT_EQ(entry->ribbon_segment_start_offset, 5u);
    EXPECT_EQ(entry->ribbon_property_start, 1u);
    EXPECT_EQ(entry->ribbon_property_count, 2u);
    EXPECT_EQ(entry->total_memory_for_ribbons, 6u * 64u);
    // One count for each property in each frame, at frame x 2 + property, so emitters without
    // ribbons in a frame still hold a place.
    ASSERT_EQ(entry->ribbon_property_counts.count, 4u);
    const u32 *counts = fyr__vector_data<u32>(&entry->ribbon_property_counts);
    EXPECT_EQ(counts[0], 2u);
    EXPECT_EQ(counts[1], 1u);
    EXPECT_EQ(counts[2], 3u);
    EXPECT_EQ(counts[3], 0u);
    EXPECT_EQ(fyr__vector_at<fyr_ribbon_data_frame>(&entry->ribbon_frames, 1)->index_offset, 1u + 3u);

    ASSERT_EQ(m->ribbons.count, 7u);
    ASSERT_EQ(m->ribbon_segment_data.count, 17u);
    EXPECT_TRUE(fyr_AnimationManagerHasSpriteData(m));
    // For a manager with ribbons these sizes describe the ribbon tables: 7 ribbons of 64 bytes, 17
    // segments of 32 and 3 properties of 40. The two sprites, 96 bytes, are not in them.
    EXPECT_EQ(fyr_GetSpriteDataSize(m), 7u * 64u);
    EXPECT_EQ(fyr_GetSpriteDataFrameMetaSize(m), 17u * 32u);
    EXPECT_EQ(fyr_GetSpriteDataEmittersSize(m), 3u * 40u);
    const fyr_ribbon_instance *out = fyr__vector_data<fyr_ribbon_instance>(&m->ribbons);
    const fyr_ribbon_capture_arrays in = fyr__ribbon_capture_arrays(&rec->compressed_ribbons);
    for (u32 i = 0; i < 6; ++i) {
        // Compared as 32-bit words. Word 5 is the first segment and moves by the 5 earlier
        // segments; word 7 is the link and moves by the 1 earlier ribbon.
        const u32 *o = (const u32 *)&out[1 + i], *w = (const u32 *)&in.instances[i];
        EXPECT_EQ(o[5], w[5] + 5u) << i;
        EXPECT_EQ(o[7], w[7] == 0xFFFFFFFFu ? 0xFFFFFFFFu : w[7] + 1u) << i;
        // Word 14 packs the property index above the interpolation, where 1.0 becomes 65535.
        // Ribbon 2 is the only one of r8, since frame 0 lists two of r4 before it.
        EXPECT_EQ(o[14] >> 16, i == 2 ? 2u : 1u) << i;
        EXPECT_EQ(o[14] & 0xFFFFu, 65535u) << i;
        EXPECT_EQ(o[11] & 0xFFFFu, 0x0005u) << i;
        EXPECT_EQ(o[6], w[6]) << i;
    }

    // Two instances of the ribbon effect at frame 0 (clock 0 shows frame 1):
    // 3 ribbons each in bucket 0.
    ASSERT_GE(fyr_AddAnimationInstance(m, e->path_hash, 0), 0);
    ASSERT_GE(fyr_AddAnimationInstance(m, e->path_hash, 0), 0);
    fyr_UpdateAnimationManager(m);
    EXPECT_EQ(fyr_GetTotalAnimationRibbons(m), 6u);
    EXPECT_EQ(*fyr__vector_at<u32>(&m->ribbon_offsets, 1), 6u);
    EXPECT_EQ(m->buffer_info.ribbon_offset_bytes, 8u);
    // The first effect's 1 ribbon plus the 3 of frame 0 put frame 1 at ribbon 4.
    EXPECT_EQ(fyr__vector_data<fyr_animation_instance>(&m->frame_instances)[0].ribbon_offset, 4u);
    EXPECT_EQ(b4->instances, 6u);
    EXPECT_EQ(b8->instances, 0u);
    EXPECT_EQ(b4->instance_offset, 0u);
    EXPECT_EQ(b8->instance_offset, 6u);
    // Bucket 1 starts behind the space of bucket 0, whose 6 ribbons of 4 segments take 36 indices
    // and 16 vertices each: 216 indices and 96 vertices.
    EXPECT_EQ(b8->index_offset, (12u * 4u - 12u) * 6u);
    EXPECT_EQ(b8->vertex_offset, (2u + 2u) * 4u * 6u);
}

TEST(AnimationShutdown, ManagerLeftRegisteredIsFreedByTheLibrary) {
    // Shutdown ends the library for the whole process, so this runs in a child, where its output
    // can be captured as well. No fixture is used, hence the memory setup in the first step.
    fyr_test::ChildResult r = fyr_test::run_in_child([] {
        fyr_InitialiseMemory(64ull << 20);
        fyr_effect_library *library = fyr_CreateLibrary();
        fyr_effect_descriptor *e = fyr__add_effect(library, "Left");
        fyr_effect_descriptor *m = fyr_test::add_particle_emitter(e, "emitter");
        fyr__get_emitter_settings(m)->animation_manager_slot = 0;
        fyr_sprite_data record;
        build_sprites(&record, e->path_hash, {{2, 0, 0, 0}, {3, 0, 0, 0}}, m->settings_index);
        fyr_animation_manager *manager = fyr_CreateAnimationManager(4, 10);
        if (!fyr_AddSpriteDataToAnimationManager(manager, e, nullptr, {0, 0, 0}, &record)) return false;
        if (fyr_AddAnimationInstance(manager, e->path_hash, 0) != 0) return false;
        fyr_UpdateAnimationManager(manager);
        // The record belongs to this function and is released before the shutdown. The manager is
        // deliberately left alone, with a live instance and filled tables.
        fyr__free_sprite_data(&record);
        fyr_Shutdown();
        return true;
    });
    EXPECT_EQ(r.exit_code, 0);
    // The whole output is compared, so any further message printed to it during the shutdown fails
    // the test too.
    EXPECT_EQ(r.out, "Successful shutdown of Sparkweave.\n");
}

}  // namespace
