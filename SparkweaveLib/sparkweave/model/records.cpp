// Per-descriptor records: defaults, allocation with free lists, emission
// paths and their point arrays, derived and runtime flags, colour ramp words
// and paired-emitter marks.
#include "sparkweave/model/records.h"

#include <cstddef>
#include <cstring>

#include <xxhash.h>

#include "sparkweave/core/storage_map.h"
#include "sparkweave/model/graph_types.h"
#include "sparkweave/model/graphs.h"
#include "sparkweave/model/library.h"

// ---------------------------------------------------------------------------
// Defaults

void fyr__init_emitter_settings(fyr_emitter_settings *settings) {
    // All six fields are assigned here, so this initialiser needs no zero fill. A field added to
    // the struct must get its default here too, or it is left unset.
    settings->vector_align_type = 0;
    settings->angle_setting = 194;
    settings->emission_direction = FYR_EMISSION_DIRECTION_OUTWARDS;
    settings->noise_algorithm = FYR_NOISE_NONE;
    settings->end_behaviour = FYR_END_BEHAVIOUR_LOOP;
    settings->animation_manager_slot = -1;
}

// The clear comes first, so everything except the normal starts at zero, the applied segment count
// and animation_manager_slot included. The fixed-angle normal ends up as the unit vector (0, 1,
// 0).
void fyr__init_ribbon_settings(fyr_ribbon_settings *settings) {
    memset(settings, 0, sizeof(*settings));
    settings->ribbon_fixed_angle_normal_y = 1.0f;
}

// The zero fill makes the emission type Point, the paired hash 0 and the single shot limit 0,
// which means without end.
void fyr__init_emitter_properties(fyr_emitter_properties *properties) {
    memset(properties, 0, sizeof(*properties));
    properties->spawn_amount = 1;
}

f32 fyr__grid_count_in_range(f32 count) {
    // The test is a negated >= because a comparison with NaN is false. Writing it as count < 0
    // would let NaN through to the line below, which would turn it into the maximum.
    if (!(count >= 0.0f)) return 0.0f;  // negative or not a number
    // 2.5 comes back as 2.5, while 12000000 and positive infinity both come back as 9999999.
    return count < FYR_MAX_GRID_POINTS ? count : FYR_MAX_GRID_POINTS;
}

void fyr__set_emitter_grid_counts(fyr_emitter_properties *properties, f32 rows, f32 columns, f32 depth) {
    properties->grid_rows = fyr__grid_count_in_range(rows);
    properties->grid_columns = fyr__grid_count_in_range(columns);
    properties->grid_depth = fyr__grid_count_in_range(depth);
}

// The angles are in radians: a pitch of -30 degrees, a yaw of -90 degrees and a field of view of
// 60 degrees. Only the view mode differs between callers: fyr__add_preview_camera passes 0 and
// fyr__add_preview_camera_settings passes 1.
void fyr__init_camera_settings(CameraSettings *camera, i32 view_mode) {
    memset(camera, 0, sizeof(*camera));
    camera->position_x = 0.0f;
    camera->position_y = 3.5f;
    camera->position_z = 7.5f;
    camera->pitch = -0.5235988f;
    camera->yaw = -1.5707964f;
    camera->fov = 1.0471976f;
    camera->floor_height = -10.0f;
    camera->isometric_scale = 5.0f;
    camera->view_mode = view_mode;
    camera->effect_z_offset = 5.0f;
    camera->camera_speed = 6.0f;
}

void fyr__init_sprite_data_settings(fyr_sprite_data_settings *settings) {
    memset(settings, 0, sizeof(*settings));
    settings->frames = 32;
    settings->frames_after_compression = 32;
    settings->flags = FYR_DEFAULT_SPRITE_DATA_FLAGS;
    settings->playback_speed = 1.0f;
    settings->recording_frame_rate = 60.0f;
}

// The camera fields repeat the values of fyr__init_camera_settings, so a change to one set of
// defaults has to be made in the other to keep the two views alike.
void fyr__init_animation_settings(fyr_animation_settings *settings) {
    memset(settings, 0, sizeof(*settings));
    settings->frame_width = 256.0f;
    settings->frame_height = 256.0f;
    settings->zoom = 1.0f;
    settings->frames = 32;
    settings->current_frame = 1;
    settings->animation_flags = FYR_DEFAULT_ANIMATION_FLAGS;
    settings->animation_view_mode = 1;
    settings->playback_speed = 1.0f;
    // This is a precomputed distance: 3.5 squared is 12.25, 7.5 squared is 56.25, and the root of
    // their sum is about 8.2765. It must be worked out again if the default position below
    // changes.
    settings->animation_offset_into_camera = 8.2764726f;  // |(0, 3.5, 7.5)| = sqrt(68.5)
    settings->camera_position_y = 3.5f;
    settings->camera_position_z = 7.5f;
    settings->camera_pitch = -0.5235988f;
    settings->camera_yaw = -1.5707964f;
    settings->camera_fov = 1.0471976f;
    settings->camera_floor_height = -10.0f;
    settings->camera_isometric_scale = 5.0f;
    settings->scale = 1.0f;
}

