// Timeline semaphores of execution timelines, and the device-wide idle wait.
#include "vk_timeline.h"

#include "vk_types.h"

#include <cstring>

// Creates, reads, waits for and destroys the semaphore behind an execution timeline, and waits for
// the whole device to go idle. A timeline's back end is set only once its semaphore exists, so a
// null back end makes the read and the wait return their failure values without calling Vulkan.
// The read, the wait and the idle call pass a lost device through this function, which marks the
// device as lost.
void vorn__vk_note_result(vorn_device *device, VkResult result) {
    if (!device || !device->backend) return;
    vorn__vk_store_result(device->backend, result);
    if (result == VK_ERROR_DEVICE_LOST) vorn__note_device_lost(device);
}

i32 vorn__vk_create_timeline_semaphore(vorn_execution_timeline *timeline) {
    vorn_device *device = timeline->device;
    vorn_vk_device *backend = vorn__vk(device);
    // Cleared first, so that each early return below leaves a timeline that cleanup and the
    // readers treat as having no semaphore.
    timeline->backend = nullptr;
    if (!backend || !backend->device) return 0;
    vorn_vk_timeline *record = (vorn_vk_timeline *)vorn__allocate_zeroed(device->allocator, sizeof(vorn_vk_timeline));
    if (!record) return 0;

    VkSemaphoreTypeCreateInfo type_info = {};
    type_info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO;
    type_info.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
    type_info.initialValue = 0;
    VkSemaphoreCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    // Without this chained structure Vulkan would make a binary semaphore, which has no counter to
    // read or wait for.
    info.pNext = &type_info;

    // The stamp is set before the call because the driver may allocate host memory during it,
    // through the device's callbacks.
    vorn__stamp(&device->stamp, vorn__stamp_word(6, VORN_ALLOCATION_CATEGORY_DEVICE));
    VkResult result = vkCreateSemaphore(backend->device, &info, &backend->callbacks, &record->semaphore);
    vorn__vk_store_result(&backend->last_result, result);
    if (result != VK_SUCCESS) {
        VORN_LOG_VK_RESULT(device, result);
        vorn__allocator_free(device->allocator, record);
        return 0;
    }
    timeline->backend = record;
    return 1;
}

// The GPU must have finished with the semaphore before this runs, as nothing here waits. A
// repeated call finds a null back end and returns.
void vorn__vk_cleanup_timeline_semaphore(vorn_execution_timeline *timeline) {
    vorn_vk_timeline *record = timeline->backend;
    if (!record) return;
    vorn_device *device = timeline->device;
    vorn_vk_device *backend = vorn__vk(device);
    if (record->semaphore && backend && backend->device) {
        // Vulkan requires callbacks compatible with those given at creation, hence the same device
        // callbacks.
        vkDestroySemaphore(backend->device, record->semaphore, &backend->callbacks);
    }
    vorn__allocator_free(device->allocator, record);
    timeline->backend = nullptr;
}

i32 vorn__vk_timeline_reached(vorn_execution_timeline *timeline, u64 value) {
    if (!timeline || !timeline->backend || !timeline->backend->semaphore) return -1;
    vorn_vk_device *backend = timeline->device ? vorn__vk(timeline->device) : nullptr;
    if (!backend || !backend->device) return -1;
    u64 counter = 0;
    VkResult result = vkGetSemaphoreCounterValue(backend->device, timeline->backend->semaphore, &counter);
    if (result != VK_SUCCESS) {
        vorn__vk_note_result(timeline->device, result);
        VORN_LOG_VK_RESULT(timeline->device, result);
        return -1;
    }
    // The counter only grows, so a value once reached stays reached: a counter of 7 answers 1 for
    // 5 and 7, and 0 for 8.
    return counter >= value ? 1 : 0;
}

i32 vorn__vk_wait_timeline_ns(vorn_execution_timeline *timeline, u64 value, u64 timeout_ns) {
    if (!timeline || !timeline->backend || !timeline->backend->semaphore) return 2;
    vorn_vk_device *vk = timeline->device ? vorn__vk(timeline->device) : nullptr;
    if (!vk || !vk->device) return 2;
    VkSemaphoreWaitInfo info = {VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO};
    info.semaphoreCount = 1;
    info.pSemaphores = &timeline->backend->semaphore;
    info.pValues = &value;
    // A timeout of 0 does not block and merely tests the counter, giving 1 when the value is still
    // ahead.
    VkResult result = vkWaitSemaphores(vk->device, &info, timeout_ns);
    if (result == VK_ERROR_DEVICE_LOST) vorn__vk_note_result(timeline->device, result);
    if (result == VK_SUCCESS) return 0;
    return result == VK_TIMEOUT ? 1 : 2;
}

// Vulkan asks that no queue of the device be used while the device waits, so
// every queue's submission lock is held for the wait; queues are taken in
// family order, then queue order, the same order every time.
static void vorn__vk_lock_all_queues(vorn_device *device, i32 lock) {
    vorn_vector<vorn_queue_family *> families = device->queue_lists.families;
    for (u32 f = 0; f < vorn__vector_count(families); ++f) {
        vorn_queue_family *family = families[f];
        if (!family || !family->queues) continue;  // a set-up that failed part-way
        for (u32 q = 0; q < family->queue_count; ++q) {
            if (lock) vorn__lock_queue(&family->queues[q]);
            else vorn__unlock_queue(&family->queues[q]);
        }
    }
}

i32 vorn__vk_wait_device_idle(vorn_device *device) {
    vorn_vk_device *backend = vorn__vk(device);
    if (!backend || !backend->device) return 0;
    // Nothing returns between the two calls, so the locks are released whatever the wait answers.
    vorn__vk_lock_all_queues(device, 1);
    VkResult result = vkDeviceWaitIdle(backend->device);
    vorn__vk_lock_all_queues(device, 0);
    vorn__vk_note_result(device, result);
    return result == VK_SUCCESS ? 1 : 0;
}
