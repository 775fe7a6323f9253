// The application window: the size the query answers (the last valid
// framebuffer size while a window is minimised), a real window under an X
// server with a Vulkan surface made for it, and a creation that fails.
#include <gtest/gtest.h>

#include <vorn_vulkan/backend/vk_types.h>
#include <vorn_vulkan/device/window.h>

#include <GLFW/glfw3.h>

#include <cstring>
#include <string>

#include "support/test_device.h"
#include "support/window_device.h"

namespace {

// --- The framebuffer size answered ---

struct SizeStep {
    i32 measured_width, measured_height;
    i32 answered_width, answered_height;
    i32 remembered_width, remembered_height;
};

TEST(WindowSize, AnEmptyFramebufferIsAnsweredWithTheLastValidSize) {
    const SizeStep steps[] = {
        {0, 0, 0, 0, 0, 0},              // minimised before any valid size: 0 x 0
        {640, 480, 640, 480, 640, 480},  // a valid size is remembered
        {0, 0, 640, 480, 640, 480},      // minimised: the last valid size
        {0, 300, 640, 480, 640, 480},    // one empty side is enough
        {-1, 300, 640, 480, 640, 480},
        {800, 600, 800, 600, 800, 600},
        {800, 0, 800, 600, 800, 600},
    };
    vorn_window_handles handles = {};
    for (const SizeStep &step : steps) {
        i32 width = step.measured_width, height = step.measured_height;
        vorn__window_settle_framebuffer_size(&handles, &width, &height);
        EXPECT_EQ(width, step.answered_width) << "measured " << step.measured_width << "x" << step.measured_height;
        EXPECT_EQ(height, step.answered_height);
        EXPECT_EQ(handles.last_framebuffer_width, step.remembered_width);
        EXPECT_EQ(handles.last_framebuffer_height, step.remembered_height);
    }
}

// The window library is not initialised here (each window test ends it).
TEST(WindowCreation, AWindowThatCannotBeMadeLeavesARecordWithoutAWindow) {
    vorn_window_handles handles;
    memset(&handles, 0xAB, sizeof handles);
    EXPECT_EQ(vorn_window_Create(&handles, 0, 0, 320, 200, 0, "never shown"), &handles);
    EXPECT_EQ(handles.window, nullptr);
    EXPECT_EQ(handles.native_window, 0u);
    ASSERT_NE(handles.query_size, nullptr);
    i32 sizes[4] = {7, 7, 7, 7};
    handles.query_size(&handles, &sizes[0], &sizes[1], &sizes[2], &sizes[3]);
    EXPECT_EQ(sizes[0] | sizes[1] | sizes[2] | sizes[3], 0);
    vorn__window_destroy_handles(&handles);  // nothing to destroy
}

// --- Real windows (an X server is started when none is named) ---

using Window = vorn_test::WindowTest;

TEST_F(Window, OpensAtItsSizeAndAnswersTheSizeQuery) {
    ASSERT_EQ(vorn_window_Create(&handles, 10, 20, 320, 200, 0, "Sparkweave window test"), &handles);
    ASSERT_NE(handles.window, nullptr);
    EXPECT_NE(handles.native_window, 0u);
    EXPECT_EQ(handles.module_instance, nullptr);
    EXPECT_EQ(handles.width, 320);
    EXPECT_EQ(handles.height, 200);
    EXPECT_EQ(handles.last_framebuffer_width, 0);
    ASSERT_EQ(handles.query_size, &vorn_window_QuerySize);

    i32 framebuffer_width = 0, framebuffer_height = 0, window_width = 0, window_height = 0;
    handles.query_size(&handles, &framebuffer_width, &framebuffer_height, &window_width, &window_height);
    EXPECT_EQ(framebuffer_width, 320);
    EXPECT_EQ(framebuffer_height, 200);
    EXPECT_EQ(window_width, 320);
    EXPECT_EQ(window_height, 200);
    EXPECT_EQ(handles.last_framebuffer_width, 320);
    EXPECT_EQ(handles.last_framebuffer_height, 200);

    vorn__window_destroy_handles(&handles);
    EXPECT_EQ(handles.window, nullptr);
    EXPECT_EQ(handles.native_window, 0u);
}

TEST_F(Window, AMaximisedWindowHoldsTheSizeItWasGiven) {
    ASSERT_EQ(vorn_window_Create(&handles, 0, 0, 300, 100, 1, "maximised"), &handles);
    ASSERT_NE(handles.window, nullptr);
    i32 width = 0, height = 0;
    glfwGetWindowSize(handles.window, &width, &height);
    EXPECT_EQ(handles.width, width);
    EXPECT_EQ(handles.height, height);
}

TEST_F(Window, AVulkanSurfaceCanBeMadeForTheWindow) {
    ASSERT_EQ(glfwVulkanSupported(), GLFW_TRUE);
    ASSERT_EQ(vorn_window_Create(&handles, 0, 0, 256, 128, 0, "surface"), &handles);
    ASSERT_NE(handles.window, nullptr);

    // A device of its own, without a log file.
    vorn_device *device =
        vorn_test::make_window_device(VORN_DEVICE_FLAG_VALIDATION | VORN_DEVICE_FLAG_KEEP_VALIDATION, nullptr);
    ASSERT_NE(device, nullptr);

    VkSurfaceKHR surface = VK_NULL_HANDLE;
    EXPECT_EQ(glfwCreateWindowSurface(device->backend->instance, handles.window, nullptr, &surface), VK_SUCCESS);
    ASSERT_NE(surface, VK_NULL_HANDLE);
    VkBool32 presentable = VK_FALSE;
    EXPECT_EQ(vkGetPhysicalDeviceSurfaceSupportKHR(device->backend->physical_device, 0, surface, &presentable),
              VK_SUCCESS);
    EXPECT_EQ(presentable, VK_TRUE);
    VkSurfaceCapabilitiesKHR capabilities = {};
    EXPECT_EQ(vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device->backend->physical_device, surface, &capabilities),
              VK_SUCCESS);
    EXPECT_EQ(capabilities.currentExtent.width, 256u);
    EXPECT_EQ(capabilities.currentExtent.height, 128u);
    vkDestroySurfaceKHR(device->backend->instance, surface, nullptr);

    EXPECT_EQ(vorn_test::validation_messages(device), "");
    vorn_DestroyDevice(device);
}

}  // namespace
