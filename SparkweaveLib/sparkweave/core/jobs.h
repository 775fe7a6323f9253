// The job system: a pool of worker threads and the work queues they serve.
//
// A fyr_work_queue is a lock-free ring of 128 jobs owned by one thread at a
// time. The owner adds jobs and later waits until every job it added has run;
// while it waits it runs jobs of its own queue itself, so a queue always
// completes, even without workers. The library's one fyr_job_queue is a stack
// of at most 64 work-queue pointers under a spin lock, with a mutex and a
// condition variable for workers that sleep; every job added pushes its queue's pointer once while the stack
// has room (a pointer is only a hint: the owner's wait runs whatever no worker
// took), and a worker that pops a pointer runs that queue's jobs until the
// ring is empty. Workers that run out of work spin for a short while before
// they sleep, and an owner wakes a worker only when one sleeps, so a burst of
// jobs costs no system call per job.
#pragma once

#include <condition_variable>
#include <mutex>

#include "sparkweave/core/platform.h"

#define FYR_WORK_QUEUE_SIZE 128u
#define FYR_WORK_QUEUE_MASK 127u
#define FYR_JOB_QUEUE_SIZE 64u
#define FYR_MAX_WORKERS 64u

struct fyr_work_queue;
typedef void (*fyr_work_callback)(fyr_work_queue *queue, void *user_data);

// One job: its callback receives the work queue it was taken from.
struct fyr_work_entry {
    fyr_work_callback callback;
    void *user_data;
};

// A ring of jobs; all zero is an empty queue. Embedded where it is used.
// The read and write indices are running counts (slot = index & 127), so a
// slow taker can never mistake a refilled slot for the one it looked at.
// What the owner writes, what the takers fight over and what the takers
// report back lie 64 bytes apart, so that one thread's writes do not evict
// the line another thread spins on (no alignment is asked of the memory).
struct fyr_work_queue {
    u32 added;        // jobs added since the owner's last completed wait (atomic)
    u32 write_index;  // next free slot; written only by the owner (atomic)
    u8 owner_pad[56];
    u32 read_index;   // next job to take; advanced only by compare-and-swap (atomic)
    u8 taker_pad[60];
    u32 completed;    // jobs finished since the owner's last completed wait (atomic)
    u32 visitors;     // workers that popped this queue's pointer and have not finished with it (atomic)
    u8 report_pad[56];
    fyr_work_entry entries[FYR_WORK_QUEUE_SIZE];
};

// The library's stack of pending work queues (part of fyr_global_store). Its
// lock and condition variables are constructed when the store is made. The
// stack itself is guarded by a spin lock held for a few instructions, so
// that adding a job and a spinning worker taking it cost no system call; the
// mutex only pairs a worker going to sleep with the owner that wakes it.
struct fyr_job_queue {
    std::mutex lock;                 // guards sleeping on `work` and the stop flag's wake-up
    std::condition_variable space;   // signalled when the stack is emptied of a queue or stops (no owner waits on it)
    std::condition_variable work;    // workers wait here while it is empty
    u32 count;                       // pointers on the stack, 0 to 64 (atomic; written under stack_lock)
    u32 sleepers;                    // workers waiting on `work` or about to (atomic)
    u8 stop;                         // set at shut-down; workers leave their loop (atomic)
    u32 stack_lock;                  // spin lock of count and pending: 1 while held (atomic)
    fyr_work_queue *pending[FYR_JOB_QUEUE_SIZE];  // pushed at [count], popped from [count - 1]
};

// The calling thread's place among the threads that run jobs: a worker's
// number in the order the running workers started (0 to count - 1); any
// other thread gets the started worker count.
u32 fyr__job_thread_slot();

// Logical processors minus one; 1 with fewer than two processors.
u32 fyr_GetRecommendedWorkerCount();
// The same for a given processor count.
u32 fyr__recommended_worker_count(u32 processors);
// Workers started for a request on a machine with `processors` logical
// processors: requested - 1, not below 0, at most processors - 1 and at most
// FYR_MAX_WORKERS. With the recommended request this is processors - 2.
u32 fyr__worker_count(i32 requested, u32 processors);

// Keeps the request (fyr__requested_worker_count) and starts the workers it
// asks for on a machine of this many processors, unless workers run already.
// The library's start (fyr_InitialiseLibrary) calls it.
void fyr__start_requested_workers(i32 requested_workers);

// Adds one job. Only the queue's owner calls it. Without started workers, or
// once the library is stopping, the job runs at once on the calling thread.
void fyr__add_work_queue_entry(fyr_work_queue *queue, void *user_data, fyr_work_callback callback);
// The owner's wait: runs jobs of the queue until every job added since the
// last wait has finished; leaves both counters at zero.
void fyr__complete_work_queue(fyr_work_queue *queue);
// Takes and runs at most one job of the queue (no retry when another thread
// wins the slot); true when it ran one.
bool fyr__run_one_work_entry(fyr_work_queue *queue);
// Removes every pointer to the queue from the job stack and waits until no
// worker still looks at it. Call before the queue's memory is freed.
void fyr__release_work_queue(fyr_work_queue *queue);
// The worker's loop; returns 0 once the library stops.
u32 fyr__worker_thread(fyr_job_queue *job_queue);

// Starts `count` workers (at most FYR_MAX_WORKERS) on the global job queue and
// returns how many started. The library must have no workers running.
u32 fyr__start_workers(u32 count);
// Sets the stop flag, wakes every worker, waits for each started worker to
// end and clears the handle table.
void fyr__stop_workers();
// Workers currently started (0 before fyr_InitialiseLibrary).
u32 fyr__started_worker_count();
// Workers fyr_InitialiseLibrary asked for.
i32 fyr__requested_worker_count();

// Thread names. The full name is kept for the library's reports; the system
// thread name (15 characters on Linux) is set from `short_name`, or from the
// full name cut to fit when `short_name` is null.
void fyr__set_thread_name(const char *full_name, const char *short_name);
// The calling thread's full name ("" when none was set).
const char *fyr__get_thread_name();
// The full name of worker `number` (numbered from 0 in start order), or null
// when no worker of that number has started.
const char *fyr__get_worker_name(u32 number);
