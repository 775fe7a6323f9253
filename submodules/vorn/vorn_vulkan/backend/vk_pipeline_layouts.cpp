// Pipeline layouts (set layouts plus one push-constant range) and compute
// pipelines. Both belong to the device.
#include "vk_descriptors.h"

#include "../debug/log.h"
#include "../resources/shader.h"
#include "vk_memory.h"
#include "vk_shaders.h"

// Turns a builder's set layouts and push-constant size into a VkPipelineLayout, and a compute
// shader's SPIR-V into a VkPipeline made against such a layout. Each handle is kept as a u64 in a
// zeroed record, which must be attached to its object before the create function runs, or creation
// returns 0. A pipeline also needs its layout's handle to exist already. Clean-up destroys the
// handle if there is one, frees the record and clears the pointer, so repeating it does nothing.
static constexpr u32 STAMP_PIPELINE_LAYOUT = vorn__stamp_word(0x11, VORN_ALLOCATION_CATEGORY_DEVICE);
static constexpr u32 STAMP_COMPUTE_PIPELINE = vorn__stamp_word(0x1A, VORN_ALLOCATION_CATEGORY_DEVICE);

// --- Pipeline layouts ---

// The builder's set layouts' handles into `out` (from the device allocator).
// 0 when a set layout has no VkDescriptorSetLayout or memory cannot be had.
static i32 gather_set_layouts(vorn_device *device, const vorn_pipeline_layout_builder *builder,
                              VkDescriptorSetLayout **out) {
    u32 count = vorn__vector_count(builder->set_layouts);
    *out = nullptr;
    // A builder without set layouts is valid: the array stays null and the layout is made with a
    // set count of 0.
    if (!count) return 1;
    *out = (VkDescriptorSetLayout *)vorn__allocate_or_grow(device->allocator, count * sizeof(VkDescriptorSetLayout));
    if (!*out) return 0;
    for (u32 i = 0; i < count; ++i) {
        const vorn_set_layout *set_layout = builder->set_layouts[i];
        // Returning here leaves the partly filled array in `*out`; the caller frees it on failure
        // as well as on success.
        if (!set_layout || !set_layout->backend || !set_layout->backend->layout) return 0;
        (*out)[i] = set_layout->backend->layout;
    }
    return 1;
}

