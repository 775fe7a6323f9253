// The stage update: fyr_UpdateStage, the stage's update thread, the phases of
// one update, warm-up ticks, job cutting, depth lists and bounding boxes, and
// the per-tick advance of effects and particle emitters.
#include "sparkweave/simulation/update.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "sparkweave/core/store.h"
#include "sparkweave/simulation/kernels.h"
#include "sparkweave/simulation/ribbons.h"
#include "sparkweave/simulation/spawning.h"

// ---------------------------------------------------------------------------
// Small helpers

// The flags word is also changed by other threads (spawning suspended,
// exclusive use): every access is atomic.
static inline void fyr__set_stage_flags(fyr_stage *stage, u32 bits) {
    std::atomic_ref<u32>(stage->flags).fetch_or(bits, std::memory_order_relaxed);
}
static inline void fyr__clear_stage_flags(fyr_stage *stage, u32 bits) {
    std::atomic_ref<u32>(stage->flags).fetch_and(~bits, std::memory_order_relaxed);
}
static inline fyr_vector *fyr__sprite_output(fyr_stage *stage, u32 layer, bool capture) {
    return capture ? &stage->layer_sprite_buffers[stage->sprite_buffer & 1u][layer & 3u] : &stage->sprites;
}
static inline fyr_emitter_properties *fyr__emitter_properties(const fyr_emitter_state *m) {
    const fyr_effect_library *library = m->library;
    if (!library || m->properties_index >= library->emitter_properties.count) return nullptr;
    return fyr__vector_at<fyr_emitter_properties>(&library->emitter_properties, m->properties_index);
}
static inline fyr_emitter_settings *fyr__emitter_settings(const fyr_emitter_state *m) {
    const fyr_effect_library *library = m->library;
    if (!library || m->settings_index >= library->emitter_settings.count) return nullptr;
    return fyr__vector_at<fyr_emitter_settings>(&library->emitter_settings, m->settings_index);
}

// ---------------------------------------------------------------------------
// Jobs

void fyr__run_stage_job(fyr_stage *stage, void *record, fyr_work_callback callback) {
    if ((fyr__load_stage_flags(stage) & FYR_STAGE_SINGLE_THREADED) || fyr__started_worker_count() == 0)
        callback(&stage->work_queue, record);
    else
        fyr__add_work_queue_entry(&stage->work_queue, record, callback);
}

void fyr__wait_stage_jobs(fyr_stage *stage) { fyr__complete_work_queue(&stage->work_queue); }

// ---------------------------------------------------------------------------
// Entry points of the job bodies of the other phases

static void fyr__control_particles_job(fyr_work_queue *queue, void *record) { fyr__control_particles(queue, record); }
static void fyr__particle_age_job(fyr_work_queue *queue, void *record) { fyr__control_particle_age(queue, record); }
static void fyr__ribbon_bucket_job(fyr_work_queue *queue, void *record) {
    fyr__update_ribbon_bucket_emitters(queue, record);
}
static void fyr__ribbon_control_job(fyr_work_queue *queue, void *record) { fyr__control_ribbons(queue, record); }
static void fyr__ribbon_age_job(fyr_work_queue *queue, void *record) { fyr__control_ribbons_ages(queue, record); }

// ---------------------------------------------------------------------------
// Publishing updates

static void fyr__stage_thread_entry(void *stage) { fyr__stage_update_thread((fyr_stage *)stage); }
static void fyr__update_stage_locked(fyr_stage *stage);

// Runs the update on the calling thread. The data lock is taken before the
// update lock is left: a recorder that takes the stage from then on waits for
// this update on the data lock instead of ticking the stage beside it.
static void fyr__update_stage_inline(fyr_stage *stage, std::unique_lock<std::mutex> &update_lock) {
    std::lock_guard<std::mutex> data_lock(stage->data_lock);
    update_lock.unlock();
    fyr__update_stage_locked(stage);
}

void fyr_UpdateStage(fyr_stage *stage, f64 elapsed) {
    if (!fyr__has_object_tag(stage, fyr_object_kind_stage)) return;
    const bool inline_update =
        (fyr__load_stage_flags(stage) & FYR_STAGE_SINGLE_THREADED) || fyr__started_worker_count() == 0;

    // Waits for the running update; dropped while another thread holds the
    // stage, also when it took the stage during that wait. From here to the
    // request the update lock is held, so the recorder cannot come between.
    std::unique_lock<std::mutex> lock;
    if (!fyr__lock_idle_stage(stage, lock, false)) return;
    stage->elapsed = elapsed;
    stage->self = stage;
    // Jobs left on the stage's own queue (nothing owns it between updates).
    fyr__complete_work_queue(&stage->work_queue);

    if (inline_update) {
        fyr__update_stage_inline(stage, lock);
        return;
    }
    if (stage->thread_started) {
        fyr__store_stage_request(stage->pending, 1);
        stage->update_requested.notify_one();
        return;
    }
    fyr__store_stage_request(stage->thread_stop, 0);
    char name[16];
    snprintf(name, sizeof(name), "Sparkweave S%u", stage->stage_number);
    stage->update_thread = fyr__platform_start_thread(fyr__stage_thread_entry, stage, name);
    if (stage->update_thread) {
        stage->thread_started = 1;
        fyr__store_stage_request(stage->pending, 1);
        stage->update_requested.notify_one();
        return;
    }
    fyr__update_stage_inline(stage, lock);
}

u32 fyr__stage_update_thread(fyr_stage *stage) {
    char name[48];
    char short_name[16];
    snprintf(name, sizeof(name), "Sparkweave Stage %u Update", stage->stage_number);
    snprintf(short_name, sizeof(short_name), "Sparkweave S%u", stage->stage_number);
    fyr__set_thread_name(name, short_name);

    std::unique_lock<std::mutex> lock(stage->update_lock);
    for (;;) {
        while (!fyr__load_stage_request(stage->pending)) {
            if (fyr__load_stage_request(stage->thread_stop)) return 0;
            // The next tick's request often follows at once: look for it
            // before sleeping. The checks are made again under the lock.
            lock.unlock();
            const bool seen = fyr__spin_for_stage_request(stage, 1);
            lock.lock();
            if (!seen && !fyr__load_stage_request(stage->pending) && !fyr__load_stage_request(stage->thread_stop))
                stage->update_requested.wait(lock);
        }
        if (fyr__load_stage_request(stage->thread_stop)) break;
        lock.unlock();
        fyr__update_stage(stage);
        lock.lock();
        fyr__store_stage_request(stage->pending, 0);
        stage->update_done.notify_all();
    }
    // Stopped with a request outstanding: nobody may wait on it forever.
    fyr__store_stage_request(stage->pending, 0);
    stage->update_done.notify_all();
    return 0;
}

// ---------------------------------------------------------------------------
// Step and GPU groups

void fyr__set_stage_step(fyr_stage *stage, f64 step_ms, f64 step_seconds) {
    stage->step = step_ms;
    stage->step_seconds = step_seconds;
    for (u32 i = 0; i < 4; ++i) {
        stage->step_x4[i] = (f32)step_ms;
        stage->step_seconds_x4[i] = (f32)step_seconds;
    }
}

void fyr__tick_gpu_groups(fyr_stage *stage, f32 stage_time) {
    for (u32 i = 0; i < stage->gpu_groups.count; ++i) {
        fyr_gpu_group *g = fyr__vector_at<fyr_gpu_group>(&stage->gpu_groups, i);
        const u32 slots = g->batch_slots;
        if (slots == 0) continue;
        if (g->batches.capacity < slots && !fyr__vector_reserve<fyr_gpu_batch>(&g->batches, slots)) continue;
        if (g->batches.count > slots) g->batches.count = slots;
        fyr_gpu_batch *ring = fyr__vector_data<fyr_gpu_batch>(&g->batches);
        if (g->batch_start >= slots) g->batch_start %= slots;
        // This tick's spawns become a batch (the oldest is overwritten when full).
        if (g->spawned_this_tick != 0) {
            ring[(g->batch_start + g->batches.count) % slots] = {stage_time, g->spawned_this_tick};
            if (g->batches.count < slots)
                ++g->batches.count;
            else
                g->batch_start = (g->batch_start + 1) % slots;
            g->spawned_this_tick = 0;
        }
        // Batches older than the group's lifetime retire.
        while (g->batches.count > 0) {
            const fyr_gpu_batch b = ring[g->batch_start];
            if (g->lifetime > stage_time - b.time) break;
            if (g->capacity) g->oldest_particle = (u32)(((u64)g->oldest_particle + b.amount) % g->capacity);
            g->batch_start = (g->batch_start + 1) % slots;
            --g->batches.count;
            g->live_particles = g->live_particles > b.amount ? g->live_particles - b.amount : 0;
        }
    }
}

// ---------------------------------------------------------------------------
// Particle control and age jobs

// Particles of the emitter the control jobs cover this tick, and the lane
// offset of its first job. Outside warm-up the jobs never write more sprites
// than the emitter's share of the sprite output, which stays inside the
// output's capacity. `sprites` (may be null) tells whether the jobs write
// sprites at all: the sprites of an ordered effect go to their places in the
// layer's depth list, and when that list is longer than the effect's run of
// the layer (a fixed-capacity output that could not hold every live
// particle) no sprite of the run is written by the jobs; the particles are
// still moved (while sprite data is captured they wait).
static void fyr__control_plan(fyr_stage *stage, u32 emitter_index, bool capture, i64 *count, u32 *lane_offset,
                              bool *sprites = nullptr) {
    *count = 0;
    *lane_offset = 0;
    if (sprites) *sprites = true;
    fyr_emitter_state *m = fyr__get_emitter_state(stage, emitter_index);
    if (m->particle_bank_index >= stage->particle_banks.count) return;
    const fyr_soa_buffer *bank = &fyr__get_particle_bank(stage, m->particle_bank_index)->buffer;
    u32 n = bank->count;
    if (n == 0 || bank->capacity == 0) return;
    *lane_offset = (bank->start % bank->capacity) & 3u;
    if (fyr__load_stage_flags(stage) & FYR_STAGE_WARMING_UP) {
        *count = n;  // no sprite is written during warm-up
        return;
    }
    if (m->effect_state_index >= stage->effect_states.count) return;
    const fyr_effect_state *e = fyr__get_effect_state(stage, m->effect_state_index);
    const fyr_emitter_properties *p = fyr__emitter_properties(m);
    const u32 layer = p ? (p->layer & 3u) : 0u;
    const fyr_vector *output = fyr__sprite_output(stage, layer, capture);
    const u32 base = (u32)e->first_sprite + e->layer_sprite_offsets[layer];
    if (e->descriptor_flags & (FYR_EFFECT_DRAW_ORDER_BY_DEPTH | FYR_EFFECT_DRAW_ORDER_BY_AGE)) {
        // Sprites go to base + the particle's place in the depth list: the
        // whole list must lie inside the effect's run of the layer.
        const u32 length = e->depth_lists[layer][e->depth_list_buffers[layer] & 1].count;
        const bool fits = length <= e->layer_sprite_counts[layer] && (u64)base + length <= output->capacity;
        if (sprites) *sprites = fits;
        // While sprite data is captured the jobs also write uid records at
        // the sprites' places: then the run's particles wait for room.
        if (!fits && capture) n = 0;
    } else {
        if (m->particle_count < n) n = m->particle_count;
        const u64 first = (u64)base + m->first_sprite;
        const u64 room = output->capacity > first ? output->capacity - first : 0;
        if (n > room) n = (u32)room;
    }
    *count = n;
}

