// Per-descriptor records of an effect library: emitter settings, ribbon
// settings, emitter properties, the 32-byte emitter GPU record, emission
// paths with their point arrays, the preview camera, sprite data and
// animation settings; the derived and runtime flag words of particle
// emitters, colour ramp positions in the GPU records and paired-emitter
// marks. A library keeps one array per record kind; descriptors name their
// records by index (-1 = none).
#pragma once

#include "sparkweave/core/containers.h"
#include "sparkweave/core/platform.h"
#include "sparkweave/core/soa.h"

struct fyr_effect_descriptor;
struct fyr_effect_library;

// ---------------------------------------------------------------------------
// Enumerations

// emission_type of fyr_emitter_properties.
enum EmissionType : u32 {
    EmissionType_Point = 0,
    EmissionType_Area = 1,
    EmissionType_Line = 2,
    EmissionType_Ellipse = 3,
    EmissionType_Cylinder = 4,
    EmissionType_Icosphere = 5,
    EmissionType_Path = 6,
    EmissionType_OtherEmitter = 7,
    EmissionType_SpawnOnRibbon = 8,
};

// emission_direction of fyr_emitter_settings.
#define FYR_EMISSION_DIRECTION_INWARDS 0
#define FYR_EMISSION_DIRECTION_OUTWARDS 1
#define FYR_EMISSION_DIRECTION_BOTH_WAYS 2
#define FYR_EMISSION_DIRECTION_SPECIFIED 3
#define FYR_EMISSION_DIRECTION_SURFACE 4
#define FYR_EMISSION_DIRECTION_ORBITAL 5
#define FYR_EMISSION_DIRECTION_PATH_GRADIENT 6

// noise_algorithm of fyr_emitter_settings.
#define FYR_NOISE_NONE 0
#define FYR_NOISE_WHITE 1
#define FYR_NOISE_SIMPLEX 2
#define FYR_NOISE_CURL 3

// end_behaviour of fyr_emitter_settings: what a particle does at the end of
// a line or path.
#define FYR_END_BEHAVIOUR_LOOP 0
#define FYR_END_BEHAVIOUR_KILL 1
#define FYR_END_BEHAVIOUR_LET_FREE 2

// path_extrusion_type of fyr_emitter_path.
#define FYR_PATH_EXTRUSION_ARC 0
#define FYR_PATH_EXTRUSION_LINEAR 1

// path_flags of fyr_emitter_path.
#define FYR_PATH_MODE_ORIGIN 0x2u
#define FYR_PATH_MODE_NODE 0x4u
#define FYR_PATH_REVERSE_DIRECTION 0x10u
#define FYR_PATH_ROTATION_RANGE_YAW_ONLY 0x20u

// Node count of a new path and the spacing of its default nodes on the y axis.
#define FYR_DEFAULT_PATH_NODE_COUNT 32u
#define FYR_DEFAULT_PATH_NODE_SPACING 0.25f

// Default sprite data and animation flag words (0x4 | 0x8).
#define FYR_DEFAULT_SPRITE_DATA_FLAGS 0xCu
#define FYR_DEFAULT_ANIMATION_FLAGS 0xCu
// animation_flags bits.
#define FYR_ANIMATION_LOOP 0x1u
#define FYR_ANIMATION_SEAMLESS 0x2u
#define FYR_ANIMATION_REFRESH 0x4u       // the editor asks for re-recording
#define FYR_ANIMATION_TRANSPARENCY 0x8u  // export with transparency
#define FYR_ANIMATION_AUTO_SET_FRAMES 0x10u

// ---------------------------------------------------------------------------
// derived_flags of a particle emitter descriptor (fyr__update_emitter_flags).

