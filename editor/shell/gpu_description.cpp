/*
 * Condenses the adapter's name, ids and versions into one line of text and passes it to the crash
 * reporter, doing nothing when there is no physical device to ask.
 */
#include "editor/shell/gpu_description.h"

#include <cstdio>

#include "editor/shell/crash_reports.h"

namespace fyr_editor {

u32 FormatGpuDescription(char *out, u32 size, const VkPhysicalDeviceProperties &properties, const char *driver_name,
                         const char *driver_info) {
    // With no room even for the terminator, `out` stays untouched.
    if (!size) return 0;
    const u32 api = properties.apiVersion;
    // The masks split the packed version into 7, 10 and 12 bits: 0x00403000 gives 1, 3 and 0. The
    // top three bits, the variant, are dropped.
    const int length = std::snprintf(out, size, "%s | vendor 0x%04X device 0x%04X | Vulkan %u.%u.%u | driver %s %s (raw %u)",
                                     properties.deviceName, properties.vendorID, properties.deviceID,
                                     (api >> 22) & 0x7Fu, (api >> 12) & 0x3FFu, api & 0xFFFu, driver_name, driver_info,
                                     properties.driverVersion);
    if (length < 0) {
        out[0] = 0;
        return 0;
    }
    // snprintf returns the length the whole text needed, not what fitted: 300 with a size of 256
    // becomes 255.
    return (u32)length < size ? (u32)length : size - 1;
}

// The name, ids and versions come from the properties the renderer kept when
// it chose the device; the driver's name and information from a fresh query.
void StoreGpuDescription(vorn_device *device) {
    if (!device || !device->backend || !device->backend->physical_device) return;
    VkPhysicalDeviceDriverProperties driver = {};
    driver.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DRIVER_PROPERTIES;
    VkPhysicalDeviceProperties2 properties = {};
    properties.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
    // The driver structure is filled only because it hangs on this chain.
    properties.pNext = &driver;
    vkGetPhysicalDeviceProperties2(device->backend->physical_device, &properties);
    char line[kGpuDescriptionSize];
    FormatGpuDescription(line, sizeof line, device->backend->properties, driver.driverName, driver.driverInfo);
    SetCrashReportGpuName(line);
}

}  // namespace fyr_editor
