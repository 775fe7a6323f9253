// Ribbons without workers: static ribbons sampled along their emitter's path
// (segment blocks, over-length words, short paths and segment counts), the
// ribbons started at every tick length, single-shot restarts and deaths,
// ribbon ids, colour words and image frames, hiding, emitters of stopped
// effects, the room the renderer's buffers leave, and the transfer sizes of a
// tick.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "effect_tree_fixture.h"
#include "sparkweave/sparkweave.h"

namespace {

using fyr_test::graph_of;
using fyr_test::set_nodes;

// One tick of the ribbon phases as the stage update runs them: the effects'
// own update, the bucket jobs, the control and age jobs, with the folds in
// between; then the buffers flip.
void ribbon_tick(fyr_stage *s, f64 ms) {
    s->step = ms < 240.0 ? ms : 240.0;
    s->step_seconds = ms / 1000.0;
    const u32 current = s->current_buffer & 1u;
    s->flags &= ~FYR_STAGE_HAS_RIBBONS;
    s->ribbon_count = 0;
    fyr__reset_ribbon_buffer_requirements(s);
    fyr_vector *effects = &s->effect_lists[current];
    for (u32 i = 0; i < effects->count; ++i) {
        const u32 index = fyr__vector_at<fyr_effect_list_entry>(effects, i)->effect_index;
        fyr__update_effect(s, index);
        fyr__get_effect_state(s, index)->active_emitters = 0;
    }
    const u32 buckets = fyr__storage_map_size(&s->ribbon_buckets);
    std::vector<fyr_ribbon_bucket_job> jobs(buckets);
    for (u32 i = 0; i < buckets; ++i) {
        memset(&jobs[i], 0, sizeof(jobs[i]));
        jobs[i].random = s->update_random;
        jobs[i].stage = s;
        jobs[i].bucket = fyr__storage_map_at<fyr_ribbon_bucket>(&s->ribbon_buckets, i);
        fyr__update_ribbon_bucket_emitters(&s->work_queue, &jobs[i]);
    }
    fyr__finish_ribbon_bucket_jobs(s);
    fyr__random_step(&s->update_random);
    std::vector<fyr_ribbon_control_job> controls(buckets);
    for (u32 i = 0; i < buckets; ++i) {
        memset(&controls[i], 0, sizeof(controls[i]));
        controls[i].stage = s;
        controls[i].bucket = fyr__storage_map_at<fyr_ribbon_bucket>(&s->ribbon_buckets, i);
        fyr__control_ribbons(&s->work_queue, &controls[i]);
    }
    for (u32 i = 0; i < buckets; ++i) fyr__control_ribbons_ages(&s->work_queue, &controls[i]);
    fyr__finish_ribbon_age_jobs(s);
    fyr__update_ribbon_buffer_requirements(s);
    fyr__vector_copy<fyr_effect_list_entry>(&s->effect_lists[current ^ 1u], effects);
    s->current_buffer = current ^ 1u;
}

class RibbonTest : public fyr_test::OwnLibraryTest {
  protected:
    fyr_stage *make_stage(u32 max_segments = 32678, u32 max_ribbons = 1000) {
        fyr_stage_info info;
        fyr_CreateStageInfo(&info, 0);
        info.max_effects = 16;
        info.max_ribbon_segments = max_segments;
        info.max_ribbons = max_ribbons;
        fyr_stage *s = keep_stage(&info);
        if (s) fyr_SetStageSeed(s, 77);
        return s;
    }

    // An enabled static path ribbon emitter with the given segment count and
    // path nodes.
    fyr_effect_descriptor *ribbon(fyr_effect_descriptor *effect, u32 segments, std::vector<fyr_path_node> nodes,
                                  u32 options = 0) {
        fyr_effect_descriptor *d = fyr__add_emitter(effect, "Ribbon");
        d->option_flags |= FYR_OPTION_ENABLED | options;
        fyr_ribbon_settings *settings = fyr__get_ribbon_settings(d);
        settings->ribbon_segment_count = segments;
        settings->applied_segment_count = segments;
        fyr_emitter_path *path = fyr__get_emitter_path(d);
        path->nodes.count = 0;
        for (const fyr_path_node &n : nodes) fyr__vector_push_back<fyr_path_node>(&path->nodes, n);
        fyr__rebuild_path_nodes(path);
        return d;
    }

