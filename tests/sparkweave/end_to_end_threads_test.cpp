// The library from files on disk with worker threads, the way the editor
// runs it: a stage updated inline next to a stage with its own update thread
// (both must hand the renderer the same bytes every tick, also when an effect
// joins while the threaded one is updating), and sprite data
// recorded on a background thread from the preview stage while the main
// thread keeps ticking its stages (the recording must equal a quiet one, and
// the preview stage must play as new afterwards).
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "end_to_end_fixture.h"

using namespace fyr_test;

namespace {

class EndToEndThreadsTest : public LibraryTextTest {
  protected:
    void SetUp() override {
        LibraryTextTest::SetUp();
        fyr__stop_workers();
        ASSERT_EQ(fyr__start_workers(3), 3u);
        ASSERT_FALSE(folder.path.empty());
        write_package_file(folder.file("simulation.fyr"), simulation_text());
        library = load_file(folder.file("simulation.fyr"));
        ASSERT_NE(library, nullptr);
        ASSERT_EQ(fyr_GetLibraryLoadStatus(library), 0u);
        effects = library_effects(library);
        ASSERT_EQ(effects.size(), 2u);
    }
    void TearDown() override {
        free_stages_and_managers();
        fyr__stop_workers();
        LibraryTextTest::TearDown();
    }

