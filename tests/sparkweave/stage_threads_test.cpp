// Stages across threads: freeing a stage stops and joins its update thread
// after the running update, clearing and freeing wait while another thread
// holds the stage in exclusive use, waiting readers wake when an update ends,
// and stages are created, filled and freed on several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "effect_tree_fixture.h"
#include "sparkweave/sparkweave.h"

namespace {

// A stage update thread that follows the stage's protocol: it sleeps on the
// requested condition until an update is pending or it is told to stop, runs
// the "update" outside the lock, then clears pending and wakes the waiters.
struct UpdateThread {
    fyr_stage *stage = nullptr;
    std::atomic<u32> updates{0};
    std::atomic<bool> exited{false};
    std::atomic<bool> saw_pending_at_stop{false};

    static void run(void *user_data) {
        UpdateThread *self = (UpdateThread *)user_data;
        fyr_stage *s = self->stage;
        std::unique_lock<std::mutex> lock(s->update_lock);
        for (;;) {
            while (!fyr__load_stage_request(s->pending)) {
                if (fyr__load_stage_request(s->thread_stop)) {
                    self->exited = true;
                    return;
                }
                s->update_requested.wait(lock);
            }
            if (fyr__load_stage_request(s->thread_stop)) {
                self->saw_pending_at_stop = true;
                break;
            }
            lock.unlock();
            // The update's work: touches the stage's data under the data lock.
            {
                std::lock_guard<std::mutex> data(s->data_lock);
                s->sprites.count = 0;
                std::this_thread::yield();
            }
            self->updates.fetch_add(1);
            lock.lock();
            fyr__store_stage_request(s->pending, 0);
            s->update_done.notify_all();
        }
        self->exited = true;
    }

    void start(fyr_stage *s) {
        stage = s;
        std::lock_guard<std::mutex> lock(s->update_lock);
        fyr__store_stage_request(s->thread_stop, 0);
        s->update_thread = fyr__platform_start_thread(&UpdateThread::run, this, "stage test update");
        ASSERT_NE(s->update_thread, nullptr);
        s->thread_started = 1;
    }

    // Publishes one update the way the host does.
    void request() {
        std::unique_lock<std::mutex> lock(stage->update_lock);
        fyr__wait_for_stage_update_locked(stage, lock);
        fyr__store_stage_request(stage->pending, 1);
        stage->update_requested.notify_one();
    }
};

class StageThreadsTest : public fyr_test::EffectTreeTest {};

TEST_F(StageThreadsTest, FreeStageWaitsForTheRunningUpdateThenStopsAndJoinsTheThread) {
    for (int round = 0; round < 20; ++round) {
        fyr_stage *stage = fyr_CreateStage(nullptr);
        ASSERT_NE(stage, nullptr);
        UpdateThread thread;
        thread.start(stage);
        const u32 requests = 1 + round % 3;
        for (u32 i = 0; i < requests; ++i) thread.request();
        // The last request may still be pending: freeing waits for it.
        fyr_FreeStage(stage);
        EXPECT_TRUE(thread.exited.load());
        EXPECT_EQ(thread.updates.load(), requests);
        EXPECT_FALSE(thread.saw_pending_at_stop.load());
    }
}

TEST_F(StageThreadsTest, FreeStageWithoutAThreadFreesAtOnce) {
    fyr_stage *stage = fyr_CreateStage(nullptr);
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->thread_started, 0);
    fyr_FreeStage(stage);
    fyr_global_store *store = fyr__get_global_store();
    EXPECT_EQ(fyr__storage_map_get<fyr_stage *>(&store->stage_registry, (u64)(uintptr_t)stage), nullptr);
}

TEST_F(StageThreadsTest, ReadersWaitUntilTheUpdateEnds) {
    fyr_stage *stage = fyr_CreateStage(nullptr);
    ASSERT_NE(stage, nullptr);
    UpdateThread thread;
    thread.start(stage);
    for (int i = 0; i < 50; ++i) {
        thread.request();
        fyr_WaitForStageUpdate(stage);
        // Once the wait returns, the update has finished.
        EXPECT_EQ(thread.updates.load(), (u32)i + 1);
        std::lock_guard<std::mutex> lock(stage->update_lock);
        EXPECT_EQ(fyr__load_stage_request(stage->pending), 0);
    }
    fyr_FreeStage(stage);
    EXPECT_TRUE(thread.exited.load());
}

