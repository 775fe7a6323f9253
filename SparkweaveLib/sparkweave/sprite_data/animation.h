// Animation managers: playback of recorded sprite data. A manager gathers
// the sprite data of one or more effects into flat tables that the renderer
// uploads as they are (sprites, ribbon instances, ribbon segments, emitter
// records, ribbon property records, ribbon buckets, colour ramps), keeps
// animation instances (placements of one effect's recording, each with its
// own position and clock) and once per frame builds the lists the playback
// compute passes read.
//
// Not thread-safe: one thread adds to, updates and reads a manager.
#pragma once

#include "sparkweave/core/containers.h"
#include "sparkweave/core/maths.h"
#include "sparkweave/core/platform.h"
#include "sparkweave/core/storage_map.h"
#include "sparkweave/model/lookup.h"
#include "sparkweave/model/shapes.h"
#include "sparkweave/sprite_data/sprite_data.h"

struct fyr_effect_descriptor;
struct fyr_stage;

// Playback rate of a manager (frames per second); also the rate a manager
// records effects at when their library has no sprite data for them.
#define FYR_ANIMATION_PLAYBACK_RATE 60.0f

// Manager flags.
#define FYR_ANIMATION_MANAGER_ANIMATED_IMAGES 0x1u  // an instance drawn this frame has animated images
#define FYR_ANIMATION_MANAGER_CREATED 0x2u

// Counts and byte sizes of the lists of the current frame (copied out whole).
struct fyr_animation_buffer_info {
    u64 total_sprite_bytes;    // sum of total_memory_for_sprites of the added effects
    u32 offset_count;          // entries in sprite_offsets
    u32 instance_count;        // entries in frame_instances
    u64 offset_bytes;          // offset_count x 4
    u64 instance_bytes;        // instance_count x 64
    u32 total_sprites;         // sprites drawn this frame
    u32 ribbon_offset_count;   // entries in ribbon_offsets
    u32 ribbon_offset_bytes;   // ribbon_offset_count x 4
    u32 total_ribbons;         // ribbon instances drawn this frame
};
static_assert(sizeof(fyr_animation_buffer_info) == 48, "the animation buffer info is 48 bytes");

// One placement of an effect's recording (64 bytes, uploaded).
struct alignas(16) fyr_animation_instance {
    f32 position[3];
    f32 one;                   // 1.0
    u32 sprite_count;          // sprites of the current frame
    u32 ribbon_count;          // ribbon instances of the current frame
    u32 frame_count;           // frames of the effect's sprite data
    u32 sprite_offset;         // first sprite of the current frame in `sprites`
    u32 ribbon_offset;         // first ribbon instance of the current frame in `ribbons`
    u32 effect_index;          // index of the effect in `effects`
    f32 clock;                 // ms, advanced by the caller
    f32 length;                // animation length, ms
    u32 zero;
    u32 animation_flags;
    u32 reserved[2];
};
static_assert(sizeof(fyr_animation_instance) == 64, "an animation instance is 64 bytes");

// One particle emitter of the added effects (32 bytes, uploaded).
struct fyr_animation_emitter {
    f32 handle_x;              // the emitter's image handle
    f32 handle_y;
    u32 color_ramp;            // ramp position in the manager's atlas (layer << 16 | row)
    u32 flags;                 // property flags | billboard option
    u32 first_frame;           // first frame of the shape in the manager's shape list
    f32 frame_count;           // frame count of the shape
    u32 carried[2];            // the GPU record's last 8 bytes
};
static_assert(sizeof(fyr_animation_emitter) == 32, "an animation emitter record is 32 bytes");

// One ribbon emitter of the added effects (40 bytes, uploaded).
struct fyr_ribbon_property {
    u32 segment_count;         // ribbon_segment_count
    u32 one;
    u32 shader_type;           // ribbon_shader_type
    u32 color_ramp;            // ramp position in the manager's atlas
    u32 zero;
    f32 frame_count;           // frame count of the shape
    u32 first_frame;           // first frame of the shape in the manager's shape list
    u32 property_flags;
    f32 image_frame_rate;      // the rate a stage gives the ribbon emitter's state
    u32 bucket;                // index of its bucket entry
};
static_assert(sizeof(fyr_ribbon_property) == 40, "a ribbon property record is 40 bytes");

// One distinct ribbon segment count (40 bytes, uploaded).
struct fyr_animation_ribbon_bucket {
    u32 key_low;               // segment count
    u32 key_high;              // 0
    u32 segment_count;
    u32 one;                   // 1
    u32 most_instances;        // largest ribbon instance count of one frame, summed over the effects
    u32 instances;             // ribbon instances this frame
    u32 instance_offset;
    u32 index_offset;
    u32 vertex_offset;
    u32 zero;
};
static_assert(sizeof(fyr_animation_ribbon_bucket) == 40, "a ribbon bucket entry is 40 bytes");