    // A single-shot emitter that starts `count` ribbons in its first tick,
    // each living `life` ms.
    static void single_shot(fyr_effect_descriptor *d, u32 count, f32 life, u32 limit = 0) {
        d->option_flags |= FYR_OPTION_SINGLE;
        fyr_emitter_properties *p = fyr__get_emitter_properties(d);
        p->spawn_amount = count;
        p->spawn_amount_variation = 0;
        p->single_shot_limit = limit;
        set_nodes(graph_of(d, FYR_GRAPH_BASE_LIFE), {{0.0f, life}});
    }

    fyr_ribbon_bucket *bucket(fyr_stage *s, u64 key) { return fyr__get_ribbon_bucket(s, key); }
    fyr_ribbon_emitter_state *emitter(fyr_stage *s, u32 i) { return fyr__get_ribbon_emitter_state(s, i); }
    std::vector<u32> live_list(fyr_stage *s, u32 i) {
        const fyr_vector *l = &emitter(s, i)->ribbon_lists[s->current_buffer & 1u];
        return std::vector<u32>(fyr__vector_data<u32>(l), fyr__vector_data<u32>(l) + l->count);
    }

};

const std::vector<fyr_path_node> kFourNodes = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 3, 1}};

// ---------------------------------------------------------------------------
// Segment blocks

TEST_F(RibbonTest, StaticRibbonSamplesTheCurveFromStartToEndAndNoFurther) {
    fyr_effect_descriptor *effect = fyr__add_effect(library, "E");
    fyr_effect_descriptor *d = ribbon(effect, 4, kFourNodes);
    single_shot(d, 2, 500.0f);
    // Over-length ramps, so that the sample positions show in the words.
    set_nodes(graph_of(d, FYR_GRAPH_OVERLENGTH_INTENSITY), {{0.0f, 0.0f}, {1.0f, 1.0f}});
    set_nodes(graph_of(d, FYR_GRAPH_OVERLENGTH_GRADIENT_MAP), {{0.0f, 1.0f}, {1.0f, 0.0f}});
    set_nodes(graph_of(d, FYR_GRAPH_OVERLENGTH_CURVED_ALPHA), {{0.0f, 0.0f}, {1.0f, 1.0f}});
    set_nodes(graph_of(d, FYR_GRAPH_OVERLENGTH_ALPHA_SHARPNESS), {{0.0f, 0.25f}, {1.0f, 0.75f}});

    // A node past the last one would poison the curve: 0 x NaN is NaN.
    fyr_emitter_path *path = fyr__get_emitter_path(d);
    ASSERT_GT(path->points.capacity, 4u);
    path->point_arrays.x[4] = path->point_arrays.y[4] = path->point_arrays.z[4] = NAN;

    fyr_stage *s = make_stage();
    ASSERT_GE(fyr_AddEffectToStage(s, effect), 0);
    ribbon_tick(s, 16.0);

    fyr_ribbon_bucket *b = bucket(s, 4);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->segments.count, 4u);
    const fyr_ribbon_segment *g = fyr__vector_data<fyr_ribbon_segment>(&b->segments);
    const f32 *x = path->point_arrays.x, *y = path->point_arrays.y, *z = path->point_arrays.z;
    const f32 parameters[4] = {0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f};
    for (u32 k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const fyr_vec3 expected = fyr__catmull_rom_3d({x[0], y[0], z[0]}, {x[1], y[1], z[1]}, {x[2], y[2], z[2]},
                                                      {x[3], y[3], z[3]}, parameters[k]);
        EXPECT_NEAR(g[k].position[0], expected.x, 1e-5f);
        EXPECT_NEAR(g[k].position[1], expected.y, 1e-5f);
        EXPECT_NEAR(g[k].position[2], expected.z, 1e-5f);
        // Over-length values at k / 4, not k / 3.
        const f32 at = (f32)k / 4.0f;
        const u32 intensity = (u32)(fyr__evaluate_easing_graph(graph_of(d, FYR_GRAPH_OVERLENGTH_INTENSITY), at) * 255.9921875f);
        const u32 gradient = (u32)(fyr__evaluate_easing_graph(graph_of(d, FYR_GRAPH_OVERLENGTH_GRADIENT_MAP), at) * 255.9921875f);
        const u32 curved = (u32)(fyr__evaluate_easing_graph(graph_of(d, FYR_GRAPH_OVERLENGTH_CURVED_ALPHA), at) * 65535.0f);
        const u32 sharp = (u32)(fyr__evaluate_easing_graph(graph_of(d, FYR_GRAPH_OVERLENGTH_ALPHA_SHARPNESS), at) * 65535.0f);
        EXPECT_EQ(g[k].intensity_gradient, intensity | gradient << 16);
        EXPECT_EQ(g[k].alpha_sharpness, curved | sharp << 16);
    }
    // The last point is the curve's end, node 2, exactly.
    EXPECT_EQ(g[3].position[0], 2.0f);
    EXPECT_EQ(g[3].position[1], 1.0f);
    EXPECT_EQ(g[3].position[2], 0.0f);
    EXPECT_EQ(g[3].intensity_gradient & 0xFFFFu, (u32)(0.75f * 255.9921875f));

    // Both ribbons share the block; the geometry counts know its length.
    EXPECT_EQ(b->geometry.indices_per_ribbon, 4u * 12u);
    const u32 *start = fyr__storage_map_get<u32>(&b->path_map, d->emitter_path_index);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(*start, 0u);
    EXPECT_EQ(emitter(s, 0)->live_ribbon_count, 2u);
    for (u32 slot : live_list(s, 0)) EXPECT_EQ(b->ribbons.instances[slot].first_segment, 0u);
}

