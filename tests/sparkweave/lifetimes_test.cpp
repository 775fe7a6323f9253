// Particle lifetimes, finite effects and duration estimates.
#include <cmath>

#include "effect_tree_fixture.h"

using namespace fyr_test;

namespace {

// Builds small effect trees in memory and checks what the scans derive from them: the largest
// particle life, whether an effect ends, how long it lasts and its longest loop. SetUp adds one
// effect to the library that the base fixture provides. The tests hang emitters under it, shape
// their graphs, flags and paths, then read the result. The scans also report how many steps they
// walked, so a test can pin down the cost as well as the value. Several tests change one emitter
// in stages, so the order of their statements matters.
class LifetimesTest : public OwnLibraryTest {
  protected:
    // The wrapper ends this set-up if the base set-up failed fatally, so that fyr__add_effect is
    // not reached with a library that was not made.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OwnLibraryTest::SetUp());
        effect = fyr__add_effect(library, "Fx");
    }
    fyr_effect_descriptor *emitter(const char *name) { return add_particle_emitter(effect, name); }
    fyr_emitter_properties *props(fyr_effect_descriptor *d) { return fyr__get_emitter_properties(d); }
    // Flag and limit go together: with a limit of 0 the emitter is single shot but endless, and a
    // limit of 3 lets it end after three lives.
    void make_single(fyr_effect_descriptor *d, u32 limit) {
        d->option_flags |= FYR_OPTION_SINGLE;
        props(d)->single_shot_limit = limit;
    }
    // A node added the way the library text adds it: unclamped.
    void add_raw_node(fyr_graph *graph, f32 frame, f32 value) {
        // Both handles are put on the node itself, so a huge, infinite or NaN frame reaches the
        // handles too and the scan meets it in every x field of the node.
        fyr_graph_node node = {};
        node.frame = frame;
        node.value = value;
        node.left_x = node.right_x = frame;
        node.left_y = node.right_y = value;
        fyr__add_graph_node(graph, &node);
    }
    fyr_effect_descriptor *effect = nullptr;
};

// The largest life is (base + variation) times the effect's global life: (1000 + 500) * 2 = 3000.
TEST_F(LifetimesTest, LargestLifetimeFromFirstValuesAndGlobalLife) {
    fyr_effect_descriptor *e = emitter("E");
    set_nodes(graph_of(e, FYR_GRAPH_BASE_LIFE), {{0.0f, 1000.0f}});
    set_nodes(graph_of(e, FYR_GRAPH_VARIATION_LIFE), {{0.0f, 500.0f}});
    set_nodes(graph_of(effect, FYR_GRAPH_GLOBAL_LIFE), {{0.0f, 2.0f}});
    // Starts at a value the scan cannot leave by accident: single nodes at frame 0 need no walk,
    // and the count must still be written as 0.
    u32 steps = 99;
    EXPECT_FLOAT_EQ(fyr__scan_emitter_max_life(e, &steps), 3000.0f);
    EXPECT_EQ(steps, 0u);
    // The update returns the same figure as the scan and also stores it in the emitter's max_life,
    // which the scan alone is not shown to do here.
    EXPECT_FLOAT_EQ(fyr__update_emitter_max_life(e), 3000.0f);
    EXPECT_FLOAT_EQ(e->max_life, 3000.0f);

    // An Other Emitter emitter multiplies by the largest factor_life.
    props(e)->emission_type = EmissionType_OtherEmitter;
    // The factor is flat at 1.5, so whichever point is read gives 3000 * 1.5 = 4500.
    set_nodes(graph_of(e, FYR_GRAPH_FACTOR_LIFE), {{0.0f, 1.5f}, {1.0f, 1.5f}});
    EXPECT_FLOAT_EQ(fyr__get_emitter_max_life(e), 4500.0f);
}