#define FYR_DERIVED_SIMPLEX_NOISE 0x1u           // noise_algorithm 2, noise active
#define FYR_DERIVED_CURL_NOISE 0x2u              // noise_algorithm 3, noise active
#define FYR_DERIVED_MOTION_RANDOMNESS 0x4u       // noise_algorithm 1, overtime_motion_randomness max > 0
#define FYR_DERIVED_ORBITAL 0x8u                 // emission_direction 5, emission type not Point
#define FYR_DERIVED_PATH 0x10u                   // emission type Path
#define FYR_DERIVED_PATH_ROTATION 0x20u          // Path with a path whose rotation range/pitch/yaw is not 0
#define FYR_DERIVED_EDGE_TRAVERSAL 0x40u         // edge_traversal on Line or Path
#define FYR_DERIVED_EDGE_KILL 0x80u              // 0x40 and end_behaviour 1
#define FYR_DERIVED_EDGE_LOOP 0x100u             // 0x40 and end_behaviour 0
#define FYR_DERIVED_STRETCH 0x200u               // overtime_stretch max not 0
#define FYR_DERIVED_RIBBON_PATH_SOURCE 0x400u    // spawns on a ribbon emitter whose emission type is Path
#define FYR_DERIVED_SPIN_3D 0x800u               // billboard 1 or 3 and some axis spins
#define FYR_DERIVED_SPIN_ROLL 0x1000u            // billboard 0 or 2 and the roll axis spins
#define FYR_DERIVED_PATH_TRAJECTORY 0x2000u      // use_path_as_trajectory on Line or Path
#define FYR_DERIVED_LINE_STILL 0x4000u           // Line without a non-zero velocity node
#define FYR_DERIVED_LINE_MOVING 0x8000u          // Line with a non-zero velocity node

// runtime_flags of a particle emitter descriptor
// (fyr__update_emitter_runtime_flags); 0 for every other type.

#define FYR_RUNTIME_LIFETIME_UNIFORM_SIZE 0x20u
#define FYR_RUNTIME_SINGLE 0x100u
#define FYR_RUNTIME_NO_EDGE_TRAVERSAL 0x200u
#define FYR_RUNTIME_ANGLE_FREE 0x1000u           // angle_setting not 1 and not relative_angle
#define FYR_RUNTIME_EDGE_TRAVERSAL 0x2000u       // edge_traversal on Line or Path
#define FYR_RUNTIME_END_LOOP 0x8000u             // end_behaviour 0
#define FYR_RUNTIME_END_KILL 0x10000u            // end_behaviour 1
#define FYR_RUNTIME_LINE_TRAVERSAL 0x40000u      // edge_traversal, Line, end_behaviour 0 or 1
#define FYR_RUNTIME_ANGLE_BIT0 0x200000u         // bit 0 of angle_setting
#define FYR_RUNTIME_BILLBOARD_3D 0x1000000u      // billboard_option 1 or 3
#define FYR_RUNTIME_PATH 0x2000000u              // emission type Path
#define FYR_RUNTIME_PATH_ROTATION 0x8000000u     // has a path with path_rotation_range above 0
#define FYR_RUNTIME_WRAP_SINGLE 0x40000000u      // wrap_single_sprite, single, single_shot_limit 0

// ---------------------------------------------------------------------------
// Records

// Settings of effects and particle emitters.
struct fyr_emitter_settings {
    i32 vector_align_type;        // 0 to 3
    u32 angle_setting;            // the angle options as one value
    i32 emission_direction;       // 0 to 6; 5 orbital
    i32 noise_algorithm;          // 0 none, 1 white noise, 2 simplex, 3 curl
    i32 end_behaviour;            // 0 loop, 1 kill, 2 let free
    i32 animation_manager_slot;   // -1 keeps the emitter out of animation managers
};

// Settings of ribbon emitters (40 bytes; the applied count is 8-aligned).
struct fyr_ribbon_settings {
    u32 ribbon_segment_count;     // segments of each ribbon as edited
    u32 reserved0;
    u64 applied_segment_count;    // the count the simulation uses
    f32 ribbon_fixed_angle_normal_x;
    f32 ribbon_fixed_angle_normal_y;
    f32 ribbon_fixed_angle_normal_z;
    u32 ribbon_shader_type;       // 0 face camera, 1 fixed angle, 2 Frenet-Serret frame
    u32 animation_manager_slot;   // -1 keeps the ribbon out of animation managers
    u32 reserved1;
};