TEST_F(RibbonTest, SegmentBlockIsExactlyAsLongAsTheSegmentsWrittenOrNotBuiltAtAll) {
    struct Case {
        u32 nodes;
        u32 segments;
        bool built;
    };
    const Case cases[] = {
        {4, 0, false}, {4, 1, false},  // no step between points
        {3, 4, false}, {2, 8, false},  // no curve
        {4, 2, true},  {6, 5, true},   // a last partial group of four
        {5, 7, true},  {9, 16, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.nodes << " nodes, " << c.segments << " segments");
        std::vector<fyr_path_node> nodes;
        for (u32 i = 0; i < c.nodes; ++i) nodes.push_back({(f32)i, (f32)(i * i), 0.5f * (f32)i});
        fyr_effect_descriptor *effect = fyr__add_effect(library, "E");
        fyr_effect_descriptor *d = ribbon(effect, c.segments, nodes);
        single_shot(d, 1, 500.0f);
        fyr_stage *s = make_stage();
        ASSERT_GE(fyr_AddEffectToStage(s, effect), 0);
        ribbon_tick(s, 16.0);

        fyr_ribbon_bucket *b = bucket(s, c.segments);
        ASSERT_NE(b, nullptr);
        if (!c.built) {
            EXPECT_EQ(b->segments.count, 0u);
            EXPECT_EQ(b->live_count, 0u);
            EXPECT_EQ(emitter(s, 0)->segment_block_start, FYR_INVALID_INDEX);
            continue;
        }
        ASSERT_EQ(b->segments.count, c.segments);
        const fyr_ribbon_segment *g = fyr__vector_data<fyr_ribbon_segment>(&b->segments);
        const fyr_path_node first = nodes[1], last = nodes[c.nodes - 2];
        EXPECT_FLOAT_EQ(g[0].position[0], first.x);
        EXPECT_FLOAT_EQ(g[0].position[1], first.y);
        EXPECT_FLOAT_EQ(g[c.segments - 1].position[0], last.x);
        EXPECT_FLOAT_EQ(g[c.segments - 1].position[1], last.y);
        EXPECT_FLOAT_EQ(g[c.segments - 1].position[2], last.z);
        EXPECT_EQ(b->live_count, 1u);
    }
}

