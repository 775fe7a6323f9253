// Stages: the particle library's particle managers. A stage holds the effects
// that are playing (effect states), their particle and ribbon emitters
// (emitter states), the particles themselves (particle banks), the sprite
// instances each update produces, the ribbon data, random states, the camera
// position, a work queue of its own and one update thread of its own.
//
// This header holds every record the simulation shares (stage, states, banks,
// GPU groups, the job records of the update phases, the sprite instance and
// the ribbon GPU records) and the stage's creation, clearing and freeing and
// the adding of effects.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "sparkweave/core/containers.h"
#include "sparkweave/core/jobs.h"
#include "sparkweave/core/maths.h"
#include "sparkweave/core/platform.h"
#include "sparkweave/core/soa.h"
#include "sparkweave/core/storage_map.h"
#include "sparkweave/model/library.h"
#include "sparkweave/model/records.h"

struct fyr_stage;
struct fyr_graph_set;

// ---------------------------------------------------------------------------
// Constants

// Stage flags (fyr_stage::flags).
#define FYR_STAGE_UPDATING 0x1u              // an update is running
#define FYR_STAGE_SPAWNING_SUSPENDED 0x2u    // emitters spawn nothing new (fyr_SetStageFlag)
#define FYR_STAGE_GROW_SPRITES 0x80u         // sprite buffers grow on demand
#define FYR_STAGE_RECORD_LOOP 0x200u         // the recorded effect loops (sprite-data recording)
#define FYR_STAGE_SINGLE_THREADED 0x1000u    // updates run inline and queue no jobs (host)
#define FYR_STAGE_DOUBLE_BUFFERED 0x2000u    // per-layer sprite buffers exist twice
#define FYR_STAGE_EXCLUSIVE 0x4000u          // held by the exclusive thread (recording)
#define FYR_STAGE_SPRITE_UIDS 0x8000u        // the per-layer sprite uid lists exist
#define FYR_STAGE_BOUNDING_BOXES 0x20000u    // effect bounding boxes at the end of each update (host)
#define FYR_STAGE_SORT_EFFECTS 0x80000u      // effect list sorted by distance from the camera
#define FYR_STAGE_HAS_RIBBONS 0x100000u      // the last update produced ribbons
#define FYR_STAGE_WARMING_UP 0x800000u       // warm-up ticks are running

// Effect state flags (fyr_effect_state::state_flags).
#define FYR_EFFECT_STATE_SPAWNING_STOPPED 0x8u
#define FYR_EFFECT_STATE_STOPPING 0x10u
#define FYR_EFFECT_STATE_FIXED_TRANSFORM 0x40u
#define FYR_EFFECT_STATE_FIRST_UPDATE 0x80u
#define FYR_EFFECT_STATE_FIXED_SCALE 0x100u
#define FYR_EFFECT_STATE_FIXED_ROTATION 0x200u
#define FYR_EFFECT_STATE_FIXED_EMITTER_SIZE 0x400u
#define FYR_EFFECT_STATE_WARMING 0x800u      // advanced by the current warm-up tick
#define FYR_EFFECT_STATE_ADVANCE 0x1000u     // an advance request is queued
#define FYR_EFFECT_STATE_NO_INTERPOLATION 0x100000u

// Emitter state runtime flags added by the stage (the descriptor's own bits
// are FYR_RUNTIME_* of records.h).
#define FYR_EMITTER_STOP_SPAWNING 0x8u
#define FYR_EMITTER_STOPPING 0x10u
#define FYR_EMITTER_FIRST_UPDATE 0x80u
#define FYR_EMITTER_SINGLE_DONE 0x20000u
#define FYR_EMITTER_RIBBON_ORIENTATION 0x80000000u  // orientation from the paired (relative) ribbon

// Default stage creation settings.
#define FYR_STAGE_DEFAULT_FRAME_LENGTH (1000.0 / 60.0)
#define FYR_STAGE_DEFAULT_MAX_SPRITES 5000u
#define FYR_STAGE_DEFAULT_MAX_EFFECTS 1000u
#define FYR_STAGE_DEFAULT_MAX_RIBBON_SEGMENTS 32678u  // (not 32768)
#define FYR_STAGE_DEFAULT_MAX_RIBBONS 1000u
#define FYR_STAGE_DEFAULT_RIBBON_SUBDIVISIONS 1u
#define FYR_STAGE_DEFAULT_CONTROL_JOB_SIZE 4096u
// Control and age jobs aim at this many jobs per tick over all emitters, none
// smaller than the minimum size (the control job size is the largest).
#define FYR_STAGE_JOBS_PER_TICK 48u
#define FYR_STAGE_MINIMUM_JOB_SIZE 256u
#define FYR_STAGE_MAXIMUM_STEP 240.0f

// Particle ids in depth lists: (bank index << 20) | slot. Banks therefore stay
// below FYR_MAX_PARTICLE_BANKS and below FYR_MAX_BANK_CAPACITY slots, so that
// no id aliases another bank or the removed marker 0xFFFFFFFF.
#define FYR_PARTICLE_ID_SLOT_BITS 20u
#define FYR_PARTICLE_ID_SLOT_MASK 0xFFFFFu
#define FYR_MAX_PARTICLE_BANKS 4095u
#define FYR_MAX_BANK_CAPACITY ((1u << 20) - 4u)
#define FYR_PARTICLE_ID(bank, slot) (((u32)(bank) << FYR_PARTICLE_ID_SLOT_BITS) | (u32)(slot))
#define FYR_REMOVED_PARTICLE_ID 0xFFFFFFFFu

