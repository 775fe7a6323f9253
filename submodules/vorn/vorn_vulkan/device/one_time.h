// One-time command buffers: work recorded outside any frame (uploads, layout
// transitions of new images, mip chains, copies into device-local buffers).
// Beginning takes a device queue of the type asked for and a command buffer
// from a pool of the recorder's own; ending submits the work, blocks until the
// device has finished it, and gives everything back.
//
// Queues are shared, so any number of threads may each hold a recorder at
// once, on the same queue or on different ones.
#pragma once

#include "../core/objects.h"

struct vorn_device;
struct vorn_buffer;
struct vorn_image;
struct vorn_imm_recorder;

// `type`: 1 graphics, 2 compute, 4 transfer. Null when no queue offers the
// type, or the command pool or buffer cannot be made or begun.
vorn_imm_recorder *vorn_imm_BeginCommandBuffer(vorn_device *device, u32 type);
// Records one copy of `size` bytes from the start of `source` to the start of
// `destination`. 1 when recorded, 0 when the copy does not fit either buffer.
i32 vorn_imm_CopyBuffer(vorn_imm_recorder *recorder, vorn_buffer *source, vorn_buffer *destination, u64 size);
// Records a transition of the image to the Vulkan layout of `layout_kind`
// (see vorn__vk_layout_of_kind). Mip and layer counts larger than what the
// image has from the base mip and base layer on are lowered to that. 1 when
// recorded.
i32 vorn_imm_TransitionImage(vorn_imm_recorder *recorder, vorn_image *image, u32 layout_kind, u32 base_mip,
                             u32 mip_count, u32 base_layer, u32 layer_count);
// Submits the work and waits for it (up to 1000 seconds). 1 when it has
// completed, 0 otherwise; the recorder is gone either way.
i32 vorn_imm_EndCommandBuffer(vorn_imm_recorder *recorder);
