// Upload of the graph lookup table, one frame-in-flight copy per frame. Every
// edit that rebuilds the table marks both copies out of date; each frame
// brings its own copy up to date, so both hold the new table within two
// frames and no frame in flight reads a buffer being written.
#include "render/preview/lookup_upload.h"

#include <cstring>

#include "render/preview/gpu_uploads.h"

namespace fyr_editor {

namespace {

// The staging buffer holding at least `size` bytes: made on first use, grown
// (never shrunk) afterwards; null when it cannot be had.
vorn_buffer *LookupStaging(vorn_buffer **staging, vorn_device *device, u64 size) {
    if (!*staging) {
        *staging = vorn_CreateStagingBuffer(device, size, nullptr);
        return *staging;
    }
    if (vorn_BufferSize(*staging) < size) vorn_ResizeBufferIfNeeded(staging, size);
    return vorn_BufferSize(*staging) >= size ? *staging : nullptr;
}

}  // namespace

bool UploadLookupTable(vorn_device *device, GraphLookupBuffers *lookup, vorn_buffer **staging, u32 fif) {
    const u64 size = fyr_GetGraphLookupDataSize();
    if (!device || size == 0 || !lookup->buffers[fif]) return false;
    vorn_buffer *source = LookupStaging(staging, device, size);
    if (!source || !GrowStorageBuffer(device, &lookup->buffers[fif], &lookup->indices[fif], size,
                                      sizeof(fyr_graph_lookup_record)))
        return false;
    void *bytes = vorn_BufferData(source);
    const void *table = fyr_GetGraphLookupData();
    if (!bytes || !table) return false;
    memcpy(bytes, table, size);
    return CopyBufferNow(device, source, lookup->buffers[fif], size);
}

}  // namespace fyr_editor
