// Device builder, device creation and the device's own services.
#include "device.h"

#include "../resources/bindless.h"
#include "../resources/image.h"

#include "../backend/platform_table.h"
#include "../core/host_heap.h"
#include "../debug/log.h"
#include "../resources/device_memory.h"
#include "context.h"

#include <cstdio>
#include <cstring>
#include <new>

// One slot for the whole process: the set-up recorded last serves each device built after it,
// until another is recorded.
static std::atomic<vorn_platform_setup> platform_setup{nullptr};

void vorn__record_platform_setup(vorn_platform_setup setup) { platform_setup.store(setup); }

// --- The builder ---

static void set_builder_defaults(vorn_device_builder *builder, u32 flags) {
    // The two folders set below are string literals that the builder only points at; copy_settings
    // makes the device's own copies. The shifts give byte sizes: 64ull << 20 is 64 MiB, 4ull << 20
    // is 4 MiB and 64ull << 10 is 64 KiB.
    builder->tag = vorn__make_tag(VORN_KIND_DEVICE_BUILDER);
    builder->flags = flags;
    builder->platform = VORN_PLATFORM_VULKAN;
    builder->pool_size = 64ull << 20;
    builder->sampler_count = 64;
    builder->image_count_1 = 1024;
    builder->image_count_2 = 1024;
    builder->image_count_3 = 1024;
    builder->image_count_4 = 256;
    builder->image_count_8 = 256;
    builder->storage_buffer_count = 1024;
    builder->storage_image_count = 1024;
    builder->uniform_buffer_count = 64;
    builder->small_buffer_size = 64ull << 10;
    builder->dedicated_image_size = 4ull << 20;
    builder->log_folder = "./";
    builder->shader_folder = "./spv/";
}

vorn_device_builder *vorn_BeginVulkanDevice(u32 flags) {
    // Before the driver allocates anything: its per-frame blocks stay in the
    // heap (a program that calls this first thing has it already).
    vorn_KeepHostHeapResident();
    vorn__record_platform_setup(vorn__vk_initialise_platform);
    // The allocator needs a pool list before there is any memory to put one in, so the list starts
    // on the stack and moves into the block once its record has been allocated there.
    vorn_pool_list first{};
    vorn_allocator *allocator = vorn__create_allocator(&first, VORN_BUILDER_BLOCK_SIZE, nullptr);
    if (!allocator) return nullptr;
    void *list_memory = vorn__allocate_or_grow(allocator, sizeof(vorn_pool_list));
    void *memory = vorn__allocate_or_grow(allocator, sizeof(vorn_device_builder));
    // Releasing the pools also returns whichever of the two allocations succeeded, as both lie in
    // them.
    if (!list_memory || !memory) {
        vorn__release_pools(&first);
        return nullptr;
    }
    vorn_pool_list *pools = new (list_memory) vorn_pool_list();
    // Must happen before this function returns, because the allocator would otherwise be left with
    // a list in a dead stack frame.
    vorn__move_pool_list(allocator, &first, pools);
    vorn_device_builder *builder = new (memory) vorn_device_builder();
    set_builder_defaults(builder, flags);
    builder->allocator = allocator;
    builder->pools = pools;
    allocator->owner = builder;
    return builder;
}

// Null entries in `names` are skipped, and the others keep their order.
void vorn_AddDeviceBuilderExtensions(vorn_device_builder *builder, const char *const *names, u32 count) {
    if (!builder) return;
    for (u32 i = 0; i < count; ++i)
        if (names[i]) vorn__push_string_copy(builder->allocator, &builder->extensions, names[i]);
}

// Keeps the pointer, not a copy: the string must stay valid until vorn_EndDeviceBuilder has
// returned. Null means no log file.
void vorn_DeviceBuilderLogPath(vorn_device_builder *builder, const char *folder) {
    if (builder) builder->log_folder = folder;
}

// The size is not checked here. One below the minimum in create_device_record makes
// vorn_EndDeviceBuilder warn and return null.
void vorn_SetDeviceBuilderMemoryPoolSize(vorn_device_builder *builder, u64 size) {
    if (builder) builder->pool_size = size;
}

// The builder and its pool list lie inside the pools released here, so nothing of the builder may
// be read afterwards.
static void release_builder(vorn_device_builder *builder) { vorn__release_pools(builder->pools); }

// --- Creation ---

