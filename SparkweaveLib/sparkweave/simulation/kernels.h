// Particle control: the chain of four-lane kernels that advances every live
// particle of a particle emitter once per tick and writes its 48-byte sprite
// instance, and the age job that ages particles, marks the dead and removes
// them from the bank.
//
// Lane model: lanes are numbered from the aligned group of four slots that
// holds the bank's first particle, so particle i (0 = oldest) is lane
// i + (bank start mod capacity) & 3, and every group of four lanes is four
// consecutive slots starting on a multiple of four. A control job covers the
// lanes [start, aligned end) of one emitter; only the lanes from the lane
// offset (first job) up to end hold particles of the job and get sprites.
//
// The job callbacks run on the worker pool: each control job writes only the
// particles and sprites of its own lane range, and its own bounding box in its
// job record (the update folds the boxes after the phase's wait).
#pragma once

#include <emmintrin.h>

#include "sparkweave/core/jobs.h"
#include "sparkweave/core/maths.h"
#include "sparkweave/core/platform.h"
#include "sparkweave/core/soa.h"
#include "sparkweave/model/graph_eval.h"
#include "sparkweave/model/graphs.h"
#include "sparkweave/model/records.h"
#include "sparkweave/simulation/stage.h"

// ---------------------------------------------------------------------------
// Job callbacks (the stage update queues these)

// One control job: user data is a fyr_control_work_entry whose stage-side
// fields are filled (start, end, aligned end, lane offset, sprite offset,
// emitter index, stage, settings, properties, sprite buffer and the four
// global values); the job completes the record and runs the kernel chain.
void fyr__control_particles(fyr_work_queue *queue, void *user_data);
// One age job: user data is a fyr_age_work_entry. Runs after every control
// job of the emitter has finished.
void fyr__control_particle_age(fyr_work_queue *queue, void *user_data);
// After the age jobs' wait, on the stage's thread: removes the expired front
// of each emitter whose ages ran as range jobs (the stage's age_work records).
void fyr__finish_particle_age_jobs(fyr_stage *stage);

// ---------------------------------------------------------------------------
// Positions in the particle emitter's 60-graph set used by the kernels

#define FYR_EMITTER_GRAPH_VARIATION_MOTION_RANDOMNESS 32u
#define FYR_EMITTER_GRAPH_VELOCITY_ADJUSTER 37u
#define FYR_EMITTER_GRAPH_INTENSITY 38u
#define FYR_EMITTER_GRAPH_ALPHA_SHARPNESS 39u
#define FYR_EMITTER_GRAPH_CURVED_ALPHA 40u
#define FYR_EMITTER_GRAPH_GRADIENT_MAPPER 42u
#define FYR_EMITTER_GRAPH_VELOCITY 43u
#define FYR_EMITTER_GRAPH_WIDTH 44u
#define FYR_EMITTER_GRAPH_HEIGHT 45u
#define FYR_EMITTER_GRAPH_WEIGHT 46u
#define FYR_EMITTER_GRAPH_PITCH_SPIN 47u
#define FYR_EMITTER_GRAPH_YAW_SPIN 48u
#define FYR_EMITTER_GRAPH_ROLL_SPIN 49u
#define FYR_EMITTER_GRAPH_STRETCH 50u
#define FYR_EMITTER_GRAPH_VELOCITY_TURBULENCE 51u
#define FYR_EMITTER_GRAPH_NOISE_RESOLUTION 54u
#define FYR_EMITTER_GRAPH_MOTION_RANDOMNESS 55u

// Particle flags (fyr_particle_soa::flags).
#define FYR_PARTICLE_LOOP_COUNT_MASK 0xFFu
#define FYR_PARTICLE_JUMPED 0x100u   // do not interpolate from the previous frame
#define FYR_PARTICLE_DEAD 0x200u

// Packing scales of the sprite instance.
#define FYR_SPRITE_SIZE_SCALE 511.984375f       // 32767 / 64
#define FYR_SPRITE_INTENSITY_SCALE 255.9921875f // 32767 / 128
#define FYR_SPRITE_QUATERNION_SCALE 32767.0f
#define FYR_SPRITE_ALIGNMENT_SCALE 127.0f
#define FYR_SPRITE_INTERPOLATE 0x8000u

// ---------------------------------------------------------------------------
// Sine and cosine

// The four-lane sine and cosine the kernels use are maths.h's
// fyr__sincos_inline_x4.

