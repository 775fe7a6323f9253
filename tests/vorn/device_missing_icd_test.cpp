// A machine whose Vulkan loader finds no driver: device creation fails
// cleanly, with nothing leaked (the sanitizer build checks leaks at exit).
#include "support/test_device.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

TEST(DeviceWithoutDriver, GivesNoDeviceAndLogsWhy) {
    setenv("VK_ICD_FILENAMES", "/nonexistent/vorn_missing_icd.json", 1);
    std::string folder = vorn_test::make_temp_folder("no_icd");
    vorn_device_builder *builder = vorn_BeginVulkanDevice(0x4 | 0x40 | 0x400);
    vorn_DeviceBuilderLogPath(builder, folder.c_str());
    vorn_device *device = vorn_EndDeviceBuilder(builder);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(vorn_test::read_file(folder + "/vorn_log.txt").rfind("Start of Log\n", 0), 0u);
    std::filesystem::remove_all(folder);
}