// Slots a new particle bank or spawn-location bank is laid out for.
#define FYR_NEW_BANK_CAPACITY 100u
// Particle ring size of a GPU group an emitter joins.
#define FYR_GPU_GROUP_CAPACITY 100000u
// Ribbons a new ribbon bucket is laid out for.
#define FYR_NEW_BUCKET_RIBBONS 10u

// Positions of the effect state's global graph values (fyr_effect_state::globals).
#define FYR_GLOBAL_LIFE 0
#define FYR_GLOBAL_WIDTH 1
#define FYR_GLOBAL_HEIGHT 2
#define FYR_GLOBAL_VELOCITY 3
#define FYR_GLOBAL_ROLL_SPIN 4
#define FYR_GLOBAL_PITCH_SPIN 5
#define FYR_GLOBAL_YAW_SPIN 6
#define FYR_GLOBAL_INTENSITY 7
#define FYR_GLOBAL_SPLATTER 8
#define FYR_GLOBAL_WEIGHT 9
#define FYR_GLOBAL_EMITTER_WIDTH 10
#define FYR_GLOBAL_EMITTER_HEIGHT 11
#define FYR_GLOBAL_EMITTER_DEPTH 12
#define FYR_GLOBAL_STRETCH 13
#define FYR_GLOBAL_NOISE 14
#define FYR_GLOBAL_OVERALL_SCALE 15
#define FYR_GLOBAL_COUNT 16

// ---------------------------------------------------------------------------
// Creation settings

// Filled by fyr_CreateStageInfo, then adjusted by the caller.
struct fyr_stage_info {
    f64 frame_length;             // ms of one warm-up tick
    u32 max_sprites_per_layer;    // capacity of each of the four sprite layers
    u32 max_effects;              // effect, emitter and ribbon emitter state capacity each
    u32 max_ribbon_segments;
    u32 max_ribbons;
    u32 ribbon_subdivisions;
    u32 control_job_size;         // particles per particle-control job
    u32 reserved_count;           // 3; kept, not read
    u8 double_buffered_sprites;   // sets FYR_STAGE_DOUBLE_BUFFERED
    u8 grow_sprite_buffers;       // sets FYR_STAGE_GROW_SPRITES
    u8 option_byte;               // 0 (1 in mode 1); kept, not read
    u8 sort_effects;              // 0 (1 in mode 1); sets FYR_STAGE_SORT_EFFECTS
    u64 reserved0;
    u64 reserved1;
};

// ---------------------------------------------------------------------------
// Small list entries

// An effect list entry.
struct fyr_effect_list_entry {
    u32 effect_index;
    f32 sort_key;
};

// A depth list entry: particle id ((bank << 20) | slot, -1 removed) and key.
struct fyr_depth_entry {
    u32 particle_id;
    f32 key;
};

// A request of fyr_AdvanceEffectTime.
struct fyr_advance_request {
    u32 effect_index;
    f32 target;  // ms of time alive the effect is run forward to
};

// ---------------------------------------------------------------------------
// Effect states

// One playing effect.
struct alignas(16) fyr_effect_state {
    fyr_quaternion rotation;          // from the effect's pitch, yaw and roll
    f32 age;                          // ms since start; wraps at the loop length
    f32 time_alive;                   // ms, grows every update
    f32 idle_time;                    // ms since one of its emitters was last active
    f32 idle_timeout;                 // 1000 ms; 1 once stopping
    u32 descriptor_flags;             // copy of the descriptor's effect_flags
    u32 state_flags;                  // FYR_EFFECT_STATE_*
    f32 age_seconds;
    fyr_vec3 translation;             // from the transform graphs
    fyr_vec3 position;                // fyr_SetEffectPosition
    fyr_vec3 world_position;
    fyr_vec3 previous_world_position;
    f32 pitch, yaw, roll;             // from the transform graphs
    fyr_vec3 rotation_copy;           // the angles the rotation was built from
    fyr_vec3 bounds_min;
    fyr_vec3 bounds_max;
    fyr_effect_library *library;
    fyr_effect_descriptor *descriptor;
    u32 graph_set_index;
    u32 transform_graph_set_index;
    u64 user_data;                    // copied from the descriptor
    fyr_effect_update_callback update_callback;
    f32 globals[FYR_GLOBAL_COUNT];    // global graph values, FYR_GLOBAL_*
    f32 start_offset;                 // random [0, 1) x the descriptor's start-offset range
    u32 sort_passes;
    u32 active_emitters;              // emitters active in the last update
    fyr_vector depth_lists[4][2];     // fyr_depth_entry, per layer and buffer
    u32 layer_sprite_counts[4];
    u32 layer_sprite_offsets[4];
    u32 depth_list_counts[4];         // current depth list lengths at the start of the update
    u32 depth_list_buffers[4];        // current buffer bit per layer
    i32 first_sprite;                 // -1 before the first update
    u32 sprite_count;
    fyr_vector emitter_lists[2];      // u32 emitter state indices, per effect buffer
    u32 emitter_count_at_start;
};

// ---------------------------------------------------------------------------
// Emitter states

// One rotated copy of an emitter's path (ring of maximum_active_paths).
struct fyr_path_copy {
    u64 rotation;        // packed quaternion: x bits 0-15, y 16-31, z 32-47, w 48-63
    f32 grid_position;   // segments along the curve
    f32 age;             // ms since the last rotation
    i32 state;           // 0 active, -1 finished
    u32 spare;
};
static_assert(sizeof(fyr_path_copy) == 24, "a path copy is 24 bytes");

