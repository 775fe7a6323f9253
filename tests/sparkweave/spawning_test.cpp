// Spawning: how many particles an emitter spawns per tick, the grid point
// counts, particle ages and lives, placement for the emission shapes, paths
// and their copies, Other Emitter sources, emission directions and cones,
// packed values, and the clamps that keep draws of exactly 1, short paths and
// zero-length steps inside the arrays and free of NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <tuple>
#include <vector>

#include "effect_tree_fixture.h"
#include "sparkweave/sparkweave.h"

namespace {

using fyr_test::emitter_state_of;
using fyr_test::set_constant;

// Exercises spawning at three levels: whole stages stepped with fyr_UpdateStage, single spawn
// steps run on a hand-made work entry, and helpers called directly. The fixture holds one effect
// per test; emitter() adds descriptors to it, and a stage that plays the effect holds their
// running state, found with emitter_state_of. For single steps, entry_for makes the entry, reserve
// gives it particle slots, the step fills them, and position and slot read them back through the
// ring. Slots must be reserved before a step runs. Tests that loop over cases disable each
// finished emitter, because the next case plays the same effect.
class SpawnTest : public fyr_test::OwnLibraryTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OwnLibraryTest::SetUp());
        // The icosphere tables are built only when they are not there yet, so tests running in one
        // process share them.
        if (!fyr__icospheres_built()) fyr__make_icospheres();
        effect = fyr__add_effect(library, "Effect");
        ASSERT_NE(effect, nullptr);
        for (f32 &g : globals) g = 1.0f;
    }

    // An enabled particle emitter of the type that spawns nothing until told
    // to, with long-lived particles and no handle.
    fyr_effect_descriptor *emitter(const char *name, u32 type) {
        fyr_effect_descriptor *d = fyr_test::add_enabled_emitter(effect, name, type);
        // A zero amount lets a test add an emitter to the effect without its particles getting
        // into the counts; tests that need particles set a rate, use a single shot, or reserve
        // slots by hand. The long life of 100 seconds keeps particles from expiring during the
        // runs, which last about 10 seconds at most.
        set_constant(d, FYR_GRAPH_BASE_AMOUNT, 0.0f);
        set_constant(d, FYR_GRAPH_BASE_LIFE, 100000.0f);
        // The flags are computed again after the graph values have been set. steady_emitter
        // changes more graphs and therefore repeats both calls.
        fyr__update_emitter_flags(d);
        fyr__update_emitter_runtime_flags(d);
        return d;
    }
    // Such an emitter at a steady rate that neither moves its particles nor
    // spreads them: positions and ages show when each particle fell due.
    fyr_effect_descriptor *steady_emitter(const char *name, u32 type, f32 per_second) {
        fyr_effect_descriptor *d = emitter(name, type);
        set_constant(d, FYR_GRAPH_BASE_AMOUNT, per_second);
        // Without velocity, turbulence or extent, a particle's position after the tick is still
        // the position it was spawned at. The timing test depends on this when it turns a position
        // back into a time.
        set_constant(d, FYR_GRAPH_BASE_VELOCITY, 0.0f);
        set_constant(d, FYR_GRAPH_OVERTIME_VELOCITY_TURBULANCE, 0.0f);
        for (u32 g : {FYR_GRAPH_PROPERTY_EMITTER_WIDTH, FYR_GRAPH_PROPERTY_EMITTER_HEIGHT,
                      FYR_GRAPH_PROPERTY_EMITTER_DEPTH})
            set_constant(d, g, 0.0f);
        fyr__update_emitter_flags(d);
        fyr__update_emitter_runtime_flags(d);
        return d;
    }
    static fyr_emitter_properties *props(fyr_effect_descriptor *d) { return fyr__get_emitter_properties(d); }

    fyr_stage *make_stage() {
        fyr_stage_info info;
        fyr_CreateStageInfo(&info, 0);
        info.max_effects = 64;
        fyr_stage *s = keep_stage(&info);
        // The fixed seed makes random draws repeat from run to run. A stage that could not be made
        // is returned as null, and callers must assert on it before use.
        if (s) fyr_SetStageSeed(s, 1234);
        return s;
    }

    // A spawn entry as the effect step makes it, for driving single steps.
    fyr_spawn_work_entry entry_for(fyr_stage *s, fyr_emitter_state *e) {
        fyr_spawn_work_entry w;
        // Fields not set below start at zero, among them room, depth_list and effect_flags. Tests
        // that need them fill them in afterwards.
        memset(&w, 0, sizeof(w));
        // The entry holds its own copy of the random state, which lets a test replace it, for
        // instance with first_draw_one, just before running a step.
        w.random = s->update_random;
        w.stage = s;
        // The index comes from pointer subtraction, so e must point into this stage's
        // emitter_states array.
        w.emitter = (u32)(e - s->emitter_states.data);
        w.settings = fyr__get_emitter_settings(e->descriptor);
        w.properties = fyr__get_emitter_properties(e->descriptor);
        // The entry points at the fixture's array, so it must not outlive the fixture.
        w.globals = globals;
        w.effect = e->effect_state_index;
        w.overall_scale = 1.0f;
        w.emission_type = w.properties->emission_type;
        // This changes the emitter state, not just the entry: an identity orientation leaves local
        // positions unrotated. A test that wants another orientation has to set it after calling
        // entry_for.
        e->orientation = fyr_quaternion{1.0f, 0.0f, 0.0f, 0.0f};
        return w;
    }

    // Reserves n slots at the end of the emitter's bank for the entry.
    static void reserve(fyr_spawn_work_entry *w, u32 n) {
        fyr_emitter_state *e = fyr__spawn_emitter(w);
        fyr_soa_buffer *bank = fyr__spawn_bank_header(w, e);
        // The bank grows when the new particles and the spare slots would reach its capacity, not
        // only when they pass it. With a capacity of 104 and a spare of 4, reserving 100 in an
        // empty bank grows it. The grow keeps the live particles.
        if (bank->count + n + bank->spare >= bank->capacity) {
            ASSERT_TRUE(fyr__soa_buffer_grow(bank, bank->capacity, bank->count + n, true, false));
        }
        w->bank = fyr__get_particle_arrays(w->stage, e->particle_bank_index);
        // The start must be read before the count moves on. It is a position counted from the
        // ring's start, not a physical slot, which is why reads go through fyr__spawn_slot.
        w->start = bank->count;
        bank->count += n;
        w->count = n;
        // The particles are spread evenly over the tick from its start: n = 4 puts them at tweens
        // 0, 0.25, 0.5 and 0.75. n must not be 0, as the interval would be infinite.
        w->interval = 1.0 / n;
        w->first_tween = 0.0;
    }

    // The effect added to a new stage, the emitter's state given `size`, and
    // an entry for its spawn steps with n slots reserved.
    void staged_entry(fyr_effect_descriptor *d, fyr_vec3 size, u32 n, fyr_spawn_work_entry *w) {
        // A failed assertion returns from this helper only and leaves *w unset. Callers wrap the
        // call in ASSERT_NO_FATAL_FAILURE so that they stop too.
        fyr_stage *s = make_stage();
        ASSERT_NE(s, nullptr);
        ASSERT_GE(fyr_AddEffectToStage(s, effect), 0);
        fyr_emitter_state *e = emitter_state_of(s, d);
        // The size is written to the running state after the effect has been added, because steps
        // driven directly read it from there and no stage update runs to compute it.
        e->emitter_size = size;
        *w = entry_for(s, e);
        reserve(w, n);
    }

    static fyr_vec3 position(const fyr_spawn_work_entry &w, u32 i) {
        const u32 s = fyr__spawn_slot(&w, fyr__spawn_bank_header(&w, fyr__spawn_emitter(&w)), i);
        return {w.bank->position_x[s], w.bank->position_y[s], w.bank->position_z[s]};
    }
    static u32 slot(const fyr_spawn_work_entry &w, u32 i) {
        return fyr__spawn_slot(&w, fyr__spawn_bank_header(&w, fyr__spawn_emitter(&w)), i);
    }

    // A random state whose first draw, after the step's perturbation, is
    // exactly 1 (s0 + s1 = 2^64 - 1).
    static fyr_random_state first_draw_one(const fyr_emitter_state *e, u32 k) {
        // The step adds emitter_number + k to s1 and multiplies s0 by it. With number 3 and k =
        // 25, s1 starts 28 below 2^64 - 1 and lands on it, while s0 stays 0. k must be the
        // constant of the step under test, or the first draw is some other value.
        return fyr_random_state{0, ~0ull - ((u64)e->emitter_number + k)};
    }

    // Replaces the path's nodes and rebuilds its point arrays.
    static fyr_emitter_path *path_with(fyr_effect_descriptor *d, std::vector<fyr_path_node> nodes) {
        fyr__get_or_add_emitter_path(d);
        fyr_emitter_path *path = fyr__get_emitter_path(d);
        // The nodes and the point arrays are separate storage, so the rebuild has to come after
        // the last node is written; otherwise the point arrays would still describe the earlier
        // path.
        fyr__vector_resize<fyr_path_node>(&path->nodes, (u32)nodes.size());
        for (u32 i = 0; i < nodes.size(); ++i) fyr__vector_data<fyr_path_node>(&path->nodes)[i] = nodes[i];
        fyr__rebuild_path_nodes(path);
        return path;
    }

    fyr_effect_descriptor *effect = nullptr;
    f32 globals[FYR_GLOBAL_COUNT];
};

