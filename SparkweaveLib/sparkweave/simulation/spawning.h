// Spawning: how many particles each particle emitter gives birth to in a tick,
// where in the tick they fall, the spawn jobs that fill the new particles
// (age and life, position by emission type, speed, weight, direction, noise,
// image frame, size and spin), the emission shapes and the routines the
// shapes share with the control kernels, ribbons and the editor (rotation by
// a quaternion, random rotations and cones, path segments, even node spacing).
//
// Random streams: every spawn step works on its own copy of the entry's
// random state, perturbed with the emitter number n and a constant k of the
// step (s1 += n + k, s0 *= n + k, wrapping), and never writes it back. The
// amount step perturbs the entry's own state (k = 25).
//
// Threads: fyr__compute_spawn_amount, fyr__queue_spawn_work and
// fyr__run_spawn_queue run on the thread that updates the stage; they are the
// only spawn steps that grow banks and depth lists. Spawn jobs of different
// emitters run in parallel; each writes only its own reserved bank slots, its
// emitter state's cursors and its reserved range of the depth list. All Other
// Emitter entries that read one source bank run in one job, in queue order.
#pragma once

#include "sparkweave/core/jobs.h"
#include "sparkweave/core/maths.h"
#include "sparkweave/core/platform.h"
#include "sparkweave/core/soa.h"
#include "sparkweave/model/graph_eval.h"
#include "sparkweave/model/graphs.h"
#include "sparkweave/model/records.h"
#include "sparkweave/simulation/stage.h"

// Random constants of the spawn steps.
#define FYR_SPAWN_K_AGE 2u
#define FYR_SPAWN_K_IMAGE_FRAME 3u
#define FYR_SPAWN_K_SIZE 5u
#define FYR_SPAWN_K_NOISE 6u
#define FYR_SPAWN_K_SPIN 8u
#define FYR_SPAWN_K_RIBBON 10u
#define FYR_SPAWN_K_LINE 12u
#define FYR_SPAWN_K_AREA 14u
#define FYR_SPAWN_K_ELLIPSOID 16u
#define FYR_SPAWN_K_ICOSPHERE_RANDOM 18u
#define FYR_SPAWN_K_CYLINDER 19u
#define FYR_SPAWN_K_WEIGHT 20u
#define FYR_SPAWN_K_VELOCITY 21u
#define FYR_SPAWN_K_MICRO_UPDATE 24u
#define FYR_SPAWN_K_AMOUNT 25u
#define FYR_SPAWN_K_PATH 26u

// Particle flags written at birth.
#define FYR_PARTICLE_JUMPED 0x100u
#define FYR_PARTICLE_DEAD 0x200u

// Packed values.
#define FYR_PACKED_DIRECTION_UP 0x1FFFF9FFu            // (0, 1, 0)
#define FYR_PACKED_QUATERNION_IDENTITY 0x7FFF000000000000ull

// ---------------------------------------------------------------------------
// Random streams and packing

// s1 += n + k, s0 *= n + k (wrapping u64).
void fyr__perturb_random(fyr_random_state *state, u32 emitter_number, u32 k);
// A copy of the entry's state perturbed with the emitter's number and k.
fyr_random_state fyr__spawn_step_random(const fyr_spawn_work_entry *entry, u32 k);

// Unit vector as three 10-bit fields trunc(c * 511 + 511): x bits 20-29,
// y 10-19, z 0-9. Components are clamped to [-1, 1]; NaN packs as 0.
u32 fyr__pack_direction(fyr_vec3 v);
fyr_vec3 fyr__unpack_direction(u32 packed);
// Angles (radians) as fractions of a turn in the same three fields: pitch
// bits 20-29, yaw 10-19, roll 0-9.
u32 fyr__pack_angles(f32 pitch, f32 yaw, f32 roll);
// Quaternion as four signed 16-bit values trunc(c * 32767): x bits 0-15,
// y 16-31, z 32-47, w 48-63.
u64 fyr__pack_quaternion(fyr_quaternion q);
fyr_quaternion fyr__unpack_quaternion(u64 packed);

