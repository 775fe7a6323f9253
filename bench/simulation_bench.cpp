// The particle simulation's hot path: a standard effect (four emitters with
// simplex noise, white noise, orbits and plain motion, each with size,
// intensity and gradient graphs) held at a steady number of live particles
// and updated through fyr_UpdateStage, tick by tick.
//
// BM_StageUpdate/N/W: N live particles, W workers (W + 1 threads run jobs:
// the workers and the stage's update thread). Counters: particle-ticks per
// second, per core (per running thread), bytes touched per particle per tick
// (reads plus writes of the particle arrays, the sprite written and the age
// pass; no read-for-ownership), and the bandwidth those bytes make.
// BM_StageUpdate_Baseline/N/W: a STREAM triad moving the same bytes per
// iteration on the same number of threads through the same job system, so the
// printed ratio is (update time) / (triad time) = 1 / fraction of triad
// bandwidth reached.
// BM_Memcpy and BM_Triad: plain bandwidth figures of this machine measured in
// the same run (1 thread and all processors).
// BM_ControlJobs/N: the control and age jobs alone over filled banks on one
// thread (no spawning or update bookkeeping), for the kernels' own speed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include <sparkweave/sparkweave.h>

#include "../tests/sparkweave/effect_tree.h"

namespace {

using fyr_test::graph_of;
using fyr_test::set_nodes;

constexpr f32 kLife = 2000.0f;  // ms
constexpr f64 kTick = 16.0;     // ms

// Emitter kinds of the standard effect.
enum Kind : u32 { kSimplex, kWhite, kOrbit, kPlain, kKinds };

// Bytes a control job and the age job read and write per particle per tick
// for an emitter kind (the arrays each kernel touches; a particle array read
// by several kernels counts once, the age pass counts again).
f64 bytes_per_particle(Kind kind) {
    // Control reads: age, inverse life, position x3, base velocity, base
    // weight, base width, base height, flags, intensity, image frame,
    // captured index (13 arrays) and the roll's quaternion words (8 bytes:
    // nothing spins); plain motion adds the direction.
    f64 reads = 13 * 4 + 8;
    f64 writes = 6 * 4;  // position x3, image frame, captured index, flags
    switch (kind) {
        case kSimplex: reads += 4 + 8; break;   // direction, noise offset and resolution
        case kWhite: reads += 4 + 12; writes += 4; break;  // + uid; noise offset written
        case kOrbit: break;
        case kPlain: reads += 4; break;
        default: break;
    }
    const f64 sprite = 48;
    const f64 age = 12 + 8;                   // age pass: age, inverse life, flags; age and flags written
    const f64 spawn = 116.0 * kTick / kLife;  // new particles write every array once
    return reads + writes + sprite + age + spawn;
}

fyr_effect_descriptor *add_emitter(fyr_effect_descriptor *effect, const char *name, Kind kind, f32 amount) {
    fyr_effect_descriptor *d = fyr_test::add_enabled_emitter(effect, name, EmissionType_Area);
    fyr__get_emitter_properties(d)->layer = (u32)kind & 1u;
    fyr_emitter_settings *settings = fyr__get_emitter_settings(d);
    settings->noise_algorithm = kind == kSimplex ? FYR_NOISE_SIMPLEX : kind == kWhite ? FYR_NOISE_WHITE : FYR_NOISE_NONE;
    settings->emission_direction = kind == kOrbit ? FYR_EMISSION_DIRECTION_ORBITAL : FYR_EMISSION_DIRECTION_OUTWARDS;
    set_nodes(graph_of(d, FYR_GRAPH_BASE_AMOUNT), {{0.0f, amount}});
    set_nodes(graph_of(d, FYR_GRAPH_BASE_LIFE), {{0.0f, kLife}});
    set_nodes(graph_of(d, FYR_GRAPH_BASE_VELOCITY), {{0.0f, 2.0f}});
    set_nodes(graph_of(d, FYR_GRAPH_PROPERTY_EMITTER_WIDTH), {{0.0f, 4.0f}});
    set_nodes(graph_of(d, FYR_GRAPH_PROPERTY_EMITTER_HEIGHT), {{0.0f, 4.0f}});
    set_nodes(graph_of(d, FYR_GRAPH_OVERTIME_WIDTH), {{0.0f, 0.5f}, {1.0f, 2.0f}});
    set_nodes(graph_of(d, FYR_GRAPH_OVERTIME_HEIGHT), {{0.0f, 0.5f}, {1.0f, 1.5f}});
    set_nodes(graph_of(d, FYR_GRAPH_OVERTIME_INTENSITY), {{0.0f, 1.0f}, {1.0f, 0.0f}});
    set_nodes(graph_of(d, FYR_GRAPH_OVERTIME_GRADIENT_MAPPER), {{0.0f, 0.0f}, {1.0f, 1.0f}});
    set_nodes(graph_of(d, FYR_GRAPH_OVERTIME_VELOCITY_TURBULANCE), {{0.0f, 1.0f}, {1.0f, 2.0f}});
    set_nodes(graph_of(d, FYR_GRAPH_OVERTIME_MOTION_RANDOMNESS), {{0.0f, 1.0f}, {1.0f, 1.0f}});
    set_nodes(graph_of(d, FYR_GRAPH_VARIATION_MOTION_RANDOMNESS), {{0.0f, 1.0f}});
    fyr__update_emitter_flags(d);
    fyr__update_emitter_runtime_flags(d);
    fyr__update_emitter_max_life(d);
    return d;
}

struct World {
    fyr_effect_library *library = nullptr;
    fyr_stage *stage = nullptr;
    f64 bytes_per_tick_particle = 0;
};

void initialise() {
    static bool done = false;
    if (done) return;
    fyr_InitialiseLibrary(1, 1ull << 30);
    done = true;
}

void set_workers(u32 workers) {
    if (fyr__started_worker_count() == workers) return;
    fyr__stop_workers();
    if (workers) fyr__start_workers(workers);
}

// A stage at its steady state of `particles` live particles (made once per
// size and kept for the whole run).
World *world(u32 particles) {
    static std::map<u32, World *> worlds;
    auto found = worlds.find(particles);
    if (found != worlds.end()) return found->second;
    initialise();
    World *w = new World();
    w->library = fyr_CreateLibrary();
    fyr_effect_descriptor *effect = fyr__add_effect(w->library, "Standard");
    // Particles per second per emitter for the steady count.
    const f32 amount = (f32)particles / (f32)kKinds / (kLife / 1000.0f);
    const char *names[kKinds] = {"simplex", "white", "orbit", "plain"};
    for (u32 k = 0; k < kKinds; ++k) add_emitter(effect, names[k], (Kind)k, amount);
    fyr__compile_library_graphs(w->library);
    for (u32 k = 0; k < kKinds; ++k) w->bytes_per_tick_particle += bytes_per_particle((Kind)k) / (f64)kKinds;

    fyr_stage_info info;
    fyr_CreateStageInfo(&info, 0);
    info.max_sprites_per_layer = particles + particles / 4 + 1024;
    w->stage = fyr_CreateStage(&info);
    fyr_SetStageSeed(w->stage, 1234);
    fyr_AddEffectToStage(w->stage, effect);
    // Run to the steady state (a full life and a little more).
    const u32 warm = (u32)(kLife * 1.25f / kTick);
    for (u32 i = 0; i < warm; ++i) fyr_UpdateStage(w->stage, kTick);
    fyr_WaitForStageUpdate(w->stage);
    worlds[particles] = w;
    return w;
}

u32 live_sprites(fyr_stage *stage) {
    u32 total = 0;
    for (u32 l = 0; l < 4; ++l) total += fyr_GetLayerSpriteCount(stage, l);
    return total;
}

void BM_StageUpdate(benchmark::State &state) {
    const u32 particles = (u32)state.range(0);
    const u32 workers = (u32)state.range(1);
    World *w = world(particles);
    set_workers(workers);
    u64 particle_ticks = 0;
    for (auto _ : state) {
        fyr_UpdateStage(w->stage, kTick);
        fyr_WaitForStageUpdate(w->stage);
        particle_ticks += live_sprites(w->stage);
    }
    const f64 threads = workers + 1;
    state.counters["particle_ticks/s"] = benchmark::Counter((f64)particle_ticks, benchmark::Counter::kIsRate);
    state.counters["per_core"] = benchmark::Counter((f64)particle_ticks / threads, benchmark::Counter::kIsRate);
    state.counters["bytes/particle"] = w->bytes_per_tick_particle;
    state.counters["bytes/s"] =
        benchmark::Counter((f64)particle_ticks * w->bytes_per_tick_particle, benchmark::Counter::kIsRate,
                           benchmark::Counter::kIs1024);
    state.counters["live"] = (f64)live_sprites(w->stage);
}

// STREAM-style triad a[i] = b[i] + s c[i] over a range of a job.
struct TriadJob {
    f32 *a;
    const f32 *b;
    const f32 *c;
    u64 count;
};

void triad_job(fyr_work_queue *, void *user_data) {
    TriadJob *job = (TriadJob *)user_data;
    const f32 s = 3.0f;
    f32 *a = job->a;
    const f32 *b = job->b, *c = job->c;
    for (u64 i = 0; i < job->count; i += 4)
        _mm_store_ps(a + i, _mm_add_ps(_mm_load_ps(b + i), _mm_mul_ps(_mm_set1_ps(s), _mm_load_ps(c + i))));
}

struct TriadArrays {
    std::vector<f32 *> arrays;
    u64 count = 0;
};

f32 *aligned_floats(u64 count) {
    f32 *p = (f32 *)aligned_alloc(64, (count * 4 + 63) & ~63ull);
    for (u64 i = 0; i < count; ++i) p[i] = 1.0f;
    return p;
}

void BM_StageUpdate_Baseline(benchmark::State &state) {
    const u32 particles = (u32)state.range(0);
    const u32 workers = (u32)state.range(1);
    World *w = world(particles);
    set_workers(workers);
    // Bytes the update touches per tick, moved by the triad (12 bytes per element).
    const u64 bytes = (u64)((f64)particles * w->bytes_per_tick_particle);
    const u64 count = ((bytes / 12) + 63) & ~63ull;
    f32 *a = aligned_floats(count), *b = aligned_floats(count), *c = aligned_floats(count);
    fyr_work_queue *queue = (fyr_work_queue *)aligned_alloc(64, sizeof(fyr_work_queue));
    memset((void *)queue, 0, sizeof(fyr_work_queue));
    const u32 jobs = std::max<u32>(1, std::min<u32>(100, (u32)(count / 16384)));
    std::vector<TriadJob> records(jobs);
    const u64 per = ((count / jobs) + 3) & ~3ull;
    for (u32 j = 0; j < jobs; ++j) {
        const u64 first = per * j;
        const u64 n = first >= count ? 0 : std::min<u64>(per, count - first);
        records[j] = {a + first, b + first, c + first, n};
    }
    for (auto _ : state) {
        for (u32 j = 0; j < jobs; ++j) fyr__add_work_queue_entry(queue, &records[j], triad_job);
        fyr__complete_work_queue(queue);
        benchmark::ClobberMemory();
    }
    state.counters["bytes/s"] =
        benchmark::Counter((f64)count * 12.0 * (f64)state.iterations(), benchmark::Counter::kIsRate,
                           benchmark::Counter::kIs1024);
    fyr__release_work_queue(queue);
    free(queue);
    free(a);
    free(b);
    free(c);
}

// Plain bandwidth of this machine: memcpy and triad over 256 MiB arrays on
// 1 and on all processors (each thread its own arrays).
constexpr u64 kBandwidthBytes = 256ull << 20;

void BM_Memcpy(benchmark::State &state) {
    const u64 bytes = kBandwidthBytes / (u64)state.threads();
    std::vector<u8> from(bytes, 1), to(bytes, 0);
    for (auto _ : state) {
        memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((i64)(2 * bytes) * state.iterations());
}

void BM_Triad(benchmark::State &state) {
    const u64 count = kBandwidthBytes / 12 / (u64)state.threads() & ~63ull;
    f32 *a = aligned_floats(count), *b = aligned_floats(count), *c = aligned_floats(count);
    TriadJob job = {a, b, c, count};
    for (auto _ : state) {
        triad_job(nullptr, &job);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((i64)(12 * count) * state.iterations());
    free(a);
    free(b);
    free(c);
}

// The stage's tick length set to 0 while it lives, so that repeated control
// and age jobs leave the particles as they are (the kernels do the same work).
struct StillStage {
    fyr_stage *stage;
    f32 saved_step[4], saved_seconds[4];
    explicit StillStage(fyr_stage *s) : stage(s) {
        memcpy(saved_step, stage->step_x4, sizeof(saved_step));
        memcpy(saved_seconds, stage->step_seconds_x4, sizeof(saved_seconds));
        for (u32 k = 0; k < 4; ++k) stage->step_x4[k] = stage->step_seconds_x4[k] = 0.0f;
    }
    ~StillStage() {
        memcpy(stage->step_x4, saved_step, sizeof(saved_step));
        memcpy(stage->step_seconds_x4, saved_seconds, sizeof(saved_seconds));
    }
};

// One emitter's control jobs and then its age job, on the calling thread;
// returns the particles it holds.
u64 control_and_age(fyr_stage *stage, u32 emitter) {
    stage->control_work.count = 0;
    fyr__simulate_emitter_control(stage, emitter, false);
    fyr__wait_stage_jobs(stage);
    stage->age_work.count = 0;
    fyr__simulate_emitter_age(stage, emitter);
    fyr__wait_stage_jobs(stage);
    fyr__finish_particle_age_jobs(stage);
    const fyr_emitter_state *m = fyr__get_emitter_state(stage, emitter);
    return fyr__get_particle_bank(stage, m->particle_bank_index)->buffer.count;
}

// The control and age jobs alone over the stage's filled banks, on the
// calling thread, with the tick length at 0.
void BM_ControlJobs(benchmark::State &state) {
    const u32 particles = (u32)state.range(0);
    World *w = world(particles);
    set_workers(0);
    fyr_stage *stage = w->stage;
    const StillStage still(stage);
    u64 particle_ticks = 0;
    for (auto _ : state)
        for (u32 e = 0; e < stage->emitter_states.count; ++e) particle_ticks += control_and_age(stage, e);
    state.counters["particle_ticks/s"] = benchmark::Counter((f64)particle_ticks, benchmark::Counter::kIsRate);
    state.counters["bytes/s"] =
        benchmark::Counter((f64)particle_ticks * (w->bytes_per_tick_particle - 116.0 * kTick / kLife),
                           benchmark::Counter::kIsRate, benchmark::Counter::kIs1024);
}

// One emitter kind's control and age jobs alone (as above), for the cost of
// each motion variant.
void BM_ControlKind(benchmark::State &state) {
    const u32 particles = 100000;
    World *w = world(particles);
    set_workers(0);
    fyr_stage *stage = w->stage;
    const u32 e = (u32)state.range(0);
    const StillStage still(stage);
    u64 particle_ticks = 0;
    for (auto _ : state) particle_ticks += control_and_age(stage, e);
    state.SetLabel(e == kSimplex ? "simplex" : e == kWhite ? "white noise" : e == kOrbit ? "orbit" : "plain");
    state.counters["particle_ticks/s"] = benchmark::Counter((f64)particle_ticks, benchmark::Counter::kIsRate);
}

void update_arguments(benchmark::internal::Benchmark *b) {
    const u32 processors = fyr__platform_processor_count();
    std::vector<i64> workers = {0, 1, 3};
    if (processors > 4) workers.push_back(processors - 2);
    if (processors > 2) workers.push_back(processors - 1);
    std::sort(workers.begin(), workers.end());
    workers.erase(std::unique(workers.begin(), workers.end()), workers.end());
    for (i64 n : {20000, 100000, 1000000})
        for (i64 w : workers) b->Args({n, w});
    b->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);
}

}  // namespace

BENCHMARK(BM_StageUpdate)->Apply(update_arguments);
BENCHMARK(BM_StageUpdate_Baseline)->Apply(update_arguments);
BENCHMARK(BM_ControlJobs)->Arg(20000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ControlKind)->DenseRange(0, kKinds - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Threads(1)->Threads((int)std::thread::hardware_concurrency())->UseRealTime();
BENCHMARK(BM_Triad)->Threads(1)->Threads((int)std::thread::hardware_concurrency())->UseRealTime();