TEST_F(RibbonTest, EmittersOnOnePathShareTheBlockThroughThePathMap) {
    fyr_effect_descriptor *effect = fyr__add_effect(library, "E");
    fyr_effect_descriptor *d = ribbon(effect, 8, kFourNodes);
    single_shot(d, 1, 5000.0f);
    fyr_stage *s = make_stage();
    ASSERT_GE(fyr_AddEffectToStage(s, effect), 0);
    ribbon_tick(s, 16.0);
    // A second instance of the effect finds the block of its path.
    ASSERT_GE(fyr_AddEffectToStage(s, effect), 0);
    EXPECT_EQ(emitter(s, 1)->segment_block_start, 0u);
    ribbon_tick(s, 16.0);
    fyr_ribbon_bucket *b = bucket(s, 8);
    EXPECT_EQ(b->segments.count, 8u);
    EXPECT_EQ(b->live_count, 2u);
}

// ---------------------------------------------------------------------------
// Spawn timing

// A ribbon emitter's rate in ribbons per second, the tick lengths (ms) of a
// run, cycled, and the ribbons its first ticks start when they are fixed.
struct RibbonRateCase {
    const char *what;
    f32 per_second;
    std::vector<f64> ticks;
    std::vector<u32> first_ticks;
};

const RibbonRateCase kRibbonRateCases[] = {
    // Due at 16 ms (the second tick's start), then every 27.03 ms.
    {"37/s at 16 ms", 37.0f, {16.0}, {0, 1, 1, 0, 1}},
    {"37/s at 8 ms", 37.0f, {8.0}, {}},
    {"2.5/s at 33 ms", 2.5f, {33.0}, {}},
    {"37/s at changing tick lengths", 37.0f, {10.0, 22.0, 16.0, 13.0, 33.0}, {}},
    // Whole amounts per tick: one fewer in the first tick, then the amount.
    {"2 per tick", 125.0f, {16.0}, {1, 2, 2, 2, 2}},
    {"3 per tick", 375.0f, {8.0}, {2, 3, 3, 3}},
    // Below one per tick: nothing in the first tick, the first at the start
    // of the second, then one interval apart.
    {"0.3 per tick", 18.75f, {16.0}, {0, 1, 0, 0, 1, 0, 0, 1}},
};

TEST_F(RibbonTest, RibbonsStartedKeepExactTimeAtEveryTickLength) {
    // Over every run of ticks in 10 s the ribbons started are the rate times
    // the run's length, within one ribbon, whatever the tick length.
    for (const RibbonRateCase &c : kRibbonRateCases) {
        SCOPED_TRACE(c.what);
        fyr_effect_descriptor *effect = fyr__add_effect(library, "E");
        fyr_effect_descriptor *d = ribbon(effect, 4, kFourNodes);
        set_nodes(graph_of(d, FYR_GRAPH_BASE_AMOUNT), {{0.0f, c.per_second}});
        set_nodes(graph_of(d, FYR_GRAPH_BASE_LIFE), {{0.0f, 50.0f}});  // slots are reused
        fyr_stage *s = make_stage();
        ASSERT_GE(fyr_AddEffectToStage(s, effect), 0);

        std::vector<f64> times{0.0};
        std::vector<u32> counts{0};  // ribbons started by the end of each tick
        for (u32 tick = 0; times.back() < 10000.0; ++tick) {
            const f64 step = c.ticks[tick % c.ticks.size()];
            ribbon_tick(s, step);
            times.push_back(times.back() + step);
            counts.push_back(s->ribbon_id_counter);
        }
        for (size_t t = 0; t < c.first_ticks.size(); ++t)
            EXPECT_EQ(counts[t + 1] - counts[t], c.first_ticks[t]) << "tick " << t + 1;

        const f64 rate = (f64)c.per_second / 1000.0;
        EXPECT_NEAR((f64)counts.back(), rate * times.back(), 1.0);
        f64 worst = 0.0;
        size_t worst_i = 0, worst_j = 0;
        for (size_t i = 0; i < times.size(); ++i)
            for (size_t j = i + 1; j < times.size(); ++j) {
                const f64 off = std::fabs((f64)(counts[j] - counts[i]) - rate * (times[j] - times[i]));
                if (off > worst) worst = off, worst_i = i, worst_j = j;
            }
        EXPECT_LE(worst, 1.0 + 1e-9) << "ticks " << worst_i << " to " << worst_j << " started "
                                     << counts[worst_j] - counts[worst_i] << " in "
                                     << times[worst_j] - times[worst_i] << " ms";
    }
}

