// Vulkan side of descriptors: set layouts made from a builder's bindings,
// the descriptor pool sized for each, the one global bindless set, single
// descriptor writes into it, pipeline layouts and compute pipelines.
#pragma once

#include "vk_types.h"

struct vorn_buffer;
struct vorn_image;
struct vorn_image_view;
struct vorn_sampler;
struct vorn_shader;

// The back end of a set layout.
struct vorn_vk_set_layout {
    // The bindings the layout was created with, kept for sizing its pool.
    vorn_vector<VkDescriptorSetLayoutBinding> bindings;
    VkDescriptorSetLayout layout;
    // Per binding, the binding flags chosen (all zero for a layout that is
    // not bindless), and the layout's create flags.
    vorn_vector<VkDescriptorBindingFlags> binding_flags;
    VkDescriptorSetLayoutCreateFlags create_flags;
    u32 reserved;
};

// The back end of a descriptor pool.
struct vorn_vk_descriptor_pool {
    VkDescriptorPool pool;
    vorn_vector<VkDescriptorPoolSize> sizes;  // what the pool was created with
};

// --- Pure rules ---

// The Vulkan descriptor type of a binding kind; VK_DESCRIPTOR_TYPE_MAX_ENUM
// for a kind the renderer does not know.
VkDescriptorType vorn__vk_descriptor_type(u32 kind);
// Binding flags of one binding of a bindless layout: PARTIALLY_BOUND on every
// binding, UPDATE_AFTER_BIND on all but uniform buffers, and on uniform
// buffers too when the device enabled update-after-bind for them.
VkDescriptorBindingFlags vorn__vk_bindless_binding_flags(VkDescriptorType type, u32 uniform_update_after_bind);
// The layout an image descriptor of a binding kind names: sampled images
// SHADER_READ_ONLY_OPTIMAL (DEPTH_STENCIL_READ_ONLY_OPTIMAL for depth
// formats), storage images GENERAL, anything else UNDEFINED.
VkImageLayout vorn__vk_descriptor_image_layout(u32 kind, u32 format);
// The pool sizes for a layout's bindings: per descriptor type, in ascending
// type order, the sum of the counts (times `max_sets` unless bindless),
// leaving out samplers with immutable samplers and unknown types. Writes at
// most `capacity` sizes and returns how many there are; 0 when there are
// none, or when a size does not fit 32 bits.
u32 vorn__vk_descriptor_pool_sizes(const VkDescriptorSetLayoutBinding *bindings, u32 count, u32 max_sets, u32 bindless,
                                   VkDescriptorPoolSize *out, u32 capacity);

// --- Set layouts, pools and the bindless set ---

// Creates the VkDescriptorSetLayout of the builder's bindings into the
// layout's back end (a bindless layout: update-after-bind pool, partially
// bound bindings). 1 on success; 0 for a binding of an unknown kind or a
// Vulkan failure (the result is stored), the back end then holding nothing.
i32 vorn__vk_create_set_layout(vorn_device *device, vorn_context *context, vorn_set_layout_builder *builder,
                               vorn_set_layout *layout, u32 bindless);
// Creates the pool sized for the layout's kept bindings (one set for a
// bindless pool) into the pool's back end; on success the layout keeps the
// pool. On failure the pool's back end is freed and cleared, and 0 returned.
i32 vorn__vk_create_descriptor_pool(vorn_device *device, vorn_context *context, vorn_descriptor_pool *pool,
                                    vorn_set_layout *layout, u32 max_sets, u32 bindless);
// Destroys the layout's VkDescriptorSetLayout and its pool's VkDescriptorPool
// and frees both back ends (the records stay for the caller).
void vorn__vk_cleanup_set_layout(vorn_set_layout *layout);
// Allocates the one descriptor set of a bindless layout's pool: a record
// (with its handle record) from the device allocator, or null.
vorn_descriptor_set *vorn__vk_allocate_bindless_set(vorn_set_layout *layout);
// One descriptor write each. A write that names nothing to write (no view for
// an image kind, no sampler for the sampler kind, no buffer) is not made.
void vorn__vk_update_image_descriptor(vorn_device *device, u32 binding, u32 element, u32 kind, vorn_image *image,
                                      vorn_image_view *view, vorn_sampler *sampler, vorn_descriptor_set *set);
void vorn__vk_update_storage_buffer_descriptor(vorn_device *device, u32 binding, u32 element, vorn_buffer *buffer,
                                               vorn_descriptor_set *set);
void vorn__vk_update_uniform_buffer_descriptor(vorn_device *device, u32 binding, u32 element, vorn_buffer *buffer,
                                               vorn_descriptor_set *set);
// Zeroed back ends, from the context's allocator when one is given.
vorn_vk_set_layout *vorn__vk_new_set_layout_backend(vorn_device *device, vorn_context *context);
vorn_vk_descriptor_pool *vorn__vk_new_descriptor_pool_backend(vorn_device *device, vorn_context *context);

// --- Pipeline layouts and compute pipelines ---

// Creates the VkPipelineLayout of the builder's set layouts and its one
// push-constant range (none for size 0) into the layout's handle record.
// 1 on success; failures are reported.
i32 vorn__vk_create_pipeline_layout(vorn_pipeline_layout_builder *builder, vorn_pipeline_layout *layout);
// Destroys the VkPipelineLayout and frees its handle record.
void vorn__vk_cleanup_pipeline_layout(vorn_pipeline_layout *layout);
vorn_vk_handle *vorn__vk_new_pipeline_layout_backend(vorn_device *device);
// Creates the compute pipeline of the shader's SPIR-V (entry "main") with the
// compute object's pipeline layout, into its back end. 0 without a shader or
// SPIR-V, or when Vulkan fails.
i32 vorn__vk_create_compute_pipeline(vorn_device *device, vorn_compute *compute, vorn_shader *shader);
vorn_vk_handle *vorn__vk_new_compute_backend(vorn_device *device);
// Destroys the compute pipeline and frees its back end.
void vorn__vk_cleanup_compute_backend(vorn_compute *compute);
