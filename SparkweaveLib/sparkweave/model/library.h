// Effect libraries and their descriptor trees: top-level effects and folders,
// effects holding particle emitters, ribbon emitters and sub-effects; the
// library-owned record arrays with their free lists; the path index that
// names every visible descriptor by its path text ("Folder/Effect/Emitter")
// and finds it again by the XXH64 of that text; the "stats.struct" record.
//
// Nothing here locks: one thread changes a library at a time.
#pragma once

#include "sparkweave/core/containers.h"
#include "sparkweave/core/platform.h"
#include "sparkweave/core/storage_map.h"
#include "sparkweave/model/lookup.h"
#include "sparkweave/model/records.h"
#include "sparkweave/model/shapes.h"

struct fyr_stage;

// Object tag words of the two kinds this file creates.
#define FYR_TAG_EFFECT_LIBRARY 0x71F8u
#define FYR_TAG_EFFECT_DESCRIPTOR 0x471F8u

// Descriptor types.
#define FYR_DESCRIPTOR_EFFECT 0u
#define FYR_DESCRIPTOR_PARTICLE_EMITTER 1u
#define FYR_DESCRIPTOR_RIBBON_EMITTER 2u
#define FYR_DESCRIPTOR_FOLDER 3u

// property_flags bits (each named by its "data.txt" key).
#define FYR_PROPERTY_EDGE_TRAVERSAL 0x8u
#define FYR_PROPERTY_BASE_UNIFORM_SIZE 0x10u
#define FYR_PROPERTY_LIFETIME_UNIFORM_SIZE 0x20u
#define FYR_PROPERTY_WRAP_SINGLE_SPRITE 0x40u
#define FYR_PROPERTY_USE_SPAWN_RATIO 0x80u
#define FYR_PROPERTY_AREA_OPEN_ENDS 0x100u
#define FYR_PROPERTY_MATCH_AMOUNT_TO_GRID_POINTS 0x200u
#define FYR_PROPERTY_RUN_ON_GPU 0x400u
#define FYR_PROPERTY_ALT_VELOCITY_LIFETIME_SAMPLING 0x800u
#define FYR_PROPERTY_ALT_COLOR_LIFETIME_SAMPLING 0x1000u  // on a top-level entry: tree left out of the lookup table
#define FYR_PROPERTY_ALT_SIZE_LIFETIME_SAMPLING 0x2000u
#define FYR_PROPERTY_RELATIVE_ANGLE 0x4000u
#define FYR_PROPERTY_USE_PATH_AS_TRAJECTORY 0x8000u

// option_flags bits.
#define FYR_OPTION_RANDOM_COLOR 0x1u
#define FYR_OPTION_RELATIVE_POSITION 0x2u
#define FYR_OPTION_SINGLE 0x4u
#define FYR_OPTION_SPAWN_ON_GRID 0x8u
#define FYR_OPTION_GRID_SPAWN_CLOCKWISE 0x10u
#define FYR_OPTION_FILL_AREA 0x20u
#define FYR_OPTION_EMITTER_HANDLE_AUTO_CENTER 0x40u
#define FYR_OPTION_IMAGE_ANIMATE 0x80u
#define FYR_OPTION_IMAGE_REVERSE_ANIMATION 0x100u
#define FYR_OPTION_IMAGE_PLAY_ONCE 0x200u
#define FYR_OPTION_IMAGE_RANDOM_START_FRAME 0x400u
#define FYR_OPTION_GRID_SPAWN_RANDOM 0x1000u
#define FYR_OPTION_SPAWN_LOCATION_SOURCE 0x2000u
#define FYR_OPTION_ENABLED 0x4000u
#define FYR_OPTION_USE_COLOR_HINT 0x8000u
#define FYR_OPTION_EXCLUDE_FROM_GLOBAL_HUE 0x20000u
#define FYR_OPTION_HIDDEN 0x40000u
#define FYR_OPTION_SOLO_MARK 0x80000u

// effect_flags bits.
#define FYR_EFFECT_DRAW_ORDER_BY_DEPTH 0x2u
#define FYR_EFFECT_GUARANTEED_DRAW_ORDER 0x4u
#define FYR_EFFECT_DRAW_ORDER_BY_AGE 0x8u
#define FYR_EFFECT_INCLUDE_IN_SPRITE_DATA_EXPORT 0x20u
#define FYR_EFFECT_GLOBAL_UNIFORM_SIZE 0x40u
#define FYR_EFFECT_CLONE_MARK 0x1000u

// ribbon_flags bits.
#define FYR_RIBBON_STATIC 0x2u

