// The job system: every job runs exactly once whatever the number of workers,
// owners run their own jobs while they wait, and the worker count follows the
// processor count.
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sparkweave/core/jobs.h"
#include "sparkweave/core/memory.h"
#include "sparkweave/core/store.h"

namespace {

struct Counters {
    std::vector<std::atomic<u32>> runs;
    explicit Counters(size_t n) : runs(n) {}
};

struct JobArgs {
    Counters *counters;
    u32 index;
};

void count_job(fyr_work_queue *, void *user_data) {
    JobArgs *args = (JobArgs *)user_data;
    args->counters->runs[args->index].fetch_add(1);
}

// Adds `n` jobs to a fresh queue, waits, and checks each ran exactly once.
void run_jobs_once(fyr_work_queue *queue, u32 n) {
    Counters counters(n);
    std::vector<JobArgs> args(n);
    for (u32 i = 0; i < n; ++i) {
        args[i] = {&counters, i};
        fyr__add_work_queue_entry(queue, &args[i], count_job);
    }
    fyr__complete_work_queue(queue);
    u32 wrong = 0;
    for (u32 i = 0; i < n; ++i) wrong += counters.runs[i].load() != 1;
    EXPECT_EQ(wrong, 0u) << "jobs that ran other than once";
    // A worker holding a stale pointer may still look at the indices.
    EXPECT_EQ(std::atomic_ref<u32>(queue->added).load(), 0u);
    EXPECT_EQ(std::atomic_ref<u32>(queue->completed).load(), 0u);
    EXPECT_EQ(std::atomic_ref<u32>(queue->read_index).load(), std::atomic_ref<u32>(queue->write_index).load());
}

class Jobs : public testing::Test {
protected:
    void SetUp() override {
        fyr_InitialiseMemory(64ull << 20);
        ASSERT_NE(fyr__get_global_store(), nullptr);
    }
    void TearDown() override { fyr__stop_workers(); }
};

}  // namespace

TEST(JobsWorkerCount, FollowsTheProcessorCount) {
    struct Case {
        u32 processors, recommended, workers;
    } cases[] = {{1, 1, 0}, {2, 1, 0}, {8, 7, 6}, {100, 99, 64}};
    for (const Case &c : cases) {
        EXPECT_EQ(fyr__recommended_worker_count(c.processors), c.recommended) << c.processors;
        EXPECT_EQ(fyr__worker_count((i32)fyr__recommended_worker_count(c.processors), c.processors), c.workers)
            << c.processors;
    }
    EXPECT_EQ(fyr__worker_count(0, 8), 0u);
    EXPECT_EQ(fyr__worker_count(-3, 8), 0u);
    EXPECT_EQ(fyr__worker_count(3, 8), 2u);
    EXPECT_EQ(fyr__worker_count(1000, 1000), 64u);
}

// 1000 jobs overflow the 128-slot ring (the owner helps) and the 64-pointer
// stack (the owner waits for space) whatever the number of workers.
TEST_F(Jobs, EachJobRunsExactlyOnce) {
    for (u32 workers : {0u, 1u, 3u, 8u}) {
        SCOPED_TRACE(workers);
        EXPECT_EQ(fyr__start_workers(workers), workers);
        EXPECT_EQ(fyr__started_worker_count(), workers);
        auto queue = std::make_unique<fyr_work_queue>();
        memset(queue.get(), 0, sizeof(fyr_work_queue));
        run_jobs_once(queue.get(), 1000);
        run_jobs_once(queue.get(), 77);  // the same queue again after a wait
        fyr__release_work_queue(queue.get());
        fyr__stop_workers();
        EXPECT_EQ(fyr__started_worker_count(), 0u);
    }
}

// Several owners share the workers; each queue's memory is given back as soon
// as its owner is done with it.
TEST_F(Jobs, SeveralOwnersShareTheWorkers) {
    fyr__start_workers(3);
    std::vector<std::thread> owners;
    for (int t = 0; t < 4; ++t) {
        owners.emplace_back([]() {
            for (int round = 0; round < 20; ++round) {
                auto queue = std::make_unique<fyr_work_queue>();
                memset(queue.get(), 0, sizeof(fyr_work_queue));
                run_jobs_once(queue.get(), 300);
                fyr__release_work_queue(queue.get());
                memset(queue.get(), 0xEE, sizeof(fyr_work_queue));  // a stale pointer would now misbehave
            }
        });
    }
    for (std::thread &t : owners) t.join();
}

// Workers that have gone to sleep wake for new jobs, round after round: the
// owner never runs its own jobs here, so a lost wake-up hangs the test.
TEST_F(Jobs, SleepingWorkersWakeForNewJobs) {
    const u32 workers = 3;
    ASSERT_EQ(fyr__start_workers(workers), workers);
    fyr_job_queue *jobs = &fyr__get_global_store()->job_queue;
    fyr_work_queue queue = {};
    std::atomic<u32> ran{0};
    for (u32 round = 1; round <= 20; ++round) {
        // Wait until every worker has given up spinning and sleeps.
        while (std::atomic_ref<u32>(jobs->sleepers).load() != workers) std::this_thread::yield();
        fyr__add_work_queue_entry(&queue, &ran, [](fyr_work_queue *, void *p) { ((std::atomic<u32> *)p)->fetch_add(1); });
        while (ran.load() != round) std::this_thread::yield();
    }
    fyr__complete_work_queue(&queue);
    fyr__release_work_queue(&queue);
    EXPECT_EQ(ran.load(), 20u);
}

TEST_F(Jobs, AfterStopJobsRunOnTheirOwner) {
    fyr__start_workers(2);
    fyr__stop_workers();
    fyr_work_queue queue = {};
    std::atomic<u32> ran{0};
    fyr__add_work_queue_entry(&queue, &ran, [](fyr_work_queue *, void *p) { ((std::atomic<u32> *)p)->fetch_add(1); });
    EXPECT_EQ(ran.load(), 1u);
    fyr__complete_work_queue(&queue);
    EXPECT_EQ(ran.load(), 1u);
}

// Workers carry their full name for the library's reports and a short system
// name that fits the 15 characters Linux allows.
TEST_F(Jobs, WorkersAreNamed) {
    fyr__start_workers(3);
    struct Seen {
        std::mutex lock;
        std::set<std::string> names;
    } seen;
    auto record = [](fyr_work_queue *, void *p) {
        Seen *s = (Seen *)p;
        char system_name[16] = {};
        pthread_getname_np(pthread_self(), system_name, sizeof(system_name));
        std::lock_guard<std::mutex> lock(s->lock);
        s->names.insert(std::string(fyr__get_thread_name()) + "|" + system_name);
    };
    fyr_work_queue queue = {};
    for (int i = 0; i < 2000; ++i) fyr__add_work_queue_entry(&queue, &seen, record);
    fyr__complete_work_queue(&queue);
    fyr__release_work_queue(&queue);
    for (const std::string &name : seen.names) {
        if (name.rfind("|", 0) == 0) continue;  // a job the owner ran
        unsigned number = 0;
        ASSERT_EQ(sscanf(name.c_str(), "Sparkweave Worker %u|", &number), 1) << name;
        EXPECT_EQ(name, "Sparkweave Worker " + std::to_string(number) + "|Sparkweave W" + std::to_string(number));
        EXPECT_STREQ(fyr__get_worker_name(number), ("Sparkweave Worker " + std::to_string(number)).c_str());
    }
}
