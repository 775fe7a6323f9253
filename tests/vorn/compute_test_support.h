// Helper of the compute and bindless tests: runs a compute object once and
// waits for its writes to reach the host. The one-time command buffer comes
// with the device's global set bound, so the shader reaches it unasked.
#pragma once

#include <vorn_vulkan/backend/vk_images.h>
#include <vorn_vulkan/backend/vk_memory.h>
#include <vorn_vulkan/vorn.h>

#include <vulkan/vulkan_core.h>

namespace compute_test {

// Binds the compute object, pushes the two words and
// runs `groups` work groups on the compute queue; true once the device is
// done and its writes are visible to the host.
inline bool dispatch(vorn_device *device, vorn_compute *compute, u32 first, u32 second, u32 groups) {
    vorn_imm_recorder *recorder = vorn_imm_BeginCommandBuffer(device, 2);
    if (!recorder) return false;
    VkCommandBuffer cb = recorder->buffer;
    VkPipelineLayout layout = (VkPipelineLayout)device->default_pipeline_layout->backend->handle;
    vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_COMPUTE, (VkPipeline)compute->backend->handle);
    const u32 push[2] = {first, second};
    vkCmdPushConstants(cb, layout, VORN_STAGE_ALL, 0, sizeof push, push);
    vkCmdDispatch(cb, groups, 1, 1);
    VkMemoryBarrier barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER};
    barrier.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &barrier, 0,
                         nullptr, 0, nullptr);
    return vorn_imm_EndCommandBuffer(recorder) == 1;
}

}  // namespace compute_test
