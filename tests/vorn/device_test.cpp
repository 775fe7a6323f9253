// Device builder and device creation on lavapipe.
#include "support/test_device.h"

#include <vorn_vulkan/backend/vk_pipelines.h>
#include <vorn_vulkan/backend/vk_types.h>
#include <vorn_vulkan/graph/records.h>
#include <vorn_vulkan/resources/pipeline.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

namespace {

// Builds a private device (the shared one keeps its own settings).
struct PrivateDevice {
    // Unique to this device, so its log can be read without lines from other devices. The
    // destructor removes it.
    std::string folder;
    vorn_device *device = nullptr;

    // Runs the whole builder sequence. Creation may fail: `device` is then null and the test
    // decides whether that is expected, so tests that need a device must assert it first.
    explicit PrivateDevice(const char *tag, u32 flags = 0x400u, u64 pool_size = 0, u32 platform = 1) {
        folder = vorn_test::make_temp_folder(tag);
        vorn_device_builder *builder = vorn_test::begin_device(flags);
        vorn_DeviceBuilderLogPath(builder, folder.c_str());
        // Zero means no request, which leaves the builder's default of 64 MiB in place.
        if (pool_size) vorn_SetDeviceBuilderMemoryPoolSize(builder, pool_size);
        // Written straight into the builder. The default argument 1 is the value the builder
        // already starts with, so only another number changes the outcome.
        builder->platform = platform;
        device = vorn_EndDeviceBuilder(builder);
    }
    ~PrivateDevice() {
        // Also reached with a null device, in the tests where creation is meant to fail. The
        // device goes before the folder because its log file lies in there.
        vorn_DestroyDevice(device);
        std::filesystem::remove_all(folder);
    }
    // Reads the file anew on each call. It also works after a failed creation, since the folder
    // stays until the destructor runs.
    std::string log() const { return vorn_test::read_file(folder + "/vorn_log.txt"); }
};

TEST(DeviceBuilder, StartsWithTheDefaults) {
    vorn_device_builder *builder = vorn_BeginVulkanDevice(0x400);
    ASSERT_NE(builder, nullptr);
    EXPECT_EQ(builder->tag, 0x2E4E57u);
    EXPECT_EQ(builder->flags, 0x400u);
    EXPECT_EQ(builder->platform, 1u);
    EXPECT_EQ(builder->pool_size, 64ull << 20);
    // Listed in binding order, so the index i in the failure message is the binding number:
    // samplers at 0, storage buffers at 5, uniform buffers at 7.
    u32 counts[] = {builder->sampler_count,        builder->image_count_1,        builder->image_count_2,
                    builder->image_count_3,        builder->image_count_4,        builder->storage_buffer_count,
                    builder->storage_image_count,  builder->uniform_buffer_count, builder->image_count_8};
    u32 expected[] = {64, 1024, 1024, 1024, 256, 1024, 1024, 64, 256};
    for (u32 i = 0; i < 9; ++i) EXPECT_EQ(counts[i], expected[i]) << "binding " << i;
    EXPECT_EQ(builder->small_buffer_size, 64ull << 10);
    EXPECT_EQ(builder->dedicated_image_size, 4ull << 20);
    EXPECT_STREQ(builder->log_folder, "./");
    EXPECT_STREQ(builder->shader_folder, "./spv/");
    // With the path cleared, ending this builder leaves no log in the default "./" folder.
    vorn_DeviceBuilderLogPath(builder, nullptr);
    builder->platform = 7;  // fails at once: only the builder's memory to give back
    EXPECT_EQ(vorn_EndDeviceBuilder(builder), nullptr);
}

TEST(Device, LogsTheSetUpInOrder) {
    ASSERT_NE(vorn_test::device(), nullptr);
    std::string log = vorn_test::read_log();
    // These are fragments to search for, not a full transcript. The API version entry stops before
    // the number, so the test does not depend on which version the loader reports.
    const char *lines[] = {"Start of Log\n",
                           "Checking for validation support\n",
                           "System supports Vulkan API Version: ",
                           "Extension: VK_EXT_debug_utils\n",
                           "Enabling validation layers\n",
                           "Found 1 devices\n",
                           "The one device found is suitable\n",
                           "=== Device Compatibility Report ===\n",
                           "Dynamic rendering supported: yes\n",
                           "Optional capabilities (supported by hardware):\n",
                           "Iterate available queues:\n",
                           "Index: 0) GRAPHICS, COMPUTE, TRANSFER, SPARSE BINDING, Queue count: 1\n",
                           "Memory budget extension enabled, vorn_GetDeviceMemoryBudget will report per heap budget "
                           "and usage\n",
                           "Dynamic rendering extension available, using dynamic render passes\n",
                           "Creating logical device\n",
                           "Create standard pipelines\n"};
    // Each search starts where the last match ended, which is what enforces the order while
    // allowing other lines in between. "Start of Log\n" has 13 characters, so after a match at 0
    // the next search starts at 13.
    size_t at = 0;
    for (const char *line : lines) {
        size_t found = log.find(line, at);
        // Has to stop the test: adding a length to npos would wrap around and make the later
        // searches meaningless.
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\nlog:\n" << log;
        at = found + strlen(line);
    }
    // Searching backwards from position 0 can only match at 0, so this is a prefix test. The loop
    // above would also accept text in front of the first line.
    EXPECT_EQ(log.rfind("Start of Log\n", 0), 0u);
}

TEST(Device, RecordsTheChosenDevice) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->tag, 0x204E57u);
    // Vulkan packs the major version from bit 22 and the minor from bit 12: 0x400000 + 0x2000 is
    // version 1.2.0.
    EXPECT_EQ(device->api_version, 0x402000u);
    EXPECT_EQ(device->meets_minimum, 1u);
    EXPECT_GE(device->max_image_size, 4096u);
    EXPECT_GE(device->buffer_alignment, 256u);
    EXPECT_EQ(device->depth_format, 126u);  // D32_SFLOAT
    EXPECT_EQ(device->flags & 0x4u, 0x4u) << "the validation layer is installed here";
    EXPECT_EQ(device->flags & 0x200u, 0u) << "dynamic rendering is used";
    EXPECT_STREQ(vorn_GetLogFilePath(device), (vorn_test::log_folder() + "/vorn_log.txt").c_str());
}