// One particle emitter of a playing effect. The fields from loop_length to
// option_flags are a byte copy of the descriptor's instance block.
struct alignas(16) fyr_emitter_state {
    // Instance block (88 bytes, same order as in fyr_effect_descriptor).
    f32 loop_length;                  // ms, 0 no loop
    f32 max_life;                     // the largest particle lifetime (ms)
    f32 image_end_frame;
    f32 delay_spawning;               // start delay, ms after the effect's start
    f32 image_frame_rate;             // the properties' rate when the image animates, else 0
    u32 graph_set_index;
    u32 transform_graph_set_index;
    u32 emitter_path_index;
    u32 settings_index;
    u32 properties_index;
    i32 gpu_group_index;              // -1 none
    u32 gpu_data_index;
    u64 source_ribbon_key;            // bucket key of a paired ribbon source
    void *image;                      // fyr_image_record
    f32 angle_offset_pitch;
    f32 angle_offset_yaw;
    f32 angle_offset;
    u32 derived_flags;                // FYR_DERIVED_*
    u32 property_flags;               // FYR_PROPERTY_*
    u32 option_flags;                 // FYR_OPTION_*
    // Working fields.
    f32 age;                          // ms; wraps at the loop length
    f64 spawn_accumulator;
    f64 amount_per_tick;
    f64 spawn_interval;
    fyr_vec3 emitter_handle;
    fyr_vec3 bounds_min;
    fyr_vec3 bounds_max;
    fyr_vec3 local_translation;       // from the transform graphs
    fyr_vec3 world_position;
    fyr_vec3 previous_world_position;
    f32 pitch, yaw, roll;             // own angles plus the effect's
    fyr_quaternion previous_orientation;
    fyr_quaternion orientation;
    f32 age_seconds;
    u32 effect_state_index;
    u32 first_sprite;                 // offset inside its effect's layer this tick
    u32 emitter_number;               // creation order within the effect
    u32 spawn_location_index;         // spawn-location bank (own or its source's), -1 none
    u32 ribbon_emitter_index;         // paired ribbon emitter state, -1 none
    u32 particle_bank_index;
    u32 particle_count;               // after this tick's spawning
    fyr_effect_descriptor *descriptor;
    fyr_effect_library *library;
    f32 grid_cursor_x, grid_cursor_y, grid_cursor_z;
    fyr_vec3 emitter_size;            // width, height, depth
    f32 both_ways_toggle;             // 0 or 1
    u32 runtime_flags;                // descriptor runtime flags | FYR_EMITTER_*
    fyr_path_copy *path_copies;       // ring of maximum_active_paths, null for none
    u32 path_copy_slot;               // slot in the stage's block table, -1 none
    u32 path_copy_cursor;
    f32 time_since_new_path_copy;     // ms
    i32 remaining_path_cycles;
    u32 active_path_copies;
    u32 path_copy_ring_start;
};

// The descriptor's instance block, copied byte for byte into the states.
#define FYR_INSTANCE_BLOCK_SIZE 88u

// One ribbon emitter of a playing effect. The fields from loop_length to
// option_flags are a byte copy of the descriptor's instance block.
struct alignas(16) fyr_ribbon_emitter_state {
    // Instance block (88 bytes, same order as in fyr_effect_descriptor).
    f32 loop_length;
    f32 max_life;
    f32 image_end_frame;
    f32 delay_spawning;
    f32 image_frame_rate;
    u32 graph_set_index;              // the 34-graph ribbon set
    u32 transform_graph_set_index;
    u32 emitter_path_index;
    u32 settings_index;               // fyr_ribbon_settings
    u32 properties_index;
    i32 gpu_group_index;
    u32 gpu_data_index;
    u64 source_ribbon_key;
    void *image;                      // fyr_image_record
    f32 angle_offset_pitch;
    f32 angle_offset_yaw;
    f32 angle_offset;
    u32 derived_flags;
    u32 property_flags;
    u32 option_flags;
    // Identity.
    u32 ribbon_record_index;          // its 80-byte GPU record in the stage
    u32 effect_state_index;
    u32 emitter_number;
    u32 path_index;                   // emission path (Path emission), -1 none
    fyr_effect_descriptor *descriptor;
    fyr_effect_library *library;
    u64 ribbon_key;                   // key of its bucket
    fyr_quaternion rotation;          // world rotation
    fyr_vector ribbon_lists[2];       // u32 live ribbon ids in the bucket, per stage buffer
    // Working fields of the ribbon update.
    f32 age;                          // ms
    f32 age_seconds;
    f64 spawn_accumulator;
    f64 amount_per_tick;
    f64 spawn_interval;
    fyr_vec3 emitter_handle;
    fyr_vec3 local_translation;
    fyr_vec3 world_position;
    fyr_vec3 previous_world_position;
    f32 pitch, yaw, roll;             // world angles
    fyr_vec3 bounds_min;
    fyr_vec3 bounds_max;
    fyr_vec3 emitter_size;
    u32 ribbon_flags;                 // FYR_RIBBON_*
    u32 runtime_flags;
    u32 segment_count;                // the ribbon settings' ribbon_segment_count
    u32 live_ribbon_count;
    u32 segment_block_start;          // -1 while none
    u32 source_emitter_index;         // emission type 7: the paired source's state index, -1 none
    u32 source_emitter_kind;          // 1 particle emitter, 2 ribbon emitter, 0 none
    u32 reserved;
};

// ---------------------------------------------------------------------------
// Banks and GPU groups

