// The renderer device: made in two steps. vorn_BeginVulkanDevice returns a
// builder holding every setting with its default; the application changes
// some and calls vorn_EndDeviceBuilder, which makes the device's host memory,
// its back-end table, its log, the Vulkan instance and logical device with
// their queues. vorn_DestroyDevice takes it all down again.
//
// Threads: "the frame thread" below is the one thread that calls
// vorn_UpdateDevice and drives every context's frames. The device is made and
// destroyed on it, with no other thread using the device; vorn_UpdateDevice
// runs there only. The queries (vorn_GetDevice, vorn_GetLogFilePath,
// vorn_GetDeviceMemoryBudget and the like) and vorn_WaitForIdleDevice may be called
// from any thread.
#pragma once

#include "../core/linear_arena.h"
#include "../core/objects.h"
#include "../core/resource_store.h"
#include "../resources/descriptors.h"
#include "../core/sorted_keys.h"
#include "../debug/validation.h"
#include "queues.h"
#include "stamp.h"

struct vorn_platform;
struct vorn_vk_device;
struct vorn_context;
struct vorn_buffer;
struct vorn_buffer_allocator;
struct vorn_pool_size_entry;
struct vorn_image;
struct vorn_image_view;
struct vorn_image_index_record;

// Device flags (the builder's flags, copied into the device).
#define VORN_DEVICE_FLAG_SHADER_CACHE 0x1u        // cache compiled shaders in the shader folder
#define VORN_DEVICE_FLAG_FRAGMENT_STORES 0x2u     // request device feature 0x800
#define VORN_DEVICE_FLAG_VALIDATION 0x4u          // enable the validation layer (cleared when not installed)
#define VORN_DEVICE_FLAG_BEST_PRACTICES 0x10u     // add best-practices validation
// 0x20 and 0x40 (print and keep validation messages) are in validation.h.
#define VORN_DEVICE_FLAG_NO_DYNAMIC_RENDERING 0x100u  // use legacy render passes even when dynamic rendering exists
#define VORN_DEVICE_FLAG_LEGACY_RENDER_PASSES 0x200u  // set when the device uses legacy render passes
#define VORN_DEVICE_FLAG_MEMORY_BUDGET 0x400u         // enable the memory-budget extension

// Optional device features (the supported set and the enabled set).
#define VORN_FEATURE_MULTI_DRAW_INDIRECT 0x1u
#define VORN_FEATURE_BUFFER_DEVICE_ADDRESS 0x2u
#define VORN_FEATURE_NONUNIFORM_STORAGE_BUFFER 0x4u
#define VORN_FEATURE_NONUNIFORM_UNIFORM_BUFFER 0x8u
#define VORN_FEATURE_NONUNIFORM_STORAGE_IMAGE 0x10u
#define VORN_FEATURE_ANISOTROPY 0x20u
#define VORN_FEATURE_WIREFRAME 0x40u
#define VORN_FEATURE_CUBE_ARRAY 0x80u
#define VORN_FEATURE_TESSELLATION 0x100u
#define VORN_FEATURE_GEOMETRY_SHADER 0x200u
#define VORN_FEATURE_SHADER_INT64 0x400u
#define VORN_FEATURE_FRAGMENT_STORES 0x800u
#define VORN_FEATURE_OPT_IN_MASK 0xF00u

#define VORN_PLATFORM_VULKAN 1u
#define VORN_BUILDER_BLOCK_SIZE (1ull << 20)
#define VORN_DEVICE_SCRATCH_SIZE (1ull << 20)
// A first device pool must hold the allocator's record and this much more.
#define VORN_MINIMUM_DEVICE_POOL_ROOM (1ull << 20)

struct vorn_device_builder {
    vorn_object_tag tag;       // vorn__make_tag(VORN_KIND_DEVICE_BUILDER)
    vorn_allocator *allocator; // the builder's own allocator in its 1 MiB block
    u32 flags;
    u32 platform;              // 1 = Vulkan
    u64 pool_size;             // the device's first host pool
    u32 sampler_count;         // descriptors of each binding of the global set
    u32 image_count_1;
    u32 image_count_2;
    u32 image_count_3;
    u32 image_count_4;
    u32 image_count_8;
    u32 storage_buffer_count;
    u32 storage_image_count;
    u32 uniform_buffer_count;
    u32 device_feature_bits;   // opt-in features requested from the logical device
    u64 small_buffer_size;
    u64 dedicated_image_size;
    const char *log_folder;    // null: no log file
    const char *shader_folder;
    vorn_vector<char *> extensions;  // extra instance extensions, copies in the builder's allocator
    vorn_pool_list *pools;           // the builder's block (a record inside it)
};