// ---------------------------------------------------------------------------
// Ages, loops and deaths

TEST_F(RibbonTest, SingleShotLimitRestartsTheAgeAndLetsTheRibbonDieAtTheLastExpiry) {
    struct Case {
        u32 limit;
        u32 expiries_survived;  // expiries after which the ribbon still lives
    };
    // Life 100 ms, ticks of 40 ms: expiries at ticks 3, 6, 9, ...
    const Case cases[] = {{1, 0}, {2, 1}, {3, 2}, {0, 5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "limit " << c.limit);
        fyr_effect_descriptor *effect = fyr__add_effect(library, "E");
        fyr_effect_descriptor *d = ribbon(effect, 4, kFourNodes);
        single_shot(d, 1, 100.0f, c.limit);
        fyr_stage *s = make_stage();
        ASSERT_GE(fyr_AddEffectToStage(s, effect), 0);
        fyr_ribbon_bucket *b = bucket(s, 4);

        const u32 ticks = 3 * (c.expiries_survived + 1);
        for (u32 t = 1; t <= ticks; ++t) {
            ribbon_tick(s, 40.0);
            if (t < ticks) {
                ASSERT_EQ(b->live_count, 1u) << "tick " << t;
                const u32 slot = live_list(s, 0)[0];
                EXPECT_EQ(b->ribbons.loop_count[slot], t / 3) << "tick " << t;
                EXPECT_NEAR(b->ribbons.age[slot], 40.0f * (f32)(t % 3), 1e-3f) << "tick " << t;
            }
        }
        if (c.limit == 0) {
            EXPECT_EQ(b->live_count, 1u);  // no end
        } else {
            EXPECT_EQ(b->live_count, 0u);
            EXPECT_EQ(emitter(s, 0)->live_ribbon_count, 0u);
            EXPECT_TRUE(live_list(s, 0).empty());
            EXPECT_EQ(b->ribbons.instances[0].flags & FYR_RIBBON_INSTANCE_ALIVE, 0u);
            ASSERT_EQ(b->free_slots.count, 1u);
            EXPECT_EQ(fyr__vector_data<u32>(&b->free_slots)[0], 0u);
        }
        // A single shot starts its ribbons once.
        EXPECT_NE(emitter(s, 0)->runtime_flags & FYR_EMITTER_SINGLE_DONE, 0u);
        EXPECT_EQ(b->ribbon_buffer.count, 1u);
    }
}

TEST_F(RibbonTest, RibbonIdsAreUniqueForTheStagesLifeWhileSlotsAreReused) {
    fyr_effect_descriptor *effect = fyr__add_effect(library, "E");
    fyr_effect_descriptor *d = ribbon(effect, 4, kFourNodes);
    // 100 ribbons a second, 60 ms life: slots are freed and reused.
    set_nodes(graph_of(d, FYR_GRAPH_BASE_AMOUNT), {{0.0f, 100.0f}});
    set_nodes(graph_of(d, FYR_GRAPH_BASE_LIFE), {{0.0f, 60.0f}});
    fyr_stage *s = make_stage();
    ASSERT_GE(fyr_AddEffectToStage(s, effect), 0);
    fyr_ribbon_bucket *b = bucket(s, 4);

    std::set<u32> seen;
    u32 made = 0;
    u32 previous_max = 0;
    for (u32 t = 0; t < 30; ++t) {
        ribbon_tick(s, 40.0);
        for (u32 slot : live_list(s, 0)) {
            const u32 id = b->ribbons.ribbon_id[slot];
            ASSERT_NE(id, FYR_RIBBON_ID_PENDING);
            if (seen.insert(id).second) {
                ++made;
                EXPECT_GE(id, previous_max);  // new ids only grow
                previous_max = id;
            }
        }
    }
    EXPECT_GT(made, 30u);
    EXPECT_LT(b->ribbon_buffer.count, made);  // slots were reused, ids were not
    EXPECT_EQ(*seen.rbegin() + 1, s->ribbon_id_counter);
}

// ---------------------------------------------------------------------------
// Colour words and image frames

