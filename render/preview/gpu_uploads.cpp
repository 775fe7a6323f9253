// The image-data and emitter-data buffers of a render-resource set: filled
// from the CPU with one-time transfers whenever a library is loaded, created
// or edited. A list larger than its buffer grows the buffer (and gives it a
// new bindless index) instead of being copied past its end.
#include "render/preview/gpu_uploads.h"

#include <cstring>

namespace fyr_editor {

// One-time command buffers of the transfer queue.
constexpr u32 kTransferQueue = 4;

void FillGpuShapeFrame(void *regions, fyr_shape_frame *frame, u32 frame_index) {
    if (!regions || !frame) return;
    const vorn_atlas_region *region = (const vorn_atlas_region *)regions + frame_index;
    frame->uv[0] = region->u_min;
    frame->uv[1] = region->v_min;
    frame->uv[2] = region->u_max;
    frame->uv[3] = region->v_max;
    static_assert(sizeof(frame->description) == 4 * sizeof(region->packed_u_min), "the two words after the UVs");
    memcpy(frame->description, &region->packed_u_min, sizeof(frame->description));
    frame->layer = region->layer;
}

vorn_image_collection MakeShapeCollectionInfo(u32 capacity) {
    return vorn_CreateImageCollection(kShapeCollectionFormat, capacity);
}

bool GrowStorageBuffer(vorn_device *device, vorn_buffer **buffer, u32 *index, u64 size, u64 unit) {
    if (!device || !buffer || !*buffer || !index) return false;
    if (size <= vorn_BufferSize(*buffer)) return true;
    vorn_buffer *old = *buffer;
    vorn_GrowBuffer(buffer, unit, size);
    if (*buffer != old) {
        // Frames in flight still read the old buffer through the old index:
        // it goes back once they are done, as the old buffer does.
        const u32 old_index = *index;
        *index = vorn_AcquireStorageBufferIndex(device, *buffer);
        vorn_ReleaseStorageBufferIndexDeferred(device, old_index);
    }
    return vorn_BufferSize(*buffer) >= size;
}

bool CopyBufferNow(vorn_device *device, vorn_buffer *source, vorn_buffer *destination, u64 size) {
    vorn_imm_recorder *recorder = vorn_imm_BeginCommandBuffer(device, kTransferQueue);
    if (!recorder) return false;
    const bool recorded = vorn_imm_CopyBuffer(recorder, source, destination, size) != 0;
    return vorn_imm_EndCommandBuffer(recorder) != 0 && recorded;
}

bool CopyToDeviceBuffer(vorn_device *device, vorn_buffer *destination, const void *data, u64 size, bool dedicated) {
    if (!device || !destination || !data || size == 0 || size > vorn_BufferSize(destination)) return false;
    vorn_buffer *staging = dedicated ? vorn_CreateDedicatedStagingBuffer(device, size, data)
                                     : vorn_CreateStagingBuffer(device, size, data);
    if (!staging) return false;
    const bool copied = CopyBufferNow(device, staging, destination, size);
    vorn_FreeBufferNow(staging);
    return copied;
}

namespace {

// Copies a whole list into a set buffer, growing it first when the list
// does not fit.
void UploadToSetBuffer(vorn_device *device, vorn_buffer **buffer, u32 *index, const void *data, u64 size, u64 unit,
                       bool dedicated) {
    if (!data || size == 0) return;
    if (!GrowStorageBuffer(device, buffer, index, size, unit)) return;
    CopyToDeviceBuffer(device, *buffer, data, size, dedicated);
}

}  // namespace

void UploadSetImageData(vorn_device *device, ParticleRenderResources *set, fyr_gpu_shapes *shapes, bool dedicated) {
    if (!set || !shapes) return;
    UploadToSetBuffer(device, &set->image_data_buffer, &set->image_data_index, fyr_GetGpuShapeData(shapes),
                      fyr_GetGpuShapeDataSize(shapes), sizeof(GpuShapeFrame), dedicated);
}

void UploadSetEmitterData(vorn_device *device, ParticleRenderResources *set, fyr_effect_library *library) {
    if (!set || !library) return;
    UploadToSetBuffer(device, &set->emitter_data_buffer, &set->emitter_data_index, fyr_GetEmitterGpuData(library),
                      fyr_GetEmitterGpuDataSize(library), sizeof(fyr_emitter_gpu_data), true);
}

}  // namespace fyr_editor