struct vorn_device {
    vorn_object_tag tag;  // vorn__make_tag(VORN_KIND_DEVICE)
    u32 depth_format;     // VkFormat chosen for depth attachments; 0 when none fits
    u32 max_image_size;   // maximum 2D image dimension
    u32 allocation_limit; // maximum number of device memory allocations
    // Limits of the chosen physical device.
    u32 api_version;
    u32 max_multiview_view_count;
    u64 uniform_buffer_alignment;
    u64 buffer_alignment;  // the largest of 256 and the device's offset and atom alignments
    u64 max_uniform_buffer_range;
    u64 max_storage_buffer_range;
    // What one image may be (0: no limit known): 3D side, array layers, the
    // sides of a framebuffer, and the bytes of one allocation (the smaller of
    // the driver's allocation limit and its largest heap).
    u32 max_image_size_3d;
    u32 max_image_layers;
    u32 max_framebuffer_width;
    u32 max_framebuffer_height;
    u64 max_allocation_size;
    u32 supported_features;  // optional features the GPU offers
    u32 meets_minimum;
    std::atomic<i32> live_allocations;  // device memory allocations not yet freed
    std::atomic<i32> live_timelines;    // execution timelines not yet freed
    std::atomic<u32> lost;              // 1 once the driver reported the device lost
    u32 feature_bits;                   // optional features enabled on the logical device
    u32 flags;
    vorn_pool_list pools;  // the device's host pools; the first holds the allocator
    vorn_allocator *allocator;
    vorn_vector<char *> instance_extensions;  // copies in the device allocator
    std::atomic<u32> vector_id;
    vorn_linear_arena scratch;
    vorn_platform *platform;
    vorn_vk_device *backend;
    vorn_queue_lists queue_lists;
    char *log_path;  // renderer string; null when logging is off
    vorn_device_builder settings;  // the builder as it was (strings copied into the device)
    vorn_validation_messages validation_messages;
    u32 frame_counter;
    vorn_report_list reports;
    vorn_vector<u32> break_message_ids;
    char *shader_path;
    // Every live context, in order of creation, under contexts_lock (any
    // thread may make or destroy a context). next_context_serial numbers
    // them, so that a context made where a destroyed one was is told apart.
    vorn_vector<vorn_context *> contexts;
    vorn_mutex contexts_lock;
    u32 next_context_serial;
    vorn_allocation_stamp stamp;
    // Device memory (resources/device_memory.h). memory_lock (alive as long as
    // the device record) guards the buffer-allocator table, every buffer
    // allocator, the deferred buffer lists and the device's stamp once other
    // threads may make objects; memory_ready is 1 while the tables are set up.
    vorn_mutex memory_lock;
    u32 memory_ready;
    vorn_vector<vorn_map_key> buffer_allocator_keys;      // key hash -> index in buffer_allocators
    vorn_vector<vorn_buffer_allocator *> buffer_allocators;
    vorn_vector<u32> free_buffer_allocator_indices;
    vorn_vector<vorn_map_key> pool_size_keys;             // key hash -> index in pool_sizes
    vorn_vector<vorn_pool_size_entry> pool_sizes;
    vorn_vector<u32> free_pool_size_indices;
    vorn_vector<vorn_buffer *> deferred_buffers[2];       // by frame-counter parity
    u32 dedicated_buffer_count;
    u64 dedicated_buffer_bytes;
    // Objects freed for destruction at the end of a frame (images, timelines),
    // by frame-counter parity; destroyed by their tag.
    vorn_vector<void *> deferred_objects[2];
    // Storage-buffer indices of the global set released deferred, by the same
    // parity.
    vorn_vector<u32> deferred_indices[2];
    // What a deferred list waits for, taken when it comes due: per context,
    // the frame-timeline values of every frame submitted until then
    // (device_update.cpp). Items whose frames had not finished then wait in
    // the waiting lists, which every update looks at again. Only the thread
    // that runs vorn_UpdateDevice touches the marks and the waiting lists.
    vorn_vector<vorn_timeline_mark> due_marks;
    vorn_vector<void *> waiting_objects;
    vorn_vector<vorn_buffer *> waiting_buffers;
    vorn_vector<u32> waiting_indices;
    vorn_vector<vorn_timeline_mark> waiting_marks;
    // The six stores of device-level objects; stores_ready is 1 once set up.
    vorn_resource_store image_store;
    vorn_resource_store view_store;
    vorn_resource_store view_array_store;
    vorn_resource_store sampler_store;
    vorn_resource_store shader_store;
    vorn_resource_store compute_store;
    u32 stores_ready;
    // The global bindless set: its nine bindings, its layout, the set, and the
    // default pipeline layout (global set plus 128 bytes of push constants).
    vorn_set_layout_builder global_bindings;
    vorn_set_layout *global_layout;
    vorn_descriptor_set *global_set;
    vorn_pipeline_layout *default_pipeline_layout;
    // Further bindless indices per image, keyed by a hash of the image's handle.
    vorn_vector<vorn_map_key> image_index_keys;  // key hash -> index in image_index_records
    vorn_vector<vorn_image_index_record> image_index_records;
    vorn_vector<u32> free_image_index_records;
    // What unwritten or released image descriptors show.
    vorn_image *default_image_2d;
    vorn_image *default_image_cube;
    vorn_image_view *default_array_view;       // 2D-array view of default_image_2d (2D-array bindings)
    vorn_image_view *default_cube_array_view;  // null without cube-array views
    // The debug font and its sampler, with their bindless indices.
    vorn_handle font_image;
    vorn_handle font_sampler;
    u32 font_image_index;
    u32 font_sampler_index;
};

