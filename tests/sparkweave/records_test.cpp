// Per-descriptor records: defaults, free-list reuse, paths and their point
// arrays, the GPU record's colour ramp word, derived and runtime flags, and
// paired-emitter marks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <functional>
#include <vector>

#include "effect_tree.h"
#include "sparkweave/sparkweave.h"

namespace {

using fyr_test::add_particle_emitter;
using fyr_test::graph_of;
using fyr_test::set_raw_nodes;

// Exercises the records that effect descriptors refer to by index into vectors held by the
// library. The fixture builds a fresh library with one effect per test; a test adds emitters under
// it, writes their settings, properties or graphs directly, and then calls an update function
// before reading the derived result. Those derived values are the GPU ramp word, the path point
// arrays, the flag words and the spawn source marks, so an expectation read before its update call
// would see old data. Allocation tests also depend on order, since freed indices are handed out
// again before a vector grows. Cases written with plain TEST do not get the library.
class RecordsTest : public ::testing::Test {
  protected:
    // Created in SetUp and released in TearDown. Tests free neither pointer themselves.
    fyr_effect_library *library = nullptr;
    fyr_effect_descriptor *effect = nullptr;

    // Memory is initialised before the library is created in it. If the ASSERT fails, SetUp
    // returns before adding the effect and googletest skips the test body, though TearDown still
    // runs.
    void SetUp() override {
        fyr_InitialiseMemory(64ull << 20);
        library = fyr_CreateLibrary();
        ASSERT_NE(library, nullptr);
        effect = fyr__add_effect(library, "E");
    }
    void TearDown() override { fyr_FreeLibrary(library); }
};

// ---------------------------------------------------------------------------
// Layouts and defaults

TEST(RecordLayouts, SizesSharedWithTheEditorAndTheGpu) {
    // Size and offsets are pinned together because either can change alone: swapping two four-byte
    // fields keeps the size at 32 while moving both offsets.
    EXPECT_EQ(sizeof(fyr_emitter_gpu_data), 32u);
    EXPECT_EQ(offsetof(fyr_emitter_gpu_data, color_ramp_position), 8u);
    EXPECT_EQ(offsetof(fyr_emitter_gpu_data, billboard_option), 12u);
    EXPECT_EQ(offsetof(fyr_emitter_gpu_data, carried), 24u);
    EXPECT_EQ(sizeof(fyr_ribbon_settings), 40u);
    EXPECT_EQ(offsetof(fyr_ribbon_settings, applied_segment_count), 8u);
    EXPECT_EQ(offsetof(fyr_ribbon_settings, ribbon_fixed_angle_normal_x), 16u);
    EXPECT_EQ(sizeof(CameraSettings), 52u);
    EXPECT_EQ(offsetof(fyr_emitter_settings, angle_setting), 4u);
    EXPECT_EQ(offsetof(fyr_emitter_settings, end_behaviour), 16u);
    // The animation settings' camera block mirrors the first nine camera fields.
    EXPECT_EQ(offsetof(fyr_animation_settings, camera_hide_floor) - offsetof(fyr_animation_settings, camera_position_x),
              offsetof(CameraSettings, hide_floor) - offsetof(CameraSettings, position_x));
    // The settings before the node vector take up 56 bytes, padding included. Adding, removing or
    // resizing one of them can move nodes and fail here.
    EXPECT_EQ(offsetof(fyr_emitter_path, nodes), 56u);
}

TEST_F(RecordsTest, DefaultsOfNewRecords) {
    fyr_emitter_settings settings;
    // Fills the record with a non-zero pattern, so a checked field that the initialiser forgets
    // reads as 0x5A bytes and cannot pass by happening to be zero.
    memset(&settings, 0x5A, sizeof(settings));
    fyr__init_emitter_settings(&settings);
    EXPECT_EQ(settings.vector_align_type, 0);
    EXPECT_EQ(settings.angle_setting, 194u);
    EXPECT_EQ(settings.emission_direction, 1);
    EXPECT_EQ(settings.noise_algorithm, 0);
    EXPECT_EQ(settings.end_behaviour, 0);
    EXPECT_EQ(settings.animation_manager_slot, -1);

    // The allocator returns an index into emitter_settings, despite its name speaking of effect
    // attributes. Its new record is all zero, unlike the initialiser's output above: angle_setting
    // is 0 here and not 194, and animation_manager_slot is 0 and not -1. An emitter's record
    // therefore needs fyr__init_emitter_settings for its defaults.
    fyr_emitter_settings *effect_settings =
        fyr__vector_at<fyr_emitter_settings>(&library->emitter_settings, fyr__allocate_effect_attributes(library));
    // memcmp covers the whole record, including fields this test does not name.
    fyr_emitter_settings zero = {};
    EXPECT_EQ(memcmp(effect_settings, &zero, sizeof(zero)), 0);

    // Here the emitter attributes allocator indexes ribbon_settings, not emitter_settings. Using
    // its index with the other vector would reach an unrelated record. The default is not all
    // zero: the fixed normal is (0, 1, 0), a unit vector along y.
    fyr_ribbon_settings *ribbon =
        fyr__vector_at<fyr_ribbon_settings>(&library->ribbon_settings, fyr__allocate_emitter_attributes(library));
    EXPECT_EQ(ribbon->ribbon_segment_count, 0u);
    EXPECT_EQ(ribbon->applied_segment_count, 0u);
    EXPECT_EQ(ribbon->ribbon_fixed_angle_normal_x, 0.0f);
    EXPECT_EQ(ribbon->ribbon_fixed_angle_normal_y, 1.0f);
    EXPECT_EQ(ribbon->ribbon_fixed_angle_normal_z, 0.0f);
    EXPECT_EQ(ribbon->ribbon_shader_type, 0u);

    fyr_emitter_properties *properties = fyr__vector_at<fyr_emitter_properties>(
        &library->emitter_properties, fyr__allocate_emitter_properties(library));
    EXPECT_EQ(properties->spawn_amount, 1u);
    EXPECT_EQ(properties->emission_type, 0u);
    EXPECT_EQ(properties->paired_emitter_hash, 0u);
    EXPECT_EQ(properties->layer, 0u);

    fyr_emitter_gpu_data *gpu =
        fyr__vector_at<fyr_emitter_gpu_data>(&library->emitter_gpu_data, fyr__allocate_emitter_gpu_data(library));
    fyr_emitter_gpu_data gpu_zero = {};
    EXPECT_EQ(memcmp(gpu, &gpu_zero, sizeof(gpu_zero)), 0);

    // Both cameras must share every default below except view_mode, which is 0 for the preview
    // camera and 1 for the effect's own. The table keeps indices and looks each camera up inside
    // the loop, so no pointer is held from before the preview camera was added.
    struct CameraCase {
        u32 index;
        i32 view_mode;
    } cameras[] = {{fyr__add_preview_camera(library), 0}, {effect->camera_settings_index, 1}};
    for (const CameraCase &c : cameras) {
        CameraSettings *camera = fyr__vector_at<CameraSettings>(&library->camera_settings, c.index);
        EXPECT_EQ(camera->position_x, 0.0f);
        EXPECT_EQ(camera->position_y, 3.5f);
        EXPECT_EQ(camera->position_z, 7.5f);
        // These three are rounded decimals, numerically close to -π/6, -π/2 and π/3, so they are
        // compared with a tolerance of four units in the last place. Values such as 3.5 and 7.5
        // are exact in binary and are compared exactly.
        EXPECT_FLOAT_EQ(camera->pitch, -0.5235988f);
        EXPECT_FLOAT_EQ(camera->yaw, -1.5707964f);
        EXPECT_FLOAT_EQ(camera->fov, 1.0471976f);
        EXPECT_EQ(camera->floor_height, -10.0f);
        EXPECT_EQ(camera->isometric_scale, 5.0f);
        EXPECT_EQ(camera->isometric, 0);
        EXPECT_EQ(camera->hide_floor, 0);
        EXPECT_EQ(camera->view_mode, c.view_mode);
        EXPECT_EQ(camera->effect_z_offset, 5.0f);
        EXPECT_EQ(camera->camera_speed, 6.0f);
        EXPECT_EQ(camera->attach_effect_to_camera, 0);
    }

    fyr_sprite_data_settings *sprite = fyr__get_sprite_data_settings(effect);
    EXPECT_EQ(sprite->frames, 32u);
    EXPECT_EQ(sprite->frames_after_compression, 32u);
    EXPECT_EQ(sprite->playback_time, 0.0f);
    EXPECT_EQ(sprite->animation_length, 0.0f);
    EXPECT_EQ(sprite->frame_offset, 0u);
    EXPECT_EQ(sprite->seed, 0u);
    // 0xC is binary 1100: bits 2 and 3 are on. The animation settings below start with the same
    // value in animation_flags.
    EXPECT_EQ(sprite->flags, 0xCu);
    EXPECT_EQ(sprite->playback_speed, 1.0f);
    EXPECT_EQ(sprite->recording_frame_rate, 60.0f);

    fyr_animation_settings *a = fyr__get_animation_settings(effect);
    EXPECT_EQ(a->frame_width, 256.0f);
    EXPECT_EQ(a->frame_height, 256.0f);
    EXPECT_EQ(a->zoom, 1.0f);
    EXPECT_EQ(a->frames, 32u);
    EXPECT_EQ(a->export_frame_count, 0u);
    // The current frame starts at 1, whereas the sprite data's frame_offset starts at 0.
    EXPECT_EQ(a->current_frame, 1u);
    EXPECT_EQ(a->animation_flags, 0xCu);
    EXPECT_EQ(a->animation_view_mode, 1);
    EXPECT_EQ(a->playback_speed, 1.0f);
    // The value equals the distance of the default camera position (0, 3.5, 7.5) from the origin:
    // 12.25 + 56.25 = 68.5, whose square root is about 8.27647. Changing the default position on
    // its own would break that match.
    EXPECT_FLOAT_EQ(a->animation_offset_into_camera, 8.2764726f);
    EXPECT_EQ(a->camera_position_y, 3.5f);
    EXPECT_EQ(a->camera_position_z, 7.5f);
    EXPECT_FLOAT_EQ(a->camera_pitch, -0.5235988f);
    EXPECT_FLOAT_EQ(a->camera_yaw, -1.5707964f);
    EXPECT_FLOAT_EQ(a->camera_fov, 1.0471976f);
    EXPECT_EQ(a->camera_floor_height, -10.0f);
    EXPECT_EQ(a->camera_isometric_scale, 5.0f);
    EXPECT_EQ(a->scale, 1.0f);
    EXPECT_EQ(a->position_x, 0.0f);

    // A path added straight to the library comes with 32 default nodes. One made through
    // fyr__get_or_add_emitter_path starts with none, as GettersReturnNullForMissingRecords checks.
    fyr_emitter_path *path = fyr__get_library_emitter_path(library, fyr__add_emitter_path(library));
    EXPECT_EQ(path->path_node_count, 32u);
    EXPECT_EQ(path->edit_node_count, 32u);
    EXPECT_EQ(path->maximum_active_paths, 1u);
    EXPECT_EQ(path->maximum_path_cycles, 1u);
    EXPECT_EQ(path->path_flags, 0u);
    EXPECT_EQ(path->path_extrusion_type, 0);
    // Fatal on a wrong count, because the loop below reads 32 nodes without further checks.
    ASSERT_EQ(path->nodes.count, 32u);
    const fyr_path_node *nodes = fyr__vector_data<fyr_path_node>(&path->nodes);
    for (u32 i = 0; i < 32; ++i) {
        EXPECT_EQ(nodes[i].x, 0.0f);
        // The nodes climb the y axis in steps of 0.25, from 0 to 7.75 at node 31. Multiples of
        // 0.25 this small are exact floats, so plain equality is enough.
        EXPECT_EQ(nodes[i].y, 0.25f * (f32)i);
        EXPECT_EQ(nodes[i].z, 0.0f);
    }
    EXPECT_EQ(path->points.data, nullptr);  // built by the first rebuild
}

// The grid counts' setter keeps each count within 0 to the library's largest
// grid count; a count in range (a fraction, zero, the limit, negative zero)
// is stored exactly as given.
TEST(RecordSetters, GridCountsKeepToTheirRange) {
    const f32 inf = std::numeric_limits<f32>::infinity();
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    // Covers both ends and the values ordinary comparisons treat oddly. Infinity is pulled to the
    // limit, negative infinity to 0, and NaN, which compares false with everything, must also
    // become 0. 12.5 stays 12.5, so nothing is rounded to a whole count.
    struct Case {
        f32 given;
        f32 kept;
    } cases[] = {{1e20f, FYR_MAX_GRID_POINTS}, {inf, FYR_MAX_GRID_POINTS}, {10000000.0f, FYR_MAX_GRID_POINTS},
                 {-1.0f, 0.0f},  {-inf, 0.0f},  {nan, 0.0f},  {-1e20f, 0.0f},
                 {12.5f, 12.5f}, {0.0f, 0.0f},  {1.0f, 1.0f}, {FYR_MAX_GRID_POINTS, FYR_MAX_GRID_POINTS}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.given);
        // A NaN let through would fail here, since NaN equals nothing, itself included.
        EXPECT_EQ(fyr__grid_count_in_range(c.given), c.kept);
        fyr_emitter_properties properties;
        fyr__init_emitter_properties(&properties);
        // Rows and depth get the tested value while columns get a plain 3, which shows that
        // clamping one count leaves its neighbour alone.
        fyr__set_emitter_grid_counts(&properties, c.given, 3.0f, c.given);
        EXPECT_EQ(properties.grid_rows, c.kept);
        EXPECT_EQ(properties.grid_columns, 3.0f);
        EXPECT_EQ(properties.grid_depth, c.kept);
    }
    // EXPECT_EQ cannot tell -0.0 from 0.0 because they compare equal, so the sign bit is read
    // directly.
    EXPECT_TRUE(std::signbit(fyr__grid_count_in_range(-0.0f))) << "negative zero is in range and stays as it is";
}

