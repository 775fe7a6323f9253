// What the Vulkan back end keeps while a frame graph executes: the submission
// batch that carries, from one wave to the next, the semaphores and values
// the next wave's batches wait on.
#pragma once

#include "../graph/records.h"

#include <vulkan/vulkan.h>

struct vorn_vk_submission_batch {
    vorn_vector<VkSemaphore> semaphores;
    vorn_vector<u64> values;  // parallel to the semaphores
};