// One particle emitter's particles: a ring in a structure-of-arrays buffer
// whose arrays are published into the bank's fyr_particle_soa (the stage's
// particle arrays, same index).
struct fyr_particle_bank {
    fyr_soa_buffer buffer;  // count, ring start, capacity
    u32 removed;            // particles the last front removal took
    u32 in_use;             // 0 while the header waits on the stage's free header list
};

// One spawn batch of a GPU group.
struct fyr_gpu_batch {
    f32 time;    // stage time, ms
    u32 amount;
};

// Shared by the run-on-GPU emitters of one key.
struct fyr_gpu_group {
    i32 key;                  // the emitter's settings index
    f32 lifetime;             // ms: a batch retires this long after it was made
    u32 oldest_particle;      // ring position of the oldest live particle
    u32 next_particle;        // ring position of the next particle to spawn
    u32 live_particles;
    u32 capacity;             // 0 when created, FYR_GPU_GROUP_CAPACITY once an emitter joins
    u32 zero;
    fyr_vector batches;       // fyr_gpu_batch ring; its count is the batches held
    u32 batch_start;
    u32 batch_slots;          // floor(lifetime / 8) + 2
    u32 spawned_this_tick;
    u32 users;                // emitter states that refer to the group
};

// Sorted index of the GPU groups by the XXH64 of their {i32, f32} key.
struct fyr_gpu_group_key {
    u64 hash;
    u32 index;
    u32 reserved;
};

// ---------------------------------------------------------------------------
// GPU records read by the renderer

// One sprite per particle per frame (48 bytes).
struct alignas(16) fyr_sprite_instance {
    f32 position[3];            // world position
    f32 stretch;
    u32 quaternion[2];          // snorm16: x | y << 16, z | w << 16
    u32 size;                   // width | height << 16, each x 511.984375
    u32 alignment;              // snorm8 x, y, z
    u32 intensity_gradient;     // intensity | gradient position << 16, each x 255.9921875
    u32 alpha_age;              // curved alpha, sharpness, normalised age (8 bits each)
    u32 image_frame;            // frame bits 0-14, 0x8000 interpolate, emitter GPU record 16-31
    u32 captured_index;         // bits 0-27 index, bit 30 buffer, bit 31 wrap state
};
static_assert(sizeof(fyr_sprite_instance) == 48, "a sprite instance is 48 bytes");

// One per captured sprite or ribbon instance (12 bytes): what the stage writes
// beside its sprite instances while sprite data is recorded.
struct fyr_sprite_uid {
    u32 uid;      // the particle's uid or the ribbon's id
    u32 age;      // age in ticks: trunc((age in ms + 0.1) / tick length)
    u32 emitter;  // library index of the emitter's settings record (ribbon settings for ribbons)
};
static_assert(sizeof(fyr_sprite_uid) == 12, "a sprite uid record is 12 bytes");

// A ribbon segment point (32 bytes).
struct alignas(16) fyr_ribbon_segment {
    f32 position[3];            // path space
    u32 intensity_gradient;     // over-length intensity | gradient << 16, each x 255.9921875
    u32 alpha_sharpness;        // over-length curved alpha | sharpness << 16, each x 65535
    u32 unused[3];
};
static_assert(sizeof(fyr_ribbon_segment) == 32, "a ribbon segment is 32 bytes");

// A live ribbon (64 bytes).
struct alignas(16) fyr_ribbon_instance {
    f32 start[3];               // emitter world position (0 when relative) plus scatter
    f32 normalised_age;
    f32 width;
    u32 first_segment;
    u32 flags;                  // bit 0 alive, bit 1 relative
    u32 link;                   // not written by the stage
    u64 rotation;               // snorm16 x, y, z, w from the low bits
    u32 emitter_record;         // index of the ribbon emitter record
    u32 image_frame;            // frame bits 0-12, colour ramp position above
    u32 intensity_gradient;     // 0 when hidden
    u32 alpha;                  // curved alpha | sharpness << 16
    u32 unused[2];
};
static_assert(sizeof(fyr_ribbon_instance) == 64, "a ribbon instance is 64 bytes");

// A ribbon emitter record (80 bytes).
struct alignas(16) fyr_ribbon_emitter_record {
    u64 rotation;               // world rotation, snorm16 x, y, z, w from the low bits
    u32 lookup_slot;            // first record in the graph lookup table
    u32 shader_type;            // ribbon_shader_type
    f32 position[3];            // world position (relative emitters; else 0)
    u32 unused0;
    f32 previous_position[3];
    u32 unused1;
    f32 scale[3];               // the effect's global overall scale, three times
    u32 unused2;
    f32 fixed_angle_normal[3];
    u32 unused3;
};
static_assert(sizeof(fyr_ribbon_emitter_record) == 80, "a ribbon emitter record is 80 bytes");

// The bucket's dispatch header: uploaded unchanged as the constants of the
// renderer's ribbon compute pass (104 bytes).
struct fyr_ribbon_dispatch_header {
    f32 camera[3];
    u32 zero;
    u32 segments_per_ribbon;
    u32 subdivisions;
    u32 index_offset;
    u32 vertex_offset;
    u32 ribbons;                // 1 at creation
    u32 ribbon_offset;
    u32 segment_offset;
    u8 renderer[60];            // filled by the renderer
};
static_assert(sizeof(fyr_ribbon_dispatch_header) == 104, "the ribbon dispatch header is 104 bytes");

