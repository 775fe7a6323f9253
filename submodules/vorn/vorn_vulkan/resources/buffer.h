// Buffers: ranges of device memory pools, described by small records. A buffer
// allocator (device_memory.h) serves every buffer with the same needs; this
// header gives the buffer description with its presets and the calls that
// create, resize and free buffers.
//
// Threads: buffers may be created, resized and freed (at once or deferred) on
// any thread; one buffer is used by one thread at a time. The device's
// memory lock is held only for table work, never across a driver call.
#pragma once

#include "../core/objects.h"

struct vorn_device;
struct vorn_device_memory_pool;

// What a buffer (or a block of image memory) needs. Copied whole into the
// allocator it creates.
struct vorn_buffer_info {
    u32 image_usage;        // Vulkan image usage of the image whose memory this is; 0 for buffers
    u32 buffer_usage;       // Vulkan buffer usage; 0 for image memory
    u32 memory_properties;  // Vulkan memory property flags
    u64 alignment;          // required alignment of image memory; 0 for buffers
    u32 reserved;           // zero (enters the key)
    u32 memory_type_bits;   // memory types allowed for image memory; 0 for buffers
};

// A buffer is the remote record of its block in the allocator's remote
// allocator: the block's usable area + 16.
struct vorn_buffer {
    u64 size;    // at least the request rounded up to the alignment, at least the minimum block
    u64 offset;  // in the pool's memory
    vorn_device_memory_pool *memory_pool;
    u32 state;   // the creating info's buffer usage; bit 31 while it waits on an end-of-frame free list
};
#define VORN_BUFFER_FREE_PENDING 0x80000000u

// Usage kinds: 1 vertex, 2 index, 3 uniform, 4 storage, 5 storage + indirect,
// 6 vertex + storage, 7 index + storage (all but 3 with transfer source and
// destination; others: transfer only). Memory kinds: 0 device local, 1 host
// visible and coherent, 2 host visible and cached.
vorn_buffer_info *vorn_CreateBufferInfo(vorn_buffer_info *out, u32 usage_kind, u32 memory_kind);
// Null on failure (or above 2 GiB). Each call takes the device's memory lock:
// do not call these while holding it.
vorn_buffer *vorn_CreateBuffer(vorn_device *device, u64 size, const vorn_buffer_info *info);
// A buffer with an allocator and a memory pool of its own.
vorn_buffer *vorn_CreateDedicatedBuffer(vorn_device *device, u64 size, const vorn_buffer_info *info);
// Host-visible coherent transfer buffers; `data` (when given) is copied in.
vorn_buffer *vorn_CreateStagingBuffer(vorn_device *device, u64 size, const void *data);
vorn_buffer *vorn_CreateDedicatedStagingBuffer(vorn_device *device, u64 size, const void *data);
// Host address of the buffer's bytes; null unless its memory is host visible.
void *vorn_BufferData(vorn_buffer *buffer);
u64 vorn_BufferSize(vorn_buffer *buffer);
// End-of-frame free: the buffer stays valid until the second vorn_UpdateDevice
// after this call. A second call before then does nothing.
void vorn_FreeBuffer(vorn_buffer *buffer);
// Immediate free; refused for a buffer already queued by vorn_FreeBuffer.
void vorn_FreeBufferNow(vorn_buffer *buffer);
// 1 on success (the caller's pointer may change), 0 on failure (the old buffer
// stays). Host-visible memory keeps its bytes and the old range is free at
// once; other memory gets a new range and the old buffer goes on the
// end-of-frame list, its bytes not copied.
i32 vorn__reallocate_buffer(vorn_buffer **buffer, u64 size);
// Grows to half as many units again (at least one unit more; eight units for
// a buffer below one unit), raised to `minimum`. 0 when nothing was done (a
// minimum below the size, no unit) or on failure, 1 when grown.
i32 vorn_GrowBuffer(vorn_buffer **buffer, u64 unit, u64 minimum);
// 0 when `size` is below the buffer's size, else vorn__reallocate_buffer's result.
i32 vorn_ResizeBufferIfNeeded(vorn_buffer **buffer, u64 size);

// --- Upload lists ---

// One copy between two buffers; the offsets are in the buffers' pool memory.
struct vorn_buffer_copy_region {
    u64 source_offset;
    u64 destination_offset;
    u64 size;
};

// Copies from one buffer to another that a transfer pass records at once. A
// plain record on the caller's stack; its regions live in the thread's
// frame-graph arena until that arena is reset.
struct vorn_buffer_upload {
    u32 flags;  // 1 once a region was added
    vorn_buffer *source;
    vorn_buffer *destination;
    vorn_vector<vorn_buffer_copy_region> regions;
};

struct vorn_context;
// Adds one copy of `size` bytes from the start of `source` to the start of
// `destination`; dropped when the thread has no frame-graph arena to grow in.
void vorn_AddCopyCommand(vorn_context *context, vorn_buffer_upload *upload, vorn_buffer *source,
                         vorn_buffer *destination, u64 size);
