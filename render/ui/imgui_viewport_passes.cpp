// The user-interface passes of a frame graph. The frame's vertices and
// indices go through host-visible staging buffers of the current frame in
// flight into two transient device buffers (one copy each, in a transfer
// pass), which the render pass then draws from. The transient buffers are
// sized from the draw data at every execution, so a cached graph follows the
// interface as it grows and shrinks.
#include "render/ui/imgui_viewport_passes.h"

#include <imgui.h>

#include <cstring>

#include "render/ui/imgui_draw.h"
#include "render/ui/imgui_textures.h"

namespace fyr_editor {

namespace {

// The renderer's main draw data (its Dear ImGui context made current); null
// outside a rendered frame.
ImDrawData *MainDrawData(ImGuiRenderer *renderer) {
    if (!renderer || renderer->tag != kImGuiRendererTag || !renderer->imgui_context) return nullptr;
    ImGui::SetCurrentContext(renderer->imgui_context);
    return ImGui::GetDrawData();
}

bool HasVerticesAndIndices(const ImDrawData *draw_data) {
    return draw_data && draw_data->Valid && draw_data->TotalVtxCount > 0 && draw_data->TotalIdxCount > 0;
}

// Size callbacks: the buffer the graph provides follows the draw data; a
// draw data with nothing in it leaves the size as it was (the tasks then
// draw nothing).
vorn_buffer *VertexBufferSize(vorn_context *, vorn_resource_node *node) {
    auto *draw_data = (ImDrawData *)vorn_GetResourceUserData(node);
    if (HasVerticesAndIndices(draw_data))
        vorn_SetResourceBufferSize(node, (u64)draw_data->TotalVtxCount * kImGuiVertexBytes);
    return nullptr;
}

vorn_buffer *IndexBufferSize(vorn_context *, vorn_resource_node *node) {
    auto *draw_data = (ImDrawData *)vorn_GetResourceUserData(node);
    if (HasVerticesAndIndices(draw_data))
        vorn_SetResourceBufferSize(node, (u64)draw_data->TotalIdxCount * kImGuiIndexBytes);
    return nullptr;
}

vorn_resource_node *AddSizedBuffer(const char *name, u32 flags, u64 size, ImDrawData *draw_data,
                                   vorn_resource_buffer_callback callback) {
    vorn_buffer_resource_info info{flags, size};
    vorn_resource_node *node = vorn_AddTransientBufferResource(name, &info);
    vorn_SetResourceUserData(node, draw_data);
    vorn_SetResourceBufferCallback(node, callback);
    return node;
}

// Display coordinates to clip space: (2 / w, 2 / h, -1 - x 2 / w, -1 - y 2 / h).
void SetDisplayTransform(ImGuiPushConstants *constants, const ImDrawData *draw_data) {
    f32 width = draw_data->DisplaySize.x, height = draw_data->DisplaySize.y;
    if (width <= 0.0f || height <= 0.0f) return;
    constants->transform[0] = 2.0f / width;
    constants->transform[1] = 2.0f / height;
    constants->transform[2] = -1.0f - draw_data->DisplayPos.x * 2.0f / width;
    constants->transform[3] = -1.0f - draw_data->DisplayPos.y * 2.0f / height;
}

// Every list's vertices and, widened to 32 bits, its indices, list after list.
void CopyDrawLists(const ImDrawData *draw_data, u8 *vertices, u32 *indices) {
    for (int n = 0; n < draw_data->CmdListsCount; ++n) {
        const ImDrawList *draw_list = draw_data->CmdLists[n];
        u64 vertex_bytes = (u64)draw_list->VtxBuffer.Size * kImGuiVertexBytes;
        memcpy(vertices, draw_list->VtxBuffer.Data, vertex_bytes);
        vertices += vertex_bytes;
        for (int i = 0; i < draw_list->IdxBuffer.Size; ++i) *indices++ = draw_list->IdxBuffer.Data[i];
    }
}

void ReleaseStaging(ViewportRenderData *viewport, u32 slot) {
    if (viewport->vertex_staging[slot]) vorn_FreeBuffer(viewport->vertex_staging[slot]);
    if (viewport->index_staging[slot]) vorn_FreeBuffer(viewport->index_staging[slot]);
    viewport->vertex_staging[slot] = nullptr;
    viewport->index_staging[slot] = nullptr;
}

// Makes the slot's two staging buffers and copies the draw lists into them.
// False (and no staging buffers) when either cannot be had.
bool FillStaging(vorn_device *device, ViewportRenderData *viewport, u32 slot, const ImDrawData *draw_data) {
    viewport->vertex_staging[slot] =
        vorn_CreateStagingBuffer(device, (u64)draw_data->TotalVtxCount * kImGuiVertexBytes, nullptr);
    viewport->index_staging[slot] =
        vorn_CreateStagingBuffer(device, (u64)draw_data->TotalIdxCount * kImGuiIndexBytes, nullptr);
    vorn_buffer *vertices = viewport->vertex_staging[slot];
    vorn_buffer *indices = viewport->index_staging[slot];
    auto *vertex_bytes = (u8 *)(vertices ? vorn_BufferData(vertices) : nullptr);
    auto *index_words = (u32 *)(indices ? vorn_BufferData(indices) : nullptr);
    if (!vertex_bytes || !index_words) {
        ReleaseStaging(viewport, slot);
        return false;
    }
    CopyDrawLists(draw_data, vertex_bytes, index_words);
    return true;
}

void RecordCopy(vorn_command_list *list, vorn_buffer *source, const char *destination_name, u64 size) {
    vorn_buffer *destination = vorn_GetPassOutputBuffer(list, destination_name);
    if (!destination || vorn_BufferSize(destination) < size) return;
    vorn_buffer_upload upload = {};
    vorn_AddCopyCommand(vorn_GetContext(list), &upload, source, destination, size);
    vorn_cmd_UploadBuffer(list, &upload);
}

}  // namespace

static_assert(sizeof(ImDrawVert) == kImGuiVertexBytes, "the pipeline's vertex layout");

bool HasImGuiDrawData(ImGuiRenderer *renderer) { return HasVerticesAndIndices(MainDrawData(renderer)); }

vorn_pass_node *AddImGuiViewportPasses(ImGuiRenderer *renderer, ViewportRenderData *viewport) {
    UpdateImGuiTextures(renderer);
    ImDrawData *draw_data = MainDrawData(renderer);
    if (!viewport || !HasVerticesAndIndices(draw_data)) return nullptr;
    vorn_resource_node *vertices =
        AddSizedBuffer(kImGuiVertexBufferName, VORN_BUFFER_RESOURCE_VERTEX,
                       (u64)draw_data->TotalVtxCount * kImGuiVertexBytes, draw_data, VertexBufferSize);
    vorn_resource_node *indices =
        AddSizedBuffer(kImGuiIndexBufferName, VORN_BUFFER_RESOURCE_INDEX,
                       (u64)draw_data->TotalIdxCount * kImGuiIndexBytes, draw_data, IndexBufferSize);
    // Without its buffers the graph's memory ran out and the graph is already
    // marked invalid: add nothing more.
    if (!vertices || !indices) return nullptr;
    vorn_BeginTransferPass(kImGuiUploadPassName);
    vorn_ConnectOutput(vertices);
    vorn_ConnectOutput(indices);
    vorn_SetPassTask(UploadImGuiViewportBuffers, viewport);
    vorn_EndPass();
    vorn_pass_node *pass = vorn_BeginRenderPass(kImGuiViewportPassName);
    vorn_ConnectInput(vertices);
    vorn_ConnectInput(indices);
    vorn_SetPassTask(DrawImGuiViewportTask, viewport);
    return pass;
}

void UploadImGuiViewportBuffers(vorn_command_list *list, void *user_data) {
    auto *viewport = (ViewportRenderData *)user_data;
    if (!viewport) return;
    vorn_context *context = vorn_GetContext(list);
    u32 slot = vorn_CurrentFIF(context) % VORN_FRAMES_IN_FLIGHT;
    ReleaseStaging(viewport, slot);
    ImDrawData *draw_data = MainDrawData(viewport->renderer);
    if (!HasVerticesAndIndices(draw_data)) return;
    SetDisplayTransform(&viewport->push_constants, draw_data);
    if (!FillStaging(vorn_GetDevice(context), viewport, slot, draw_data)) return;
    RecordCopy(list, viewport->vertex_staging[slot], kImGuiVertexBufferName,
               (u64)draw_data->TotalVtxCount * kImGuiVertexBytes);
    RecordCopy(list, viewport->index_staging[slot], kImGuiIndexBufferName,
               (u64)draw_data->TotalIdxCount * kImGuiIndexBytes);
}

void DrawImGuiViewportTask(vorn_command_list *list, void *user_data) {
    auto *viewport = (ViewportRenderData *)user_data;
    if (!viewport) return;
    // Staging buffers of this frame in flight exist only when this frame's
    // upload ran; without them the device buffers hold nothing of this frame.
    u32 slot = vorn_CurrentFIF(vorn_GetContext(list)) % VORN_FRAMES_IN_FLIGHT;
    if (!viewport->vertex_staging[slot] || !viewport->index_staging[slot]) return;
    RenderImGuiDrawData(list, viewport, vorn_GetPassInputBuffer(list, kImGuiVertexBufferName),
                        vorn_GetPassInputBuffer(list, kImGuiIndexBufferName));
}

}  // namespace fyr_editor