bool finite3(fyr_vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// ---------------------------------------------------------------------------
// Timing

// An emitter's rate in particles per second and the tick lengths (ms) of a
// run, cycled when there are several.
struct RateCase {
    const char *what;
    f32 per_second;
    std::vector<f64> ticks;
};

// The rates cover less than one particle per tick, a whole amount, and whole amounts with a
// fraction. 37/s at 16 ms is 0.592 per tick, 100/s at 16 ms is 1.6 and 125/s at 16 ms is exactly
// 2, where due times coincide with tick boundaries.
const RateCase kRateCases[] = {
    {"37/s at 16 ms", 37.0f, {16.0}},
    {"37/s at 8 ms", 37.0f, {8.0}},
    {"60/s at 8 ms", 60.0f, {8.0}},
    {"2.5/s at 33 ms", 2.5f, {33.0}},
    {"0.3 per tick", 18.75f, {16.0}},
    {"0.6 per tick", 37.5f, {16.0}},
    {"1.6 per tick", 100.0f, {16.0}},
    {"2 per tick", 125.0f, {16.0}},
    {"37/s at changing tick lengths", 37.0f, {10.0, 22.0, 16.0, 13.0, 33.0}},
};

// The times (ms from the emitter's start) at which its particles fall due:
// one interval after the start, or at the start of the second tick when the
// first tick holds less than one particle; then one interval apart.
f64 due_time(const RateCase &c, u32 k) {
    // At 100/s and 16 ms the first tick holds 1.6 particles, so particle 0 is due at 10 ms and
    // particle 1 at 20 ms. At 37/s the first tick holds only 0.592, so particle 0 waits for the
    // second tick at 16 ms and particle 1 follows 27.03 ms later, at 43.03 ms.
    const f64 interval = 1000.0 / (f64)c.per_second;
    const f64 first_tick_amount = (f64)c.per_second * c.ticks[0] / 1000.0;
    return (first_tick_amount < 1.0 ? c.ticks[0] : interval) + k * interval;
}

TEST_F(SpawnTest, SpawnCountsKeepExactTimeAtEveryTickLength) {
    // Over every run of ticks in 10 s the particles spawned are the rate times
    // the run's length, within one particle.
    u32 n = 0;
    for (const RateCase &c : kRateCases) {
        char name[32];
        snprintf(name, sizeof(name), "Steady%u", n++);
        fyr_effect_descriptor *d = steady_emitter(name, EmissionType_Point, c.per_second);
        fyr_stage *s = make_stage();
        ASSERT_GE(fyr_AddEffectToStage(s, effect), 0);
        // The entry at time 0 with no particles lets the comparison below include runs that begin
        // with the first tick.
        std::vector<f64> times{0.0};
        std::vector<u32> counts{0};
        for (u32 tick = 0; times.back() < 10000.0; ++tick) {
            const f64 step = c.ticks[tick % c.ticks.size()];
            fyr_UpdateStage(s, step);
            times.push_back(times.back() + step);
            // The stage is new for this case, so its uid counter equals the number of particles
            // spawned so far.
            counts.push_back(s->particle_uid_counter);
        }
        const f64 rate = (f64)c.per_second / 1000.0;
        EXPECT_NEAR((f64)counts.back(), rate * times.back(), 1.0) << c.what;
        f64 worst = 0.0;
        size_t worst_i = 0, worst_j = 0;
        // Checking just the total would miss a burst followed by a gap, since the two cancel out.
        // Comparing every pair of tick boundaries limits the error over any run of ticks, short or
        // long, and keeps the worst pair for the failure message.
        for (size_t i = 0; i < times.size(); ++i)
            for (size_t j = i + 1; j < times.size(); ++j) {
                const f64 off = fabs((f64)(counts[j] - counts[i]) - rate * (times[j] - times[i]));
                if (off > worst) worst = off, worst_i = i, worst_j = j;
            }
        // One whole particle is the unavoidable difference between a count and a continuous rate;
        // the extra 1e-9 absorbs rounding in the summed times.
        EXPECT_LE(worst, 1.0 + 1e-9) << c.what << ": ticks " << worst_i << " to " << worst_j << " spawned "
                                     << counts[worst_j] - counts[worst_i] << " in "
                                     << times[worst_j] - times[worst_i] << " ms";
        d->option_flags &= ~FYR_OPTION_ENABLED;  // the next case's effect plays only its own emitter
    }
}

TEST_F(SpawnTest, EachParticleIsAgedAndPlacedAtTheTimeItFellDue) {
    // The effect jumps between x = 0 and x = 1000 from tick to tick, so a
    // particle's place on the way tells the tween it was given; its age tells
    // the time it has lived since it fell due. A Point emitter places by the
    // age, a zero-sized Area by the tween.
    u32 n = 0;
    for (const RateCase &c : kRateCases) {
        char name[32];
        snprintf(name, sizeof(name), "Point%u", n);
        fyr_effect_descriptor *point = steady_emitter(name, EmissionType_Point, c.per_second);
        snprintf(name, sizeof(name), "Box%u", n++);
        fyr_effect_descriptor *box = steady_emitter(name, EmissionType_Area, c.per_second);
        fyr_stage *s = make_stage();
        const i32 index = fyr_AddEffectToStage(s, effect);
        ASSERT_GE(index, 0);
        f64 start = 0.0;
        u32 due[2] = {0, 0};  // particles checked per emitter
        for (u32 tick = 0; start < 3000.0; ++tick) {
            const f64 step = c.ticks[tick % c.ticks.size()];
            // Even ticks move the effect from 0 to 1000 and odd ticks move it back, so x rises or
            // falls in proportion to time within a tick. The new position must be set before the
            // update that moves there.
            const f32 from = (tick % 2) ? 1000.0f : 0.0f, to = 1000.0f - from;
            fyr_SetEffectPosition(s, (u32)index, {to, 0.0f, 0.0f});
            // Uids count upwards, so a particle with a uid below this value was born in an earlier
            // tick and has already been checked.
            const u32 before = s->particle_uid_counter;
            fyr_UpdateStage(s, step);
            for (u32 k = 0; k < 2; ++k) {
                fyr_emitter_state *e = emitter_state_of(s, k ? box : point);
                ASSERT_NE(e, nullptr);
                fyr_soa_buffer *bank = &fyr__get_particle_bank(s, e->particle_bank_index)->buffer;
                fyr_particle_soa *p = fyr__get_particle_arrays(s, e->particle_bank_index);
                // The ring is walked from its oldest particle, so new particles turn up in the
                // order they fell due. due[k] relies on that order to number them.
                for (u32 i = 0; i < bank->count; ++i) {
                    const u32 slot = fyr__soa_buffer_slot(bank, i);
                    if (p->uid[slot] < before) continue;
                    // Born this tick; the tick's age pass has added one step.
                    const f64 expected = due_time(c, due[k]++);
                    // Removing the step added by the age pass leaves the time between the due
                    // moment and the tick's end. At 100/s the first particle is due at 10 ms of a
                    // 16 ms tick: its age reads 22, it has lived 6, and 0 + 16 - 6 gives 10 again.
                    const f64 lived = (f64)p->age[slot] - step;
                    EXPECT_NEAR(start + step - lived, expected, 1e-3)
                        << c.what << (k ? " box" : " point") << " particle " << due[k] - 1 << " age";
                    if (tick == 0) continue;  // no previous position in the first tick
                    // The share of the way covered is the tween at birth. In an odd tick both the
                    // numerator and the divisor are negative, so the result still runs from 0 to
                    // 1.
                    const f64 tween = ((f64)p->position_x[slot] - from) / (f64)(to - from);
                    EXPECT_NEAR(start + tween * step, expected, 1e-3)
                        << c.what << (k ? " box" : " point") << " particle " << due[k] - 1 << " place";
                }
            }
            start += step;
        }
        EXPECT_EQ(due[0], due[1]) << c.what;
        // This guards against a run that checks next to nothing. The slowest case, 2.5/s, has
        // particles due at 33, 433 and so on up to 2833 ms, which makes eight in the run.
        EXPECT_GT(due[0], 5u) << c.what;
        point->option_flags &= ~FYR_OPTION_ENABLED;
        box->option_flags &= ~FYR_OPTION_ENABLED;
    }
}

TEST_F(SpawnTest, WholeAmountsPerTickAndTheFirstTickKeepTheirCounts) {
    // Elapsed 1000 ms: the step in seconds is 1, so the amount per second is
    // the amount per tick. A whole amount spawns one particle less in the
    // first tick (the first falls one interval in) and then its amount every
    // tick; below one per tick nothing spawns in the first tick and one
    // particle at the start of the second.
    struct Case {
        // An amount of 0.3 has an interval of 3333 ms. Its first particle is due at 1000 ms, in
        // the second tick, and the next at 4333 ms, in the fifth, giving 0, 1, 0, 0, 1, 0. An
        // amount of 0.6 is due at 1000, 2667 and 4333 ms, giving 0, 1, 1, 0, 1.
        f32 amount;
        std::vector<u32> counts;
    } cases[] = {
        {2.0f, {1, 2, 2, 2, 2, 2}},
        {3.0f, {2, 3, 3, 3, 3, 3}},
        {5.0f, {4, 5, 5, 5, 5, 5}},
        {0.3f, {0, 1, 0, 0, 1, 0}},
        {0.6f, {0, 1, 1, 0, 1}},
    };
    u32 n = 0;
    for (const Case &c : cases) {
        char name[32];
        snprintf(name, sizeof(name), "Points%u", n++);
        fyr_effect_descriptor *d = emitter(name, EmissionType_Point);
        set_constant(d, FYR_GRAPH_BASE_AMOUNT, c.amount);
        fyr_stage *s = make_stage();
        ASSERT_GE(fyr_AddEffectToStage(s, effect), 0);
        fyr_emitter_state *e = emitter_state_of(s, d);
        ASSERT_NE(e, nullptr);
        std::vector<u32> counts;
        for (u32 tick = 0; tick < c.counts.size(); ++tick) {
            const u32 before = s->particle_uid_counter;
            fyr_UpdateStage(s, 1000.0);
            counts.push_back(s->particle_uid_counter - before);
            // With a whole amount the next particle falls exactly on the next tick's start, so
            // nothing may be left over. A small remainder here would build up and eventually shift
            // a particle into the neighbouring tick.
            if (c.amount >= 1.0f) {
                EXPECT_EQ(e->spawn_accumulator, 0.0) << "amount " << c.amount << " tick " << tick;
            }
        }
        EXPECT_EQ(counts, c.counts) << "amount " << c.amount;
        d->option_flags &= ~FYR_OPTION_ENABLED;  // the next case's effect plays only its own emitter
    }
}

TEST_F(SpawnTest, TimingOfUnusableStatesAndAmounts) {
    struct Case {
        const char *what;
        // Accumulator, interval, amount and room are the inputs; count, first_tween and next are
        // the expected results. The reciprocal of 1e-310 is too large for a double, so no usable
        // interval exists: nothing spawns and the accumulator keeps its 0.25, as it does with no
        // amount at all. Huge and infinite amounts are cut to the room and restart the accumulator
        // at 0.
        f64 accumulator, interval, amount;
        u32 room;
        u32 count;
        f64 first_tween, next;
    } cases[] = {
        {"NaN accumulator: due at the tick's start", NAN, 0.5, 2.0, 100, 2, 0.0, 0.0},
        {"negative accumulator: due at the tick's start", -3.0, 0.5, 2.0, 100, 2, 0.0, 0.0},
        {"an amount too small for an interval", 0.25, 0.5, 1e-310, 100, 0, 0.0, 0.25},
        {"no amount", 0.25, 0.5, 0.0, 100, 0, 0.0, 0.25},
        {"an amount past any room", 0.0, 0.5, 1e12, 100, 100, 0.0, 0.0},
        {"an endless amount", 0.0, 0.5, INFINITY, 7, 7, 0.0, 0.0},
    };
    for (const Case &c : cases) {
        const fyr__spawn_timing t = fyr__spawn_tick_timing(c.accumulator, c.interval, c.amount, false, c.room);
        EXPECT_EQ(t.count, c.count) << c.what;
        EXPECT_EQ(t.first_tween, c.first_tween) << c.what;
        EXPECT_EQ(t.accumulator, c.next) << c.what;
        // The interval has to be finite even where nothing spawns, because an infinite or NaN
        // value would carry over into later timing.
        EXPECT_TRUE(std::isfinite(t.interval)) << c.what;
    }
}

TEST_F(SpawnTest, ACountAboveTheRoomIsCutAndTheAccumulatorRestarts) {
    fyr_effect_descriptor *d = emitter("Points", EmissionType_Point);
    set_constant(d, FYR_GRAPH_BASE_AMOUNT, 10.0f);
    fyr_stage *s = make_stage();
    const i32 index = fyr_AddEffectToStage(s, effect);
    ASSERT_GE(index, 0);
    fyr_emitter_state *e = emitter_state_of(s, d);
    // No stage update runs here, so the step is set by hand. With step_seconds at 1, a rate of 10
    // per second is also 10 per tick.
    s->step = 240.0;
    s->step_seconds = 1.0;
    fyr_effect_state *fx = fyr__get_effect_state(s, (u32)index);

    fyr_spawn_work_entry w = entry_for(s, e);
    const u32 most = fyr__compute_spawn_amount(s, &w, w.emitter, fx, w.properties);
    EXPECT_EQ(most, 9u);  // due at tweens 0.1 to 0.9; the one at the tick's end falls in the next tick
    EXPECT_DOUBLE_EQ(e->amount_per_tick, 10.0);
    // Four of the nine due particles fit. The other five are dropped and not carried over: the
    // accumulator restarts at 0 instead of holding a backlog that would burst out later.
    w.room = 4;
    fyr__queue_spawn_work(s, &w);
    EXPECT_EQ(w.count, 4u);
    EXPECT_EQ(e->spawn_accumulator, 0.0);
    EXPECT_EQ(fyr__spawn_bank_header(&w, e)->count, 4u);

    fyr_spawn_work_entry next = entry_for(s, e);
    // The emitter gets an age, so this stands for a later tick. With the accumulator at 0,
    // particles are due at tweens 0, 0.1 and so on to 0.9, so all ten count. The entry starts at
    // 4, after the particles already in the bank.
    e->age = 16.0f;
    next.room = fyr__compute_spawn_amount(s, &next, next.emitter, fx, next.properties);
    fyr__queue_spawn_work(s, &next);
    EXPECT_EQ(next.count, 10u);
    EXPECT_EQ(next.start, 4u);
    EXPECT_NEAR(e->spawn_accumulator, 0.0, 1e-12);
}

TEST_F(SpawnTest, GrowingAWrappedBankRepointsTheDepthList) {
    effect->effect_flags |= FYR_EFFECT_DRAW_ORDER_BY_DEPTH;
    fyr_effect_descriptor *d = emitter("Points", EmissionType_Point);
    fyr_stage *s = make_stage();
    const i32 index = fyr_AddEffectToStage(s, effect);
    ASSERT_GE(index, 0);
    fyr_effect_state *fx = fyr__get_effect_state(s, (u32)index);
    fyr_emitter_state *e = emitter_state_of(s, d);
    fyr_soa_buffer *bank = &fyr__get_particle_bank(s, e->particle_bank_index)->buffer;
    fyr_particle_soa *p = fyr__get_particle_arrays(s, e->particle_bank_index);
    const u32 capacity = bank->capacity;
    // Twenty live particles must fit with slots to spare. Starting ten before the end puts ten in
    // the last slots and ten in slots 0 to 9, so the ring really wraps.
    ASSERT_GE(capacity, 24u);
    // Twenty live particles from slot capacity - 10 on, wrapping; their depth
    // entries in reverse order.
    bank->start = capacity - 10;
    bank->count = 20;
    // The low bit of depth_list_buffers[0] selects which of two lists is current. The entry must
    // be given this same list, or the checks below would look at the wrong one.
    fyr_vector *list = &fx->depth_lists[0][fx->depth_list_buffers[0] & 1];
    fyr__vector_resize<fyr_depth_entry>(list, 20);
    for (u32 i = 0; i < 20; ++i) {
        const u32 k = fyr__soa_buffer_slot(bank, i);
        // Particle and depth entry refer to each other: the particle stores its place in the list,
        // and the entry stores an id built from the bank and the physical slot. Moving a particle
        // to another slot makes that id stale. The reversed order makes list place and ring place
        // differ for each particle.
        p->depth_index[k] = 19 - i;
        fyr__vector_data<fyr_depth_entry>(list)[19 - i] = {FYR_PARTICLE_ID(e->particle_bank_index, k), (f32)i};
    }
    s->step = 16.0;
    // These values are written directly because fyr__compute_spawn_amount is not called in this
    // test. The amount of 200 is chosen against the bank's capacity, and the assertion below
    // confirms that a grow took place.
    e->amount_per_tick = 200.0;
    e->spawn_interval = 1.0 / 200.0;
    e->spawn_accumulator = 0.0;
    fyr_spawn_work_entry w = entry_for(s, e);
    w.effect_flags = FYR_EFFECT_DRAW_ORDER_BY_DEPTH;
    w.depth_list = list;
    w.room = 200;
    fyr__queue_spawn_work(s, &w);
    ASSERT_EQ(w.count, 200u);
    ASSERT_GT(bank->capacity, capacity);
    EXPECT_EQ(bank->start, 0u);
    // Room for the new particles is added to the list when the entry is queued, 20 + 200, and the
    // cursor marks the first of those places. The entries themselves are checked only after the
    // spawn queue has run.
    EXPECT_EQ(list->count, 220u);
    EXPECT_EQ(w.depth_cursor, 20u);
    ASSERT_EQ(s->spawn_queue.count, 1u);  // ordered effects spawn from the spawn queue
    const fyr_depth_entry *entries = fyr__vector_data<fyr_depth_entry>(list);
    // The grow moved particle i to slot i. Its place in the list and its key must be unchanged,
    // while the id must name the new slot. p is still valid because the grow updates the array
    // pointers inside the structure it points to.
    for (u32 i = 0; i < 20; ++i) {
        EXPECT_EQ(p->depth_index[i], 19 - i);
        EXPECT_EQ(entries[19 - i].particle_id, FYR_PARTICLE_ID(e->particle_bank_index, i));
        EXPECT_EQ(entries[19 - i].key, (f32)i);
    }
    fyr__run_spawn_queue(s);
    // The list's data pointer is fetched again after the queue has run, so the checks do not
    // depend on the storage having stayed in place.
    entries = fyr__vector_data<fyr_depth_entry>(list);
    for (u32 i = 0; i < 200; ++i) {
        EXPECT_EQ(entries[20 + i].particle_id, FYR_PARTICLE_ID(e->particle_bank_index, 20 + i));
        EXPECT_EQ(p->depth_index[20 + i], 20 + i);
    }
}

TEST_F(SpawnTest, SingleShotSpawnsOnceAndIsMarkedDone) {
    fyr_effect_descriptor *d = emitter("Burst", EmissionType_Point);
    d->option_flags |= FYR_OPTION_SINGLE;
    // The amount graph is 0 for this emitter, so the seven particles come from spawn_amount alone.
    // The two later updates would raise the counter if the done flag were ignored.
    props(d)->spawn_amount = 7;
    fyr_stage *s = make_stage();
    ASSERT_GE(fyr_AddEffectToStage(s, effect), 0);
    fyr_UpdateStage(s, 16.0);
    EXPECT_EQ(s->particle_uid_counter, 7u);
    EXPECT_NE(emitter_state_of(s, d)->runtime_flags & FYR_EMITTER_SINGLE_DONE, 0u);
    fyr_UpdateStage(s, 16.0);
    fyr_UpdateStage(s, 16.0);
    EXPECT_EQ(s->particle_uid_counter, 7u);
}

// ---------------------------------------------------------------------------
// Grid points

TEST_F(SpawnTest, GridPointCountsPerShape) {
    // A closed area counts all its points minus the inner ones: 3 x 3 x 3 gives 27 - 1 = 26, and 3
    // x 4 x 5 gives 60 - 1 * 2 * 3 = 54. Open ends also lose the centres of the two end faces, 26
    // - 2 = 24. The Point row shows that a type without a grid gets back the amount passed in,
    // here 5.
    struct Case {
        u32 type, options, properties;
        f32 rows, columns, depth;
        f64 expected;
    } cases[] = {
        {EmissionType_Area, 0, 0, 3, 3, 3, 26},
        {EmissionType_Area, FYR_OPTION_FILL_AREA, 0, 3, 3, 3, 27},
        {EmissionType_Area, 0, FYR_PROPERTY_AREA_OPEN_ENDS, 3, 3, 3, 24},
        {EmissionType_Area, 0, 0, 4, 2, 3, 2 * 4 * 3},
        // A grid one point thick has no inside: every point is on its surface.
        {EmissionType_Area, 0, 0, 3, 1, 3, 9},
        {EmissionType_Area, 0, FYR_PROPERTY_AREA_OPEN_ENDS, 3, 1, 3, 9},
        {EmissionType_Area, 0, 0, 1, 1, 5, 5},
        {EmissionType_Area, 0, 0, 3, 4, 5, 60 - 1 * 2 * 3},
        {EmissionType_Line, 0, 0, 9, 5, 1, 5},
        {EmissionType_Ellipse, 0, 0, 6, 2, 2, 6},
        {EmissionType_Cylinder, 0, 0, 6, 3, 1, 18},
        {EmissionType_Icosphere, 0, 0, 9, 1, 1, 40962},
        {EmissionType_Icosphere, 0, 0, 0.5f, 1, 1, 162},
        {EmissionType_Icosphere, 0, 0, -1, 1, 1, 162},
        {EmissionType_Icosphere, 0, 0, 3, 1, 1, 2562},
        {EmissionType_Point, 0, 0, 3, 3, 3, 5.0},
    };
    for (const Case &c : cases) {
        fyr_emitter_properties p{};
        p.grid_rows = c.rows;
        p.grid_columns = c.columns;
        p.grid_depth = c.depth;
        EXPECT_EQ(fyr__spawn_grid_point_count(c.type, c.options, c.properties, &p, 5.0), c.expected)
            << "type " << c.type << " rows " << c.rows;
    }
}

TEST_F(SpawnTest, SingleShotAreaGridPlacesOneParticlePerGridPoint) {
    for (bool fill : {false, true}) {
        fyr_effect_descriptor *d = emitter(fill ? "Filled" : "Surface", EmissionType_Area);
        d->option_flags |= FYR_OPTION_SINGLE | FYR_OPTION_SPAWN_ON_GRID | (fill ? FYR_OPTION_FILL_AREA : 0u);
        d->property_flags |= FYR_PROPERTY_MATCH_AMOUNT_TO_GRID_POINTS;
        // The configured amount of 1 must be overridden: with the amount matched to the grid, the
        // emitter spawns one particle per grid point, 27 filled or 26 on the surface.
        props(d)->spawn_amount = 1;
        props(d)->grid_rows = props(d)->grid_columns = props(d)->grid_depth = 3.0f;
        fyr_stage *s = make_stage();
        ASSERT_GE(fyr_AddEffectToStage(s, effect), 0);
        fyr_UpdateStage(s, 16.0);
        fyr_emitter_state *e = emitter_state_of(s, d);
        fyr_soa_buffer *bank = &fyr__get_particle_bank(s, e->particle_bank_index)->buffer;
        fyr_particle_soa *p = fyr__get_particle_arrays(s, e->particle_bank_index);
        const u32 expected = fill ? 27u : 26u;
        ASSERT_EQ(bank->count, expected);
        // Doubling the positions turns -0.5, 0 and 0.5 into the integers -1, 0 and 1, which
        // compare exactly. Duplicates collapse in the set, so a size equal to the particle count
        // proves that no point was used twice.
        std::set<std::tuple<i32, i32, i32>> points;
        for (u32 i = 0; i < bank->count; ++i) {
            const u32 k = fyr__soa_buffer_slot(bank, i);
            // Size 1 and three points per axis: -0.5, 0, 0.5.
            const i32 x = (i32)lroundf(p->position_x[k] * 2.0f), y = (i32)lroundf(p->position_y[k] * 2.0f),
                      z = (i32)lroundf(p->position_z[k] * 2.0f);
            EXPECT_TRUE(fill || x != 0 || y != 0 || z != 0) << "the centre is not on the surface";
            if (!fill) {
                // The direction is the outward normal of the point's faces.
                const fyr_vec3 n = fyr__unpack_direction(p->direction[k]);
                // Rounding accepts normalised diagonals. A corner's normal has components of about
                // 0.577 and an edge's about 0.707, and both round to 1, matching the doubled
                // coordinates.
                EXPECT_EQ((i32)lroundf(n.x), x);
                EXPECT_EQ((i32)lroundf(n.y), y);
                EXPECT_EQ((i32)lroundf(n.z), z);
            }
            points.insert({x, y, z});
        }
        EXPECT_EQ(points.size(), (size_t)expected);
        d->option_flags &= ~FYR_OPTION_ENABLED;
    }
}

// ---------------------------------------------------------------------------
// Age and life

TEST_F(SpawnTest, ParticlesBornInOneStepAreAgedByTheTimeSinceTheyFellDue) {
    fyr_effect_descriptor *d = emitter("Points", EmissionType_Point);
    set_constant(d, FYR_GRAPH_BASE_LIFE, 1000.0f);
    fyr_stage *s = make_stage();
    ASSERT_GE(fyr_AddEffectToStage(s, effect), 0);
    fyr_emitter_state *e = emitter_state_of(s, d);
    s->step = 16.0;
    fyr_spawn_work_entry w = entry_for(s, e);
    reserve(&w, 3);
    // particle_id is the uid of the entry's first particle; the others count on from it, giving
    // 500, 501 and 502.
    w.particle_id = 500;
    fyr__spawn_particle_age(nullptr, &w);
    // Due at tweens 0, 1/3 and 2/3 of a 16 ms tick.
    const f32 ages[3] = {16.0f, 10.666667f, 5.3333335f};
    for (u32 i = 0; i < 3; ++i) {
        const u32 k = slot(w, i);
        // The age is the part of the tick left after the due time: 16 * (1 - 1/3) = 10.667 for the
        // second particle. A life of 1000 ms is stored as its inverse, 0.001, so a life of 0 needs
        // the minimum checked further down to avoid a division by zero.
        EXPECT_FLOAT_EQ(w.bank->age[k], ages[i]);
        EXPECT_FLOAT_EQ(w.bank->inverse_max_age[k], 0.001f);
        EXPECT_EQ(w.bank->flags[k], FYR_PARTICLE_JUMPED);
        EXPECT_EQ(w.bank->intensity[k], 1.0f);
        EXPECT_EQ(w.bank->uid[k], 500u + i);
    }

    // A life of 0 becomes 1 ms.
    set_constant(d, FYR_GRAPH_BASE_LIFE, 0.0f);
    fyr_spawn_work_entry z = entry_for(s, e);
    reserve(&z, 2);
    fyr__spawn_particle_age(nullptr, &z);
    EXPECT_EQ(z.bank->inverse_max_age[slot(z, 0)], 1.0f);
}

TEST_F(SpawnTest, ParticleUidsComeFromTheStageCounterInQueueOrder) {
    fyr_effect_descriptor *a = emitter("A", EmissionType_Point);
    fyr_effect_descriptor *b = emitter("B", EmissionType_Point);
    set_constant(a, FYR_GRAPH_BASE_AMOUNT, 3.0f);
    set_constant(b, FYR_GRAPH_BASE_AMOUNT, 5.0f);
    fyr_stage *s = make_stage();
    ASSERT_GE(fyr_AddEffectToStage(s, effect), 0);
    // In four ticks A spawns 2 + 3 + 3 + 3 = 11 particles and B spawns 4 + 5 + 5 + 5 = 19. None
    // expires, so the banks still hold all 30.
    for (int i = 0; i < 4; ++i) fyr_UpdateStage(s, 1000.0);
    std::set<u32> uids;
    u32 total = 0;
    for (fyr_effect_descriptor *d : {a, b}) {
        fyr_emitter_state *e = emitter_state_of(s, d);
        fyr_soa_buffer *bank = &fyr__get_particle_bank(s, e->particle_bank_index)->buffer;
        fyr_particle_soa *p = fyr__get_particle_arrays(s, e->particle_bank_index);
        for (u32 i = 0; i < bank->count; ++i) uids.insert(p->uid[fyr__soa_buffer_slot(bank, i)]);
        total += bank->count;
    }
    EXPECT_EQ(total, s->particle_uid_counter);
    // As many distinct uids as particles, with 0 the smallest and total - 1 the largest, leaves no
    // room for a gap or for a uid shared between the two emitters.
    EXPECT_EQ(uids.size(), (size_t)total);
    ASSERT_FALSE(uids.empty());
    EXPECT_EQ(*uids.begin(), 0u);
    EXPECT_EQ(*uids.rbegin(), total - 1);
}

// ---------------------------------------------------------------------------
// Other Emitter

class OtherEmitterTest : public SpawnTest {
  protected:
    // A source whose spawn-location bank holds four particles at x = 0..3,
    // starting at ring slot 2, and `spawners` single-shot Other Emitters on it.
    void build(u32 spawners) {
        source = emitter("Source", EmissionType_Point);
        fyr__rebuild_library_index(library);  // path hashes: spawners name their source by it
        ASSERT_NE(source->path_hash, 0u);
        for (u32 i = 0; i < spawners; ++i) {
            char name[32];
            snprintf(name, sizeof(name), "Spawner%u", i);
            fyr_effect_descriptor *d = emitter(name, EmissionType_OtherEmitter);
            d->option_flags |= FYR_OPTION_SINGLE;
            props(d)->paired_emitter_hash = source->path_hash;
            props(d)->spawn_amount = 3;
            spawner.push_back(d);
        }
        // Pairing must be done before the stage is made: the source's state gets a spawn-location
        // bank, and the spawners below are expected to carry the same bank index.
        fyr__mark_paired_emitters(effect);
        ASSERT_NE(source->option_flags & FYR_OPTION_SPAWN_LOCATION_SOURCE, 0u);
        s = make_stage();
        effect_index = fyr_AddEffectToStage(s, effect);
        ASSERT_GE(effect_index, 0);
        s->step = 16.0;
        s->step_seconds = 0.016;
        fyr_emitter_state *src = emitter_state_of(s, source);
        ASSERT_NE(src->spawn_location_index, FYR_INVALID_INDEX);
        bank = fyr__get_spawn_location_bank(s, src->spawn_location_index);
        at = fyr__get_spawn_location_arrays(s, src->spawn_location_index);
        // The bank is filled by hand in place of real source particles. A start of 2 makes code
        // that forgets the ring start read the wrong locations.
        bank->start = 2;
        bank->count = 4;
        for (u32 i = 0; i < 4; ++i) {
            const u32 j = (2 + i) % bank->capacity;
            at->world_position_x[j] = (f32)i;
            at->world_position_y[j] = at->world_position_z[j] = 0.0f;
            at->normalised_age[j] = 0.5f;
            // A link of 0 marks a location that no single shot has used yet. The tests below
            // expect it to be 1 once a spawner has taken the location.
            at->link[j] = 0;
        }
        for (fyr_effect_descriptor *d : spawner)
            ASSERT_EQ(emitter_state_of(s, d)->spawn_location_index, src->spawn_location_index);
    }

    // Amount and queueing for a spawner with the given room.
    fyr_spawn_work_entry queue(fyr_effect_descriptor *d, u32 room) {
        fyr_emitter_state *e = emitter_state_of(s, d);
        fyr_spawn_work_entry w = entry_for(s, e);
        // Computing the amount also fills in the entry, including free_sources. Despite this
        // helper's name, the entry is not queued here; the tests call fyr__queue_spawn_work
        // themselves.
        const u32 most = fyr__compute_spawn_amount(s, &w, w.emitter, fyr__get_effect_state(s, (u32)effect_index), w.properties);
        w.room = most < room ? most : room;
        return w;
    }

    fyr_effect_descriptor *source = nullptr;
    std::vector<fyr_effect_descriptor *> spawner;
    fyr_stage *s = nullptr;
    i32 effect_index = -1;
    fyr_soa_buffer *bank = nullptr;
    fyr_spawn_location_soa *at = nullptr;
};

TEST_F(OtherEmitterTest, SingleShotSharesItsCountOverTheFreeSources) {
    ASSERT_NO_FATAL_FAILURE(build(1));
    fyr_spawn_work_entry w = queue(spawner[0], 10);
    EXPECT_EQ(w.free_sources, 4u);
    // Three particles for each of four free sources ask for 12, but the room allows only 10.
    EXPECT_DOUBLE_EQ(emitter_state_of(s, spawner[0])->amount_per_tick, 12.0);
    fyr__queue_spawn_work(s, &w);
    ASSERT_EQ(w.count, 10u);
    ASSERT_EQ(s->spawn_queue.count, 1u);  // Other Emitter entries wait for the spawn queue
    fyr__run_spawn_queue(s);
    EXPECT_EQ(s->spawn_queue.count, 0u);
    // Ten particles over four sources are two each with two left over, and the first two sources
    // take those: 3, 3, 2 and 2. The cut is thus shared out, and the last source does not go
    // without.
    const f32 expected[10] = {0, 0, 0, 1, 1, 1, 2, 2, 3, 3};
    for (u32 i = 0; i < 10; ++i) {
        EXPECT_EQ(position(w, i).x, expected[i]) << i;
        EXPECT_EQ(w.bank->flags[slot(w, i)] & FYR_PARTICLE_DEAD, 0u);
    }
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(at->link[(2 + i) % bank->capacity], 1u);
    // An Other Emitter is not marked as done: it spawns again on new sources.
    EXPECT_EQ(emitter_state_of(s, spawner[0])->runtime_flags & FYR_EMITTER_SINGLE_DONE, 0u);
}

TEST_F(OtherEmitterTest, TwoSingleShotsOnOneSourceRunInQueueOrderAndTheLateOnesParticlesAreDead) {
    ASSERT_NO_FATAL_FAILURE(build(2));
    // Both amounts are computed before either entry runs, so both spawners see four free sources
    // and both reserve four slots. The competition is settled only when the queue runs.
    fyr_spawn_work_entry first = queue(spawner[0], 4);
    fyr_spawn_work_entry second = queue(spawner[1], 4);
    fyr__queue_spawn_work(s, &first);
    fyr__queue_spawn_work(s, &second);
    ASSERT_EQ(first.count, 4u);
    ASSERT_EQ(second.count, 4u);
    // Stale values in the reserved slots must not survive.
    for (u32 i = 0; i < 4; ++i) {
        const u32 k = slot(second, i);
        second.bank->position_x[k] = 99.0f;
    }
    fyr__run_spawn_queue(s);
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(position(first, i).x, (f32)i);
        const u32 k = slot(second, i);
        // The first entry has linked all four sources by the time the second runs. The second
        // cannot give back its slots, so its particles are marked dead, with zero size and a zero
        // position in place of the stale 99.
        EXPECT_NE(second.bank->flags[k] & FYR_PARTICLE_DEAD, 0u);
        EXPECT_EQ(second.bank->base_width[k], 0.0f);
        EXPECT_EQ(second.bank->base_height[k], 0.0f);
        EXPECT_EQ(position(second, i).x, 0.0f);
    }
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(at->link[(2 + i) % bank->capacity], 1u);
}

