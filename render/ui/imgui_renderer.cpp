// Set-up and shut-down of the user-interface renderer.
#include "render/ui/imgui_renderer.h"

#include <imgui.h>
#include <imgui_freetype.h>

#include <cstring>

#include "render/ui/imgui_shaders.h"
#include "render/ui/imgui_textures.h"

namespace fyr_editor {

namespace {

// Sets the user-interface renderer up and tears it down again. CreateImGuiPipeline makes the
// toolkit's context first, because the main viewport's record later asks that context for its
// viewport, and then the sampler, the shaders and the pipeline template that refers to them. Each
// step stores its result in the shared ImGuiRenderer record, so a set-up that stops halfway leaves
// behind what ShutdownImGuiRenderer needs to free it.
constexpr u32 kFormatR32G32Float = 103;   // VK_FORMAT_R32G32_SFLOAT
constexpr u32 kFormatR8G8B8A8Unorm = 37;  // VK_FORMAT_R8G8B8A8_UNORM
constexpr u32 kTriangleList = 3;
constexpr u32 kCullNone = 0;
constexpr u32 kFrontFaceCounterClockwise = 0;

void SetUpImGuiContext(ImGuiRenderer *renderer) {
    renderer->imgui_context = ImGui::CreateContext();
    ImGui::SetCurrentContext(renderer->imgui_context);
    ImGuiIO &io = ImGui::GetIO();
    // Large draw lists keep 16-bit indices: each command carries its vertex offset.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    io.BackendRendererName = "sparkweave";
    io.BackendRendererUserData = renderer;
    io.DisplaySize = ImVec2(vorn_ScreenWidthf(renderer->context), vorn_ScreenHeightf(renderer->context));
    f32 scale = vorn_DPIScale(renderer->context);
    io.DisplayFramebufferScale = ImVec2(scale, scale);
    // Chosen before the atlas is first built; UpdateImGuiTextures sets it again ahead of each
    // build of its own.
    io.Fonts->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
}

bool CreateImGuiShaders(ImGuiRenderer *renderer) {
    renderer->vertex_shader = vorn_CreateShader(renderer->device, kImGuiVertexShaderSource, VORN_SHADER_VERTEX,
                                                "imgui_vert", nullptr, 0, 1);
    renderer->fragment_shader = vorn_CreateShader(renderer->device, kImGuiFragmentShaderSource, VORN_SHADER_FRAGMENT,
                                                  "imgui_frag", nullptr, 0, 1);
    // Both compilations are attempted before this test, so when one fails the other shader is
    // still in the record for shut-down to free.
    return renderer->vertex_shader.value && renderer->fragment_shader.value;
}

bool CreateImGuiTemplate(ImGuiRenderer *renderer) {
    vorn_pipeline_layout_builder builder;
    renderer->pipeline_layout = vorn_CreatePipelineLayout(vorn_NewPipelineLayoutBuilder(&builder, renderer->device));
    if (!renderer->pipeline_layout) return false;
    vorn_pipeline_template *pipeline = vorn_CreatePipelineTemplate(renderer->device, "pipeline_imgui");
    if (!pipeline) return false;
    renderer->pipeline = pipeline;
    // One vertex is 20 bytes: the position at 0 and the texture coordinate at 8 take two 4-byte
    // floats each, and the colour at 16 takes four bytes. The attribute locations 0, 1 and 2 must
    // match the vertex shader's inputs.
    vorn_AddVertexInputBindingDescription(pipeline, 0, kImGuiVertexBytes, 0);
    vorn_AddVertexAttribute(pipeline, 0, 0, kFormatR32G32Float, 0);
    vorn_AddVertexAttribute(pipeline, 0, 1, kFormatR32G32Float, 8);
    // The UNORM format turns each colour byte into a float from 0 to 1 (255 becomes 1.0), which is
    // what the shader's vec4 input receives.
    vorn_AddVertexAttribute(pipeline, 0, 2, kFormatR8G8B8A8Unorm, 16);
    vorn_SetPipelineLayout(pipeline, renderer->pipeline_layout);
    vorn_SetPipelineShaders(pipeline, renderer->vertex_shader, renderer->fragment_shader);
    vorn_SetPipelineFrontFace(pipeline, kFrontFaceCounterClockwise);
    vorn_SetPipelineCullMode(pipeline, kCullNone);
    vorn_SetPipelineTopology(pipeline, kTriangleList);
    vorn_blend_state blend;
    vorn_SetPipelineBlendState(pipeline, *vorn_ImGuiBlendState(&blend));
    // The vertex shader gives each vertex depth 0, so overlaps are settled by the order of the
    // draws, not by depth.
    vorn_SetPipelineDepthTest(pipeline, 0, 0);
    return true;
}

bool CreateMainViewportData(ImGuiRenderer *renderer) {
    auto *data = (ViewportRenderData *)vorn_AllocateMemory(renderer->device, sizeof(ViewportRenderData));
    if (!data) return false;
    // Null staging slots mean "no buffer" to both the upload pass and FreeViewportData, so they
    // must be cleared before either runs.
    memset(data, 0, sizeof *data);
    data->context = renderer->context;
    data->renderer = renderer;
    data->viewport = ImGui::GetMainViewport();
    renderer->main_viewport = data;
    return true;
}

void FreeViewportData(ImGuiRenderer *renderer, ViewportRenderData *data) {
    // Null when set-up failed before the main viewport's record was made.
    if (!data) return;
    for (u32 slot = 0; slot < VORN_FRAMES_IN_FLIGHT; ++slot) {
        if (data->vertex_staging[slot]) vorn_FreeBuffer(data->vertex_staging[slot]);
        if (data->index_staging[slot]) vorn_FreeBuffer(data->index_staging[slot]);
    }
    vorn_FreeMemory(renderer->device, data);
}

}  // namespace

bool CreateImGuiPipeline(vorn_context *context, ImGuiRenderer *renderer) {
    *renderer = ImGuiRenderer{};
    renderer->context = context;
    renderer->device = vorn_GetDevice(context);
    // Set before the first step that can fail: ShutdownImGuiRenderer returns at once on any other
    // tag, and a partial set-up would then stay unfreed.
    renderer->tag = kImGuiRendererTag;
    SetUpImGuiContext(renderer);

    vorn_sampler_info sampler_info = vorn_CreateSamplerInfo();
    renderer->sampler = vorn_CreateSampler(renderer->device, &sampler_info);
    renderer->sampler_index = vorn_AcquireSamplerIndex(renderer->device, renderer->sampler);
    if (renderer->sampler_index == VORN_NO_BINDLESS_INDEX) return false;
    if (!CreateImGuiShaders(renderer) || !CreateImGuiTemplate(renderer)) return false;
    vorn__log(vorn_GetLogFilePath(renderer->device), "ImGui pipeline\n");
    // Comes after SetUpImGuiContext because GetMainViewport reads the current Dear ImGui context.
    return CreateMainViewportData(renderer);
}

void ShutdownImGuiRenderer(ImGuiRenderer *renderer) {
    if (renderer->tag != kImGuiRendererTag) return;
    if (renderer->imgui_context) {
        ImGui::SetCurrentContext(renderer->imgui_context);
        // Must precede DestroyContext, since it also clears the texture id in the font atlas,
        // reached through the context's IO.
        DestroyImGuiTexture(renderer);
        ImGui::DestroyContext(renderer->imgui_context);
    }
    for (vorn_handle image : renderer->images)
        if (image.value) vorn_FreeImage(image);
    // Needs the device pointer in the record, so it runs before the record is reset below.
    FreeViewportData(renderer, renderer->main_viewport);
    if (renderer->pipeline) vorn_FreePipelineTemplate(renderer->pipeline);
    if (renderer->vertex_shader.value) vorn_FreeShader(renderer->vertex_shader);
    if (renderer->fragment_shader.value) vorn_FreeShader(renderer->fragment_shader);
    // The pipeline layout and the sampler stay with the device, which
    // destroys them at its shut-down: pipelines evicted from the template may
    // still be in use by frames in flight.
    *renderer = ImGuiRenderer{};
}

}  // namespace fyr_editor