// Ribbon geometry for n subdivisions: {2n + 2, 4n, 12n, 0, indices per
// ribbon (set with the first segment block), 0, 0, 0}.
struct fyr_ribbon_geometry_counts {
    u32 vertices_per_segment;
    u32 triangles_per_segment;
    u32 indices_per_segment;
    u32 reserved0;
    u32 indices_per_ribbon;
    u32 reserved1;
    u32 reserved2;
    u32 reserved3;
};

// The arrays of a bucket's ribbon buffer (fyr__soa_layout_ribbons order).
struct fyr_ribbon_arrays {
    fyr_ribbon_instance *instances;
    f32 *age;
    f32 *life;
    f32 *random_color;
    f32 *image_frame;
    u32 *unused0;
    u32 *unused1;
    u32 *loop_count;
    u32 *ribbon_id;
};

// One ribbon setup of a stage, keyed by the ribbon key.
struct alignas(16) fyr_ribbon_bucket {
    fyr_ribbon_dispatch_header header;
    fyr_ribbon_geometry_counts geometry;
    u32 live_count;
    u32 touched_high;               // highest ribbon index touched this tick
    u32 touched_low;                // lowest (0xFFFFFFFF when none)
    u32 touched_segment_end;
    u32 touched_segment_first;      // 0xFFFFFFFF when none
    fyr_soa_buffer ribbon_buffer;   // owner: ribbons
    fyr_ribbon_arrays ribbons;
    fyr_vector segments;            // fyr_ribbon_segment, alignment 16
    fyr_vector free_slots;          // u32
    fyr_vector emitter_lists[2];    // u32 ribbon emitter state indices, per effect buffer
    fyr_vector tick_list;           // u32 ribbon emitters updated this tick
    fyr_storage_map path_map;       // u32: path index to segment block start
    u64 key;
    // Per-tick partial sums of this bucket's jobs, folded into the stage after
    // the phase's wait (deterministic, no shared counters inside the jobs).
    u32 tick_ribbon_count;
    u32 tick_vertex_total;
    u32 tick_new_ribbons;
    u32 tick_reserved;
};

// ---------------------------------------------------------------------------
// Job records of the update phases

// One emitter's spawn job for one tick.
struct fyr_spawn_work_entry {
    fyr_random_state random;
    fyr_stage *stage;
    fyr_emitter_settings *settings;
    fyr_emitter_properties *properties;
    f32 *globals;                 // the effect state's global graph values
    u32 emitter;                  // emitter state slot
    u32 effect;                   // effect state slot
    u32 emission_type;            // EmissionType
    u32 effect_flags;             // the effect state's descriptor flags
    fyr_particle_soa *bank;       // the emitter's particle arrays
    u32 free_sources;             // single-shot Other Emitter: unused source particles
    fyr_vector *depth_list;       // fyr_depth_entry list of the emitter's layer, or null
    f64 interval;                 // fraction of a tick between two new particles
    f64 first_tween;
    u32 depth_cursor;
    u32 room;                     // most particles this tick may add (spawn limit)
    u32 count;                    // particles that spawn this tick (spawn count)
    u32 start;                    // the bank's count before this tick's particles
    u32 buffer;                   // the stage buffer the entry was made for
    f32 overall_scale;
    u32 particle_id;
};

// One particle-control job.
struct fyr_control_work_entry {
    f32 path_nodes;               // path node count as a float; 0 without a path
    u32 start;                    // first lane
    u32 end;                      // one past the last lane
    u32 aligned_end;              // end rounded up to a multiple of four
    u32 lane_offset;              // lanes skipped in the first group
    u32 sprite_offset;            // particles of the emitter's earlier jobs this tick
    u32 first_sprite;
    u32 layer_sprite_start;
    u32 effect_sprite_base;
    u32 sprite_end;
    u32 emitter_index;
    fyr_stage *stage;
    const fyr_graph_set *graph_set;
    u32 layer;
    fyr_emitter_settings *settings;
    fyr_emitter_properties *properties;
    fyr_vector *sprite_buffer;    // fyr_sprite_instance
    fyr_vector *depth_list;       // fyr_depth_entry
    fyr_emitter_path *path;
    f32 global_overall_scale;
    f32 global_stretch;
    f32 global_intensity;
    f32 global_noise;
    // This job's bounding box of its particles, folded into the emitter
    // after the phase's wait.
    fyr_vec3 bounds_min;
    fyr_vec3 bounds_max;
    u32 claimed;                  // 1 once a thread took the job (atomic; see fyr_job_runner)
};

// One particle-age job. An emitter whose particles only leave from the front
// of its bank (neither single-shot nor drawn in order) gets one job per range
// of lanes, and the stage thread removes the expired front after the phase's
// wait (fyr__finish_particle_age_jobs); any other emitter gets one job over
// every lane (range_end 0), which removes and compacts itself.
struct fyr_age_work_entry {
    i32 last_index;               // particle count - 1
    u32 emitter_index;
    u32 aligned_end;
    u32 lane_offset;
    fyr_emitter_settings *settings;
    fyr_emitter_properties *properties;
    fyr_stage *stage;
    u32 range_begin;              // first lane of a range job (a multiple of four)
    u32 range_end;                // one past its last lane; 0: the whole bank
    u32 expired_front;            // out: lanes from range_begin on that reached the maximum life
    u32 claimed;                  // 1 once a thread took the job (atomic; see fyr_job_runner)
};

// One of the jobs that run a phase's control or age records: one per thread
// that runs jobs. Each runner first takes the records whose lanes its thread
// took last time (the same emitter and lane range, so their particle data
// is still in that core's caches), then any record still untaken. Every
// record runs exactly once, whichever thread takes it.
struct fyr_job_runner {
    fyr_stage *stage;
    fyr_vector *records;          // fyr_control_work_entry or fyr_age_work_entry
    u32 first;                    // the phase's records: first to end - 1
    u32 end;
    u32 threads;                  // threads that run jobs (workers + 1)
    u32 lanes_per_job;            // the tick's job size, to number a record's lane range
};