// Properties of effects, particle emitters and ribbon emitters.
struct fyr_emitter_properties {
    f32 image_frame_rate;         // frames per second of an animated image
    f32 image_start_frame;
    u32 emission_type;            // EmissionType
    f32 grid_rows;
    f32 grid_columns;
    f32 grid_depth;
    u32 image_index;              // finds the image when image_hash is 0
    u32 reserved0;
    u64 image_hash;               // key in the library's image map
    u32 spawn_amount;
    u32 spawn_amount_variation;
    u32 single_shot_limit;        // 0: without end
    u32 reserved1;
    u64 paired_emitter_hash;      // path hash of the emitter (or ribbon) this one spawns on
    u32 layer;                    // sprite layer 0 to 3
    u32 reserved2;
};

// The GPU record of a particle emitter: 32 bytes, little-endian; the
// library's array of these is uploaded byte for byte.
struct fyr_emitter_gpu_data {
    f32 image_handle_x;
    f32 image_handle_y;
    u32 color_ramp_position;      // atlas layer << 8 | row
    u32 billboard_option;         // bits 0-1 (0 to 3; 1 and 3 orient in 3D); other bits 0
    u32 reserved[2];              // zero
    u64 carried;                  // zero after creation; carried into animation manager records
};
static_assert(sizeof(fyr_emitter_gpu_data) == 32, "the emitter GPU record is a 32-byte GPU format");

// One 12-byte node of a path's node list.
struct fyr_path_node {
    f32 x, y, z;
};

// The owner record of a path's point buffer: the array addresses that
// fyr__soa_layout_path_points publishes (one element per point).
struct fyr_path_point_arrays {
    f32 *x;
    f32 *y;
    f32 *z;
    u32 *w;                       // zero when the points are rebuilt
};

// One emission path. The fields before `nodes` are its fixed settings.
struct fyr_emitter_path {
    u32 path_node_count;          // kept equal to the node list's count by the rebuild
    u32 edit_node_count;          // set with the node count when a path is created
    u32 path_flags;               // FYR_PATH_* bits
    f32 path_rotation_range;
    f32 path_rotation_pitch;
    f32 path_rotation_yaw;
    u32 maximum_active_paths;
    u32 maximum_path_cycles;
    f32 path_rotation_lifetime;
    f32 path_rotation_stagger;
    f32 path_handle_x;            // offset added to every node when the points are built
    f32 path_handle_y;
    f32 path_handle_z;
    i32 path_extrusion_type;      // 0 arc, 1 linear
    fyr_vector nodes;             // fyr_path_node, as edited
    fyr_soa_buffer points;        // the points the simulation reads
    fyr_path_point_arrays point_arrays;  // addresses of the point arrays (owner of `points`)
};

// The preview camera of an effect (52 bytes).
struct CameraSettings {
    f32 position_x;               // "preview_camera_position_x"
    f32 position_y;
    f32 position_z;
    f32 pitch;                    // radians
    f32 yaw;
    f32 fov;
    f32 floor_height;
    f32 isometric_scale;
    u8 isometric;
    u8 hide_floor;
    u8 spare0[2];
    i32 view_mode;                // 1 perspective, 2 isometric, 4 flat 2D
    f32 effect_z_offset;
    f32 camera_speed;
    u8 attach_effect_to_camera;
    u8 spare1[3];
};
static_assert(sizeof(CameraSettings) == 52, "camera settings are 52 bytes");

