// Ribbons: strips laid along a ribbon emitter's path. Every ribbon of an
// emitter shares one block of segments (the path sampled at the emitter's
// segment count, with the over-length attributes baked in); each ribbon adds
// its own 64-byte instance record. Ribbons live in buckets, one per ribbon
// setup (fyr_ribbon_bucket, stage.h), which hand the renderer the segment,
// instance and emitter records and the bucket dispatch header.
//
// Per tick (the stage update calls these in this order):
//   fyr__reset_ribbon_buffer_requirements      updating thread, before the ribbon phases
//   fyr__update_ribbon_bucket_emitters         job, one per bucket
//   fyr__finish_ribbon_bucket_jobs             updating thread, after that phase's wait
//   fyr__control_ribbons                       job, one per bucket
//   fyr__control_ribbons_ages                  job, one per bucket
//   fyr__finish_ribbon_age_jobs                updating thread, after that phase's wait
//   fyr__update_ribbon_buffer_requirements     updating thread, after the ribbon phases
// Warm-up ticks run the bucket jobs and the age jobs only; each of their
// phases is followed by its fyr__finish_* call as well.
//
// Threads: a bucket's ribbons, segments and lists are touched only by that
// bucket's own job. Nothing shared is counted inside the jobs: each job keeps
// its bucket's partial sums (ribbons alive, vertices, new ribbons) in the
// bucket, and the fyr__finish_* calls fold them into the stage in bucket
// order after the wait, so the results do not depend on how the jobs were
// spread over the workers. Ribbon ids come from the stage's monotonic ribbon
// id counter, given out by fyr__finish_ribbon_bucket_jobs in bucket order.
// Room for new ribbons and segment blocks is shared out among the buckets
// before each bucket phase (fyr__reset_ribbon_buffer_requirements and
// fyr__finish_ribbon_bucket_jobs), so no job can take room another job
// counts on and the renderer's fixed buffers are never overrun.
#pragma once

#include "sparkweave/core/jobs.h"
#include "sparkweave/core/maths.h"
#include "sparkweave/core/platform.h"
#include "sparkweave/model/records.h"
#include "sparkweave/simulation/stage.h"

struct fyr_graph;
struct fyr_effect_library;

// Ribbon emitter graph set positions (the 34-graph ribbon set).
#define FYR_RIBBON_GRAPH_SPLATTER 0u
#define FYR_RIBBON_GRAPH_EMITTER_WIDTH 1u
#define FYR_RIBBON_GRAPH_EMITTER_HEIGHT 2u
#define FYR_RIBBON_GRAPH_EMITTER_DEPTH 3u
#define FYR_RIBBON_GRAPH_BASE_LIFE 7u
#define FYR_RIBBON_GRAPH_BASE_AMOUNT 8u
#define FYR_RIBBON_GRAPH_BASE_WIDTH 9u
#define FYR_RIBBON_GRAPH_VARIATION_LIFE 10u
#define FYR_RIBBON_GRAPH_VARIATION_AMOUNT 11u
#define FYR_RIBBON_GRAPH_VARIATION_WIDTH 12u
#define FYR_RIBBON_GRAPH_OVERTIME_INTENSITY 17u
#define FYR_RIBBON_GRAPH_OVERTIME_ALPHA_SHARPNESS 18u
#define FYR_RIBBON_GRAPH_OVERTIME_CURVED_ALPHA 19u
#define FYR_RIBBON_GRAPH_OVERTIME_GRADIENT_MAPPER 20u
#define FYR_RIBBON_GRAPH_OVERTIME_OVERALL_SCALE 23u
#define FYR_RIBBON_GRAPH_OVERLENGTH_INTENSITY 28u
#define FYR_RIBBON_GRAPH_OVERLENGTH_ALPHA_SHARPNESS 29u
#define FYR_RIBBON_GRAPH_OVERLENGTH_CURVED_ALPHA 30u
#define FYR_RIBBON_GRAPH_OVERLENGTH_GRADIENT_MAP 31u

// Ribbon instance flag bits (word at 24).
#define FYR_RIBBON_INSTANCE_ALIVE 0x1u
#define FYR_RIBBON_INSTANCE_RELATIVE 0x2u

// A new ribbon's id until fyr__finish_ribbon_bucket_jobs gives it one.
#define FYR_RIBBON_ID_PENDING 0xFFFFFFFFu

// Packing scales of the segment and instance colour words.
#define FYR_RIBBON_WORD_SCALE 255.9921875f
#define FYR_RIBBON_UNORM_SCALE 65535.0f

// ---------------------------------------------------------------------------
// Phases of a tick

// Zeroes the stage's three ribbon transfer sizes, resets every bucket's
// touched range and shares the room for new ribbons out among the buckets.
void fyr__reset_ribbon_buffer_requirements(fyr_stage *stage);

