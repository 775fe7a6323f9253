// The device's global descriptors: the bindless set layout of nine bindings
// that every shader reaches its resources through, the one descriptor set made
// from it, and the default pipeline layout (that set plus 128 bytes of push
// constants for every stage).
#include "bindless.h"

#include "../backend/platform_table.h"
#include "../device/device.h"

#define VORN_GLOBAL_LAYOUT_NAME "Vorn Global Descriptor Layout"

// The nine bindings of the global set, with the counts the device was built with.
static i32 add_global_bindings(vorn_device *device) {
    const vorn_device_builder &s = device->settings;
    const vorn_layout_binding bindings[VORN_GLOBAL_BINDING_COUNT] = {
        {VORN_GLOBAL_SAMPLERS, VORN_BINDING_SAMPLER, s.sampler_count, VORN_STAGE_ALL},
        {VORN_GLOBAL_TEXTURES, VORN_BINDING_SAMPLED_IMAGE, s.image_count_1, VORN_STAGE_ALL},
        {VORN_GLOBAL_CUBE_TEXTURES, VORN_BINDING_SAMPLED_IMAGE, s.image_count_2, VORN_STAGE_ALL},
        {VORN_GLOBAL_TEXTURE_ARRAYS, VORN_BINDING_SAMPLED_IMAGE, s.image_count_3, VORN_STAGE_ALL},
        {VORN_GLOBAL_SAMPLED_IMAGES, VORN_BINDING_SAMPLED_IMAGE, s.image_count_4, VORN_STAGE_ALL},
        {VORN_GLOBAL_STORAGE_BUFFERS, VORN_BINDING_STORAGE_BUFFER, s.storage_buffer_count, VORN_STAGE_ALL},
        {VORN_GLOBAL_STORAGE_IMAGES, VORN_BINDING_STORAGE_IMAGE, s.storage_image_count, VORN_STAGE_ALL},
        {VORN_GLOBAL_UNIFORM_BUFFERS, VORN_BINDING_UNIFORM_BUFFER, s.uniform_buffer_count, VORN_STAGE_ALL},
        {VORN_GLOBAL_CUBE_ARRAY_TEXTURES, VORN_BINDING_SAMPLED_IMAGE, s.image_count_8, VORN_STAGE_ALL},
    };
    device->global_bindings.allocator = device->allocator;
    for (const vorn_layout_binding &binding : bindings)
        if (!vorn_AddLayoutBuilderBinding(&device->global_bindings, binding)) return 0;
    return 1;
}

i32 vorn__create_global_descriptors(vorn_device *device) {
    if (!add_global_bindings(device)) return 0;
    device->global_layout = vorn__end_bindless_set_layout_builder(device, &device->global_bindings,
                                                                  VORN_GLOBAL_LAYOUT_NAME);
    if (!device->global_layout) return 0;
    device->global_set = device->platform->allocate_bindless_set(device->global_layout);
    if (!device->global_set) return 0;
    // The builder starts with the global layout as set 0 and 128 bytes of push
    // constants for vertex, fragment and compute stages.
    vorn_pipeline_layout_builder builder;
    vorn_NewPipelineLayoutBuilder(&builder, device);
    device->default_pipeline_layout = vorn_CreatePipelineLayout(&builder);
    return device->default_pipeline_layout != nullptr;
}

void vorn__destroy_default_pipeline_layout(vorn_device *device) {
    vorn__destroy_pipeline_layout(device->default_pipeline_layout);
    device->default_pipeline_layout = nullptr;
}

void vorn__destroy_global_descriptors(vorn_device *device) {
    vorn_allocator *allocator = device->allocator;
    if (vorn_descriptor_set *set = device->global_set) {
        // The VkDescriptorSet goes with its pool.
        if (set->handle) vorn__allocator_free(allocator, set->handle);
        set->tag = 0;
        vorn__mutex_destroy(&set->write_lock);
        vorn__allocator_free(allocator, set);
        device->global_set = nullptr;
    }
    vorn__cleanup_set_layout(device->global_layout);
    device->global_layout = nullptr;
    vorn__vector_release(allocator, &device->global_bindings.bindings);
}