// One depth-sort job.
struct fyr_depth_sort_job {
    fyr_bucket_array *particle_arrays;  // the stage's fyr_particle_soa records
    fyr_vector *depth_list;             // fyr_depth_entry
};

// One ribbon bucket job (per bucket and tick); the emitter fields are filled
// per emitter by the ribbon emitter update.
struct fyr_ribbon_bucket_job {
    fyr_random_state random;
    fyr_stage *stage;
    fyr_ribbon_bucket *bucket;
    fyr_emitter_properties *properties;
    u32 effect_index;
    u32 effect_flags;
    f32 *globals;
    const fyr_graph_set *graph_set;
    u32 most_ribbons;
    u32 ribbons_to_spawn;
    f64 first_offset;
    f64 interval;
    f32 overall_scale;
    u32 reserved;
};

// One ribbon control job (per bucket and phase).
struct fyr_ribbon_control_job {
    u32 emitter;                  // current ribbon emitter index (scratch)
    u32 reserved;
    fyr_stage *stage;
    fyr_ribbon_bucket *bucket;
};

// ---------------------------------------------------------------------------
// The stage

// Fixed arrays of states: count, capacity (max effects), alignment 16.
struct fyr_effect_state_array {
    u32 count;
    u32 capacity;
    u32 alignment;
    u32 reserved;
    fyr_effect_state *data;
};
struct fyr_emitter_state_array {
    u32 count;
    u32 capacity;
    u32 alignment;
    u32 reserved;
    fyr_emitter_state *data;
};
struct fyr_ribbon_emitter_state_array {
    u32 count;
    u32 capacity;
    u32 alignment;
    u32 reserved;
    fyr_ribbon_emitter_state *data;
};

// The table of path copy blocks (one block per path emitter instance).
struct fyr_path_copy_table {
    u32 count;
    u32 capacity;
    u32 lock;                     // spin lock word around growth
    u32 alignment;
    fyr_path_copy **blocks;
};

struct alignas(16) fyr_stage {
    u32 tag;                                  // FYR_OBJECT_TAG(1)
    fyr_vector particle_banks;                // fyr_particle_bank
    fyr_bucket_array particle_arrays;         // fyr_particle_soa, 32 per bucket, same index
    fyr_vector spawn_location_banks;          // fyr_soa_buffer
    fyr_bucket_array spawn_location_arrays;   // fyr_spawn_location_soa, 8 per bucket
    u32 spawn_location_lock;                  // spin lock word of spawn_location_arrays
    fyr_storage_map free_particle_banks;      // descriptor uid -> fyr_vector of u32 bank indices
    fyr_storage_map free_spawn_location_banks;
    // fyr_ribbon_bucket by ribbon key; its cursor drives the walks. Adding a
    // bucket (only when effects are added, between updates) may move the
    // buckets: keep keys, not bucket pointers, across adds.
    fyr_storage_map ribbon_buckets;
    fyr_vector gpu_group_keys;                // fyr_gpu_group_key, sorted by hash
    fyr_vector gpu_groups;                    // fyr_gpu_group
    i32 last_gpu_group;
    fyr_vector depth_sort_jobs;               // fyr_depth_sort_job
    fyr_vector spawn_work;                    // fyr_spawn_work_entry
    fyr_stage *self;                          // written by fyr_UpdateStage
    f64 elapsed;                              // ms of the last fyr_UpdateStage
    fyr_vector ribbon_bucket_work;            // fyr_ribbon_bucket_job
    fyr_vector control_work;                  // fyr_control_work_entry
    fyr_vector ribbon_control_work;           // fyr_ribbon_control_job
    fyr_vector age_work;                      // fyr_age_work_entry
    fyr_vector advance_requests[2];           // fyr_advance_request
    fyr_vector effect_lists[2];               // fyr_effect_list_entry
    fyr_vector control_list;                  // u32 emitter state indices
    fyr_vector capture_emitters;              // u32
    fyr_vector free_effect_states;            // u64, low 32 bits the index
    fyr_vector free_emitter_states;           // u32
    fyr_vector free_ribbon_records;           // u32
    fyr_vector free_ribbon_emitter_states;    // u32
    fyr_vector free_path_copy_blocks;         // u32
    fyr_path_copy_table path_copy_blocks;
    fyr_effect_state_array effect_states;
    fyr_emitter_state_array emitter_states;
    fyr_vector ribbon_records;                // fyr_ribbon_emitter_record, alignment 16
    fyr_ribbon_emitter_state_array ribbon_emitter_states;
    fyr_vector spawn_queue;                   // fyr_spawn_work_entry pointers
    fyr_vector recording_list;                // recording lists (sprite-data recording)
    fyr_vector sprite_uid_lists[2][4];        // fyr_sprite_uid per sprite buffer and layer
    fyr_vector recording_extra;
    fyr_work_queue work_queue;
    fyr_job_runner job_runners[FYR_MAX_WORKERS + 1];
    u8 defer_particle_jobs;                   // control and age records wait for fyr__run_particle_jobs
    fyr_stage_info info;
    fyr_vector sprites;                       // fyr_sprite_instance, 48 bytes, alignment 16
    fyr_vector layer_sprite_buffers[2][4];    // fyr_sprite_instance per sprite buffer and layer
    u32 sprite_buffer;                        // current sprite buffer bit
    u32 effect_capacity;
    u32 layer_capacity[4];
    u32 current_buffer;                       // current effect list
    u32 ribbon_transfer_sizes[3];             // segment, instance and record bytes
    u32 ribbon_count;
    u32 layer_sprite_counts[4];
    u32 ribbon_counter;
    u32 control_job_size;                     // a multiple of four, at least 4
    u32 tick_job_size;                        // this tick's control and age job size (at most control_job_size)
    std::mutex slot_lock;                     // slot lists, free lists and bank maps
    std::mutex data_lock;                     // held for a whole update
    std::mutex update_lock;                   // guards the fields below it
    std::condition_variable update_done;
    std::condition_variable update_requested;
    fyr_thread_handle update_thread;
    u8 pending;                               // an update was requested of the thread and has not finished (atomic)
    u8 thread_started;
    u8 thread_stop;                           // (atomic)
    u8 reserved_byte;
    u32 stage_number;
    u64 exclusive_thread;                     // id of the thread that set FYR_STAGE_EXCLUSIVE
    fyr_random_state random;                  // effect start offsets
    fyr_random_state update_random;           // copied into jobs
    fyr_vec3 camera_a;                        // stored, not read
    fyr_vec3 camera;                          // sort keys and ribbon dispatch
    f32 recording_length;                     // ms
    f32 stage_time;                           // ms, drives the GPU groups
    u32 flags;                                // FYR_STAGE_*
    f64 step;                                 // ms, elapsed capped at the maximum step
    f32 maximum_step;                         // 240 ms
    f64 frame_length;                         // ms
    alignas(16) f32 step_x4[4];
    f64 step_seconds;                         // elapsed / 1000, not capped
    alignas(16) f32 step_seconds_x4[4];
    // Per-stage counters (never the time-stamp counter, so that two runs
    // produce the same output).
    u32 particle_uid_counter;                 // next particle uid (atomic increments)
    u32 ribbon_id_counter;                    // next ribbon id
    u32 ribbon_vertex_total;                  // ribbon vertices this tick
    u32 reserved_counter;
    fyr_vector free_particle_bank_headers;    // u32 indices of bank headers to reuse
    fyr_vector free_spawn_location_headers;   // u32 indices of spawn-location headers to reuse
};