// Empties the effect's run of a layer that its control jobs do not write
// (fyr__control_plan): zero sprites draw nothing, and the renderer never gets
// what an earlier update left there. Every emitter of the run is in the same
// case, so no job writes the run meanwhile.
static void fyr__clear_unwritten_run(fyr_stage *stage, const fyr_effect_state *e, u32 layer, bool capture) {
    fyr_vector *output = fyr__sprite_output(stage, layer, capture);
    const u64 base = (u32)e->first_sprite + e->layer_sprite_offsets[layer];
    const u64 end = std::min<u64>(base + e->layer_sprite_counts[layer], output->capacity);
    if (!output->data || base >= end) return;
    memset((void *)(fyr__vector_data<fyr_sprite_instance>(output) + base), 0, (end - base) * sizeof(fyr_sprite_instance));
    fyr_vector *uids = &stage->sprite_uid_lists[stage->sprite_buffer & 1u][layer & 3u];
    if (capture && uids->data && uids->element_size == sizeof(fyr_sprite_uid)) {
        const u64 uid_end = std::min<u64>(end, uids->capacity);
        if (base < uid_end)
            memset((void *)(fyr__vector_data<fyr_sprite_uid>(uids) + base), 0, (uid_end - base) * sizeof(fyr_sprite_uid));
    }
}

// Jobs the control of `count` particles takes.
static u32 fyr__control_job_count(i64 count, u32 lane_offset, u32 job_size) {
    u32 jobs = 0;
    bool first = true;
    while (count > 0) {
        const u32 offset = first ? lane_offset : 0u;
        ++jobs;
        if ((i64)job_size >= count && offset) break;
        count += (i64)offset - (i64)job_size;
        first = false;
    }
    return jobs;
}

// Makes room for `jobs` more records in a job vector. Records already queued
// must not move: when the vector has to grow, the queued jobs finish first.
template <class T> static void fyr__reserve_job_records(fyr_stage *stage, fyr_vector *records, u32 jobs) {
    if (records->count + jobs <= records->capacity) return;
    fyr__wait_stage_jobs(stage);
    fyr__vector_reserve<T>(records, records->count + jobs);
}

u32 fyr__tick_job_size(const fyr_stage *stage) {
    if (stage->tick_job_size) return stage->tick_job_size;
    return stage->control_job_size ? stage->control_job_size : 4u;
}

// This tick's job size from the particles every emitter holds: about
// FYR_STAGE_JOBS_PER_TICK jobs in all, so that a small stage still keeps
// the workers busy, and no more than the stage's control job size. It
// depends on the particle count only, never on the number of workers.
static void fyr__choose_tick_job_size(fyr_stage *stage, u64 particles) {
    const u32 largest = stage->control_job_size ? stage->control_job_size : 4u;
    u64 size = particles / FYR_STAGE_JOBS_PER_TICK;
    if (size < FYR_STAGE_MINIMUM_JOB_SIZE) size = FYR_STAGE_MINIMUM_JOB_SIZE;
    size = (size + 3u) & ~3ull;
    stage->tick_job_size = size < largest ? (u32)size : largest;
}

static void fyr__reserve_control_work(fyr_stage *stage, bool capture) {
    u64 particles = 0;
    for (u32 i = 0; i < stage->control_list.count; ++i) {
        i64 count;
        u32 offset;
        fyr__control_plan(stage, *fyr__vector_at<u32>(&stage->control_list, i), capture, &count, &offset);
        particles += (u64)count;
    }
    fyr__choose_tick_job_size(stage, particles);
    const u32 job_size = fyr__tick_job_size(stage);
    u32 total = 0;
    for (u32 i = 0; i < stage->control_list.count; ++i) {
        i64 count;
        u32 offset;
        fyr__control_plan(stage, *fyr__vector_at<u32>(&stage->control_list, i), capture, &count, &offset);
        total += fyr__control_job_count(count, offset, job_size);
    }
    fyr__reserve_job_records<fyr_control_work_entry>(stage, &stage->control_work, total);
}

void fyr__simulate_emitter_control(fyr_stage *stage, u32 emitter_index, bool capture) {
    fyr_emitter_state *m = fyr__get_emitter_state(stage, emitter_index);
    if (m->particle_bank_index >= stage->particle_banks.count) return;
    fyr_soa_buffer *bank = &fyr__get_particle_bank(stage, m->particle_bank_index)->buffer;

    // A spawn-location source mirrors its particle bank slot for slot.
    if ((m->option_flags & FYR_OPTION_SPAWN_LOCATION_SOURCE) &&
        m->spawn_location_index < stage->spawn_location_banks.count) {
        fyr_soa_buffer *locations = fyr__get_spawn_location_bank(stage, m->spawn_location_index);
        if (locations->count < bank->count && locations->capacity < bank->capacity)
            fyr__soa_buffer_grow(locations, locations->capacity, bank->capacity, true, true);
        if (locations->capacity >= bank->count) {
            locations->count = bank->count;
            locations->start = bank->start;
        }
    }

    i64 n;
    u32 lane_offset;
    bool sprites;
    fyr__control_plan(stage, emitter_index, capture, &n, &lane_offset, &sprites);
    const fyr_effect_state *e = fyr__get_effect_state(stage, m->effect_state_index);
    fyr_emitter_properties *p = fyr__emitter_properties(m);
    fyr_emitter_settings *s = fyr__emitter_settings(m);
    const u32 layer = p ? (p->layer & 3u) : 0u;
    fyr_vector *output = fyr__sprite_output(stage, layer, capture);
    if (!sprites) {
        fyr__clear_unwritten_run(stage, e, layer, capture);
        output = nullptr;
    }
    if (n <= 0) return;
    const u32 job_size = fyr__tick_job_size(stage);
    fyr__reserve_job_records<fyr_control_work_entry>(stage, &stage->control_work,
                                                     fyr__control_job_count(n, lane_offset, job_size));

    u32 start = 0;
    u32 written = 0;
    bool first = true;
    while (n > 0) {
        fyr_control_work_entry job;
        memset(&job, 0, sizeof(job));
        job.settings = s;
        job.properties = p;
        job.stage = stage;
        job.emitter_index = emitter_index;
        job.start = start;
        job.end = start + (u32)std::min<i64>(job_size, n);
        job.lane_offset = first ? lane_offset : 0u;
        if ((i64)job_size >= n && job.lane_offset) {
            job.end += job.lane_offset;
            n = 0;
        }
        job.aligned_end = (job.end + 3u) & ~3u;
        job.sprite_buffer = output;
        job.sprite_offset = written;
        job.global_overall_scale = e->globals[FYR_GLOBAL_OVERALL_SCALE];
        job.global_stretch = e->globals[FYR_GLOBAL_STRETCH];
        job.global_intensity = e->globals[FYR_GLOBAL_INTENSITY];
        job.global_noise = e->globals[FYR_GLOBAL_NOISE];
        job.bounds_min = {FLT_MAX, FLT_MAX, FLT_MAX};
        job.bounds_max = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
        start += job_size;
        n += (i64)job.lane_offset - (i64)job_size;
        written += job_size - job.lane_offset;
        first = false;
        fyr_control_work_entry *record = fyr__vector_push_back<fyr_control_work_entry>(&stage->control_work, job);
        if (record && !stage->defer_particle_jobs) fyr__run_stage_job(stage, record, fyr__control_particles_job);
    }
}

// Widens the box min..max to take in the box other_min..other_max.
static inline void fyr__grow_bounds(fyr_vec3 *min, fyr_vec3 *max, fyr_vec3 other_min, fyr_vec3 other_max) {
    min->x = std::min(min->x, other_min.x);
    min->y = std::min(min->y, other_min.y);
    min->z = std::min(min->z, other_min.z);
    max->x = std::max(max->x, other_max.x);
    max->y = std::max(max->y, other_max.y);
    max->z = std::max(max->z, other_max.z);
}

void fyr__fold_control_bounds(fyr_stage *stage) {
    for (u32 i = 0; i < stage->control_work.count; ++i) {
        const fyr_control_work_entry *job = fyr__vector_at<fyr_control_work_entry>(&stage->control_work, i);
        if (job->emitter_index >= stage->emitter_states.count) continue;
        fyr_emitter_state *m = fyr__get_emitter_state(stage, job->emitter_index);
        fyr__grow_bounds(&m->bounds_min, &m->bounds_max, job->bounds_min, job->bounds_max);
    }
}

// An emitter whose particles only leave from the front of the bank: its ages
// can run as independent ranges of lanes.
static bool fyr__ages_by_range(fyr_stage *stage, const fyr_emitter_state *m) {
    if (m->runtime_flags & FYR_RUNTIME_SINGLE) return false;
    if (m->effect_state_index >= stage->effect_states.count) return false;
    const fyr_effect_state *e = fyr__get_effect_state(stage, m->effect_state_index);
    return !(e->descriptor_flags & (FYR_EFFECT_DRAW_ORDER_BY_DEPTH | FYR_EFFECT_DRAW_ORDER_BY_AGE));
}