TEST(Device, MemoryBudgetAnswersOnlyWithItsFlag) {
    vorn_memory_budget budget;
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    vorn_GetDeviceMemoryBudget(&budget, device);
    EXPECT_EQ(budget.supported, 1u);
    // Asserted before heaps[0] is read. With a single heap, the device-local totals must equal
    // that heap's own figures.
    ASSERT_EQ(budget.heap_count, 1u);
    EXPECT_EQ(budget.device_local_size, budget.heaps[0].size);
    EXPECT_EQ(budget.device_local_budget, budget.heaps[0].budget);

    // The device is shared with other tests, so its flags are saved here and put back right after
    // the call, before any check can fail.
    u32 flags = device->flags;
    device->flags &= ~0x400u;
    // Filled with a non-zero pattern, so the zeros expected below can only come from the call
    // itself.
    memset(&budget, 0xAB, sizeof budget);
    vorn_GetDeviceMemoryBudget(&budget, device);
    device->flags = flags;
    vorn_memory_budget zero{};
    // Compares the whole record byte by byte, so heap entries that are not in use must be cleared
    // as well.
    EXPECT_EQ(memcmp(&budget, &zero, sizeof budget), 0);
}

// Null slots of a device's table, by index.
std::vector<u32> null_slots(const vorn_platform *table) {
    // Filled in ascending index order, so the result can be compared directly with an expected
    // list.
    std::vector<u32> slots;
    for (u32 i = 0; i < VORN_PLATFORM_SLOTS; ++i)
        if (!vorn__platform_slot(table, i)) slots.push_back(i);
    return slots;
}

TEST(Device, TableHoldsEveryOperationButTheLegacyEntry) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    vorn_platform *table = device->platform;
    EXPECT_EQ((void *)table->initialise_device, (void *)vorn__vk_initialise_device);
    EXPECT_EQ((void *)table->create_queue_backend, (void *)vorn__vk_create_queue_backend);
    EXPECT_EQ((void *)table->wait_device_idle, (void *)vorn__vk_wait_device_idle);
    // The braces make a vector with one element, the last index. Parentheses would make a vector
    // of that many zeros.
    EXPECT_EQ(null_slots(table), std::vector<u32>{VORN_PLATFORM_SLOTS - 1});
    EXPECT_EQ((void *)table->cleanup_legacy_framebuffers, nullptr);
}