TEST_F(LifetimesTest, ScanSamplesEachMillisecondOfTheLongerLifeGraph) {
    fyr_effect_descriptor *e = emitter("E");
    fyr_graph *base = graph_of(e, FYR_GRAPH_BASE_LIFE);
    // Two nodes both at x 0: the last frame counts as 1000 / 60.
    fyr__clear_graph_nodes(base);
    // The nodes share a frame but not a value. The result below is 700, so the second node decides
    // and the 1000 of the first is not picked up.
    fyr__insert_graph_node(base, 0.0f, 1000.0f, 0, 0, 1000, 0, 1000);
    fyr__insert_graph_node(base, 0.0f, 700.0f, 0, 0, 700, 0, 700);
    u32 steps = 0;
    EXPECT_FLOAT_EQ(fyr__scan_emitter_max_life(e, &steps), 700.0f);
    // 1000 / 60 is about 16.67, so the whole milliseconds 0 to 16 lie below it: 17 steps.
    EXPECT_EQ(steps, 17u);

    // A rising life graph: its largest value inside x < 50, times global 2.
    set_nodes(base, {{0.0f, 100.0f}, {50.0f, 300.0f}});
    set_nodes(graph_of(effect, FYR_GRAPH_GLOBAL_LIFE), {{0.0f, 2.0f}});
    f32 life = fyr__scan_emitter_max_life(e, &steps);
    EXPECT_EQ(steps, 50u);
    // The last sample is at x = 49, where the curve stands at 100 + 200 * 49 / 50 = 296, giving
    // about 592 after the global factor. The end value 300 at x = 50 is not sampled.
    EXPECT_NEAR(life, 2.0f * (100.0f + 200.0f * 49.0f / 50.0f), 0.5f);
}

// The walk must stay bounded whatever frame a file supplies. Life is sampled at 0 to 19999, hence
// 20000 steps, while the duration includes both ends, 0 to 20000, hence 20001. A NaN frame gives
// no walk at all.
TEST_F(LifetimesTest, HostileFramesEndTheScansAtTheAxisEnd) {
    struct Case {
        f32 frame;
        u32 life_steps;
        u32 duration_steps;  // step 1
    } cases[] = {
        {1e9f, 20000, 20001},
        {INFINITY, 20000, 20001},
        {NAN, 0, 0},
        {3.0e38f, 20000, 20001},
    };
    for (const Case &c : cases) {
        fyr_effect_descriptor *e = emitter("E");
        // The value is an ordinary 2000, so only the frame is extreme and a non-finite result
        // could come from nowhere else in this node.
        add_raw_node(graph_of(e, FYR_GRAPH_BASE_LIFE), c.frame, 2000.0f);
        u32 steps = 0;
        f32 life = fyr__scan_emitter_max_life(e, &steps);
        EXPECT_EQ(steps, c.life_steps) << c.frame;
        EXPECT_TRUE(std::isfinite(life)) << c.frame;

        // The amount ends at 0 far away: the effect is finite and its
        // estimate walks at most the time axis.
        fyr_graph *amount = graph_of(e, FYR_GRAPH_BASE_AMOUNT);
        // The ordinary first node replaces the default amount; the raw node then supplies the end
        // at 0 that makes the effect finite.
        set_nodes(amount, {{0.0f, 5.0f}});
        add_raw_node(amount, c.frame, 0.0f);
        f32 duration = fyr__scan_effect_duration(effect, 1.0f, &steps);
        EXPECT_EQ(steps, c.duration_steps) << c.frame;
        EXPECT_TRUE(std::isfinite(duration)) << c.frame;
        // With a step of 100 the same axis takes 20000 / 100 + 1 = 201 steps, so the bound is on
        // time and not on the number of steps.
        fyr__scan_effect_duration(effect, 100.0f, &steps);
        EXPECT_EQ(steps, c.duration_steps ? 201u : 0u) << c.frame;

        // The emitter is the effect's only child, so zeroing the count detaches it. Without this
        // the effect would keep a pointer to the freed emitter, and the next case would scan it.
        effect->children.count = 0;
        fyr__free_effect_descriptor(e);
    }
}

// The largest life read at every millisecond the scan covers, one graph
// search per read: what the scan must give exactly.
f32 every_millisecond_life(const fyr_graph *base, const fyr_graph *variation, const fyr_graph *global, u32 steps) {
    // A graph without nodes reads as 0 and is not evaluated. For the global graph this makes the
    // whole product 0.
    auto at = [](const fyr_graph *g, f32 x) { return fyr__get_graph_node_count(g) ? fyr__evaluate_graph_curve(g, x) : 0.0f; };
    f32 result = 0.0f;
    for (u32 x = 0; x < steps; ++x) {
        const f32 l = (at(base, (f32)x) + at(variation, (f32)x)) * at(global, (f32)x);
        // Starting from 0 and skipping non-finite products means that negative lives, infinities
        // and NaN leave the result as it was.
        if (std::isfinite(l) && l > result) result = l;
    }
    return result;
}

