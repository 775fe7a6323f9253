// The table entries of descriptors, samplers, pipeline layouts and compute
// pipelines.
#include "platform_table.h"

void vorn__vk_fill_descriptor_operations(vorn_platform *) {}