// A missing record is reported as a null pointer, so callers must test the result before using it
// on a folder, or on an emitter that has no path yet.
TEST_F(RecordsTest, GettersReturnNullForMissingRecords) {
    fyr_effect_descriptor *folder = fyr__add_folder(library, "F");
    EXPECT_EQ(fyr__get_emitter_settings(folder), nullptr);
    EXPECT_EQ(fyr__get_emitter_properties(folder), nullptr);
    EXPECT_EQ(fyr__get_emitter_path(folder), nullptr);
    fyr_effect_descriptor *p = add_particle_emitter(effect, "p");
    EXPECT_EQ(fyr__get_emitter_path(p), nullptr);
    // The first call adds a path and stores its index in the descriptor. The second finds that
    // index and returns it again, so repeated calls do not pile up paths.
    u32 index = fyr__get_or_add_emitter_path(p);
    EXPECT_EQ(p->emitter_path_index, index);
    EXPECT_EQ(fyr__get_or_add_emitter_path(p), index);
    EXPECT_EQ(fyr__get_emitter_path(p)->nodes.count, 0u);  // no default nodes here
    // The size is in bytes and spans the whole vector at 32 bytes a record, so three records give
    // 96. The pointer is the vector's own storage and not a copy.
    EXPECT_EQ(fyr_GetEmitterGpuDataSize(library), 32u * library->emitter_gpu_data.count);
    EXPECT_EQ((void *)fyr_GetEmitterGpuData(library), library->emitter_gpu_data.data);
}