// ---------------------------------------------------------------------------
// Lifetime graph sample

// One two-node easing graph prepared for four-lane sampling (once per job).
// The compiled vectors are copied in, so that a kernel holding the record as
// a local keeps them in registers across its loop.
struct alignas(16) fyr_lifetime_graph {
    __m128 start, end, start_handle, end_handle;
    __m128 frequency_offset;         // frequency + offset x
    __m128 amplitude, offset_y;
    __m128 value;                    // the sample of a Constant graph (any input)
    const __m128 *compiled;          // the graph's eight compiled vectors
    fyr_easing_function_x4 easing;   // null: Linear (the input is the eased value)
    u32 bezier;                      // use_bezier_sampling with a non-Constant easing
    u32 oscillator;                  // oscillator on, non-Constant easing, frequency and amplitude not 0
    u32 constant;                    // Constant easing: every sample is `value`
};

// Prepares a graph for sampling; a null graph samples as 0.
void fyr__prepare_lifetime_graph(fyr_lifetime_graph *out, const fyr_graph *graph);

// Graph `index` of an emitter's graph set (FYR_EMITTER_GRAPH_*), or null when
// there is no set or the set has no such graph.
inline const fyr_graph *fyr__kernel_graph(const fyr_graph_set *set, u32 index) {
    if (!set || index >= set->graphs.count) return nullptr;
    return (const fyr_graph *)set->graphs.data + index;
}

// The per-particle sample: easing, Bezier or straight interpolation between
// the start and end values, then the per-particle oscillator form
// v x (sin(2 pi (frequency + offset x) a) x amplitude + 0.5) + offset y.
inline fyr_f32x4 fyr__sample_lifetime_graph_x4(const fyr_lifetime_graph *graph, fyr_f32x4 t) {
    if (graph->constant) return graph->value;
    const __m128 a = graph->easing ? graph->easing(t) : t;
    const __m128 start = graph->start;
    __m128 value;
    if (graph->bezier) {
        const __m128 three = _mm_set1_ps(3.0f);
        const __m128 u = _mm_sub_ps(_mm_set1_ps(1.0f), a);
        const __m128 uu = _mm_mul_ps(u, u);
        const __m128 aa = _mm_mul_ps(a, a);
        value = _mm_mul_ps(_mm_mul_ps(uu, u), start);
        value = _mm_add_ps(value, _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(three, uu), a), graph->start_handle));
        value = _mm_add_ps(value, _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(three, u), aa), graph->end_handle));
        value = _mm_add_ps(value, _mm_mul_ps(_mm_mul_ps(aa, a), graph->end));
    } else {
        value = _mm_add_ps(start, _mm_mul_ps(_mm_sub_ps(graph->end, start), a));
    }
    if (graph->oscillator) {
        const __m128 angle = _mm_mul_ps(_mm_mul_ps(graph->frequency_offset, a), _mm_set1_ps(6.2831855f));
        __m128 sine, cosine;
        fyr__sincos_inline_x4(angle, &sine, &cosine);
        value = _mm_mul_ps(value, _mm_add_ps(_mm_mul_ps(sine, graph->amplitude), _mm_set1_ps(0.5f)));
        value = _mm_add_ps(value, graph->offset_y);
    }
    return value;
}

// ---------------------------------------------------------------------------
// Motion

// The twelve motion variants, in the order in which they are chosen.
enum fyr_motion_variant : u32 {
    FYR_MOTION_PATH_TRAJECTORY = 0,
    FYR_MOTION_PATH_KILL = 1,
    FYR_MOTION_PATH_LOOP = 2,
    FYR_MOTION_LINE_TRAJECTORY = 3,
    FYR_MOTION_DIRECTION_WHITE_NOISE = 4,
    FYR_MOTION_DIRECTION_SIMPLEX = 5,
    FYR_MOTION_DIRECTION_CURL = 6,
    FYR_MOTION_DIRECTION = 7,
    FYR_MOTION_ORBITAL_SIMPLEX = 8,
    FYR_MOTION_ORBITAL_CURL = 9,
    FYR_MOTION_ORBITAL_WHITE_NOISE = 10,
    FYR_MOTION_ORBITAL = 11,
    FYR_MOTION_VARIANT_COUNT = 12,
};

// The variant of an emitter from its derived and property flags and its
// settings' end behaviour (first match of the variant table).
fyr_motion_variant fyr__choose_motion_variant(u32 derived_flags, u32 property_flags, i32 end_behaviour);