void fyr__simulate_emitter_age(fyr_stage *stage, u32 emitter_index) {
    fyr_emitter_state *m = fyr__get_emitter_state(stage, emitter_index);
    if (m->particle_bank_index >= stage->particle_banks.count) return;
    const fyr_soa_buffer *bank = &fyr__get_particle_bank(stage, m->particle_bank_index)->buffer;
    const u32 count = bank->count;
    if (count == 0 || bank->capacity == 0) return;
    fyr_age_work_entry job;
    memset(&job, 0, sizeof(job));
    job.last_index = (i32)count - 1;
    job.emitter_index = emitter_index;
    job.lane_offset = (bank->start % bank->capacity) & 3u;
    job.aligned_end = (count + 3u) & ~3u;
    if ((i64)job.aligned_end - (i64)job.lane_offset < (i64)count) job.aligned_end += 4;
    job.settings = fyr__emitter_settings(m);
    job.properties = fyr__emitter_properties(m);
    job.stage = stage;
    const u32 lanes = std::min(job.aligned_end, bank->capacity);
    const u32 range = fyr__tick_job_size(stage);
    const u32 jobs = fyr__ages_by_range(stage, m) && lanes > range ? (lanes + range - 1) / range : 1u;
    fyr__reserve_job_records<fyr_age_work_entry>(stage, &stage->age_work, jobs);
    for (u32 k = 0; k < jobs; ++k) {
        if (jobs > 1) {
            job.range_begin = k * range;
            job.range_end = std::min(lanes, job.range_begin + range);
        }
        fyr_age_work_entry *record = fyr__vector_push_back<fyr_age_work_entry>(&stage->age_work, job);
        if (record && !stage->defer_particle_jobs) fyr__run_stage_job(stage, record, fyr__particle_age_job);
    }
}

// ---------------------------------------------------------------------------
// Control and age records run by one job per thread

// With workers, the control and age records of a phase are collected first
// and then run by fyr__run_particle_jobs.
static void fyr__begin_particle_jobs(fyr_stage *stage) {
    stage->defer_particle_jobs =
        !(fyr__load_stage_flags(stage) & FYR_STAGE_SINGLE_THREADED) && fyr__started_worker_count() != 0;
}

static inline u32 fyr__record_first_lane(const fyr_control_work_entry *record) { return record->start; }
static inline u32 fyr__record_first_lane(const fyr_age_work_entry *record) { return record->range_begin; }

// The thread a record's emitter and lane range go to in every phase and
// tick: the same lanes then stay with one core while the bank's front moves
// on by a few lanes a tick.
template <class Record> static inline u32 fyr__preferred_thread(const Record *record, const fyr_job_runner *runner) {
    return (record->emitter_index + fyr__record_first_lane(record) / runner->lanes_per_job) % runner->threads;
}

template <class Record> static inline bool fyr__claim_record(Record *record) {
    std::atomic_ref<u32> claimed(record->claimed);
    return claimed.load(std::memory_order_relaxed) == 0 && claimed.exchange(1, std::memory_order_acq_rel) == 0;
}

// A runner: the records this thread prefers, then any left untaken.
template <class Record, fyr_work_callback Body> static void fyr__run_records(fyr_work_queue *queue, void *user_data) {
    const fyr_job_runner *runner = (const fyr_job_runner *)user_data;
    const u32 slot = fyr__job_thread_slot() % runner->threads;
    Record *records = fyr__vector_data<Record>(runner->records);
    for (u32 i = runner->first; i < runner->end; ++i)
        if (fyr__preferred_thread(&records[i], runner) == slot && fyr__claim_record(&records[i]))
            Body(queue, &records[i]);
    for (u32 i = runner->first; i < runner->end; ++i)
        if (fyr__claim_record(&records[i])) Body(queue, &records[i]);
}

// Queues one runner per thread over the records collected since `first`
// (none when the records already ran as they were made).
template <class Record, fyr_work_callback Body>
static void fyr__run_particle_jobs(fyr_stage *stage, fyr_vector *records, u32 first) {
    if (!stage->defer_particle_jobs) return;
    stage->defer_particle_jobs = 0;
    if (records->count <= first) return;
    const u32 threads = std::min(fyr__started_worker_count() + 1, FYR_MAX_WORKERS + 1);
    for (u32 t = 0; t < threads; ++t) {
        fyr_job_runner *runner = &stage->job_runners[t];
        *runner = {stage, records, first, (u32)records->count, threads, std::max(fyr__tick_job_size(stage), 1u)};
        fyr__run_stage_job(stage, runner, fyr__run_records<Record, Body>);
    }
}

static void fyr__control_phase_jobs(fyr_stage *stage, bool capture) {
    fyr__reserve_control_work(stage, capture);
    const u32 first = stage->control_work.count;
    fyr__begin_particle_jobs(stage);
    for (u32 i = 0; i < stage->control_list.count; ++i)
        fyr__simulate_emitter_control(stage, *fyr__vector_at<u32>(&stage->control_list, i), capture);
    fyr__run_particle_jobs<fyr_control_work_entry, fyr__control_particles_job>(stage, &stage->control_work, first);
}

static void fyr__age_phase_jobs(fyr_stage *stage) {
    fyr__reserve_job_records<fyr_age_work_entry>(stage, &stage->age_work, stage->control_list.count);
    const u32 first = stage->age_work.count;
    fyr__begin_particle_jobs(stage);
    for (u32 i = 0; i < stage->control_list.count; ++i)
        fyr__simulate_emitter_age(stage, *fyr__vector_at<u32>(&stage->control_list, i));
    fyr__run_particle_jobs<fyr_age_work_entry, fyr__particle_age_job>(stage, &stage->age_work, first);
}

// ---------------------------------------------------------------------------
// Depth lists

static inline void fyr__set_depth_index(const fyr_bucket_array *arrays, u32 particle_id, u32 position) {
    if (particle_id == FYR_REMOVED_PARTICLE_ID) return;
    const u32 bank = particle_id >> FYR_PARTICLE_ID_SLOT_BITS;
    if (bank >= arrays->count) return;
    fyr_particle_soa *soa = fyr__bucket_array_at<fyr_particle_soa>(arrays, bank);
    if (soa->depth_index) soa->depth_index[particle_id & FYR_PARTICLE_ID_SLOT_MASK] = position;
}

i32 fyr__compare_depth_keys(const void *a, const void *b) {
    const f32 ka = ((const fyr_depth_entry *)a)->key;
    const f32 kb = ((const fyr_depth_entry *)b)->key;
    if (ka < kb) return 1;
    if (ka > kb) return -1;
    return 0;
}

void fyr__order_effect_sprites(fyr_effect_state *effect, u32 layer, fyr_stage *stage) {
    layer &= 3u;
    const u32 buffer = effect->depth_list_buffers[layer] & 1u;
    fyr_vector *current = &effect->depth_lists[layer][buffer];
    fyr_vector *other = &effect->depth_lists[layer][buffer ^ 1u];
    const u32 k = effect->depth_list_counts[layer];
    const u32 length = current->count;
    if (k >= length) return;
    if (!fyr__vector_reserve<fyr_depth_entry>(other, length)) return;
    fyr_depth_entry *entries = fyr__vector_data<fyr_depth_entry>(current);
    // New entries in order, larger keys first; equal keys keep spawn order.
    std::stable_sort(entries + k, entries + length,
                     [](const fyr_depth_entry &a, const fyr_depth_entry &b) { return fyr__compare_depth_keys(&a, &b) < 0; });

    fyr_depth_entry *out = fyr__vector_data<fyr_depth_entry>(other);
    const fyr_bucket_array *arrays = &stage->particle_arrays;
    u32 position = 0;
    u32 fresh = k;
    auto emit = [&](const fyr_depth_entry &entry) {
        out[position] = entry;
        fyr__set_depth_index(arrays, entry.particle_id, position);
        ++position;
    };
    for (u32 i = 0; i < k; ++i) {
        while (fresh < length && entries[fresh].key > entries[i].key) emit(entries[fresh++]);
        emit(entries[i]);
    }
    while (fresh < length) emit(entries[fresh++]);
    other->count = position;
    current->count = 0;
    effect->depth_list_buffers[layer] = buffer ^ 1u;
}

void fyr__compact_effect_depth_lists(fyr_stage *stage, fyr_effect_state *effect) {
    const fyr_bucket_array *arrays = &stage->particle_arrays;
    for (u32 layer = 0; layer < 4; ++layer) {
        const u32 buffer = effect->depth_list_buffers[layer] & 1u;
        fyr_vector *current = &effect->depth_lists[layer][buffer];
        fyr_vector *other = &effect->depth_lists[layer][buffer ^ 1u];
        if (current->count > 0 && fyr__vector_reserve<fyr_depth_entry>(other, other->count + current->count)) {
            const fyr_depth_entry *from = fyr__vector_data<fyr_depth_entry>(current);
            fyr_depth_entry *to = fyr__vector_data<fyr_depth_entry>(other);
            for (u32 i = 0; i < current->count; ++i) {
                if (from[i].particle_id == FYR_REMOVED_PARTICLE_ID) continue;
                to[other->count] = from[i];
                fyr__set_depth_index(arrays, from[i].particle_id, other->count);
                ++other->count;
            }
        }
        current->count = 0;
        effect->depth_list_buffers[layer] = buffer ^ 1u;
    }
}

void fyr__insertion_sort_depth(fyr_work_queue *queue, void *record) {
    (void)queue;
    const fyr_depth_sort_job *job = (const fyr_depth_sort_job *)record;
    fyr_depth_entry *e = fyr__vector_data<fyr_depth_entry>(job->depth_list);
    const u32 length = job->depth_list->count;
    for (u32 i = 1; i < length; ++i) {
        const fyr_depth_entry x = e[i];
        u32 j = i;
        while (j > 0 && e[j - 1].key < x.key) {
            e[j] = e[j - 1];
            fyr__set_depth_index(job->particle_arrays, e[j].particle_id, j);
            --j;
        }
        if (j != i) {
            e[j] = x;
            fyr__set_depth_index(job->particle_arrays, x.particle_id, j);
        }
    }
}

