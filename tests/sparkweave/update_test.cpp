// The stage update without workers: the step of a tick, warm-up ticks and
// their limits, effect ages, loops and ends, emitter transforms and size
// graphs, the sort key, the depth lists (merge, compaction, insertion sort,
// bubble passes), the layout of several effects' layers in the sprite output,
// GPU group batches, and the lists an update empties each tick.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "effect_tree_fixture.h"
#include "sparkweave/sparkweave.h"

namespace {

// Effect update callbacks record here: per effect index, the ticks taken and
// whether each ran as a warm-up tick.
struct CallbackLog {
    // Keyed by effect index. operator[] inserts 0 for an index that never ticked, so an
    // expectation of zero warm-up ticks needs no special case.
    std::map<u32, u32> ticks;
    std::map<u32, u32> warmup_ticks;
    std::vector<f64> elapsed_seen;
};
// Global because an update callback receives just the stage and the effect index, which leaves no
// place to pass a log through.
CallbackLog g_log;

// Counts a warm-up tick in both maps, so the ordinary ticks of an effect are ticks minus
// warmup_ticks. The flag is read inside the callback because it describes the tick now running.
void record_tick(fyr_stage *stage, u32 effect_index) {
    ++g_log.ticks[effect_index];
    if (stage->flags & FYR_STAGE_WARMING_UP) ++g_log.warmup_ticks[effect_index];
    g_log.elapsed_seen.push_back(stage->elapsed);
}

class UpdateTest : public fyr_test::OwnLibraryTest {
  protected:
    void SetUp() override {
        // Effect indices start at 0 on each stage, so counts left by an earlier test would be
        // added to those of this one.
        g_log = CallbackLog();
        OwnLibraryTest::SetUp();
    }

    // The fixed seed makes the random side of spawning repeat from run to run. A stage that could
    // not be created comes back as null and is not seeded.
    fyr_stage *make_stage(u32 max_effects = 64, u8 grow = 1) {
        fyr_stage_info info;
        fyr_CreateStageInfo(&info, 0);
        info.max_effects = max_effects;
        info.grow_sprite_buffers = grow;
        fyr_stage *s = keep_stage(&info);
        if (s) fyr_SetStageSeed(s, 1234);
        return s;
    }

    // An effect whose update callback records its ticks.
    fyr_effect_descriptor *effect(const char *name) {
        fyr_effect_descriptor *e = fyr__add_effect(library, name);
        e->update_callback = record_tick;
        return e;
    }

