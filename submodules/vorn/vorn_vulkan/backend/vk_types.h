// Records of the Vulkan back end: what the renderer's device, contexts,
// queues and timelines hold behind the back-end table.
#pragma once

#include "../device/context.h"
#include "../device/device.h"
#include "../core/sorted_keys.h"

#include <vulkan/vulkan.h>

// The back end of a device.
struct vorn_vk_device {
    VkAllocationCallbacks callbacks;  // user data: the renderer device
    VkInstance instance;
    VkPhysicalDevice physical_device;
    VkDevice device;
    VkDebugUtilsMessengerEXT messenger;
    u32 sample_count;  // the sample count multisampled transient images use
    VkPhysicalDeviceProperties properties;
    VkPhysicalDeviceFeatures features;
    VkPhysicalDeviceMemoryProperties memory_properties;
    vorn_vector<VkQueueFamilyProperties> queue_families;
    PFN_vkSetDebugUtilsObjectNameEXT set_object_name;  // null without validation
    PFN_vkCmdBeginRenderingKHR cmd_begin_rendering;
    PFN_vkCmdEndRenderingKHR cmd_end_rendering;
    PFN_vkQueueSubmit2KHR queue_submit2;
    PFN_vkCmdPipelineBarrier2KHR cmd_pipeline_barrier2;
    PFN_vkCmdWriteTimestamp2KHR cmd_write_timestamp2;
    i32 last_result;
    void *shader_compiler;  // created on first use
    VkPipelineCache pipeline_cache;
    u32 dynamic_rendering;  // 1: passes use dynamic rendering; 0: legacy render passes
    u32 memory_budget;      // 1 while the memory-budget extension is enabled
    VkPhysicalDeviceFeatures reported_features;
    VkPhysicalDeviceVulkan11Features features11;  // chain pointer cleared
    VkPhysicalDeviceVulkan12Features features12;  // chain pointer cleared
    // Legacy render passes by the hash of a pass group's attachments: sorted
    // keys over slots of the render-pass array, with a free-slot stack.
    vorn_vector<vorn_map_key> legacy_pass_keys;
    vorn_vector<VkRenderPass> legacy_passes;
    vorn_vector<u32> free_legacy_pass_slots;
    u32 last_legacy_pass_slot;
};

// The back end of a device queue.
struct vorn_vk_queue {
    VkQueue queue;
    VkCommandPool command_pool;
    VkCommandBuffer command_buffer;  // the queue's current one-time work; null between uses
};

// The back end of a context.
struct vorn_vk_context {
    VkCommandBuffer frame_command_buffers[VORN_FRAMES_IN_FLIGHT];
    VkCommandPool frame_command_pools[VORN_FRAMES_IN_FLIGHT];
    VkAllocationCallbacks callbacks;  // user data: the context
    VkSurfaceKHR surface;
    i32 last_result;
    // Per frame in flight, buffers its frame released; destroyed (with the
    // context's callbacks) when that frame in flight comes round again.
    vorn_vector<VkBuffer> released_buffers[VORN_FRAMES_IN_FLIGHT];
    // Per frame in flight, the framebuffers and single-mip attachment views
    // made for legacy render passes; destroyed when it comes round again.
    vorn_vector<VkFramebuffer> legacy_framebuffers[VORN_FRAMES_IN_FLIGHT];
    vorn_vector<VkImageView> legacy_views[VORN_FRAMES_IN_FLIGHT];
};

// Queues a buffer made with the context's callbacks on the current frame in
// flight's list. 0 when the list cannot grow (the buffer is then destroyed
// after waiting for the device).
i32 vorn__vk_release_frame_buffer(vorn_context *context, VkBuffer buffer);
// Destroys every buffer on the list of frame in flight `fif` and frees the list.
void vorn__vk_destroy_frame_buffers(vorn_context *context, u32 fif);

// The back end of a context command-queue record.
#define VORN_CONTEXT_QUEUE_BUFFERS 10u
struct vorn_vk_context_queue {
    VkCommandPool pools[VORN_FRAMES_IN_FLIGHT];
    vorn_vector<VkCommandBuffer> buffers[VORN_FRAMES_IN_FLIGHT];
};

