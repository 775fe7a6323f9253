// The one-line description of the graphics adapter that crash reports carry
// on their "GPU: " line.
#pragma once

#include <vorn_vulkan/vorn.h>

#include <vulkan/vulkan.h>

namespace fyr_editor {

// The line's buffer: at most 255 characters and the terminator.
constexpr u32 kGpuDescriptionSize = 256;

// "<name> | vendor 0x<vendor> device 0x<device> | Vulkan <major>.<minor>.<patch>
// | driver <driver name> <driver info> (raw <driver version>)", cut to
// size - 1 characters. Returns the characters written.
u32 FormatGpuDescription(char *out, u32 size, const VkPhysicalDeviceProperties &properties, const char *driver_name,
                         const char *driver_info);

// Describes the device's physical device and hands the line to the crash
// reporter. Nothing happens without a device or its Vulkan back end.
void StoreGpuDescription(vorn_device *device);

}  // namespace fyr_editor
