// A test fixture on the program's shared headless context: SetUp takes the
// context and its device, TearDown cleans up the thread's graph builder and
// fails the test on any kept validation message.
#pragma once

#include <gtest/gtest.h>

#include <vorn_vulkan/graph/frame_graph.h>
#include <vorn_vulkan/vorn.h>

#include "test_device.h"

namespace vorn_test {

class SharedContextTest : public ::testing::Test {
  protected:
    void SetUp() override {
        context = vorn_test::context();
        ASSERT_NE(context, nullptr);
        device = context->device;
    }
    void TearDown() override {
        vorn__cleanup_frame_graph_builder();
        EXPECT_EQ(vorn_test::validation_messages(device), "");
    }

    vorn_context *context = nullptr;
    vorn_device *device = nullptr;
};

}  // namespace vorn_test
