// A context for a real window under an X server (started when none is
// named): its swapchain takes the window's size, and destroying it leaves
// nothing behind and nothing for the validation layer to report.
#include <gtest/gtest.h>

#include <vorn_vulkan/vorn.h>

#include <GLFW/glfw3.h>

#include <string>

#include "support/test_device.h"
#include "support/window_device.h"

namespace {

class WindowContext : public vorn_test::WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(glfwVulkanSupported(), GLFW_TRUE);
        device = vorn_test::make_window_device(VORN_DEVICE_FLAG_VALIDATION | VORN_DEVICE_FLAG_KEEP_VALIDATION, nullptr);
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override {
        if (device) vorn_DestroyDevice(device);
        WindowTest::TearDown();
    }
    vorn_device *device = nullptr;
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
    EXPECT_EQ(vorn_ScreenWidth(context), 320u);
    EXPECT_EQ(vorn_ScreenHeight(context), 200u);
    EXPECT_EQ(vorn_ScreenWidthf(context), 320.0f);
    EXPECT_EQ(vorn_ScreenHeightf(context), 200.0f);
    EXPECT_EQ(vorn_ScreenWidth(nullptr), 0u);
    EXPECT_EQ(vorn_ScreenHeightf(nullptr), 0.0f);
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

// The window can go before its context: the swapchain and surface go first,
// and the context skips its frames until it is destroyed.
TEST_F(WindowContext, AWindowDestroyedBeforeItsContextTakesTheSwapchainFirst) {
    ASSERT_EQ(vorn_window_Create(&handles, 0, 0, 160, 120, 0, "gone first"), &handles);
    vorn_context_create_info info = vorn_CreateContextInfo();
    vorn_context *context = vorn_CreateContext(device, &handles, &info);
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(vorn_BeginFrame(context), 1);
    vorn_EndFrame(context, nullptr);

    vorn_window_Destroy(context);
    EXPECT_EQ(context->swapchain, nullptr);
    EXPECT_EQ(vorn_Window(context), nullptr);
    handles.window = nullptr;  // the application's record named the same window
    testing::internal::CaptureStdout();
    for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(vorn_BeginFrame(context), 0) << frame;
    testing::internal::GetCapturedStdout();
    vorn_DestroyContext(context);
    EXPECT_EQ(vorn_test::validation_messages(device), "");
}
