// The device's once-per-iteration update: the frame counter moves on and the
// end-of-frame lists of its parity, queued two updates ago, are released.
#include "device.h"

#include "../resources/device_memory.h"

void vorn__defer_object(vorn_device *device, void *object) {
    vorn__lock_memory(device);
    vorn__vector_push_value(device->allocator, &device->deferred_objects[device->frame_counter & 1], object);
    vorn__unlock_memory(device);
}

// Destroys every object of one deferred list. The list is taken out under
// the lock and the objects destroyed outside it, because their destruction
// returns memory ranges, which takes the lock again.
u32 vorn__release_deferred_objects(vorn_device *device, u32 parity) {
    vorn__lock_memory(device);
    vorn_vector<void *> list = device->deferred_objects[parity & 1];
    device->deferred_objects[parity & 1] = nullptr;
    vorn__unlock_memory(device);
    u32 count = vorn__vector_count(list);
    for (u32 i = 0; i < count; ++i) vorn__destroy_by_tag(device->allocator, list[i]);
    if (!list) return 0;
    vorn__vector_header(list)->count = 0;
    vorn__lock_memory(device);
    // Keep the emptied list for reuse unless objects were queued meanwhile.
    if (!device->deferred_objects[parity & 1]) device->deferred_objects[parity & 1] = list;
    else vorn__vector_release(device->allocator, &list);
    vorn__unlock_memory(device);
    return count;
}

u32 vorn_UpdateDevice(vorn_device *device) {
    if (!vorn__has_tag(device, VORN_KIND_DEVICE)) return 0;
    if (!device->memory_ready) {
        device->frame_counter += 1;
        return 0;
    }
    vorn__lock_memory(device);
    device->frame_counter += 1;
    u32 parity = device->frame_counter & 1;
    vorn__unlock_memory(device);
    u32 released = vorn__release_deferred_objects(device, parity);
    vorn__lock_memory(device);
    released += vorn__release_deferred_buffers(device, parity);
    vorn__unlock_memory(device);
    return released;
}
