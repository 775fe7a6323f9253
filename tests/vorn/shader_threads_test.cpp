// The first compilations of a fresh device started from several threads at
// once: they share the one compiler the device makes, and every shader
// compiles, with the validation layer silent. Runs on a device of its own (the
// ThreadSanitizer build runs it too).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "support/test_device.h"
#include "vorn_vulkan/backend/vk_shaders.h"

namespace {

constexpr u32 kThreads = 4;

const char *const kCompute = R"(#version 450
layout(local_size_x = 64) in;
layout(std430, set = 0, binding = 0) buffer Values { uint values[]; };
void main() { values[gl_GlobalInvocationID.x] += OFFSET; }
)";

TEST(ShaderThreads, FirstCompilationsShareOneCompiler) {
    vorn_device *device = vorn_test::device_without_log(vorn_test::kDeviceFlags);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(vorn__vk(device)->shader_compiler, nullptr);

    std::atomic<u32> waiting{kThreads};
    std::vector<vorn_handle> handles(kThreads);
    std::vector<i32> checked(kThreads);
    std::vector<std::thread> threads;
    for (u32 t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const std::string offset = std::to_string(t) + "u";
            const vorn_shader_macro macro = {"OFFSET", offset.c_str()};
            const std::string name = "offset_" + std::to_string(t);
            waiting.fetch_sub(1);
            while (waiting.load()) std::this_thread::yield();
            // Half the threads reach the compiler through the check first.
            if (t % 2) checked[t] = vorn__vk_compile_shader_check(device, "#version 450\nvoid main() {}\n", 0, "check");
            handles[t] = vorn_CreateShader(device, kCompute, VORN_SHADER_COMPUTE, name.c_str(), &macro, 1, 1);
        });
    }
    for (std::thread &thread : threads) thread.join();

    EXPECT_NE(vorn__vk(device)->shader_compiler, nullptr);
    for (u32 t = 0; t < kThreads; ++t) {
        vorn_shader *shader = (vorn_shader *)vorn_GetByHandle(&handles[t]);
        ASSERT_NE(shader, nullptr) << "thread " << t;
        EXPECT_EQ(*(u32 *)shader->spirv, VORN_SPIRV_MAGIC) << "thread " << t;
        if (t % 2) {
            EXPECT_EQ(checked[t], 1) << "thread " << t;
        }
    }
    EXPECT_EQ(vorn__store_live_count(&device->shader_store), kThreads);
    EXPECT_EQ(vorn_test::validation_messages(device), "");
    // The shaders left are freed with the device.
    vorn_DestroyDevice(device);
}

}  // namespace
