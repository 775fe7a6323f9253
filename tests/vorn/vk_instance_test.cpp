// The Vulkan instance, validation and the GPU choice on lavapipe: what the
// set-up writes to the device's log, the limits it records, and the
// validation-layer callback (called directly on a device record of the
// test's own, so that the shared device keeps no message).
#include <gtest/gtest.h>

#include <vorn_vulkan/backend/vk_types.h>

#include "host_memory_checker.h"
#include "support/test_device.h"

#include <cstring>
#include <filesystem>
#include <string>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Each search starts just past the end of the previous match, so the test proves order as well as
// presence, and one stretch of log can't satisfy two entries.
TEST(VornVkInstance, LogShowsTheSetUpInOrder) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    std::string log = vorn_test::read_log();
    // The entries are fragments cut off before the parts that vary between machines: "Driver:
    // llvmpipe (" stops before the text in the brackets, and the heap line stops before its size.
    const char *in_order[] = {
        "Checking for validation support\n",
        "System supports Vulkan API Version: 1.3.",
        "Extension: VK_EXT_debug_utils\n\n",
        "Validating Vulkan Instance\n",
        "Enabling validation layers\n\n",
        "Found 1 devices\n\tllvmpipe",
        "The one device found is suitable\n",
        "Max Memory Allocation Count: ",
        "Memory available in GPU:\n    Heap flags: 1, Size: ",
        "Memory types mapping in GPU:\n    0) Heap Index: 0, Property Flags: ",
        "=== Device Compatibility Report ===\nDevice: llvmpipe",
        "Driver: llvmpipe (",
        "Dynamic rendering supported: yes\n",
        "Optional capabilities (supported by hardware):\n  multi_draw_indirect: yes\n",
        "  fragment_stores_and_atomics (opt-in): ",
    };
    size_t at = 0;
    for (const char *text : in_order) {
        size_t found = log.find(text, at);
        // This has to stop the test: npos plus the text's length would wrap round to a small
        // offset, and the later searches would then start near the top of the log and report
        // nonsense.
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << text << "\nlog:\n" << log;
        at = found + strlen(text);
    }
    // These two search the whole log from its beginning, since such a line would be wrong at any
    // point of the set-up.
    EXPECT_EQ(log.find("MISSING"), std::string::npos);
    EXPECT_EQ(log.find("Validation layers not supported"), std::string::npos);
}

TEST(VornVkInstance, RecordsTheChosenDeviceAndItsLimits) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    vorn_vk_device *vk = device->backend;
    EXPECT_NE(vk->instance, VK_NULL_HANDLE);
    EXPECT_NE(vk->physical_device, VK_NULL_HANDLE);
    EXPECT_NE(vk->messenger, VK_NULL_HANDLE);
    EXPECT_NE(vk->set_object_name, nullptr);
    EXPECT_NE(vk->pipeline_cache, VK_NULL_HANDLE);
    EXPECT_NE(device->settings.flags & VORN_DEVICE_FLAG_VALIDATION, 0u);  // the layer is installed here
    // Vulkan packs the major version from bit 22 and the minor from bit 12, so 0x402000 is 1.2.0.
    // The recorded version is therefore not the 1.3 that the log reports for the system.
    EXPECT_EQ(device->api_version, 0x402000u);
    EXPECT_EQ(device->meets_minimum, 1u);
    EXPECT_EQ(vk->dynamic_rendering, 1u);

    const VkPhysicalDeviceLimits &limits = vk->properties.limits;
    EXPECT_EQ(device->max_image_size, limits.maxImageDimension2D);
    EXPECT_GT(device->max_multiview_view_count, 0u);
    EXPECT_EQ(device->uniform_buffer_alignment, limits.minUniformBufferOffsetAlignment);
    // One alignment has to serve several uses: it is at least 256 and a multiple of both limits
    // below. With limits of 16 and 64, for example, 256 passes all three checks.
    EXPECT_GE(device->buffer_alignment, 256u);
    EXPECT_EQ(device->buffer_alignment % limits.minStorageBufferOffsetAlignment, 0u);
    EXPECT_EQ(device->buffer_alignment % limits.nonCoherentAtomSize, 0u);
    EXPECT_EQ(device->max_storage_buffer_range, limits.maxStorageBufferRange);
    EXPECT_EQ(device->allocation_limit, limits.maxMemoryAllocationCount);
    // The expected value comes from the same helper the back end offers, so this checks that the
    // result for the chosen device was recorded, not the rule by which the helper picks a count.
    // The feature mask below is checked in the same way.
    EXPECT_EQ(vk->sample_count, vorn__multisample_count(limits.framebufferColorSampleCounts,
                                                        limits.framebufferDepthSampleCounts));
    EXPECT_EQ(device->supported_features,
              vorn__supported_features(&vk->reported_features, &vk->features12));
    EXPECT_NE(device->supported_features & VORN_FEATURE_ANISOTROPY, 0u);
    // The feature records outlive the set-up, so neither may still point to another structure of a
    // query chain.
    EXPECT_EQ(vk->features12.pNext, nullptr);
    EXPECT_EQ(vk->features11.pNext, nullptr);
    EXPECT_EQ(vorn__vk_check_device_extensions(device, vk->physical_device), 1);
}