// The back end of an execution timeline.
struct vorn_vk_timeline {
    VkSemaphore semaphore;
};

inline vorn_vk_device *vorn__vk(vorn_device *device) { return device->backend; }

// Stores a last result. Any thread that calls Vulkan for the owner writes
// it; the store is atomic so that no write is torn.
inline void vorn__vk_store_result(i32 *last_result, VkResult result) {
    __atomic_store_n(last_result, (i32)result, __ATOMIC_RELAXED);
}
inline void vorn__vk_store_result(vorn_vk_device *vk, VkResult result) { vorn__vk_store_result(&vk->last_result, result); }


// --- Zeroed back-end records ---

vorn_vk_device *vorn__vk_new_device_backend(vorn_device *device);
vorn_vk_context *vorn__vk_new_context_backend(vorn_context *context);
vorn_vk_context_queue *vorn__vk_new_context_queue_backend(vorn_context *context);

// --- Instance, validation and device choice ---

// The one layer the renderer enables, on the instance and the device.
#define VORN_VK_VALIDATION_LAYER "VK_LAYER_KHRONOS_validation"

i32 vorn__vk_initialise_device(vorn_device *device);
i32 vorn__vk_create_instance(vorn_device *device);
i32 vorn__vk_check_validation_layer(vorn_device *device);
i32 vorn__vk_pick_physical_device(vorn_device *device);
i32 vorn__vk_check_device_extensions(vorn_device *device, VkPhysicalDevice physical_device);
void vorn__vk_log_device_name(vorn_device *device, VkPhysicalDevice physical_device);
i32 vorn__vk_device_compatibility_report(vorn_device *device);
VKAPI_ATTR VkBool32 VKAPI_CALL vorn__vk_debug_callback(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                       VkDebugUtilsMessageTypeFlagsEXT types,
                                                       const VkDebugUtilsMessengerCallbackDataEXT *data,
                                                       void *user_data);

// What the device choice knows of one physical device.
struct vorn_device_candidate {
    u32 device_type;     // VkPhysicalDeviceType
    u32 has_extensions;  // both required extensions offered
    u32 has_anisotropy;
};
// The candidate to choose, or -1: the first suitable discrete GPU, else the
// first suitable device (a device is suitable with both required extensions
// and sampler anisotropy).
i32 vorn__choose_physical_device(const vorn_device_candidate *candidates, u32 count);
// The multisample count from the colour and depth sample-count masks.
u32 vorn__multisample_count(u32 colour_counts, u32 depth_counts);
// The optional features a GPU offers (VORN_FEATURE_* bits).
u32 vorn__supported_features(const VkPhysicalDeviceFeatures *features, const VkPhysicalDeviceVulkan12Features *v12);
// Checks the features the renderer requires: appends a "MISSING" line for
// each required feature the GPU lacks and, when any is missing, the fatal
// lines (log and console). 1 when the GPU meets it.
i32 vorn__check_minimum_requirements(const char *log_path, const VkPhysicalDeviceVulkan12Features *v12, u32 synchronization2);
// Appends the dynamic-rendering line and one line per optional feature.
void vorn__log_optional_features(const char *log_path, u32 dynamic_rendering, u32 supported);

// --- Logical device, queues, command pools and host-allocation callbacks ---

