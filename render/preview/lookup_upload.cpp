// Upload of the graph lookup table, one frame-in-flight copy per frame. Every
// edit that rebuilds the table marks both copies out of date; each frame
// brings its own copy up to date, so both hold the new table within two
// frames and no frame in flight reads a buffer being written.
#include "render/preview/lookup_upload.h"

#include <cstring>

#include "editor/shell/editor.h"
#include "render/preview/gpu_uploads.h"

namespace fyr_editor {

namespace {

// The staging buffer holding at least `size` bytes: made on first use, grown
// (never shrunk) afterwards; null when it cannot be had.
vorn_buffer *LookupStaging(Editor *editor, vorn_device *device, u64 size) {
    vorn_buffer **staging = &editor->lookup_staging_buffer;
    if (!*staging) {
        *staging = vorn_CreateStagingBuffer(device, size, nullptr);
        return *staging;
    }
    if (vorn_BufferSize(*staging) < size) vorn_ResizeBufferIfNeeded(staging, size);
    return vorn_BufferSize(*staging) >= size ? *staging : nullptr;
}

}  // namespace

void UploadLookupData(Editor *editor) {
    if (!editor || !editor->context) return;
    const u32 f = vorn_CurrentFIF(editor->context) % kFramesInFlight;
    const u64 size = fyr_GetGraphLookupDataSize();
    // A loading thread may be rebuilding the table, and a pending request may
    // be about to replace the library: the byte stays set for a later frame.
    if (editor->request_code.load() != 0 || editor->file_op_pending || !editor->lookup_data_dirty[f] || size == 0)
        return;
    vorn_device *device = vorn_GetDevice(editor->context);
    GraphLookupBuffers *lookup = &editor->lookup_buffers;
    if (!lookup->buffers[f]) return;
    vorn_buffer *staging = LookupStaging(editor, device, size);
    if (!staging || !GrowStorageBuffer(device, &lookup->buffers[f], &lookup->indices[f], size,
                                       sizeof(fyr_graph_lookup_record)))
        return;
    void *bytes = vorn_BufferData(staging);
    const void *table = fyr_GetGraphLookupData();
    if (!bytes || !table) return;
    memcpy(bytes, table, size);
    if (CopyBufferNow(device, staging, lookup->buffers[f], size)) editor->lookup_data_dirty[f] = 0;
}

}  // namespace fyr_editor