// Compares the scan with a plain search over 120 rounds of generated curves. The comparison is
// exact, so a shortcut in the scan that skips a peak or rounds differently shows up.
TEST_F(LifetimesTest, ScanGivesTheLargestOfEveryMillisecond) {
    fyr_effect_descriptor *e = emitter("E");
    fyr_graph *base = graph_of(e, FYR_GRAPH_BASE_LIFE);
    fyr_graph *variation = graph_of(e, FYR_GRAPH_VARIATION_LIFE);
    fyr_graph *global = graph_of(effect, FYR_GRAPH_GLOBAL_LIFE);
    TestRandom random{7};
    // Sorted curves with handles that overshoot, negative stretches, a global
    // life crossing 0, nodes in any order (as unchecked files give) and the
    // odd non-finite value.
    auto fill = [&](fyr_graph *graph, u32 round, f32 scale) {
        // The three graphs are reused in each round, so the nodes of the round before have to go
        // first.
        fyr__clear_graph_nodes(graph);
        const u32 count = 1 + (u32)(random.next() * 6.0f);
        for (u32 n = 0; n < count; ++n) {
            fyr_graph_node node = {};
            // Every third round scatters the frames in any order. In the others, nodes start 900
            // apart with at most 800 added, which keeps them sorted as long as the random number
            // stays within 0 to 1.
            node.frame = round % 3 == 0 ? random.next() * 6000.0f : (f32)n * 900.0f + random.next() * 800.0f;
            // Subtracting 0.5 puts about half of the values below zero, subtracting 0.1 only a
            // few, so both mostly negative and mostly positive curves occur.
            node.value = (random.next() - (round % 4 == 1 ? 0.5f : 0.1f)) * scale;
            node.left_y = node.value + (random.next() - 0.5f) * scale;
            node.right_y = node.value + (random.next() - 0.5f) * scale;
            // Rounds 5, 16, 27 and so on get an infinite handle on the second node, if there is
            // one; rounds 6, 19, 32 and so on get a NaN first value.
            if (round % 11 == 5 && n == 1) node.right_y = INFINITY;
            if (round % 13 == 6 && n == 0) node.value = NAN;
            node.left_x = node.frame;
            node.right_x = node.frame;
            fyr__add_graph_node(graph, &node);
        }
    };
    for (u32 round = 0; round < 120; ++round) {
        // The shifted round numbers move the special cases between the graphs: the infinite handle
        // of pattern 5 reaches the base graph in round 5, the variation in round 4 and the global
        // life in round 3.
        fill(base, round, 3000.0f);
        fill(variation, round + 1, 500.0f);
        fill(global, round + 2, 2.0f);
        u32 steps = 0;
        const f32 life = fyr__scan_emitter_max_life(e, &steps);
        // The reference covers exactly the steps the scan reported, so both look at the same
        // milliseconds.
        EXPECT_EQ(life, every_millisecond_life(base, variation, global, steps)) << "round " << round;
    }
}

TEST_F(LifetimesTest, SettingLifeConstants) {
    fyr_effect_descriptor *e = emitter("E");
    set_nodes(graph_of(e, FYR_GRAPH_BASE_LIFE), {{0.0f, 10.0f}, {300.0f, 20.0f}, {600.0f, 5.0f}});
    // The setter replaces all three nodes with a single one at frame 0 and returns the emitter's
    // new largest life.
    EXPECT_FLOAT_EQ(fyr_SetEmitterBaseLife(e, 2000.0f), 2000.0f);
    fyr_graph *base = graph_of(e, FYR_GRAPH_BASE_LIFE);
    ASSERT_EQ(fyr__get_graph_node_count(base), 1u);
    EXPECT_EQ(fyr__get_graph_node(base, 0)->frame, 0.0f);
    EXPECT_EQ(fyr__get_graph_node(base, 0)->value, 2000.0f);
    EXPECT_EQ(base->range_kind, 8);
    EXPECT_FLOAT_EQ(e->max_life, 2000.0f);
    // The return value is the combined life, 2000 + 500 = 2500, and not the variation that was
    // passed in.
    EXPECT_FLOAT_EQ(fyr_SetEmitterLifeVariation(e, 500.0f), 2500.0f);
    EXPECT_EQ(fyr__get_graph_node(graph_of(e, FYR_GRAPH_VARIATION_LIFE), 0)->value, 500.0f);
}

