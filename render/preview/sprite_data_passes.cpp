// Sprite-data playback and bounds (sprite_data_passes.h): the device buffers
// and compute objects, the table upload, the playback chain's passes and the
// per-frame bounds measurement on the export context.
#include "render/preview/sprite_data_passes.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include <sparkweave/files/sprite_data_file.h>

#include "render/preview/gpu_uploads.h"
#include "render/preview/graph_declaration.h"
#include "render/preview/ribbon_passes.h"
#include "render/resources/shader_loading.h"

namespace fyr_editor {

namespace {

// Kinds of vorn_CreateBufferInfo.
constexpr u32 kUsageStorage = 4;
// Device-local buffers are filled by copies or written by the kernels; host-coherent ones are the
// staging buffers for the per-frame lists.
constexpr u32 kMemoryDeviceLocal = 0;
constexpr u32 kMemoryHostCoherent = 1;

// Start sizes of the device buffers (all grown when a table outgrows them).
constexpr u64 kShapeFramesBytes = 48000;
constexpr u64 kSpritesBytes = 4800000;
constexpr u64 kEmittersBytes = 3200;
constexpr u64 kRibbonsBytes = 640000;
constexpr u64 kRibbonPropertiesBytes = 4000;
constexpr u64 kRibbonSegmentsBytes = 320000;
constexpr u64 kRibbonEmittersBytes = 8000;
constexpr u64 kBoundsBytes = 6400;
// Staging of one frame's lists: running totals (4 bytes) and instances (64
// bytes) of the manager's instances.
constexpr u64 kOffsetsBytes = 4 * kSpriteDataInstanceCapacity;
constexpr u64 kInstancesBytes = sizeof(fyr_animation_instance) * kSpriteDataInstanceCapacity;
// Bytes of a playback ribbon emitter record and where its ones go.
constexpr u64 kRibbonEmitterRecordBytes = 80;
// Billboard instances are 48-byte sprites drawn as 6-vertex quads.
constexpr u64 kBillboardBytes = 48;
// A played-back ribbon instance, a ribbon vertex and an index.
constexpr u64 kRibbonInstanceBytes = 64;
constexpr u64 kRibbonVertexBytes = 32;
constexpr u64 kRibbonIndexBytes = 4;
constexpr u32 kQuadVertices = 6;

vorn_buffer *NewBuffer(vorn_device *device, u64 size, u32 memory) {
    vorn_buffer_info info;
    return device ? vorn_CreateBuffer(device, size, vorn_CreateBufferInfo(&info, kUsageStorage, memory)) : nullptr;
}

// The index is taken only for a buffer that was made, so a null buffer stays paired with
// VORN_NO_BINDLESS_INDEX. FreeIndexedBuffer relies on that pairing: it looks at the pointer alone
// to decide whether there is an index to give back.
IndexedBuffer NewIndexedBuffer(vorn_device *device, u64 size) {
    IndexedBuffer made = {NewBuffer(device, size, kMemoryDeviceLocal), VORN_NO_BINDLESS_INDEX};
    if (made.buffer) made.index = vorn_AcquireStorageBufferIndex(device, made.buffer);
    return made;
}

// The index is released while the buffer it names still exists. The pair is then reset, so a
// second call on the same buffer does nothing.
void FreeIndexedBuffer(vorn_device *device, IndexedBuffer *buffer) {
    if (buffer->buffer) {
        vorn_ReleaseStorageBufferIndex(device, buffer->index);
        vorn_FreeBufferNow(buffer->buffer);
    }
    *buffer = IndexedBuffer{nullptr, VORN_NO_BINDLESS_INDEX};
}

void FreeBuffer(vorn_buffer **buffer) {
    if (*buffer) vorn_FreeBufferNow(*buffer);
    *buffer = nullptr;
}

// The handle is looked up at each use instead of keeping a pointer. The tasks skip their dispatch
// when the result is null.
vorn_compute *ComputeOf(vorn_handle handle) { return (vorn_compute *)vorn_GetByHandle(&handle); }

void MakeCompute(vorn_device *device, const char *entry, const char *name, vorn_handle *shader,
                 vorn_handle *compute) {
    *shader = LoadResourceShader(device, entry);
    // When the shader does not load, the compute handle is left untouched and keeps the
    // value-initialised state that CreateSpriteDataComputes gave it.
    if (shader->value) *compute = vorn_CreateCompute(device, name, *shader);
}

void FreeCompute(vorn_handle *shader, vorn_handle *compute) {
    // The compute first: it takes itself off its shader's list.
    if (compute->value) vorn__cleanup_compute(ComputeOf(*compute));
    if (shader->value) vorn_FreeShader(*shader);
    *shader = *compute = vorn_handle{};
}

// Grows the buffer to `size` and copies `size` bytes of `data` in.
bool UploadTable(vorn_device *device, IndexedBuffer *target, const void *data, u64 size, u64 unit) {
    // An empty table counts as uploaded, so a manager without sprites does not fail the chain of
    // uploads. The buffer then keeps whatever it held before.
    if (!data || size == 0) return true;
    // Growing takes the addresses of both the buffer and its index because either may change. That
    // is why the tasks read the indices from SpriteDataGpu while they record and do not keep
    // copies of them. The copy runs only when growing succeeded.
    return GrowStorageBuffer(device, &target->buffer, &target->index, size, unit) &&
           CopyToDeviceBuffer(device, target->buffer, data, size, false);
}

// 80 is a multiple of 16, so the alignment adds no padding: the records lie 80 bytes apart and
// `count` of them fill exactly the size passed to UploadTable.
struct alignas(16) PlaybackRibbonRecord {
    u8 bytes[kRibbonEmitterRecordBytes];
};

// One 80-byte playback record per ribbon property: ones where the ribbon
// kernel reads scales, the property's shader type and bucket.
bool UploadRibbonEmitters(vorn_device *device, SpriteDataGpu *gpu, fyr_animation_manager *manager) {
    const u32 count = manager->ribbon_properties.count;
    if (count == 0) return true;
    fyr_vector records;
    fyr__vector_init(&records);
    // A failed resize is carried in `uploaded` instead of returning at once: it skips the loop and
    // the upload but still reaches the free below.
    bool uploaded = fyr__vector_resize<PlaybackRibbonRecord>(&records, count);
    for (u32 i = 0; uploaded && i < count; ++i) {
        u8 *record = fyr__vector_at<PlaybackRibbonRecord>(&records, i)->bytes;
        memset(record, 0, kRibbonEmitterRecordBytes);
        const fyr_ribbon_property *property = fyr__vector_at<fyr_ribbon_property>(&manager->ribbon_properties, i);
        const f32 one = 1.0f;
        // These byte offsets are floats 12, 13, 14 and 17 of the record. With the two words copied
        // to bytes 8 and 12 they are the only parts that are not left zero.
        for (u32 at : {48u, 52u, 56u, 68u}) memcpy(record + at, &one, 4);
        memcpy(record + 8, &property->shader_type, 4);
        memcpy(record + 12, &property->bucket, 4);
    }
    uploaded = uploaded && UploadTable(device, &gpu->ribbon_emitters, records.data, count * kRibbonEmitterRecordBytes,
                                       kRibbonEmitterRecordBytes);
    fyr__vector_free(&records);
    return uploaded;
}

}  // namespace

// Overwrites the struct without freeing what it held, so a filled one must go through
// FreeSpriteDataComputes first. Nothing is returned when a buffer or shader cannot be made; the
// tasks and MeasureSpriteDataBounds test for the objects they need instead.
void CreateSpriteDataComputes(vorn_device *device, SpriteDataGpu *gpu) {
    *gpu = SpriteDataGpu{};
    // Shapes and ramps are not made here, so their indices have to say that there is none yet.
    // DrawPlaybackRibbons compares the shapes index with this value to fall back to the set's
    // atlas.
    gpu->shapes.index = gpu->ramps.index = VORN_NO_BINDLESS_INDEX;
    if (!device) return;
    gpu->shape_frames = NewIndexedBuffer(device, kShapeFramesBytes);
    gpu->sprites = NewIndexedBuffer(device, kSpritesBytes);
    gpu->emitters = NewIndexedBuffer(device, kEmittersBytes);
    gpu->ribbons = NewIndexedBuffer(device, kRibbonsBytes);
    gpu->ribbon_properties = NewIndexedBuffer(device, kRibbonPropertiesBytes);
    gpu->ribbon_segments = NewIndexedBuffer(device, kRibbonSegmentsBytes);
    gpu->ribbon_emitters = NewIndexedBuffer(device, kRibbonEmittersBytes);
    // The two box buffers get no bindless index here. The bounds graph imports them as resources,
    // and the kernels receive the index of the pass's node through PassBufferIndex.
    gpu->bounds = NewBuffer(device, kBoundsBytes, kMemoryDeviceLocal);
    gpu->ribbon_bounds = NewBuffer(device, kBoundsBytes, kMemoryDeviceLocal);
    // One staging set per frame in flight, so that the lists of a new frame can be written while
    // the device may still be copying those of an earlier one. TransferAnimationDataTask picks the
    // set with CurrentFrameInFlight.
    for (u32 f = 0; f < kFramesInFlight; ++f) {
        gpu->offsets[f] = NewBuffer(device, kOffsetsBytes, kMemoryHostCoherent);
        gpu->ribbon_offsets[f] = NewBuffer(device, kOffsetsBytes, kMemoryHostCoherent);
        gpu->instances[f] = NewBuffer(device, kInstancesBytes, kMemoryHostCoherent);
    }
    // The measurement needs a single staging set, because each measured frame's graph is waited
    // for before the next frame is staged.
    gpu->bounds_offsets = NewBuffer(device, kOffsetsBytes, kMemoryHostCoherent);
    gpu->bounds_instances = NewBuffer(device, kInstancesBytes, kMemoryHostCoherent);
    gpu->gpu_shapes = fyr_CreateGpuShapes();
    MakeCompute(device, "sprite_data_playback.comp.spv", "Sprite data compute 3d", &gpu->playback_shader,
                &gpu->playback_compute);
    MakeCompute(device, "ribbon_data_playback.comp.spv", "Ribbon data compute 3d", &gpu->ribbon_playback_shader,
                &gpu->ribbon_playback_compute);
    MakeCompute(device, "sprite_data_bounding_box.comp.spv", "Sprite data bb 3d compute", &gpu->bounds_shader,
                &gpu->bounds_compute);
    MakeCompute(device, "ribbon_data_bounding_box.comp.spv", "Ribbon data bb 3d compute", &gpu->ribbon_bounds_shader,
                &gpu->ribbon_bounds_compute);
}

// Nothing here waits for submitted work itself, so frames that use these buffers and computes must
// be finished before the call.
void FreeSpriteDataComputes(vorn_device *device, SpriteDataGpu *gpu) {
    for (IndexedBuffer *buffer : {&gpu->shape_frames, &gpu->sprites, &gpu->emitters, &gpu->ribbons,
                                  &gpu->ribbon_properties, &gpu->ribbon_segments, &gpu->ribbon_emitters})
        FreeIndexedBuffer(device, buffer);
    FreeBuffer(&gpu->bounds);
    FreeBuffer(&gpu->ribbon_bounds);
    for (u32 f = 0; f < kFramesInFlight; ++f) {
        FreeBuffer(&gpu->offsets[f]);
        FreeBuffer(&gpu->ribbon_offsets[f]);
        FreeBuffer(&gpu->instances[f]);
    }
    FreeBuffer(&gpu->bounds_offsets);
    FreeBuffer(&gpu->bounds_instances);
    fyr_FreeGpuShapes(gpu->gpu_shapes);
    FreeCompute(&gpu->playback_shader, &gpu->playback_compute);
    FreeCompute(&gpu->ribbon_playback_shader, &gpu->ribbon_playback_compute);
    FreeCompute(&gpu->bounds_shader, &gpu->bounds_compute);
    FreeCompute(&gpu->ribbon_bounds_shader, &gpu->ribbon_bounds_compute);
    // Shapes and ramps have release functions of their own. They must run before the reset below,
    // which would otherwise drop what is needed to free them.
    FreeSpriteDataShapes(gpu);
    FreeSpriteDataRamps(gpu);
    *gpu = SpriteDataGpu{};
    // Leaves the struct as CreateSpriteDataComputes leaves it without a device, so that it can be
    // filled again.
    gpu->shapes.index = gpu->ramps.index = VORN_NO_BINDLESS_INDEX;
}

// Copies the manager's recorded tables to the device, where both playback and the bounds
// measurement read them. Each step runs only if the ones before it succeeded, so after a failure
// the earlier tables are already the new ones while the later ones are not, and the result is
// false.
bool UploadSpriteDataTables(vorn_device *device, SpriteDataGpu *gpu, fyr_animation_manager *manager,
                            fyr_shape_frame_callback fill_shape) {
    if (!device || !gpu || !gpu->gpu_shapes || !fyr__has_object_tag(manager, fyr_object_kind_animation_manager))
        return false;
    // Built first, because the data pointer and the size used in the next call are read from the
    // result.
    fyr_BuildAnimationManagerGpuShapes(manager, gpu->gpu_shapes, fill_shape);
    bool uploaded = UploadTable(device, &gpu->shape_frames, fyr_GetGpuShapeData(gpu->gpu_shapes),
                                fyr_GetGpuShapeDataSize(gpu->gpu_shapes), sizeof(fyr_shape_frame));
    uploaded = uploaded && UploadTable(device, &gpu->sprites, manager->sprites.data,
                                       (u64)manager->sprites.count * sizeof(fyr_sprite_instance),
                                       sizeof(fyr_sprite_instance));
    uploaded = uploaded && UploadTable(device, &gpu->emitters, fyr_GetSpriteDataInfoBuffer(manager),
                                       fyr_GetSpriteDataInfoSize(manager), sizeof(fyr_animation_emitter));
    // This test decides about the ribbon tables only; the sprite tables above are uploaded either
    // way. TransferAnimationDataTask uses the same test for the ribbon offsets, so the two should
    // change together.
    if (fyr_AnimationManagerHasSpriteData(manager)) {
        // The element sizes show what these getters hand over: ribbon instances here, then ribbon
        // properties, then ribbon segments.
        uploaded = uploaded && UploadTable(device, &gpu->ribbons, fyr_GetSpriteDataBuffer(manager),
                                           fyr_GetSpriteDataSize(manager), sizeof(fyr_ribbon_instance));
        uploaded = uploaded && UploadTable(device, &gpu->ribbon_properties, fyr_GetSpriteDataEmittersBuffer(manager),
                                           fyr_GetSpriteDataEmittersSize(manager), sizeof(fyr_ribbon_property));
        uploaded = uploaded && UploadTable(device, &gpu->ribbon_segments, fyr_GetSpriteDataFrameMetaBuffer(manager),
                                           fyr_GetSpriteDataFrameMetaSize(manager), sizeof(fyr_ribbon_segment));
        uploaded = uploaded && UploadRibbonEmitters(device, gpu, manager);
    }
    // Counts complete uploads only; an attempt that stopped part of the way leaves the number as
    // it was.
    if (uploaded) ++gpu->uploads;
    return uploaded;
}

// --- Bounds ---

FrameBox EmptyFrameBox() { return FrameBox{{FLT_MAX, FLT_MAX, FLT_MAX}, {-FLT_MAX, -FLT_MAX, -FLT_MAX}}; }

// Widens `box` by `count` group boxes of raw bytes, kBoundsBoxSize apart. Floats 0 to 2 of a group
// are its minimum and floats 4 to 6 its maximum; floats 3 and 7 are not used. Starting from the
// empty box, groups spanning -2 to 5 and 1 to 9 on an axis give -2 to 9. A count of zero leaves
// the box unchanged.
void MergeGroupBoxes(FrameBox *box, const void *boxes, u32 count) {
    for (u32 g = 0; g < count; ++g) {
        f32 group[8];
        memcpy(group, (const u8 *)boxes + g * kBoundsBoxSize, sizeof group);
        for (u32 a = 0; a < 3; ++a) {
            // fmin and fmax return the other operand when one is NaN, so a NaN from a group does
            // not spread into the box.
            box->min[a] = std::fmin(box->min[a], group[a]);
            box->max[a] = std::fmax(box->max[a], group[4 + a]);
        }
    }
}

// The result is at least 1, even for a count of zero, and an exact multiple of the group size
// gives one group more than it fills. The dispatches, the box buffers, the readback and the merge
// take their number of groups from here, so they must keep using the same rule.
u32 BoundsGroups(u32 count) { return count / kBoundsGroupSize + 1; }

namespace {

// The node of that name connected to the current pass, as input or output.
vorn_resource_node *PassNode(vorn_command_list *list, const char *name) {
    vorn_resource_node *node = vorn_GetPassInputResource(list, name);
    return node ? node : vorn_GetPassOutputResource(list, name);
}

// A name that the current pass does not connect gives VORN_NO_BINDLESS_INDEX, which then goes into
// the push constants as it is. A buffer a kernel reads through this function must therefore be
// among the inputs or outputs its pass was added with.
u32 PassBufferIndex(vorn_command_list *list, const char *name) {
    vorn_resource_node *node = PassNode(list, name);
    return node ? vorn_GetTransientBufferBindlessIndex(list, node) : VORN_NO_BINDLESS_INDEX;
}

// Copies the staged bytes into the pass's output of that name: as many as
// the output holds, never more than the staging has.
void CopyStaged(vorn_command_list *list, vorn_buffer *staging, const char *name) {
    vorn_buffer *output = vorn_GetPassOutputBuffer(list, name);
    if (!staging || !output) return;
    const u64 size = vorn_BufferSize(output) < vorn_BufferSize(staging) ? vorn_BufferSize(output)
                                                                        : vorn_BufferSize(staging);
    if (size) vorn_cmd_CopyBuffer(list, staging, output, size);
}

bool IsManager(fyr_animation_manager *manager) {
    return fyr__has_object_tag(manager, fyr_object_kind_animation_manager);
}

// --- One measured frame ---

// What the bounds graph's tasks read.
struct BoundsPassData {
    SpriteDataGpu *gpu;
    u32 sprites;
    // Zero leaves the ribbon pass out of the graph. MeasureFrame also sets it to zero when the
    // ribbon boxes do not fit their buffer.
    u32 ribbons;
    u32 flags;
};

void TransferBoundsDataTask(vorn_command_list *list, void *user_data) {
    const auto *data = static_cast<const BoundsPassData *>(user_data);
    CopyStaged(list, data->gpu->bounds_offsets, kBufferOffsetsName);
    CopyStaged(list, data->gpu->bounds_instances, kAnimationInstancesName);
}

void ComputeBoundingBoxesTask(vorn_command_list *list, void *user_data) {
    const auto *data = static_cast<const BoundsPassData *>(user_data);
    vorn_compute *compute = ComputeOf(data->gpu->bounds_compute);
    if (!compute || !vorn_GetPassOutputBuffer(list, kBoundingBoxesName)) return;
    // The same push constants as the playback kernel's, with boxes_index filled in where playback
    // fills in billboards_index.
    SpriteDataPushConstants push = {};
    // StageMeasuredFrame writes exactly one instance and one running total, so the count is fixed.
    push.instance_count = 1;
    push.sprite_count = data->sprites;
    push.flags = data->flags;
    push.offsets_index = PassBufferIndex(list, kBufferOffsetsName);
    push.instances_index = PassBufferIndex(list, kAnimationInstancesName);
    push.sprites_index = data->gpu->sprites.index;
    push.shape_frames_index = data->gpu->shape_frames.index;
    push.emitters_index = data->gpu->emitters.index;
    push.boxes_index = PassBufferIndex(list, kBoundingBoxesName);
    vorn_cmd_BindComputePipeline(list, compute);
    vorn_cmd_SendPushConstants(list, &push, sizeof push);
    // MeasureFrame derives the number of boxes to read back from the same sprite count, so the
    // groups dispatched and the boxes merged agree.
    vorn_cmd_DispatchCompute(list, BoundsGroups(data->sprites), 1, 1);
}

void ComputeRibbonBoundingBoxesTask(vorn_command_list *list, void *user_data) {
    const auto *data = static_cast<const BoundsPassData *>(user_data);
    vorn_compute *compute = ComputeOf(data->gpu->ribbon_bounds_compute);
    if (!compute || !vorn_GetPassOutputBuffer(list, kRibbonBoundingBoxesName)) return;
    // This kernel gets no running totals, only the instance itself, which is why its pass lists
    // the instances as its single input.
    RibbonBoundsPushConstants push = {};
    push.ribbon_count = data->ribbons;
    push.instances_index = PassBufferIndex(list, kAnimationInstancesName);
    push.ribbons_index = data->gpu->ribbons.index;
    push.segments_index = data->gpu->ribbon_segments.index;
    push.properties_index = data->gpu->ribbon_properties.index;
    push.boxes_index = PassBufferIndex(list, kRibbonBoundingBoxesName);
    vorn_cmd_BindComputePipeline(list, compute);
    vorn_cmd_SendPushConstants(list, &push, sizeof push);
    vorn_cmd_DispatchCompute(list, BoundsGroups(data->ribbons), 1, 1);
}

vorn_resource_node *AddBuffer(const char *name, u64 size, u32 flags = 0) {
    const vorn_buffer_resource_info info = {flags, size};
    return vorn_AddTransientBufferResource(name, &info);
}

// Runs the bounds graph of one frame on the export context and waits for it.
bool RunBoundsGraph(vorn_context *context, vorn_execution_timeline *timeline, BoundsPassData *data) {
    if (!vorn_BeginImmediateFrameGraph(context, kBoundsGraphName, nullptr)) return false;
    vorn_resource_node *boxes = vorn_ImportBufferResource(kBoundingBoxesName, data->gpu->bounds, nullptr);
    // Room for one running total and one instance, since a graph measures a single frame.
    // CopyStaged limits the copy to the smaller buffer, so the larger staging behind them does no
    // harm.
    vorn_resource_node *offsets = AddBuffer(kBufferOffsetsName, 4);
    vorn_resource_node *instances = AddBuffer(kAnimationInstancesName, sizeof(fyr_animation_instance));
    // The first list holds a pass's inputs and the second its outputs. Offsets and instances are
    // outputs here and inputs of the compute passes, which is what ties those passes to this
    // transfer.
    AddGraphPass(vorn_BeginTransferPass, "Transfer Animation Data", {}, {offsets, instances}, TransferBoundsDataTask,
            data);
    AddGraphPass(vorn_BeginComputePass, "Compute Bounding Boxes", {offsets, instances}, {boxes}, ComputeBoundingBoxesTask,
            data);
    // No pass in this graph reads the boxes; they are copied out after it has run. The flag marks
    // them as wanted all the same, so that the pass writing them is not taken for unused work.
    vorn_FlagResourceAsEssential(boxes);
    // The ribbon box buffer is imported only for a frame with ribbons, the same condition under
    // which MeasureFrame grows it.
    if (data->ribbons) {
        vorn_resource_node *ribbon_boxes =
            vorn_ImportBufferResource(kRibbonBoundingBoxesName, data->gpu->ribbon_bounds, nullptr);
        AddGraphPass(vorn_BeginComputePass, "Compute Ribbon Bounding Boxes", {instances}, {ribbon_boxes},
                ComputeRibbonBoundingBoxesTask, data);
        vorn_FlagResourceAsEssential(ribbon_boxes);
    }
    vorn_SignalTimeline(timeline);
    vorn_frame_graph *graph = vorn_EndFrameGraph();
    // The tasks read `data`, which lives on MeasureFrame's stack, so the graph has to be done with
    // it by the time this returns. A missing graph, a non-zero status and a non-zero flush result
    // count alike as failure.
    return graph && graph->status == 0 && vorn_FlushFrameGraph(graph) == 0;
}

// The one instance and running total of frame `i` in the measurement's
// staging.
void StageMeasuredFrame(const BoundsMeasurement &job, const fyr_sprite_data_info *entry, u32 i, f32 clock,
                        BoundsPassData *data) {
    const fyr_sprite_data_frame *frame = fyr__vector_at<fyr_sprite_data_frame>(&entry->frames, i);
    // There may be fewer ribbon frames than sprite frames, or none. A frame past their end is
    // measured with zero ribbons instead of reading outside the vector.
    const fyr_ribbon_data_frame *ribbon_frame =
        i < entry->ribbon_frames.count ? fyr__vector_at<fyr_ribbon_data_frame>(&entry->ribbon_frames, i) : nullptr;
    fyr_animation_instance instance;
    // The struct is copied to the device byte for byte, so its padding and the fields not set
    // below are cleared too.
    memset(&instance, 0, sizeof instance);
    instance.one = 1.0f;
    instance.sprite_count = frame->total_sprites;
    instance.ribbon_count = ribbon_frame ? ribbon_frame->ribbon_count : 0;
    instance.frame_count = entry->frame_count;
    // The offsets point into the tables that UploadSpriteDataTables copied, so the kernels read
    // the recorded frame in place and only this small instance is written for each frame.
    instance.sprite_offset = frame->index_offset[0];
    instance.ribbon_offset = ribbon_frame ? ribbon_frame->index_offset : 0;
    instance.effect_index = fyr__storage_map_get_index(&job.manager->effects, job.path_hash);
    instance.clock = clock;
    instance.animation_flags = job.settings_value;
    memcpy(vorn_BufferData(job.gpu->bounds_instances), &instance, sizeof instance);
    // With a single instance the running total is simply its sprite count: a frame of 37 sprites
    // stages the one value 37.
    memcpy(vorn_BufferData(job.gpu->bounds_offsets), &instance.sprite_count, sizeof(u32));
    data->sprites = instance.sprite_count;
    data->ribbons = instance.ribbon_count;
}

// Readback buffers of the measurement: room for the largest frame's groups.
struct Readback {
    vorn_buffer *sprites;
    vorn_buffer *ribbons;
};

Readback MakeReadback(vorn_device *device, const fyr_sprite_data_info *entry, u32 frames) {
    u32 most_sprites = 0, most_ribbons = 0;
    for (u32 i = 0; i < frames; ++i) {
        const u32 sprites = fyr__vector_at<fyr_sprite_data_frame>(&entry->frames, i)->total_sprites;
        most_sprites = sprites > most_sprites ? sprites : most_sprites;
        if (i < entry->ribbon_frames.count) {
            const u32 ribbons = fyr__vector_at<fyr_ribbon_data_frame>(&entry->ribbon_frames, i)->ribbon_count;
            most_ribbons = ribbons > most_ribbons ? ribbons : most_ribbons;
        }
    }
    // Sized once for the largest frame and reused for the others: frames of 10, 500 and 30 sprites
    // get room for BoundsGroups(500) boxes.
    Readback readback = {vorn_CreateStagingBuffer(device, BoundsGroups(most_sprites) * kBoundsBoxSize, nullptr),
                         nullptr};
    // Without ribbon frames the pointer stays null. ReadBoxes would refuse it, but it is asked for
    // ribbon boxes only when the frame has ribbons, which needs a ribbon frame.
    if (entry->ribbon_frames.count)
        readback.ribbons = vorn_CreateStagingBuffer(device, BoundsGroups(most_ribbons) * kBoundsBoxSize, nullptr);
    return readback;
}

// Reads `groups` boxes of `device_boxes` back and merges them into `box`.
bool ReadBoxes(vorn_device *device, vorn_buffer *device_boxes, vorn_buffer *readback, u32 groups, FrameBox *box) {
    const u64 size = groups * kBoundsBoxSize;
    // Both sizes are compared before the copy so that it cannot run past the end of either buffer.
    // A false result, here or from the copy, leaves `box` as it was.
    if (!readback || vorn_BufferSize(readback) < size || vorn_BufferSize(device_boxes) < size) return false;
    if (!CopyBufferNow(device, device_boxes, readback, size)) return false;
    MergeGroupBoxes(box, vorn_BufferData(readback), groups);
    return true;
}

// Measures frame `i`; a frame whose graph or readback fails keeps the empty
// box (never the boxes an earlier frame left in the buffers).
FrameBox MeasureFrame(const BoundsMeasurement &job, const fyr_sprite_data_info *entry, u32 i, f32 clock,
                      vorn_execution_timeline *timeline, const Readback &readback) {
    vorn_device *device = job.context->device;
    BoundsPassData data = {job.gpu, 0, 0, job.manager->flags};
    StageMeasuredFrame(job, entry, i, clock, &data);
    // Taken before `ribbons` may be set to zero below. The ribbon group count is 1 even for a
    // frame without ribbons, so the later steps test data.ribbons and not this number.
    const u32 groups = BoundsGroups(data.sprites), ribbon_groups = BoundsGroups(data.ribbons);
    FrameBox box = EmptyFrameBox();
    // A false from the grow call alone does not end the measurement: what counts is whether the
    // buffer, grown or not, can hold the boxes.
    if (!vorn_GrowBuffer(&job.gpu->bounds, kBoundsBoxSize, groups * kBoundsBoxSize) &&
        vorn_BufferSize(job.gpu->bounds) < groups * kBoundsBoxSize)
        return box;
    // If the ribbon boxes do not fit, the frame is not given up. Setting the count to zero removes
    // the ribbon pass and its readback, and the box then covers the sprites alone.
    if (data.ribbons && !vorn_GrowBuffer(&job.gpu->ribbon_bounds, kBoundsBoxSize, ribbon_groups * kBoundsBoxSize) &&
        vorn_BufferSize(job.gpu->ribbon_bounds) < ribbon_groups * kBoundsBoxSize)
        data.ribbons = 0;
    if (!RunBoundsGraph(job.context, timeline, &data)) return box;
    // Results are gathered in a second box, so that a ribbon readback failing after the sprite
    // boxes were merged still returns the empty `box` and not a partial one.
    FrameBox measured = EmptyFrameBox();
    bool read = ReadBoxes(device, job.gpu->bounds, readback.sprites, groups, &measured);
    if (read && data.ribbons)
        read = ReadBoxes(device, job.gpu->ribbon_bounds, readback.ribbons, ribbon_groups, &measured);
    return read ? measured : box;
}

}  // namespace

// Runs one graph per recorded frame and stores the resulting box in that frame on the CPU side.
// The manager's tables must already be on the device, since the kernels read them there. The
// return value counts the frames that were given a box, including the empty box of a failed frame;
// zero means that nothing was measured.
u32 MeasureSpriteDataBounds(const BoundsMeasurement &job) {
    if (!job.context || !job.gpu || !job.gpu->bounds || !job.gpu->bounds_instances || !IsManager(job.manager))
        return 0;
    fyr_sprite_data_info *entry = fyr__storage_map_get<fyr_sprite_data_info>(&job.manager->effects, job.path_hash);
    if (!entry) return 0;
    // Clamped to what was recorded: a request for 60 frames of an effect with 48 gives 48.
    const u32 frames = job.frames < entry->frames.count ? job.frames : entry->frames.count;
    vorn_device *device = job.context->device;
    const Readback readback = MakeReadback(device, entry, frames);
    vorn_execution_timeline *timeline = vorn_CreateExecutionTimeline(device);
    f32 clock = 0.0f;
    // Missing staging or a missing timeline is tested in the loop condition and not by an early
    // return, so that whatever was made still reaches the frees below.
    for (u32 i = 0; i < frames && readback.sprites && timeline; ++i) {
        const FrameBox box = MeasureFrame(job, entry, i, clock, timeline, readback);
        fyr__set_sprite_frame_bounds(fyr__vector_at<fyr_sprite_data_frame>(&entry->frames, i), box.min, box.max);
        // Frame `i` is measured at a clock of `i` times the frame length: with 16 ms, frame 3 gets
        // 48. The clock advances even when a frame fails, which keeps the later frames at their
        // own times.
        clock += job.frame_ms;
    }
    const bool measured = readback.sprites && timeline;
    if (timeline) vorn_FreeExecutionTimeline(timeline);
    if (readback.sprites) vorn_FreeBufferNow(readback.sprites);
    if (readback.ribbons) vorn_FreeBufferNow(readback.ribbons);
    return measured ? frames : 0;
}

// --- Playback ---

namespace {

SpriteDataPassData *PassDataOf(vorn_resource_node *node) {
    return static_cast<SpriteDataPassData *>(vorn_GetResourceUserData(node));
}

// The size callbacks and the tasks get their manager through here. Missing data or an object
// without the manager's tag gives null, on which the callbacks ask for a minimum size and the
// tasks return.
fyr_animation_manager *LiveManager(const SpriteDataPassData *data) {
    return data && IsManager(data->manager) ? data->manager : nullptr;
}

// Size callbacks: the graph places a transient of the size set (at least 4
// bytes, so that every node has a buffer).
vorn_buffer *SizeBuffer(vorn_resource_node *node, u64 size) {
    vorn_SetResourceBufferSize(node, size >= 4 ? size : 4);
    // Null offers no buffer of the program's own, which leaves the graph to make one of the size
    // just set.
    return nullptr;
}

vorn_buffer *OffsetsSizeCallback(vorn_context *, vorn_resource_node *node) {
    fyr_animation_manager *manager = LiveManager(PassDataOf(node));
    return SizeBuffer(node, manager ? fyr_GetAnimationOffsetsSize(manager) : 0);
}

vorn_buffer *InstancesSizeCallback(vorn_context *, vorn_resource_node *node) {
    fyr_animation_manager *manager = LiveManager(PassDataOf(node));
    return SizeBuffer(node, manager ? fyr_GetAnimationInstancesSize(manager) : 0);
}

vorn_buffer *BillboardsSizeCallback(vorn_context *, vorn_resource_node *node) {
    fyr_animation_manager *manager = LiveManager(PassDataOf(node));
    // One 48-byte record per playing sprite, so 1000 sprites ask for 48000 bytes.
    // SpriteDataDrawTask later draws the buffer with one instance per record.
    return SizeBuffer(node, manager ? kBillboardBytes * fyr_GetTotalAnimationSprites(manager) : 0);
}

vorn_buffer *RibbonsSizeCallback(vorn_context *, vorn_resource_node *node) {
    fyr_animation_manager *manager = LiveManager(PassDataOf(node));
    return SizeBuffer(node, manager ? kRibbonInstanceBytes * fyr_GetTotalAnimationRibbons(manager) : 0);
}

vorn_buffer *RibbonOffsetsSizeCallback(vorn_context *, vorn_resource_node *node) {
    fyr_animation_manager *manager = LiveManager(PassDataOf(node));
    return SizeBuffer(node, manager ? fyr_GetAnimationRibbonOffsetsSize(manager) : 0);
}

vorn_buffer *RibbonVerticesSizeCallback(vorn_context *, vorn_resource_node *node) {
    // The byte functions accept a null manager themselves and then give the size of one vertex, 32
    // bytes, so no test is needed here. The index callback below works the same way.
    return SizeBuffer(node, PlaybackRibbonVertexBytes(LiveManager(PassDataOf(node))));
}

vorn_buffer *RibbonIndicesSizeCallback(vorn_context *, vorn_resource_node *node) {
    return SizeBuffer(node, PlaybackRibbonIndexBytes(LiveManager(PassDataOf(node))));
}

vorn_resource_node *AddSizedBuffer(const char *name, vorn_resource_buffer_callback callback,
                                   SpriteDataPassData *data, u32 flags = 0) {
    // The 4 bytes are only a starting size. The callback replaces it with one taken from the
    // manager's current totals, for which it needs the user data set next.
    vorn_resource_node *node = AddBuffer(name, 4, flags);
    vorn_SetResourceUserData(node, data);
    vorn_SetResourceBufferCallback(node, callback);
    return node;
}

u32 CurrentFrameInFlight(vorn_command_list *list) {
    // The modulo keeps the index inside the staging arrays, which have kFramesInFlight entries.
    // Code that fills the staging of a frame must choose its slot by the same rule, or the
    // transfer copies another frame's lists.
    return vorn_CurrentFIF(vorn_GetContext(list)) % kFramesInFlight;
}

BillboardPushConstants MakeBillboardConstants(const SpriteDataPassData *data) {
    // The two offsets stay zero here; SpriteDataDrawTask sets them for each copy.
    BillboardPushConstants push = {};
    const ParticleRenderResources *set = data->set;
    push.atlas_index = set->shape_atlas_texture_index;
    // The gpu-shapes frames name the sprite-data shape image's layers when
    // there is one; without one they name the preview set's atlas, which the
    // shader then samples.
    push.shape_array_index = data->gpu->shapes.index;
    push.shape_frames_index = data->gpu->shape_frames.index;
    push.emitters_index = data->gpu->emitters.index;
    push.sampler_index = set->sampler_index;
    // The recorded emitters name rows of the manager's own ramp atlas.
    push.ramp_index = data->gpu->ramps.index;
    push.uniform_index = vorn_GetUniformBufferDescriptorIndex(vorn_GetUniformBuffer(set->uniform_buffer));
    return push;
}

// The recorded ribbons of this frame moved to their instances, into
// "Ribbons".
void DispatchRibbonPlayback(vorn_command_list *list, const SpriteDataPassData *data,
                            const fyr_animation_buffer_info &info) {
    vorn_compute *compute = ComputeOf(data->gpu->ribbon_playback_compute);
    // The test for zero ribbons is needed because the dispatch below rounds up to at least one
    // group.
    if (!compute || info.total_ribbons == 0 || !vorn_GetPassOutputBuffer(list, kPlaybackRibbonsName)) return;
    RibbonDataPushConstants push = {};
    push.instance_count = info.instance_count;
    push.ribbon_count = info.total_ribbons;
    push.offsets_index = PassBufferIndex(list, kRibbonBufferOffsetsName);
    push.instances_index = PassBufferIndex(list, kAnimationInstancesName);
    push.ribbons_index = data->gpu->ribbons.index;
    push.output_index = PassBufferIndex(list, kPlaybackRibbonsName);
    push.properties_index = data->gpu->ribbon_properties.index;
    // The sprite kernel ran just before in this pass; it indexes the same
    // bindless arrays.
    vorn_cmd_ComputeMemoryBarrier(list);
    vorn_cmd_BindComputePipeline(list, compute);
    vorn_cmd_SendPushConstants(list, &push, sizeof push);
    vorn_cmd_DispatchCompute(list, info.total_ribbons / kPlaybackGroupSize + 1, 1, 1);
}

// The first 44 bytes of a bucket's ribbon block: where its ribbons are in
// "Ribbons" and where their geometry goes.
fyr_ribbon_dispatch_header BucketHeader(const SpriteDataPassData *data, const fyr_animation_ribbon_bucket *bucket) {
    // Shared by the geometry dispatch and the draw of a bucket. The renderer part is left zero for
    // the caller to fill, since the two uses need different fields.
    fyr_ribbon_dispatch_header header;
    memset(&header, 0, sizeof header);
    memcpy(header.camera, data->camera, sizeof header.camera);
    header.segments_per_ribbon = bucket->segment_count;
    // Zero subdivisions count as one. PlaybackRibbonVertexBytes and PlaybackRibbonIndexBytes apply
    // the same rule, so the buffers are sized for the geometry this header asks for.
    header.subdivisions = bucket->one ? bucket->one : 1;
    header.index_offset = bucket->index_offset;
    header.vertex_offset = bucket->vertex_offset;
    // The ribbons playing now, which is what gets dispatched and drawn. The buffer sizes are
    // computed from most_instances instead.
    header.ribbons = bucket->instances;
    header.ribbon_offset = bucket->instance_offset;
    return header;
}

// The ribbon draws of one copy: one indexed draw per bucket with live
// ribbons of at least two segments.
u32 DrawPlaybackRibbons(vorn_command_list *list, const SpriteDataPassData *data, fyr_animation_manager *manager,
                        f32 offset_x, f32 offset_y) {
    RibbonRendererFields fields = {};
    fields.uniform_index = vorn_GetUniformBufferDescriptorIndex(vorn_GetUniformBuffer(data->set->uniform_buffer));
    fields.image_data_index = data->gpu->shape_frames.index;
    fields.sampler_index = data->set->sampler_index;
    // The shared ribbon shaders: the shapes they sample go into the atlas
    // field, the sprite-data shape image when there is one (the gpu-shapes
    // frames name its layers); the recorded ribbons name rows of the
    // manager's own ramp atlas.
    const u32 shapes = data->gpu->shapes.index;
    fields.atlas_index = shapes != VORN_NO_BINDLESS_INDEX ? shapes : data->set->shape_atlas_texture_index;
    fields.ramp_index = data->gpu->ramps.index;
    fields.lerp = 1.0f;
    fields.offset_x = offset_x;
    fields.offset_y = offset_y;
    u32 draws = 0;
    for (u32 b = 0; b < manager->ribbon_buckets.count; ++b) {
        const auto *bucket = fyr__vector_at<fyr_animation_ribbon_bucket>(&manager->ribbon_buckets, b);
        // Indices join neighbouring segments, so a single segment has nothing to draw. The test
        // also keeps `segment_count - 1` below from wrapping when the count is zero.
        if (bucket->instances == 0 || bucket->segment_count < 2) continue;
        fyr_ribbon_dispatch_header header = BucketHeader(data, bucket);
        memcpy(header.renderer, &fields, sizeof fields);
        vorn_cmd_SendPushConstants(list, &header, sizeof header);
        // Twelve indices for each gap between segments, per ribbon and subdivision: 10 segments, 3
        // ribbons and 2 subdivisions give 9 * 3 * 12 * 2 = 648.
        const u32 indices = (bucket->segment_count - 1) * bucket->instances * 12 * header.subdivisions;
        // The draw begins at the bucket's own place in the shared index buffer, the same
        // index_offset that the geometry dispatch received through BucketHeader.
        vorn_cmd_DrawIndexed(list, indices, 1, bucket->index_offset, 0, 0);
        ++draws;
    }
    return draws;
}

// Binds what the ribbon draws read; false when the pass has no ribbon
// geometry or there is nothing to draw.
bool BindPlaybackRibbons(vorn_command_list *list, const SpriteDataPassData *data, fyr_animation_manager *manager) {
    if (fyr_GetTotalAnimationRibbons(manager) == 0 || !data->set->ribbon_pipeline) return false;
    vorn_buffer *vertices = vorn_GetPassInputBuffer(list, kPlaybackRibbonVertexBufferName);
    vorn_buffer *indices = vorn_GetPassInputBuffer(list, kPlaybackRibbonIndexBufferName);
    vorn_pipeline *pipeline = vorn_GetPipeline(data->set->ribbon_pipeline, list);
    if (!vertices || !indices || !pipeline) return false;
    // Bound once for the whole set of copies; between the ribbon draws only the push constants
    // change.
    vorn_cmd_BindVertexBuffer(list, 0, 1, vertices);
    vorn_cmd_BindIndexBuffer(list, indices);
    vorn_cmd_BindPipeline(list, pipeline);
    return true;
}

}  // namespace

u64 PlaybackRibbonVertexBytes(fyr_animation_manager *manager) {
    u64 bytes = 0;
    // The manager test sits in the loop condition, so a null or untagged manager runs no iteration
    // and gets the minimum size at the end.
    for (u32 b = 0; manager && IsManager(manager) && b < manager->ribbon_buckets.count; ++b) {
        const auto *bucket = fyr__vector_at<fyr_animation_ribbon_bucket>(&manager->ribbon_buckets, b);
        const u64 n = bucket->one ? bucket->one : 1;
        // Each segment takes 2n + 2 vertices for n subdivisions. With room for 4 ribbons of 10
        // segments, n = 1 gives 4 * 10 * 4 * 32 = 5120 bytes and n = 2 gives 7680.
        if (bucket->segment_count >= 1)
            bytes += (u64)bucket->most_instances * bucket->segment_count * (2 * n + 2) * kRibbonVertexBytes;
    }
    return bytes ? bytes : kRibbonVertexBytes;
}

u64 PlaybackRibbonIndexBytes(fyr_animation_manager *manager) {
    u64 bytes = 0;
    for (u32 b = 0; manager && IsManager(manager) && b < manager->ribbon_buckets.count; ++b) {
        const auto *bucket = fyr__vector_at<fyr_animation_ribbon_bucket>(&manager->ribbon_buckets, b);
        const u64 n = bucket->one ? bucket->one : 1;
        // The same count as in DrawPlaybackRibbons, but with most_instances, so the size covers a
        // bucket at its fullest. With 4 ribbons of 10 segments and one subdivision this adds 9 * 4
        // * 12 * 4 = 1728 bytes.
        if (bucket->segment_count >= 2)
            bytes += (u64)(bucket->segment_count - 1) * bucket->most_instances * 12 * n * kRibbonIndexBytes;
    }
    return bytes ? bytes : kRibbonIndexBytes;
}

// Fills the offsets of the copies to draw and returns how many entries are valid. Without tiling
// only the first entry is written, so callers must stop at the returned count.
u32 SpriteDataCopyOffsets(bool tiled, f32 offsets[9][2]) {
    if (!tiled) {
        offsets[0][0] = offsets[0][1] = 0.0f;
        return 1;
    }
    u32 n = 0;
    // Nine copies row by row, in steps of 2: entry 0 is (-2, -2), entry 2 is (2, -2), entry 4 is
    // the unmoved copy in the middle and entry 8 is (2, 2).
    for (i32 row = -1; row <= 1; ++row)
        for (i32 column = -1; column <= 1; ++column, ++n) {
            offsets[n][0] = 2.0f * (f32)column;
            offsets[n][1] = 2.0f * (f32)row;
        }
    return n;
}

void TransferAnimationDataTask(vorn_command_list *list, void *user_data) {
    const auto *data = static_cast<const SpriteDataPassData *>(user_data);
    if (!LiveManager(data) || !data->gpu) return;
    const u32 f = CurrentFrameInFlight(list);
    // The outputs were sized by the callbacks from the manager's current lists, so CopyStaged
    // moves about as much as this frame uses and not the whole staging buffer.
    CopyStaged(list, data->gpu->offsets[f], kBufferOffsetsName);
    CopyStaged(list, data->gpu->instances[f], kAnimationInstancesName);
    if (fyr_AnimationManagerHasSpriteData(data->manager))
        CopyStaged(list, data->gpu->ribbon_offsets[f], kRibbonBufferOffsetsName);
}

void ComputeSpriteDataTask(vorn_command_list *list, void *user_data) {
    const auto *data = static_cast<const SpriteDataPassData *>(user_data);
    fyr_animation_manager *manager = LiveManager(data);
    vorn_compute *compute = data && data->gpu ? ComputeOf(data->gpu->playback_compute) : nullptr;
    // Ribbon playback shares this pass and is started at the end of the task, so returning here
    // skips the ribbons as well as the sprites.
    if (!manager || !compute || !vorn_GetPassOutputBuffer(list, kBillboardInstancesName)) return;
    const fyr_animation_buffer_info info = fyr_GetAnimationManagerBufferInfo(manager);
    SpriteDataPushConstants push = {};
    push.instance_count = info.instance_count;
    push.sprite_count = info.total_sprites;
    push.flags = manager->flags;
    push.offsets_index = PassBufferIndex(list, kBufferOffsetsName);
    push.instances_index = PassBufferIndex(list, kAnimationInstancesName);
    push.billboards_index = PassBufferIndex(list, kBillboardInstancesName);
    push.sprites_index = data->gpu->sprites.index;
    push.shape_frames_index = data->gpu->shape_frames.index;
    push.emitters_index = data->gpu->emitters.index;
    vorn_cmd_BindComputePipeline(list, compute);
    vorn_cmd_SendPushConstants(list, &push, sizeof push);
    // Whole division plus one covers a remainder; zero sprites still dispatch one group, and an
    // exact multiple gets a spare one. The true number of sprites reaches the kernel in
    // push.sprite_count.
    vorn_cmd_DispatchCompute(list, info.total_sprites / kPlaybackGroupSize + 1, 1, 1);
    DispatchRibbonPlayback(list, data, info);
}

void ComputeRibbonGeometryTask(vorn_command_list *list, void *user_data) {
    const auto *data = static_cast<const SpriteDataPassData *>(user_data);
    fyr_animation_manager *manager = LiveManager(data);
    vorn_compute *compute = manager && data->set ? ComputeOf(data->set->ribbon_compute) : nullptr;
    // `compute` is null whenever the manager is, so testing it first keeps a null manager from
    // reaching the calls that follow.
    if (!compute || fyr_GetTotalAnimationRibbons(manager) == 0 || !vorn_GetPassInputBuffer(list, kPlaybackRibbonsName))
        return;
    // The set's own ribbon kernel runs here on recorded data: its instances are the ribbons played
    // back in the pass before, its segments come from the uploaded table, and its emitters are the
    // records written by UploadRibbonEmitters.
    RibbonRendererFields fields = {};
    fields.uniform_index = vorn_GetUniformBufferDescriptorIndex(vorn_GetUniformBuffer(data->set->uniform_buffer));
    fields.emitter_buffer = data->gpu->ribbon_emitters.index;
    fields.instance_buffer = PassBufferIndex(list, kPlaybackRibbonsName);
    fields.segment_buffer = data->gpu->ribbon_segments.index;
    fields.vertex_buffer = PassBufferIndex(list, kPlaybackRibbonVertexBufferName);
    fields.index_buffer = PassBufferIndex(list, kPlaybackRibbonIndexBufferName);
    fields.lerp = 1.0f;
    vorn_cmd_BindComputePipeline(list, compute);
    u32 dispatched = 0;
    for (u32 b = 0; b < manager->ribbon_buckets.count; ++b) {
        const auto *bucket = fyr__vector_at<fyr_animation_ribbon_bucket>(&manager->ribbon_buckets, b);
        // A bucket of one segment is still dispatched although it is not drawn.
        // PlaybackRibbonVertexBytes reserves vertices from one segment on, so its output has a
        // place.
        if (bucket->instances == 0 || bucket->segment_count == 0) continue;
        fyr_ribbon_dispatch_header header = BucketHeader(data, bucket);
        memcpy(header.renderer, &fields, sizeof fields);
        // A barrier goes between dispatches, since the buckets write to the same two buffers, but
        // not before the first: three buckets get two barriers.
        if (dispatched++) vorn_cmd_ComputeMemoryBarrier(list);
        vorn_cmd_SendPushConstants(list, &header, sizeof header);
        // The work is counted in segments of the playing ribbons: 3 ribbons of 10 segments ask for
        // the groups of 30.
        vorn_cmd_DispatchCompute(list, RibbonGroups(bucket->instances * bucket->segment_count), 1, 1);
    }
}

void SpriteDataDrawTask(vorn_command_list *list, void *user_data) {
    auto *data = static_cast<SpriteDataPassData *>(user_data);
    if (!data) return;
    // Cleared before the early returns, so that a pass that draws nothing reports zero draws and
    // not the numbers of the last frame.
    data->billboard_draws = data->ribbon_draws = 0;
    fyr_animation_manager *manager = LiveManager(data);
    vorn_buffer *billboards = vorn_GetPassInputBuffer(list, kBillboardInstancesName);
    if (!manager || !billboards || !data->set || !data->pipelines) return;
    const u32 sprites = fyr_GetTotalAnimationSprites(manager);
    vorn_pipeline_template *pipeline_template = data->pipelines->templates.compute_billboard;
    vorn_pipeline *pipeline = pipeline_template ? vorn_GetPipeline(pipeline_template, list) : nullptr;
    // Set before both kinds of draw, so that the ribbons get the layer's viewport even when the
    // billboards are skipped.
    if (vorn_layer *layer = vorn_GetLayer(data->layer)) vorn_cmd_LayerViewport(list, layer);
    f32 offsets[9][2];
    const u32 copies = SpriteDataCopyOffsets(data->tiled != 0, offsets);
    // A missing pipeline or an empty sprite list skips the billboards only; the ribbons have their
    // own tests in BindPlaybackRibbons.
    if (pipeline && sprites > 0) {
        vorn_cmd_BindVertexBuffer(list, 0, 1, billboards);
        vorn_cmd_BindPipeline(list, pipeline);
        BillboardPushConstants push = MakeBillboardConstants(data);
        for (u32 c = 0; c < copies; ++c) {
            push.offset_x = offsets[c][0];
            push.offset_y = offsets[c][1];
            vorn_cmd_SendPushConstants(list, &push, sizeof push);
            // Each sprite is one instance of a six-vertex quad. With tiling, 500 sprites are nine
            // draws of 500 instances, each differing only in the pushed offset.
            vorn_cmd_Draw(list, kQuadVertices, sprites, 0, 0);
            ++data->billboard_draws;
        }
    }
    if (!BindPlaybackRibbons(list, data, manager)) return;
    // Draws are summed over the copies: two drawable buckets with tiling give 18.
    for (u32 c = 0; c < copies; ++c) data->ribbon_draws += DrawPlaybackRibbons(list, data, manager, offsets[c][0], offsets[c][1]);
}

// Declares the playback chain into the frame graph being built: staged lists are copied, the
// kernels turn them into billboards and ribbons, ribbons become vertices and indices, and the last
// pass draws into `target`. The nodes and the passes keep the `data` pointer, so it must stay
// valid until the graph has run. Tasks find their buffers by name, so names here and in the tasks
// must match.
void AddSpriteDataPlaybackPasses(vorn_resource_node *target, SpriteDataPassData *data) {
    vorn_resource_node *offsets = AddSizedBuffer(kBufferOffsetsName, OffsetsSizeCallback, data);
    vorn_resource_node *instances = AddSizedBuffer(kAnimationInstancesName, InstancesSizeCallback, data);
    // The vertex flag is needed because a compute pass writes this buffer and the draw pass then
    // binds it as a vertex buffer. The ribbon vertices and indices carry their flags for the same
    // reason.
    vorn_resource_node *billboards = AddSizedBuffer(kBillboardInstancesName, BillboardsSizeCallback, data, VORN_BUFFER_RESOURCE_VERTEX);
    vorn_resource_node *ribbons = AddSizedBuffer(kPlaybackRibbonsName, RibbonsSizeCallback, data);
    vorn_resource_node *ribbon_offsets = AddSizedBuffer(kRibbonBufferOffsetsName, RibbonOffsetsSizeCallback, data);
    vorn_resource_node *vertices =
        AddSizedBuffer(kPlaybackRibbonVertexBufferName, RibbonVerticesSizeCallback, data, VORN_BUFFER_RESOURCE_VERTEX);
    vorn_resource_node *indices =
        AddSizedBuffer(kPlaybackRibbonIndexBufferName, RibbonIndicesSizeCallback, data, VORN_BUFFER_RESOURCE_INDEX);
    // The ribbon offsets are declared for effects without ribbons too, at the minimum size, so the
    // chain keeps the same shape whatever is playing.
    AddGraphPass(vorn_BeginTransferPass, "Transfer Animation Data", {}, {offsets, ribbon_offsets, instances},
                 TransferAnimationDataTask, data);
    AddGraphPass(vorn_BeginComputePass, "Compute Sprite Data", {offsets, ribbon_offsets, instances},
                 {billboards, ribbons}, ComputeSpriteDataTask, data);
    // Takes only the played-back ribbons as input; that edge orders it after the playback pass.
    // The segment and emitter tables it also reads lie outside the graph and must have been
    // uploaded beforehand.
    AddGraphPass(vorn_BeginComputePass, "Compute Ribbon Geometry", {ribbons}, {vertices, indices},
                 ComputeRibbonGeometryTask, data);
    AddGraphPass(vorn_BeginRenderPass, "Sprite Data Pass", {billboards, vertices, indices}, {target},
                 SpriteDataDrawTask, data);
}

}  // namespace fyr_editor