// The stage's flags word: other threads set and clear some of its bits
// (spawning suspended, exclusive use), so every access is atomic.
inline u32 fyr__load_stage_flags(const fyr_stage *stage) {
    return std::atomic_ref<u32>(const_cast<u32 &>(stage->flags)).load(std::memory_order_relaxed);
}

// Sprites go to the per-layer buffers, with particle ids, while the exclusive
// user records them.
inline bool fyr__stage_captures_sprites(const fyr_stage *stage) {
    const u32 both = FYR_STAGE_EXCLUSIVE | FYR_STAGE_SPRITE_UIDS;
    return (fyr__load_stage_flags(stage) & both) == both;
}

// ---------------------------------------------------------------------------
// Public operations

// Fills the defaults; mode 1 also sets the option byte and the sort byte.
fyr_stage_info *fyr_CreateStageInfo(fyr_stage_info *info, i32 mode);
// A new registered stage, or null when the pool cannot supply it.
fyr_stage *fyr_CreateStage(const fyr_stage_info *info);
// Stops and joins the stage's update thread and frees the stage. Ignores null
// and pointers whose tag is not a stage's. Freeing, clearing and releasing
// wait while another thread holds the stage in exclusive use, and for a
// running update.
void fyr_FreeStage(fyr_stage *stage);
// Removes every effect, emitter and particle. Without release the particle
// banks wait in the free-bank maps for the next instance of their emitters.
void fyr_ClearParticles(fyr_stage *stage, bool release_memory, i32 unused = 0);
// Clears with memory release and shrinks the working buffers.
void fyr_ReleaseStageMemory(fyr_stage *stage, i32 unused = 0);
// Frees the cached banks of an emitter and of the emitters below it.
void fyr_RemoveEffectFromStage(fyr_stage *stage, fyr_effect_descriptor *descriptor);
// The same for the children of a descriptor, recursing into folders.
void fyr_RemoveChildrenFromStage(fyr_stage *stage, fyr_effect_descriptor *descriptor);
// Asks the next update to run the effect forward by ms.
void fyr_AdvanceEffectTime(fyr_stage *stage, u32 effect_index, f32 ms);
void fyr_SetEffectPosition(fyr_stage *stage, u32 effect_index, fyr_vec3 position);
void fyr_SetStageCamera(fyr_stage *stage, fyr_vec3 camera_a, fyr_vec3 camera);
// Seeds both random states; 0 seeds as 0xFFFFFFFF.
void fyr_SetStageSeed(fyr_stage *stage, u64 seed);
// Sets or clears FYR_STAGE_SPAWNING_SUSPENDED.
void fyr_SetStageFlag(fyr_stage *stage, bool on);
// Blocks until no update of the stage is running.
void fyr_WaitForStageUpdate(fyr_stage *stage);

// Turns an effect descriptor into a playing effect state; its index, or -1.
// Waits for a running update of the stage first; -1 at once while another
// thread holds the stage in exclusive use (sprite-data recording).
i32 fyr_AddEffectToStage(fyr_stage *stage, fyr_effect_descriptor *effect);

// ---------------------------------------------------------------------------
// Internal operations

void fyr__init_stage(fyr_stage *stage, u32 max_sprites_per_layer, u32 max_effects, u8 double_buffered,
                     u8 grow_sprites, u8 option_byte, u32 control_job_size);
