#include "sparkweave/core/jobs.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "sparkweave/core/memory.h"
#include "sparkweave/core/store.h"

// Workers fyr_InitialiseLibrary asked for, and the numbers workers take as
// they start.
static std::atomic<i32> fyr__worker_request{0};
static std::atomic<u32> fyr__worker_number{0};
static char fyr__worker_names[FYR_MAX_WORKERS][32];
static std::atomic<u32> fyr__worker_name_set[FYR_MAX_WORKERS];
static thread_local char fyr__thread_name[64];
// The first worker number of the running workers, and this thread's slot.
static std::atomic<u32> fyr__worker_base{0};
static thread_local u32 fyr__thread_slot = ~0u;

template <class T> static inline std::atomic_ref<T> fyr__atomic(T &value) { return std::atomic_ref<T>(value); }

static inline void fyr__cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// --- worker counts ------------------------------------------------------------

u32 fyr__recommended_worker_count(u32 processors) { return processors < 2 ? 1 : processors - 1; }

u32 fyr_GetRecommendedWorkerCount() { return fyr__recommended_worker_count(fyr__platform_processor_count()); }

u32 fyr__worker_count(i32 requested, u32 processors) {
    i64 workers = (i64)requested - 1;
    if (workers < 0) workers = 0;
    i64 limit = processors > 1 ? (i64)processors - 1 : 0;
    if (workers >= limit) workers = limit;
    if (workers > (i64)FYR_MAX_WORKERS) workers = FYR_MAX_WORKERS;
    return (u32)workers;
}

i32 fyr__requested_worker_count() { return fyr__worker_request.load(); }

u32 fyr__started_worker_count() {
    fyr_global_store *store = fyr__get_global_store();
    return store ? fyr__atomic(store->worker_count).load(std::memory_order_acquire) : 0;
}

// --- thread names -------------------------------------------------------------

void fyr__set_thread_name(const char *full_name, const char *short_name) {
    if (!full_name) full_name = "";
    snprintf(fyr__thread_name, sizeof(fyr__thread_name), "%s", full_name);
    char system_name[16];
    snprintf(system_name, sizeof(system_name), "%s", short_name ? short_name : full_name);
    pthread_setname_np(pthread_self(), system_name);
}

const char *fyr__get_thread_name() { return fyr__thread_name; }

const char *fyr__get_worker_name(u32 number) {
    if (number >= FYR_MAX_WORKERS || !fyr__worker_name_set[number].load(std::memory_order_acquire)) return nullptr;
    return fyr__worker_names[number];
}

// --- work queues ----------------------------------------------------------------

bool fyr__run_one_work_entry(fyr_work_queue *queue) {
    u32 read = fyr__atomic(queue->read_index).load(std::memory_order_acquire);
    if (read == fyr__atomic(queue->write_index).load(std::memory_order_acquire)) return false;
    // Copy the entry before claiming it: once the claim is published the owner
    // may refill the slot.
    fyr_work_entry *slot = &queue->entries[read & FYR_WORK_QUEUE_MASK];
    fyr_work_callback callback = fyr__atomic(slot->callback).load(std::memory_order_relaxed);
    void *user_data = fyr__atomic(slot->user_data).load(std::memory_order_relaxed);
    if (!fyr__atomic(queue->read_index).compare_exchange_strong(read, read + 1, std::memory_order_acq_rel)) return false;
    callback(queue, user_data);
    fyr__atomic(queue->completed).fetch_add(1, std::memory_order_release);
    return true;
}

// The stack's spin lock. It is held for a few loads and stores only.
static inline bool fyr__try_lock_stack(fyr_job_queue *jobs) {
    return fyr__atomic(jobs->stack_lock).load(std::memory_order_relaxed) == 0 &&
           fyr__atomic(jobs->stack_lock).exchange(1, std::memory_order_acquire) == 0;
}
static inline void fyr__lock_stack(fyr_job_queue *jobs) {
    while (!fyr__try_lock_stack(jobs)) fyr__cpu_relax();
}
static inline void fyr__unlock_stack(fyr_job_queue *jobs) {
    fyr__atomic(jobs->stack_lock).store(0, std::memory_order_release);
}