// ---------------------------------------------------------------------------
// Getters

fyr_emitter_settings *fyr__get_emitter_settings(fyr_effect_descriptor *descriptor) {
    // Only the "none" index is caught. Any other index is used as it stands, so a descriptor must
    // not keep one that lies past the end of the array.
    if (descriptor->settings_index == FYR_INVALID_INDEX) return nullptr;
    return fyr__vector_at<fyr_emitter_settings>(&descriptor->library->emitter_settings, descriptor->settings_index);
}

// Calling this for a descriptor without ribbon settings would index the array with -1, so callers
// check the descriptor type first.
fyr_ribbon_settings *fyr__get_ribbon_settings(fyr_effect_descriptor *descriptor) {
    return fyr__vector_at<fyr_ribbon_settings>(&descriptor->library->ribbon_settings, descriptor->settings_index);
}

fyr_emitter_properties *fyr__get_emitter_properties(fyr_effect_descriptor *descriptor) {
    if (descriptor->properties_index == FYR_INVALID_INDEX) return nullptr;
    return fyr__vector_at<fyr_emitter_properties>(&descriptor->library->emitter_properties,
                                                  descriptor->properties_index);
}

fyr_emitter_gpu_data *fyr__get_emitter_gpu_data(fyr_effect_descriptor *descriptor) {
    // fyr__flag_inputs and fyr__update_emitter_color_ramp_index compare the index with the array
    // count before they call this, and so do not rely on the null result.
    if (descriptor->gpu_data_index == FYR_INVALID_INDEX) return nullptr;
    return fyr__vector_at<fyr_emitter_gpu_data>(&descriptor->library->emitter_gpu_data, descriptor->gpu_data_index);
}

fyr_emitter_path *fyr__get_library_emitter_path(fyr_effect_library *library, u32 index) {
    return fyr__bucket_array_at<fyr_emitter_path>(&library->emitter_paths, index);
}

fyr_emitter_path *fyr__get_emitter_path(fyr_effect_descriptor *descriptor) {
    if (descriptor->emitter_path_index == FYR_INVALID_INDEX) return nullptr;
    return fyr__get_library_emitter_path(descriptor->library, descriptor->emitter_path_index);
}

CameraSettings *fyr__get_preview_camera_settings(fyr_effect_descriptor *descriptor) {
    return fyr__vector_at<CameraSettings>(&descriptor->library->camera_settings, descriptor->camera_settings_index);
}

fyr_animation_settings *fyr__get_animation_settings(fyr_effect_descriptor *descriptor) {
    return fyr__vector_at<fyr_animation_settings>(&descriptor->library->animation_settings,
                                                  descriptor->animation_settings_index);
}

fyr_sprite_data_settings *fyr__get_sprite_data_settings(fyr_effect_descriptor *descriptor) {
    return fyr__vector_at<fyr_sprite_data_settings>(&descriptor->library->sprite_data_settings,
                                                    descriptor->sprite_data_settings_index);
}

fyr_emitter_gpu_data *fyr_GetEmitterGpuData(fyr_effect_library *library) {
    return fyr__vector_data<fyr_emitter_gpu_data>(&library->emitter_gpu_data);
}

u64 fyr_GetEmitterGpuDataSize(fyr_effect_library *library) {
    // The count is widened before the multiplication, so the product is 64 bits wide whatever the
    // platform's size type: 134217728 records give 4294967296 bytes instead of wrapping to 0.
    return (u64)library->emitter_gpu_data.count * sizeof(fyr_emitter_gpu_data);
}

// ---------------------------------------------------------------------------
// Allocation

// Pops the last freed index, or FYR_INVALID_INDEX when the list is empty.
static u32 fyr__pop_free_index(fyr_vector *free_list) {
    if (free_list->count == 0) return FYR_INVALID_INDEX;
    // The count drops first and then serves as the index of the removed element. With the list {3,
    // 7} the count goes from 2 to 1 and element 1, the value 7, is handed out.
    free_list->count--;
    return fyr__vector_data<u32>(free_list)[free_list->count];
}

// Appends a record; its index, or FYR_INVALID_INDEX when memory runs out.
template <class T> static u32 fyr__append_record(fyr_vector *array, const T &record) {
    // The index is read before the push, because the push raises the count. With 5 records stored,
    // the new one gets index 5.
    u32 index = array->count;
    if (!fyr__vector_push_back<T>(array, record)) return FYR_INVALID_INDEX;
    return index;
}

// Despite the name, the index refers to the emitter_settings array, which effects and particle
// emitters share. A caller that needs known contents has to initialise the record, since a reused
// one still holds its former values.
u32 fyr__allocate_effect_attributes(fyr_effect_library *library) {
    u32 index = fyr__pop_free_index(&library->free_emitter_settings);
    if (index != FYR_INVALID_INDEX) return index;
    // An all-zero record is not the same as the defaults of fyr__init_emitter_settings: its
    // direction is inwards instead of outwards and its animation manager slot is 0 instead of -1.
    fyr_emitter_settings record = {};
    return fyr__append_record(&library->emitter_settings, record);
}

