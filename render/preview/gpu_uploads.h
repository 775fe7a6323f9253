// Uploads of a library's per-frame shape records and per-emitter GPU records
// into the storage buffers of a render-resource set, the shape callback the
// particle library builds those shape records through, and the shared steps
// of every such upload: growing a storage buffer with a fresh bindless index,
// and one waited copy into a device-local buffer.
#pragma once

#include "render/preview/render_sets.h"

namespace fyr_editor {

// Format of a set's shape image collection (R8G8B8A8_UNORM).
constexpr u32 kShapeCollectionFormat = 37;

// The shape callback handed to the particle library: `regions` is the atlas
// region of an image's first frame, the regions of its further frames
// following it. Copies frame `frame_index`'s UV rectangle, the two words after
// it and its texture-array layer into the record; the caller fills the size
// and frame count.
void FillGpuShapeFrame(void *regions, fyr_shape_frame *frame, u32 frame_index);

// A new, empty image collection for a set's shapes with room for `capacity`
// bitmaps (1024 for the preview and import sets, 10 for the preset set).
vorn_image_collection MakeShapeCollectionInfo(u32 capacity);

// Makes `*buffer` hold at least `size` bytes. A smaller buffer grows by whole
// units (vorn_GrowBuffer); when it was replaced, the new buffer takes a
// storage-buffer index, and the old index is given back once the frames in
// flight that may read it are done (with the old buffer), so no frame reads
// another buffer through it. False when the buffer cannot grow (it is left
// as it was).
bool GrowStorageBuffer(vorn_device *device, vorn_buffer **buffer, u32 *index, u64 size, u64 unit);

// Copies the first `size` bytes of `source` to the start of `destination` on
// a one-time transfer command buffer and waits for the copy. False when it
// was not recorded or did not complete.
bool CopyBufferNow(vorn_device *device, vorn_buffer *source, vorn_buffer *destination, u64 size);

// Copies `size` bytes to the start of `destination` through a staging buffer
// of its own (a dedicated one when asked) with CopyBufferNow, and frees the
// staging buffer. False when nothing was copied.
bool CopyToDeviceBuffer(vorn_device *device, vorn_buffer *destination, const void *data, u64 size, bool dedicated);

// The shape records of `shapes` into the set's image-data buffer, grown
// first when they do not fit (through a dedicated staging buffer when asked).
// Nothing without a set, shapes or records.
void UploadSetImageData(vorn_device *device, ParticleRenderResources *set, fyr_gpu_shapes *shapes, bool dedicated);
// The library's emitter GPU records into the set's emitter-data buffer,
// grown first when they do not fit. Nothing without a set, library or records.
void UploadSetEmitterData(vorn_device *device, ParticleRenderResources *set, fyr_effect_library *library);

}  // namespace fyr_editor