void fyr__depth_sort_pass(fyr_bucket_array *particle_arrays, fyr_vector *depth_list) {
    fyr_depth_entry *e = fyr__vector_data<fyr_depth_entry>(depth_list);
    for (u32 i = 1; i < depth_list->count; ++i) {
        if (!(e[i].key > e[i - 1].key)) continue;
        fyr__set_depth_index(particle_arrays, e[i].particle_id, i - 1);
        fyr__set_depth_index(particle_arrays, e[i - 1].particle_id, i);
        const fyr_depth_entry t = e[i];
        e[i] = e[i - 1];
        e[i - 1] = t;
    }
}

// ---------------------------------------------------------------------------
// Bounding boxes

void fyr__compute_effect_bounds(fyr_stage *stage) {
    FYR_ZONE("Effect Bounding Boxes");
    const u32 buffer = stage->current_buffer & 1u;
    const fyr_vector *list = &stage->effect_lists[buffer];
    for (u32 i = 0; i < list->count; ++i) {
        fyr_effect_state *e = fyr__get_effect_state(stage, fyr__vector_at<fyr_effect_list_entry>(list, i)->effect_index);
        e->bounds_min = {FLT_MAX, FLT_MAX, FLT_MAX};
        e->bounds_max = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    }
    for (u32 i = 0; i < list->count; ++i) {
        const fyr_effect_state *e =
            fyr__get_effect_state(stage, fyr__vector_at<fyr_effect_list_entry>(list, i)->effect_index);
        const fyr_vector *emitters = &e->emitter_lists[buffer];
        for (u32 k = 0; k < emitters->count; ++k) {
            const fyr_emitter_state *m = fyr__get_emitter_state(stage, *fyr__vector_at<u32>(emitters, k));
            if (m->effect_state_index >= stage->effect_states.count) continue;
            fyr_effect_state *owner = fyr__get_effect_state(stage, m->effect_state_index);
            fyr__grow_bounds(&owner->bounds_min, &owner->bounds_max, m->bounds_min, m->bounds_max);
        }
    }
}

// ---------------------------------------------------------------------------
// Phases shared by the tick and the warm-up ticks

// Spawn jobs: the deferred entries of the spawn queue, then the wait for
// every spawn job of the tick.
static void fyr__spawn_phase(fyr_stage *stage) {
    fyr__run_spawn_queue(stage);
    fyr__vector_clear(&stage->spawn_queue);
    fyr__wait_stage_jobs(stage);
    fyr__finish_emitter_updates(stage);
}

// One bucket job per ribbon bucket, in map order; then the wait.
static void fyr__ribbon_bucket_phase(fyr_stage *stage, bool empty_next_lists, u32 next) {
    const u32 buckets = fyr__storage_map_size(&stage->ribbon_buckets);
    fyr__reserve_job_records<fyr_ribbon_bucket_job>(stage, &stage->ribbon_bucket_work, buckets);
    for (u32 i = 0; i < buckets; ++i) {
        fyr_ribbon_bucket *bucket = fyr__storage_map_at<fyr_ribbon_bucket>(&stage->ribbon_buckets, i);
        fyr__vector_clear(&bucket->tick_list);
        if (empty_next_lists) fyr__vector_clear(&bucket->emitter_lists[next & 1u]);
        fyr_ribbon_bucket_job job;
        memset(&job, 0, sizeof(job));
        job.random = stage->update_random;
        job.stage = stage;
        job.bucket = bucket;
        fyr_ribbon_bucket_job *record = fyr__vector_push_back<fyr_ribbon_bucket_job>(&stage->ribbon_bucket_work, job);
        if (record) fyr__run_stage_job(stage, record, fyr__ribbon_bucket_job);
    }
    fyr__wait_stage_jobs(stage);
    fyr__finish_ribbon_bucket_jobs(stage);
}

// One ribbon control (or age) job per bucket; the caller waits.
static void fyr__ribbon_control_phase(fyr_stage *stage, fyr_work_callback callback) {
    stage->ribbon_counter = 0;
    const u32 buckets = fyr__storage_map_size(&stage->ribbon_buckets);
    for (u32 i = 0; i < buckets; ++i) {
        fyr_ribbon_control_job job;
        memset(&job, 0, sizeof(job));
        job.stage = stage;
        job.bucket = fyr__storage_map_at<fyr_ribbon_bucket>(&stage->ribbon_buckets, i);
        fyr_ribbon_control_job *record = fyr__vector_push_back<fyr_ribbon_control_job>(&stage->ribbon_control_work, job);
        if (record) fyr__run_stage_job(stage, record, callback);
    }
}

static inline void fyr__advance_update_random(fyr_stage *stage) { fyr__random_step(&stage->update_random); }

// Effects of a list whose descriptor flags keep depth lists.
static inline bool fyr__effect_is_ordered(const fyr_effect_state *e) {
    return (e->descriptor_flags & (FYR_EFFECT_DRAW_ORDER_BY_DEPTH | FYR_EFFECT_DRAW_ORDER_BY_AGE)) != 0;
}

// ---------------------------------------------------------------------------
// Warm-up ticks

// Clears a state flag of every effect a request list names.
static void fyr__clear_requested_effect_flag(fyr_stage *stage, const fyr_vector *requests, u32 flag) {
    for (u32 i = 0; i < requests->count; ++i) {
        const u32 index = fyr__vector_at<fyr_advance_request>(requests, i)->effect_index;
        if (index < stage->effect_states.count) fyr__get_effect_state(stage, index)->state_flags &= ~flag;
    }
}

// The requests still open are done: their effects leave the advance state
// and both request lists are emptied.
static void fyr__end_advance_requests(fyr_stage *stage, fyr_vector *requests) {
    fyr__clear_requested_effect_flag(stage, &requests[0], FYR_EFFECT_STATE_ADVANCE);
    fyr__vector_clear(&requests[0]);
    fyr__vector_clear(&requests[1]);
}

// Warm-up covers at most FYR_MAX_WARMUP_MS of each effect's time.
static void fyr__limit_warmup_targets(fyr_stage *stage, fyr_vector *requests) {
    for (u32 i = 0; i < requests->count; ++i) {
        fyr_advance_request *r = fyr__vector_at<fyr_advance_request>(requests, i);
        if (r->effect_index >= stage->effect_states.count) continue;
        const f32 limit = fyr__get_effect_state(stage, r->effect_index)->time_alive + (f32)FYR_MAX_WARMUP_MS;
        if (!(r->target <= limit)) r->target = limit;
    }
}

// Every requested effect takes one tick of spawning; those short of their
// target go on the next tick's list (requests[1]).
static void fyr__warmup_effect_spawns(fyr_stage *stage, fyr_vector *requests, u32 current) {
    u32 sprite_counter = 0;
    for (u32 i = 0; i < requests[0].count; ++i) {
        const fyr_advance_request r = *fyr__vector_at<fyr_advance_request>(&requests[0], i);
        if (r.effect_index >= stage->effect_states.count) continue;
        fyr_effect_state *e = fyr__get_effect_state(stage, r.effect_index);
        e->state_flags |= FYR_EFFECT_STATE_WARMING;
        fyr_effect_list_entry entry = {r.effect_index, 0.0f};
        fyr__simulate_effect_spawn(stage, &entry, current, &sprite_counter);
        if (r.target > e->time_alive)
            fyr__vector_push_back<fyr_advance_request>(&requests[1], r);
        else
            e->state_flags &= ~FYR_EFFECT_STATE_ADVANCE;
    }
}

// The particle phases of a warm-up tick: spawning, control (positions and
// spawn-location banks; no sprites), ages, and the depth index compaction of
// the requested ordered effects.
static void fyr__warmup_particle_phases(fyr_stage *stage, const fyr_vector *requests) {
    fyr__spawn_phase(stage);
    fyr__advance_update_random(stage);

    fyr__control_phase_jobs(stage, false);
    fyr__wait_stage_jobs(stage);

    fyr__vector_clear(&stage->control_work);
    fyr__age_phase_jobs(stage);
    fyr__wait_stage_jobs(stage);
    fyr__finish_particle_age_jobs(stage);
    fyr__vector_clear(&stage->age_work);

    for (u32 i = 0; i < requests->count; ++i) {
        const u32 index = fyr__vector_at<fyr_advance_request>(requests, i)->effect_index;
        if (index >= stage->effect_states.count) continue;
        fyr_effect_state *e = fyr__get_effect_state(stage, index);
        if (fyr__effect_is_ordered(e)) fyr__compact_effect_depth_lists(stage, e);
    }
}

// The ribbon phases of a warm-up tick: ribbon emitters, ribbon ages, and the
// surviving ribbons become the current lists again.
static void fyr__warmup_ribbon_phases(fyr_stage *stage, u32 current) {
    fyr__ribbon_bucket_phase(stage, false, current ^ 1u);
    fyr__advance_update_random(stage);
    fyr__vector_clear(&stage->ribbon_bucket_work);

    fyr__reserve_job_records<fyr_ribbon_control_job>(stage, &stage->ribbon_control_work,
                                                     fyr__storage_map_size(&stage->ribbon_buckets));
    fyr__ribbon_control_phase(stage, fyr__ribbon_age_job);
    fyr__wait_stage_jobs(stage);
    fyr__finish_particle_age_jobs(stage);
    fyr__finish_ribbon_age_jobs(stage);
    fyr__vector_clear(&stage->ribbon_control_work);

    for (u32 b = 0; b < fyr__storage_map_size(&stage->ribbon_buckets); ++b) {
        fyr_ribbon_bucket *bucket = fyr__storage_map_at<fyr_ribbon_bucket>(&stage->ribbon_buckets, b);
        for (u32 k = 0; k < bucket->tick_list.count; ++k) {
            const u32 index = *fyr__vector_at<u32>(&bucket->tick_list, k);
            if (index >= stage->ribbon_emitter_states.count) continue;
            fyr_ribbon_emitter_state *r = fyr__get_ribbon_emitter_state(stage, index);
            fyr__vector_copy<u32>(&r->ribbon_lists[current], &r->ribbon_lists[current ^ 1u]);
            fyr__vector_clear(&r->ribbon_lists[current ^ 1u]);
        }
    }
}