// Despite the name, the index refers to the ribbon_settings array. The defaults are written only
// to a newly appended record, not to one taken from the free list.
u32 fyr__allocate_emitter_attributes(fyr_effect_library *library) {
    u32 index = fyr__pop_free_index(&library->free_ribbon_settings);
    if (index != FYR_INVALID_INDEX) return index;
    fyr_ribbon_settings record;
    fyr__init_ribbon_settings(&record);
    return fyr__append_record(&library->ribbon_settings, record);
}

u32 fyr__allocate_emitter_properties(fyr_effect_library *library) {
    u32 index = fyr__pop_free_index(&library->free_emitter_properties);
    if (index != FYR_INVALID_INDEX) return index;
    fyr_emitter_properties record;
    fyr__init_emitter_properties(&record);
    return fyr__append_record(&library->emitter_properties, record);
}

// Reusing an index leaves the array's length and every other descriptor's index unchanged. The
// reused record keeps its old image handle, ramp word and carried value until the caller
// overwrites them.
u32 fyr__allocate_emitter_gpu_data(fyr_effect_library *library) {
    u32 index = fyr__pop_free_index(&library->free_gpu_data);
    if (index != FYR_INVALID_INDEX) return index;
    fyr_emitter_gpu_data record = {};
    return fyr__append_record(&library->emitter_gpu_data, record);
}

// No descriptor is touched here, so the caller has to store the returned index itself.
u32 fyr__add_preview_camera(fyr_effect_library *library) {
    CameraSettings camera;
    fyr__init_camera_settings(&camera, 0);
    return fyr__append_record(&library->camera_settings, camera);
}

u32 fyr__add_preview_camera_settings(fyr_effect_library *library, fyr_effect_descriptor *descriptor) {
    CameraSettings camera;
    fyr__init_camera_settings(&camera, 1);
    u32 index = fyr__append_record(&library->camera_settings, camera);
    // The index is stored even when the append failed. fyr__get_preview_camera_settings does not
    // check for -1, so callers must test the returned index before using the getter. The same
    // holds for the sprite data and animation versions below.
    descriptor->camera_settings_index = index;
    return index;
}

u32 fyr__add_sprite_data_settings(fyr_effect_library *library, fyr_effect_descriptor *descriptor) {
    fyr_sprite_data_settings settings;
    fyr__init_sprite_data_settings(&settings);
    u32 index = fyr__append_record(&library->sprite_data_settings, settings);
    descriptor->sprite_data_settings_index = index;
    return index;
}

u32 fyr__add_animation_settings(fyr_effect_library *library, fyr_effect_descriptor *descriptor) {
    fyr_animation_settings settings;
    fyr__init_animation_settings(&settings);
    u32 index = fyr__append_record(&library->animation_settings, settings);
    descriptor->animation_settings_index = index;
    return index;
}

// ---------------------------------------------------------------------------
// Paths

void fyr__init_emitter_path(fyr_emitter_path *path) {
    memset(path, 0, sizeof(*path));
    // The reset must follow the zero fill, which would otherwise wipe the empty state it sets up.
    // A path that already owns nodes or points has to go through fyr__free_emitter_path first, or
    // their memory is lost.
    fyr__soa_buffer_reset(&path->points);
}

// A new path record at the end of the library's path array (zeroed, point
// buffer reset, empty node list); FYR_INVALID_INDEX when memory runs out.
static u32 fyr__push_emitter_path(fyr_effect_library *library) {
    // A bucket capacity of zero marks an array that has not been set up yet, so the first path
    // added to a library does it.
    if (library->emitter_paths.bucket_capacity == 0) fyr__bucket_array_init(&library->emitter_paths, 8);
    fyr_emitter_path zero;
    fyr__init_emitter_path(&zero);
    fyr_emitter_path *path = fyr__bucket_array_push_back<fyr_emitter_path>(&library->emitter_paths, zero);
    if (!path) return FYR_INVALID_INDEX;
    // The two limits are set on the stored copy, not on the local template, so a path that only
    // went through fyr__init_emitter_path has 0 for both.
    path->maximum_active_paths = 1;
    path->maximum_path_cycles = 1;
    return library->emitter_paths.count - 1;
}

// Replaces the node list with the 32 default nodes (0, 0.25 i, 0).
static bool fyr__set_default_path_nodes(fyr_emitter_path *path) {
    // Space is reserved before anything is written, and the counts are set only once all nodes are
    // filled in. A failed reserve therefore leaves the path's former list and counts as they were.
    if (!fyr__vector_reserve<fyr_path_node>(&path->nodes, FYR_DEFAULT_PATH_NODE_COUNT)) return false;
    fyr_path_node *nodes = fyr__vector_data<fyr_path_node>(&path->nodes);
    for (u32 i = 0; i < FYR_DEFAULT_PATH_NODE_COUNT; ++i) {
        nodes[i].x = 0.0f;
        // The nodes form a straight line up the y axis, from 0 for the first to 31 x 0.25 = 7.75
        // for the last.
        nodes[i].y = FYR_DEFAULT_PATH_NODE_SPACING * (f32)i;
        nodes[i].z = 0.0f;
    }
    path->nodes.count = FYR_DEFAULT_PATH_NODE_COUNT;
    path->path_node_count = FYR_DEFAULT_PATH_NODE_COUNT;
    path->edit_node_count = FYR_DEFAULT_PATH_NODE_COUNT;
    return true;
}

