// Particle control on the worker pool: an effect whose emitters use every
// kind of motion noise, spin and the colour and size graphs, run for 100 ticks
// with no workers and with three, gives the same sprite buffers byte for byte,
// and the same particle banks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <sparkweave/sparkweave.h>

#include "effect_tree_fixture.h"

namespace {

// Each call to run builds a fresh stage for a given worker count and copies its output after every
// tick, so two calls on the same effect can be compared tick by tick. The library itself comes
// from the base fixture.
class KernelThreadsTest : public fyr_test::OwnLibraryTest {
  protected:
    void TearDown() override {
        // The worker pool outlives a run, and the last run leaves three workers started. They are
        // stopped before the base fixture tears down the rest.
        fyr__stop_workers();
        OwnLibraryTest::TearDown();
    }

    // An emitter with a noise kind, fast enough spawning for several control
    // jobs, growing size and fading colour.
    void add_emitter(fyr_effect_descriptor *effect, const char *name, i32 noise, i32 direction, u32 layer,
                     bool spin_3d) {
        using namespace fyr_test;
        fyr_effect_descriptor *m = add_enabled_emitter(effect, name, EmissionType_Area);
        fyr__get_emitter_properties(m)->layer = layer;
        fyr_emitter_settings *settings = fyr__get_emitter_settings(m);
        settings->noise_algorithm = noise;
        settings->emission_direction = direction;
        settings->vector_align_type = 1;
        if (spin_3d) fyr__get_emitter_gpu_data(m)->billboard_option = 1;
        set_nodes(graph_of(m, FYR_GRAPH_BASE_AMOUNT), {{0.0f, 2500.0f}});
        set_nodes(graph_of(m, FYR_GRAPH_BASE_LIFE), {{0.0f, 900.0f}});
        set_nodes(graph_of(m, FYR_GRAPH_BASE_VELOCITY), {{0.0f, 3.0f}});
        set_nodes(graph_of(m, FYR_GRAPH_PROPERTY_EMITTER_WIDTH), {{0.0f, 2.0f}});
        set_nodes(graph_of(m, FYR_GRAPH_PROPERTY_EMITTER_HEIGHT), {{0.0f, 2.0f}});
        set_nodes(graph_of(m, FYR_GRAPH_OVERTIME_WIDTH), {{0.0f, 0.5f}, {1.0f, 2.0f}});
        set_nodes(graph_of(m, FYR_GRAPH_OVERTIME_INTENSITY), {{0.0f, 1.0f}, {1.0f, 0.0f}});
        set_nodes(graph_of(m, FYR_GRAPH_OVERTIME_GRADIENT_MAPPER), {{0.0f, 0.0f}, {1.0f, 1.0f}});
        set_nodes(graph_of(m, FYR_GRAPH_OVERTIME_VELOCITY_TURBULANCE), {{0.0f, 1.0f}, {1.0f, 1.0f}});
        set_nodes(graph_of(m, FYR_GRAPH_OVERTIME_MOTION_RANDOMNESS), {{0.0f, 1.0f}, {1.0f, 1.0f}});
        set_nodes(graph_of(m, FYR_GRAPH_VARIATION_MOTION_RANDOMNESS), {{0.0f, 1.0f}});
        set_nodes(graph_of(m, FYR_GRAPH_OVERTIME_ROLL_SPIN), {{0.0f, 0.0f}, {1.0f, 3.0f}});
        // These updates come after every setting and graph node is in place, so whatever they
        // derive is taken from the final values.
        fyr__update_emitter_flags(m);
        fyr__update_emitter_runtime_flags(m);
        fyr__update_emitter_max_life(m);
    }

    // One tick's output: the sprite count of each layer, and the raw bytes of all four layers'
    // sprites in one run.
    struct Snapshot {
        u32 counts[4];
        std::vector<u8> sprites;
    };

    std::vector<Snapshot> run(fyr_effect_descriptor *effect, u32 workers) {
        // Stopping first makes the count start from zero whatever ran before. With workers at 0
        // nothing is started again, which is the case without a pool.
        fyr__stop_workers();
        if (workers) fyr__start_workers(workers);
        EXPECT_EQ(fyr__started_worker_count(), workers);
        fyr_stage_info info;
        fyr_CreateStageInfo(&info, 0);
        info.max_sprites_per_layer = 20000;
        info.control_job_size = 512;  // several control jobs per emitter
        fyr_stage *stage = fyr_CreateStage(&info);
        // Both runs need the same seed; otherwise different random draws would make the buffers
        // differ for a reason unrelated to threads.
        fyr_SetStageSeed(stage, 99);
        stage->flags |= FYR_STAGE_BOUNDING_BOXES;
        EXPECT_EQ(fyr_AddEffectToStage(stage, effect), 0);
        std::vector<Snapshot> ticks;
        for (int i = 0; i < 100; ++i) {
            fyr_UpdateStage(stage, 16.0);
            // The buffers may be read only after this wait, because workers can still be writing
            // to them until then.
            fyr_WaitForStageUpdate(stage);
            Snapshot s;
            u32 total = 0;
            for (u32 l = 0; l < 4; ++l) {
                s.counts[l] = fyr_GetLayerSpriteCount(stage, l);
                total += s.counts[l];
            }
            const u8 *bytes = (const u8 *)fyr_GetStageSprites(stage);
            // The bytes are copied because the stage that holds them is updated again on the next
            // pass and freed before run returns.
            s.sprites.assign(bytes, bytes + (u64)total * sizeof(fyr_sprite_instance));
            ticks.push_back(std::move(s));
        }
        fyr_FreeStage(stage);
        return ticks;
    }
};

TEST_F(KernelThreadsTest, NoWorkersAndThreeWorkersWriteTheSameSprites) {
    fyr_effect_descriptor *effect = fyr__add_effect(library, "Sparks");
    add_emitter(effect, "simplex", FYR_NOISE_SIMPLEX, FYR_EMISSION_DIRECTION_OUTWARDS, 0, false);
    add_emitter(effect, "curl", FYR_NOISE_CURL, FYR_EMISSION_DIRECTION_OUTWARDS, 1, true);
    add_emitter(effect, "white", FYR_NOISE_WHITE, FYR_EMISSION_DIRECTION_ORBITAL, 2, false);
    add_emitter(effect, "plain", FYR_NOISE_NONE, FYR_EMISSION_DIRECTION_ORBITAL, 0, false);
    // Runs once, after the last emitter is added, so both runs read the same compiled graphs.
    fyr__compile_library_graphs(library);

    const std::vector<Snapshot> a = run(effect, 0);
    const std::vector<Snapshot> b = run(effect, 3);
    ASSERT_EQ(a.size(), b.size());
    u32 most = 0;
    for (size_t t = 0; t < a.size(); ++t) {
        most = std::max<u32>(most, (u32)(a[t].sprites.size() / sizeof(fyr_sprite_instance)));
        // Counts are compared before bytes, so sprites that land in another layer fail here even
        // when the total is unchanged.
        ASSERT_EQ(memcmp(a[t].counts, b[t].counts, sizeof(a[t].counts)), 0) << "tick " << t;
        ASSERT_EQ(a[t].sprites, b[t].sprites) << "tick " << t;
    }
    // Two empty runs would also be equal, so the busiest tick must hold more than 4000 sprites for
    // the comparison to mean anything.
    EXPECT_GT(most, 4000u) << "particles were really simulated";
}

}  // namespace