// ---------------------------------------------------------------------------
// Free lists

TEST_F(RecordsTest, RecordsFromTheFreeListKeepTheirOldContents) {
    fyr_effect_descriptor *first = add_particle_emitter(effect, "first");
    fyr_effect_descriptor *second = add_particle_emitter(effect, "second");
    fyr_emitter_properties *p = fyr__get_emitter_properties(first);
    p->image_hash = 0xABCDEFull;
    p->layer = 3;
    p->spawn_amount = 77;
    // The indices are saved now because the descriptors holding them are about to be freed.
    u32 first_properties = first->properties_index, second_properties = second->properties_index;
    u32 first_settings = first->settings_index;
    fyr__get_emitter_settings(first)->end_behaviour = 2;

    // Free `second` first, then `first`: the last freed comes back first.
    effect->children.count = 0;
    // The child count was set to 0 just before, so the effect no longer lists descriptors that are
    // being freed.
    fyr__free_effect_descriptor(second);
    fyr__free_effect_descriptor(first);
    // The free list works as a stack: `second` was pushed and then `first`, so `first`'s index is
    // popped before `second`'s.
    EXPECT_EQ(fyr__allocate_emitter_properties(library), first_properties);
    EXPECT_EQ(fyr__allocate_emitter_properties(library), second_properties);

    // Reuse does not reset a record: spawn_amount is still 77, not the default 1. Code that takes
    // an index from an allocator must initialise the record itself if it needs defaults.
    fyr_emitter_properties *reused = fyr__vector_at<fyr_emitter_properties>(&library->emitter_properties,
                                                                            first_properties);
    EXPECT_EQ(reused->image_hash, 0xABCDEFull);
    EXPECT_EQ(reused->layer, 3u);
    EXPECT_EQ(reused->spawn_amount, 77u);
    // Settings freed with an emitter come back through the effect attributes allocator, since both
    // kinds of descriptor draw on the same emitter_settings vector.
    EXPECT_EQ(fyr__allocate_effect_attributes(library), first_settings);
    EXPECT_EQ(fyr__vector_at<fyr_emitter_settings>(&library->emitter_settings, first_settings)->end_behaviour, 2);
    // A free list that is empty appends.
    u32 count = library->emitter_properties.count;
    // Both freed records have been taken by now, so the new index equals the count read before the
    // call.
    EXPECT_EQ(fyr__allocate_emitter_properties(library), count);
}