u32 fyr__add_emitter_path(fyr_effect_library *library) {
    u32 index = fyr__push_emitter_path(library);
    if (index == FYR_INVALID_INDEX) return index;
    // If the nodes cannot be reserved, the path still exists with an empty list, and
    // fyr__rebuild_path_nodes later gives it four nodes. The point arrays are not built here, so a
    // rebuild has to follow before anything reads them.
    fyr__set_default_path_nodes(fyr__get_library_emitter_path(library, index));
    return index;
}

u32 fyr__get_or_add_emitter_path(fyr_effect_descriptor *descriptor) {
    if (descriptor->emitter_path_index != FYR_INVALID_INDEX) return descriptor->emitter_path_index;
    u32 index = fyr__push_emitter_path(descriptor->library);
    // When the push fails, this stores the "none" index again, so a later call simply makes
    // another attempt.
    descriptor->emitter_path_index = index;
    return index;
}

// Points the owner record at the buffer's arrays (declaration order x, y, z, w).
static void fyr__publish_path_points(fyr_emitter_path *path) {
    fyr_soa_buffer *points = &path->points;
    points->owner = &path->point_arrays;
    // With fewer than four arrays the buffer has no usable layout. The addresses are cleared so
    // that nobody follows pointers into memory the buffer no longer has.
    if (points->arrays.count < 4) {
        memset(&path->point_arrays, 0, sizeof(path->point_arrays));
        return;
    }
    // The numbers 0 to 3 must match the order in which fyr__soa_layout_path_points declares the
    // arrays. The last one holds u32 values, unlike the three before it.
    path->point_arrays.x = (f32 *)fyr__soa_buffer_array(points, 0)->address;
    path->point_arrays.y = (f32 *)fyr__soa_buffer_array(points, 1)->address;
    path->point_arrays.z = (f32 *)fyr__soa_buffer_array(points, 2)->address;
    path->point_arrays.w = (u32 *)fyr__soa_buffer_array(points, 3)->address;
}

// This turns the edited node list into the points the simulation reads. It has to run again after
// a change to the nodes, the handle offset or the reverse flag, because all three are baked into
// the points.
void fyr__rebuild_path_nodes(fyr_emitter_path *path) {
    if (path->nodes.count == 0) {
        if (!fyr__vector_reserve<fyr_path_node>(&path->nodes, 4)) return;
        memset(path->nodes.data, 0, 4 * sizeof(fyr_path_node));
        path->nodes.count = 4;
    }
    u32 n = path->nodes.count;
    path->path_node_count = n;

    fyr_soa_buffer *points = &path->points;
    // The record may have been copied since the buffer was laid out: its
    // arrays are always published to this record.
    points->owner = &path->point_arrays;
    // There are three cases: a buffer without arrays or memory is freed and laid out afresh, one
    // that is too small is grown, and one that is large enough is reused. With a capacity of 32, a
    // path of 40 nodes grows the buffer, while one of 20 keeps it.
    if (points->arrays.count == 0 || points->data == nullptr) {
        fyr__soa_buffer_free(points);
        fyr__soa_layout_path_points(points, &path->point_arrays, n);
    } else if (points->capacity < n) {
        fyr__soa_buffer_grow(points, points->capacity, n, false, false);
    }
    // Growing or laying out the buffer can move the arrays, so the addresses are taken again
    // before the loop below writes through them.
    fyr__publish_path_points(path);
    if (points->data == nullptr || points->capacity < n) return;  // out of memory
    // The loop fills the arrays from slot 0, so the buffer's start has to be 0 as well.
    points->start = 0;
    points->count = n;

    const fyr_path_node *nodes = fyr__vector_data<fyr_path_node>(&path->nodes);
    bool reverse = (path->path_flags & FYR_PATH_REVERSE_DIRECTION) != 0;
    fyr_path_point_arrays *out = &path->point_arrays;
    for (u32 i = 0; i < n; ++i) {
        // Reversing changes only the slot a node goes to, never the node list itself. With four
        // nodes, node 0 goes to slot 3 and node 3 to slot 0.
        u32 slot = reverse ? n - 1 - i : i;
        out->x[slot] = nodes[i].x + path->path_handle_x;
        out->y[slot] = nodes[i].y + path->path_handle_y;
        out->z[slot] = nodes[i].z + path->path_handle_z;
        out->w[slot] = 0;
    }
}

