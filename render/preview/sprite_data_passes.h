// Sprite-data playback on the GPU. An animation manager's tables (recorded
// sprites, ribbon instances and segments, emitter and ribbon records, the
// shape frames) are uploaded once into device buffers; each frame the
// manager's instance list and running offsets are staged, and the playback
// chain turns them into billboard instances and ribbons with compute passes
// and draws them. The same compute kernels, run over one recorded frame at a
// time, measure each frame's bounding box (a box per group of 256 sprites is
// read back and merged on the CPU).
#pragma once

#include <sparkweave/sparkweave.h>
#include <vorn_vulkan/vorn.h>

#include <cstddef>

#include "render/pipelines/pipeline_records.h"
#include "render/preview/render_sets.h"

namespace fyr_editor {

// Frame-graph node names of the playback chain and the bounds graph.
constexpr const char *kBufferOffsetsName = "Buffer Offsets";
constexpr const char *kAnimationInstancesName = "Animation Instances";
constexpr const char *kBillboardInstancesName = "Billboard Instances";
constexpr const char *kPlaybackRibbonsName = "Ribbons";
constexpr const char *kRibbonBufferOffsetsName = "Ribbon Buffer Offsets";
constexpr const char *kPlaybackRibbonVertexBufferName = "Playback Ribbon Vertex Buffer";
constexpr const char *kPlaybackRibbonIndexBufferName = "Playback Ribbon Index Buffer";
constexpr const char *kBoundingBoxesName = "Bounding Boxes";
constexpr const char *kRibbonBoundingBoxesName = "Ribbon Bounding Boxes";
constexpr const char *kBoundsGraphName = "Bounding Boxes";

// Threads of one group: playback kernels and bounds kernels.
constexpr u32 kPlaybackGroupSize = 128;
constexpr u32 kBoundsGroupSize = 256;
// Room of the staging lists: the manager's instances.
constexpr u32 kSpriteDataInstanceCapacity = 10;
// Bytes of one per-group box read back from the bounds kernels.
constexpr u64 kBoundsBoxSize = 32;

// Push blocks, byte for byte as the kernels and the billboard shader read
// them (shaders/include/sparkweave.glsl).
struct SpriteDataPushConstants {
    u32 instance_count;      // 0
    u32 sprite_count;        // 4 sprites to process
    u32 flags;               // 8 the manager's flags
    u32 offsets_index;       // 12 "Buffer Offsets"
    u32 instances_index;     // 16 "Animation Instances"
    u32 billboards_index;    // 20 "Billboard Instances" (0 for bounds)
    u32 sprites_index;       // 24 recorded sprites
    u32 shape_frames_index;  // 28 gpu-shapes frames
    u32 emitters_index;      // 32 emitter records
    u32 boxes_index;         // 36 "Bounding Boxes" (0 for playback)
};
static_assert(sizeof(SpriteDataPushConstants) == 40, "the sprite-data compute block is 40 bytes");

struct RibbonDataPushConstants {
    u32 instance_count;    // 0
    u32 ribbon_count;      // 4 ribbons to process
    u32 offsets_index;     // 8 "Ribbon Buffer Offsets"
    u32 instances_index;   // 12 "Animation Instances"
    u32 ribbons_index;     // 16 recorded ribbon instances
    u32 output_index;      // 20 "Ribbons"
    u32 properties_index;  // 24 ribbon property records
};
static_assert(sizeof(RibbonDataPushConstants) == 28, "the ribbon playback block is 28 bytes");

struct RibbonBoundsPushConstants {
    u32 ribbon_count;      // 0
    u32 instances_index;   // 4
    u32 ribbons_index;     // 8
    u32 segments_index;    // 12
    u32 properties_index;  // 16
    u32 boxes_index;       // 20 "Ribbon Bounding Boxes"
};
static_assert(sizeof(RibbonBoundsPushConstants) == 24, "the ribbon bounds block is 24 bytes");

struct BillboardPushConstants {
    u32 reserved[4];          // 0
    u32 atlas_index;          // 16 the preview set's shape atlas
    u32 shape_array_index;    // 20 the sprite-data shape image; VORN_NO_BINDLESS_INDEX: the atlas is sampled
    u32 shape_frames_index;   // 24 gpu-shapes frames
    u32 emitters_index;       // 28 emitter records
    u32 sampler_index;        // 32 the preview set's sampler
    u32 ramp_index;           // 36 the sprite-data colour-ramp image (the manager's ramp rows)
    u32 reserved2;            // 40
    u32 uniform_index;        // 44 the preview set's "fyr uniform" of this frame
    f32 offset_x;             // 48 normalised device coordinates
    f32 offset_y;             // 52
};
static_assert(sizeof(BillboardPushConstants) == 56, "the billboard draw block is 56 bytes");
static_assert(offsetof(BillboardPushConstants, ramp_index) == 36 && offsetof(BillboardPushConstants, uniform_index) == 44 &&
                  offsetof(BillboardPushConstants, offset_x) == 48,
              "the billboard draw block as the shader reads it");

// A storage buffer kept on the device with its bindless index.
struct IndexedBuffer {
    vorn_buffer *buffer;
    u32 index;  // VORN_NO_BINDLESS_INDEX when none
};

// The shapes of the played-back effect in a texture array of their own:
// every frame of the manager's shapes, in half floats, in layers of
// kSpriteDataShapeLayerSize pixels. Replaced at each playback set-up.
struct SpriteDataShapeImage {
    vorn_image_collection collection;  // format kSpriteDataShapeFormat
    vorn_handle image;                 // empty when none
    u32 index;                         // sampled-image index in the texture-array binding; VORN_NO_BINDLESS_INDEX when none
    u32 created;                       // images made so far (for tests)
};

// The colour ramps of the played-back effect: the animation manager's own
// ramp atlas (the rows its emitter and ribbon records point into) as a
// texture array, built like a render set's ramp texture. Replaced at each
// playback set-up.
struct SpriteDataRampImage {
    vorn_image_collection collection;  // the atlas's layers
    vorn_handle image;                 // empty when none
    u32 index;                         // sampled-image index in the texture-array binding; VORN_NO_BINDLESS_INDEX when none
};

// What CreateSpriteDataComputes makes, kept until shut-down.
struct SpriteDataGpu {
    IndexedBuffer shape_frames;      // gpu-shapes frames, 48 bytes each
    IndexedBuffer sprites;           // recorded sprites, 48 bytes each
    IndexedBuffer emitters;          // emitter records, 32 bytes each
    IndexedBuffer ribbons;           // recorded ribbon instances, 64 bytes each
    IndexedBuffer ribbon_properties; // ribbon property records, 40 bytes each
    IndexedBuffer ribbon_segments;   // ribbon segment points, 32 bytes each
    IndexedBuffer ribbon_emitters;   // playback ribbon emitter records, 80 bytes each
    vorn_buffer *bounds;             // per-group boxes of the sprite bounds kernel
    vorn_buffer *ribbon_bounds;      // per-group boxes of the ribbon bounds kernel
    // Host-visible staging of this frame's lists, one per frame in flight.
    vorn_buffer *offsets[kFramesInFlight];
    vorn_buffer *ribbon_offsets[kFramesInFlight];
    vorn_buffer *instances[kFramesInFlight];
    // The measurement's own staging, so that it never writes what a frame in
    // flight of the main context still reads.
    vorn_buffer *bounds_offsets;
    vorn_buffer *bounds_instances;
    fyr_gpu_shapes *gpu_shapes;      // built from the manager's shapes at each upload
    vorn_handle playback_shader, ribbon_playback_shader, bounds_shader, ribbon_bounds_shader;
    vorn_handle playback_compute;        // "Sprite data compute 3d"
    vorn_handle ribbon_playback_compute; // "Ribbon data compute 3d"
    vorn_handle bounds_compute;          // "Sprite data bb 3d compute"
    vorn_handle ribbon_bounds_compute;   // "Ribbon data bb 3d compute"
    u32 uploads;                         // completed table uploads (for tests)
    SpriteDataShapeImage shapes;         // made by SetUpSpriteDataShapes
    SpriteDataRampImage ramps;           // made by SetUpSpriteDataRamps
};

void CreateSpriteDataComputes(vorn_device *device, SpriteDataGpu *gpu);
// Safe on a record that creation left half made; zero-fills it.
void FreeSpriteDataComputes(vorn_device *device, SpriteDataGpu *gpu);

// Grows the device buffers to the manager's tables and copies them in with
// one-time transfers, the shape frames from the manager's shapes through
// `fill_shape` (the atlas regions' callback). False when a buffer could not
// be had or a copy failed.
bool UploadSpriteDataTables(vorn_device *device, SpriteDataGpu *gpu, fyr_animation_manager *manager,
                            fyr_shape_frame_callback fill_shape);

// The sprite-data shape image: R16G16B16A16_SFLOAT layers of 256 x 256.
constexpr u32 kSpriteDataShapeFormat = 97;
constexpr u32 kSpriteDataShapeLayerSize = 256;
// Device local, sampled, transfer destination (the array view is added).
constexpr u32 kSpriteDataShapeImageFlags = 0x109;

// Drops the previous shape image (its bindless index goes back with the
// image once the frames in flight are done) and, when the manager has shapes,
// makes a new one from their frames: each frame's pixels are taken from
// `source` (the collection the shape records' regions belong to), made half
// floats and scaled down to fit a layer when larger. The manager's shape
// records are then pointed at the new regions, so that the gpu-shapes list
// built from them names the new image's layers. False when the manager has
// no shapes or no image could be made (the index stays
// VORN_NO_BINDLESS_INDEX and the records keep their regions).
bool SetUpSpriteDataShapes(vorn_context *context, SpriteDataGpu *gpu, fyr_animation_manager *manager,
                           const vorn_image_collection *source, u32 sampler_index);
// Frees the shape image now (at shut-down, with the device idle).
void FreeSpriteDataShapes(SpriteDataGpu *gpu);

// Builds the colour-ramp image from the manager's ramp atlas, which adding
// sprite data to the manager fills: call it after that. The image it
// replaces goes once the frames in flight are done with it. False when no
// new image could be made (the previous one, if any, is kept).
bool SetUpSpriteDataRamps(vorn_context *context, SpriteDataGpu *gpu, fyr_animation_manager *manager,
                          u32 sampler_index);
// Frees the ramp image now (at shut-down, with the device idle).
void FreeSpriteDataRamps(SpriteDataGpu *gpu);

// One measured box.
struct FrameBox {
    f32 min[3];
    f32 max[3];
};
// The empty box: minimum the largest float, maximum its negative.
FrameBox EmptyFrameBox();
// Merges `count` 32-byte group boxes (minimum x, y, z, pad, maximum x, y, z,
// pad) into `box` component by component.
void MergeGroupBoxes(FrameBox *box, const void *boxes, u32 count);
// Groups a kernel of 256 runs over `count` items: count / 256 + 1.
u32 BoundsGroups(u32 count);

// What the measurement needs beyond the manager.
struct BoundsMeasurement {
    vorn_context *context;  // the export context: headless, with frames in flight of its own
    SpriteDataGpu *gpu;
    fyr_animation_manager *manager;
    u64 path_hash;       // the effect's key in the manager
    u32 frames;          // frames to measure (at most the recorded ones)
    f32 frame_ms;        // clock step between frames
    u32 settings_value;  // written into the instance's animation flags word
};
// Measures each frame's box on the GPU and stores it in the manager entry's
// frame records (an empty frame gets the zero box and radius 0). The number
// of frames measured; 0 when the entry is missing or nothing could be run.
u32 MeasureSpriteDataBounds(const BoundsMeasurement &job);

// What the playback chain reads when it executes (filled each frame).
struct SpriteDataPassData {
    SpriteDataGpu *gpu;
    fyr_animation_manager *manager;       // played back; null draws nothing
    const ParticleRenderResources *set;   // the preview set: uniform, sampler, atlas, ribbon compute and pipeline
    const EditorPipelines *pipelines;
    vorn_handle layer;                    // whose viewport the draw takes
    u8 tiled;                             // nine copies, for seamless sheets
    f32 camera[3];                        // where the ribbons face: the camera the playback is seen through
    // Written by the draw task: the billboard and ribbon draws it recorded
    // in its last execution.
    u32 billboard_draws;
    u32 ribbon_draws;
};

// The copies a draw makes: nine (offsets -1..1 by -1..1 in rows, then
// columns) when tiled, else the one at the centre. Fills `offsets` (x, y in
// normalised device coordinates, two units per copy) and returns the count.
u32 SpriteDataCopyOffsets(bool tiled, f32 offsets[9][2]);

// Adds the playback chain writing into `target` (a render target of the
// graph being declared): the staged lists' transfer, the compute pass, the
// ribbon geometry and the draw pass "Sprite Data Pass". Transient buffers are sized at each execution
// by callbacks from the manager's current lists.
void AddSpriteDataPlaybackPasses(vorn_resource_node *target, SpriteDataPassData *data);

// Pass tasks (user data: SpriteDataPassData).
void TransferAnimationDataTask(vorn_command_list *list, void *user_data);
void ComputeSpriteDataTask(vorn_command_list *list, void *user_data);
// The recorded ribbons of this frame ("Ribbons") turned into geometry with
// the preview set's ribbon compute: one dispatch per ribbon bucket (segment
// count) with live ribbons.
void ComputeRibbonGeometryTask(vorn_command_list *list, void *user_data);
void SpriteDataDrawTask(vorn_command_list *list, void *user_data);

// Bytes of the playback ribbon geometry for the manager's buckets at their
// most ribbons: vertices (32 bytes each, at least 32) and 32-bit indices (at
// least 4).
u64 PlaybackRibbonVertexBytes(fyr_animation_manager *manager);
u64 PlaybackRibbonIndexBytes(fyr_animation_manager *manager);

}  // namespace fyr_editor
