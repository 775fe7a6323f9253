// Descriptor-side objects: set layouts (each with a one-set descriptor pool
// and an index allocator per binding), the descriptor sets made from them,
// pipeline layouts (set layouts plus one push-constant range) and compute
// objects (a compute shader bound to the device's default pipeline layout).
//
// Threads: set layouts, pipeline layouts and compute objects may be made on
// any thread (no device lock is held while the driver compiles); descriptor
// writes into one set must not overlap (see below).
#pragma once

#include "../core/platform.h"
#include "../core/resource_store.h"
#include "index_allocator.h"

struct vorn_device;
struct vorn_context;
struct vorn_vk_set_layout;
struct vorn_vk_descriptor_pool;
struct vorn_vk_handle;

// Descriptor kinds of a binding.
enum vorn_binding_type : u32 {
    VORN_BINDING_SAMPLER = 0,
    VORN_BINDING_SAMPLED_IMAGE = 1,
    VORN_BINDING_STORAGE_IMAGE = 2,
    VORN_BINDING_UNIFORM_BUFFER = 3,
    VORN_BINDING_STORAGE_BUFFER = 4,
};
// Added to VORN_BINDING_SAMPLED_IMAGE when writing an image descriptor: the
// image is read in the GENERAL layout (as compute passes read images), not in
// its read-only layout.
#define VORN_DESCRIPTOR_GENERAL_LAYOUT 0x100u

// Shader stages a binding or push-constant range is visible to.
#define VORN_STAGE_VERTEX 0x1u
#define VORN_STAGE_FRAGMENT 0x10u
#define VORN_STAGE_COMPUTE 0x20u
#define VORN_STAGE_ALL 0x31u

#define VORN_PUSH_CONSTANT_SIZE 128u

// One binding of a set layout.
struct vorn_layout_binding {
    u32 binding;  // binding number
    u32 type;     // vorn_binding_type
    u32 count;    // descriptors
    u32 stages;   // shader stage flags
};

// The bindings a set layout is made from, in order.
struct vorn_set_layout_builder {
    vorn_allocator *allocator;  // where the binding list lives
    vorn_vector<vorn_layout_binding> bindings;
};

#define VORN_SET_LAYOUT_CREATED 0x1u

struct vorn_descriptor_pool {
    vorn_object_tag tag;               // vorn__make_tag(VORN_KIND_DESCRIPTOR_POOL)
    vorn_vk_descriptor_pool *backend;  // the VkDescriptorPool and its sizes
    u32 max_sets;                      // 1
};

struct vorn_set_layout {
    vorn_object_tag tag;    // vorn__make_tag(VORN_KIND_SET_LAYOUT)
    vorn_context *context;  // null for device-level layouts
    vorn_device *device;
    vorn_vector<vorn_layout_binding> bindings;  // taken over from the builder
    vorn_vk_set_layout *backend;                // the VkDescriptorSetLayout
    vorn_index_allocator *allocators;           // one per binding, in binding-list order
    u32 allocator_count;
    char *name;  // renderer string
    vorn_descriptor_pool *pool;
    u32 flags;  // VORN_SET_LAYOUT_CREATED
    vorn_mutex lock;
};

// A descriptor set allocated from a set layout's pool.
struct vorn_descriptor_set {
    vorn_object_tag tag;     // vorn__make_tag(VORN_KIND_DESCRIPTOR_SET)
    vorn_vk_handle *handle;  // the VkDescriptorSet
    vorn_set_layout *layout;
    // Writes into one set must not overlap: any thread may take an index and
    // write its descriptor, so every write holds this lock.
    vorn_mutex write_lock;
};

struct vorn_pipeline_layout_builder {
    vorn_device *device;
    vorn_vector<vorn_set_layout *> set_layouts;  // in set order; set 0 is the device's global layout
    u32 push_constant_stages;                    // VORN_STAGE_ALL
    u32 push_constant_size;                      // VORN_PUSH_CONSTANT_SIZE
    u32 failed;  // 1 when a set layout could not be added: creating the layout then fails
};

struct vorn_pipeline_layout {
    vorn_object_tag tag;  // vorn__make_tag(VORN_KIND_PIPELINE_LAYOUT)
    vorn_device *device;
    vorn_vk_handle *backend;  // the VkPipelineLayout
    u32 push_constant_stages;
    u32 push_constant_size;
};

struct vorn_compute {
    vorn_object_tag tag;      // vorn__make_tag(VORN_KIND_COMPUTE)
    vorn_vk_handle *backend;  // the VkPipeline
    vorn_handle handle;       // its own handle
    vorn_pipeline_layout *layout;  // the device's default pipeline layout
    vorn_handle shader;            // the compute shader
};

// --- Set layouts ---

// Appends one binding to a builder's list (from the builder's allocator).
// 1 on success, 0 when memory cannot be had.
i32 vorn_AddLayoutBuilderBinding(vorn_set_layout_builder *builder, vorn_layout_binding binding);
// Makes a device-level set layout with its descriptor pool and index
// allocators from the builder's bindings, which it takes over (the builder's
// list is empty afterwards). Null on failure, the builder's list untouched:
// a binding of an unknown kind, no bindings (no pool can be sized), or a
// Vulkan failure.
vorn_set_layout *vorn_EndSetLayoutBuilder(vorn_device *device, vorn_set_layout_builder *builder, const char *name);
// The same for a bindless layout (update-after-bind, partially bound): the
// global descriptor layout.
vorn_set_layout *vorn__end_bindless_set_layout_builder(vorn_device *device, vorn_set_layout_builder *builder,
                                                       const char *name);
vorn_set_layout *vorn__new_set_layout(vorn_device *device, vorn_context *context, const char *name);
void vorn__cleanup_set_layout(vorn_set_layout *layout);

// --- Pipeline layouts ---

// Fills the builder: the device's global set layout as set 0, push constants
// of 128 bytes for every stage. Returns the builder.
vorn_pipeline_layout_builder *vorn_NewPipelineLayoutBuilder(vorn_pipeline_layout_builder *builder,
                                                            vorn_device *device);
// Appends the layout as the next set. A null layout, or one that cannot be
// added, makes vorn_CreatePipelineLayout fail.
void vorn_AddSetLayout(vorn_pipeline_layout_builder *builder, vorn_set_layout *layout);
// Makes the pipeline layout, or null; the builder's set-layout list is freed
// either way.
vorn_pipeline_layout *vorn_CreatePipelineLayout(vorn_pipeline_layout_builder *builder);
// Destroys the VkPipelineLayout and frees the record.
void vorn__destroy_pipeline_layout(vorn_pipeline_layout *layout);

// --- Compute objects ---

// A compute pipeline of the shader with the device's default layout, listed
// with the shader's compute objects. The empty handle on failure (an empty or
// stale shader handle, a shader that is not a compute shader, a Vulkan
// failure), with no slot kept.
vorn_handle vorn_CreateCompute(vorn_device *device, const char *name, vorn_handle shader);
// Takes the object off its shader's list (when the shader still exists),
// destroys its pipeline and releases its slot. A second call does nothing.
void vorn__cleanup_compute(vorn_compute *compute);

// --- The device's global descriptors ---

// Builds the global bindless set layout from the builder's nine binding
// counts, allocates the global set and makes the default pipeline layout.
// 1 on success.
i32 vorn__create_global_descriptors(vorn_device *device);
// Destroys the default pipeline layout.
void vorn__destroy_default_pipeline_layout(vorn_device *device);
// Cleans up the global layout with its pool, the global set's records and the
// global binding list.
void vorn__destroy_global_descriptors(vorn_device *device);