// Copies the builder into the device's settings. Strings the builder holds
// are copied into the device, because the builder's memory goes away.
static i32 copy_settings(vorn_device *device, const vorn_device_builder *builder) {
    // The plain copy also brings over pointers into the builder's memory, so these are cleared
    // before anything can fail. Otherwise vorn__cleanup_device, run after a failed string copy,
    // would free the builder's log folder with the device's allocator. The extensions are copied
    // separately, in set_up_platform.
    device->settings = *builder;
    device->settings.allocator = nullptr;
    device->settings.pools = nullptr;
    device->settings.extensions = nullptr;
    device->settings.log_folder = nullptr;
    device->settings.shader_folder = nullptr;
    char *log_folder = nullptr;
    if (builder->log_folder && !vorn_SetString(device->allocator, &log_folder, builder->log_folder)) return 0;
    device->settings.log_folder = log_folder;
    if (!vorn_SetString(device->allocator, &device->shader_path, builder->shader_folder)) return 0;
    // Shares the string of shader_path; vorn__cleanup_device therefore frees it once, through
    // shader_path, and only clears this pointer.
    device->settings.shader_folder = device->shader_path;
    return 1;
}

// The device record in its own first pool, with its table, flags, settings,
// scratch arena, log and message sets; null when the pool is too small or
// memory cannot be had.
static vorn_device *create_device_record(vorn_device_builder *builder) {
    // The first pool must hold the allocator's record, the device record and 1 MiB more. The
    // builder's default of 64 MiB is well above that.
    u64 least = sizeof(vorn_allocator) + sizeof(vorn_device) + VORN_MINIMUM_DEVICE_POOL_ROOM;
    if (builder->pool_size < least) {
        vorn__console_warning("The first device memory pool (%llu bytes) is too small: it needs at least %llu bytes.\n",
                              (unsigned long long)builder->pool_size, (unsigned long long)least);
        return nullptr;
    }
    // As with the builder, the list starts on the stack and moves into the device record, which
    // itself lies in the pool that the list describes.
    vorn_pool_list first{};
    first.pool_size = builder->pool_size;
    vorn_allocator *allocator = vorn__create_allocator(&first, builder->pool_size, nullptr);
    if (!allocator) return nullptr;
    void *memory = vorn__allocate_aligned_or_grow(allocator, sizeof(vorn_device), 16);
    if (!memory) {
        vorn__release_pools(&first);
        return nullptr;
    }
    vorn_device *device = new (memory) vorn_device();
    vorn__move_pool_list(allocator, &first, &device->pools);
    allocator->owner = device;
    allocator->vector_ids = &device->vector_id;
    device->allocator = allocator;
    device->tag = vorn__make_tag(VORN_KIND_DEVICE);
    device->flags = builder->flags;
    // Both locks are made before the first failure path that calls vorn__release_device_memory,
    // which destroys them.
    vorn__mutex_init(&device->memory_lock);
    vorn__mutex_init(&device->contexts_lock);
    // Set in the builder before copy_settings runs, so that the device's settings carry the
    // feature bit as well.
    if (builder->flags & VORN_DEVICE_FLAG_FRAGMENT_STORES) builder->device_feature_bits |= VORN_FEATURE_FRAGMENT_STORES;
    vorn__init_validation_messages(&device->validation_messages, allocator);
    vorn__init_report_list(&device->reports, allocator);
    void *table = vorn__allocate_or_grow(allocator, sizeof(vorn_platform));
    if (table) device->platform = new (table) vorn_platform();
    // From here on the device has its tag and allocator, so the normal clean-up can take it down;
    // the null back end makes that clean-up skip the calls that need one.
    if (!device->platform || !copy_settings(device, builder)) {
        vorn__cleanup_device(device);
        vorn__release_device_memory(device);
        return nullptr;
    }
    vorn__init_linear_arena(&device->scratch, allocator, nullptr, VORN_DEVICE_SCRATCH_SIZE);
    return device;
}

// A log that cannot be set up does not stop the device: log_path is then left as it is and
// creation goes on.
static void open_log(vorn_device *device, const char *folder) {
    if (!folder) return;
    if (vorn__set_log_path(device->allocator, &device->log_path, folder)) vorn__create_log(device->log_path);
}