// Walks one emitter through the ways of being finite. The stages build on each other, so a flag or
// type left over from one would decide the next. An endless effect reports a duration of 0, the
// same as an empty one.
TEST_F(LifetimesTest, FiniteEmittersAndEffects) {
    EXPECT_TRUE(fyr__is_finite_effect(effect));  // no emitters
    EXPECT_EQ(fyr__estimate_effect_duration(effect, 1.0f), 0.0f);

    fyr_effect_descriptor *e = emitter("E");
    EXPECT_FALSE(fyr__is_finite_emitter(e));  // amount ends at 1
    EXPECT_FALSE(fyr__is_finite_effect(effect));
    EXPECT_EQ(fyr__estimate_effect_duration(effect, 1.0f), 0.0f);

    make_single(e, 0);  // single shot without end
    EXPECT_FALSE(fyr__is_finite_emitter(e));
    EXPECT_FALSE(fyr__is_finite_effect(effect));
    EXPECT_EQ(fyr__estimate_effect_duration(effect, 1.0f), 0.0f);

    make_single(e, 3);
    e->delay_spawning = 100.0f;
    EXPECT_TRUE(fyr__is_finite_emitter(e));
    EXPECT_TRUE(fyr__is_finite_effect(effect));
    // Three shots of the default life of 1000, plus the delay of 100, give 3100.
    EXPECT_FLOAT_EQ(fyr__estimate_effect_duration(effect, 1.0f), 1000.0f * 3.0f + 100.0f);

    // A Path emitter that cycles a limited number of times is finite even
    // though its amount ends above 0.
    e->option_flags &= ~FYR_OPTION_SINGLE;
    // The single flag was cleared just before, so that the path's cycle limit alone decides.
    props(e)->emission_type = EmissionType_Path;
    fyr__get_or_add_emitter_path(e);
    fyr_emitter_path *path = fyr__get_emitter_path(e);
    path->path_rotation_range = 1.0f;
    path->maximum_path_cycles = 1;
    EXPECT_TRUE(fyr__is_finite_effect(effect));
    // As with single shots, a limit of 0 cycles means no end.
    path->maximum_path_cycles = 0;
    EXPECT_FALSE(fyr__is_finite_effect(effect));

    // Emitters spawning on others and hidden emitters do not make it endless.
    props(e)->emission_type = EmissionType_OtherEmitter;
    EXPECT_TRUE(fyr__is_finite_effect(effect));
    // Back to a type that is endless with the default amount, so the next result comes from the
    // hidden flag alone.
    props(e)->emission_type = EmissionType_Point;
    e->option_flags |= FYR_OPTION_HIDDEN;
    EXPECT_TRUE(fyr__is_finite_effect(effect));
    e->option_flags &= ~FYR_OPTION_HIDDEN;
    set_nodes(graph_of(e, FYR_GRAPH_BASE_AMOUNT), {{0.0f, 4.0f}, {100.0f, 0.0f}});
    EXPECT_TRUE(fyr__is_finite_emitter(e));
    EXPECT_TRUE(fyr__is_finite_effect(effect));
}