// --- Building a device ---

vorn_device_builder *vorn_BeginVulkanDevice(u32 flags);
// Appends a copy of each string; the caller may free its strings afterwards.
void vorn_AddDeviceBuilderExtensions(vorn_device_builder *builder, const char *const *names, u32 count);
// Sets the log folder (copied when the device is made); null turns the log off.
void vorn_DeviceBuilderLogPath(vorn_device_builder *builder, const char *folder);
void vorn_SetDeviceBuilderMemoryPoolSize(vorn_device_builder *builder, u64 size);
// Makes the device, or returns null. The builder's memory goes back either
// way: the builder must not be used afterwards.
vorn_device *vorn_EndDeviceBuilder(vorn_device_builder *builder);
// Takes the device down: back end, logs and every host pool.
void vorn_DestroyDevice(vorn_device *device);
// The two halves of vorn_DestroyDevice: everything but the host memory, then
// the host memory. Each step is guarded, so a device whose set-up stopped half
// way is cleaned up without touching what was never made.
void vorn__cleanup_device(vorn_device *device);
void vorn__release_device_memory(vorn_device *device);
// vorn_DestroyDevice: clean-up, then the reports of what was never freed, then
// the host memory with the count of its blocks still in use.
void vorn__shutdown_device(vorn_device *device);
// Shut-down check of a device's or context's host memory: when blocks are
// still in use, prints `warning` and lists them; 1 then, 0 when none are.
i32 vorn__report_used_blocks(vorn_allocator *allocator, const char *warning);
// Everything the device made on top of its memory: the default pipeline
// layout, deferred and stored objects, the global descriptors and the
// per-image index records. Part of vorn__cleanup_device.
void vorn__release_device_objects(vorn_device *device);

// The platform set-up that vorn_EndDeviceBuilder calls to fill the table;
// vorn_BeginVulkanDevice records the Vulkan one. Null: none recorded.
typedef void (*vorn_platform_setup)(vorn_platform *table);
void vorn__record_platform_setup(vorn_platform_setup setup);

