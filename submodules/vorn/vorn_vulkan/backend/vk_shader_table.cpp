// The table entries of shaders and the run-time compiler.
#include "platform_table.h"

void vorn__vk_fill_shader_operations(vorn_platform *) {}