void fyr__copy_emitter_path(const fyr_emitter_path *source, fyr_emitter_path *destination) {
    // The copy stops at the nodes member, so a new fixed setting must be declared before it in the
    // struct or it will not be copied. Copying further would leave both paths owning the same node
    // memory and point buffer.
    memcpy(destination, source, offsetof(fyr_emitter_path, nodes));
    // The destination keeps its own point buffer, which still holds its former points until
    // fyr__rebuild_path_nodes runs. Its node vector must already be initialised, as it is the
    // target of this copy.
    fyr__vector_copy<fyr_path_node>(&destination->nodes, &source->nodes);
}

void fyr__free_emitter_path(fyr_emitter_path *path) {
    fyr__vector_free(&path->nodes);
    fyr__soa_buffer_free(&path->points);
    // These addresses pointed into the buffer just freed, so they are cleared with it.
    memset(&path->point_arrays, 0, sizeof(path->point_arrays));
}

// ---------------------------------------------------------------------------
// Derived state

void fyr__apply_ribbon_segment_count(fyr_effect_descriptor *descriptor) {
    // The settings pointer is not checked, so the descriptor has to be a ribbon emitter that owns
    // settings. An edited segment count reaches the simulation only after this call.
    fyr_ribbon_settings *settings = fyr__get_ribbon_settings(descriptor);
    settings->applied_segment_count = settings->ribbon_segment_count;
}

// Bits 16 to 30 of a position hold the layer and the low bits the row; the 0x7FFF mask drops the
// ownership bit 31. Position 0x80020005, an owned row 5 in layer 2, becomes 0x205. A row must stay
// below 256, or it would run into the layer bits.
u32 fyr__color_ramp_gpu_word(u32 position) { return ((position >> 16) & 0x7FFFu) << 8 | (position & 0xFFFFu); }

// The graph of a type in a particle emitter's attribute set, or null when the
// emitter has no such set.
static fyr_graph *fyr__emitter_graph(fyr_effect_descriptor *descriptor, u32 type) {
    fyr_effect_library *library = descriptor->library;
    if (descriptor->graph_set_index == FYR_INVALID_INDEX || descriptor->graph_set_index >= library->graph_sets.count)
        return nullptr;
    fyr_graph_set *set = fyr__get_graph_set(library, descriptor->graph_set_index);
    // The type is looked up in the particle emitter layout whatever the descriptor is, so callers
    // make sure of the descriptor type first.
    u32 index = fyr__get_graph_set_index_of_type(FYR_GRAPH_SET_PARTICLE_EMITTER, type);
    if (index == FYR_INVALID_INDEX || index >= fyr__get_set_graph_count(set)) return nullptr;
    return fyr__get_set_graph(set, index);
}

static f32 fyr__emitter_graph_max(fyr_effect_descriptor *descriptor, u32 type) {
    fyr_graph *graph = fyr__emitter_graph(descriptor, type);
    // A missing graph counts as 0, which makes the flag tests below treat that property as
    // switched off.
    return graph ? fyr__get_graph_max_value(graph) : 0.0f;
}

static bool fyr__graph_has_non_zero_node(const fyr_graph *graph) {
    if (!graph) return false;
    // Each node is tested instead of the graph's maximum, so negative values count too: nodes of 0
    // and -5 give true.
    for (u32 i = 0; i < fyr__get_graph_node_count(graph); ++i)
        if (fyr__get_graph_node(graph, i)->value != 0.0f) return true;
    return false;
}

// Whether the axis spins: (variation max + base max) x over-time max is not 0.
static bool fyr__axis_spins(fyr_effect_descriptor *descriptor, u32 variation, u32 base, u32 overtime) {
    // A base of 2 with an over-time maximum of 1 spins, but with an over-time maximum of 0 it does
    // not. A base of 2 and a variation of -2 cancel out and do not spin either.
    return (fyr__emitter_graph_max(descriptor, variation) + fyr__emitter_graph_max(descriptor, base)) *
               fyr__emitter_graph_max(descriptor, overtime) !=
           0.0f;
}

// The records the flag words are derived from; absent records read as zero.
struct fyr_emitter_flag_inputs {
    // Settings and properties are copies, while path points into the library and is null when the
    // emitter has none.
    fyr_emitter_settings settings;
    fyr_emitter_properties properties;
    u32 billboard_option;
    fyr_emitter_path *path;
};

static fyr_emitter_flag_inputs fyr__flag_inputs(fyr_effect_descriptor *descriptor) {
    fyr_emitter_flag_inputs in;
    // Zero is itself a meaningful value for absent records: emission type Point, no noise, end
    // behaviour loop. An emitter without settings therefore still gets FYR_RUNTIME_END_LOOP.
    memset(&in, 0, sizeof(in));
    if (fyr_emitter_settings *settings = fyr__get_emitter_settings(descriptor)) in.settings = *settings;
    if (fyr_emitter_properties *properties = fyr__get_emitter_properties(descriptor)) in.properties = *properties;
    // The "none" index is the largest u32, so this single comparison rejects it along with any
    // index past the end.
    if (descriptor->gpu_data_index < descriptor->library->emitter_gpu_data.count)
        in.billboard_option = fyr__get_emitter_gpu_data(descriptor)->billboard_option & 3u;
    in.path = fyr__get_emitter_path(descriptor);
    return in;
}