// Fills the table, makes the back end and runs the whole Vulkan set-up.
static i32 set_up_platform(vorn_device *device, const vorn_device_builder *builder) {
    vorn_platform_setup setup = platform_setup.load();
    if (!setup) {
        vorn__console_warning("No platform set up function found. Make sure you called the appropriate function for the "
                              "platform that you want to use like vorn_BeginVulkanDevice()\n");
        return 0;
    }
    // The table must be filled first, since the back end is made through a function in it.
    setup(device->platform);
    device->backend = device->platform->new_device_backend(device);
    if (!device->backend) return 0;
    // The device needs its own copies because the builder's memory is released at the end of
    // vorn_EndDeviceBuilder. If one copy fails, those already made are freed by
    // vorn__cleanup_device.
    for (u32 i = 0; i < vorn__vector_count(builder->extensions); ++i)
        if (!vorn__push_string_copy(device->allocator, &device->instance_extensions, builder->extensions[i])) return 0;
    return device->platform->initialise_device(device);
}

// What the device makes once Vulkan is up: its stores, the global bindless
// set with the default pipeline layout, the default images, the depth format
// and the debug font. 1 on success.
static i32 create_device_objects(vorn_device *device, const vorn_device_builder *builder) {
    // Nothing is undone here on failure; vorn_EndDeviceBuilder cleans up the whole device,
    // including what these steps had already made.
    vorn__initialise_device_stores(device);
    if (!vorn__create_global_descriptors(device)) return 0;
    if (!vorn__create_default_images(device, builder)) return 0;
    vorn__log(device->log_path, "Create standard pipelines\n");
    // A format of 0 means that none fits. It does not fail the creation, so code that makes depth
    // attachments has to expect it.
    device->depth_format = device->platform->find_depth_format(device);
    return vorn__initialise_debug_font(device);
}

// Runs in stages, each of which sets `device` to null on failure so that the next is skipped. A
// pointer without the builder's tag is refused before anything is touched, and then nothing is
// released.
vorn_device *vorn_EndDeviceBuilder(vorn_device_builder *builder) {
    if (!vorn__has_tag(builder, VORN_KIND_DEVICE_BUILDER)) return nullptr;
    vorn_device *device = create_device_record(builder);
    if (device) {
        // Opened before the platform set-up, so that log_path is already there for what the set-up
        // has to report.
        open_log(device, builder->log_folder);
        if (builder->platform != VORN_PLATFORM_VULKAN || !set_up_platform(device, builder)) {
            // Clean-up and memory release are called directly instead of vorn__shutdown_device, so
            // a failed creation prints neither the leak reports nor the shutdown message.
            vorn__cleanup_device(device);
            vorn__release_device_memory(device);
            device = nullptr;
        }
    }
    if (device && !create_device_objects(device, builder)) {
        vorn__cleanup_device(device);
        vorn__release_device_memory(device);
        device = nullptr;
    }
    // Comes last because the stages above still read the builder's settings and extension list.
    release_builder(builder);
    return device;
}

// --- Shut-down ---

static void free_string_list(vorn_allocator *allocator, vorn_vector<char *> *list) {
    for (u32 i = 0; i < vorn__vector_count(*list); ++i) vorn_FreeString(allocator, &(*list)[i]);
    vorn__vector_release(allocator, list);
}

static void cleanup_backend(vorn_device *device) {
    if (!device->backend) return;
    vorn_platform *table = device->platform;
    // The GPU must have finished before the queues and the logical device go.
    if (table->wait_device_idle) table->wait_device_idle(device);
    // The back end takes its queues down before the device they belong to.
    if (table->cleanup_device_backend) table->cleanup_device_backend(device);
    device->backend = nullptr;
}

// The order matters: images return their ranges to buffer allocators that
// still exist and their indices to a layout that still exists.
void vorn__release_device_objects(vorn_device *device) {
    // The drain below destroys deferred items without checking whether the GPU still uses them, so
    // the wait has to come first. A device whose set-up stopped before it had a back end skips it.
    if (device->backend && device->platform->wait_device_idle) device->platform->wait_device_idle(device);
    vorn__destroy_default_pipeline_layout(device);
    device->default_image_2d = nullptr;
    device->default_image_cube = nullptr;
    device->default_array_view = nullptr;
    device->default_cube_array_view = nullptr;
    device->frame_counter = 0;
    vorn__drain_deferred_items(device);
    vorn__free_device_resources(device);
    // Catches objects still allocated in the device's allocator that the stores do not hold, such
    // as buffer allocators and pipeline layouts.
    vorn__sweep_remaining_objects(device->allocator);
    vorn__destroy_global_descriptors(device);
    vorn__release_all_image_index_records(device);
}

