// The window library and window devices of the window tests.
#include "window_device.h"

#include <GLFW/glfw3.h>

#include "test_device.h"
#include "xvfb.h"

namespace vorn_test {

vorn_device *make_window_device(u32 flags, const char *log_folder) {
    use_lavapipe();
    vorn_device_builder *builder = vorn_BeginVulkanDevice(flags);
    u32 count = 0;
    const char **extensions = glfwGetRequiredInstanceExtensions(&count);
    EXPECT_NE(extensions, nullptr);
    if (!extensions) return nullptr;
    vorn_AddDeviceBuilderExtensions(builder, extensions, count);
    vorn_DeviceBuilderLogPath(builder, log_folder);
    return vorn_EndDeviceBuilder(builder);
}

static void report_error(int code, const char *text) { ADD_FAILURE() << "GLFW error " << code << ": " << text; }

void WindowTest::SetUp() {
    if (!ensure_display()) GTEST_SKIP() << "no X display";
    glfwSetErrorCallback(report_error);
    ASSERT_EQ(glfwInit(), GLFW_TRUE);
    initialised = true;
}

void WindowTest::TearDown() {
    vorn__window_destroy_handles(&handles);
    if (initialised) glfwTerminate();
    glfwSetErrorCallback(nullptr);
}

}  // namespace vorn_test