// One warm-up tick of the requested effects; the unfinished requests are in
// requests[0] afterwards.
static void fyr__run_warmup_tick(fyr_stage *stage, fyr_vector *requests, u32 current) {
    // A fresh warm-up tick: no unfinished requests yet, empty per-tick
    // lists, and the GPU groups advance.
    fyr__vector_clear(&requests[1]);
    fyr__vector_clear(&stage->control_list);
    fyr__vector_clear(&stage->spawn_work);
    fyr__vector_clear(&stage->capture_emitters);
    stage->sprites.count = 0;
    stage->stage_time += (f32)stage->step;
    fyr__tick_gpu_groups(stage, stage->stage_time);
    fyr__reserve_job_records<fyr_spawn_work_entry>(stage, &stage->spawn_work, stage->emitter_states.count);

    fyr__warmup_effect_spawns(stage, requests, current);
    fyr__warmup_particle_phases(stage, &requests[0]);
    fyr__warmup_ribbon_phases(stage, current);

    // The requested effects leave their warm-up state (each warm-up tick
    // sets it again).
    fyr__clear_requested_effect_flag(stage, &requests[0], FYR_EFFECT_STATE_WARMING);

    // The unfinished requests take the next tick.
    const fyr_vector swap = requests[0];
    requests[0] = requests[1];
    requests[1] = swap;
}

void fyr__run_warmup_ticks(fyr_stage *stage) {
    FYR_ZONE("Warmup Ticks");
    fyr_vector *requests = stage->advance_requests;
    const f64 frame = stage->frame_length;
    if (!(frame > 0.0) || !std::isfinite(frame)) {
        // A tick of no length would never reach a target: the requests are dropped.
        fyr__end_advance_requests(stage, requests);
        return;
    }

    fyr__set_stage_flags(stage, FYR_STAGE_WARMING_UP);
    const f64 step = std::min(frame, (f64)stage->maximum_step);
    fyr__set_stage_step(stage, step, frame / 1000.0);
    fyr__limit_warmup_targets(stage, &requests[0]);
    u64 ticks_left = (u64)std::ceil(FYR_MAX_WARMUP_MS / std::max(step, 1.0)) + 1;

    const u32 current = stage->current_buffer & 1u;
    while (requests[0].count > 0 && ticks_left-- > 0) fyr__run_warmup_tick(stage, requests, current);

    // Requests cut short by the tick limit are done too.
    fyr__end_advance_requests(stage, requests);
    fyr__clear_stage_flags(stage, FYR_STAGE_WARMING_UP);
    fyr__vector_clear(&stage->control_list);
    fyr__vector_clear(&stage->spawn_work);
    fyr__vector_clear(&stage->capture_emitters);
    fyr__reset_ribbon_buffer_requirements(stage);
}

// ---------------------------------------------------------------------------
// One update

// Stable insertion sort of an effect list, larger keys first.
static void fyr__sort_effect_list(fyr_vector *list) {
    fyr_effect_list_entry *e = fyr__vector_data<fyr_effect_list_entry>(list);
    for (u32 i = 1; i < list->count; ++i) {
        const fyr_effect_list_entry x = e[i];
        u32 j = i;
        while (j > 0 && e[j - 1].sort_key < x.sort_key) {
            e[j] = e[j - 1];
            --j;
        }
        e[j] = x;
    }
}

// Empties what each tick writes afresh: ribbon and sprite counts, the sprite
// outputs (the other sprite buffer when double-buffered), the ribbon buffer
// requirements and the per-tick lists.
static void fyr__reset_tick_outputs(fyr_stage *stage) {
    stage->ribbon_count = 0;
    if (fyr__load_stage_flags(stage) & FYR_STAGE_DOUBLE_BUFFERED)
        stage->sprite_buffer ^= 1u;
    else
        stage->sprite_buffer = 0;
    fyr__clear_stage_flags(stage, FYR_STAGE_HAS_RIBBONS);
    for (u32 l = 0; l < 4; ++l) stage->layer_sprite_counts[l] = 0;
    stage->sprites.count = 0;
    if (fyr__stage_captures_sprites(stage))
        for (u32 l = 0; l < 4; ++l) {
            stage->layer_sprite_buffers[stage->sprite_buffer][l].count = 0;
            stage->sprite_uid_lists[stage->sprite_buffer][l].count = 0;
        }
    fyr__reset_ribbon_buffer_requirements(stage);
    fyr__vector_clear(&stage->control_list);
    fyr__vector_clear(&stage->capture_emitters);
    fyr__vector_clear(&stage->depth_sort_jobs);
}

// Sorts the depth lists of the effects drawn in depth order: a job per layer
// (insertion sort) when the effect guarantees its draw order, else its bubble
// passes here.
static void fyr__depth_sort_phase(fyr_stage *stage, const fyr_vector *list) {
    fyr__vector_clear(&stage->depth_sort_jobs);
    fyr__vector_reserve<fyr_depth_sort_job>(&stage->depth_sort_jobs, 4 * list->count);
    for (u32 i = 0; i < list->count; ++i) {
        fyr_effect_state *e = fyr__get_effect_state(stage, fyr__vector_at<fyr_effect_list_entry>(list, i)->effect_index);
        if (!(e->descriptor_flags & FYR_EFFECT_DRAW_ORDER_BY_DEPTH)) continue;
        if (e->descriptor_flags & FYR_EFFECT_GUARANTEED_DRAW_ORDER) {
            for (u32 l = 0; l < 4; ++l) {
                const fyr_depth_sort_job job = {&stage->particle_arrays,
                                                &e->depth_lists[l][e->depth_list_buffers[l] & 1u]};
                if (stage->depth_sort_jobs.count == stage->depth_sort_jobs.capacity) {
                    // Never expected (reserved above): run it here rather than move queued records.
                    fyr_depth_sort_job local = job;
                    fyr__insertion_sort_depth(&stage->work_queue, &local);
                    continue;
                }
                fyr_depth_sort_job *record = fyr__vector_push_back<fyr_depth_sort_job>(&stage->depth_sort_jobs, job);
                fyr__run_stage_job(stage, record, fyr__insertion_sort_depth);
            }
        } else if (e->sort_passes > 0) {
            FYR_ZONE("Depth Sort Passes");
            for (u32 l = 0; l < 4; ++l)
                for (u32 p = 0; p < e->sort_passes; ++p)
                    fyr__depth_sort_pass(&stage->particle_arrays, &e->depth_lists[l][e->depth_list_buffers[l] & 1u]);
        }
    }
}

// One update; the caller holds the stage's data lock.
static void fyr__update_stage_locked(fyr_stage *stage) {
    fyr__set_stage_flags(stage, FYR_STAGE_UPDATING);
    if (fyr__load_stage_flags(stage) & FYR_STAGE_SORT_EFFECTS)
        fyr__sort_effect_list(&stage->effect_lists[stage->current_buffer & 1u]);

    // GPU groups advance by the previous tick's step.
    stage->stage_time += (f32)stage->step;
    fyr__tick_gpu_groups(stage, stage->stage_time);

    fyr__reset_tick_outputs(stage);
    // Only the effects listed when the tick starts are updated.
    const u32 current = stage->current_buffer & 1u;
    const u32 effect_count = stage->effect_lists[current].count;
    const u32 next = current ^ 1u;
    if (stage->advance_requests[0].count > 0) fyr__run_warmup_ticks(stage);

    // The step is capped at the maximum step; the step in seconds is not.
    const f64 elapsed = stage->elapsed;
    fyr__set_stage_step(stage, std::min(elapsed, (f64)stage->maximum_step), elapsed / 1000.0);

    // Effects and emitters; spawn jobs start as their emitters are updated.
    // The surviving effects make up the next effect list.
    fyr__vector_clear(&stage->effect_lists[next]);
    fyr__vector_reserve<fyr_effect_list_entry>(&stage->effect_lists[next], effect_count);
    fyr__reserve_job_records<fyr_spawn_work_entry>(stage, &stage->spawn_work, stage->emitter_states.count);
    u32 sprite_counter = 0;
    for (u32 i = 0; i < effect_count; ++i) {
        fyr_effect_list_entry *entry = fyr__vector_at<fyr_effect_list_entry>(&stage->effect_lists[current], i);
        fyr__simulate_effect_spawn(stage, entry, next, &sprite_counter);
    }
    fyr__layout_effect_sprites(stage, next);

    // Deferred spawn jobs, then the ribbon buckets' emitters; each phase ends
    // with a wait for its jobs.
    fyr__spawn_phase(stage);
    fyr__ribbon_bucket_phase(stage, true, next);
    fyr__advance_update_random(stage);
    fyr__vector_clear(&stage->spawn_work);
    fyr__vector_clear(&stage->ribbon_bucket_work);

    // New depth entries merge into order in the effects drawn by depth or age.
    const fyr_vector *list = &stage->effect_lists[next];
    for (u32 i = 0; i < list->count; ++i) {
        fyr_effect_state *e = fyr__get_effect_state(stage, fyr__vector_at<fyr_effect_list_entry>(list, i)->effect_index);
        if (!fyr__effect_is_ordered(e)) continue;
        for (u32 l = 0; l < 4; ++l) fyr__order_effect_sprites(e, l, stage);
    }

    // Particle control jobs write the sprites (into the per-layer buffers
    // while a recorder captures them); ribbon control runs beside them.
    const bool capture = fyr__stage_captures_sprites(stage);
    fyr__control_phase_jobs(stage, capture);
    const u32 buckets = fyr__storage_map_size(&stage->ribbon_buckets);
    fyr__reserve_job_records<fyr_ribbon_control_job>(stage, &stage->ribbon_control_work, 2 * buckets);
    fyr__ribbon_control_phase(stage, fyr__ribbon_control_job);
    fyr__wait_stage_jobs(stage);
    fyr__fold_control_bounds(stage);

    // Particle and ribbon ages: the age jobs end the particles that ran out.
    fyr__vector_clear(&stage->control_work);
    fyr__age_phase_jobs(stage);
    fyr__ribbon_control_phase(stage, fyr__ribbon_age_job);
    fyr__wait_stage_jobs(stage);
    fyr__finish_particle_age_jobs(stage);
    fyr__finish_ribbon_age_jobs(stage);
    fyr__vector_clear(&stage->age_work);
    fyr__vector_clear(&stage->ribbon_control_work);
    fyr__update_ribbon_buffer_requirements(stage);

    {
        FYR_ZONE("Depth Index Compaction");
        for (u32 i = 0; i < list->count; ++i)
            fyr__compact_effect_depth_lists(
                stage, fyr__get_effect_state(stage, fyr__vector_at<fyr_effect_list_entry>(list, i)->effect_index));
    }
    fyr__depth_sort_phase(stage, list);

    stage->current_buffer = next;
    if (fyr__load_stage_flags(stage) & FYR_STAGE_BOUNDING_BOXES) fyr__compute_effect_bounds(stage);
    // The depth-sort jobs, and any other job still queued.
    fyr__wait_stage_jobs(stage);
    fyr__clear_stage_flags(stage, FYR_STAGE_UPDATING);
}

