// Real windows for tests, under an X server (a private Xvfb is started when
// none is named): the window library started and ended around each test, and
// a device whose instance has what the window library asks for.
#pragma once

#include <gtest/gtest.h>

#include <vorn_vulkan/vorn.h>

namespace vorn_test {

// A device of its own on lavapipe with `flags`, its instance given the
// extensions the window library asks for, its log in `log_folder` (null: no
// log). Null when it cannot be made; a missing extension list fails the test.
vorn_device *make_window_device(u32 flags, const char *log_folder);

// Starts the window library for each test (the test is skipped without a
// display, and any error the library reports fails it); after the test the
// window in `handles` is destroyed and the library ended. A fixture that
// builds on it calls SetUp first and stops when the test was skipped or
// failed, and calls TearDown last.
class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    bool initialised = false;
    vorn_window_handles handles = {};
};

// On top of WindowTest, for each test a window of `width` x `height`, a
// device of its own (validation on and kept, no log, plus `device_flags`) and
// a context for the window (with `context_flags` as its create flags). After
// the test a frame still open is ended, the context and the device are
// destroyed, and the device must have kept no validation message. A fixture
// picks another size, title or flags through the constructor.
class WindowContextTest : public WindowTest {
  protected:
    explicit WindowContextTest(u32 width = 320, u32 height = 200, const char *title = "Sparkweave graph",
                               u32 device_flags = 0, u32 context_flags = 0)
        : width(width), height(height), title(title), device_flags(device_flags), context_flags(context_flags) {}
    void SetUp() override;
    void TearDown() override;

    u32 width;
    u32 height;
    const char *title;
    u32 device_flags;
    u32 context_flags;
    vorn_device *device = nullptr;
    vorn_context *context = nullptr;
};

}  // namespace vorn_test