// Per-job constants of the position update, cleared and filled once per job.
struct alignas(16) fyr_motion_context {
    fyr_control_work_entry *job;
    fyr_emitter_state *emitter;
    fyr_emitter_path *path;           // path variants; null without a usable path
    fyr_lifetime_graph velocity;      // overtime_velocity
    fyr_lifetime_graph weight;        // overtime_weight
    fyr_lifetime_graph turbulence;    // overtime_velocity_turbulance (noise variants)
    fyr_lifetime_graph noise_resolution;   // overtime_noise_resolution (noise variants)
    fyr_lifetime_graph motion_randomness;  // overtime_motion_randomness (white noise)
    f32 velocity_adjuster;            // overtime_velocity_adjuster at the emitter's age
    f32 global_overall_scale;
    f32 global_noise;
    f32 emitter_motion_randomness;    // variation_motion_randomness at the emitter's age
    u32 time_slot;                    // emitter age in ms / 250
    f32 orbit_centre_x, orbit_centre_z;
    fyr_vec3 emitter_size;
    fyr_vec3 emitter_handle;
    f32 path_segments;                // path node count - 3
    u32 jump_bits;                    // FYR_PARTICLE_JUMPED
    u32 path_linear;                  // the path's extrusion is linear
    u32 rotate_by_particle;           // path: rotation range above 0; line: the line moves
};

struct fyr_control_context;

// The position update of one motion variant over the lanes of the current
// block.
typedef void (*fyr_motion_kernel)(fyr_control_context *context, fyr_motion_context *motion);
fyr_motion_kernel fyr__motion_kernel(fyr_motion_variant variant);

// Fills the motion context of a job (graphs, adjuster, orbit centre, path).
void fyr__setup_motion_context(fyr_control_context *context, fyr_motion_context *motion);

// ---------------------------------------------------------------------------
// Control context: what the kernels of one job share

// Lanes a job runs its whole chain over before moving on (keeps the
// particle data of the block in the first-level cache).
#define FYR_CONTROL_BLOCK_LANES 256u

// Four lanes of a quaternion (w, x, y, z).
struct fyr_quaternion_x4 {
    fyr_f32x4 w, x, y, z;
};

struct alignas(16) fyr_control_context {
    fyr_control_work_entry *job;
    fyr_stage *stage;
    fyr_emitter_state *emitter;
    fyr_effect_state *effect;
    fyr_particle_soa *particles;      // the bank's arrays
    fyr_particle_bank *bank;
    fyr_graph_set *graph_set;
    fyr_spawn_location_soa *spawn_locations;  // null without a spawn-location bank
    fyr_soa_buffer *spawn_location_bank;
    u32 capacity;                     // bank capacity (a multiple of four)
    u32 lane0_slot;                   // slot of lane 0: bank start less the lane offset
    u32 emitter_lane_offset;          // (bank start mod capacity) & 3
    u32 placement;                    // how positions are placed in the world
    u32 spawn_location_same_layout;   // the spawn-location bank has the particle bank's slots
    u32 ordered;                      // the effect draws by depth or by age
    u32 warming_up;
    u32 capture;                      // recording with particle ids
    u32 emission_type;
    u32 sprite_buffer_bit;            // the stage's current sprite buffer
    u32 sprite_capacity;              // sprites the output can hold
    fyr_sprite_instance *sprites;     // the output
    // Current block: lanes [block_begin, block_end), multiples of four.
    u32 block_begin;
    u32 block_end;
    // Lanes of the job that hold particles and get sprites: [first_lane, end).
    u32 first_lane;
    u32 end_lane;
    u32 sprite_lane_end;              // lanes from here on write no sprite (the job's sprite range ends)
    u32 stream_sprites;               // sprites go to memory with streaming stores
    // Per lane of the block: the sprite index, or FYR_INVALID_INDEX when the
    // lane writes no sprite; and the slot of each group.
    alignas(16) u32 sprite_index[FYR_CONTROL_BLOCK_LANES];
    alignas(16) u32 group_slot[FYR_CONTROL_BLOCK_LANES / 4];
    // The sprites of the block as twelve words per lane (word w of the sprite
    // of lane k at scratch[w][k - block_begin]); copied out after the chain.
    alignas(16) u32 scratch[12][FYR_CONTROL_BLOCK_LANES];
    // Frame length of the tick (ms and s) in four lanes.
    fyr_f32x4 step_ms;
    fyr_f32x4 step_seconds;
    // The emitter's world rotation and the previous tick's, splatted.
    fyr_quaternion_x4 rotation;
    fyr_quaternion_x4 previous_rotation;
    // Bounding box of the job.
    fyr_f32x4 bounds_min[3];
    fyr_f32x4 bounds_max[3];
    // The appearance graphs, prepared once per job.
    fyr_lifetime_graph stretch_graph;
    fyr_lifetime_graph width_graph;
    fyr_lifetime_graph height_graph;
    fyr_lifetime_graph intensity_graph;
    fyr_lifetime_graph gradient_graph;
    fyr_lifetime_graph curved_alpha_graph;
    fyr_lifetime_graph sharpness_graph;
    fyr_lifetime_graph pitch_spin_graph;
    fyr_lifetime_graph yaw_spin_graph;
    fyr_lifetime_graph roll_spin_graph;
    u32 bounds;                       // the stage computes bounding boxes
    u32 new_uid_base;                 // first particle uid renewed ids are counted from
};

