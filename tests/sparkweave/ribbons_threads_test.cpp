// Ribbons across workers: several ribbon buckets updated by concurrent bucket,
// control and age jobs give, tick by tick, the same ribbon count, vertex
// total, transfer sizes, ribbon records and ribbon ids as the same stage with
// no workers, also when the room in the renderer's buffers runs out.
#include <gtest/gtest.h>

#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "effect_tree_fixture.h"
#include "sparkweave/sparkweave.h"

namespace {

using fyr_test::graph_of;
using fyr_test::set_nodes;

// What one tick leaves behind.
struct TickResult {
    u32 ribbon_count;
    u32 vertex_total;
    u32 sizes[3];
    u32 has_ribbons;
    u64 digest;  // instances, ages, lives, ids and segments of every bucket
    bool operator==(const TickResult &o) const {
        return ribbon_count == o.ribbon_count && vertex_total == o.vertex_total && sizes[0] == o.sizes[0] &&
               sizes[1] == o.sizes[1] && sizes[2] == o.sizes[2] && has_ribbons == o.has_ribbons && digest == o.digest;
    }
};

u64 bucket_digest(fyr_stage *s) {
    XXH64_state_t *h = XXH64_createState();
    XXH64_reset(h, 0);
    for (u32 i = 0; i < fyr__storage_map_size(&s->ribbon_buckets); ++i) {
        const fyr_ribbon_bucket *b = fyr__storage_map_at<fyr_ribbon_bucket>(&s->ribbon_buckets, i);
        const u32 n = b->ribbon_buffer.count;
        XXH64_update(h, &n, sizeof(n));
        XXH64_update(h, b->ribbons.instances, n * sizeof(fyr_ribbon_instance));
        XXH64_update(h, b->ribbons.age, n * sizeof(f32));
        XXH64_update(h, b->ribbons.life, n * sizeof(f32));
        XXH64_update(h, b->ribbons.ribbon_id, n * sizeof(u32));
        XXH64_update(h, b->segments.data, b->segments.count * sizeof(fyr_ribbon_segment));
    }
    const u64 d = XXH64_digest(h);
    XXH64_freeState(h);
    return d;
}

class RibbonThreadsTest : public fyr_test::OwnLibraryTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OwnLibraryTest::SetUp());
        fyr__stop_workers();
        build_effects();
    }
    void TearDown() override {
        fyr__stop_workers();
        OwnLibraryTest::TearDown();
    }

    fyr_effect_descriptor *ribbon(fyr_effect_descriptor *effect, u32 segments, u32 options) {
        fyr_effect_descriptor *d = fyr__add_emitter(effect, "Ribbon");
        d->option_flags |= FYR_OPTION_ENABLED | options;
        fyr_ribbon_settings *settings = fyr__get_ribbon_settings(d);
        settings->ribbon_segment_count = segments;
        settings->applied_segment_count = segments;
        fyr_emitter_path *path = fyr__get_emitter_path(d);
        path->path_rotation_range = 0.5f;  // random rotations
        return d;
    }

    // Three effects with ribbon emitters in two buckets: steady emitters
    // with varied amounts and lives, splatter and emitter sizes, relative
    // ones, and a single shot that restarts its ribbons once.
    void build_effects() {
        for (u32 k = 0; k < 3; ++k) {
            fyr_effect_descriptor *effect = fyr__add_effect(library, k == 0 ? "A" : k == 1 ? "B" : "C");
            for (u32 j = 0; j < 3; ++j) {
                fyr_effect_descriptor *d = ribbon(effect, j == 1 ? 8 : 4, j == 2 ? FYR_OPTION_RELATIVE_POSITION : 0);
                set_nodes(graph_of(d, FYR_GRAPH_BASE_AMOUNT), {{0.0f, 20.0f + 15.0f * (f32)(k + j)}});
                set_nodes(graph_of(d, FYR_GRAPH_VARIATION_AMOUNT), {{0.0f, 3.0f}});
                set_nodes(graph_of(d, FYR_GRAPH_BASE_LIFE), {{0.0f, 150.0f + 50.0f * (f32)j}});
                set_nodes(graph_of(d, FYR_GRAPH_VARIATION_LIFE), {{0.0f, 200.0f}});
                set_nodes(graph_of(d, FYR_GRAPH_PROPERTY_SPLATTER), {{0.0f, 0.5f}});
                set_nodes(graph_of(d, FYR_GRAPH_PROPERTY_EMITTER_WIDTH), {{0.0f, 2.0f}});
            }
            fyr_effect_descriptor *single = ribbon(effect, 8, FYR_OPTION_SINGLE);
            fyr_emitter_properties *p = fyr__get_emitter_properties(single);
            p->spawn_amount = 5;
            p->spawn_amount_variation = 3;
            p->single_shot_limit = 2;
            set_nodes(graph_of(single, FYR_GRAPH_BASE_LIFE), {{0.0f, 300.0f}});
            effects.push_back(effect);
        }
    }

    // One run: a fresh stage, the effects added, `ticks` updates.
    std::vector<TickResult> run(u32 max_segments, u32 ticks) {
        fyr_stage_info info;
        fyr_CreateStageInfo(&info, 0);
        info.max_effects = 32;
        info.max_ribbon_segments = max_segments;
        fyr_stage *s = fyr_CreateStage(&info);
        EXPECT_NE(s, nullptr);
        std::vector<TickResult> out;
        if (!s) return out;
        fyr_SetStageSeed(s, 4242);
        for (fyr_effect_descriptor *e : effects) EXPECT_GE(fyr_AddEffectToStage(s, e), 0);
        for (u32 t = 0; t < ticks; ++t) {
            fyr_UpdateStage(s, 1000.0 / 60.0);
            fyr_WaitForStageUpdate(s);
            TickResult r;
            r.ribbon_count = s->ribbon_count;
            r.vertex_total = s->ribbon_vertex_total;
            memcpy(r.sizes, s->ribbon_transfer_sizes, sizeof(r.sizes));
            r.has_ribbons = s->flags & FYR_STAGE_HAS_RIBBONS;
            r.digest = bucket_digest(s);
            out.push_back(r);
            check_ids(s);
            EXPECT_LE(s->ribbon_vertex_total, 4u * max_segments);
        }
        fyr_FreeStage(s);
        return out;
    }

    // Every live ribbon has an id, and no two share one.
    void check_ids(fyr_stage *s) {
        std::set<u32> ids;
        u32 live = 0;
        for (u32 i = 0; i < fyr__storage_map_size(&s->ribbon_buckets); ++i) {
            const fyr_ribbon_bucket *b = fyr__storage_map_at<fyr_ribbon_bucket>(&s->ribbon_buckets, i);
            for (u32 slot = 0; slot < b->ribbon_buffer.count; ++slot) {
                if (!(b->ribbons.instances[slot].flags & FYR_RIBBON_INSTANCE_ALIVE)) continue;
                ++live;
                ASSERT_NE(b->ribbons.ribbon_id[slot], FYR_RIBBON_ID_PENDING);
                ids.insert(b->ribbons.ribbon_id[slot]);
            }
        }
        EXPECT_EQ(ids.size(), live);
    }

    std::vector<fyr_effect_descriptor *> effects;
};