TEST_F(OtherEmitterTest, AnEmptySourceSpawnsNothing) {
    ASSERT_NO_FATAL_FAILURE(build(1));
    bank->count = 0;
    fyr_spawn_work_entry w = queue(spawner[0], 10);
    // Without source particles the computed amount is 0, and that wins over the offered room of
    // 10.
    EXPECT_EQ(w.room, 0u);
    fyr__queue_spawn_work(s, &w);
    EXPECT_EQ(w.count, 0u);
}

// ---------------------------------------------------------------------------
// Paths

TEST_F(SpawnTest, PathGridWalkStepsAlongTheSegmentAndEndsItsRun) {
    fyr_effect_descriptor *d = emitter("Path", EmissionType_Path);
    // Relative positions stay local to the emitter, so together with a size of 1 the results can
    // be compared with the node coordinates directly.
    d->option_flags |= FYR_OPTION_SPAWN_ON_GRID | FYR_OPTION_GRID_SPAWN_CLOCKWISE | FYR_OPTION_RELATIVE_POSITION;
    props(d)->grid_rows = 4.0f;
    path_with(d, {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, 3, 0}});
    fyr_stage *s = make_stage();
    ASSERT_GE(fyr_AddEffectToStage(s, effect), 0);
    fyr_emitter_state *e = emitter_state_of(s, d);
    ASSERT_NE(e->path_copies, nullptr);
    e->emitter_size = {1.0f, 1.0f, 1.0f};
    fyr_spawn_work_entry w = entry_for(s, e);
    reserve(&w, 4);
    fyr__spawn_particle_path(nullptr, &w);
    // Four rows divide the single segment into steps of 0.25, and the walk steps before it places.
    // The fourth particle would land on 1, the end of the run, and starts over at 0.
    const f32 expected[4] = {0.25f, 0.5f, 0.75f, 0.0f};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(w.bank->path_position[slot(w, i)], expected[i]);
        // Nodes on the y axis one apart: the segment runs from y = 1 to 2.
        EXPECT_NEAR(position(w, i).y, 1.0f + expected[i], 1e-5f);
    }
}

