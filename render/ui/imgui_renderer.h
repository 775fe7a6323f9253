// The user-interface renderer: Dear ImGui's draw data drawn by the renderer
// library through the frame graph. It owns the "pipeline_imgui" template
// (two small GLSL shaders compiled at run time), the font atlas image, the
// per-frame staging of the interface's vertices and indices, and the passes
// that upload and draw them.
//
// Texture ids: every ImTextureID the interface draws with is the address of a
// `vorn_atlas_region`. The renderer reads three things from it: the image's
// bindless index in the texture-array binding (`image_index`), the sampler's
// bindless index (`layer_value`, the value the region was bound with) and the
// texture-array layer (`vorn_RegionLayerIndex`). The font atlas's id is the
// region inside the renderer's font texture record; any other id is an image
// the editor binds (render targets, shapes).
//
// This header holds the records and the set-up; the textures, the passes,
// the drawing and the image widgets have headers of their own beside it. It
// names Dear ImGui's types without including <imgui.h>, so that the editor
// record can hold the renderer.
#pragma once

#include <vorn_vulkan/vorn.h>

struct ImGuiContext;
struct ImGuiViewport;
struct ImDrawData;
struct ImDrawList;
struct ImDrawCmd;

namespace fyr_editor {

// Object tag of the renderer record: kind "imgui".
constexpr u32 kImGuiRendererTag = (VORN_KIND_IMGUI << 16) | VORN_TAG_MARKER;
// Bytes of Dear ImGui's vertex (position 2 x f32, texture coordinate
// 2 x f32, colour 4 x u8) and of an index as the renderer uploads it (the
// toolkit's 16-bit indices are widened to 32 bits).
constexpr u32 kImGuiVertexBytes = 20;
constexpr u32 kImGuiIndexBytes = 4;
// Flags of the font atlas image: device local, sampled, transfer
// destination, 2D-array view.
constexpr u32 kImGuiTextureImageFlags = 0x20109u;

struct ImGuiRenderer;

// The push-constant block of the user-interface shaders: 28 bytes.
struct ImGuiPushConstants {
    f32 transform[4];  // scale x, scale y, translate x, translate y
    u32 texture_index;
    u32 sampler_index;
    u32 image_layer;
};
static_assert(sizeof(ImGuiPushConstants) == 28, "the shaders' push-constant block");

// What draws one viewport (allocated from the device's host allocator).
struct ViewportRenderData {
    vorn_context *context;
    ImGuiRenderer *renderer;
    ImGuiViewport *viewport;
    ImGuiPushConstants push_constants;
    // Per frame in flight: freed (deferred) when the slot is next uploaded.
    vorn_buffer *vertex_staging[VORN_FRAMES_IN_FLIGHT];
    vorn_buffer *index_staging[VORN_FRAMES_IN_FLIGHT];
};

// One texture the toolkit draws with (the font atlas), allocated from the
// device's host allocator. The address of `region` is its texture id.
struct ImGuiTextureData {
    vorn_handle image;
    u32 bindless_index;  // sampled-image index in the texture-array binding
    vorn_atlas_region region;
};

// What a user callback of a draw list receives as its command's callback
// data while the renderer draws: its own data, the pass it draws in, and the
// pipeline that the following images of the editor draw with (the callback
// may set it; the renderer binds it before the next draw).
struct ImGuiCallbackContext {
    void *user_data;
    vorn_command_list *list;
    vorn_pipeline **current_pipeline;
};

// The user-interface renderer (a member of the editor record; valid zeroed).
struct ImGuiRenderer {
    u32 tag;  // kImGuiRendererTag once created
    vorn_context *context;
    vorn_device *device;
    ImGuiContext *imgui_context;
    vorn_handle images[2];  // empty after set-up; freed at shut-down when set
    vorn_pipeline_template *pipeline;  // "pipeline_imgui"
    vorn_pipeline_layout *pipeline_layout;
    vorn_handle vertex_shader;    // "imgui_vert"
    vorn_handle fragment_shader;  // "imgui_frag"
    u32 sampler_index;
    vorn_handle sampler;
    ViewportRenderData *main_viewport;
    // The font atlas: null until its first upload.
    ImGuiTextureData *font_texture;
};

// A draw-list callback as Dear ImGui declares it (ImDrawCallback).
using ImGuiDrawCallback = void (*)(const ImDrawList *parent_list, const ImDrawCmd *command);

// --- Set-up and shut-down (imgui_renderer.cpp) ---

// Zeroes the record and sets it up on the context: the Dear ImGui context
// (made current; FreeType builds its fonts; the renderer handles vertex
// offsets), the sampler, the two shaders, the pipeline layout and the
// "pipeline_imgui" template, and the main viewport's render data. False
// when the sampler, a shader, the layout or the template cannot be made (the
// renderer has reported why); what was made is freed by
// ShutdownImGuiRenderer.
bool CreateImGuiPipeline(vorn_context *context, ImGuiRenderer *renderer);
// Frees the font texture, the Dear ImGui context, the record's images, the
// main viewport's staging buffers and record, the template and the shaders.
// After the toolkit's window back end has shut down and before the renderer
// device does. The record is zero afterwards.
void ShutdownImGuiRenderer(ImGuiRenderer *renderer);

}  // namespace fyr_editor