void fyr__update_stage(fyr_stage *stage) {
    if (!fyr__has_object_tag(stage, fyr_object_kind_stage)) return;
    std::lock_guard<std::mutex> data_lock(stage->data_lock);
    fyr__update_stage_locked(stage);
}

// ---------------------------------------------------------------------------
// Effects and particle emitters

static inline const fyr_graph_set *fyr__library_graph_set(const fyr_effect_library *library, u32 index) {
    if (!library || index >= library->graph_sets.count) return nullptr;
    return fyr__vector_at<fyr_graph_set>(&library->graph_sets, index);
}

// Value of the graph of `type` in a set of `kind` at (x, phase); `fallback`
// when the set lacks the graph.
static f32 fyr__graph_value(const fyr_graph_set *set, u32 kind, u32 type, f32 x, f32 phase, f32 fallback) {
    if (!set) return fallback;
    const u32 index = fyr__get_graph_set_index_of_type(kind, type);
    if (index == FYR_INVALID_INDEX || index >= set->graphs.count) return fallback;
    return fyr__evaluate_graph(fyr__get_set_graph(const_cast<fyr_graph_set *>(set), index), x, phase);
}

f32 fyr__effect_sort_key(fyr_vec3 position, fyr_vec3 camera) {
    const f32 dx = position.x - camera.x, dy = position.y - camera.y, dz = position.z - camera.z;
    const f32 q = dx * dx + dy * dy + dz * dz;
    u32 bits;
    memcpy(&bits, &q, 4);
    bits = 0x5F3759DFu - (bits >> 1);
    f32 r;
    memcpy(&r, &bits, 4);
    return 1.0f / ((1.5f - q * 0.5f * r * r) * r);
}

void fyr__update_effect_state(fyr_stage *stage, u32 effect_index) {
    fyr_effect_state *e = fyr__get_effect_state(stage, effect_index);
    const f32 a = e->age;
    const f32 t = e->age_seconds;
    const fyr_graph_set *set = fyr__library_graph_set(e->library, e->graph_set_index);
    const fyr_graph_set *transform = fyr__library_graph_set(e->library, e->transform_graph_set_index);
    f32 *g = e->globals;
    const u32 k = FYR_GRAPH_SET_EFFECT;
    g[FYR_GLOBAL_LIFE] = fyr__graph_value(set, k, FYR_GRAPH_GLOBAL_LIFE, a, t, g[FYR_GLOBAL_LIFE]);
    g[FYR_GLOBAL_WIDTH] = fyr__graph_value(set, k, FYR_GRAPH_GLOBAL_WIDTH, a, t, g[FYR_GLOBAL_WIDTH]);
    g[FYR_GLOBAL_HEIGHT] = (e->descriptor_flags & FYR_EFFECT_GLOBAL_UNIFORM_SIZE)
                               ? g[FYR_GLOBAL_WIDTH]
                               : fyr__graph_value(set, k, FYR_GRAPH_GLOBAL_HEIGHT, a, t, g[FYR_GLOBAL_HEIGHT]);
    g[FYR_GLOBAL_VELOCITY] = fyr__graph_value(set, k, FYR_GRAPH_GLOBAL_VELOCITY, a, t, g[FYR_GLOBAL_VELOCITY]);
    g[FYR_GLOBAL_NOISE] = fyr__graph_value(set, k, FYR_GRAPH_GLOBAL_NOISE, a, t, g[FYR_GLOBAL_NOISE]);
    g[FYR_GLOBAL_ROLL_SPIN] = fyr__graph_value(set, k, FYR_GRAPH_GLOBAL_ROLL_SPIN, a, t, g[FYR_GLOBAL_ROLL_SPIN]);
    g[FYR_GLOBAL_PITCH_SPIN] = fyr__graph_value(set, k, FYR_GRAPH_GLOBAL_PITCH_SPIN, a, t, g[FYR_GLOBAL_PITCH_SPIN]);
    g[FYR_GLOBAL_YAW_SPIN] = fyr__graph_value(set, k, FYR_GRAPH_GLOBAL_YAW_SPIN, a, t, g[FYR_GLOBAL_YAW_SPIN]);
    g[FYR_GLOBAL_INTENSITY] = fyr__graph_value(set, k, FYR_GRAPH_GLOBAL_INTENSITY, a, t, g[FYR_GLOBAL_INTENSITY]);
    g[FYR_GLOBAL_SPLATTER] = fyr__graph_value(set, k, FYR_GRAPH_GLOBAL_SPLATTER, a, t, g[FYR_GLOBAL_SPLATTER]);
    g[FYR_GLOBAL_WEIGHT] = fyr__graph_value(set, k, FYR_GRAPH_GLOBAL_WEIGHT, a, t, g[FYR_GLOBAL_WEIGHT]);
    g[FYR_GLOBAL_STRETCH] = fyr__graph_value(set, k, FYR_GRAPH_GLOBAL_STRETCH, a, t, g[FYR_GLOBAL_STRETCH]);
    if (!(e->state_flags & FYR_EFFECT_STATE_FIXED_EMITTER_SIZE)) {
        g[FYR_GLOBAL_EMITTER_WIDTH] =
            fyr__graph_value(set, k, FYR_GRAPH_GLOBAL_EMITTER_WIDTH, a, t, g[FYR_GLOBAL_EMITTER_WIDTH]);
        g[FYR_GLOBAL_EMITTER_HEIGHT] =
            fyr__graph_value(set, k, FYR_GRAPH_GLOBAL_EMITTER_HEIGHT, a, t, g[FYR_GLOBAL_EMITTER_HEIGHT]);
        g[FYR_GLOBAL_EMITTER_DEPTH] =
            fyr__graph_value(set, k, FYR_GRAPH_GLOBAL_EMITTER_DEPTH, a, t, g[FYR_GLOBAL_EMITTER_DEPTH]);
    }
    if (!(e->state_flags & FYR_EFFECT_STATE_FIXED_SCALE))
        g[FYR_GLOBAL_OVERALL_SCALE] =
            fyr__graph_value(set, k, FYR_GRAPH_GLOBAL_OVERALL_SCALE, a, t, g[FYR_GLOBAL_OVERALL_SCALE]);
    const u32 tk = FYR_GRAPH_SET_TRANSFORM;
    if (!(e->state_flags & FYR_EFFECT_STATE_FIXED_ROTATION)) {
        e->pitch = fyr__graph_value(transform, tk, FYR_GRAPH_TRANSFORM_PITCH, a, t, e->pitch);
        e->yaw = fyr__graph_value(transform, tk, FYR_GRAPH_TRANSFORM_YAW, a, t, e->yaw);
        e->roll = fyr__graph_value(transform, tk, FYR_GRAPH_TRANSFORM_ROLL, a, t, e->roll);
    }
    e->translation.x = fyr__graph_value(transform, tk, FYR_GRAPH_TRANSFORM_TRANSLATE_X, a, t, e->translation.x);
    e->translation.y = fyr__graph_value(transform, tk, FYR_GRAPH_TRANSFORM_TRANSLATE_Y, a, t, e->translation.y);
    e->translation.z = fyr__graph_value(transform, tk, FYR_GRAPH_TRANSFORM_TRANSLATE_Z, a, t, e->translation.z);
    if (e->update_callback) e->update_callback(stage, effect_index);
}

void fyr__update_effect(fyr_stage *stage, u32 effect_index) {
    fyr_effect_state *e = fyr__get_effect_state(stage, effect_index);
    const fyr_effect_descriptor *d = e->descriptor;
    // Where the effect was, its age in seconds, then its own graphs.
    e->previous_world_position = e->world_position;
    e->age_seconds = e->age / 1000.0f;
    fyr__update_effect_state(stage, effect_index);
    // The entries already in order in each depth list.
    if (fyr__effect_is_ordered(e))
        for (u32 l = 0; l < 4; ++l) e->depth_list_counts[l] = e->depth_lists[l][e->depth_list_buffers[l] & 1u].count;
    // World transform.
    if (!(e->state_flags & FYR_EFFECT_STATE_FIXED_TRANSFORM)) {
        const f32 scale = e->globals[FYR_GLOBAL_OVERALL_SCALE];
        const fyr_vec3 handle = d ? fyr_vec3{d->emitter_handle_x, d->emitter_handle_y, d->emitter_handle_z}
                                  : fyr_vec3{0.0f, 0.0f, 0.0f};
        e->world_position.x = e->position.x + e->translation.x + scale * handle.x;
        e->world_position.y = e->position.y + e->translation.y + scale * handle.y;
        e->world_position.z = e->position.z + e->translation.z + scale * handle.z;
        e->rotation_copy = {e->pitch, e->yaw, e->roll};
        e->rotation = fyr__euler_to_quaternion(e->pitch, e->yaw, e->roll);
    }
    // Nothing interpolates from where the effect was before it started.
    if (e->state_flags & (FYR_EFFECT_STATE_FIRST_UPDATE | FYR_EFFECT_STATE_NO_INTERPOLATION))
        e->previous_world_position = e->world_position;
    // Ages; a looping effect's age wraps, its time alive keeps growing.
    const f32 step = (f32)stage->step;
    e->time_alive += step;
    e->age += step;
    const f32 loop = d ? d->loop_length : 0.0f;
    if (loop != 0.0f && e->age > loop) e->age -= loop;
    // Idle time: it grows while no emitter is active.
    if (e->active_emitters != 0)
        e->idle_time = 0.0f;
    else
        e->idle_time += step;
    if (e->state_flags & FYR_EFFECT_STATE_STOPPING) {
        e->idle_timeout = 1.0f;
        e->active_emitters = 0;
    }
    e->state_flags &= ~FYR_EFFECT_STATE_FIRST_UPDATE;
}