TEST_F(SpawnTest, PathCopiesRotateAtTheEndOfARunAndFinishWhenCyclesRunOut) {
    fyr_effect_descriptor *d = emitter("Path", EmissionType_Path);
    d->option_flags |= FYR_OPTION_SPAWN_ON_GRID | FYR_OPTION_GRID_SPAWN_CLOCKWISE | FYR_OPTION_RELATIVE_POSITION;
    props(d)->grid_rows = 4.0f;
    fyr_emitter_path *path = path_with(d, {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, 3, 0}});
    path->path_rotation_range = 1.0f;
    path->maximum_active_paths = 1;
    path->maximum_path_cycles = 2;
    // The rotation flag depends on the path fields just changed, so the runtime flags must be
    // computed again before the stage is made.
    fyr__update_emitter_runtime_flags(d);
    ASSERT_NE(d->runtime_flags & FYR_RUNTIME_PATH_ROTATION, 0u);
    fyr_stage *s = make_stage();
    ASSERT_GE(fyr_AddEffectToStage(s, effect), 0);
    fyr_emitter_state *e = emitter_state_of(s, d);
    ASSERT_EQ(e->active_path_copies, 1u);
    // Two cycles are allowed in total, and the copy made when the effect was added has already
    // used one.
    EXPECT_EQ(e->remaining_path_cycles, 1);
    const u64 first_rotation = e->path_copies[0].rotation;
    e->emitter_size = {1.0f, 1.0f, 1.0f};
    fyr_spawn_work_entry w = entry_for(s, e);
    reserve(&w, 10);
    fyr__spawn_particle_path(nullptr, &w);
    // Particles 0 to 2 belong to the first run. Particle 3 reaches the end, so the copy takes its
    // last cycle and a new rotation, which also serves particles 4 to 6. Particle 7 reaches the
    // end again with no cycle left, so it and the rest are dead.
    for (u32 i = 0; i < 7; ++i) {
        const u32 k = slot(w, i);
        EXPECT_EQ(w.bank->flags[k] & FYR_PARTICLE_DEAD, 0u) << i;
        EXPECT_EQ(w.bank->quaternion[k], i < 3 ? first_rotation : e->path_copies[0].rotation) << i;
    }
    EXPECT_NE(e->path_copies[0].rotation, first_rotation);  // re-rotated at the end of the first run
    for (u32 i = 7; i < 10; ++i) EXPECT_NE(w.bank->flags[slot(w, i)] & FYR_PARTICLE_DEAD, 0u) << i;
    EXPECT_EQ(e->active_path_copies, 0u);  // the finished copy left the ring
}