i32 vorn__vk_create_pipeline_layout(vorn_pipeline_layout_builder *builder, vorn_pipeline_layout *layout) {
    if (!builder || !layout || !layout->backend) return 0;
    vorn_device *device = builder->device;
    vorn_vk_device *vk = vorn__vk(device);
    VkDescriptorSetLayout *set_layouts = nullptr;
    // Starts as a failure so that, when gathering fails and Vulkan is never called, the end of the
    // function still logs an error and returns 0.
    VkResult result = VK_ERROR_INITIALIZATION_FAILED;
    if (gather_set_layouts(device, builder, &set_layouts)) {
        VkPushConstantRange range{builder->push_constant_stages, 0, builder->push_constant_size};
        VkPipelineLayoutCreateInfo info{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
        info.setLayoutCount = vorn__vector_count(builder->set_layouts);
        info.pSetLayouts = set_layouts;
        // Vulkan forbids a push-constant range of size 0, so a size of 0 passes no range at all. A
        // size of 24 gives one range over bytes 0 to 23, visible to the builder's stages.
        info.pushConstantRangeCount = builder->push_constant_size ? 1 : 0;
        info.pPushConstantRanges = builder->push_constant_size ? &range : nullptr;
        VkPipelineLayout handle = VK_NULL_HANDLE;
        vorn__stamp(&device->stamp, STAMP_PIPELINE_LAYOUT);
        result = vkCreatePipelineLayout(vk->device, &info, &vk->callbacks, &handle);
        vorn__vk_store_result(vk, result);
        // Zero after a failure tells clean-up and compute pipeline creation that there is no
        // layout.
        layout->backend->handle = result == VK_SUCCESS ? (u64)handle : 0;
    }
    // Vulkan reads the array only during the create call, so it can go whatever the result.
    if (set_layouts) vorn__allocator_free(device->allocator, set_layouts);
    if (result == VK_SUCCESS) return 1;
    VORN_LOG_VK_RESULT(device, result);
    return 0;
}

void vorn__vk_cleanup_pipeline_layout(vorn_pipeline_layout *layout) {
    if (!layout || !layout->backend) return;
    vorn_vk_device *vk = vorn__vk(layout->device);
    if (layout->backend->handle)
        vkDestroyPipelineLayout(vk->device, (VkPipelineLayout)layout->backend->handle, &vk->callbacks);
    vorn__allocator_free(layout->device->allocator, layout->backend);
    layout->backend = nullptr;
}

// Null when memory cannot be had. The zeroed handle means "nothing created yet", so clean-up
// before creation just frees the record.
vorn_vk_handle *vorn__vk_new_pipeline_layout_backend(vorn_device *device) {
    return (vorn_vk_handle *)vorn__allocate_zeroed(device->allocator, sizeof(vorn_vk_handle));
}

// --- Compute pipelines ---

static VkResult create_pipeline(vorn_device *device, VkShaderModule module, VkPipelineLayout layout, VkPipeline *out) {
    vorn_vk_device *vk = vorn__vk(device);
    VkComputePipelineCreateInfo info{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
    info.stage = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
    info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    info.stage.module = module;
    info.stage.pName = "main";
    info.layout = layout;
    // No base pipeline: the derivative flag is not set, so Vulkan ignores this index.
    info.basePipelineIndex = -1;
    vorn__stamp(&device->stamp, STAMP_COMPUTE_PIPELINE);
    VkResult result = vkCreateComputePipelines(vk->device, vk->pipeline_cache, 1, &info, &vk->callbacks, out);
    vorn__vk_store_result(vk, result);
    if (result != VK_SUCCESS) *out = VK_NULL_HANDLE;
    return result;
}

i32 vorn__vk_create_compute_pipeline(vorn_device *device, vorn_compute *compute, vorn_shader *shader) {
    if (!compute || !compute->backend || !shader || shader->kind != VORN_SHADER_COMPUTE) return 0;
    const vorn_pipeline_layout *layout = compute->layout;
    if (!layout || !layout->backend || !layout->backend->handle) return 0;
    VkShaderModule module = VK_NULL_HANDLE;
    // Success is 0 here, unlike the create functions of this file, which return 1.
    if (vorn__vk_create_shader_module(device, shader->spirv, shader->spirv_size, &module) != 0) return 0;
    VkPipeline pipeline = VK_NULL_HANDLE;
    VkResult result = create_pipeline(device, module, (VkPipelineLayout)layout->backend->handle, &pipeline);
    vorn_vk_device *vk = vorn__vk(device);
    // A shader module is needed only while the pipeline is being created, so it is destroyed
    // before the result is looked at and neither outcome leaks it.
    vkDestroyShaderModule(vk->device, module, &vk->callbacks);
    if (result != VK_SUCCESS) return 0;
    compute->backend->handle = (u64)pipeline;
    return 1;
}

vorn_vk_handle *vorn__vk_new_compute_backend(vorn_device *device) {
    return (vorn_vk_handle *)vorn__allocate_zeroed(device->allocator, sizeof(vorn_vk_handle));
}

void vorn__vk_cleanup_compute_backend(vorn_compute *compute) {
    // The store is tested because the device is reached through it below.
    if (!compute || !compute->backend || !compute->handle.store) return;
    // The device owns the compute store; the compute object's pipeline layout
    // may already be gone at shut-down.
    vorn_device *device = (vorn_device *)compute->handle.store->owner;
    vorn_vk_device *vk = vorn__vk(device);
    if (compute->backend->handle) vkDestroyPipeline(vk->device, (VkPipeline)compute->backend->handle, &vk->callbacks);
    vorn__allocator_free(device->allocator, compute->backend);
    compute->backend = nullptr;
}