// Wakes one sleeping worker, if any. The new count was stored sequentially
// consistent before this looks at the sleepers, and a worker counts itself
// a sleeper before it looks at the count: one of the two sees the other.
// A worker that counted itself holds the mutex until it waits, so taking it
// here means the notification cannot fall between its check and its wait.
static void fyr__wake_a_sleeper(fyr_job_queue *jobs) {
    if (fyr__atomic(jobs->sleepers).load(std::memory_order_seq_cst) == 0) return;
    std::lock_guard<std::mutex> lock(jobs->lock);
    jobs->work.notify_one();
}

// Pushes a hint that the queue has a job, unless the stack is full or the
// library stops (the job is then left to the owner's wait), and wakes a
// worker when one sleeps.
static void fyr__announce_work(fyr_job_queue *jobs, fyr_work_queue *queue) {
    fyr__lock_stack(jobs);
    const u32 count = fyr__atomic(jobs->count).load(std::memory_order_relaxed);
    if (count >= FYR_JOB_QUEUE_SIZE || fyr__atomic(jobs->stop).load(std::memory_order_relaxed)) {
        fyr__unlock_stack(jobs);
        return;
    }
    jobs->pending[count] = queue;
    fyr__atomic(jobs->count).store(count + 1, std::memory_order_seq_cst);
    fyr__unlock_stack(jobs);
    fyr__wake_a_sleeper(jobs);
}

void fyr__add_work_queue_entry(fyr_work_queue *queue, void *user_data, fyr_work_callback callback) {
    fyr_global_store *store = fyr__get_global_store();
    fyr_job_queue *jobs = store ? &store->job_queue : nullptr;
    if (!jobs || fyr__atomic(store->worker_count).load(std::memory_order_acquire) == 0 ||
        fyr__atomic(jobs->stop).load(std::memory_order_acquire)) {
        callback(queue, user_data);
        return;
    }
    u32 write = fyr__atomic(queue->write_index).load(std::memory_order_relaxed);
    // A full ring (127 outstanding): run jobs of this queue until a slot frees.
    while (write - fyr__atomic(queue->read_index).load(std::memory_order_acquire) >= FYR_WORK_QUEUE_SIZE - 1)
        fyr__run_one_work_entry(queue);
    fyr_work_entry *slot = &queue->entries[write & FYR_WORK_QUEUE_MASK];
    fyr__atomic(slot->callback).store(callback, std::memory_order_relaxed);
    fyr__atomic(slot->user_data).store(user_data, std::memory_order_relaxed);
    fyr__atomic(queue->added).fetch_add(1, std::memory_order_relaxed);
    fyr__atomic(queue->write_index).store(write + 1, std::memory_order_release);
    fyr__announce_work(jobs, queue);
}

void fyr__complete_work_queue(fyr_work_queue *queue) {
    while (fyr__atomic(queue->completed).load(std::memory_order_acquire) !=
           fyr__atomic(queue->added).load(std::memory_order_relaxed)) {
        u32 read = fyr__atomic(queue->read_index).load(std::memory_order_acquire);
        if (read == fyr__atomic(queue->write_index).load(std::memory_order_relaxed))
            fyr__cpu_relax();  // the rest is running on workers
        else
            fyr__run_one_work_entry(queue);
    }
    fyr__atomic(queue->completed).store(0, std::memory_order_relaxed);
    fyr__atomic(queue->added).store(0, std::memory_order_relaxed);
}

