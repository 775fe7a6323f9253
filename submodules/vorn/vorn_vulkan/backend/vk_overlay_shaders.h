// The debug overlay's two shaders, compiled from source held in the program.
#pragma once

#include "../resources/shader.h"

// Compile the built-in GLSL with vorn_CreateShader, never through the shader
// cache: the vertex shader "DB Overlay Vertex" and the fragment shader
// "DB Overlay fragment". The empty handle when compilation fails.
vorn_handle vorn__vk_create_overlay_vertex_shader(vorn_device *device);
vorn_handle vorn__vk_create_overlay_fragment_shader(vorn_device *device);
