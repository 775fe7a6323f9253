// Library property keys: one table of every key a library text assigns, with
// the record and field it lives in, how it is stored and the rule applied on
// reading. Assigners, formatters and the writers' key orders all use it.
#include "sparkweave/files/keys.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sparkweave/core/storage_map.h"
#include "sparkweave/core/store.h"
#include "sparkweave/model/dictionary.h"
#include "sparkweave/model/graph_eval.h"
#include "sparkweave/model/graph_types.h"
#include "sparkweave/model/graphs.h"
#include "sparkweave/model/library.h"
#include "sparkweave/model/records.h"
#include "sparkweave/files/writer.h"

namespace {

// Which record of an item a key lives in.
enum KeyRecord : u8 {
    // The item itself is the record here. It is the one kind of record_of that can succeed without
    // a library, as long as the key's rule asks for no properties record.
    record_descriptor,
    record_properties,        // fyr_emitter_properties (any item that has one)
    record_emitter_settings,  // fyr_emitter_settings (particle emitters)
    record_ribbon_settings,   // fyr_ribbon_settings (ribbon emitters)
    record_gpu_data,          // fyr_emitter_gpu_data (particle emitters)
    record_path,              // fyr_emitter_path (emitters; created by a key when missing)
    record_graph_set,         // the item's own graph set
    record_animation,         // fyr_animation_settings (effects)
    record_sprite_data,       // fyr_sprite_data_settings (effects)
    record_camera,            // CameraSettings (effects)
};

// How the field is stored.
enum KeyKind : u8 {
    // A key's kind decides which pointer type the assigners and the formatter cast the field to,
    // so it must match the declared type of the field at the entry's offset. A kind_u32 entry on a
    // byte field would read and write past that field.
    kind_f32,
    kind_u32,
    kind_i32,
    // The typed assigners accept float, integer and bool kinds and turn this one away. Fields of
    // this kind are stored directly by the uint64 case of fyr__assign_property_value.
    kind_u64,
    kind_u8,    // a byte holding 0 or 1
    kind_flag,  // one bit of a u32 flag word
    // The formatter prints the item's name for this kind. Reading goes another way: the string
    // case of fyr__assign_property_value compares the key with "name" itself and does not look at
    // the table.
    kind_name,
};

// The rule applied when the key is read (and a few special write forms).
enum KeyRule : u8 {
    rule_none,
    rule_non_negative,       // negative values become 0
    rule_clamp,              // clamped to [low, high]
    rule_enum,               // outside [low, high] the default
    // This rule and the next are enforced in record_of, not in the assigners. They therefore hold
    // for the formatter as well: an item without the required record or type gives no value to
    // read and none to write.
    rule_needs_properties,   // only when the item has a properties record
    rule_particle_only,      // only particle emitters
    rule_draw_order_depth,   // exclusive with draw_order_by_age
    rule_draw_order_age,
    rule_flags_plus_refresh, // stored with bit 0x4 added; history shows only 0x4
    rule_never_isometric,    // any value reads as false; the file always holds 0
    rule_zero_means_five,    // 0 reads as 5
    // The bits under this rule share one word with "animation_flags". A line with that key
    // replaces the whole word, so a bit added before it survives only if the new word contains it
    // too.
    rule_add_bit,            // true adds the bit, false changes nothing (read only)
    rule_path_mode_origin,
    rule_path_mode_node,
    rule_billboard,          // low two bits replace the option word's low two bits
    rule_above_three_zero,   // values above 3 become 0 (negatives stay)
    rule_grid_count,         // an emitter's grid count (fyr__grid_count_in_range)
};

// One row of the table. The row holds no pointer to a field, only the record's kind and an offset,
// so the same row serves each item: record_of finds the record for the item at hand and field_of
// adds the offset.
struct KeyEntry {
    const char *key;
    u8 record;
    u8 kind;
    u8 rule;
    // Several keys may share one offset. The flag keys of a word differ only in their bit, and the
    // assigner must leave the other bits of the word as they are.
    u32 offset;  // field offset in the record
    u32 bit;     // flag bit (kind_flag, rule_add_bit)
    // The range is inclusive at both ends and held as doubles. store_integer casts the bounds to
    // 64-bit integers before it compares.
    f64 low;     // rule_clamp / rule_enum range
    f64 high;
    f64 fallback;  // rule_enum default
};

// Expands to two arguments, the record kind and the field offset, and so fills the second and
// third parameters of make at once. The record macros further down work the same way.
#define FYR_DESC(field) record_descriptor, (u32)offsetof(fyr_effect_descriptor, field)

// The optional arguments come in the order rule, bit, low, high, fallback. An entry with a range
// must therefore pass a bit first, even when it has none: "rule_clamp, 0, 0, 5" means bit 0, low
// 0, high 5.
constexpr KeyEntry make(const char *key, u8 record, u32 offset, u8 kind, u8 rule = rule_none, u32 bit = 0,
                        f64 low = 0, f64 high = 0, f64 fallback = 0) {
    return KeyEntry{key, record, kind, rule, offset, bit, low, high, fallback};
}

// Offsets of the flag words. A flag key has no field of its own, so its row names the word by one
// of these offsets and picks its place in the word with the bit.
constexpr u32 kOption = (u32)offsetof(fyr_effect_descriptor, option_flags);
constexpr u32 kProperty = (u32)offsetof(fyr_effect_descriptor, property_flags);
constexpr u32 kEffect = (u32)offsetof(fyr_effect_descriptor, effect_flags);
constexpr u32 kRibbon = (u32)offsetof(fyr_effect_descriptor, ribbon_flags);
constexpr u32 kPathFlags = (u32)offsetof(fyr_emitter_path, path_flags);
constexpr u32 kAnimationFlags = (u32)offsetof(fyr_animation_settings, animation_flags);

// These short macros tie each record kind to the struct that record_of returns for it, so a row
// cannot pair an offset with the wrong record. They are undefined after the table to keep the
// one-letter names out of the rest of the code.
#define P(field) record_properties, (u32)offsetof(fyr_emitter_properties, field)
#define S(field) record_emitter_settings, (u32)offsetof(fyr_emitter_settings, field)
#define R(field) record_ribbon_settings, (u32)offsetof(fyr_ribbon_settings, field)
#define G(field) record_gpu_data, (u32)offsetof(fyr_emitter_gpu_data, field)
#define PATH(field) record_path, (u32)offsetof(fyr_emitter_path, field)
#define A(field) record_animation, (u32)offsetof(fyr_animation_settings, field)
#define SD(field) record_sprite_data, (u32)offsetof(fyr_sprite_data_settings, field)
#define C(field) record_camera, (u32)offsetof(CameraSettings, field)

// The order of rows has no effect, because lookup goes through a hash index, but a key must appear
// once: of two equal keys the search would find just one. A row makes a key assignable by the
// typed assigners. To be read from text, the property dictionary must also know the key with a
// matching type, and to be listed for writing it must stand in one of the key lists near the end.
const KeyEntry kKeys[] = {
    // Descriptor fields.
    make("name", FYR_DESC(name), kind_name),
    make("loop_length", FYR_DESC(loop_length), kind_f32, rule_non_negative),
    make("noise_base_offset_range", FYR_DESC(noise_base_offset_range), kind_f32, rule_non_negative),
    make("warmup_time", FYR_DESC(warmup_time), kind_f32),
    make("emitter_handle_x", FYR_DESC(emitter_handle_x), kind_f32),
    make("emitter_handle_y", FYR_DESC(emitter_handle_y), kind_f32),
    make("emitter_handle_z", FYR_DESC(emitter_handle_z), kind_f32),
    make("delay_spawning", FYR_DESC(delay_spawning), kind_f32, rule_needs_properties),
    make("image_end_frame", FYR_DESC(image_end_frame), kind_f32, rule_needs_properties),
    make("angle_offset", FYR_DESC(angle_offset), kind_f32, rule_particle_only),
    make("angle_offset_pitch", FYR_DESC(angle_offset_pitch), kind_f32, rule_particle_only),
    make("angle_offset_yaw", FYR_DESC(angle_offset_yaw), kind_f32, rule_particle_only),
    make("sort_passes", FYR_DESC(sort_passes), kind_u32, rule_clamp, 0, 0, 5),

    // Descriptor flag words.
    make("random_color", record_descriptor, kOption, kind_flag, rule_none, FYR_OPTION_RANDOM_COLOR),
    make("relative_position", record_descriptor, kOption, kind_flag, rule_none, FYR_OPTION_RELATIVE_POSITION),
    make("single", record_descriptor, kOption, kind_flag, rule_none, FYR_OPTION_SINGLE),
    make("spawn_on_grid", record_descriptor, kOption, kind_flag, rule_none, FYR_OPTION_SPAWN_ON_GRID),
    make("grid_spawn_clockwise", record_descriptor, kOption, kind_flag, rule_none, FYR_OPTION_GRID_SPAWN_CLOCKWISE),
    make("fill_area", record_descriptor, kOption, kind_flag, rule_none, FYR_OPTION_FILL_AREA),
    make("emitter_handle_auto_center", record_descriptor, kOption, kind_flag, rule_none,
         FYR_OPTION_EMITTER_HANDLE_AUTO_CENTER),
    make("image_animate", record_descriptor, kOption, kind_flag, rule_none, FYR_OPTION_IMAGE_ANIMATE),
    make("image_reverse_animation", record_descriptor, kOption, kind_flag, rule_none,
         FYR_OPTION_IMAGE_REVERSE_ANIMATION),
    make("image_play_once", record_descriptor, kOption, kind_flag, rule_none, FYR_OPTION_IMAGE_PLAY_ONCE),
    make("image_random_start_frame", record_descriptor, kOption, kind_flag, rule_none,
         FYR_OPTION_IMAGE_RANDOM_START_FRAME),
    make("grid_spawn_random", record_descriptor, kOption, kind_flag, rule_none, FYR_OPTION_GRID_SPAWN_RANDOM),
    make("spawn_location_source", record_descriptor, kOption, kind_flag, rule_none, FYR_OPTION_SPAWN_LOCATION_SOURCE),
    make("use_color_hint", record_descriptor, kOption, kind_flag, rule_none, FYR_OPTION_USE_COLOR_HINT),
    make("exclude_from_global_hue", record_descriptor, kOption, kind_flag, rule_none,
         FYR_OPTION_EXCLUDE_FROM_GLOBAL_HUE),
    make("hidden", record_descriptor, kOption, kind_flag, rule_none, FYR_OPTION_HIDDEN),
    make("edge_traversal", record_descriptor, kProperty, kind_flag, rule_none, FYR_PROPERTY_EDGE_TRAVERSAL),
    make("base_uniform_size", record_descriptor, kProperty, kind_flag, rule_none, FYR_PROPERTY_BASE_UNIFORM_SIZE),
    make("lifetime_uniform_size", record_descriptor, kProperty, kind_flag, rule_none,
         FYR_PROPERTY_LIFETIME_UNIFORM_SIZE),
    make("wrap_single_sprite", record_descriptor, kProperty, kind_flag, rule_none, FYR_PROPERTY_WRAP_SINGLE_SPRITE),
    make("use_spawn_ratio", record_descriptor, kProperty, kind_flag, rule_none, FYR_PROPERTY_USE_SPAWN_RATIO),
    make("area_open_ends", record_descriptor, kProperty, kind_flag, rule_none, FYR_PROPERTY_AREA_OPEN_ENDS),
    make("match_amount_to_grid_points", record_descriptor, kProperty, kind_flag, rule_none,
         FYR_PROPERTY_MATCH_AMOUNT_TO_GRID_POINTS),
    make("run_on_gpu", record_descriptor, kProperty, kind_flag, rule_none, FYR_PROPERTY_RUN_ON_GPU),
    make("alt_velocity_lifetime_sampling", record_descriptor, kProperty, kind_flag, rule_none,
         FYR_PROPERTY_ALT_VELOCITY_LIFETIME_SAMPLING),
    make("alt_color_lifetime_sampling", record_descriptor, kProperty, kind_flag, rule_none,
         FYR_PROPERTY_ALT_COLOR_LIFETIME_SAMPLING),
    make("alt_size_lifetime_sampling", record_descriptor, kProperty, kind_flag, rule_none,
         FYR_PROPERTY_ALT_SIZE_LIFETIME_SAMPLING),
    make("relative_angle", record_descriptor, kProperty, kind_flag, rule_none, FYR_PROPERTY_RELATIVE_ANGLE),
    make("use_path_as_trajectory", record_descriptor, kProperty, kind_flag, rule_none,
         FYR_PROPERTY_USE_PATH_AS_TRAJECTORY),
    make("draw_order_by_depth", record_descriptor, kEffect, kind_flag, rule_draw_order_depth,
         FYR_EFFECT_DRAW_ORDER_BY_DEPTH),
    make("guaranteed_draw_order", record_descriptor, kEffect, kind_flag, rule_none, FYR_EFFECT_GUARANTEED_DRAW_ORDER),
    make("draw_order_by_age", record_descriptor, kEffect, kind_flag, rule_draw_order_age, FYR_EFFECT_DRAW_ORDER_BY_AGE),
    make("include_in_sprite_data_export", record_descriptor, kEffect, kind_flag, rule_none,
         FYR_EFFECT_INCLUDE_IN_SPRITE_DATA_EXPORT),
    make("global_uniform_size", record_descriptor, kEffect, kind_flag, rule_none, FYR_EFFECT_GLOBAL_UNIFORM_SIZE),
    make("static_ribbon", record_descriptor, kRibbon, kind_flag, rule_none, FYR_RIBBON_STATIC),

    // Emitter properties.
    make("image_frame_rate", P(image_frame_rate), kind_f32),
    make("image_start_frame", P(image_start_frame), kind_f32),
    make("emission_type", P(emission_type), kind_u32, rule_enum, 0, EmissionType_Point, EmissionType_SpawnOnRibbon,
         EmissionType_Point),
    make("grid_rows", P(grid_rows), kind_f32, rule_grid_count),
    make("grid_columns", P(grid_columns), kind_f32, rule_grid_count),
    make("grid_depth", P(grid_depth), kind_f32, rule_grid_count),
    make("image_hash", P(image_hash), kind_u64),
    make("spawn_amount", P(spawn_amount), kind_u32),
    make("spawn_amount_variation", P(spawn_amount_variation), kind_u32),
    make("single_shot_limit", P(single_shot_limit), kind_u32),
    make("paired_emitter_hash", P(paired_emitter_hash), kind_u64),
    make("layer", P(layer), kind_u32, rule_clamp, 0, 0, 3),

    // Emitter settings (particle emitters).
    make("vector_align_type", S(vector_align_type), kind_i32, rule_enum, 0, 0, 3, 0),
    make("angle_setting", S(angle_setting), kind_u32),
    make("emission_direction", S(emission_direction), kind_i32, rule_enum, 0, FYR_EMISSION_DIRECTION_INWARDS,
         FYR_EMISSION_DIRECTION_PATH_GRADIENT, FYR_EMISSION_DIRECTION_OUTWARDS),
    make("noise_algorithm", S(noise_algorithm), kind_i32, rule_enum, 0, FYR_NOISE_NONE, FYR_NOISE_CURL, FYR_NOISE_NONE),
    make("end_behaviour", S(end_behaviour), kind_i32, rule_enum, 0, FYR_END_BEHAVIOUR_LOOP,
         FYR_END_BEHAVIOUR_LET_FREE, FYR_END_BEHAVIOUR_LOOP),

    // Ribbon settings (ribbon emitters).
    make("ribbon_segment_count", R(ribbon_segment_count), kind_u32, rule_clamp, 0, 0, FYR_MAX_RIBBON_SEGMENTS),
    make("ribbon_fixed_angle_normal_x", R(ribbon_fixed_angle_normal_x), kind_f32),
    make("ribbon_fixed_angle_normal_y", R(ribbon_fixed_angle_normal_y), kind_f32),
    make("ribbon_fixed_angle_normal_z", R(ribbon_fixed_angle_normal_z), kind_f32),
    make("ribbon_shader_type", R(ribbon_shader_type), kind_u32, rule_enum, 0, 0, 2, 0),

    // GPU data (particle emitters).
    make("image_handle_x", G(image_handle_x), kind_f32),
    make("image_handle_y", G(image_handle_y), kind_f32),
    make("billboard_option", G(billboard_option), kind_u32, rule_billboard),

    // Emission path.
    make("path_node_count", PATH(path_node_count), kind_u32),
    make("maximum_active_paths", PATH(maximum_active_paths), kind_u32, rule_clamp, 0, 0, FYR_MAX_ACTIVE_PATHS),
    make("maximum_path_cycles", PATH(maximum_path_cycles), kind_u32, rule_clamp, 0, 0, FYR_MAX_PATH_CYCLES),
    make("path_extrusion_type", PATH(path_extrusion_type), kind_i32, rule_enum, 0, FYR_PATH_EXTRUSION_ARC,
         FYR_PATH_EXTRUSION_LINEAR, FYR_PATH_EXTRUSION_ARC),
    make("path_rotation_range", PATH(path_rotation_range), kind_f32),
    make("path_rotation_pitch", PATH(path_rotation_pitch), kind_f32),
    make("path_rotation_yaw", PATH(path_rotation_yaw), kind_f32),
    make("path_rotation_lifetime", PATH(path_rotation_lifetime), kind_f32),
    make("path_rotation_stagger", PATH(path_rotation_stagger), kind_f32),
    make("path_handle_x", PATH(path_handle_x), kind_f32),
    make("path_handle_y", PATH(path_handle_y), kind_f32),
    make("path_handle_z", PATH(path_handle_z), kind_f32),
    make("path_mode_origin", record_path, kPathFlags, kind_flag, rule_path_mode_origin, FYR_PATH_MODE_ORIGIN),
    make("path_mode_node", record_path, kPathFlags, kind_flag, rule_path_mode_node, FYR_PATH_MODE_NODE),
    make("path_reverse_direction", record_path, kPathFlags, kind_flag, rule_none, FYR_PATH_REVERSE_DIRECTION),
    make("path_rotation_range_yaw_only", record_path, kPathFlags, kind_flag, rule_none,
         FYR_PATH_ROTATION_RANGE_YAW_ONLY),

    // Own graph set.
    make("color_interpolation_mode", record_graph_set, (u32)offsetof(fyr_graph_set, color_interpolation_mode), kind_u32,
         rule_enum, 0, FYR_COLOR_MODE_LINEAR_SRGB, FYR_COLOR_MODE_LINEAR_RGB, FYR_COLOR_MODE_LINEAR_SRGB),

    // Animation settings and export camera (effects).
    make("frame_width", A(frame_width), kind_f32),
    make("frame_height", A(frame_height), kind_f32),
    make("zoom", A(zoom), kind_f32),
    make("frames", A(frames), kind_u32),
    make("export_frame_count", A(export_frame_count), kind_u32),
    make("current_frame", A(current_frame), kind_u32),
    make("frame_offset", A(frame_offset), kind_u32),
    make("extra_frames_count", A(extra_frames_count), kind_i32),
    make("seed", A(seed), kind_u32),
    make("animation_flags", A(animation_flags), kind_u32, rule_flags_plus_refresh),
    make("animation_view_mode", A(animation_view_mode), kind_i32),
    make("playback_speed", A(playback_speed), kind_f32),
    make("animation_offset_into_camera", A(animation_offset_into_camera), kind_f32),
    make("color_option", A(color_option), kind_i32, rule_above_three_zero),
    make("export_option", A(export_option), kind_i32),
    make("camera_position_x", A(camera_position_x), kind_f32),
    make("camera_position_y", A(camera_position_y), kind_f32),
    make("camera_position_z", A(camera_position_z), kind_f32),
    make("camera_pitch", A(camera_pitch), kind_f32),
    make("camera_yaw", A(camera_yaw), kind_f32),
    make("camera_fov", A(camera_fov), kind_f32),
    make("camera_floor_height", A(camera_floor_height), kind_f32),
    make("camera_isometric_scale", A(camera_isometric_scale), kind_f32),
    make("camera_isometric", A(camera_isometric), kind_u8, rule_never_isometric),
    make("camera_hide_floor", A(camera_hide_floor), kind_u8),
    make("scale", A(scale), kind_f32),
    make("position_x", A(position_x), kind_f32),
    make("position_y", A(position_y), kind_f32),
    make("position_z", A(position_z), kind_f32),
    make("loop", record_animation, kAnimationFlags, kind_flag, rule_add_bit, FYR_ANIMATION_LOOP),
    make("seamless", record_animation, kAnimationFlags, kind_flag, rule_add_bit, FYR_ANIMATION_SEAMLESS),
    make("export_with_transparency", record_animation, kAnimationFlags, kind_flag, rule_add_bit,
         FYR_ANIMATION_TRANSPARENCY),

    // Sprite data settings (effects).
    make("sprite_data_frames", SD(frames), kind_u32),
    make("sprite_data_frame_offset", SD(frame_offset), kind_u32),
    make("sprite_data_extra_frames_count", SD(extra_frames_count), kind_u32),
    make("sprite_data_seed", SD(seed), kind_u32),
    make("sprite_data_flags", SD(flags), kind_u32, rule_flags_plus_refresh),
    make("sprite_data_playback_speed", SD(playback_speed), kind_f32),
    make("sprite_data_recording_frame_rate", SD(recording_frame_rate), kind_f32),

    // Preview camera (effects).
    make("preview_camera_position_x", C(position_x), kind_f32),
    make("preview_camera_position_y", C(position_y), kind_f32),
    make("preview_camera_position_z", C(position_z), kind_f32),
    make("preview_camera_pitch", C(pitch), kind_f32),
    make("preview_camera_yaw", C(yaw), kind_f32),
    make("preview_camera_fov", C(fov), kind_f32),
    make("preview_camera_floor_height", C(floor_height), kind_f32),
    make("preview_camera_isometric_scale", C(isometric_scale), kind_f32, rule_zero_means_five),
    make("preview_camera_isometric", C(isometric), kind_u8),
    make("preview_camera_hide_floor", C(hide_floor), kind_u8),
    make("preview_camera_view_mode", C(view_mode), kind_i32),
    make("preview_effect_z_offset", C(effect_z_offset), kind_f32),
    make("preview_camera_speed", C(camera_speed), kind_f32),
    make("preview_attach_effect_to_camera", C(attach_effect_to_camera), kind_u8),
};

#undef P
#undef S
#undef R
#undef G
#undef PATH
#undef A
#undef SD
#undef C
#undef FYR_DESC

// Taken from the array, so a new row widens the index below without any other change.
constexpr u32 kKeyCount = sizeof(kKeys) / sizeof(kKeys[0]);

// The table sorted by the XXH64 of the key, built once.
struct KeyIndex {
    // The index sorts these small pairs and leaves kKeys where it is, so pointers to its rows stay
    // valid and the table keeps its grouping by record.
    struct Pair {
        u64 hash;
        u32 index;
    };
    Pair pairs[kKeyCount];
    // Hashes each key with the same function that find_key uses on the text it is given. The two
    // must stay the same, or no key would be found.
    KeyIndex() {
        for (u32 i = 0; i < kKeyCount; ++i) pairs[i] = {fyr__storage_map_key(kKeys[i].key), i};
        std::sort(pairs, pairs + kKeyCount, [](const Pair &a, const Pair &b) { return a.hash < b.hash; });
    }
};

// The index is a function-local static, so it is built on the first lookup and reused after that.
// A binary search finds the first pair whose hash is not below the wanted one; the equality test
// then tells a hit from the place where a missing hash would stand.
const KeyEntry *find_key_by_hash(u64 hash) {
    static const KeyIndex index;
    const KeyIndex::Pair *end = index.pairs + kKeyCount;
    const KeyIndex::Pair *it = std::lower_bound(index.pairs, end, hash,
                                                [](const KeyIndex::Pair &p, u64 h) { return p.hash < h; });
    return it != end && it->hash == hash ? &kKeys[it->index] : nullptr;
}

const KeyEntry *find_key(const char *key) {
    // Null and empty keys end here, so callers may pass their key on without a test of their own.
    if (!key || !key[0]) return nullptr;
    const KeyEntry *entry = find_key_by_hash(fyr__storage_map_key(key));
    // Equal hashes do not prove equal keys. The text comparison keeps an unknown key that happens
    // to share a hash with a known one from writing into that key's field.
    return entry && strcmp(entry->key, key) == 0 ? entry : nullptr;
}

// Gives the shared property dictionary of the global store and fills it on first use. The result
// is null while there is no global store; the callers then treat the key's type as unknown.
fyr_property_dictionary *dictionary() {
    fyr_global_store *store = fyr__get_global_store();
    if (!store) return nullptr;
    if (!store->property_dictionary.filled) fyr__init_property_dictionary(&store->property_dictionary);
    return &store->property_dictionary;
}

// Tests the library pointer first, because the descriptor case of record_of calls this without
// having checked it. An index that is set but lies past the end of the array counts as having no
// properties.
bool has_properties(const fyr_effect_descriptor *item) {
    return item->library && item->properties_index != FYR_INVALID_INDEX &&
           item->properties_index < item->library->emitter_properties.count;
}

// The record a key lives in, or null when the item has none. A path key may
// create the emitter's path.
void *record_of(fyr_effect_descriptor *item, const KeyEntry *entry, bool create) {
    // The library may be null at this point. Each case below that reads a library array tests the
    // pointer, or calls has_properties, before using it.
    fyr_effect_library *library = item->library;
    switch (entry->record) {
    case record_descriptor:
        // These two keys live in the descriptor, yet they count only for items with a properties
        // record or of the particle type. Returning null makes assignment a silent no-op and makes
        // formatting fail.
        if (entry->rule == rule_needs_properties && !has_properties(item)) return nullptr;
        if (entry->rule == rule_particle_only && item->type != FYR_DESCRIPTOR_PARTICLE_EMITTER) return nullptr;
        return item;
    case record_properties:
        return has_properties(item) ? fyr__vector_at<fyr_emitter_properties>(&library->emitter_properties,
                                                                             item->properties_index)
                                    : nullptr;
    // Both emitter kinds use settings_index, but into different arrays. The type test must come
    // along with the range test, since a ribbon emitter's index could be in range here and would
    // then pick some other item's settings.
    case record_emitter_settings:
        if (!library || item->type != FYR_DESCRIPTOR_PARTICLE_EMITTER ||
            item->settings_index >= library->emitter_settings.count)
            return nullptr;
        return fyr__vector_at<fyr_emitter_settings>(&library->emitter_settings, item->settings_index);
    case record_ribbon_settings:
        if (!library || item->type != FYR_DESCRIPTOR_RIBBON_EMITTER ||
            item->settings_index >= library->ribbon_settings.count)
            return nullptr;
        return fyr__vector_at<fyr_ribbon_settings>(&library->ribbon_settings, item->settings_index);
    case record_gpu_data:
        if (!library || item->type != FYR_DESCRIPTOR_PARTICLE_EMITTER ||
            item->gpu_data_index >= library->emitter_gpu_data.count)
            return nullptr;
        return fyr__vector_at<fyr_emitter_gpu_data>(&library->emitter_gpu_data, item->gpu_data_index);
    // With `create` set, even a key whose value is 0 gives the emitter a path, because the record
    // is fetched before the value is looked at. The formatter passes false, so printing an item
    // does not add one.
    case record_path:
        if (!library || !fyr__is_emitter(item)) return nullptr;
        if (item->emitter_path_index == FYR_INVALID_INDEX) {
            if (!create) return nullptr;
            fyr__get_or_add_emitter_path(item);
        }
        // The index is read again after the possible add. If it still does not point at a stored
        // path, the key is dropped here and no record outside the array is touched.
        if (item->emitter_path_index >= library->emitter_paths.count) return nullptr;
        return fyr__get_library_emitter_path(library, item->emitter_path_index);
    // This is the item's graph_set_index, not its transform graph set. An item without a set in
    // range has no such key.
    case record_graph_set:
        if (!library || item->graph_set_index >= library->graph_sets.count) return nullptr;
        return fyr__get_graph_set(library, item->graph_set_index);
    case record_animation:
        if (!library || item->type != FYR_DESCRIPTOR_EFFECT ||
            item->animation_settings_index >= library->animation_settings.count)
            return nullptr;
        return fyr__vector_at<fyr_animation_settings>(&library->animation_settings, item->animation_settings_index);
    case record_sprite_data:
        if (!library || item->type != FYR_DESCRIPTOR_EFFECT ||
            item->sprite_data_settings_index >= library->sprite_data_settings.count)
            return nullptr;
        return fyr__vector_at<fyr_sprite_data_settings>(&library->sprite_data_settings,
                                                        item->sprite_data_settings_index);
    case record_camera:
        if (!library || item->type != FYR_DESCRIPTOR_EFFECT ||
            item->camera_settings_index >= library->camera_settings.count)
            return nullptr;
        return fyr__vector_at<CameraSettings>(&library->camera_settings, item->camera_settings_index);
    }
    return nullptr;
}

// The caller picks T from the entry's kind. Nothing checks the cast, so the kind in the table is
// the only thing that keeps the access the right size.
template <class T> T *field_of(void *record, const KeyEntry *entry) { return (T *)((u8 *)record + entry->offset); }

// Stores an integer into an integer field with the key's rule.
void store_integer(void *record, const KeyEntry *entry, i64 value) {
    // The value arrives as 64 bits so that the whole range of both i32 and u32 fits without
    // wrapping, and the comparisons below see the number as the caller meant it.
    switch (entry->rule) {
    case rule_clamp:
        // Values outside move to the nearer end: for "sort_passes" with its range 0 to 5, a 9 is
        // stored as 5.
        value = std::clamp(value, (i64)entry->low, (i64)entry->high);
        break;
    case rule_enum:
        // Unlike a clamp, a value outside falls back to the default and not to the nearer end:
        // "vector_align_type" has the range 0 to 3 and default 0, so both 7 and -1 are stored as
        // 0.
        if (value < (i64)entry->low || value > (i64)entry->high) value = (i64)entry->fallback;
        break;
    case rule_above_three_zero:
        if (value > 3) value = 0;
        break;
    case rule_flags_plus_refresh:
        // The refresh bit is added to whatever the text gave, so a word read through here has that
        // bit set whether or not the text contained it.
        value = (i64)((u32)value | FYR_ANIMATION_REFRESH);
        break;
    // The option word holds more than this key, so only its low two bits may change. With 0x16 in
    // the word and 1 as the value, 0x16 & ~3 is 0x14 and the result is 0x15. The case returns at
    // once, because the plain store below would overwrite the upper bits.
    case rule_billboard: {
        u32 *word = field_of<u32>(record, entry);
        *word = (*word & ~3u) | ((u32)value & 3u);
        return;
    }
    default:
        break;
    }
    // The last step for the other rules. A value wider than the field is cut to its low 32 bits
    // here, so a uint of 4294967295 given to a kind_i32 key without a rule is stored as -1.
    if (entry->kind == kind_u32)
        *field_of<u32>(record, entry) = (u32)value;
    else if (entry->kind == kind_i32)
        *field_of<i32>(record, entry) = (i32)value;
}

}  // namespace