// Noise is active for a particle emitter whose algorithm is not white noise
// when turbulence and noise resolution both have a non-zero maximum, or when
// the turbulence graph samples its Bezier handles and one of them lifts it.
static bool fyr__is_noise_active(fyr_effect_descriptor *descriptor, const fyr_emitter_flag_inputs &in) {
    if (descriptor->type != FYR_DESCRIPTOR_PARTICLE_EMITTER || in.settings.noise_algorithm == FYR_NOISE_WHITE)
        return false;
    if (fyr__emitter_graph_max(descriptor, FYR_GRAPH_OVERTIME_VELOCITY_TURBULANCE) != 0.0f &&
        fyr__emitter_graph_max(descriptor, FYR_GRAPH_OVERTIME_NOISE_RESOLUTION) != 0.0f)
        return true;
    fyr_graph *turbulence = fyr__emitter_graph(descriptor, FYR_GRAPH_OVERTIME_VELOCITY_TURBULANCE);
    // With Bezier sampling the curve can rise between nodes that are both 0, for example when node
    // 0 has a right handle of 0.5, so the node values alone do not settle the question. This route
    // does not look at the noise resolution.
    if (!turbulence || !(turbulence->flags & FYR_GRAPH_USE_BEZIER_SAMPLING)) return false;
    u32 count = fyr__get_graph_node_count(turbulence);
    if (count >= 1 && fyr__get_graph_node(turbulence, 0)->right_y != 0.0f) return true;
    // The left handle of node 1 counts only in a graph of exactly two nodes, while the right
    // handle of node 0 counts for any graph that has a node.
    return count == 2 && fyr__get_graph_node(turbulence, 1)->left_y != 0.0f;
}

// The word is worked out from the settings, properties, billboard option, path and graphs, so it
// goes stale when any of them changes. For other descriptor types the old word is left as it is.
void fyr__update_emitter_flags(fyr_effect_descriptor *descriptor) {
    if (descriptor->type != FYR_DESCRIPTOR_PARTICLE_EMITTER) return;
    fyr_emitter_flag_inputs in = fyr__flag_inputs(descriptor);
    const u32 type = in.properties.emission_type;
    const bool line = type == EmissionType_Line, path_type = type == EmissionType_Path;
    const bool edge = (descriptor->property_flags & FYR_PROPERTY_EDGE_TRAVERSAL) != 0;
    u32 flags = 0;

    bool noise = fyr__is_noise_active(descriptor, in);
    if (noise && in.settings.noise_algorithm == FYR_NOISE_SIMPLEX) flags |= FYR_DERIVED_SIMPLEX_NOISE;
    if (noise && in.settings.noise_algorithm == FYR_NOISE_CURL) flags |= FYR_DERIVED_CURL_NOISE;
    // White noise never sets the two flags above, because fyr__is_noise_active turns it down. It
    // has its own flag, driven by the motion randomness graph.
    if (in.settings.noise_algorithm == FYR_NOISE_WHITE &&
        fyr__emitter_graph_max(descriptor, FYR_GRAPH_OVERTIME_MOTION_RANDOMNESS) > 0.0f)
        flags |= FYR_DERIVED_MOTION_RANDOMNESS;
    if (in.settings.emission_direction == FYR_EMISSION_DIRECTION_ORBITAL && type != EmissionType_Point)
        flags |= FYR_DERIVED_ORBITAL;
    if (path_type) flags |= FYR_DERIVED_PATH;
    if (path_type && in.path &&
        (in.path->path_rotation_range != 0.0f || in.path->path_rotation_pitch != 0.0f ||
         in.path->path_rotation_yaw != 0.0f))
        flags |= FYR_DERIVED_PATH_ROTATION;
    // The kill and loop bits are set only together with the traversal bit. The end behaviour "let
    // free" sets neither.
    if (edge && (line || path_type)) {
        flags |= FYR_DERIVED_EDGE_TRAVERSAL;
        if (in.settings.end_behaviour == FYR_END_BEHAVIOUR_KILL) flags |= FYR_DERIVED_EDGE_KILL;
        if (in.settings.end_behaviour == FYR_END_BEHAVIOUR_LOOP) flags |= FYR_DERIVED_EDGE_LOOP;
    }
    if (fyr__emitter_graph_max(descriptor, FYR_GRAPH_OVERTIME_STRETCH) != 0.0f) flags |= FYR_DERIVED_STRETCH;
    if (type == EmissionType_SpawnOnRibbon) {
        // The hash may match nothing, so the source is checked for null. Only a ribbon emitter
        // that itself emits along a path sets the flag.
        fyr_effect_descriptor *source =
            fyr__get_library_effect_by_hash(descriptor->library, in.properties.paired_emitter_hash);
        if (source && source->type == FYR_DESCRIPTOR_RIBBON_EMITTER) {
            fyr_emitter_properties *source_properties = fyr__get_emitter_properties(source);
            if (source_properties && source_properties->emission_type == EmissionType_Path)
                flags |= FYR_DERIVED_RIBBON_PATH_SOURCE;
        }
    }
    bool billboard_3d = in.billboard_option == 1 || in.billboard_option == 3;
    bool roll_spins = fyr__axis_spins(descriptor, FYR_GRAPH_VARIATION_ROLL_SPIN, FYR_GRAPH_BASE_ROLL_SPIN,
                                      FYR_GRAPH_OVERTIME_ROLL_SPIN);
    // The two spin flags exclude each other: a 3D billboard reports a spin on any of its three
    // axes through one flag, while the others report only roll and ignore pitch and yaw.
    if (billboard_3d &&
        (roll_spins ||
         fyr__axis_spins(descriptor, FYR_GRAPH_VARIATION_PITCH_SPIN, FYR_GRAPH_BASE_PITCH_SPIN,
                         FYR_GRAPH_OVERTIME_PITCH_SPIN) ||
         fyr__axis_spins(descriptor, FYR_GRAPH_VARIATION_YAW_SPIN, FYR_GRAPH_BASE_YAW_SPIN,
                         FYR_GRAPH_OVERTIME_YAW_SPIN)))
        flags |= FYR_DERIVED_SPIN_3D;
    if (!billboard_3d && roll_spins) flags |= FYR_DERIVED_SPIN_ROLL;
    if ((descriptor->property_flags & FYR_PROPERTY_USE_PATH_AS_TRAJECTORY) && (line || path_type))
        flags |= FYR_DERIVED_PATH_TRAJECTORY;
    if (line) {
        // One non-zero node in any of the three graphs is enough, and the graphs are not
        // multiplied as they are for spin. A base velocity of 3 counts as moving even when the
        // over-time graph is all zero.
        bool moving = fyr__graph_has_non_zero_node(fyr__emitter_graph(descriptor, FYR_GRAPH_OVERTIME_VELOCITY)) ||
                      fyr__graph_has_non_zero_node(fyr__emitter_graph(descriptor, FYR_GRAPH_BASE_VELOCITY)) ||
                      fyr__graph_has_non_zero_node(fyr__emitter_graph(descriptor, FYR_GRAPH_VARIATION_VELOCITY));
        flags |= moving ? FYR_DERIVED_LINE_MOVING : FYR_DERIVED_LINE_STILL;
    }
    // The whole word is replaced in one store, so no bit from an earlier state survives.
    descriptor->derived_flags = flags;
}

