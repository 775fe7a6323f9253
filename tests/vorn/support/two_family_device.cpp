// The two-family device: the Vulkan back end's table with a few entries
// wrapped, so that the device lists two queue families that have no Vulkan
// queues, and command-queue records on them make no Vulkan objects.
#include "two_family_device.h"

#include <vorn_vulkan/backend/platform_table.h>
#include <vorn_vulkan/device/device.h>

#include "test_device.h"

namespace vorn_test {
namespace {

// The Vulkan entries the wrappers forward to.
vorn_platform vulkan;

bool on_extra_family(const vorn_context_queue *record) {
    return record->family && record->family->family_index != 0;
}

// After the real set-up: families 1 (compute) and 2 (transfer), without queues.
i32 initialise_device(vorn_device *device) {
    if (!vulkan.initialise_device(device)) return 0;
    vorn_queue_lists *lists = &device->queue_lists;
    while (vorn__vector_count(lists->families) <= kTransferOnlyFamily)
        if (!vorn__vector_push_value(device->allocator, &lists->families, (vorn_queue_family *)nullptr)) return 0;
    return vorn__register_queue_family(lists, device->allocator, kComputeOnlyFamily, VORN_QUEUE_COMPUTE, 0) &&
           vorn__register_queue_family(lists, device->allocator, kTransferOnlyFamily, VORN_QUEUE_TRANSFER, 0);
}

i32 create_context_queue_pools(vorn_context *context, vorn_context_queue *record) {
    return on_extra_family(record) ? 1 : vulkan.create_context_queue_pools(context, record);
}

i32 reset_context_queue_pool(vorn_context *context, vorn_context_queue *record, u32 release) {
    return on_extra_family(record) ? 0 : vulkan.reset_context_queue_pool(context, record, release);
}

// A record on an extra family has only its back-end record to free.
void cleanup_context_queue(vorn_context *context, vorn_context_queue *record) {
    if (!on_extra_family(record)) return vulkan.cleanup_context_queue(context, record);
    vorn__allocator_free(context->allocator, record->backend);
    record->backend = nullptr;
}

void queue_wait_idle(vorn_context *context, vorn_context_queue *record) {
    if (!on_extra_family(record)) vulkan.queue_wait_idle(context, record);
}

void two_family_platform(vorn_platform *table) {
    vorn__vk_initialise_platform(table);
    vulkan = *table;
    table->initialise_device = initialise_device;
    table->create_context_queue_pools = create_context_queue_pools;
    table->reset_context_queue_pool = reset_context_queue_pool;
    table->cleanup_context_queue = cleanup_context_queue;
    table->queue_wait_idle = queue_wait_idle;
}

}  // namespace

vorn_device *make_two_family_device() {
    vorn_device_builder *builder = begin_device(kDeviceFlags);
    if (!builder) return nullptr;
    vorn_DeviceBuilderLogPath(builder, nullptr);
    vorn__record_platform_setup(two_family_platform);
    vorn_device *device = vorn_EndDeviceBuilder(builder);
    vorn__record_platform_setup(vorn__vk_initialise_platform);
    return device;
}

vorn_context *make_two_family_context(vorn_device *device) {
    if (!device) return nullptr;
    vorn_context_create_info info = vorn_CreateContextInfo();
    return vorn_CreateHeadlessContext(device, &info);
}

}  // namespace vorn_test
