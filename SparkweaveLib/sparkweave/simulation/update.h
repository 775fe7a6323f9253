// The stage update: publishing an update (fyr_UpdateStage), the stage's own
// update thread, the phases of one update (warm-up ticks, the tick, spawning,
// ribbons, particle control and age, depth lists, bounding boxes), and the
// per-tick advance of effects and particle emitters.
//
// One update runs under the stage's data lock on the updating thread (the
// stage's update thread, or the caller when the update runs inline); its
// heavy work runs as jobs of the stage's work queue on the worker pool.
#pragma once

#include "sparkweave/core/jobs.h"
#include "sparkweave/core/platform.h"
#include "sparkweave/simulation/stage.h"

// Warm-up ticks of one update cover at most this much simulated time per
// effect (a library's warm-up time can be anything).
#define FYR_MAX_WARMUP_MS 60000.0

// ---------------------------------------------------------------------------
// Publishing updates

// Publishes one update of the stage with the time that passed (ms). Waits for
// a running update of the stage first, then stores the elapsed time and wakes
// the stage's update thread (started on first use); runs the update in the
// caller when the stage is single-threaded, there are no workers or the
// thread cannot start. Skipped while another thread holds the stage in
// exclusive use, also when it took the stage while this call waited for the
// running update. Ignores null and pointers whose tag is not a stage's.
void fyr_UpdateStage(fyr_stage *stage, f64 elapsed);

// One complete update (the update thread, an inline fyr_UpdateStage, and
// sprite-data recording, which holds the stage in exclusive use).
void fyr__update_stage(fyr_stage *stage);
// The thread function of a stage's update thread; returns 0 when stopped.
u32 fyr__stage_update_thread(fyr_stage *stage);

// ---------------------------------------------------------------------------
// Phases of an update

// Runs a job callback on a record: at once on this thread when the stage is
// single-threaded or no worker runs, else as a job of the stage's queue.
void fyr__run_stage_job(fyr_stage *stage, void *record, fyr_work_callback callback);
// Waits for every job of the stage's work queue.
void fyr__wait_stage_jobs(fyr_stage *stage);

// Queues the particle-control jobs of one emitter (sprites into the stage's
// sprites vector, or with capture into its layer sprite buffer).
void fyr__simulate_emitter_control(fyr_stage *stage, u32 emitter_index, bool capture);
// Queues the age job of one emitter.
void fyr__simulate_emitter_age(fyr_stage *stage, u32 emitter_index);
// Particles per control job and per age range job this tick.
u32 fyr__tick_job_size(const fyr_stage *stage);
// Folds the bounding boxes of the control jobs of the tick into their
// emitters (after the control phase's wait, in job order).
void fyr__fold_control_bounds(fyr_stage *stage);

// Warm-up ticks for the effects asked to run forward (fyr_AdvanceEffectTime).
void fyr__run_warmup_ticks(fyr_stage *stage);
// Retires spawn batches of the GPU groups that are older than their lifetime.
void fyr__tick_gpu_groups(fyr_stage *stage, f32 stage_time);

// ---------------------------------------------------------------------------
// Depth lists

// Merges one layer's new depth entries (from the count copied at the start of
// the effect's update) into the old, ordered ones: larger keys first; writes
// the other buffer and flips the layer's buffer bit.
void fyr__order_effect_sprites(fyr_effect_state *effect, u32 layer, fyr_stage *stage);
// Moves the entries of each layer's current depth list whose particle id is
// not removed (-1) to the other list and flips the buffer bit; depth indices
// are rewritten.
void fyr__compact_effect_depth_lists(fyr_stage *stage, fyr_effect_state *effect);
// Job callback (fyr_depth_sort_job): stable insertion sort, larger keys first.
void fyr__insertion_sort_depth(fyr_work_queue *queue, void *job);
// One bubble pass over a depth list (larger keys move forward).
void fyr__depth_sort_pass(fyr_bucket_array *particle_arrays, fyr_vector *depth_list);
// Comparison for the library sort: 1 when a's key is smaller, -1 when larger,
// 0 when equal (larger keys first).
i32 fyr__compare_depth_keys(const void *a, const void *b);

// Bounding boxes of the current effects from their emitters' boxes.
void fyr__compute_effect_bounds(fyr_stage *stage);

// ---------------------------------------------------------------------------
// Effects and particle emitters

// Advances one effect and its emitters for one tick: end test, next effect
// list, control list, spawn work; `sprite_counter` is the running sprite count
// of the tick.
void fyr__simulate_effect_spawn(fyr_stage *stage, fyr_effect_list_entry *entry, u32 next_buffer,
                                u32 *sprite_counter);
// The effect's own update: transform, age, idle time.
void fyr__update_effect(fyr_stage *stage, u32 effect_index);
// Evaluates the effect's global and transform graphs; calls the host's
// update callback.
void fyr__update_effect_state(fyr_stage *stage, u32 effect_index);
// One particle emitter's update (called directly with the stage's queue).
void fyr__update_emitter(fyr_work_queue *queue, fyr_spawn_work_entry *entry);
// After the tick's spawn jobs have finished: the updated emitters' ages
// advance by the step (wrapping at their loop length) and their
// first-update flag clears. Spawn jobs read both, so they all see the values
// their emitter had when its spawning was decided, whichever thread runs them.
void fyr__finish_emitter_updates(fyr_stage *stage);
// Evaluates the emitter's size graphs; resets its bounding box.
void fyr__update_emitter_state(fyr_stage *stage, fyr_emitter_state *emitter, u32 effect_index,
                               fyr_spawn_work_entry *entry);
// The distance between an effect and the camera, from one refined step of
// the bit-level inverse square root estimate.
f32 fyr__effect_sort_key(fyr_vec3 position, fyr_vec3 camera);

// After the effect loop: places each effect's layer runs inside the stage's
// per-layer blocks (all layer-0 sprites first, then layer 1, ...), so that the
// layer accessors hold only their own layer's sprites with several effects.
void fyr__layout_effect_sprites(fyr_stage *stage, u32 list_buffer);