TEST_F(RibbonThreadsTest, ThreeWorkersGiveTheSameRibbonsAsNoWorkers) {
    // Plenty of room, and room that runs out while the buckets compete.
    for (u32 max_segments : {32678u, 300u}) {
        SCOPED_TRACE(testing::Message() << "max segments " << max_segments);
        ASSERT_EQ(fyr__started_worker_count(), 0u);
        const std::vector<TickResult> inline_run = run(max_segments, 60);
        ASSERT_EQ(inline_run.size(), 60u);
        // Two runs of one stage setting are alike byte for byte.
        const std::vector<TickResult> inline_again = run(max_segments, 60);
        ASSERT_EQ(inline_again.size(), 60u);
        for (u32 t = 0; t < 60; ++t) ASSERT_TRUE(inline_again[t] == inline_run[t]) << "inline tick " << t;
        EXPECT_GT(inline_run.back().ribbon_count, 0u);
        u32 most_vertices = 0;
        for (const TickResult &r : inline_run) most_vertices = std::max(most_vertices, r.vertex_total);
        if (max_segments < 1000) {
            EXPECT_GE(most_vertices, 3u * max_segments);  // the room ran out
        }

        fyr__start_workers(3);
        ASSERT_GE(fyr__started_worker_count(), 1u);
        for (u32 repeat = 0; repeat < 8; ++repeat) {
            const std::vector<TickResult> threaded = run(max_segments, 60);
            ASSERT_EQ(threaded.size(), inline_run.size());
            for (u32 t = 0; t < threaded.size(); ++t) {
                ASSERT_EQ(threaded[t].ribbon_count, inline_run[t].ribbon_count) << "repeat " << repeat << " tick " << t;
                ASSERT_EQ(threaded[t].vertex_total, inline_run[t].vertex_total) << "repeat " << repeat << " tick " << t;
                ASSERT_TRUE(threaded[t] == inline_run[t]) << "repeat " << repeat << " tick " << t;
            }
        }
        fyr__stop_workers();
    }
}

}  // namespace