// Kernels of the chain; each runs over the current block of the context.
void fyr__control_particle_uid(fyr_control_context *context);
void fyr__control_particle_uid_warmup(fyr_control_context *context);
void fyr__control_particle_capture_spawn_locations(fyr_control_context *context);
void fyr__control_particle_line_behaviour_kill(fyr_control_context *context);
void fyr__control_particle_line_behaviour_loop(fyr_control_context *context);
void fyr__control_particle_transform(fyr_control_context *context);
void fyr__control_particle_transform_warmup(fyr_control_context *context);
void fyr__control_particle_spin_3d(fyr_control_context *context);
void fyr__control_particle_spin_roll(fyr_control_context *context);
// Writes roll_quaternion of a slot from its stored roll: the words the roll
// kernel gives a particle of an emitter without spin or relative angle, which
// it then reads instead of computing them each tick. Runs wherever the roll
// (or the 3D angles sharing its word) is stored.
void fyr__store_roll_quaternion(fyr_particle_soa *particles, u32 slot);
void fyr__control_particle_size(fyr_control_context *context);
void fyr__control_particle_color(fyr_control_context *context);
void fyr__control_particle_hide(fyr_control_context *context);
void fyr__control_particle_image_frame(fyr_control_context *context);
void fyr__control_particle_image_frame_warmup(fyr_control_context *context);

// Slot of the first lane of a group of the current block.
inline u32 fyr__control_group_slot(const fyr_control_context *context, u32 lane) {
    return context->group_slot[(lane - context->block_begin) >> 2];
}

// Words of a sprite instance in the scratch.
#define FYR_SPRITE_WORD_POSITION_X 0
#define FYR_SPRITE_WORD_POSITION_Y 1
#define FYR_SPRITE_WORD_POSITION_Z 2
#define FYR_SPRITE_WORD_STRETCH 3
#define FYR_SPRITE_WORD_QUATERNION_XY 4
#define FYR_SPRITE_WORD_QUATERNION_ZW 5
#define FYR_SPRITE_WORD_SIZE 6
#define FYR_SPRITE_WORD_ALIGNMENT 7
#define FYR_SPRITE_WORD_INTENSITY 8
#define FYR_SPRITE_WORD_ALPHA 9
#define FYR_SPRITE_WORD_IMAGE 10
#define FYR_SPRITE_WORD_CAPTURED 11

// Stores four lanes of a sprite word of the group at `lane`.
inline void fyr__store_sprite_word(fyr_control_context *context, u32 word, u32 lane, fyr_i32x4 value) {
    _mm_store_si128((__m128i *)&context->scratch[word][lane - context->block_begin], value);
}
inline void fyr__store_sprite_word_f32(fyr_control_context *context, u32 word, u32 lane, fyr_f32x4 value) {
    _mm_store_ps((f32 *)&context->scratch[word][lane - context->block_begin], value);
}

// ---------------------------------------------------------------------------
// Four-lane helpers shared by the kernels

// Loads / stores four lanes of a 32-bit particle array at a slot (a multiple
// of four).
inline fyr_f32x4 fyr__load_lanes(const f32 *array, u32 slot) { return _mm_load_ps(array + slot); }
inline void fyr__store_lanes(f32 *array, u32 slot, fyr_f32x4 v) { _mm_store_ps(array + slot, v); }
inline fyr_i32x4 fyr__load_lanes_u32(const u32 *array, u32 slot) { return _mm_load_si128((const __m128i *)(array + slot)); }
inline void fyr__store_lanes_u32(u32 *array, u32 slot, fyr_i32x4 v) { _mm_store_si128((__m128i *)(array + slot), v); }