    // An enabled particle emitter that waits `delay` ms before it starts
    // (a waiting emitter keeps its effect alive without spawning).
    fyr_effect_descriptor *waiting_emitter(fyr_effect_descriptor *parent, f32 delay) {
        // The delay decides what the emitter is good for: 1e9 ms is over eleven days, so within a
        // test it never starts, while 0 lets it run from the first update.
        fyr_effect_descriptor *d = fyr_test::add_particle_emitter(parent, "waiting");
        d->option_flags |= FYR_OPTION_ENABLED;
        d->delay_spawning = delay;
        return d;
    }
};

fyr_effect_state *state(fyr_stage *s, u32 index) { return fyr__get_effect_state(s, index); }

// v rotated by the conjugate of q: q* v q as quaternion products.
fyr_vec3 conjugate_rotate(fyr_quaternion q, fyr_vec3 v) {
    // For a unit quaternion the conjugate is the inverse, so this turns v the opposite way to q
    // and keeps its length. The components are listed w first.
    const fyr_quaternion conj = {q.w, -q.x, -q.y, -q.z};
    // The vector travels through the products as a quaternion with a zero scalar part, and its
    // turned components are read back from x, y and z.
    const fyr_quaternion p = {0.0f, v.x, v.y, v.z};
    const fyr_quaternion r = fyr__quaternion_multiply(fyr__quaternion_multiply(conj, p), q);
    return {r.x, r.y, r.z};
}

// Keeps the order of the stage's list, so callers compare the order as well as the members.
std::vector<u32> current_effects(fyr_stage *s) {
    u32 count = 0;
    fyr_effect_list_entry *list = fyr_GetStageEffectList(s, &count);
    std::vector<u32> out;
    for (u32 i = 0; i < count; ++i) out.push_back(list[i].effect_index);
    return out;
}

// ---------------------------------------------------------------------------
// Step

TEST_F(UpdateTest, StepIsCappedButStepInSecondsIsNot) {
    // The first and last rows exceed the cap: 500 ms gives a step of 240 but still 0.5 seconds.
    // 240 itself is the largest step that passes unchanged, and 0 has to go through without a
    // special result.
    struct Case {
        f64 elapsed, step, seconds;
    } cases[] = {{500.0, 240.0, 0.5}, {16.0, 16.0, 0.016}, {240.0, 240.0, 0.24}, {0.0, 0.0, 0.0}, {5000.0, 240.0, 5.0}};
    fyr_stage *s = make_stage();
    for (const Case &c : cases) {
        fyr_UpdateStage(s, c.elapsed);
        EXPECT_EQ(s->step, c.step) << c.elapsed;
        EXPECT_EQ(s->step_seconds, c.seconds) << c.elapsed;
        // The four-wide copies must carry the same value in each lane, narrowed to f32 from the
        // f64 originals.
        for (u32 i = 0; i < 4; ++i) {
            EXPECT_EQ(s->step_x4[i], (f32)c.step);
            EXPECT_EQ(s->step_seconds_x4[i], (f32)c.seconds);
        }
        EXPECT_EQ(s->flags & FYR_STAGE_UPDATING, 0u);
    }
}

TEST_F(UpdateTest, UpdatesIgnoreWhatIsNotAStage) {
    fyr_UpdateStage(nullptr, 16.0);
    // A zeroed block passed off as a stage. The update has to recognise it and leave without
    // writing, which the loop at the end checks word by word.
    u32 not_a_stage[64] = {};
    fyr_UpdateStage((fyr_stage *)not_a_stage, 16.0);
    fyr__update_stage(nullptr);
    for (u32 word : not_a_stage) EXPECT_EQ(word, 0u);
}

TEST_F(UpdateTest, ExclusiveUseByAnotherThreadRefusesUpdatesAndAdds) {
    fyr_stage *s = make_stage();
    fyr_effect_descriptor *e = effect("held");
    // Keeps the effect from going idle, so a change in time_alive can only come from an update
    // that was let through.
    waiting_emitter(e, 1e9f);
    ASSERT_EQ(fyr_AddEffectToStage(s, e), 0);
    fyr_UpdateStage(s, 10.0);
    ASSERT_EQ(state(s, 0)->time_alive, 10.0f);

    s->flags |= FYR_STAGE_EXCLUSIVE;
    // An id that differs from the caller's is enough to play another thread, so the test needs no
    // second one.
    s->exclusive_thread = fyr__platform_thread_id() + 1;  // someone else
    fyr_UpdateStage(s, 50.0);
    EXPECT_EQ(state(s, 0)->time_alive, 10.0f);
    // A refused update must not record its elapsed time either: the 10 of the earlier update
    // stays, not 50.
    EXPECT_EQ(s->elapsed, 10.0);
    // A refused add returns -1 and takes nothing: the state count and the effect list below stay
    // as they were.
    EXPECT_EQ(fyr_AddEffectToStage(s, e), -1);
    EXPECT_EQ(s->effect_states.count, 1u);
    EXPECT_EQ(current_effects(s), std::vector<u32>{0});

    s->exclusive_thread = fyr__platform_thread_id();  // the holder itself may update and add
    fyr_UpdateStage(s, 50.0);
    // 10 from the first update plus 50 from this one; the refused 50 in between left no trace.
    EXPECT_EQ(state(s, 0)->time_alive, 60.0f);
    EXPECT_EQ(fyr_AddEffectToStage(s, e), 1);
    // The claim was set by hand, so it is taken back by hand before the fixture finishes with the
    // stage.
    s->flags &= ~FYR_STAGE_EXCLUSIVE;
    s->exclusive_thread = 0;
}

// ---------------------------------------------------------------------------
// Warm-up ticks

// Warm-up ticks an effect that starts at `alive` takes to reach `target`,
// with the update's own f32 arithmetic.
u32 warmup_ticks_for(f32 alive, f32 target, f64 frame) {
    u32 n = 0;
    // Applies the same 240 ms cap as an ordinary step, so a longer frame does not make the
    // prediction too small.
    const f32 step = (f32)std::min(frame, 240.0);
    // Adds up tick by tick instead of dividing, because rounding decides the edge cases: 100 ms at
    // 1000/60 ms a tick is 6 ticks on paper, but a sum that lands just below 100 takes a seventh.
    // The body runs before the test, so the result is at least 1 even when the target is already
    // reached.
    do {
        alive += step;
        ++n;
    } while (target > alive);
    return n;
}

TEST_F(UpdateTest, AdvanceRunsWarmupTicksThenOneTick) {
    fyr_stage *s = make_stage();
    fyr_effect_descriptor *e = effect("advanced");
    waiting_emitter(e, 1e9f);
    ASSERT_EQ(fyr_AddEffectToStage(s, e), 0);
    // This call only files a request; the warm-up ticks run inside the next fyr_UpdateStage.
    fyr_AdvanceEffectTime(s, 0, 1000.0f);

    fyr_UpdateStage(s, 10.0);
    const u32 expected = warmup_ticks_for(0.0f, 1000.0f, 1000.0 / 60.0);
    // 1000 ms at 1000/60 ms a tick needs 60 ticks, or one more if the rounded sum falls short.
    // This guards the helper itself against predicting too few.
    EXPECT_GE(expected, 60u);
    EXPECT_EQ(g_log.warmup_ticks[0], expected);
    // The update that carries out the request also takes its own 10 ms tick, hence the one on top.
    EXPECT_EQ(g_log.ticks[0], expected + 1);
    f32 alive = 0.0f;
    // Repeats the additions of the update in f32, since the comparison below is exact and a single
    // multiplication could differ in the last bits.
    for (u32 i = 0; i < expected; ++i) alive += (f32)(1000.0 / 60.0);
    alive += 10.0f;
    EXPECT_EQ(state(s, 0)->time_alive, alive);
    // The request is done and nothing of the warm-up is left.
    EXPECT_EQ(state(s, 0)->state_flags & (FYR_EFFECT_STATE_ADVANCE | FYR_EFFECT_STATE_WARMING), 0u);
    EXPECT_EQ(s->advance_requests[0].count, 0u);
    EXPECT_EQ(s->advance_requests[1].count, 0u);
    EXPECT_EQ(s->flags & FYR_STAGE_WARMING_UP, 0u);
    // The warm-up works with its own step of 1000/60 ms, and the step of the real update has to be
    // in place again afterwards.
    EXPECT_EQ(s->step, 10.0);
    // Listed once, although the effect was processed in more than sixty ticks during this one
    // update.
    EXPECT_EQ(current_effects(s), std::vector<u32>{0});

    // The next update is an ordinary tick.
    fyr_UpdateStage(s, 10.0);
    // An unchanged warm-up count shows that the request was consumed and does not run again.
    EXPECT_EQ(g_log.warmup_ticks[0], expected);
    EXPECT_EQ(g_log.ticks[0], expected + 2);
}

TEST_F(UpdateTest, EachRequestWarmsUpOnlyToItsOwnTarget) {
    fyr_stage *s = make_stage();
    fyr_effect_descriptor *e = effect("pair");
    waiting_emitter(e, 1e9f);
    ASSERT_EQ(fyr_AddEffectToStage(s, e), 0);
    ASSERT_EQ(fyr_AddEffectToStage(s, e), 1);
    // The targets lie about 30 and 6 ticks away, so effect 1 is done long before effect 0.
    fyr_AdvanceEffectTime(s, 0, 500.0f);
    fyr_AdvanceEffectTime(s, 1, 100.0f);
    fyr_UpdateStage(s, 16.0);
    const f64 frame = 1000.0 / 60.0;
    EXPECT_EQ(g_log.warmup_ticks[0], warmup_ticks_for(0.0f, 500.0f, frame));
    EXPECT_EQ(g_log.warmup_ticks[1], warmup_ticks_for(0.0f, 100.0f, frame));
    // Once its own target is reached an effect must sit out the remaining warm-up ticks. If effect
    // 1 were carried along with effect 0, its count would be near 30 and not near 6.
    EXPECT_EQ(g_log.ticks[0], g_log.warmup_ticks[0] + 1);
    EXPECT_EQ(g_log.ticks[1], g_log.warmup_ticks[1] + 1);
}

TEST_F(UpdateTest, WarmupCoversAtMostSixtySecondsOfTicks) {
    fyr_stage *s = make_stage();
    fyr_effect_descriptor *e = effect("long");
    waiting_emitter(e, 1e9f);
    // The request comes from the descriptor this time, with no call to fyr_AdvanceEffectTime.
    // Taken literally, 1.0e7 ms would need about 600000 ticks in one update.
    e->warmup_time = 1.0e7f;  // a library value far beyond any sensible warm-up
    ASSERT_EQ(fyr_AddEffectToStage(s, e), 0);
    fyr_UpdateStage(s, 16.0);
    // With the target held to 60000 ms the count is about 3600; the bound of 3601 below leaves
    // room for one tick of rounding.
    const u32 expected = warmup_ticks_for(0.0f, 60000.0f, 1000.0 / 60.0);
    EXPECT_EQ(g_log.warmup_ticks[0], expected);
    EXPECT_LE(expected, 3601u);
    // The request counts as finished at the limit, though the time asked for was not reached. Were
    // it kept, each later update would run another long warm-up.
    EXPECT_EQ(state(s, 0)->state_flags & FYR_EFFECT_STATE_ADVANCE, 0u);
}

TEST_F(UpdateTest, FrameLengthOfZeroRunsNoWarmup) {
    fyr_stage *s = make_stage();
    fyr_effect_descriptor *e = effect("zero");
    waiting_emitter(e, 1e9f);
    ASSERT_EQ(fyr_AddEffectToStage(s, e), 0);
    fyr_AdvanceEffectTime(s, 0, 1000.0f);
    // Changed after the request was made, which works because the frame length is read when the
    // update runs the warm-up.
    s->frame_length = 0.0;  // a tick of no length would never reach the target
    fyr_UpdateStage(s, 16.0);
    EXPECT_EQ(g_log.warmup_ticks[0], 0u);
    // The ordinary tick still happens, and the request is dropped instead of waiting for a usable
    // frame length.
    EXPECT_EQ(g_log.ticks[0], 1u);
    EXPECT_EQ(state(s, 0)->state_flags & FYR_EFFECT_STATE_ADVANCE, 0u);
    EXPECT_EQ(s->advance_requests[0].count, 0u);
}

TEST_F(UpdateTest, AdvanceTargetCountsTimeAliveOfALoopingEffect) {
    fyr_stage *s = make_stage();
    fyr_effect_descriptor *e = effect("looping");
    e->loop_length = 100.0f;
    waiting_emitter(e, 1e9f);
    ASSERT_EQ(fyr_AddEffectToStage(s, e), 0);
    for (int i = 0; i < 15; ++i) fyr_UpdateStage(s, 10.0);  // age wrapped, time alive 150
    ASSERT_EQ(state(s, 0)->time_alive, 150.0f);
    // Makes sure that age and time alive have drifted apart; with equal clocks the test could not
    // tell which one the target uses.
    ASSERT_LT(state(s, 0)->age, 100.0f);
    // Forgets the 15 ordinary ticks so that the log covers the advance alone.
    g_log = CallbackLog();
    fyr_AdvanceEffectTime(s, 0, 200.0f);
    fyr_UpdateStage(s, 10.0);
    // The target is 150 + 200 = 350 of time alive. The warm-up starts from 150 because it runs
    // before the 10 ms of the update itself.
    EXPECT_EQ(g_log.warmup_ticks[0], warmup_ticks_for(150.0f, 350.0f, 1000.0 / 60.0));
}

// ---------------------------------------------------------------------------
// Effects

TEST_F(UpdateTest, IdleEffectWithoutEmittersStopsAndIsFreed) {
    fyr_stage *s = make_stage();
    fyr_effect_descriptor *e = effect("empty");
    ASSERT_EQ(fyr_AddEffectToStage(s, e), 0);
    for (int i = 0; i < 10; ++i) fyr_UpdateStage(s, 100.0);
    // Ten updates of 100 ms. An idle time of 1000 is not yet enough to stop the effect, while the
    // 1100 after the next update is.
    EXPECT_EQ(state(s, 0)->idle_time, 1000.0f);
    EXPECT_EQ(state(s, 0)->state_flags & FYR_EFFECT_STATE_STOPPING, 0u);
    EXPECT_EQ(current_effects(s), std::vector<u32>{0});

    // Idle time passes the time-out: stopping, still listed.
    fyr_UpdateStage(s, 100.0);
    EXPECT_NE(state(s, 0)->state_flags & FYR_EFFECT_STATE_STOPPING, 0u);
    EXPECT_EQ(current_effects(s), std::vector<u32>{0});
    EXPECT_EQ(s->free_effect_states.count, 0u);

    // The next update frees it.
    fyr_UpdateStage(s, 100.0);
    EXPECT_TRUE(current_effects(s).empty());
    ASSERT_EQ(s->free_effect_states.count, 1u);
    // Entries of the free list are u64; the state index is taken from the low 32 bits.
    EXPECT_EQ((u32)*fyr__vector_at<u64>(&s->free_effect_states, 0), 0u);
    EXPECT_EQ(fyr_AddEffectToStage(s, e), 0);  // the slot is reused
}

TEST_F(UpdateTest, StoppingEffectFreesItsEmittersAndTheirBanks) {
    fyr_stage *s = make_stage();
    fyr_effect_descriptor *e = effect("ending");
    fyr_effect_descriptor *emitter = waiting_emitter(e, 0.0f);
    ASSERT_EQ(fyr_AddEffectToStage(s, e), 0);
    fyr_UpdateStage(s, 10.0);
    // Sets the flag directly on the state, so the emitter ends without waiting for the effect to
    // go idle.
    state(s, 0)->state_flags |= FYR_EFFECT_STATE_STOPPING;  // the host stops it
    // Short enough that the next 10 ms tick already exceeds it.
    state(s, 0)->idle_timeout = 1.0f;
    fyr_UpdateStage(s, 10.0);
    EXPECT_EQ(s->free_emitter_states.count, 1u);
    // Freed banks are kept for reuse under the uid of the emitter descriptor they were made for,
    // so the lookup needs the descriptor and not the emitter state.
    const fyr_vector *cached = fyr__storage_map_get<fyr_vector>(&s->free_particle_banks, emitter->uid);
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(cached->count, 1u);
    EXPECT_EQ(s->control_list.count, 0u);
    // The emitter went in the previous update; the effect itself follows one update later, as in
    // the idle case.
    fyr_UpdateStage(s, 10.0);
    EXPECT_TRUE(current_effects(s).empty());
}

TEST_F(UpdateTest, LoopWrapsAgeOnceAndTimeAliveKeepsGrowing) {
    fyr_stage *s = make_stage();
    fyr_effect_descriptor *e = effect("loop");
    e->loop_length = 1000.0f;
    waiting_emitter(e, 1e9f);
    ASSERT_EQ(fyr_AddEffectToStage(s, e), 0);
    // Nine updates reach 909 and the tenth 1010, which crosses the loop length once. The age keeps
    // the remainder, 1010 - 1000 = 10, and does not restart at 0.
    for (int i = 0; i < 10; ++i) fyr_UpdateStage(s, 101.0);
    EXPECT_FLOAT_EQ(state(s, 0)->age, 10.0f);
    EXPECT_FLOAT_EQ(state(s, 0)->time_alive, 1010.0f);
    EXPECT_EQ(state(s, 0)->state_flags & FYR_EFFECT_STATE_STOPPING, 0u);  // the waiting emitter keeps it alive
}

TEST_F(UpdateTest, EffectTransformFollowsPositionTranslationAndHandle) {
    fyr_stage *s = make_stage();
    fyr_effect_descriptor *e = effect("moved");
    waiting_emitter(e, 1e9f);
    // The handle shifts the effect along x and is multiplied by the overall scale: 10 + 1 * 3 =
    // 13. The translation of 2 along y is not scaled, or the test would see 6.
    e->emitter_handle_x = 1.0f;
    fyr_test::set_nodes(fyr_test::set_graph(library, e->transform_graph_set_index, FYR_GRAPH_TRANSFORM_TRANSLATE_Y),
                        {{0.0f, 2.0f}});
    fyr_test::set_nodes(fyr_test::graph_of(e, FYR_GRAPH_GLOBAL_OVERALL_SCALE), {{0.0f, 3.0f}});
    ASSERT_EQ(fyr_AddEffectToStage(s, e), 0);
    fyr_SetEffectPosition(s, 0, {10.0f, 0.0f, 0.0f});
    fyr_UpdateStage(s, 16.0);
    const fyr_effect_state *st = state(s, 0);
    EXPECT_FLOAT_EQ(st->world_position.x, 13.0f);
    EXPECT_FLOAT_EQ(st->world_position.y, 2.0f);
    // The first update does not interpolate from the origin.
    EXPECT_EQ(st->previous_world_position.x, st->world_position.x);
    EXPECT_EQ(st->globals[FYR_GLOBAL_OVERALL_SCALE], 3.0f);

    fyr_SetEffectPosition(s, 0, {20.0f, 0.0f, 0.0f});
    fyr_UpdateStage(s, 16.0);
    // The previous position is where the last update put the effect, 13, not the host position of
    // 10 that went into it.
    EXPECT_FLOAT_EQ(st->previous_world_position.x, 13.0f);
    EXPECT_FLOAT_EQ(st->world_position.x, 23.0f);
}

TEST_F(UpdateTest, UniformSizeTakesTheWidthGraphForTheHeight) {
    fyr_stage *s = make_stage();
    fyr_effect_descriptor *e = effect("uniform");
    waiting_emitter(e, 1e9f);
    fyr_test::set_nodes(fyr_test::graph_of(e, FYR_GRAPH_GLOBAL_WIDTH), {{0.0f, 2.5f}});
    fyr_test::set_nodes(fyr_test::graph_of(e, FYR_GRAPH_GLOBAL_HEIGHT), {{0.0f, 7.0f}});
    e->effect_flags |= FYR_EFFECT_GLOBAL_UNIFORM_SIZE;
    ASSERT_EQ(fyr_AddEffectToStage(s, e), 0);
    // Both effects share this descriptor, and the flag is cleared before any update has run.
    // Effect 0 still has to use the width, so each effect must take the flag over at the moment it
    // is added.
    e->effect_flags &= ~FYR_EFFECT_GLOBAL_UNIFORM_SIZE;
    ASSERT_EQ(fyr_AddEffectToStage(s, e), 1);
    fyr_UpdateStage(s, 16.0);
    // 2.5 is the width value standing in for the height; effect 1 reads its own height graph and
    // gets 7.
    EXPECT_EQ(state(s, 0)->globals[FYR_GLOBAL_HEIGHT], 2.5f);
    EXPECT_EQ(state(s, 1)->globals[FYR_GLOBAL_HEIGHT], 7.0f);
}

TEST_F(UpdateTest, SortKeyIsTheDistanceToTheCameraAndSortsTheList) {
    // A 3-4-5 triangle, then a plain distance of 10 along z. The tolerances are 0.2 percent of the
    // distance, so an approximate square root passes.
    EXPECT_NEAR(fyr__effect_sort_key({3.0f, 4.0f, 0.0f}, {0.0f, 0.0f, 0.0f}), 5.0f, 0.01f);
    EXPECT_NEAR(fyr__effect_sort_key({1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 11.0f}), 10.0f, 0.02f);

    fyr_stage_info info;
    fyr_CreateStageInfo(&info, 1);  // sorts effects
    fyr_stage *s = keep_stage(&info);
    ASSERT_NE(s, nullptr);
    fyr_effect_descriptor *e = effect("sorted");
    waiting_emitter(e, 1e9f);
    for (u32 i = 0; i < 3; ++i) ASSERT_EQ(fyr_AddEffectToStage(s, e), (i32)i);
    // Distances of 1, 9 and 4 give the order 1, 2, 0, which differs from the order of adding and
    // from its reverse, so neither can pass by accident.
    fyr_SetEffectPosition(s, 0, {1.0f, 0.0f, 0.0f});
    fyr_SetEffectPosition(s, 1, {9.0f, 0.0f, 0.0f});
    fyr_SetEffectPosition(s, 2, {4.0f, 0.0f, 0.0f});
    // The list is sorted with keys from the update before, so a new position shows in the order
    // one update late.
    fyr_UpdateStage(s, 16.0);  // keys computed
    fyr_UpdateStage(s, 16.0);  // list sorted by them, farthest first
    EXPECT_EQ(current_effects(s), (std::vector<u32>{1, 2, 0}));
}

// ---------------------------------------------------------------------------
// Emitters

TEST_F(UpdateTest, EmitterPlacementFollowsItsEffect) {
    fyr_stage *s = make_stage();
    fyr_effect_descriptor *e = effect("parent");
    fyr_effect_descriptor *m = waiting_emitter(e, 0.0f);
    // One unit along x in the effect's own space, easy to follow through the turn.
    fyr_test::set_nodes(fyr_test::set_graph(library, m->transform_graph_set_index, FYR_GRAPH_TRANSFORM_TRANSLATE_X),
                        {{0.0f, 1.0f}});
    // The effect is turned a quarter turn about y.
    const f32 quarter = 1.5707964f;
    fyr_test::set_nodes(fyr_test::set_graph(library, e->transform_graph_set_index, FYR_GRAPH_TRANSFORM_YAW),
                        {{0.0f, quarter}});
    ASSERT_EQ(fyr_AddEffectToStage(s, e), 0);
    fyr_SetEffectPosition(s, 0, {0.0f, 5.0f, 0.0f});
    fyr_UpdateStage(s, 16.0);
    const fyr_effect_state *st = state(s, 0);
    const fyr_emitter_state *em = fyr__get_emitter_state(s, 0);
    // The expected offset is worked out from the rotation the effect really has, with this file's
    // own helper, so the test does not fix the sign of the turn by hand.
    const fyr_vec3 offset = conjugate_rotate(st->rotation, {1.0f, 0.0f, 0.0f});
    EXPECT_NEAR(em->world_position.x, offset.x, 1e-5f);
    // The effect's position is added after the turn; a 5 that was turned along with the offset
    // would end up elsewhere if the axis were wrong.
    EXPECT_NEAR(em->world_position.y, 5.0f + offset.y, 1e-5f);
    EXPECT_NEAR(em->world_position.z, offset.z, 1e-5f);
    EXPECT_EQ(st->yaw, quarter);
    // Without this check an identity rotation would pass too, since the expected offset is derived
    // from the same rotation. Unturned, x would be 1.
    EXPECT_NEAR(std::fabs(offset.x), 0.0f, 1e-5f);  // really turned
    EXPECT_NEAR(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z, 1.0f, 1e-5f);
    // The effect's yaw is passed on to an emitter that sets none of its own.
    EXPECT_FLOAT_EQ(em->yaw, quarter);
    EXPECT_EQ(em->previous_world_position.x, em->world_position.x);  // first update
    EXPECT_EQ(em->runtime_flags & FYR_EMITTER_FIRST_UPDATE, 0u);
    EXPECT_EQ(em->age, 16.0f);
}

TEST_F(UpdateTest, WaitingEmitterKeepsItsAgeAndItsEffectAlive) {
    fyr_stage *s = make_stage();
    fyr_effect_descriptor *e = effect("delayed");
    waiting_emitter(e, 500.0f);
    ASSERT_EQ(fyr_AddEffectToStage(s, e), 0);
    // Twenty ticks of 20 ms bring the effect to 400 ms, short of the 500 ms delay; ten more bring
    // it to 600.
    for (int i = 0; i < 20; ++i) fyr_UpdateStage(s, 20.0);  // effect age 400 < 500
    const fyr_emitter_state *em = fyr__get_emitter_state(s, 0);
    EXPECT_EQ(em->age, 0.0f);
    // A waiting emitter counts as active, which keeps idle_time at 0 and so keeps the effect from
    // timing out during a long delay.
    EXPECT_EQ(state(s, 0)->active_emitters, 1u);
    EXPECT_EQ(state(s, 0)->idle_time, 0.0f);
    for (int i = 0; i < 10; ++i) fyr_UpdateStage(s, 20.0);  // effect age 600: started
    EXPECT_GT(em->age, 0.0f);
}

TEST_F(UpdateTest, EmitterSizeComesFromItsGraphsByEmissionType) {
    // Each size is the emitter's graph value times the effect's global one: width 2 * 2 = 4,
    // height 3 * 0.5 = 1.5, depth 4 * 1 = 4. A point drops width and height, a line drops the
    // width, and the depth is kept for all three types.
    struct Case {
        u32 type;
        f32 width, height, depth;
    } cases[] = {{EmissionType_Point, 0.0f, 0.0f, 4.0f},
                 {EmissionType_Line, 0.0f, 3.0f * 0.5f, 4.0f},
                 {EmissionType_Area, 2.0f * 2.0f, 3.0f * 0.5f, 4.0f}};
    for (const Case &c : cases) {
        // A new stage for each case, so that emitter state 0 is the emitter of this case.
        fyr_stage *s = make_stage();
        fyr_effect_descriptor *e = effect("sized");
        fyr_test::set_nodes(fyr_test::graph_of(e, FYR_GRAPH_GLOBAL_EMITTER_WIDTH), {{0.0f, 2.0f}});
        fyr_test::set_nodes(fyr_test::graph_of(e, FYR_GRAPH_GLOBAL_EMITTER_HEIGHT), {{0.0f, 0.5f}});
        fyr_test::set_nodes(fyr_test::graph_of(e, FYR_GRAPH_GLOBAL_EMITTER_DEPTH), {{0.0f, 1.0f}});
        fyr_effect_descriptor *m = waiting_emitter(e, 0.0f);
        fyr__get_emitter_properties(m)->emission_type = c.type;
        fyr_test::set_nodes(fyr_test::graph_of(m, FYR_GRAPH_PROPERTY_EMITTER_WIDTH), {{0.0f, 2.0f}});
        fyr_test::set_nodes(fyr_test::graph_of(m, FYR_GRAPH_PROPERTY_EMITTER_HEIGHT), {{0.0f, 3.0f}});
        fyr_test::set_nodes(fyr_test::graph_of(m, FYR_GRAPH_PROPERTY_EMITTER_DEPTH), {{0.0f, 4.0f}});
        m->emitter_handle_x = 7.0f;
        // With auto-centring off, the handle set by hand has to reach the state unchanged.
        m->option_flags &= ~FYR_OPTION_EMITTER_HANDLE_AUTO_CENTER;
        ASSERT_EQ(fyr_AddEffectToStage(s, e), 0);
        fyr_SetStageFlag(s, true);  // no spawning needed here
        fyr_UpdateStage(s, 16.0);
        const fyr_emitter_state *em = fyr__get_emitter_state(s, 0);
        EXPECT_FLOAT_EQ(em->emitter_size.x, c.width) << c.type;
        EXPECT_FLOAT_EQ(em->emitter_size.y, c.height) << c.type;
        EXPECT_FLOAT_EQ(em->emitter_size.z, c.depth) << c.type;
        EXPECT_EQ(em->emitter_handle.x, 7.0f);
        EXPECT_EQ(em->bounds_min.x, FLT_MAX);  // no particles: an empty box
    }
}

// ---------------------------------------------------------------------------
// Per-tick lists

TEST_F(UpdateTest, CaptureListAndDepthSortJobsAreEmptiedEachTick) {
    fyr_stage *s = make_stage();
    fyr_effect_descriptor *e = effect("captured");
    e->effect_flags |= FYR_EFFECT_DRAW_ORDER_BY_DEPTH | FYR_EFFECT_GUARANTEED_DRAW_ORDER;
    fyr_effect_descriptor *m = waiting_emitter(e, 0.0f);
    m->runtime_flags |= FYR_RUNTIME_LINE_TRAVERSAL | FYR_RUNTIME_END_LOOP;  // a captured emitter
    ASSERT_EQ(fyr_AddEffectToStage(s, e), 0);
    fyr_SetStageFlag(s, true);
    // Fifty ticks with the same counts: if the lists were not emptied, they would hold 50 emitters
    // and 200 jobs at the end.
    for (int i = 0; i < 50; ++i) {
        fyr_UpdateStage(s, 16.0);
        EXPECT_EQ(s->capture_emitters.count, 1u);
        // One job for each of the four layers of the single depth-ordered effect.
        EXPECT_EQ(s->depth_sort_jobs.count, 4u);
        // The work lists are used up within the tick, so nothing is left in them after the update.
        EXPECT_EQ(s->spawn_work.count, 0u);
        EXPECT_EQ(s->control_work.count, 0u);
        EXPECT_EQ(s->age_work.count, 0u);
    }
}

// ---------------------------------------------------------------------------
// Depth lists

// A stage whose bank 3 is a plain depth-index array of the test.
struct DepthFixture {
    fyr_stage *stage;
    // Belongs to the fixture and not to the stage. Zeroing it gives empty lists, buffer 0 as the
    // current one and no ordered entries in each layer.
    fyr_effect_state effect;
    // One position per slot, so fill() can take at most 64 keys.
    u32 depth_index[64];
    fyr_particle_soa arrays[4];

