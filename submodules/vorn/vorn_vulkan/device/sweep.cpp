// What the application left behind at context and device shut-down: pipeline
// templates, buffer allocators, execution timelines and pipeline layouts
// still allocated in the allocator that goes are destroyed by their tag.
#include "device.h"

#include "../resources/descriptors.h"
#include "../resources/device_memory.h"
#include "../resources/pipeline.h"
#include "timeline.h"

#include <cstddef>

namespace {

// A kind the sweep destroys, and where its record names its device.
struct swept_kind {
    u32 kind;
    u64 device_offset;
    u64 size;
};

constexpr swept_kind SWEPT_KINDS[] = {
    {VORN_KIND_PIPELINE_TEMPLATE, offsetof(vorn_pipeline_template, device), sizeof(vorn_pipeline_template)},
    {VORN_KIND_BUFFER_ALLOCATOR, offsetof(vorn_buffer_allocator, device), sizeof(vorn_buffer_allocator)},
    {VORN_KIND_EXECUTION_TIMELINE, offsetof(vorn_execution_timeline, device), sizeof(vorn_execution_timeline)},
    {VORN_KIND_PIPELINE_LAYOUT, offsetof(vorn_pipeline_layout, device), sizeof(vorn_pipeline_layout)},
};

}  // namespace

// A shared allocator is also listed in the device's allocator table, which
// device memory clean-up goes through later: its entry goes with it.
static void forget_registered_allocator(vorn_device *device, vorn_buffer_allocator *allocator) {
    for (u32 i = 0; i < vorn__vector_count(device->buffer_allocators); ++i)
        if (device->buffer_allocators[i] == allocator) device->buffer_allocators[i] = nullptr;
}

// Destroys every object of the kind in the allocator; the number destroyed.
static u32 sweep_kind(vorn_allocator *allocator, vorn_device *device, const swept_kind &swept) {
    u32 destroyed = 0;
    void *last = nullptr;
    while (void *object = vorn__find_owned_object(allocator, vorn__make_tag(swept.kind), swept.device_offset, device,
                                                  swept.size)) {
        if (object == last) break;  // not destroyed: leave it rather than loop
        last = object;
        if (swept.kind == VORN_KIND_BUFFER_ALLOCATOR)
            forget_registered_allocator(device, (vorn_buffer_allocator *)object);
        vorn__destroy_by_tag(allocator, object);
        destroyed += 1;
    }
    return destroyed;
}

u32 vorn__sweep_remaining_objects(vorn_allocator *allocator) {
    vorn_device *device = vorn__allocator_device(allocator);
    if (!device) return 0;
    u32 destroyed = 0;
    for (const swept_kind &swept : SWEPT_KINDS) {
        u32 count = sweep_kind(allocator, device, swept);
        // The shut-down report counts the timelines the application never
        // freed: destroying them here does not take them off that count.
        if (swept.kind == VORN_KIND_EXECUTION_TIMELINE)
            device->live_timelines.fetch_add((i32)count, std::memory_order_relaxed);
        destroyed += count;
    }
    return destroyed;
}
