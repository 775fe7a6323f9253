// Sprite data: pre-recorded particle animations. The recorder runs an effect
// on a stage it holds in exclusive use, tick by tick at a fixed recording
// rate, first to measure what every frame holds and then to capture the
// stage's sprite instances, their uid records and the ribbon instances into
// buffers sized by the measurement. It then links every captured sprite to
// the same particle's sprite in the previous frame, derives each sprite's
// motion from that link, re-bases the ribbon instances' segment indices and,
// for a playback speed below 1, retimes the frames into fewer, longer ones
// (compression). Records live in the effect library's sprite data map, keyed
// by the effect's path hash; animation managers copy them into their
// playback tables.
#pragma once

#include <atomic>

#include "sparkweave/core/containers.h"
#include "sparkweave/core/maths.h"
#include "sparkweave/core/platform.h"
#include "sparkweave/core/soa.h"
#include "sparkweave/core/storage_map.h"
#include "sparkweave/model/records.h"
#include "sparkweave/simulation/stage.h"

struct fyr_effect_descriptor;
struct fyr_work_queue;

// Recording rates (frames per second) are kept inside this range.
#define FYR_MIN_RECORDING_FRAME_RATE 30.0f
#define FYR_MAX_RECORDING_FRAME_RATE 240.0f
// Any measuring or capture pass ends after this many ticks.
#define FYR_RECORDING_TICK_LIMIT 99999u
// Scratch buffers of the capture pass start with room for this many entries.
#define FYR_RECORDING_SCRATCH_CAPACITY 100u

// sprite data settings flag bits.
#define FYR_SPRITE_DATA_LOOP 0x1u
#define FYR_SPRITE_DATA_UNTIL_DONE 0x10u  // with the loop bit clear: record until the effect has ended

// Progress words of a recording, in the order they are set: 0, 1, 2, 4, 6, 3, 5
// (a recording without compression ends at 1).
#define FYR_RECORDING_MEASURING 0u
#define FYR_RECORDING_CAPTURING 1u
#define FYR_RECORDING_COMPRESSING_SPRITES 2u
#define FYR_RECORDING_COMPRESSING_RIBBONS 3u
#define FYR_RECORDING_LINKING_SPRITES 4u
#define FYR_RECORDING_LINKING_RIBBONS 5u
#define FYR_RECORDING_SPRITES_DONE 6u

// Bits of a sprite's captured index as the stage writes it.
#define FYR_CAPTURED_INDEX_MASK 0x0FFFFFFFu
#define FYR_CAPTURED_BUFFER_BIT 0x40000000u
#define FYR_CAPTURED_WRAP_BIT 0x80000000u
#define FYR_NO_PREDECESSOR 0xFFFFFFFFu

// One recorded frame (96 bytes, 24 words; uploaded and written to files).
struct fyr_sprite_data_frame {
    u32 index_offset[4];   // first sprite of layer 0..3 in the sprite arrays
    u32 sprite_count[4];   // sprites of layer 0..3
    u32 lap_counts[4];     // word 8 unused; words 9-11: new sprites put in front of an earlier lap (layers 0-2)
    u32 total_sprites;     // all layers
    u32 frame_start;       // equals index_offset[0]
    f32 min_corner[3];     // bounding box, filled by the editor's bounds pass
    f32 max_corner[3];
    f32 center[3];
    f32 radius;            // length of the box's half extent
};
static_assert(sizeof(fyr_sprite_data_frame) == 96, "a sprite data frame is 96 bytes");

// One recorded frame of ribbon instances (12 bytes).
struct fyr_ribbon_data_frame {
    u32 index_offset;     // first ribbon instance of the frame
    u32 captured_offset;  // the same value while captured
    u32 ribbon_count;
};
static_assert(sizeof(fyr_ribbon_data_frame) == 12, "a ribbon data frame is 12 bytes");