// ---------------------------------------------------------------------------
// Spawn timing and dispatch
//
// An emitter keeps exact time. Its accumulator is the tween, counted from the
// start of the next tick in the spacing of the tick that wrote it, at which
// its next particle is due; its spawn interval is that spacing (1 / amount
// per tick). When the amount per tick changes (another tick length, another
// amount) the accumulator is rescaled to the new spacing, so the part of a
// particle already accumulated is kept. Particles fall due at the
// accumulator and then one interval apart; a tick spawns those due before
// its end. Over any run of ticks the count is within one particle of the sum
// of the amounts per tick, whatever the tick lengths.

// One tick of an emitter's spawn timing.
struct fyr__spawn_timing {
    f64 first_tween;  // tween of the first particle due in this tick
    f64 interval;     // tween between two particles; the new spawn interval
    f64 accumulator;  // the emitter's accumulator after this tick
    u32 count;        // particles due in this tick, at most the room
};

// The timing of a tick with `amount` particles per tick, from the emitter's
// accumulator and spawn interval. A fresh emitter (interval 0) has its first
// particle due one interval into the tick. A single shot keeps its
// accumulator and spawns trunc(amount) particles once one is due. A count
// above the room is cut to the room and the next particle is due at the
// start of the next tick. An amount that is not above 0 (or too small for a
// finite interval) spawns nothing and leaves the accumulator as it is.
fyr__spawn_timing fyr__spawn_tick_timing(f64 accumulator, f64 spawn_interval, f64 amount, bool single, u32 room);

// The accumulator and interval of an emitter's first tick when its amount
// per tick is below 1: nothing spawns in that tick and the first particle is
// due at the start of the next.
inline void fyr__spawn_first_tick(f64 amount, f64 *accumulator, f64 *spawn_interval) {
    *spawn_interval = 1.0 / amount;
    *accumulator = 1.0;
}

// Updates the emitter state's amount per tick (and, on its first tick, its
// accumulator and interval) and returns the particles due in this tick, the
// most that may spawn. Called by the emitter update before it reserves room.
u32 fyr__compute_spawn_amount(fyr_stage *stage, fyr_spawn_work_entry *entry, u32 emitter_slot,
                              fyr_effect_state *effect, fyr_emitter_properties *properties);
// Decides count, first tween and interval, reserves bank slots (and
// depth-list room and particle uids) and queues the job on the stage's work
// queue or puts the entry on the stage's spawn queue. Called by the emitter
// update after it set the entry's room, unless spawning is suspended.
void fyr__queue_spawn_work(fyr_stage *stage, fyr_spawn_work_entry *entry);
// The spawn job; user_data is the fyr_spawn_work_entry.
void fyr__do_spawn_work(fyr_work_queue *queue, void *user_data);
// Runs the stage's spawn queue after the tick's effect spawn loop: waits for
// the spawn jobs already queued, queues (or runs inline with flag 0x1000 or
// without workers) the deferred entries in order, then the Other Emitter
// entries with one job per source bank, waits, and empties the queue.
void fyr__run_spawn_queue(fyr_stage *stage);
// Grid points of a single-shot emitter with match_amount_to_grid_points
// (nx, ny, nz at least 1; the unchanged amount for other types).
f64 fyr__spawn_grid_point_count(u32 emission_type, u32 option_flags, u32 property_flags,
                                const fyr_emitter_properties *properties, f64 amount);

// ---------------------------------------------------------------------------
// Spawn steps, run by fyr__do_spawn_work in this order: age, init spawn
// points, position, velocity, weight, micro update, noise or motion
// randomness, image frame, size, spin. Each takes (work queue or null, entry).

