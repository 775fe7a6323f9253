// The particle library used the way the editor uses it, from files on disk:
// packages loaded and played on stages tick by tick, two effects sharing a
// stage whose sprite buffer (growing or fixed) must never be overrun, sprite data recorded and played back through
// an animation manager, a library written back to text that must play the
// same, and the library's end freeing everything the run left behind.
#include <dirent.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "child_process.h"
#include "end_to_end_fixture.h"
#include "../sanitizer_build.h"

using namespace fyr_test;

namespace {

class EndToEndTest : public LibraryTextTest {
  protected:
    void SetUp() override {
        LibraryTextTest::SetUp();
        ASSERT_FALSE(folder.path.empty());
        write_package_file(folder.file("simulation.fyr"), simulation_text());
        write_package_file(folder.file("basic.fyr"), basic_text());
        write_package_file(folder.file("nested.fyr"), read_file(library_data + "nested/data.txt"));
    }
    void TearDown() override {
        free_stages_and_managers();
        LibraryTextTest::TearDown();
    }

    fyr_effect_library *load(const char *name) {
        fyr_effect_library *library = load_file(folder.file(name));
        EXPECT_NE(library, nullptr);
        if (library) {
            EXPECT_EQ(fyr_GetLibraryLoadStatus(library), 0u) << name;
        }
        return library;
    }