// The frames of a recording (as captured, or after compression).
struct fyr_sprite_data_info {
    fyr_str64 name;                      // effect name (an animation manager's copy)
    u64 path_hash;
    u32 start_offset;                    // first sprite in an animation manager's sprite table
    u32 frames_after_compression;
    u32 real_frames;
    u32 frame_count;                     // frames in `frames`
    f32 animation_length_in_time;        // ms
    u32 total_sprites;
    u32 total_memory_for_sprites;        // total_sprites x 48
    fyr_vector frames;                   // fyr_sprite_data_frame
    fyr_vector ribbon_frames;            // fyr_ribbon_data_frame; empty without ribbons
    u32 flags;
    u32 animation_flags;
    u32 total_ribbons;
    u32 total_memory_for_ribbons;        // total_ribbons x 64 (an animation manager's copy)
    u32 ribbon_start_offset;
    u32 ribbon_segment_start_offset;
    fyr_vector ribbon_property_counts;   // u32, per frame and ribbon emitter
    u32 ribbon_property_start;
    u32 ribbon_property_count;
};

// One recorded effect.
struct fyr_sprite_data {
    f32 playback_speed;                 // the settings' playback speed at recording time
    fyr_sprite_data_info captured;      // as recorded
    fyr_sprite_data_info compressed;    // after compression (a copy of captured without)
    fyr_soa_buffer sprites;             // capture: uid records, interpolation factors, sprite instances
    fyr_soa_buffer compressed_sprites;  // the same after compression (shares the capture block without)
    fyr_soa_buffer ribbons;             // capture: ribbon instances, uid records, interpolation factors
    fyr_soa_buffer compressed_ribbons;  // the same after compression (shares the capture block without)
    fyr_vector ribbon_segment_data;     // fyr_ribbon_segment of every bucket the recording used
};

// The arrays of a sprite capture buffer (fyr__soa_layout_capture_buffer).
struct fyr_sprite_capture_arrays {
    fyr_sprite_uid *uids;
    f32 *interpolation;
    fyr_sprite_instance *instances;
};
// The arrays of a ribbon capture buffer (fyr__soa_layout_recorded_sprites).
struct fyr_ribbon_capture_arrays {
    fyr_ribbon_instance *instances;
    fyr_sprite_uid *uids;
    f32 *interpolation;
};

// The array addresses of a laid-out capture buffer (all null for an empty one).
// Records move inside their map, so the buffers publish into no owner and the
// addresses are read from the buffers' own array descriptors.
fyr_sprite_capture_arrays fyr__sprite_capture_arrays(const fyr_soa_buffer *buffer);
fyr_ribbon_capture_arrays fyr__ribbon_capture_arrays(const fyr_soa_buffer *buffer);

// The world transform an instance inherits (identity for a top-level effect).
struct fyr_parent_transform {
    fyr_quaternion rotation;
    fyr_vec3 angles;          // pitch, yaw, roll
    f32 scale;                // overall scale
    fyr_vec3 world_position;
};

// ---------------------------------------------------------------------------
// Recording

// Records the effect on the stage with a progress word of its own. A null
// record means the library's record for the effect (created when missing).
// False when the recording could not be made (bad arguments, or the capture
// pass did not repeat the measuring pass); the record is then left empty.
bool fyr_RecordSpriteData(fyr_effect_descriptor *effect, fyr_sprite_data_settings *settings, fyr_sprite_data *record,
                          fyr_stage *stage, f32 recording_frame_rate, fyr_vec3 camera_position);
// The same with the caller's progress word, which another thread may poll.
bool fyr__record_sprite_data(fyr_stage *stage, fyr_effect_descriptor *effect, fyr_sprite_data_settings *settings,
                             fyr_sprite_data *record, f32 recording_frame_rate, fyr_vec3 camera_position,
                             std::atomic<u32> *progress);
