// The GLSL of the user-interface pipeline, compiled when the renderer is set
// up (the program carries the text; the resources package does not).
#pragma once

namespace fyr_editor {

// Vertex stage "imgui_vert": the toolkit's vertex (position, texture
// coordinate, colour) to clip space through the push-constant transform; the
// texture coordinate gains the image layer as its third component.
extern const char *const kImGuiVertexShaderSource;
// Fragment stage "imgui_frag": the vertex colour times the texture-array
// image (binding 3) sampled with the sampler (binding 0) that the push
// constants name.
extern const char *const kImGuiFragmentShaderSource;

}  // namespace fyr_editor