void vorn__cleanup_device(vorn_device *device) {
    if (!vorn__has_tag(device, VORN_KIND_DEVICE)) return;
    // Contexts go first because their destruction still uses the device's platform table and back
    // end. The last one is taken each time, so the newest goes first; the loop ends only because
    // vorn_DestroyContext removes the context from this list.
    while (vorn__vector_count(device->contexts))
        vorn_DestroyContext(device->contexts[vorn__vector_count(device->contexts) - 1]);
    vorn_allocator *allocator = device->allocator;
    vorn__release_device_objects(device);
    // Device memory is returned through the logical device, so it has to go before the back end.
    vorn__destroy_device_memory(device);
    cleanup_backend(device);
    vorn__vector_release(allocator, &device->contexts);
    free_string_list(allocator, &device->instance_extensions);
    vorn__vector_release(allocator, &device->break_message_ids);
    vorn__free_validation_messages(&device->validation_messages);
    vorn__free_report_list(&device->reports);
    vorn__free_linear_arena(&device->scratch);
    // The cast drops const from a string that is the device's own copy, made by copy_settings, so
    // freeing it here is right.
    char *log_folder = (char *)device->settings.log_folder;
    vorn_FreeString(allocator, &log_folder);
    device->settings.log_folder = nullptr;
    device->settings.shader_folder = nullptr;
    vorn_FreeString(allocator, &device->shader_path);
    vorn_FreeString(allocator, &device->log_path);
    // The table is freed after the steps that call through it. The tag, the allocator and the two
    // locks are left for vorn__release_device_memory or release_host_memory, one of which must
    // follow.
    if (device->platform) vorn__allocator_free(allocator, device->platform);
    device->platform = nullptr;
}

void vorn__release_device_memory(vorn_device *device) {
    if (!vorn__has_tag(device, VORN_KIND_DEVICE)) return;
    // Cleared so that a tag check no longer accepts the record. The record lies in the device's
    // first pool, so the pointer is dead once the pools are released.
    device->tag = 0;
    vorn__mutex_destroy(&device->memory_lock);
    vorn__mutex_destroy(&device->contexts_lock);
    vorn__release_pools(&device->pools);
}

i32 vorn__report_used_blocks(vorn_allocator *allocator, const char *warning) {
    if (!vorn__memory_census(allocator).used_blocks) return 0;
    vorn__console_warning("%s", warning);
    vorn_PrintMemoryBlocks(allocator, nullptr, 1, 0, 0, 0);
    return 1;
}

// What the application made and never freed.
static void report_live_objects(vorn_device *device) {
    // Read after vorn__cleanup_device, so the counters show only what is left once the renderer
    // has freed its own objects. The log path is gone by then, and the reports go to the console
    // alone.
    i32 timelines = device->live_timelines.load();
    if (timelines > 0)
        vorn__console_warning("%i execution timeline%s created with vorn_CreateExecutionTimeline %s never freed with "
                              "vorn_FreeExecutionTimeline. Each one holds a backend semaphore and a heap allocation "
                              "for as long as the device lives.\n",
                              timelines, timelines == 1 ? "" : "s", timelines == 1 ? "was" : "were");
    i32 allocations = device->live_allocations.load();
    if (allocations > 0)
        vorn__console_warning(
            "%i device memory allocation%s still live after device cleanup. Every vorn__vk_allocate_memory must be "
            "matched by a free before the device is destroyed - a leftover count usually means a memory pool, image "
            "backing or transient arena backing was not released. The driver reclaims these when the process exits, "
            "but during a long run they consume device memory and count against the %u allocation limit.\n",
            allocations, allocations == 1 ? "" : "s", device->allocation_limit);
}