// Job (user data: fyr_ribbon_bucket_job): updates each ribbon emitter of the
// job's bucket, builds the per-tick list of the bucket and ends the emitters
// whose effect stopped once their last ribbon has died.
void fyr__update_ribbon_bucket_emitters(fyr_work_queue *queue, void *job);
// One ribbon emitter's tick: transform, emitter record, spawn timing, static
// ribbons, age.
void fyr__update_ribbon_emitter(u32 emitter_index, fyr_ribbon_bucket_job *job);
// The path a ribbon emitter's ribbons follow (its own path, else its emitter
// path); null when it has none.
fyr_emitter_path *fyr__ribbon_path(const fyr_ribbon_emitter_state *e);
// Bounding box reset, emitter size and handle.
void fyr__update_ribbon_emitter_state(fyr_stage *stage, fyr_ribbon_emitter_state *emitter, u32 effect_index);

// Updating thread, after the wait of a bucket-job phase: gives this phase's
// new ribbons their ids (buckets in map order, emitters in per-tick list
// order, ribbons in creation order) and shares out the room for the next
// bucket phase.
void fyr__finish_ribbon_bucket_jobs(fyr_stage *stage);

// Job (user data: fyr_ribbon_control_job): colour words and image frames of
// every live ribbon of the bucket; intensity 0 for emitters hidden by solo.
void fyr__control_ribbons(fyr_work_queue *queue, void *job);
// Colour words and image frame of the ribbons of the job's current emitter.
void fyr__control_ribbon_attributes(fyr_work_queue *queue, fyr_ribbon_control_job *job);
// Intensity/gradient word 0 for every ribbon of the job's current emitter.
void fyr__control_ribbon_hide(fyr_work_queue *queue, fyr_ribbon_control_job *job);

// Job (user data: fyr_ribbon_control_job): ages every live ribbon of the
// bucket, restarts single-shot ribbons, frees dead ones, rebuilds the
// next-buffer ribbon lists and the bucket's touched range.
void fyr__control_ribbons_ages(fyr_work_queue *queue, void *job);
// Age, loop and death of the ribbons of the job's current emitter.
void fyr__control_ribbon_path_age(fyr_work_queue *queue, fyr_ribbon_control_job *job);

// Updating thread, after the wait of an age-job phase: the stage's ribbon
// count and ribbon vertex total become the sums of the buckets' partials of
// that phase (vertices the renderer builds: per bucket the touched ribbon
// range x segments per ribbon x vertices per segment); sets stage flag
// FYR_STAGE_HAS_RIBBONS when any bucket touched ribbons.
void fyr__finish_ribbon_age_jobs(fyr_stage *stage);

// Sums the transfer sizes: segment bytes and instance bytes of the touched
// ranges of every bucket, and 80 bytes per ribbon emitter record.
void fyr__update_ribbon_buffer_requirements(fyr_stage *stage);

// ---------------------------------------------------------------------------
// Ribbon spawning

// Updates the emitter's amount per tick and its spawn timing (that of
// particles, spawning.h): the ribbons due this tick go into the job's
// ribbons-to-spawn with their first tween and interval, and their count is
// returned, the most that may start. A stopped or finished emitter, or an
// amount not above 0, keeps its timing and starts none.
u32 fyr__new_ribbons_needed(fyr_stage *stage, fyr_ribbon_bucket_job *job, u32 emitter_index,
                            fyr_effect_state *effect, fyr_emitter_properties *properties);
// Creates the job's ribbons-to-spawn static path ribbons of the emitter (or
// fewer at the capacity), building the emitter's segment block first when it
// has none; stores the number created in the job's most-ribbons field.
void fyr__spawn_static_ribbons(u32 emitter_index, fyr_work_queue *queue, fyr_ribbon_bucket_job *job);

// ---------------------------------------------------------------------------
// Helpers shared by the ribbon files

// trunc(value x scale), low 16 bits (out-of-range values wrap; NaN gives 0).
u32 fyr__ribbon_pack16(f32 value, f32 scale);
// Four snorm16 values trunc(c x 32767): x bits 0-15, y 16-31, z 32-47, w 48-63.
u64 fyr__ribbon_pack_quaternion(fyr_quaternion q);
// v rotated by the conjugate of q (the library's rotation convention).
fyr_vec3 fyr__ribbon_rotate(fyr_quaternion q, fyr_vec3 v);
// Graph n of a library graph set, or null when the set or graph is missing.
fyr_graph *fyr__ribbon_set_graph(fyr_effect_library *library, u32 set_index, u32 n);
// fyr__evaluate_graph of that graph at (x, phase); 0 when it is missing.
f32 fyr__ribbon_graph_value(fyr_effect_library *library, u32 set_index, u32 n, f32 x, f32 phase);
// Samples the ribbon emitter's path into `segs` segment points at `out`:
// from the start of the curve (node 1) to its end (node n - 2), with the
// over-length words of the emitter's graphs at k / segs. The last point is
// the curve's end (the segment index is held at the last segment with
// t = 1, so no node past the arrays is read); a single point is the
// curve's start. Only the position and over-length words are written. False,
// nothing written, for no segments or a path without a curve (fewer than 4
// points).
bool fyr__sample_ribbon_segments(const fyr_ribbon_emitter_state *e, const fyr_emitter_path *path, u32 segs,
                                 fyr_ribbon_segment *out);
