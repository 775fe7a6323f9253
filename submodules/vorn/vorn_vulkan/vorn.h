// The renderer library: a Vulkan layer with resource stores and a per-frame
// render graph. Include this header and link the `vorn` target.
#pragma once

#if __cplusplus < 202002L
#error "The renderer library needs C++20"
#endif

#include "core/platform.h"