// Splits into terminated copies. The result counts the pieces found, even those that `room` leaves
// no place for, so a caller can tell "exactly two" from "more than two" with a small array. Each
// stored length includes the terminator, and characters past the 255th of a piece are dropped.
u32 fyr__split_text_pieces(const char *text, u32 length, char delimiter, fyr_str256 *pieces, u32 room) {
    u32 count = 0;
    // Texts without zero characters take the faster path below, which copies whole runs. Both
    // paths must give the same pieces for the same visible text.
    if (memchr(text, 0, length)) {
        // Zero characters are dropped: walk the text character by character.
        u32 chars = 0;
        char *out = room ? pieces[0].data : nullptr;
        // Runs one step past the last character, so that the final piece is closed by the same
        // branch that handles a delimiter.
        for (u32 i = 0; i <= length; ++i) {
            const bool end = i == length;
            const char c = end ? 0 : text[i];
            if (!end && c == 0) continue;
            // A delimiter closes a piece only when the piece already has a character. Otherwise it
            // falls through and is stored as that piece's first character, which is how the fast
            // path treats it too.
            if (end || (c == delimiter && chars > 0)) {
                if (chars > 0) {
                    if (count < room) {
                        out[chars] = 0;
                        pieces[count].length = chars + 1;
                    }
                    ++count;
                    // Becomes null once the array is full. The loop goes on without writing, so
                    // the count stays complete.
                    out = count < room ? pieces[count].data : nullptr;
                    chars = 0;
                }
                continue;
            }
            // Characters beyond the limit are skipped, but the scan continues to the next
            // delimiter, so a long piece is cut and its tail does not become a piece of its own.
            if (chars < 255) {
                if (out) out[chars] = c;
                ++chars;
            }
        }
        return count;
    }
    // For "a,,b" the first search finds the comma at 1 and gives "a". The next piece starts at 2
    // on a comma, so the search begins at 3, finds nothing, and the rest ",b" is the second piece.
    u32 start = 0;
    while (start < length) {
        // A delimiter that would start a piece is an ordinary character of it.
        const u32 search = start + (text[start] == delimiter ? 1u : 0u);
        const char *found = search < length ? (const char *)memchr(text + search, delimiter, length - search) : nullptr;
        const u32 end = found ? (u32)(found - text) : length;
        if (count < room) {
            const u32 chars = end - start < 255 ? end - start : 255;
            memcpy(pieces[count].data, text + start, chars);
            pieces[count].data[chars] = 0;
            pieces[count].length = chars + 1;
        }
        ++count;
        // Steps over the delimiter. After the last piece `end` equals `length`, so `start` passes
        // it and the loop ends without an empty piece, also when the text ends in a delimiter.
        start = end + 1;
    }
    return count;
}

