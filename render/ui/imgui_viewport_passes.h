// The user-interface passes of a frame graph: a transfer pass that uploads
// the frame's vertices and indices from per-frame staging buffers into two
// transient buffers, and the render pass that draws them.
#pragma once

#include "render/ui/imgui_renderer.h"

namespace fyr_editor {

// Names of the frame-graph nodes the renderer adds.
constexpr const char *kImGuiVertexBufferName = "Viewport Vertex Buffer";
constexpr const char *kImGuiIndexBufferName = "Viewport Index Buffer";
constexpr const char *kImGuiUploadPassName = "Upload ImGui Viewport";
constexpr const char *kImGuiViewportPassName = "Dear ImGui Viewport Pass";

// True when the main draw data has vertices and indices (the main frame
// graph keys its cache on it). Makes the renderer's Dear ImGui context
// current.
bool HasImGuiDrawData(ImGuiRenderer *renderer);
// Runs UpdateImGuiTextures, then adds to the current frame graph the two
// transient buffers (sized from the draw data at every execution), "Upload
// ImGui Viewport" writing them and "Dear ImGui Viewport Pass" reading them,
// and returns the render pass still open: the caller connects what the
// interface shows and the output, and ends it. Null, with nothing added,
// when there is nothing to draw.
vorn_pass_node *AddImGuiViewportPasses(ImGuiRenderer *renderer, ViewportRenderData *viewport);
// Pass tasks (user data: the ViewportRenderData).
void UploadImGuiViewportBuffers(vorn_command_list *list, void *user_data);
void DrawImGuiViewportTask(vorn_command_list *list, void *user_data);

}  // namespace fyr_editor
