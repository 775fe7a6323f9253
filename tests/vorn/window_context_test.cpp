// A context for a real window under an X server (started when none is
// named): its swapchain takes the window's size, and destroying it leaves
// nothing behind and nothing for the validation layer to report.
#include <gtest/gtest.h>

#include <vorn_vulkan/vorn.h>

#include <GLFW/glfw3.h>

#include <string>

#include "support/test_device.h"
#include "support/xvfb.h"

namespace {

class WindowContext : public ::testing::Test {
  protected:
    static void report_error(int code, const char *text) { ADD_FAILURE() << "GLFW error " << code << ": " << text; }
    void SetUp() override {
        if (!vorn_test::ensure_display()) GTEST_SKIP() << "no X display";
        glfwSetErrorCallback(report_error);
        ASSERT_EQ(glfwInit(), GLFW_TRUE);
        initialised = true;
        ASSERT_EQ(glfwVulkanSupported(), GLFW_TRUE);
        // A device of its own whose instance has what the window library asks for.
        vorn_test::use_lavapipe();
        vorn_device_builder *builder =
            vorn_BeginVulkanDevice(VORN_DEVICE_FLAG_VALIDATION | VORN_DEVICE_FLAG_KEEP_VALIDATION);
        u32 count = 0;
        const char **extensions = glfwGetRequiredInstanceExtensions(&count);
        ASSERT_NE(extensions, nullptr);
        vorn_AddDeviceBuilderExtensions(builder, extensions, count);
        vorn_DeviceBuilderLogPath(builder, nullptr);
        device = vorn_EndDeviceBuilder(builder);
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override {
        if (device) vorn_DestroyDevice(device);
        vorn__window_destroy_handles(&handles);
        if (initialised) glfwTerminate();
        glfwSetErrorCallback(nullptr);
    }
    bool initialised = false;
    vorn_device *device = nullptr;
    vorn_window_handles handles = {};
};

TEST_F(WindowContext, TakesTheWindowsSizeAndGoesWithoutATrace) {
    ASSERT_EQ(vorn_window_Create(&handles, 0, 0, 320, 200, 0, "context"), &handles);
    ASSERT_NE(handles.window, nullptr);
    vorn_context_create_info info = vorn_CreateContextInfo();
    vorn_context *context = vorn_CreateContext(device, &handles, &info);
    ASSERT_NE(context, nullptr);

    EXPECT_EQ(context->flags & (VORN_CONTEXT_NO_WINDOW | VORN_CONTEXT_INITIALISED), VORN_CONTEXT_INITIALISED);
    ASSERT_NE(context->swapchain, nullptr);
    EXPECT_EQ(context->swapchain->window, handles.window);
    vorn_extent extent = vorn_GetWindowExtent(context);
    EXPECT_EQ(extent.width, 320u);
    EXPECT_EQ(extent.height, 200u);
    EXPECT_EQ(vorn_DPIScale(context), 1.0f);
    EXPECT_EQ(vorn_Window(context), handles.window);
    EXPECT_EQ(device->contexts[vorn__vector_count(device->contexts) - 1], context);
    EXPECT_NE(vorn_CreateUniformBuffer(context, "kept to the end", 64).value, 0u);

    testing::internal::CaptureStdout();
    vorn_DestroyContext(context);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.find("There are still used memory blocks in a vorn context"), std::string::npos) << printed;
    EXPECT_EQ(vorn__vector_count(device->contexts), 0u);
    i32 sizes[4] = {};  // the window stays the application's
    handles.query_size(&handles, &sizes[0], &sizes[1], &sizes[2], &sizes[3]);
    EXPECT_EQ(sizes[2], 320);
    EXPECT_EQ(vorn_test::validation_messages(device), "");
}

}  // namespace