struct alignas(16) fyr_animation_manager {
    u32 tag;                            // FYR_OBJECT_TAG(3)
    fyr_vector sprites;                 // fyr_sprite_instance records (48 bytes, alignment 16)
    fyr_vector instances;               // fyr_animation_instance slots
    fyr_vector active[2];               // u32 indices of the live instances, by buffer_index
    fyr_vector free_instances;          // u32 slots to reuse
    fyr_vector frame_instances;         // fyr_animation_instance: this frame's copies
    fyr_vector sprite_offsets;          // u32 running sprite totals per active instance
    fyr_vector emitters;                // fyr_animation_emitter
    fyr_storage_map effects;            // fyr_sprite_data_info by path hash
    fyr_storage_map shapes;             // fyr_image_record by image hash
    u32 buffer_index;                   // 0 or 1
    fyr_animation_buffer_info buffer_info;
    fyr_color_ramp_registry color_ramps;
    u32 flags;                          // FYR_ANIMATION_MANAGER_*
    f32 playback_rate;                  // 60 frames per second
    fyr_vector ribbon_offsets;          // u32 running ribbon totals per active instance
    fyr_vector ribbons;                 // fyr_ribbon_instance records (64 bytes)
    fyr_vector ribbon_segment_data;     // fyr_ribbon_segment (32 bytes)
    fyr_vector ribbon_properties;       // fyr_ribbon_property
    fyr_vector ribbon_buckets;          // fyr_animation_ribbon_bucket
    fyr_vector unused[3];               // kept for the renderer; the library only empties and frees them
    // The manager's own emitter numbering: library settings index -> slot
    // (u32), so that several managers never write into a shared library.
    fyr_storage_map emitter_slots;      // fyr_emitter_settings index -> index in `emitters`
    fyr_storage_map ribbon_slots;       // fyr_ribbon_settings index -> index in `ribbon_properties`
    u32 instance_capacity;
    u32 sprite_capacity;
};

// ---------------------------------------------------------------------------
// Life cycle

// A new registered manager, or null when the pool cannot supply one.
fyr_animation_manager *fyr_CreateAnimationManager(u32 instance_capacity, u32 sprite_capacity);
// Frees everything and unregisters the manager; ignores null and objects
// whose tag is not a manager's.
void fyr_FreeAnimationManager(fyr_animation_manager *manager);
// Empties every list and both maps; capacities stay.
void fyr_ResetAnimationManager(fyr_animation_manager *manager);

// ---------------------------------------------------------------------------
// Adding effects and instances

// Copies the image records of the descriptor's emitters (recursing through
// effects and folders) into the manager's shape map.
void fyr_AddEffectShapesToAnimationManager(fyr_animation_manager *manager, fyr_effect_descriptor *descriptor);
// Adds the effect's sprite data (recording it on the stage first when the
// library has none and no record is passed). False when nothing was added.
// The emitter and ribbon records, and the recorded ribbons' frames, name
// shape frames by the manager's shape records' first frames: number them
// (fyr__number_animation_manager_shapes) before adding.
bool fyr_AddSpriteDataToAnimationManager(fyr_animation_manager *manager, fyr_effect_descriptor *effect,
                                         fyr_stage *stage, fyr_vec3 camera_position, fyr_sprite_data *record);
// A new instance of the effect's recording at a start frame; its index, or -1
// when the manager is full, holds no sprite data for the path hash, or the
// start frame is not below the effect's frame count.
i32 fyr_AddAnimationInstance(fyr_animation_manager *manager, u64 path_hash, u32 start_frame);
// Writes the instance's position; ignores -1 and indices past the instances.
void fyr_SetAnimationInstancePosition(fyr_animation_manager *manager, i32 index, fyr_vec3 position);
// The per-frame update: current frames, this frame's lists and offsets.
void fyr_UpdateAnimationManager(fyr_animation_manager *manager);
// Recomputes the list counts and byte sizes of buffer_info.
void fyr_UpdateAnimationManagerBufferInfo(fyr_animation_manager *manager);
fyr_animation_buffer_info fyr_GetAnimationManagerBufferInfo(fyr_animation_manager *manager);
// True when `ribbons` holds any ribbon instance.
bool fyr_AnimationManagerHasSpriteData(fyr_animation_manager *manager);

// ---------------------------------------------------------------------------
// Accessors of the uploaded lists (null or 0 for a pointer that is not a manager)

const void *fyr_GetSpriteDataInfoBuffer(fyr_animation_manager *manager);       // emitters
u32 fyr_GetSpriteDataInfoCount(fyr_animation_manager *manager);
u64 fyr_GetSpriteDataInfoSize(fyr_animation_manager *manager);                 // emitters x 32
u64 fyr_GetAnimationInstancesSize(fyr_animation_manager *manager);             // frame instances x 64
const void *fyr_GetSpriteDataBuffer(fyr_animation_manager *manager);           // ribbon instances
u64 fyr_GetSpriteDataSize(fyr_animation_manager *manager);                     // ribbons x 64
const void *fyr_GetSpriteDataEmittersBuffer(fyr_animation_manager *manager);   // ribbon properties
u64 fyr_GetSpriteDataEmittersSize(fyr_animation_manager *manager);             // x 40
const void *fyr_GetSpriteDataFrameMetaBuffer(fyr_animation_manager *manager);  // ribbon segments
u64 fyr_GetSpriteDataFrameMetaSize(fyr_animation_manager *manager);            // x 32
u64 fyr_GetAnimationOffsetsSize(fyr_animation_manager *manager);               // sprite offsets x 4
u64 fyr_GetAnimationRibbonOffsetsSize(fyr_animation_manager *manager);         // ribbon offsets x 4
u32 fyr_GetTotalAnimationRibbons(fyr_animation_manager *manager);
u32 fyr_GetTotalAnimationSprites(fyr_animation_manager *manager);

// ---------------------------------------------------------------------------
// Internal

// Registers the emitters of a descriptor tree; true when one of them has an
// animated image with more than one frame.
bool fyr__add_sprite_data_emitters(fyr_animation_manager *manager, fyr_effect_descriptor *descriptor);
// The index of the current frame of an instance for a clock (0 when the
// length or the frame count is 0).
u32 fyr__animation_current_frame(f32 clock, f32 length, u32 frame_count);