// A packed 10:10:10 unit direction (x bits 20-29, y 10-19, z 0-9) decoded:
// each field v becomes v / 511 - 1.
inline void fyr__decode_direction_x4(fyr_i32x4 packed, fyr_f32x4 *x, fyr_f32x4 *y, fyr_f32x4 *z) {
    const fyr_i32x4 mask = _mm_set1_epi32(1023);
    const fyr_f32x4 factor = _mm_set1_ps(0.0019569471f);
    const fyr_f32x4 one = _mm_set1_ps(1.0f);
    *x = _mm_sub_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(packed, 20), mask)), factor), one);
    *y = _mm_sub_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(packed, 10), mask)), factor), one);
    *z = _mm_sub_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(packed, mask)), factor), one);
}


inline fyr_quaternion_x4 fyr__splat_quaternion_x4(fyr_quaternion q) {
    return {_mm_set1_ps(q.w), _mm_set1_ps(q.x), _mm_set1_ps(q.y), _mm_set1_ps(q.z)};
}

// Four packed particle quaternions (u64 each: x, y in the low word, z, w in
// the high word, signed 16-bit normalised) at a slot, unpacked.
inline fyr_quaternion_x4 fyr__load_packed_quaternion_x4(const u64 *array, u32 slot) {
    const __m128 lo = _mm_load_ps((const f32 *)(array + slot));
    const __m128 hi = _mm_load_ps((const f32 *)(array + slot + 2));
    const fyr_i32x4 first = _mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
    const fyr_i32x4 second = _mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)));
    const fyr_f32x4 factor = _mm_set1_ps(0.00003051851f);
    fyr_quaternion_x4 q;
    q.x = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(first, 16), 16)), factor);
    q.y = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(first, 16)), factor);
    q.z = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(second, 16), 16)), factor);
    q.w = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(second, 16)), factor);
    return q;
}

// The library's rotation (by the conjugate of q) of four vectors, the same
// operations as the scalar form.
inline void fyr__rotate_x4(const fyr_quaternion_x4 &q, fyr_f32x4 *vx, fyr_f32x4 *vy, fyr_f32x4 *vz) {
    const fyr_f32x4 two = _mm_set1_ps(2.0f);
    const fyr_f32x4 x = *vx, y = *vy, z = *vz;
    // a = vx w + (z vy - y vz); b = vy w + (x vz - z vx)
    const fyr_f32x4 a = _mm_add_ps(_mm_mul_ps(x, q.w), _mm_sub_ps(_mm_mul_ps(q.z, y), _mm_mul_ps(q.y, z)));
    const fyr_f32x4 b = _mm_add_ps(_mm_mul_ps(y, q.w), _mm_sub_ps(_mm_mul_ps(q.x, z), _mm_mul_ps(q.z, x)));
    // out.z = vz + 2 (y a - x b)
    const fyr_f32x4 oz = _mm_add_ps(z, _mm_mul_ps(two, _mm_sub_ps(_mm_mul_ps(q.y, a), _mm_mul_ps(q.x, b))));
    // c = vz w + (y vx - x vy)
    const fyr_f32x4 c = _mm_add_ps(_mm_mul_ps(z, q.w), _mm_sub_ps(_mm_mul_ps(q.y, x), _mm_mul_ps(q.x, y)));
    // out.y = vy + 2 (x c - z a); out.x = vx + 2 (z b - y c)
    *vy = _mm_add_ps(y, _mm_mul_ps(two, _mm_sub_ps(_mm_mul_ps(q.x, c), _mm_mul_ps(q.z, a))));
    *vx = _mm_add_ps(x, _mm_mul_ps(two, _mm_sub_ps(_mm_mul_ps(q.z, b), _mm_mul_ps(q.y, c))));
    *vz = oz;
}

// Normalised age of four lanes (not clamped).
inline fyr_f32x4 fyr__normalised_age_x4(const fyr_particle_soa *p, u32 slot) {
    return _mm_mul_ps(fyr__load_lanes(p->age, slot), fyr__load_lanes(p->inverse_max_age, slot));
}