void fyr__update_emitter_runtime_flags(fyr_effect_descriptor *descriptor) {
    // Clearing before the type check is what gives every other descriptor type a word of 0.
    descriptor->runtime_flags = 0;
    if (descriptor->type != FYR_DESCRIPTOR_PARTICLE_EMITTER) return;
    fyr_emitter_flag_inputs in = fyr__flag_inputs(descriptor);
    const u32 type = in.properties.emission_type;
    const bool line = type == EmissionType_Line, path_type = type == EmissionType_Path;
    const u32 properties = descriptor->property_flags, options = descriptor->option_flags;
    const bool edge = (properties & FYR_PROPERTY_EDGE_TRAVERSAL) != 0;
    const bool single = (options & FYR_OPTION_SINGLE) != 0;
    u32 flags = 0;
    if (properties & FYR_PROPERTY_LIFETIME_UNIFORM_SIZE) flags |= FYR_RUNTIME_LIFETIME_UNIFORM_SIZE;
    if (single) flags |= FYR_RUNTIME_SINGLE;
    if (!edge) flags |= FYR_RUNTIME_NO_EDGE_TRAVERSAL;
    // The default angle setting of 194 passes this test, so a default emitter gets the flag unless
    // its relative angle property is on.
    if (in.settings.angle_setting != 1 && !(properties & FYR_PROPERTY_RELATIVE_ANGLE)) flags |= FYR_RUNTIME_ANGLE_FREE;
    if (edge && (line || path_type)) flags |= FYR_RUNTIME_EDGE_TRAVERSAL;
    // These two bits follow the end behaviour alone. Their counterparts in derived_flags also need
    // edge traversal on a line or path.
    if (in.settings.end_behaviour == FYR_END_BEHAVIOUR_LOOP) flags |= FYR_RUNTIME_END_LOOP;
    if (in.settings.end_behaviour == FYR_END_BEHAVIOUR_KILL) flags |= FYR_RUNTIME_END_KILL;
    if (edge && line &&
        (in.settings.end_behaviour == FYR_END_BEHAVIOUR_LOOP || in.settings.end_behaviour == FYR_END_BEHAVIOUR_KILL))
        flags |= FYR_RUNTIME_LINE_TRAVERSAL;
    if (in.settings.angle_setting & 1u) flags |= FYR_RUNTIME_ANGLE_BIT0;
    if (in.billboard_option == 1 || in.billboard_option == 3) flags |= FYR_RUNTIME_BILLBOARD_3D;
    if (path_type) flags |= FYR_RUNTIME_PATH;
    // This test is narrower than FYR_DERIVED_PATH_ROTATION in that a range of -0.5, or pitch and
    // yaw alone, do not set it. It is also wider, as the emission type need not be Path.
    if (in.path && in.path->path_rotation_range > 0.0f) flags |= FYR_RUNTIME_PATH_ROTATION;
    if ((properties & FYR_PROPERTY_WRAP_SINGLE_SPRITE) && single && in.properties.single_shot_limit == 0)
        flags |= FYR_RUNTIME_WRAP_SINGLE;
    descriptor->runtime_flags = flags;
}