// Sprite data recording settings of an effect. The editor's playback adds
// the fields after recording_frame_rate.
struct fyr_sprite_data_settings {
    u32 frames;                   // frames to record; the recorded count afterwards
    u32 frames_after_compression;
    f32 playback_time;            // the editor's playback clock (ms)
    f32 animation_length;         // ms, written by recording; the playback's time range
    u32 frame_offset;
    u32 extra_frames_count;
    u32 seed;
    u32 flags;                    // 0x1 loop, 0x4 re-bake, 0x8, 0x10 auto set frames
    f32 playback_speed;
    f32 recording_frame_rate;
    i32 current_frame;            // editor: playback frame (not saved)
    u32 reserved[4];              // editor: further words (not saved)
};

// Animation preview and export settings of an effect. The nine camera
// fields from camera_position_x to camera_hide_floor have the order and
// widths of the first nine fields of CameraSettings. The fields after
// position_z are the editor's and are not saved.
struct fyr_animation_settings {
    f32 frame_width;
    f32 frame_height;
    f32 zoom;
    u32 frames;
    u32 export_frame_count;
    u32 current_frame;
    u32 frame_offset;
    i32 extra_frames_count;
    u32 seed;
    u32 animation_flags;          // FYR_ANIMATION_* bits
    i32 animation_view_mode;
    f32 playback_speed;
    f32 animation_offset_into_camera;
    i32 color_option;
    i32 export_option;
    f32 camera_position_x;
    f32 camera_position_y;
    f32 camera_position_z;
    f32 camera_pitch;
    f32 camera_yaw;
    f32 camera_fov;
    f32 camera_floor_height;
    f32 camera_isometric_scale;
    u8 camera_isometric;
    u8 camera_hide_floor;
    u8 camera_spare[2];
    f32 scale;
    f32 position_x;
    f32 position_y;
    f32 position_z;
    f32 current_time;             // editor: ms (not saved)
    i32 export_state;             // editor: 0 idle, 1 requested, 2 exporting, 3 finished
    f32 playback_clock;           // editor (not saved)
    f32 reserved_time;            // editor (not saved)
};

// ---------------------------------------------------------------------------
// Getters: pointers into the descriptor's library arrays, valid until that
// array next grows. Null when the index is -1 (except where noted).

fyr_emitter_settings *fyr__get_emitter_settings(fyr_effect_descriptor *descriptor);
// Only for ribbon emitters that own one (no -1 check).
fyr_ribbon_settings *fyr__get_ribbon_settings(fyr_effect_descriptor *descriptor);
fyr_emitter_properties *fyr__get_emitter_properties(fyr_effect_descriptor *descriptor);
fyr_emitter_gpu_data *fyr__get_emitter_gpu_data(fyr_effect_descriptor *descriptor);
fyr_emitter_path *fyr__get_emitter_path(fyr_effect_descriptor *descriptor);
// Only for effects that own one (no -1 check).
CameraSettings *fyr__get_preview_camera_settings(fyr_effect_descriptor *descriptor);
// The records behind an effect's animation and sprite data settings indices
// (no check).
fyr_animation_settings *fyr__get_animation_settings(fyr_effect_descriptor *descriptor);
fyr_sprite_data_settings *fyr__get_sprite_data_settings(fyr_effect_descriptor *descriptor);
// The path at an index of the library's path array (no check).
fyr_emitter_path *fyr__get_library_emitter_path(fyr_effect_library *library, u32 index);

// The library's GPU record array and its size in bytes (count x 32).
fyr_emitter_gpu_data *fyr_GetEmitterGpuData(fyr_effect_library *library);
u64 fyr_GetEmitterGpuDataSize(fyr_effect_library *library);

// ---------------------------------------------------------------------------
// Record allocation -> index. Kinds with a free list hand out the last freed
// index first, with the contents it was left with.