void fyr__spawn_particle_age(fyr_work_queue *queue, fyr_spawn_work_entry *entry);
void fyr__spawn_particle_init_spawn_points(fyr_work_queue *queue, fyr_spawn_work_entry *entry);
void fyr__spawn_particle_velocity(fyr_work_queue *queue, fyr_spawn_work_entry *entry);
void fyr__spawn_particle_weight(fyr_work_queue *queue, fyr_spawn_work_entry *entry);
void fyr__spawn_particle_micro_update(fyr_work_queue *queue, fyr_spawn_work_entry *entry);
void fyr__spawn_particle_noise(fyr_work_queue *queue, fyr_spawn_work_entry *entry);
void fyr__spawn_particle_motion_randomness(fyr_work_queue *queue, fyr_spawn_work_entry *entry);
void fyr__spawn_particle_image_frame(fyr_work_queue *queue, fyr_spawn_work_entry *entry);
void fyr__spawn_particle_size(fyr_work_queue *queue, fyr_spawn_work_entry *entry);
void fyr__spawn_particle_spin(fyr_work_queue *queue, fyr_spawn_work_entry *entry);

// Position steps of the emitter's own shapes.
void fyr__spawn_particle_point(fyr_work_queue *queue, fyr_spawn_work_entry *entry);
void fyr__spawn_particle_area(fyr_work_queue *queue, fyr_spawn_work_entry *entry);
void fyr__spawn_particle_line(fyr_work_queue *queue, fyr_spawn_work_entry *entry);
void fyr__spawn_particle_ellipsoid(fyr_work_queue *queue, fyr_spawn_work_entry *entry);
void fyr__spawn_particle_cylinder(fyr_work_queue *queue, fyr_spawn_work_entry *entry);
void fyr__spawn_particle_icosphere(fyr_work_queue *queue, fyr_spawn_work_entry *entry);
void fyr__spawn_particle_icosphere_random(fyr_work_queue *queue, fyr_spawn_work_entry *entry);

// Position steps of shapes taken from other objects, and trajectory starts.
void fyr__spawn_particle_line_start(fyr_spawn_work_entry *entry);
void fyr__spawn_particle_path(fyr_work_queue *queue, fyr_spawn_work_entry *entry);
void fyr__spawn_particle_path_start(fyr_spawn_work_entry *entry);
void fyr__spawn_particle_other_emitter(fyr_work_queue *queue, fyr_spawn_work_entry *entry);
void fyr__spawn_particle_other_emitter_single(fyr_spawn_work_entry *entry);
// The same, returning how many of the job's particles it placed (fewer than
// the count when another emitter used some of the sources first).
u32 fyr__spawn_other_emitter_single_placed(fyr_spawn_work_entry *entry);
void fyr__spawn_particle_other_ribbon_emitter(fyr_work_queue *queue, fyr_spawn_work_entry *entry);

// ---------------------------------------------------------------------------
// Shared routines

// Rotation of v by the conjugate of q (q* v q for a unit q).
fyr_vec3 fyr__rotate_by_quaternion(fyr_quaternion q, fyr_vec3 v);

// The unit emission direction of one particle (position p, world position
// q). Advances the random state (two draws) when the emission range is not 0.
fyr_vec3 fyr__compute_emission_direction(fyr_stage *stage, fyr_effect_library *library, fyr_random_state *random,
                                         fyr_emitter_state *emitter, f32 pitch, f32 yaw, fyr_vec3 position,
                                         fyr_vec3 world_position);
// A random unit vector uniform over the spherical cap of half angle `half`
// about the unit axis. Two draws, written back.
fyr_vec3 fyr__random_vector_in_cone(fyr_random_state *random, fyr_vec3 axis, f64 half);
// A random rotation within `range` of the rotation given by pitch and yaw
// (about y only with yaw_only). A range of 0 (not yaw only) draws nothing.
fyr_quaternion fyr__random_rotation_in_range(fyr_random_state *random, f32 range, f32 pitch, f32 yaw, bool yaw_only);
// Tilts a direction by pitch and yaw about axes perpendicular to it.
fyr_vec3 fyr__tilt_direction(fyr_vec3 v, f32 pitch, f32 yaw);