// Sets up the six device stores.
void vorn__initialise_device_stores(vorn_device *device);
// Destroys what is left in the stores (images, compute objects, shaders,
// samplers, views, view arrays), then the stores.
void vorn__free_device_resources(vorn_device *device);
// Destroys a renderer object according to the kind in its tag; kinds without
// a way of destruction are left alone.
void vorn__destroy_by_tag(vorn_allocator *allocator, void *object);
// The device behind an allocator: the device's own, or a context's; null for
// any other owner.
vorn_device *vorn__allocator_device(vorn_allocator *allocator);
// Destroys by its tag every live object held in the store's slots (the store
// stays); `allocator` is the one the objects are destroyed with.
void vorn__destroy_store_objects(vorn_resource_store *store, vorn_allocator *allocator);
// At shut-down of the allocator's owner (a device or a context): destroys by
// their tags the pipeline templates, buffer allocators, execution timelines
// and pipeline layouts still allocated in it; the number destroyed.
u32 vorn__sweep_remaining_objects(vorn_allocator *allocator);
// Builds the debug font image and its sampler and takes their indices.
i32 vorn__initialise_debug_font(vorn_device *device);

// --- Frame update ---

// Once per main-loop iteration, before the frame begins: raises the frame
// counter and destroys what was freed two or more updates earlier once the
// frames that may use it have finished on the GPU (checked without waiting;
// items whose frames are still running stay queued). An item freed in frame
// i may be used by every frame submitted until the second update after the
// free (so by frame i + 1 too). Returns the number of items destroyed.
// Threads: the thread that drives the frames (see context.h); the same
// thread drives every context's frames and graphs.
u32 vorn_UpdateDevice(vorn_device *device);
// Queues an object (image, execution timeline) for destruction by tag at the
// second update from now at the earliest. Any thread.
void vorn__defer_object(vorn_device *device, void *object);
// Queues a storage-buffer index of the global set for release with the
// objects freed now. Any thread.
void vorn__defer_storage_index(vorn_device *device, u32 index);
// Destroys every deferred and waiting item at once, whatever the GPU is
// doing: for device clean-up after the device-idle wait.
void vorn__drain_deferred_items(vorn_device *device);

// --- Queries ---

vorn_device *vorn_GetDevice(vorn_context *context);
const char *vorn_GetLogFilePath(vorn_device *device);
u32 vorn_GetMaxImageSize(vorn_context *context);
// 1 once the driver reported the device lost (any thread). From then on the
// renderer submits nothing: vorn_BeginFrame returns 0 at once, vorn_EndFrame
// runs no graph and presents nothing, flushes fail. The application saves
// what it can and shuts down (or makes a new device).
i32 vorn_IsDeviceLost(vorn_device *device);
// Records a loss the driver reported; says so once, on the console and in the log.
void vorn__note_device_lost(vorn_device *device);

// Per-heap report of the memory-budget extension.
#define VORN_MAXIMUM_MEMORY_HEAPS 16
struct vorn_memory_heap_budget {
    u64 size;
    u64 budget;
    u64 usage;
    u32 device_local;
};
struct vorn_memory_budget {
    u32 supported;
    u32 heap_count;
    vorn_memory_heap_budget heaps[VORN_MAXIMUM_MEMORY_HEAPS];
    u64 device_local_size;
    u64 device_local_budget;
    u64 device_local_usage;
};
// Zeroes the report; with device flag 0x400 and a back end that answers,
// fills it. Returns `out`.
vorn_memory_budget *vorn_GetDeviceMemoryBudget(vorn_memory_budget *out, vorn_device *device);

// --- Host memory of the device ---

// 16-byte-aligned memory from the device allocator (one growth retry), or null.
void *vorn_AllocateMemory(vorn_device *device, u64 size);
void vorn_FreeMemory(vorn_device *device, void *memory);
// Appends a copy of `text` to a list of strings (the builder's and the
// device's extension lists). 1 on success; 0 when memory cannot be had, the
// list unchanged.
i32 vorn__push_string_copy(vorn_allocator *allocator, vorn_vector<char *> *list, const char *text);

// --- Log and reports of the device ---

// Reports a Vulkan result that is not success to the console and the log.
void vorn__log_vulkan_result(vorn_device *device, i32 result, const char *file, i32 line);
#define VORN_LOG_VK_RESULT(device, result) vorn__log_vulkan_result((device), (i32)(result), __FILE__, __LINE__)
// The renderer's own validation error, printed and kept as the device flags say.
void vorn__report_validation_error(vorn_device *device, const char *message);