TEST_F(LifetimesTest, DurationFollowsTheAmountGraph) {
    fyr_effect_descriptor *e = emitter("E");
    // Amount falls linearly from 10 to 0 at 500 ms; life 1000.
    set_nodes(graph_of(e, FYR_GRAPH_BASE_AMOUNT), {{0.0f, 10.0f}, {500.0f, 0.0f}});
    // At step 1 the last time with an amount above 0 is 499, and the particle born then lives
    // 1000: 1499. At step 10 the last such time is 490, giving 1490.
    EXPECT_NEAR(fyr__estimate_effect_duration(effect, 1.0f), 1499.0f, 0.01f);
    EXPECT_NEAR(fyr__estimate_effect_duration(effect, 10.0f), 1490.0f, 0.01f);
    EXPECT_NEAR(fyr__estimate_effect_duration(effect, 0.25f), 1499.0f, 0.01f);  // below 1 counts as 1
    EXPECT_NEAR(fyr__estimate_effect_duration(effect, NAN), 1499.0f, 0.01f);
    EXPECT_NEAR(fyr__estimate_effect_duration(effect, INFINITY), 1000.0f, 0.01f);  // only t = 0
    e->delay_spawning = 50.0f;
    EXPECT_NEAR(fyr__estimate_effect_duration(effect, 1.0f), 1549.0f, 0.01f);
    // The effect's global life scales lifetimes at the effect's own time.
    set_nodes(graph_of(effect, FYR_GRAPH_GLOBAL_LIFE), {{0.0f, 0.5f}});
    // The delay of 50 moves the last birth to 549, and the halved life adds 500.
    EXPECT_NEAR(fyr__estimate_effect_duration(effect, 1.0f), 500.0f + 549.0f, 0.01f);
}

TEST_F(LifetimesTest, ChainsOfSpawningEmittersResolveInPasses) {
    // Listed last to first, so that each pass settles one more link.
    fyr_effect_descriptor *e3 = emitter("E3");
    fyr_effect_descriptor *e2 = emitter("E2");
    fyr_effect_descriptor *e1 = emitter("E1");
    set_nodes(graph_of(e1, FYR_GRAPH_BASE_AMOUNT), {{0.0f, 10.0f}, {500.0f, 0.0f}});
    set_nodes(graph_of(e2, FYR_GRAPH_BASE_LIFE), {{0.0f, 200.0f}});
    set_nodes(graph_of(e3, FYR_GRAPH_BASE_LIFE), {{0.0f, 300.0f}});
    props(e2)->emission_type = EmissionType_OtherEmitter;
    props(e2)->paired_emitter_hash = e1->path_hash;
    props(e3)->emission_type = EmissionType_OtherEmitter;
    props(e3)->paired_emitter_hash = e2->path_hash;
    ASSERT_NE(e1->path_hash, 0u);
    // The first emitter ends at 1499; the second adds its life of 200 and the third its 300,
    // giving 1999. The reversed listing means that a single pass in list order could not settle
    // this.
    EXPECT_NEAR(fyr__estimate_effect_duration(effect, 1.0f), 1499.0f + 200.0f + 300.0f, 0.01f);

    // A partner outside the effect is not followed.
    fyr_effect_descriptor *other = fyr__add_effect(library, "Other");
    fyr_effect_descriptor *outside = add_particle_emitter(other, "X");
    // The outside partner runs far longer than the effect, so following it would be obvious. The
    // result is 1499 + 200 = 1699: the third emitter's own 300 is not added either.
    set_nodes(graph_of(outside, FYR_GRAPH_BASE_AMOUNT), {{0.0f, 10.0f}, {5000.0f, 0.0f}});
    props(e3)->paired_emitter_hash = outside->path_hash;
    EXPECT_NEAR(fyr__estimate_effect_duration(effect, 1.0f), 1699.0f, 0.01f);
}

// The search covers the item and everything beneath it, sub-effects included. From the effect it
// finds 500 two levels down; from the first emitter, which has no children, only its own 300.
TEST_F(LifetimesTest, LongestLoopOfATree) {
    fyr_effect_descriptor *e = emitter("E");
    effect->loop_length = 100.0f;
    e->loop_length = 300.0f;
    fyr_effect_descriptor *sub = fyr_CreateEffectDescriptor(FYR_DESCRIPTOR_EFFECT);
    fyr__set_descriptor_name(sub, "Sub");
    fyr__add_sub_effect(effect, sub);
    fyr_effect_descriptor *deep = add_particle_emitter(sub, "Deep");
    deep->loop_length = 500.0f;
    EXPECT_EQ(fyr__get_max_loop_length(effect), 500.0f);
    EXPECT_EQ(fyr__get_max_loop_length(e), 300.0f);
}

}  // namespace
