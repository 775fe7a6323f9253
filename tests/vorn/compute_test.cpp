// Compute objects: a compute shader bound to the device's default pipeline
// layout, listed with its shader while it lives. Runs on lavapipe with
// validation on; the program fails at exit when any validation message was
// kept.
#include "compute_test_support.h"
#include "descriptors_test_spirv.h"
#include "support/test_device.h"

#include <vorn_vulkan/backend/vk_images.h>
#include <vorn_vulkan/backend/vk_memory.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using descriptors_test::kFillWordsSpirv;

vorn_handle fill_shader(vorn_device *device, u32 kind = VORN_SHADER_COMPUTE) {
    return vorn_CreateShaderFromSPV(device, "fill_words.comp", kFillWordsSpirv, sizeof kFillWordsSpirv, kind);
}

vorn_compute *compute_of(vorn_handle handle) { return (vorn_compute *)vorn_GetByHandle(&handle); }
vorn_shader *shader_of(vorn_handle handle) { return (vorn_shader *)vorn_GetByHandle(&handle); }

std::vector<vorn_compute *> dependents(vorn_shader *shader) {
    return std::vector<vorn_compute *>(shader->computes, shader->computes + vorn__vector_count(shader->computes));
}

// Runs the fill shader over `count` words of the storage buffer at
// `buffer_index`, in groups of 64; waits for the result.
bool run_fill(vorn_device *device, vorn_compute *compute, u32 buffer_index, u32 count) {
    return compute_test::dispatch(device, compute, buffer_index, count, (count + 63) / 64);
}

TEST(Compute, ARealComputeShaderRunsThroughTheGlobalSet) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    vorn_handle shader = fill_shader(device);
    ASSERT_NE(shader.value, 0u);
    u32 live = vorn__store_live_count(&device->compute_store);

    vorn_handle handle = vorn_CreateCompute(device, "fill words", shader);
    ASSERT_NE(handle.value, 0u);
    vorn_compute *compute = compute_of(handle);
    ASSERT_TRUE(vorn__has_tag(compute, VORN_KIND_COMPUTE));
    EXPECT_EQ(compute->handle.value, handle.value);
    EXPECT_EQ(compute->layout, device->default_pipeline_layout);
    EXPECT_EQ(compute->shader.value, shader.value);
    EXPECT_NE(compute->backend->handle, 0u);
    EXPECT_EQ(dependents(shader_of(shader)), std::vector<vorn_compute *>{compute});
    EXPECT_EQ(vorn__store_live_count(&device->compute_store), live + 1);

    // The shader writes i * 3 + 1 into the storage buffer written at element
    // 1000 of the storage-buffer binding.
    const u32 count = 100, element = 1000;
    vorn_buffer_info info;
    vorn_buffer *buffer = vorn_CreateBuffer(device, count * 4, vorn_CreateBufferInfo(&info, 4, 1));
    ASSERT_NE(buffer, nullptr);
    u32 *words = (u32 *)vorn_BufferData(buffer);
    ASSERT_NE(words, nullptr);
    for (u32 i = 0; i < count; ++i) words[i] = 0xDEADBEEF;
    device->platform->update_storage_buffer_descriptor(device, VORN_GLOBAL_STORAGE_BUFFERS, element, buffer,
                                                       device->global_set);
    ASSERT_TRUE(run_fill(device, compute, element, count));
    for (u32 i = 0; i < count; ++i) ASSERT_EQ(words[i], i * 3 + 1) << "word " << i;
    vorn_FreeBufferNow(buffer);

    vorn__cleanup_compute(compute);
    EXPECT_EQ(compute_of(handle), nullptr);
    EXPECT_TRUE(dependents(shader_of(shader)).empty());
    EXPECT_EQ(vorn__store_live_count(&device->compute_store), live);
    vorn_FreeShader(shader);
    EXPECT_EQ(vorn_test::validation_messages(device), "");
}

TEST(Compute, CleanupKeepsTheOrderOfTheOtherDependents) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    vorn_handle shader = fill_shader(device);
    ASSERT_NE(shader.value, 0u);
    vorn_compute *made[3];
    for (vorn_compute *&c : made) {
        c = compute_of(vorn_CreateCompute(device, "dependent", shader));
        ASSERT_NE(c, nullptr);
    }
    EXPECT_EQ(dependents(shader_of(shader)), (std::vector<vorn_compute *>{made[0], made[1], made[2]}));
    vorn__cleanup_compute(made[1]);
    EXPECT_EQ(dependents(shader_of(shader)), (std::vector<vorn_compute *>{made[0], made[2]}));
    // The shader goes first: its compute objects are cleaned up without it.
    vorn_FreeShader(shader);
    vorn__cleanup_compute(made[0]);
    vorn__cleanup_compute(made[2]);
    vorn__cleanup_compute(made[2]);  // a second clean-up does nothing
}

TEST(Compute, WithoutAComputeShaderNothingIsMadeAndNoSlotKept) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    vorn_handle stale = fill_shader(device);
    ASSERT_NE(stale.value, 0u);
    vorn_FreeShader(stale);
    vorn_handle vertex = fill_shader(device, VORN_SHADER_VERTEX);
    ASSERT_NE(vertex.value, 0u);
    struct Case {
        const char *what;
        vorn_handle shader;
    };
    const Case cases[] = {
        {"a stale shader handle", stale},
        {"the empty handle", vorn_handle{}},
        {"a shader that is not a compute shader", vertex},
    };
    // A first refusal may grow the store's own lists; later ones must not
    // leave anything.
    EXPECT_EQ(vorn_CreateCompute(device, "refused", stale).value, 0u);
    u32 live = vorn__store_live_count(&device->compute_store);
    u32 used = vorn__memory_census(device->allocator).used_blocks;
    for (const Case &c : cases) {
        vorn_handle handle = vorn_CreateCompute(device, "refused", c.shader);
        EXPECT_EQ(handle.value, 0u) << c.what;
        EXPECT_EQ(handle.store, nullptr) << c.what;
        EXPECT_EQ(vorn__store_live_count(&device->compute_store), live) << c.what;
        EXPECT_EQ(vorn__memory_census(device->allocator).used_blocks, used) << c.what;
    }
    EXPECT_TRUE(dependents(shader_of(vertex)).empty());
    vorn_FreeShader(vertex);
    EXPECT_EQ(vorn_test::validation_messages(device), "");
}

TEST(Compute, DeviceShutDownTakesDownLiveComputeObjects) {
    // A private device that prints validation messages, so that objects left
    // alive at vkDestroyDevice would show on the console.
    std::string folder = vorn_test::make_temp_folder("compute_shutdown");
    vorn_device_builder *builder = vorn_test::begin_device(vorn_test::kDeviceFlags | 0x20u);
    vorn_DeviceBuilderLogPath(builder, folder.c_str());
    vorn_device *device = vorn_EndDeviceBuilder(builder);
    ASSERT_NE(device, nullptr);
    vorn_handle shader = fill_shader(device);
    ASSERT_NE(vorn_CreateCompute(device, "left alive", shader).value, 0u);
    ASSERT_NE(vorn_CreateCompute(device, "left alive too", shader).value, 0u);
    testing::internal::CaptureStdout();
    vorn_DestroyDevice(device);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("Validation Error"), std::string::npos) << out;
    std::filesystem::remove_all(folder);
}

}  // namespace