// The same split without copying: each view points into `text`, has no terminator, and holds good
// only while the text stays in place. Zero characters are not dropped here, so a text that may
// contain them has to go through fyr__strip_zero_characters first to split the same way as the
// copying version.
u32 fyr__split_text_views(const char *text, u32 length, char delimiter, fyr_text_view *pieces, u32 room) {
    u32 count = 0;
    u32 start = 0;
    while (start < length) {
        // A delimiter that would start a piece is an ordinary character of it.
        // (The search starts past the piece's first character either way.)
        const u32 search = start + 1;
        // The bound test keeps the search length from wrapping below zero when a piece starts on
        // the last character.
        const char *found = search < length ? (const char *)memchr(text + search, delimiter, length - search) : nullptr;
        const u32 end = found ? (u32)(found - text) : length;
        if (count < room) pieces[count] = {text + start, end - start < 255 ? end - start : 255};
        ++count;
        start = end + 1;
    }
    return count;
}

// Writes up to `length` characters and no terminator; the return value is the new length. The
// write position never passes the read position, so `out` may be the same buffer as `text`.
u32 fyr__strip_zero_characters(const char *text, u32 length, char *out) {
    u32 kept = 0;
    for (u32 i = 0; i < length; ++i)
        if (text[i] != 0) out[kept++] = text[i];
    return kept;
}