// Frees the device record into its own allocator, counts the blocks still in
// use in every pool and lists them when there are any, then returns the pools.
static void release_host_memory(vorn_device *device) {
    // Kept in a local because the device record is freed before the allocator is last used.
    vorn_allocator *allocator = device->allocator;
    vorn_pool_list pools{};  // the record holding the list is about to go
    vorn__move_pool_list(allocator, &device->pools, &pools);
    device->tag = 0;
    vorn__mutex_destroy(&device->memory_lock);
    vorn__mutex_destroy(&device->contexts_lock);
    // The record is itself a block of this allocator; left in place, it would be counted as a leak
    // by the report below.
    vorn__allocator_free(allocator, device);
    if (!vorn__report_used_blocks(allocator, "There are still used memory blocks in a Vorn Device, this indicates a "
                                             "memory leak and a possible bug in the Vorn Renderer. There should be no "
                                             "used blocks after Vorn has shutdown. Check the type of allocation in the "
                                             "list below and check to make sure you're freeing those objects.\n"))
        printf("Successful shutdown of Vorn Device.\n");
    // Standard output may be buffered, so the messages are pushed out here instead of waiting for
    // the program to end.
    fflush(stdout);
    // The allocator lies in the first of these pools, so the report above has to be finished
    // before they go.
    vorn__release_pools(&pools);
}

// The order is fixed: the wait lets the GPU finish, the clean-up frees the renderer's own objects,
// the reports read counters in the device record, and only then does the memory holding that
// record go.
void vorn__shutdown_device(vorn_device *device) {
    if (!vorn__has_tag(device, VORN_KIND_DEVICE)) return;
    vorn_WaitForIdleDevice(device);
    vorn__cleanup_device(device);
    report_live_objects(device);
    release_host_memory(device);
}

void vorn_DestroyDevice(vorn_device *device) { vorn__shutdown_device(device); }

// --- Queries and services ---

vorn_device *vorn_GetDevice(vorn_context *context) { return context ? context->device : nullptr; }

const char *vorn_GetLogFilePath(vorn_device *device) { return device ? device->log_path : nullptr; }

// A null context gives 0, but a context that is passed must have its device.
u32 vorn_GetMaxImageSize(vorn_context *context) { return context ? context->device->max_image_size : 0; }

i32 vorn_IsDeviceLost(vorn_device *device) {
    // The acquire load pairs with the exchange in vorn__note_device_lost, so a thread that sees
    // the loss also sees what was written before it was noted.
    return vorn__has_tag(device, VORN_KIND_DEVICE) && device->lost.load(std::memory_order_acquire) ? 1 : 0;
}

void vorn__note_device_lost(vorn_device *device) {
    // The exchange returns the old value, so only the first caller gets 0 and goes on to the
    // message. Later calls get 1 and return, even when several threads notice the loss together.
    if (!device || device->lost.exchange(1, std::memory_order_acq_rel)) return;
    vorn__log_warning(device->log_path, "The graphics device was lost; no more work is submitted to it.\n");
}

vorn_memory_budget *vorn_GetDeviceMemoryBudget(vorn_memory_budget *out, vorn_device *device) {
    // Zeroed before any check, so `supported` reads 0 when there is no device, flag or back-end
    // function. `out` itself must not be null.
    memset(out, 0, sizeof(*out));
    if (device && (device->flags & VORN_DEVICE_FLAG_MEMORY_BUDGET) && device->platform &&
        device->platform->get_memory_budget)
        device->platform->get_memory_budget(device, out);
    return out;
}

// The device must not be null. The block belongs to this device's allocator and goes back through
// vorn_FreeMemory with the same device; one never freed appears in the used-block report at
// shut-down.
void *vorn_AllocateMemory(vorn_device *device, u64 size) {
    return vorn__allocate_aligned_or_grow(device->allocator, size, 16);
}

void vorn_FreeMemory(vorn_device *device, void *memory) { vorn__allocator_free(device->allocator, memory); }

i32 vorn__push_string_copy(vorn_allocator *allocator, vorn_vector<char *> *list, const char *text) {
    char *copy = nullptr;
    if (!vorn_SetString(allocator, &copy, text)) return 0;
    if (vorn__vector_push_value(allocator, list, copy)) return 1;
    // The list did not take the copy, so it is freed here; otherwise nothing would point to it any
    // more.
    vorn_FreeString(allocator, &copy);
    return 0;
}

void vorn__log_vulkan_result(vorn_device *device, i32 result, const char *file, i32 line) {
    // Accepts a null device, for results that arrive before there is one; a null path is then
    // passed on in place of the log's.
    vorn__log_vulkan_result_to(device ? device->log_path : nullptr, result, file, line);
}

void vorn__report_validation_error(vorn_device *device, const char *message) {
    // The device's flags travel with the message because they decide whether it is printed, kept
    // or both. The device must not be null here.
    vorn__report_validation_error_in(&device->validation_messages, device->flags, message);
}