TEST_F(RibbonTest, ReversedLoopingFramesCountDownAndHiddenRibbonsKeepAgeing) {
    fyr_image_record image;
    memset(&image, 0, sizeof(image));
    image.frame_count = 4.0f;
    image.first_shape_index = 100;

    fyr_effect_descriptor *effect = fyr__add_effect(library, "E");
    fyr_effect_descriptor *d = ribbon(effect, 4, kFourNodes,
                                      FYR_OPTION_IMAGE_ANIMATE | FYR_OPTION_IMAGE_REVERSE_ANIMATION | FYR_OPTION_SOLO_MARK);
    single_shot(d, 1, 10000.0f);
    d->image = &image;
    d->image_end_frame = 3.0f;
    fyr__get_emitter_properties(d)->image_frame_rate = 10.0f;  // one frame per 100 ms tick
    set_nodes(graph_of(d, FYR_GRAPH_OVERTIME_INTENSITY), {{0.0f, 2.0f}, {1.0f, 0.0f}});

    fyr_stage *s = make_stage();
    ASSERT_GE(fyr_AddEffectToStage(s, effect), 0);
    fyr_ribbon_bucket *b = bucket(s, 4);
    std::vector<u32> shown;
    for (u32 t = 0; t < 9; ++t) {
        ribbon_tick(s, 100.0);
        ASSERT_EQ(b->live_count, 1u);
        const fyr_ribbon_instance &r = b->ribbons.instances[live_list(s, 0)[0]];
        shown.push_back((r.image_frame & 0x1FFFu) - 100u);
        EXPECT_EQ(r.intensity_gradient, 0u);  // hidden by solo
        EXPECT_NEAR(r.normalised_age, 0.01f * (f32)(t + 1), 1e-5f);
    }
    EXPECT_EQ(shown, (std::vector<u32>{2, 1, 0, 3, 2, 1, 0, 3, 2}));
}

TEST_F(RibbonTest, ColourWordsFollowTheOverTimeGraphsAtTheRibbonsAge) {
    fyr_effect_descriptor *effect = fyr__add_effect(library, "E");
    fyr_effect_descriptor *d = ribbon(effect, 4, kFourNodes);
    single_shot(d, 1, 1000.0f);
    set_nodes(graph_of(d, FYR_GRAPH_OVERTIME_INTENSITY), {{0.0f, 2.0f}, {1.0f, 0.0f}});
    set_nodes(graph_of(d, FYR_GRAPH_OVERTIME_GRADIENT_MAPPER), {{0.0f, 0.0f}, {1.0f, 1.0f}});
    fyr_stage *s = make_stage();
    ASSERT_GE(fyr_AddEffectToStage(s, effect), 0);
    fyr_ribbon_bucket *b = bucket(s, 4);
    ribbon_tick(s, 100.0);  // created, then aged to 100 ms
    ribbon_tick(s, 100.0);  // controlled at 100 ms
    const u32 slot = live_list(s, 0)[0];
    const f32 t = 0.1f;
    const u32 intensity = (u32)(fyr__evaluate_easing_graph(graph_of(d, FYR_GRAPH_OVERTIME_INTENSITY), t) * 255.9921875f);
    const u32 gradient = (u32)(fyr__evaluate_easing_graph(graph_of(d, FYR_GRAPH_OVERTIME_GRADIENT_MAPPER), t) * 255.9921875f);
    EXPECT_EQ(b->ribbons.instances[slot].intensity_gradient, intensity | gradient << 16);
    EXPECT_GT(intensity, 255u);  // values above 1 keep their scale
}

// ---------------------------------------------------------------------------
// Emitters whose effect stops

