// The renderer library: a Vulkan layer with resource stores and a per-frame
// render graph. Include this header and link the `vorn` target.
#pragma once

#if __cplusplus < 202002L
#error "The renderer library needs C++20"
#endif

#include "core/platform.h"
#include "core/host_memory.h"
#include "core/linear_arena.h"
#include "core/objects.h"
#include "core/resource_store.h"
#include "core/maths.h"
#include "core/camera.h"
#include "core/timer.h"
#include "core/mesh.h"
#include "core/strings.h"
#include "debug/log.h"
#include "debug/validation.h"
#include "device/device.h"
#include "device/context.h"
#include "device/queues.h"
#include "device/one_time.h"
#include "device/window.h"
#include "device/swapchain.h"
#include "resources/buffer.h"
#include "resources/device_memory.h"
#include "resources/image.h"
#include "resources/bitmap.h"
#include "resources/sampler.h"
#include "resources/shader.h"
#include "resources/descriptors.h"
#include "resources/bindless.h"
#include "resources/layer.h"
#include "resources/uniform_buffer.h"
#include "graph/frame_graph.h"
#include "graph/pass_context.h"
#include "backend/platform_table.h"