TEST(Device, LegacyRenderPassesFillTheLastSlotAndSwapThePassEntries) {
    // The 0x100 flag selects legacy render passes. It needs a device of its own because the shared
    // one was created with dynamic rendering.
    PrivateDevice legacy("legacy_table", 0x400u | 0x100u);
    ASSERT_NE(legacy.device, nullptr);
    vorn_platform *table = legacy.device->platform;
    EXPECT_TRUE(null_slots(table).empty());
    EXPECT_EQ(table->cleanup_legacy_framebuffers, vorn__vk_cleanup_legacy_framebuffers);
    EXPECT_EQ(table->build_pipeline, vorn__vk_build_legacy_pipeline);
    EXPECT_EQ(table->begin_render_pass, vorn__vk_begin_legacy_render_pass);
    EXPECT_EQ(table->end_render_pass, vorn__vk_end_legacy_render_pass);
}

// The overlay's shaders compile, and a pipeline of them with the overlay's
// vertex layout (24-byte vertices: position, texture coordinate, RGBA8
// colour, character) builds against the default pipeline layout without a
// validation message: the stages match, the push constants fit, and every
// binding they declare is in the global set.
TEST(Device, OverlayShadersFromTheTableCompileAndBuildAPipeline) {
    vorn_context *context = vorn_test::context();
    ASSERT_NE(context, nullptr);
    vorn_device *device = context->device;
    vorn_handle vertex = device->platform->create_overlay_vertex_shader(device);
    vorn_handle fragment = device->platform->create_overlay_fragment_shader(device);
    ASSERT_NE(vertex.value, 0u);
    ASSERT_NE(fragment.value, 0u);
    vorn_shader *vertex_shader = (vorn_shader *)vorn_GetByHandle(&vertex);
    vorn_shader *fragment_shader = (vorn_shader *)vorn_GetByHandle(&fragment);
    // A shader's name is kept with the device's shader folder in front.
    auto ends_with = [](const char *name, const std::string &end) {
        // A std::string must not be built from a null pointer, so a missing name becomes empty
        // text and fails the comparison.
        std::string text = name ? name : "";
        // The size is checked first because the subtraction is unsigned and would wrap for a name
        // shorter than the ending.
        return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
    };
    EXPECT_TRUE(ends_with(vertex_shader->name, "/DB Overlay Vertex")) << vertex_shader->name;
    EXPECT_TRUE(ends_with(fragment_shader->name, "/DB Overlay fragment")) << fragment_shader->name;
    EXPECT_EQ(vertex_shader->kind, (u32)VORN_SHADER_VERTEX);
    EXPECT_EQ(fragment_shader->kind, (u32)VORN_SHADER_FRAGMENT);

    vorn_pipeline_template *overlay = vorn_CreatePipelineTemplate(device, "overlay");
    vorn_SetPipelineShaders(overlay, vertex, fragment);
    vorn_AddVertexInputBindingDescription(overlay, 0, 24, 0);
    // The byte offsets follow from the sizes: two 8-byte vectors at 0 and 8, a 4-byte colour at 16
    // and a 4-byte integer at 20, which ends exactly at the stride of 24.
    vorn_AddVertexAttribute(overlay, 0, 0, VK_FORMAT_R32G32_SFLOAT, 0);
    vorn_AddVertexAttribute(overlay, 0, 1, VK_FORMAT_R32G32_SFLOAT, 8);
    vorn_AddVertexAttribute(overlay, 0, 2, VK_FORMAT_R8G8B8A8_UNORM, 16);
    vorn_AddVertexAttribute(overlay, 0, 3, VK_FORMAT_R32_UINT, 20);
    // Nothing is recorded into this list. It only carries the context, the device and the render
    // target's formats and sample count for the pipeline request.
    vorn_command_list list = {};
    list.context = context;
    list.device = device;
    list.render_target.color_count = 1;
    list.render_target.color_formats[0] = VK_FORMAT_B8G8R8A8_UNORM;
    list.render_target.samples = 1;
    EXPECT_NE(vorn_GetPipeline(overlay, &list), nullptr);
    vorn_FreePipelineTemplate(overlay);
    vorn_FreeShader(vertex);
    vorn_FreeShader(fragment);
    // Checked last, so messages raised while freeing the template and shaders count too.
    EXPECT_EQ(vorn_test::validation_messages(device), "");
}

TEST(Device, FirstPoolSizeIsRecorded) {
    PrivateDevice small("pool", 0x400, 32ull << 20);
    ASSERT_NE(small.device, nullptr);
    EXPECT_EQ(small.device->pools.count, 1u);
    EXPECT_EQ(small.device->pools.sizes[0], 32ull << 20);
}