// The library's record for an effect, or null.
fyr_sprite_data *fyr_GetSpriteData(fyr_effect_descriptor *effect);
// Frees every buffer of a record and leaves it empty (a shared capture block
// is freed once).
void fyr__free_sprite_data(fyr_sprite_data *record);
// A deep copy of a record into `copy` (whose old contents are not freed):
// its frames, ribbon data and buffers of its own, a compressed buffer that
// shares the source's capture block sharing the copy's. False when memory ran
// out; the copy is then empty.
bool fyr__copy_sprite_data(fyr_sprite_data *copy, const fyr_sprite_data *source);

// Clamps a recording rate into [30, 240] (a rate that is not a number gives 60).
f32 fyr__clamp_recording_frame_rate(f32 rate);

// Grows (on) or frees (off) the stage's per-layer sprite uid arrays and sets or
// clears FYR_STAGE_SPRITE_UIDS.
void fyr__set_stage_sprite_uids(fyr_stage *stage, bool on);
// World transform of an instance from its local fields and its parent.
void fyr__transform_by_parent(fyr_vec3 *world_angles, fyr_vec3 local_angles, f32 *scale, fyr_vec3 *position,
                              fyr_vec3 local_position, fyr_vec3 offset, fyr_quaternion *rotation,
                              const fyr_parent_transform *parent);

// Linking of captured frames (record->captured, instances of record->sprites).
void fyr__link_captured_sprites(fyr_sprite_instance *sprites, fyr_sprite_data *record, u32 previous_frame, u32 frame);
void fyr__link_loop_seam(fyr_sprite_instance *sprites, fyr_sprite_data *record);
void fyr__finish_sprite_links(fyr_sprite_instance *sprites, fyr_sprite_data *record);
void fyr__compute_sprite_motion(fyr_sprite_data *record);

// ---------------------------------------------------------------------------
// Compression (playback speed below 1)

// Retimes the captured sprite frames of the effect's library record into
// compressed frames of F / playback speed ms and links them.
void fyr__compress_sprite_frames(fyr_stage *stage, fyr_effect_descriptor *effect, f32 tick_length,
                                 std::atomic<u32> *progress);
// The same for the ribbon frames of a record.
void fyr__compress_ribbon_frames(fyr_sprite_data *record, fyr_sprite_data_settings *settings, f32 tick_length,
                                 std::atomic<u32> *progress);
// Record-based forms of the above (the recorder uses these for records that
// are not the library's).
void fyr__compress_record_sprites(fyr_stage *stage, fyr_sprite_data *record, fyr_sprite_data_settings *settings,
                                  f32 tick_length, std::atomic<u32> *progress);
// Links the sprites of compressed frame `frame` to the previous compressed frame.
void fyr__link_compressed_sprites(fyr_sprite_instance *sprites, u32 frame, fyr_sprite_data *record);
// Job form of the above (user data: fyr_sprite_link_job).
struct fyr_sprite_link_job {
    fyr_sprite_data *record;
    u32 frame;
};
void fyr__sprite_data_link_job(fyr_work_queue *queue, void *user_data);
// Links every compressed ribbon instance to the previous compressed frame.
void fyr__link_compressed_ribbons(fyr_sprite_data *record);

// ---------------------------------------------------------------------------
// Sorted lookup of the linking passes

// One sprite or ribbon instance of a frame under a search key.
struct fyr_link_key {
    u64 key;
    u32 position;  // index in the record's arrays
    u32 reserved;
};
// Sorts by key, then by position.
void fyr__sort_link_keys(fyr_link_key *keys, u32 count);
// The first entry (lowest position) with the key, or null.
const fyr_link_key *fyr__find_link_key(const fyr_link_key *keys, u32 count, u64 key);
// The last entry whose key is not above `key` (the highest position of the
// largest such key), or null.
const fyr_link_key *fyr__find_last_link_key_at_most(const fyr_link_key *keys, u32 count, u64 key);