i32 vorn__vk_create_logical_device(vorn_device *device);
// The enabled optional features for requested opt-in bits and supported bits.
u32 vorn__enabled_features(u32 requested, u32 supported);
// The requested opt-in features the GPU does not offer (they are left out).
u32 vorn__unsupported_opt_in_features(u32 requested, u32 supported);
// Names of a family's queue flags joined by ", " ("NONE" without any).
void vorn__queue_flag_text(u32 flags, char *text, u32 capacity);
vorn_vk_queue *vorn__vk_create_queue_backend(vorn_device *device, u32 family_index);
void vorn__vk_cleanup_queue_backend(vorn_device *device, vorn_queue *queue);
i32 vorn__vk_create_frame_command_buffers(vorn_context *context);
i32 vorn__vk_create_context_queue_pools(vorn_context *context, vorn_context_queue *record);
i32 vorn__vk_reset_context_queue_pool(vorn_context *context, vorn_context_queue *record, u32 release);
void vorn__vk_cleanup_context_queue(vorn_context *context, vorn_context_queue *record);
void vorn__vk_cleanup_context_backend(vorn_context *context);
void vorn__vk_cleanup_device_backend(vorn_device *device);
i32 vorn__vk_recreate_device(vorn_device *device);
// Stamps the device and makes an empty pipeline cache; the result is also the
// last result (the cache stays null on failure).
VkResult vorn__vk_create_pipeline_cache(vorn_device *device);
// Destroys every queue (timeline, back end) and the family and list records.
void vorn__vk_destroy_device_queues(vorn_device *device);

void *VKAPI_CALL vorn__vk_device_allocate(void *user, size_t size, size_t alignment, VkSystemAllocationScope scope);
void *VKAPI_CALL vorn__vk_device_reallocate(void *user, void *memory, size_t size, size_t alignment,
                                            VkSystemAllocationScope scope);
void VKAPI_CALL vorn__vk_device_free(void *user, void *memory);
void *VKAPI_CALL vorn__vk_context_allocate(void *user, size_t size, size_t alignment, VkSystemAllocationScope scope);
void *VKAPI_CALL vorn__vk_context_reallocate(void *user, void *memory, size_t size, size_t alignment,
                                             VkSystemAllocationScope scope);
void VKAPI_CALL vorn__vk_context_free(void *user, void *memory);
// The callbacks over any allocator and stamp (the device's and contexts' use these).
void *vorn__driver_allocate(vorn_allocator *allocator, const vorn_allocation_stamp *stamp, u64 size, u64 alignment);
void *vorn__driver_reallocate(vorn_allocator *allocator, const vorn_allocation_stamp *stamp, void *memory, u64 size,
                              u64 alignment);
void vorn__driver_free(vorn_allocator *allocator, void *memory);

// --- Timelines and waits ---

i32 vorn__vk_create_timeline_semaphore(vorn_execution_timeline *timeline);
void vorn__vk_cleanup_timeline_semaphore(vorn_execution_timeline *timeline);
i32 vorn__vk_wait_device_idle(vorn_device *device);

// --- Services ---

void vorn__vk_get_memory_budget(vorn_device *device, vorn_memory_budget *out);
i32 vorn__vk_format_supports(vorn_device *device, u32 format, u32 request);
// The Vulkan layout of a renderer layout kind for an image of `format`.
u32 vorn__vk_layout_of_kind(u32 kind, u32 format);
u32 vorn__vk_find_depth_format(vorn_device *device);
u32 vorn__vk_get_max_sample_count(vorn_device *device);
void vorn__vk_set_object_name(vorn_device *device, u32 object_type, u64 handle, const char *name);

// GPU timestamps of a context: two query pools, one per frame in flight.
struct vorn_vk_query_record {
    VkDevice device;
    vorn_vk_device *backend;
    VkQueryPool pools[VORN_FRAMES_IN_FLIGHT];
    u64 *results[VORN_FRAMES_IN_FLIGHT];
};
// The part of a context's GPU profiler state the back end fills and reads.
struct vorn_gpu_profiler {
    u32 query_capacity;
    vorn_vk_query_record *queries;
    u64 *results[VORN_FRAMES_IN_FLIGHT];
    f32 timestamp_period;
};
i32 vorn__vk_create_query_pools(vorn_context *context, vorn_gpu_profiler *profiler);
void vorn__vk_cleanup_query_pools(vorn_gpu_profiler *profiler);
void vorn__vk_reset_query_pool(vorn_gpu_profiler *profiler, u32 fif);
i32 vorn__vk_read_timestamps(vorn_gpu_profiler *profiler, u32 fif, u32 count);

// Stores a result of the device's driver as its last; a lost device is noted
// (the renderer then submits nothing more, vorn_IsDeviceLost).
void vorn__vk_note_result(vorn_device *device, VkResult result);