TEST(Device, RefusesAPoolTooSmallForItsRecords) {
    // Capturing starts before the device is built, because the message is printed during the
    // constructor.
    testing::internal::CaptureStdout();
    PrivateDevice tiny("tiny", 0x400, 1ull << 20);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(tiny.device, nullptr);
    EXPECT_NE(out.find("is too small"), std::string::npos) << out;
}

TEST(Device, OtherPlatformFailsAfterTheLogIsStarted) {
    PrivateDevice other("platform", 0x400, 0, 2);
    EXPECT_EQ(other.device, nullptr);
    // Compares the entire log: creation opens it, then stops before writing anything about Vulkan.
    EXPECT_EQ(other.log(), "Start of Log\n");
}

TEST(Device, WithoutAPlatformSetUpSaysHowToRecordOne) {
    vorn_test::use_lavapipe();
    vorn_device_builder *builder = vorn_BeginVulkanDevice(0);
    vorn_DeviceBuilderLogPath(builder, nullptr);
    // Has to follow vorn_BeginVulkanDevice, which records a set-up function itself. Clearing it
    // earlier would be undone.
    vorn__record_platform_setup(nullptr);
    testing::internal::CaptureStdout();
    vorn_device *device = vorn_EndDeviceBuilder(builder);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(device, nullptr);
    EXPECT_NE(out.find("No platform set up function found. Make sure you called the appropriate function for the "
                       "platform that you want to use like vorn_BeginVulkanDevice()\n"),
              std::string::npos)
        << out;
}

TEST(Device, WithoutALogFolderWritesNoLog) {
    vorn_device *device = vorn_test::device_without_log(0);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(vorn_GetLogFilePath(device), nullptr);
    EXPECT_EQ(device->settings.log_folder, nullptr);
    vorn_DestroyDevice(device);
}

TEST(Device, KeepsCopiesOfExtensionNamesAndLeavesNoDriverMemory) {
    vorn_test::use_lavapipe();
    std::string folder = vorn_test::make_temp_folder("extensions");
    vorn_device_builder *builder = vorn_BeginVulkanDevice(0x400);
    {
        // The inner block destroys both the string and the pointer array before the builder is
        // ended, so the builder may keep neither.
        std::string name = "VK_KHR_surface";
        const char *names[] = {name.c_str()};
        vorn_AddDeviceBuilderExtensions(builder, names, 1);
        name.assign(name.size(), 'x');  // the caller's string changes; the builder's copy must not
    }
    // A second string is handed over so that `folder` stays intact for the comparisons after this
    // one is overwritten.
    std::string folder_copy = folder;
    vorn_DeviceBuilderLogPath(builder, folder_copy.c_str());
    vorn_device *device = vorn_EndDeviceBuilder(builder);
    folder_copy.assign(folder_copy.size(), 'y');
    ASSERT_NE(device, nullptr);
    ASSERT_GE(vorn__vector_count(device->instance_extensions), 1u);
    EXPECT_STREQ(device->instance_extensions[0], "VK_KHR_surface");
    EXPECT_STREQ(device->settings.log_folder, folder.c_str());
    EXPECT_NE(vorn_test::read_file(folder + "/vorn_log.txt").find("Extension: VK_KHR_surface\n"), std::string::npos);

    EXPECT_GT(vorn__memory_census(device->allocator).driver_blocks, 0u);
    // Destruction is done in its two steps here so that the census can be read between them, while
    // the allocator still exists.
    vorn__cleanup_device(device);
    EXPECT_EQ(vorn__memory_census(device->allocator).driver_blocks, 0u);
    // Must come last: the allocator and the device record are not to be read after this.
    vorn__release_device_memory(device);
    std::filesystem::remove_all(folder);
}

TEST(Device, HostMemoryIsSixteenByteAligned) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    void *blocks[4];
    for (u64 i = 0; i < 4; ++i) {
        // Asks for 1, 41, 81 and 121 bytes. None is a multiple of 16, so the alignment cannot come
        // from the sizes alone.
        blocks[i] = vorn_AllocateMemory(device, 1 + i * 40);
        ASSERT_NE(blocks[i], nullptr);
        EXPECT_EQ((uintptr_t)blocks[i] % 16, 0u);
    }
    // Freed only after all four were checked, so no block could simply reuse the address of an
    // earlier one.
    for (void *block : blocks) vorn_FreeMemory(device, block);
}

}  // namespace