// ---------------------------------------------------------------------------
// Paths

TEST(RecordPaths, RebuildingPointArrays) {
    // This case has no fixture, so it sets up memory itself before the path allocates nodes and
    // points.
    fyr_InitialiseMemory(64ull << 20);
    fyr_emitter_path path;
    fyr__init_emitter_path(&path);

    // Empty: four nodes at the origin.
    fyr__rebuild_path_nodes(&path);
    // The rebuild also writes back to the path: it adds the missing nodes and brings
    // path_node_count into line with them.
    EXPECT_EQ(path.nodes.count, 4u);
    EXPECT_EQ(path.path_node_count, 4u);
    EXPECT_EQ(path.points.count, 4u);
    EXPECT_GE(path.points.capacity, 4u);
    // Fatal when null, because the loop below reads through the point arrays.
    ASSERT_NE(path.point_arrays.x, nullptr);
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(path.point_arrays.y[i], 0.0f);

    // Ten nodes, shifted by the handle, in reverse.
    path.nodes.count = 0;
    // Node i is (i, 2i, -i). The last one, (9, 18, -9), becomes (10, 18.5, -11) once the handle
    // (1, 0.5, -2) is added, and the reverse flag puts it in point 0.
    for (int i = 0; i < 10; ++i) fyr__vector_push_back<fyr_path_node>(&path.nodes, {(f32)i, 2.0f * i, -1.0f * i});
    path.path_handle_x = 1.0f;
    path.path_handle_y = 0.5f;
    path.path_handle_z = -2.0f;
    path.path_flags = FYR_PATH_REVERSE_DIRECTION;
    fyr__rebuild_path_nodes(&path);
    EXPECT_EQ(path.path_node_count, 10u);
    EXPECT_EQ(path.points.count, 10u);
    // The x array must start on a 16-byte boundary, which aligned four-float SIMD loads require.
    EXPECT_EQ((uintptr_t)path.point_arrays.x % 16, 0u);
    EXPECT_EQ(path.point_arrays.x[9], 1.0f);   // first node in the last point
    EXPECT_EQ(path.point_arrays.y[9], 0.5f);
    EXPECT_EQ(path.point_arrays.z[9], -2.0f);
    EXPECT_EQ(path.point_arrays.x[0], 10.0f);  // last node in the first point
    EXPECT_EQ(path.point_arrays.y[0], 18.5f);
    EXPECT_EQ(path.point_arrays.w[0], 0u);

    path.path_flags = 0;
    // The rebuild starts from the nodes and not from the previous points, so the handle is added
    // once however often it runs: x[0] is 0 + 1 and z[9] is -9 - 2. With the flag cleared, node
    // order is kept.
    fyr__rebuild_path_nodes(&path);
    EXPECT_EQ(path.point_arrays.x[0], 1.0f);
    EXPECT_EQ(path.point_arrays.z[9], -11.0f);

    // A copy takes settings and nodes, not the points; its own rebuild makes them.
    fyr_emitter_path copy;
    // The target is initialised before it is copied into, so the copy does not start from
    // indeterminate vector fields.
    fyr__init_emitter_path(&copy);
    path.path_rotation_range = 0.75f;
    path.maximum_active_paths = 4;
    fyr__copy_emitter_path(&path, &copy);
    EXPECT_EQ(copy.path_rotation_range, 0.75f);
    EXPECT_EQ(copy.maximum_active_paths, 4u);
    EXPECT_EQ(copy.path_handle_z, -2.0f);
    EXPECT_EQ(copy.nodes.count, 10u);
    // The nodes are duplicated into separate storage, so each path can be edited and freed on its
    // own.
    EXPECT_NE(copy.nodes.data, path.nodes.data);
    EXPECT_EQ(copy.points.data, nullptr);
    fyr__rebuild_path_nodes(&copy);
    EXPECT_NE(copy.point_arrays.x, path.point_arrays.x);
    // Same nodes and same handle give the same points in separate arrays: x[3] is 3 + 1 = 4 in
    // both.
    EXPECT_EQ(copy.point_arrays.x[3], path.point_arrays.x[3]);

    // Each path releases its own buffers. The pointers are null afterwards, so a freed path does
    // not keep addresses of released memory.
    fyr__free_emitter_path(&copy);
    fyr__free_emitter_path(&path);
    EXPECT_EQ(path.points.data, nullptr);
    EXPECT_EQ(path.nodes.data, nullptr);
}