    TempFolder folder;
    fyr_effect_library *library = nullptr;
    std::vector<fyr_effect_descriptor *> effects;
};

TEST_F(EndToEndThreadsTest, InlineAndThreadedStagesGiveTheSameBytesEveryTick) {
    fyr_stage *stages[2] = {make_stage(77), make_stage(77)};
    ASSERT_NE(stages[0], nullptr);
    ASSERT_NE(stages[1], nullptr);
    stages[0]->flags |= FYR_STAGE_SINGLE_THREADED;
    for (fyr_stage *s : stages) {
        ASSERT_EQ(fyr_AddEffectToStage(s, effects[0]), 0);
        ASSERT_EQ(fyr_AddEffectToStage(s, effects[1]), 1);
        fyr_SetEffectPosition(s, 1, {2.5f, 0.0f, 1.0f});
    }
    u32 most_sprites = 0, most_ribbons = 0;
    for (int t = 0; t < kTicks; ++t) {
        // The threaded stage runs on its own thread and the workers while
        // the inline one runs on this thread.
        fyr_UpdateStage(stages[1], kTickMs);
        fyr_UpdateStage(stages[0], kTickMs);
        if (t == 40) {
            // A further instance joins while the threaded stage may still be
            // updating: the add waits for that update.
            for (fyr_stage *s : stages) {
                ASSERT_EQ(fyr_AddEffectToStage(s, effects[1]), 2);
                fyr_SetEffectPosition(s, 2, {-2.5f, 1.0f, 0.0f});
            }
        }
        const TickOutput inline_output = tick_output(stages[0]);
        const TickOutput threaded_output = tick_output(stages[1]);
        ASSERT_TRUE(inline_output == threaded_output) << "tick " << t;
        ASSERT_TRUE(inline_output.ribbons_copied) << "tick " << t;
        most_sprites = std::max(most_sprites, inline_output.sprite_count());
        most_ribbons = std::max(most_ribbons, inline_output.ribbon_count);
    }
    EXPECT_EQ(stages[0]->thread_started, 0);
    EXPECT_EQ(stages[1]->thread_started, 1);
    EXPECT_GT(most_sprites, 500u);
    EXPECT_GT(most_ribbons, 0u);
}

TEST_F(EndToEndThreadsTest, BackgroundRecordingOfThePreviewStageMatchesAQuietOne) {
    const fyr_vec3 camera = {0.0f, 2.0f, -8.0f};
    for (fyr_effect_descriptor *effect : effects) fyr__get_sprite_data_settings(effect)->seed = 5;

    // Quiet recordings into records of our own, on a stage nothing else uses.
    std::vector<std::vector<u8>> quiet;
    fyr_stage *lone = make_stage(1);
    for (fyr_effect_descriptor *effect : effects) {
        fyr_sprite_data record;
        memset(&record, 0, sizeof(record));
        ASSERT_TRUE(fyr_RecordSpriteData(effect, nullptr, &record, lone, FYR_ANIMATION_PLAYBACK_RATE, camera));
        quiet.push_back(recording_bytes(&record));
        EXPECT_GT(record.compressed.total_sprites, 0u);
        fyr__free_sprite_data(&record);
    }
    fyr_FreeStage(lone);

    // The editor: a preview stage and a preset stage ticking on the main
    // thread; the export thread records every effect from the preview stage
    // into its animation manager meanwhile.
    fyr_stage *preview = make_stage(9);
    fyr_stage *preset = make_stage(9);
    ASSERT_EQ(fyr_AddEffectToStage(preview, effects[0]), 0);
    ASSERT_EQ(fyr_AddEffectToStage(preset, effects[1]), 0);
    for (int t = 0; t < 5; ++t) {
        fyr_UpdateStage(preview, kTickMs);
        fyr_UpdateStage(preset, kTickMs);
    }
    fyr_animation_manager *exported = fyr_CreateAnimationManager(16, 100000);
    ASSERT_NE(exported, nullptr);
    std::atomic<bool> done{false};
    std::atomic<u32> added{0};
    std::thread exporter([&] {
        for (fyr_effect_descriptor *effect : effects) {
            fyr_AddEffectShapesToAnimationManager(exported, effect);
            if (fyr_AddSpriteDataToAnimationManager(exported, effect, preview, camera, nullptr)) added.fetch_add(1);
        }
        done = true;
    });
    u32 preset_ticks = 0;
    while (!done.load()) {
        fyr_UpdateStage(preview, kTickMs);  // skipped while the recorder holds the stage
        fyr_UpdateStage(preset, kTickMs);
        const TickOutput out = tick_output(preset);
        EXPECT_TRUE(out.ribbons_copied);
        ++preset_ticks;
    }
    exporter.join();
    EXPECT_GT(preset_ticks, 0u);
    ASSERT_EQ(added.load(), 2u);
    for (size_t i = 0; i < effects.size(); ++i) {
        const fyr_sprite_data *record = fyr_GetSpriteData(effects[i]);
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(recording_bytes(record) == quiet[i]) << effects[i]->path.data;
    }
    EXPECT_EQ(fyr__storage_map_size(&exported->effects), 2u);

    // The recorder gave the preview stage back cleared: it plays the effect
    // again exactly as a new stage does (its particle banks, and so the
    // particle ids of its depth lists, may lie elsewhere).
    fyr_WaitForStageUpdate(preview);
    EXPECT_EQ(preview->flags & (FYR_STAGE_EXCLUSIVE | FYR_STAGE_SPRITE_UIDS), 0u);
    fyr_stage *fresh = make_stage(31);
    // Each update switches the stage's sprite buffer, whose bit every sprite
    // carries: both stages start on the same one.
    if ((preview->sprite_buffer ^ fresh->sprite_buffer) & 1u) {
        fyr_UpdateStage(fresh, kTickMs);
        fyr_WaitForStageUpdate(fresh);
    }
    ASSERT_EQ(preview->sprite_buffer & 1u, fresh->sprite_buffer & 1u);
    for (fyr_stage *s : {preview, fresh}) {
        fyr_SetStageSeed(s, 31);
        fyr_SetStageCamera(s, {0, 0, 0}, {0.0f, 2.0f, -8.0f});
        ASSERT_EQ(fyr_AddEffectToStage(s, effects[0]), 0);
    }
    std::vector<TickOutput> again = run_ticks(preview, 60);
    std::vector<TickOutput> expected = run_ticks(fresh, 60);
    for (auto *run : {&again, &expected})
        for (TickOutput &tick : *run) tick.depth.clear();
    EXPECT_EQ(first_difference(again, expected), -1);
    EXPECT_GT(expected.back().sprite_count(), 0u);
}

}  // namespace