void fyr__release_work_queue(fyr_work_queue *queue) {
    fyr_global_store *store = fyr__get_global_store();
    if (!store || !queue) return;
    fyr_job_queue *jobs = &store->job_queue;
    fyr__lock_stack(jobs);
    const u32 count = fyr__atomic(jobs->count).load(std::memory_order_relaxed);
    u32 kept = 0;
    for (u32 i = 0; i < count; ++i)
        if (jobs->pending[i] != queue) jobs->pending[kept++] = jobs->pending[i];
    for (u32 i = kept; i < count; ++i) jobs->pending[i] = nullptr;
    fyr__atomic(jobs->count).store(kept, std::memory_order_relaxed);
    fyr__unlock_stack(jobs);
    if (kept != count) {
        std::lock_guard<std::mutex> lock(jobs->lock);
        jobs->space.notify_all();
    }
    // A worker that popped the pointer before may still be looking at it.
    while (fyr__atomic(queue->visitors).load(std::memory_order_acquire) != 0) fyr__cpu_relax();
}

// --- workers ----------------------------------------------------------------------

// How long a worker that ran out of work keeps looking before it sleeps:
// long enough to bridge the stage thread's serial steps between two phases
// of one update, short against a frame.
static constexpr std::chrono::microseconds fyr__worker_spin_time{200};

// Pops a queue pointer (null when the stack is empty); the caller holds the
// stack's spin lock. The visit is counted before the lock is left, so that
// fyr__release_work_queue, once it has the lock, sees it.
static fyr_work_queue *fyr__pop_pending(fyr_job_queue *jobs) {
    const u32 count = fyr__atomic(jobs->count).load(std::memory_order_relaxed);
    if (count == 0) return nullptr;
    fyr_work_queue *queue = jobs->pending[count - 1];
    jobs->pending[count - 1] = nullptr;
    fyr__atomic(jobs->count).store(count - 1, std::memory_order_relaxed);
    fyr__atomic(queue->visitors).fetch_add(1, std::memory_order_relaxed);
    return queue;
}

// Pops a queue pointer if the stack has one and its lock is free at once.
static fyr_work_queue *fyr__try_pop_pending(fyr_job_queue *jobs) {
    if (fyr__atomic(jobs->count).load(std::memory_order_acquire) == 0 || !fyr__try_lock_stack(jobs)) return nullptr;
    fyr_work_queue *queue = fyr__pop_pending(jobs);
    fyr__unlock_stack(jobs);
    return queue;
}

// Sleeps until the stack has a pointer or the library stops. The worker
// counts itself a sleeper before it looks at the count (see
// fyr__wake_a_sleeper).
static void fyr__sleep_for_work(fyr_job_queue *jobs) {
    std::unique_lock<std::mutex> lock(jobs->lock);
    fyr__atomic(jobs->sleepers).fetch_add(1, std::memory_order_seq_cst);
    while (fyr__atomic(jobs->count).load(std::memory_order_seq_cst) == 0 &&
           !fyr__atomic(jobs->stop).load(std::memory_order_relaxed))
        jobs->work.wait(lock);
    fyr__atomic(jobs->sleepers).fetch_sub(1, std::memory_order_relaxed);
}

// The next queue with work: spins while the stack is empty, then sleeps
// until an owner adds a job. Null once the library stops, or when another
// worker took the pointer this one woke for.
static fyr_work_queue *fyr__wait_for_work(fyr_job_queue *jobs) {
    const auto spin_end = std::chrono::steady_clock::now() + fyr__worker_spin_time;
    for (u32 round = 1;; ++round) {
        if (fyr__atomic(jobs->stop).load(std::memory_order_relaxed)) return nullptr;
        if (fyr_work_queue *queue = fyr__try_pop_pending(jobs)) return queue;
        fyr__cpu_relax();
        if (round % 64 == 0 && std::chrono::steady_clock::now() >= spin_end) break;
    }
    fyr__sleep_for_work(jobs);
    if (fyr__atomic(jobs->stop).load(std::memory_order_relaxed)) return nullptr;
    fyr__lock_stack(jobs);
    fyr_work_queue *queue = fyr__pop_pending(jobs);
    fyr__unlock_stack(jobs);
    return queue;
}

u32 fyr__job_thread_slot() {
    const u32 workers = fyr__started_worker_count();
    return fyr__thread_slot < workers ? fyr__thread_slot : workers;
}