u32 fyr__allocate_effect_attributes(fyr_effect_library *library);    // fyr_emitter_settings, zero-filled
u32 fyr__allocate_emitter_attributes(fyr_effect_library *library);   // fyr_ribbon_settings, defaults
u32 fyr__allocate_emitter_properties(fyr_effect_library *library);   // fyr_emitter_properties, defaults
u32 fyr__allocate_emitter_gpu_data(fyr_effect_library *library);     // fyr_emitter_gpu_data, zero-filled
u32 fyr__add_preview_camera(fyr_effect_library *library);            // CameraSettings, view mode 0
u32 fyr__add_emitter_path(fyr_effect_library *library);              // 32 default nodes
// The descriptor's path index; a new path with an empty node list when it
// has none (the index is stored in the descriptor).
u32 fyr__get_or_add_emitter_path(fyr_effect_descriptor *descriptor);

// Append a record and store its index in the descriptor.
u32 fyr__add_preview_camera_settings(fyr_effect_library *library, fyr_effect_descriptor *descriptor);  // view mode 1
u32 fyr__add_sprite_data_settings(fyr_effect_library *library, fyr_effect_descriptor *descriptor);
u32 fyr__add_animation_settings(fyr_effect_library *library, fyr_effect_descriptor *descriptor);

// Default records.
void fyr__init_emitter_settings(fyr_emitter_settings *settings);
void fyr__init_ribbon_settings(fyr_ribbon_settings *settings);
void fyr__init_emitter_properties(fyr_emitter_properties *properties);
void fyr__init_camera_settings(CameraSettings *camera, i32 view_mode);
void fyr__init_sprite_data_settings(fyr_sprite_data_settings *settings);
void fyr__init_animation_settings(fyr_animation_settings *settings);

// ---------------------------------------------------------------------------
// Range-keeping setters

// The largest grid count (rows, columns or depth) an emitter keeps: the spawn
// steps turn the counts into 32-bit indexes and point counts.
#define FYR_MAX_GRID_POINTS 9999999.0f

// A grid count as the library keeps it: within 0 to FYR_MAX_GRID_POINTS, and
// 0 for a value that is not a number. A count in range is given back as it is.
f32 fyr__grid_count_in_range(f32 count);
// Stores the three grid counts of an emitter's properties, each kept in range
// as above. The editor's rows store typed counts through it and the library
// reader keeps the counts it reads to the same range, so no count outside it
// reaches a spawn step (an icosphere's sub-divisions, held in grid_rows, are
// never below 0 either).
void fyr__set_emitter_grid_counts(fyr_emitter_properties *properties, f32 rows, f32 columns, f32 depth);

// ---------------------------------------------------------------------------
// Paths

// Zero-fills a path kept outside any library and resets its point buffer.
void fyr__init_emitter_path(fyr_emitter_path *path);
// Rebuilds the point arrays from the node list (an empty list first becomes
// four nodes at the origin).
void fyr__rebuild_path_nodes(fyr_emitter_path *path);
// Copies the fixed settings and the node list, not the point arrays.
void fyr__copy_emitter_path(const fyr_emitter_path *source, fyr_emitter_path *destination);
// Frees the node list and the point buffer (the path record stays).
void fyr__free_emitter_path(fyr_emitter_path *path);

// ---------------------------------------------------------------------------
// Derived state

// applied segment count = ribbon_segment_count.
void fyr__apply_ribbon_segment_count(fyr_effect_descriptor *descriptor);
void fyr__update_emitter_flags(fyr_effect_descriptor *descriptor);
void fyr__update_emitter_runtime_flags(fyr_effect_descriptor *descriptor);
void fyr__update_child_emitter_flags(fyr_effect_descriptor *descriptor);
void fyr__update_library_emitter_flags(fyr_effect_library *library);
// Sets option flag 0x2000 (spawn_location_source) on every emitter that a
// child of the effect spawns on, after clearing it on the children.
void fyr__mark_paired_emitters(fyr_effect_descriptor *effect);

// A graph set's ramp position as the GPU record's word:
// ((position >> 16) & 0x7FFF) << 8 | (position & 0xFFFF).
u32 fyr__color_ramp_gpu_word(u32 position);
void fyr__update_emitter_color_ramp_index(fyr_effect_descriptor *descriptor);
void fyr__update_children_color_ramp_indices(fyr_effect_descriptor *descriptor);
