// The renderer benchmarks' device: lavapipe (the CPU Vulkan driver) unless
// the environment already names a driver, the surface instance extension a
// window would ask for, and no log file; and a headless context on one.
#pragma once

#include <cstdlib>

#include <vorn_vulkan/vorn.h>

namespace vorn_bench {

// A new device, or null when none can be made.
inline vorn_device *lavapipe_device() {
    setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.json", 0);
    vorn_device_builder *builder = vorn_BeginVulkanDevice(0);
    const char *surface[] = {"VK_KHR_surface"};
    vorn_AddDeviceBuilderExtensions(builder, surface, 1);
    vorn_DeviceBuilderLogPath(builder, nullptr);
    return vorn_EndDeviceBuilder(builder);
}

// A headless context made with `info` on a new device, or null when either
// cannot be made. The context's device is context->device.
inline vorn_context *headless_context(vorn_context_create_info info) {
    vorn_device *device = lavapipe_device();
    return device ? vorn_CreateHeadlessContext(device, &info) : nullptr;
}

}  // namespace vorn_bench