// Both flag words of one descriptor by its type.
static void fyr__update_descriptor_flags(fyr_effect_descriptor *descriptor) {
    if (descriptor->type == FYR_DESCRIPTOR_PARTICLE_EMITTER) {
        fyr__update_emitter_flags(descriptor);
        fyr__update_emitter_runtime_flags(descriptor);
    } else if (descriptor->type == FYR_DESCRIPTOR_RIBBON_EMITTER) {
        // For a ribbon emitter this call just resets runtime_flags to 0. Its derived_flags are not
        // touched.
        fyr__update_emitter_runtime_flags(descriptor);
    }
}

void fyr__update_child_emitter_flags(fyr_effect_descriptor *descriptor) {
    // A null descriptor is accepted and ignored. Only direct children are updated, neither the
    // descriptor itself nor anything deeper.
    if (!descriptor) return;
    for (u32 i = 0; i < descriptor->children.count; ++i)
        fyr__update_descriptor_flags(fyr__descriptor_at(&descriptor->children, i));
}

void fyr__update_library_emitter_flags(fyr_effect_library *library) {
    // An explicit stack walks the whole tree, starting from the library's top-level effects. The
    // visiting order does not matter, since the flags are worked out from records and graphs,
    // never from another descriptor's flags.
    fyr_vector stack = {};
    for (u32 i = 0; i < library->effects.count; ++i) fyr__push_descriptor(&stack, fyr__descriptor_at(&library->effects, i));
    while (stack.count) {
        // The entry is read out before the children are pushed, because the first push reuses its
        // slot.
        fyr_effect_descriptor *d = fyr__descriptor_at(&stack, --stack.count);
        fyr__update_descriptor_flags(d);
        for (u32 i = 0; i < d->children.count; ++i) fyr__push_descriptor(&stack, fyr__descriptor_at(&d->children, i));
    }
    fyr__vector_free(&stack);
}

// This works in two passes: the first clears the mark on every child and collects the hashes, the
// second sets the marks. In a single pass, if child 0 spawns on child 1, the mark set for child 0
// would be wiped when the loop reached child 1.
void fyr__mark_paired_emitters(fyr_effect_descriptor *effect) {
    fyr_vector hashes = {};
    for (u32 i = 0; i < effect->children.count; ++i) {
        fyr_effect_descriptor *child = fyr__descriptor_at(&effect->children, i);
        child->option_flags &= ~FYR_OPTION_SPAWN_LOCATION_SOURCE;
        fyr_emitter_properties *properties = fyr__get_emitter_properties(child);
        // A paired hash counts only for the two emission types that spawn on another emitter. One
        // left over from an earlier type is ignored.
        if (properties && (properties->emission_type == EmissionType_OtherEmitter ||
                           properties->emission_type == EmissionType_SpawnOnRibbon))
            fyr__vector_push_back<u64>(&hashes, properties->paired_emitter_hash);
    }
    for (u32 i = hashes.count; i-- > 0;) {
        fyr_effect_descriptor *source =
            fyr__get_library_effect_by_hash(effect->library, fyr__vector_data<u64>(&hashes)[i]);
        // The mark is set with OR, so several children spawning on the same source, and hence
        // duplicate hashes, do no harm.
        if (source) source->option_flags |= FYR_OPTION_SPAWN_LOCATION_SOURCE;
    }
    fyr__vector_free(&hashes);
}

void fyr__update_emitter_color_ramp_index(fyr_effect_descriptor *descriptor) {
    if (descriptor->type != FYR_DESCRIPTOR_PARTICLE_EMITTER) return;
    fyr_effect_library *library = descriptor->library;
    // Comparing with the counts also rejects the "none" index. An emitter that lacks either record
    // keeps its ramp word unchanged.
    if (descriptor->graph_set_index >= library->graph_sets.count ||
        descriptor->gpu_data_index >= library->emitter_gpu_data.count)
        return;
    fyr_graph_set *set = fyr__get_graph_set(library, descriptor->graph_set_index);
    // The GPU word is a copy of the set's position, so this must run after the ramp has been given
    // its row and again whenever that row changes.
    fyr__get_emitter_gpu_data(descriptor)->color_ramp_position = fyr__color_ramp_gpu_word((u32)set->color_ramp_position);
}

void fyr__update_children_color_ramp_indices(fyr_effect_descriptor *descriptor) {
    // Children that are not particle emitters are passed over by the called function, and deeper
    // descendants are not visited.
    for (u32 i = 0; i < descriptor->children.count; ++i)
        fyr__update_emitter_color_ramp_index(fyr__descriptor_at(&descriptor->children, i));
}
