// A device standing for a GPU with separate queue families: lavapipe's one
// family (graphics, compute and transfer) stays family 0, and the device
// also lists a compute-only family 1 and a transfer-only family 2. The two
// extra families have no Vulkan queues and their command-queue records no
// Vulkan pools, so graphs on it may be declared and compiled, never executed.
// It is made through the back-end table, with the Vulkan entries wrapped.
#pragma once

#include <vorn_vulkan/vorn.h>

namespace vorn_test {

constexpr u32 kComputeOnlyFamily = 1;
constexpr u32 kTransferOnlyFamily = 2;

// The device (validation on and kept, no log); null when it cannot be made.
// The caller destroys it.
vorn_device *make_two_family_device();
// A headless context on it: its default compute and transfer records are on
// families 1 and 2. Null when it cannot be made.
vorn_context *make_two_family_context(vorn_device *device);

}  // namespace vorn_test