TEST_F(SpawnTest, ShortPathsSpawnNothingAndReadNoNodeOutsideTheArrays) {
    for (u32 nodes : {1u, 2u, 3u}) {
        char name[32];
        snprintf(name, sizeof(name), "Short%u", nodes);
        fyr_effect_descriptor *d = emitter(name, EmissionType_Path);
        // At 50 per second, 300 ms would normally give each emitter about 15 particles, so a
        // counter still at 0 shows that the short paths are what stops the spawning.
        set_constant(d, FYR_GRAPH_BASE_AMOUNT, 50.0f);
        std::vector<fyr_path_node> list;
        for (u32 i = 0; i < nodes; ++i) list.push_back({0.0f, (f32)i, 0.0f});
        fyr_emitter_path *path = path_with(d, list);
        ASSERT_EQ(path->path_node_count, nodes);
    }
    fyr_stage *s = make_stage();
    ASSERT_GE(fyr_AddEffectToStage(s, effect), 0);
    for (int i = 0; i < 3; ++i) fyr_UpdateStage(s, 100.0);
    EXPECT_EQ(s->particle_uid_counter, 0u);

    // Driven directly, the step leaves the particles dead and unplaced.
    fyr_emitter_state *e = &s->emitter_states.data[0];
    fyr_spawn_work_entry w = entry_for(s, e);
    reserve(&w, 4);
    fyr__spawn_particle_path(nullptr, &w);
    fyr__spawn_particle_path_start(&w);
    for (u32 i = 0; i < 4; ++i) EXPECT_NE(w.bank->flags[slot(w, i)] & FYR_PARTICLE_DEAD, 0u);
}

TEST_F(SpawnTest, APathCopyRingOfZeroCopiesHasOneSlot) {
    fyr_effect_descriptor *d = emitter("Path", EmissionType_Path);
    set_constant(d, FYR_GRAPH_BASE_AMOUNT, 200.0f);
    d->option_flags |= FYR_OPTION_SPAWN_ON_GRID;
    props(d)->grid_rows = 3.0f;
    fyr_emitter_path *path = path_with(d, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}, {4, 0, 0}});
    path->path_rotation_range = 2.0f;
    // A maximum of zero copies still needs one ring slot, because the ring start is an index into
    // that storage. A ring of one slot allows no start but 0, which the last check confirms.
    path->maximum_active_paths = 0;
    path->path_rotation_stagger = 10.0f;
    fyr__update_emitter_runtime_flags(d);
    fyr_stage *s = make_stage();
    ASSERT_GE(fyr_AddEffectToStage(s, effect), 0);
    // At 200 per second each 50 ms update spawns several particles, so the three-row walk ends
    // many runs and the copy ring is advanced again and again.
    for (int i = 0; i < 20; ++i) fyr_UpdateStage(s, 50.0);
    fyr_emitter_state *e = emitter_state_of(s, d);
    EXPECT_LE(e->active_path_copies, 1u);
    EXPECT_LT(e->path_copy_ring_start, 1u);
}

TEST_F(SpawnTest, DrawsOfExactlyOneSelectTheLastElement) {
    {
        fyr_random_state r{0, ~0ull};  // s0 + s1 = 2^64 - 1 rounds to 1
        EXPECT_EQ(fyr__random_unit(&r), 1.0f);
    }
    fyr_effect_descriptor *path_emitter = emitter("Path", EmissionType_Path);
    path_with(path_emitter, {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, 3, 0}, {0, 4, 0}});
    fyr_effect_descriptor *area = emitter("Area", EmissionType_Area);
    fyr_effect_descriptor *open_area = emitter("OpenArea", EmissionType_Area);
    open_area->property_flags |= FYR_PROPERTY_AREA_OPEN_ENDS;
    fyr_effect_descriptor *sphere = emitter("Sphere", EmissionType_Icosphere);
    sphere->option_flags |= FYR_OPTION_GRID_SPAWN_RANDOM | FYR_OPTION_RELATIVE_POSITION;
    props(sphere)->grid_rows = 1.0f;
    fyr_effect_descriptor *frames = emitter("Frames", EmissionType_Point);
    frames->option_flags |= FYR_OPTION_IMAGE_RANDOM_START_FRAME;
    fyr_stage *s = make_stage();
    ASSERT_GE(fyr_AddEffectToStage(s, effect), 0);

    // Path: segment trunc(1 x 2) = 2 is past the last segment (1).
    {
        fyr_emitter_state *e = emitter_state_of(s, path_emitter);
        e->emitter_size = {1.0f, 1.0f, 1.0f};
        fyr_spawn_work_entry w = entry_for(s, e);
        w.random = first_draw_one(e, FYR_SPAWN_K_PATH);
        reserve(&w, 2);
        fyr__spawn_particle_path(nullptr, &w);
        // Five nodes make two segments, 0 and 1, so positions run from 0 to 2. The draw of 1 has
        // to be held in segment 1, which gives the bounds 1 to 2.
        EXPECT_LE(w.bank->path_position[slot(w, 0)], 2.0f);
        EXPECT_GE(w.bank->path_position[slot(w, 0)], 1.0f);
        EXPECT_TRUE(finite3(position(w, 0)));
    }
    // Area: face trunc(1 x 6) is face 5, or face 3 with open ends.
    for (auto [d, normal] : {std::pair{area, fyr_vec3{0, 0, -1}}, std::pair{open_area, fyr_vec3{0, 1, 0}}}) {
        fyr_emitter_state *e = emitter_state_of(s, d);
        e->emitter_size = {2.0f, 2.0f, 2.0f};
        fyr_spawn_work_entry w = entry_for(s, e);
        // The random state is replaced before the step runs, with the constant that belongs to
        // this step. Only the first draw is forced to 1; the later ones take whatever the state
        // gives.
        w.random = first_draw_one(e, FYR_SPAWN_K_AREA);
        reserve(&w, 1);
        fyr__spawn_particle_area(nullptr, &w);
        EXPECT_EQ(w.bank->direction[slot(w, 0)], fyr__pack_direction(normal));
    }
    // Icosphere: the last point of table 1.
    {
        fyr_emitter_state *e = emitter_state_of(s, sphere);
        e->emitter_size = {2.0f, 2.0f, 2.0f};
        fyr_spawn_work_entry w = entry_for(s, e);
        w.random = first_draw_one(e, FYR_SPAWN_K_ICOSPHERE_RANDOM);
        reserve(&w, 1);
        fyr__spawn_particle_icosphere_random(nullptr, &w);
        const fyr_vec3 last = fyr__icosphere_points(1)[fyr__icosphere_point_count(1) - 1];
        EXPECT_EQ(position(w, 0).x, last.x);
        EXPECT_EQ(position(w, 0).y, last.y);
        EXPECT_EQ(position(w, 0).z, last.z);
    }
    // Image frame: the last frame of a four-frame image.
    {
        fyr_image_record image{};
        image.frame_count = 4.0f;
        fyr_emitter_state *e = emitter_state_of(s, frames);
        // The image lives in this block while the emitter state lives on in the stage, so the
        // pointer must be cleared before the block ends.
        e->image = &image;
        fyr_spawn_work_entry w = entry_for(s, e);
        w.random = first_draw_one(e, FYR_SPAWN_K_IMAGE_FRAME);
        reserve(&w, 1);
        fyr__spawn_particle_image_frame(nullptr, &w);
        // A draw of 1 over four frames gives 4, one past the end, and must be brought back to
        // frame 3.
        EXPECT_EQ(w.bank->image_frame[slot(w, 0)], 3.0f);
        EXPECT_EQ(w.bank->captured_index[slot(w, 0)], 0xFFFFFFFFu);
        e->image = nullptr;
    }
}