// ---------------------------------------------------------------------------
// Colour ramp words

TEST_F(RecordsTest, ColourRampPositionInTheGpuRecord) {
    // The word packs the upper half above the low byte: 0x20005 holds 2 and 5, and (2 << 8) | 5 is
    // 0x205. Bit 31 is dropped, so setting it in the next case gives the same word.
    EXPECT_EQ(fyr__color_ramp_gpu_word((2u << 16) | 5u), 0x205u);
    EXPECT_EQ(fyr__color_ramp_gpu_word(0x80000000u | (2u << 16) | 5u), 0x205u);
    EXPECT_EQ(fyr__color_ramp_gpu_word(0x10000u), 0x100u);

    fyr_effect_descriptor *a = add_particle_emitter(effect, "a");
    fyr_effect_descriptor *b = add_particle_emitter(effect, "b");
    fyr_effect_descriptor *r = fyr__add_emitter(effect, "r");
    // The position field is signed, so a value using bit 31 is built as unsigned and then cast.
    fyr__get_graph_set(library, a->graph_set_index)->color_ramp_position = (i32)(0x80000000u | (2u << 16) | 5u);
    // 255 fills the low byte completely, giving 0x300 | 0xFF = 0x3FF with no overlap between the
    // two parts.
    fyr__get_graph_set(library, b->graph_set_index)->color_ramp_position = (3 << 16) | 255;
    fyr__update_emitter_color_ramp_index(a);
    EXPECT_EQ(fyr__get_emitter_gpu_data(a)->color_ramp_position, 0x205u);
    // Updates the effect's children in one call; `b` had no update of its own before this.
    fyr__update_children_color_ramp_indices(effect);
    EXPECT_EQ(fyr__get_emitter_gpu_data(b)->color_ramp_position, 0x3FFu);
    // A ribbon emitter's GPU data index is not its own: it stays untouched.
    u32 before = fyr__vector_at<fyr_emitter_gpu_data>(&library->emitter_gpu_data, r->gpu_data_index)->color_ramp_position;
    fyr__update_emitter_color_ramp_index(r);
    EXPECT_EQ(fyr__vector_at<fyr_emitter_gpu_data>(&library->emitter_gpu_data, r->gpu_data_index)->color_ramp_position,
              before);
}

// ---------------------------------------------------------------------------
// Derived and runtime flags

struct FlagCase {
    // Shown in the trace of a failing case, as the loop checks them all from one place.
    const char *name;
    // Receives a quiet emitter and changes it before the flags are computed.
    std::function<void(fyr_effect_descriptor *)> setup;
    // Bits that must be on, then bits that must be off. A bit in neither mask is not checked, and
    // a zero mask passes whatever the flags are.
    u32 derived_set, derived_clear;
    u32 runtime_set, runtime_clear;
};

// Adds an emitter with a known silent starting point, so a flag in the table below can be traced
// to what its own case set.
class EmitterFlagsTest : public RecordsTest {
  protected:
    // An emitter whose flag-relevant graphs are all zero; each case sets what
    // it tests.
    fyr_effect_descriptor *quiet_emitter(const char *name) {
        // Each listed graph is reduced to one node of value zero. A newly examined graph that
        // affects flags should join this list, or its default could leak into other cases.
        fyr_effect_descriptor *d = add_particle_emitter(effect, name);
        for (u32 type : {FYR_GRAPH_OVERTIME_VELOCITY, FYR_GRAPH_BASE_VELOCITY, FYR_GRAPH_VARIATION_VELOCITY,
                         FYR_GRAPH_OVERTIME_VELOCITY_TURBULANCE, FYR_GRAPH_OVERTIME_NOISE_RESOLUTION,
                         FYR_GRAPH_OVERTIME_MOTION_RANDOMNESS, FYR_GRAPH_OVERTIME_STRETCH,
                         FYR_GRAPH_BASE_ROLL_SPIN, FYR_GRAPH_VARIATION_ROLL_SPIN, FYR_GRAPH_OVERTIME_ROLL_SPIN,
                         FYR_GRAPH_BASE_PITCH_SPIN, FYR_GRAPH_VARIATION_PITCH_SPIN, FYR_GRAPH_OVERTIME_PITCH_SPIN,
                         FYR_GRAPH_BASE_YAW_SPIN, FYR_GRAPH_VARIATION_YAW_SPIN, FYR_GRAPH_OVERTIME_YAW_SPIN})
            set_raw_nodes(graph_of(d, type), {{0.0f, 0.0f}});
        return d;
    }
};