u32 fyr__worker_thread(fyr_job_queue *jobs) {
    u32 number = fyr__worker_number.fetch_add(1);
    fyr__thread_slot = number - fyr__worker_base.load(std::memory_order_relaxed);
    char name[32];
    char short_name[16];
    snprintf(name, sizeof(name), "Sparkweave Worker %u", number);
    snprintf(short_name, sizeof(short_name), "Sparkweave W%u", number);  // system names hold 15 characters
    if (number < FYR_MAX_WORKERS) {
        memcpy(fyr__worker_names[number], name, sizeof(name));
        fyr__worker_name_set[number].store(1, std::memory_order_release);
    }
    fyr__set_thread_name(name, short_name);

    for (;;) {
        fyr_work_queue *queue = fyr__wait_for_work(jobs);
        if (queue) {
            // The whole ring: the owner announced one pointer per job, and the
            // ones left on the stack find it empty.
            while (fyr__atomic(queue->read_index).load(std::memory_order_acquire) !=
                   fyr__atomic(queue->write_index).load(std::memory_order_acquire))
                fyr__run_one_work_entry(queue);
            fyr__atomic(queue->visitors).fetch_sub(1, std::memory_order_release);
        }
        if (fyr__atomic(jobs->stop).load(std::memory_order_acquire)) return 0;
    }
}

static void fyr__worker_entry(void *job_queue) { fyr__worker_thread((fyr_job_queue *)job_queue); }

u32 fyr__start_workers(u32 count) {
    fyr_global_store *store = fyr__get_global_store();
    if (!store) return 0;
    if (count > FYR_MAX_WORKERS) count = FYR_MAX_WORKERS;
    fyr_job_queue *jobs = &store->job_queue;
    {
        std::lock_guard<std::mutex> lock(jobs->lock);
        fyr__lock_stack(jobs);
        fyr__atomic(jobs->count).store(0, std::memory_order_relaxed);
        fyr__atomic(jobs->sleepers).store(0, std::memory_order_relaxed);
        for (u32 i = 0; i < FYR_JOB_QUEUE_SIZE; ++i) jobs->pending[i] = nullptr;
        fyr__atomic(jobs->stop).store(0);
        fyr__unlock_stack(jobs);
    }
    // Workers are numbered in start order from here (threads started before
    // this store see it).
    fyr__worker_base.store(fyr__worker_number.load());
    u32 started = 0;
    for (u32 i = 0; i < count; ++i) {
        fyr_thread_handle handle = fyr__platform_start_thread(fyr__worker_entry, jobs, nullptr);
        store->worker_handles[i] = handle;
        if (handle) ++started;
    }
    fyr__atomic(store->worker_count).store(started, std::memory_order_release);
    return started;
}

void fyr__stop_workers() {
    fyr_global_store *store = fyr__get_global_store();
    if (!store) return;
    fyr_job_queue *jobs = &store->job_queue;
    {
        std::lock_guard<std::mutex> lock(jobs->lock);
        fyr__atomic(jobs->stop).store(1);
        jobs->work.notify_all();
        jobs->space.notify_all();
    }
    for (u32 i = 0; i < FYR_MAX_WORKERS; ++i) {
        if (!store->worker_handles[i]) continue;
        fyr__platform_join_thread(store->worker_handles[i]);
        store->worker_handles[i] = nullptr;
    }
    fyr__atomic(store->worker_count).store(0, std::memory_order_release);
    // Pointers left on the stack are only hints: their owners run the jobs.
    fyr__lock_stack(jobs);
    const u32 count = fyr__atomic(jobs->count).load(std::memory_order_relaxed);
    for (u32 i = 0; i < count; ++i) jobs->pending[i] = nullptr;
    fyr__atomic(jobs->count).store(0, std::memory_order_relaxed);
    fyr__unlock_stack(jobs);
}

void fyr__start_requested_workers(i32 requested_workers) {
    fyr__worker_request.store(requested_workers);
    u32 workers = fyr__worker_count(requested_workers, fyr__platform_processor_count());
    if (fyr__started_worker_count() == 0) fyr__start_workers(workers);  // started once
}