TEST_F(StageThreadsTest, ClearingAndFreeingWaitWhileAnotherThreadHoldsTheStage) {
    fyr_effect_library *library = fyr_CreateLibrary();
    fyr_effect_descriptor *effect = fyr__add_effect(library, "E");
    fyr_effect_descriptor *emitter = fyr_test::add_particle_emitter(effect, "A");
    emitter->option_flags |= FYR_OPTION_ENABLED;
    fyr_stage *stage = fyr_CreateStage(nullptr);
    ASSERT_NE(stage, nullptr);
    ASSERT_EQ(fyr_AddEffectToStage(stage, effect), 0);

    std::atomic<bool> held{false}, release{false}, released{false}, cleared{false};
    std::atomic<bool> cleared_while_held{false};
    std::thread holder([&] {
        {
            std::unique_lock<std::mutex> lock(stage->update_lock);
            stage->exclusive_thread = fyr__platform_thread_id();
            std::atomic_ref<u32>(stage->flags).fetch_or(FYR_STAGE_EXCLUSIVE);
            fyr__wait_for_stage_update_locked(stage, lock);
        }
        held = true;
        // The holder itself is not kept waiting by its own hold.
        {
            std::unique_lock<std::mutex> lock;
            EXPECT_TRUE(fyr__lock_idle_stage(stage, lock, true));
        }
        while (!release) std::this_thread::yield();
        if (cleared) cleared_while_held = true;
        {
            std::lock_guard<std::mutex> lock(stage->update_lock);
            released = true;
            std::atomic_ref<u32>(stage->flags).fetch_and(~FYR_STAGE_EXCLUSIVE);
            stage->exclusive_thread = 0;
        }
    });
    while (!held) std::this_thread::yield();
    std::thread clearer([&] {
        fyr_ClearParticles(stage, false);
        EXPECT_TRUE(released.load());
        cleared = true;
    });
    fyr__platform_sleep_ms(5);  // give the clearer time to reach its wait
    release = true;
    holder.join();
    clearer.join();
    EXPECT_FALSE(cleared_while_held.load());
    EXPECT_TRUE(cleared.load());
    EXPECT_EQ(stage->effect_states.count, 0u);
    fyr_FreeStage(stage);
    fyr_FreeLibrary(library);
}

TEST_F(StageThreadsTest, StagesAreCreatedFilledAndFreedOnSeveralThreadsAtOnce) {
    // One library per thread: libraries are changed by one thread at a time.
    constexpr int kThreads = 4;
    std::vector<fyr_effect_library *> libraries;
    std::vector<fyr_effect_descriptor *> effects;
    for (int t = 0; t < kThreads; ++t) {
        fyr_effect_library *library = fyr_CreateLibrary();
        fyr_effect_descriptor *effect = fyr__add_effect(library, "E");
        for (int i = 0; i < 3; ++i) {
            fyr_effect_descriptor *d = fyr_test::add_particle_emitter(effect, ("P" + std::to_string(i)).c_str());
            d->option_flags |= FYR_OPTION_ENABLED;
            d->property_flags |= FYR_PROPERTY_RUN_ON_GPU;
            d->max_life = 100.0f * (f32)(i + 1);
        }
        fyr_effect_descriptor *r = fyr__add_emitter(effect, "R");
        r->option_flags |= FYR_OPTION_ENABLED;
        libraries.push_back(library);
        effects.push_back(effect);
    }
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 25; ++round) {
                fyr_stage_info info;
                fyr_CreateStageInfo(&info, round & 1);
                info.max_effects = 16;
                fyr_stage *stage = fyr_CreateStage(&info);
                if (!stage) {
                    ++failures;
                    return;
                }
                for (int k = 0; k < 4; ++k)
                    if (fyr_AddEffectToStage(stage, effects[t]) != k) ++failures;
                if (stage->gpu_groups.count != 3) ++failures;
                if (fyr__vector_at<fyr_gpu_group>(&stage->gpu_groups, 0)->users != 4) ++failures;
                fyr_ClearParticles(stage, round % 3 == 0);
                if (fyr_AddEffectToStage(stage, effects[t]) != 0) ++failures;
                fyr_FreeStage(stage);
            }
        });
    }
    for (std::thread &thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    fyr_global_store *store = fyr__get_global_store();
    for (fyr_effect_library *library : libraries) fyr_FreeLibrary(library);
    EXPECT_EQ(fyr__storage_map_size(&store->stage_registry), 0u);
}

}  // namespace