TEST_F(SpawnTest, PathSegmentsAreClampedToThePath) {
    const f32 x[5] = {0, 1, 2, 3, 4}, y[5] = {0, 0, 0, 0, 0}, z[5] = {0, 0, 0, 0, 0};
    fyr_vec3x4 out;
    // Five nodes: segments 0 and 1; node n is never read (ASan).
    fyr__evaluate_path_segment(_mm_setr_epi32(-3, 0, 1, 7), _mm_setr_ps(0.5f, 0.5f, 1.0f, 0.5f), x, y, z, 5, &out);
    // _mm_store_ps requires an address aligned to 16 bytes.
    alignas(16) f32 px[4];
    _mm_store_ps(px, out.x);
    // A segment covers the stretch between its two middle nodes, so segment 0 runs from x = 1 to 2
    // and segment 1 from 2 to 3. Segment -3 is held at the start, x = 1, and segment 7 at the end,
    // x = 3, whatever fraction is passed with them.
    EXPECT_NEAR(px[0], 1.0f, 1e-6f);  // start of the path
    EXPECT_NEAR(px[1], 1.5f, 1e-6f);
    EXPECT_NEAR(px[2], 3.0f, 1e-6f);
    EXPECT_NEAR(px[3], 3.0f, 1e-6f);  // end of the path
    // Fewer than four nodes: the first node.
    fyr__evaluate_path_segment(_mm_setr_epi32(0, 1, 2, 3), _mm_set1_ps(0.5f), x + 2, y, z, 2, &out);
    _mm_store_ps(px, out.x);
    for (f32 v : px) EXPECT_EQ(v, 2.0f);
}

// ---------------------------------------------------------------------------
// Emission shapes

TEST_F(SpawnTest, LineGridWalksUpWithClockwiseAndDownWithout) {
    for (bool clockwise : {true, false}) {
        fyr_effect_descriptor *d = emitter(clockwise ? "Up" : "Down", EmissionType_Line);
        d->option_flags |= FYR_OPTION_SPAWN_ON_GRID | FYR_OPTION_RELATIVE_POSITION;
        if (clockwise)
            d->option_flags |= FYR_OPTION_GRID_SPAWN_CLOCKWISE;
        else
            d->option_flags &= ~FYR_OPTION_GRID_SPAWN_CLOCKWISE;
        props(d)->grid_columns = 5.0f;
        fyr_spawn_work_entry w;
        ASSERT_NO_FATAL_FAILURE(staged_entry(d, {0.0f, 2.0f, 0.0f}, 6, &w));
        fyr__spawn_particle_line(nullptr, &w);
        // Five columns over a height of 2 leave four gaps of 0.5. The sixth particle goes beyond
        // the last point and shows that the walk starts again from its own first end.
        const f32 up[6] = {0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 0.0f}, down[6] = {2.0f, 1.5f, 1.0f, 0.5f, 0.0f, 2.0f};
        for (u32 i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(position(w, i).y, clockwise ? up[i] : down[i]) << i;
        d->option_flags &= ~FYR_OPTION_ENABLED;
    }
}

TEST_F(SpawnTest, IcosphereTableFollowsGridRows) {
    struct Case {
        f32 rows;
        u32 table;
    } cases[] = {{9.0f, 5}, {-1.0f, 5}, {0.5f, 0}, {2.0f, 2}};
    u32 n = 0;
    for (const Case &c : cases) {
        char name[32];
        snprintf(name, sizeof(name), "Ico%u", n++);
        fyr_effect_descriptor *d = emitter(name, EmissionType_Icosphere);
        d->option_flags |= FYR_OPTION_RELATIVE_POSITION;
        // The count is written straight to the property, bypassing fyr__set_emitter_grid_counts.
        // This way -1 reaches the spawn step and selects table 5, the same as the too large 9,
        // whereas the setter would store 0 for it.
        props(d)->grid_rows = c.rows;
        fyr_spawn_work_entry w;
        ASSERT_NO_FATAL_FAILURE(staged_entry(d, {2.0f, 2.0f, 2.0f}, 43, &w));
        fyr__spawn_particle_icosphere(nullptr, &w);
        const fyr_vec3 *points = fyr__icosphere_points(c.table);
        const u32 count = fyr__icosphere_point_count(c.table);
        for (u32 i = 0; i < 43; ++i) {
            // Particles take the table's points in order and start again after the last one. With
            // a size of 2, the positions equal the table's points exactly.
            const fyr_vec3 q = points[i % count];
            EXPECT_EQ(position(w, i).x, q.x) << c.rows << " " << i;
            EXPECT_EQ(position(w, i).y, q.y);
            EXPECT_EQ(position(w, i).z, q.z);
        }
        d->option_flags &= ~FYR_OPTION_ENABLED;
    }
}

// Grid counts typed far past their range (1e20, infinite, not a number,
// negative) and stored through the library's setter reach the spawn steps
// within 0 to the largest grid count: every shape that turns its counts into
// indexes places its particles inside its shape (the sanitizers watch the
// conversions), and an icosphere given -1 spawns on its smallest table, not
// its largest.
TEST_F(SpawnTest, GridCountsStoredThroughTheSetterStayInRangeForEveryShape) {
    const f32 inf = std::numeric_limits<f32>::infinity();
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    const f32 typed[][3] = {{1e20f, 1e20f, 1e20f}, {inf, -inf, nan}, {-1.0f, nan, 1e20f}};
    const u32 shapes[] = {EmissionType_Area, EmissionType_Line, EmissionType_Cylinder, EmissionType_Path,
                          EmissionType_Icosphere};
    u32 n = 0;
    for (const f32 *counts : typed) {
        for (u32 shape : shapes) {
            // Shapes run once walking the grid in order and once picking grid points at random,
            // since both ways turn the counts into indexes.
            for (u32 random : {0u, FYR_OPTION_GRID_SPAWN_RANDOM}) {
                char name[32];
                snprintf(name, sizeof(name), "Grid%u", n++);
                SCOPED_TRACE(name);
                fyr_effect_descriptor *d = emitter(name, shape);
                d->option_flags |= FYR_OPTION_SPAWN_ON_GRID | FYR_OPTION_RELATIVE_POSITION | random;
                fyr__set_emitter_grid_counts(props(d), counts[0], counts[1], counts[2]);
                for (f32 count : {props(d)->grid_rows, props(d)->grid_columns, props(d)->grid_depth}) {
                    // A NaN fails both comparisons, so the two checks also prove that the setter
                    // stored a real number.
                    EXPECT_GE(count, 0.0f);
                    EXPECT_LE(count, FYR_MAX_GRID_POINTS);
                }
                const f64 points = fyr__spawn_grid_point_count(shape, d->option_flags, d->property_flags, props(d), 1.0);
                EXPECT_TRUE(std::isfinite(points) && points >= 1.0);
                // Only the Path shape needs nodes. Four of them make one segment, the least on
                // which the path step places particles.
                if (shape == EmissionType_Path) path_with(d, {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, 3, 0}});
                fyr_spawn_work_entry w;
                ASSERT_NO_FATAL_FAILURE(staged_entry(d, {2.0f, 2.0f, 2.0f}, 8, &w));
                switch (shape) {
                case EmissionType_Area: fyr__spawn_particle_area(nullptr, &w); break;
                case EmissionType_Line: fyr__spawn_particle_line(nullptr, &w); break;
                case EmissionType_Cylinder: fyr__spawn_particle_cylinder(nullptr, &w); break;
                case EmissionType_Path: fyr__spawn_particle_path(nullptr, &w); break;
                default:
                    if (random) fyr__spawn_particle_icosphere_random(nullptr, &w);
                    else fyr__spawn_particle_icosphere(nullptr, &w);
                    break;
                }
                for (u32 i = 0; i < 8; ++i) {
                    const fyr_vec3 p = position(w, i);
                    EXPECT_TRUE(finite3(p)) << i;
                    // The shapes are 2 across and the path nodes reach 3, so 10 is a loose bound.
                    // It catches runaway indexes and scales, not small misplacements.
                    EXPECT_LE(std::fabs(p.x), 10.0f) << i;
                    EXPECT_LE(std::fabs(p.y), 10.0f) << i;
                    EXPECT_LE(std::fabs(p.z), 10.0f) << i;
                }
                // Only the set that begins with -1 gets here. The setter has turned the -1 into 0,
                // so the first particle must sit on the first point of table 0.
                if (shape == EmissionType_Icosphere && !random && counts[0] < 0.0f) {
                    EXPECT_EQ(props(d)->grid_rows, 0.0f);
                    const fyr_vec3 first = fyr__icosphere_points(0)[0];
                    EXPECT_EQ(position(w, 0).x, first.x) << "the smallest table";
                    EXPECT_EQ(position(w, 0).y, first.y);
                }
                d->option_flags &= ~FYR_OPTION_ENABLED;
            }
        }
    }
}