// Four Catmull-Rom points at once: lane k is segment segment[k] at t[k] of
// the path's node arrays (node_count nodes). Segments are clamped to the
// path (a segment past the last one gives the path's end, a negative one
// its start); a path of fewer than 4 nodes gives its first node (or the
// origin without nodes), so no node outside the arrays is read.
void fyr__evaluate_path_segment(fyr_i32x4 segment, fyr_f32x4 t, const f32 *x, const f32 *y, const f32 *z,
                                u32 node_count, fyr_vec3x4 *out);

// The editor's "Space All Nodes Evenly" (first or last negative) and "Space
// Selected Nodes Evenly" on the path's node list; rebuilds the point arrays.
// Paths of fewer than 4 nodes are left unchanged.
void fyr__space_path_nodes_evenly(fyr_emitter_path *path, i32 first, i32 last);

// ---------------------------------------------------------------------------
// Helpers shared by the spawn steps (internal)

// Particle emitter graph set slots read by spawning.
#define FYR_SLOT_EMISSION_PITCH 0u
#define FYR_SLOT_EMISSION_YAW 1u
#define FYR_SLOT_EMISSION_RANGE 2u
#define FYR_SLOT_SPLATTER 3u
#define FYR_SLOT_EXTRUSION 7u
#define FYR_SLOT_ARC_SIZE 8u
#define FYR_SLOT_ARC_OFFSET 9u
#define FYR_SLOT_BASE_LIFE 10u
#define FYR_SLOT_BASE_AMOUNT 11u
#define FYR_SLOT_BASE_VELOCITY 12u
#define FYR_SLOT_BASE_WIDTH 13u
#define FYR_SLOT_BASE_HEIGHT 14u
#define FYR_SLOT_BASE_WEIGHT 15u
#define FYR_SLOT_BASE_PITCH_SPIN 16u
#define FYR_SLOT_BASE_YAW_SPIN 17u
#define FYR_SLOT_BASE_ROLL_SPIN 18u
#define FYR_SLOT_BASE_NOISE_OFFSET 19u
#define FYR_SLOT_VARIATION_LIFE 20u
#define FYR_SLOT_VARIATION_AMOUNT 21u
#define FYR_SLOT_VARIATION_VELOCITY 22u
#define FYR_SLOT_VARIATION_WIDTH 23u
#define FYR_SLOT_VARIATION_HEIGHT 24u
#define FYR_SLOT_VARIATION_WEIGHT 25u
#define FYR_SLOT_VARIATION_PATH_TRAJECTORY_SCALE 26u
#define FYR_SLOT_VARIATION_PITCH_SPIN 27u
#define FYR_SLOT_VARIATION_YAW_SPIN 28u
#define FYR_SLOT_VARIATION_ROLL_SPIN 29u
#define FYR_SLOT_VARIATION_NOISE_OFFSET 30u
#define FYR_SLOT_VARIATION_NOISE_RESOLUTION 31u
#define FYR_SLOT_FACTOR_LIFE 56u
#define FYR_SLOT_FACTOR_SIZE 57u
#define FYR_SLOT_FACTOR_VELOCITY 58u
#define FYR_SLOT_FACTOR_INTENSITY 59u
// Effect set slot of global_amount; ribbon emitter set slots.
#define FYR_SLOT_GLOBAL_AMOUNT 1u
#define FYR_SLOT_RIBBON_OVERTIME_OVERALL_SCALE 23u
#define FYR_SLOT_RIBBON_OVERLENGTH_WIDTH 32u