TEST_F(RibbonTest, EmitterOfAStoppedEffectLetsItsRibbonsDieAndIsThenFreed) {
    fyr_effect_descriptor *effect = fyr__add_effect(library, "E");
    fyr_effect_descriptor *d = ribbon(effect, 4, kFourNodes);
    single_shot(d, 3, 200.0f, 1);  // one run each
    fyr_stage *s = make_stage();
    const i32 index = fyr_AddEffectToStage(s, effect);
    ASSERT_GE(index, 0);
    fyr_ribbon_bucket *b = bucket(s, 4);
    ribbon_tick(s, 50.0);
    ASSERT_EQ(b->live_count, 3u);

    fyr__get_effect_state(s, (u32)index)->state_flags |= FYR_EFFECT_STATE_STOPPING;
    for (u32 t = 0; t < 3; ++t) {
        ribbon_tick(s, 50.0);
        EXPECT_EQ(b->live_count, 3u);
        EXPECT_EQ(s->free_ribbon_emitter_states.count, 0u);
        EXPECT_NEAR(b->ribbons.age[0], 50.0f * (f32)(t + 2), 1e-3f);
    }
    // The effect's slot may go to another effect meanwhile: the emitter no
    // longer reads it.
    fyr__get_effect_state(s, (u32)index)->state_flags = 0;
    ribbon_tick(s, 50.0);  // 250 ms: the ribbons die
    EXPECT_EQ(b->live_count, 0u);
    EXPECT_EQ(b->free_slots.count, 3u);
    EXPECT_EQ(b->ribbon_buffer.count, 3u);
    ribbon_tick(s, 50.0);  // then the emitter ends
    ASSERT_EQ(s->free_ribbon_emitter_states.count, 1u);
    EXPECT_EQ(fyr__vector_data<u32>(&s->free_ribbon_emitter_states)[0], 0u);
    ASSERT_EQ(s->free_ribbon_records.count, 1u);
    EXPECT_EQ(b->emitter_lists[s->current_buffer & 1u].count, 0u);
    EXPECT_EQ(b->ribbon_buffer.count, 3u);  // no new ribbons were started
}

TEST_F(RibbonTest, EmitterWaitingForItsDelayKeepsItsEffectAliveAndSpawnsNothing) {
    fyr_effect_descriptor *effect = fyr__add_effect(library, "E");
    fyr_effect_descriptor *d = ribbon(effect, 4, kFourNodes);
    single_shot(d, 1, 1000.0f);
    d->delay_spawning = 250.0f;
    fyr_stage *s = make_stage();
    const i32 index = fyr_AddEffectToStage(s, effect);
    for (u32 t = 0; t < 2; ++t) {
        ribbon_tick(s, 100.0);
        EXPECT_EQ(fyr__get_effect_state(s, (u32)index)->active_emitters, 1u);
        EXPECT_EQ(bucket(s, 4)->live_count, 0u);
    }
    ribbon_tick(s, 100.0);  // effect age 300 ms
    EXPECT_EQ(bucket(s, 4)->live_count, 1u);
}

// ---------------------------------------------------------------------------
// Room and sizes

TEST_F(RibbonTest, NewRibbonsStopWhereTheRenderersBuffersEnd) {
    struct Case {
        u32 max_segments;
        u32 max_ribbons;
        u32 ribbons;  // slots the bucket ends with
    };
    // 4 segments per ribbon, one block of 4: geometry and blocks each fit the
    // segment capacity, the slots fit the ribbon capacity.
    const Case cases[] = {{12, 1000, 3}, {40, 1000, 10}, {1000, 5, 5}, {3, 1000, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.max_segments << " segments, " << c.max_ribbons << " ribbons");
        fyr_effect_descriptor *effect = fyr__add_effect(library, "E");
        fyr_effect_descriptor *d = ribbon(effect, 4, kFourNodes);
        set_nodes(graph_of(d, FYR_GRAPH_BASE_AMOUNT), {{0.0f, 1000.0f}});
        set_nodes(graph_of(d, FYR_GRAPH_BASE_LIFE), {{0.0f, 100000.0f}});
        fyr_stage *s = make_stage(c.max_segments, c.max_ribbons);
        ASSERT_GE(fyr_AddEffectToStage(s, effect), 0);
        fyr_ribbon_bucket *b = bucket(s, 4);
        for (u32 t = 0; t < 20; ++t) {
            ribbon_tick(s, 50.0);
            EXPECT_LE(s->ribbon_vertex_total, b->geometry.vertices_per_segment * c.max_segments);
            EXPECT_LE(b->ribbon_buffer.count * 4u, c.max_segments);
            EXPECT_LE(b->segments.count, c.max_segments);
        }
        EXPECT_EQ(b->ribbon_buffer.count, c.ribbons);
        EXPECT_EQ(s->ribbon_count, c.ribbons);
        EXPECT_EQ(s->ribbon_vertex_total, c.ribbons * 4u * b->geometry.vertices_per_segment);
    }
}