    explicit DepthFixture(fyr_stage *s) : stage(s) {
        memset(&effect, 0, sizeof(effect));
        memset(arrays, 0, sizeof(arrays));
        // A value that is no position in these short lists, so an index that was never written
        // shows up as a mismatch.
        for (u32 i = 0; i < 64; ++i) depth_index[i] = 0xDEADu;
        arrays[3].depth_index = depth_index;
        // Four pushes give the banks 0 to 3, and id() relies on the last one being 3. That holds
        // only if the stage has no banks yet, so it must have no running emitters and no second
        // live DepthFixture.
        for (auto &a : arrays) fyr__bucket_array_push_back<fyr_particle_soa>(&stage->particle_arrays, a);
    }
    ~DepthFixture() {
        // The stage does not know this effect, so both buffers of each layer have to be freed
        // here.
        for (u32 l = 0; l < 4; ++l)
            for (u32 b = 0; b < 2; ++b) fyr__vector_free(&effect.depth_lists[l][b]);
        // The banks on the stage point into this object and must not outlive it. Emptying the
        // array also lets the next fixture on the same stage get bank 3 again.
        fyr__bucket_array_clear(&stage->particle_arrays);
    }
    static u32 id(u32 slot) { return FYR_PARTICLE_ID(3, slot); }
    // Layer 0's current list: entries with the given keys (slot = position).
    void fill(std::initializer_list<f32> keys, u32 ordered) {
        fyr_vector *list = &effect.depth_lists[0][effect.depth_list_buffers[0]];
        // Restarts the current list while leaving depth_index alone: the positions are written by
        // the code under test, not by fill().
        list->count = 0;
        u32 slot = 0;
        for (f32 k : keys) fyr__vector_push_back<fyr_depth_entry>(list, {id(slot++), k});
        // The number of leading entries that already count as sorted; those after it are new and
        // may be in any order.
        effect.depth_list_counts[0] = ordered;
    }
    // Looks the buffer up on each call because a merge or a compaction switches to the other one;
    // a pointer kept from before would see the old list.
    fyr_vector *current() { return &effect.depth_lists[0][effect.depth_list_buffers[0]]; }
    std::vector<f32> keys() {
        std::vector<f32> out;
        for (u32 i = 0; i < current()->count; ++i) out.push_back(fyr__vector_at<fyr_depth_entry>(current(), i)->key);
        return out;
    }
    // Every entry's particle points back at its position.
    void expect_indices_consistent() {
        for (u32 i = 0; i < current()->count; ++i) {
            const fyr_depth_entry *entry = fyr__vector_at<fyr_depth_entry>(current(), i);
            EXPECT_EQ(depth_index[entry->particle_id & FYR_PARTICLE_ID_SLOT_MASK], i) << "entry " << i;
        }
    }
};

TEST_F(UpdateTest, NewDepthEntriesMergeIntoTheOrderedOnes) {
    // In the first case 9, 7, 5 are ordered and 8, 6, 1 are new. The second adds 1 before 3, so
    // the new entries must be sorted among themselves before they are merged.
    struct Case {
        std::initializer_list<f32> keys;
        u32 ordered;
        std::vector<f32> expected;
    } cases[] = {
        {{9, 7, 5, 8, 6, 1}, 3, {9, 8, 7, 6, 5, 1}},
        {{9, 7, 5, 1, 3}, 3, {9, 7, 5, 3, 1}},         // all new keys smaller: old first
        {{5, 10, 20}, 1, {20, 10, 5}},                 // all new keys larger
        {{4, 2, 4, 4}, 2, {4, 4, 4, 2}},               // equal keys: the old entry first
        {{}, 0, {}},
        {{3, 2, 1}, 3, {3, 2, 1}},                     // nothing new: untouched
    };
    fyr_stage *s = make_stage();
    for (const Case &c : cases) {
        // Constructed and destroyed for each case, which lets all cases share one stage.
        DepthFixture f(s);
        f.fill(c.keys, c.ordered);
        const u32 buffer = f.effect.depth_list_buffers[0];
        fyr__order_effect_sprites(&f.effect, 0, s);
        EXPECT_EQ(f.keys(), c.expected);
        // With nothing new the list is left as it is. Then depth_index still holds its filler,
        // because fill() does not write it, and the index check would fail.
        if (c.ordered < c.expected.size()) {
            // The merge writes into the other buffer and makes that one current. The old buffer is
            // emptied, ready to receive the next merge.
            EXPECT_NE(f.effect.depth_list_buffers[0], buffer);
            EXPECT_EQ(f.effect.depth_lists[0][buffer].count, 0u);
            f.expect_indices_consistent();
        }
    }
}

TEST_F(UpdateTest, CompactionDropsRemovedEntriesAndRewritesIndices) {
    fyr_stage *s = make_stage();
    DepthFixture f(s);
    f.fill({9, 8, 7, 6, 5}, 5);
    // Removes keys 8 and 5, one from the middle and one at the end, so 9, 7, 6 remain. The
    // particles in slots 2 and 3 move up to positions 1 and 2, and their indices have to follow.
    fyr__vector_at<fyr_depth_entry>(f.current(), 1)->particle_id = FYR_REMOVED_PARTICLE_ID;
    fyr__vector_at<fyr_depth_entry>(f.current(), 4)->particle_id = FYR_REMOVED_PARTICLE_ID;
    const u32 buffer = f.effect.depth_list_buffers[0];
    fyr__compact_effect_depth_lists(s, &f.effect);
    EXPECT_EQ(f.keys(), (std::vector<f32>{9, 7, 6}));
    EXPECT_NE(f.effect.depth_list_buffers[0], buffer);
    f.expect_indices_consistent();
    for (u32 l = 1; l < 4; ++l) EXPECT_EQ(f.effect.depth_list_buffers[l], 1u);  // every layer flips
}

TEST_F(UpdateTest, InsertionSortAndBubblePassOrderLargerKeysFirst) {
    fyr_stage *s = make_stage();
    {
        DepthFixture f(s);
        f.fill({1, 5, 3, 5, 2, 9}, 0);
        fyr_depth_sort_job job = {&s->particle_arrays, f.current()};
        // Called directly in the form of a work queue callback, so the test runs the sort on its
        // own thread.
        fyr__insertion_sort_depth(&s->work_queue, &job);
        EXPECT_EQ(f.keys(), (std::vector<f32>{9, 5, 5, 3, 2, 1}));
        // Slots 1 and 4 end at the positions they started from. Their indices must be written all
        // the same, because depth_index begins with filler.
        f.expect_indices_consistent();
        // Stable: the first 5 (slot 1) stays before the second (slot 3).
        EXPECT_EQ(fyr__vector_at<fyr_depth_entry>(f.current(), 1)->particle_id, DepthFixture::id(1));
    }
    {
        // The scope around each half matters: the first fixture has to be gone before this one can
        // have bank 3.
        DepthFixture f(s);
        f.fill({1, 5, 3, 9}, 0);
        // One forward pass over neighbours carries the 1 to the end: 5 1 3 9, then 5 3 1 9, then 5
        // 3 9 1. The 9 moves up by a single place.
        fyr__depth_sort_pass(&s->particle_arrays, f.current());
        EXPECT_EQ(f.keys(), (std::vector<f32>{5, 3, 9, 1}));
        f.expect_indices_consistent();
        // The 9 climbs one place per pass, so it needs two more: 5 9 3 1, then 9 5 3 1.
        fyr__depth_sort_pass(&s->particle_arrays, f.current());
        fyr__depth_sort_pass(&s->particle_arrays, f.current());
        EXPECT_EQ(f.keys(), (std::vector<f32>{9, 5, 3, 1}));
        f.expect_indices_consistent();
    }
    const fyr_depth_entry a = {0, 1.0f}, b = {0, 2.0f};
    // A positive result means that a belongs after b, so a sort using this comparison puts larger
    // keys first.
    EXPECT_EQ(fyr__compare_depth_keys(&a, &b), 1);
    EXPECT_EQ(fyr__compare_depth_keys(&b, &a), -1);
    EXPECT_EQ(fyr__compare_depth_keys(&a, &a), 0);
}

// ---------------------------------------------------------------------------
// Sprite layout of several effects

TEST_F(UpdateTest, LayersOfSeveralEffectsFollowEachOtherLayerByLayer) {
    fyr_stage *s = make_stage();
    fyr_effect_descriptor *e = effect("layered");
    for (u32 i = 0; i < 3; ++i) ASSERT_EQ(fyr_AddEffectToStage(s, e), (i32)i);
    // Counts per effect and layer as an effect loop leaves them.
    const u32 counts[3][4] = {{2, 3, 0, 1}, {4, 0, 5, 0}, {1, 1, 1, 1}};
    u32 running = 0;
    for (u32 i = 0; i < 3; ++i) {
        fyr_effect_state *st = state(s, i);
        // Before the layout each effect has its sprites in one block, starting at 0, 6 and 15.
        st->first_sprite = (i32)running;
        for (u32 l = 0; l < 4; ++l) {
            st->layer_sprite_counts[l] = counts[i][l];
            // The layout needs the totals over all effects as well, to know where each layer block
            // starts.
            s->layer_sprite_counts[l] += counts[i][l];
            running += counts[i][l];
        }
    }
    // Regroups the blocks by layer first and by effect within a layer.
    fyr__layout_effect_sprites(s, s->current_buffer);
    // Layer blocks: 7, 4, 6, 2 sprites.
    const u32 expected[3][4] = {{0, 7, 11, 17}, {2, 10, 11, 18}, {6, 10, 16, 18}};
    for (u32 i = 0; i < 3; ++i)
        for (u32 l = 0; l < 4; ++l)
            EXPECT_EQ((u32)state(s, i)->first_sprite + state(s, i)->layer_sprite_offsets[l], expected[i][l])
                << "effect " << i << " layer " << l;
}

// A particle emitter that spawns `amount` particles a second living `life` ms.
fyr_effect_descriptor *spawning_emitter(fyr_effect_descriptor *effect, u32 layer, f32 amount, f32 life) {
    fyr_effect_descriptor *m = fyr_test::add_particle_emitter(effect, "spawning");
    m->option_flags |= FYR_OPTION_ENABLED;
    fyr__get_emitter_properties(m)->layer = layer;
    fyr_test::set_nodes(fyr_test::graph_of(m, FYR_GRAPH_BASE_AMOUNT), {{0.0f, amount}});
    fyr_test::set_nodes(fyr_test::graph_of(m, FYR_GRAPH_BASE_LIFE), {{0.0f, life}});
    // These three derive flags and the longest life from the properties and graphs set above, so
    // they come last. A caller that changes the emitter afterwards has to refresh the flags again.
    fyr__update_emitter_flags(m);
    fyr__update_emitter_runtime_flags(m);
    fyr__update_emitter_max_life(m);
    return m;
}

TEST_F(UpdateTest, LayerAccessorsHoldOnlyTheirLayerWithSeveralEffects) {
    fyr_stage *s = make_stage();
    // Emitter GPU record index -> layer.
    std::map<u32, u32> layer_of;
    fyr_effect_descriptor *effects[2];
    for (u32 i = 0; i < 2; ++i) {
        effects[i] = effect(i ? "second" : "first");
        // Layer 2 is left empty on purpose, so that layer 3 has to start right after layer 1. The
        // amounts differ by layer, 600, 700 and 900, which gives the blocks different sizes.
        for (u32 layer : {0u, 1u, 3u}) {
            fyr_effect_descriptor *m = spawning_emitter(effects[i], layer, 600.0f + 100.0f * layer, 500.0f);
            layer_of[m->gpu_data_index] = layer;
        }
    }
    // Run once all emitters have their nodes, before any effect is added.
    fyr__compile_library_graphs(library);
    ASSERT_EQ(fyr_AddEffectToStage(s, effects[0]), 0);
    ASSERT_EQ(fyr_AddEffectToStage(s, effects[1]), 1);
    u32 checked = 0;
    for (int tick = 0; tick < 30; ++tick) {
        fyr_UpdateStage(s, 16.0);
        u32 total = 0;
        for (u32 l = 0; l < 4; ++l) {
            const fyr_sprite_instance *sprites = fyr_GetLayerSprites(s, l);
            const u32 count = fyr_GetLayerSpriteCount(s, l);
            total += count;
            for (u32 i = 0; i < count; ++i) {
                // The upper 16 bits of image_frame carry the GPU record index of the emitter that
                // drew the sprite.
                const u32 record = sprites[i].image_frame >> 16;
                // Has to come before the lookup below: operator[] would insert an unknown record
                // with layer 0 and let it pass as a sprite of that layer.
                ASSERT_EQ(layer_of.count(record), 1u) << "tick " << tick << " layer " << l << " sprite " << i;
                ASSERT_EQ(layer_of[record], l) << "tick " << tick << " sprite " << i;
                ++checked;
            }
        }
        EXPECT_EQ(total, fyr_GetStageSpriteCount(s));
        EXPECT_LE(total, s->sprites.capacity);
    }
    // Shows that the loops really looked at sprites. Thirty ticks cover 480 ms, less than the 500
    // ms life, so the sprites pile up throughout the run.
    EXPECT_GT(checked, 1000u);
    EXPECT_GT(fyr_GetLayerSpriteCount(s, 3), 0u);
}

TEST_F(UpdateTest, FixedCapacityStageNeverWritesPastItsSpriteBuffer) {
    fyr_stage_info info;
    fyr_CreateStageInfo(&info, 0);
    info.max_sprites_per_layer = 40;  // sprite buffer of 44
    info.grow_sprite_buffers = 0;
    fyr_stage *s = keep_stage(&info);
    ASSERT_NE(s, nullptr);
    fyr_SetStageSeed(s, 9);
    fyr_effect_descriptor *e = effect("crowded");
    e->effect_flags |= FYR_EFFECT_DRAW_ORDER_BY_DEPTH;
    // The first emitter fills the buffer later, so the second's live
    // particles alone outgrow the room left to it.
    spawning_emitter(e, 0, 200.0f, 3000.0f);
    // 3000 a second is 48 in a single 16 ms tick, more than the whole buffer of 44.
    spawning_emitter(e, 1, 3000.0f, 3000.0f);
    fyr_effect_descriptor *plain = effect("plain");
    // A second effect without depth order competes for the same buffer, so the limit is tested
    // across effects and across both ways of writing sprites.
    spawning_emitter(plain, 2, 500.0f, 3000.0f);
    fyr__compile_library_graphs(library);
    ASSERT_EQ(fyr_AddEffectToStage(s, e), 0);
    ASSERT_EQ(fyr_AddEffectToStage(s, plain), 1);
    const u32 capacity = s->sprites.capacity;
    ASSERT_EQ(capacity, 44u);
    u32 most = 0;
    // 120 ticks are 1920 ms, under the life of 3000 ms, so no particle dies to make room.
    for (int tick = 0; tick < 120; ++tick) {
        fyr_UpdateStage(s, 16.0);
        const u32 total = fyr_GetStageSpriteCount(s);
        ASSERT_LE(total, capacity) << tick;
        // The buffer must not grow either, or the bound checked above would prove nothing.
        ASSERT_EQ(s->sprites.capacity, capacity) << tick;
        most = std::max(most, total);
    }
    // A stage that simply drew nothing would satisfy the checks in the loop; this demands that the
    // buffer was mostly filled.
    EXPECT_GT(most, 30u);
}

TEST_F(UpdateTest, EffectBoundsHoldEverySpriteOfTheEffect) {
    fyr_stage *s = make_stage();
    s->flags |= FYR_STAGE_BOUNDING_BOXES;
    fyr_effect_descriptor *e = effect("boxed");
    fyr_effect_descriptor *m = spawning_emitter(e, 0, 2000.0f, 400.0f);
    fyr__get_emitter_properties(m)->emission_type = EmissionType_Area;
    fyr_test::set_nodes(fyr_test::graph_of(m, FYR_GRAPH_PROPERTY_EMITTER_WIDTH), {{0.0f, 4.0f}});
    fyr_test::set_nodes(fyr_test::graph_of(m, FYR_GRAPH_PROPERTY_EMITTER_HEIGHT), {{0.0f, 2.0f}});
    fyr_test::set_nodes(fyr_test::graph_of(m, FYR_GRAPH_BASE_VELOCITY), {{0.0f, 3.0f}});
    // Emission type and velocity were changed after spawning_emitter() derived the flags, so they
    // are derived again.
    fyr__update_emitter_flags(m);
    fyr__compile_library_graphs(library);
    ASSERT_EQ(fyr_AddEffectToStage(s, e), 0);
    fyr_SetEffectPosition(s, 0, {5.0f, -1.0f, 2.0f});
    // With no life nothing would stay alive, and the loop below would skip each tick.
    ASSERT_GT(fyr__get_emitter_state(s, 0)->max_life, 0.0f);
    for (int tick = 0; tick < 40; ++tick) {
        fyr_UpdateStage(s, 16.0);
        const fyr_effect_state *st = state(s, 0);
        const u32 count = fyr_GetStageSpriteCount(s);
        const fyr_sprite_instance *sprites = fyr_GetStageSprites(s);
        // An inside-out box, so that the first sprite sets both corners.
        fyr_vec3 lo = {FLT_MAX, FLT_MAX, FLT_MAX}, hi = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
        for (u32 i = 0; i < count; ++i) {
            lo = {std::min(lo.x, sprites[i].position[0]), std::min(lo.y, sprites[i].position[1]),
                  std::min(lo.z, sprites[i].position[2])};
            hi = {std::max(hi.x, sprites[i].position[0]), std::max(hi.y, sprites[i].position[1]),
                  std::max(hi.z, sprites[i].position[2])};
        }
        // Without sprites lo and hi are still inside out and there is no box to compare.
        if (count == 0) continue;
        // The box is exactly the box of the particles drawn.
        EXPECT_EQ(st->bounds_min.x, lo.x) << tick;
        // Exact comparison is right here: both sides are the smallest or largest of the same
        // stored positions, with no arithmetic in between.
        EXPECT_EQ(st->bounds_min.y, lo.y) << tick;
        EXPECT_EQ(st->bounds_min.z, lo.z) << tick;
        EXPECT_EQ(st->bounds_max.x, hi.x) << tick;
        EXPECT_EQ(st->bounds_max.y, hi.y) << tick;
        EXPECT_EQ(st->bounds_max.z, hi.z) << tick;
    }
    EXPECT_GT(fyr_GetStageSpriteCount(s), 100u);
}

// ---------------------------------------------------------------------------
// GPU groups

TEST_F(UpdateTest, GpuGroupBatchesRetireAfterTheGroupLifetime) {
    fyr_stage *s = make_stage();
    fyr_gpu_group group;
    memset(&group, 0, sizeof(group));
    group.lifetime = 100.0f;
    group.capacity = 1000;
    group.batch_slots = 3;
    // The vector holds its own copy, and g points into it; pushing another group could move the
    // storage and leave g dangling.
    fyr_gpu_group *g = fyr__vector_push_back<fyr_gpu_group>(&s->gpu_groups, group);
    // Room for as many batches as batch_slots allows, since the group was zeroed and has no
    // storage yet.
    fyr__vector_reserve<fyr_gpu_batch>(&g->batches, 3);

    g->spawned_this_tick = 10;
    g->live_particles = 10;
    fyr__tick_gpu_groups(s, 0.0f);
    EXPECT_EQ(g->batches.count, 1u);
    // The tick turns the count into a batch and resets it, so the same particles are not recorded
    // twice.
    EXPECT_EQ(g->spawned_this_tick, 0u);
    g->spawned_this_tick = 5;
    g->live_particles += 5;
    fyr__tick_gpu_groups(s, 50.0f);
    EXPECT_EQ(g->batches.count, 2u);
    // Nothing was spawned since the last tick, so no batch is added while the first one goes.
    fyr__tick_gpu_groups(s, 100.0f);  // first batch is 100 ms old: retired
    EXPECT_EQ(g->batches.count, 1u);
    // Moves past the 10 retired particles, and live_particles drops from 15 to 5.
    EXPECT_EQ(g->oldest_particle, 10u);
    EXPECT_EQ(g->live_particles, 5u);
    // The second batch dates from 50, so it is 99 ms old here and stays; at 150 it reaches the
    // lifetime of 100 and is retired.
    fyr__tick_gpu_groups(s, 149.0f);
    EXPECT_EQ(g->batches.count, 1u);
    fyr__tick_gpu_groups(s, 150.0f);
    EXPECT_EQ(g->batches.count, 0u);
    EXPECT_EQ(g->live_particles, 0u);
    // 10 + 5: the position keeps advancing as batches retire and does not return to 0 when the
    // group runs empty.
    EXPECT_EQ(g->oldest_particle, 15u);

    // A full ring drops its oldest batch.
    for (u32 i = 0; i < 4; ++i) {
        // Batches of 1, 2, 3 and 4 at the same moment, so none can go by age. The fourth finds
        // three slots taken and pushes out the batch of 1, leaving 2 as the oldest.
        g->spawned_this_tick = 1 + i;
        fyr__tick_gpu_groups(s, 200.0f);
    }
    EXPECT_EQ(g->batches.count, 3u);
    // Read through batch_start because the oldest batch of a ring need not be in slot 0.
    EXPECT_EQ(fyr__vector_at<fyr_gpu_batch>(&g->batches, g->batch_start)->amount, 2u);
    fyr__vector_free(&g->batches);
}

}  // namespace