    TempFolder folder;
};

bool finite3(const f32 *v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// Checks one update's output against what the renderer relies on: sprite
// counts within the stage's buffer, each effect's runs inside their layers'
// blocks and together filling them, finite sprites inside their effect's
// bounding box, and ribbon data that fits the fixed buffers.
void expect_sane_output(fyr_stage *s, const TickOutput &out, const std::string &where) {
    u32 layer_start[4], covered[4] = {0, 0, 0, 0}, total = 0;
    for (u32 l = 0; l < 4; ++l) {
        layer_start[l] = total;
        total += (u32)(out.layers[l].size() / sizeof(fyr_sprite_instance));
    }
    ASSERT_EQ(total, fyr_GetStageSpriteCount(s)) << where;
    // The stage's sprite buffer holds the sprites of all four layers.
    ASSERT_LE(total, s->sprites.capacity) << where;

    const fyr_sprite_instance *sprites = fyr_GetStageSprites(s);
    u32 effects = 0;
    const fyr_effect_list_entry *list = fyr_GetStageEffectList(s, &effects);
    for (u32 i = 0; i < effects; ++i) {
        const fyr_effect_state *e = fyr__get_effect_state(s, list[i].effect_index);
        if (e->sprite_count == 0) continue;
        const fyr_vec3 lo = e->bounds_min, hi = e->bounds_max;
        ASSERT_TRUE(finite3(&lo.x) && finite3(&hi.x)) << where;
        for (u32 l = 0; l < 4; ++l) {
            const u32 count = e->layer_sprite_counts[l];
            if (count == 0) continue;
            const u32 base = (u32)e->first_sprite + e->layer_sprite_offsets[l];
            ASSERT_TRUE(base >= layer_start[l] && base + count <= layer_start[l] + fyr_GetLayerSpriteCount(s, l))
                << where << " effect " << i << " layer " << l;
            covered[l] += count;
            for (u32 k = base; k < base + count; ++k) {
                // A sprite is written this update inside its effect's box, or
                // left empty (it draws nothing).
                static const fyr_sprite_instance empty = {};
                if (memcmp(&sprites[k], &empty, sizeof(empty)) == 0) continue;
                const f32 *p = sprites[k].position;
                ASSERT_TRUE(finite3(p) && std::isfinite(sprites[k].stretch)) << where << " sprite " << k;
                const f32 slack = 1e-3f;
                ASSERT_TRUE(p[0] >= lo.x - slack && p[1] >= lo.y - slack && p[2] >= lo.z - slack &&
                            p[0] <= hi.x + slack && p[1] <= hi.y + slack && p[2] <= hi.z + slack)
                    << where << " effect " << i << " layer " << l << " sprite " << k << " at " << p[0] << ", " << p[1]
                    << ", " << p[2];
            }
        }
    }
    for (u32 l = 0; l < 4; ++l) ASSERT_EQ(covered[l], fyr_GetLayerSpriteCount(s, l)) << where << " layer " << l;

    ASSERT_TRUE(out.ribbons_copied) << where;
    ASSERT_LE(out.ribbon_count, s->info.max_ribbons) << where;
    const u32 *sizes = s->ribbon_transfer_sizes;
    ASSERT_LE(sizes[0], fyr_GetRibbonSegmentBufferSize(s)) << where;
    ASSERT_LE(sizes[1], fyr_GetRibbonInstanceBufferSize(s)) << where;
    ASSERT_LE(sizes[2], fyr_GetRibbonEmitterBufferSize(s)) << where;
    const fyr_ribbon_segment *segments = (const fyr_ribbon_segment *)out.ribbons.data();
    for (u32 i = 0; i < sizes[0] / sizeof(fyr_ribbon_segment); ++i)
        ASSERT_TRUE(finite3(segments[i].position)) << where << " segment " << i;
}

// What one effect of a package does over the run.
struct EffectRun {
    u32 most_sprites = 0;
    u32 most_ribbons = 0;
    u32 most_segment_bytes = 0;
    u32 layers_used = 0;            // bit per layer that held sprites
    std::vector<std::string> idle;  // emitters that never had a particle
};

EffectRun play(fyr_effect_descriptor *effect, fyr_stage *s) {
    EffectRun run;
    EXPECT_EQ(fyr_AddEffectToStage(s, effect), 0);
    std::vector<u32> seen(s->emitter_states.count, 0);
    for (int t = 0; t < kTicks; ++t) {
        fyr_UpdateStage(s, kTickMs);
        const TickOutput out = tick_output(s);
        const std::string where = std::string(effect->path.data) + " tick " + std::to_string(t);
        expect_sane_output(s, out, where);
        if (::testing::Test::HasFatalFailure()) return run;
        run.most_sprites = std::max(run.most_sprites, out.sprite_count());
        run.most_ribbons = std::max(run.most_ribbons, out.ribbon_count);
        run.most_segment_bytes = std::max(run.most_segment_bytes, s->ribbon_transfer_sizes[0]);
        for (u32 l = 0; l < 4; ++l)
            if (!out.layers[l].empty()) run.layers_used |= 1u << l;
        for (u32 i = 0; i < s->emitter_states.count && i < seen.size(); ++i)
            seen[i] = std::max(seen[i], s->emitter_states.data[i].particle_count);
    }
    for (u32 i = 0; i < seen.size(); ++i)
        if (!seen[i]) run.idle.push_back(s->emitter_states.data[i].descriptor->name.data);
    return run;
}

TEST_F(EndToEndTest, PackagesFromDiskPlayOnAStage) {
    // The loader's fixtures: every effect runs cleanly.
    for (const char *name : {"basic.fyr", "nested.fyr"}) {
        fyr_effect_library *library = load(name);
        ASSERT_NE(library, nullptr);
        for (fyr_effect_descriptor *effect : library_effects(library)) {
            fyr_stage *s = make_stage(11);
            play(effect, s);
            fyr_FreeStage(s);
            ASSERT_FALSE(HasFatalFailure()) << name;
        }
    }

    // The simulation fixture: every emitter of both effects spawns (paired
    // sources and spawners included), each effect draws into its own layers,
    // and both effects' static path ribbons appear.
    fyr_effect_library *library = load("simulation.fyr");
    ASSERT_NE(library, nullptr);
    const std::vector<fyr_effect_descriptor *> effects = library_effects(library);
    ASSERT_EQ(effects.size(), 2u);
    EXPECT_STREQ(effects[0]->path.data, "Showcase/Fountain");
    EXPECT_STREQ(effects[1]->path.data, "Burst");
    const u32 expected_layers[2] = {0x3u, 0xCu};
    for (size_t i = 0; i < effects.size(); ++i) {
        fyr_stage *s = make_stage(11);
        const EffectRun run = play(effects[i], s);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(s->emitter_states.count + s->ribbon_emitter_states.count, effects[i]->children.count);
        EXPECT_TRUE(run.idle.empty()) << effects[i]->path.data << ": " << (run.idle.empty() ? "" : run.idle[0]);
        EXPECT_EQ(run.layers_used, expected_layers[i]) << effects[i]->path.data;
        EXPECT_GT(run.most_sprites, 200u) << effects[i]->path.data;
        EXPECT_GT(run.most_ribbons, 0u) << effects[i]->path.data;
        EXPECT_GT(run.most_segment_bytes, 0u) << effects[i]->path.data;
        EXPECT_TRUE(fyr_StageHasRibbons(s));
        fyr_FreeStage(s);
    }
}

TEST_F(EndToEndTest, TwoEffectsOnOneStageStayInsideItsSpriteBuffer) {
    // Both effects on one stage, with a growing sprite buffer and with fixed
    // ones that hold far fewer sprites than the effects want: every update
    // stays inside the buffer, each effect's sprites in their own place.
    fyr_effect_library *library = load("simulation.fyr");
    ASSERT_NE(library, nullptr);
    struct Case {
        u32 capacity;
        bool grow;
    } cases[] = {{FYR_STAGE_DEFAULT_MAX_SPRITES, true}, {8, false}, {100, false}};
    for (const Case &c : cases) {
        const std::string name = std::to_string(c.capacity) + (c.grow ? " growing" : " fixed");
        fyr_stage *s = make_stage(3, c.capacity, c.grow);
        ASSERT_NE(s, nullptr);
        for (fyr_effect_descriptor *effect : library_effects(library)) ASSERT_GE(fyr_AddEffectToStage(s, effect), 0);
        fyr_SetEffectPosition(s, 1, {3.0f, 0.0f, 0.0f});
        const u64 buffer = s->sprites.capacity;
        u32 most = 0;
        for (int t = 0; t < kTicks; ++t) {
            fyr_UpdateStage(s, kTickMs);
            const TickOutput out = tick_output(s);
            expect_sane_output(s, out, name + " tick " + std::to_string(t));
            ASSERT_FALSE(HasFatalFailure());
            if (!c.grow) {
                ASSERT_EQ(s->sprites.capacity, buffer) << name;
            }
            most = std::max(most, out.sprite_count());
        }
        if (c.grow)
            EXPECT_GT(most, 500u);
        else
            EXPECT_EQ(most, buffer) << name;  // the effects wanted more than it holds
        fyr_FreeStage(s);
    }
}

TEST_F(EndToEndTest, RecordedSpriteDataRepeatsAndPlaysBack) {
    fyr_effect_library *library = load("simulation.fyr");
    ASSERT_NE(library, nullptr);
    fyr_stage *s = make_stage(1);
    fyr_animation_manager *m = fyr_CreateAnimationManager(8, 100000);
    ASSERT_NE(m, nullptr);
    const fyr_vec3 camera = {0.0f, 2.0f, -8.0f};
    for (fyr_effect_descriptor *effect : library_effects(library)) {
        SCOPED_TRACE(effect->path.data);
        fyr_sprite_data_settings *settings = fyr__get_sprite_data_settings(effect);
        ASSERT_NE(settings, nullptr);
        settings->seed = 21;
        ASSERT_TRUE(fyr_RecordSpriteData(effect, nullptr, nullptr, s, 60.0f, camera));
        const std::vector<u8> first = recording_bytes(fyr_GetSpriteData(effect));
        // The stage plays something else in between; the next recording
        // starts from scratch all the same.
        fyr_AddEffectToStage(s, effect);
        for (int t = 0; t < 9; ++t) fyr_UpdateStage(s, 7.0);
        ASSERT_TRUE(fyr_RecordSpriteData(effect, nullptr, nullptr, s, 60.0f, camera));
        const fyr_sprite_data *record = fyr_GetSpriteData(effect);
        EXPECT_EQ(recording_bytes(record), first);
        ASSERT_GT(record->captured.total_sprites, 0u);
        EXPECT_GT(record->captured.total_ribbons, 0u);
        EXPECT_EQ(record->captured.frame_count, settings->frames);

        // Played back: every frame of the recording comes round, each with
        // the sprites and ribbons the recording holds for it, inside the
        // manager's tables.
        fyr_AddEffectShapesToAnimationManager(m, effect);
        ASSERT_TRUE(fyr_AddSpriteDataToAnimationManager(m, effect, s, camera, nullptr));
        const fyr_sprite_data_info *entry = fyr__storage_map_get<fyr_sprite_data_info>(&m->effects, effect->path_hash);
        ASSERT_NE(entry, nullptr);
        ASSERT_EQ(entry->frame_count, record->compressed.frame_count);
        const i32 instance = fyr_AddAnimationInstance(m, effect->path_hash, 0);
        ASSERT_GE(instance, 0);
        fyr_SetAnimationInstancePosition(m, instance, {1.0f, 0.0f, 0.0f});
        std::vector<u32> shown(entry->frame_count, 0);
        const f32 step = 1000.0f / FYR_ANIMATION_PLAYBACK_RATE;
        for (u32 k = 0; k < 2 * entry->frame_count; ++k) {
            fyr_UpdateAnimationManager(m);
            const fyr_animation_instance *now = nullptr;
            for (u32 i = 0; i < m->frame_instances.count; ++i) {
                const fyr_animation_instance *candidate = fyr__vector_at<fyr_animation_instance>(&m->frame_instances, i);
                if (candidate->effect_index == fyr__storage_map_get_index(&m->effects, effect->path_hash)) now = candidate;
            }
            ASSERT_NE(now, nullptr) << "step " << k;
            const u32 c = fyr__animation_current_frame(now->clock, now->length, entry->frame_count);
            const fyr_sprite_data_frame *frame = fyr__vector_at<fyr_sprite_data_frame>(&entry->frames, c);
            ++shown[c];
            EXPECT_EQ(now->sprite_count, frame->total_sprites) << "step " << k;
            EXPECT_EQ(now->position[0], 1.0f);
            ASSERT_LE((u64)now->sprite_offset + now->sprite_count, m->sprites.count) << "step " << k;
            ASSERT_LE((u64)now->ribbon_offset + now->ribbon_count, m->ribbons.count) << "step " << k;
            const fyr_animation_buffer_info info = fyr_GetAnimationManagerBufferInfo(m);
            EXPECT_EQ(info.instance_bytes, (u64)info.instance_count * sizeof(fyr_animation_instance));
            EXPECT_EQ(fyr_GetTotalAnimationSprites(m), info.total_sprites);
            fyr_animation_instance *live = fyr__vector_at<fyr_animation_instance>(&m->instances, (u32)instance);
            live->clock = std::fmod(live->clock + step, live->length);
        }
        for (u32 c = 0; c < shown.size(); ++c) EXPECT_GT(shown[c], 0u) << "frame " << c << " never shown";
        EXPECT_TRUE(fyr_AnimationManagerHasSpriteData(m));
    }
    EXPECT_EQ(fyr__storage_map_size(&m->effects), 2u);
}

TEST_F(EndToEndTest, LibraryWrittenBackPlaysTheSame) {
    fyr_effect_library *original = load("simulation.fyr");
    ASSERT_NE(original, nullptr);
    const std::vector<fyr_effect_descriptor *> effects = library_effects(original);
    std::vector<std::vector<TickOutput>> first;
    for (fyr_effect_descriptor *effect : effects) {
        fyr_stage *s = make_stage(5);
        EXPECT_EQ(fyr_AddEffectToStage(s, effect), 0);
        first.push_back(run_ticks(s));
        fyr_FreeStage(s);
    }

    // The library's own text, saved in a package with its images and
    // loaded again, writes the same text and plays the same ticks.
    const std::string text = library_text(original);
    write_package_file(folder.file("written.fyr"), text);
    fyr_FreeLibrary(original);
    fyr_effect_library *written = load("written.fyr");
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(library_text(written), text);
    const std::vector<fyr_effect_descriptor *> again = library_effects(written);
    ASSERT_EQ(again.size(), effects.size());
    for (size_t i = 0; i < again.size(); ++i) {
        fyr_stage *s = make_stage(5);
        EXPECT_EQ(fyr_AddEffectToStage(s, again[i]), 0);
        const std::vector<TickOutput> second = run_ticks(s);
        fyr_FreeStage(s);
        EXPECT_EQ(first_difference(first[i], second), -1) << again[i]->path.data;
        EXPECT_GT(second.back().sprite_count(), 0u);
    }
}

// Everything a session leaves behind (a threaded stage in the middle of an
// update, a recording, an animation manager with an instance, two libraries)
// is freed by the library's end, which reports no leak.
TEST(EndToEndShutdown, EverythingLeftIsFreed) {
#if defined(FYR_TEST_THREAD_SANITIZER)
    // The case runs in a forked child that starts threads; ThreadSanitizer
    // does not follow a fork that way and adds threads of its own, so the
    // thread count below means nothing there.
    GTEST_SKIP() << "forks, then starts threads";
#endif
    TempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    fyr_InitialiseMemory(64ull << 20);
    write_package_file(folder.file("simulation.fyr"), simulation_text());
    const std::string path = folder.file("simulation.fyr");
    ChildResult r = run_in_child([&] {
        fyr__start_workers(3);
        fyr_effect_library *library = load_file(path);
        if (fyr_GetLibraryLoadStatus(library) != 0) return false;
        std::vector<fyr_effect_descriptor *> effects = library_effects(library);
        if (effects.size() != 2) return false;
        fyr_stage *recorder = make_stage(2);
        fyr_animation_manager *m = fyr_CreateAnimationManager(4, 10000);
        if (!fyr_AddSpriteDataToAnimationManager(m, effects[1], recorder, {0, 0, 0}, nullptr)) return false;
        if (fyr_AddAnimationInstance(m, effects[1]->path_hash, 0) < 0) return false;
        fyr_UpdateAnimationManager(m);
        fyr_effect_library *copy = load_file(path);
        fyr_stage *preview = make_stage(3);
        for (fyr_effect_descriptor *effect : library_effects(copy))
            if (fyr_AddEffectToStage(preview, effect) < 0) return false;
        for (int t = 0; t < 30; ++t) fyr_UpdateStage(preview, kTickMs);
        if (!preview->thread_started) return false;
        fyr_UpdateStage(preview, kTickMs);  // still running when the library ends
        fyr_Shutdown();
        // The stage's update thread and the workers were joined.
        u32 threads = 0;
        if (DIR *d = opendir("/proc/self/task")) {
            while (dirent *e = readdir(d)) threads += e->d_name[0] != '.';
            closedir(d);
        }
        return fyr__get_global_store() == nullptr && threads == 1;
    });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "Successful shutdown of Sparkweave.\n");
}

}  // namespace
