// The stage update with workers and the stage's own update thread: jobs left
// on the stage's queue run before an update is published, a second request
// waits for the running update before it stores its elapsed time, updates
// never overlap, requests that wait while a recorder takes the stage do not
// act on it, the update thread's name and its end, and identical output
// (sprites, depth lists, bounding boxes, ribbons) with 0 and with 3 workers
// and with control and age jobs of several sizes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "effect_tree_fixture.h"
#include "stage_output.h"
#include "sparkweave/sparkweave.h"

namespace {

// What the blocking effect callback sees.
struct Gate {
    std::atomic<u32> entered{0};      // updates that reached the callback
    std::atomic<u32> running{0};      // updates inside the callback now
    std::atomic<u32> max_running{0};
    std::atomic<bool> release{false};
    std::atomic<bool> block_first{false};
    std::atomic<bool> first_finished{false};
    std::atomic<f64> first_elapsed_at_start{0.0};
    std::atomic<f64> first_elapsed_at_end{0.0};
    std::string thread_name;
};
Gate *g_gate = nullptr;

void gated_tick(fyr_stage *stage, u32) {
    const u32 n = g_gate->entered.fetch_add(1);
    const u32 now = g_gate->running.fetch_add(1) + 1;
    u32 seen = g_gate->max_running.load();
    while (now > seen && !g_gate->max_running.compare_exchange_weak(seen, now)) {
    }
    if (n == 0) {
        g_gate->thread_name = fyr__get_thread_name();
        g_gate->first_elapsed_at_start = stage->elapsed;
        if (g_gate->block_first)
            while (!g_gate->release) std::this_thread::yield();
        g_gate->first_elapsed_at_end = stage->elapsed;
        g_gate->first_finished = true;
    }
    g_gate->running.fetch_sub(1);
}

class UpdateThreadsTest : public fyr_test::OwnLibraryTest {
  protected:
    void SetUp() override {
        OwnLibraryTest::SetUp();
        fyr__stop_workers();
        fyr__start_workers(3);
        gate = new Gate();
        g_gate = gate;
    }
    void TearDown() override {
        free_stages();
        fyr__stop_workers();
        g_gate = nullptr;
        delete gate;
        OwnLibraryTest::TearDown();
    }

    fyr_stage *make_stage() {
        fyr_stage_info info;
        fyr_CreateStageInfo(&info, 0);
        info.max_effects = 64;
        fyr_stage *s = keep_stage(&info);
        if (s) fyr_SetStageSeed(s, 77);
        return s;
    }

    // An effect whose callback runs gated_tick, kept alive by a waiting emitter.
    fyr_effect_descriptor *gated_effect() {
        fyr_effect_descriptor *e = fyr__add_effect(library, "gated");
        e->update_callback = gated_tick;
        fyr_effect_descriptor *m = fyr_test::add_particle_emitter(e, "waiting");
        m->option_flags |= FYR_OPTION_ENABLED;
        m->delay_spawning = 1e9f;
        return e;
    }

