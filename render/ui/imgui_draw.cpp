// Recording Dear ImGui's draw data. Each command draws with the image its
// texture id (an atlas region) names, inside its clip rectangle, from the
// vertex and index buffers of the whole frame: the first index is the
// command's index offset plus the indices of the lists before it, the vertex
// offset the command's vertex offset plus the vertices of those lists (large
// lists split their 16-bit index ranges with vertex offsets).
#include "render/ui/imgui_draw.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace fyr_editor {

namespace {

// What the walk over the commands keeps.
struct DrawState {
    vorn_command_list *list;
    ImGuiRenderer *renderer;
    ViewportRenderData *viewport;
    vorn_buffer *vertices;
    vorn_buffer *indices;
    ImGuiClipSpace space;
    vorn_pipeline *current;  // what the next raw-id image draws with; callbacks may change it
    vorn_pipeline *bound;    // bound last by the walk; null when unknown
    u32 vertex_base;
    u32 index_base;
};

void ResetRenderState(DrawState *state) {
    vorn_cmd_BindVertexBuffer(state->list, 0, 1, state->vertices);
    vorn_cmd_BindIndexBuffer(state->list, state->indices);
    vorn_cmd_SetScreenSizedViewport(state->list, 0.0f, 1.0f);
    state->current = nullptr;
    state->bound = nullptr;
}

// Runs a draw list's callback with an ImGuiCallbackContext as its data for
// the duration of the call.
void RunUserCallback(DrawState *state, const ImDrawList *draw_list, const ImDrawCmd *command) {
    if (command->UserCallback == ImDrawCallback_ResetRenderState) {
        ResetRenderState(state);
        return;
    }
    auto *writable = const_cast<ImDrawCmd *>(command);
    ImGuiCallbackContext context = {command->UserCallbackData, state->list, &state->current};
    writable->UserCallbackData = &context;
    command->UserCallback(draw_list, command);
    writable->UserCallbackData = context.user_data;
    // The callback may have bound a pipeline of its own.
    state->bound = nullptr;
}

// The pipeline a command with this texture draws with, which becomes the
// current one: "pipeline_imgui" for the font atlas and for an image drawn
// before anything chose a pipeline; otherwise (an image the editor binds)
// whatever the last callback or draw left current. Null when it cannot be
// built.
vorn_pipeline *PipelineFor(DrawState *state, const vorn_atlas_region *region) {
    ImGuiTextureData *font = state->renderer->font_texture;
    bool toolkit_texture = font && region == &font->region;
    if (toolkit_texture || !state->current) state->current = vorn_GetPipeline(state->renderer->pipeline, state->list);
    return state->current;
}

void DrawCommand(DrawState *state, const ImDrawCmd *command) {
    auto *region = (vorn_atlas_region *)command->GetTexID();
    // Nothing to sample: no texture yet, or an image or sampler without a
    // bindless index.
    if (!region || region->image_index == VORN_NO_BINDLESS_INDEX || region->layer_value == VORN_NO_BINDLESS_INDEX)
        return;
    vorn_scissor scissor;
    const f32 clip[4] = {command->ClipRect.x, command->ClipRect.y, command->ClipRect.z, command->ClipRect.w};
    if (!ImGuiScissorFromClipRect(clip, state->space, &scissor)) return;
    vorn_pipeline *pipeline = PipelineFor(state, region);
    if (!pipeline) return;
    if (pipeline != state->bound) {
        vorn_cmd_BindPipeline(state->list, pipeline);
        state->bound = pipeline;
    }
    ImGuiPushConstants *constants = &state->viewport->push_constants;
    constants->texture_index = region->image_index;
    constants->sampler_index = region->layer_value;
    constants->image_layer = vorn_RegionLayerIndex(region);
    vorn_cmd_SendPushConstants(state->list, constants, sizeof *constants);
    vorn_cmd_Scissor(state->list, scissor);
    vorn_cmd_DrawIndexed(state->list, command->ElemCount, 1, command->IdxOffset + state->index_base,
                         (i32)(command->VtxOffset + state->vertex_base), 0);
}

}  // namespace

bool ImGuiScissorFromClipRect(const f32 clip_rect[4], const ImGuiClipSpace &space, vorn_scissor *out) {
    f32 corners[4] = {(clip_rect[0] - space.offset_x) * space.scale_x, (clip_rect[1] - space.offset_y) * space.scale_y,
                      (clip_rect[2] - space.offset_x) * space.scale_x, (clip_rect[3] - space.offset_y) * space.scale_y};
    for (f32 corner : corners)
        if (std::isnan(corner)) return false;
    f32 min_x = std::max(0.0f, corners[0]);
    f32 min_y = std::max(0.0f, corners[1]);
    f32 max_x = std::min((f32)space.screen_width, corners[2]);
    f32 max_y = std::min((f32)space.screen_height, corners[3]);
    if (max_x <= min_x || max_y <= min_y) return false;
    *out = vorn_scissor{(i32)min_x, (i32)min_y, (u32)(max_x - min_x), (u32)(max_y - min_y)};
    return out->width > 0 && out->height > 0;
}

void RenderImGuiDrawData(vorn_command_list *list, ViewportRenderData *viewport, vorn_buffer *vertices,
                         vorn_buffer *indices) {
    ImGuiRenderer *renderer = viewport ? viewport->renderer : nullptr;
    if (!renderer || renderer->tag != kImGuiRendererTag || !vertices || !indices) return;
    ImGui::SetCurrentContext(renderer->imgui_context);
    const ImDrawData *draw_data = ImGui::GetDrawData();
    if (!draw_data || draw_data->TotalVtxCount <= 0 || draw_data->TotalIdxCount <= 0) return;
    if (vorn_BufferSize(vertices) < (u64)draw_data->TotalVtxCount * kImGuiVertexBytes ||
        vorn_BufferSize(indices) < (u64)draw_data->TotalIdxCount * kImGuiIndexBytes)
        return;
    vorn_context *context = vorn_GetContext(list);
    DrawState state = {list, renderer, viewport, vertices, indices, {}, nullptr, nullptr, 0, 0};
    state.space = ImGuiClipSpace{draw_data->DisplayPos.x,       draw_data->DisplayPos.y,
                                 draw_data->FramebufferScale.x, draw_data->FramebufferScale.y,
                                 vorn_ScreenWidth(context),     vorn_ScreenHeight(context)};
    ResetRenderState(&state);
    for (int n = 0; n < draw_data->CmdListsCount; ++n) {
        const ImDrawList *draw_list = draw_data->CmdLists[n];
        for (const ImDrawCmd &command : draw_list->CmdBuffer) {
            if (command.UserCallback) RunUserCallback(&state, draw_list, &command);
            else DrawCommand(&state, &command);
        }
        state.vertex_base += (u32)draw_list->VtxBuffer.Size;
        state.index_base += (u32)draw_list->IdxBuffer.Size;
    }
    vorn_cmd_Scissor(list, vorn_scissor{0, 0, state.space.screen_width, state.space.screen_height});
}

}  // namespace fyr_editor
