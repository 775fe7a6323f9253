// The table entries of window surfaces, swapchains and presentation.
#include "platform_table.h"

void vorn__vk_fill_swapchain_operations(vorn_platform *) {}