// Creation values of a descriptor.
#define FYR_DEFAULT_ANGLE_OFFSET 6.28319f
#define FYR_DEFAULT_OPTION_FLAGS 0x50u
#define FYR_DEFAULT_PROPERTY_FLAGS 0x30u      // effects and particle emitters
#define FYR_DEFAULT_EFFECT_FLAGS 0x40u        // effects
#define FYR_DEFAULT_SORT_PASSES 1u
// Segment count of a new ribbon emitter.
#define FYR_DEFAULT_RIBBON_SEGMENTS 128u

// Size of the "stats.struct" package entry.
#define FYR_LIBRARY_STATS_SIZE 72u

// A host's per-effect hook, called by a stage every tick after the effect's
// graphs were evaluated.
typedef void (*fyr_effect_update_callback)(fyr_stage *stage, u32 effect_state_index);

// One node of a library tree: an effect, particle emitter, ribbon emitter or
// folder. Record indices name the library's arrays; -1 means none.
struct alignas(16) fyr_effect_descriptor {
    u32 tag;                           // FYR_TAG_EFFECT_DESCRIPTOR
    fyr_str64 name;                    // display name, 63 characters at most
    fyr_str512 path;                   // path text, written by the path index
    u32 uid;                           // from the library's next_uid when added
    u32 animation_settings_index;      // effects
    u32 sprite_data_settings_index;    // effects
    u32 camera_settings_index;         // effects
    u32 runtime_flags;                 // FYR_RUNTIME_* of a particle emitter
    u32 type;                          // FYR_DESCRIPTOR_*
    u32 position;                      // among its siblings, or in the library's effects
    u64 path_hash;                     // XXH64 (seed 0) of path
    fyr_effect_descriptor *parent;     // null for top-level entries

    // Instance block: loop_length to derived_flags, then property_flags and
    // option_flags, copied as one run into an emitter state (88 bytes). Keep
    // together and in this order.
    f32 loop_length;                   // ms, 0 no loop
    f32 max_life;                      // cached largest particle lifetime (ms)
    f32 image_end_frame;               // frame count - 1 of the image
    f32 delay_spawning;                // ms before an emitter starts to spawn
    f32 state_image_frame_rate;        // 0 here; a state's image frame rate
    u32 graph_set_index;               // attribute graph set
    u32 transform_graph_set_index;     // transform graph set (6 graphs)
    u32 emitter_path_index;
    u32 settings_index;                // fyr_emitter_settings, or fyr_ribbon_settings for ribbons
    u32 properties_index;
    i32 gpu_group_index;               // -1 here; a state's GPU group
    u32 gpu_data_index;                // particle emitters
    u64 source_ribbon_key;             // 0 here; a state's source ribbon bucket key
    void *image;                       // fyr_image_record in the library
    f32 angle_offset_pitch;            // radians
    f32 angle_offset_yaw;
    f32 angle_offset;
    u32 derived_flags;                 // FYR_DERIVED_*
    u32 property_flags;                // FYR_PROPERTY_*
    u32 option_flags;                  // FYR_OPTION_*

    f32 warmup_time;                   // ms a stage runs ahead when the effect is added
    u32 lookup_slot;                   // first record in the graph lookup table
    u32 ribbon_flags;                  // FYR_RIBBON_*
    u32 effect_flags;                  // FYR_EFFECT_*
    f32 emitter_handle_x;
    f32 emitter_handle_y;
    f32 emitter_handle_z;
    u32 sort_passes;                   // 0 to 5
    f32 noise_base_offset_range;
    u64 user_data;                     // the caller's value (the editor: its record key)
    fyr_effect_update_callback update_callback;
    fyr_effect_library *library;       // owning library
    fyr_vector children;               // descriptor pointers in display order

    // Kept for the editor; the library does not read them.
    u64 sprite_data_name_hash;         // effects: name hash of the recorded sprite data
    f32 preview_time_offset;           // effects: ms, kept by the preview restart
    u32 release_memory_value;          // effects: value passed to fyr_ReleaseStageMemory
};

// "stats.struct": 72 bytes, little-endian.
struct fyr_library_stats {
    u32 top_level_count;               // effects and folders, hidden ones included
    u32 particle_emitter_count;        // whole tree, hidden ones included
    u32 ribbon_emitter_count;
    u32 reserved0;                     // 0
    u32 image_count;
    u8 reserved[52];                   // zero
};
static_assert(sizeof(fyr_library_stats) == FYR_LIBRARY_STATS_SIZE, "stats.struct is 72 bytes");

