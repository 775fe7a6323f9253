// The renderer benchmarks' device: lavapipe (the CPU Vulkan driver) unless
// the environment already names a driver, the surface instance extension a
// window would ask for, and no log file.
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

}  // namespace vorn_bench