// Short accessors for the table. Each call looks the record up again, so no pointer is kept while
// a setup adds records. The result is used unchecked, so the descriptor must be an emitter; a
// folder would give null.
fyr_emitter_settings *S(fyr_effect_descriptor *d) { return fyr__get_emitter_settings(d); }
fyr_emitter_properties *P(fyr_effect_descriptor *d) { return fyr__get_emitter_properties(d); }

TEST_F(EmitterFlagsTest, TableOfEmitterSetUps) {
    // The two ribbons differ in emission type and serve as targets for the last two cases, which
    // find them by path hash.
    fyr_effect_descriptor *ribbon_path = fyr__add_emitter(effect, "ribbon");
    fyr_effect_descriptor *ribbon_line = fyr__add_emitter(effect, "ribbon_line");
    P(ribbon_line)->emission_type = EmissionType_Line;

    const FlagCase cases[] = {
        {"line without velocity", [](auto *d) { P(d)->emission_type = EmissionType_Line; }, 0x4000, 0x8000, 0, 0},
        {"line with a base velocity node",
         [](auto *d) {
             // The first node is zero and the second is not, so looking at the first node alone
             // would wrongly choose 0x4000, the result for a line without velocity.
             P(d)->emission_type = EmissionType_Line;
             set_raw_nodes(graph_of(d, FYR_GRAPH_BASE_VELOCITY), {{0, 0}, {1000, 5}});
         },
         0x8000, 0x4000, 0, 0},
        {"line with an over-time velocity node",
         [](auto *d) {
             // The value is negative, so the test for velocity must be non-zero and not greater
             // than zero.
             P(d)->emission_type = EmissionType_Line;
             set_raw_nodes(graph_of(d, FYR_GRAPH_OVERTIME_VELOCITY), {{0, 0}, {1, -1}});
         },
         0x8000, 0x4000, 0, 0},
        {"area with edge traversal",
         [](auto *d) {
             // An area ignores the traversal bits a line would get, yet the property still has an
             // effect: runtime bit 0x200 is off here and on in the next case.
             P(d)->emission_type = EmissionType_Area;
             d->property_flags |= FYR_PROPERTY_EDGE_TRAVERSAL;
         },
         0, 0x40 | 0x80 | 0x100 | 0x4000 | 0x8000, 0, 0x2000 | 0x200 | 0x40000},
        {"area without edge traversal", [](auto *d) { P(d)->emission_type = EmissionType_Area; }, 0, 0x40, 0x200,
         0x2000},
        {"line, edge traversal, kill at the end",
         [](auto *d) {
             // With edge traversal on, the end behaviour chooses the extra bits: kill gives
             // derived 0x80, letting free gives neither 0x80 nor 0x100, and the path case further
             // down, which leaves the setting at its default, gives 0x100.
             P(d)->emission_type = EmissionType_Line;
             S(d)->end_behaviour = FYR_END_BEHAVIOUR_KILL;
             d->property_flags |= FYR_PROPERTY_EDGE_TRAVERSAL;
         },
         0x40 | 0x80, 0x100, 0x2000 | 0x10000 | 0x40000, 0x8000 | 0x200},
        {"line, edge traversal, let free",
         [](auto *d) {
             P(d)->emission_type = EmissionType_Line;
             S(d)->end_behaviour = FYR_END_BEHAVIOUR_LET_FREE;
             d->property_flags |= FYR_PROPERTY_EDGE_TRAVERSAL;
         },
         0x40, 0x80 | 0x100, 0x2000, 0x40000 | 0x8000 | 0x10000},
        {"path, edge traversal, loop",
         [](auto *d) {
             P(d)->emission_type = EmissionType_Path;
             d->property_flags |= FYR_PROPERTY_EDGE_TRAVERSAL;
         },
         0x10 | 0x40 | 0x100, 0x20 | 0x80, 0x2000000 | 0x2000 | 0x8000, 0x40000 | 0x8000000},
        {"path with a rotation range",
         [](auto *d) {
             P(d)->emission_type = EmissionType_Path;
             fyr__add_emitter_path(d->library);
             // The path was just appended, so its index is the count less one. The next case uses
             // the index returned by the call instead.
             d->emitter_path_index = d->library->emitter_paths.count - 1;
             fyr__get_emitter_path(d)->path_rotation_range = 0.5f;
         },
         0x10 | 0x20, 0, 0x2000000 | 0x8000000, 0},
        {"path with only a rotation pitch",
         [](auto *d) {
             P(d)->emission_type = EmissionType_Path;
             d->emitter_path_index = fyr__add_emitter_path(d->library);
             // Pitch alone sets derived 0x20 but not runtime 0x8000000, which the rotation range
             // case does set.
             fyr__get_emitter_path(d)->path_rotation_pitch = 0.5f;
         },
         0x20, 0, 0, 0x8000000},
        {"path as trajectory on a line",
         [](auto *d) {
             P(d)->emission_type = EmissionType_Line;
             d->property_flags |= FYR_PROPERTY_USE_PATH_AS_TRAJECTORY;
         },
         0x2000, 0, 0, 0},
        {"path as trajectory on an area",
         [](auto *d) {
             P(d)->emission_type = EmissionType_Area;
             d->property_flags |= FYR_PROPERTY_USE_PATH_AS_TRAJECTORY;
         },
         0, 0x2000, 0, 0},
        {"orbital from a point", [](auto *d) { S(d)->emission_direction = FYR_EMISSION_DIRECTION_ORBITAL; }, 0, 0x8,
         0, 0},
        {"orbital from an area",
         [](auto *d) {
             S(d)->emission_direction = FYR_EMISSION_DIRECTION_ORBITAL;
             P(d)->emission_type = EmissionType_Area;
         },
         0x8, 0, 0, 0},
        {"simplex noise",
         [](auto *d) {
             // Simplex needs both turbulence and resolution; the following case leaves resolution
             // at zero and loses bit 0x1.
             S(d)->noise_algorithm = FYR_NOISE_SIMPLEX;
             set_raw_nodes(graph_of(d, FYR_GRAPH_OVERTIME_VELOCITY_TURBULANCE), {{0, 2}});
             set_raw_nodes(graph_of(d, FYR_GRAPH_OVERTIME_NOISE_RESOLUTION), {{0, 3}});
         },
         0x1, 0x2 | 0x4, 0, 0},
        {"simplex noise without resolution",
         [](auto *d) {
             S(d)->noise_algorithm = FYR_NOISE_SIMPLEX;
             set_raw_nodes(graph_of(d, FYR_GRAPH_OVERTIME_VELOCITY_TURBULANCE), {{0, 2}});
         },
         0, 0x1, 0, 0},
        {"curl noise lifted by a bezier handle",
         [](auto *d) {
             S(d)->noise_algorithm = FYR_NOISE_CURL;
             // Both nodes are zero and only the handle raises the curve, so checking node values
             // alone would miss it. Resolution stays zero too, which shows that curl, unlike
             // simplex, does not need it.
             fyr_graph *g = graph_of(d, FYR_GRAPH_OVERTIME_VELOCITY_TURBULANCE);
             set_raw_nodes(g, {{0, 0}, {1, 0}});
             g->flags |= FYR_GRAPH_USE_BEZIER_SAMPLING;
             fyr__get_graph_node(g, 1)->left_y = 0.5f;
         },
         0x2, 0x1, 0, 0},
        {"white noise with motion randomness",
         [](auto *d) {
             // Turbulence and resolution are also non-zero here, enough for simplex, so the clear
             // mask proves that the chosen algorithm decides the bit.
             S(d)->noise_algorithm = FYR_NOISE_WHITE;
             set_raw_nodes(graph_of(d, FYR_GRAPH_OVERTIME_MOTION_RANDOMNESS), {{0, 1}});
             set_raw_nodes(graph_of(d, FYR_GRAPH_OVERTIME_VELOCITY_TURBULANCE), {{0, 2}});
             set_raw_nodes(graph_of(d, FYR_GRAPH_OVERTIME_NOISE_RESOLUTION), {{0, 3}});
         },
         0x4, 0x1 | 0x2, 0, 0},
        {"stretch", [](auto *d) { set_raw_nodes(graph_of(d, FYR_GRAPH_OVERTIME_STRETCH), {{0, 0}, {1, 2}}); }, 0x200, 0,
         0, 0},
        {"3D billboard with pitch spin",
         [](auto *d) {
             // Bit 0x800 needs over-time spin as well as base spin; the next case sets just the
             // base and does not get it. Runtime 0x1000000 follows the billboard option: on for 1
             // and 3, off for 2.
             fyr__get_emitter_gpu_data(d)->billboard_option = 3;
             set_raw_nodes(graph_of(d, FYR_GRAPH_BASE_PITCH_SPIN), {{0, 1}});
             set_raw_nodes(graph_of(d, FYR_GRAPH_OVERTIME_PITCH_SPIN), {{0, 1}});
         },
         0x800, 0x1000, 0x1000000, 0},
        {"3D billboard without over-time spin",
         [](auto *d) {
             fyr__get_emitter_gpu_data(d)->billboard_option = 1;
             set_raw_nodes(graph_of(d, FYR_GRAPH_BASE_PITCH_SPIN), {{0, 1}});
         },
         0, 0x800 | 0x1000, 0x1000000, 0},
        {"camera-facing billboard with roll spin",
         [](auto *d) {
             fyr__get_emitter_gpu_data(d)->billboard_option = 2;
             set_raw_nodes(graph_of(d, FYR_GRAPH_VARIATION_ROLL_SPIN), {{0, 1}});
             set_raw_nodes(graph_of(d, FYR_GRAPH_OVERTIME_ROLL_SPIN), {{0, 1}});
         },
         0x1000, 0x800, 0, 0x1000000},
        {"single shot, wrapped, endless",
         [](auto *d) {
             d->option_flags |= FYR_OPTION_SINGLE;
             d->property_flags |= FYR_PROPERTY_WRAP_SINGLE_SPRITE;
         },
         0, 0, 0x100 | 0x40000000, 0},
        {"single shot, wrapped, limited",
         [](auto *d) {
             d->option_flags |= FYR_OPTION_SINGLE;
             d->property_flags |= FYR_PROPERTY_WRAP_SINGLE_SPRITE;
             // A limit of 3 turns off 0x40000000, while 0x100 for the single shot stays on.
             P(d)->single_shot_limit = 3;
         },
         0, 0, 0x100, 0x40000000},
        {"angle setting 1", [](auto *d) { S(d)->angle_setting = 1; }, 0, 0, 0x200000, 0x1000},
        {"angle setting 194", [](auto *d) { S(d)->angle_setting = 194; }, 0, 0, 0x1000, 0x200000},
        {"relative angle",
         [](auto *d) {
             // 195 is 194 with the lowest bit added, and the expected bits are those of setting 1,
             // not of 194.
             S(d)->angle_setting = 195;
             d->property_flags |= FYR_PROPERTY_RELATIVE_ANGLE;
         },
         0, 0, 0x200000, 0x1000},
        {"lifetime uniform size", [](auto *d) { d->property_flags = FYR_PROPERTY_LIFETIME_UNIFORM_SIZE; }, 0, 0, 0x20,
         0},
        {"no lifetime uniform size", [](auto *d) { d->property_flags = 0; }, 0, 0, 0, 0x20},
        {"spawn on a ribbon that follows a path",
         [ribbon_path](auto *d) {
             P(d)->emission_type = EmissionType_SpawnOnRibbon;
             P(d)->paired_emitter_hash = ribbon_path->path_hash;
         },
         0x400, 0, 0, 0},
        {"spawn on a ribbon that follows a line",
         [ribbon_line](auto *d) {
             P(d)->emission_type = EmissionType_SpawnOnRibbon;
             P(d)->paired_emitter_hash = ribbon_line->path_hash;
         },
         0, 0x400, 0, 0},
    };

    int n = 0;
    for (const FlagCase &c : cases) {
        SCOPED_TRACE(c.name);
        char name[16];
        snprintf(name, sizeof(name), "e%d", n++);
        // Emitters stay under the effect after their case, so each later update also recomputes
        // the earlier ones.
        fyr_effect_descriptor *d = quiet_emitter(name);
        c.setup(d);
        // Starting from all ones makes the clear masks meaningful: an update that merely added
        // bits would leave the unwanted ones on.
        d->derived_flags = 0xFFFFFFFFu;  // written whole
        fyr__update_child_emitter_flags(effect);
        // Comparing with the mask itself demands every listed bit; a plain non-zero test would
        // accept one of several. For 0x40 | 0x80, flags of 0x40 alone fail.
        EXPECT_EQ(d->derived_flags & c.derived_set, c.derived_set) << std::hex << d->derived_flags;
        EXPECT_EQ(d->derived_flags & c.derived_clear, 0u) << std::hex << d->derived_flags;
        EXPECT_EQ(d->runtime_flags & c.runtime_set, c.runtime_set) << std::hex << d->runtime_flags;
        EXPECT_EQ(d->runtime_flags & c.runtime_clear, 0u) << std::hex << d->runtime_flags;
    }
}