void fyr__update_emitter_state(fyr_stage *stage, fyr_emitter_state *m, u32 effect_index, fyr_spawn_work_entry *entry) {
    (void)entry;
    const fyr_effect_state *e = fyr__get_effect_state(stage, effect_index);
    m->bounds_min = {FLT_MAX, FLT_MAX, FLT_MAX};
    m->bounds_max = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    const fyr_graph_set *set = fyr__library_graph_set(m->library, m->graph_set_index);
    const fyr_emitter_properties *p = fyr__emitter_properties(m);
    const u32 type = p ? p->emission_type : EmissionType_Point;
    const u32 k = FYR_GRAPH_SET_PARTICLE_EMITTER;
    const f32 a = m->age, t = m->age_seconds;
    f32 width = 0.0f, height = 0.0f;
    if (type != EmissionType_Point && type != EmissionType_Line)
        width = fyr__graph_value(set, k, FYR_GRAPH_PROPERTY_EMITTER_WIDTH, a, t, 0.0f);
    if (type != EmissionType_Point) height = fyr__graph_value(set, k, FYR_GRAPH_PROPERTY_EMITTER_HEIGHT, a, t, 0.0f);
    const f32 depth = fyr__graph_value(set, k, FYR_GRAPH_PROPERTY_EMITTER_DEPTH, a, t, 0.0f);
    m->emitter_size.x = width * e->globals[FYR_GLOBAL_EMITTER_WIDTH];
    m->emitter_size.y = height * e->globals[FYR_GLOBAL_EMITTER_HEIGHT];
    m->emitter_size.z = depth * e->globals[FYR_GLOBAL_EMITTER_DEPTH];
    const fyr_effect_descriptor *d = m->descriptor;
    if ((m->option_flags & FYR_OPTION_EMITTER_HANDLE_AUTO_CENTER) || !d)
        m->emitter_handle = {0.0f, 0.0f, 0.0f};
    else
        m->emitter_handle = {d->emitter_handle_x, d->emitter_handle_y, d->emitter_handle_z};
}

// Grows a recording uid list (its element size was set by the recorder).
static void fyr__grow_uid_list(fyr_vector *list, u32 capacity) {
    if (list->element_size != 0 && list->capacity < capacity) fyr__vector_reserve_untyped(list, capacity);
}

// The emitter's world orientation and position from its transform graphs'
// translation and angles (pitch, yaw, roll) under its effect's placement.
// Spawning on a ribbon may take the ribbon emitter's orientation; nothing
// interpolates from before the first update. `rt`: the emitter's runtime
// flags as its state update left them.
static void fyr__place_emitter_in_world(fyr_stage *stage, fyr_emitter_state *m, const fyr_effect_state *e,
                                        fyr_vec3 translation, fyr_vec3 angles, u32 type, u32 rt) {
    const f32 pitch = angles.x, yaw = angles.y, roll = angles.z;
    fyr_quaternion orientation = fyr__euler_to_quaternion(pitch, yaw, roll);
    m->pitch = pitch + e->rotation_copy.x;
    m->yaw = yaw + e->rotation_copy.y;
    m->roll = roll + e->rotation_copy.z;
    m->orientation = fyr__quaternion_multiply(orientation, e->rotation);
    const fyr_vec3 local = {translation.x + m->local_translation.x, translation.y + m->local_translation.y,
                            translation.z + m->local_translation.z};
    const fyr_vec3 rotated = fyr__rotate_by_quaternion(e->rotation, local);
    m->world_position = {rotated.x + e->world_position.x, rotated.y + e->world_position.y,
                         rotated.z + e->world_position.z};

    if (type == EmissionType_SpawnOnRibbon && (rt & FYR_EMITTER_RIBBON_ORIENTATION) &&
        m->ribbon_emitter_index < stage->ribbon_emitter_states.count)
        m->orientation = fyr__get_ribbon_emitter_state(stage, m->ribbon_emitter_index)->rotation;
    if (rt & (FYR_EMITTER_FIRST_UPDATE | FYR_EFFECT_STATE_NO_INTERPOLATION)) m->previous_world_position = m->world_position;
}

// Where an emitter's sprites go this tick: the output list, the recording
// uid list beside it (null unless a recorder captures them) and the layer.
struct fyr__sprite_room {
    fyr_vector *output;
    fyr_vector *uids;
    u32 layer;
};

// Reserves room in the sprite output for the emitter's `live` particles and
// up to `spawn` new ones; returns how many new ones fit. Sprites are never
// written past the output's capacity: on a fixed-capacity stage, live
// particles that do not fit are not drawn this tick.
static u32 fyr__reserve_sprite_room(fyr_stage *stage, fyr_emitter_state *m, fyr_effect_state *e,
                                    const fyr__sprite_room &room, u32 live, u32 spawn) {
    fyr_vector *output = room.output;
    const u32 used = output->count;
    if ((u64)live + used + spawn >= output->capacity && (fyr__load_stage_flags(stage) & FYR_STAGE_GROW_SPRITES)) {
        const u64 wanted = (u64)output->capacity + live + spawn + 1;
        const u32 capacity = wanted > 0xFFFFFFF0ull ? 0xFFFFFFF0u : (u32)wanted;
        if (room.uids) fyr__grow_uid_list(room.uids, capacity);
        fyr__vector_reserve_untyped(output, capacity);
    }
    const u32 free_room = output->capacity > used ? output->capacity - used : 0u;
    if ((u64)live + spawn > free_room) spawn = free_room > live ? free_room - live : 0u;
    const u32 written = std::min(live + spawn, free_room);
    output->count += written;
    m->particle_count = written;
    m->first_sprite = e->layer_sprite_counts[room.layer];
    e->layer_sprite_counts[room.layer] += written;
    return spawn;
}

// Gives back the room reserved for new particles that were not spawned, and
// counts the emitter's sprites in its effect and stage.
static void fyr__return_sprite_room(fyr_stage *stage, const fyr_emitter_state *m, fyr_effect_state *e,
                                    const fyr__sprite_room &room, u32 unused) {
    room.output->count -= unused;
    e->layer_sprite_counts[room.layer] -= unused;
    stage->layer_sprite_counts[room.layer] += m->particle_count - unused;
    e->sprite_count += m->particle_count - unused;
    if (room.uids && room.uids->element_size != 0) room.uids->count = std::min(room.output->count, room.uids->capacity);
}

// Samples the emitter's transform graphs at its age: the translation (at the
// previous tick's age in seconds) and the angles pitch, yaw, roll (at this
// one's). The world position and orientation become the previous ones.
static void fyr__sample_emitter_transform(fyr_emitter_state *m, fyr_vec3 *translation, fyr_vec3 *angles) {
    const fyr_graph_set *transform = fyr__library_graph_set(m->library, m->transform_graph_set_index);
    const u32 tk = FYR_GRAPH_SET_TRANSFORM;
    const f32 a = m->age;
    translation->x = fyr__graph_value(transform, tk, FYR_GRAPH_TRANSFORM_TRANSLATE_X, a, m->age_seconds, 0.0f);
    translation->y = fyr__graph_value(transform, tk, FYR_GRAPH_TRANSFORM_TRANSLATE_Y, a, m->age_seconds, 0.0f);
    translation->z = fyr__graph_value(transform, tk, FYR_GRAPH_TRANSFORM_TRANSLATE_Z, a, m->age_seconds, 0.0f);
    m->previous_world_position = m->world_position;
    m->previous_orientation = m->orientation;
    m->age_seconds = a / 1000.0f;
    const f32 roll = fyr__graph_value(transform, tk, FYR_GRAPH_TRANSFORM_ROLL, a, m->age_seconds, 0.0f);
    const f32 pitch = fyr__graph_value(transform, tk, FYR_GRAPH_TRANSFORM_PITCH, a, m->age_seconds, 0.0f);
    const f32 yaw = fyr__graph_value(transform, tk, FYR_GRAPH_TRANSFORM_YAW, a, m->age_seconds, 0.0f);
    *angles = fyr_vec3{pitch, yaw, roll};
}

// What the emitter takes from its effect for this tick: the effect's flags,
// globals and scale for the spawn job, and its no-interpolation and (for
// emitters without a source) spawning-stopped states.
static void fyr__take_effect_state(fyr_spawn_work_entry *w, fyr_emitter_state *m, fyr_effect_state *e,
                                   u32 effect_index, u32 type) {
    w->effect_flags = e->descriptor_flags;
    m->runtime_flags |= e->state_flags & FYR_EFFECT_STATE_NO_INTERPOLATION;
    if (type != EmissionType_OtherEmitter && type != EmissionType_SpawnOnRibbon)
        m->runtime_flags |= e->state_flags & FYR_EFFECT_STATE_SPAWNING_STOPPED;
    w->globals = e->globals;
    w->effect = effect_index;
    w->overall_scale = e->globals[FYR_GLOBAL_OVERALL_SCALE];
}

