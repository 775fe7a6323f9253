// Reading images back: copies out of an image into a host-visible buffer,
// recorded into one-time command buffers.
#pragma once

#include "../core/platform.h"

struct vorn_imm_recorder;
struct vorn_image;
struct vorn_buffer;

// Records the read-back of `width` x `height` texels of mip 0 of one layer
// (colour aspect) into the start of `buffer`: that layer moves to the
// transfer-source layout, is copied, the bytes are made visible to the host,
// and the layer moves back to the layout the image had. 1 when recorded; 0
// (nothing recorded) for an image without a VkImage or still in the undefined
// layout, a buffer without a pool buffer or smaller than `size`, or a layer
// or extent outside the image.
i32 vorn__vk_record_image_read_back(vorn_imm_recorder *recorder, vorn_image *image, u32 layer, vorn_buffer *buffer,
                                    u64 size, u32 width, u32 height);