TEST_F(EmitterFlagsTest, RibbonRuntimeFlagsAreZeroAfterTheLibraryUpdate) {
    fyr_effect_descriptor *r = fyr__add_emitter(effect, "r");
    fyr_effect_descriptor *p = quiet_emitter("p");
    // Seeded with a non-zero value, so reading 0 afterwards shows that the update wrote the field.
    r->runtime_flags = 0xFFu;
    effect->runtime_flags = 0x77u;  // not an emitter: left alone
    fyr__update_library_emitter_flags(library);
    EXPECT_EQ(r->runtime_flags, 0u);
    EXPECT_EQ(effect->runtime_flags, 0x77u);
    EXPECT_NE(p->runtime_flags, 0u);
    fyr__update_child_emitter_flags(nullptr);  // ignored
}

// ---------------------------------------------------------------------------
// Paired emitters

TEST_F(RecordsTest, MarkingSpawnSourcesAcrossEffects) {
    fyr_effect_descriptor *other = fyr__add_effect(library, "Other");
    fyr_effect_descriptor *far = add_particle_emitter(other, "far");
    fyr_effect_descriptor *near = add_particle_emitter(effect, "near");
    fyr_effect_descriptor *spawner = add_particle_emitter(effect, "spawner");
    fyr_effect_descriptor *ribbon = fyr__add_emitter(effect, "ribbon");
    fyr_effect_descriptor *on_ribbon = add_particle_emitter(effect, "on_ribbon");
    // The hash is set after the child was added (the editor's property row).
    P(spawner)->emission_type = EmissionType_OtherEmitter;
    // The link is the target's path hash, and `far` lives in the other effect, so the lookup has
    // to reach beyond the effect being marked.
    P(spawner)->paired_emitter_hash = far->path_hash;
    P(on_ribbon)->emission_type = EmissionType_SpawnOnRibbon;
    P(on_ribbon)->paired_emitter_hash = ribbon->path_hash;
    near->option_flags |= FYR_OPTION_SPAWN_LOCATION_SOURCE;  // stale mark

    // One call both sets marks and removes outdated ones: `near` loses its flag because nothing
    // pairs with it. The mark goes on the emitter being spawned from, so `spawner` itself stays
    // unmarked.
    fyr__mark_paired_emitters(effect);
    EXPECT_TRUE(far->option_flags & FYR_OPTION_SPAWN_LOCATION_SOURCE);
    EXPECT_TRUE(ribbon->option_flags & FYR_OPTION_SPAWN_LOCATION_SOURCE);
    EXPECT_FALSE(near->option_flags & FYR_OPTION_SPAWN_LOCATION_SOURCE);
    EXPECT_FALSE(spawner->option_flags & FYR_OPTION_SPAWN_LOCATION_SOURCE);

    fyr_effect_descriptor *r = fyr__add_emitter(effect, "applied");
    fyr__get_ribbon_settings(r)->ribbon_segment_count = 64;
    // Editing the segment count is separate from applying it; this call brings
    // applied_segment_count up to the edited 64.
    fyr__apply_ribbon_segment_count(r);
    EXPECT_EQ(fyr__get_ribbon_settings(r)->applied_segment_count, 64u);
}

}  // namespace
