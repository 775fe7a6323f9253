// The table entries of frame waits and frame-graph semaphores.
#include "platform_table.h"

void vorn__vk_fill_frame_operations(vorn_platform *) {}