void fyr__update_emitter(fyr_work_queue *queue, fyr_spawn_work_entry *w) {
    (void)queue;
    fyr_stage *stage = w->stage;
    const bool warming = (fyr__load_stage_flags(stage) & FYR_STAGE_WARMING_UP) != 0;
    const u32 g = w->emitter;
    fyr_emitter_state *m = fyr__get_emitter_state(stage, g);
    const u32 effect_index = m->effect_state_index;
    fyr_effect_state *e = fyr__get_effect_state(stage, effect_index);
    fyr_emitter_properties *p = w->properties;

    // Transform graphs; a stopping effect stops its emitters.
    m->runtime_flags |= e->state_flags & FYR_EFFECT_STATE_STOPPING;
    fyr_vec3 translation, angles;
    fyr__sample_emitter_transform(m, &translation, &angles);

    // Waiting for its start: active, and nothing else. It takes no sprite
    // room, so its particles (a looping effect restarted its delay) are not
    // drawn this tick.
    if (m->delay_spawning > e->age) {
        ++e->active_emitters;
        m->particle_count = 0;
        return;
    }

    // The emitter's layer and emission type, and what it takes from its
    // effect for this tick.
    const u32 layer = p ? (p->layer & 3u) : 0u;
    const u32 type = p ? p->emission_type : EmissionType_Point;
    const bool ordered = fyr__effect_is_ordered(e);
    fyr__take_effect_state(w, m, e, effect_index, type);

    // The emitter's own state. Emitters whose particles loop (a line
    // traversal that loops at its end, or a single shot repeated more than
    // once) go on the capture list.
    fyr__update_emitter_state(stage, m, effect_index, w);
    const u32 rt = m->runtime_flags;
    if (((rt & FYR_RUNTIME_LINE_TRAVERSAL) && (rt & FYR_RUNTIME_END_LOOP)) ||
        ((rt & FYR_RUNTIME_SINGLE) && p && p->single_shot_limit > 1))
        fyr__vector_push_back<u32>(&stage->capture_emitters, g);

    // The most particles this tick may spawn.
    u32 n = p ? fyr__compute_spawn_amount(stage, w, g, e, p) : 0u;

    // Where its sprites go: the stage's sprites, or the layer's buffer while
    // a recorder captures them.
    const bool capture = fyr__stage_captures_sprites(stage);
    fyr_vector *output = fyr__sprite_output(stage, layer, capture);
    fyr_vector *uids = &stage->sprite_uid_lists[stage->sprite_buffer & 1u][layer];
    if (ordered) w->depth_list = &e->depth_lists[layer][e->depth_list_buffers[layer] & 1u];

    fyr__place_emitter_in_world(stage, m, e, translation, angles, type, rt);

    // Live particles of its bank.
    fyr_soa_buffer *bank = m->particle_bank_index < stage->particle_banks.count
                               ? &fyr__get_particle_bank(stage, m->particle_bank_index)->buffer
                               : nullptr;
    const u32 k = bank ? bank->count : 0u;
    m->particle_count = k;

    // Room in the sprite output (none while warming up or stopping).
    const bool stopping = (e->state_flags & FYR_EFFECT_STATE_STOPPING) != 0;
    const bool takes_room = !warming && !stopping;
    fyr__sprite_room room = {output, capture ? uids : nullptr, layer};
    if (takes_room)
        n = fyr__reserve_sprite_room(stage, m, e, room, k, n);
    else
        m->particle_count = k + n;

    // The spawn job (unless spawning is suspended).
    w->room = n;
    w->count = 0;
    if (!(fyr__load_stage_flags(stage) & FYR_STAGE_SPAWNING_SUSPENDED)) fyr__queue_spawn_work(stage, w);

    // Room reserved and not used goes back.
    const u32 unused = n > w->count ? n - w->count : 0u;
    if (takes_room) fyr__return_sprite_room(stage, m, e, room, unused);
    m->particle_count -= std::min(unused, m->particle_count);

    // An emitter with live particles keeps its effect active. (Its age and
    // its first-update flag change once the tick's spawn jobs, which read
    // both, have finished: fyr__finish_emitter_updates.)
    if (bank && bank->count > 0) ++e->active_emitters;
}

void fyr__finish_emitter_updates(fyr_stage *stage) {
    const f32 step = (f32)stage->step;
    for (u32 i = 0; i < stage->spawn_work.count; ++i) {
        fyr_spawn_work_entry *w = fyr__vector_at<fyr_spawn_work_entry>(&stage->spawn_work, i);
        if (!w->globals) continue;  // waiting for its start, or finished already
        w->globals = nullptr;
        fyr_emitter_state *m = fyr__get_emitter_state(stage, w->emitter);
        f32 a = m->age + step;
        if (m->loop_length != 0.0f && a > m->loop_length) a -= m->loop_length;
        m->age = a;
        m->runtime_flags &= ~FYR_EMITTER_FIRST_UPDATE;
    }
}

// End test: an effect idle past its time-out stops; a stopping one ends
// (outside the warm-up its slot is freed). Returns whether it stays.
static bool fyr__keep_effect(fyr_stage *stage, fyr_effect_state *e, u32 index, bool warming) {
    if (e->idle_timeout >= e->idle_time) return true;
    if (!(e->state_flags & FYR_EFFECT_STATE_STOPPING)) {
        e->state_flags |= FYR_EFFECT_STATE_STOPPING;
        return true;
    }
    if (!warming) {
        std::lock_guard<std::mutex> lock(stage->slot_lock);
        fyr__vector_push_back<u64>(&stage->free_effect_states, (u64)index);
    }
    return false;
}

// The spawn job of emitter g for the buffer `next`, on the end of the
// stage's spawn work (null when there is no room).
static fyr_spawn_work_entry *fyr__add_spawn_work(fyr_stage *stage, u32 g, u32 next) {
    fyr_emitter_state *m = fyr__get_emitter_state(stage, g);
    fyr_spawn_work_entry work;
    memset(&work, 0, sizeof(work));
    work.random = stage->update_random;
    work.emitter = g;
    work.buffer = next;
    work.settings = fyr__emitter_settings(m);
    work.properties = fyr__emitter_properties(m);
    work.stage = stage;
    work.particle_id = g * 100000u;
    if (stage->spawn_work.count == stage->spawn_work.capacity) {
        // Never expected (reserved for every emitter): spawn jobs and the
        // spawn queue point at the entries, so they finish before the
        // entries move.
        fyr__spawn_phase(stage);
        fyr__vector_reserve<fyr_spawn_work_entry>(&stage->spawn_work, stage->spawn_work.count + 8);
    }
    return fyr__vector_push_back<fyr_spawn_work_entry>(&stage->spawn_work, work);
}

// Emitter g ends with its effect: its path copies, banks and GPU group place
// are given back and its slot is freed.
static void fyr__end_emitter(fyr_stage *stage, u32 g) {
    fyr_emitter_state *m = fyr__get_emitter_state(stage, g);
    std::lock_guard<std::mutex> lock(stage->slot_lock);
    if (m->path_copies && m->path_copy_slot != FYR_INVALID_INDEX) fyr__free_path_copy_block(stage, m->path_copy_slot);
    m->path_copies = nullptr;
    m->path_copy_slot = FYR_INVALID_INDEX;
    fyr__free_particle_bank(stage, g);
    if (m->spawn_location_index != FYR_INVALID_INDEX && m->ribbon_emitter_index == FYR_INVALID_INDEX)
        fyr__free_spawn_location_bank(stage, g);
    if (m->gpu_group_index >= 0 && (u32)m->gpu_group_index < stage->gpu_groups.count) {
        fyr_gpu_group *group = fyr__vector_at<fyr_gpu_group>(&stage->gpu_groups, (u32)m->gpu_group_index);
        if (group->users > 0) --group->users;
        m->gpu_group_index = -1;
    }
    fyr__vector_push_back<u32>(&stage->free_emitter_states, g);
}

// Sprite offsets of the effect's layers inside the effect (all 0 while the
// stage is used alone), and its place in the tick's count.
static void fyr__place_effect_sprites(fyr_stage *stage, fyr_effect_state *e, u32 *sprite_counter) {
    if (fyr__load_stage_flags(stage) & FYR_STAGE_EXCLUSIVE) {
        for (u32 l = 0; l < 4; ++l) e->layer_sprite_offsets[l] = 0;
    } else {
        e->layer_sprite_offsets[0] = 0;
        for (u32 l = 1; l < 4; ++l) e->layer_sprite_offsets[l] = e->layer_sprite_offsets[l - 1] + e->layer_sprite_counts[l - 1];
    }
    e->first_sprite = (i32)*sprite_counter;
    *sprite_counter += e->sprite_count;
}

void fyr__simulate_effect_spawn(fyr_stage *stage, fyr_effect_list_entry *entry, u32 next, u32 *sprite_counter) {
    const bool warming = (fyr__load_stage_flags(stage) & FYR_STAGE_WARMING_UP) != 0;
    const u32 index = entry->effect_index;
    fyr_effect_state *e = fyr__get_effect_state(stage, index);
    const u32 current = stage->current_buffer & 1u;
    next &= 1u;

    // The emitter list of the next buffer and the sprite counts start empty.
    if (!warming) fyr__vector_clear(&e->emitter_lists[next]);
    e->emitter_count_at_start = e->emitter_lists[current].count;
    e->first_sprite = -1;
    for (u32 l = 0; l < 4; ++l) e->layer_sprite_counts[l] = 0;
    e->sprite_count = 0;

    // The effect itself, and its sort key.
    fyr__update_effect(stage, index);
    if (fyr__load_stage_flags(stage) & FYR_STAGE_SORT_EFFECTS)
        entry->sort_key = fyr__effect_sort_key(e->world_position, stage->camera);
    if (fyr__keep_effect(stage, e, index, warming) && !warming)
        fyr__vector_push_back<fyr_effect_list_entry>(&stage->effect_lists[next], *entry);

    // Emitters: each is updated and its spawn job queued; those of an ending
    // effect end with it.
    e->active_emitters = 0;
    const fyr_vector *emitters = &e->emitter_lists[current];
    for (u32 i = 0; i < emitters->count; ++i) {
        const u32 g = *fyr__vector_at<u32>(emitters, i);
        if (g >= stage->emitter_states.count) continue;
        fyr_spawn_work_entry *w = fyr__add_spawn_work(stage, g, next);
        if (!w) continue;
        fyr__update_emitter(&stage->work_queue, w);
        if (!(e->state_flags & FYR_EFFECT_STATE_STOPPING)) {
            if (!warming) fyr__vector_push_back<u32>(&e->emitter_lists[next], g);
            fyr__vector_push_back<u32>(&stage->control_list, g);
        } else if (!warming) {
            fyr__end_emitter(stage, g);
        }
    }
    fyr__place_effect_sprites(stage, e, sprite_counter);
}

void fyr__layout_effect_sprites(fyr_stage *stage, u32 list_buffer) {
    // Where each layer's block starts: one output per layer while sprites
    // are captured, else one output holding the layers one after the other.
    u32 block[4] = {0, 0, 0, 0};
    if (!fyr__stage_captures_sprites(stage))
        for (u32 l = 1; l < 4; ++l) block[l] = block[l - 1] + stage->layer_sprite_counts[l - 1];
    u32 run[4] = {0, 0, 0, 0};
    const fyr_vector *list = &stage->effect_lists[list_buffer & 1u];
    for (u32 i = 0; i < list->count; ++i) {
        fyr_effect_state *e = fyr__get_effect_state(stage, fyr__vector_at<fyr_effect_list_entry>(list, i)->effect_index);
        // Kernels place a sprite at first sprite + layer offset + its place
        // in the layer run; the offsets are kept relative to the first sprite
        // (modulo 2^32).
        const u32 first = (u32)e->first_sprite;
        for (u32 l = 0; l < 4; ++l) {
            e->layer_sprite_offsets[l] = block[l] + run[l] - first;
            run[l] += e->layer_sprite_counts[l];
        }
    }
}