inline fyr_emitter_state *fyr__spawn_emitter(const fyr_spawn_work_entry *entry) {
    return fyr__get_emitter_state(entry->stage, entry->emitter);
}
// The ring header of the entry's particle bank.
inline fyr_soa_buffer *fyr__spawn_bank_header(const fyr_spawn_work_entry *entry, const fyr_emitter_state *emitter) {
    return &fyr__get_particle_bank(entry->stage, emitter->particle_bank_index)->buffer;
}
// Slot of the job's i-th new particle.
inline u32 fyr__spawn_slot(const fyr_spawn_work_entry *entry, const fyr_soa_buffer *bank, u32 i) {
    return bank->capacity ? (entry->start + i + bank->start) % bank->capacity : 0;
}
// Walks the job's slots in order (one wrap test per particle instead of a
// division).
struct fyr__slot_walk {
    u32 slot, capacity;
    u32 next() {
        const u32 s = slot;
        if (++slot >= capacity) slot = 0;
        return s;
    }
};
inline fyr__slot_walk fyr__spawn_slots(const fyr_spawn_work_entry *entry, const fyr_soa_buffer *bank) {
    return fyr__slot_walk{fyr__spawn_slot(entry, bank, 0), bank->capacity};
}
// Walks the tweens of the job's particles in order: each particle's is the
// time in the tick at which it fell due, the first tween and then one
// interval more per particle (summed in f64). Every step that needs a
// particle's time in the tick, its age at birth or its place between the
// emitter's previous and current positions, takes it from here.
struct fyr__tween_walk {
    f64 tween, interval;
    f64 next() {
        const f64 t = tween;
        tween += interval;
        return t;
    }
};
inline fyr__tween_walk fyr__spawn_tweens(const fyr_spawn_work_entry *entry) {
    return fyr__tween_walk{entry->first_tween, entry->interval};
}
// The time (ms) a particle due at `tween` has lived by the end of a tick of
// `step` ms; tweens outside [0, 1] count as the tick's start or end.
inline f32 fyr__spawn_age_at(f64 tween, f64 step) {
    const f64 f = tween > 0.0 ? (tween < 1.0 ? tween : 1.0) : 0.0;
    return (f32)((1.0 - f) * step);
}
// A graph of the emitter's set (null when the emitter has no set or the slot
// is past it).
fyr_graph *fyr__spawn_graph(const fyr_emitter_state *emitter, u32 slot);
// The value of a graph of the emitter's set at the emitter's age (0 without).
f32 fyr__spawn_graph_value(const fyr_emitter_state *emitter, u32 slot);
// The easing value of a factor graph at x (1 without the graph).
f32 fyr__spawn_factor_value(const fyr_emitter_state *emitter, u32 slot, f32 x);
// One draw of the spawn steps: (s0 + s1) x 2^-64 rounded to f32, the rule of
// fyr__random_unit, inlined for the per-particle loops.
inline f32 fyr__spawn_draw(fyr_random_state *state) {
    const u64 out = fyr__random_step(state);
    return (f32)((f64)out * 0x1p-64);
}
// Index trunc(r * n) clamped to n - 1 (0 when n is 0): a draw of exactly 1
// selects the last element.
inline u32 fyr__random_index(f32 r, u32 n) {
    if (n == 0) return 0;
    f32 v = r * (f32)n;
    u32 i = v > 0.0f ? (u32)v : 0u;
    return i < n ? i : n - 1;
}
// Places a local position in the world at tween f (relative emitters keep it).
fyr_vec3 fyr__spawn_place_in_world(const fyr_spawn_work_entry *entry, const fyr_emitter_state *emitter,
                                   fyr_vec3 local, f64 tween);
// The bit-pattern inverse square root with one Newton step.
f32 fyr__inverse_sqrt_approx(f32 x);
// v normalised with the approximation; (0, 1, 0) when v has no usable length.
fyr_vec3 fyr__normalise_approx(fyr_vec3 v);
// The path an emitter spawns on, or null.
fyr_emitter_path *fyr__spawn_emitter_path(const fyr_emitter_state *emitter);
