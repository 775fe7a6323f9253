// The device's once-per-iteration update: the frame counter moves on and the
// end-of-frame lists of its parity, queued two updates ago, are released.
#include "device.h"

#include "../resources/device_memory.h"

u32 vorn_UpdateDevice(vorn_device *device) {
    if (!vorn__has_tag(device, VORN_KIND_DEVICE)) return 0;
    if (!device->memory_ready) {
        device->frame_counter += 1;
        return 0;
    }
    vorn__lock_memory(device);
    device->frame_counter += 1;
    u32 released = vorn__release_deferred_buffers(device, device->frame_counter & 1);
    vorn__unlock_memory(device);
    return released;
}
