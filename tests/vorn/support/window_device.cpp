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
    // GLFW must already be initialised here. It owns the returned array, so nothing is freed.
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
    // Set before glfwInit so that errors during initialisation also fail the test.
    glfwSetErrorCallback(report_error);
    ASSERT_EQ(glfwInit(), GLFW_TRUE);
    initialised = true;
}

// The window goes before the library that made it, and the error callback is removed last so that
// errors during this clean-up are still reported.
void WindowTest::TearDown() {
    vorn__window_destroy_handles(&handles);
    if (initialised) glfwTerminate();
    glfwSetErrorCallback(nullptr);
}

void WindowContextTest::SetUp() {
    WindowTest::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function, so it has to be
    // checked here.
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_EQ(vorn_window_Create(&handles, 0, 0, (i32)width, (i32)height, 0, title), &handles);
    device = make_window_device(VORN_DEVICE_FLAG_VALIDATION | VORN_DEVICE_FLAG_KEEP_VALIDATION | device_flags, nullptr);
    ASSERT_NE(device, nullptr);
    vorn_context_create_info info = vorn_CreateContextInfo();
    info.width = width;
    info.height = height;
    info.flags = context_flags;
    context = vorn_CreateContext(device, &handles, &info);
    ASSERT_NE(context, nullptr);
}

// Takes things down in reverse order of their making. The null checks cover a SetUp that stopped
// partway.
void WindowContextTest::TearDown() {
    if (context) {
        if (context->flags & VORN_CONTEXT_IN_FRAME) vorn_EndFrame(context, nullptr);
        vorn_DestroyContext(context);
    }
    if (device) {
        // Checked after the context is destroyed, so messages from its destruction count too.
        EXPECT_EQ(validation_messages(device), "");
        vorn_DestroyDevice(device);
    }
    WindowTest::TearDown();
}

}  // namespace vorn_test