// A library: top-level entries, the descriptor tree, per-descriptor record
// arrays and their free lists, graph sets, images and colour ramps.
struct alignas(16) fyr_effect_library {
    u32 tag;                           // FYR_TAG_EFFECT_LIBRARY
    u32 load_status;                   // result of the last load; 0 after creation
    fyr_storage_map path_index;        // path hash -> descriptor pointer (visible descriptors)
    fyr_vector effects;                // top-level descriptor pointers, in display order
    fyr_storage_map images;            // image hash -> fyr_image_record
    fyr_vector emitter_settings;       // fyr_emitter_settings
    fyr_vector emitter_properties;     // fyr_emitter_properties
    fyr_vector ribbon_settings;        // fyr_ribbon_settings
    fyr_vector emitter_gpu_data;       // fyr_emitter_gpu_data (uploaded whole)
    fyr_storage_map sprite_data;       // effect path hash -> fyr_sprite_data
    fyr_bucket_array emitter_paths;    // fyr_emitter_path, 8 per bucket
    fyr_vector graph_sets;             // fyr_graph_set, alignment 16
    fyr_vector animation_settings;     // fyr_animation_settings
    fyr_vector sprite_data_settings;   // fyr_sprite_data_settings
    fyr_vector camera_settings;        // CameraSettings
    fyr_vector free_graph_sets;        // u32 indices to reuse
    fyr_vector free_emitter_settings;
    fyr_vector free_emitter_properties;
    fyr_vector free_ribbon_settings;
    fyr_vector free_gpu_data;
    fyr_gpu_shapes *gpu_shapes;        // frame records of all images
    fyr_color_ramp_registry color_ramps;
    fyr_str256 file_name;              // the editor's: file name as last loaded or saved
    u8 has_file;                       // the editor's: loaded from or saved to a file
    u8 modified;                       // the editor's: unsaved changes
    fyr_stream file_path;              // the editor's: file path text
    i32 next_uid;                      // last uid handed out
    fyr_shape_frame_callback shape_callback;  // null when none
};

// ---------------------------------------------------------------------------
// Library

// A new empty library, registered in the global store; null when no memory.
fyr_effect_library *fyr_CreateLibrary();
// Frees the library, its descriptors and every record, and unregisters it.
// Ignores null and pointers whose tag is not a library's.
void fyr_FreeLibrary(fyr_effect_library *library);
void fyr__init_library(fyr_effect_library *library);
// The top-level entry at index (index below the entry count).
fyr_effect_descriptor *fyr_GetLibraryEffect(fyr_effect_library *library, u32 index);
u32 fyr_GetLibraryEffectCount(fyr_effect_library *library);
fyr_effect_descriptor *fyr_GetLibraryEffectByPath(fyr_effect_library *library, const char *path);
u32 fyr_GetLibraryLoadStatus(fyr_effect_library *library);
fyr_effect_descriptor *fyr__get_library_effect_by_hash(fyr_effect_library *library, u64 hash);
bool fyr__library_has_path_hash(fyr_effect_library *library, u64 hash);
bool fyr__library_has_path(fyr_effect_library *library, const char *path);
fyr_library_stats *fyr__get_library_stats(fyr_library_stats *out, fyr_effect_library *library);

// ---------------------------------------------------------------------------
// Descriptors

// A descriptor with the creation values; in no library yet. Null when no memory.
fyr_effect_descriptor *fyr_CreateEffectDescriptor(u32 type);
fyr_effect_descriptor *fyr__add_effect(fyr_effect_library *library, const char *name);
fyr_effect_descriptor *fyr__add_folder(fyr_effect_library *library, const char *name);
// A new ribbon emitter appended to the effect's children.
fyr_effect_descriptor *fyr__add_emitter(fyr_effect_descriptor *effect, const char *name);
// A new particle emitter appended to the effect's children, with the
// records and default graphs a new emitter has. Null when no memory.
fyr_effect_descriptor *fyr__add_particle_emitter(fyr_effect_descriptor *effect, const char *name);
// Appended as a top-level entry: a folder stays a folder, any other
// descriptor becomes an effect.
fyr_effect_descriptor *fyr__add_effect_to_library(fyr_effect_library *library, fyr_effect_descriptor *descriptor);
// Inserted right after `after`, the type kept as above; appended when
// `after` is not a top-level entry.
fyr_effect_descriptor *fyr__insert_library_effect(fyr_effect_library *library, fyr_effect_descriptor *descriptor,
                                                  fyr_effect_descriptor *after);
fyr_effect_descriptor *fyr__add_sub_effect(fyr_effect_descriptor *parent, fyr_effect_descriptor *descriptor);
fyr_effect_descriptor *fyr__add_effect_child(fyr_effect_descriptor *parent, fyr_effect_descriptor *descriptor,
                                             u32 type);
// Frees the descriptor and its whole subtree, returning the records and graph
// sets they own to the library's free lists. A graph set that a descriptor
// outside the subtree still uses (a sub-effect shares its root's set) stays.
// Ignores null and pointers whose tag is not a descriptor's. The caller
// removes the descriptor from its parent's children or the library's effects.
void fyr__free_effect_descriptor(fyr_effect_descriptor *descriptor);