// Makes a C string of a view for the parsers that need a terminator. `out` must have room for 256
// characters. A zero character inside the view is copied too and ends the string early for whoever
// reads it.
const char *fyr__view_text(fyr_text_view view, char *out) {
    const u32 chars = view.length < 255 ? view.length : 255;
    // An empty view may carry a null data pointer, which must not be handed to memcpy even with a
    // length of zero.
    if (chars) memcpy(out, view.data, chars);
    out[chars] = 0;
    return out;
}

namespace {

// The plain decimal forms the writers print ("-12.500000"), read without a
// full conversion: up to 15 digits make a mantissa that a double holds
// exactly, and one division by an exact power of ten rounds once, to the
// same double a full conversion gives. False for any other form.
struct PlainDecimal {
    // The digits with the point left out. "-12.500000" gives mantissa 12500000, fraction_digits 6
    // and negative true, that is -(12500000 / 10^6) = -12.5.
    u64 mantissa;
    u32 fraction_digits;
    bool negative;
};

// Accepts an optional minus, digits and at most one point, and nothing else. A plus sign, a space,
// an exponent or a second point makes it fail, and the caller then turns to a full parser. `out`
// is written only on success.
bool split_plain_decimal(fyr_text_view view, PlainDecimal *out) {
    const char *p = view.data;
    const char *end = p + view.length;
    const bool negative = p < end && *p == '-';
    if (negative) ++p;
    u64 mantissa = 0;
    u32 digits = 0;
    u32 fraction_digits = 0;
    bool point = false;
    for (; p < end; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            // Fifteen digits stay below 10^15, which is less than 2^53, so the mantissa converts
            // to a double without rounding. Leading zeros count towards the limit as well, which
            // merely sends such a text to the full parser.
            if (++digits > 15) return false;
            mantissa = mantissa * 10 + (u64)(c - '0');
            if (point) ++fraction_digits;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    // Rejects the empty text, "-" and ".", which pass the loop without giving a number.
    if (digits == 0) return false;
    *out = {mantissa, fraction_digits, negative};
    return true;
}

bool parse_plain_decimal(fyr_text_view view, double *out) {
    static const double kPowersOfTen[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    PlainDecimal d;
    if (!split_plain_decimal(view, &d)) return false;
    // fraction_digits is at most 15 because each fraction digit is also counted as a digit, so the
    // index stays inside the sixteen powers. The sign is applied after the division, so "-0.0"
    // keeps its negative zero.
    const double value = (double)d.mantissa / kPowersOfTen[d.fraction_digits];
    *out = d.negative ? -value : value;
    return true;
}

// The same straight to a float, as strtof rounds: a mantissa below 2^24 and
// a power of ten up to 1e10 are exact floats, and one division rounds once.
bool parse_plain_decimal_f32(fyr_text_view view, f32 *out) {
    static const f32 kPowersOfTen[11] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    PlainDecimal d;
    // "12.500000" passes with mantissa 12500000, under the limit 16777216. "0.30000001" has
    // mantissa 30000001, which a float cannot be relied on to hold exactly, so it fails here and
    // the caller uses fyr__parse_f32. The limit itself is let through, being a power of two and so
    // exact.
    if (!split_plain_decimal(view, &d) || d.mantissa > (1u << 24) || d.fraction_digits > 10) return false;
    const f32 value = (f32)d.mantissa / kPowersOfTen[d.fraction_digits];
    *out = d.negative ? -value : value;
    return true;
}

}  // namespace

// Tries three readers, from the cheapest to the most lenient, and has no way to report failure: a
// text that none can read comes out as 0 from atof. A caller that must refuse infinities or NaN
// has to test the result, as parse_graph_node does.
f32 fyr__view_to_f32(fyr_text_view view) {
    double value = 0.0;
    if (parse_plain_decimal(view, &value)) return (f32)value;
    const char *end = view.data + view.length;
    const std::from_chars_result parsed = std::from_chars(view.data, end, value);
    // Both tests are needed. from_chars stops at the first character it cannot use and still
    // reports success, so "1.5 " would leave the pointer short of the end; such a text goes on to
    // atof.
    if (parsed.ec == std::errc() && parsed.ptr == end) return (f32)value;
    char text[256];
    return (f32)atof(fyr__view_text(view, text));
}

namespace {

// The graph type name a graph key stands for (the name itself, or the graph
// an alias names).
const char *canonical_graph_name(const char *key) {
    // Pairs of a name accepted in text and the type name the graph itself carries.
    // fyr__find_item_graph compares the second with the graph it found, so "base_spin" is checked
    // against "base_roll_spin". An accepted name that differs from its graph's type name needs a
    // row here, or its lines are refused.
    static const char *const aliases[][2] = {
        {"global_spin", "global_roll_spin"},
        {"global_overal_scale", "global_overall_scale"},
        {"base_spin", "base_roll_spin"},
        {"variation_spin", "variation_roll_spin"},
        {"overtime_scale", "overtime_width"},
        {"overtime_spin", "overtime_roll_spin"},
        {"overtime_opacity", "overtime_blendfactor"},
        {"overtime_overal_scale", "overtime_overall_scale"},
        {"property_emitter_roll", "transform_roll"},
        {"property_emitter_pitch", "transform_pitch"},
        {"property_emitter_yaw", "transform_yaw"},
        {"keyframe_translate_x", "transform_translate_x"},
        {"keyframe_translate_y", "transform_translate_y"},
        {"keyframe_translate_z", "transform_translate_z"},
    };
    for (const auto &alias : aliases)
        if (strcmp(alias[0], key) == 0) return alias[1];
    return key;
}

// Clamps a handle point into the graph's range.
void clamp_handle(const fyr_graph *graph, f32 *x, f32 *y) {
    // The horizontal and vertical limits both depend on the graph's range kind, so a handle on one
    // graph may be cut where the same point on another is kept.
    fyr_graph_range range = fyr__get_graph_range((u32)graph->range_kind);
    *x = std::clamp(*x, range.x_min, range.x_max);
    *y = std::clamp(*y, range.value_min, range.value_max);
}

}  // namespace

// ---------------------------------------------------------------------------
// Parsers

f32 fyr__text_to_f32(const char *text) {
    // The plain decimal forms the writers print, without the C library's
    // locale machinery; anything else (spaces, signs, hex, words) as atof.
    double value = 0.0;
    // The text must not be null, since its length is taken first. The end pointer is also what
    // proves that the whole text was used.
    const char *end = text + strlen(text);
    const std::from_chars_result parsed = std::from_chars(text, end, value);
    if (parsed.ec == std::errc() && parsed.ptr == end) return (f32)value;
    return (f32)atof(text);
}

// The whole text must be a number. strtoll skips leading spaces, so " 7" is read, while "7 "
// leaves a character behind and fails. On failure `out` is not written, so callers must test the
// result before they use it.
bool fyr__parse_i32(const char *text, i32 *out) {
    if (!text || !text[0]) return false;
    char *end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success. Without this line an
    // earlier ERANGE would make a good number look out of range.
    errno = 0;
    // Read as 64 bits and then checked against the 32-bit limits, because `long` is 32 bits on
    // some platforms and 64 on others.
    long long value = strtoll(text, &end, 10);
    if (end == text || *end != 0 || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return false;
    *out = (i32)value;
    return true;
}

// Takes signed text too, because the formatter prints u32 fields as signed numbers for files. "-1"
// comes back as 4294967295, the same bits that were printed.
bool fyr__parse_u32(const char *text, u32 *out) {
    if (!text || !text[0]) return false;
    char *end = nullptr;
    errno = 0;
    unsigned long long value = strtoull(text, &end, 10);
    if (end == text || *end != 0 || errno == ERANGE) return false;
    // strtoull has already applied the sign in 64 bits, so the value alone does not show whether
    // there was a minus. The text is walked again over the same white space that strtoull skipped
    // (space, and tab through carriage return).
    const char *p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    if (*p == '-') {
        // A negated 32-bit magnitude wraps, as a 32-bit strtoul does.
        unsigned long long magnitude = 0ull - value;
        // "-1" was read as 2^64 - 1, and negating it again gives magnitude 1. "-4294967296" gives
        // 4294967296, which does not fit in 32 bits and is refused.
        if (magnitude > 0xFFFFFFFFull) return false;
        *out = (u32)(0u - (u32)magnitude);
        return true;
    }
    if (value > 0xFFFFFFFFull) return false;
    *out = (u32)value;
    return true;
}

// Hashes use the full 64 bits, so no narrower limit is checked: a number fails only when it
// overflows 64 bits or is not the whole text.
bool fyr__parse_u64(const char *text, u64 *out) {
    if (!text || !text[0]) return false;
    char *end = nullptr;
    errno = 0;
    unsigned long long value = strtoull(text, &end, 10);
    if (end == text || *end != 0 || errno == ERANGE) return false;
    *out = (u64)value;
    return true;
}

// The words "inf" and "nan" are valid for strtof and are returned as such with true, because no
// range error is raised for them. Callers that store the value test it for being finite
// themselves.
bool fyr__parse_f32(const char *text, f32 *out) {
    if (!text || !text[0]) return false;
    char *end = nullptr;
    errno = 0;
    f32 value = strtof(text, &end);
    if (end == text || *end != 0) return false;
    // Too small for a normal float is not an error: the text gives the
    // nearest float below the normal range (the writer prints such values
    // in full). Too large is.
    if (errno == ERANGE && !std::isfinite(value)) return false;
    *out = value;
    return true;
}

// ---------------------------------------------------------------------------
// Typed assigners

u32 fyr__assign_float_property(fyr_effect_descriptor *item, const char *key, f32 value) {
    // A key the table does not know, a key of another kind and an item without the record all
    // return 0 and change nothing. Only a number that is not finite is reported as malformed.
    const KeyEntry *entry = find_key(key);
    if (!item || !entry || entry->kind != kind_f32) return 0;
    // Tested before record_of, which may add a path to the emitter. A bad number must not leave a
    // new path behind.
    if (!std::isfinite(value)) return FYR_LOAD_STATUS_MALFORMED;
    void *record = record_of(item, entry, true);
    if (!record) return 0;
    switch (entry->rule) {
    case rule_non_negative:
        // For example a "loop_length" of -2 is stored as 0.
        if (value < 0.0f) value = 0.0f;
        break;
    case rule_clamp:
        value = std::clamp(value, (f32)entry->low, (f32)entry->high);
        break;
    case rule_zero_means_five:
        // "preview_camera_isometric_scale" is the key under this rule: a 0 in the text is stored
        // as 5, while any other finite number is kept as it is.
        if (value == 0.0f) value = 5.0f;
        break;
    case rule_grid_count:
        value = fyr__grid_count_in_range(value);
        break;
    default:
        break;
    }
    *field_of<f32>(record, entry) = value;
    return 0;
}

// Handles both storage forms of a bool, a whole byte or one bit in a shared word. The kind is
// tested before the record is fetched, so a key of another kind does not create a path.
u32 fyr__assign_bool_property(fyr_effect_descriptor *item, const char *key, bool value) {
    const KeyEntry *entry = find_key(key);
    if (!item || !entry || (entry->kind != kind_flag && entry->kind != kind_u8)) return 0;
    void *record = record_of(item, entry, true);
    if (!record) return 0;
    if (entry->kind == kind_u8) {
        *field_of<u8>(record, entry) = entry->rule == rule_never_isometric ? 0 : (value ? 1 : 0);
        return 0;
    }
    u32 *word = field_of<u32>(record, entry);
    switch (entry->rule) {
    // Turning one order on clears the other, so the last true value wins. Turning one off clears
    // only its own bit; thus "draw_order_by_age=1" followed by "draw_order_by_depth=0" leaves the
    // order by age in force.
    case rule_draw_order_depth:
    case rule_draw_order_age:
        if (value) {
            *word &= ~(FYR_EFFECT_DRAW_ORDER_BY_DEPTH | FYR_EFFECT_DRAW_ORDER_BY_AGE);
            *word |= entry->bit;
        } else {
            *word &= ~entry->bit;
        }
        break;
    // The same exclusion for the two path modes, on the path's flag word: setting one mode drops
    // the other, and clearing one does not select the other.
    case rule_path_mode_origin:
    case rule_path_mode_node:
        if (value) {
            *word &= ~(FYR_PATH_MODE_ORIGIN | FYR_PATH_MODE_NODE);
            *word |= entry->bit;
        } else {
            *word &= ~entry->bit;
        }
        break;
    case rule_add_bit:
        // A false value must not clear the bit, since "animation_flags" may have set it already
        // from the same text.
        if (value) *word |= entry->bit;
        break;
    default:
        if (value)
            *word |= entry->bit;
        else
            *word &= ~entry->bit;
        break;
    }
    return 0;
}

u32 fyr__assign_int_property(fyr_effect_descriptor *item, const char *key, i32 value) {
    const KeyEntry *entry = find_key(key);
    if (!item || !entry || (entry->kind != kind_i32 && entry->kind != kind_u32)) return 0;
    void *record = record_of(item, entry, true);
    // A negative number for an unsigned key is passed on by its 32-bit pattern, -1 as 4294967295.
    // The range rules then see a large value: "layer" with its range 0 to 3 would store 3, and
    // "emission_type" would fall back to its default. Signed keys keep the sign.
    if (record) store_integer(record, entry, entry->kind == kind_u32 && value < 0 ? (i64)(u32)value : (i64)value);
    return 0;
}

u32 fyr__assign_uint_property(fyr_effect_descriptor *item, const char *key, u32 value) {
    const KeyEntry *entry = find_key(key);
    if (!item || !entry || (entry->kind != kind_i32 && entry->kind != kind_u32)) return 0;
    void *record = record_of(item, entry, true);
    // The value is widened without a sign, so for a signed key with an enum range 4294967295
    // counts as too large and gives the default.
    if (record) store_integer(record, entry, (i64)value);
    return 0;
}

// Reads one value by the type the dictionary gives its key, then hands it to the typed assigner,
// which finds the field in the table. The two sources must agree: if the dictionary's type does
// not suit the table's kind, the assigner returns 0 and the field stays as it is.
u32 fyr__assign_property_value(fyr_effect_descriptor *item, const char *key, const char *value) {
    if (!item || !key || !value) return FYR_LOAD_STATUS_MALFORMED;
    fyr_property_dictionary *dict = dictionary();
    const u32 type = dict ? fyr__get_property_type(dict, key) : FYR_INVALID_INDEX;
    // An unknown key is malformed, whereas a known key whose value does not parse returns 0 and
    // leaves the old value in place.
    if (type == FYR_INVALID_INDEX) return FYR_LOAD_STATUS_MALFORMED;
    switch (type) {
    case fyr_data_type_string:
        // The one string that is stored. It is cleaned into a local copy first, and the descriptor
        // is named from that copy and not from the raw text. Other string keys are accepted and
        // ignored.
        if (strcmp(key, "name") == 0) {
            fyr_str64 name;
            fyr__sanitise_item_name(&name, value);
            fyr__set_descriptor_name(item, name.data);
        }
        return 0;
    case fyr_data_type_int: {
        i32 v;
        return fyr__parse_i32(value, &v) ? fyr__assign_int_property(item, key, v) : 0;
    }
    case fyr_data_type_uint: {
        u32 v;
        return fyr__parse_u32(value, &v) ? fyr__assign_uint_property(item, key, v) : 0;
    }
    case fyr_data_type_float: {
        f32 v;
        return fyr__parse_f32(value, &v) ? fyr__assign_float_property(item, key, v) : 0;
    }
    // Bools are read as integers and any non-zero number is true. This is needed because the
    // formatter prints a flag as the value of its bit, so a set flag may read 8 or 32 in the text.
    case fyr_data_type_bool: {
        i32 v;
        return fyr__parse_i32(value, &v) ? fyr__assign_bool_property(item, key, v != 0) : 0;
    }
    case fyr_data_type_uint64: {
        u64 v;
        if (!fyr__parse_u64(value, &v)) return 0;
        const KeyEntry *entry = find_key(key);
        if (entry && entry->kind == kind_u64)
            if (void *record = record_of(item, entry, false)) *field_of<u64>(record, entry) = v;
        return 0;
    }
    default:
        // Graph keys and the other types carry no key line of their own.
        return 0;
    }
}

u32 fyr__assign_property_line(fyr_effect_descriptor *item, const fyr_str256 *pieces, u32 count) {
    // A line needs a key and a value. Pieces after the second are ignored.
    if (count < 2) return FYR_LOAD_STATUS_MALFORMED;
    return fyr__assign_property_value(item, pieces[0].data, pieces[1].data);
}

// The value parsers need terminated text and a view has none, so both parts are copied into local
// buffers, each cut at 255 characters.
u32 fyr__assign_property_view(fyr_effect_descriptor *item, fyr_text_view key, fyr_text_view value) {
    char key_text[256];
    char value_text[256];
    return fyr__assign_property_value(item, fyr__view_text(key, key_text), fyr__view_text(value, value_text));
}

// ---------------------------------------------------------------------------
// Graph lines

fyr_graph *fyr__find_item_graph(fyr_effect_descriptor *item, const char *name, bool attribute_messages) {
    // Finds a graph by name in four steps: the dictionary says whether the name is a graph at all,
    // a prefix for the item's type makes the lookup name, the lookup gives an index, and the graph
    // at that index must carry the expected type name. A failure in any step gives null.
    if (!item || !name || !item->library) return nullptr;
    fyr_property_dictionary *dict = dictionary();
    const u32 type = dict ? fyr__get_property_type(dict, name) : FYR_INVALID_INDEX;
    if (type == FYR_INVALID_INDEX) {
        if (attribute_messages) printf("%s data type was found to be invalid.\n", name);
        return nullptr;
    }
    // A known key that is no graph ends without a message, unlike a name the dictionary does not
    // have when attribute messages are on.
    if (type != fyr_data_type_graph && type != fyr_data_type_transform_graph) return nullptr;

    char lookup[320];
    const char *prefix = "";
    // Only ordinary graphs get a prefix: "base_spin" on a particle emitter is looked up as
    // "emitter_base_spin", on a ribbon emitter as "ribbon_base_spin". An effect's graphs and the
    // transform graphs of any item are looked up by their bare name.
    if (type == fyr_data_type_graph) {
        if (item->type == FYR_DESCRIPTOR_PARTICLE_EMITTER)
            prefix = "emitter_";
        else if (item->type == FYR_DESCRIPTOR_RIBBON_EMITTER)
            prefix = "ribbon_";
    }
    const size_t prefix_length = strlen(prefix);
    // Leaves room for the prefix and the terminator, so a very long name is cut instead of running
    // past the buffer.
    const size_t name_length = std::min(strlen(name), sizeof(lookup) - prefix_length - 1);
    memcpy(lookup, prefix, prefix_length);
    memcpy(lookup + prefix_length, name, name_length);
    lookup[prefix_length + name_length] = 0;
    const u32 index = fyr__find_graph_index(lookup);
    if (index == FYR_INVALID_INDEX) {
        printf(attribute_messages ? "%s property graph index was found to be invalid.\n"
                                  : "%s graph index was found to be invalid.\n",
               lookup);
        return nullptr;
    }

    fyr_effect_library *library = item->library;
    // Transform graphs are kept in a set of their own, apart from the item's other graphs, so the
    // type decides which of the item's two indices is used.
    const u32 set_index = type == fyr_data_type_graph ? item->graph_set_index : item->transform_graph_set_index;
    if (set_index == FYR_INVALID_INDEX || set_index >= library->graph_sets.count) return nullptr;
    fyr_graph_set *set = fyr__get_graph_set(library, set_index);
    // The map's index belongs to the set kind the name's prefix stands for:
    // it must lie in this set and name a graph of the same type.
    if (index >= fyr__get_set_graph_count(set)) return nullptr;
    fyr_graph *graph = fyr__get_set_graph(set, index);
    fyr_str64 stored = fyr__get_graph_name(graph->graph_type);
    // Compares the bare name, not the prefixed one. It catches an index that lies within this set
    // but belongs to a different graph there.
    if (strcmp(stored.data, canonical_graph_name(name)) != 0) return nullptr;
    return graph;
}

namespace {

// Borrows the piece's characters; the piece must outlive the view.
fyr_text_view view_of(const fyr_str256 &piece) { return {piece.data, fyr__str_text_length(&piece)}; }

// The keys a graph attribute line sets; any other key changes nothing.
const char *const kGraphAttributeKeys[FYR_GRAPH_ATTRIBUTE_KEYS] = {
    "easing_type",          "sampling_type",        "oscillator_type",     "oscillator_frequency",
    "oscillator_amplitude", "oscillator_offset_x",  "oscillator_offset_y", "use_bezier_sampling",
    "enable_oscillator",    "multi_node",
};
// The values are positions in kGraphAttributeKeys and in the type array of the cache, so all three
// must keep the same order. Inserting a key in one place only would make a line set the wrong
// attribute.
enum GraphAttributeKey : u32 {
    attribute_easing_type,
    attribute_sampling_type,
    attribute_oscillator_type,
    attribute_oscillator_frequency,
    attribute_oscillator_amplitude,
    attribute_oscillator_offset_x,
    attribute_oscillator_offset_y,
    attribute_use_bezier_sampling,
    attribute_enable_oscillator,
    attribute_multi_node,
};

u32 find_graph_attribute_key(fyr_text_view key) {
    for (u32 k = 0; k < FYR_GRAPH_ATTRIBUTE_KEYS; ++k) {
        const char *name = kGraphAttributeKeys[k];
        // The lengths are compared first, so a key that is merely the beginning of a longer one
        // does not match, and memcmp never reads past the view.
        if (strlen(name) == key.length && memcmp(name, key.data, key.length) == 0) return k;
    }
    return FYR_INVALID_INDEX;
}

// The dictionary's type of an attribute key, looked up once per cache.
u32 graph_attribute_type(const fyr_property_dictionary *dict, u32 k, fyr_graph_line_cache *cache) {
    // Without a cache each call asks the dictionary. With one, the first call fetches the types of
    // all attribute keys and later calls read the array, so a cache must start unfilled and must
    // not be carried over to a different dictionary.
    if (!cache) return fyr__get_property_type(dict, kGraphAttributeKeys[k]);
    if (!cache->attribute_types_filled) {
        for (u32 i = 0; i < FYR_GRAPH_ATTRIBUTE_KEYS; ++i)
            cache->attribute_types[i] = fyr__get_property_type(dict, kGraphAttributeKeys[i]);
        cache->attribute_types_filled = true;
    }
    return cache->attribute_types[k];
}

// A value of one to nine decimal digits, read without the C library; false
// for any other form (which the full parsers then read).
bool parse_short_digits(fyr_text_view value, u32 *out) {
    // Nine digits give at most 999999999, which fits both u32 and i32, so no overflow test is
    // needed in the loop and attribute_i32 may cast the result.
    if (value.length == 0 || value.length > 9) return false;
    u32 v = 0;
    for (u32 i = 0; i < value.length; ++i) {
        const char c = value.data[i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (u32)(c - '0');
    }
    *out = v;
    return true;
}

bool attribute_u32(fyr_text_view value, u32 *out) {
    // The quick reader covers plain numbers. Signs, leading spaces and numbers of ten digits go to
    // fyr__parse_u32, whose rules then decide.
    if (parse_short_digits(value, out)) return true;
    char text[256];
    return fyr__parse_u32(fyr__view_text(value, text), out);
}

bool attribute_i32(fyr_text_view value, i32 *out) {
    u32 digits;
    // A plain digit string cannot be negative, so "1" ends here while "-1" takes the full parser
    // below.
    if (parse_short_digits(value, &digits)) {
        *out = (i32)digits;
        return true;
    }
    char text[256];
    return fyr__parse_i32(fyr__view_text(value, text), out);
}

// Links a float attribute to its field. Null means that the key has no float field, and
// apply_graph_attribute then ignores the piece.
f32 *oscillator_field(fyr_graph *graph, u32 k) {
    switch (k) {
    case attribute_oscillator_frequency:
        return &graph->oscillator_frequency;
    case attribute_oscillator_amplitude:
        return &graph->oscillator_amplitude;
    case attribute_oscillator_offset_x:
        return &graph->oscillator_offset_x;
    case attribute_oscillator_offset_y:
        return &graph->oscillator_offset_y;
    default:
        return nullptr;
    }
}

// Zero plays the same part for the bool attributes: no bit belongs to the key, and the graph's
// flags are left alone.
u32 graph_flag_bit(u32 k) {
    switch (k) {
    case attribute_use_bezier_sampling:
        return FYR_GRAPH_USE_BEZIER_SAMPLING;
    case attribute_enable_oscillator:
        return FYR_GRAPH_ENABLE_OSCILLATOR;
    case attribute_multi_node:
        return FYR_GRAPH_MULTI_NODE;
    default:
        return 0;
    }
}

// One "key=value" piece of a graph attribute line, read by the key's type
// in the dictionary; other pieces, other keys and values that do not parse
// whole change nothing.
u32 apply_graph_attribute(fyr_graph *graph, const fyr_property_dictionary *dict, fyr_text_view piece,
                          fyr_graph_line_cache *cache) {
    fyr_text_view parts[2];
    // The splitter reports all pieces, even beyond the two it stores, so "a=b=c" counts 3 and is
    // ignored. The graph's name at the start of a line has no "=" and counts 1, which is why the
    // callers can pass every piece of the line, the first included.
    if (fyr__split_text_views(piece.data, piece.length, '=', parts, 2) != 2) return 0;
    const u32 k = find_graph_attribute_key(parts[0]);
    if (k == FYR_INVALID_INDEX) return 0;
    const fyr_text_view value = parts[1];
    const u32 type = graph_attribute_type(dict, k, cache);
    if (type == fyr_data_type_uint) {
        u32 v;
        if (!attribute_u32(value, &v)) return 0;
        // Both keys set the same field, so when a line has both, the later one stays. A number
        // above the last known easing becomes linear.
        if (k == attribute_easing_type || k == attribute_sampling_type)
            graph->easing_type = v <= FYR_EASING_OUT_IN_CUBIC ? v : FYR_EASING_LINEAR;
        else if (k == attribute_oscillator_type)
            graph->oscillator_type = v;
    } else if (type == fyr_data_type_float) {
        f32 v;
        char text[256];
        // The quick reader and strtof round alike, so it makes no difference to the stored value
        // which of them took the text.
        if (!parse_plain_decimal_f32(value, &v) && !fyr__parse_f32(fyr__view_text(value, text), &v)) return 0;
        f32 *field = oscillator_field(graph, k);
        if (!field) return 0;
        // "inf" and "nan" reach this point because fyr__parse_f32 accepts them. They are reported
        // as malformed and the field keeps its former value.
        if (!std::isfinite(v)) return FYR_LOAD_STATUS_MALFORMED;
        *field = v;
    } else if (type == fyr_data_type_bool) {
        i32 v;
        if (!attribute_i32(value, &v)) return 0;
        const u32 bit = graph_flag_bit(k);
        if (!bit) return 0;
        if (v)
            graph->flags |= bit;
        else
            graph->flags &= ~bit;
    }
    return 0;
}

}  // namespace

// Applies a whole attribute line, whose first piece names the graph. If the item has no such
// graph, nothing is applied and the line is malformed.
u32 fyr__assign_graph_property(fyr_effect_descriptor *item, const fyr_str256 *pieces, u32 count) {
    if (!item || count < 1) return FYR_LOAD_STATUS_MALFORMED;
    fyr_graph *graph = fyr__find_item_graph(item, pieces[0].data, true);
    if (!graph) return FYR_LOAD_STATUS_MALFORMED;
    fyr_property_dictionary *dict = dictionary();
    u32 status = 0;
    // The statuses are joined, so one bad piece marks the line but does not stop the pieces after
    // it from being applied.
    for (u32 i = 0; i < count; ++i) status |= apply_graph_attribute(graph, dict, view_of(pieces[i]), nullptr);
    // Called once after the last piece, so that it works with all oscillator settings of the line,
    // in whatever order they came.
    fyr__set_graph_oscillator_data(graph);
    return status;
}

u32 fyr__assign_graph_property_views(fyr_effect_descriptor *item, const fyr_text_view *pieces, u32 count,
                                     fyr_graph_line_cache *cache) {
    // Follows the same steps as fyr__assign_graph_property on views, and passes the caller's cache
    // down so that many lines share one lookup of the attribute types.
    if (!item || count < 1) return FYR_LOAD_STATUS_MALFORMED;
    char name[256];
    fyr_graph *graph = fyr__find_item_graph(item, fyr__view_text(pieces[0], name), true);
    if (!graph) return FYR_LOAD_STATUS_MALFORMED;
    fyr_property_dictionary *dict = dictionary();
    u32 status = 0;
    for (u32 i = 0; i < count; ++i) status |= apply_graph_attribute(graph, dict, pieces[i], cache);
    fyr__set_graph_oscillator_data(graph);
    return status;
}

namespace {

// The graph a node line names, through the cache of the last name read.
fyr_graph *find_node_line_graph(fyr_effect_descriptor *item, fyr_text_view name, fyr_graph_line_cache *cache) {
    // Consecutive node lines usually name the same graph, and this saves the dictionary and name
    // lookups for them. The stored length includes the terminator, hence the + 1. A failed lookup
    // is remembered with a null graph and so never counts as a hit. The cache holds a bare pointer
    // and must not be used after the graph has moved or been freed.
    if (cache && cache->item == item && cache->graph && cache->name.length == name.length + 1 &&
        memcmp(cache->name.data, name.data, name.length) == 0)
        return cache->graph;
    char text[256];
    fyr__view_text(name, text);
    fyr_graph *graph = fyr__find_item_graph(item, text, false);
    if (cache) {
        cache->item = item;
        cache->graph = graph;
        const u32 chars = (u32)strlen(text);
        memcpy(cache->name.data, text, chars + 1);
        cache->name.length = chars + 1;
    }
    return graph;
}

// The node a line gives, clamped to the graph's range; false when a number
// is not finite.
bool parse_graph_node(const fyr_graph *graph, const fyr_text_view *pieces, fyr_graph_node *node) {
    // Piece 0 is the graph's name and piece 3 the curve flag; the other six are numbers. The
    // caller must have checked that there are at least eight pieces.
    f32 numbers[6];
    const u32 number_pieces[6] = {1, 2, 4, 5, 6, 7};  // frame, value, left x, left y, right x, right y
    for (u32 i = 0; i < 6; ++i) {
        numbers[i] = fyr__view_to_f32(pieces[number_pieces[i]]);
        // Stops before the node is touched, so a line with an infinite or NaN number gives no
        // half-filled node.
        if (!std::isfinite(numbers[i])) return false;
    }
    // Clears the fields no piece supplies, among them the position index and the id that the
    // caller may set afterwards.
    memset(node, 0, sizeof(*node));
    node->frame = numbers[0];
    node->value = numbers[1];
    node->left_x = numbers[2];
    node->left_y = numbers[3];
    node->right_x = numbers[4];
    node->right_y = numbers[5];
    const fyr_text_view flag = pieces[3];
    bool curve = false;
    // A single digit is decided without the C library. Longer forms go through atol, so "10" is a
    // curve and a word that is no number is not.
    if (flag.length == 1 && flag.data[0] >= '0' && flag.data[0] <= '9') {
        curve = flag.data[0] != '0';
    } else {
        char text[256];
        curve = atol(fyr__view_text(flag, text)) != 0;
    }
    node->flags = curve ? FYR_GRAPH_NODE_LOADED_CURVE : 0;
    fyr__clamp_graph_node(graph, node);
    clamp_handle(graph, &node->left_x, &node->left_y);
    clamp_handle(graph, &node->right_x, &node->right_y);
    return true;
}

}  // namespace

// Reads one node line: name, frame, value, curve flag and two handle points. With `deferred` set
// the node is only appended and kept in frame order, and fyr__finish_loaded_graphs must be called
// for the item afterwards.
u32 fyr__read_graph_node_views(fyr_effect_descriptor *item, const fyr_text_view *pieces, u32 count, bool deferred,
                               fyr_graph_line_cache *cache) {
    if (!item || count < 8) return FYR_LOAD_STATUS_MALFORMED;
    // Items that are neither an effect nor an emitter cannot take node lines.
    if (item->type != FYR_DESCRIPTOR_EFFECT && !fyr__is_emitter(item)) return FYR_LOAD_STATUS_MALFORMED;
    fyr_graph *graph = find_node_line_graph(item, pieces[0], cache);
    if (!graph) return FYR_LOAD_STATUS_MALFORMED;
    fyr_graph_node node;
    if (!parse_graph_node(graph, pieces, &node)) return FYR_LOAD_STATUS_MALFORMED;

    const u32 nodes = fyr__get_graph_node_count(graph);
    // The direct way leaves ordering and duplicates to fyr__add_graph_node; only the limit on
    // nodes is checked here.
    if (!deferred) {
        if (nodes >= FYR_MAX_LOADED_GRAPH_NODES) return FYR_LOAD_STATUS_MALFORMED;
        fyr__add_graph_node(graph, &node);
        return 0;
    }
    // Kept sorted as the nodes come; handles and position indices follow
    // once the item ends (fyr__finish_loaded_graphs). The result is what
    // adding each node with fyr__add_graph_node gives: a node at the frame
    // of one already read is dropped, and the text is flagged for it, since
    // no writer puts two nodes of a graph at one frame.
    const bool in_order = nodes == 0 || node.frame > fyr__get_graph_node(graph, nodes - 1)->frame;
    // The list is sorted, so a frame above the last one is above all of them and needs no search.
    // With nodes at 0 and 10, a node at 20 is simply appended; one at 5 is compared with each
    // node, appended and sorted into place; another at 10 is refused.
    if (!in_order) {
        for (u32 i = 0; i < nodes; ++i)
            if (fyr__get_graph_node(graph, i)->frame == node.frame) return FYR_LOAD_STATUS_MALFORMED;
    }
    if (nodes >= FYR_MAX_LOADED_GRAPH_NODES) return FYR_LOAD_STATUS_MALFORMED;
    // A provisional index that is right while nodes come in order. After a sort it may be out of
    // step until the graph is reindexed at the end of the item.
    node.position_index = nodes;
    node.node_id = graph->next_node_id;
    if (!fyr__bucket_array_push_back<fyr_graph_node>(&graph->nodes, node)) return 0;
    // The counter moves on only after the node is stored, so an id is not used up by a node that
    // did not get in.
    ++graph->next_node_id;
    if (!in_order) fyr__sort_graph_nodes(graph);
    return 0;
}

u32 fyr__read_graph_node_line(fyr_effect_descriptor *item, const fyr_str256 *pieces, u32 count, bool deferred,
                              fyr_graph_line_cache *cache) {
    if (!item || count < 8) return FYR_LOAD_STATUS_MALFORMED;
    // Eight pieces make a full node; extra ones are ignored. The views borrow from `pieces` for
    // the length of this call.
    fyr_text_view views[8];
    for (u32 i = 0; i < 8; ++i) views[i] = view_of(pieces[i]);
    return fyr__read_graph_node_views(item, views, 8, deferred, cache);
}

u32 fyr__assign_graph_node_property(fyr_effect_descriptor *item, const fyr_str256 *pieces, u32 count) {
    // Adds the node at once and not deferred, so each line leaves the graph complete.
    return fyr__read_graph_node_line(item, pieces, count, false);
}

// The closing step for nodes read with `deferred` set, run once per item after its last node line.
// It goes through both of the item's graph sets and reindexes each graph that has nodes.
void fyr__finish_loaded_graphs(fyr_effect_descriptor *item) {
    if (!item || !item->library) return;
    const u32 sets[2] = {item->graph_set_index, item->transform_graph_set_index};
    for (u32 s : sets) {
        // An item may have only one of the two sets, or neither.
        if (s == FYR_INVALID_INDEX || s >= item->library->graph_sets.count) continue;
        fyr_graph_set *set = fyr__get_graph_set(item->library, s);
        for (u32 g = 0; g < fyr__get_set_graph_count(set); ++g) {
            fyr_graph *graph = fyr__get_set_graph(set, g);
            if (fyr__get_graph_node_count(graph)) fyr__reindex_graph_nodes(graph);
        }
    }
}

// ---------------------------------------------------------------------------
// Values as text

bool fyr__format_property_value(fyr_effect_descriptor *item, const char *key, fyr_key_text_mode mode,
                                fyr_str256 *out) {
    // Cleared first, so a false result leaves an empty string and not the text of an earlier key.
    fyr__str_set(out, "");
    const KeyEntry *entry = find_key(key);
    if (!item || !entry) return false;
    // Passes false for `create`: an emitter without a path has no path values to print, and asking
    // for them must not give it one.
    void *record = record_of(item, entry, false);
    if (!record) return false;
    const bool history = mode == fyr_key_text_history;
    switch (entry->kind) {
    case kind_name:
        fyr__str_setf(out, "%s", item->name.data);
        break;
    case kind_f32: {
        char text[FYR_TEXT_FLOAT_SIZE];
        fyr__format_text_float(*field_of<f32>(record, entry), text, sizeof(text));
        fyr__str_set(out, text);
        break;
    }
    case kind_u32: {
        u32 value = *field_of<u32>(record, entry);
        // In history text the flag word is reduced to the refresh bit, while the file form keeps
        // the whole word.
        if (history && entry->rule == rule_flags_plus_refresh) value &= FYR_ANIMATION_REFRESH;
        // History shows the number unsigned, the file form prints the same bits signed. 4294967295
        // becomes "-1" in the file, which fyr__parse_u32 turns back into 4294967295.
        if (history)
            fyr__str_setf(out, "%u", value);
        else
            fyr__str_setf(out, "%i", (i32)value);
        break;
    }
    case kind_i32:
        fyr__str_setf(out, "%i", *field_of<i32>(record, entry));
        break;
    case kind_u64:
        fyr__str_setf(out, "%llu", (unsigned long long)*field_of<u64>(record, entry));
        break;
    case kind_u8: {
        const u8 value = *field_of<u8>(record, entry);
        // History shows the byte as it stands. The file form is a constant 0, in line with the
        // assigner, which stores 0 for any value it reads.
        if (entry->rule == rule_never_isometric)
            fyr__str_setf(out, "%i", history ? (i32)value : 0);
        else
            fyr__str_setf(out, "%i", value ? 1 : 0);
        break;
    }
    case kind_flag:
        // Prints the masked bit, not 1: a set flag with bit 0x8 gives "8", a cleared one "0". The
        // bool reader accepts any non-zero number, so the value survives a round trip.
        fyr__str_setf(out, "%i", (i32)(*field_of<u32>(record, entry) & entry->bit));
        break;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Writer key orders

namespace {

// A name in these lists must also be in kKeys, or fyr__format_property_value returns false for it.
// The order of the two exclusive draw orders does not matter on reading back, because a 0 clears
// only its own bit.
const char *const kEffectKeys[] = {
    "draw_order_by_age", "draw_order_by_depth", "guaranteed_draw_order", "include_in_sprite_data_export",
    "sort_passes",       "noise_base_offset_range", "loop_length",      "warmup_time",
    "emitter_handle_x",  "emitter_handle_y",    "emitter_handle_z",      "global_uniform_size",
};

// "loop", "seamless" and "export_with_transparency" are left out: their bits are part of
// "animation_flags", which carries them in the file form. The list spans two records, the
// animation settings and the sprite data settings.
const char *const kEffectSettingsKeys[] = {
    "frames",
    "export_frame_count",
    "current_frame",
    "frame_offset",
    "extra_frames_count",
    "position_x",
    "position_y",
    "position_z",
    "animation_offset_into_camera",
    "frame_width",
    "frame_height",
    "animation_flags",
    "animation_view_mode",
    "seed",
    "zoom",
    "scale",
    "playback_speed",
    "color_option",
    "export_option",
    "camera_position_x",
    "camera_position_y",
    "camera_position_z",
    "camera_fov",
    "camera_hide_floor",
    "camera_floor_height",
    "camera_pitch",
    "camera_yaw",
    "camera_isometric_scale",
    "camera_isometric",
    "sprite_data_seed",
    "sprite_data_flags",
    "sprite_data_frames",
    "sprite_data_frame_offset",
    "sprite_data_extra_frames_count",
    "sprite_data_playback_speed",
    "sprite_data_recording_frame_rate",
};

const char *const kPreviewCameraKeys[] = {
    "preview_camera_position_x",       "preview_camera_position_y", "preview_camera_position_z",
    "preview_camera_fov",              "preview_camera_hide_floor", "preview_camera_floor_height",
    "preview_camera_pitch",            "preview_camera_yaw",        "preview_camera_isometric_scale",
    "preview_camera_isometric",        "preview_effect_z_offset",   "preview_camera_speed",
    "preview_attach_effect_to_camera", "preview_camera_view_mode",
};

// The keys come from several records (descriptor, properties, emitter settings, GPU data and graph
// set). The caller need not know which, since record_of finds the record for each key.
const char *const kEmitterKeys[] = {
    "image_play_once",
    "image_reverse_animation",
    "image_animate",
    "image_random_start_frame",
    "spawn_location_source",
    "use_color_hint",
    "relative_position",
    "run_on_gpu",
    "single",
    "spawn_on_grid",
    "grid_spawn_clockwise",
    "fill_area",
    "grid_spawn_random",
    "emitter_handle_auto_center",
    "random_color",
    "exclude_from_global_hue",
    "image_hash",
    "image_start_frame",
    "image_end_frame",
    "image_frame_rate",
    "paired_emitter_hash",
    "spawn_amount",
    "spawn_amount_variation",
    "emission_type",
    "emission_direction",
    "noise_algorithm",
    "grid_rows",
    "grid_columns",
    "grid_depth",
    "delay_spawning",
    "loop_length",
    "emitter_handle_x",
    "emitter_handle_y",
    "emitter_handle_z",
    "single_shot_limit",
    "layer",
    "image_handle_x",
    "image_handle_y",
    "end_behaviour",
    "angle_setting",
    "angle_offset",
    "angle_offset_pitch",
    "angle_offset_yaw",
    "billboard_option",
    "vector_align_type",
    "relative_angle",
    "match_amount_to_grid_points",
    "wrap_single_sprite",
    "area_open_ends",
    "edge_traversal",
    "base_uniform_size",
    "lifetime_uniform_size",
    "use_spawn_ratio",
    "alt_velocity_lifetime_sampling",
    "alt_color_lifetime_sampling",
    "alt_size_lifetime_sampling",
    "use_path_as_trajectory",
    "color_interpolation_mode",
};

// Keys that record_of refuses for a ribbon emitter, such as "emission_direction", "image_handle_x"
// and "angle_offset", are absent here, and the keys of the ribbon settings take their place.
const char *const kRibbonKeys[] = {
    "image_play_once",
    "image_reverse_animation",
    "image_animate",
    "image_random_start_frame",
    "relative_position",
    "single",
    "spawn_on_grid",
    "grid_spawn_clockwise",
    "fill_area",
    "grid_spawn_random",
    "emitter_handle_auto_center",
    "spawn_location_source",
    "image_hash",
    "image_start_frame",
    "image_end_frame",
    "image_frame_rate",
    "paired_emitter_hash",
    "spawn_amount",
    "spawn_amount_variation",
    "emission_type",
    "delay_spawning",
    "loop_length",
    "emitter_handle_x",
    "emitter_handle_y",
    "emitter_handle_z",
    "single_shot_limit",
    "layer",
    "ribbon_segment_count",
    "ribbon_shader_type",
    "ribbon_fixed_angle_normal_x",
    "ribbon_fixed_angle_normal_y",
    "ribbon_fixed_angle_normal_z",
    "static_ribbon",
    "color_interpolation_mode",
};

// These have values only for an emitter that already has a path; for others the formatter returns
// false on each of them.
const char *const kPathKeys[] = {
    "path_mode_origin",      "path_mode_node",        "path_extrusion_type",          "path_rotation_range",
    "path_rotation_pitch",   "path_rotation_yaw",     "path_rotation_lifetime",       "maximum_active_paths",
    "maximum_path_cycles",   "path_node_count",       "path_rotation_stagger",        "path_rotation_range_yaw_only",
    "path_reverse_direction", "path_handle_x",        "path_handle_y",                "path_handle_z",
};

// Takes the array by reference so that its length comes from its type. The count therefore follows
// the list when a key is added. `count` may be null when only the list is wanted.
template <size_t N> const char *const *key_list(const char *const (&keys)[N], u32 *count) {
    if (count) *count = (u32)N;
    return keys;
}

}  // namespace

// This and the functions below return arrays with static storage, which the caller must not free.
// The lists have no end marker, so the count is needed to walk them.
const char *const *fyr__effect_property_keys(u32 *count) { return key_list(kEffectKeys, count); }
const char *const *fyr__effect_settings_keys(u32 *count) { return key_list(kEffectSettingsKeys, count); }
const char *const *fyr__preview_camera_keys(u32 *count) { return key_list(kPreviewCameraKeys, count); }
const char *const *fyr__emitter_property_keys(u32 *count) { return key_list(kEmitterKeys, count); }
const char *const *fyr__ribbon_property_keys(u32 *count) { return key_list(kRibbonKeys, count); }
const char *const *fyr__path_property_keys(u32 *count) { return key_list(kPathKeys, count); }