    Gate *gate = nullptr;
};

TEST_F(UpdateThreadsTest, UpdateRunsOnTheStageThread) {
    ASSERT_GT(fyr__started_worker_count(), 0u);
    fyr_stage *s = make_stage();
    ASSERT_EQ(fyr_AddEffectToStage(s, gated_effect()), 0);
    fyr_UpdateStage(s, 16.0);
    fyr_WaitForStageUpdate(s);
    EXPECT_EQ(gate->entered.load(), 1u);
    EXPECT_EQ(gate->thread_name, "Sparkweave Stage " + std::to_string(s->stage_number) + " Update");
    EXPECT_EQ(s->thread_started, 1);
    EXPECT_EQ(fyr__load_stage_request(s->pending), 0);
}

std::atomic<u32> g_left_jobs{0};
void left_job(fyr_work_queue *, void *) { g_left_jobs.fetch_add(1); }

TEST_F(UpdateThreadsTest, JobsLeftOnTheStageQueueRunBeforeTheUpdate) {
    fyr_stage *s = make_stage();
    g_left_jobs = 0;
    // Between updates the host owns the stage's queue.
    for (int i = 0; i < 3; ++i) fyr__add_work_queue_entry(&s->work_queue, nullptr, left_job);
    fyr_UpdateStage(s, 16.0);
    EXPECT_EQ(g_left_jobs.load(), 3u);
    fyr_WaitForStageUpdate(s);
    EXPECT_EQ(s->work_queue.added, 0u);
    EXPECT_EQ(s->work_queue.completed, 0u);
}

TEST_F(UpdateThreadsTest, SecondRequestWaitsForTheFirstBeforeStoringItsTime) {
    fyr_stage *s = make_stage();
    ASSERT_EQ(fyr_AddEffectToStage(s, gated_effect()), 0);
    gate->block_first = true;
    fyr_UpdateStage(s, 10.0);  // returns at once; the update blocks in the callback
    while (gate->entered.load() == 0) std::this_thread::yield();

    std::atomic<bool> calling{false};
    std::atomic<bool> first_done_when_returned{false};
    std::thread second([&] {
        calling = true;
        fyr_UpdateStage(s, 20.0);
        first_done_when_returned = gate->first_finished.load();
    });
    while (!calling) std::this_thread::yield();
    for (int i = 0; i < 1000; ++i) std::this_thread::yield();  // let the request reach the stage
    gate->release = true;
    second.join();
    fyr_WaitForStageUpdate(s);

    EXPECT_TRUE(first_done_when_returned.load());
    EXPECT_EQ(gate->first_elapsed_at_start.load(), 10.0);
    EXPECT_EQ(gate->first_elapsed_at_end.load(), 10.0);  // not overwritten while it ran
    EXPECT_EQ(gate->entered.load(), 2u);
    EXPECT_EQ(gate->max_running.load(), 1u);
    EXPECT_EQ(fyr__get_effect_state(s, 0)->time_alive, 30.0f);
}

TEST_F(UpdateThreadsTest, ManyRequestsFromTwoThreadsNeverOverlap) {
    fyr_stage *s = make_stage();
    ASSERT_EQ(fyr_AddEffectToStage(s, gated_effect()), 0);
    std::thread other([&] {
        for (int i = 0; i < 200; ++i) fyr_UpdateStage(s, 1.0);
    });
    for (int i = 0; i < 200; ++i) fyr_UpdateStage(s, 1.0);
    other.join();
    // A waiting accessor returns once the last update has finished.
    EXPECT_EQ(fyr_GetLayerSpriteCount(s, 0), 0u);
    EXPECT_EQ(gate->entered.load(), 400u);
    EXPECT_EQ(gate->max_running.load(), 1u);
    EXPECT_EQ(fyr__get_effect_state(s, 0)->time_alive, 400.0f);
}

// ---------------------------------------------------------------------------
// A recorder taking the stage while requests wait for its update

// Whether a thread of this process is asleep (state S in its stat line).
bool thread_sleeps(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(in, line);
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
}

// Takes or gives back the stage the way sprite-data recording does (the
// recorder then waits for the running update).
void hold_stage(fyr_stage *s, bool on) {
    std::lock_guard<std::mutex> lock(s->update_lock);
    s->exclusive_thread = on ? fyr__platform_thread_id() : 0;
    if (on)
        std::atomic_ref<u32>(s->flags).fetch_or(FYR_STAGE_EXCLUSIVE);
    else
        std::atomic_ref<u32>(s->flags).fetch_and(~FYR_STAGE_EXCLUSIVE);
}

TEST_F(UpdateThreadsTest, RequestsWaitingForTheUpdateYieldToARecorderThatTakesTheStage) {
    // Each request is made on another thread while the stage's update runs,
    // and is asleep in its wait for that update when the recorder takes the
    // stage. An update or an add is then refused; a clear waits for the
    // recorder to give the stage back.
    struct Case {
        const char *name;
        std::function<void(fyr_stage *, fyr_effect_descriptor *)> request;
        bool returns_while_held;
    } cases[] = {
        {"update", [](fyr_stage *s, fyr_effect_descriptor *) { fyr_UpdateStage(s, 20.0); }, true},
        {"add", [](fyr_stage *s, fyr_effect_descriptor *e) { EXPECT_EQ(fyr_AddEffectToStage(s, e), -1); }, true},
        {"clear", [](fyr_stage *s, fyr_effect_descriptor *) { fyr_ClearParticles(s, false); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        delete gate;
        gate = new Gate();
        g_gate = gate;
        fyr_stage *s = make_stage();
        fyr_effect_descriptor *effect = gated_effect();
        ASSERT_EQ(fyr_AddEffectToStage(s, effect), 0);
        gate->block_first = true;
        fyr_UpdateStage(s, 10.0);
        while (gate->entered.load() == 0) std::this_thread::yield();

        std::atomic<pid_t> tid{0};
        std::atomic<bool> returned{false};
        std::thread other([&] {
            tid = gettid();
            c.request(s, effect);
            returned = true;
        });
        while (tid.load() == 0 || !thread_sleeps(tid.load())) std::this_thread::yield();
        hold_stage(s, true);
        gate->release = true;
        fyr_WaitForStageUpdate(s);

        // The recorder holds the stage: nothing of the request may happen.
        if (c.returns_while_held) {
            other.join();
        } else {
            while (!returned.load() && !thread_sleeps(tid.load())) std::this_thread::yield();
            EXPECT_FALSE(returned.load());
        }
        EXPECT_EQ(gate->entered.load(), 1u);
        EXPECT_EQ(s->elapsed, 10.0);
        EXPECT_EQ(s->pending, 0);
        EXPECT_EQ(s->effect_states.count, 1u);
        EXPECT_EQ(fyr__get_effect_state(s, 0)->time_alive, 10.0f);

        hold_stage(s, false);
        if (!c.returns_while_held) {
            other.join();
            EXPECT_EQ(s->effect_states.count, 0u);
        }
    }
}

TEST_F(UpdateThreadsTest, FreeingAStageStopsItsThread) {
    fyr_stage *s = make_stage();
    ASSERT_EQ(fyr_AddEffectToStage(s, gated_effect()), 0);
    for (int i = 0; i < 20; ++i) fyr_UpdateStage(s, 16.0);
    stages.clear();
    fyr_FreeStage(s);  // joins the update thread
    EXPECT_EQ(gate->running.load(), 0u);
}

// ---------------------------------------------------------------------------
// Determinism across worker counts

// Everything an update hands the renderer and keeps in order, as bytes.
struct Snapshot {
    std::vector<u8> sprites;
    std::vector<u8> depth;
    std::vector<u8> bounds;
    std::vector<u8> ribbons;
    u32 counts[4];
    u32 ribbon_count;
};

Snapshot snapshot(fyr_stage *s) {
    Snapshot out;
    fyr_WaitForStageUpdate(s);  // the count accessors do not wait
    const u32 total = fyr_GetStageSpriteCount(s);
    const u8 *sprites = (const u8 *)fyr_GetStageSprites(s);
    out.sprites.assign(sprites, sprites + (u64)total * sizeof(fyr_sprite_instance));
    for (u32 l = 0; l < 4; ++l) out.counts[l] = fyr_GetLayerSpriteCount(s, l);
    fyr_test::append_effect_order(s, &out.depth, &out.bounds);
    out.ribbon_count = fyr_GetStageRibbonCount(s);
    std::vector<u8> segments(fyr_GetRibbonSegmentBufferSize(s)), instances(fyr_GetRibbonInstanceBufferSize(s));
    fyr_CopyRibbonData(s, segments.data(), segments.size(), instances.data(), instances.size(), nullptr, 0);
    fyr_ribbon_data_sizes sizes;
    fyr_GetRibbonDataSizes(&sizes);
    out.ribbons.assign(segments.begin(), segments.begin() + sizes.segment_bytes);
    out.ribbons.insert(out.ribbons.end(), instances.begin(), instances.begin() + sizes.ribbon_bytes);
    return out;
}

// Ages run as ranges of lanes per job: small jobs (many ranges per emitter,
// on workers) end the same particles as large ones on one thread.
TEST_F(UpdateThreadsTest, NoWorkersAndThreeWorkersAndSmallJobsGiveTheSameOutput) {
    // Two effects: one drawn by depth with emitters on layers 0 and 1, one
    // unordered on layers 1 and 2; enough particles for several control jobs.
    auto make_effect = [&](const char *name, bool ordered, u32 layer_a, u32 layer_b) {
        fyr_effect_descriptor *e = fyr__add_effect(library, name);
        if (ordered) e->effect_flags |= FYR_EFFECT_DRAW_ORDER_BY_DEPTH | FYR_EFFECT_GUARANTEED_DRAW_ORDER;
        const u32 layers[2] = {layer_a, layer_b};
        for (u32 i = 0; i < 2; ++i) {
            fyr_effect_descriptor *m =
                fyr_test::add_enabled_emitter(e, i ? "b" : "a", i ? EmissionType_Area : EmissionType_Point);
            fyr__get_emitter_properties(m)->layer = layers[i];
            fyr_test::set_nodes(fyr_test::graph_of(m, FYR_GRAPH_BASE_AMOUNT), {{0.0f, 3000.0f}});
            fyr_test::set_nodes(fyr_test::graph_of(m, FYR_GRAPH_BASE_LIFE), {{0.0f, 800.0f}});
            fyr_test::set_nodes(fyr_test::graph_of(m, FYR_GRAPH_BASE_VELOCITY), {{0.0f, 2.0f}});
            fyr_test::set_nodes(fyr_test::graph_of(m, FYR_GRAPH_PROPERTY_EMITTER_WIDTH), {{0.0f, 3.0f}});
            fyr_test::set_nodes(fyr_test::graph_of(m, FYR_GRAPH_PROPERTY_EMITTER_HEIGHT), {{0.0f, 3.0f}});
            fyr__update_emitter_flags(m);
            fyr__update_emitter_runtime_flags(m);
            fyr__update_emitter_max_life(m);
        }
        return e;
    };
    fyr_effect_descriptor *ordered = make_effect("ordered", true, 0, 1);
    fyr_effect_descriptor *ribbon = fyr__add_emitter(ordered, "ribbon");
    ribbon->option_flags |= FYR_OPTION_ENABLED;
    fyr_effect_descriptor *plain = make_effect("plain", false, 1, 2);
    fyr__compile_library_graphs(library);

    auto run = [&](u32 workers, u32 job_size) {
        fyr__stop_workers();
        if (workers) fyr__start_workers(workers);
        EXPECT_EQ(fyr__started_worker_count(), workers);
        fyr_stage_info info;
        fyr_CreateStageInfo(&info, 0);
        info.max_sprites_per_layer = 20000;
        info.control_job_size = job_size;  // several jobs per emitter
        fyr_stage *s = fyr_CreateStage(&info);
        fyr_SetStageSeed(s, 4242);
        fyr_SetStageCamera(s, {0, 0, 0}, {0.0f, 1.0f, -10.0f});
        s->flags |= FYR_STAGE_BOUNDING_BOXES;
        EXPECT_EQ(fyr_AddEffectToStage(s, ordered), 0);
        EXPECT_EQ(fyr_AddEffectToStage(s, plain), 1);
        fyr_SetEffectPosition(s, 1, {2.0f, 0.0f, 0.0f});
        std::vector<Snapshot> ticks;
        for (int i = 0; i < 60; ++i) {
            fyr_UpdateStage(s, 16.0);
            ticks.push_back(snapshot(s));
        }
        fyr_FreeStage(s);
        return ticks;
    };
    const std::vector<Snapshot> a = run(0, 4096);
    u32 most = 0, ribbons = 0;
    for (const std::vector<Snapshot> &b : {run(3, 256), run(3, 64)}) {
        ASSERT_EQ(a.size(), b.size());
        for (size_t t = 0; t < a.size(); ++t) {
            most = std::max<u32>(most, (u32)(a[t].sprites.size() / sizeof(fyr_sprite_instance)));
            ASSERT_EQ(memcmp(a[t].counts, b[t].counts, sizeof(a[t].counts)), 0) << "tick " << t;
            ASSERT_EQ(a[t].sprites, b[t].sprites) << "tick " << t;
            ASSERT_EQ(a[t].depth, b[t].depth) << "tick " << t;
            ASSERT_EQ(a[t].bounds, b[t].bounds) << "tick " << t;
            ASSERT_EQ(a[t].ribbon_count, b[t].ribbon_count) << "tick " << t;
            ASSERT_EQ(a[t].ribbons, b[t].ribbons) << "tick " << t;
            ribbons = std::max(ribbons, a[t].ribbon_count);
        }
    }
    EXPECT_GT(most, 1000u);  // particles were really simulated
    EXPECT_GT(ribbons, 0u);
}

}  // namespace