TEST_F(SpawnTest, RandomAreaSurfaceWithOpenEndsNeverUsesTheEndFaces) {
    fyr_effect_descriptor *d = emitter("Open", EmissionType_Area);
    d->property_flags |= FYR_PROPERTY_AREA_OPEN_ENDS;
    d->option_flags |= FYR_OPTION_RELATIVE_POSITION;
    fyr_stage *s = make_stage();
    ASSERT_GE(fyr_AddEffectToStage(s, effect), 0);
    fyr_emitter_state *e = emitter_state_of(s, d);
    e->emitter_size = {2.0f, 4.0f, 6.0f};
    fyr_spawn_work_entry w = entry_for(s, e);
    reserve(&w, 2000);
    fyr__spawn_particle_area(nullptr, &w);
    std::set<u32> directions;
    for (u32 i = 0; i < 2000; ++i) {
        const fyr_vec3 p = position(w, i);
        directions.insert(w.bank->direction[slot(w, i)]);
        // The side faces lie at half the size, x = 1 or -1 and y = 2 or -2, so a particle must be
        // on one of them. z may take any value up to the half depth of 3.
        EXPECT_TRUE(fabsf(p.x) == 1.0f || fabsf(p.y) == 2.0f) << i;
        EXPECT_LE(fabsf(p.z), 3.0f);
    }
    // Exactly four directions in 2000 particles shows that all the side faces are used as well as
    // that both end faces are left out.
    EXPECT_EQ(directions.size(), 4u);
    EXPECT_EQ(directions.count(fyr__pack_direction({0, 0, 1})), 0u);
    EXPECT_EQ(directions.count(fyr__pack_direction({0, 0, -1})), 0u);
}

TEST_F(SpawnTest, PlacementInterpolatesOverTheTickAndRelativeKeepsLocalPositions) {
    fyr_effect_descriptor *d = emitter("Line", EmissionType_Line);
    fyr_effect_descriptor *r = emitter("Relative", EmissionType_Line);
    r->option_flags |= FYR_OPTION_RELATIVE_POSITION;
    fyr_stage *s = make_stage();
    ASSERT_GE(fyr_AddEffectToStage(s, effect), 0);
    for (fyr_effect_descriptor *x : {d, r}) {
        fyr_emitter_state *e = emitter_state_of(s, x);
        e->emitter_size = {0.0f, 0.0f, 0.0f};  // every local position is the origin
        e->emitter_handle = {0.0f, 1.0f, 0.0f};
        // The emitter moves 4 units along x during the tick. Four particles at tweens 0, 0.25, 0.5
        // and 0.75 therefore land at 0, 1, 2 and 3, while the relative emitter ignores the
        // movement and the handle.
        e->previous_world_position = {0.0f, 0.0f, 0.0f};
        e->world_position = {4.0f, 0.0f, 0.0f};
        fyr_spawn_work_entry w = entry_for(s, e);
        reserve(&w, 4);
        w.overall_scale = 2.0f;
        fyr__spawn_particle_line(nullptr, &w);
        for (u32 i = 0; i < 4; ++i) {
            const fyr_vec3 p = position(w, i);
            if (x == r) {
                EXPECT_EQ(p.x, 0.0f);
                EXPECT_EQ(p.y, 0.0f);
            } else {
                EXPECT_FLOAT_EQ(p.x, 4.0f * 0.25f * (f32)i);  // tween i / 4
                EXPECT_FLOAT_EQ(p.y, 2.0f);                    // handle x overall scale
            }
        }
    }
}

TEST_F(SpawnTest, PointPlacementFollowsAgesAndAZeroStepPlacesAtTheEmitter) {
    fyr_effect_descriptor *d = emitter("Point", EmissionType_Point);
    fyr_stage *s = make_stage();
    ASSERT_GE(fyr_AddEffectToStage(s, effect), 0);
    fyr_emitter_state *e = emitter_state_of(s, d);
    e->previous_world_position = {0.0f, 0.0f, 0.0f};
    e->world_position = {16.0f, 0.0f, 0.0f};
    for (f64 step : {16.0, 0.0}) {
        s->step = step;
        fyr_spawn_work_entry w = entry_for(s, e);
        reserve(&w, 4);
        // The age step has to run first, because point placement derives the position from the
        // age. In a 16 ms tick the second particle has age 12, has lived three quarters of the
        // tick, and so lands a quarter of the way, at 4.
        fyr__spawn_particle_age(nullptr, &w);
        fyr__spawn_particle_point(nullptr, &w);
        for (u32 i = 0; i < 4; ++i) {
            const fyr_vec3 p = position(w, i);
            ASSERT_TRUE(finite3(p));
            // Due at tween i / 4, aged by the time since: placed where the
            // emitter was then, as the other shapes place by the tween.
            EXPECT_FLOAT_EQ(p.x, step > 0.0 ? 4.0f * (f32)i : 16.0f) << step << " " << i;
        }
    }

    // A paused preview's zero-time update spawns a single shot at the emitter.
    fyr_effect_descriptor *burst = emitter("Burst", EmissionType_Point);
    burst->option_flags |= FYR_OPTION_SINGLE;
    // The single shot is needed here because a rate yields no particles in a step of zero length.
    props(burst)->spawn_amount = 2;
    fyr_stage *t = make_stage();
    const i32 index = fyr_AddEffectToStage(t, effect);
    ASSERT_GE(index, 0);
    fyr_SetEffectPosition(t, (u32)index, {1.0f, 2.0f, 3.0f});
    fyr_UpdateStage(t, 0.0);
    fyr_emitter_state *b = emitter_state_of(t, burst);
    fyr_soa_buffer *bank = &fyr__get_particle_bank(t, b->particle_bank_index)->buffer;
    fyr_particle_soa *p = fyr__get_particle_arrays(t, b->particle_bank_index);
    ASSERT_EQ(bank->count, 2u);
    for (u32 i = 0; i < 2; ++i) {
        const u32 k = fyr__soa_buffer_slot(bank, i);
        EXPECT_FLOAT_EQ(p->position_x[k], b->world_position.x);
        EXPECT_FLOAT_EQ(p->position_y[k], b->world_position.y);
        EXPECT_FLOAT_EQ(p->position_z[k], b->world_position.z);
        EXPECT_TRUE(std::isfinite(p->position_x[k]));
    }
}

// ---------------------------------------------------------------------------
// Directions

TEST_F(SpawnTest, ConeSamplesStayAboutTheirAxis) {
    fyr_random_state r;
    fyr_SeedRandom(&r, 77);
    const fyr_vec3 axes[] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {0, 0.6f, -0.8f}, {0, -1, 0}};
    const f64 half = 0.4;
    for (const fyr_vec3 &a : axes) {
        for (int i = 0; i < 5000; ++i) {
            const fyr_vec3 v = fyr__random_vector_in_cone(&r, a, half);
            ASSERT_TRUE(finite3(v));
            const f32 length = sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
            EXPECT_NEAR(length, 1.0f, 5e-3f);
            // Dividing by the length makes this the cosine of the angle to the axis, provided the
            // axis has unit length, as (0, 0.6, -0.8) does. A half angle of 0.4 allows no cosine
            // below about 0.921, and the tolerance covers approximate normalising.
            const f32 d = (v.x * a.x + v.y * a.y + v.z * a.z) / length;
            ASSERT_GE(d, cosf((f32)half) - 5e-3f) << "axis " << a.x << " " << a.y << " " << a.z;
        }
    }
}

TEST_F(SpawnTest, EmissionDirectionRules) {
    fyr_effect_descriptor *area = emitter("Area", EmissionType_Area);
    fyr_stage *s = make_stage();
    ASSERT_GE(fyr_AddEffectToStage(s, effect), 0);
    fyr_emitter_state *e = emitter_state_of(s, area);
    e->orientation = {1.0f, 0.0f, 0.0f, 0.0f};
    e->world_position = {0.0f, 0.0f, 0.0f};
    e->emitter_handle = {0.0f, 0.0f, 0.0f};
    fyr_emitter_settings *settings = fyr__get_emitter_settings(area);
    fyr_random_state r;
    fyr_SeedRandom(&r, 5);

    // Outwards, and the fallback for a particle at the emitter's position.
    settings->emission_direction = FYR_EMISSION_DIRECTION_OUTWARDS;
    fyr_vec3 v = fyr__compute_emission_direction(s, library, &r, e, 0, 0, {3, 0, 0}, {3, 0, 0});
    EXPECT_NEAR(v.x, 1.0f, 3e-3f);
    // A particle at the emitter's own position has no outward direction, and normalising a zero
    // vector would give NaN. The rule must return some unit vector; which one is not fixed here.
    v = fyr__compute_emission_direction(s, library, &r, e, 0, 0, {0, 0, 0}, {0, 0, 0});
    ASSERT_TRUE(finite3(v));
    EXPECT_NEAR(v.x * v.x + v.y * v.y + v.z * v.z, 1.0f, 1e-2f);

    // Both Ways alternates inwards and outwards and the toggle persists.
    settings->emission_direction = FYR_EMISSION_DIRECTION_BOTH_WAYS;
    e->both_ways_toggle = 0.0f;
    // This copy is compared after the loop. A draw made despite the zero range would shift the
    // random sequence for whatever is computed afterwards.
    const fyr_random_state before = r;
    for (int i = 0; i < 4; ++i) {
        v = fyr__compute_emission_direction(s, library, &r, e, 0, 0, {0, 2, 0}, {0, 2, 0});
        // With the toggle starting at 0 the first direction is inwards, from y = 2 towards the
        // origin, and the sign then flips on every call. The toggle lives in the emitter state, so
        // it carries over from call to call.
        EXPECT_NEAR(v.y, i % 2 == 0 ? -1.0f : 1.0f, 3e-3f) << i;
    }
    // An emission range of 0 draws nothing.
    EXPECT_EQ(r.s0, before.s0);
    EXPECT_EQ(r.s1, before.s1);

    // Specified with a pitch of 90 degrees tilts (0, 1, 0) onto +z.
    settings->emission_direction = FYR_EMISSION_DIRECTION_SPECIFIED;
    v = fyr__compute_emission_direction(s, library, &r, e, 1.5707964f, 0, {0, 0, 0}, {0, 0, 0});
    EXPECT_NEAR(v.z, 1.0f, 3e-3f);
    EXPECT_NEAR(v.y, 0.0f, 1e-3f);

    // A cone about (0, 0, -1) points down.
    set_constant(area, FYR_GRAPH_PROPERTY_EMISSION_RANGE, 0.5f);
    for (int i = 0; i < 200; ++i) {
        v = fyr__compute_emission_direction(s, library, &r, e, -1.5707964f, 0, {0, 0, 0}, {0, 0, 0});
        // The limit of -0.9 allows a tilt of about 0.45 radians. Half the range, 0.25, stays well
        // inside it at cos 0.25 = 0.969; a tilt by the full 0.5 would reach 0.878 and fail. The
        // range is thus the whole opening of the cone.
        ASSERT_LT(v.z, -0.9f);
    }
}