// --- The callback, on a device record of the test's own ---

class VornDebugCallback : public ::testing::Test {
  protected:
    // The device record starts zeroed and gets only a message set and a log path here; each test
    // sets the flags it needs. The allocator is asserted first because the message set is built on
    // it.
    void SetUp() override {
        ASSERT_NE(memory.allocator, nullptr);
        vorn__init_validation_messages(&device.validation_messages, memory.allocator);
        folder = vorn_test::make_temp_folder("debug_callback");
        log_path = folder + "/" VORN_LOG_FILE_NAME;
        ASSERT_EQ(vorn__create_log(log_path.c_str()), 1);
        // The device borrows the string's buffer, so log_path must not be changed while the
        // callback can still run.
        device.log_path = log_path.data();
    }
    void TearDown() override {
        // The messages have to be freed before the count is read; a block still in use after that
        // is one the message set failed to give back.
        vorn__free_validation_messages(&device.validation_messages);
        EXPECT_EQ(memory.allocator->used_blocks, 0u);
        std::filesystem::remove_all(folder);
    }
    std::string Log() { return vorn_test::read_file(log_path); }

    // Calls the callback directly, without a driver, passing the fixture's device as the user
    // pointer. Fields that are not set here stay zero or null.
    VkBool32 Send(i32 id, const char *message, const char *id_name = "VUID-test",
                  VkDebugUtilsMessageSeverityFlagBitsEXT severity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) {
        VkDebugUtilsMessengerCallbackDataEXT data{};
        data.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CALLBACK_DATA_EXT;
        data.pMessageIdName = id_name;
        data.messageIdNumber = id;
        data.pMessage = message;
        return vorn__vk_debug_callback(severity, VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT, &data, &device);
    }

    StandaloneAllocator memory{1 << 20, 0};
    vorn_device device{};
    std::string folder, log_path;
};

// Warnings and errors are kept, the first text of each id only; verbose
// commentary is not.
TEST_F(VornDebugCallback, KeepsTheFirstTextOfEachId) {
    device.flags = VORN_DEVICE_FLAG_KEEP_VALIDATION;
    CaptureStdout();
    // VK_FALSE tells Vulkan to carry on with the call that caused the message, so it is expected
    // for every severity.
    EXPECT_EQ(Send(7, "first"), VK_FALSE);
    EXPECT_EQ(Send(7, "second"), VK_FALSE);
    EXPECT_EQ(Send(-5, "negative", "VUID-test", VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT), VK_FALSE);
    EXPECT_EQ(Send(0, "Loader Message", "Loader Message", VK_DEBUG_UTILS_MESSAGE_SEVERITY_VERBOSE_BIT_EXT), VK_FALSE);
    EXPECT_EQ(GetCapturedStdout(), "");
    vorn_validation_messages *set = &device.validation_messages;
    // Four calls leave two entries: id 7 counts once, -5 once, and the verbose message not at all.
    EXPECT_EQ(vorn__validation_message_count(set), 2u);
    EXPECT_STREQ(vorn__find_validation_message(set, 7), "first");
    // As 64 bits, -5 is 2^64 - 5, which ends in FB. Widening with zeros would give 0xFFFFFFFB
    // instead, a different key, and the lookup would miss.
    EXPECT_STREQ(vorn__find_validation_message(set, 0xFFFFFFFFFFFFFFFBull), "negative");  // sign-widened
}

TEST_F(VornDebugCallback, FlagsSteerWhatIsKeptAndPrinted) {
    CaptureStdout();
    // The flags are still zero here, so the message reaches neither the console nor the set, yet
    // the log check at the end expects it.
    Send(1, "not kept without the flag");
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(vorn__validation_message_count(&device.validation_messages), 0u);

    device.flags = VORN_DEVICE_FLAG_PRINT_VALIDATION | VORN_DEVICE_FLAG_KEEP_VALIDATION;
    CaptureStdout();
    // This id is dropped before anything else happens: even with both flags set it is not printed,
    // kept or logged.
    Send(0x675DC32E, "ignored entirely");
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(vorn__validation_message_count(&device.validation_messages), 0u);

    CaptureStdout();
    Send(42, "printed", "VUID-printed");
    EXPECT_EQ(GetCapturedStdout(), "\x1b[1;33mVUID-printed\n\x1b[0m"
                                   "Validation Layer: printed / 42\n" +
                                       std::string(55, '-') + "\n");

    device.flags = 0;
    CaptureStdout();
    // The hint for this id is printed even with no flags set, and a null id name must be accepted.
    // The count of 1 below is still message 42, so this one was not kept.
    Send(0x215F02CD, "set mismatch", nullptr);
    EXPECT_EQ(GetCapturedStdout(),
              "\x1b[1;33mError: This validation error usually indicates that the descriptor sets that you're binding "
              "don't match up with the set numbers in your shader.\n\x1b[0m");
    EXPECT_EQ(vorn__validation_message_count(&device.validation_messages), 1u);

    // Logging does not depend on the flags: three of the four messages appear, in the order they
    // were sent.
    EXPECT_EQ(Log(), "Start of Log\n"
                     "Validation Layer: not kept without the flag\n"
                     "Validation Layer: printed\n"
                     "Validation Layer: set mismatch\n");
}

}  // namespace
