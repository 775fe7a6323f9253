// Temporary: replaced by the descriptor work.
#include "descriptors.h"
#include "../device/device.h"
// Creating the global descriptors reports success (1) without making anything, and the destroy and
// cleanup calls leave their arguments untouched.
i32 vorn__create_global_descriptors(vorn_device *) { return 1; }
void vorn__destroy_default_pipeline_layout(vorn_device *) {}
void vorn__destroy_global_descriptors(vorn_device *) {}
void vorn__destroy_pipeline_layout(vorn_pipeline_layout *) {}
void vorn__cleanup_compute(vorn_compute *) {}
