// The table entries of shaders and the run-time compiler.
#include "platform_table.h"
#include "vk_shaders.h"

void vorn__vk_fill_shader_operations(vorn_platform *table) {
    table->compile_shader_check = vorn__vk_compile_shader_check;
    table->compile_shader = vorn__vk_compile_shader;
}
