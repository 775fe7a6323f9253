// Reading a graph's images back in tests: transfer passes may not write
// images, so a compute pass copies the image into one of the test's own,
// which the host reads once the graph has run (vorn_CopyImageToMemory).
#pragma once

#include <vorn_vulkan/vorn.h>

namespace vorn_test {

// A `width` x `height` image of `format` with one mip and one layer that a
// compute pass may copy into and the host may read: sampled, storage,
// transfer source and destination. The empty handle when it cannot be made.
vorn_handle create_read_back_image(vorn_device *device, u32 width, u32 height, u32 format);

// Into the thread's graph: a compute pass `pass_name` that copies mip 0 of
// `source` (made a transfer source) into `image`, imported as `image_name`.
void add_read_back_pass(const char *pass_name, vorn_resource_node *source, const char *image_name, vorn_handle image);

}  // namespace vorn_test
