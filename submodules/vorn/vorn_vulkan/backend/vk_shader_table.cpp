// The table entries of shaders, the run-time compiler and the debug overlay's
// built-in shaders.
#include "platform_table.h"
#include "vk_overlay_shaders.h"
#include "vk_shaders.h"

void vorn__vk_fill_shader_operations(vorn_platform *table) {
    table->compile_shader_check = vorn__vk_compile_shader_check;
    table->compile_shader = vorn__vk_compile_shader;
    table->create_overlay_vertex_shader = vorn__vk_create_overlay_vertex_shader;
    table->create_overlay_fragment_shader = vorn__vk_create_overlay_fragment_shader;
}