TEST_F(SpawnTest, OrbitalDirectionIsTheTangentAboutY) {
    fyr_effect_descriptor *d = emitter("Orbit", EmissionType_Area);
    fyr__get_emitter_settings(d)->emission_direction = FYR_EMISSION_DIRECTION_ORBITAL;
    fyr_stage *s = make_stage();
    ASSERT_GE(fyr_AddEffectToStage(s, effect), 0);
    fyr_emitter_state *e = emitter_state_of(s, d);
    fyr_spawn_work_entry w = entry_for(s, e);
    reserve(&w, 2);
    // Positions are written by hand because this step reads them and no placement step has run. At
    // (1, 0, 0) the tangent about y is (0, 0, 1).
    w.bank->position_x[slot(w, 0)] = 1.0f;
    w.bank->position_y[slot(w, 0)] = 0.0f;
    w.bank->position_z[slot(w, 0)] = 0.0f;
    // On the axis: a fixed unit direction, never NaN.
    w.bank->position_x[slot(w, 1)] = w.bank->position_z[slot(w, 1)] = 0.0f;
    w.bank->position_y[slot(w, 1)] = 5.0f;
    fyr__spawn_particle_micro_update(nullptr, &w);
    // (normalised with the approximate inverse square root: within a step of the packing)
    const fyr_vec3 tangent = fyr__unpack_direction(w.bank->direction[slot(w, 0)]);
    EXPECT_NEAR(tangent.x, 0.0f, 2e-3f);
    EXPECT_NEAR(tangent.y, 0.0f, 2e-3f);
    EXPECT_NEAR(tangent.z, 1.0f, 2e-3f);
    EXPECT_EQ(w.bank->direction[slot(w, 1)], FYR_PACKED_DIRECTION_UP);
}

// ---------------------------------------------------------------------------
// Weight, size, spin

TEST_F(SpawnTest, WeightSizeAndSpinAttributes) {
    fyr_effect_descriptor *d = emitter("Points", EmissionType_Point);
    set_constant(d, FYR_GRAPH_BASE_WEIGHT, 0.0f);
    set_constant(d, FYR_GRAPH_VARIATION_WEIGHT, 5.0f);
    set_constant(d, FYR_GRAPH_BASE_WIDTH, 2.0f);
    set_constant(d, FYR_GRAPH_BASE_HEIGHT, 7.0f);
    set_constant(d, FYR_GRAPH_VARIATION_WIDTH, 1.0f);
    set_constant(d, FYR_GRAPH_VARIATION_HEIGHT, 3.0f);
    d->property_flags |= FYR_PROPERTY_BASE_UNIFORM_SIZE;
    fyr__get_emitter_settings(d)->angle_setting = 0x4;  // specify roll
    d->angle_offset = 0.75f;
    fyr_stage *s = make_stage();
    ASSERT_GE(fyr_AddEffectToStage(s, effect), 0);
    fyr_emitter_state *e = emitter_state_of(s, d);
    fyr_spawn_work_entry w = entry_for(s, e);
    reserve(&w, 50);
    fyr__spawn_particle_weight(nullptr, &w);
    fyr__spawn_particle_size(nullptr, &w);
    fyr__spawn_particle_spin(nullptr, &w);
    for (u32 i = 0; i < 50; ++i) {
        const u32 k = slot(w, i);
        // A base weight of 0 switches the variation off as well, so the variation of 5 must not
        // show.
        EXPECT_EQ(w.bank->base_weight[k], 0.0f);
        // Uniform size: the height takes the width's base and draw.
        EXPECT_EQ(w.bank->base_width[k], w.bank->base_height[k]);
        // Width is the base of 2 plus a draw of up to 1. With uniform size the height's own base
        // of 7 and variation of 3 are not used at all.
        EXPECT_GE(w.bank->base_width[k], 2.0f);
        EXPECT_LE(w.bank->base_width[k], 3.0f);
        EXPECT_EQ(w.bank->rotations[k], 0.75f);
    }
    set_constant(d, FYR_GRAPH_BASE_WEIGHT, 2.0f);
    set_constant(d, FYR_GRAPH_VARIATION_WEIGHT, 0.0f);
    // The step is run again on the same slots and simply overwrites them. It picks up the new
    // graph constants without the effect having to be added again.
    fyr__spawn_particle_weight(nullptr, &w);
    EXPECT_EQ(w.bank->base_weight[slot(w, 0)], 2.0f);
}

// ---------------------------------------------------------------------------
// Packing, rotation and random streams

TEST_F(SpawnTest, PackedValuesAndRotation) {
    // Components are stored in 10 bits each, x highest and z lowest. The range -1 to 1 maps to 0
    // to 1022, so -1 becomes 0, 0 becomes 511 and 1 becomes 1022. A NaN component falls back to
    // the up direction.
    EXPECT_EQ(fyr__pack_direction({-1.0f, 0.0f, 1.0f}), (0u << 20) | (511u << 10) | 1022u);
    EXPECT_EQ(fyr__pack_direction({0.0f, 1.0f, 0.0f}), FYR_PACKED_DIRECTION_UP);
    EXPECT_EQ(fyr__pack_direction({NAN, 0.0f, 0.0f}), FYR_PACKED_DIRECTION_UP);
    EXPECT_EQ(fyr__pack_quaternion({1.0f, 0.0f, 0.0f, 0.0f}), FYR_PACKED_QUATERNION_IDENTITY);
    const fyr_quaternion q = fyr__unpack_quaternion(fyr__pack_quaternion({0.5f, -0.5f, 0.5f, -0.5f}));
    EXPECT_NEAR(q.w, 0.5f, 1e-4f);
    EXPECT_NEAR(q.x, -0.5f, 1e-4f);
    EXPECT_EQ(fyr__pack_angles(0.0f, 0.0f, 0.0f), (511u << 20) | (511u << 10) | 511u);

    // The rotation applies the conjugate: +90 degrees about y takes (1, 0, 0)
    // to (0, 0, 1).
    const f32 h = sqrtf(0.5f);
    const fyr_vec3 v = fyr__rotate_by_quaternion({h, 0.0f, h, 0.0f}, {1.0f, 0.0f, 0.0f});
    EXPECT_NEAR(v.x, 0.0f, 1e-6f);
    // The usual rotation formula would give z = -1 here, so the sign tells which of the two
    // conventions is in use.
    EXPECT_NEAR(v.z, 1.0f, 1e-6f);

    // Random streams: s1 += n + k, s0 *= n + k, wrapping.
    fyr_random_state r{~0ull, ~0ull - 1};
    fyr__perturb_random(&r, 3, 25);
    // The start value is 2 below 2^64, so adding 3 + 25 = 28 wraps around to 26. first_draw_one
    // relies on this same arithmetic.
    EXPECT_EQ(r.s1, 26ull);
    EXPECT_EQ(r.s0, ~0ull * 28ull);
}

TEST_F(SpawnTest, RandomRotationInARange) {
    fyr_random_state r;
    fyr_SeedRandom(&r, 9);
    const fyr_random_state before = r;
    const fyr_quaternion base = fyr__random_rotation_in_range(&r, 0.0f, 0.3f, 0.7f, false);
    EXPECT_EQ(r.s0, before.s0);  // a range of 0 draws nothing
    // Quaternions hold half angles: the yaw of 0.7 appears as 0.35 about y and the pitch of 0.3 as
    // 0.15 about x. Yaw stands on the left of the product, and swapping the two would give a
    // different rotation.
    const fyr_quaternion expected = fyr__quaternion_multiply({cosf(0.35f), 0, sinf(0.35f), 0}, {cosf(0.15f), sinf(0.15f), 0, 0});
    EXPECT_NEAR(base.w, expected.w, 1e-6f);
    EXPECT_NEAR(base.y, expected.y, 1e-6f);
    for (int i = 0; i < 500; ++i) {
        // Yaw only: a rotation about y within range / 2 of the yaw.
        const fyr_quaternion y = fyr__random_rotation_in_range(&r, 1.0f, 0.0f, 0.5f, true);
        EXPECT_NEAR(y.x, 0.0f, 1e-6f);
        EXPECT_NEAR(y.z, 0.0f, 1e-6f);
        // For a pure rotation about y, this recovers the full angle from the half angle. A range
        // of 1 around the yaw of 0.5 spans 0 to 1.
        const f32 angle = 2.0f * atan2f(y.y, y.w);
        EXPECT_GE(angle, 0.0f - 1e-5f);
        EXPECT_LE(angle, 1.0f + 1e-5f);
    }
}

// ---------------------------------------------------------------------------
// Even node spacing

TEST_F(SpawnTest, SpacingNodesEvenly) {
    fyr_effect_descriptor *d = emitter("Path", EmissionType_Path);
    // Closed: nodes 1 and n - 2 coincide.
    fyr_emitter_path *path =
        path_with(d, {{0, 0, 0}, {1, 0, 0}, {1.2f, 1, 0}, {0, 1.5f, 0}, {-1, 0.2f, 0}, {1, 0, 0}, {1.2f, 1, 0}});
    // Passing -1 for both ends spaces the whole path.
    fyr__space_path_nodes_evenly(path, -1, -1);
    const fyr_path_node *n = fyr__vector_data<fyr_path_node>(&path->nodes);
    const u32 c = path->nodes.count;
    // A closed path repeats its ends. With seven nodes, node 5 must equal node 1, node 6 node 2,
    // and node 0 node 4. Node 0 did not match node 4 beforehand, so the call itself has to write
    // these copies, and the point arrays must follow.
    EXPECT_EQ(n[c - 2].x, n[1].x);
    EXPECT_EQ(n[c - 1].y, n[2].y);
    EXPECT_EQ(n[0].x, n[c - 3].x);
    EXPECT_EQ(path->point_arrays.x[1], n[1].x);

    // A range leaves the nodes outside it untouched.
    fyr_emitter_path *open =
        path_with(d, {{0, 0, 0}, {0, 1, 0}, {0, 1.1f, 0}, {0, 1.2f, 0}, {0, 4, 0}, {0, 5, 0}, {0, 6, 0}, {0, 7, 0}});
    // The nodes are copied before the call, since spacing changes them in place.
    std::vector<fyr_path_node> old(fyr__vector_data<fyr_path_node>(&open->nodes),
                                   fyr__vector_data<fyr_path_node>(&open->nodes) + open->nodes.count);
    fyr__space_path_nodes_evenly(open, 1, 4);
    const fyr_path_node *m = fyr__vector_data<fyr_path_node>(&open->nodes);
    for (u32 i : {0u, 1u, 4u, 5u, 6u, 7u}) EXPECT_EQ(m[i].y, old[i].y) << i;
    // Nodes 1 and 4 are the fixed ends of the range, so only 2 and 3 may move. Between y = 1 and y
    // = 4 an even spacing would put them at 2 and 3, so node 2 must rise from 1.1.
    EXPECT_GT(m[2].y, old[2].y);  // pulled towards an even spacing

    // Paths of fewer than four nodes are left as they are (and read nothing
    // outside their nodes).
    for (u32 count : {1u, 2u, 3u}) {
        std::vector<fyr_path_node> list;
        for (u32 i = 0; i < count; ++i) list.push_back({(f32)i, 0, 0});
        fyr_emitter_path *small = path_with(d, list);
        fyr__space_path_nodes_evenly(small, -1, -1);
        for (u32 i = 0; i < count; ++i) EXPECT_EQ(fyr__vector_data<fyr_path_node>(&small->nodes)[i].x, (f32)i);
    }
}

}  // namespace