fyr_effect_descriptor *fyr__move_effect_up(fyr_effect_library *library, fyr_effect_descriptor *descriptor);
fyr_effect_descriptor *fyr__move_effect_down(fyr_effect_library *library, fyr_effect_descriptor *descriptor);
fyr_effect_descriptor *fyr__move_child_up(fyr_effect_descriptor *descriptor);
fyr_effect_descriptor *fyr__move_child_down(fyr_effect_descriptor *descriptor);

// Renames refuse (false, nothing changed) an empty name, a name that is not
// a valid item name (fyr__is_valid_item_name) and a name a sibling (or
// another top-level entry, hidden ones included) already has.
bool fyr__rename_effect(fyr_effect_library *library, fyr_effect_descriptor *descriptor, const char *name);
bool fyr__rename_child(fyr_effect_descriptor *descriptor, const char *name);
bool fyr__is_effect_name_taken(fyr_effect_library *library, fyr_effect_descriptor *descriptor, const char *name);
bool fyr__sub_effector_name_exists(fyr_effect_descriptor *parent, fyr_effect_descriptor *descriptor,
                                   const char *name);
// Item names: 1 to 63 characters, none of "/", "=", "," or a control character.
bool fyr__is_valid_item_name(const char *name);
// The name with every such character replaced by "_", cut to 63 characters
// (for names read from files). Returns out.
fyr_str64 *fyr__sanitise_item_name(fyr_str64 *out, const char *name);
// Copies the name; no checks, no re-indexing.
void fyr__set_descriptor_name(fyr_effect_descriptor *descriptor, const char *name);
// A name that no visible descriptor of the list (descriptor pointers) bears.
fyr_str64 *fyr__make_unique_effect_name(fyr_str64 *out, fyr_vector *list, const char *name);
// The name a new item of the type starts from: "New Folder", "New Effect",
// "New Emitter" (particle emitters), "New Ribbon".
const char *fyr__default_item_name(u32 type);
// Gives a descriptor that has no name its type's default name, made unique
// among `siblings` (the list it is about to join); a named one is left as it is.
void fyr__name_unnamed_item(fyr_effect_descriptor *descriptor, fyr_vector *siblings);
// The base of a name for unique variants: the text before a "." suffix.
fyr_str64 *fyr__get_unique_name_base(fyr_str64 *out, const char *name);
fyr_str64 *fyr__get_name_from_path(fyr_str64 *out, const char *path);

void fyr__hide_descriptor(fyr_effect_descriptor *descriptor);
void fyr__unhide_descriptor(fyr_effect_descriptor *descriptor);
bool fyr__is_hidden(fyr_effect_descriptor *descriptor);
bool fyr__is_emitter(fyr_effect_descriptor *descriptor);
bool fyr__is_top_level_effect(fyr_effect_descriptor *descriptor);
// The topmost effect above (or at) the descriptor: the climb stops at an
// effect whose parent is null or a folder.
fyr_effect_descriptor *fyr__get_root_effect(fyr_effect_descriptor *descriptor);
u32 fyr__count_effects_recursive(fyr_effect_descriptor *descriptor, u32 start);

void fyr__enable_all_sub_effectors(fyr_effect_descriptor *descriptor);
void fyr__disable_all_sub_effectors(fyr_effect_descriptor *descriptor);
void fyr__enable_only_sub_effector(fyr_effect_descriptor *parent, fyr_effect_descriptor *child);
void fyr__flag_other_sub_effectors(fyr_effect_descriptor *parent, fyr_effect_descriptor *child);
void fyr__clear_children_mark(fyr_effect_descriptor *parent);

u64 fyr__get_descriptor_user_data(fyr_effect_descriptor *descriptor);
void fyr__set_descriptor_user_data(fyr_effect_descriptor *descriptor, u64 user_data);

void fyr__reindex_library(fyr_effect_library *library);
void fyr__reindex_children(fyr_effect_descriptor *descriptor);
void fyr__rebuild_library_index(fyr_effect_library *library);
void fyr__index_descriptor_paths(fyr_effect_library *library, fyr_effect_descriptor *descriptor, const char *path,
                                 bool skip_unique);

// Appends a descriptor pointer to a list (effects or children).
void fyr__push_descriptor(fyr_vector *list, fyr_effect_descriptor *descriptor);
// The descriptor at index i of a list of descriptor pointers (no check).
fyr_effect_descriptor *fyr__descriptor_at(const fyr_vector *list, u32 i);
// Whether the pointer is a live descriptor / library (tag check; null is not).
bool fyr__is_descriptor(const void *pointer);
bool fyr__is_library(const void *pointer);