// `pending` and `thread_stop` are written under the update lock and read
// atomically, also without it by a thread that spins before it sleeps.
inline u8 fyr__load_stage_request(const u8 &field) {
    return std::atomic_ref<u8>(const_cast<u8 &>(field)).load(std::memory_order_acquire);
}
inline void fyr__store_stage_request(u8 &field, u8 value) {
    std::atomic_ref<u8>(field).store(value, std::memory_order_release);
}
// Without the update lock, looks for a short while (about as long as a
// worker spins) until `pending` reads `value` or the thread is asked to stop;
// true when it saw either. The update thread looks for the next request so
// before it sleeps: a caller that ticks at once then wakes no sleeping thread.
bool fyr__spin_for_stage_request(const fyr_stage *stage, u8 value);
// Enter the update lock; while pending, sleep on the done condition.
void fyr__wait_for_stage_update(fyr_stage *stage);
// The same loop for a caller that holds the update lock (`lock` owns it).
void fyr__wait_for_stage_update_locked(fyr_stage *stage, std::unique_lock<std::mutex> &lock);
// Enters the update lock (into `lock`) once no update is running and no other
// thread holds the stage in exclusive use, checked after the wait: the caller
// then acts while it holds the lock, and a recorder cannot take the stage in
// between. A stage held by another thread is waited for (every 1 ms) with
// wait_for_access, else refused at once: false, and the lock is not held.
bool fyr__lock_idle_stage(fyr_stage *stage, std::unique_lock<std::mutex> &lock, bool wait_for_access);
// The slot rule for effect states: index, or -1 when none is free.
u32 fyr__new_effect_state(fyr_stage *stage);
void fyr__request_effect_advance(fyr_stage *stage, u32 effect_index, f32 target);
// A block of n path copy records in the stage's table; its table index.
u32 fyr__add_path_copy_block(fyr_stage *stage, u32 count);
// Frees a path copy block and pushes its slot on the free list.
void fyr__free_path_copy_block(fyr_stage *stage, u32 slot);
// Return an emitter's bank to the free-bank map under its descriptor's uid.
void fyr__free_particle_bank(fyr_stage *stage, u32 emitter_index);
void fyr__free_spawn_location_bank(fyr_stage *stage, u32 emitter_index);
// Free every bank of one kind (and the headers).
void fyr__free_particle_banks(fyr_stage *stage);
void fyr__free_spawn_location_banks(fyr_stage *stage);
// The resize callback of every particle bank: slots from the first new one
// read as dead particles (age 1, inverse max age 1, flags 0).
void fyr__reset_new_particle_slots(fyr_soa_buffer *bank, u32 first_new_slot);

// Bank access helpers.
inline fyr_particle_bank *fyr__get_particle_bank(const fyr_stage *stage, u32 index) {
    return fyr__vector_at<fyr_particle_bank>(&stage->particle_banks, index);
}
inline fyr_particle_soa *fyr__get_particle_arrays(const fyr_stage *stage, u32 index) {
    return fyr__bucket_array_at<fyr_particle_soa>(&stage->particle_arrays, index);
}
inline fyr_soa_buffer *fyr__get_spawn_location_bank(const fyr_stage *stage, u32 index) {
    return fyr__vector_at<fyr_soa_buffer>(&stage->spawn_location_banks, index);
}
inline fyr_spawn_location_soa *fyr__get_spawn_location_arrays(const fyr_stage *stage, u32 index) {
    return fyr__bucket_array_at<fyr_spawn_location_soa>(&stage->spawn_location_arrays, index);
}
inline fyr_effect_state *fyr__get_effect_state(const fyr_stage *stage, u32 index) {
    return stage->effect_states.data + index;
}
inline fyr_emitter_state *fyr__get_emitter_state(const fyr_stage *stage, u32 index) {
    return stage->emitter_states.data + index;
}
inline fyr_ribbon_emitter_state *fyr__get_ribbon_emitter_state(const fyr_stage *stage, u32 index) {
    return stage->ribbon_emitter_states.data + index;
}
// The bucket of a ribbon key, or null.
inline fyr_ribbon_bucket *fyr__get_ribbon_bucket(const fyr_stage *stage, u64 key) {
    return fyr__storage_map_get<fyr_ribbon_bucket>(&stage->ribbon_buckets, key);
}
// Reserves `count` consecutive particle uids of the stage and returns the
// first. Call it from the updating thread (in emitter order), so that the
// uids do not depend on how jobs were spread over the workers.
u32 fyr__reserve_particle_uids(fyr_stage *stage, u32 count);
// Reserves `count` consecutive ribbon ids and returns the first (same rule).
u32 fyr__reserve_ribbon_ids(fyr_stage *stage, u32 count);

// Adding effects.
// The image frame rate a state of the emitter plays its image at: the
// properties' rate when the image has more than one frame and animates, else 0.
f32 fyr__state_image_frame_rate(const fyr_effect_descriptor *d, const fyr_emitter_properties *properties);
i32 fyr__add_effect_to_stage(fyr_stage *stage, fyr_effect_descriptor *effect, u32 list_buffer, u32 start_time);
// The GPU group of {key, lifetime}: index of an existing or a new group.
u32 fyr__get_gpu_group(fyr_stage *stage, i32 key, f32 lifetime);
// Creates the stage's bucket for a ribbon key; returns it.
fyr_ribbon_bucket *fyr__add_ribbon_bucket(fyr_stage *stage, u64 key, const fyr_ribbon_settings *settings,
                                          u32 subdivisions);