TEST_F(RibbonTest, TransferSizesCountTouchedRibbonsAndEveryEmitterRecord) {
    fyr_effect_descriptor *effect = fyr__add_effect(library, "E");
    fyr_effect_descriptor *idle = ribbon(effect, 4, kFourNodes);
    single_shot(idle, 1, 1000.0f);
    idle->delay_spawning = 100000.0f;  // never spawns
    fyr_effect_descriptor *other = ribbon(effect, 8, kFourNodes);
    single_shot(other, 1, 1000.0f);
    other->delay_spawning = 100000.0f;
    fyr_stage *s = make_stage();
    ASSERT_GE(fyr_AddEffectToStage(s, effect), 0);

    // No live ribbon anywhere: only the two 80-byte emitter records.
    ribbon_tick(s, 16.0);
    EXPECT_EQ(s->ribbon_transfer_sizes[0], 0u);
    EXPECT_EQ(s->ribbon_transfer_sizes[1], 0u);
    EXPECT_EQ(s->ribbon_transfer_sizes[2], 2u * 80u);
    EXPECT_EQ(s->ribbon_count, 0u);
    EXPECT_EQ(s->ribbon_vertex_total, 0u);
    EXPECT_EQ(s->flags & FYR_STAGE_HAS_RIBBONS, 0u);

    // A second effect with three live ribbons in the 8-segment bucket.
    fyr_effect_descriptor *live_effect = fyr__add_effect(library, "F");
    fyr_effect_descriptor *live = ribbon(live_effect, 8, kFourNodes);
    single_shot(live, 3, 1000.0f);
    ASSERT_GE(fyr_AddEffectToStage(s, live_effect), 0);
    ribbon_tick(s, 16.0);
    EXPECT_EQ(s->ribbon_transfer_sizes[0], 8u * 32u);
    EXPECT_EQ(s->ribbon_transfer_sizes[1], 3u * 64u);
    EXPECT_EQ(s->ribbon_transfer_sizes[2], 3u * 80u);
    EXPECT_EQ(s->ribbon_count, 3u);
    EXPECT_EQ(s->ribbon_vertex_total, 3u * 8u * 4u);
    EXPECT_NE(s->flags & FYR_STAGE_HAS_RIBBONS, 0u);
}

TEST_F(RibbonTest, RelativeRibbonsStartAtTheOriginWithTheUnrotatedRotation) {
    fyr_effect_descriptor *effect = fyr__add_effect(library, "E");
    fyr_effect_descriptor *d = ribbon(effect, 4, kFourNodes, FYR_OPTION_RELATIVE_POSITION);
    single_shot(d, 1, 1000.0f);
    set_nodes(fyr__get_transform_graph(effect, 0), {{0.0f, 1.0f}});  // the effect rolls
    fyr_stage *s = make_stage();
    const i32 index = fyr_AddEffectToStage(s, effect);
    ASSERT_GE(index, 0);
    fyr_SetEffectPosition(s, (u32)index, {5.0f, 6.0f, 7.0f});
    ribbon_tick(s, 16.0);
    const fyr_ribbon_instance &r = bucket(s, 4)->ribbons.instances[0];
    EXPECT_EQ(r.start[0], 0.0f);
    EXPECT_EQ(r.start[1], 0.0f);
    EXPECT_EQ(r.start[2], 0.0f);
    EXPECT_EQ(r.flags, FYR_RIBBON_INSTANCE_ALIVE | FYR_RIBBON_INSTANCE_RELATIVE);
    EXPECT_EQ(r.rotation, 0x7FFF000000000000ull);  // the path's zero range: identity
    // The emitter record carries the world transform instead.
    const fyr_ribbon_emitter_record *record = fyr__vector_at<fyr_ribbon_emitter_record>(&s->ribbon_records, 0);
    EXPECT_FLOAT_EQ(record->position[0], 5.0f);
    EXPECT_NE(record->rotation, 0x7FFF000000000000ull);
}

}  // namespace
